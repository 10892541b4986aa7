#!/bin/sh
# Builds tidyrun, the floor program and the micro-benchmarks, then runs bench/scale.py: tidyrun
# against xargs rm -f and the floor program on the machine's own disk, its memory, system
# calls and profile, and the micro-benchmarks.
#   bench/run.sh [BUILD]   (default: build)
# BENCH_DIR     the work folder (default BUILD/bench-work; it must not be a tmpfs)
# BENCH_PAIRS   alternating pairs per comparison (default 5)
# BENCH_FILES   files in the folder (default 100000)
# BENCH_ONLY    cases to run (default all):
#               ladder,growth,patterns,nomatch,syscalls,profile,micro,startup,wine
# The wine case times BUILD-windows/platform/windows/tidyrun.exe where it was built
# (make windows) and Wine is installed.
# BENCH_SKIP    cases to leave out
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=${BENCH_DIR:-$build/bench-work}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/install-deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target tidyrun tidyrun_floor
cmake --build "$build" -j "$jobs" --target tidyrun_micro 2>/dev/null || true

mkdir -p "$work"
exec python3 "$root/bench/scale.py" "$build/platform/posix/tidyrun" "$build/bench/tidyrun_floor" \
    "$work" --micro "$build/bench/tidyrun_micro" --files "${BENCH_FILES:-100000}" \
    --pairs "${BENCH_PAIRS:-5}" --only "${BENCH_ONLY:-}" --skip "${BENCH_SKIP:-}" \
    --windows-exe "${build}-windows/platform/windows/tidyrun.exe"
