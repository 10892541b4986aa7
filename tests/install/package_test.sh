#!/bin/sh
# The release packages of the Linux program, each check one MODE:
#   make       CPack makes the Debian package into BUILD/package-test (the others read it)
#   contents   its control fields, its files and the changelog's version
#   extracted  unpacked by dpkg -x: the installed tidyrun answers --version as the build's
#              does, and man -l shows the installed (compressed) page
#   installed  dpkg -i into a throwaway root: its files are the package's, its dependencies
#              are installed here, its tidyrun passes an end-to-end case; dpkg -r then
#              leaves the root as it was before the install
#   lintian    lintian finds no error in it (skipped where lintian is not installed)
#   static     the tarball's tidyrun is linked statically and stripped, and passes an
#              end-to-end case
# Exit code 77: dpkg, or what makes the package, is not there.
#   tests/install/package_test.sh MODE BUILD SOURCE [STATIC_TIDYRUN]
set -eu
mode=$1
build_dir=$(cd "$2" && pwd)
source_dir=$(cd "$3" && pwd)
package_dir=$build_dir/package-test
package=$package_dir/tidyrun_1.01_amd64.deb
sandbox="python3 $source_dir/tests/e2e/sandbox.py"
run_case="python3 $source_dir/tests/e2e/run_case.py"
case_dir=$source_dir/tests/e2e/cases/typical_run
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for tool in dpkg dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "no $tool: the package is not tested"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case "$mode" in
make)
    for tool in dpkg-shlibdeps file; do
        command -v "$tool" >/dev/null ||
            { echo "no $tool (tools/install-deps.sh installs it): no package is made"; exit 77; }
    done
    rm -rf "$package_dir"
    cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$package_dir" >"$scratch/log" 2>&1 ||
        { cat "$scratch/log"; exit 1; }
    test -f "$package" || { cat "$scratch/log"; fail "CPack made no $package"; }
    ;;
contents)
    field() { dpkg-deb -f "$package" "$1"; }
    [ "$(field Package)" = tidyrun ] || fail "Package: $(field Package)"
    [ "$(field Version)" = 1.01 ] || fail "Version: $(field Version)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "Architecture: $(field Architecture)"
    [ "$(field Section)" = utils ] || fail "Section: $(field Section)"
    case "$(field Depends)" in *"libc6 (>= "*) ;; *) fail "Depends: $(field Depends)" ;; esac
    description=$(field Description)
    [ "$(printf '%s\n' "$description" | head -n 1)" = \
        "$(head -n 1 "$source_dir/doc/debian/description")" ] || fail "synopsis: $description"
    [ "$(printf '%s\n' "$description" | wc -l)" -gt 1 ] || fail "no long description: $description"
    dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sort >"$scratch/files"
    printf '%s\n' ./usr/bin/tidyrun ./usr/share/doc/tidyrun/README.md \
        ./usr/share/doc/tidyrun/changelog.gz ./usr/share/doc/tidyrun/copyright \
        ./usr/share/man/man1/tidyrun.1.gz | sort >"$scratch/expected"
    diff "$scratch/expected" "$scratch/files" >"$scratch/diff" ||
        { cat "$scratch/diff"; fail "the package's files are not the expected ones"; }
    dpkg-deb --fsys-tarfile "$package" | tar -tv | grep -v '^[-d]r[-w]xr-xr-x root/root\|^-rw-r--r-- root/root' &&
        fail "a file that is not root's with mode 755 (folders, programs) or 644"
    dpkg-deb -x "$package" "$scratch/root"
    gzip -dc "$scratch/root/usr/share/doc/tidyrun/changelog.gz" >"$scratch/changelog"
    if command -v dpkg-parsechangelog >/dev/null; then
        version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
        [ "$version" = 1.01 ] || fail "the changelog's version is $version"
    fi
    ;;
extracted)
    dpkg-deb -x "$package" "$scratch/root"
    tidyrun=$scratch/root/usr/bin/tidyrun
    test -x "$tidyrun" || fail "no usr/bin/tidyrun"
    # Like every run of tidyrun on the host, under bwrap with only the scratch folder writable.
    installed=$($sandbox "$scratch" "$scratch" "$tidyrun" --version) || fail "installed --version"
    built=$($sandbox "$scratch" "$scratch" "$build_dir/platform/posix/tidyrun" --version)
    [ "$installed" = "$built" ] || fail "installed --version: '$installed', built: '$built'"
    case "$installed" in "tidyrun 1.01 "*) ;; *) fail "--version: $installed" ;; esac
    page=$(man -l "$scratch/root/usr/share/man/man1/tidyrun.1.gz" 2>"$scratch/man-errors") ||
        fail "man -l: $(cat "$scratch/man-errors")"
    for heading in NAME SYNOPSIS "EXIT STATUS"; do
        printf '%s\n' "$page" | grep -q "^$heading" || fail "the installed page has no $heading"
    done
    ;;
installed)
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    # The root's own database has none of the dependencies: each is checked against this
    # system's instead.
    dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/^ *//' >"$scratch/depends"
    while read -r name relation version; do
        [ -n "$name" ] || continue
        have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null | head -n 1) || have=
        [ -n "$have" ] || { fail "the dependency $name is not installed here"; continue; }
        [ -z "$relation" ] || dpkg --compare-versions "$have" "${relation#(}" "${version%)}" ||
            fail "$name $have is not $relation $version"
    done <"$scratch/depends"
    find "$root" | sort >"$scratch/before"
    # dpkg writes nothing but the root and its log, in the scratch folder.
    dpkg_in_root="$sandbox $scratch $scratch dpkg --root=$root --log=$scratch/dpkg.log"
    $dpkg_in_root --force-depends -i "$package" >"$scratch/log" 2>&1 ||
        { cat "$scratch/log"; fail "dpkg -i"; }
    (cd "$root" && find . ! -type d ! -path './var/*' | sort) >"$scratch/installed"
    dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sort >"$scratch/files"
    diff "$scratch/files" "$scratch/installed" >"$scratch/diff" ||
        { cat "$scratch/diff"; fail "dpkg -i installed other files than the package's"; }
    $run_case "$root/usr/bin/tidyrun" "$case_dir" || fail "the installed tidyrun, on typical_run"
    $dpkg_in_root -r tidyrun >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "dpkg -r"; }
    find "$root" ! -path "$root/var/lib/dpkg/*" | sort >"$scratch/after"
    grep -v "^$root/var/lib/dpkg/" "$scratch/before" | diff - "$scratch/after" >"$scratch/diff" ||
        { cat "$scratch/diff"; fail "dpkg -r left the root otherwise than it was"; }
    ;;
lintian)
    command -v lintian >/dev/null || { echo "no lintian (make deb installs it): skipped"; exit 77; }
    status=0
    lintian --fail-on error "$package" >"$scratch/lintian" 2>&1 || status=$?
    grep -v 'root privileges' "$scratch/lintian" || true
    [ "$status" -eq 0 ] || fail "lintian finds an error (exit code $status)"
    ;;
static)
    tidyrun=$4
    readelf -lW "$tidyrun" >"$scratch/segments" || fail "readelf -l $tidyrun"
    grep -q INTERP "$scratch/segments" && fail "$tidyrun asks for a dynamic loader"
    grep -q DYNAMIC "$scratch/segments" && fail "$tidyrun has a dynamic section"
    readelf -SW "$tidyrun" | grep -E '\.symtab|\.debug_' && fail "$tidyrun is not stripped"
    $run_case "$tidyrun" "$case_dir" || fail "the static tidyrun, on typical_run"
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
[ "$failed" -eq 0 ] && echo ok
exit "$failed"
