#!/usr/bin/env python3
"""Fails when code outside src/platform creates, writes, renames, links or removes files itself.

Every file the program writes goes through the platform layer, where files named from
outside meet their guard (platform/OutsideFiles.h); a new direct call would pass it by.
The source is read with comments and string literals left out, and these are found:
- the C library's and POSIX's file calls and the ones that run another program, in every
  spelling (bare, `::`, `std::`, taken as a pointer);
- the names our own code also uses for members and locals (open, rename, remove, link,
  symlink, mkdir, system): qualified with `::` or `std::`, or called bare in a file that
  declares no variable or pointer of that name; `x.open(...)` and `p->remove(...)` are
  members, and std::remove over a range (three arguments) is the algorithm;
- the C++ file streams and buffers, however they are qualified;
- the file system library's calls that change files, called or taken as a pointer, under
  any qualifier (those only it has also bare, as a using-directive in some header would
  let them stand), and every alias or using-declaration of that library (it would hide
  the names), in src/platform's headers as well, which the code outside includes;
- Qt's file, folder, settings and process classes;
- libraries' own file openers (SQLite, libzip opening for writing, libharu saving, ...).
A few calls of those libraries on names the program builds itself are known and counted
in KNOWN below, each with its reason; one more of them in the same file fails too.

Given the build folder as well, it reads what the compiler made of the code, which no
spelling, macro, header or namesake can hide: every object file compiled from src outside
src/platform (the build's compile_commands.json names them) is read with nm for the
symbols it leaves undefined, demangled, and with its data sections for the function names
it holds as whole texts (a library bound at its first use finds its functions by name).
Refused are the C library's and POSIX's file and process calls (fortified forms too), the
file system library's calls that change files, the C++ file streams and buffers, Qt's
file, folder, settings, process and writer classes and its image savers, and the file
openers and writers of the libraries (SQLite, libzip, libharu, jansson, zlib, OpenSSL's
file BIOs and seed file, libxml2, libpcap, libarchive, CUPS's temporary files, libcurl's
option setter, ...), the loader's calls that find functions by name (dlsym), and code that
enters the kernel itself (a syscall instruction of inline assembly, read with objdump).
The few objects that must use one are in
KNOWN_SYMBOLS, one line per object and symbol with the reason; a line that no object needs
any more fails as well, so the list stays exact.

Usage: file_access_check.py SOURCE_ROOT [BUILD_FOLDER]
"""
import pathlib
import re
import subprocess
import sys

import object_check

# The text is read in every file of these endings (what the compiler reads is checked
# whatever the ending).
HEADER_SUFFIXES = (".h", ".hpp", ".hh", ".hxx", ".h++", ".inl", ".ipp", ".inc", ".tcc", ".tpp", ".ixx")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".cxx", ".c++", ".cppm") + HEADER_SUFFIXES

# Names that reach the file system or run a program however they are spelt: no member or
# local of ours shares them.
ANY_SPELLING = (
    "fopen|fopen64|freopen|freopen64|fdopen|popen|tmpfile|tmpfile64|tmpnam|tempnam|"
    "mkstemp|mkstemp64|mkstemps|mkostemp|mkostemps|mkdtemp|unlink|unlinkat|renameat|renameat2|"
    "rmdir|creat|creat64|truncate|truncate64|open64|openat|openat64|openat2|mkdirat|symlinkat|"
    "linkat|mkfifo|mkfifoat|mknod|mknodat|chmod|fchmodat|chown|lchown|fchownat|"
    "execl|execlp|execle|execv|execvp|execvpe|execve|fexecve|posix_spawn|posix_spawnp|"
    "fork|vfork|name_to_handle_at|open_by_handle_at|copy_file_range|sendfile|splice|"
    "sqlite3_open|sqlite3_open16|sqlite3_open_v2|HPDF_SaveToFile|json_dump_file|gzopen|gzopen64|"
    "BIO_new_file|xmlSaveFile|xmlSaveFormatFile|"
    "ftruncate|ftruncate64|fallocate|fallocate64|posix_fallocate|posix_fallocate64|fchmod|fchown|"
    "utime|utimes|lutimes|futimes|futimens|utimensat|setxattr|lsetxattr|fsetxattr|removexattr|"
    "lremovexattr|fremovexattr|shm_open|shm_unlink|syscall|gzdopen|zip_fdopen|BZ2_bzopen|TIFFOpen|"
    "xmlSaveFileEnc|xmlSaveFormatFileEnc|archive_write_open_filename|archive_write_disk_new|"
    "BIO_write_filename|BIO_append_filename|BIO_rw_filename|CURLOPT_COOKIEJAR|CURLOPT_ALTSVC|CURLOPT_HSTS|"
    "CURLOPT_SSH_KNOWNHOSTS|curl_easy_setopt|RAND_write_file|dlsym|dlvsym|dlopen|dlmopen"
)
# Names our code also gives members and locals: flagged when qualified as the library's
# own, or called bare where the file declares nothing of that name.
SHARED_NAMES = "open|rename|remove|link|symlink|mkdir|system"
# The file system library's calls that change files.
FILESYSTEM_CHANGES = (
    "remove|remove_all|rename|copy|copy_file|copy_symlink|create_directory|create_directories|"
    "create_directory_symlink|create_symlink|create_hard_link|resize_file|permissions"
)
# Words that can stand before a name without declaring it.
NOT_TYPES = {"return", "else", "do", "case", "delete", "new", "throw", "co_return", "co_yield", "goto",
             "sizeof", "decltype", "not", "and", "or", "typename", "using", "namespace"}

# Library file openers on names the program builds itself, with how many there are.
KNOWN = {
    ("src/runtime/Database.cpp", "sqlite3_open_v2"):
        (1, "every database the program opens (the terminal, project and data databases and a "
            "database file a project statement names) through the device-path file layer; SQLite "
            "writes the database and its journal beside it"),
    ("src/foundation/ZipArchive.cpp", "zip_open"):
        (1, "the temporary archive beside the one a project command names, written whole by "
            "libzip on close by its name in the folder held open (DescriptorPath) and moved into "
            "place in that folder through the platform layer"),
    ("src/foundation/CompressedFile.cpp", "zip_open"):
        (1, "the archive the compress command names, written whole by libzip on close and "
            "deleted through the platform layer when the compression fails"),
    ("src/foundation/ZipLibrary.cpp", "zip_open"):
        (1, "libzip's own zip_open, defined to call the library bound at its first use; the two "
            "above are its callers"),
    ("src/foundation/ZipArchive.cpp", "zip_source_file"):
        "a file the project names read into an archive entry (zip_file_add); such a source is "
        "never opened as an archive, the only way libzip would write through it",
    ("src/foundation/CompressedFile.cpp", "zip_source_file"):
        "the file the compress command names read into its archive's one entry, as above",
    ("src/foundation/ZipLibrary.cpp", "zip_source_file"):
        "libzip's own zip_source_file, bound by name at its first use; the two above are its callers",
    ("src/print/engine/PdfOutput.cpp", "HPDF_SaveToFile"):
        (1, "a part file beside the PDF the project names, moved into place through the platform layer"),
}

ANY_PATTERN = re.compile(r"(?<![\w.>$])(?:(?:::)?std::|::)?(?:%s)\b(?!\s*::)" % ANY_SPELLING)
QUALIFIED_PATTERN = re.compile(r"(?:(?<![\w>])(?:::)?std::|(?<![\w>.:])::)(?:%s)\b" % SHARED_NAMES)
BARE_CALL_PATTERN = re.compile(r"(?<![\w.>:$~])(%s)\s*\(" % SHARED_NAMES)
STREAM_PATTERN = re.compile(r"\b(?:w|basic_)?(?:i|o)?fstream\b|\b(?:w|basic_|stdio_|stdio_sync_)?filebuf\b")
# Called or taken as a pointer.
FILESYSTEM_CALL_PATTERN = re.compile(r"\bfilesystem\s*::\s*(?:%s)\b(?!\s*::)" % FILESYSTEM_CHANGES)
# The file system library's names that nothing else of ours shares, called bare (after a
# using-directive, possibly in a header) or through any alias.
FILESYSTEM_ONLY = ("remove_all|copy_file|copy_symlink|create_directory|create_directories|"
                   "create_directory_symlink|create_symlink|create_hard_link|resize_file")
FILESYSTEM_ONLY_PATTERN = re.compile(r"(?<![\w.>])(?:\w+\s*::\s*)?(?:%s)\s*\(" % FILESYSTEM_ONLY)
FILESYSTEM_ALIAS_PATTERN = re.compile(
    r"\bnamespace\s+\w+\s*=\s*(?:::)?std\s*::\s*(?:experimental\s*::\s*)?filesystem\b|"
    r"\busing\s+namespace\s+(?:::)?std\s*::\s*(?:experimental\s*::\s*)?filesystem\b|"
    r"\busing\s+(?:::)?std\s*::\s*(?:experimental\s*::\s*)?filesystem\s*::|"
    r"\bnamespace\s+\w+\s*=\s*(?:::)?std\s*;|"
    r"\busing\s+(?:::)?std\s*::\s*(?:%s|%s)\b" % (SHARED_NAMES, ANY_SPELLING))
QT_PATTERN = re.compile(
    r"\bQ(?:File|SaveFile|TemporaryFile|TemporaryDir|Dir|DirIterator|FileDevice|LockFile|"
    r"Settings|Process|StandardPaths|ImageWriter|PdfWriter|TextDocumentWriter|Printer|SqlDatabase)\b")
ZIP_OPEN_PATTERN = re.compile(r"(?<![\w.>])(?:::)?zip_open\s*\(")


def without_comments_and_strings(text):
    """The source with comments, string and character literals blanked (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.find("(", i + 2)
            delimiter = ")" + text[i + 2:k] + '"'
            j = text.find(delimiter, k)
            j = n if j < 0 else j + len(delimiter)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            # (a ' between digits is a digit separator, not a character literal)
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_arguments(text, open_paren):
    """The top-level argument texts of the call whose '(' is at open_paren."""
    depth, start, i, arguments = 0, open_paren + 1, open_paren, []
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                arguments.append(text[start:i])
                break
        elif c == "," and depth == 1:
            arguments.append(text[start:i])
            start = i + 1
        i += 1
    return [argument.strip() for argument in arguments]


# Types of which no variable can be called: one of them named like a call leaves that
# call to the library.
NOT_CALLABLE = {"bool", "char", "char8_t", "char16_t", "char32_t", "wchar_t", "short", "int", "long", "unsigned",
                "signed", "float", "double", "size_t", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
                "uint16_t", "uint32_t", "uint64_t", "CString", "std::string", "std::u16string",
                "std::string_view", "std::u16string_view", "std::filesystem::path"}


def declares(code, name):
    """Whether the code declares a variable, parameter or function pointer of the name
    that could be called."""
    for match in re.finditer(r"(\b[A-Za-z_][\w:<>]*)([\s*&]+)%s\s*(?:[=;{,\[]|\)(?!\s*\())" % name, code):
        if match.group(1) not in NOT_TYPES and match.group(1) not in NOT_CALLABLE:
            return True
    return re.search(r"\(\s*\*\s*%s\s*\)\s*\(" % name, code) is not None


def findings(path, text):
    """(line, spelling) for every file access the source makes itself."""
    code = without_comments_and_strings(text)
    found = []

    def add(position, word):
        found.append((code.count("\n", 0, position) + 1, re.sub(r"\s+", "", word).rstrip("(")))

    for pattern in (ANY_PATTERN, STREAM_PATTERN, FILESYSTEM_CALL_PATTERN, FILESYSTEM_ALIAS_PATTERN,
                    QT_PATTERN, FILESYSTEM_ONLY_PATTERN):
        for match in pattern.finditer(code):
            add(match.start(), match.group(0))
    for match in QUALIFIED_PATTERN.finditer(code):
        word = match.group(0)
        after = re.match(r"\s*\(", code[match.end():])
        if word.endswith("remove") and after:
            if len(call_arguments(code, match.end() + after.end() - 1)) != 1:
                continue  # the algorithm over a range
        add(match.start(), word)
    declared = {}
    for match in BARE_CALL_PATTERN.finditer(code):
        name = match.group(1)
        before = code[:match.start()].rstrip()
        if re.search(r"(?:\b[A-Za-z_][\w:<>]*[\s*&]+|\(\s*\*\s*)$", code[:match.start()]) and \
                not re.search(r"\b(?:%s)[\s*&]*$" % "|".join(NOT_TYPES), before):
            continue  # a declaration of our own function or member of that name
        if name not in declared:
            declared[name] = declares(code, name)
        if declared[name]:
            continue
        if name == "remove" and len(call_arguments(code, match.end() - 1)) != 1:
            continue
        add(match.start(), name)
    for match in ZIP_OPEN_PATTERN.finditer(code):
        arguments = call_arguments(code, match.end() - 1)
        flags = arguments[1] if len(arguments) > 1 else ""
        if not re.fullmatch(r"ZIP_RDONLY(?:\s*\|\s*ZIP_CHECKCONS)?", flags):
            add(match.start(), "zip_open")
    return sorted(set(found))


def check(root):
    """The problems of the tree under root, one text each."""
    problems = []
    counts = {}
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(root)
        if relative.parts[:2] == ("src", "platform"):
            # A platform header is included from outside: an alias or using-declaration
            # of the file system library there would bring its calls to the includers
            # under names the check cannot tell (platform::fs::remove).
            if path.suffix in HEADER_SUFFIXES:
                code = without_comments_and_strings(path.read_text(encoding="utf-8", errors="replace"))
                for match in FILESYSTEM_ALIAS_PATTERN.finditer(code):
                    problems.append("%s:%d: %s" % (relative, code.count("\n", 0, match.start()) + 1,
                                                   re.sub(r"\s+", " ", match.group(0))))
            continue
        for line, word in findings(relative, path.read_text(encoding="utf-8", errors="replace")):
            key = (relative.as_posix(), word.split("::")[-1])
            if key in KNOWN:
                counts.setdefault(key, []).append("%s:%d: %s" % (relative, line, word))
            else:
                problems.append("%s:%d: %s" % (relative, line, word))
    for key, places in counts.items():
        if len(places) > KNOWN[key][0]:
            problems.extend(place + " (more than the %d known)" % KNOWN[key][0] for place in places)
    return problems


# What the compiler made of the code.

# C functions that reach the file system or run a program, as the objects name them
# (the fortified forms that _FORTIFY_SOURCE calls instead included).
C_FILE_CALLS = set((ANY_SPELLING + "|" + SHARED_NAMES).split("|")) - {
    "CURLOPT_COOKIEJAR", "CURLOPT_ALTSVC", "CURLOPT_HSTS", "CURLOPT_SSH_KNOWNHOSTS", "BIO_write_filename",
    "BIO_append_filename", "BIO_rw_filename", "curl_easy_setopt", "RAND_write_file"} | set("""
__open_2 __open64_2 __openat_2 __openat64_2 __xmknod __xmknodat posix_spawn_file_actions_addopen
lchmod mkostemp64 mkostemps64 mkstemps64 tmpnam_r freopen64 execveat
""".split())
# The libraries' file openers and writers (called, or bound by name at their first use).
LIBRARY_FILE_CALLS = set("""
sqlite3_open sqlite3_open16 sqlite3_open_v2
zip_open zip_fdopen zip_source_file zip_source_file_create zip_source_filep zip_source_filep_create
HPDF_SaveToFile
json_dump_file json_dumpfd
gzopen gzopen64 gzdopen gzopen_w BZ2_bzopen BZ2_bzdopen BZ2_bzWriteOpen TIFFOpen TIFFFdOpen
BIO_new_file BIO_new_fp BIO_new_fd BIO_s_file BIO_s_fd
xmlSaveFile xmlSaveFormatFile xmlSaveFileEnc xmlSaveFormatFileEnc xmlSaveToFilename xmlSaveToFd
xmlSaveToFile xmlOutputBufferCreateFilename xmlOutputBufferCreateFile xmlOutputBufferCreateFd
xmlNewTextWriterFilename xmlDocDump xmlDocFormatDump xmlElemDump htmlSaveFile htmlSaveFileEnc
htmlSaveFileFormat htmlDocDump
pcap_dump_open pcap_dump_open_append pcap_dump_fopen
archive_write_open_filename archive_write_open_filename_w archive_write_open_fd
archive_write_open_FILE archive_write_disk_new
sf_open sf_open_fd png_init_io
RAND_write_file EGifOpenFileName EGifOpenFileHandle snd_output_stdio_open
cupsTempFd cupsTempFile cupsTempFile2 cupsGetFile cupsGetFd cupsGetPPD cupsGetPPD2 cupsGetPPD3
cupsFileOpen cupsFileOpenFd
curl_easy_setopt
""".split())
# A function found by name (dlsym, among the C calls above) could be any of these, named
# by a text made at run time: only the platform's loaders call dlsym, and they never
# resolve a name of the two lists (platform::IsFileWriterName in
# src/platform/SystemLibrary.cpp, kept equal to them) but for the writers the program binds
# by name itself. libcurl's options are set through the platform's CurlOptionSetter, which
# refuses those with which libcurl writes files, by name or number.
BOUND_BY_THE_PROGRAM = {"zip_open", "zip_source_file", "HPDF_SaveToFile"}
# The processor's own ways into the kernel, which no call names (inline assembly).
SYSTEM_CALL_INSTRUCTION = re.compile(r"\t(syscall|sysenter|int\s+\$0x80)\b")
FILESYSTEM_SYMBOL = re.compile(
    r"^std::(?:experimental::)?filesystem::(?:v1::)?(?:__cxx11::)?(%s|last_write_time)\((.*)\)"
    % FILESYSTEM_CHANGES)
# (__basic_file is what every file buffer opens and writes through, whatever its character
# type and traits: a stream of char16_t or of traits of its own names no other.)
STREAM_SYMBOL = re.compile(
    r"^(?:(?:vtable|VTT|typeinfo|typeinfo name|construction vtable) for )?"
    r"(?:std::(?:__cxx11::)?|__gnu_cxx::)"
    r"(basic_[io]?fstream|basic_filebuf|stdio_filebuf|stdio_sync_filebuf|__basic_file)<")
QT_SYMBOL = re.compile(
    r"^(?:(?:vtable|VTT|typeinfo|typeinfo name|construction vtable) for )?"
    r"(?:(QFile|QSaveFile|QTemporaryFile|QTemporaryDir|QDir|QDirIterator|QFileDevice|QLockFile|QSettings|"
    r"QProcess|QStandardPaths|QImageWriter|QPdfWriter|QTextDocumentWriter|QPrinter|QSqlDatabase)::|"
    r"(QImage|QPixmap|QPicture|QIcon)::save\()")


def refused_symbol(name):
    """The name under which an undefined symbol (demangled) is refused, or None."""
    bare = name.split("@")[0]
    if bare in C_FILE_CALLS or bare in LIBRARY_FILE_CALLS:
        return bare
    match = FILESYSTEM_SYMBOL.match(bare)
    if match:
        # Reading the time a file was written is no change; setting it is.
        if match.group(1) != "last_write_time" or "chrono" in match.group(2):
            return "std::filesystem::" + match.group(1)
    match = STREAM_SYMBOL.match(bare)
    if match:
        return "std::" + match.group(1)
    match = QT_SYMBOL.match(bare)
    if match:
        return match.group(1) or match.group(2) + "::save"
    return None


# Whole texts of an object's data that name a function bound by name: only the names
# that nothing but that function would be called (no "open" or "remove" of a message).
BOUND_NAMES = (C_FILE_CALLS - set(SHARED_NAMES.split("|"))) | LIBRARY_FILE_CALLS


def system_call_instructions(objects):
    """{object: set of "syscall instruction"} of the objects whose code enters the kernel
    itself, read with objdump."""
    result = {}
    objects = [str(path) for path in objects]
    for start in range(0, len(objects), 200):
        chunk = objects[start:start + 200]
        run = subprocess.run(["objdump", "-d", "--no-show-raw-insn"] + chunk, capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("objdump failed: " + run.stderr.strip())
        current = None
        for line in run.stdout.splitlines():
            header = re.match(r"^(.*\.o):\s+file format ", line)
            if header:
                current = header.group(1)
            elif current and SYSTEM_CALL_INSTRUCTION.search(line):
                result.setdefault(current, set()).add("syscall instruction")
    return result


def object_findings(objects):
    """{object: sorted refused names} of the given object files."""
    return object_check.object_findings(objects, refused_symbol, BOUND_NAMES, system_call_instructions(objects))


# Objects that must use one of those, one line per object (by its source) and name.
KNOWN_SYMBOLS = {
    ("src/runtime/Database.cpp", "sqlite3_open_v2"):
        "every database the program opens, through the device-path file layer (DeviceFileVfs), "
        "which passes each file the platform layer's guard; SQLite writes its journal beside it",
    ("src/foundation/ZipArchive.cpp", "zip_open"):
        "the temporary archive beside the one a project command names, written whole by libzip "
        "on close and moved into place through the platform layer (and archives opened to read)",
    ("src/foundation/CompressedFile.cpp", "zip_open"):
        "the archive the compress command names, written whole by libzip on close and deleted "
        "through the platform layer when the compression fails (and archives opened to read)",
    ("src/foundation/ZipLibrary.cpp", "zip_open"):
        "libzip's own zip_open, bound by name at its first use; the two above are its callers",
    ("src/foundation/ZipArchive.cpp", "zip_source_file"):
        "a file the project names read into an archive entry (zip_file_add); such a source is "
        "never opened as an archive, the only way libzip would write through it",
    ("src/foundation/CompressedFile.cpp", "zip_source_file"):
        "the file the compress command names read into its archive's one entry, as above",
    ("src/foundation/ZipLibrary.cpp", "zip_source_file"):
        "libzip's own zip_source_file, bound by name at its first use; the two above are its callers",
    ("src/print/engine/PdfOutput.cpp", "HPDF_SaveToFile"):
        "a part file beside the PDF the project names, bound by name at its first use and moved "
        "into place through the platform layer",
}


def compiled_objects(root, build):
    """(source relative to root, object path) of every object compiled from src outside
    src/platform, as the build's compile_commands.json names them."""
    return object_check.compiled_objects(root, build, outside=("src/platform",))


def check_objects(sources_and_objects, known=None):
    """The problems of the objects: (source, object) pairs."""
    return object_check.check_objects(sources_and_objects, object_findings,
                                      KNOWN_SYMBOLS if known is None else known,
                                      "%s: %s is a known exception no object has any more")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = check(root)
    if len(sys.argv) > 2:
        problems += check_objects(compiled_objects(root, sys.argv[2]))
    for problem in problems:
        print(problem)
    if problems:
        print("Files are created, written, renamed, linked or removed outside src/platform: use the "
              "platform layer (platform/FileSystem.h, or platform/OutsideFiles.h for names that come "
              "from outside).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
