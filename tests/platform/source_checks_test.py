#!/usr/bin/env python3
"""Tests: the file-access and include checks catch every spelling they are there for, and
pass our own members, locals and the algorithms named like the calls they look for; and
what they read of the compiler's output (objects, dependency lists) catches the file
calls and host headers that no reading of the text could, in probes compiled with the
real compiler (QCLIENT_CXX, else c++)."""
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))

import blocking_calls_check  # noqa: E402
import file_access_check  # noqa: E402
import include_check  # noqa: E402
import skip_guard  # noqa: E402


def tree(files):
    """A source tree in a temporary folder holding the given files."""
    folder = tempfile.TemporaryDirectory()
    root = pathlib.Path(folder.name)
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder, root


class FileAccessCheckTest(unittest.TestCase):
    # Each snippet stands in a function body of src/runtime/Sample.cpp.
    CAUGHT = [
        "FILE* f = fopen(name, \"w\");",
        "FILE* f = std::fopen(name, \"w\");",
        "auto opener = &fopen;",
        "FILE* f = fdopen(descriptor, \"w\");",
        "FILE* p = popen(\"rm x\", \"r\");",
        "int fd = open(name, O_WRONLY | O_CREAT, 0600);",
        "int fd = ::open(name, O_WRONLY);",
        "int fd = open64(name, O_WRONLY);",
        "int fd = openat(AT_FDCWD, name, O_WRONLY);",
        "if (x) return open(name, O_CREAT);",
        "rename(from, to);",
        "std::rename(from, to);",
        "::rename(from, to);",
        "remove(name);",
        "std::remove(name);",
        "mkdir(name, 0700);",
        "symlink(target, name);",
        "link(from, to);",
        "unlink(name);",
        "truncate(name, 0);",
        "system(\"rm -rf x\");",
        "std::system(command);",
        "execvp(program, arguments);",
        "std::ofstream out(name);",
        "std::wofstream out(name);",
        "std::basic_ofstream<char> out(name);",
        "std::wfilebuf buffer;",
        "using namespace std; ofstream out(name);",
        "std::filesystem::remove(name);",
        "std::filesystem::rename(a, b);",
        "std::filesystem::create_directories(name);",
        "std::filesystem::copy_file(a, b);",
        "namespace fs = std::filesystem;",
        "using namespace std::filesystem;",
        "using std::filesystem::remove;",
        "namespace s = std; s::filesystem::remove(name);",
        "using std::rename;",
        "create_directories(name);",
        "files::remove_all(name);",
        "QFile file(name);",
        "QSaveFile file(name);",
        "QDir().mkpath(name);",
        "QProcess::execute(program);",
        "zip_t* z = zip_open(name, ZIP_CREATE | ZIP_TRUNCATE, &code);",
        "zip_t* z = zip_open(name, 0, &code);",
        "sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);",
        "sqlite3_open(name, &db);",
        "HPDF_SaveToFile(document, name);",
        "::unlink(name);",
        "unlinkat(AT_FDCWD, name, 0);",
        "renameat(AT_FDCWD, from, AT_FDCWD, to);",
        "linkat(AT_FDCWD, from, AT_FDCWD, to, 0);",
        "ftruncate(descriptor, 0);",
        "::ftruncate(fileno(file), 0);",
        "posix_fallocate(descriptor, 0, size);",
        "creat(name, 0600);",
        "int fd = mkstemp(pattern);",
        "FILE* f = std::tmpfile();",
        "std::freopen(name, \"w\", stdout);",
        "fchmod(descriptor, 0600);",
        "utimensat(AT_FDCWD, name, times, 0);",
        "setxattr(name, key, value, size, 0);",
        "int fd = shm_open(name, O_CREAT | O_RDWR, 0600);",
        "syscall(SYS_unlinkat, AT_FDCWD, name, 0);",
        "std::fstream stream(name, std::ios::in | std::ios::out);",
        "__gnu_cxx::stdio_filebuf<char> buffer(descriptor, std::ios::out);",
        "auto remover = &std::filesystem::remove;",
        "bool (*remover)(const std::filesystem::path&) = std::filesystem::remove;",
        "QDir::remove(name);",
        "QImageWriter writer(name);",
        "sqlite3_open16(name, &db);",
        "gzFile z = gzdopen(descriptor, \"wb\");",
        "zip_t* z = zip_fdopen(descriptor, 0, &code);",
        "BIO_write_filename(bio, name);",
        "curl_easy_setopt(handle, CURLOPT_COOKIEJAR, name);",
        "void* f = dlsym(nullptr, \"rename\");",
        "RAND_write_file(name);",
        "curl_easy_setopt(handle, static_cast<CURLoption>(10082), name);",
        "bool remove = Ask(); if (remove) remove(name);",
        "const char* link = Name(); link(link, to);",
    ]
    PASSED = [
        "library.open(0);",
        "stream->remove(item);",
        "items.erase(std::remove(items.begin(), items.end(), x), items.end());",
        "auto open = Lookup(); if (open != nullptr) open(0);",
        "const char16_t* remove = u\"\"; bool link = true; if (link) Use(remove);",
        "Catalogue::remove(key);",
        "// fopen(name, \"w\") in a comment",
        "Log(\"std::ofstream and remove(x) in a text\");",
        "zip_t* z = zip_open(name, ZIP_RDONLY, &code);",
        "std::filesystem::path p = std::filesystem::path(name).parent_path();",
        "bool exists = std::filesystem::is_regular_file(p, error);",
        "const int mask = 1'000; Reopen(mask);",
        "platform::OpenFile(name, u\"w\");",
        "FileOpen(name); Remove(name); DoRename(a, b);",
        "auto options = std::filesystem::copy_options::overwrite_existing;",
        "std::filesystem::perms p = std::filesystem::perms::owner_read;",
        "file.Truncate(0); Unlink(name); stream.Reopen();",
    ]

    def findings_of(self, body):
        return list(file_access_check.findings("src/runtime/Sample.cpp", "void F()\n{\n    %s\n}\n" % body))

    def test_every_spelling_that_reaches_files_is_caught(self):
        for body in self.CAUGHT:
            with self.subTest(body=body):
                self.assertTrue(self.findings_of(body), body)

    def test_members_locals_and_algorithms_pass(self):
        for body in self.PASSED:
            with self.subTest(body=body):
                self.assertEqual(self.findings_of(body), [], body)

    def test_platform_is_exempt_and_known_library_calls_are_counted(self):
        call = "void F() { sqlite3_open_v2(name, &db, flags, nullptr); }\n"
        folder, root = tree({
            "src/platform/Files.cpp": "void F() { FILE* f = fopen(name, \"w\"); }\n",
            "src/runtime/Database.cpp": call,
        })
        with folder:
            self.assertEqual(file_access_check.check(root), [])
            (root / "src/runtime/Database.cpp").write_text(call * 2)
            self.assertEqual(len(file_access_check.check(root)), 2)
            (root / "src/runtime/Other.cpp").write_text(call)
            self.assertIn("src/runtime/Other.cpp:1: sqlite3_open_v2", file_access_check.check(root))

    def test_a_platform_header_brings_no_file_system_names_to_its_includers(self):
        # platform::fs::remove(name) outside would name no spelling the check knows: the
        # alias is refused where it stands, in the header that would hand it out.
        for header in ("namespace platform { namespace fs = std::filesystem; }",
                       "namespace platform { using namespace std::filesystem; }",
                       "namespace platform { using std::filesystem::remove; }"):
            with self.subTest(header=header):
                folder, root = tree({"src/platform/Paths.h": "#pragma once\n" + header + "\n",
                                     "src/platform/Paths.cpp": "namespace fs = std::filesystem;\n",
                                     "src/runtime/User.cpp": "void F() { platform::fs::remove(name); }\n"})
                with folder:
                    problems = file_access_check.check(root)
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith("src/platform/Paths.h:2:"), problems)



class LoaderRefusalTest(unittest.TestCase):
    def test_the_platform_loaders_refuse_every_writer_of_the_lists(self):
        # A name made at run time reaches no writer through the platform's loaders: their
        # list of refused names is the check's lists, less what the program binds itself.
        source = (pathlib.Path(__file__).resolve().parents[2] / "src/platform/SystemLibrary.cpp").read_text()
        listed = source.split("file-writer-names-begin")[1].split("file-writer-names-end")[0]
        refused = set(re.findall(r'"(\w+)"', listed))
        wanted = (file_access_check.C_FILE_CALLS | file_access_check.LIBRARY_FILE_CALLS) - \
            file_access_check.BOUND_BY_THE_PROGRAM
        self.assertEqual(sorted(wanted - refused), [], "not refused by the loaders")
        self.assertEqual(sorted(refused - wanted), [], "refused by the loaders, not in the check's lists")
        self.assertTrue({"dlsym", "curl_easy_setopt", "RAND_write_file", "rename"} <= refused)


class IncludeCheckTest(unittest.TestCase):
    REFUSED = [
        "#include <unistd.h>",
        "#include <fcntl.h>",
        "#include <sys/stat.h>",
        "#  include <sys/socket.h>",
        "#include <netinet/in.h>",
        "#include <arpa/inet.h>",
        "#include <dlfcn.h>",
        "#include <pthread.h>",
        "#include <strings.h>",
        "#include <linux/input.h>",
        "#include <QFile>",
        "#include <QtCore/QFile>",
        "#include <QImage>",
        "#include <dbus/dbus.h>",
        "#include <X11/Xlib.h>",
        "#include \"unistd.h\"",
        "#include_next <fcntl.h>",
        "#include HOST_HEADER",
        "#if __has_include(<unistd.h>)\n#endif",
    ]
    ALLOWED = [
        "#include <vector>",
        "#include <filesystem>",
        "#include <cstdio>",
        "#include <stdint.h>",
        "#include <uchar.h>",
        "#include <immintrin.h>",
        "#include <sqlite3.h>",
        "#include <openssl/ssl.h>",
        "#include <zlib.h>",
        "#include <zip.h>",
        "#include <jansson.h>",
        "#include <curl/curl.h>",
        "#include \"runtime/Other.h\"",
        "// #include <unistd.h>",
        "/* #include <QFile> */",
    ]

    def problems_of(self, line, extra=None):
        files = {"src/runtime/Sample.cpp": line + "\n", "src/runtime/Other.h": "#pragma once\n"}
        files.update(extra or {})
        folder, root = tree(files)
        with folder:
            return include_check.check(root)

    def test_host_and_qt_headers_are_refused_outside_platform(self):
        for line in self.REFUSED:
            with self.subTest(line=line):
                self.assertTrue(self.problems_of(line), line)

    def test_standard_compiler_and_dependency_headers_pass(self):
        for line in self.ALLOWED:
            with self.subTest(line=line):
                self.assertEqual(self.problems_of(line), [], line)

    def test_a_platform_header_reached_from_outside_is_held_to_the_rule(self):
        leaking = {"src/platform/Leaky.h": "#pragma once\n#include \"platform/Inner.h\"\n",
                   "src/platform/Inner.h": "#pragma once\n#include <QImage>\n#include <unistd.h>\n",
                   "src/platform/Internal.cpp": "#include <unistd.h>\n#include <QFile>\n"}
        problems = self.problems_of("#include \"platform/Leaky.h\"", leaking)
        self.assertEqual(len(problems), 2, problems)
        self.assertTrue(all(problem.startswith("src/platform/Inner.h") for problem in problems), problems)
        # Not included from outside: the platform's own code may use the host freely.
        self.assertEqual(self.problems_of("#include <vector>", leaking), [])



# Declarations of the libraries' writers as their headers give them (the probes need no
# library installed: the object names the symbol either way).
LIBRARIES = """
#pragma once
extern "C" {
struct zip_t; struct zip_source_t; struct BIO; struct BIO_METHOD; struct json_t; struct xmlDoc;
struct xmlOutputBuffer; struct pcap_t; struct pcap_dumper_t; struct sqlite3;
zip_source_t* zip_source_file_create(const char*, unsigned long long, long long, void*);
const BIO_METHOD* BIO_s_file(void);
BIO* BIO_new(const BIO_METHOD*);
long BIO_ctrl(BIO*, int, long, void*);
BIO* BIO_new_fp(void*, int);
int json_dumpfd(const json_t*, int, unsigned long);
void* xmlSaveToFilename(const char*, const char*, int);
xmlOutputBuffer* xmlOutputBufferCreateFilename(const char*, void*, int);
pcap_dumper_t* pcap_dump_open(pcap_t*, const char*);
int sqlite3_open_v2(const char*, sqlite3**, int, const char*);
void* Lookup(const char* name);
int RAND_write_file(const char*);
}
#define BIO_write_filename(b, name) BIO_ctrl(b, 108, 0x02, (char*)(name))
"""
# A class of Qt's as its header declares it, for the symbol of a call.
QT_IMAGE = "class QImage { public: bool save(const char* name, const char* format = nullptr, int q = -1) const; };\n"


def compiler():
    return os.environ.get("QCLIENT_CXX") or shutil.which("c++") or "c++"


class CompiledProbes:
    """A source tree with src/, src/platform/ and a folder outside src/, compiled with the
    real compiler one probe at a time into an object and its dependency list."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.folder.name)
        self.build = self.root / "build"
        self.build.mkdir()
        self.write({"src/probe/Libraries.h": LIBRARIES,
                    "src/platform/Sockets.h": "#pragma once\n#include <sys/socket.h>\n"})

    def write(self, files):
        for name, text in files.items():
            path = self.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)

    def compile(self, files, source="src/probe/Probe.cpp"):
        """(source, object, Compilation) of the probe, after writing its files."""
        self.write(files)
        target = self.build / (source.replace("/", "_") + ".o")
        command = [compiler(), "-std=c++20", "-O2", "-D_FORTIFY_SOURCE=2", "-fPIC", "-I", str(self.root / "src"),
                   "-I", str(self.root / "outside"), "-o", str(target), "-c", str(self.root / source)]
        run = subprocess.run(command + ["-MD", "-MF", str(target) + ".d"], capture_output=True, text=True,
                             cwd=self.build)
        if run.returncode != 0:
            raise AssertionError("the probe does not compile:\n%s\n%s" % (files, run.stderr))
        dependencies = include_check.read_make_dependencies((pathlib.Path(str(target) + ".d")).read_text())
        compilation = include_check.Compilation(
            source, str(target), [pathlib.Path(os.path.realpath(self.build / name)) for name in dependencies],
            command, str(self.build))
        return source, target, compilation

    def access_problems(self, files, known=None):
        source, target, _ = self.compile(files)
        return file_access_check.check_objects([(source, target)], known or {})

    def include_problems(self, files):
        _, _, compilation = self.compile(files)
        return include_check.check_compilations(self.root, self.build, [compilation])


@unittest.skipUnless(shutil.which(compiler()) and shutil.which("nm") and shutil.which("objdump"),
                     "no compiler, nm or objdump")
class CompiledOutputTest(unittest.TestCase):
    # Each probe writes files (the first is src/probe/Probe.cpp) that reach the file
    # system, a program or a library's writer; reading the text missed every one.
    FILE_ACCESS = [
        ("a call after an operator", {"src/probe/Probe.cpp": "#include <cstdio>\n"
         "bool P(bool ready, const char* a, const char* b) { return ready && rename(a, b) == 0; }\n"}),
        ("a name taken as a pointer", {"src/probe/Probe.cpp": "#include <cstdio>\n"
         "auto P() { auto d = &remove; return d; }\n"}),
        ("a macro", {"src/probe/Probe.cpp": "#include <unistd.h>\n#define DROP(n) unl##ink(n)\n"
         "int P(const char* n) { return DROP(n); }\n"}),
        ("a local namesake", {"src/probe/Probe.cpp": "#include <cstdio>\n"
         "int F() { int rename = 1; return rename; }\n"
         "int P(const char* a, const char* b) { return rename(a, b); }\n"}),
        ("std::filesystem::copy found by argument", {"src/probe/Probe.cpp": "#include <filesystem>\n"
         "void P(const std::filesystem::path& a, const std::filesystem::path& b) { copy(a, b); }\n"}),
        ("std::filesystem through a using-directive", {"src/probe/Probe.cpp": "#include <filesystem>\n"
         "namespace files { using namespace std::filesystem; }\n"
         "void P(const std::filesystem::path& a) { using namespace files; resize_file(a, 0); }\n"}),
        ("zip_source_file_create", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "void* P(const char* n) { return zip_source_file_create(n, 0, -1, nullptr); }\n"}),
        ("a BIO file writer through its macro", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "void P(const char* n) { BIO* b = BIO_new(BIO_s_file()); BIO_write_filename(b, n); }\n"}),
        ("BIO_new_fp", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "BIO* P(void* f) { return BIO_new_fp(f, 0); }\n"}),
        ("json_dumpfd", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "int P(const json_t* j, int fd) { return json_dumpfd(j, fd, 0); }\n"}),
        ("libxml2's xmlSaveToFilename", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "void* P(const char* n) { return xmlSaveToFilename(n, nullptr, 0); }\n"}),
        ("libxml2's xmlOutputBufferCreateFilename", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "void* P(const char* n) { return xmlOutputBufferCreateFilename(n, nullptr, 0); }\n"}),
        ("pcap_dump_open", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
         "void* P(pcap_t* p, const char* n) { return pcap_dump_open(p, n); }\n"}),
        ("a .inc file", {"src/probe/Probe.cpp": "#include \"probe/Calls.inc\"\n",
                         "src/probe/Calls.inc": "#include <unistd.h>\nint P(const char* n) { return unlink(n); }\n"}),
        ("a .hxx file", {"src/probe/Probe.cpp": "#include \"probe/Stream.hxx\"\nvoid P() { Write(\"x\"); }\n",
                         "src/probe/Stream.hxx": "#include <fstream>\n"
                         "inline void Write(const char* n) { std::ofstream out(n); out << 1; }\n"}),
        ("a .tcc file", {"src/probe/Probe.cpp": "#include \"probe/Open.tcc\"\n"
                         "void* P(const char* n) { return Open<char>(n); }\n",
                         "src/probe/Open.tcc": "#include <cstdio>\n"
                         "template <class T> void* Open(const T* n) { return std::fopen(n, \"w\"); }\n"}),
        ("a header outside src", {"src/probe/Probe.cpp": "#include \"Elsewhere.h\"\n"
                                  "int P(const char* n) { return Make(n); }\n",
                                  "outside/Elsewhere.h": "#include <sys/stat.h>\n"
                                  "inline int Make(const char* n) { return mkdir(n, 0700); }\n"}),
        ("a line splice", {"src/probe/Probe.cpp": "#include <cstdio>\n"
                           "int P(const char* a, const char* b) { return ren\\\name(a, b); }\n"}),
        ("a digraph", {"src/probe/Probe.cpp": "#include <unistd.h>\n%:define GONE unlink\n"
                       "int P(const char* n) <% return GONE(n); %>\n"}),
        ("a platform header handing out rename", {
            "src/probe/Probe.cpp": "#include \"platform/Files.h\"\n"
                                   "int P(const char* a, const char* b) { return platform::rename(a, b); }\n",
            "src/platform/Files.h": "#pragma once\n#include <cstdio>\nnamespace platform { using ::rename; }\n"}),
        ("open under _FORTIFY_SOURCE", {"src/probe/Probe.cpp": "#include <fcntl.h>\n"
                                        "int P(const char* n, int f) { return open(n, f); }\n"}),
        ("Qt's image saver", {"src/probe/Probe.cpp": QT_IMAGE + "bool P(const QImage& i) { return i.save(\"x\"); }\n"}),
        ("a writer bound by name", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
                                    "void* P() { return Lookup(\"gzopen\"); }\n"}),
        # A name the text check never sees, and one no list could hold: only the
        # platform's loaders find functions by name.
        ("dlsym declared by hand", {"src/probe/Probe.cpp": "extern \"C\" void* dlsym(void*, const char*);\n"
                                    "void* P() { return dlsym(nullptr, \"re\" \"name\"); }\n"}),
        ("a name made at run time handed to dlsym", {"src/probe/Probe.cpp": "#include <dlfcn.h>\n#include <string>\n"
                                                     "void* P(void* l, const std::string& a) {\n"
                                                     "    return dlsym(l, (a + \"ame\").c_str()); }\n"}),
        ("a syscall instruction of inline assembly", {"src/probe/Probe.cpp": "long P(long n, long a) {\n"
                                                      "    long r; asm volatile(\"syscall\" : \"=a\"(r) : \"a\"(n), "
                                                      "\"D\"(a) : \"rcx\", \"r11\", \"memory\"); return r; }\n"}),
        ("OpenSSL's RAND_write_file", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
                                       "int P(const char* n) { return RAND_write_file(n); }\n"}),
        ("curl_easy_setopt with an option by its number", {
            "src/probe/Probe.cpp": "extern \"C\" int curl_easy_setopt(void*, int, ...);\n"
                                   "int P(void* h, const char* n) { return curl_easy_setopt(h, 10082, n); }\n"}),
        ("curl_easy_setopt bound by name", {"src/probe/Probe.cpp": "#include \"probe/Libraries.h\"\n"
                                            "void* P() { return Lookup(\"curl_easy_setopt\"); }\n"}),
        ("a file stream of char16_t", {"src/probe/Probe.cpp": "#include <fstream>\n"
                                       "void P(const char* n) { std::basic_ofstream<char16_t> out(n); out.put(u'x'); }\n"}),
        ("a file stream with traits of its own", {"src/probe/Probe.cpp": "#include <fstream>\n#include <string>\n"
                                                  "struct Traits : std::char_traits<char> {};\n"
                                                  "void P(const char* n) { std::basic_ofstream<char, Traits> out(n); "
                                                  "out.put('x'); }\n"}),
    ]
    # Probes whose compilation reads a host header, however it is named.
    INCLUDES = [
        ("an include a macro names", {"src/probe/Probe.cpp": "#define HOST <dlfcn.h>\n#include HOST\n"}),
        ("a digraph", {"src/probe/Probe.cpp": "%:include <fcntl.h>\n"}),
        ("a line splice", {"src/probe/Probe.cpp": "#include <sys/st\\\nat.h>\n"}),
        ("a .inc file", {"src/probe/Probe.cpp": "#include \"probe/Host.inc\"\n",
                         "src/probe/Host.inc": "#include <termios.h>\n"}),
        ("a header outside src", {"src/probe/Probe.cpp": "#include \"Host.h\"\n",
                                  "outside/Host.h": "#include <sys/mman.h>\n"}),
        ("a platform header off the list", {"src/probe/Probe.cpp": "#include \"platform/Leaky.h\"\n",
                                            "src/platform/Leaky.h": "#pragma once\n#include <sys/epoll.h>\n"}),
        ("a host header beside a standard one that reads others", {
            "src/probe/Probe.cpp": "#include <vector>\n#include <sys/un.h>\n"}),
    ]
    # Passed: the standard library however much of the host it reads itself, the
    # algorithm named like a call, reading the file system, and a known platform header.
    PASSED = {"src/probe/Probe.cpp": "#include <algorithm>\n#include <cstdio>\n#include <filesystem>\n"
              "#include <mutex>\n#include <thread>\n#include <vector>\n#include \"platform/Sockets.h\"\n"
              "std::mutex lock;\n"
              "int P(std::vector<int>& v, const std::filesystem::path& p) {\n"
              "    std::lock_guard guard(lock);\n"
              "    v.erase(std::remove(v.begin(), v.end(), 1), v.end());\n"
              "    std::printf(\"%d\", static_cast<int>(std::filesystem::exists(p)));\n"
              "    return static_cast<int>(std::thread::hardware_concurrency());\n}\n"}

    @staticmethod
    def each_probe(table, problems_of):
        """(name, problems) of each probe, compiled a few at a time, each in a tree of its own."""
        def run(probe):
            name, files = probe
            probes = CompiledProbes()
            with probes.folder:
                return name, problems_of(probes, files)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            return list(pool.map(run, table))

    def test_every_probe_fails_the_file_access_check(self):
        for name, problems in self.each_probe(self.FILE_ACCESS, CompiledProbes.access_problems):
            with self.subTest(probe=name):
                self.assertTrue(problems, name)

    def test_every_probe_fails_the_include_check(self):
        for name, problems in self.each_probe(self.INCLUDES, CompiledProbes.include_problems):
            with self.subTest(probe=name):
                self.assertTrue(problems, name)

    def test_the_standard_library_and_a_known_platform_header_pass(self):
        probes = CompiledProbes()
        with probes.folder:
            self.assertEqual(probes.access_problems(self.PASSED), [])
            self.assertEqual(probes.include_problems(self.PASSED), [])

    def test_known_exceptions_are_counted_per_object_and_symbol(self):
        call = "#include \"probe/Libraries.h\"\nint P(sqlite3** d) { return sqlite3_open_v2(\"x\", d, 6, nullptr); }\n"
        probes = CompiledProbes()
        with probes.folder:
            known = {("src/probe/Database.cpp", "sqlite3_open_v2"): "the one opener"}
            first = probes.compile({"src/probe/Database.cpp": call}, "src/probe/Database.cpp")[:2]
            other = probes.compile({"src/probe/Other.cpp": call}, "src/probe/Other.cpp")[:2]
            plain = probes.compile({"src/probe/Plain.cpp": "int P() { return 1; }\n"}, "src/probe/Plain.cpp")[:2]
            self.assertEqual(file_access_check.check_objects([first], known), [])
            # The same call in another object is not the known one.
            problems = file_access_check.check_objects([first, other], known)
            self.assertEqual(len(problems), 1, problems)
            self.assertTrue(problems[0].startswith("src/probe/Other.cpp: sqlite3_open_v2"), problems)
            # A known exception that no object has any more fails: the list stays exact.
            problems = file_access_check.check_objects([plain], known)
            self.assertEqual(problems, ["src/probe/Database.cpp: sqlite3_open_v2 is a known exception no object "
                                        "has any more"])


def blocking_probe(includes, body):
    """A probe source: the headers, then one function doing what would block."""
    return {"src/probe/Probe.cpp": "".join("#include <%s>\n" % name for name in includes) + body}


# The TLS and HTTP libraries' calls as their headers declare them, for the probes.
TLS_AND_HTTP = ("extern \"C\" { int SSL_connect(void*); int SSL_do_handshake(void*); "
                "int SSL_read(void*, void*, int); int SSL_write(void*, const void*, int); "
                "int curl_easy_perform(void*); void* Lookup(const char*); }\n")


# BlueZ's service-record client, the message bus's blocking call and SQLite's busy wait,
# as their headers declare them, for the probes.
PEERS = ("extern \"C\" { void* sdp_connect(void*, void*, unsigned); "
         "void* dbus_connection_send_with_reply_and_block(void*, void*, int, void*); "
         "int sqlite3_busy_timeout(void*, int); void* Lookup(const char*); }\n")


@unittest.skipUnless(shutil.which(compiler()) and shutil.which("nm"), "no compiler or nm")
class BlockingCallsTest(unittest.TestCase):
    # Each probe makes one call that can hold its thread waiting, as code outside the
    # serving layer would.
    PROBES = [
        ("connect", blocking_probe(["sys/socket.h"],
                                   "int P(int s, const sockaddr* a, socklen_t l) { return connect(s, a, l); }\n")),
        ("SSL_connect", {"src/probe/Probe.cpp": TLS_AND_HTTP + "int P(void* s) { return SSL_connect(s); }\n"}),
        ("SSL_do_handshake", {"src/probe/Probe.cpp": TLS_AND_HTTP + "int P(void* s) { return SSL_do_handshake(s); }\n"}),
        ("SSL_read", {"src/probe/Probe.cpp": TLS_AND_HTTP + "int P(void* s, char* b) { return SSL_read(s, b, 1); }\n"}),
        ("SSL_write", {"src/probe/Probe.cpp": TLS_AND_HTTP + "int P(void* s) { return SSL_write(s, \"x\", 1); }\n"}),
        ("curl_easy_perform", {"src/probe/Probe.cpp": TLS_AND_HTTP + "int P(void* c) { return curl_easy_perform(c); }\n"}),
        ("a look-up bound by name", {"src/probe/Probe.cpp": TLS_AND_HTTP + "void* P() { return Lookup(\"getaddrinfo\"); }\n"}),
        ("a handshake bound by name", {"src/probe/Probe.cpp": TLS_AND_HTTP + "void* P() { return Lookup(\"SSL_connect\"); }\n"}),
        ("getaddrinfo", blocking_probe(["netdb.h"], "int P(const char* n, addrinfo** r) { return getaddrinfo(n, nullptr, nullptr, r); }\n")),
        ("gethostbyname", blocking_probe(["netdb.h"], "void* P(const char* n) { return gethostbyname(n); }\n")),
        ("tcdrain", blocking_probe(["termios.h"], "int P(int d) { return tcdrain(d); }\n")),
        ("poll", blocking_probe(["poll.h"], "int P(pollfd* d, int n) { return poll(d, n, -1); }\n")),
        ("poll under _FORTIFY_SOURCE", blocking_probe(["poll.h"], "int P(int d) { pollfd e[2] = {{d, POLLIN, 0}, {d, POLLOUT, 0}}; "
                                                       "return poll(e, 3, -1); }\n")),
        ("ppoll", blocking_probe(["poll.h"], "int P(pollfd* d, int n) { return ppoll(d, n, nullptr, nullptr); }\n")),
        ("select", blocking_probe(["sys/select.h"], "int P(int n, fd_set* r) { return select(n, r, nullptr, nullptr, nullptr); }\n")),
        ("pselect", blocking_probe(["sys/select.h"], "int P(int n, fd_set* r) { return pselect(n, r, nullptr, nullptr, nullptr, nullptr); }\n")),
        ("epoll_wait", blocking_probe(["sys/epoll.h"], "int P(int e, epoll_event* v) { return epoll_wait(e, v, 1, -1); }\n")),
        ("sleep", blocking_probe(["unistd.h"], "unsigned P() { return sleep(1); }\n")),
        ("usleep", blocking_probe(["unistd.h"], "int P() { return usleep(1000); }\n")),
        ("nanosleep", blocking_probe(["time.h"], "int P(const timespec* t) { return nanosleep(t, nullptr); }\n")),
        ("clock_nanosleep", blocking_probe(["time.h"], "int P(const timespec* t) { return clock_nanosleep(CLOCK_MONOTONIC, 0, t, nullptr); }\n")),
        ("std::this_thread::sleep_for", blocking_probe(["chrono", "thread"],
                                                       "void P() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }\n")),
        ("std::this_thread::sleep_until", blocking_probe(["chrono", "thread"],
                                                         "void P() { std::this_thread::sleep_until(std::chrono::steady_clock::now() + "
                                                         "std::chrono::milliseconds(5)); }\n")),
        ("waitpid", blocking_probe(["sys/wait.h"], "int P(int c) { int s = 0; return waitpid(c, &s, 0); }\n")),
        ("system", blocking_probe(["cstdlib"], "int P(const char* c) { return std::system(c); }\n")),
        ("popen", blocking_probe(["cstdio"], "void* P(const char* c) { return popen(c, \"r\"); }\n")),
        ("sdp_connect", {"src/probe/Probe.cpp": PEERS + "void* P(void* a, void* b) { return sdp_connect(a, b, 0); }\n"}),
        ("a service-record look-up bound by name",
         {"src/probe/Probe.cpp": PEERS + "void* P() { return Lookup(\"sdp_service_search_attr_req\"); }\n"}),
        ("dbus_connection_send_with_reply_and_block",
         {"src/probe/Probe.cpp": PEERS + "void* P(void* c, void* m) { "
                                         "return dbus_connection_send_with_reply_and_block(c, m, -1, nullptr); }\n"}),
        ("sqlite3_busy_timeout", {"src/probe/Probe.cpp": PEERS + "int P(void* d) { return sqlite3_busy_timeout(d, 1000); }\n"}),
    ]

    @staticmethod
    def problems_of(probes, files, source="src/probe/Probe.cpp", exceptions=None):
        compiled = probes.compile(files, source)[:2]
        return blocking_calls_check.check_objects([compiled], {}, exceptions or {})

    # The name each probe is refused under where it is not the probe's own.
    SLEEPS = ("nanosleep", "clock_nanosleep", "std::this_thread::__sleep_for")
    REFUSED_AS = {"a look-up bound by name": ("getaddrinfo",), "a handshake bound by name": ("SSL_connect",),
                  "a service-record look-up bound by name": ("sdp_service_search_attr_req",),
                  "poll under _FORTIFY_SOURCE": ("__poll_chk",), "std::this_thread::sleep_for": SLEEPS,
                  "std::this_thread::sleep_until": SLEEPS}

    def test_every_probe_fails_the_blocking_calls_check(self):
        results = CompiledOutputTest.each_probe(self.PROBES, lambda probes, files: self.problems_of(probes, files))
        for name, problems in results:
            with self.subTest(probe=name):
                refused = {problem.split(": ", 1)[1].split(" (in its object")[0] for problem in problems}
                self.assertTrue(refused & set(self.REFUSED_AS.get(name, (name,))), problems)

    def test_the_serving_layer_and_the_waits_that_do_not_block_pass(self):
        probes = CompiledProbes()
        with probes.folder:
            call = self.PROBES[0][1]["src/probe/Probe.cpp"]
            serving = probes.compile({"src/platform/Serving.cpp": call}, "src/platform/Serving.cpp")[:2]
            self.assertEqual(blocking_calls_check.check_objects([serving], {"src/platform/Serving.cpp": "the wait"}, {}),
                             [])
            # The same call in another platform object is refused: the layer is the objects named.
            self.assertTrue(blocking_calls_check.check_objects([serving], {}, {}))
            # Locks, condition variables, threads and the steady clock wait on nothing outside.
            plain = blocking_probe(["chrono", "condition_variable", "mutex", "thread"],
                                   "std::mutex m; std::condition_variable c; bool ready = false;\n"
                                   "long P() { std::unique_lock l(m); c.wait(l, [] { return ready; });\n"
                                   "    std::thread t([] {}); t.join();\n"
                                   "    return std::chrono::steady_clock::now().time_since_epoch().count(); }\n")
            self.assertEqual(self.problems_of(probes, plain), [])

    def test_an_exception_is_exact(self):
        call = {"src/probe/Http.cpp": TLS_AND_HTTP + "int P(void* c) { return curl_easy_perform(c); }\n"}
        probes = CompiledProbes()
        with probes.folder:
            exceptions = {("src/probe/Http.cpp", "curl_easy_perform"): "the transfer"}
            http = probes.compile(call, "src/probe/Http.cpp")[:2]
            other = probes.compile({"src/probe/Other.cpp": call["src/probe/Http.cpp"]}, "src/probe/Other.cpp")[:2]
            plain = probes.compile({"src/probe/Plain.cpp": "int P() { return 1; }\n"}, "src/probe/Plain.cpp")[:2]
            self.assertEqual(blocking_calls_check.check_objects([http], {}, exceptions), [])
            problems = blocking_calls_check.check_objects([http, other], {}, exceptions)
            self.assertEqual(len(problems), 1, problems)
            self.assertTrue(problems[0].startswith("src/probe/Other.cpp: curl_easy_perform"), problems)
            # Once the call waits through the serving wait, the exception must go.
            self.assertEqual(blocking_calls_check.check_objects([plain], {}, exceptions),
                             ["src/probe/Http.cpp: curl_easy_perform is an exception no object has any more"])


if __name__ == "__main__":
    # In CI a skip (no compiler, nm or objdump) fails like the GoogleTest programs' skips.
    skip_guard.main()
