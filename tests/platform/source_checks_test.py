#!/usr/bin/env python3
"""Tests: the file-access and include checks catch every spelling they are there for, and
pass our own members, locals and the algorithms named like the calls they look for."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import file_access_check  # noqa: E402
import include_check  # noqa: E402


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
            "src/runtime/Database.cpp": call * 2,
        })
        with folder:
            self.assertEqual(file_access_check.check(root), [])
            (root / "src/runtime/Database.cpp").write_text(call * 3)
            self.assertEqual(len(file_access_check.check(root)), 3)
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



if __name__ == "__main__":
    unittest.main()
