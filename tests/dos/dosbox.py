"""Runs batch files of DOS commands under DOSBox, headless, in one boot.

The host folder `root` is drive C:. A floppy image, if given, is drive A:. The lines run
from C:\\RUN.BAT, so the shell's own banner and echo never reach a report; DOSBox exits
when the batch file ends.
"""
import os
import shutil
import subprocess

SKIP = 77  # the CTest code for a test that cannot run here

CONFIGURATION = """\
[sdl]
output=surface
[dosbox]
machine={machine}
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
mount c "{root}"
{floppy}
c:
call c:\\run.bat
exit
"""

# Not a time limit on the behaviour under test: it only stops a DOSBox that hangs.
HANG_GUARD_SECONDS = 300


def dosbox_or_skip():
    dosbox = shutil.which("dosbox")
    if dosbox is None:
        print("dosbox is not installed: the DOS tests are skipped")
        raise SystemExit(SKIP)
    return dosbox


def write_dos_text(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))


def exit_code_batch(path):
    """EXITCODE.BAT FILE: writes the current errorlevel to FILE. DOSBox's shell has no
    %ERRORLEVEL%, so an IF ERRORLEVEL chain from 255 down finds it."""
    lines = ["@echo off"]
    lines += [f"if errorlevel {n} goto e{n}" for n in range(255, 0, -1)]
    lines += ["echo 0 >%1", "goto end"]
    for n in range(255, 0, -1):
        lines += [f":e{n}", f"echo {n} >%1", "goto end"]
    lines += [":end"]
    write_dos_text(path, lines)


def run(root, lines, machine="svga_s3", floppy_image=None):
    """Runs the DOS command lines in one DOSBox boot with root as C:."""
    dosbox = dosbox_or_skip()
    write_dos_text(os.path.join(root, "RUN.BAT"), ["@echo off"] + lines)
    floppy = f'imgmount a "{floppy_image}" -t floppy' if floppy_image else ""
    configuration = os.path.join(os.path.dirname(root), "dosbox.conf")
    with open(configuration, "w") as f:
        f.write(CONFIGURATION.format(machine=machine, root=root, floppy=floppy))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    done = subprocess.run([dosbox, "-conf", configuration, "-exit"], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          cwd=os.path.dirname(root), timeout=HANG_GUARD_SECONDS)
    if done.returncode != 0:
        raise SystemExit(f"dosbox failed ({done.returncode}):\n{done.stdout.decode(errors='replace')}")


def read_exit_code(path):
    with open(path, "rb") as f:
        return int(f.read().decode("latin-1").strip())
