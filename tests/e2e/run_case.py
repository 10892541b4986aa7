#!/usr/bin/env python3
"""Runs one end-to-end case of the tidyrun binary and checks what it did.

usage: run_case.py TIDYRUN CASE_DIR [VARIANT]

TIDYRUN may be tidyrun.exe: it then runs under Wine, on the prefix WINEPREFIX names. It may
be sim_trial (tests/differential/sim_trial.cpp): the case then runs on the simulated PC.
This file is the one reader of the case format: tests/dos/run_cases.py reads the cases
for DOSBox through it.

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
                   closed            no standard output at all (a shell's >&-)
                   hung_up_terminal  a terminal whose other side has closed
  report_file    with stdout "file": the report's file as a path relative to the run's
                 folder, where the run may find it among its matches (default: a file
                 beside the folder)
  env            variables added to the run's environment
  exit_code      the exit code expected
  report_lines   the report expected, each line ended by CR LF, or by LF alone from the
                 Linux binary, whose report ends its lines as Linux text does (the modes
                 read back only)
  output         standard output expected as it stands, instead of report_lines (the
                 hosted program's own lines, LF-ended)
  files          what the run's folder holds before the run: relative path ('/'-separated)
                 to contents; a path ending in '/' is a directory
  outside        what a folder beside the run's folder, ../OUTSIDE, holds (as files); the
                 run cannot write there
  list           the lines of FILELIST, each written with CR LF after it
  list_bytes     FILELIST's bytes as they stand (instead of list)
  read_only      paths whose owner-write permission is taken away before the run
  setup          shell commands run in the folder before the run (links, FIFOs, ...), with
                 DOS_DRIVE the drive / is (C:, or Z: under Wine)
  cwd            the folder to run in, relative to the run's folder (default: itself)
  left           what the folder holds after the run, sorted, directories with a trailing
                 '/'; without it, the folder must be as it was: every name, every file's
                 bytes, every mode and every link's target
  stderr_lines   the lines standard error must hold (the Linux binary's diagnostics), each
                 ended by LF; without it, standard error must stay empty. The DOS and
                 simulated-PC runs have no standard error of their own and skip it
  wine_skip      why the case cannot hold under Wine as on Windows: tidyrun.exe skips it
                 (tidyrun.exe runs every case that names "linux", with / as drive Z:)
  wine           fields that take the place of the case's own under Wine, where Wine
                 shows the same run otherwise, with "why" they differ
  machines       where the case holds: "linux" (tidyrun), "dos" (TIDYRUN.COM under
                 DOSBox, tests/dos/run_cases.py), "sim" (the whole program on the
                 simulated PC, through sim_trial); default ["linux", "dos"].
                 A run on a machine the case does not name is skipped (exit code 77).
                 On the simulated PC the case's folder is the root of drive C:, its
                 names must be 8.3 upper case, read_only gives the read-only attribute,
                 and setup, outside, env, output, arguments and any stdout but file are
                 refused
  variants       a list of objects with a "name"; each is its own run, its fields taking
                 the place of the case's own

In report_lines, "????:????" stands for the address of an error report, which differs
between machines: it matches four and four upper-case hexadecimal digits. In list,
list_bytes and report_lines, "%OUTSIDE%" stands for the DOS path of ../OUTSIDE
(C:\TMP\...\OUTSIDE); in report_lines "%FOLDER%" stands for the host path of the run's
folder (/tmp/.../run).

Every run takes place in a fresh folder, without a controlling terminal and with standard
input from /dev/null, under bubblewrap with nothing writable but that folder (see
sandbox.py); standard error must hold stderr_lines and nothing else, and nothing beside
the folder may change. On the simulated PC, sim_trial reads the folder as drive C: and
prints the report and the files left (see run_on_sim).
"""
import hashlib
import json
import os
import pty
import re
import stat
import subprocess
import sys
import tempfile
import tty

import sandbox
from verdict import verdict

CAPTURED = {"file", "pipe", "dumb_terminal"}
UNCAPTURED = {"null", "full", "closed_pipe", "closed", "hung_up_terminal"}


DEFAULT_MACHINES = ["linux", "dos"]


def case_runs(case_dir):
    """The runs of the case in case_dir, as (name, fields): the case itself, named by its
    folder, or each of its variants, named FOLDER.VARIANT, its fields taking the place of
    the case's own."""
    with open(os.path.join(case_dir, "case.json"), encoding="utf-8") as f:
        case = json.load(f)
    name = os.path.basename(os.path.normpath(case_dir))
    variants = case.pop("variants", None)
    if not variants:
        return [(name, case)]
    runs = []
    for variant in variants:
        if not variant.get("name"):
            raise SystemExit(f"{case_dir} has a variant without a name")
        merged = dict(case)
        merged.update(variant)
        runs.append((f"{name}.{variant['name']}", merged))
    return runs


def load_case(case_dir, variant_name):
    runs = case_runs(case_dir)
    if variant_name is None:
        if runs[0][0] != os.path.basename(os.path.normpath(case_dir)):
            raise SystemExit(f"{case_dir} has variants: name one")
        return runs[0][1]
    for _, case in runs:
        if case.get("name") == variant_name:
            return case
    raise SystemExit(f"{case_dir} has no variant {variant_name}")


def holds_on(case, machine):
    """Whether the case names the machine ("linux", "dos" or "sim") among its machines."""
    return machine in case.get("machines", DEFAULT_MACHINES)


NAME_CHARACTERS = r"[A-Z0-9_$~!#%&'(){}^@`-]"
DOS_NAME = re.compile(rf"^{NAME_CHARACTERS}{{1,8}}(\.{NAME_CHARACTERS}{{1,3}})?$")


def is_dos_path(path):
    """Whether every component of the '/'-separated path is an 8.3 name in upper case."""
    parts = path.rstrip("/").split("/")
    return all(DOS_NAME.match(part) for part in parts)


def report_bytes(lines, line_end=b"\r\n"):
    return b"".join(line.encode("latin-1") + line_end for line in lines)


def report_matches(report, lines, line_end=b"\r\n"):
    return report_matches_text(report, report_bytes(lines, line_end))


def report_matches_text(got, expected):
    """Whether got is expected, "????:????" in it matching any error report address."""
    pattern = re.escape(expected).replace(re.escape(b"????:????"), b"[0-9A-F]{4}:[0-9A-F]{4}")
    return re.fullmatch(pattern, got, re.DOTALL) is not None


def with_outside(case, outside, folder, windows=False):
    """The case with %OUTSIDE% in its list and report replaced by the DOS path of outside,
    and %FOLDER% in its report by the host path of the run's folder. Under Wine, / is drive
    Z: and host paths have Windows's separator, also in a dry run's path lines."""
    drive = "Z:" if windows else "C:"
    dos_path = drive + outside.upper().replace("/", "\\")
    if windows:
        folder = drive + folder.replace("/", "\\")
    case = dict(case)
    if windows and "report_lines" in case:
        case["report_lines"] = [
            ("    " + line[4:].replace("/", "\\").replace("    \\", "    Z:\\", 1)
             if line.startswith("    ") else line) for line in case["report_lines"]]
    for key in ("list", "report_lines", "stderr_lines"):
        if key in case:
            case[key] = [line.replace("%OUTSIDE%", dos_path).replace("%FOLDER%", folder)
                         for line in case[key]]
    if "list_bytes" in case:
        case["list_bytes"] = case["list_bytes"].replace("%OUTSIDE%", dos_path)
    return case


def make_files(folder, files):
    for path, contents in sorted(files.items()):
        # Names are bytes as they stand (latin-1 in the case file), not re-encoded.
        target = os.path.join(os.fsencode(folder), path.encode("latin-1"))
        if path.endswith("/"):
            os.makedirs(target, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(contents.encode("latin-1"))


def make_folder(folder, case, drive="C:"):
    make_files(folder, case.get("files", {}))
    if "list" in case or "list_bytes" in case:
        data = case.get("list_bytes")
        if data is None:
            data = "".join(line + "\r\n" for line in case["list"])
        with open(os.path.join(folder, "FILELIST"), "wb") as f:
            f.write(data.encode("latin-1"))
    for command in case.get("setup", []):
        subprocess.run(["sh", "-c", command], cwd=folder, check=True,
                       env=dict(os.environ, DOS_DRIVE=drive))
    for path in case.get("read_only", []):
        os.chmod(os.path.join(folder, path), 0o444)


def listing(folder):
    entries = []
    for top, dirs, files in os.walk(folder):
        relative = os.path.relpath(top, folder)
        prefix = "" if relative == "." else relative + "/"
        for name in dirs:
            is_link = os.path.islink(os.path.join(top, name))
            entries.append(prefix + name + ("" if is_link else "/"))
        entries.extend(prefix + name for name in files)
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(top, d))]
    return sorted(entries)


def tree_state(folder):
    """Every entry under folder with its mode, and a file's bytes' hash or a link's target."""
    state = []
    for top, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            path = os.path.join(top, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                detail = os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    detail = hashlib.sha256(f.read()).hexdigest()
            else:
                detail = ""
            state.append((os.path.relpath(path, folder), info.st_mode, detail))
    return sorted(state)


def beside(root):
    """What the fresh folder holds but the run's own folder."""
    return [path for path in listing(root) if not path.startswith("run/")]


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


def wine_did_not_start(exit_code, report, stderr, state, state_before):
    """Whether Wine failed to start the program, as it does now and then under load: exit
    code 1, nothing written and nothing changed. tidyrun itself never ends so: its exit
    code 1 comes with the lines that say the list file is missing."""
    return exit_code == 1 and not report and not stderr and state == state_before


def run(binary, case, folder, scratch, errors=None):
    mode = case.get("stdout", "file")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    env.update(case.get("env", {}))
    cwd = os.path.normpath(os.path.join(folder, case.get("cwd", ".")))
    if sandbox.is_windows_program(binary):
        command = sandbox.sandboxed_wine([binary] + case.get("args", []), folder, cwd,
                                         sandbox.wine_prefix(), errors)
    else:
        command = sandbox.sandboxed([binary] + case.get("args", []), folder, cwd)
    common = dict(cwd=cwd, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                  start_new_session=True)

    if mode == "file":
        if "report_file" in case:
            report_path = os.path.join(folder, case["report_file"])
        else:
            report_path = os.path.join(scratch, "report")
        with open(report_path, "wb") as out:
            done = subprocess.run(command, stdout=out, **common)
        with open(report_path, "rb") as f:
            report = f.read()
        if "report_file" not in case:
            os.unlink(report_path)
        return done.returncode, report, done.stderr
    if mode == "closed":
        # The program starts with descriptor 1 closed; bwrap opens what it opens with
        # close-on-exec, so the program finds it closed too.
        done = subprocess.run(command, stdout=subprocess.DEVNULL,
                              preexec_fn=lambda: os.close(1), **common)
        return done.returncode, None, done.stderr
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


# The host's words for a failure on Linux (strerror), and Wine's for the same (FormatMessage).
WINDOWS_REASONS = {
    "Read-only file system": "Write protected",
}


def under_wine(case):
    """The case as tidyrun.exe must hold it: its "wine" fields where Wine cannot show what
    Linux does (each with its "why"), and Windows's words for the host's reasons."""
    case = dict(case)
    overrides = dict(case.pop("wine", {}))
    if overrides and not overrides.pop("why", None):
        raise SystemExit("a case's \"wine\" fields must say why")
    case.update(overrides)
    if "stderr_lines" in case:
        lines = []
        for line in case["stderr_lines"]:
            for linux, windows in WINDOWS_REASONS.items():
                if line.endswith(": " + linux):
                    line = line[:-len(linux)] + windows
            lines.append(line)
        case["stderr_lines"] = lines
    return case


# What a case may hold for the simulated PC.
SIM_FIELDS = {"about", "name", "machines", "files", "list", "list_bytes", "cwd", "report_lines",
              "exit_code", "left", "read_only", "stderr_lines", "args", "stdout"}
SIM_REFUSED = {"setup": "shell set-up on the host",
               "outside": "files outside the case folder",
               "env": "environment variables of the hosted program",
               "output": "the hosted program's own output"}


def why_not_on_sim(case):
    """None when the simulated PC can run the case as DOS runs it, else what it cannot
    honour: the case's folder is the root of drive C:, FILELIST in it, standard output a
    file and the command tail empty."""
    for key, reason in SIM_REFUSED.items():
        if key in case:
            return reason
    if case.get("args"):
        return "arguments: the simulated PC's command tail stays empty"
    if case.get("stdout", "file") != "file":
        return f"standard output to {case['stdout']}: only a file is read back"
    unknown = sorted(set(case) - SIM_FIELDS)
    if unknown:
        return f"a field the simulated PC does not know: {unknown[0]}"
    if "report_lines" not in case:
        return "the case states nothing about the report"
    if "exit_code" not in case:
        return "the case gives no exit code"
    files = case.get("files", {})
    paths = list(files) + case.get("left", []) + case.get("read_only", [])
    paths += [case["cwd"]] if "cwd" in case else []
    for path in paths:
        if not is_dos_path(path):
            return f"a name that is not 8.3 upper case: {path}"
    for path in case.get("read_only", []):
        if path.endswith("/"):
            return f"a read-only directory: {path}"
        if path not in files:
            return f"read_only names a path that files does not: {path}"
    for key in ("list", "list_bytes", "report_lines"):
        text = "".join(case.get(key, ""))
        if "%OUTSIDE%" in text or "%FOLDER%" in text:
            return f"a host path in {key}"
    texts = [c for c in files.values() if c is not None] + [case.get("list_bytes", "")]
    texts += case.get("list", []) + case["report_lines"]
    if any(max(map(ord, text), default=0) > 0xFF for text in texts):
        return "a character beyond U+00FF, which is no single byte"
    return None


def is_sim_program(binary):
    return os.path.basename(binary) == "sim_trial"


def run_on_sim(program, case):
    """Runs the case on the simulated PC (sim_trial --case) and checks its report, exit code
    and the files left; the simulated PC has no standard error of its own."""
    about = case.get("about", "")
    reason = why_not_on_sim(case)
    if reason:
        return verdict(about, [f"the simulated PC cannot run this case: {reason}"])
    failures = []
    with tempfile.TemporaryDirectory(prefix="sim-", dir="/tmp") as folder:
        make_folder(folder, case)
        before = listing(folder)
        command = [program, "--case", folder] + ([case["cwd"]] if case.get("cwd") else [])
        done = subprocess.run(sandbox.sandboxed(command, folder, folder),
                              stdin=subprocess.DEVNULL, capture_output=True)
        sandbox.unprotect(folder)
    report, marker, left = done.stdout.rpartition(b"\n--- left\n")
    if not marker:
        failures.append(f"sim_trial printed no files left: {done.stdout!r} {done.stderr!r}")
    if done.returncode != case["exit_code"]:
        failures.append(f"exit code {done.returncode}, expected {case['exit_code']}")
    if not report_matches(report, case["report_lines"]):
        expected = report_bytes(case["report_lines"])
        failures.append(f"report differs:\n  got      {report!r}\n  expected {expected!r}")
    left = left.decode("latin-1").splitlines()
    expected_left = sorted(case.get("left", before))
    if left != expected_left:
        failures.append(f"files left differ:\n  got      {left}\n  expected {expected_left}")
    return verdict(about, failures)


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    case_dir = os.path.abspath(sys.argv[2])
    case = load_case(case_dir, sys.argv[3] if len(sys.argv) == 4 else None)
    mode = case.get("stdout", "file")
    failures = []
    if is_sim_program(binary):
        if not holds_on(case, "sim"):
            print(f"## {case.get('about', '')}\nSKIP: the case holds on "
                  f"{case.get('machines', DEFAULT_MACHINES)} only")
            return 77
        return run_on_sim(binary, case)
    if not holds_on(case, "linux"):
        print(f"## {case.get('about', '')}\nSKIP: the case holds on {case['machines']} only")
        return 77
    windows = sandbox.is_windows_program(binary)
    if windows and "wine_skip" in case:
        print(f"## {case.get('about', '')}\nSKIP under Wine: {case['wine_skip']}")
        return 77
    if windows:
        case = under_wine(case)

    # A folder name of 8 characters is an 8.3 name, so a case can name its folder by its
    # DOS path.
    with tempfile.TemporaryDirectory(prefix="", dir="/tmp") as root, \
            tempfile.TemporaryDirectory(prefix="errors-", dir="/tmp") as errors:
        folder = os.path.join(root, "run")
        os.mkdir(folder)
        outside = os.path.join(root, "OUTSIDE")
        os.mkdir(outside)
        make_files(outside, case.get("outside", {}))
        case = with_outside(case, outside, folder, windows)
        make_folder(folder, case, "Z:" if windows else "C:")
        before = listing(folder)
        beside_before = beside(root)
        state_before = tree_state(root)
        exit_code, report, stderr = run(binary, case, folder, root, errors)
        if windows and wine_did_not_start(exit_code, report, stderr, tree_state(root),
                                          state_before):
            print("Wine ended with exit code 1 before the program did anything: once more")
            exit_code, report, stderr = run(binary, case, folder, root, errors)
        left = listing(folder)
        beside_left = beside(root)
        state_left = tree_state(root)
        sandbox.unprotect(folder)

    if exit_code != case["exit_code"]:
        failures.append(f"exit code {exit_code}, expected {case['exit_code']}")
    expected_stderr = "".join(line + "\n" for line in case.get("stderr_lines", []))
    expected_stderr = expected_stderr.encode("latin-1")
    if not report_matches_text(stderr, expected_stderr):
        failures.append(f"standard error differs:\n  got      {stderr!r}\n"
                        f"  expected {expected_stderr!r}")
    expected_left = case.get("left", before)
    if left != expected_left:
        failures.append(f"files left differ:\n  got      {left}\n  expected {expected_left}")
    if "left" not in case and state_left != state_before:
        changed = sorted(set(state_left) ^ set(state_before))
        failures.append(f"the folder's bytes or modes changed: {changed}")
    if beside_left != beside_before:
        failures.append(f"files beside the run's folder changed:\n  got      {beside_left}\n"
                        f"  expected {beside_before}")

    if mode in CAPTURED:
        if "output" in case:
            if report != case["output"].encode("latin-1"):
                failures.append(f"output differs:\n  got      {report!r}\n"
                                f"  expected {case['output'].encode('latin-1')!r}")
        elif "report_lines" in case:
            line_end = b"\r\n" if windows else b"\n"
            expected = report_bytes(case["report_lines"], line_end)
            if not report_matches(report, case["report_lines"], line_end):
                failures.append(f"report differs:\n  got      {report!r}\n  expected {expected!r}")
        if "report_lines" not in case and "output" not in case:
            failures.append("the case states nothing about the report")
    elif mode not in UNCAPTURED:
        failures.append(f"unknown stdout mode {mode!r}")

    return verdict(case.get('about', ''), failures)


if __name__ == "__main__":
    sys.exit(main())
