# The two commands of the README, and a few for developers.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The sub-makes (CMake's among them) print their progress, not each directory they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all demo test deps configure build install clean bench sanitize format format-check \
	windows windows-test

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds tidyrun and runs it on a demonstration folder.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target tidyrun
	./tools/demo.sh $(BUILD)/platform/posix/tidyrun

# Installs what is missing, checks the format, builds every target and runs every test, then
# the hosted tests once more under the sanitizers.
test: deps format-check build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if command -v $(MINGW_CXX) >/dev/null; then $(MAKE) windows-test; \
	else echo "No $(MINGW_CXX) (MinGW-w64): the Windows build and its tests are skipped"; fi
	$(MAKE) fuzz-quick
	$(MAKE) sanitize

SANITIZE_BUILD ?= build-sanitize
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTIDYRUN_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) -LE not_sanitized

# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): the
# shared code's unit tests, run under Wine with one Wine prefix in the build tree.
WINDOWS_BUILD ?= build-windows
MINGW_CXX = x86_64-w64-mingw32-g++-posix
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo --no-warn-unused-cli \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "windows: built in $(WINDOWS_BUILD):" \
		$$(cd $(WINDOWS_BUILD) && find . -name '*.exe' -not -path './wine-prefix/*' \
			-not -path './CMakeFiles/*' | sort | sed 's|^\./||')

# The Wine server the tests shared is stopped at the end, passed or failed.
windows-test: windows
	cd $(WINDOWS_BUILD) && status=0 && ctest --output-on-failure -j $(JOBS) || status=$$?; \
	WINEPREFIX=$$PWD/wine-prefix wineserver -k 2>/dev/null; exit $$status

# Times tidyrun against xargs rm -f on this machine's disk and runs the micro-benchmarks.
bench:
	./bench/run.sh $(BUILD)

deps:
	./tools/install-deps.sh

# Every C++ file as .clang-format says: format rewrites them, format-check fails on any other.
CLANG_FORMAT ?= clang-format-16
SOURCES = $(shell git ls-files '*.cpp' '*.hpp' '*.h' 2>/dev/null || \
    find app support platform tests tools bench fuzz -name '*.[ch]pp')
format:
	$(CLANG_FORMAT) -i $(SOURCES)

format-check:
	@$(CLANG_FORMAT) --dry-run -Werror $(SOURCES)
	@echo "format-check: $(words $(SOURCES)) files as .clang-format says"

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)

# The fuzz targets, built with clang in a folder of their own: each runs for a bounded time
# in make test, and for FUZZ_SECONDS each under make fuzz.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
.PHONY: fuzz fuzz-build fuzz-quick

fuzz-build:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-quick: deps fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) 30

fuzz: deps fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)
