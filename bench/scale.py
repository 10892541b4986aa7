#!/usr/bin/env python3
"""Scale benchmarks of tidyrun on the machine's own disk.

tidyrun is timed against `xargs -d '\\n' rm -f` and against the floor program
(bench/floor.cpp: fstatat + getxattrat(user.DOSATTRIB) + unlinkat per name, the report
written 64 KiB at a time). Every program runs inside bwrap with the whole file system
read-only but the work folder, so that a generated list cannot reach anything else.

Cases (--only, --skip):
  ladder    100,000 empty files in one folder and a list of their exact names. Each rung of
            the ladder (the floor without getxattrat, the floor, then one kind of call added
            at a time) and tidyrun are each timed against xargs rm -f in alternating pairs,
            and tidyrun against the floor; also tidyrun's peak memory and user time.
  growth    tidyrun on 100,000 and on 200,000 exact names, alternating.
  patterns  1,000 patterns (F00123??.TXT: 100 files each) over the 100,000 files, against
            xargs rm -f of the names they expand to, in alternating pairs.
  nomatch   250k, 500k and 1M entries that match nothing: the peak memory must stay flat.
  syscalls  strace -f -C of xargs rm -f, the floor and tidyrun on 10,000 exact names, less
            the same on one name: the calls each entry costs.
  profile   tidyrun on the 100,000 names under perf record (cpu-clock, call graphs), and
            the symbols that take the most time themselves.
  micro     the micro-benchmarks (bench/micro.cpp).
  startup   short lists (one name, the same under a parent of --files files, one and two
            names that match nothing, a 10-file pattern) against rm -f, in alternating
            runs inside one sandbox, whose start is in neither time (bench/alternate.py).
  wine      tidyrun.exe against cmd's for /f ... del, where Wine is installed.

Before every run the folder is made afresh and synced, and only the program is timed:
wall-clock from the start of the sandbox to its end (bwrap's own start, a few
milliseconds, is in every program's figure alike). User time and peak memory are the
program's own, from GNU time inside the sandbox (for xargs, of xargs and every rm it ran).
"""

import argparse
import collections
import dataclasses
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

TARGET_RATIO = 1.15
TARGET_FLOOR_RATIO = 1.05
TARGET_PEAK_KIB = 16 * 1024
TARGET_GROWTH = 2.2
TARGET_PATTERN_RATIO = 1.25
TARGET_FLAT_SPREAD_KIB = 512
TARGET_CALLS = 3
TARGET_USER_US = 1.0
REPORT_BUFFER = 64 * 1024
REPORT_INTERVAL_S = 0.1
LIST_READ = 64 * 1024
TARGET_STARTUP_RATIO = 1.3
TARGET_WINE_RATIO = 1.5
STARTUP_RUNS = 200
CASES = ("ladder", "growth", "patterns", "nomatch", "syscalls", "profile", "micro", "startup",
         "wine")

WORK = None  # the only folder the sandbox lets a program write


def sandboxed(argv, folder):
    """argv run in folder, with the whole file system read-only but the work folder."""
    return ["bwrap", "--ro-bind", "/", "/", "--dev-bind", "/dev", "/dev", "--proc", "/proc",
            "--bind", WORK, WORK, "--chdir", folder, "--"] + argv


@dataclasses.dataclass
class Case:
    """A folder to make before each run: its files and FILELIST, and the plain list of the
    names the reference programs delete (one a line, outside the folder)."""
    name: str
    files: list
    filelist: bytes
    plain: str
    deletes_all: bool = True

    @property
    def folder(self):
        return os.path.join(WORK, self.name)


@dataclasses.dataclass
class Command:
    """A program to run; the case's plain list is its standard input ("stdin"), its last
    argument ("argument") or neither (None)."""
    label: str
    argv: list
    plain_list: str = None


@dataclasses.dataclass
class Measured:
    seconds: float
    user_seconds: float
    system_seconds: float
    peak_kib: int


def names(count, prefix="F"):
    return ["%s%07d.TXT" % (prefix, i) for i in range(count)]


def make_case(name, files, entries, plain_names, deletes_all=True):
    plain = os.path.join(WORK, name + ".list")
    with open(plain, "w") as out:
        out.write("".join(entry + "\n" for entry in plain_names))
    # The first line is the directory the entries are relative to: none.
    filelist = b"\r\n" + b"".join(entry.encode() + b"\r\n" for entry in entries)
    return Case(name, files, filelist, plain, deletes_all)


def clean(*cases):
    for case in cases:
        if os.path.exists(case.folder):
            shutil.rmtree(case.folder)


def build_folder(case):
    clean(case)
    os.mkdir(case.folder)
    folder_fd = os.open(case.folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in case.files:
            os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=folder_fd))
    finally:
        os.close(folder_fd)
    with open(os.path.join(case.folder, "FILELIST"), "wb") as out:
        out.write(case.filelist)
    # The creation's own writeback should not land in the timed run.
    os.sync()
    time.sleep(0.2)


def report_path():
    return os.path.join(WORK, "report")


def run(command, case, tool=()):
    """Makes the case's folder and runs the command there in the sandbox, under tool (the
    argv of a measuring program), its report to report_path(); returns the seconds taken.
    Stops the benchmark when the program fails or leaves a file the case deletes."""
    build_folder(case)
    argv = list(tool) + command.argv + ([case.plain] if command.plain_list == "argument" else [])
    stdin = open(case.plain, "rb") if command.plain_list == "stdin" else subprocess.DEVNULL
    try:
        with open(report_path(), "wb") as report:
            start = time.perf_counter()
            code = subprocess.call(sandboxed(argv, case.folder), stdin=stdin, stdout=report)
            seconds = time.perf_counter() - start
    finally:
        if command.plain_list == "stdin":
            stdin.close()
    left = os.listdir(case.folder)
    if code != 0 or (case.deletes_all and left != ["FILELIST"]):
        sys.exit("bench: %s exited %d and left %d names in %s"
                 % (command.label, code, len(left), case.folder))
    return seconds


def timed(command, case):
    stats = os.path.join(WORK, "time")
    seconds = run(command, case, ["/usr/bin/time", "-f", "%U %S %M", "-o", stats])
    with open(stats) as lines:
        user, system, peak = lines.read().split("\n")[-2].split()
    return Measured(seconds, float(user), float(system), int(peak))


def paired(first, second, pairs):
    """(command, case) first and second in alternating pairs: the median ratio of first's
    time to second's, and the runs of each."""
    ratios = []
    runs = ([], [])
    for pair in range(pairs):
        order = (0, 1) if pair % 2 == 0 else (1, 0)
        taken = [None, None]
        for which in order:
            command, case = (first, second)[which]
            taken[which] = timed(command, case)
            runs[which].append(taken[which])
        ratios.append(taken[0].seconds / taken[1].seconds)
        print("    pair %d: %s %.3f s, %s %.3f s, ratio %.3f"
              % (pair + 1, first[0].label, taken[0].seconds, second[0].label, taken[1].seconds,
                 ratios[-1]), flush=True)
    return statistics.median(ratios), runs


def median_seconds(runs):
    return statistics.median(run.seconds for run in runs)


def verdict(ok):
    return "met" if ok else "missed"


class Targets:
    def __init__(self):
        self.rows = []

    def add(self, what, figure, target, ok):
        self.rows.append((what, figure, target, ok))
        print("  %s: %s (target %s): %s" % (what, figure, target, verdict(ok)), flush=True)


# The ladder: the floor program's options for each rung, and what tidyrun makes the
# rung's call for.
LADDER = [
    ("`fstatat` + `unlinkat`, report written 64 KiB at a time", ["--no-xattr"],
     "the entry's look (attributes, identity for the open-list-file check, the read-only "
     "refusal) and its deletion through the directory's descriptor; what rm -f makes too"),
    ("+ `getxattrat(user.DOSATTRIB)` (= the floor)", [],
     "the DOS attribute bits that other DOS-on-POSIX hosts keep in user.DOSATTRIB"),
    ("+ one `write` per report line", ["--write-per-line"],
     "the report written line by line instead of gathered in 64 KiB"),
    ("+ `fstat` of the directory after each deletion", ["--write-per-line", "--fstat-directory"],
     "the directory's change time after our own deletion, which tells a later miss whether "
     "the directory must be read again"),
    ("+ `getcwd` and a second `fstatat`",
     ["--write-per-line", "--fstat-directory", "--getcwd", "--second-fstatat"],
     "the working directory asked anew for each entry's normalisation; a second look at the "
     "entry for the open-list-file check"),
]


def ladder_case(programs, count, pairs, targets, tables):
    files = names(count)
    case = make_case("exact", files, files, files)
    xargs = programs["xargs"]
    rows = []
    for label, options, _ in LADDER:
        print("  %s" % label.replace("`", ""), flush=True)
        rung = Command("floor" + "".join(" " + option for option in options),
                       programs["floor"].argv + options, plain_list="argument")
        ratio, _ = paired((rung, case), (xargs, case), pairs)
        rows.append((label, ratio))
    print("  tidyrun", flush=True)
    tidyrun = programs["tidyrun"]
    ratio, (tidyrun_runs, xargs_runs) = paired((tidyrun, case), (xargs, case), pairs)
    print("  tidyrun against the floor", flush=True)
    floor_ratio, (more_runs, floor_runs) = paired((tidyrun, case), (programs["floor"], case), pairs)
    tidyrun_runs += more_runs

    table = ["| per entry | time / xargs rm -f | tidyrun / floor |", "|---|---|---|"]
    table += ["| %s | %.2f | |" % (label, rung_ratio) for label, rung_ratio in rows]
    table.append("| tidyrun | %.2f | %.2f |" % (ratio, floor_ratio))
    key = ["- %s: %s." % (label, why) for label, _, why in LADDER]
    key.append("- tidyrun: the whole program, list reading, normalisation and the view's "
               "lookup included.")
    tables.append(("Ladder, %d exact names in a %d-file folder, median of %d alternating pairs "
                   "per row; xargs rm -f took %.3f s (median)"
                   % (count, count, pairs, median_seconds(xargs_runs)), table + [""] + key))
    print()
    print("\n".join(table + [""] + key))
    print()
    peak = max(run.peak_kib for run in tidyrun_runs)
    user_us = statistics.median(run.user_seconds for run in tidyrun_runs) * 1e6 / count
    system_us = statistics.median(run.system_seconds for run in tidyrun_runs) * 1e6 / count
    floor_user_us = statistics.median(run.user_seconds for run in floor_runs) * 1e6 / count
    clean(case)
    print("  tidyrun median %.3f s, user %.2f us and system %.2f us per entry (the floor's user "
          "time %.2f us); xargs rm -f peak %d KiB"
          % (median_seconds(tidyrun_runs), user_us, system_us, floor_user_us,
             max(run.peak_kib for run in xargs_runs)))
    targets.add("tidyrun / xargs rm -f, %d exact names" % count, "%.2f" % ratio,
                "<= %.2f" % TARGET_RATIO, ratio <= TARGET_RATIO)
    targets.add("tidyrun / floor, same case", "%.2f" % floor_ratio,
                "<= %.2f" % TARGET_FLOOR_RATIO, floor_ratio <= TARGET_FLOOR_RATIO)
    targets.add("tidyrun peak memory, same case", "%d KiB" % peak,
                "<= %d KiB" % TARGET_PEAK_KIB, peak <= TARGET_PEAK_KIB)
    targets.add("tidyrun user time per entry, same case", "%.2f us" % user_us,
                "<= %.1f us" % TARGET_USER_US, user_us <= TARGET_USER_US)


def growth_case(programs, count, runs, targets):
    single = make_case("exact", names(count), names(count), [])
    double = make_case("double", names(2 * count), names(2 * count), [])
    tidyrun = programs["tidyrun"]
    _, (double_runs, single_runs) = paired(
        (dataclasses.replace(tidyrun, label="tidyrun on %d" % (2 * count)), double),
        (dataclasses.replace(tidyrun, label="on %d" % count), single), runs)
    growth = median_seconds(double_runs) / median_seconds(single_runs)
    clean(single, double)
    print("  peak %d KiB for %d names" % (max(run.peak_kib for run in double_runs), 2 * count))
    targets.add("tidyrun, %d names / %d names" % (2 * count, count), "%.2f" % growth,
                "<= %.1f" % TARGET_GROWTH, growth <= TARGET_GROWTH)


def patterns_case(programs, count, pairs, targets):
    # F00iii??.TXT matches F00iii00 .. F00iii99: one pattern per 100 files.
    files = names(count)
    patterns = ["F00%03d??.TXT" % i for i in range(count // 100)]
    case = make_case("patterns", files, patterns, files)
    ratio, (tidyrun_runs, _) = paired((programs["tidyrun"], case), (programs["xargs"], case),
                                      pairs)
    clean(case)
    print("  tidyrun peak %d KiB" % max(run.peak_kib for run in tidyrun_runs))
    targets.add("tidyrun with %d patterns / xargs rm -f of their %d names" % (len(patterns), count),
                "%.2f" % ratio, "<= %.2f" % TARGET_PATTERN_RATIO, ratio <= TARGET_PATTERN_RATIO)


def nomatch_case(programs, counts, targets):
    peaks = []
    for count in counts:
        case = make_case("nomatch", [], names(count, "N"), [])
        measured = timed(programs["tidyrun"], case)
        with open(report_path(), "rb") as lines:
            not_found = sum(1 for line in lines if line.startswith(b"File not found:  "))
        if not_found != count:
            sys.exit("bench: %d 'File not found' lines for %d entries" % (not_found, count))
        peaks.append(measured.peak_kib)
        clean(case)
        print("  %8d entries: %.3f s (%.2f us each), peak %d KiB"
              % (count, measured.seconds, measured.seconds * 1e6 / count, measured.peak_kib),
              flush=True)
    spread = max(peaks) - min(peaks)
    targets.add("tidyrun peak memory at %s entries that match nothing"
                % " / ".join("%dk" % (count // 1000) for count in counts),
                " / ".join("%d" % peak for peak in peaks) + " KiB",
                "spread <= %d KiB" % TARGET_FLAT_SPREAD_KIB, spread <= TARGET_FLAT_SPREAD_KIB)


TRACED_CALL = re.compile(r"^\d+\s+([a-z_0-9]+)\(")
GETXATTRAT = "syscall_0x1d0"  # strace 6.1 has no name for getxattrat (464)


def traced(command, case):
    """The calls of one run under strace -f -C: by name from the full trace, and strace -c's
    own total; the report's size and the seconds the run took."""
    trace = os.path.join(WORK, "%s.%s.trace" % (case.name, command.label.split()[0]))
    seconds = run(command, case, ["strace", "-f", "-C", "-qq", "-o", trace])
    counts = collections.Counter()
    summary_total = None
    with open(trace, errors="replace") as lines:
        for line in lines:
            match = TRACED_CALL.match(line)
            if match:
                counts["getxattrat" if match.group(1) == GETXATTRAT else match.group(1)] += 1
            elif line.split()[-1:] == ["total"]:
                summary_total = int(line.split()[3])
    return counts, summary_total, os.path.getsize(report_path()), seconds


def syscall_case(programs, count, targets, tables):
    files = names(count)
    full = make_case("syscalls", files, files, files)
    one = make_case("syscalls1", files, files[:1], files[:1], deletes_all=False)
    print("  strace -c has no row for %s (getxattrat); its calls are counted from the full "
          "trace under the name getxattrat" % GETXATTRAT)
    table = ["| program | calls per entry |", "|---|---|"]
    for command in (programs["xargs"], programs["floor"], programs["tidyrun"]):
        counts, summary_total, report_bytes, seconds = traced(command, full)
        base, _, _, _ = traced(command, one)
        total = (sum(counts.values()) - sum(base.values())) / (count - 1)
        per_entry = sorted(((name, (counts[name] - base[name]) / (count - 1)) for name in counts),
                           key=lambda item: -item[1])
        busiest = [(name, calls) for name, calls in per_entry if calls >= 0.005]
        print("  %-12s %.3f per entry: %s" % (command.label, total, ", ".join(
            "%s %.2f" % item for item in busiest)))
        print("  %-12s (all calls %d, of which strace -c counts %s; %d on one name)"
              % ("", sum(counts.values()), summary_total, sum(base.values())), flush=True)
        table.append("| %s | %.2f: %s |" % (command.label, total, ", ".join(
            "`%s` %.2f" % item for item in busiest)))
        if command is programs["tidyrun"]:
            # The report is written when its 64 KiB buffer is full, and when 100 ms have
            # passed since its oldest unwritten line; the list is read 64 KiB at a time,
            # the one name's list in one read.
            writes = math.ceil(report_bytes / REPORT_BUFFER) + math.ceil(seconds / REPORT_INTERVAL_S)
            reads = math.ceil(len(full.filelist) / LIST_READ) - 1
            allowed = TARGET_CALLS + (writes + reads) / (count - 1)
            targets.add("tidyrun system calls per entry, %d exact names" % count,
                        "%.3f" % total,
                        "<= %d + %d report writes and %d list reads over %d entries = %.3f"
                        % (TARGET_CALLS, writes, reads, count - 1, allowed), total <= allowed)
    tables.append(("System calls per entry, strace -f on %d exact names less the same on one "
                   "name (getxattrat is strace's %s, which its -c table leaves out)"
                   % (count, GETXATTRAT), table))
    clean(full, one)


PERF_IPC_COLUMNS = re.compile(r"\s+-\s+-\s*$")


def profile_case(programs, count, lines):
    files = names(count)
    case = make_case("exact", files, files, files)
    data = os.path.join(WORK, "perf.data")
    for old in (data, data + ".old"):
        if os.path.exists(old):
            os.remove(old)
    print("  perf record -e cpu-clock --call-graph dwarf: %d exact names" % count, flush=True)
    run(programs["tidyrun"], case,
        ["perf", "record", "-q", "-e", "cpu-clock", "--call-graph", "dwarf", "-o", data, "--"])
    report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "symbol",
                             "--stdio", "-g", "none"],
                            capture_output=True, text=True, check=True).stdout
    # Without hardware counters the IPC columns are only dashes.
    top = [PERF_IPC_COLUMNS.sub("", line) for line in report.splitlines()
           if line.strip() and not line.startswith("#")]
    samples = re.search(r"^# Samples: (\S+)\s+of event", report, re.MULTILINE)
    share = collections.Counter()
    for line in top:
        percent, where = line.split()[:2]
        share[where] += float(percent.rstrip("%"))
    print("  %s samples: the kernel [k] %.1f %%, tidyrun and its libraries [.] %.1f %%"
          % (samples.group(1) if samples else "?", share["[k]"], share["[.]"]))
    print("  perf report --no-children --sort symbol (self time), the top %d:" % lines)
    print("\n".join(top[:lines]))
    print("  call graphs: perf report -i %s --no-children" % data)
    clean(case)


def micro_case(micro):
    if not micro or not os.access(micro, os.X_OK):
        print("  no micro-benchmarks: Google Benchmark (libbenchmark-dev) was not found")
        return
    subprocess.run(sandboxed([micro, "--benchmark_min_time=0.2"], WORK), check=True,
                   env=dict(os.environ, BENCH_DIR=WORK))


def short_runs(first, second, folder, remade, runs):
    """first and second (argv lists) run alternately in folder, runs times each, the names
    remade before each run (no sync: each run is milliseconds), all in one sandbox, so that
    its start is in neither time (bench/alternate.py): the ratio of their median times, and
    the medians."""
    spec = json.dumps({"first": first, "second": second, "remade": remade})
    alternate = os.path.join(os.path.dirname(os.path.abspath(__file__)), "alternate.py")
    done = subprocess.run(sandboxed([sys.executable, alternate, str(runs), folder, spec], folder),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(done.stderr.strip() or "bench: the alternating runs failed")
    times = json.loads(done.stdout)
    medians = [statistics.median(times["first"]), statistics.median(times["second"])]
    return medians[0] / medians[1], medians


def startup_case(programs, count, targets, tables):
    """The cost around the entries: a one-entry list against rm -f, the same under a parent
    of count files, lists of one and two names that match nothing against rm -f of them,
    and a 10-file pattern against rm -f of its expansion."""
    tidyrun = programs["tidyrun"].argv
    alone = os.path.join(WORK, "startup")
    parent = os.path.join(WORK, "startup-parent")
    for folder in (alone, parent):
        if os.path.exists(folder):
            shutil.rmtree(folder)
    os.mkdir(alone)
    build_folder(Case("startup-parent", names(count, "P"), b"", ""))
    below = os.path.join(parent, "below")
    os.mkdir(below)
    ten = names(10)
    missing = ["NONE.TXT", "NOTHING.TXT"]
    # (what, where, the list's entries, the names rm -f is given, the names made before
    # each run, a target or a figure)
    rows = [("one-entry list / rm -f", alone, ["X.TXT"], ["X.TXT"], ["X.TXT"], True),
            ("one-entry list under a %d-file parent / rm -f" % count, below, ["X.TXT"],
             ["X.TXT"], ["X.TXT"], True),
            # A miss reads its folder; a second one finds its change time as it was, and
            # needs no watch.
            ("one-entry list naming no file / rm -f", alone, missing[:1], missing[:1], [], True),
            ("two entries naming no file / rm -f", alone, missing, missing, [], True),
            # A pattern reads its folder, and more than its names: a figure, not a target.
            ("a 10-file pattern / rm -f of its expansion", alone, ["F*.TXT"], ten, ten, False),
            # x.txt spelt in capitals reads the folder, its deletion moves the change time,
            # and the miss after it watches the folder: the one watch, taken away before the
            # exit, whose grace period the exit still meets. A figure.
            ("X.TXT for x.txt, then a miss / rm -f of both", alone, ["X.TXT", missing[0]],
             ["x.txt", missing[0]], ["x.txt"], False)]
    table = ["| case | tidyrun / rm -f | tidyrun | rm -f |", "|---|---|---|---|"]
    for what, folder, entries, given, remade, is_target in rows:
        with open(os.path.join(folder, "FILELIST"), "wb") as out:
            out.write(b"\r\n" + b"".join(entry.encode() + b"\r\n" for entry in entries))
        ratio, (mine, rm) = short_runs(tidyrun, ["rm", "-f"] + given, folder, remade,
                                       STARTUP_RUNS)
        print("  %s: tidyrun %.2f ms, rm -f %.2f ms (medians of %d alternating runs)"
              % (what, mine * 1e3, rm * 1e3, STARTUP_RUNS), flush=True)
        if is_target:
            targets.add(what, "%.2f" % ratio, "<= %.1f" % TARGET_STARTUP_RATIO,
                        ratio <= TARGET_STARTUP_RATIO)
        else:
            print("  %s: %.2f" % (what, ratio), flush=True)
        table.append("| %s | %.2f | %.2f ms | %.2f ms |" % (what, ratio, mine * 1e3, rm * 1e3))
    tables.append(("Start-up and exit, medians of %d alternating runs" % STARTUP_RUNS, table))
    shutil.rmtree(alone)
    shutil.rmtree(parent)


def wine_case(windows_exe, pairs, targets):
    """tidyrun.exe against cmd's for /f ... del under Wine, each in the sandbox with a Wine
    server of its own: 2,000 and 20,000 names in a 20,000-file folder, and 2,000 names in a
    20,000-file folder against the same in a 2,000-file one."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "e2e"))
    import sandbox  # the tests' own sandbox for Wine

    prefix = os.path.join(WORK, "wine-prefix")
    environment = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    if not os.path.isdir(os.path.join(prefix, "drive_c")):
        subprocess.run(["wineboot", "-i"], env=environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=environment)
    errors = os.path.join(WORK, "wine-errors")
    os.makedirs(errors, exist_ok=True)
    batch = b"@for /f %%i in (FILELIST) do @del \"%%i\"\r\n"

    def one_run(program, files, entries):
        case = make_case("wine", names(files), names(entries), [])
        build_folder(case)
        with open(os.path.join(case.folder, "gone.bat"), "wb") as out:
            out.write(batch)
        command = [windows_exe] if program == "tidyrun.exe" else ["cmd", "/c", "gone.bat"]
        argv = sandbox.sandboxed_wine(command, WORK, case.folder, prefix, errors)
        start = time.perf_counter()
        code = subprocess.call(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=environment)
        seconds = time.perf_counter() - start
        left = len(os.listdir(case.folder))
        if code != 0 or left != files - entries + 2:
            sys.exit("bench: %s exited %d and left %d names in %s"
                     % (program, code, left, case.folder))
        clean(case)
        return seconds

    def compare(first, second, label):
        ratios = []
        for pair in range(pairs):
            order = (0, 1) if pair % 2 == 0 else (1, 0)
            taken = [None, None]
            for which in order:
                taken[which] = one_run(*(first, second)[which])
            ratios.append(taken[0] / taken[1])
            print("    pair %d: %.2f s, %.2f s, ratio %.2f" % (pair + 1, taken[0], taken[1],
                                                              ratios[-1]), flush=True)
        ratio = statistics.median(ratios)
        targets.add(label, "%.2f" % ratio, "<= %.1f" % TARGET_WINE_RATIO,
                    ratio <= TARGET_WINE_RATIO)

    for entries in (2_000, 20_000):
        print("  tidyrun.exe against for /f ... del, %d names in a 20000-file folder" % entries,
              flush=True)
        compare(("tidyrun.exe", 20_000, entries), ("del", 20_000, entries),
                "tidyrun.exe / for /f del, %d names in a 20000-file folder, under Wine" % entries)
    print("  tidyrun.exe, 2000 names in a 20000-file folder against a 2000-file one", flush=True)
    compare(("tidyrun.exe", 20_000, 2_000), ("tidyrun.exe", 2_000, 2_000),
            "tidyrun.exe, 2000 names in a 20000-file folder / in a 2000-file one, under Wine")


def check_file_system():
    kind = subprocess.run(["stat", "-f", "-c", "%T", WORK], capture_output=True,
                          text=True).stdout.strip()
    source = subprocess.run(["findmnt", "-n", "-o", "SOURCE,FSTYPE", "-T", WORK],
                            capture_output=True, text=True).stdout.strip()
    if kind in ("tmpfs", "ramfs") or source.split()[-1:] in (["tmpfs"], ["ramfs"]):
        sys.exit("bench: %s is on %s, not on a disk; set BENCH_DIR to a folder on a disk"
                 % (WORK, kind))
    return kind, source


def machine_description():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d CPUs, Linux %s" % (model, os.cpu_count() or 0, os.uname().release)


def needed_tools(cases):
    tools = ["bwrap", "/usr/bin/time"]
    if "syscalls" in cases:
        tools.append("strace")
    if "profile" in cases:
        tools.append("perf")
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        sys.exit("bench: %s missing (tools/install-deps.sh bench installs them)"
                 % ", ".join(missing))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tidyrun")
    parser.add_argument("floor")
    parser.add_argument("work")
    parser.add_argument("--micro", help="the micro-benchmark program")
    parser.add_argument("--windows-exe", default="",
                        help="tidyrun.exe, for the wine case (left out without it or Wine)")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--syscall-files", type=int, default=10_000)
    parser.add_argument("--no-match", default="250000,500000,1000000")
    parser.add_argument("--profile-lines", type=int, default=25)
    parser.add_argument("--only", default="", help="cases to run, comma-separated")
    parser.add_argument("--skip", default="", help="cases to leave out, comma-separated")
    options = parser.parse_args()
    only = [case for case in options.only.split(",") if case] or list(CASES)
    skip = set(filter(None, options.skip.split(",")))
    unknown = (set(only) | skip) - set(CASES)
    if unknown:
        sys.exit("bench: no case %s (cases: %s)" % (", ".join(sorted(unknown)), ", ".join(CASES)))
    cases = [case for case in CASES if case in only and case not in skip]
    needed_tools(cases)

    global WORK
    WORK = os.path.abspath(options.work)
    if WORK == "/":
        sys.exit("bench: the work folder must not be /: it is what the sandbox lets be written")
    os.makedirs(WORK, exist_ok=True)
    kind, source = check_file_system()
    programs = {
        "tidyrun": Command("tidyrun", [os.path.abspath(options.tidyrun)]),
        "xargs": Command("xargs rm -f", ["xargs", "-d", "\n", "rm", "-f"], plain_list="stdin"),
        "floor": Command("floor", [os.path.abspath(options.floor)], plain_list="argument"),
    }
    n = options.files

    print("machine:     %s" % machine_description())
    print("work folder: %s (file system %s, %s; not a tmpfs)" % (WORK, kind, source))
    print("rm:          %s" % subprocess.run(["rm", "--version"], capture_output=True,
                                             text=True).stdout.splitlines()[0])
    print("sandbox:     %s" % " ".join(sandboxed(["PROGRAM..."], "FOLDER")))
    targets = Targets()
    tables = []

    if "ladder" in cases:
        print("\nladder: %d exact names in a %d-file folder, %d alternating pairs a row"
              % (n, n, options.pairs), flush=True)
        ladder_case(programs, n, options.pairs, targets, tables)
    if "growth" in cases:
        print("\ngrowth: tidyrun on %d and on %d exact names, %d alternating pairs"
              % (2 * n, n, options.pairs), flush=True)
        growth_case(programs, n, options.pairs, targets)
    if "patterns" in cases:
        print("\npatterns: %d files, one pattern per 100 files, %d alternating pairs"
              % (n, options.pairs), flush=True)
        patterns_case(programs, n, options.pairs, targets)
    if "nomatch" in cases:
        print("\nentries that match nothing (report-bound):", flush=True)
        nomatch_case(programs, [int(c) for c in options.no_match.split(",") if c], targets)
    if "syscalls" in cases:
        print("\nsystem calls per entry: %d exact names, less the same on one name"
              % options.syscall_files, flush=True)
        syscall_case(programs, options.syscall_files, targets, tables)
    if "profile" in cases:
        print("\nprofile:", flush=True)
        profile_case(programs, n, options.profile_lines)
    if "micro" in cases:
        print("\nmicro-benchmarks:", flush=True)
        micro_case(options.micro)
    if "startup" in cases:
        print("\nstart-up and exit: short lists against rm -f, %d alternating runs a row"
              % STARTUP_RUNS, flush=True)
        startup_case(programs, n, targets, tables)
    if "wine" in cases:
        if not options.windows_exe or not os.path.exists(options.windows_exe) or \
                shutil.which("wine") is None:
            print("\nwine: left out (no tidyrun.exe built, or no Wine)", flush=True)
        else:
            print("\nwine: tidyrun.exe against cmd's for /f ... del, %d alternating pairs"
                  % min(options.pairs, 3), flush=True)
            wine_case(os.path.abspath(options.windows_exe), min(options.pairs, 3), targets)

    if targets.rows:
        table = ["| target | measured | goal | |", "|---|---|---|---|"]
        table += ["| %s | %s | %s | %s |" % (what, figure, goal, verdict(ok))
                  for what, figure, goal, ok in targets.rows]
        tables.append(("Targets", table))
    for title, table in tables:
        print("\n%s:\n" % title)
        print("\n".join(table))
    if targets.rows:
        missed = [what for what, _, _, ok in targets.rows if not ok]
        print("\ntargets: %s" % ("all met" if not missed else "%d of %d missed"
                                 % (len(missed), len(targets.rows))))


if __name__ == "__main__":
    main()
