#!/usr/bin/env python3
"""TIDYRUN.COM in console mode under DOSBox, read back from text video memory.

usage: screen_test.py DOS_BUILD_DIR [MACHINE]

Each row runs TIDYRUN on the console after its set-up lines, then SCRDUMP.COM copies the
page's cells and the BIOS cursor to a file. Every cell is checked: the rows a row names
hold their text, every other row is blank, and every cell has attribute 07h but those the
row names. Rows are grouped by DOSBox machine, one boot per machine; with MACHINE only
that machine's rows run.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

TITLE = "TIDYRUN  ver 1.01   (C) 2026 The TIDYRUN Authors."
USAGE = [
    "",
    TITLE,
    "-" * 49,
    "Deletes all files specified in FILELIST.",
    "Redirect output to a file for a report.",
    "",
    "Usage:   TIDYRUN              - report to screen.",
    "         TIDYRUN  >report     - report to a file.",
]
LIGHT_CYAN, LIGHT_GREY, MARKER = 0x0B, 0x07, 0x1E


def missing_entries(count):
    """A list file of count entries that match nothing, and the report it gives."""
    names = [f"N{n:02d}.TXT" for n in range(1, count + 1)]
    report = [f"File not found:  {name}" for name in names] + [" 0  files deleted."]
    return "".join(line + "\r\n" for line in [""] + names), report


LIST_30, REPORT_30 = missing_entries(30)
LIST_60, REPORT_60 = missing_entries(60)


def usage_row(machine, adapter):
    return dict(
        name=f"usage_screen_on_{machine}", machine=machine, setup=["cls"], args=" /?",
        adapter=adapter, mode=7 if machine == "hercules" else 3, columns=80, rows=25,
        text=dict(enumerate(USAGE)), attributes=[(1, 0, 48, LIGHT_CYAN)], cursor=(8, 0))


ROWS = [
    usage_row("svga_s3", "vga no-wait"),
    usage_row("vgaonly", "vga no-wait"),
    usage_row("ega", "ega no-wait"),
    # The CGA's retrace shows in DOSBox, so every store waits for it: it must not hang.
    usage_row("cga", "cga waits-for-retrace"),
    usage_row("hercules", "hercules no-wait"),
    dict(
        # 31 lines in a window of 24 rows: the window scrolls, the last row keeps its mark.
        name="report_scrolls_past_the_window", machine="svga_s3", setup=["cls", "SCRDUMP L"],
        filelist=LIST_30, args="", mode=3, columns=80, rows=25,
        text={**{row: REPORT_30[row + 8] for row in range(23)}, 24: "LAST ROW"},
        attributes=[(24, 0, 7, MARKER)], cursor=(23, 0)),
    dict(
        # 49 characters wrap at 40; a line of exactly 40 leaves no blank row after it.
        name="usage_screen_in_40_columns", machine="svga_s3", setup=["SCRDUMP M 1"],
        args=" /?", mode=1, columns=40, rows=25,
        text={0: "", 1: TITLE[:40], 2: TITLE[40:], 3: "-" * 40, 4: "-" * 9,
              5: USAGE[3], 6: USAGE[4], 7: "", 8: USAGE[6][:40], 9: USAGE[6][40:],
              10: USAGE[7][:40], 11: USAGE[7][40:]},
        attributes=[(1, 0, 39, LIGHT_CYAN), (2, 0, 8, LIGHT_CYAN)], cursor=(12, 0)),
    dict(
        name="report_scrolls_in_50_rows", machine="svga_s3", setup=["SCRDUMP M 50", "SCRDUMP L"],
        filelist=LIST_60, args="", mode=3, columns=80, rows=50,
        text={**{row: REPORT_60[row + 13] for row in range(48)}, 49: "LAST ROW"},
        attributes=[(49, 0, 7, MARKER)], cursor=(48, 0)),
]


def check(row, dump, adapter_line):
    problems = []
    mode, columns, last_row, page, cursor_column, cursor_row = dump[:6]
    rows = last_row + 1
    if (mode, columns, rows) != (row["mode"], row["columns"], row["rows"]):
        problems.append(f"mode {mode}, {columns} x {rows}; expected {row['mode']}, "
                        f"{row['columns']} x {row['rows']}")
        return problems
    if (cursor_row, cursor_column) != row["cursor"]:
        problems.append(f"cursor at row {cursor_row}, column {cursor_column}; "
                        f"expected {row['cursor']}")
    if "adapter" in row and adapter_line != row["adapter"]:
        problems.append(f"adapter {adapter_line!r}, expected {row['adapter']!r}")
    cells = dump[8:]
    for screen_row in range(rows):
        cell_row = cells[screen_row * columns * 2:(screen_row + 1) * columns * 2]
        text = bytes(cell_row[0::2]).decode("latin-1")
        expected = row["text"].get(screen_row, "").ljust(columns)
        if text != expected:
            problems.append(f"row {screen_row}: {text.rstrip()!r}, expected {expected.rstrip()!r}")
        for column, attribute in enumerate(cell_row[1::2]):
            wanted = LIGHT_GREY
            for at_row, first, last, special in row["attributes"]:
                if at_row == screen_row and first <= column <= last:
                    wanted = special
            if attribute != wanted:
                problems.append(f"row {screen_row} column {column}: attribute {attribute:02X}h, "
                                f"expected {wanted:02X}h")
                break
    return problems


def run_machine(build, machine, rows):
    with tempfile.TemporaryDirectory(prefix="tidyrun-dos-") as scratch:
        root = os.path.join(scratch, "c")
        os.makedirs(os.path.join(root, "OUT"))
        for program in ("TIDYRUN.COM", "SCRDUMP.COM"):
            with open(os.path.join(build, program), "rb") as f, \
                 open(os.path.join(root, program), "wb") as g:
                g.write(f.read())
        lines = []
        for number, row in enumerate(rows):
            folder = f"S{number:03d}"
            os.makedirs(os.path.join(root, folder))
            if "filelist" in row:
                with open(os.path.join(root, folder, "FILELIST"), "wb") as f:
                    f.write(row["filelist"].encode("latin-1"))
            lines += [f"cd \\{folder}"] + [f"c:\\{line}" if line.startswith("SCRDUMP") else line
                                          for line in row["setup"]]
            lines += [f"c:\\TIDYRUN{row['args']}", f"c:\\SCRDUMP D c:\\OUT\\{folder}.BIN",
                      f"c:\\SCRDUMP A c:\\OUT\\{folder}.A"]
        dosbox.run(root, lines + ["cd \\"], machine=machine)

        failures = 0
        for number, row in enumerate(rows):
            folder = f"S{number:03d}"
            try:
                with open(os.path.join(root, "OUT", f"{folder}.BIN"), "rb") as f:
                    dump = f.read()
                with open(os.path.join(root, "OUT", f"{folder}.A"), "rb") as f:
                    adapter_line = f.read().decode("latin-1").strip()
                problems = check(row, dump, adapter_line)
            except OSError as error:
                problems = [f"no screen read back: {error}"]
            print(f"{'FAIL' if problems else 'ok':4} {row['name']}")
            for problem in problems[:12]:
                print(f"     {problem}")
            failures += bool(problems)
        return failures


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    dosbox.dosbox_or_skip()
    build = os.path.abspath(sys.argv[1])
    machines = sorted({row["machine"] for row in ROWS})
    if len(sys.argv) == 3:
        machines = [sys.argv[2]]
    failures = 0
    for machine in machines:
        failures += run_machine(build, machine, [row for row in ROWS if row["machine"] == machine])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
