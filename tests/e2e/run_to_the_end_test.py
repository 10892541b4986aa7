#!/usr/bin/env python3
"""A run of tidyrun goes to its end whatever its reader or its terminal does.

usage: run_to_the_end_test.py TIDYRUN head|break_keys

head        `tidyrun | head -1`: the reader goes after one line; the run still deletes
            every file and ends with exit code 0.
break_keys  in a tmux terminal, Ctrl-C and Ctrl-\\ pressed again and again during a long
            run change nothing: every file is deleted and the exit code is 0.
Exits 77 (skip) when tmux is absent for break_keys. tidyrun runs under bwrap (sandbox.py),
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


def ignores_break_keys(binary, ancestor):
    """Whether the running process of the binary under ancestor (the pane's shell; bwrap
    comes between) ignores SIGINT and SIGQUIT. Other tests' runs of it are not looked at."""
    wanted = (1 << (2 - 1)) | (1 << (3 - 1))
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") != binary or not descends_from(int(pid), ancestor):
                continue
            return int(status_field(pid, "SigIgn"), 16) & wanted == wanted
        except (OSError, StopIteration):
            continue
    return False


def break_keys(binary, folder):
    tmux = shutil.which("tmux")
    if tmux is None:
        return None
    names = make_folder(folder, 100, 400000)
    socket = os.path.join(folder, "socket")
    # The shell keeps going past the keys with a handler of its own, which the program does
    # not inherit (an ignored signal would be).
    program = shlex.join(sandbox.sandboxed([binary], folder, folder, break_keys=True))
    run = f"trap : INT QUIT; {program} > /dev/null; echo $? > rc; sleep 600"
    subprocess.run([tmux, "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                    "-c", folder, "sh -c " + shlex.quote(run)],
                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color"},
                   check=True, timeout=WAIT_LIMIT_S)
    failures = []
    presses = 0
    try:
        pane = int(subprocess.run([tmux, "-S", socket, "display-message", "-p", "#{pane_pid}"],
                                  capture_output=True, text=True, check=True).stdout)
        deadline = time.monotonic() + WAIT_LIMIT_S
        rc_file = os.path.join(folder, "rc")
        # A key pressed before the program has taken over the break keys may end it, as on
        # DOS before start-up is done: press them only once it ignores SIGINT and SIGQUIT.
        while not ignores_break_keys(binary, pane) and not os.path.exists(rc_file):
            if time.monotonic() > deadline:
                break
            time.sleep(0.005)
        while not os.path.exists(rc_file) and time.monotonic() < deadline:
            subprocess.run([tmux, "-S", socket, "send-keys", "C-c"], capture_output=True)
            subprocess.run([tmux, "-S", socket, "send-keys", "C-\\"], capture_output=True)
            presses += 1
            time.sleep(0.02)
        time.sleep(0.1)
        if not os.path.exists(rc_file):
            failures.append("the run never ended")
        else:
            with open(rc_file) as f:
                code = f.read().strip()
            if code != "0":
                failures.append(f"exit code {code}, expected 0 (a break key stopped the run?)")
    finally:
        subprocess.run([tmux, "-S", socket, "kill-server"], capture_output=True)
    if presses < 3:
        failures.append(f"the run ended before the keys could be pressed ({presses} presses)")
    left = left_of(folder, names)
    if left:
        failures.append(f"{len(left)} files left, the first {left[0]}")
    return failures


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("head", "break_keys"):
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tidyrun-end-") as folder:
        failures = head(binary, folder) if sys.argv[2] == "head" else break_keys(binary, folder)
    if failures is None:
        print("tmux is not installed")
        return SKIP
    print(f"## {sys.argv[2]}: the run goes to its end")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
