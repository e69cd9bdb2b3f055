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

Given the build folder as well, it reads what the compiler read: every object compiled
from src outside src/platform is checked on its dependency list (Ninja's deps, from the
compiler's own dependency files), which names every file the compilation opened however
its include was spelt (a macro, a digraph, a line splice, a header of any ending or
folder). Each file outside the source tree and the build folder is either a header
allowed above, or one that such a header, or a known platform header's host header,
itself includes (found by asking the same compiler what that header reads); any other
is refused.

Usage: include_check.py SOURCE_ROOT [BUILD_FOLDER]
"""
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

# The text is read in every file of these endings (what the compiler reads is checked
# whatever the ending).
HEADER_SUFFIXES = (".h", ".hpp", ".hh", ".hxx", ".h++", ".inl", ".ipp", ".inc", ".tcc", ".tpp", ".ixx")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".cxx", ".c++", ".cppm") + HEADER_SUFFIXES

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
        if path.suffix not in SOURCE_SUFFIXES:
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


# What the compiler read.

# The compiler's options that change what a header reads.
SEARCH_OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter", "-D", "-U", "-std=", "-include", "-imacros",
                  "--sysroot", "-m", "-f", "-nostdinc", "-O")
# Of those, the ones that change what a host header reads once it is found (its macros).
MACRO_OPTIONS = ("-D", "-U", "-std=", "-m", "-f", "-O", "-include", "-imacros", "--sysroot", "-nostdinc")


class Compilation:
    """One object: its source, the dependency files the compiler read for it, and the
    compiler's command (what a header is read with)."""

    def __init__(self, source, object_path, dependencies, command, directory):
        self.source = source              # relative to the source root, '/'-separated
        self.object_path = object_path
        self.dependencies = dependencies  # absolute, resolved paths
        self.command = command            # the compile command's words
        self.directory = directory


def header_options(command):
    """The compile command's words that decide what a header reads (search folders,
    macros, language), with the compiler first."""
    words = [command[0]]
    index = 1
    while index < len(command):
        word = command[index]
        if word in ("-I", "-isystem", "-iquote", "-idirafter", "-D", "-U", "-include", "-imacros"):
            words += command[index:index + 2]
            index += 2
            continue
        if word.startswith(SEARCH_OPTIONS) and not word.startswith(("-fdiagnostics", "-MD", "-MF", "-MT")):
            words.append(word)
        index += 1
    return words


def search_folders(options, directory):
    """The folders the compiler searches for <...> includes, in order, with these options."""
    run = subprocess.run(options + ["-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True,
                         cwd=directory)
    folders, inside = [], False
    for line in run.stderr.splitlines():
        if line.startswith("#include "):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside and line.startswith(" "):
            folders.append(pathlib.Path(os.path.normpath(pathlib.Path(directory) / line.strip())))
    return folders


def read_make_dependencies(text):
    """The files of a make-style dependency file (the compiler's -MD output)."""
    text = text.replace("\\\n", " ")
    _, _, files = text.partition(": ")
    return [word.replace("\\ ", " ") for word in re.split(r"(?<!\\)\s+", files) if word]


class HeaderReads:
    """What a host header reads, asked of the compiler once per header and options."""

    def __init__(self):
        self.cache = {}

    def of(self, options, directory, header):
        # Folders aside: a host header found at one path reads the same files under every
        # search list our targets give (they differ in our own and Qt's folders only).
        # Nor do they test macros of ours (QT_..., QCLIENT_...): only the reserved ones.
        key = (options[0], tuple(word for word in options if word.startswith(MACRO_OPTIONS) and
                                 not re.match(r"-[DU][A-Za-z]", word)), str(header))
        if key not in self.cache:
            text = '#include "%s"\n' % header if header else ""
            run = subprocess.run(options + ["-x", "c++", "-M", "-E", "-"], input=text, capture_output=True,
                                 text=True, cwd=directory)
            files = read_make_dependencies(run.stdout) if run.returncode == 0 else []
            self.cache[key] = {pathlib.Path(os.path.realpath(pathlib.Path(directory) / name)) for name in files
                               if name != "-"}
        return self.cache[key]


_NAMES = {}


def include_name(path, folders):
    """The name an include of the file would give (relative to the nearest search folder)."""
    key = (path, tuple(folders))
    if key in _NAMES:
        return _NAMES[key]
    text, best = str(path), None
    for folder in folders:
        prefix = str(folder).rstrip("/") + "/"
        if text.startswith(prefix) and (best is None or len(text) - len(prefix) < len(best)):
            best = text[len(prefix):]
    _NAMES[key] = best if best is not None else path.name
    return _NAMES[key]


def check_compilations(root, build, compilations):
    """The problems of the compilations' dependency lists."""
    root = pathlib.Path(os.path.realpath(root))
    build = pathlib.Path(os.path.realpath(build))
    platform = root / "src" / "platform"
    reads = HeaderReads()
    folders_of = {}
    problems = []

    def inside(path, folder):
        text, prefix = str(path), str(folder).rstrip("/") + "/"
        return text == str(folder) or text.startswith(prefix)

    # The host headers a known platform header may read, by the platform header.
    known_hosts = {}
    for (header, host) in KNOWN:
        known_hosts.setdefault((root / header).resolve(), []).append(host)

    jobs = []
    for compilation in compilations:
        options = header_options(compilation.command)
        key = tuple(options)
        if key not in folders_of:
            folders_of[key] = search_folders(options, compilation.directory)
        jobs.append((compilation, options, folders_of[key]))

    def unexplained(job):
        compilation, options, folders = job
        outside, explained = [], set(reads.of(options, compilation.directory, ""))
        for path in compilation.dependencies:
            if inside(path, root) or inside(path, build):
                if inside(path, platform):
                    for host in known_hosts.get(path, []):
                        for candidate in compilation.dependencies:
                            if include_name(candidate, folders) == host:
                                explained |= reads.of(options, compilation.directory, candidate)
                continue
            outside.append(path)
        for path in outside:
            if allowed(include_name(path, folders)):
                explained |= reads.of(options, compilation.directory, path)
        left = [path for path in outside if path not in explained and not allowed(include_name(path, folders))]
        # Named are the headers that no other refused one reads (the ones the code reached).
        roots, covered = [], set()
        for path in left:
            if path not in covered:
                roots.append(include_name(path, folders))
                covered |= reads.of(options, compilation.directory, path)
        return compilation, roots

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for compilation, refused_names in pool.map(unexplained, jobs):
            if refused_names:
                shown = ", ".join("<%s>" % name for name in refused_names[:6])
                more = len(refused_names) - 6
                problems.append("%s: %s%s (read for its object %s)" % (
                    compilation.source, shown, " and %d more" % more if more > 0 else "", compilation.object_path))
    return problems


def ninja_dependencies(build):
    """{object path as Ninja names it: [dependency file, ...]} from Ninja's deps log."""
    run = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("ninja -t deps failed: " + run.stderr.strip())
    found, current = {}, None
    for line in run.stdout.splitlines():
        match = re.match(r"^(\S.*?): #deps \d+", line)
        if match:
            current = found.setdefault(match.group(1), [])
        elif line.startswith("    ") and current is not None:
            current.append(line.strip())
        elif not line.strip():
            current = None
    return found


def build_compilations(root, build):
    """The compilations of every object built from src outside src/platform."""
    root = pathlib.Path(os.path.realpath(root))
    build = pathlib.Path(os.path.realpath(build))
    dependencies = ninja_dependencies(build)
    compilations, problems = [], []
    for entry in json.loads((build / "compile_commands.json").read_text()):
        source = pathlib.Path(os.path.realpath(entry["file"]))
        try:
            relative = source.relative_to(root)
        except ValueError:
            continue
        if relative.parts[:1] != ("src",) or relative.parts[:2] == ("src", "platform"):
            continue
        command = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        output = entry.get("output") or command[command.index("-o") + 1]
        files = dependencies.get(output)
        if not files:
            problems.append("%s: Ninja holds no dependencies of its object %s (not built?)" % (relative, output))
            continue
        directory = entry["directory"]
        compilations.append(Compilation(relative.as_posix(), output,
                                        [resolved(directory, name) for name in files], command, directory))
    return compilations, problems


_RESOLVED = {}


def resolved(directory, name):
    """The real path of a file a compilation in the folder names (memoised: the same few
    thousand headers recur in every object)."""
    key = (directory, name)
    if key not in _RESOLVED:
        _RESOLVED[key] = pathlib.Path(os.path.realpath(os.path.join(directory, name)))
    return _RESOLVED[key]


def check_build(root, build):
    compilations, problems = build_compilations(root, build)
    return problems + check_compilations(root, build, compilations)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = check(root)
    if len(sys.argv) > 2:
        problems += check_build(root, pathlib.Path(sys.argv[2]))
    for problem in problems:
        print(problem)
    if problems:
        print("Qt and the operating system's headers are included only in src/platform: add what "
              "is needed to the platform layer and include its header.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
