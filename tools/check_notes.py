#!/usr/bin/env python3
"""Fails when a file of the repository holds a note addressed to whoever
works on the project rather than text of the project itself: a line that
hails the one working on it, a reference to the written instructions they
were handed, or an absolute path into the folders of the machine the
project was worked on.

    check_notes.py [SOURCE_DIR]

Looks at the files git tracks (every file under SOURCE_DIR, build folders
aside, when git is not at hand). The patterns are put together from pieces
so that this file does not match them itself.
"""
import os
import re
import subprocess
import sys

MARKERS = [
    ("a line hailing whoever works on the project", re.compile(r"\bto\s+the\s+" + "engi" + r"neer\b", re.I)),
    ("a reference to written instructions", re.compile(r"\b" + "bri" + r"ef(?:s|\d+(?:\.md)?)?\b", re.I)),
    ("a path of the machine the project was worked on", re.compile(r"(?<![\w.~-])/" + "wo" + r"rk/[\w.-]")),
]
SKIPPED_FOLDERS = {".git", "build", "build-sanitize", "build-fuzz", "served"}


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True).stdout
        return [os.fsdecode(p) for p in out.split(b"\0") if p]
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIPPED_FOLDERS]
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        return found


def findings(root):
    for rel in sorted(tracked_files(root)):
        path = os.path.join(root, rel)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data:
            continue  # pictures, documents, archives
        for number, line in enumerate(data.decode("utf-8", "replace").splitlines(), 1):
            for what, pattern in MARKERS:
                if pattern.search(line):
                    yield "%s:%d: %s: %s" % (rel, number, what, line.strip()[:120])


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = list(findings(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
