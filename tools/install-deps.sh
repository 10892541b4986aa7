#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing:
# as root through apt-get, otherwise it names them and fails. The Windows cross-compiler
# and Wine are installed without their recommendations (Wine's would pull in a desktop).
#   tools/install-deps.sh [bench]   (bench: also what make bench measures with)
set -eu
packages="cmake g++ make g++-multilib dosbox mtools dosfstools libgtest-dev libgmock-dev googletest libbenchmark-dev tmux python3 groff-base man-db clang-16 clang-format-16 libclang-rt-16-dev bubblewrap"
lean_packages="g++-mingw-w64-x86-64-posix wine wine64"
if [ "${1:-}" = bench ]; then
    packages="$packages time strace linux-perf"
fi
# Prints those of the packages named that are not installed.
missing_of() {
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) printf ' %s' "$package" ;;
        esac
    done
}
# shellcheck disable=SC2086
missing=$(missing_of $packages)
# shellcheck disable=SC2086
missing_lean=$(missing_of $lean_packages)
[ -z "$missing$missing_lean" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing$missing_lean"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    # shellcheck disable=SC2086
    [ -z "$missing" ] || apt-get install -y -qq $missing >/dev/null
    # shellcheck disable=SC2086
    [ -z "$missing_lean" ] || apt-get install -y -qq --no-install-recommends $missing_lean >/dev/null
else
    echo "Missing packages:$missing$missing_lean" >&2
    [ -z "$missing" ] || echo "Install them with: sudo apt-get install$missing" >&2
    [ -z "$missing_lean" ] ||
        echo "Install them with: sudo apt-get install --no-install-recommends$missing_lean" >&2
    exit 1
fi
