#!/usr/bin/env python3
"""Fails when the list of deliberate differences and the code's markers part.

Each deliberate difference from the handheld is one line of the list in docs/differences.md,
"Where this build differs from the handheld on purpose", opened by its key in brackets:

    - [short-key] What this build does instead, and why.

and the code that makes it carries the marker comment

    // differs: short-key

where it differs (a difference made in several places may carry it in each). A key of the
list that no code carries, a marker whose key the list lacks, a line of the list without
a key and a key listed twice all fail, so the list stays complete as the code changes.
The list ends at "Kept as the handheld has them": those lines are no differences.

Usage: differences_check.py SOURCE_ROOT
"""
import pathlib
import re
import sys

LIST = "docs/differences.md"
HEADING = "# Where this build differs from the handheld on purpose"
KEPT = "Kept as the handheld has them"
CODE_FOLDERS = ("src", "tools")
CODE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")
MARKER = re.compile(r"//\s*differs:\s*(\S+)")
KEY = re.compile(r"^- \[([a-z0-9]+(?:-[a-z0-9]+)*)\] ")


def listed_keys(text):
    """({key: line number}, problems) of the list in the text of LIST."""
    lines = text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip() == HEADING)
    except StopIteration:
        return {}, ["%s: the heading %r is missing" % (LIST, HEADING)]
    keys, problems = {}, []
    for number in range(start + 1, len(lines)):
        line = lines[number]
        if line.startswith("## ") or line.startswith(KEPT):
            break
        if not line.startswith("- "):
            continue
        match = KEY.match(line)
        if not match:
            problems.append("%s:%d: a difference without its key: %s" % (LIST, number + 1, line[:60]))
        elif match.group(1) in keys:
            problems.append("%s:%d: the key %s is listed twice (also line %d)"
                            % (LIST, number + 1, match.group(1), keys[match.group(1)]))
        else:
            keys[match.group(1)] = number + 1
    return keys, problems


def marked_keys(root):
    """{key: [place, ...]} of the markers in the code."""
    marked = {}
    for folder in CODE_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in CODE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in MARKER.finditer(text):
                place = "%s:%d" % (path.relative_to(root).as_posix(), text.count("\n", 0, match.start()) + 1)
                marked.setdefault(match.group(1), []).append(place)
    return marked


def check(root):
    """The problems of the tree under root, one text each."""
    root = pathlib.Path(root)
    keys, problems = listed_keys((root / LIST).read_text(encoding="utf-8"))
    marked = marked_keys(root)
    for key, line in sorted(keys.items(), key=lambda item: item[1]):
        if key not in marked:
            problems.append("%s:%d: no code carries the marker \"// differs: %s\"" % (LIST, line, key))
    for key, places in sorted(marked.items()):
        if key not in keys:
            problems.extend("%s: the marker %s has no line in %s" % (place, key, LIST) for place in places)
    return problems


def main():
    problems = check(sys.argv[1] if len(sys.argv) > 1 else ".")
    for problem in problems:
        print(problem)
    if problems:
        print("Each deliberate difference is one line \"- [key] ...\" of the list \"%s\" in %s and a "
              "marker \"// differs: key\" at the code that makes it." % (HEADING[2:], LIST))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
