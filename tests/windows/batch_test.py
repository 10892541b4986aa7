#!/usr/bin/env python3
"""Runs errorlevel.bat, a batch file that calls tidyrun.exe as the batch files written for
the DOS program do and branches on IF ERRORLEVEL, and checks which way it went.

usage: batch_test.py TIDYRUN_EXE BATCH ROW

`wine cmd /c BATCH` runs in a fresh folder as a row of the table below sets it up, under
bwrap with its own Wine server and nothing writable but that folder (tests/e2e/sandbox.py),
on the prefix WINEPREFIX names; tidyrun.exe is found on the path (WINEPATH). The batch
file echoes the exit code it saw and the word of the branch IF ERRORLEVEL took; the row
states both, the report the batch file wrote to REPORT, tidyrun's standard error and the
files left.
"""
import dataclasses
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run_case  # noqa: E402
import sandbox  # noqa: E402
from verdict import verdict  # noqa: E402

WAIT_LIMIT_S = 120
POLL_S = 0.01
STOPPED_ENTRIES = 6000
STOP_AFTER = 1000


@dataclasses.dataclass
class Row:
    name: str
    about: str
    files: dict
    list_lines: list | None  # FILELIST's lines, each ended by CR LF; None: no FILELIST
    echoed: list  # what the batch file writes on standard output
    report_lines: list | None  # REPORT, each line ended by CR LF; None: a stopped run's
    stderr_lines: list
    left: list  # the stopped row's F*.TXT aside
    list_link: str | None = None  # FILELIST as a link to this path instead
    stop: bool = False  # SIGINT (Wine's Ctrl-C event) once STOP_AFTER files are deleted


STOPPED_NAMES = [f"F{i}.TXT" for i in range(STOPPED_ENTRIES)]

ROWS = [
    Row(name="no_list", about="Without FILELIST: exit code 1, the no-list branch.",
        files={"A.TXT": "a"}, list_lines=None, echoed=["errorlevel 1", "nolist"],
        report_lines=["ERROR - 'FILELIST' not found.", "Run GATHRON to create it."],
        stderr_lines=["tidyrun: ERROR - 'FILELIST' not found.",
                      "tidyrun: Run GATHRON to create it."],
        left=["A.TXT", "REPORT"]),
    Row(name="whole_run", about="A list: its files go, exit code 0, the ok branch.",
        files={"A.TXT": "a", "B.TXT": "b", "KEEP.TXT": "k"}, list_lines=["", "A.TXT", "B.TXT"],
        echoed=["errorlevel 0", "ok"],
        report_lines=["Deleted:  A.TXT", "Deleted:  B.TXT", " 2  files deleted."],
        stderr_lines=[], left=["FILELIST", "KEEP.TXT", "REPORT"]),
    # cmd opens REPORT for the report by its own CreateFile, as on Windows.
    Row(name="own_report", about="The list names the batch file's REPORT: it is kept (55, "
        "no report line), the rest runs, exit code 0.",
        files={"A.TXT": "a"}, list_lines=["", "REPORT", "A.TXT"],
        echoed=["errorlevel 0", "ok"],
        report_lines=["Deleted:  A.TXT", " 1  files deleted."],
        stderr_lines=["tidyrun: REPORT: File already open: it is this run's report"],
        left=["FILELIST", "REPORT"]),
    # /proc/self/mem's first page is never mapped, so reading it fails with EIO, which Wine
    # gives as ERROR_NOT_READY: a disk that is not ready, as a failing drive gives it.
    Row(name="error_report", about="A list whose reading fails: the error report at its "
        "first read, 255, the failed branch.", files={"A.TXT": "a"}, list_lines=None,
        list_link="/proc/self/mem", echoed=["errorlevel 255", "failed"],
        report_lines=["", "Disk not ready in line No line number in module TIDYRUN  at "
                      "address ????:????"],
        stderr_lines=["tidyrun: FILELIST: Disk not ready: Not ready",
                      "tidyrun: Disk not ready in line No line number in module TIDYRUN  at "
                      "address ????:????"],
        left=["A.TXT", "FILELIST", "REPORT"]),
    # The batch files written for the DOS program know 255 and 1; a stopped run's 130 is
    # one that IF ERRORLEVEL 1 sees, so it never passes for a whole run.
    Row(name="stopped", about="A run stopped by Ctrl-C: 130, which IF ERRORLEVEL 1 sees.",
        files={name: "" for name in STOPPED_NAMES}, list_lines=[""] + STOPPED_NAMES,
        echoed=["errorlevel 130", "nolist"], report_lines=None,
        stderr_lines=["tidyrun: interrupted"], left=["FILELIST", "REPORT"], stop=True),
]


def make_folder(folder, row):
    for name, contents in row.files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(contents)
    if row.list_lines is not None:
        with open(os.path.join(folder, "FILELIST"), "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in row.list_lines))
    if row.list_link is not None:
        os.symlink(row.list_link, os.path.join(folder, "FILELIST"))


def stop_when_deleted(process, folder, failures):
    """Sends SIGINT to tidyrun.exe, which cmd started, once STOP_AFTER files are gone."""
    deadline = time.monotonic() + WAIT_LIMIT_S
    watched = os.path.join(folder, STOPPED_NAMES[STOP_AFTER])
    while os.path.exists(watched) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(POLL_S)
    running = sandbox.processes_in_sandbox(process.pid, "tidyrun.exe")
    if not running:
        failures.append("tidyrun.exe ended before the stop")
        return
    os.kill(running[0], signal.SIGINT)


def stopped_report_failures(folder, report):
    """A stopped run's report: complete lines, each true, one per deleted file, no summary."""
    failures = []
    if not report.endswith(b"\r\n"):
        failures.append(f"the report ends inside a line: {report[-40:]!r}")
    lines = report.decode("latin-1").split("\r\n")[:-1]
    reported = [line[len("Deleted:  "):] for line in lines if line.startswith("Deleted:  ")]
    deleted = [name for name in STOPPED_NAMES if not os.path.exists(os.path.join(folder, name))]
    if reported != deleted:
        failures.append(f"{len(reported)} Deleted: lines for {len(deleted)} files deleted")
    if len(deleted) < STOP_AFTER or len(deleted) == len(STOPPED_NAMES):
        failures.append(f"{len(deleted)} of {len(STOPPED_NAMES)} files deleted: not stopped "
                        "part way")
    others = [line for line in lines if not line.startswith("Deleted:  ")]
    if others:
        failures.append(f"{len(others)} lines other than Deleted: lines, the first {others[0]!r}")
    return failures


def run_row(tidyrun, batch, row, prefix):
    failures = []
    with tempfile.TemporaryDirectory(prefix="tidyrun-batch-") as root:
        folder = os.path.join(root, "run")
        errors = os.path.join(root, "errors")
        os.mkdir(folder)
        os.mkdir(errors)
        make_folder(folder, row)
        command = sandbox.sandboxed_wine(["cmd", "/c", sandbox.windows_path(batch)], folder, folder,
                                         prefix, errors)
        env = dict(os.environ, WINEPATH=sandbox.windows_path(os.path.dirname(tidyrun)))
        process = subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            if row.stop:
                stop_when_deleted(process, folder, failures)
            stdout, stderr = process.communicate(timeout=WAIT_LIMIT_S)
        finally:
            if process.poll() is None:
                process.kill()
        left = sorted(os.listdir(folder))
        try:
            with open(os.path.join(folder, "REPORT"), "rb") as f:
                report = f.read()
        except OSError:
            report = None
        if row.stop:
            # Which of them are left is the report's to say.
            left = [name for name in left if name not in STOPPED_NAMES]
            if report is not None:
                failures += stopped_report_failures(folder, report)

    echoed = stdout.decode("latin-1").split("\r\n")
    if echoed != row.echoed + [""]:
        failures.append(f"the batch file echoed {echoed!r}, expected {row.echoed!r}")
    if report is None:
        failures.append("the batch file wrote no REPORT")
    elif row.report_lines is not None and not run_case.report_matches(report, row.report_lines):
        failures.append(f"REPORT is {report!r}, expected {row.report_lines!r}")
    expected_stderr = "".join(line + "\n" for line in row.stderr_lines).encode("latin-1")
    if not run_case.report_matches_text(stderr, expected_stderr):
        failures.append(f"standard error {stderr!r}, expected {expected_stderr!r}")
    if left != row.left:
        failures.append(f"files left {left}, expected {row.left}")
    return failures


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    tidyrun, batch, row_name = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    row = next((row for row in ROWS if row.name == row_name), None)
    if row is None:
        raise SystemExit(f"no row {row_name}: the rows are {[row.name for row in ROWS]}")
    prefix = sandbox.wine_prefix()
    failures = []
    with open(batch, "rb") as f:
        text = f.read()
    # cmd of Windows misreads a batch file's labels where lines end in LF alone.
    if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
        failures.append(f"{os.path.basename(batch)} has lines that do not end in CR LF")
    else:
        failures += run_row(tidyrun, batch, row, prefix)
    return verdict(row.about, failures)


if __name__ == "__main__":
    sys.exit(main())
