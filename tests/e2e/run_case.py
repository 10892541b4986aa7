#!/usr/bin/env python3
"""Runs one end-to-end case of the tidyrun binary and checks what it did.

usage: run_case.py TIDYRUN CASE_DIR [VARIANT]

A case is a folder holding case.json:

  about          the behaviour, in one sentence
  args           the arguments after the program name
  stdout         where standard output goes (default "file"):
                   file              a file in the run's folder, read back as the report
                   pipe              a pipe, read back as the report
                   dumb_terminal     a terminal in raw mode with TERM=dumb, read back
                   null              /dev/null: nothing to read back
                   full              /dev/full (every write finds the disk full)
                   closed_pipe       a pipe whose reader has gone
                   hung_up_terminal  a terminal whose other side has closed
  env            variables added to the run's environment
  exit_code      the exit code expected
  report_lines   the report expected, each line ended by CR LF (the modes read back only)
  variants       a list of objects with a "name"; each is its own run, its fields taking
                 the place of the case's own

Every run takes place in a fresh empty folder, without a controlling terminal and with
standard input from /dev/null; it must write nothing to standard error and leave the folder
as it was.
"""
import json
import os
import pty
import subprocess
import sys
import tempfile
import tty

CAPTURED = {"file", "pipe", "dumb_terminal"}
UNCAPTURED = {"null", "full", "closed_pipe", "hung_up_terminal"}


def load_case(case_dir, variant_name):
    with open(os.path.join(case_dir, "case.json"), encoding="utf-8") as f:
        case = json.load(f)
    variants = case.pop("variants", None)
    if variant_name is None:
        if variants:
            raise SystemExit(f"{case_dir} has variants: name one")
        return case
    for variant in variants or []:
        if variant.get("name") == variant_name:
            merged = dict(case)
            merged.update(variant)
            return merged
    raise SystemExit(f"{case_dir} has no variant {variant_name}")


def report_bytes(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def drain(fd):
    data = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO once the other side has closed
            break
        if not chunk:
            break
        data += chunk
    return data


def run(binary, case, folder):
    mode = case.get("stdout", "file")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    env.update(case.get("env", {}))
    command = [binary] + case.get("args", [])
    common = dict(cwd=folder, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                  start_new_session=True)

    if mode == "file":
        report_path = os.path.join(os.path.dirname(folder), "report")
        with open(report_path, "wb") as out:
            done = subprocess.run(command, stdout=out, **common)
        with open(report_path, "rb") as f:
            report = f.read()
        os.unlink(report_path)
        return done.returncode, report, done.stderr
    if mode == "pipe":
        done = subprocess.run(command, stdout=subprocess.PIPE, **common)
        return done.returncode, done.stdout, done.stderr
    if mode == "null":
        done = subprocess.run(command, stdout=subprocess.DEVNULL, **common)
        return done.returncode, None, done.stderr
    if mode == "full":
        with open("/dev/full", "wb") as out:
            done = subprocess.run(command, stdout=out, **common)
        return done.returncode, None, done.stderr
    if mode == "closed_pipe":
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = subprocess.run(command, stdout=write_end, **common)
        finally:
            os.close(write_end)
        return done.returncode, None, done.stderr
    if mode in ("dumb_terminal", "hung_up_terminal"):
        master, slave = pty.openpty()
        tty.setraw(slave)
        if mode == "hung_up_terminal":
            os.close(master)
            try:
                done = subprocess.run(command, stdout=slave, **common)
            finally:
                os.close(slave)
            return done.returncode, None, done.stderr
        env.setdefault("TERM", "dumb")
        process = subprocess.Popen(command, stdout=slave, **common)
        os.close(slave)
        report = drain(master)  # until the program's end closes the terminal's last user
        os.close(master)
        stderr = process.stderr.read()
        process.wait()
        return process.returncode, report, stderr
    raise SystemExit(f"unknown stdout mode {mode!r}")


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    case_dir = os.path.abspath(sys.argv[2])
    case = load_case(case_dir, sys.argv[3] if len(sys.argv) == 4 else None)
    mode = case.get("stdout", "file")
    failures = []

    with tempfile.TemporaryDirectory(prefix="tidyrun-e2e-") as root:
        folder = os.path.join(root, "run")
        os.mkdir(folder)
        exit_code, report, stderr = run(binary, case, folder)
        left = sorted(os.listdir(folder))

    if exit_code != case["exit_code"]:
        failures.append(f"exit code {exit_code}, expected {case['exit_code']}")
    if stderr:
        failures.append(f"standard error not empty: {stderr!r}")
    if left:
        failures.append(f"files left in the run's folder: {left}")

    if mode in CAPTURED:
        if "report_lines" in case:
            expected = report_bytes(case["report_lines"])
            if report != expected:
                failures.append(f"report differs:\n  got      {report!r}\n  expected {expected!r}")
        if "report_lines" not in case:
            failures.append("the case states nothing about the report")
    elif mode not in UNCAPTURED:
        failures.append(f"unknown stdout mode {mode!r}")

    print(f"## {case.get('about', '')}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
