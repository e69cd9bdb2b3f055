#!/usr/bin/env python3
"""Writes the handheld's documented errors: every location text and every quoted text its
reference documents give, one a line, for errors_check.py to match the code against.

    location<TAB>1.1541
    text<TAB>Error opening file!

A location is a quoted area number, a point and a site number ("1.1541", or "1.136;" opening
a chain); a run given by its ends ("1.805" to "1.824") gives each site of it. A text is any other quoted text that may be a message or a piece of one (it holds a
letter); a message built from pieces ("Error X!\\r\\n" + the system's text) gives each piece.
Texts keep their escapes as written (\\r\\n, \\").

Usage: make_documented_errors.py FOLDER_OF_MARKDOWN > documented_errors.tsv
"""
import pathlib
import re
import sys

QUOTED = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A text that quotes within itself as the handheld's texts do: "" or a short name
# ("Only "NI" or "PR" can be executed before the "PP"!").
QUOTING = re.compile(r'"((?:[^"\n]|""|"[A-Z]{2,3}")+)"')
LOCATION = re.compile(r'"([1-6]\.[0-9]+;?)"')
# A run of sites given by its ends: "1.805" to "1.824".
RUN = re.compile(r'"([1-6])\.([0-9]+)" to "([1-6])\.([0-9]+)"')


# A pointer from one section of the documents to another, by its number: no message holds
# one, so it is left out of the texts kept.
CROSS_REFERENCE = re.compile(r" ?\(Part [0-9.]+\)|Part [0-9.]+[0-9], |,? Part [0-9.]+[0-9]")


def documented(folder):
    """(sorted locations, sorted texts) of the Markdown files in folder."""
    locations, texts = set(), set()
    for path in sorted(pathlib.Path(folder).glob("*.md")):
        document = path.read_text(encoding="utf-8")
        # Locations first on their own: a quoted backslash ("\") may pair the quotes
        # of the texts around it wrongly, never a location's.
        locations.update(match.rstrip(";") for match in LOCATION.findall(document))
        for area, first, last_area, last in RUN.findall(document):
            if area == last_area and int(first) < int(last) <= int(first) + 100:
                locations.update("%s.%d" % (area, site) for site in range(int(first), int(last) + 1))
        for text in QUOTED.findall(document) + QUOTING.findall(document):
            if re.search(r"[A-Za-z]", text) and "\t" not in text:
                texts.add(CROSS_REFERENCE.sub("", text))
    key = lambda location: tuple(int(part) for part in location.split("."))
    return sorted(locations, key=key), sorted(texts)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    locations, texts = documented(sys.argv[1])
    out = sys.stdout
    out.write("# kind\ttext (made by make_documented_errors.py; do not edit by hand)\n")
    for location in locations:
        out.write("location\t%s\n" % location)
    for text in texts:
        out.write("text\t%s\n" % text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
