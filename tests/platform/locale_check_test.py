#!/usr/bin/env python3
"""Tests: the locale check catches every spelling of a function that follows the host's
locale, in the text and in what the real compiler (QCLIENT_CXX, else c++) makes of it, and
passes the program's own rules, members named like the calls, comments and texts."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import locale_check  # noqa: E402


def tree(files):
    """A source tree in a temporary folder holding the given files."""
    folder = tempfile.TemporaryDirectory()
    root = pathlib.Path(folder.name)
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder, root


class TextTest(unittest.TestCase):
    # Each snippet stands in a function body; the name it is refused under.
    CAUGHT = [
        ("c = std::tolower(static_cast<unsigned char>(c));", "tolower"),
        ("c = tolower(c);", "tolower"),
        ("c = ::toupper(c);", "toupper"),
        ("std::transform(a.begin(), a.end(), a.begin(), ::tolower);", "tolower"),
        ("std::transform(a.begin(), a.end(), a.begin(), &toupper);", "toupper"),
        ("auto f = std::tolower;", "tolower"),
        ("using std::tolower;", "tolower"),
        ("if (std::isalpha(c)) {}", "isalpha"),
        ("if (isdigit (c)) {}", "isdigit"),
        ("if (std :: isspace(c)) {}", "isspace"),
        ("if (isalnum(c) || isupper(c) || islower(c)) {}", "isalnum"),
        ("if (std::isxdigit(c) && isprint(c) && ispunct(c)) {}", "isxdigit"),
        ("if (isalpha_l(c, l)) {}", "isalpha_l"),
        ("w = towlower(w);", "towlower"),
        ("w = std::towupper(w);", "towupper"),
        ("if (iswalpha(w)) {}", "iswalpha"),
        ("if (strcasecmp(a, b) == 0) {}", "strcasecmp"),
        ("if (::strncasecmp(a, b, 4) == 0) {}", "strncasecmp"),
        ("int o = strcoll(a, b);", "strcoll"),
        ("double d = std::strtod(t, nullptr);", "strtod"),
        ("double d = strtof(t, nullptr);", "strtof"),
        ("double d = atof(t);", "atof"),
        ("double d = std::stod(t);", "stod"),
        ("float f = std::stof(t);", "stof"),
        ("const lconv* c = localeconv();", "localeconv"),
        ("setlocale(LC_ALL, \"\");", "setlocale"),
        ("std::locale host(\"\");", "std::locale"),
        ("stream.imbue(std::locale(\"de_DE.UTF-8\"));", "imbue"),
        ("QString t = text.toLower();", "toLower"),
        ("QByteArray t = bytes.toUpper();", "toUpper"),
        ("bool same = a.compare(b, Qt::CaseInsensitive) == 0;", "CaseInsensitive"),
        ("QString t = QLocale().toString(0.25);", "QLocale"),
        ("if (text.at(0).isLetter()) {}", "isLetter"),
        ("if (QChar::isDigit(u)) {}", "isDigit"),
        ("QChar c = QChar::toTitleCase(u);", "toTitleCase"),
        ("std::snprintf(b, sizeof b, \"%.15g\", v);", "snprintf of a floating conversion"),
        ("std::snprintf(b, sizeof b, \"%f\", v);", "snprintf of a floating conversion"),
        ("printf(\"%5.2f\\n\", v);", "printf of a floating conversion"),
        ("fprintf(stderr, \"%d items, %Le\", n, v);", "fprintf of a floating conversion"),
        ("std::snprintf(b, sizeof b,\n    \"%s: %+08.3G\", s, v);", "snprintf of a floating conversion"),
        ("std::sscanf(t, \"%lf\", &v);", "sscanf of a floating conversion"),
        ("swprintf(b, 8, L\"%a\", v);", "swprintf of a floating conversion"),
    ]
    # Our own rules, members and namesakes, comments and texts.
    PASSED = [
        "c = ToLowerAscii(c);",
        "u = ToLowerUnit(u);",
        "if (IsAsciiDigit(c) || IsSpaceUnit(u)) {}",
        "if (EqualsIgnoringAsciiCase(a, b)) {}",
        "std::string t = DoubleText(v, 'g', 15);",
        "std::from_chars(a, b, v);",
        "auto r = std::to_chars(a, b, v);",
        "text.MakeLower();",
        "if (page.isdigit(c)) {}",
        "if (reader->tolower(c)) {}",
        "bool IsDigit(char16_t u);",
        "if (IsLetter(u) || reader.IsDigit(u)) {}",
        "int MyStrtod = 0;",
        "// std::tolower follows the locale",
        "/* strtod(t) */",
        "CString t = u\"tolower(x) and %.2f\";",
        "std::snprintf(b, sizeof b, \"%d of %s, %%f\", n, s);",
        "std::snprintf(b, sizeof b, \"%02X:%llu\", n, m);",
        "text.Format(u\"%.2f\", v);",
        "double d = 0; stream >> d;",
    ]

    @staticmethod
    def findings_of(body):
        return locale_check.text_findings("#include <cctype>\nvoid F()\n{\n    " + body + "\n}\n")

    def test_every_spelling_is_caught(self):
        for body, name in self.CAUGHT:
            with self.subTest(body=body):
                self.assertIn(name, [found for _, found in self.findings_of(body)])

    def test_our_rules_members_comments_and_texts_pass(self):
        for body in self.PASSED:
            with self.subTest(body=body):
                self.assertEqual(self.findings_of(body), [])

    def test_src_tools_and_tests_are_read_and_an_exception_is_exact(self):
        call = "int F(int c) { return tolower(c); }\n"
        folder, root = tree({"src/a/A.cpp": call, "tools/T.cpp": call, "tests/b/BTest.cpp": call,
                             "tests/b/peer.py": "x = 'tolower(c)'\n", "src/platform/Rules.cpp": call})
        with folder:
            helpers = {"src/platform/Rules.cpp": "the rules"}
            problems = locale_check.check_texts(root, helpers, {})
            self.assertEqual(sorted(problem.split(":")[0] for problem in problems),
                             ["src/a/A.cpp", "tests/b/BTest.cpp", "tools/T.cpp"])
            known = {(name, "tolower"): "why" for name in ("src/a/A.cpp", "tools/T.cpp", "tests/b/BTest.cpp")}
            self.assertEqual(locale_check.check_texts(root, helpers, known), [])
            # An exception nothing needs any more fails, once nothing else does.
            stale = {**known, ("src/a/A.cpp", "strtod"): "gone"}
            self.assertEqual(locale_check.check_texts(root, helpers, stale),
                             ["src/a/A.cpp: strtod is an exception no text has any more"])


def compiler():
    return os.environ.get("QCLIENT_CXX") or shutil.which("c++") or "c++"


@unittest.skipUnless(shutil.which(compiler()) and shutil.which("nm"), "no compiler or nm")
class CompiledTest(unittest.TestCase):
    # Each probe (a whole source) uses the locale in a way its object shows: the names it
    # may be refused under.
    PROBES = [
        ("#include <cctype>\nint P(int c) { return std::tolower(c); }\n", {"tolower", "__ctype_tolower_loc"}),
        ("#include <cctype>\nbool P(int c) { return std::isalpha(c); }\n", {"isalpha", "__ctype_b_loc"}),
        ("#include <ctype.h>\nbool P(int c) { return isspace(c); }\n", {"isspace", "__ctype_b_loc"}),
        ("#include <cwctype>\nwint_t P(wint_t c) { return std::towupper(c); }\n", {"towupper"}),
        ("#include <strings.h>\nint P(const char* a, const char* b) { return strcasecmp(a, b); }\n", {"strcasecmp"}),
        ("#include <string>\ndouble P(const std::string& t) { return std::stod(t); }\n", {"strtod"}),
        ("#include <cstdlib>\ndouble P(const char* t) { return std::atof(t); }\n", {"atof", "strtod"}),
        ("#include <string>\nstd::string P(double v) { return std::to_string(v); }\n",
         {"vsnprintf", "std::__cxx11::to_string"}),
        ("#include <locale>\nstd::locale P() { return std::locale(\"\"); }\n", {"std::locale::locale"}),
        ("#include <clocale>\nchar P() { return *std::localeconv()->decimal_point; }\n", {"localeconv"}),
    ]
    # Our own forms leave nothing behind.
    PASSED = [
        "#include <charconv>\n#include <system_error>\n"
        "bool P(const char* a, const char* b, double& v) { return std::from_chars(a, b, v).ec == std::errc(); }\n",
        "#include <charconv>\nchar* P(char* a, char* b, double v) { return std::to_chars(a, b, v).ptr; }\n",
        "char P(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }\n",
        "#include <cstdio>\nint P(char* b, long long n) { return std::snprintf(b, 32, \"%lld\", n); }\n",
        "#include <sstream>\ndouble P(const std::string& t) { std::istringstream s(t); double v = 0; s >> v; "
        "return v; }\n",
    ]

    def compiled(self, folder, text, optimisation, source="src/probe/Probe.cpp"):
        path = pathlib.Path(folder) / source
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        target = pathlib.Path(folder) / (source.replace("/", "_") + optimisation + ".o")
        run = subprocess.run([compiler(), "-std=c++20", optimisation, "-c", str(path), "-o", str(target)],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        return source, target

    def test_every_probe_fails_at_every_optimisation(self):
        with tempfile.TemporaryDirectory() as folder:
            for text, names in self.PROBES:
                for optimisation in ("-O0", "-O2"):
                    with self.subTest(probe=text, optimisation=optimisation):
                        problems = locale_check.check_objects([self.compiled(folder, text, optimisation)], {}, {})
                        refused = {problem.split(": ", 1)[1].split(" (in its object")[0] for problem in problems}
                        self.assertTrue(refused & names, problems)

    def test_our_forms_pass_and_the_helpers_are_exempt(self):
        with tempfile.TemporaryDirectory() as folder:
            for text in self.PASSED:
                for optimisation in ("-O0", "-O2"):
                    with self.subTest(probe=text, optimisation=optimisation):
                        compiled = self.compiled(folder, text, optimisation)
                        self.assertEqual(locale_check.check_objects([compiled], {}, {}), [])
            rules = self.compiled(folder, self.PROBES[0][0], "-O2", "src/platform/Rules.cpp")
            self.assertEqual(locale_check.check_objects([rules], {"src/platform/Rules.cpp": "the rules"}, {}), [])
            self.assertTrue(locale_check.check_objects([rules], {}, {}))


if __name__ == "__main__":
    unittest.main()
