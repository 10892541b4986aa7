#!/usr/bin/env python3
"""The DOS machine's interrupt handlers under DOSBox, in one boot.

usage: handlers_test.py DOS_BUILD_DIR

The critical-error handler against CRIT24.COM's failing DOS call; the divide-error and
overflow handlers through FAULT.COM, whose report, exit code and the vectors and Ctrl-Break
state given back are read afterwards.
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

FAULT_REPORT = (r"\r\n{text} in line No line number in module TIDYRUN  at address "
                r"[0-9A-F]{{4}}:[0-9A-F]{{4}}\r\n")

# Each row: the name, the command line, the exit code and the output expected.
ROWS = [
    ("critical_error_abandons_the_call", "CRIT24", 0,
     rb"PASS crit24: 1000 critical errors abandoned and landed\r\n"),
    ("state_before_the_faults", "FAULT V", 0, None),
    ("divide_error_ends_with_the_report", "FAULT 0", 255,
     FAULT_REPORT.format(text="Division by zero").encode()),
    ("vectors_given_back_after_divide_error", "FAULT V", 0, "same as before"),
    ("overflow_ends_with_the_report", "FAULT 4", 255,
     FAULT_REPORT.format(text="Overflow").encode()),
    ("vectors_given_back_after_overflow", "FAULT V", 0, "same as before"),
]


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    dosbox.dosbox_or_skip()
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tidyrun-dos-") as scratch:
        root = os.path.join(scratch, "c")
        os.makedirs(os.path.join(root, "OUT"))
        for program in ("CRIT24.COM", "FAULT.COM"):
            with open(os.path.join(build, program), "rb") as f, \
                 open(os.path.join(root, program), "wb") as g:
                g.write(f.read())
        dosbox.exit_code_batch(os.path.join(root, "EXITCODE.BAT"))
        # Ctrl-Break checking on first, so that giving it back shows.
        lines = ["FAULT B"]
        for number, (name, command, _, _) in enumerate(ROWS):
            lines += [f"{command} >c:\\OUT\\{number}.R", f"call c:\\EXITCODE.BAT c:\\OUT\\{number}.X"]
        dosbox.run(root, lines)

        failures = 0
        before = None
        for number, (name, command, exit_code, expected) in enumerate(ROWS):
            problems = []
            code = dosbox.read_exit_code(os.path.join(root, "OUT", f"{number}.X"))
            with open(os.path.join(root, "OUT", f"{number}.R"), "rb") as f:
                output = f.read()
            if code != exit_code:
                problems.append(f"exit code {code}, expected {exit_code}")
            if expected is None:
                before = output
                if b"break on" not in output:
                    problems.append(f"Ctrl-Break checking is not on: {output!r}")
            elif expected == "same as before":
                if output != before:
                    problems.append(f"vectors and break state {output!r}, before {before!r}")
            elif not re.fullmatch(expected, output):
                problems.append(f"output {output!r}")
            print(f"{'FAIL' if problems else 'ok':4} {name}: {command}")
            for problem in problems:
                print(f"     {problem}")
            failures += bool(problems)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
