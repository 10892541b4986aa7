#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the end-to-end cases and a few shapes of
our own: fuzz/corpus/<target>/<name>. Run it again when the cases change; it replaces the
seeds it writes and leaves other files alone.

usage: make_corpus.py [REPOSITORY]
"""
import json
import os
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASES = os.path.join(ROOT, "tests", "e2e", "cases")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

READ_ONLY, HIDDEN, SYSTEM, DIRECTORY, ARCHIVE = 0x01, 0x02, 0x04, 0x10, 0x20


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def latin1(text):
    return text.encode("latin-1")


def list_bytes(case):
    """FILELIST's bytes as the case writes them, or None."""
    if "list_bytes" in case:
        return latin1(case["list_bytes"])
    if "list" in case:
        return b"".join(latin1(line) + b"\r\n" for line in case["list"])
    for path, contents in case.get("files", {}).items():
        if path.upper() == "FILELIST" and contents is not None:
            return latin1(contents)
    return None


def run_input(flags, files, listing):
    """The run target's input: flags, a file count, per file attributes, length and path,
    then FILELIST (see run_fuzzer.cpp)."""
    data = bytearray([flags, len(files)])
    for attributes, path in files:
        raw = latin1(path)
        data += bytes([attributes, len(raw)]) + raw
    return bytes(data) + listing


def case_files(case):
    files = []
    read_only = set(case.get("read_only", []))
    for path, _ in sorted(case.get("files", {}).items()):
        if path.upper() == "FILELIST":
            continue
        attributes = 0
        if path.endswith("/"):
            attributes |= DIRECTORY
            path = path[:-1]
        if path in read_only:
            attributes |= READ_ONLY
        if os.path.basename(path).startswith("."):
            attributes |= HIDDEN
        raw = latin1(path.replace("/", "\\"))
        if len(raw) < 32:
            files.append((attributes, path.replace("/", "\\")))
    return files[:7]


def from_cases():
    for name in sorted(os.listdir(CASES)):
        path = os.path.join(CASES, name, "case.json")
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            case = json.load(f)
        listing = list_bytes(case)
        if listing is None:
            continue
        write("list_reader", name, listing)
        lines = case.get("list", [])
        if lines:
            prefix = lines[0]
            for number, entry in enumerate(lines[1:], 1):
                write("normalise", f"{name}-{number}", b"\x00" + latin1(prefix + entry))
        write("run", name, run_input(0x00, case_files(case), listing))


def shapes():
    crlf = b"\r\n"
    lists = {
        "long-item": b"P\r\n" + b"A" * 33000 + crlf + b"B\r\n",
        "long-quoted-item": b"P\r\n\"" + b"Q" * 33000 + b"\"\r\nB\r\n",
        "cr-lf-across-a-refill": b"P" * 510 + b"\r\nA\r\n",
        "quote-at-a-refill": b"P\r\n" + b"X" * 508 + b"\"A\"  ,B\r\n",
        "end-mark-inside": b"P\r\nAB\x1aCD\r\n",
        "lf-line-ends": b"P\nA\nB,C\n",
        "only-blanks-left": b"P\r\nA\r\n   ",
        "zero-bytes": b"P\r\nA\x00B\r\n\x00\r\n",
        "quoted-and-commas": b"C:\\X\\,\"A B,C\"  D,\r\n\"E\r\nF\"\r\n",
    }
    for name, data in lists.items():
        write("list_reader", name, data)
    specifications = {
        "root-relative": b"\x00\\OLD\\A.TXT",
        "climb": b"\x01..\\OLD\\.\\A.TXT",
        "climb-above-root": b"\x00..\\..",
        "network": b"\x00\\\\SERVER\\SHARE\\..\\A.B",
        "network-slashes": b"\x00//SERVER/SHARE/X",
        "long-name-cut": b"\x01longfilename",
        "long-name-with-dot": b"\x01LONGFILENAME.TXT",
        "extension-cut-after-blank": b"\x00A.BC D",
        "drive-a": b"\x04a:x\\y.z",
        "deep-current-directory": b"\x03" + b"ABCDEFGH\\" * 7 + b"LAST.TXT",
        "missing-drive": b"\x00Q:\\A",
        "wildcards": b"\x01C:*.*",
        "trailing-dot": b"\x01C:\\OLD\\.",
    }
    for name, data in specifications.items():
        write("normalise", name, data)
    runs = {
        "patterns-in-a-subdirectory": run_input(
            0x00,
            [(0, "OLD\\A.TXT"), (0, "OLD\\X.BAK"), (READ_ONLY, "OLD\\Y.BAK"), (HIDDEN, "OLD\\H.BAK"),
             (SYSTEM, "OLD\\S.BAK"), (DIRECTORY, "OLD\\SUB"), (0, "OLD\\SUB\\Z.BAK")],
            b"OLD\\\r\nA.TXT\r\n*.BAK\r\nSUB\\*.*\r\n??.*\r\n"),
        "list-file-among-the-matches": run_input(
            0x00, [(0, "A.TXT"), (0, "B.TXT")], b"\r\n*.*\r\nFILELIST\r\nC:FILELIST\r\n*.TXT\r\n"),
        "root-current-directory": run_input(
            0x01, [(0, "WORK\\A.TXT"), (0, "\\OLD\\B")], b"C:\\\r\nWORK\\A.TXT\r\nOLD\\..\\OLD\\B\r\n"),
        "read-only-list-file": run_input(0x02, [(0, "A")], b"\r\nA\r\nA\r\n"),
        "console-report": run_input(0x04, [(0, "A"), (0, "B")], b"\r\nA\r\n\"B\"\r\nC\r\n"),
        "hidden-list-file": run_input(0xF0, [(0, "A")], b"\r\nA\r\n"),
        "dos-2": run_input(0x08, [(0, "A")], b"\r\nA\r\n"),
    }
    for name, data in runs.items():
        write("run", name, data)


if __name__ == "__main__":
    from_cases()
    shapes()
