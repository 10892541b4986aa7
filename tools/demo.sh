#!/bin/sh
# Runs tidyrun on a fresh copy of the demonstration folder: first the dry run, which lists
# the files each entry would remove and changes nothing; then the run on the terminal, and
# once more with the report redirected to a file; shows the report and what is left.
set -eu
tidyrun=$(realpath "$1")
here=$(cd "$(dirname "$0")/.." && pwd)

fresh_copy() {
    folder=$(mktemp -d "${TMPDIR:-/tmp}/tidyrun-demo.XXXXXX")
    cp -R "$here/demo/." "$folder/"
    chmod 444 "$folder/OLD/NOTES.TXT" # read-only: git keeps no owner-write bit
    echo "$folder"
}

folder=$(fresh_copy)
echo "== In $folder:"
(cd "$folder" && ls OLD && echo "-- FILELIST:" && tr -d '\r' < FILELIST)
echo "== tidyrun -n, the dry run: each entry's files, nothing deleted:"
(cd "$folder" && "$tidyrun" -n | tr -d '\r') || echo "(exit code $?)"
echo "== Still in OLD:"
ls "$folder/OLD"
echo "== tidyrun on the terminal:"
(cd "$folder" && "$tidyrun") || echo "(exit code $?)"
echo "== Left in OLD:"
ls "$folder/OLD"
rm -rf "$folder"

folder=$(fresh_copy)
echo
echo "== tidyrun > report, in a fresh copy:"
status=0
(cd "$folder" && "$tidyrun" > report) || status=$?
echo "-- exit code $status; report (each line end shown as \$, a CR as ^M):"
(cd "$folder" && cat -A report)
echo "== Left in OLD:"
ls "$folder/OLD"
chmod -R u+w "$folder"
rm -rf "$folder"
