#!/usr/bin/env python3
"""TIDYRUN.COM's redirected report on a FAT floppy image under DOSBox, in one boot.

usage: report_file_test.py TIDYRUN_COM full_disk|own_file

full_disk  the report goes to a 360 KB image with one 1 KB cluster free, the list names 100 files
           on C:: every file is deleted, the exit code is 0, the report file holds the
           report's start, cut where the disk was full, and the image's boot sector and the
           file that filled it are unchanged (DOS is asked for no byte after the first it
           could not take; writing on did crash DOSBox).
own_file   the report goes to A:\\REPORT.TXT and the list names A:\\*.TXT: DOSBox answers
           neither INT 2Fh AX=1220h nor AX=1216h, so the program cannot tell which file its
           report is, and the pattern deletes it, as DOS's own rules do; A:\\KEEP.DAT stays.
           The README says not to send the report into a folder the list deletes from.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from verdict import verdict  # noqa: E402

FILES = [f"F{i}.TXT" for i in range(100)]
LEFT_FREE = 1024  # one cluster of the 360 KB disk, after the file that fills the rest


def mtools(image, *command, check=True):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    return subprocess.run([command[0], "-i", image] + list(command[1:]), env=env, check=check,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def free_bytes(image):
    done = mtools(image, "mdir", "::/")
    for line in done.stdout.decode("latin-1").splitlines():
        if "bytes free" in line:
            return int("".join(c for c in line.split("bytes free")[0] if c.isdigit()))
    raise SystemExit(f"mdir gave no free space: {done.stdout!r}")


def read_back(image, name, scratch):
    target = os.path.join(scratch, "back")
    if os.path.exists(target):
        os.unlink(target)
    if mtools(image, "mcopy", f"::/{name}", target, check=False).returncode != 0:
        return None
    with open(target, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("full_disk", "own_file"):
        raise SystemExit(__doc__)
    dosbox.dosbox_or_skip()
    program = os.path.abspath(sys.argv[1])
    row = sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tidyrun-dos-") as scratch:
        root = os.path.join(scratch, "c")
        os.mkdir(root)
        with open(program, "rb") as f, open(os.path.join(root, "TIDYRUN.COM"), "wb") as out:
            out.write(f.read())
        dosbox.exit_code_batch(os.path.join(root, "EXITCODE.BAT"))
        image = os.path.join(scratch, "a.img")
        subprocess.run(["mkfs.fat", "-C", image, "360"], check=True, stdout=subprocess.DEVNULL)
        if row == "full_disk":
            for name in FILES:
                open(os.path.join(root, name), "wb").close()
            dosbox.write_dos_text(os.path.join(root, "FILELIST"), [""] + FILES)
            filler = os.path.join(scratch, "FILLER.BIN")
            with open(filler, "wb") as f:
                f.write(bytes(range(256)) * ((free_bytes(image) - LEFT_FREE) // 256))
            mtools(image, "mcopy", filler, "::/FILLER.BIN")
            room = free_bytes(image)
            with open(image, "rb") as f:
                boot_before = f.read(512)
            lines = ["TIDYRUN >A:\\REPORT.TXT", "call EXITCODE.BAT C:\\CODE.TXT"]
        else:
            for name in ("A.TXT", "B.TXT", "KEEP.DAT"):
                source = os.path.join(scratch, name)
                with open(source, "wb") as f:
                    f.write(name.encode())
                mtools(image, "mcopy", source, f"::/{name}")
            dosbox.write_dos_text(os.path.join(root, "FILELIST"), ["", "A:\\*.TXT"])
            lines = ["TIDYRUN >A:\\REPORT.TXT", "call EXITCODE.BAT C:\\CODE.TXT"]
        dosbox.run(root, lines, floppy_image=image)

        code = dosbox.read_exit_code(os.path.join(root, "CODE.TXT"))
        if code != 0:
            failures.append(f"exit code {code}, expected 0")
        listing = mtools(image, "mdir", "-b", "::/").stdout.decode("latin-1").split()
        names = sorted(path.rsplit("/", 1)[-1] for path in listing)
        if row == "full_disk":
            left = [name for name in FILES if os.path.exists(os.path.join(root, name))]
            if left:
                failures.append(f"{len(left)} files left, the first {left[0]}")
            report = read_back(image, "REPORT.TXT", scratch)
            whole = b"".join(f"Deleted:  {name}\r\n".encode() for name in FILES)
            whole += b" 100  files deleted.\r\n"
            if report is None or not report or not whole.startswith(report) or \
                    len(report) > room or len(report) == len(whole):
                failures.append(f"the report file is not the report's start in {room} bytes: "
                                f"{len(report or b'')} bytes, ending {(report or b'')[-40:]!r}")
            with open(image, "rb") as f:
                if f.read(512) != boot_before:
                    failures.append("the image's boot sector changed")
            filled = read_back(image, "FILLER.BIN", scratch)
            with open(filler, "rb") as f:
                if filled != f.read():
                    failures.append("the file that filled the disk changed")
        else:
            if names != ["KEEP.DAT"]:
                failures.append(f"the image holds {names}, expected ['KEEP.DAT'] (DOSBox "
                                "answering for its file table would keep REPORT.TXT)")
    return verdict(f"The report on a FAT image under DOSBox: {row}", failures)


if __name__ == "__main__":
    sys.exit(main())
