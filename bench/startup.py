#!/usr/bin/env python3
"""Start-up of tidyrun builds: each program runs many times on a one-entry list (the list's
one file is made again before each run), report redirected to a file, the programs taking
turns so that a drift of the machine falls on each alike. Everything runs under bubblewrap
with nothing writable but a scratch folder, as every run of tidyrun on the host does.

usage: bench/startup.py [--runs N] PROGRAM...

For each program it prints the lowest wall time of one run (from the spawn to the end of
the wait), its tenth percentile and its median, and the mean user and system time the
run's process took. On a busy machine the median moves with the others' load (a run waits
for a processor), the lowest and the tenth percentile much less.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import sandbox  # noqa: E402


def run_once(program, folder):
    """One run of program in folder: its wall time in ns, its user and system time in s."""
    with open(os.path.join(folder, "A.TXT"), "wb") as f:
        f.write(b"a")
    report = os.open(os.path.join(folder, "report"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(program, [program], os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, report, 1), (os.POSIX_SPAWN_CLOSE, report)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter_ns() - start
    finally:
        os.close(report)
    if os.waitstatus_to_exitcode(status) != 0 or os.path.exists(os.path.join(folder, "A.TXT")):
        raise SystemExit(f"{program}: the run did not delete the list's one file")
    return wall, usage.ru_utime, usage.ru_stime


def measure(programs, folder, runs):
    os.chdir(folder)
    with open("FILELIST", "wb") as f:
        f.write(b"\r\nA.TXT\r\n")
    walls = {p: [] for p in programs}
    cpu = {p: [0.0, 0.0] for p in programs}
    for p in programs:  # a first run of each, not counted, so that each starts from the cache
        run_once(p, folder)
    for _ in range(runs):
        for p in programs:
            wall, user, system = run_once(p, folder)
            walls[p].append(wall)
            cpu[p][0] += user
            cpu[p][1] += system
    for p in programs:
        tenth = statistics.quantiles(walls[p], n=10)[0]
        print(f"{p}: lowest {min(walls[p]) / 1000:.0f} µs, tenth percentile {tenth / 1000:.0f} µs, "
              f"median {statistics.median(walls[p]) / 1000:.0f} µs, user "
              f"{cpu[p][0] / runs * 1e6:.0f} µs, system {cpu[p][1] / runs * 1e6:.0f} µs "
              f"per run ({runs} runs)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--inner", help=argparse.SUPPRESS)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]
    if args.inner:
        measure(programs, args.inner, args.runs)
        return
    scratch = tempfile.mkdtemp(prefix="tidyrun-startup-")
    try:
        command = [sys.executable, os.path.abspath(__file__), "--runs", str(args.runs),
                   "--inner", scratch] + programs
        argv = sandbox.sandboxed(command, scratch, scratch)
        code = os.spawnv(os.P_WAIT, argv[0], argv)
        if code != 0:
            sys.exit(code)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
