#!/usr/bin/env python3
"""The one way the tests run tidyrun on the host: under bubblewrap, with the whole file
system read-only but one folder, so that a fault can delete nothing outside it.

usage: sandbox.py WRITABLE CWD PROGRAM [ARG...]   (for shell tests: runs the command so)

bwrap forks: the program is its child, in the same process group and session, with the
environment, the standard handles and the controlling terminal (or none) that bwrap was
given, so each test keeps setting those up itself. bwrap's exit code is the program's
(128 + N when signal N ends it). /dev is bwrap's own, with the usual devices and the
host's terminals in /dev/pts, so no node of the host's /dev can be deleted either.

A test that cannot start bwrap fails with a message that says so: it never runs the
program unsandboxed.
"""
import os
import shutil
import subprocess
import sys


def sandboxed(command, writable, cwd, break_keys=False):
    """The argument list that runs command (program and arguments) in cwd under bwrap, with
    nothing writable but the folder writable (which holds cwd).

    break_keys: Ctrl-C and Ctrl-\\ will be pressed on the terminal. They signal its whole
    foreground group, bwrap as well, which would die of them and take the program with it:
    bwrap then ignores SIGINT and SIGQUIT, and the program starts with both at their
    defaults, as a program a shell starts does.
    """
    bwrap = shutil.which("bwrap")
    if bwrap is None:
        raise SystemExit("bubblewrap (bwrap) is not installed; tidyrun is run on the host "
                         "only inside it (tools/install-deps.sh installs it)")
    options = [bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--dev-bind", "/dev/pts", "/dev/pts",
               "--proc", "/proc", "--bind", writable, writable, "--chdir", cwd,
               "--die-with-parent", "--"]
    probe = subprocess.run(options + ["true"], stdin=subprocess.DEVNULL, capture_output=True)
    if probe.returncode != 0:
        raise SystemExit("bubblewrap (bwrap) cannot make its sandbox here, and tidyrun is not "
                         f"run on the host without it: {probe.stderr.decode(errors='replace').strip()}")
    if break_keys:
        env = shutil.which("env")
        return ([env, "--ignore-signal=INT,QUIT"] + options +
                [env, "--default-signal=INT,QUIT"] + command)
    return options + command


if __name__ == "__main__":
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    argv = sandboxed(sys.argv[3:], os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    os.execv(argv[0], argv)
