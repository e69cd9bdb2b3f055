// Opening host system libraries on first use and finding their functions (dlopen, dlsym),
// and the libraries tests make count as missing.
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Read on every call of a bound library's table: false while no library is refused, so
// that the lock is only taken in the tests that refuse one.
std::atomic<bool> g_anyRefused{false};
std::mutex g_refusedLock;
std::set<std::string> g_refused;

// The names IsFileWriterName refuses, in ASCII order (the look-up halves the list). Kept
// equal to the source check's lists (tests/platform/file_access_check.py), less the
// writers the program binds itself; its tests compare them.
// A constant table: nothing is allocated for it and nothing destroys it, so a thread the
// run's end left behind may still bind a function while the process's exit runs the
// destructors of statics, and a library that compiles this file in (the speech library)
// leaves nothing of it behind when it is unloaded.
// file-writer-names-begin
constexpr std::string_view kFileWriterNames[] = {
    "BIO_new_fd", "BIO_new_file", "BIO_new_fp", "BIO_s_fd", "BIO_s_file", "BZ2_bzWriteOpen", "BZ2_bzdopen",
    "BZ2_bzopen", "EGifOpenFileHandle", "EGifOpenFileName", "RAND_write_file", "TIFFFdOpen", "TIFFOpen", "__open64_2",
    "__open_2", "__openat64_2", "__openat_2", "__xmknod", "__xmknodat", "archive_write_disk_new",
    "archive_write_open_FILE", "archive_write_open_fd", "archive_write_open_filename",
    "archive_write_open_filename_w", "chmod", "chown", "copy_file_range", "creat", "creat64", "cupsFileOpen",
    "cupsFileOpenFd", "cupsGetFd", "cupsGetFile", "cupsGetPPD", "cupsGetPPD2", "cupsGetPPD3", "cupsTempFd",
    "cupsTempFile", "cupsTempFile2", "curl_easy_setopt", "dlmopen", "dlopen", "dlsym", "dlvsym", "execl", "execle",
    "execlp", "execv", "execve", "execveat", "execvp", "execvpe", "fallocate", "fallocate64", "fchmod", "fchmodat",
    "fchown", "fchownat", "fdopen", "fexecve", "fopen", "fopen64", "fork", "fremovexattr", "freopen", "freopen64",
    "fsetxattr", "ftruncate", "ftruncate64", "futimens", "futimes", "gzdopen", "gzopen", "gzopen64", "gzopen_w",
    "htmlDocDump", "htmlSaveFile", "htmlSaveFileEnc", "htmlSaveFileFormat", "json_dump_file", "json_dumpfd", "lchmod",
    "lchown", "link", "linkat", "lremovexattr", "lsetxattr", "lutimes", "mkdir", "mkdirat", "mkdtemp", "mkfifo",
    "mkfifoat", "mknod", "mknodat", "mkostemp", "mkostemp64", "mkostemps", "mkostemps64", "mkstemp", "mkstemp64",
    "mkstemps", "mkstemps64", "name_to_handle_at", "open", "open64", "open_by_handle_at", "openat", "openat2",
    "openat64", "pcap_dump_fopen", "pcap_dump_open", "pcap_dump_open_append", "png_init_io", "popen",
    "posix_fallocate", "posix_fallocate64", "posix_spawn", "posix_spawn_file_actions_addopen", "posix_spawnp",
    "remove", "removexattr", "rename", "renameat", "renameat2", "rmdir", "sendfile", "setxattr", "sf_open",
    "sf_open_fd", "shm_open", "shm_unlink", "snd_output_stdio_open", "splice", "sqlite3_open", "sqlite3_open16",
    "sqlite3_open_v2", "symlink", "symlinkat", "syscall", "system", "tempnam", "tmpfile", "tmpfile64", "tmpnam",
    "tmpnam_r", "truncate", "truncate64", "unlink", "unlinkat", "utime", "utimensat", "utimes", "vfork", "xmlDocDump",
    "xmlDocFormatDump", "xmlElemDump", "xmlNewTextWriterFilename", "xmlOutputBufferCreateFd",
    "xmlOutputBufferCreateFile", "xmlOutputBufferCreateFilename", "xmlSaveFile", "xmlSaveFileEnc",
    "xmlSaveFormatFile", "xmlSaveFormatFileEnc", "xmlSaveToFd", "xmlSaveToFile", "xmlSaveToFilename", "zip_fdopen",
    "zip_source_file_create", "zip_source_filep", "zip_source_filep_create",
};
// file-writer-names-end
static_assert(std::is_sorted(std::begin(kFileWriterNames), std::end(kFileWriterNames)));

}  // namespace

void RefuseSystemLibraryForTests(const char* fileName, bool refused)
{
    std::lock_guard lock(g_refusedLock);
    if (refused)
        g_refused.insert(fileName);
    else
        g_refused.erase(fileName);
    g_anyRefused = !g_refused.empty();
}

bool IsSystemLibraryRefused(const char* fileName)
{
    if (!g_anyRefused.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(g_refusedLock);
    return g_refused.count(fileName) != 0;
}

void* OpenSystemLibrary(const char* fileName)
{
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

bool IsFileWriterName(const char* name)
{
    return name != nullptr &&
           std::binary_search(std::begin(kFileWriterNames), std::end(kFileWriterNames), std::string_view(name));
}

void* SystemLibraryFunction(void* library, const char* name)
{
    if (library == nullptr || IsFileWriterName(name))
        return nullptr;
    return dlsym(library, name);
}

}  // namespace platform
