#!/usr/bin/env python3
"""Two commands run in turn in one folder, each many times, for runs of a few milliseconds:
started here with posix_spawn, so that each time is the command's own, from the spawn to the
end of the wait, and not a sandbox's start as well. bench/scale.py runs this inside its
sandbox, where nothing but the work folder is writable.

usage: alternate.py RUNS FOLDER SPEC   (SPEC: JSON {"first": argv, "second": argv,
                                        "remade": [names made again before each run]})

Prints JSON {"first": [seconds...], "second": [seconds...]}; exits 1 with a message where a
command failed or left a name it was to delete.
"""
import json
import os
import sys
import time


def run_once(argv, folder, remade, null):
    for name in remade:
        os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1)])
    _, status = os.waitpid(pid, 0)
    taken = (time.perf_counter_ns() - start) / 1e9
    code = os.waitstatus_to_exitcode(status)
    left = [name for name in remade if os.path.exists(os.path.join(folder, name))]
    if code != 0 or left:
        sys.exit("bench: %s exited %d and left %d names in %s" % (argv[0], code, len(left), folder))
    return taken


def main():
    runs, folder, spec = int(sys.argv[1]), sys.argv[2], json.loads(sys.argv[3])
    os.chdir(folder)
    commands = (spec["first"], spec["second"])
    times = ([], [])
    null = os.open(os.devnull, os.O_RDWR)
    for which in (0, 1):  # a first run of each, not counted, so that each starts from the cache
        run_once(commands[which], folder, spec["remade"], null)
    for run_number in range(runs):
        for which in ((0, 1) if run_number % 2 == 0 else (1, 0)):
            times[which].append(run_once(commands[which], folder, spec["remade"], null))
    json.dump({"first": times[0], "second": times[1]}, sys.stdout)


if __name__ == "__main__":
    main()
