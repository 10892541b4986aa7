#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing:
# as root through apt-get, otherwise it names them and fails.
#   tools/install-deps.sh [bench]   (bench: also what make bench measures with)
set -eu
packages="cmake g++ make g++-multilib dosbox mtools dosfstools libgtest-dev libgmock-dev googletest libbenchmark-dev tmux python3 groff-base man-db clang-16 clang-format-16 libclang-rt-16-dev bubblewrap"
if [ "${1:-}" = bench ]; then
    packages="$packages time strace linux-perf"
fi
missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    # shellcheck disable=SC2086
    apt-get install -y -qq $missing >/dev/null
else
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install$missing" >&2
    exit 1
fi
