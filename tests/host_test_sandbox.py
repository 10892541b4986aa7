#!/usr/bin/env python3
"""Runs a test program of the host layer (one that makes and deletes files through the POSIX
machine) under bubblewrap, as the end-to-end cases run tidyrun: a fresh scratch folder is
/tmp there and nothing else is writable, so a test that goes wrong deletes nothing of the
host. The program's exit code is this script's; the scratch folder goes afterwards.

usage: host_test_sandbox.py PROGRAM [ARG...]
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
import sandbox  # noqa: E402


def remove(folder):
    """Removes the folder, whatever permissions a test left on what is in it."""
    def writable_again(function, path, _):
        os.chmod(os.path.dirname(path), 0o700)
        if not os.path.islink(path) and os.path.exists(path):
            os.chmod(path, stat.S_IMODE(os.lstat(path).st_mode) | 0o700)
        function(path)
    shutil.rmtree(folder, onerror=writable_again)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    scratch = tempfile.mkdtemp(prefix="host-test-", dir="/tmp")
    try:
        program = os.path.abspath(sys.argv[1])
        command = sandbox.sandboxed([program] + sys.argv[2:], scratch, "/tmp", writable_at="/tmp")
        # The scratch folder hides the host's /tmp: a checkout or build tree under it (as a
        # CI clone may be) is bound back, read-only, so the program and its data are there.
        at = command.index("--die-with-parent")
        for kept in sorted({os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                            os.path.dirname(program)}):
            if kept == "/tmp" or kept.startswith("/tmp/"):
                command[at:at] = ["--ro-bind", kept, kept]
                at += 3
        return subprocess.run(command, env=dict(os.environ, TMPDIR="/tmp")).returncode
    finally:
        remove(scratch)


if __name__ == "__main__":
    sys.exit(main())
