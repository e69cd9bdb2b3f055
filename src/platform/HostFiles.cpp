// The ends of links, the one open of a named file for reading and the one change of a
// file's permission bits, and the copy of a file's bytes between two descriptors, over
// the host's POSIX calls.
#include "platform/HostFiles.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/Threads.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// The links the kernel follows in one walk before it gives up (MAXSYMLINKS).
constexpr int kMostLinks = 40;

// Set while a test's ScopedOlderKernel lives: openat2 and fchmodat2 count as missing.
std::atomic<bool> g_olderKernel{false};

// Closes a descriptor and keeps the errno of what failed before.
void CloseKeepingError(int descriptor)
{
    const int error = errno;
    ::close(descriptor);
    errno = error;
}

// The last error of an open that failed on the host path: path not found when the file's
// folder is missing too, invalid name for the refused path.
void SetOpenError(int error, const std::filesystem::path& host)
{
    if (IsRefusedHostPath(host)) {
        SetLastError(kErrorInvalidName);
        return;
    }
    struct stat status;
    if (error == ENOENT && (::stat(host.parent_path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        SetLastError(kErrorPathNotFound);
        return;
    }
    SetLastError(ErrorFromErrno(error));
}

// Whether the descriptor's file lies at or below the device root, as the process's own view
// of its descriptors names it (for kernels without openat2).
bool OpenedBelowRoot(int descriptor, const std::filesystem::path& root)
{
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", descriptor);
    std::string opened(PATH_MAX, '\0');
    const ssize_t length = ::readlink(own, opened.data(), opened.size());
    char* real = ::realpath(root.c_str(), nullptr);
    if (length <= 0 || static_cast<size_t>(length) >= opened.size() || real == nullptr) {
        std::free(real);
        return false;
    }
    opened.resize(static_cast<size_t>(length));
    std::string top = real;
    std::free(real);
    if (opened == top)
        return true;
    if (top.empty() || top.back() != '/')
        top += '/';
    return opened.compare(0, top.size(), top) == 0;
}

// Opens the host path (flags as openat takes them) and keeps it only when what was opened
// lies at or below the device root: -1 with errno (EXDEV for a file outside it). A file is
// judged by where it is, not by the links that lead to it: an absolute link whose end lies
// in the root, or a walk that leaves the root and comes back, reaches a file of the root as
// a relative link does, as every writer reaches it (LinkEnd). openat2 with RESOLVE_BENEATH
// opens a walk that never leaves the root at once; what it refuses (such links, a kernel
// without it) is opened by the kernel's usual walk and looked at afterwards, on the
// descriptor itself, so that both ways judge one host path alike.
int OpenBeneathRoot(const std::filesystem::path& hostPath, int flags)
{
    const std::filesystem::path root = GetDeviceRoot();
    const std::filesystem::path relative = hostPath.lexically_relative(root);
    if (!relative.empty() && !relative.is_absolute() && *relative.begin() != ".." && !g_olderKernel) {
        const int top = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (top < 0)
            return -1;
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const int descriptor = static_cast<int>(::syscall(SYS_openat2, top, relative.c_str(), &how, sizeof how));
        CloseKeepingError(top);
        // Refused for the way it went, or a kernel (or a filter of system calls) without
        // openat2: the other way decides.
        if (descriptor >= 0 || (errno != EXDEV && errno != ELOOP && errno != ENOSYS && errno != E2BIG && errno != EPERM))
            return descriptor;
    }
    const std::filesystem::path absolute = hostPath.is_absolute() ? hostPath : root / hostPath;
    const int descriptor = ::open(absolute.c_str(), flags | O_CLOEXEC);
    if (descriptor >= 0 && !OpenedBelowRoot(descriptor, root)) {
        ::close(descriptor);
        errno = EXDEV;
        return -1;
    }
    return descriptor;
}

// Changes the mode of the file a descriptor opened with O_PATH holds: fchmodat2 on the
// descriptor itself where the kernel has it, else through the process's view of it.
bool ChangeModeOfOpened(int descriptor, unsigned mode)
{
#if defined(SYS_fchmodat2)
    constexpr long kChangeModeAt = SYS_fchmodat2;
#else
    constexpr long kChangeModeAt = 452;  // fchmodat2: one number on every architecture
#endif
    if (g_olderKernel)
        errno = ENOSYS;
    else if (::syscall(kChangeModeAt, descriptor, "", mode, AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOSYS && errno != EINVAL && errno != EPERM)
        return false;
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", descriptor);
    return ::chmod(own, mode) == 0;
}

}  // namespace

std::filesystem::path LinkEnd(const std::filesystem::path& hostPath)
{
    std::filesystem::path end = hostPath;
    std::string named(PATH_MAX, '\0');
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat status;
        if (::lstat(end.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return end;
        const ssize_t length = ::readlink(end.c_str(), named.data(), named.size());
        if (length <= 0 || static_cast<size_t>(length) >= named.size())
            return end;
        const std::filesystem::path next(named.substr(0, static_cast<size_t>(length)));
        end = next.is_absolute() ? next : end.parent_path() / next;
    }
    return end;
}

// differs: readers-open-files
int OpenFileForReading(const std::filesystem::path& hostFile)
{
    // A look first, so that a device is not even opened; the open that follows checks again
    // what it got, since the name may have been given to something else meanwhile.
    struct stat status;
    if (::stat(hostFile.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return -1;
    }
    const int descriptor = ::open(hostFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        SetOpenError(errno, hostFile);
        return -1;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        SetLastError(kErrorAccessDenied);
        return -1;
    }
    return descriptor;
}

bool CopyHostBytes(int source, int target, bool stopAtRunEnd)
{
    char buffer[65536];
    for (;;) {
        if (stopAtRunEnd && RunEndRequested()) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

ScopedOlderKernel::ScopedOlderKernel() : m_previous(g_olderKernel.exchange(true)) {}

ScopedOlderKernel::~ScopedOlderKernel()
{
    g_olderKernel = m_previous;
}

bool IsSpecialFile(const std::filesystem::path& hostPath)
{
    struct stat status;
    return ::stat(hostPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool SetHostFileMode(const std::filesystem::path& hostFile, unsigned mode)
{
    const int descriptor = OpenBeneathRoot(LinkEnd(hostFile), O_PATH | O_NOFOLLOW);
    if (descriptor < 0) {
        if (errno == EXDEV || errno == ELOOP)
            SetLastError(kErrorAccessDenied);
        else
            SetOpenError(errno, hostFile);
        return false;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
        ::close(descriptor);
        SetLastError(kErrorAccessDenied);
        return false;
    }
    const bool changed = ChangeModeOfOpened(descriptor, mode & 07777);
    if (!changed)
        SetLastErrorFromErrno();
    ::close(descriptor);
    return changed;
}

}  // namespace platform
