#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing:
# as root through apt-get, otherwise it names them and fails. The Windows cross-compiler
# and Wine are optional (make test skips the Windows build without them) and installed
# without their recommendations, which would pull in a desktop.
#   tools/install-deps.sh [bench|demo|deb]   (bench: also what make bench measures with;
#   demo: only what configuring the tree and building the Linux program need; deb: what
#   make deb needs, lintian among them, which nothing else runs)
set -eu
packages="cmake g++ make g++-multilib dosbox mtools dosfstools libgtest-dev libgmock-dev googletest libbenchmark-dev tmux python3 groff-base man-db clang-16 clang-format-16 libclang-rt-16-dev bubblewrap dpkg-dev file"
windows_packages="g++-mingw-w64-x86-64-posix wine wine64"
case "${1:-}" in
    bench) packages="$packages time strace linux-perf" ;;
    # The tree's configuration finds GoogleTest, which the tests need.
    demo) packages="cmake g++ make libgtest-dev" windows_packages="" ;;
    # CPack finds the program's dependencies with dpkg-dev's dpkg-shlibdeps and with file
    # (so do the package's tests, which make test runs); lintian checks the package.
    deb) packages="cmake g++ make libgtest-dev dpkg-dev file lintian" windows_packages="" ;;
esac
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
missing_windows=$(missing_of $windows_packages)
[ -z "$missing$missing_windows" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing$missing_windows"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    # shellcheck disable=SC2086
    [ -z "$missing" ] || apt-get install -y -qq $missing >/dev/null
    # shellcheck disable=SC2086
    [ -z "$missing_windows" ] ||
        apt-get install -y -qq --no-install-recommends $missing_windows >/dev/null ||
        echo "Could not install:$missing_windows (the Windows build is skipped)" >&2
else
    if [ -n "$missing_windows" ]; then
        echo "Missing packages of the Windows build:$missing_windows" >&2
        echo "Install them with: sudo apt-get install --no-install-recommends$missing_windows" >&2
    fi
    [ -z "$missing" ] && exit 0
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install$missing" >&2
    exit 1
fi
