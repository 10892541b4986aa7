#!/usr/bin/env python3
"""Runs an end-to-end case (or one of its variants) on TIDYRUN.COM under DOSBox, in one
boot, or lists the runs of the cases that DOS can make.

usage: run_cases.py TIDYRUN.COM DRIVE CASE_DIR [VARIANT]
       run_cases.py --list DRIVE CASES_DIR   (prints "CASE" or "CASE VARIANT" a line)

DRIVE is "host" (the cases staged in a host folder mounted as C:) or "fat" (staged with
mtools on a FAT floppy image, mounted as A:, where read-only attributes exist and found
names come back as DOSBox's FAT driver gives them). Every case folder holds case.json in
the format of tests/e2e/run_case.py, which reads it for this runner too; a case runs here
when it names "dos" among its machines (or names none) and everything DOS must see of it
is: its file names 8.3 and upper case, standard output a file or NUL, no shell set-up or
files outside its folder, and a command tail DOSBox's shell can pass. Read-only files need
the FAT drive. Each run is checked for its report bytes, its exit code and the files left;
a run DOS cannot make exits with 77, saying why.

Two fields of case.json are this runner's own: "dos_version" ("2 10", say) is the version
DOSBox reports to the program (its `ver set`), and "dosbox_deep_cwd" lets the run take place
in a current directory deeper than DOS keeps, which DOSBox allows.
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(os.path.dirname(here), "e2e")]
import dosbox  # noqa: E402
from run_case import case_runs, holds_on, is_dos_path, load_case, report_bytes  # noqa: E402
from run_case import report_matches  # noqa: E402
from verdict import verdict  # noqa: E402

# The POSIX machine's own way to ask for the usage screen; on DOS it is any other tail.
POSIX_HELP_OPTIONS = (["--help"], ["-h"])


def command_tail(args):
    return "".join(" " + arg for arg in args)


# The longest current directory DOS keeps (without drive and leading backslash), less the
# case folder (Tnnn\\) the runs are staged in.
LONGEST_CWD = 63 - 5


def why_not_on_dos(case, drive):
    """None when the run can be made on this drive, else the reason."""
    if not holds_on(case, "dos"):
        return "a case of the hosted program only"
    if case.get("stdout", "file") not in ("file", "null"):
        return f"standard output to {case['stdout']} is a host-only arrangement"
    if case.get("setup"):
        return "needs shell set-up on the host"
    if case.get("outside"):
        return "files outside the case folder, kept read-only by the host's sandbox"
    paths = list(case.get("files", {})) + case.get("read_only", []) + case.get("left", [])
    if case.get("cwd"):
        paths.append(case["cwd"])
        if len(case["cwd"].strip("/")) > LONGEST_CWD and not case.get("dosbox_deep_cwd"):
            return "a current directory longer than DOS keeps"
    if not all(is_dos_path(path) for path in paths):
        return "names that are not 8.3 upper case"
    args = case.get("args", [])
    if args in POSIX_HELP_OPTIONS:
        return "a help option of the POSIX machine"
    tail = command_tail(args)
    if any(c in tail for c in "<>|\r\n"):
        return "a tail with characters the shell takes for itself"
    if tail.endswith(" ") and tail.strip(" "):
        return "a tail ending in a blank, which DOSBox's shell removes"
    if case.get("read_only") and drive != "fat":
        return "read-only files, which a host folder mounted in DOSBox never shows"
    return None


def list_file_bytes(case):
    if "list_bytes" in case:
        return case["list_bytes"].encode("latin-1")
    if "list" in case:
        return b"".join(line.encode("latin-1") + b"\r\n" for line in case["list"])
    return None


def staged_files(case):
    """The case's folder as (path, bytes or None for a directory), FILELIST included, in
    name order: the order a FAT directory then returns them in, as the POSIX machine does."""
    entries = [(path, None if path.endswith("/") else contents.encode("latin-1"))
               for path, contents in case.get("files", {}).items()]
    data = list_file_bytes(case)
    if data is not None:
        entries.append(("FILELIST", data))
    return sorted(entries)


def expected_listing(case):
    if "left" in case:
        return sorted(case["left"])
    listing = set()
    for path, _ in staged_files(case):
        parts = path.rstrip("/").split("/")
        for depth in range(1, len(parts)):
            listing.add("/".join(parts[:depth]) + "/")
        listing.add(path)
    return sorted(listing)


def host_listing(folder):
    entries = []
    for top, dirs, files in os.walk(folder):
        relative = os.path.relpath(top, folder)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        entries += [prefix + name + "/" for name in dirs] + [prefix + name for name in files]
    return sorted(entries)


class FatImage:
    """A 1.44 MB FAT floppy image, filled and read back with mtools."""

    def __init__(self, path):
        self.path = path
        self.env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
        subprocess.run(["mkfs.fat", "-C", path, "1440"], check=True, stdout=subprocess.DEVNULL)

    def mtools(self, *command, check=True):
        return subprocess.run([command[0], "-i", self.path] + list(command[1:]), env=self.env,
                              check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def stage(self, folder, entries, read_only, scratch):
        self.mtools("mmd", f"::/{folder}")
        made = set()
        for path, data in entries:
            parts = path.rstrip("/").split("/")
            for depth in range(1, len(parts) + (1 if data is None else 0)):
                directory = "/".join(parts[:depth])
                if directory not in made:
                    self.mtools("mmd", f"::/{folder}/{directory}")
                    made.add(directory)
            if data is not None:
                source = os.path.join(scratch, "file")
                with open(source, "wb") as f:
                    f.write(data)
                self.mtools("mcopy", source, f"::/{folder}/{path}")
        for path in read_only:
            self.mtools("mattrib", "+r", f"::/{folder}/{path}")

    def listing(self, folder):
        # mdir fails on an empty folder: that is an empty listing.
        done = self.mtools("mdir", "-/", "-b", f"::/{folder}", check=False)
        entries = []
        for line in done.stdout.decode("latin-1").splitlines():
            path = line.strip()
            if not path.startswith(f"::/{folder}/"):
                continue
            relative = path[len(f"::/{folder}/"):]
            if relative.endswith("/.") or relative.endswith("/.."):
                continue
            entries.append(relative)
        return sorted(entries)


def list_runs(drive, parent):
    """Prints the runs DOS can make on the drive, of every case folder under parent."""
    for name in sorted(os.listdir(parent)):
        if os.path.isfile(os.path.join(parent, name, "case.json")):
            for _, case in case_runs(os.path.join(parent, name)):
                if why_not_on_dos(case, drive) is None:
                    print(name if "name" not in case else f"{name} {case['name']}")
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--list" and sys.argv[2] in ("host", "fat"):
        return list_runs(sys.argv[2], sys.argv[3])
    if len(sys.argv) not in (4, 5) or sys.argv[2] not in ("host", "fat"):
        raise SystemExit(__doc__)
    program, drive, case_dir = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    variant = sys.argv[4] if len(sys.argv) == 5 else None
    case = load_case(case_dir, variant)
    name = os.path.basename(os.path.normpath(case_dir)) + ("" if variant is None else f".{variant}")
    reason = why_not_on_dos(case, drive)
    if reason:
        print(f"SKIP {name} on the {drive} drive: {reason}")
        return dosbox.SKIP
    dosbox.dosbox_or_skip()
    with tempfile.TemporaryDirectory(prefix="tidyrun-dos-") as scratch:
        root = os.path.join(scratch, "c")
        for folder in ("BIN", "OUT"):
            os.makedirs(os.path.join(root, folder))
        with open(program, "rb") as f, open(os.path.join(root, "BIN", "TIDYRUN.COM"), "wb") as g:
            g.write(f.read())
        dosbox.exit_code_batch(os.path.join(root, "BIN", "EXITCODE.BAT"))
        image = FatImage(os.path.join(scratch, "cases.img")) if drive == "fat" else None
        letter = "a:" if image else "c:"

        # The case's folder, \T001 on the drive.
        number = "T001"
        entries = staged_files(case)
        if image:
            image.stage(number, entries, case.get("read_only", []), scratch)
        else:
            for path, data in entries:
                target = os.path.join(root, number, *path.rstrip("/").split("/"))
                os.makedirs(target if data is None else os.path.dirname(target), exist_ok=True)
                if data is not None:
                    with open(target, "wb") as f:
                        f.write(data)
            os.makedirs(os.path.join(root, number), exist_ok=True)
        cwd = "\\".join([number] + [p for p in case.get("cwd", "").split("/") if p])
        output = "NUL" if case.get("stdout") == "null" else f"c:\\OUT\\{number}.R"
        version = [f"ver set {case['dos_version']}"] if case.get("dos_version") else []
        lines = version + [letter, f"cd \\{cwd}",
                 f"c:\\BIN\\TIDYRUN{command_tail(case.get('args', []))} >{output}",
                 f"call c:\\BIN\\EXITCODE.BAT c:\\OUT\\{number}.X"]
        dosbox.run(root, lines + ["c:"], floppy_image=image.path if image else None)

        problems = []
        try:
            code = dosbox.read_exit_code(os.path.join(root, "OUT", f"{number}.X"))
        except (OSError, ValueError) as error:
            code = None
            problems.append(f"no exit code: {error}")
        if code is not None and code != case["exit_code"]:
            problems.append(f"exit code {code}, expected {case['exit_code']}")
        if case.get("stdout", "file") == "file":
            with open(os.path.join(root, "OUT", f"{number}.R"), "rb") as f:
                report = f.read()
            if "report_lines" not in case:
                problems.append("the case states nothing about the report")
            elif not report_matches(report, case["report_lines"]):
                problems.append(f"report differs:\n  got      {report!r}\n"
                                f"  expected {report_bytes(case['report_lines'])!r}")
        left = image.listing(number) if image else host_listing(os.path.join(root, number))
        if left != expected_listing(case):
            problems.append(f"files left {left}, expected {expected_listing(case)}")
    return verdict(f"{case.get('about', '')} (on the {drive} drive)", problems)

if __name__ == "__main__":
    sys.exit(main())
