#!/usr/bin/env python3
"""The dry run against the run, on random small folders and lists: the dry run must name,
entry by entry, exactly the files the run then deletes, and every file deleted must be one
its line names, as a small reference written from the hosted naming rules judges it.

usage: differential_test.py PROGRAM [--trials N] [--first-seed N] [--seed N]

PROGRAM is tidyrun (Linux), tidyrun.exe (under Wine, on the prefix WINEPREFIX names, / as
drive Z:) or sim_trial (the whole program on the simulated PC with the hosted conventions
on; see sim_trial.cpp). Trials use the seeds first-seed .. first-seed + N - 1; --seed N
replays one.

All the trials run in one bubblewrap sandbox with nothing writable but a scratch folder
(tests/e2e/sandbox.py): this script starts itself again inside it. Each trial makes its
folder there, runs the dry run and then the run, and compares the folder before, between
and after, and a folder beside it that the run must not change. A failure prints the
seed, the folder, the list, both reports and what differs.

Exit code: 0 every trial held, 1 one failed.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import sandbox  # noqa: E402

# How the deletions judged were named, over all trials, to show what the trials reach.
COUNTS = {}

# ---- The machines ------------------------------------------------------------------------


class Flavour:
    """What differs between the machines a trial runs on."""

    def __init__(self, program):
        self.program = program
        name = os.path.basename(program)
        self.windows = sandbox.is_windows_program(program)
        self.sim = name.startswith("sim_trial")
        # The simulated PC has no links, and shows a dry run's paths in DOS's upper case.
        self.links = not self.sim


# ---- The generator -----------------------------------------------------------------------

# Names a user meets: case twins, names that get aliases (long, several dots, blanks, '+'),
# commas, quotes, '~', '(1)', long extensions, dot files, a literal alias.
POOL = [
    "notes.txt", "Notes.txt", "NOTES.TXT", "readme.txt", "README", "Makefile",
    "a_old.txt", "b_old.txt", "report.txt", "report.final.txt", "a.b.c",
    "a-very-long-name.txt", "longname1.txt", "longname2.txt", "longname3.txt",
    "my file.txt", "a+b.txt", "x,y.txt", "it's.txt", 'say "hi".txt', "notes~", "a.txt~",
    "a.pdf", "a(1).pdf", "page.htm", "page.html", "photo.jpeg", "x.jpg", "abc", "abcdef",
    "aXc.doc", "A.TXT", "AB.TXT", "ABC.TXT", ".profile", ".hidden.txt", "LONGNA~1.TXT",
    "caf\u00e9.txt", "data.tar.gz", "x.y", "Q.Q", "semi;colon.txt", "eq=1.txt",
]
SUB_POOL = ["x.txt", "X.TXT", "y_old.txt", "deep name.txt", "sub.doc", "z.b.c", "Zeta.TXT"]
RANDOM_CHARS = "abcABC_-~+ .,'()!0123"
PATTERNS = ["*.txt", "*_old.txt", "a?c*", "*.*", "*", "*.TXT", "*~", "*(1).pdf", "*.htm",
            "*.jp*", "A??.TXT", "notes.*", "*.b.c", "my *", "long*", "LONGNA~?.TXT", "?.?",
            "*e*", "*.html", "r*.txt", "*.", "x*", "*,*"]
FOLDERS = ["", "", "sub/", "sub\\", "./", "sub//"]


def random_name(rng):
    while True:
        name = "".join(rng.choice(RANDOM_CHARS) for _ in range(rng.randint(1, 14)))
        name = name.strip(" .")
        if name and name not in (".", ".."):
            return name


def generate(seed, flavour):
    """A trial: the folder's files (relative path to kind), the read-only ones, and the
    list's lines with their line ends."""
    rng = random.Random(seed)
    names = rng.sample(POOL, rng.randint(6, 18)) + [random_name(rng) for _ in range(rng.randint(0, 3))]
    sub = rng.sample(SUB_POOL, rng.randint(1, 4))
    files = {name: "file" for name in names}
    files["sub/"] = "dir"
    files.update({"sub/" + name: "file" for name in sub})
    folders = list(FOLDERS)
    if flavour.links:
        files["lnk"] = "dirlink"  # a symbolic link to sub
        folders += ["lnk/", "lnk/"]
        if rng.random() < 0.5:
            files["ln.txt"] = "filelink:" + rng.choice(names)
        if rng.random() < 0.6:
            # A second name of a file, in the same folder or in sub.
            files["hard.txt" if rng.random() < 0.5 else "sub/hard.txt"] = "hardlink:" + rng.choice(names)
        if rng.random() < 0.3:
            files["sub/list.txt"] = "hardlink:FILELIST"
    plain = [path for path, kind in files.items() if kind == "file"]
    read_only = sorted(path for path in plain if rng.random() < 0.15)

    folder = rng.choice(folders)
    there = sub if folder.startswith(("sub", "lnk")) else names
    lines = [folder]
    for _ in range(rng.randint(3, 12)):
        lines.append(random_line(rng, there, lines))
    if rng.random() < 0.03:
        lines[0] = "sub"  # not a folder: no entry runs
    line_end = rng.choice(["\r\n", "\n"])
    return {"seed": seed, "files": files, "read_only": read_only, "lines": lines,
            "line_end": line_end}


def random_line(rng, names, earlier):
    kind = rng.random()
    name = rng.choice(names)
    if kind < 0.30:
        line = name
    elif kind < 0.42:
        line = rng.choice([name.upper(), name.lower(), name.swapcase()])
    elif kind < 0.52:
        basis, extension = alias_parts(name.encode())
        line = (basis[:6].decode("latin-1") + "~" + str(rng.randint(1, 3)) +
                ("." + extension[:3].decode("latin-1") if extension else ""))
    elif kind < 0.70:
        line = rng.choice(PATTERNS)
    elif kind < 0.78:
        # A pattern made from a name: a character for '?', or a tail for '*'.
        at = rng.randrange(len(name))
        line = name[:at] + "?" + name[at + 1:] if rng.random() < 0.5 else name[:at] + "*"
    elif kind < 0.86 and len(earlier) > 1:
        line = rng.choice(earlier[1:])  # a duplicate
    elif kind < 0.93:
        line = rng.choice(['"' + name + '"', "a,b", '"x,y.txt"', "notes.txt,Notes.txt", '"a"b"',
                           "'" + name + "'", "missing.txt"])
    else:
        line = rng.choice(["", "   ", "Makefile.", "  " + name + "\t"])
    return line


def make_trial_folder(folder, trial):
    os.mkdir(folder)
    with open(os.path.join(folder, "FILELIST"), "wb") as f:
        f.write("".join(line + trial["line_end"] for line in trial["lines"]).encode())
    for path, kind in sorted(trial["files"].items(), key=lambda item: item[1] != "dir"):
        target = os.path.join(folder, path)
        if kind == "dir":
            os.makedirs(target, exist_ok=True)
        elif kind == "file":
            with open(target, "wb") as f:
                f.write(path.encode())
    for path, kind in trial["files"].items():
        target = os.path.join(folder, path)
        if kind == "dirlink":
            os.symlink("sub", target)
        elif kind.startswith("filelink:"):
            os.symlink(kind.split(":", 1)[1], target)
        elif kind.startswith("hardlink:"):
            os.link(os.path.join(folder, kind.split(":", 1)[1]), target)
    for path in trial["read_only"]:
        os.chmod(os.path.join(folder, path), 0o444)


# ---- What is on disk ----------------------------------------------------------------------


def snapshot(folder):
    """Every name under folder (links not followed): relative path to what it is."""
    state = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                detail = "link " + os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    detail = hashlib.sha256(f.read()).hexdigest()
            else:
                detail = "dir"
            state[os.path.relpath(path, folder)] = (info.st_mode, info.st_ino, detail)
    return state


# ---- The reports -------------------------------------------------------------------------

ENTRY_LINE = re.compile(rb"(Would delete|Deleted|File not found|Cannot delete file|Would skip):  (.*)")
SUMMARY_LINE = re.compile(rb" (-?[0-9]+)  files (would be deleted|deleted)\.")
ERROR_REPORT = re.compile(rb"[A-Za-z/ ]+ in line No line number in module TIDYRUN  at address [0-9A-F]{4}:[0-9A-F]{4}")
RUN_KIND = {b"Would delete": b"Deleted", b"File not found": b"File not found",
            b"Cannot delete file": b"Cannot delete file", b"Would skip": None}


def parse_report(report, problems, which, ended_by_error=False):
    """The entries of a report, each [kind, entry, [paths under it]], and its summary count
    (None when it has none). ended_by_error: the run ended with an error report, whose
    lines (and the blank line before it) are then no entry's."""
    entries, count = [], None
    lines = report.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for line in lines:
        line = line.removesuffix(b"\r")
        entry = ENTRY_LINE.fullmatch(line)
        summary = SUMMARY_LINE.fullmatch(line)
        if count is not None:
            problems.append(f"{which}: a line after the summary: {line!r}")
        elif line.startswith(b"    ") and entries and which == "dry run":
            entries[-1][2].append(line[4:])
        elif entry:
            entries.append([entry.group(1), entry.group(2), []])
        elif summary:
            count = int(summary.group(1))
        elif ended_by_error and (line == b"" or ERROR_REPORT.fullmatch(line)):
            pass
        else:
            problems.append(f"{which}: a line of no entry: {line!r}")
    return entries, count


# ---- The reference -----------------------------------------------------------------------

DOS_CHARACTERS = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'()-@^_`{}~") | \
    set(range(0x80, 0x100))
LONG_EXTRA = set(b" .+,;=[]")


def ascii_upper(data):
    return data.upper()  # bytes.upper changes ASCII letters only


def short_form(name, wildcards=False):
    """Whether name (bytes) is a name of 1 to 8 bytes and an extension of 0 to 3 after one
    dot, each byte a DOS character (or * and ? where wildcards)."""
    allowed = DOS_CHARACTERS | (set(b"*?") if wildcards else set())
    stem, dot, extension = name.partition(b".")
    return (1 <= len(stem) <= 8 and len(extension) <= 3 and b"." not in extension and
            all(byte in allowed for byte in stem + extension))


def alias_parts(name):
    """An alias's basis and extension before they are cut: the name's characters before its
    last dot (leading dots aside) without dots and blanks, forbidden ones as '_', in upper
    case; and those of its last extension."""
    bare = name.lstrip(b".")
    stem, dot, extension = bare.rpartition(b".")
    if not dot:
        stem, extension = bare, b""

    def cleaned(part):
        return bytes(byte if byte in DOS_CHARACTERS else ord("_") for byte in
                     ascii_upper(part) if byte not in b". ")
    return cleaned(stem), cleaned(extension)


def has_alias(name, names):
    """Whether a host name is seen under an alias in a folder of these names."""
    upper = ascii_upper(name)
    if not short_form(upper) or name.startswith(b"."):
        return True
    twins = [other for other in names if ascii_upper(other) == upper]
    if len(twins) == 1:
        return False
    keeper = upper if upper in twins else min(twins)
    return name != keeper


def alias_fits(entry, name, flavour):
    """Whether entry (an 8.3 name, no wildcard) has the form of the alias of name: BASIS~N.EXT
    with BASIS the start of the name's basis, EXT that of its extension."""
    basis, extension = alias_parts(name)
    tail = b"[0-9A-Z]+" if flavour.windows else b"[1-9][0-9]*"
    # The number follows the last '~' of the name field: a basis may hold '~' itself.
    form = re.fullmatch(rb"([^.]*)~(" + tail + rb")(?:\.([^.]*))?", ascii_upper(entry))
    if not form:
        return False
    start, number, ext = form.group(1), form.group(2), form.group(3) or b""
    return (1 <= len(start) <= 6 and len(start) + 1 + len(number) <= 8 and
            basis.startswith(start) and (start == basis[:6] or flavour.windows or
                                         len(start) + 1 + len(number) == 8) and
            ext == extension[:3])


def dos_fields(name):
    stem, dot, extension = name.partition(b".")
    return stem, extension


def field_matches(pattern, field, size):
    """DOS's match of one field: '*' fills the rest with '?', '?' matches any byte or the
    blank that pads the field; field bytes None match anything (an alias's unknown number)."""
    expanded = []
    for byte in pattern:
        if byte == ord("*"):
            expanded += [ord("?")] * (size - len(expanded))
            break
        expanded.append(byte)
    expanded = (expanded + [ord(" ")] * size)[:size]
    field = (list(field) + [ord(" ")] * size)[:size]
    if len(pattern.replace(b"*", b"")) > size:
        return False
    return all(p == ord("?") or f is None or p == f for p, f in zip(expanded, field))


def dos_reading(pattern, name, names):
    """Whether an 8.3 pattern matches, as DOS matches it, the DOS name of a host name: its
    8.3 form, or its alias (whose number is left open)."""
    stem, extension = dos_fields(ascii_upper(pattern))
    if not has_alias(name, names):
        file_stem, file_extension = dos_fields(ascii_upper(name))
        return field_matches(stem, file_stem, 8) and field_matches(extension, file_extension, 3)
    basis, alias_extension = alias_parts(name)
    if not field_matches(extension, alias_extension[:3], 3):
        return False
    for kept in range(1, min(len(basis), 6) + 1):
        if field_matches(stem, list(basis[:kept]) + [ord("~")] + [None] * (7 - kept), 8):
            return True
    return False


ASCII_FOLD = bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", b"abcdefghijklmnopqrstuvwxyz")


def host_text(data, flavour):
    text = data.decode("utf-8", "surrogateescape")
    if not flavour.windows:
        text = data.translate(ASCII_FOLD).decode("utf-8", "surrogateescape")
    return text


def host_reading(pattern, name, flavour):
    """The host's reading of a pattern: '*' any run of characters, dots included, '?' one
    character, case ignored (ASCII on Linux); on Windows also '?' matching none before a dot
    or at the end, '*.*' and '*' every name, '.*' at the end names without an extension
    too, a trailing '.' the names without one."""
    p, n = host_text(pattern, flavour), host_text(name, flavour)
    flags = re.DOTALL | (re.IGNORECASE if flavour.windows else 0)
    one = r"(?:.|(?=\.)|$)" if flavour.windows else "."

    def matches(text):
        regex = "".join(".*" if c == "*" else one if c == "?" else re.escape(c) for c in text)
        return re.fullmatch(regex, n, flags) is not None
    if not flavour.windows:
        return matches(p)
    if p in ("*", "*.*"):
        return True
    if p.endswith(".*") and "." not in n and matches(p[:-2]):
        return True
    if p.endswith(".") and not p.endswith("*."):
        return "." not in n and matches(p[:-1])
    return matches(p)


def same_ignoring_case(a, b, flavour):
    return host_text(a, flavour).casefold() == host_text(b, flavour).casefold() \
        if flavour.windows else a.translate(ASCII_FOLD) == b.translate(ASCII_FOLD)


def component_kind(component):
    """'8.3', 'long' or 'bad', for the last component of an entry."""
    if short_form(component, wildcards=True):
        return "8.3"
    if (len(component) <= 255 and component and
            all(byte in DOS_CHARACTERS or byte in LONG_EXTRA or byte in b"*?" for byte in component)):
        return "long"
    return "bad"


class Judge:
    """The reference: which files an entry may delete, given what the run has deleted so
    far. Folders are known by their real path, so a folder reached through a link is one
    folder; names are host names as bytes."""

    def __init__(self, root, before, forbidden, flavour):
        self.flavour = flavour
        self.forbidden = forbidden
        self.counts = COUNTS
        self.present = {}  # folder (real, relative) -> names there now
        for path in before:
            folder, name = os.path.split(path)
            self.present.setdefault(folder, set()).add(os.fsencode(name))
        self.had = {folder: set(names) for folder, names in self.present.items()}
        self.root = root

    def folder_of(self, prefix, entry):
        """The real folder (relative to the root) and the last component an entry names, or
        None where it leaves the root or passes through no folder."""
        text = (prefix + entry).replace(b"\\", b"/")
        parts = [part for part in text.split(b"/") if part not in (b"", b".")]
        if not parts or b".." in parts:
            return None
        directory = os.path.join(os.fsencode(self.root), *parts[:-1]) if parts[:-1] else os.fsencode(self.root)
        if not os.path.isdir(directory):
            return None
        real = os.path.relpath(os.path.realpath(directory), os.path.realpath(os.fsencode(self.root)))
        return os.fsdecode(b"" if real == b"." else real), parts[-1]

    def names(self, prefix, entry, name_folder, name, count=True):
        """Whether the entry (under the list's folder prefix) names this file: None, or the
        reason it does not. count: the way it names it is counted."""
        self.counting = count
        found = self.folder_of(prefix, entry)
        if found is None:
            return "the entry names no folder in the trial folder"
        folder, component = found
        if self.flavour.windows:
            component = component.rstrip(b". ") or component
        if folder != name_folder:
            return f"the entry's folder is {folder!r}, the file is in {name_folder!r}"
        kind = component_kind(component)
        present = self.present.get(folder, set())
        if kind == "bad":
            return "the entry is a bad name, which reaches no file"
        if b"*" in component or b"?" in component:
            if not host_reading(component, name, self.flavour):
                return "the host's reading of the pattern does not match the name"
            if kind == "8.3" and not dos_reading(component, name, self.had.get(folder, set())):
                return "DOS's reading of the pattern does not match the file's DOS name"
            return self.named("a pattern read both ways" if kind == "8.3" else "a long pattern")
        if component == name:
            return self.named("a name as spelt")
        if component in present:
            return "the entry names another file byte for byte"
        if component in self.had.get(folder, set()):
            return "a file of that exact spelling was there in this run"
        # Twins are counted as the folder was when the run met it.
        twins = [other for other in self.had.get(folder, set())
                 if same_ignoring_case(other, component, self.flavour)]
        if twins == [name]:
            return self.named("a name in another case")
        if twins:
            return f"the entry's spelling fitted several names without regard to case: {sorted(twins)}"
        if kind == "8.3" and has_alias(name, self.had.get(folder, set())) and \
                alias_fits(component, name, self.flavour):
            return self.named("an alias")
        return "neither the name, nor it without regard to case, nor an alias of its form"

    def must(self, prefix, entry):
        """The files (real paths) an entry that ran to its end must have deleted, where the
        rules leave no doubt: an exact name byte for byte or its one twin without regard to
        case, and the files a pattern matches both ways whose DOS name is their 8.3 form (an
        alias's number is left open, so a file with one is not required)."""
        found = self.folder_of(prefix, entry)
        if found is None:
            return set()
        folder, component = found
        if self.flavour.windows:
            component = component.rstrip(b". ") or component
        kind = component_kind(component)
        present = self.present.get(folder, set())
        had = self.had.get(folder, set())

        def deletable(name):
            return self.forbidden.get(os.path.join(folder, os.fsdecode(name))) is None
        if kind == "bad":
            return set()
        if b"*" in component or b"?" in component:
            # Windows' volume may give a name of other than ASCII a short name of its own
            # (Wine: cafe.txt with an acute e is CAF_~CRT.TXT), which an 8.3 pattern's
            # DOS reading then meets: such a file is not required.
            names = {name for name in present if deletable(name) and
                     host_reading(component, name, self.flavour) and
                     (kind == "long" or not has_alias(name, had) and
                      not (self.flavour.windows and not name.isascii()) and
                      dos_reading(component, name, had))}
        elif component in present:
            names = {component} if deletable(component) else set()
        elif component in had:
            names = set()
        else:
            twins = [other for other in had if same_ignoring_case(other, component, self.flavour)]
            names = set(twins) if len(twins) == 1 and twins[0] in present and \
                deletable(twins[0]) else set()
        return {os.path.join(folder, os.fsdecode(name)) for name in names}

    def named(self, how):
        if self.counting:
            self.counts[how] = self.counts.get(how, 0) + 1

    def deleted(self, folder, name):
        self.present.get(folder, set()).discard(name)


def entries_of(lines):
    """What the list's lines are as entries: the folder, then each line trimmed of blanks
    and tabs and unquoted where it begins and ends with '"'; empty lines are none."""
    out = []
    for line in lines[1:]:
        text = line.encode().strip(b" \t")
        if len(text) >= 2 and text.startswith(b'"') and text.endswith(b'"'):
            text = text[1:-1]
        if text:
            out.append(text)
    return out


def undeletable(root, path, flavour):
    """Why the run must never delete this name, whatever names it; None where it may."""
    full = os.path.join(root, path)
    name = os.path.basename(path)
    try:
        info = os.stat(full)
    except OSError:
        info = None  # a dangling link is an ordinary file
    if info is not None and stat.S_ISDIR(info.st_mode):
        return "a folder (or a link to one)"
    if flavour.windows and os.path.islink(full):
        # Wine opens what a link leads to: it is refused, or passed over once that is gone.
        return "a symbolic link, which Wine opens through"
    if info is not None and not info.st_mode & stat.S_IWUSR:
        return "read-only"
    if name.startswith("."):  # hidden on Linux, and under Wine too
        return "a dot file (hidden)"
    listed = os.stat(os.path.join(root, "FILELIST"))
    if info is not None and (info.st_dev, info.st_ino) == (listed.st_dev, listed.st_ino):
        return "the open list file under another name"
    return None


# The reference against the examples the rules give, so that it is known to read them so.
WILDCARD_EXAMPLES = [  # pattern, files, deleted on Linux, deleted on Windows
    ("*_old.txt", "a_old.txt report.txt", "a_old.txt", "a_old.txt"),
    ("*(1).pdf", "a.pdf a(1).pdf", "a(1).pdf", "a(1).pdf"),
    ("*~", "Makefile notes~ a.txt~", "notes~", "notes~"),
    ("*.HTM", "page.htm page.html", "page.htm", "page.htm"),
    ("*.*", "Makefile a.txt page.html", "a.txt page.html", "Makefile a.txt page.html"),
    ("*", "Makefile a.txt", "Makefile", "Makefile"),
    ("A??.TXT", "A.TXT AB.TXT ABC.TXT", "ABC.TXT", "A.TXT AB.TXT ABC.TXT"),
    ("*.jp*", "photo.jpeg x.jpg", "photo.jpeg x.jpg", "photo.jpeg x.jpg"),
]
ALIAS_EXAMPLES = [  # host name, the folder's other names, its DOS name
    ("readme.txt", "", "README.TXT"), ("Makefile", "", "MAKEFILE"),
    ("README.TXT", "readme.txt", "README.TXT"), ("readme.txt", "README.TXT", "README~1.TXT"),
    ("a-very-long-name.txt", "", "A-VERY~1.TXT"), (".profile", "", "PROFIL~1"),
    ("a.b.c", "", "AB~1.C"), ("my file.txt", "", "MYFILE~1.TXT"), ("a+b.txt", "", "A_B~1.TXT"),
    ("longname10", "", "LONGN~10"),
]


def reference_failures():
    failures = []
    for windows in (False, True):
        flavour = Flavour("tidyrun.exe" if windows else "tidyrun")
        for pattern, files, linux, on_windows in WILDCARD_EXAMPLES:
            names = [name.encode() for name in files.split()]
            got = " ".join(name.decode() for name in names
                           if host_reading(pattern.encode(), name, flavour) and
                           dos_reading(pattern.encode(), name, names))
            if got != (on_windows if windows else linux):
                failures.append(f"reference: {pattern} over {files} deletes {got!r}")
        for name, others, dos_name in ALIAS_EXAMPLES:
            names = [name.encode()] + [other.encode() for other in others.split()]
            alias = has_alias(name.encode(), names)
            if alias != ("~" in dos_name) or (
                    alias and not alias_fits(dos_name.encode(), name.encode(), flavour)):
                failures.append(f"reference: {name} beside {others!r} is not {dos_name}")
    return failures


# ---- One trial ---------------------------------------------------------------------------


def shown_to_real(shown, root, flavour, deleted, taken, fits):
    """The real path (relative to root) of a dry run's path line; taken: those of the
    lines before it, fits: whether the entry names a path."""
    text = os.fsdecode(shown)
    if flavour.windows or flavour.sim:
        text = text.replace("\\", "/")
        if re.match(r"[A-Za-z]:/", text):
            text = text[2:]
    if flavour.sim:
        # The simulated PC shows DOS's upper case: of the files the run deleted of that
        # name without regard to case and not yet named, one the entry names where one is.
        twins = [path for path in deleted if path.upper() == text.upper() and path not in taken]
        twins.sort(key=lambda path: not fits(path))
        return twins[0] if twins else text
    full = text if os.path.isabs(text) else os.path.join(root, text)
    directory, name = os.path.split(full)
    if not os.path.isdir(directory):
        return text
    real = os.path.relpath(os.path.realpath(directory), os.path.realpath(root))
    return name if real == "." else os.path.join(real, name)


def run_program(flavour, folder, dry):
    """Runs the program (already in the sandbox) in folder: exit code, report, standard
    error."""
    args = ["-n"] if dry else []
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    if flavour.windows:
        env.update(WINEPREFIX=os.environ["WINEPREFIX"], WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
        command = ["wine", flavour.program] + args
    elif flavour.sim:
        command = [flavour.program, "--dry-run" if dry else "--run", folder]
    else:
        command = [flavour.program] + args
    # The report and standard error go to files beside the folder: Wine's helper processes
    # keep the handles they inherit open, so a pipe would not end with the program.
    outputs = [os.path.join(os.path.dirname(folder), name) for name in ("report", "errors")]
    with open(outputs[0], "wb") as out, open(outputs[1], "wb") as errors:
        code = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=errors, timeout=120).returncode
    report, errors = (read_bytes(path) for path in outputs)
    return code, report, errors


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def sim_left(stdout):
    """The simulated PC's answer: its report, then a line '--- left', then the files left."""
    report, marker, left = stdout.partition(b"\n--- left\n")
    return report, [os.fsdecode(line) for line in left.split(b"\n") if line] if marker else None


def trial_failures(trial, scratch, flavour):
    root = os.path.join(scratch, "t")
    outside = os.path.join(scratch, "OUTSIDE")
    for path in (root, outside):
        if os.path.lexists(path):
            sandbox.unprotect(path)
            shutil.rmtree(path)
    os.mkdir(outside)
    with open(os.path.join(outside, "keep.txt"), "w") as f:
        f.write("outside")
    make_trial_folder(root, trial)
    before, beside = snapshot(root), snapshot(outside)
    forbidden = {path: undeletable(root, path, flavour) for path in before}
    failures = []

    dry_code, dry_report, dry_errors = run_program(flavour, root, True)
    between = snapshot(root)
    if flavour.sim:
        dry_report, _ = sim_left(dry_report)
    if between != before:
        failures.append(f"the dry run changed the folder: {sorted(set(between.items()) ^ set(before.items()))}")
    run_code, run_report, run_errors = run_program(flavour, root, False)
    after = snapshot(root)
    if flavour.sim:
        run_report, left = sim_left(run_report)
        if left is None:
            failures.append("the simulated PC gave no files left")
            left = list(before)
        after = {path: before[path] for path in left if path in before}
        failures += [f"a name the run made: {path}" for path in left if path not in before]
    if snapshot(outside) != beside:
        failures.append("the folder beside the trial's changed")

    deleted = sorted(set(before) - set(after))
    for path in sorted(set(after) - set(before)):
        failures.append(f"a name the run made: {path}")
    for path in sorted(set(before) & set(after)):
        if before[path] != after[path]:
            failures.append(f"a file the run changed: {path}")

    if dry_code != run_code:
        failures.append(f"exit codes differ: dry run {dry_code}, run {run_code}")
    expected = entries_of(trial["lines"])
    if not trial["lines"][0].endswith(("/", "\\", ":")) and trial["lines"][0] != "":
        expected = []
        if run_code != 255:
            failures.append(f"a list whose first line is no folder: exit code {run_code}, not 255")
    problems = []
    dry_entries, dry_count = parse_report(dry_report, problems, "dry run", dry_code == 255)
    run_entries, run_count = parse_report(run_report, problems, "run", run_code == 255)
    failures += problems

    # 1. The dry run's report is the run's, line for line.
    mapped = [(RUN_KIND[kind], entry) for kind, entry, paths in dry_entries if RUN_KIND[kind]]
    if mapped != [(kind, entry) for kind, entry, paths in run_entries]:
        failures.append("the dry run's lines are not the run's")
    if dry_count != run_count:
        failures.append(f"summary counts differ: dry run {dry_count}, run {run_count}")
    deleting = sum(1 for kind, entry, paths in run_entries if kind == b"Deleted")
    if run_count is not None and run_count != deleting:
        failures.append(f"the run's summary counts {run_count}, its Deleted lines are {deleting}")
    if expected and [entry for kind, entry, paths in dry_entries] != expected:
        quoted = [entry.strip(b'"') for kind, entry, paths in dry_entries]
        if quoted != expected:
            failures.append(f"the report's entries are not the list's lines:\n"
                            f"    entries {[entry for kind, entry, paths in dry_entries]}\n"
                            f"    lines   {expected}")

    # Each path the dry run names, as the real file it is, judged entry by entry: 2. every
    # deletion is one its line names, 3. nothing else, and what a line surely names is gone.
    judge = Judge(root, before, forbidden, flavour)
    prefix = trial["lines"][0].encode()
    named = []
    for index, (kind, entry, paths) in enumerate(dry_entries):
        text = expected[index] if len(expected) == len(dry_entries) else entry
        must = judge.must(prefix, text)

        def fits(path):
            folder, name = os.path.split(path)
            return judge.names(prefix, text, folder, os.fsencode(name), count=False) is None
        reals = []
        for shown in paths:
            reals.append(shown_to_real(shown, root, flavour, deleted, named + reals, fits))
        named += reals
        if kind == b"Would delete" and not reals:
            failures.append(f"{entry!r}: 'Would delete' with no file under it")
        if kind == b"File not found" and reals:
            failures.append(f"{entry!r}: 'File not found' with files under it: {reals}")
        if kind in (b"Would delete", b"File not found"):
            for missed in sorted(must - set(reals)):
                failures.append(f"{text!r} left {missed}, which it names and could delete")
        if b"*" not in text and b"?" not in text and len(reals) > 1:
            failures.append(f"{text!r}: an exact name deleted {len(reals)} files: {reals}")
        for real in reals:
            if real not in before:
                failures.append(f"{text!r}: the dry run names {real}, which was not there")
                continue
            why = forbidden[real] if real in deleted else None
            if why:
                failures.append(f"{text!r}: {real} deleted, which is {why}")
            folder, name = os.path.split(real)
            reason = judge.names(prefix, text, folder, os.fsencode(name))
            if reason:
                failures.append(f"{text!r} deleted {real}, which it does not name: {reason}")
            judge.deleted(folder, os.fsencode(name))

    # 1. The dry run's files are those the run deleted.
    for real in sorted({real for real in named if named.count(real) > 1}):
        failures.append(f"the dry run names {real} more than once")
    if sorted(set(named)) != deleted:
        failures.append("the dry run's files are not those the run deleted:\n"
                        f"    dry run {sorted(set(named))}\n    deleted {deleted}")

    if failures:
        failures.append("replay: --seed " + str(trial["seed"]) + "\n" + describe(
            trial, dry_code, dry_report, dry_errors, run_code, run_report, run_errors, deleted))
    return failures


def describe(trial, dry_code, dry_report, dry_errors, run_code, run_report, run_errors, deleted):
    kinds = {path: kind for path, kind in sorted(trial["files"].items())}
    out = ["  folder:"]
    out += [f"    {path!r}" + ("" if kind == "file" else f" ({kind})") +
            (" (read-only)" if path in trial["read_only"] else "") for path, kind in kinds.items()]
    out.append("  list (line end " + repr(trial["line_end"]) + "):")
    out += [f"    {line!r}" for line in trial["lines"]]
    for name, code, report, errors in (("dry run", dry_code, dry_report, dry_errors),
                                       ("run", run_code, run_report, run_errors)):
        out.append(f"  {name}: exit code {code}")
        out += ["    | " + line.decode("utf-8", "replace").rstrip("\r")
                for line in report.split(b"\n") if line]
        out += ["    ! " + line.decode("utf-8", "replace") for line in errors.split(b"\n") if line]
    out.append(f"  deleted: {deleted}")
    return "\n".join(out)


# ---- The driver --------------------------------------------------------------------------


def inside(options, flavour, scratch):
    """The trials, run in the sandbox."""
    wrong = reference_failures()
    if wrong:
        print("\n".join("FAIL: " + line for line in wrong))
        return 1
    if flavour.windows:
        subprocess.run(["wineserver", "-p"], env=dict(os.environ, WINEDEBUG="-all"),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seeds = [options.seed] if options.seed is not None else \
        range(options.first_seed, options.first_seed + options.trials)
    failed = ran = 0
    try:
        for seed in seeds:
            ran += 1
            failures = trial_failures(generate(seed, flavour), scratch, flavour)
            if failures:
                failed += 1
                print(f"FAIL: seed {seed}")
                for failure in failures:
                    print("  " + failure.replace("\n", "\n  "))
                if failed >= options.show:
                    print(f"(stopped after {failed} failing trials)")
                    break
    finally:
        if flavour.windows:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEDEBUG="-all"),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"## the dry run against the run on {flavour.program}: {ran} trials, "
          f"{failed} failed")
    print("deletions judged: " + ", ".join(f"{n} by {how}" for how, n in sorted(COUNTS.items())))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--trials", type=int, default=300)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--show", type=int, default=5, help="failing trials shown before stopping")
    parser.add_argument("--inside", help=argparse.SUPPRESS)
    options = parser.parse_args()
    flavour = Flavour(os.path.abspath(options.program))
    if options.inside:
        return inside(options, flavour, options.inside)

    with tempfile.TemporaryDirectory(prefix="differential-", dir="/tmp") as scratch:
        me = [sys.executable, os.path.abspath(__file__), flavour.program,
              "--inside", scratch, "--trials", str(options.trials),
              "--first-seed", str(options.first_seed), "--show", str(options.show)]
        if options.seed is not None:
            me += ["--seed", str(options.seed)]
        command = sandbox.sandboxed(me, scratch, scratch)
        if flavour.windows:
            # The Wine server runs in the sandbox too, in a server folder of its own.
            at = command.index("--die-with-parent")
            server = sandbox.wine_server_folder(sandbox.wine_prefix())
            command = command[:at] + ["--perms", "0700", "--tmpfs", server] + command[at:]
        code = subprocess.run(command, stdin=subprocess.DEVNULL).returncode
        sandbox.unprotect(scratch)
    return code


if __name__ == "__main__":
    sys.exit(main())
