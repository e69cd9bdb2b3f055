#!/usr/bin/env python3
"""Seed corpus of the text targets, taken from the unit tests' own inputs: stored
expressions and function calls of tests/expressions, SQL texts, action parameters,
date and number patterns, JSON and XML texts. The binary targets' seeds come from our
writers (MakeSeeds.cpp). Run from anywhere; writes corpus/<target>/seed-N files.

The layout follows FuzzedDataProvider: texts taken with ConsumeRandomLengthString come
first, each ended by a backslash and one more byte; numbers and flags are taken from
the end (the first one consumed is the last byte); the rest is the body."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)


def text(s):
    b = s.encode("utf-8") if isinstance(s, str) else s
    return b.replace(b"\\", b"\\\\") + b"\\\n"


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith("seed-"):
            os.remove(os.path.join(folder, name))
    for index, seed in enumerate(seeds):
        with open(os.path.join(folder, "seed-%03d" % index), "wb") as f:
            f.write(seed)


def unescape(literal):
    return literal.encode("latin-1", "backslashreplace").decode("unicode_escape")


def test_sources(folder):
    for name in sorted(os.listdir(os.path.join(TESTS, folder))):
        if name.endswith(".cpp"):
            with open(os.path.join(TESTS, folder, name), encoding="utf-8") as f:
                yield f.read()


def stored(s):
    return s.replace("¤", "\x11")


# Stored expressions and function calls of the expression tests.
expressions = []
for source in test_sources("expressions"):
    for m in re.finditer(r'Stored\(u"((?:[^"\\]|\\.)*)"\)', source):
        expressions.append(stored(unescape(m.group(1))))
    for m in re.finditer(r'\{u"([A-Z0-9_]+\()", \{((?:u"(?:[^"\\]|\\.)*"(?:, )?)*)\}', source):
        args = [unescape(a) for a in re.findall(r'u"((?:[^"\\]|\\.)*)"', m.group(2))]
        expressions.append(m.group(1) + "\x11201".join('"' + a + '"' for a in args) + ")")
expressions += ["VAR(1)", "LVAR(1)", "TVAR(1)", "CTRL(1)", "NAME", "RECORDCOUNT",
                'LOOKUP(TBL(CLI)\x11201COL(NAME)\x11201=\x11201VAR(1))', "MLTEXT(12)",
                'VAR(2)\x11301>\x1130139\x11401AND\x11401CTRL(1)\x11301=\x1130112']
seen = set()
unique = []
for e in expressions:
    if e not in seen:
        seen.add(e)
        unique.append(e)
write("expressions", [bytes([i % 4]) + e.encode("utf-8") for i, e in enumerate(unique)])

# SQL texts with references.
sqls = []
for source in test_sources("expressions"):
    for m in re.finditer(r'u"((?:Select|SELECT|Insert|INSERT|Update|UPDATE|Delete|DELETE)(?:[^"\\]|\\.)*)"', source):
        sqls.append(unescape(m.group(1)))
sqls += ["Select * From CLI Where NAME = VAR(1)", "Select FIELD(CLI,NAME) From CLI",
         "Update CLI Set AGE = VAR(2), CITY = LVAR(1) Where NAME = 'x'", "VAR(4)",
         "Select * From CLI Where NAME In (VAR(4), CTRL(2), TVAR(1))", "Select 'it''s' || \"q\"\"\" From CLI"]
write("sql_references", [text("O'Brien") + text("P_") + s.encode("utf-8") + bytes([i % 8]) for i, s in enumerate(dict.fromkeys(sqls))])

# Action parameters: fields separated by U+0002, quoted texts and groups.
parameters = ["1\x02abc\x02\x02VAR(1)", "'a b' c FIELD(T, C) d", "x\x11201y\x11201z", "a|b|c|", "<13><10>text<0>",
              "\x11\r\n\x11a\x11101+\x11101b"]
write("parameters", [text("|") + text("FIELD(") + text(")") + p.encode("utf-8") + bytes([0, i % 3])
                     for i, p in enumerate(parameters)])

# Date and number patterns of the foundation tests.
patterns = []
for source in test_sources("foundation"):
    for m in re.finditer(r'(?:Format(?:Date|Time|DateTime)|Parse(?:Date|Time|DateTime)ByPattern|IsValid(?:Date|Time|DateTime))\(u"((?:[^"\\]|\\.)*)", u"((?:[^"\\]|\\.)*)"\)', source):
        patterns.append((unescape(m.group(1)), unescape(m.group(2))))
patterns += [("20240229", "DD/MM/YYYY"), ("235959123", "HH:MI:SS.CCC AM/PM"), ("1.50", "")]
seeds = []
for i, (value, pattern) in enumerate(dict.fromkeys(patterns)):
    seeds.append(text(pattern) + value.encode("utf-8") + struct.pack("<d", 2.675 * (i + 1)) + bytes([2, 4, 15]))
write("patterns", seeds)

# JSON texts of the data loops.
jsons = ['[1, "two", {"a": {"b": [3]}}, true, null, 2.5e3]', '[]', 'null', '{"a": 1}', '["\\u00e9\\n\\"x\\""]',
         '[{"NAME": "O\'Brien", "AGE": 40}, {"NAME": "Ana", "AGE": 31}]', '[1, 2', '"text"']
for source in test_sources("foundation"):
    for m in re.finditer(r'json_loads\("((?:[^"\\]|\\.)*)"', source):
        jsons.append(unescape(m.group(1)))
write("json", [text("NAME") + j.encode("utf-8") + bytes([i % 9]) for i, j in enumerate(dict.fromkeys(jsons))])

# Numbers as values bring them: plain and signed, with points and exponents, texts that
# try to end their literal, and digit runs far longer than any number (40,000 digits, and
# a number of three such runs).
digits = "7" * 40000
numbers = ["12", " -3.25 ", ".5", "-.5", "1e5", "2.", "", ".", "1e", "0x10", "1),('N',2", "0 Or 1=1",
           "\u0661\u0662", digits, "-" + digits + "." + digits + "e+" + digits, digits + "x", "." + digits]
write("number_literal", [n.encode("utf-8") for n in numbers])

# XML texts of the foundation tests.
xmls = []
for source in test_sources("foundation"):
    for m in re.finditer(r'"(<\?xml(?:[^"\\]|\\.)*)"', source):
        xmls.append(unescape(m.group(1)))
    for m in re.finditer(r'"(<[A-Za-z](?:[^"\\]|\\.){4,})"', source):
        xmls.append(unescape(m.group(1)))
xmls += ['<?xml version="1.0"?><a x="1" y=\'&amp;\'><b>t&#65;</b><!-- c --><![CDATA[<z>]]><q:c/></a>']
write("xml", [text("b") + x.encode("utf-8") for x in list(dict.fromkeys(xmls))[:40]])

# GS1 element data of the symbols tests, with requests, one element to build, the
# separator (second byte from the end, code - 1) and the decimals (last byte, value + 3).
gs1 = ["01095011015300083103001234", "3100001234", "10ABC\x1d21XYZ", "\x1d\x1d10ABC\x1d\x1d\x1d21XYZ\x1d",
       "10ABCDEFGHIJKLMNOPQRST17261231", "39221234567\x1d10B17", "7030ABC", "0512345", "010950110153",
       "8200http://x\x1d70032612312359", "3929AB", "3109123456", "]C10109501101530008", "10ABC#21XYZ"]
elements = [("310Y", "1.5", 3), ("01", "12345", 0), ("10", "ABC", 0), ("392y", "12.5", 2), ("703Y", "12", 1),
            ("8200", "http://example.com/x", 0), ("310Y", "1.5", 12)]
seeds = []
for i, data in enumerate(gs1):
    ai, value, decimals = elements[i % len(elements)]
    separator = 35 if "#" in data else 29
    seeds.append(text("01,10,21,310y,3103,392,7030,703Y,8200,7003") + text(ai) + text(value) + data.encode("utf-8")
                 + bytes([separator - 1, decimals + 3]))
write("gs1", seeds)
