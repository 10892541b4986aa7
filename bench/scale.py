#!/usr/bin/env python3
"""Scale benchmark of tidyrun against xargs rm -f, on the machine's own disk.

Cases:
  exact     N empty files in one folder, a FILELIST of their exact names; tidyrun (report
            redirected to a file) against `xargs -d '\\n' rm -f` on a plain list of the same
            names, in alternating pairs, the folder built again before every run and only
            the deletion timed. Then 2N exact names, to see how the time grows.
  nomatch   250k, 500k and 1M entries that match nothing: a report-bound run whose memory
            must not grow with the list.
  patterns  1,000 patterns over an N-file folder (each matches 100 files).
  syscalls  strace of both programs on a smaller exact case: calls per entry.

Timing is wall-clock from the start of the program to its end; peak memory is the
maximum resident set of the program (for xargs, of xargs and every rm it ran), as wait4
reports it.
"""

import argparse
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

TARGET_RATIO = 1.15
TARGET_PEAK_KB = 16 * 1024
TARGET_GROWTH = 2.2


def names(count, prefix="F"):
    return ["%s%07d.TXT" % (prefix, i) for i in range(count)]


def write_filelist(path, prefix, entries):
    with open(path, "wb") as out:
        out.write(prefix.encode() + b"\r\n")
        out.write(b"".join(entry.encode() + b"\r\n" for entry in entries))


def build_folder(folder, files, filelist_entries, plain_list=None):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name in files:
        os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
    write_filelist(os.path.join(folder, "FILELIST"), "", filelist_entries)
    if plain_list is not None:
        with open(plain_list, "w") as out:
            out.write("".join(name + "\n" for name in files))
    # The creation's own writeback should not land in the timed run.
    os.sync()
    time.sleep(0.2)


PEAK_FILE = None


def run(argv, cwd, stdin_path=None, stdout_path=None):
    """Runs a program; returns (seconds, peak resident set in KiB, exit code).

    The peak comes from GNU time (%M), which forks from a small process: a child forked
    from this script would count the script's own pages until it execs.
    """
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        code = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", PEAK_FILE] + argv, cwd=cwd,
                               stdin=stdin, stdout=stdout)
        seconds = time.perf_counter() - start
    finally:
        if stdin_path:
            stdin.close()
        if stdout_path:
            stdout.close()
    with open(PEAK_FILE) as peak:
        lines = [line for line in peak.read().split() if line.isdigit()]
    return seconds, int(lines[-1]) if lines else -1, code


def check_file_system(work):
    kind = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True,
                          text=True).stdout.strip()
    source = subprocess.run(["findmnt", "-n", "-o", "SOURCE,FSTYPE", "-T", work],
                            capture_output=True, text=True).stdout.strip()
    if kind in ("tmpfs", "ramfs") or source.split()[-1:] in (["tmpfs"], ["ramfs"]):
        sys.exit("bench: %s is on %s, not on a disk; set BENCH_DIR to a folder on a disk"
                 % (work, kind))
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


def exact_case(tidyrun, work, count, pairs):
    folder = os.path.join(work, "exact")
    plain = os.path.join(work, "exact.list")
    report = os.path.join(work, "exact.report")
    files = names(count)
    times = {"tidyrun": [], "rm": []}
    peaks = {"tidyrun": [], "rm": []}
    ratios = []
    for pair in range(pairs):
        order = ["tidyrun", "rm"] if pair % 2 == 0 else ["rm", "tidyrun"]
        taken = {}
        for program in order:
            build_folder(folder, files, files, plain)
            if program == "tidyrun":
                seconds, peak, code = run([tidyrun], folder, stdout_path=report)
                left = sorted(os.listdir(folder))
                if code != 0 or left != ["FILELIST"]:
                    sys.exit("bench: tidyrun exited %d and left %d names" % (code, len(left)))
            else:
                seconds, peak, code = run(["xargs", "-d", "\n", "rm", "-f"], folder,
                                          stdin_path=plain)
                left = os.listdir(folder)
                if code != 0 or left != ["FILELIST"]:
                    sys.exit("bench: xargs rm exited %d and left %d names" % (code, len(left)))
            taken[program] = seconds
            times[program].append(seconds)
            peaks[program].append(peak)
        ratios.append(taken["tidyrun"] / taken["rm"])
        print("  pair %d: tidyrun %.3f s, xargs rm -f %.3f s, ratio %.2f"
              % (pair + 1, taken["tidyrun"], taken["rm"], ratios[-1]), flush=True)
    shutil.rmtree(folder)
    return times, peaks, ratios


def tidyrun_alone(tidyrun, work, count, runs):
    folder = os.path.join(work, "exact")
    report = os.path.join(work, "exact.report")
    files = names(count)
    times = []
    peaks = []
    for _ in range(runs):
        build_folder(folder, files, files)
        seconds, peak, code = run([tidyrun], folder, stdout_path=report)
        if code != 0:
            sys.exit("bench: tidyrun exited %d" % code)
        times.append(seconds)
        peaks.append(peak)
    shutil.rmtree(folder)
    return times, peaks


def nomatch_case(tidyrun, work, count):
    folder = os.path.join(work, "nomatch")
    report = os.path.join(work, "nomatch.report")
    build_folder(folder, [], names(count, "N"))
    seconds, peak, code = run([tidyrun], folder, stdout_path=report)
    if code != 0:
        sys.exit("bench: tidyrun exited %d" % code)
    with open(report, "rb") as lines:
        not_found = sum(1 for line in lines if line.startswith(b"File not found:  "))
    if not_found != count:
        sys.exit("bench: %d 'File not found' lines for %d entries" % (not_found, count))
    shutil.rmtree(folder)
    return seconds, peak


def patterns_case(tidyrun, work, count, pairs):
    # F00iii??.TXT matches F00iii00 .. F00iii99: 1,000 patterns of 100 files each.
    folder = os.path.join(work, "patterns")
    plain = os.path.join(work, "patterns.list")
    report = os.path.join(work, "patterns.report")
    files = names(count)
    patterns = ["F00%03d??.TXT" % i for i in range(count // 100)]
    results = {"tidyrun": [], "rm": []}
    peaks = {"tidyrun": [], "rm": []}
    for pair in range(pairs):
        order = ["tidyrun", "rm"] if pair % 2 == 0 else ["rm", "tidyrun"]
        for program in order:
            build_folder(folder, files, patterns, plain)
            if program == "tidyrun":
                seconds, peak, code = run([tidyrun], folder, stdout_path=report)
            else:
                seconds, peak, code = run(["xargs", "-d", "\n", "rm", "-f"], folder,
                                          stdin_path=plain)
            left = os.listdir(folder)
            if code != 0 or left != ["FILELIST"]:
                sys.exit("bench: %s exited %d and left %d names" % (program, code, len(left)))
            results[program].append(seconds)
            peaks[program].append(peak)
    shutil.rmtree(folder)
    return len(patterns), results, peaks


SYSCALL = re.compile(r"^(?:\[pid\s+\d+\]\s+|\d+\s+)?([a-z_0-9]+)\(")


def count_syscalls(trace_path):
    counts = collections.Counter()
    with open(trace_path, errors="replace") as trace:
        for line in trace:
            match = SYSCALL.match(line)
            if match:
                counts[match.group(1)] += 1
    return counts


def syscall_case(tidyrun, work, count):
    if shutil.which("strace") is None:
        print("  strace is not installed: no system call counts (apt-get install strace)")
        return None
    folder = os.path.join(work, "syscalls")
    plain = os.path.join(work, "syscalls.list")
    report = os.path.join(work, "syscalls.report")
    files = names(count)
    result = {}
    for program, argv, stdin_path, stdout_path in (
            ("tidyrun", [tidyrun], None, report),
            ("rm", ["xargs", "-d", "\n", "rm", "-f"], plain, None)):
        build_folder(folder, files, files, plain)
        trace = os.path.join(work, "syscalls.%s.trace" % program)
        summary = os.path.join(work, "syscalls.%s.strace-c" % program)
        # The full trace counts every call, also those strace -c has no name for
        # (getxattrat, 0x1d0, with strace 6.1); strace -c gives the usual table beside it.
        run(["strace", "-f", "-qq", "-o", trace] + argv, folder, stdin_path, stdout_path)
        build_folder(folder, files, files, plain)
        run(["strace", "-c", "-f", "-o", summary] + argv, folder, stdin_path, stdout_path)
        counts = count_syscalls(trace)
        # xargs itself and each process's start-up are not per-entry work.
        result[program] = counts
    shutil.rmtree(folder)
    return result


def median(values):
    return statistics.median(values)


def verdict(ok):
    return "meets" if ok else "MISSES"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tidyrun")
    parser.add_argument("work")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--syscall-files", type=int, default=10_000)
    parser.add_argument("--no-match", default="250000,500000,1000000")
    parser.add_argument("--skip", default="", help="cases to leave out, comma-separated")
    options = parser.parse_args()
    skip = set(filter(None, options.skip.split(",")))
    tidyrun = os.path.abspath(options.tidyrun)
    work = os.path.abspath(options.work)
    os.makedirs(work, exist_ok=True)
    kind, source = check_file_system(work)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("bench: /usr/bin/time is missing (Debian package time: tools/install-deps.sh)")
    global PEAK_FILE
    PEAK_FILE = os.path.join(work, "peak")

    print("machine:     %s" % machine_description())
    print("work folder: %s (file system %s, %s; not a tmpfs)" % (work, kind, source))
    print("rm:          %s" % subprocess.run(["rm", "--version"], capture_output=True,
                                             text=True).stdout.splitlines()[0])
    summary = []

    if "exact" not in skip:
        n = options.files
        print("\nexact names: %d files, %d alternating pairs" % (n, options.pairs), flush=True)
        times, peaks, ratios = exact_case(tidyrun, work, n, options.pairs)
        ratio = median(ratios)
        peak = max(peaks["tidyrun"])
        print("  median: tidyrun %.3f s, xargs rm -f %.3f s; median ratio %.2f (target <= %.2f: %s)"
              % (median(times["tidyrun"]), median(times["rm"]), ratio, TARGET_RATIO,
                 verdict(ratio <= TARGET_RATIO)))
        print("  peak memory: tidyrun %d KiB (target <= %d KiB: %s), xargs rm -f %d KiB"
              % (peak, TARGET_PEAK_KB, verdict(peak <= TARGET_PEAK_KB), max(peaks["rm"])))
        summary.append(("exact ratio", ratio <= TARGET_RATIO))
        summary.append(("exact memory", peak <= TARGET_PEAK_KB))

        print("\ntwice the entries: %d files, tidyrun alone" % (2 * n), flush=True)
        double, double_peaks = tidyrun_alone(tidyrun, work, 2 * n, max(3, options.pairs // 2))
        growth = median(double) / median(times["tidyrun"])
        print("  median %.3f s against %.3f s: %.2f times (target <= %.1f: %s); peak %d KiB"
              % (median(double), median(times["tidyrun"]), growth, TARGET_GROWTH,
                 verdict(growth <= TARGET_GROWTH), max(double_peaks)))
        summary.append(("growth", growth <= TARGET_GROWTH))

    if "nomatch" not in skip:
        print("\nentries that match nothing (report-bound):", flush=True)
        flat = []
        for count in [int(c) for c in options.no_match.split(",") if c]:
            seconds, peak = nomatch_case(tidyrun, work, count)
            flat.append(peak)
            print("  %8d entries: %.3f s (%.2f us each), peak %d KiB"
                  % (count, seconds, seconds * 1e6 / count, peak), flush=True)
        if flat:
            stays = max(flat) - min(flat) <= 512
            print("  peak memory %s flat (spread %d KiB)"
                  % ("stays" if stays else "does NOT stay", max(flat) - min(flat)))
            summary.append(("flat memory", stays))

    if "patterns" not in skip:
        print("\npatterns: %d files, 1 pattern per 100 files" % options.files, flush=True)
        count, results, peaks = patterns_case(tidyrun, work, options.files, 3)
        print("  %d patterns: tidyrun median %.3f s (peak %d KiB); xargs rm -f of the %d names "
              "they expand to: %.3f s" % (count, median(results["tidyrun"]), max(peaks["tidyrun"]),
                                          options.files, median(results["rm"])))

    if "syscalls" not in skip:
        n = options.syscall_files
        print("\nsystem calls per entry: %d exact names" % n, flush=True)
        counts = syscall_case(tidyrun, work, n)
        if counts:
            for program in ("tidyrun", "rm"):
                per_entry = {name: c / n for name, c in counts[program].items() if c >= n / 2}
                total = sum(counts[program].values())
                listing = ", ".join("%s %.2f" % item for item in
                                    sorted(per_entry.items(), key=lambda item: -item[1]))
                print("  %-8s %.2f per entry (all calls %d): %s"
                      % ("tidyrun" if program == "tidyrun" else "xargs rm", total / n, total,
                         listing))
            gap = (sum(counts["tidyrun"].values()) - sum(counts["rm"].values())) / n
            print("  the gap: %.2f calls per entry" % gap)
            print("  strace -c tables: %s/syscalls.*.strace-c" % work)

    if summary:
        missed = [name for name, ok in summary if not ok]
        print("\ntargets: %s" % ("all met" if not missed else "missed: " + ", ".join(missed)))


if __name__ == "__main__":
    main()
