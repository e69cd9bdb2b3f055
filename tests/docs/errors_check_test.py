#!/usr/bin/env python3
"""Tests: the error check passes what the handheld documents and what a marked difference
names, and names by file and line each location and message that neither gives, and each
message recorded at a location the handheld gives other messages for; the documented pairs
are read from the documents' tables and sentences; the probe runs on the real tree with
unmarked failures added."""
import pathlib
import shutil
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "support"))

import errors_check  # noqa: E402
import make_documented_errors  # noqa: E402
import skip_guard  # noqa: E402

ROOT = HERE.parent.parent

DIFFERENCES = """# Where this build differs from the handheld on purpose

- [bound-errors] A text past the cap fails at "1.9996".
- [refused-count] Counts out of range are refused.
- [tables-read-early] A table's read fails with "Error reading table " at "1.137".

Kept as the handheld has them, although they may look like faults:

- Nothing.
"""
DOCUMENTED = "location\t1.1541\nlocation\t1.1542\nlocation\t1.1543\nlocation\t1.136\nlocation\t1.137\n" \
             "text\tError opening file!\ntext\tError reading table \n" \
             "text\tStart and End Tags must be different from \"\"!\ntext\tError writing file!\n" \
             "pair\t1.1542\tError opening file!\npair\t1.137\tError writing file!\ncode\t1.1543\t-503\n"


def pair_problem(line, message, location):
    return 'src/Command.cpp:%d: the message "%s" is not one the handheld gives at "%s" and no marked difference ' \
           'names the pair' % (line, message, location)


class ErrorsCheckTest(unittest.TestCase):
    def problems(self, code):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "docs").mkdir()
            (root / "docs/differences.md").write_text(DIFFERENCES)
            (root / "errors.tsv").write_text(DOCUMENTED)
            (root / "src").mkdir()
            (root / "src/Command.cpp").write_text(code)
            return errors_check.check(root, root / "errors.tsv")

    def test_documented_and_marked_errors_pass_and_others_are_named(self):
        cases = [
            ("documented", 'Fail(args, -503, u"Error opening file!", u"1.1541");\n', []),
            ("a chained location and a message with the system's text",
             'Fail(args, -1, u"Error opening file!\\r\\n" + text, u"1.136;" + inner);\n', []),
            ("a piece of a documented message", 'Fail(args, -103, u"Error reading table \\"" + name, u"1.1541");\n', []),
            ("inner quotes", 'Fail(args, -1201, u"Start and End Tags must be different from \\"\\"!", u"1.1541");\n', []),
            ("a location the list of differences quotes", 'constexpr auto kCap = u"1.9996";\n', []),
            ("marked on the line above",
             '// differs: refused-count\nFail(args, -905, u"Invalid number of bytes!", u"1.2631");\n', []),
            ("marked at the top of its paragraph",
             '// differs: refused-count\nint F()\n{\n    Fail(args, -905, u"Invalid number of bytes!", u"1.2631");\n}\n', []),
            ("in a comment", '// Fails at "1.2631" with "Invalid number of bytes!"\n', []),
            ("undocumented", 'int F()\n{\n    Fail(args, -905, u"Invalid number of bytes!", u"1.2631");\n}\n',
             ['src/Command.cpp:3: the location "1.2631" is not documented and no marked difference names it',
              'src/Command.cpp:3: the message "Invalid number of bytes!" is not documented and no marked '
              'difference names it']),
            ("a marker past a blank line",
             '// differs: refused-count\n\nFail(args, -905, u"Invalid number of bytes!", u"1.2631");\n',
             ['src/Command.cpp:3: the location "1.2631" is not documented and no marked difference names it',
              'src/Command.cpp:3: the message "Invalid number of bytes!" is not documented and no marked '
              'difference names it']),
            ("a marker whose key the list lacks",
             '// differs: no-such-key\nFail(args, -1, u"Error opening file!", u"1.2631");\n',
             ['src/Command.cpp:2: the location "1.2631" is not documented and no marked difference names it']),
            ("a message in a statement with a location",
             'Fail(args, -1, u"Error opening file!\\r\\nThe record has no width", u"1.1541");\n',
             ['src/Command.cpp:1: the message "Error opening file!\\r\\nThe record has no width" is not documented '
              'and no marked difference names it']),
            ("a message built from pieces that ends in \"!\"",
             'error = u"Invalid read length " + IntToString(length) + u"!";\n',
             ['src/Command.cpp:1: the message "Invalid read length " is not documented and no marked difference '
              'names it']),
            ("a piece of punctuation is no message", 'const CString kSafe = u" -;.,?!";\n', []),
            ("a sentence kept as a constant and recorded elsewhere",
             'constexpr auto kWhy = u"Invalid savepoint name! A name can\'t hold a quote.";\n',
             ['src/Command.cpp:1: the message "Invalid savepoint name! A name can\'t hold a quote." is not '
              'documented and no marked difference names it']),
            ("a reason returned for a later message", 'CString Why() { return u"The target is a program."; }\n',
             ['src/Command.cpp:1: the message "The target is a program." is not documented and no marked '
              'difference names it']),
            ("a diagnostic for the person running the program",
             'Note("The system\'s message bus went away.");\n', []),
            ("a location built from a number", 'CString Site(int n) { return u"1." + IntToString(n); }\n',
             ['src/Command.cpp:1: a location built from a number (u"1." +): name the sites it builds in '
              'BUILT_LOCATIONS of errors_check.py']),
        ]
        for name, code, expected in cases:
            with self.subTest(case=name):
                self.assertCountEqual(self.problems(code), expected)

    def test_a_message_must_be_one_its_location_is_given_with(self):
        # "Error opening file!" is given at 1.1542 and "Error writing file!" at 1.137; 1.1541
        # is given with no message.
        cases = [
            ("a documented pair", 'Fail(args, -503, u"Error opening file!", u"1.1542");\n', []),
            ("documented texts recorded together for a failure no document gives",
             'Fail(args, -1, u"Error reading table \\"" + name, u"1.1542");\n',
             [pair_problem(1, 'Error reading table "', "1.1542")]),
            ("marked",
             '// differs: refused-count\nFail(args, -1, u"Error reading table \\"" + name, u"1.1542");\n', []),
            ("the list of differences quotes both", 'Fail(args, -1, u"Error reading table " + name, u"1.137");\n', []),
            ("a location given with no message", 'Fail(args, -1, u"Error writing file!", u"1.1541");\n', []),
            ("a piece after the system's text is matched as a text only",
             'Fail(args, -1, u"Error opening file!\\r\\n" + why + u" Error reading table ", u"1.1542");\n', []),
            ("a choice of messages and locations pairs arm by arm",
             'Fail(args, -1, ok ? u"Error opening file!" : u"Error writing file!", ok ? u"1.1542" : u"1.137");\n', []),
            ("the arms crossed",
             'Fail(args, -1, ok ? u"Error opening file!" : CString(u"Error writing file!"),\n'
             '     ok ? u"1.137" : u"1.1542");\n',
             [pair_problem(2, "Error opening file!", "1.137"), pair_problem(2, "Error writing file!", "1.1542")]),
            ("one message at a chain of choices of locations",
             'Fail(args, -1, u"Error opening file!", a ? u"1.1542" : b ? u"1.137" : u"1.1541");\n',
             [pair_problem(1, "Error opening file!", "1.137")]),
            ("rows of a table",
             'constexpr Row kRows[] = {\n    {-1, u"Error opening file!", u"1.1542"},\n'
             '    {-2, u"Error opening file!", u"1.137"}};\n',
             [pair_problem(3, "Error opening file!", "1.137")]),
            ("messages each followed by its location",
             'static constexpr Texts kTexts{\n    u"Error writing file!", u"1.137",\n'
             '    u"Error writing file!", u"1.1542"};\n',
             [pair_problem(3, "Error writing file!", "1.1542")]),
            ("a named constant stands for its message",
             'constexpr char16_t kOpen[] = u"Error opening file!";\n\n'
             'int F()\n{\n    Fail(args, -1, kOpen, u"1.137");\n}\n',
             [pair_problem(5, "Error opening file!", "1.137")]),
            ("a named constant marked where it is defined",
             '// differs: refused-count\nconstexpr char16_t kOpen[] = u"Error opening file!";\n\nint F()\n{\n'
             '    Fail(args, -1, kOpen, u"1.137");\n}\n', []),
            ("a failure chosen by assignments",
             'if (bad) {\n    message = u"Error opening file!";\n    location = u"1.137";\n}\n',
             [pair_problem(3, "Error opening file!", "1.137")]),
            ("a record of several failures' parts pairs nothing",
             'constexpr Faults kFaults{u"1.137", -1, u"Error opening file!", u"1.1542", u"1.137"};\n', []),
        ]
        for name, code, expected in cases:
            with self.subTest(case=name):
                self.assertCountEqual(self.problems(code), expected)

    def test_a_code_must_be_one_its_location_is_given_with(self):
        # The error tables give -503 at 1.1543 and no code at 1.137.
        cases = [
            ("the documented code", 'Fail(args, -503, u"Error opening file!", u"1.1543");\n', []),
            ("another code", 'Fail(args, -1, u"Error opening file!", u"1.1543");\n',
             ['src/Command.cpp:1: the code -1 is not one the handheld gives at "1.1543" (-503) and no marked '
              'difference names it']),
            ("marked", '// differs: refused-count\nFail(args, -1, u"Error opening file!", u"1.1543");\n', []),
            ("a location given with no code", 'Fail(args, -1, u"Error writing file!", u"1.137");\n', []),
            ("a row of a table", 'constexpr Row kRows[] = {{-2, -1, u"Error opening file!", u"1.1543"}};\n',
             ['src/Command.cpp:1: the code -1 is not one the handheld gives at "1.1543" (-503) and no marked '
              'difference names it']),
        ]
        for name, code, expected in cases:
            with self.subTest(case=name):
                self.assertCountEqual(self.problems(code), expected)

    def test_the_documents_give_codes_in_their_error_tables(self):
        document = "\n".join([
            "| situation | code | message | location |",
            "|---|---|---|---|",
            '| the file is missing | -503 | "Error opening file!" | "1.1541" |',
            '| the source fails | the data source\'s code | the data source\'s message | "1.1542" |',
            "",
            "| code | situation | error code | message | location |",
            "|---|---|---|---|---|",
            '| 533 | no member of that name | -2002 | "Item not found!" | "1.2032" |',
            "",
            "| code | command | failures: code, message, location |",
            "|---|---|---|",
            '| 338 | `CmdOpen` | -908 "Error initializing API!" "1.1217" |',
        ])
        with tempfile.TemporaryDirectory() as folder:
            (pathlib.Path(folder) / "piece.md").write_text(document, encoding="utf-8")
            codes = make_documented_errors.documented_codes(folder)
        self.assertEqual(codes, {"1.1541": [-503], "1.2032": [-2002]})

    def test_the_documents_pair_a_location_with_the_texts_given_with_it(self):
        document = "\n".join([
            "| situation | code | message | location |",
            "|---|---|---|---|",
            '| "Q.DAT" is missing | -503 | "Error opening file!" | "1.1541" |',
            '| a bad record | -1 | see the table below | "1.1542" |',
            "",
            "| code | command | failures: code, message, location |",
            "|---|---|---|",
            '| 338 | `CmdOpen` | -908 "Error initializing API!" "1.1217" (no object); '
            '-908 "Error initializing API!\\r\\n" + code "1.1218" |',
            "",
            '3. When the first fails: code -1103, "ASR not initialized!", location "5.93". When the second fails: '
            'code -1101, "TTS not initialized!", location "5.94".',
            '- 593 reports -917 "Function not supported!" at "1.2230" or "1.2231"; before 588 it reports -912 '
            '"API not initialized!".',
            '- A failed read gives -903, the message "Error reading tag (" followed by the result and ")!", '
            'and "1.1572".',
            '- With the marker "2.4" the filter is written after " Where " or "ORDER BY".',
            '- A refused update fails with -308 and location "1.79".',
        ])
        with tempfile.TemporaryDirectory() as folder:
            (pathlib.Path(folder) / "piece.md").write_text(document, encoding="utf-8")
            pairs = make_documented_errors.documented_pairs(folder)
        self.assertEqual(pairs, {
            "1.1541": ["Error opening file!"],
            "1.1217": ["Error initializing API!"],
            "1.1218": ["Error initializing API!\\r\\n"],
            "5.93": ["ASR not initialized!"],
            "5.94": ["TTS not initialized!"],
            "1.2230": ["Function not supported!"],
            "1.2231": ["Function not supported!"],
            "1.1572": ["Error reading tag ("],
        })

    def test_the_probe_fails_the_real_tree(self):
        # The tree as it stands passes; with one unmarked failure of a location and a message
        # the handheld does not give, it fails and names the place.
        self.assertEqual(errors_check.check(ROOT), [])
        with tempfile.TemporaryDirectory() as folder:
            copy = pathlib.Path(folder)
            (copy / "docs").mkdir()
            shutil.copy(ROOT / "docs/differences.md", copy / "docs/differences.md")
            for part in errors_check.CODE_FOLDERS:
                shutil.copytree(ROOT / part, copy / part,
                                ignore=lambda _, names: [n for n in names if n.endswith((".o", ".a", ".so"))])
            probe = copy / "src/commands/system/ProbeCommand.cpp"
            # The second failure records a documented location with a documented message
            # that the handheld gives for another failure; the third, a documented location
            # and message with another code.
            probe.write_text('#include "commands/CommandSupport.h"\n\nint32_t CmdProbe(CMyFormDlg*, CommandArgs args)\n'
                             '{\n    Fail(args, -1, u"The probe refuses this!", u"1.99999");\n'
                             '    Fail(args, -1, u"Error generating barcode image!", u"1.1217");\n'
                             '    Fail(args, -1, u"Error loading rill.dll functions!", u"1.979");\n    return 0;\n}\n')
            self.assertCountEqual(errors_check.check(copy), [
                'src/commands/system/ProbeCommand.cpp:5: the location "1.99999" is not documented and no marked '
                'difference names it',
                'src/commands/system/ProbeCommand.cpp:5: the message "The probe refuses this!" is not documented '
                'and no marked difference names it',
                'src/commands/system/ProbeCommand.cpp:6: the message "Error generating barcode image!" is not one '
                'the handheld gives at "1.1217" and no marked difference names the pair',
                'src/commands/system/ProbeCommand.cpp:7: the code -1 is not one the handheld gives at "1.979" (-804) '
                'and no marked difference names it'])


if __name__ == "__main__":
    skip_guard.main()
