#!/usr/bin/env python3
"""Fails on an error the code records that the handheld does not document and no deliberate
difference names.

The code records a failure as a code, a message and a location text: an area, a point and
a site number ("1.1541"; a chain opens with the caller's site and ";"). This check reads the
program's code under src (comments left out) for

- every location text: a whole literal "N.NNN" or "N.NNN;" with N from 1 to 6;
- every message text: a literal that reads as the handheld's messages do (a capital, a
  space, and "!" at its end, or followed by "\\r\\n" and more, or by ": " or a space that
  joins the next piece), and, in a statement that holds a location, calls one of the
  RECORDING functions or closes a message with a piece such as "!" or ")!", any other
  literal that reads as a sentence (a capital, a small letter, a space) or as a piece of one
  (it opens with a space or a line break and holds a letter);
- every other literal, wherever it stands, that reads as a whole sentence ending in "."
  (a capital, a small letter, a space, "." at its end): a text the program shows or keeps
  that is made as a constant and recorded elsewhere is read where it is written. The host's
  own texts are left out: the diagnostics the program writes for the person running it
  (DIAGNOSTICS) and the system's error texts (SYSTEM_TEXTS).

and matches them against the handheld's documented errors (documented_errors.tsv, made by
make_documented_errors.py): a location must be one it gives, a message one of its texts or
a piece of one (printf fields such as %d stand for the pieces between). What the handheld
does not document passes only where the code marks it as a deliberate difference:

- a marker "// differs: key" on its line or in the lines above it up to the nearest blank
  line (the comment, declaration or table it belongs to), with the key listed in the
  list of differences, docs/differences.md (differences_check.py holds the markers and the
  list one to one); or
- the list of differences quotes it within one line (the bounds of this build, such as the
  caps on texts and nesting, are named there once rather than at each of their uses).

An error is its location and its message together: where a call or a table row of the
code (the innermost parentheses or braces around a location literal that hold a message
literal) gives both, the message must also be one the handheld gives for that location (a
"pair" of documented_errors.tsv) or a piece of one; a documented location and a documented
message that the handheld gives for other failures do not make a documented error (see
pairs_in for how a group with several locations pairs). A location the documents give no
message with is matched only as above, and a piece that continues a message (" and ...",
"\r\n...") only as a text. Such a pair passes where it is marked as above (at its location
or its message) or where one line of the list of differences quotes both. The same holds for the
code written just before the message (Fail(args, -503, u"...", u"1.1541")) where the
documents' error tables give the location's code.

Locations built from a number at run time ("1." + number) cannot be read here; each such
builder is one of BUILT_LOCATIONS below with the sites it builds, and a new one fails.

Usage: errors_check.py SOURCE_ROOT [DOCUMENTED_ERRORS]
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import differences_check  # noqa: E402

CODE_FOLDERS = ("src",)  # the program's own; the tools record no errors
CODE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")
DOCUMENTED = pathlib.Path(__file__).resolve().parent / "documented_errors.tsv"

LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
LOCATION = re.compile(r"[1-6]\.[0-9]+;?")
BUILDER = re.compile(r'(?:u8|u|U|L)?"[1-6]\."\s*\+')
MESSAGE = re.compile(r"[A-Z].* .*!(?:\\r\\n.*|\\n.*|: ?| )?")
SENTENCE = re.compile(r"[A-Z][a-z'].* .*\.(?:\\r\\n)?")
JOINS = re.compile(r'^(?:\\r\\n|\\n|[\s:,.()"])+|(?:\\r\\n|\\n|[\s:,.()"])+$')
CLOSING = re.compile(r"[^A-Za-z]*!(?:\\r\\n)?")  # the end of a message built from pieces: "!", ")!"
FRAGMENT = re.compile(r"(?=.*[A-Za-z])(?:\s|\\r\\n).*|[A-Z][a-z'].*\s.*")
# A piece that continues a message (it opens with a space or a line break): in a pair it
# is matched as a text only, as the documents often give a location with a message's head.
PIECE = re.compile(r"\s|\\r|\\n")
PRINTF_FIELD = re.compile(r"%[-+ #0-9.]*(?:l|ll|h|z)?[dsuxXcfgS]")
MARKER = differences_check.MARKER
# Calls that record a failure's message (the command's error record, a print job's error,
# a lower layer's failure handed up).
RECORDING = re.compile(r"\b(?:SetError|Fail|ReportFailure|AddError|SetFailure|SetCodeError|SetVendorError|"
                       r"ReceiveRefuse|Refuse[A-Za-z]*)\s*\(")

# Calls that write a diagnostic for the person running the program (standard error, the
# host's log), not a text of the device's: a sentence in their statement is no message.
DIAGNOSTICS = re.compile(r"\b(?:Note|Warn|LogDiagnostic|fprintf|perror)\s*\(")
# Files that hold the system's own error texts (what the handheld's system answers for an
# error number), which no document of the handheld quotes.
SYSTEM_TEXTS = {"src/platform/LastError.cpp"}

# Builders of location texts from numbers, by file: the sites they build are documented
# (each a site of one command's failures, counted as the handheld counts them).
BUILT_LOCATIONS = {
    "src/voice/VoiceEngine.cpp": "5.N: the voice engine's missing-part sites",
    "src/companion/CompanionChannel.cpp": "6.N: the companion channel's sites",
    "src/devices/rfid/serial/SerialReaderCommands.cpp": "1.N: the serial readers' answer sites",
    "src/commands/system/ExternalLibraryCommands.cpp": "1.805-1.825: the library call's sites",
}


def read_documented(path):
    """(locations, texts, {location: texts given with it}, {location: codes given with it})
    of the documented errors file."""
    locations, texts, pairs, codes = set(), [], {}, {}
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("#") or "\t" not in line:
            continue
        kind, text = line.split("\t", 1)
        if kind == "location":
            locations.add(text)
        elif kind == "text":
            texts.append(normal(text))
        elif kind == "pair" and "\t" in text:
            location, message = text.split("\t", 1)
            pairs.setdefault(location, []).append(normal(message))
        elif kind == "code" and "\t" in text:
            location, number = text.split("\t", 1)
            codes.setdefault(location, set()).add(int(number))
    return locations, texts, pairs, codes


def normal(text):
    """A literal's or a quoted text's characters, escapes of characters decoded; the line
    escapes stay as written, as the handheld's texts write them."""
    text = re.sub(r"\\u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)
    return text.replace('\\"', '"').replace("\\'", "'").replace("\\\\", "\\")


def strip_comments(text):
    """The text with comments blanked (line breaks and literals kept, so lines and columns
    stay where they were)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or (c == "'" and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"))):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def statements(code):
    """(start, end) of each statement of code: the spans between ";", "{" and "}" outside
    literals, a table's braces included in its statement."""
    spans, start, depth = [], 0, 0
    for match in re.finditer(r'"(?:[^"\\\n]|\\.)*"|[;{}]', code):
        token = match.group(0)
        if token == ";" and depth <= 0:
            spans.append((start, match.end()))
            start, depth = match.end(), 0
        elif token == "{":
            # A brace after "=" or "," or "(" or "return" opens a table, an argument or a
            # value: same statement.
            preceding = code[:match.start()].rstrip()
            before = preceding[-1:]
            returned = preceding.endswith("return") and not re.match(r"\w", preceding[-7:-6])
            if before in ("=", ",", "(", "{") or depth > 0 or returned:
                depth += 1
            else:
                spans.append((start, match.end()))
                start = match.end()
        elif token == "}":
            if depth > 0:
                depth -= 1
            else:
                spans.append((start, match.end()))
                start = match.end()
    spans.append((start, len(code)))
    return spans


def groups(code, start, end):
    """(open, close) of the parentheses, braces and brackets of code[start:end], outside
    literals."""
    found, stack = [], []
    for match in re.finditer(r'"(?:[^"\\\n]|\\.)*"|[(){}\[\]]', code[start:end]):
        token = match.group(0)
        if token in "({[":
            stack.append(start + match.start())
        elif token in ")}]" and stack:
            found.append((stack.pop(), start + match.end()))
    return found


def recorded(root):
    """[(place, kind, text, marked keys)] of the locations and messages in the code; a pair
    (kind "pair") has (location, message) as its text."""
    found = []
    for folder in CODE_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in CODE_SUFFIXES or not path.is_file():
                continue
            name = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            found.extend(recorded_in(name, text))
    return found


def recorded_in(name, text):
    lines = text.splitlines()
    code = strip_comments(text)

    def line_of(offset):
        return code.count("\n", 0, offset) + 1

    def keys_above(number):
        """The marker keys on line number or above it up to the nearest blank line."""
        keys, index = [], number - 1
        while 0 <= index < len(lines):
            keys.extend(MARKER.findall(lines[index]))
            index -= 1
            if index < 0 or not lines[index].strip():
                break
        return keys

    found = []
    constants = {}
    for match in NAMED_LITERAL.finditer(code):
        value = match.group(2)
        if (MESSAGE.fullmatch(value) or SENTENCE.fullmatch(value) or FRAGMENT.fullmatch(value)) \
                and not PIECE.match(value):
            constants[match.group(1)] = (value, match.start())
    for match in BUILDER.finditer(code):
        if name not in BUILT_LOCATIONS:
            number = line_of(match.start())
            found.append(("%s:%d" % (name, number), "builder", match.group(0), keys_above(number)))
    assigned = None  # the message literals of the statement before, where it assigned only them
    for start, end in statements(code):
        literals = list(LITERAL.finditer(code, start, end))
        has_location = any(LOCATION.fullmatch(m.group(1)) for m in literals) or \
            (literals and RECORDING.search(code, start, end) is not None) or \
            any(CLOSING.fullmatch(m.group(1)) for m in literals)
        diagnostic = name in SYSTEM_TEXTS or (literals and DIAGNOSTICS.search(code, start, end) is not None)
        locations, messages = [], []
        for match in literals:
            value = match.group(1)
            number = line_of(match.start())
            place = "%s:%d" % (name, number)
            if LOCATION.fullmatch(value):
                found.append((place, "location", value.rstrip(";"), keys_above(number)))
                locations.append(match)
            elif MESSAGE.fullmatch(value) or (has_location and FRAGMENT.fullmatch(value)) or \
                    (not diagnostic and SENTENCE.fullmatch(value)):
                found.append((place, "message", normal(value), keys_above(number)))
                if not PIECE.match(value):
                    messages.append(match)
        if locations:
            messages += named_messages(code, start, end, constants)
        if locations and messages:
            found.extend(pairs_in(code, start, end, locations, messages, name, line_of, keys_above))
        # A failure chosen by assignments, the message and then its location:
        #     message = u"Invalid speech language!";
        #     location = u"1.1198";
        if ASSIGNMENT.fullmatch(code, start, end) and len(locations) == 1 and not messages and assigned:
            number = line_of(locations[0].start())
            for message in assigned:
                found.append(("%s:%d" % (name, number), "pair", (locations[0].group(1).rstrip(";"),
                              normal(message.group(1))), keys_above(number) + keys_above(line_of(message.start()))))
        assigned = messages if ASSIGNMENT.fullmatch(code, start, end) and messages and not locations else None
    return found


# One assignment of a literal or of pieces joined by "+": name = u"..." + text;
ASSIGNMENT = re.compile(r'\s*[A-Za-z_][A-Za-z_0-9.>-]*\s*=\s*[^;{}=]*;')


# A named constant whose value is one literal (constexpr auto kNotOpen = u"File not open!";):
# where its name stands in a failure's call it pairs as its literal does.
NAMED_LITERAL = re.compile(r'\b(k[A-Z][A-Za-z0-9_]*)\s*(?:\[\s*\])?\s*(?:=\s*|\{\s*)'
                           r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"\s*[;}]')


class NamedLiteral:
    """A use of a named constant, read as its literal (a marker at its definition counts)."""

    def __init__(self, match, value, defined_at):
        self._match, self._value, self.defined_at = match, value, defined_at

    def start(self):
        return self._match.start()

    def end(self):
        return self._match.end()

    def group(self, index):
        return self._match.group(0) if index == 0 else self._value


def named_messages(code, start, end, constants):
    """The uses in code[start:end] of constants (name: value) that hold a message."""
    if not constants:
        return []
    names = re.compile(r"\b(?:%s)\b" % "|".join(map(re.escape, constants)))
    return [NamedLiteral(match, *constants[match.group(0)]) for match in names.finditer(code, start, end)
            if not re.match(r"\s*(?:\[\s*\])?\s*[={]", code[match.end():match.end() + 8])]


# The code written just before a failure's message: Fail(args, -503, u"...", u"1.1541").
CODE_BEFORE = re.compile(r"(?<![\w.])(-?[0-9]+)\s*,\s*(?:[A-Za-z_][A-Za-z_0-9:]*\()?$")


# What joins the arms of a choice (c ? u"A" : u"B", c ? CString(u"A") : u"B" + n,
# c ? u"A" : d ? u"B" : u"C").
CHOICE = re.compile(r"[\s)]*:\s*(?:[^,;(){}\"?:]*\?\s*)?(?:[A-Za-z_][A-Za-z_0-9:]*\()?")


def pairs_in(code, start, end, locations, messages, name, line_of, keys_above):
    """The pairs of one statement. A location literal pairs with the message literals of the
    innermost group around it that holds any (a call's arguments, a table's row), else of
    its statement (the braces of "Texts kTexts{...}" are the statement's own). A choice
    of locations (c ? "1.1" : "1.2") is one place; with a choice of as many messages its
    arms pair in order. A group that holds several places pairs only when it reads as rows
    of messages each followed by its place (m1, "1.1", m2, "1.2"); a group that holds
    locations and messages in other orders (a record of several failures' parts) gives
    no pair, as its parts cannot be told apart here."""
    found = []
    spans = sorted(groups(code, start, end), key=lambda span: span[1] - span[0])
    inside = lambda span, m: span[0] < m.start() and m.end() <= span[1]
    joined = lambda a, b: CHOICE.fullmatch(code, a.end(), b.start()) is not None
    done = set()
    for location in locations:
        unit = next((span for span in spans if inside(span, location) and any(inside(span, m) for m in messages)),
                    (start - 1, end))
        if unit in done:
            continue
        done.add(unit)
        # The unit's places (choices of locations) and the runs of messages before each.
        order = sorted([m for m in locations + messages if inside(unit, m)], key=lambda m: m.start())
        if len({m.start() for m in order}) < len(order):
            continue
        places, runs, run = [], [], []
        for index, m in enumerate(order):
            previous = order[index - 1] if index > 0 else None
            if m in locations:
                if previous is not None and previous in locations and places and joined(previous, m):
                    places[-1].append(m)
                else:
                    places.append([m])
                    runs.append(run)
                    run = []
            else:
                run.append(m)
        if len(places) == 1:
            runs = [runs[0] + run]
        elif run or not all(runs):
            continue
        for place, messages_before in zip(places, runs):
            arms = [messages_before[0]]
            for m in messages_before[1:]:
                if joined(arms[-1], m):
                    arms.append(m)
                else:
                    break
            for index, literal in enumerate(place):
                number = line_of(literal.start())
                chosen = [arms[index]] if len(place) > 1 and len(arms) == len(place) else messages_before
                codes = set()
                for message in chosen:
                    keys = keys_above(number) + keys_above(line_of(message.start()))
                    if isinstance(message, NamedLiteral):
                        keys += keys_above(line_of(message.defined_at))
                    found.append(("%s:%d" % (name, number), "pair",
                                  (literal.group(1).rstrip(";"), normal(message.group(1))), keys))
                    code_before = CODE_BEFORE.search(code, max(0, message.start() - 60), message.start())
                    if code_before and int(code_before.group(1)) not in codes:
                        codes.add(int(code_before.group(1)))
                        found.append(("%s:%d" % (name, number), "code",
                                      (literal.group(1).rstrip(";"), int(code_before.group(1))), keys))
    return found


def message_documented(message, texts):
    pieces = [JOINS.sub("", piece) for piece in PRINTF_FIELD.split(message)]
    return all(not piece or any(piece in text for text in texts) for piece in pieces)


def pair_documented(location, message, pairs):
    """Whether message is given for location; a location the documents give no text with
    passes."""
    if location not in pairs:
        return True
    texts = pairs[location]
    pieces = [JOINS.sub("", piece) for piece in PRINTF_FIELD.split(message)]
    return all(not re.search(r"[A-Za-z]", piece) or any(piece in text for text in texts) for piece in pieces)


def check(root, documented_path=DOCUMENTED):
    """The problems of the tree under root, one text each."""
    root = pathlib.Path(root)
    locations, texts, pairs, codes = read_documented(documented_path)
    listed = (root / differences_check.LIST).read_text(encoding="utf-8")
    keys, _ = differences_check.listed_keys(listed)
    named = listed_quotes(listed)
    named_by_line = listed_quotes_by_line(listed)
    problems = []
    for place, kind, value, marked in recorded(root):
        if any(key in keys for key in marked):
            continue
        if kind == "code":
            location, number = value
            if location in codes and number not in codes[location] and \
                    not any(location in quotes and str(number) in " ".join(quotes) for quotes in named_by_line):
                problems.append("%s: the code %d is not one the handheld gives at \"%s\" (%s) and no marked "
                                "difference names it" % (place, number, location,
                                                         ", ".join(map(str, sorted(codes[location])))))
            continue
        if kind == "pair":
            location, message = value
            piece = JOINS.sub("", message)
            if not pair_documented(location, message, pairs) and \
                    not any(location in quotes and any(piece in quote for quote in quotes) for quotes in named_by_line):
                problems.append("%s: the message \"%s\" is not one the handheld gives at \"%s\" and no marked "
                                "difference names the pair"
                                % (place, message if len(message) < 90 else message[:87] + "...", location))
            continue
        if kind == "builder":
            problems.append("%s: a location built from a number (%s): name the sites it builds in "
                            "BUILT_LOCATIONS of errors_check.py" % (place, value))
        elif kind == "location" and value not in locations and value not in named:
            problems.append("%s: the location \"%s\" is not documented and no marked difference names it"
                            % (place, value))
        elif kind == "message" and not message_documented(value, texts) \
                and not any(JOINS.sub("", value) in quote for quote in named):
            problems.append("%s: the message \"%s\" is not documented and no marked difference names it"
                            % (place, value if len(value) < 90 else value[:87] + "..."))
    return problems


def listed_quotes(listed):
    """The texts in double quotes on the lines of the list of differences."""
    return set().union(*listed_quotes_by_line(listed))


def listed_quotes_by_line(listed):
    """[the texts in double quotes of one line] of the list of differences."""
    lines = listed.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip() == differences_check.HEADING)
    except StopIteration:
        return []
    quotes = []
    for line in lines[start + 1:]:
        if line.startswith("## ") or line.startswith(differences_check.KEPT):
            break
        quotes.append({normal(text) for text in LITERAL.findall(line)})
    return quotes


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    problems = check(root, sys.argv[2] if len(sys.argv) > 2 else DOCUMENTED)
    for problem in problems:
        print(problem)
    if problems:
        print("%d error texts, or texts and codes at their locations, the handheld does not give. Where the "
              "code records one on purpose, mark it "
              "\"// differs: key\" on its line or its paragraph and give the key its line in the list "
              "\"%s\" of %s; otherwise record what the handheld records."
              % (len(problems), differences_check.HEADING[2:], differences_check.LIST))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
