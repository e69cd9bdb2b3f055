#!/usr/bin/env python3
"""Fails when code uses a function whose answer follows the host's locale.

Once Qt runs, setlocale(LC_ALL, "") is in force: the C library's case and character
functions (tolower, isalpha, strcasecmp, towlower ...) then follow the host (under a
Turkish locale tolower('I') is not 'i'), and so do its number texts (strtod, atof, stod,
printf's %f, %e and %g, std::to_string of a double: a German host writes and reads "0,25").
The program's case rules and number texts are its own: ToLowerUnit, ToUpperUnit,
IsSpaceUnit of platform/CString.h, the ASCII forms and DoubleText of platform/TextRules.h,
std::to_chars and
std::from_chars.

It reads two things:
- the text of src, tools and tests (the tests decide what passes): the calls by name in any
  spelling (std::, ::, a pointer taken), a printf or scanf whose format holds a floating
  conversion, the locale's own names (std::locale, imbue, localeconv, QLocale) and Qt's
  case functions;
- what the compiler made of src (the walk object_check.py shares): the undefined symbols of
  every object, where the inline forms come out too (glibc's __ctype_b_loc and
  __ctype_tolower_loc, strtod behind std::stod, vsnprintf behind std::to_string of a double).
Streams read and write numbers through the global C++ locale, which stays the classic one
while nothing names std::locale; so they pass, and std::locale is refused.

Usage: locale_check.py SOURCE_ROOT [BUILD_FOLDER]
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import object_check  # noqa: E402

# The files that are the rules themselves.
HELPERS = {
    "src/platform/CString.cpp": "the program's case rules and number texts (integers through snprintf, which "
                                "no locale changes; doubles through std::to_chars)",
    "src/platform/TextRules.h": "the same rules' declarations and their inline ASCII forms",
    "tests/support/HostLocale.h": "the tests' own locale for a scope (ScopedLocale), set on purpose",
    "tests/support/LocaleRun.cpp": "CTest's locale runs: tells the C library the run's locale before any test",
}

# Known uses outside the helpers, (file, name) with the reason. An entry nothing needs any
# more fails the check, so the list stays exact.
EXCEPTIONS = {
    ("src/foundation/JsonTape.cpp", "newlocale"):
        "makes the C locale itself, by name, for strtod_l: JSON numbers read with a point whatever the host's",
    ("src/foundation/JsonTape.cpp", "strtod_l"):
        "reads JSON numbers in that C locale, never the host's",
    ("src/platform/Diagnostics.cpp", "vsnprintf"):
        "WriteDiagnosticF's lines for standard error: the formats its callers give are read as printf's are "
        "above, so none writes a double",
}

CTYPE = ("tolower toupper isalpha isdigit isspace isalnum isupper islower isxdigit isprint ispunct iscntrl "
         "isgraph isblank isascii toascii").split()
WIDE = ("towlower towupper towctrans wctrans wctype iswctype iswalpha iswdigit iswspace iswalnum iswupper "
        "iswlower iswxdigit iswprint iswpunct iswcntrl iswgraph iswblank").split()
COMPARE = "strcasecmp strncasecmp strcasestr wcscasecmp wcsncasecmp strcoll strxfrm wcscoll wcsxfrm".split()
NUMBERS = "strtod strtof strtold atof wcstod wcstof wcstold stod stof stold".split()
LOCALE = "setlocale newlocale uselocale duplocale localeconv nl_langinfo strfmon".split()
CALLS = CTYPE + WIDE + COMPARE + NUMBERS + LOCALE
# The same names with a locale argument (isalpha_l, strtod_l, strcasecmp_l ...).
CALLS_L = [name + "_l" for name in CTYPE + WIDE + COMPARE + NUMBERS]

# A call, or a pointer to the function: not a member (".", "->") or another name's tail.
CALL = re.compile(r"(?<![\w.>])(?:std\s*::\s*|::\s*)?(" + "|".join(CALLS + CALLS_L) + r")\s*(?=\(|\)|,|;)")
POINTER = re.compile(r"(?:&|std\s*::|(?<![\w>])::)\s*(" + "|".join(CALLS + CALLS_L) + r")\b")
USING = re.compile(r"\busing\s+(?:std\s*)?::\s*(" + "|".join(CALLS + CALLS_L) + r")\b")
NAMES = re.compile(r"\b(std\s*::\s*locale|std\s*::\s*use_facet|std\s*::\s*has_facet|imbue|QLocale|"
                   r"toLower|toUpper|toCaseFolded|CaseInsensitive|localeAwareCompare)\b")
# Qt's classes of a character (Unicode's, not the program's).
QT_CHARACTER = re.compile(r"(?:\.|->|::)\s*(isLetter|isDigit|isSpace|isUpper|isLower|isLetterOrNumber|isNumber|"
                          r"isPunct|isPrint|isMark|isSymbol|toTitleCase)\s*\(")
# printf and scanf and their kin, with a format holding %f, %e, %g or %a (and capitals).
PRINTF = re.compile(r"\b(\w*printf|\w*scanf|WriteDiagnosticF)\s*\(")
FLOATING = re.compile(r"%%|%[-+ #0']*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:l|L|ll|q)?[fFeEgGaA]")

# Undefined symbols (demangled) that hold the locale, as objects name them.
SYMBOLS = set(CALLS + CALLS_L) | {
    "__ctype_b_loc", "__ctype_tolower_loc", "__ctype_toupper_loc", "__strtod_internal", "__strtof_internal",
    "__strtold_internal", "vsnprintf",
}
SYMBOL_PREFIXES = ("std::locale::locale(char const*", "std::locale::locale(std::", "std::locale::global(",
                   "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
                   "std::__cxx11::to_string(double", "QLocale::", "QString::toLower", "QString::toUpper",
                   "QString::toCaseFolded", "QByteArray::toLower", "QByteArray::toUpper")

STRINGS = re.compile(r'(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"')
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def without_comments_and_texts(text):
    """The code with comments and the insides of literals blanked (every position kept)."""
    pieces = re.compile(r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)+\'', re.S)

    def piece(match):
        found = match.group(0)
        if found.startswith("//") or found.startswith("/*"):
            return re.sub(r"[^\n]", " ", found)
        quote = found[-1]
        start = found.index(quote)
        return found[:start + 1] + " " * (len(found) - start - 2) + quote
    return pieces.sub(piece, text)


def text_findings(text):
    """[(line, name)] of one file's text."""
    found = []
    code = without_comments_and_texts(text)
    line_of = lambda position: code.count("\n", 0, position) + 1  # noqa: E731
    for pattern in (CALL, POINTER, USING):
        for match in pattern.finditer(code):
            found.append((line_of(match.start()), match.group(1)))
    for match in QT_CHARACTER.finditer(code):
        found.append((line_of(match.start()), match.group(1)))
    for match in NAMES.finditer(code):
        found.append((line_of(match.start()), re.sub(r"\s", "", match.group(1))))
    # A printf's format: the literals between its name and the end of the statement.
    commentless = COMMENTS.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    for match in PRINTF.finditer(code):
        end = code.find(";", match.end())
        statement = commentless[match.end():end if end >= 0 else len(code)]
        for literal in STRINGS.findall(statement):
            if any(conversion != "%%" for conversion in FLOATING.findall(literal)):
                found.append((line_of(match.start()), match.group(1) + " of a floating conversion"))
                break
    return sorted(set(found))


def source_files(root):
    """The C and C++ files of src, tools and tests, relative to root."""
    root = pathlib.Path(root)
    for folder in ("src", "tools", "tests"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".c", ".cc", ".cpp", ".h", ".hpp") and path.is_file():
                yield path.relative_to(root).as_posix(), path


def check_texts(root, helpers=None, exceptions=None):
    """The problems of the texts; an exception that no text needs any more is one too."""
    helpers = HELPERS if helpers is None else helpers
    exceptions = EXCEPTIONS if exceptions is None else exceptions
    problems, used = [], set()
    for relative, path in source_files(root):
        if relative in helpers:
            continue
        for line, name in text_findings(path.read_text(errors="replace")):
            if (relative, name) in exceptions:
                used.add((relative, name))
            else:
                problems.append("%s:%d: %s" % (relative, line, name))
    if not problems:
        # Symbols only an object shows (vsnprintf) are the object check's to hold exact.
        problems.extend("%s: %s is an exception no text has any more" % key
                        for key in sorted(set(exceptions) - used) if key[1] in CALLS + CALLS_L)
    return problems


def refused_symbol(name):
    """The name under which an undefined symbol (demangled) holds the locale, or None."""
    bare = name.split("@")[0]
    if bare in SYMBOLS:
        return bare
    for prefix in SYMBOL_PREFIXES:
        if bare.startswith(prefix):
            return bare.split("(")[0]
    return None


def object_findings(objects):
    """{object: sorted names} of the given object files."""
    return object_check.object_findings(objects, refused_symbol, set())


def check_objects(sources_and_objects, helpers=None, exceptions=None):
    """The problems of the objects, (source, object) pairs."""
    return object_check.check_objects(sources_and_objects, object_findings,
                                      EXCEPTIONS if exceptions is None else exceptions,
                                      "%s: %s is an exception no object has any more",
                                      HELPERS if helpers is None else helpers)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1])
        return 2
    problems = check_texts(sys.argv[1])
    if len(sys.argv) == 3:
        problems += check_objects(object_check.compiled_objects(sys.argv[1], sys.argv[2]))
    for problem in problems:
        print(problem)
    if problems:
        print("A function that follows the host's locale: use the program's own rules (platform/CString.h: "
              "ToLowerUnit, ToUpperUnit, IsSpaceUnit; platform/TextRules.h: ToLowerAscii, IsAsciiDigit, EqualsIgnoringAsciiCase, "
              "DoubleText) and std::to_chars / std::from_chars.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
