#!/bin/sh
# Runs the fuzz targets side by side for a bounded time each and fails when one finds an
# input that breaks an invariant (or crashes, leaks, hangs or trips a sanitizer).
#   usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# The committed seeds (fuzz/corpus/<target>) are only read; what the fuzzer finds goes to
# BUILD_DIR/corpus/<target>, and a failing input to BUILD_DIR/artifacts/. Run a target on a
# saved input to see its report again: BUILD_DIR/<target>_fuzzer FILE
set -u
build=$1
seconds=$2
shift 2
targets=${*:-"list_reader normalise run"}
here=$(cd "$(dirname "$0")" && pwd)

max_len() {
    case $1 in
        list_reader) echo 70000 ;; # room for an item beyond 32766 bytes
        normalise) echo 512 ;;
        *) echo 4096 ;;
    esac
}

mkdir -p "$build/artifacts"
pids=""
for target in $targets; do
    mkdir -p "$build/corpus/$target"
    dictionary=""
    [ -f "$here/$target.dict" ] && dictionary="-dict=$here/$target.dict"
    # shellcheck disable=SC2086
    "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" -print_final_stats=1 $dictionary \
        -artifact_prefix="$build/artifacts/$target-" \
        "$build/corpus/$target" "$here/corpus/$target" >"$build/$target.log" 2>&1 &
    pids="$pids $!:$target"
done

failed=0
for entry in $pids; do
    pid=${entry%%:*}
    target=${entry#*:}
    if wait "$pid"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log" | tail -1)
        echo "fuzz $target: ${runs:-?} runs in ${seconds}s, no invariant broken"
    else
        failed=1
        echo "fuzz $target: FAILED (log: $build/$target.log)"
        # The report from the failure on: what broke, the input, the stack.
        awk '/invariant violated|ERROR: |^SUMMARY/ { shown = 1 } shown' "$build/$target.log" | head -60
    fi
done
exit $failed
