#!/bin/sh
# make demo installs what the Linux build needs before it configures and builds: its first
# command is tools/install-deps.sh demo, which asks for cmake, g++, make and GoogleTest and
# for nothing of the Windows build or the DOS one. install-deps runs here on a PATH where
# no package is installed and the user is not root, so it only names what it would
# install; apt-get there fails the test should it ever be called.
set -eu
source_dir=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
printf '#!/bin/sh\nexit 1\n' > "$stubs/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$stubs/id"
printf '#!/bin/sh\necho "apt-get was called" >&2\nexit 99\n' > "$stubs/apt-get"
chmod +x "$stubs/dpkg-query" "$stubs/id" "$stubs/apt-get"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

commands=$(make -n -C "$source_dir" demo BUILD="$stubs/build" 2>&1) || fail "make -n demo: $commands"
first=$(printf '%s\n' "$commands" | grep -v '^make\(\[[0-9]*\]\)\?: ' | head -n 1)
[ "$first" = "./tools/install-deps.sh demo" ] ||
    fail "make demo's first command is '$first', not ./tools/install-deps.sh demo"

status=0
named=$(cd "$source_dir" && PATH="$stubs:$PATH" ./tools/install-deps.sh demo 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "install-deps.sh demo with nothing installed: exit code $status, expected 1"
missing=$(printf '%s\n' "$named" | sed -n 's/^Missing packages://p')
for package in cmake g++ make libgtest-dev; do
    case " $missing " in *" $package "*) ;; *) fail "the demo's install asks for no $package: $named" ;; esac
done
for package in wine wine64 g++-mingw-w64-x86-64-posix g++-multilib dosbox clang-16; do
    case "$named" in *"$package"*) fail "the demo's install names $package: $named" ;; esac
done
[ "$failed" -eq 0 ] && echo ok
exit "$failed"
