#!/bin/sh
# Profiles tidyrun on the 100,000 exact names: perf record (cpu-clock, call graphs) and the
# symbols that take the most time themselves.
#   bench/profile.sh [BUILD]   (default: build; BENCH_DIR and BENCH_FILES as for run.sh)
BENCH_ONLY=profile exec "$(dirname "$0")/run.sh" "$@"
