#!/usr/bin/env python3
"""Fails when code outside src/platform opens, renames or removes files itself.

Every file the program writes goes through the platform layer, where files named from
outside meet their guard (platform/OutsideFiles.h); a new direct call would pass it by.
Calls of the C library, POSIX and the C++ streams and file-system library are found with
comments and string literals left out. Calls of members or of local function pointers
named like them (`dll.open(0)`, `open(page, ...)`) and the three-argument algorithm
std::remove are no file access and pass. SQLite opening its own database is fine.

Usage: file_access_check.py SOURCE_ROOT
"""
import pathlib
import re
import sys

# Calls that reach the file system however they are spelt (no member or local call
# shares these names in our code).
ANY_SPELLING = r"fopen|freopen|fopen64|unlink|unlinkat|renameat|renameat2|rmdir|mkstemp|mkostemp|creat|truncate"
# Calls only flagged with a qualifier (`::open`, `std::rename`): a bare name is a member
# or a local of ours.
QUALIFIED = r"open|openat|rename|remove|link|symlink|mkdir"
PATTERNS = [
    re.compile(r"(?<![\w.>:])(?:std::|::)?(?:%s)\s*\(" % ANY_SPELLING),
    re.compile(r"(?:\bstd::|(?<![\w>.])::)(?:%s)\s*\(" % QUALIFIED),
    re.compile(r"\bstd::(?:i|o)?fstream\b|\bstd::filebuf\b"),
    re.compile(r"\b(?:std::filesystem|fs)::(?:remove|remove_all|rename|copy|copy_file|copy_symlink|"
               r"create_symlink|create_hard_link|resize_file|permissions)\s*\("),
]


def without_comments_and_strings(text):
    """The source with comments, string and character literals blanked (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.find("(", i + 2)
            delimiter = ")" + text[i + 2:k] + '"'
            j = text.find(delimiter, k)
            j = n if j < 0 else j + len(delimiter)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def argument_count(text, open_paren):
    """Top-level arguments of the call whose '(' is at open_paren."""
    depth, commas, i = 0, 0, open_paren
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                break
        elif c == "," and depth == 1:
            commas += 1
        i += 1
    return commas + 1


def findings(path, text):
    code = without_comments_and_strings(text)
    for pattern in PATTERNS:
        for match in pattern.finditer(code):
            word = match.group(0)
            if word.startswith("std::remove") and "(" in word:
                if argument_count(code, match.end() - 1) != 1:
                    continue  # the algorithm over a range
            line = code.count("\n", 0, match.start()) + 1
            yield "%s:%d: %s" % (path, line, word.rstrip("( "))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h", ".hpp", ".cc"):
            continue
        relative = path.relative_to(root)
        if relative.parts[:2] == ("src", "platform"):
            continue
        problems.extend(findings(relative, path.read_text(encoding="utf-8", errors="replace")))
    for problem in problems:
        print(problem)
    if problems:
        print("Files are opened, renamed or removed outside src/platform: use the platform layer "
              "(platform/FileSystem.h, or platform/OutsideFiles.h for names that come from outside).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
