#!/usr/bin/env python3
"""A run of tidyrun goes to its end whatever its reader does, and stops when its user asks.

usage: run_to_the_end_test.py TIDYRUN head|ctrl_c

head        `tidyrun | head -1`: the reader goes after one line; the run still deletes
            every file and ends with exit code 0.
ctrl_c      in a tmux terminal, a run of 200,000 entries, each naming a file, gets one
            Ctrl-C once a few thousand are deleted: it exits with 130, every `Deleted:` line
            on the terminal (its scrollback included) names a deleted file, every deleted
            file has its line, and the terminal's modes are as they were.
Exits 77 (skip) when tmux is absent for ctrl_c. tidyrun runs under bwrap (sandbox.py),
with nothing writable but the test's folder.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import sandbox

SKIP = 77
WAIT_LIMIT_S = 120


def make_folder(folder, real_files, filler_entries):
    """Real files named in the list, after filler entries that match nothing."""
    names = [f"F{i}.TXT" for i in range(real_files)]
    for name in names:
        open(os.path.join(folder, name), "wb").close()
    with open(os.path.join(folder, "FILELIST"), "wb") as f:
        f.write(b"\r\n")
        f.write(b"NONE.TXT\r\n" * filler_entries)
        for name in names:
            f.write(name.encode() + b"\r\n")
    return names


def left_of(folder, names):
    return [name for name in names if os.path.exists(os.path.join(folder, name))]


def head(binary, folder):
    names = make_folder(folder, 5000, 0)
    program = shlex.join(sandbox.sandboxed([binary], folder, folder))
    done = subprocess.run(["bash", "-c", f"{program} | head -1; echo ${{PIPESTATUS[0]}} >&2"],
                          cwd=folder, capture_output=True, timeout=WAIT_LIMIT_S)
    failures = []
    if done.stdout != b"Deleted:  F0.TXT\r\n":
        failures.append(f"head saw {done.stdout[:80]!r}")
    if done.stderr.strip() != b"0":
        failures.append(f"exit code {done.stderr.strip()!r}, expected 0")
    left = left_of(folder, names)
    if left:
        failures.append(f"{len(left)} files left, the first {left[0]}")
    return failures


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        return next(line.split()[1] for line in f if line.startswith(name + ":"))


def descends_from(pid, ancestor):
    while pid > 1:
        if pid == ancestor:
            return True
        pid = int(status_field(pid, "PPid"))
    return False


def catches_break_keys(binary, ancestor):
    """Whether the running process of the binary under ancestor (the pane's shell; bwrap
    comes between) catches SIGINT. Other tests' runs of it are not looked at."""
    wanted = 1 << (2 - 1)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") != binary or not descends_from(int(pid), ancestor):
                continue
            return int(status_field(pid, "SigCgt"), 16) & wanted == wanted
        except (OSError, StopIteration):
            continue
    return False


TERMINAL_MODES = "#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"
ENTRIES = 200000
STOP_AFTER = 3000
END_MARK = "RUN-ENDED"


def ctrl_c(binary, folder):
    tmux = shutil.which("tmux")
    if tmux is None:
        return None
    names = make_folder(folder, ENTRIES, 0)
    socket = os.path.join(folder, "socket")
    # The shell keeps going past the key with a handler of its own, which the program does
    # not inherit (an ignored signal would be).
    program = shlex.join(sandbox.sandboxed([binary], folder, folder, break_keys=True))
    # The mark after the run tells that the terminal has taken all of the run's output.
    run = f"trap : INT QUIT; sleep 0.5; {program}; echo $? > rc; echo {END_MARK}; sleep 600"
    # The scrollback must hold the whole report, set before the pane is made.
    config = os.path.join(folder, "tmux.conf")
    with open(config, "w") as f:
        f.write(f"set-option -g history-limit {ENTRIES + 100}\n")
    tmux_command = [tmux, "-S", socket, "-f", config]
    subprocess.run(tmux_command + ["new-session", "-d", "-x", "80", "-y", "25", "-c", folder,
                                   "sh -c " + shlex.quote(run)],
                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color"},
                   check=True, timeout=WAIT_LIMIT_S)

    def tmux_out(*arguments):
        return subprocess.run(tmux_command + list(arguments), capture_output=True, text=True,
                              check=True).stdout

    failures = []
    try:
        modes_before = tmux_out("display-message", "-p", TERMINAL_MODES).strip()
        pane = int(tmux_out("display-message", "-p", "#{pane_pid}"))
        deadline = time.monotonic() + WAIT_LIMIT_S
        rc_file = os.path.join(folder, "rc")
        while not catches_break_keys(binary, pane) and not os.path.exists(rc_file):
            if time.monotonic() > deadline:
                break
            time.sleep(0.005)
        while (len(left_of(folder, names[STOP_AFTER:STOP_AFTER + 1])) == 1
               and not os.path.exists(rc_file) and time.monotonic() < deadline):
            time.sleep(0.01)
        tmux_out("send-keys", "C-c")
        while not os.path.exists(rc_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        while (END_MARK not in tmux_out("capture-pane", "-p").splitlines()
               and time.monotonic() < deadline):
            time.sleep(0.05)
        if not os.path.exists(rc_file):
            failures.append("the run never ended")
        else:
            with open(rc_file) as f:
                code = f.read().strip()
            if code != "130":
                failures.append(f"exit code {code}, expected 130")
        modes_after = tmux_out("display-message", "-p", TERMINAL_MODES).strip()
        if modes_after != modes_before:
            failures.append(f"terminal modes {modes_after!r}, were {modes_before!r} "
                            "(cursor, autowrap, scroll region)")
        shown = tmux_out("capture-pane", "-p", "-S", "-", "-E", "-").splitlines()
    finally:
        subprocess.run(tmux_command + ["kill-server"], capture_output=True)
    # The terminal echoes the key as ^C where its cursor stands, at the end of a line.
    reported = {line[len("Deleted:  "):].strip().removesuffix("^C")
                for line in shown if line.startswith("Deleted:  ")}
    left = set(left_of(folder, names))
    deleted = set(names) - left
    if len(deleted) < STOP_AFTER:
        failures.append(f"only {len(deleted)} files deleted before the stop")
    if not left:
        failures.append("every file deleted: the key did not stop the run")
    if any(line.endswith("files deleted.") for line in shown):
        failures.append("a summary after the stop")
    untrue = sorted(reported - deleted)
    if untrue:
        failures.append(f"{len(untrue)} Deleted: lines name a file still there, the first {untrue[0]}")
    unreported = sorted(deleted - reported)
    if unreported:
        failures.append(f"{len(unreported)} deleted files have no line, the first {unreported[0]}")
    return failures


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("head", "ctrl_c"):
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tidyrun-end-") as folder:
        failures = head(binary, folder) if sys.argv[2] == "head" else ctrl_c(binary, folder)
    if failures is None:
        print("tmux is not installed")
        return SKIP
    print(f"## {sys.argv[2]}: the run goes to its end, or stops where its user asks")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
