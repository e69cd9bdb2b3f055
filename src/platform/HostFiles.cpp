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
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace platform {
namespace {

// The links the kernel follows in one walk before it gives up (MAXSYMLINKS).
constexpr int kMostLinks = 40;

// Set while a test's ScopedOlderKernel lives: openat2 and fchmodat2 count as missing.
std::atomic<bool> g_olderKernel{false};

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

// Puts the names of a link's text (or a path) before the names still to walk, in order; an
// absolute text starts again from "/": true then.
bool PutNamesFirst(std::deque<std::string>& names, const std::filesystem::path& text)
{
    std::deque<std::string> taken;
    for (const std::filesystem::path& part : text.relative_path())
        if (!part.empty() && part != ".")
            taken.push_back(part.string());
    names.insert(names.begin(), taken.begin(), taken.end());
    return text.is_absolute();
}

// The text of the link the descriptor (opened with O_PATH | O_NOFOLLOW) holds, read from that
// very link; false with errno when it is none.
bool ReadHeldLink(int link, std::string& text)
{
    text.assign(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) >= text.size()) {
        if (length >= 0)
            errno = ENAMETOOLONG;
        return false;
    }
    text.resize(static_cast<size_t>(length));
    return true;
}

// Replaces the held descriptor with another, closing the old one.
void Replace(int& held, int next)
{
    if (held >= 0)
        ::close(held);
    held = next;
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

bool IsSpecialHeldFile(const HeldName& held)
{
    if (!held.Exists())
        return false;
    const mode_t type = held.Status().st_mode;
    return !S_ISREG(type) && !S_ISDIR(type) && !S_ISLNK(type);
}

bool SetHostFileMode(const std::filesystem::path& hostFile, unsigned mode)
{
    HeldName held;
    if (!held.Hold(hostFile, true)) {
        if (errno == ELOOP)
            SetLastError(kErrorAccessDenied);
        return false;
    }
    return SetHeldFileMode(held, [mode](unsigned) { return mode; });
}

bool SetHeldFileMode(const HeldName& held, const std::function<unsigned(unsigned)>& change)
{
    if (!held.Exists()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    return SetFileModeIn(held.Folder(), held.Name(), change);
}

bool SetFileModeIn(int folder, const std::string& name, const std::function<unsigned(unsigned)>& change)
{
    const int descriptor = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(errno == ENOENT ? kErrorFileNotFound : ErrorFromErrno(errno));
        return false;
    }
    // The file opened is judged, not its name: a file or a folder below the root.
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) ||
        !OpenedBelowRoot(descriptor, GetDeviceRoot())) {
        ::close(descriptor);
        SetLastError(kErrorAccessDenied);
        return false;
    }
    const bool changed = ChangeModeOfOpened(descriptor, change(status.st_mode & 07777) & 07777);
    if (!changed)
        SetLastErrorFromErrno();
    ::close(descriptor);
    return changed;
}

}  // namespace platform

namespace platform {

HeldName::HeldName() : m_status(std::make_unique<struct stat>()), m_givenStatus(std::make_unique<struct stat>()) {}

HeldName::~HeldName()
{
    Reset();
}

HeldName::HeldName(HeldName&& other) noexcept : HeldName()
{
    *this = std::move(other);
}

HeldName& HeldName::operator=(HeldName&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_folder = std::exchange(other.m_folder, -1);
        m_folderPath = std::move(other.m_folderPath);
        m_name = std::move(other.m_name);
        m_exists = other.m_exists;
        std::swap(m_status, other.m_status);
        m_givenFolder = std::exchange(other.m_givenFolder, -1);
        m_givenFolderPath = std::move(other.m_givenFolderPath);
        m_givenName = std::move(other.m_givenName);
        std::swap(m_givenStatus, other.m_givenStatus);
        other.Reset();
    }
    return *this;
}

void HeldName::Reset()
{
    if (m_folder >= 0)
        ::close(m_folder);
    if (m_givenFolder >= 0)
        ::close(m_givenFolder);
    m_folder = -1;
    m_givenFolder = -1;
    m_folderPath.clear();
    m_givenFolderPath.clear();
    m_name.clear();
    m_givenName.clear();
    m_exists = false;
    *m_status = {};
    *m_givenStatus = {};
}

bool HeldName::Hold(const std::filesystem::path& hostPath, bool followLastLink)
{
    Reset();
    if (IsRefusedHostPath(hostPath)) {
        errno = ENAMETOOLONG;
        SetLastError(kErrorInvalidName);
        return false;
    }
    std::error_code ignored;
    const std::filesystem::path absolute = hostPath.is_absolute() ? hostPath : std::filesystem::absolute(hostPath, ignored);
    const std::filesystem::path root = GetDeviceRoot().lexically_normal();
    const std::filesystem::path relative = absolute.lexically_relative(root);
    bool belowRoot = !relative.empty() && relative != "." && *relative.begin() != "..";
    for (const std::filesystem::path& part : relative)
        belowRoot = belowRoot && part != "..";
    // A path below the root is walked from the root's own descriptor; any other from "/".
    std::filesystem::path walked = belowRoot ? root : std::filesystem::path("/");
    int current = ::open(walked.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : ErrorFromErrno(errno));
        return false;
    }
    std::deque<std::string> names;
    PutNamesFirst(names, belowRoot ? relative : absolute);
    // Folders with no link on the way are taken in one call where the kernel has it.
    if (belowRoot && names.size() > 1 && !g_olderKernel) {
        const std::filesystem::path folders = relative.parent_path();
        open_how how{};
        how.flags = static_cast<uint64_t>(O_PATH | O_DIRECTORY | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const int folder = static_cast<int>(::syscall(SYS_openat2, current, folders.c_str(), &how, sizeof how));
        if (folder >= 0) {
            Replace(current, folder);
            walked = root / folders;
            names.assign(1, relative.filename().string());
        }
    }
    return Walk(current, std::move(walked), std::move(names), followLastLink);
}

bool HeldName::HoldIn(int folder, const std::filesystem::path& folderPath, const std::string& name)
{
    Reset();
    const int current = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (current < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return Walk(current, folderPath, {name}, false);
}

bool HeldName::Follow(const HeldName& link)
{
    Reset();
    const int current = link.GivenExists() ? ::fcntl(link.GivenFolder(), F_DUPFD_CLOEXEC, 0) : -1;
    if (current < 0) {
        errno = link.GivenExists() ? errno : ENOENT;
        SetLastError(kErrorFileNotFound);
        return false;
    }
    return Walk(current, link.GivenFolderPath(), {link.GivenName()}, true);
}

bool HeldName::Walk(int current, std::filesystem::path walked, std::deque<std::string> names, bool followLastLink)
{
    auto fail = [this](int error) {
        Reset();
        errno = error;
        SetLastError(error == ENOENT || error == ENOTDIR ? kErrorPathNotFound : ErrorFromErrno(error));
        return false;
    };
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "..") {
            if (last)
                break;
            const int up = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) {
                const int error = errno;
                ::close(current);
                return fail(error);
            }
            Replace(current, up);
            if (walked.has_relative_path())
                walked = walked.parent_path();
            continue;
        }
        struct stat status;
        const int opened = ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0 && !(last && errno == ENOENT)) {
            const int error = errno;
            ::close(current);
            return fail(error);
        }
        if (opened >= 0 && ::fstat(opened, &status) != 0) {
            const int error = errno;
            ::close(opened);
            ::close(current);
            return fail(error);
        }
        const bool link = opened >= 0 && S_ISLNK(status.st_mode);
        if (last && (opened < 0 || !link || !followLastLink || links >= kMostLinks)) {
            // The end: this name in the folder walked to.
            if (opened >= 0)
                ::close(opened);
            m_folder = current;
            m_folderPath = walked;
            m_name = name;
            m_exists = opened >= 0;
            if (m_exists)
                *m_status = status;
            return true;
        }
        if (!link) {
            if (!S_ISDIR(status.st_mode)) {
                ::close(opened);
                ::close(current);
                return fail(ENOTDIR);
            }
            // The folder as it was looked at: the next name is looked up in it.
            Replace(current, opened);
            walked /= name;
            continue;
        }
        // A link: its text, read from the link looked at, is walked in its place.
        std::string text;
        const bool read = ReadHeldLink(opened, text);
        const int error = errno;
        ::close(opened);
        if (!read || ++links > kMostLinks) {
            ::close(current);
            return fail(read ? ELOOP : error);
        }
        if (last && m_givenFolder < 0) {
            m_givenFolder = ::fcntl(current, F_DUPFD_CLOEXEC, 0);
            if (m_givenFolder < 0) {
                const int dupError = errno;
                ::close(current);
                return fail(dupError);
            }
            m_givenFolderPath = walked;
            m_givenName = name;
            *m_givenStatus = status;
        }
        if (PutNamesFirst(names, text)) {
            const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (top < 0) {
                const int topError = errno;
                ::close(current);
                return fail(topError);
            }
            Replace(current, top);
            walked = "/";
        }
        if (names.empty()) {
            // A link to its own folder ("." or "/"): no name to write.
            ::close(current);
            return fail(EISDIR);
        }
    }
    ::close(current);
    return fail(EISDIR);
}

bool HeldName::FolderBelowRoot() const
{
    return m_folder >= 0 && OpenedBelowRoot(m_folder, GetDeviceRoot());
}

void HeldName::LookAgain()
{
    m_exists = m_folder >= 0 && ::fstatat(m_folder, m_name.c_str(), m_status.get(), AT_SYMLINK_NOFOLLOW) == 0;
    if (!m_exists)
        *m_status = {};
}

std::filesystem::path DescriptorPath(int folder, const std::string& name)
{
    return std::filesystem::path("/proc/self/fd") / std::to_string(folder) / name;
}

}  // namespace platform
