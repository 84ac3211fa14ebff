#!/usr/bin/env python3
"""Counts the mutable variables at namespace scope in the production code.

  python3 scripts/count-globals.py [--statics] [--list]

Universal Ctags lists every variable definition (`ctags -x --c++-kinds=v`)
in the C++ files of the production folders; a definition whose declaration
says `const` or `constexpr` is left out (its statement is read from its
start, so a constant declared over several lines counts as one).  With
--statics the function-local statics are counted too (ctags' local
variables whose statement says `static`).  --list prints each one as
`folder file:line name`.  The figure printed last is the count.
"""
import os
import re
import subprocess
import sys

FOLDERS = ["platform", "core", "pager", "map", "ui", "app", "resident", "tools"]
CONSTANT = re.compile(r"\b(const|constexpr)\b")
STATIC = re.compile(r"\bstatic\b")


def statement(lines, index):
    """The statement that holds line `index` (0-based), from its start."""
    start = index
    while start > 0:
        previous = lines[start - 1].strip()
        if (not previous or previous.endswith((";", "{", "}", ":"))
                or previous.startswith(("#", "//"))):
            break
        start -= 1
    return " ".join(line.strip() for line in lines[start:index + 1])


def tags(root, kinds):
    files = []
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            files += [os.path.join(base, n) for n in names if n.endswith((".cpp", ".h"))]
    out = subprocess.run(["ctags", "-x", "--language-force=c++", "--c++-kinds=" + kinds,
                          "-o", "-"] + sorted(files),
                         check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split(None, 4)
        if len(fields) >= 4:
            yield fields[0], int(fields[2]), fields[3]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    listing = "--list" in sys.argv
    found = []
    cache = {}
    for kinds, want_static in [("v", False)] + ([("l", True)] if "--statics" in sys.argv else []):
        for name, line, path in tags(root, kinds):
            if path not in cache:
                with open(path, encoding="utf-8", errors="replace") as f:
                    cache[path] = f.read().splitlines()
            text = statement(cache[path], line - 1)
            if CONSTANT.search(text.split("=")[0]):
                continue
            if want_static and not STATIC.search(text):
                continue
            found.append((os.path.relpath(path, root), line, name))
    if listing:
        for path, line, name in sorted(found):
            print(f"{path.split('/')[0]:9} {path}:{line} {name}")
    by_folder = {}
    for path, _, _ in found:
        by_folder[path.split("/")[0]] = by_folder.get(path.split("/")[0], 0) + 1
    print(" ".join(f"{k} {by_folder[k]}" for k in FOLDERS if k in by_folder))
    print(len(found))


if __name__ == "__main__":
    main()
