#!/usr/bin/env python3
"""Runs tidyrun in a detached tmux session and checks the screen it leaves.

usage: screen_test.py TIDYRUN CASES_JSON CASE_NAME [READ_CONSOLE]

The pane runs the case's "before" shell commands, then tidyrun with the case's arguments,
then sets the pane title to a marker: once tmux shows the marker it has drawn everything
the program wrote. The pane is then captured with its colours and checked: each row given in
"rows" ("N" or "N-M" for a range) has that text; the non-blank characters of the rows in
"light_cyan_rows" are light cyan and all others are in the terminal's own colour or light
grey; the cursor is at "cursor" (column, row), shown, with autowrap on and the scrolling
region the whole screen. With "report" (its lines), standard output goes to the file
REPORT instead, which must hold those lines, each ended as the program's host ends a
line (LF on Linux, CR LF on Windows). Each row given in
"scrollback" has that text in the whole pane as `capture-pane -S -` gives it, the lines
that scrolled off the top first. Then an interactive shell takes over and runs `echo ok`, whose
answer must follow the command line. Exits 77 (skip) when tmux is absent. tidyrun runs
under bwrap (sandbox.py), with nothing writable but the test's folder.

TIDYRUN may be tidyrun.exe: it then runs under Wine, on the prefix WINEPREFIX names, in
the sandbox sandbox.sandboxed_wine makes, with its standard error on the pane as on
Windows's console; the test exits 77 also when Wine is absent, and for a case with
"wine_skip" (why the case cannot hold under Wine). Wine's console starts with its cursor
at the top whatever the terminal shows, so the pane is cleared, its history too, after
"before". The program is started by READ_CONSOLE (tests/windows/read_console.cpp), which
writes the console window as the program left it, cell by cell with attributes: its text
must be the rows given, its cursor "cursor", shown ("wine_rows", where given, take the
place of "rows" under Wine, in the pane and the console alike: a console cell holds one
UTF-16 unit and both halves of a wide character, and Wine draws each cell on the
terminal as a character of its own); the non-blank cells of the
light-cyan rows must be in attribute 0Bh (light cyan on black), and every other cell in
07h, blanks on light-cyan rows in either.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import sandbox
from verdict import verdict

WINDOWS = False  # whether the program under test is tidyrun.exe, set by main
from tmux import Tmux

SKIP = 77
WAIT_LIMIT_S = 60  # a program that hangs fails the test instead of hanging it

LIGHT_CYAN = "96"
LIGHT_CYAN_ATTRIBUTE = "0B"
ORDINARY_ATTRIBUTE = "07"
ORDINARY = {"default", "37"}
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
TYPED = "echo ok; mark echoed"


def foreground_after(parameters, foreground):
    """The foreground colour after one SGR sequence, as "default", "30".."37" or "90".."97"."""
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", parameters)] if parameters else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code in (0, 39):
            foreground = "default"
        elif 30 <= code <= 37 or 90 <= code <= 97:
            foreground = str(code)
        elif code in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                if code == 38:
                    n = codes[i + 2]
                    foreground = str(30 + n) if n < 8 else str(82 + n) if n < 16 else f"256:{n}"
                i += 2
            elif codes[i + 1] == 2:
                if code == 38:
                    foreground = "rgb"
                i += 4
        i += 1
    return foreground


def parse_capture(captured):
    """Each row as (text, foreground of each character)."""
    rows = []
    foreground = "default"
    for line in captured.split("\n"):
        text, colours = "", []
        at = 0
        while at < len(line):
            match = SGR.match(line, at)
            if match:
                foreground = foreground_after(match.group(1), foreground)
                at = match.end()
                continue
            text += line[at]
            colours.append(foreground)
            at += 1
        rows.append((text.rstrip(" "), colours))
    return rows


def expected_rows(given):
    rows = {}
    for key, text in given.items():
        first, _, last = key.partition("-")
        for row in range(int(first), int(last or first) + 1):
            rows[row] = text
    return rows


def rows_expected(case):
    """The rows the case gives for this host: under Wine its "wine_rows" where it has them."""
    if WINDOWS and "wine_rows" in case:
        return case["wine_rows"]
    return case["rows"]


def check_screen(case, screen, state, failures):
    columns, rows = case["size"]
    if state["pane_width"] != columns:
        failures.append(f"pane is {state['pane_width']} columns wide, not {columns}")
    for row, text in sorted(expected_rows(rows_expected(case)).items()):
        got = screen[row][0] if row < len(screen) else ""
        if got != text:
            failures.append(f"row {row}: {got!r}, expected {text!r}")
    for row, (text, colours) in enumerate(screen[:rows]):
        wanted = {LIGHT_CYAN} if row in case["light_cyan_rows"] else ORDINARY
        wrong = {colours[i] for i, c in enumerate(text) if c != " "} - wanted
        if wrong:
            failures.append(f"row {row} {text!r} has colours {sorted(wrong)}")
    cursor = [state["cursor_x"], state["cursor_y"]]
    if cursor != case["cursor"]:
        failures.append(f"cursor at {cursor}, expected {case['cursor']}")
    if state["cursor_flag"] != 1:
        failures.append("cursor left hidden")
    if state["wrap_flag"] != 1:
        failures.append("autowrap left off")
    region = [state["scroll_region_upper"], state["scroll_region_lower"]]
    if region != [0, rows - 1]:
        failures.append(f"scrolling region left at rows {region}")


def check_report(case, folder, line_end, failures):
    with open(os.path.join(folder, "REPORT"), "rb") as f:
        got = f.read().decode("cp437")
    wanted = "".join(line + line_end.decode() for line in case["report"])
    if got != wanted:
        failures.append(f"REPORT holds {got!r}, expected {wanted!r}")


def check_scrollback(case, pane, failures):
    for row, text in sorted(expected_rows(case["scrollback"]).items()):
        got = pane[row][0] if row < len(pane) else ""
        if got != text:
            failures.append(f"scrollback row {row}: {got!r}, expected {text!r}")


def allowed_attributes(character, light_cyan_row):
    if not light_cyan_row:
        return {ORDINARY_ATTRIBUTE}
    if character == " ":
        return {LIGHT_CYAN_ATTRIBUTE, ORDINARY_ATTRIBUTE}
    return {LIGHT_CYAN_ATTRIBUTE}


def check_console(case, written, failures):
    """The console window READ_CONSOLE wrote (see tests/windows/read_console.cpp)."""
    columns, rows = case["size"]
    lines = written.split("\n")
    if len(lines) != 5 + 2 * rows or lines[2] != "text" or lines[3 + rows] != "attributes":
        failures.append(f"the console reading is not {rows} text and attribute rows: {lines!r}")
        return
    if not lines[0].startswith(f"window {columns}x{rows} "):
        failures.append(f"console {lines[0]!r}, expected a window {columns}x{rows}")
    cursor = re.fullmatch(r"cursor (\d+),(\d+) visible (\d) size \d+", lines[1])
    if cursor is None:
        failures.append(f"console {lines[1]!r}")
    else:
        if [int(cursor.group(1)), int(cursor.group(2))] != case["cursor"]:
            failures.append(f"console {lines[1]!r}, expected the cursor at {case['cursor']}")
        if cursor.group(3) != "1":
            failures.append("console cursor left hidden")
    text = lines[3:3 + rows]
    attributes = lines[4 + rows:4 + 2 * rows]
    for row, wanted in sorted(expected_rows(rows_expected(case)).items()):
        got = text[row].rstrip(" ") if row < rows else ""
        if got != wanted:
            failures.append(f"console row {row}: {got!r}, expected {wanted!r}")
    for row in range(rows):
        cells = [attributes[row][at:at + 2] for at in range(0, len(attributes[row]), 2)]
        if len(text[row]) != columns or len(cells) != columns:
            failures.append(f"console row {row} is not {columns} cells: {text[row]!r}")
            continue
        cyan = row in case["light_cyan_rows"]
        wrong = sorted({cell for character, cell in zip(text[row], cells)
                        if cell not in allowed_attributes(character, cyan)})
        if wrong:
            failures.append(f"console row {row} {text[row].rstrip()!r} has attributes {wrong}")


def pane_state(tmux):
    names = ["cursor_x", "cursor_y", "cursor_flag", "wrap_flag", "scroll_region_upper",
             "scroll_region_lower", "pane_width"]
    values = tmux("display-message", "-p", " ".join("#{%s}" % n for n in names)).split()
    return dict(zip(names, map(int, values)))


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    tmux_path = shutil.which("tmux")
    if tmux_path is None:
        print("tmux is not installed")
        return SKIP
    binary = os.path.abspath(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        case = next(c for c in json.load(f)["cases"] if c["name"] == sys.argv[3])
    windows = sandbox.is_windows_program(binary)
    global WINDOWS
    WINDOWS = windows
    if windows:
        if len(sys.argv) != 5:
            raise SystemExit(f"{__doc__}\ntidyrun.exe needs READ_CONSOLE")
        if shutil.which("wine") is None:
            print("wine is not installed")
            return SKIP
        if "wine_skip" in case:
            print(f"## {case['about']}\nSKIP under Wine: {case['wine_skip']}")
            return SKIP
        reader = os.path.abspath(sys.argv[4])
    columns, rows = case["size"]
    failures = []

    with tempfile.TemporaryDirectory(prefix="tidyrun-screen-") as folder:
        tmux = Tmux(tmux_path, os.path.join(folder, "socket"), WAIT_LIMIT_S)
        mark = "mark() { printf '\\033]2;%s\\033\\\\' \"$1\"; }"
        go = f"{shlex.quote(tmux_path)} -S {shlex.quote(tmux.socket)} wait-for go"
        console = os.path.join(folder, "console")
        clear = None
        if windows:
            # tidyrun.exe never waits on the screens tested here, and its console goes with
            # it: the reader starts it and reads the console it leaves. Wine puts the
            # console's cursor at the top whatever the terminal shows, so the pane is
            # cleared to match, its history with it.
            command = [reader, "--after", sandbox.windows_path(console),
                       sandbox.windows_path(binary)] + case["args"]
            program = shlex.join(sandbox.sandboxed_wine(command, folder, folder,
                                                        sandbox.wine_prefix()))
            clear = "printf '\\033[H\\033[2J\\033[3J'"
        else:
            program = shlex.join(sandbox.sandboxed([binary] + case["args"], folder, folder))
        if "report" in case:
            program += " > REPORT"
        script = "; ".join(filter(None, [mark, case.get("before"), clear, program, "mark ran",
                                         go, "exec sh -i"]))
        # The interactive shell reads ENV before its first prompt.
        shell_start = os.path.join(folder, "shell_start")
        with open(shell_start, "w", encoding="utf-8") as f:
            f.write(mark + "\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
               "TERM": "xterm-256color", "HOME": folder, "PS1": "$ ", "ENV": shell_start}
        subprocess.run(tmux.command("-f", "/dev/null", "new-session", "-d", "-x", str(columns),
                                    "-y", str(rows), "-c", folder,
                                    "sh -c " + shlex.quote(script)),
                       env=env, check=True, timeout=WAIT_LIMIT_S)
        try:
            tmux.wait_until("the program's end", lambda: tmux.title() == "ran")
            screen = parse_capture(tmux("capture-pane", "-p", "-e"))
            check_screen(case, screen, pane_state(tmux), failures)
            if "report" in case:
                check_report(case, folder, sandbox.report_line_end(binary), failures)
            if "scrollback" in case:
                check_scrollback(case, parse_capture(tmux("capture-pane", "-p", "-S", "-")),
                                 failures)
            if windows:
                try:
                    with open(console, encoding="utf-8") as f:
                        check_console(case, f.read(), failures)
                except OSError as error:
                    failures.append(f"no reading of the console: {error}")

            # The shell takes over where the report ended: once its prompt is up, it is
            # given a command.
            tmux("wait-for", "-S", "go")

            def prompt_shown():
                state = pane_state(tmux)
                row = tmux("capture-pane", "-p").split("\n")[state["cursor_y"]]
                return state["cursor_x"] > 0 and row.rstrip() in ("$", "#")

            tmux.wait_until("the shell's prompt", prompt_shown)
            tmux("send-keys", TYPED, "Enter")
            tmux.wait_until("the answer to echo", lambda: tmux.title() == "echoed")
            after = [text for text, _ in parse_capture(tmux("capture-pane", "-p"))]
            typed = [row for row, text in enumerate(after) if text.endswith(TYPED)]
            if not typed or typed[-1] + 1 >= len(after) or not after[typed[-1] + 1].startswith("ok"):
                failures.append(f"`echo ok` did not answer ok: {after!r}")
        finally:
            subprocess.run(tmux.command("kill-server"), capture_output=True)

    return verdict(case['about'], failures)


if __name__ == "__main__":
    sys.exit(main())
