#!/bin/sh
# The install puts tidyrun in bin/ and its man page in share/man/man1/, and the man page
# formats without a warning.
set -eu
build_dir=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tidyrun" || { echo "no bin/tidyrun"; exit 1; }
test -f "$prefix/share/man/man1/tidyrun.1" || { echo "no share/man/man1/tidyrun.1"; exit 1; }
warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/tidyrun.1" 2>&1)
if [ -n "$warnings" ]; then echo "$warnings"; exit 1; fi
man -l "$source_dir/doc/tidyrun.1" 2>/dev/null | grep -q "EXIT STATUS" || { echo "man -l shows no EXIT STATUS"; exit 1; }
# Like every run of tidyrun on the host, under bwrap with only the install folder writable.
python3 "$source_dir/tests/e2e/sandbox.py" "$prefix" "$prefix" "$prefix/bin/tidyrun" --help | grep -q "Deletes all files specified in FILELIST." || { echo "installed binary"; exit 1; }
echo ok
