#!/usr/bin/env python3
"""Writes the handheld's documented errors: every location text and every quoted text its
reference documents give, one a line, for errors_check.py to match the code against.

    location<TAB>1.1541
    text<TAB>Error opening file!
    pair<TAB>1.1541<TAB>Error opening file!
    code<TAB>1.1541<TAB>-503

A location is a quoted area number, a point and a site number ("1.1541", or "1.136;" opening
a chain); a run given by its ends ("1.805" to "1.824") gives each site of it. A text is any other quoted text that may be a message or a piece of one (it holds a
letter); a message built from pieces ("Error X!\\r\\n" + the system's text) gives each piece.
Texts keep their escapes as written (\\r\\n, \\").

A pair is a location with a text given for it in the same place: a table row's cell that
holds both, a row's location with the texts of its message columns (or, in a table that
names none, of its cells that hold no location), or a clause of a sentence (up to ";" or
the sentence's end) that quotes both. A location may get several texts this way (one per
place it is given, and every piece of a message built from pieces). A location whose
message is given only by a number, a name or a table elsewhere gets no pair from there;
one that gets no pair anywhere has none, and its messages are matched only as texts. A
table whose rows give locations alone takes the one message of the sentence before it. Only
texts that can head a message (a capital, then a small letter or a "!") are paired.

A code is given with a location by a row of an error table (columns "code" or "error code",
"message" and "location"...) whose code cell is one number; codes given in sentences, or as
"the data source's code", are not read.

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


def quoted_texts(unit):
    """The texts of unit that may be messages or pieces of one (as documented() keeps them)."""
    texts = set()
    for text in QUOTED.findall(unit) + QUOTING.findall(unit):
        if re.search(r"[A-Za-z]", text) and "\t" not in text:
            texts.add(CROSS_REFERENCE.sub("", text))
    return texts


# A text that can head a message: a capital, then a small letter somewhere or a "!" (a
# quoted name, an SQL word or a piece between a message's parts is kept as a text only).
MESSAGE_HEAD = re.compile(r"[A-Z](?=.*[a-z]|.*!)")


def message_texts(unit):
    return {text for text in quoted_texts(unit) if MESSAGE_HEAD.match(text)}


def unit_locations(unit):
    return {match.rstrip(";") for match in LOCATION.findall(unit)}


def split_outside_quotes(text, separators):
    """The pieces of text between separators (a regular expression) that stand outside
    double quotes."""
    pieces, start, inside, i = [], 0, False, 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == '"':
            inside = not inside
        elif not inside:
            match = re.compile(separators).match(text, i)
            if match:
                pieces.append(text[start:i])
                start = i = match.end()
                continue
        i += 1
    pieces.append(text[start:])
    return pieces


CLAUSE_END = r";|\.(?=\s|$)"
ROW_SEPARATOR = re.compile(r"^\|[ :|-]*-[ :|-]*$")
MESSAGE_COLUMN = re.compile(r"messag|\btext", re.I)


def cells(row):
    """The cells of a Markdown table row (an escaped "\\|" stays in its cell)."""
    return [cell.strip() for cell in re.split(r"(?<!\\)\|", row.strip())[1:-1]]


def pairs_of_row(row, header, lead=()):
    """{location: texts} of one table row; header is the table's column names or None; lead
    the message texts of the sentence that introduces a table whose rows give none."""
    pairs = {}
    row_cells = cells(row)
    message_columns = None
    if header and len(header) == len(row_cells) and any(MESSAGE_COLUMN.search(name) for name in header):
        message_columns = {i for i, name in enumerate(header) if MESSAGE_COLUMN.search(name)}
    lone, messages = set(), set()
    for index, cell in enumerate(row_cells):
        if unit_locations(cell) and message_texts(cell):
            for location, texts in pairs_of_prose(cell).items():
                pairs.setdefault(location, set()).update(texts)
        elif unit_locations(cell):
            lone.update(unit_locations(cell))
        elif message_columns is None or index in message_columns:
            messages.update(message_texts(cell))
    for location in lone:
        pairs.setdefault(location, set()).update(messages or lead)
    return {location: texts for location, texts in pairs.items() if texts}


def pairs_of_prose(text):
    """{location: texts} of the clauses of text that quote both."""
    pairs = {}
    for clause in split_outside_quotes(text, CLAUSE_END):
        locations, texts = unit_locations(clause), message_texts(clause)
        if texts:
            for location in locations:
                pairs.setdefault(location, set()).update(texts)
    return pairs


def documented_pairs(folder):
    """{location: sorted texts} given together in the Markdown files in folder."""
    pairs = {}
    for path in sorted(pathlib.Path(folder).glob("*.md")):
        lines = path.read_text(encoding="utf-8").splitlines()
        header, lead, sentence = None, (), ()
        for number, line in enumerate(lines):
            if line.lstrip().startswith("|"):
                if ROW_SEPARATOR.match(line.strip()):
                    continue
                if number + 1 < len(lines) and ROW_SEPARATOR.match(lines[number + 1].strip()):
                    header = cells(line)
                    # A table of locations alone takes the message of the sentence before it
                    # ("Commands not available: message "X", code -10." and a table of
                    # commands and locations), where that sentence gives one and no location.
                    lead = sentence if not any(MESSAGE_COLUMN.search(name) for name in header) else ()
                    continue
                found = pairs_of_row(line, header, lead)
            else:
                header = None
                if line.strip():
                    texts = message_texts(line)
                    sentence = tuple(texts) if len(texts) == 1 and not unit_locations(line) else ()
                found = pairs_of_prose(line)
            for location, texts in found.items():
                pairs.setdefault(location, set()).update(texts)
    return {location: sorted(texts) for location, texts in pairs.items()}


def codes_of_row(row, header):
    """{location: codes} of one row of an error table (a table with the columns "code" or
    "error code", "message" and a location column), where the code cell is one number."""
    names = [name.lower() for name in header or ()]
    # "error code" where a table has it; "code" alone may then be the command's number.
    code_column = names.index("error code") if "error code" in names else \
        names.index("code") if "code" in names else None
    location_columns = [i for i, name in enumerate(names) if name.startswith("location")]
    row_cells = cells(row)
    if code_column is None or "message" not in names or not location_columns or len(row_cells) != len(names) \
            or not re.fullmatch(r"-?[0-9]+", row_cells[code_column]):
        return {}
    locations = set().union(*(unit_locations(row_cells[i]) for i in location_columns))
    return {location: {int(row_cells[code_column])} for location in locations}


def documented_codes(folder):
    """{location: sorted codes} that the error tables in folder give."""
    codes = {}
    for path in sorted(pathlib.Path(folder).glob("*.md")):
        lines = path.read_text(encoding="utf-8").splitlines()
        header = None
        for number, line in enumerate(lines):
            if not line.lstrip().startswith("|"):
                header = None
                continue
            if ROW_SEPARATOR.match(line.strip()):
                continue
            if number + 1 < len(lines) and ROW_SEPARATOR.match(lines[number + 1].strip()):
                header = cells(line)
                continue
            for location, found in codes_of_row(line, header).items():
                codes.setdefault(location, set()).update(found)
    return {location: sorted(found) for location, found in codes.items()}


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
    pairs = documented_pairs(sys.argv[1])
    codes = documented_codes(sys.argv[1])
    out = sys.stdout
    out.write("# kind\ttext (made by make_documented_errors.py; do not edit by hand)\n")
    out.write("# %d of %d locations have a text given with them\n"
              % (len([location for location in locations if location in pairs]), len(locations)))
    out.write("# %d locations have a code given with them in an error table\n" % len(codes))
    for location in locations:
        out.write("location\t%s\n" % location)
    for text in texts:
        out.write("text\t%s\n" % text)
    for location in locations:
        for text in pairs.get(location, ()):
            out.write("pair\t%s\t%s\n" % (location, text))
    for location in locations:
        for code in codes.get(location, ()):
            out.write("code\t%s\t%d\n" % (location, code))
    return 0


if __name__ == "__main__":
    sys.exit(main())
