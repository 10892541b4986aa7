# The two commands of the README, and a few for developers.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The sub-makes (CMake's among them) print their progress, not each directory they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all demo test deps demo-deps configure build install clean bench sanitize format format-check \
	windows windows-configure windows-test dist dist-linux deb

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Installs what the Linux build needs when it is missing, builds tidyrun and runs it on a
# demonstration folder.
demo: demo-deps
	$(MAKE) configure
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

# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake), in its
# own tree with one Wine prefix: windows builds tidyrun.exe alone and prints its size,
# windows-test builds everything there and runs its tests under Wine.
WINDOWS_BUILD ?= build-windows
MINGW_CXX = x86_64-w64-mingw32-g++-posix
MINGW_STRIP = x86_64-w64-mingw32-strip
WINDOWS_EXE = $(WINDOWS_BUILD)/platform/windows/tidyrun.exe
windows-configure:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo --no-warn-unused-cli \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null

windows: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tidyrun
	@$(MINGW_STRIP) -o $(WINDOWS_EXE).stripped $(WINDOWS_EXE)
	@echo "windows: $(WINDOWS_EXE): $$(stat -c %s $(WINDOWS_EXE)) bytes," \
		"$$(stat -c %s $(WINDOWS_EXE).stripped) without its debugging information"

# The Wine server the tests shared is stopped at the end, passed or failed.
windows-test: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && status=0 && ctest --output-on-failure -j $(JOBS) || status=$$?; \
	WINEPREFIX=$$PWD/wine-prefix wineserver -k 2>/dev/null; exit $$status

# One zip for DOS and Windows users: TIDYRUN.COM, tidyrun.exe without its debugging
# information, and README.TXT with CR LF line ends; and a tarball for Linux users of any
# distribution: tidyrun linked statically and stripped, its man page and the README.
DIST ?= dist
LINUX_DIST = tidyrun-1.01-linux-x86_64
# dist-linux makes the tarball alone, on a machine without the Windows cross-compiler.
dist-linux: build
	rm -rf $(DIST)/$(LINUX_DIST) && mkdir -p $(DIST)/$(LINUX_DIST)
	cp $(BUILD)/static/tidyrun doc/tidyrun.1 README.md $(DIST)/$(LINUX_DIST)/
	cd $(DIST) && rm -f $(LINUX_DIST).tar.gz && \
		tar --owner=0 --group=0 --numeric-owner -czf $(LINUX_DIST).tar.gz $(LINUX_DIST)
	@echo "dist: $(DIST)/$(LINUX_DIST).tar.gz, $$(stat -c %s $(DIST)/$(LINUX_DIST).tar.gz) bytes"

dist: dist-linux windows
	@test -f $(BUILD)/platform/dos/TIDYRUN.COM || \
		{ echo "dist: no TIDYRUN.COM (the -m16 compiler, g++-multilib, is missing)"; exit 1; }
	rm -rf $(DIST)/tidyrun-1.01 && mkdir -p $(DIST)/tidyrun-1.01
	cp $(BUILD)/platform/dos/TIDYRUN.COM $(DIST)/tidyrun-1.01/TIDYRUN.COM
	cp $(WINDOWS_EXE).stripped $(DIST)/tidyrun-1.01/tidyrun.exe
	sed 's/$$/\r/' doc/README.TXT > $(DIST)/tidyrun-1.01/README.TXT
	cd $(DIST) && rm -f tidyrun-1.01.zip && \
		cmake -E tar cf tidyrun-1.01.zip --format=zip tidyrun-1.01
	@echo "dist: $(DIST)/tidyrun-1.01.zip, $$(stat -c %s $(DIST)/tidyrun-1.01.zip) bytes"

# The Debian package tidyrun_1.01_amd64.deb (CPack, cmake/packaging.cmake) in DIST, once
# lintian finds no error in it. Only this target installs lintian.
DEB = tidyrun_1.01_amd64.deb
deb:
	./tools/install-deps.sh deb
	$(MAKE) build
	rm -f $(BUILD)/package/$(DEB)
	cd $(BUILD) && cpack -G DEB >/dev/null
	lintian --fail-on error $(BUILD)/package/$(DEB)
	mkdir -p $(DIST) && cp $(BUILD)/package/$(DEB) $(DIST)/$(DEB)
	@echo "deb: $(DIST)/$(DEB), $$(stat -c %s $(DIST)/$(DEB)) bytes"

# Times tidyrun against xargs rm -f on this machine's disk and runs the micro-benchmarks.
bench:
	./bench/run.sh $(BUILD)

deps:
	./tools/install-deps.sh

demo-deps:
	./tools/install-deps.sh demo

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
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(DIST)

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

# make fuzz also runs the differential test for many more trials than make test does, on
# seeds of its own.
DIFFERENTIAL_TRIALS ?= 20000
fuzz: deps fuzz-build build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)
	./tests/differential/differential_test.py $(BUILD)/platform/posix/tidyrun \
		--first-seed 1000 --trials $(DIFFERENTIAL_TRIALS)
