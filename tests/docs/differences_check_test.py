#!/usr/bin/env python3
"""Tests: the differences check passes a list and code that agree, and names each way they
part: a key without a marker, a marker without a key, a line without a key, a key twice."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))

import differences_check  # noqa: E402
import skip_guard  # noqa: E402

DIFFERENCES = """# Where this build differs from the handheld on purpose

- [one-pass] Decodes in one pass,
  over two lines.
- [names-refused] Refuses some names.

Kept as the handheld has them, although they may look like faults:

- A kept behaviour without a key.

## Start-up options

- [not-a-difference] A list of another section.
"""
CODE = {
    "src/foundation/Text.cpp": "int F()\n{\n    // differs: one-pass\n    return 1;\n}\n",
    "src/voice/Names.cpp": "// differs: names-refused\nbool G();\n",
    "tools/Tool.cpp": "// differs: names-refused\n",
}


class DifferencesCheckTest(unittest.TestCase):
    def problems(self, listed=DIFFERENCES, code=None, extra=None):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "docs").mkdir()
            (root / "docs/differences.md").write_text(listed)
            files = dict(CODE if code is None else code)
            files.update(extra or {})
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            return differences_check.check(root)

    def test_a_list_and_code_that_agree_pass(self):
        self.assertEqual(self.problems(), [])

    def test_each_way_the_list_and_the_code_part_is_named(self):
        cases = [
            ("a listed key no code carries", DIFFERENCES.replace("- [names-refused]", "- [names-refused] x\n- [new-one]"),
             None, None, "docs/differences.md:6: no code carries the marker \"// differs: new-one\""),
            ("a marker the list lacks", DIFFERENCES, None, {"src/print/Page.cpp": "\n  // differs: page-format\n"},
             "src/print/Page.cpp:2: the marker page-format has no line in docs/differences.md"),
            ("a line without its key", DIFFERENCES.replace("- [names-refused] Refuses", "- Refuses"),
             {"src/foundation/Text.cpp": CODE["src/foundation/Text.cpp"]}, None,
             "docs/differences.md:5: a difference without its key: - Refuses some names."),
            ("a key listed twice", DIFFERENCES.replace("- [names-refused]", "- [one-pass] x\n- [names-refused]"), None,
             None, "docs/differences.md:5: the key one-pass is listed twice (also line 3)"),
            ("a difference whose only marker is gone", DIFFERENCES,
             {"src/voice/Names.cpp": "bool G();\n"}, None,
             "docs/differences.md:5: no code carries the marker \"// differs: names-refused\""),
            ("a list whose heading is gone", DIFFERENCES.replace("# Where this build", "# How this build"), None, None,
             "docs/differences.md: the heading '# Where this build differs from the handheld on purpose' is missing"),
        ]
        for name, listed, code, extra, expected in cases:
            with self.subTest(case=name):
                self.assertIn(expected, self.problems(listed, code, extra))


if __name__ == "__main__":
    skip_guard.main()
