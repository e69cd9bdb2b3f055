#!/usr/bin/env python3
"""Tests: the error check passes what the handheld documents and what a marked difference
names, and names by file and line each location and message that neither gives; the probe
runs on the real tree with one unmarked failure added."""
import pathlib
import shutil
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "support"))

import errors_check  # noqa: E402
import skip_guard  # noqa: E402

ROOT = HERE.parent.parent

README = """# Project

## Where this build differs from the handheld on purpose

- [bound-errors] A text past the cap fails at "1.9996".
- [refused-count] Counts out of range are refused.

Kept as the handheld has them, although they may look like faults:

- Nothing.
"""
DOCUMENTED = "location\t1.1541\nlocation\t1.136\ntext\tError opening file!\ntext\tError reading table \ntext\t" \
             "Start and End Tags must be different from \"\"!\n"


class ErrorsCheckTest(unittest.TestCase):
    def problems(self, code):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "README.md").write_text(README)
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
            ("a location the README's list quotes", 'constexpr auto kCap = u"1.9996";\n', []),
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

    def test_the_probe_fails_the_real_tree(self):
        # The tree as it stands passes; with one unmarked failure of a location and a message
        # the handheld does not give, it fails and names the place.
        self.assertEqual(errors_check.check(ROOT), [])
        with tempfile.TemporaryDirectory() as folder:
            copy = pathlib.Path(folder)
            shutil.copy(ROOT / "README.md", copy / "README.md")
            for part in errors_check.CODE_FOLDERS:
                shutil.copytree(ROOT / part, copy / part,
                                ignore=lambda _, names: [n for n in names if n.endswith((".o", ".a", ".so"))])
            probe = copy / "src/commands/system/ProbeCommand.cpp"
            probe.write_text('#include "commands/CommandSupport.h"\n\nint32_t CmdProbe(CMyFormDlg*, CommandArgs args)\n'
                             '{\n    Fail(args, -1, u"The probe refuses this!", u"1.99999");\n    return 0;\n}\n')
            self.assertCountEqual(errors_check.check(copy), [
                'src/commands/system/ProbeCommand.cpp:5: the location "1.99999" is not documented and no marked '
                'difference names it',
                'src/commands/system/ProbeCommand.cpp:5: the message "The probe refuses this!" is not documented '
                'and no marked difference names it'])


if __name__ == "__main__":
    skip_guard.main()
