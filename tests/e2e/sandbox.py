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


def sandboxed(command, writable, cwd, break_keys=False, writable_at=None):
    """The argument list that runs command (program and arguments) in cwd under bwrap, with
    nothing writable but the folder writable (which holds cwd), seen at its own path or at
    writable_at (/tmp, for one).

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
               "--proc", "/proc", "--bind", writable, writable_at or writable, "--chdir", cwd,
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


def wine_server_folder(prefix):
    """Where the Wine server of the prefix keeps its socket: Debian's Wine names the folder
    it made under TMPDIR in the prefix's file "wineserver"; elsewhere it is /tmp/.wine-UID (mode 0700,
    or Wine makes one elsewhere)."""
    try:
        with open(os.path.join(prefix, "wineserver"), encoding="utf-8") as f:
            named = f.read().strip()
        named = os.path.join(os.environ.get("TMPDIR", "/tmp"), named)
        if os.path.isdir(named):
            return named
    except OSError:
        pass
    folder = f"/tmp/.wine-{os.getuid()}"
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    return folder


def sandboxed_wine(command, writable, cwd, prefix, errors=None, break_keys=False):
    """The argument list that runs a Windows program (command: the .exe and its arguments)
    under Wine in cwd, sandboxed as sandboxed() does: the Wine server that carries out the
    program's file operations (a file deleted on its last handle's close, for one) runs in
    the sandbox too, so it is a server of its own, in a private server folder, on the
    prefix made beforehand (read-only there). The server keeps the standard error of the
    process that starts it, so it is started first, on /dev/null.

    errors: a writable folder outside writable for the program's standard error, which
    comes back on the sandbox's once the program has ended, so that a reader waiting for it
    to close does not wait for Wine's helper processes too. None: the program's standard
    error is the sandbox's own, for a terminal, which is then the program's console there
    as well.

    break_keys: as for sandboxed(). The shell in the sandbox then ignores the keys too, so
    that it still stops the server and passes on the standard error and the exit code; the
    server and Wine's other helpers are in sessions of their own, out of the key's reach,
    and the program starts with both signals at their defaults (Wine turns SIGINT into the
    console's Ctrl-C event)."""
    server_folder = wine_server_folder(prefix)
    if errors is None:
        run = 'wine "$@"; code=$?; '
    else:
        run = 'wine "$@" 2>"$TIDYRUN_ERRORS/stderr"; code=$?; '
    script = ('wineserver -p5 </dev/null >/dev/null 2>&1; ' + run +
              'wineserver -k </dev/null >/dev/null 2>&1; ' +
              ('' if errors is None else 'cat "$TIDYRUN_ERRORS/stderr" >&2; ') + 'exit $code')
    if break_keys:
        script = "trap : INT QUIT; " + script
    inner = ["env", f"WINEPREFIX={prefix}", "WINEDEBUG=-all",
             "WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe=d"]
    if errors is not None:
        inner.append(f"TIDYRUN_ERRORS={errors}")
    inner += ["sh", "-c", script, "wine-case"] + command
    options = sandboxed(inner, writable, cwd, break_keys)
    at = options.index("--die-with-parent")
    extra = ["--perms", "0700", "--tmpfs", server_folder]
    if errors is not None:
        extra += ["--bind", errors, errors]
    return options[:at] + extra + options[at:]


def is_windows_program(binary):
    return binary.endswith(".exe")


def report_line_end(binary):
    """How the program's redirected report ends its lines: CR LF on Windows, LF on Linux."""
    return b"\r\n" if is_windows_program(binary) else b"\n"


def wine_prefix():
    """The Wine prefix WINEPREFIX names, made beforehand (the wine.serve test)."""
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        raise SystemExit("a Windows program's tests need WINEPREFIX, a prefix made beforehand")
    return prefix


def windows_path(path):
    """An absolute host path as a Windows program under Wine names it: / is drive Z:."""
    return "Z:" + path.replace("/", "\\")


def command_name(path):
    """A program's name as a Linux or a Windows command line gives it, compared."""
    name = path.replace("\\", "/").rsplit("/", 1)[-1].lower()
    return name.removesuffix(".exe")


def processes_in_sandbox(ancestor, program):
    """The ids of the running processes of program (a path: its last component, without
    regard to case or to an .exe ending, is what is looked for in each process's first
    argument, where Wine puts the Windows command line's first word) in the sandboxes
    that ancestor's descendants are in. A sandbox is known by its mount namespace, so a
    process Wine starts for another, which is no descendant of it, is found as well, and
    runs of program in other tests' sandboxes are not."""
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    own = os.readlink("/proc/self/ns/mnt")
    parents, namespaces, names = {}, {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            status = read(f"/proc/{pid}/status").decode(errors="replace")
            parents[int(pid)] = int(next(line.split()[1] for line in status.splitlines()
                                         if line.startswith("PPid:")))
            namespaces[int(pid)] = os.readlink(f"/proc/{pid}/ns/mnt")
            first = read(f"/proc/{pid}/cmdline").split(b"\0")[0].decode(errors="replace")
            names[int(pid)] = command_name(first)
        except (OSError, StopIteration, ValueError):
            continue

    def descends(pid):
        while pid in parents and pid > 1:
            if pid == ancestor:
                return True
            pid = parents[pid]
        return False

    sandboxes = {namespaces[pid] for pid in namespaces if descends(pid)} - {own}
    wanted = command_name(program)
    return sorted(pid for pid in namespaces
                  if namespaces[pid] in sandboxes and names.get(pid) == wanted)


def unprotect(folder):
    """Gives the owner write permission on everything in a scratch folder (links aside), so
    that a run that took it away leaves a folder that can be compared and removed."""
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            if not os.path.islink(path):
                os.chmod(path, os.lstat(path).st_mode | 0o200)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    argv = sandboxed(sys.argv[3:], os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    os.execv(argv[0], argv)
