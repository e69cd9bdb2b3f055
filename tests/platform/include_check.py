#!/usr/bin/env python3
"""Fails when code outside src/platform includes Qt or the operating system's headers.

src/platform is the only code that meets the operating system and Qt. Outside it a
source may include our own headers, the C and C++ standard libraries' headers, the
compiler's intrinsics and the headers of the libraries the program is built on (SQLite,
OpenSSL, zlib, libzip, ...): those are dependencies that behave alike on every host, not
the host itself. Every other header (POSIX and Linux headers such as <unistd.h>,
<fcntl.h>, <sys/...>, <netinet/...>, Qt, D-Bus, X11) is refused, and so is an include
whose name a macro gives. The platform headers that code outside includes, directly or
through other headers, are held to the same rule, since what they include reaches their
includers; the few that must carry a host type in their interface are in KNOWN with the
reason. (The window layer's library hands Qt's include folders on to every library that
links it, so the compiler alone would let any folder include Qt: this check is what keeps
Qt inside src/platform.)

Usage: include_check.py SOURCE_ROOT
"""
import pathlib
import re
import sys

CXX_STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream print
queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
spanstream sstream stack stacktrace stdexcept stop_token streambuf string string_view strstream
syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes ciso646 climits clocale cmath csetjmp csignal
cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())
C_STANDARD = set("""
assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h
stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h
""".split())
# The compiler's own headers: processor intrinsics, the same on every host of the machine.
COMPILER = set("cpuid.h immintrin.h x86intrin.h emmintrin.h smmintrin.h nmmintrin.h wmmintrin.h "
               "tmmintrin.h pmmintrin.h arm_neon.h".split())
# The libraries the program is built on, by header or by the folder of their headers.
DEPENDENCIES = re.compile(
    r"(?:sqlite3\.h|sqlite3ext\.h|jansson\.h|zlib\.h|zip\.h|zipconf\.h|lzma\.h|hpdf\.h|hpdf_\w+\.h|"
    r"qrencode\.h|dmtx\.h|duktape\.h|duk_config\.h|"
    r"(?:openssl|curl|espeak-ng|gtest|gmock|benchmark)/[\w/.]+)$")
# Our own files that the build writes (src/runtime/CMakeLists.txt).
GENERATED = {"ProgramPictureBytes.inc"}

# Platform headers that code outside includes although they include a host header: the
# header, the host header and why.
KNOWN = {
    ("src/platform/Sockets.h", "sys/socket.h"):
        "the socket calls take the host's socket address records",
    ("src/platform/SocketAddresses.h", "netinet/in.h"):
        "the IPv4 address records and byte-order helpers that the socket calls take",
}

INCLUDE = re.compile(r"^[ \t]*#[ \t]*(?:include|include_next|import)\b[ \t]*(.*)$", re.MULTILINE)
HAS_INCLUDE = re.compile(r"__has_include(?:_next)?\s*\(\s*([<\"][^>\"]*[>\"])\s*\)")


def allowed(name):
    return (name in CXX_STANDARD or name in C_STANDARD or name in COMPILER or name in GENERATED
            or DEPENDENCIES.match(name))


def includes(text):
    """(line, kind, name) of every include: kind '<', '"' or '?' (a macro's name)."""
    # Comments go; strings stay, since an include's quoted name is one.
    code = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.DOTALL)
    code = re.sub(r"//[^\n]*", "", code)
    found = []
    for match in INCLUDE.finditer(code):
        line = code.count("\n", 0, match.start()) + 1
        target = match.group(1).strip()
        quoted = re.match(r"([<\"])([^>\"]*)[>\"]", target)
        if quoted:
            found.append((line, quoted.group(1), quoted.group(2).strip()))
        else:
            found.append((line, "?", target))
    for match in HAS_INCLUDE.finditer(code):
        line = code.count("\n", 0, match.start()) + 1
        found.append((line, match.group(1)[0], match.group(1)[1:-1].strip()))
    return found


def project_header(root, source, name):
    """The project file a quoted include names, or None for a header from elsewhere."""
    for base in (root / "src", source.parent):
        candidate = base / name
        if candidate.is_file():
            return candidate.resolve()
    return None


def refused(root, source, text):
    """(line, name) of the includes of a source that reach the host, and the project
    headers it includes."""
    bad, headers = [], []
    for line, kind, name in includes(text):
        if kind == "?":
            bad.append((line, name))
            continue
        if kind == '"':
            header = project_header(root, source, name)
            if header is not None:
                headers.append(header)
                continue
        if not allowed(name):
            bad.append((line, name))
    return bad, headers


def check(root):
    """The problems of the tree under root, one text each."""
    root = root.resolve()
    platform = root / "src" / "platform"
    problems = []
    reached = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h", ".hpp", ".cc", ".c", ".hh", ".cxx", ".inl", ".ipp"):
            continue
        if platform in path.resolve().parents:
            continue
        bad, headers = refused(root, path, path.read_text(encoding="utf-8", errors="replace"))
        problems.extend("%s:%d: <%s>" % (path.relative_to(root), line, name) for line, name in bad)
        reached.extend(header for header in headers if platform in header.parents)
    seen = set()
    while reached:
        header = reached.pop()
        if header in seen:
            continue
        seen.add(header)
        relative = header.relative_to(root).as_posix()
        bad, headers = refused(root, header, header.read_text(encoding="utf-8", errors="replace"))
        for line, name in bad:
            if (relative, name) not in KNOWN:
                problems.append("%s:%d: <%s> (a platform header included outside src/platform)"
                                % (relative, line, name))
        reached.extend(headers)
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print("Qt and the operating system's headers are included only in src/platform: add what "
              "is needed to the platform layer and include its header.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
