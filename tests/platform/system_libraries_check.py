#!/usr/bin/env python3
"""Every host library the program binds at its first use opens by the file name the code
gives, and has every function the code binds. A misspelt name or a library file name
that does not exist would not fail the build: the table would stay empty and the
commands that use the library would fail as on a device without it. This check opens
each library as the program does and looks up each name.

Reads the tables where they are written: the function lists of platform/SystemLibrary.h
(`#define QCLIENT_..._FUNCTIONS(F) F(name) ...`) with the library each is bound from
(`QCLIENT_SYSTEM_LIBRARY(Table, Accessor, "file", LIST)` or
`BoundSystemLibrary<Table>("file", ... LIST(...))`), and the tables written out by hand
(`OpenSystemLibrary("file")` and `BindSystemFunction(handle, "name", ...)` in one file).
"""
import ctypes
import pathlib
import re
import sys

LIST = re.compile(r"#define (QCLIENT_\w+_FUNCTIONS)\(F\)((?:[^\n]*\\\n)*[^\n]*)")
NAME = re.compile(r"\bF\((\w+)\)")
BOUND_BY_MACRO = re.compile(r'QCLIENT_SYSTEM_LIBRARY\(\s*\w+,\s*\w+,\s*"([^"]+)",\s*(\w+)\s*\)')
BOUND_BY_TEMPLATE = re.compile(r'BoundSystemLibrary<\w+>\(\s*"([^"]+)"[^;]*?\b(QCLIENT_\w+_FUNCTIONS)\(')
OPENED = re.compile(r'OpenSystemLibrary\("([^"]+)"\)')
BOUND_BY_HAND = re.compile(r'BindSystemFunction\(\s*handle,\s*"(\w+)"')


def tables(root):
    """(where, library file, names) of every table under src."""
    lists, uses, found = {}, [], []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        # Comments show the forms by example; only code counts.
        text = re.sub(r"//[^\n]*", "", path.read_text(encoding="utf-8", errors="replace"))
        where = str(path.relative_to(root))
        for match in LIST.finditer(text):
            lists[match.group(1)] = NAME.findall(match.group(2))
        for pattern in (BOUND_BY_MACRO, BOUND_BY_TEMPLATE):
            uses += [(where, match.group(1), match.group(2)) for match in pattern.finditer(text)]
        opened = OPENED.findall(text)
        if len(opened) == 1 and BOUND_BY_HAND.search(text):
            found.append((where, opened[0], BOUND_BY_HAND.findall(text)))
    for where, library, name in uses:
        found.append((where, library, lists.get(name, [])))
    return found


def problems(root):
    found = tables(root)
    if not found:
        return ["no table of a library bound at its first use was found under src"]
    result = []
    for where, library, names in found:
        if not names:
            result.append("%s: the table of %s names no function" % (where, library))
            continue
        try:
            handle = ctypes.CDLL(library)
        except OSError as error:
            result.append("%s: %s does not open: %s" % (where, library, error))
            continue
        missing = [name for name in names if not hasattr(handle, name)]
        if missing:
            result.append("%s: %s has no %s" % (where, library, ", ".join(missing)))
    return result


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = problems(root)
    for line in found:
        print(line)
    if found:
        print("A library bound at its first use would stay unbound: fix its file name or its list of functions.")
        return 1
    print("%d tables of libraries bound at their first use: every library opens, every function is there."
          % len(tables(root)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
