"""A detached tmux server on a socket of its own, as the terminal tests drive it: each
command run and its output given back, and waiting for what the pane shows (tmux has no
event to wait on, so it is asked again and again)."""
import subprocess
import time


def wait_until(what, condition, limit_s, step_s=0.01):
    """Asks until condition holds; fails the test after limit_s seconds."""
    deadline = time.monotonic() + limit_s
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"never saw {what}")
        time.sleep(step_s)


class Tmux:
    def __init__(self, tmux, socket, limit_s):
        self.tmux = tmux
        self.socket = socket
        self.limit_s = limit_s  # a command or a wait that takes longer fails the test

    def command(self, *args):
        return [self.tmux, "-S", self.socket, *args]

    def __call__(self, *args):
        done = subprocess.run(self.command(*args), capture_output=True, text=True,
                              timeout=self.limit_s)
        if done.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def wait_until(self, what, condition):
        wait_until(what, condition, self.limit_s)

    def title(self):
        return self("display-message", "-p", "#{pane_title}").strip()
