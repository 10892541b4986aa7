#!/usr/bin/env python3
"""A list naming one file in each of more folders than a process may hold open deletes
every one of them: no folder's file is reported "File not found" for want of descriptors.

usage: many_folders_test.py TIDYRUN

1,100 folders with one file each, the list naming each as FOLDER\\X.TXT, tidyrun run with
its descriptors limited to 1,024 (as they usually are), under bwrap (sandbox.py) with
nothing writable but the test's folder. The report must have a "Deleted:" line for every
entry and the summary of all of them, the exit code 0, and every file must be gone.
"""
import os
import resource
import subprocess
import sys
import tempfile

import sandbox
from verdict import verdict

FOLDERS = 1100
DESCRIPTORS = 1024


def limit_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTORS, DESCRIPTORS))


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tidyrun-folders-") as folder:
        names = [f"D{i:04d}" for i in range(FOLDERS)]
        for name in names:
            os.mkdir(os.path.join(folder, name))
            open(os.path.join(folder, name, "X.TXT"), "wb").close()
        with open(os.path.join(folder, "FILELIST"), "wb") as f:
            f.write(b"\r\n" + b"".join(f"{name}\\X.TXT\r\n".encode() for name in names))
        done = subprocess.run(sandbox.sandboxed([binary], folder, folder), cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              preexec_fn=limit_descriptors, timeout=300)
        line_end = sandbox.report_line_end(binary)
        expected = b"".join(f"Deleted:  {name}\\X.TXT".encode() + line_end for name in names)
        expected += f" {FOLDERS}  files deleted.".encode() + line_end
        failures = []
        if done.returncode != 0:
            failures.append(f"exit code {done.returncode}, expected 0")
        if done.stdout != expected:
            lines = done.stdout.split(line_end)
            wrong = [line for line in lines if line and not line.startswith(b"Deleted:  ")]
            failures.append(f"report differs: {len(lines) - 1} lines, first others: {wrong[:3]}")
        if done.stderr:
            failures.append(f"standard error not empty: {done.stderr[:200]!r}")
        left = [name for name in names if os.path.exists(os.path.join(folder, name, "X.TXT"))]
        if left:
            failures.append(f"{len(left)} files left, first {left[:3]}")
        return verdict("One file in each of 1,100 folders, 1,024 descriptors: every one deleted.",
                       failures)


if __name__ == "__main__":
    sys.exit(main())
