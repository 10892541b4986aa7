#!/usr/bin/env python3
"""Runs the console screen probe under Wine in a detached tmux window and checks it.

usage: console_probe_test.py WINE_RUN PREFIX PROBE READER COLUMNSxROWS

The pane runs the probe (tests/windows/console_screen_probe.cpp) on its own console, which
is the pane. The probe checks the console's cells, attributes and cursor itself and writes
every mismatch to a report. Halfway, it waits while READER (read_console.exe) reads its
console from outside: what the reader prints must be the screen the probe drew (text,
attributes, cursor), tmux must show the same text, and the rows the probe scrolled off the
top of the window must be the last lines of tmux's history, in order. Last, keys typed in
the pane must reach the probe's key wait as the bytes DOS gives for them. Exits 77 (skip)
when tmux or Wine is absent.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

# The tmux driver the end-to-end terminal tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux import Tmux, wait_until as wait_for  # noqa: E402
from verdict import verdict  # noqa: E402

SKIP = 77
WAIT_LIMIT_S = 120  # a first Wine start in a fresh prefix takes seconds; a hang fails
PROBE_NAME = "console_screen_probe.exe"
RESEND_S = 1  # a key typed before the probe's wait has flushed the input is typed again

# Keys as tmux send-keys takes them, and the byte the key wait gives for each.
KEYS = [(["x"], 0x78), (["Enter"], 0x0D), (["F1"], 0x00), (["Up"], 0x00), (["-l", "é"], 0x82)]


def wait_until(what, condition):
    """Asks again and again until condition holds (neither tmux nor Wine has an event)."""
    wait_for(what, condition, WAIT_LIMIT_S, 0.02)


def expected_screen(columns, rows):
    """The rows (text, attribute of each cell) the probe shows while it is read."""
    last = rows - 1
    screen = []
    for row in range(rows):
        if row == 1:
            text, attributes = "☺►░█ow 05", [0x1F, 0x0B, 0x8E, 0x1F]
        elif row <= last - 5:
            text, attributes = f"window {row + 4:02}", []
        elif row < last - 2:
            text, attributes = "", [0x17] * columns
        elif row == last - 2:
            text = " " * (columns - 3) + "abc"
            attributes = [0x17] * (columns - 3) + [0x07] * 3
        elif row == last - 1:
            text, attributes = "deATUS ROW", [0x07, 0x07] + [0x70] * 8
        else:
            text, attributes = "xZ!", []
        text = text.ljust(columns)
        attributes = attributes + [0x07] * (columns - len(attributes))
        screen.append((text, "".join(f"{a:02X}" for a in attributes)))
    return screen


def check_reader(output, columns, rows, failures):
    lines = output.split("\n")
    wanted_header = [f"window {columns}x{rows} at 0,0 of buffer {columns}x{rows}",
                     "cursor 6,10 visible 1 size 50", "text"]
    if lines[:3] != wanted_header:
        failures.append(f"the reader began {lines[:3]!r}, not {wanted_header!r}")
        return None
    text = lines[3:3 + rows]
    if lines[3 + rows] != "attributes" or len(lines) != 5 + 2 * rows or lines[-1] != "":
        failures.append(f"the reader's output is not {rows} text and attribute rows: {lines!r}")
        return None
    attributes = lines[4 + rows:4 + 2 * rows]
    for row, (wanted_text, wanted_attributes) in enumerate(expected_screen(columns, rows)):
        if text[row] != wanted_text:
            failures.append(f"reader row {row}: {text[row]!r}, expected {wanted_text!r}")
        if attributes[row] != wanted_attributes:
            failures.append(f"reader row {row} attributes: {attributes[row]}, "
                            f"expected {wanted_attributes}")
    return text


def type_keys(tmux, folder):
    """Types each key once the probe waits for it, again until the probe has it."""
    report = os.path.join(folder, "report")

    def got(key):
        with open(report, encoding="utf-8") as f:
            return any(line.startswith(f"key {key}:") for line in f)

    for key, (keys, _) in enumerate(KEYS):
        wait_until(f"the wait for key {key}",
                   lambda: os.path.exists(os.path.join(folder, f"key {key}")))
        deadline = time.monotonic() + WAIT_LIMIT_S
        while not got(key):
            if time.monotonic() > deadline:
                raise RuntimeError(f"the probe never had key {key}")
            tmux("send-keys", *keys)
            sent = time.monotonic()
            while not got(key) and time.monotonic() < sent + RESEND_S:
                time.sleep(0.02)


def check_keys(report, failures):
    for key, (keys, byte) in enumerate(KEYS):
        wanted = f"key {key}: {byte:02X}h"
        got = [line for line in report if line.startswith(f"key {key}:")]
        if got != [wanted]:
            failures.append(f"typing {keys[-1]!r} gave {got!r}, not {wanted!r}")


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    wine_run, prefix, probe, reader, size = sys.argv[1:]
    tmux_path = shutil.which("tmux")
    if tmux_path is None or shutil.which("wine") is None:
        print("tmux or wine is not installed")
        return SKIP
    columns, rows = (int(n) for n in size.split("x"))
    failures = []

    with tempfile.TemporaryDirectory(prefix="tidyrun-console-") as folder:
        tmux = Tmux(tmux_path, os.path.join(folder, "socket"), WAIT_LIMIT_S)
        mark = "printf '\\033]2;%s\\033\\\\' ran"
        run = shlex.join([wine_run, prefix, probe, str(columns), "Z:" + folder.replace("/", "\\"),
                          str(len(KEYS))])
        exit_file = os.path.join(folder, "exit")
        go = f"{shlex.quote(tmux_path)} -S {shlex.quote(tmux.socket)} wait-for go"
        script = f"echo a shell line; {run}; echo $? > {shlex.quote(exit_file)}; {mark}; {go}"
        # Wine's console draws on the terminal in the locale's character set.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
               "HOME": folder}
        subprocess.run(tmux.command("-f", "/dev/null", "new-session", "-d", "-x", str(columns),
                                    "-y", str(rows), "-c", folder, "sh -c " + shlex.quote(script)),
                       env=env, check=True, timeout=WAIT_LIMIT_S)
        try:
            ready = os.path.join(folder, "ready")
            wait_until("the probe ready to be read",
                       lambda: os.path.exists(ready) or tmux.title() == "ran")
            if os.path.exists(ready):
                read = subprocess.run([wine_run, prefix, reader, PROBE_NAME],
                                      capture_output=True, timeout=WAIT_LIMIT_S)
                pane = tmux("capture-pane", "-p").split("\n")
                history = tmux("capture-pane", "-p", "-S", "-", "-E", "-1").split("\n")
                open(os.path.join(folder, "read"), "w").close()
                if read.returncode != 0:
                    failures.append(f"the reader failed ({read.returncode}): "
                                    f"{read.stderr.decode(errors='replace').strip()}")
                else:
                    shown = check_reader(read.stdout.decode("utf-8"), columns, rows, failures)
                    # tmux shows what the console holds: Wine drew it on the terminal.
                    for row, text in enumerate(shown or []):
                        got = pane[row] if row < len(pane) else ""
                        if got.rstrip() != text.rstrip():
                            failures.append(f"tmux row {row}: {got!r}, the console: {text!r}")
                # The rows scrolled off the window's top, by scroll_up and by teletype.
                scrolled = ["window 00", "window 01", "window 02", "window 03"]
                history = [line.rstrip() for line in history if line.strip()]
                if history[-len(scrolled):] != scrolled:
                    failures.append(f"tmux's history ends {history[-len(scrolled):]!r}, "
                                    f"not {scrolled!r}")
                type_keys(tmux, folder)
            else:
                failures.append("the probe ended before it was read")
            wait_until("the probe's end", lambda: tmux.title() == "ran")
            with open(exit_file, encoding="utf-8") as f:
                code = f.read().strip()
            try:
                with open(os.path.join(folder, "report"), encoding="utf-8") as f:
                    report = f.read().splitlines()
            except OSError:
                report = ["no report"]
            failures += [line[len("FAIL: "):] for line in report if line.startswith("FAIL: ")]
            check_keys(report, failures)
            if code != "0" or report[-1:] != ["0 failures"]:
                failures.append(f"the probe exited with {code}, its report ending {report[-1:]}")
            tmux("wait-for", "-S", "go")
        finally:
            subprocess.run(tmux.command("kill-server"), capture_output=True)

    return verdict(f"The PC text screen on Wine's console, {columns}x{rows}, read back in and out",
                   failures)


if __name__ == "__main__":
    sys.exit(main())
