#!/usr/bin/env python3
"""A run of tidyrun goes to its end whatever its reader does, and stops when its user asks.

usage: run_to_the_end_test.py TIDYRUN head|ctrl_c|interrupt_report|second_stop

head              `tidyrun | head -1`: the reader goes after one line; the run still deletes
                  every file, says once that the report was lost and ends with exit code 3.
ctrl_c            in a tmux terminal, a long run, each entry naming a file, gets one Ctrl-C
                  once a few thousand are deleted: it exits with 130, says
                  `tidyrun: interrupted` on standard error, prints no summary, every
                  `Deleted:` line on the terminal (its scrollback included) names a deleted
                  file, every deleted file has its line, and the terminal's modes are as
                  they were.
interrupt_report  the same run with its report in a file, stopped by SIGINT sent to the
                  program: the same checks on the file, which holds only complete lines.
second_stop       the same run with its report in a pipe that is never read: once the
                  program waits in a write to the full pipe, a first SIGINT only asks for a
                  stop, which the program cannot reach, and a second ends it at once with 130;
                  every complete line in the pipe is true and none is the summary.
hangup_ignored    the same run with its report in a file, started with SIGHUP ignored (as
                  nohup starts a program), gets a SIGHUP part way: it stays ignored, and the
                  run deletes every file, prints its summary and ends with exit code 0.

TIDYRUN may be tidyrun.exe: it then runs under Wine on the prefix WINEPREFIX names, which
turns a terminal's Ctrl-C and a SIGINT alike into the console's Ctrl-C event, and on fewer
files, since Wine deletes a few hundred a second. Wine makes no Ctrl-Break and no close
event (SIGHUP and SIGTERM end a Wine process outright), so only Ctrl-C is tried there. Exits 77 (skip) when tmux is absent for
ctrl_c, and for hangup_ignored under Wine. The program runs under bwrap (sandbox.py), with nothing writable but the run's
folder.
"""
import fcntl
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

import sandbox
from verdict import verdict

SKIP = 77
WAIT_LIMIT_S = 120
POLL_S = 0.01
TERMINAL_MODES = "#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"
END_MARK = "RUN-ENDED"
SUMMARY_END = "files deleted."
INTERRUPTED = b"tidyrun: interrupted\n"
WRITE_SYSCALL = 1  # x86-64
BLOCKED_FOR_S = 0.5


class Program:
    """How the test starts the binary: under bwrap, and tidyrun.exe under Wine there too.
    root is the test's own folder, which holds the run's folder and the folder for Wine's
    standard error."""

    def __init__(self, binary, root):
        self.binary = binary
        self.windows = sandbox.is_windows_program(binary)
        self.line_end = sandbox.report_line_end(binary)
        self.folder = os.path.join(root, "run")
        self.errors = os.path.join(root, "errors")
        os.mkdir(self.folder)
        os.mkdir(self.errors)
        # The run that the key or signal stops, and how far it gets first.
        self.entries, self.stop_after = (6000, 2000) if self.windows else (200000, 3000)
        self.head_files = 1000 if self.windows else 5000

    def command(self, break_keys=False):
        if self.windows:
            return sandbox.sandboxed_wine([self.binary], self.folder, self.folder,
                                          sandbox.wine_prefix(), self.errors, break_keys)
        return sandbox.sandboxed([self.binary], self.folder, self.folder, break_keys)

    def running(self, ancestor):
        """The process of the program that ancestor (a pid) started, or None."""
        found = sandbox.processes_in_sandbox(ancestor, self.binary)
        return found[0] if found else None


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


def wait_until(condition, deadline):
    while not condition() and time.monotonic() < deadline:
        time.sleep(POLL_S)
    return condition()


def head(program, root):
    names = make_folder(program.folder, program.head_files, 0)
    command = shlex.join(program.command())
    done = subprocess.run(["bash", "-c", f"{command} | head -1; echo ${{PIPESTATUS[0]}} >&2"],
                          cwd=program.folder, capture_output=True, timeout=WAIT_LIMIT_S)
    failures = []
    if done.stdout != b"Deleted:  F0.TXT" + program.line_end:
        failures.append(f"head saw {done.stdout[:80]!r}")
    # The reader's going loses the rest of the report: said once, with exit code 3. Under
    # Wine the few lines may all have gone into the pipe before head left: then 0, silent.
    said = done.stderr.strip().split(b"\n")
    lost = len(said) == 2 and said[0].startswith(b"tidyrun: report: ") and said[1] == b"3"
    if not lost and not (program.windows and said == [b"0"]):
        failures.append(f"standard error and exit code {done.stderr.strip()!r}, expected "
                        "'tidyrun: report: REASON' and 3")
    left = left_of(program.folder, names)
    if left:
        failures.append(f"{len(left)} files left, the first {left[0]}")
    return failures


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        return next(line.split()[1] for line in f if line.startswith(name + ":"))


def catches_sigint(pid):
    try:
        return int(status_field(pid, "SigCgt"), 16) & (1 << (signal.SIGINT - 1)) != 0
    except (OSError, StopIteration):
        return False


def sigint_pending(pid):
    wanted = 1 << (signal.SIGINT - 1)
    try:
        return any(int(status_field(pid, field), 16) & wanted for field in ("SigPnd", "ShdPnd"))
    except (OSError, StopIteration):
        return False


def stopped_run_failures(program, names, shown, stderr, code, partial_line_allowed=False):
    """What is wrong with a stopped run's exit code, standard error and report (its lines
    as shown or written; the last may lack its end where partial_line_allowed)."""
    failures = []
    if code != 130:
        failures.append(f"exit code {code}, expected 130")
    if stderr is not None and stderr != INTERRUPTED:
        failures.append(f"standard error {stderr!r}, expected {INTERRUPTED!r}")
    lines = shown[:-1] if partial_line_allowed and shown else shown
    # The terminal echoes the key as ^C where its cursor stands, at the end of a line.
    reported = {line[len("Deleted:  "):].strip().removesuffix("^C")
                for line in lines if line.startswith("Deleted:  ")}
    left = set(left_of(program.folder, names))
    deleted = set(names) - left
    if len(deleted) < program.stop_after:
        failures.append(f"only {len(deleted)} files deleted before the stop")
    if not left:
        failures.append("every file deleted: the stop did not stop the run")
    if any(line.strip().endswith(SUMMARY_END) for line in shown):
        failures.append("a summary after the stop")
    untrue = sorted(reported - deleted)
    if untrue:
        failures.append(f"{len(untrue)} Deleted: lines name a file still there, the first {untrue[0]}")
    if not partial_line_allowed:
        unreported = sorted(deleted - reported)
        if unreported:
            failures.append(f"{len(unreported)} deleted files have no line, the first {unreported[0]}")
    return failures


def ctrl_c(program, root):
    tmux = shutil.which("tmux")
    if tmux is None:
        return None
    names = make_folder(program.folder, program.entries, 0)
    socket = os.path.join(root, "socket")
    rc_file = os.path.join(root, "rc")
    stderr_file = os.path.join(root, "stderr")
    # The shell keeps going past the key with a handler of its own, which the program does
    # not inherit (an ignored signal would be).
    command = shlex.join(program.command(break_keys=True))
    # The mark after the run tells that the terminal has taken all of the run's output.
    # Wine's console draws on the terminal, whose line discipline, unlike a console of
    # Windows, throws away the output it still queues when Ctrl-C is typed unless NOFLSH is
    # set (the Linux program sets it itself), and echoes the key as ^C, which may land
    # inside a line Wine draws in several writes: without ECHOCTL the echo is the bare
    # control byte, which the terminal does not show.
    keep_output = "stty noflsh -echoctl; " if program.windows else ""
    run = (f"trap : INT QUIT; {keep_output}sleep 0.5; {command} 2>{shlex.quote(stderr_file)}; "
           f"echo $? > {shlex.quote(rc_file)}; echo {END_MARK}; sleep 600")
    # The scrollback must hold the whole report, set before the pane is made.
    config = os.path.join(root, "tmux.conf")
    with open(config, "w") as f:
        f.write(f"set-option -g history-limit {program.entries + 100}\n")
    tmux_command = [tmux, "-S", socket, "-f", config]
    # Wine's console draws on the terminal in the locale's character set.
    subprocess.run(tmux_command + ["new-session", "-d", "-x", "80", "-y", "25", "-c",
                                   program.folder, "sh -c " + shlex.quote(run)],
                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                        "TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "HOME": root},
                   check=True, timeout=WAIT_LIMIT_S)

    def tmux_out(*arguments):
        return subprocess.run(tmux_command + list(arguments), capture_output=True, text=True,
                              check=True).stdout

    failures = []
    try:
        modes_before = tmux_out("display-message", "-p", TERMINAL_MODES).strip()
        pane = int(tmux_out("display-message", "-p", "#{pane_pid}"))
        deadline = time.monotonic() + WAIT_LIMIT_S
        ended = lambda: os.path.exists(rc_file)
        if not program.windows:
            # Under Wine the process always catches SIGINT; its console handler is set before
            # the first deletion, which the wait below sees.
            wait_until(lambda: ended() or catches_sigint(program.running(pane) or 0), deadline)
        wait_until(lambda: ended() or not left_of(program.folder,
                                                  names[program.stop_after:program.stop_after + 1]),
                   deadline)
        tmux_out("send-keys", "C-c")
        wait_until(ended, deadline)
        wait_until(lambda: END_MARK in tmux_out("capture-pane", "-p").splitlines(), deadline)
        code = None
        if not ended():
            failures.append("the run never ended")
        else:
            with open(rc_file) as f:
                code = int(f.read().strip())
        modes_after = tmux_out("display-message", "-p", TERMINAL_MODES).strip()
        if modes_after != modes_before:
            failures.append(f"terminal modes {modes_after!r}, were {modes_before!r} "
                            "(cursor, autowrap, scroll region)")
        shown = tmux_out("capture-pane", "-p", "-S", "-", "-E", "-").splitlines()
    finally:
        subprocess.run(tmux_command + ["kill-server"], capture_output=True)
    with open(stderr_file, "rb") as f:
        stderr = f.read()
    if code is not None:
        failures += stopped_run_failures(program, names, shown, stderr, code)
    return failures


def standard_error_at_the_end(process, what, failures):
    """The process's standard error once it has ended; killed (and a failure) when what
    should have ended it did not."""
    try:
        return process.communicate(timeout=WAIT_LIMIT_S)[1]
    except subprocess.TimeoutExpired:
        failures.append(f"{what} did not end the run")
        process.kill()
        return process.communicate()[1]


def report_lines(program, report):
    """The report's lines; the last, without its line end, when the report ends inside one."""
    return report.decode("latin-1").split(program.line_end.decode())


def signal_mid_run(program, command, report_path, names, signum, what, failures):
    """Starts command with its report to report_path, sends signum to the program once it
    has deleted its first stop_after names, and waits for it to end: its process and
    standard error. what: the end waited for, as a failure names it."""
    with open(report_path, "wb") as report:
        process = subprocess.Popen(command, cwd=program.folder, stdin=subprocess.DEVNULL,
                                   stdout=report, stderr=subprocess.PIPE, start_new_session=True)
    try:
        deadline = time.monotonic() + WAIT_LIMIT_S
        wait_until(lambda: process.poll() is not None or not left_of(
            program.folder, names[program.stop_after:program.stop_after + 1]), deadline)
        running = program.running(process.pid)
        if running is None:
            failures.append(f"the run ended before the {signal.Signals(signum).name}")
        else:
            os.kill(running, signum)
        stderr = standard_error_at_the_end(process, what, failures)
    finally:
        if process.poll() is None:
            process.kill()
    return process, stderr


def interrupt_report(program, root):
    names = make_folder(program.folder, program.entries, 0)
    report_path = os.path.join(root, "report")
    failures = []
    process, stderr = signal_mid_run(program, program.command(), report_path, names,
                                     signal.SIGINT, "the stop", failures)
    with open(report_path, "rb") as f:
        report = f.read()
    if not report.endswith(program.line_end):
        failures.append(f"the report ends inside a line: {report[-40:]!r}")
    failures += stopped_run_failures(program, names, report_lines(program, report)[:-1], stderr,
                                     process.returncode)
    return failures


def write_to_pipe(pid, pipe_read_end):
    """What a thread of the process waiting in a write() to the pipe shows: the call's
    arguments and the bytes in the pipe, or None while no thread is in such a call."""
    pipe = f"pipe:[{os.fstat(pipe_read_end).st_ino}]"
    waiting = bytearray(4)
    fcntl.ioctl(pipe_read_end, termios.FIONREAD, waiting)
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                call = f.read().split()
            if call[0] == str(WRITE_SYSCALL) and \
                    os.readlink(f"/proc/{pid}/fd/{int(call[1], 16)}") == pipe:
                return call, bytes(waiting)
    except (OSError, IndexError, ValueError):
        pass
    return None


def drain(fd):
    data = b""
    while chunk := os.read(fd, 65536):
        data += chunk
    return data


def second_stop(program, root):
    names = make_folder(program.folder, program.entries, 0)
    read_end, write_end = os.pipe()
    try:
        process = subprocess.Popen(program.command(), cwd=program.folder,
                                   stdin=subprocess.DEVNULL, stdout=write_end,
                                   stderr=subprocess.PIPE, start_new_session=True)
    finally:
        os.close(write_end)
    failures = []
    try:
        deadline = time.monotonic() + WAIT_LIMIT_S
        running = None
        # Nobody reads, so the pipe fills and a write to it never ends: the same call over
        # the same bytes in the pipe for a while is that write.
        seen, seen_since, blocked = None, 0.0, False
        while process.poll() is None and time.monotonic() < deadline and not blocked:
            running = running or program.running(process.pid)
            now = write_to_pipe(running, read_end) if running else None
            if now is None or now != seen:
                seen, seen_since = now, time.monotonic()
            blocked = now is not None and time.monotonic() - seen_since >= BLOCKED_FOR_S
            time.sleep(POLL_S)
        if not blocked:
            failures.append("the run never came to wait in a write to the full pipe")
            process.kill()
        else:
            os.kill(running, signal.SIGINT)
            # The second signal must not merge with the first, still pending.
            wait_until(lambda: not sigint_pending(running), deadline)
            time.sleep(BLOCKED_FOR_S)
            if process.poll() is not None:
                failures.append("one stop ended a run that waits in a write")
            os.kill(running, signal.SIGINT)
        stderr = standard_error_at_the_end(process, "the second stop", failures)
    finally:
        if process.poll() is None:
            process.kill()
        report = drain(read_end)
        os.close(read_end)
    # The bytes of the write under way when the second came are lost: the files deleted
    # last may have no line.
    failures += stopped_run_failures(program, names, report_lines(program, report), None,
                                     process.returncode, partial_line_allowed=True)
    if INTERRUPTED in stderr:
        failures.append("the run stopped at a file boundary: the second stop did not end it")
    return failures


def hangup_ignored(program, root):
    if program.windows:
        return None
    names = make_folder(program.folder, program.entries, 0)
    report_path = os.path.join(root, "report")
    # env ignores the signal inside the sandbox and becomes the program, which inherits it,
    # as cat shows it does first.
    ignoring = [shutil.which("env"), "--ignore-signal=HUP"]
    probe = subprocess.run(sandbox.sandboxed(ignoring + ["cat", "/proc/self/status"],
                                             program.folder, program.folder),
                           capture_output=True, text=True, timeout=WAIT_LIMIT_S)
    ignored = next((int(line.split()[1], 16) for line in probe.stdout.splitlines()
                    if line.startswith("SigIgn:")), 0)
    if not ignored & (1 << (signal.SIGHUP - 1)):
        return ["env --ignore-signal=HUP does not start a program with SIGHUP ignored here"]
    command = sandbox.sandboxed(ignoring + [program.binary], program.folder, program.folder)
    failures = []
    process, stderr = signal_mid_run(program, command, report_path, names, signal.SIGHUP,
                                     "the run's end", failures)
    if process.returncode != 0:
        failures.append(f"exit code {process.returncode}, expected 0")
    if stderr:
        failures.append(f"standard error {stderr[:80]!r}, expected nothing")
    with open(report_path, "rb") as f:
        lines = report_lines(program, f.read())
    summary = f" {program.entries}  files deleted."
    if lines[-2:] != [summary, ""]:
        failures.append(f"the report ends {lines[-2:]!r}, expected the summary {summary!r}")
    left = left_of(program.folder, names)
    if left:
        failures.append(f"{len(left)} files left, the first {left[0]}")
    return failures


TESTS = {"head": head, "ctrl_c": ctrl_c, "interrupt_report": interrupt_report,
         "second_stop": second_stop, "hangup_ignored": hangup_ignored}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in TESTS:
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tidyrun-end-") as root:
        failures = TESTS[sys.argv[2]](Program(binary, root), root)
    if failures is None:
        print("Wine ends a process at a SIGHUP" if sys.argv[2] == "hangup_ignored"
              else "tmux is not installed")
        return SKIP
    return verdict(f"{sys.argv[2]}: the run goes to its end, or stops where its user asks",
                   failures)


if __name__ == "__main__":
    sys.exit(main())
