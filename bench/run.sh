#!/bin/sh
# Builds tidyrun and the micro-benchmarks, then times tidyrun against xargs rm -f on the
# machine's own disk and runs the micro-benchmarks.
#   bench/run.sh [BUILD]   (default: build)
# BENCH_DIR     the work folder (default BUILD/bench-work; it must not be a tmpfs)
# BENCH_PAIRS   alternating pairs of the exact-name case (default 5)
# BENCH_FILES   files in the folder (default 100000)
# BENCH_SKIP    cases to leave out: exact,nomatch,patterns,syscalls,micro
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=${BENCH_DIR:-$build/bench-work}
skip=${BENCH_SKIP:-}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tidyrun
if [ -d "$build/bench" ]; then
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tidyrun_micro || true
fi

mkdir -p "$work"
python3 "$root/bench/scale.py" "$build/platform/posix/tidyrun" "$work" \
    --files "${BENCH_FILES:-100000}" --pairs "${BENCH_PAIRS:-5}" --skip "$skip"

case ",$skip," in
*,micro,*) ;;
*)
    if [ -x "$build/bench/tidyrun_micro" ]; then
        echo
        echo "micro-benchmarks:"
        "$build/bench/tidyrun_micro" --benchmark_min_time=0.2
    else
        echo "no micro-benchmarks: Google Benchmark (libbenchmark-dev) was not found"
    fi
    ;;
esac
