// File operations on device paths over the host's POSIX calls, with the device's error
// codes. Read-only files are refused for writing and deletion here, since the host lets
// a privileged user write them anyway; so is every file the program keeps protected
// (OutsideFiles.h), whoever asks and wherever its name came from.
#include "platform/FileSystem.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace platform {
namespace {

int64_t ToMs(const timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

bool IsSeparator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

// Whether the device path names something below a last separator (a trailing
// separator or an empty path name no file).
bool HasName(const CString& path)
{
    return !path.IsEmpty() && !IsSeparator(path[path.GetLength() - 1]);
}

FileInfo MakeInfo(const std::string& name, const struct stat& status)
{
    FileInfo info;
    info.name = CString::FromUtf8(name);
    if (S_ISDIR(status.st_mode))
        info.attributes = kFileAttributeDirectory;
    else
        info.attributes = kFileAttributeArchive;
    if ((status.st_mode & S_IWUSR) == 0)
        info.attributes |= kFileAttributeReadOnly;
    info.size = S_ISDIR(status.st_mode) ? 0 : static_cast<uint64_t>(status.st_size);
    info.creationUtcMs = ToMs(status.st_mtim);
    info.lastAccessUtcMs = ToMs(status.st_atim);
    info.lastWriteUtcMs = ToMs(status.st_mtim);
    return info;
}

// Sets the last error for a failed call on a host path: a missing file whose folder
// is missing too is "path not found", as the device reports it.
void SetErrorForPath(int error, const std::filesystem::path& host)
{
    if (IsRefusedHostPath(host)) {
        SetLastError(kErrorInvalidName);
        return;
    }
    if (error == ENOENT) {
        struct stat status;
        if (::stat(host.parent_path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            SetLastError(kErrorPathNotFound);
            return;
        }
    }
    SetLastError(ErrorFromErrno(error));
}

// Holds the host name in its folder (`followLast`: through a link at its end); on failure
// the last error says why as the device reports it (a name refused keeps its own error, a
// folder on the way that is no folder is a missing path).
bool HoldOrSetError(HeldName& held, const std::filesystem::path& host, bool followLast)
{
    if (held.Hold(host, followLast))
        return true;
    if (GetLastError() != kErrorInvalidName)
        SetErrorForPath(errno == ENOTDIR ? ENOENT : errno, host);
    return false;
}

bool IsReadOnly(const struct stat& status)
{
    return !S_ISDIR(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Whether two host paths are one name of one folder, letter case ignored.
bool SameNameInAnyCase(const std::filesystem::path& one, const std::filesystem::path& other)
{
    if (one.parent_path() != other.parent_path())
        return false;
    CString first = CString::FromUtf8(one.filename().string());
    CString second = CString::FromUtf8(other.filename().string());
    return first.CompareNoCase(second) == 0;
}

}  // namespace

FILE* OpenFile(const CString& path, const CString& mode)
{
    std::string flags;
    for (char16_t unit : mode.View()) {
        if (unit == u',')
            break;  // ", ccs=..." encoding tails are the caller's business
        if (unit == u'r' || unit == u'w' || unit == u'a' || unit == u'+' || unit == u'b' || unit == u'x')
            flags += static_cast<char>(unit);
    }
    if (flags.empty() || (flags[0] != 'r' && flags[0] != 'w' && flags[0] != 'a')) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    if (!HasName(path)) {
        SetLastError(kErrorPathNotFound);
        return nullptr;
    }
    const std::filesystem::path host = ResolvePath(path);
    const bool plus = flags.find('+') != std::string::npos;
    const bool writes = flags[0] != 'r' || plus;
    // The stream's own mode: its first letter, "+" and "b".
    std::string streamMode(1, flags[0]);
    if (plus)
        streamMode += '+';
    if (flags.find('b') != std::string::npos)
        streamMode += 'b';
    if (!writes) {
        // What is read is a file: a pipe, a socket, a device or a folder is refused at once.
        const int descriptor = OpenFileForReading(host);
        if (descriptor < 0)
            return nullptr;
        FILE* file = ::fdopen(descriptor, streamMode.c_str());
        if (!file) {
            SetLastErrorFromErrno();
            ::close(descriptor);
        }
        return file;
    }
    // The guard judges the name and the end of its links; the file opened is that end, its
    // last name not followed again, in the folder the walk to it held open. A whole file's
    // staged name written by its device name is opened in the folder its writer holds.
    HeldName held;
    int reservedFolder = -1;
    std::string reservedName;
    if (FindReservedFile(path, reservedFolder, reservedName)) {
        if (!held.HoldIn(reservedFolder, host.parent_path(), reservedName))
            return nullptr;
    } else if (!HoldGuardedTarget(held, host)) {
        return nullptr;
    }
    const struct stat status = held.Status();
    const bool exists = held.Exists() && !S_ISLNK(status.st_mode);
    // A named pipe (or a socket) is no file: its open would wait for a peer that may never
    // come, and its writes for a reader that may never read.
    if (exists) {
        if (S_ISDIR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
            IsReadOnly(status)) {
            SetLastError(kErrorAccessDenied);
            return nullptr;
        }
    }
    int openFlags = plus ? O_RDWR : O_WRONLY;
    if (flags[0] == 'w')
        openFlags |= O_CREAT | O_TRUNC;
    else if (flags[0] == 'a')
        openFlags |= O_CREAT | O_APPEND;
    if (flags.find('x') != std::string::npos && flags[0] != 'r')
        openFlags |= O_EXCL;
    // Opened without waiting (a pipe nobody reads fails at once rather than block the
    // program), then blocking as any file.
    const int descriptor = ::openat(held.Folder(), held.Name().c_str(),
                                    openFlags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        SetErrorForPath(errno, held.Path());
        return nullptr;
    }
    const int descriptorFlags = ::fcntl(descriptor, F_GETFL);
    FILE* file = descriptorFlags < 0 || ::fcntl(descriptor, F_SETFL, descriptorFlags & ~O_NONBLOCK) != 0
                     ? nullptr
                     : ::fdopen(descriptor, streamMode.c_str());
    if (!file) {
        SetLastErrorFromErrno();
        ::close(descriptor);
        return nullptr;
    }
    // A program written in place is no program any more: bytes written through here never
    // run as one, wherever they came from.
    constexpr mode_t kExecutable = S_IXUSR | S_IXGRP | S_IXOTH;
    if (writes && exists && S_ISREG(status.st_mode) && (status.st_mode & kExecutable) != 0)
        (void)::fchmod(::fileno(file), status.st_mode & 07777 & ~kExecutable);
    return file;
}

bool GetFileInfo(const CString& path, FileInfo& info)
{
    const std::filesystem::path host = ResolvePath(path);
    struct stat status;
    if (::stat(host.c_str(), &status) != 0) {
        SetErrorForPath(errno, host);
        return false;
    }
    info = MakeInfo(host.filename().string(), status);
    return true;
}

uint32_t GetFileAttributes(const CString& path)
{
    FileInfo info;
    return GetFileInfo(path, info) ? info.attributes : kInvalidFileAttributes;
}

bool SetFileAttributes(const CString& path, uint32_t attributes)
{
    const std::filesystem::path host = ResolvePath(path);
    // A file the program keeps is changed by its own writer alone, its attributes too. The
    // mode is changed on the file the guard judged, at the end of the name's links, below
    // the root: never a file outside it.
    HeldName held;
    if (!HoldOrSetError(held, host, true))
        return false;
    if (!held.Exists()) {
        SetErrorForPath(ENOENT, held.Path());
        return false;
    }
    if (RefuseHeldTarget(held) != TargetRefusal::None)
        return false;
    return SetHeldFileMode(held, [attributes](unsigned mode) {
        if (attributes & kFileAttributeReadOnly)
            return mode & ~static_cast<unsigned>(S_IWUSR | S_IWGRP | S_IWOTH);
        return mode | S_IWUSR;
    });
}

namespace {

// Removes the held name (held with no link at it followed) from its folder as it is held.
bool DeleteHeld(const HeldName& held)
{
    if (!held.Exists()) {
        SetErrorForPath(ENOENT, held.Path());
        return false;
    }
    const struct stat& status = held.Status();
    if (S_ISDIR(status.st_mode) || IsReadOnly(status)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    if (RefuseHeldName(held) != TargetRefusal::None)
        return false;
    if (::unlinkat(held.Folder(), held.Name().c_str(), 0) != 0) {
        SetErrorForPath(errno, held.Path());
        return false;
    }
    return true;
}

}  // namespace

bool DeleteFile(const CString& path)
{
    const std::filesystem::path host = ResolvePath(path);
    // The name itself goes (a link, not what it names), from the folder the guard judged.
    HeldName held;
    if (!HoldOrSetError(held, host, false))
        return false;
    return DeleteHeld(held);
}

bool DeleteFileIn(const HeldName& folder, const std::string& name)
{
    HeldName held;
    return held.HoldIn(folder.GivenFolder(), folder.GivenFolderPath(), name) && DeleteHeld(held);
}

bool CreateDirectory(const CString& path)
{
    const std::filesystem::path host = ResolvePath(path);
    if (NormalizeDevicePath(path) == u"\\") {
        SetLastError(kErrorAlreadyExists);
        return false;
    }
    // No folder takes the place of a file the program keeps (the journal of a database in
    // use, settings not written yet): its writer could never make the file there. A library
    // folder takes folders as before; a name that is taken fails as it always does. The
    // folder is made in the folder the guard judged.
    HeldName held;
    if (!held.Hold(host, false)) {
        if (const TargetRefusal refusal = OutsideTargetGuard().CheckNewFolder(host);
            refusal != TargetRefusal::None && refusal != TargetRefusal::LibraryFolder)
            SetLastError(RefusalError(refusal));
        else if (GetLastError() != kErrorInvalidName)
            SetLastError(kErrorPathNotFound);
        return false;
    }
    if (const TargetRefusal refusal = held.Exists() ? TargetRefusal::None : OutsideTargetGuard().CheckHeld(held, true);
        refusal != TargetRefusal::None && refusal != TargetRefusal::LibraryFolder) {
        SetLastError(RefusalError(refusal));
        return false;
    }
    if (::mkdirat(held.Folder(), held.Name().c_str(), 0777) != 0) {
        if (errno == ENOENT)
            SetLastError(kErrorPathNotFound);
        else
            SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool RemoveDirectory(const CString& path)
{
    const std::filesystem::path host = ResolvePath(path);
    if (NormalizeDevicePath(path) == u"\\") {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    HeldName held;
    if (!held.Hold(host, false)) {
        const int error = errno;
        if (RefuseProtectedTree(host) == TargetRefusal::None && GetLastError() != kErrorInvalidName) {
            if (error == ENOTDIR)
                SetLastError(kErrorDirectory);
            else
                SetErrorForPath(error, host);
        }
        return false;
    }
    if (RefuseHeldTree(held) != TargetRefusal::None)
        return false;
    if (::unlinkat(held.Folder(), held.Name().c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOTDIR)
            SetLastError(kErrorDirectory);
        else if (errno == EEXIST)
            SetLastError(kErrorDirNotEmpty);
        else
            SetErrorForPath(errno, host);
        return false;
    }
    return true;
}

namespace {

// The move of a held name onto another held name, both held with no link at them followed:
// judged and made in the folders they are held in. spelling: the target's name as the
// caller spells it, for a file renamed to another letter case.
bool MoveHeld(const HeldName& source, const struct stat& sourceStatus, const HeldName& target,
              const std::string& spelling, bool replaceExisting, bool noProgram)
{
    const bool folder = S_ISDIR(sourceStatus.st_mode);
    // A protected file is neither moved away nor replaced; a folder that holds one, or
    // would hold one where it goes, is not moved.
    if (folder ? RefuseHeldTree(source) != TargetRefusal::None || RefuseHeldTree(target) != TargetRefusal::None
               : RefuseHeldName(source) != TargetRefusal::None || RefuseHeldName(target) != TargetRefusal::None)
        return false;
    std::string targetName = target.GivenName();
    if (target.GivenExists()) {
        const struct stat& targetStatus = target.GivenStatus();
        if (targetStatus.st_ino == sourceStatus.st_ino && targetStatus.st_dev == sourceStatus.st_dev) {
            const bool sameFolder = source.GivenFolderPath() == target.GivenFolderPath();
            if (!S_ISDIR(sourceStatus.st_mode) &&
                !(sameFolder && SameNameInAnyCase(source.GivenPath(), target.GivenPath()))) {
                // Two names of one file (a hard link): the target names the file already, so
                // the move leaves it under the target's name alone.
                if (!replaceExisting) {
                    SetLastError(kErrorAlreadyExists);
                    return false;
                }
                if (::unlinkat(source.GivenFolder(), source.GivenName().c_str(), 0) != 0) {
                    SetErrorForPath(errno, source.GivenPath());
                    return false;
                }
                return true;
            }
            // The same file under another letter case: rename it to the caller's spelling.
            targetName = spelling;
            if (sameFolder && targetName == source.GivenName())
                return true;
        } else if (!replaceExisting || S_ISDIR(targetStatus.st_mode) || S_ISDIR(sourceStatus.st_mode)) {
            SetLastError(kErrorAlreadyExists);
            return false;
        } else if (IsReadOnly(targetStatus)) {
            SetLastError(kErrorAccessDenied);
            return false;
        }
    }
    if (::renameat(source.GivenFolder(), source.GivenName().c_str(), target.GivenFolder(), targetName.c_str()) != 0) {
        SetErrorForPath(errno, target.GivenPath());
        return false;
    }
    // A file from outside is no program where it was put.
    if (noProgram && S_ISREG(sourceStatus.st_mode) && (sourceStatus.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        (void)SetFileModeIn(target.GivenFolder(), targetName, [](unsigned mode) { return mode & 07666; });
    return true;
}

}  // namespace

bool MoveFile(const CString& from, const CString& to, bool replaceExisting)
{
    return MoveFile(from, to, replaceExisting, false);
}

bool MoveFile(const CString& from, const CString& to, bool replaceExisting, bool noProgram)
{
    const std::filesystem::path sourcePath = ResolvePath(from);
    const std::filesystem::path targetPath = ResolvePath(to);
    // Both names held in their folders (no link at them followed: a link is moved, or
    // replaced, as it stands): what is judged is what is moved, and where.
    HeldName source;
    if (!HoldOrSetError(source, sourcePath, false))
        return false;
    if (!source.Exists()) {
        SetErrorForPath(ENOENT, source.Path());
        return false;
    }
    const struct stat sourceStatus = source.Status();
    if (!HasName(to) || NormalizeDevicePath(to) == u"\\") {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    const bool folder = S_ISDIR(sourceStatus.st_mode);
    HeldName target;
    if (!target.Hold(targetPath, false)) {
        const uint32_t error = GetLastError();
        if (RefuseHeldName(source) == TargetRefusal::None &&
            (folder ? RefuseProtectedTree(targetPath) : RefuseProtectedTarget(targetPath)) == TargetRefusal::None)
            SetLastError(error);
        return false;
    }
    const CString normal = NormalizeDevicePath(to);
    return MoveHeld(source, sourceStatus, target, normal.Mid(normal.ReverseFind(u'\\') + 1).ToUtf8(), replaceExisting,
                    noProgram);
}

bool MoveFileIn(const HeldName& folder, const std::string& from, const std::string& to)
{
    HeldName source;
    if (!source.HoldIn(folder.GivenFolder(), folder.GivenFolderPath(), from))
        return false;
    if (!source.Exists()) {
        SetErrorForPath(ENOENT, source.Path());
        return false;
    }
    HeldName target;
    return target.HoldIn(folder.GivenFolder(), folder.GivenFolderPath(), to) &&
           MoveHeld(source, source.Status(), target, to, true, false);
}

// differs: one-file-two-names
bool ReplaceWithLink(const CString& file, const CString& to)
{
    const std::filesystem::path sourcePath = ResolvePath(file);
    const std::filesystem::path targetPath = ResolvePath(to);
    if (!HasName(to)) {
        (void)RefuseProtectedTarget(targetPath);
        return false;
    }
    HeldName target;
    if (!HoldGuardedTarget(target, targetPath))
        return false;
    const struct stat& status = target.GivenStatus();
    if (target.GivenExists() && (S_ISDIR(status.st_mode) || IsReadOnly(status))) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    HeldName source;
    if (!source.Hold(sourcePath, false)) {
        SetErrorForPath(errno == ENOTDIR ? ENOENT : errno, sourcePath);
        return false;
    }
    static std::atomic<unsigned> counter{0};
    const std::string staged = target.GivenName() + ".~link" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (::linkat(source.Folder(), source.Name().c_str(), target.GivenFolder(), staged.c_str(), 0) != 0) {
        SetErrorForPath(errno, target.GivenFolderPath() / staged);
        return false;
    }
    if (::renameat(target.GivenFolder(), staged.c_str(), target.GivenFolder(), target.GivenName().c_str()) != 0) {
        SetErrorForPath(errno, target.GivenPath());
        ::unlinkat(target.GivenFolder(), staged.c_str(), 0);
        return false;
    }
    return true;
}

bool CopyFile(const CString& from, const CString& to, bool failIfExists)
{
    return CopyFile(from, to, failIfExists, false);
}

bool CopyFile(const CString& from, const CString& to, bool failIfExists, bool noProgram)
{
    const std::filesystem::path source = ResolvePath(from);
    const std::filesystem::path target = ResolvePath(to);
    if (RefuseProtectedTarget(target) != TargetRefusal::None)
        return false;
    // A copy is made of a file: a pipe, a socket, a device or a folder is refused at once.
    const int input = OpenFileForReading(source);
    if (input < 0)
        return false;
    struct stat sourceStatus;
    if (::fstat(input, &sourceStatus) != 0) {
        ::close(input);
        SetLastError(kErrorAccessDenied);
        return false;
    }
    struct stat targetStatus;
    if (::stat(target.c_str(), &targetStatus) == 0) {
        if (failIfExists) {
            ::close(input);
            SetLastError(kErrorFileExists);
            return false;
        }
        if (S_ISDIR(targetStatus.st_mode) || IsReadOnly(targetStatus) ||
            (targetStatus.st_ino == sourceStatus.st_ino && targetStatus.st_dev == sourceStatus.st_dev)) {
            ::close(input);
            SetLastError(S_ISDIR(targetStatus.st_mode) || IsReadOnly(targetStatus) ? kErrorAccessDenied
                                                                                    : kErrorSharingViolation);
            return false;
        }
    }
    if (!failIfExists) {
        // The copy is made beside the target, which it replaces only when whole: a copy
        // that fails half-way (a full disk) leaves the old file as it was and no part behind.
        const bool existed = ::stat(target.c_str(), &targetStatus) == 0;
        WholeFile file;
        // A copy of a file only its owner may read (passwords, keys) is its owner's alone
        // from the start, whoever could read the file it replaces.
        if ((sourceStatus.st_mode & (S_IRWXG | S_IRWXO)) == 0)
            file.SetOwnerOnly();
        // A program copied over a program stays one; any other copy is no program.
        if (!noProgram && (sourceStatus.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
            file.KeepProgram();
        if (!file.Create(target)) {
            ::close(input);
            return false;
        }
        const int output = ::fileno(file.Stream());
        if (!existed) {
            // A new copy has the source's permissions, as far as the process's mask allows.
            struct stat made;
            if (::fstat(output, &made) == 0) {
                const mode_t allowed = (made.st_mode & 0666) | (noProgram ? 0 : (made.st_mode & 0444) >> 2);
                (void)::fchmod(output, sourceStatus.st_mode & 0777 & allowed);
            }
        }
        const bool copied = CopyHostBytes(input, output, true);
        const int error = errno;
        ::close(input);
        if (!copied) {
            SetLastError(ErrorFromErrno(error));
            return false;
        }
        return file.Commit();
    }
    // Made new in the folder the guard judges now, no link followed: a name that is taken
    // (a link too) fails as a file that exists.
    HeldName held;
    if (!HoldGuardedTarget(held, target)) {
        ::close(input);
        return false;
    }
    const int output = held.GivenExists() ? (errno = EEXIST, -1)
                                          : ::openat(held.Folder(), held.Name().c_str(),
                                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                                     sourceStatus.st_mode & (noProgram ? 0666 : 0777));
    if (output < 0) {
        const int error = errno;
        ::close(input);
        if (error == EEXIST)
            SetLastError(kErrorFileExists);
        else
            SetErrorForPath(error, held.Path());
        return false;
    }
    const bool copied = CopyHostBytes(input, output, true);
    const int error = errno;
    ::close(input);
    const bool closed = ::close(output) == 0;
    if (!closed || !copied) {
        SetLastError(ErrorFromErrno(copied ? errno : error));
        // The file is this copy's own: no part of it stays.
        ::unlinkat(held.Folder(), held.Name().c_str(), 0);
        return false;
    }
    return true;
}

CString GetTempPath()
{
    const std::filesystem::path host = ResolvePath(u"\\Temp");
    ::mkdir(host.c_str(), 0777);
    return ToDevicePath(host) + u"\\";
}

bool MatchesPattern(const CString& name, const CString& pattern)
{
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    const std::u16string_view text = name.View();
    const std::u16string_view glob = pattern.View();
    // Greedy matching with one back-tracking point for the last "*".
    size_t t = 0, g = 0, starGlob = std::u16string_view::npos, starText = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == u'?' || ToUpperUnit(glob[g]) == ToUpperUnit(text[t]))) {
            ++t;
            ++g;
        } else if (g < glob.size() && glob[g] == u'*') {
            starGlob = g++;
            starText = t;
        } else if (starGlob != std::u16string_view::npos) {
            g = starGlob + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == u'*')
        ++g;
    return g == glob.size();
}

namespace {

std::mutex g_failedReadMutex;
CString g_failedReadFolder;
uint32_t g_failedReadError = 0;

// The error a search of the host folder ends with by the test hook; 0 for none.
uint32_t FailedReadError(const std::filesystem::path& host)
{
    const std::lock_guard<std::mutex> lock(g_failedReadMutex);
    if (g_failedReadError == 0 || host != (ResolvePath(g_failedReadFolder) / "").lexically_normal())
        return 0;
    return g_failedReadError;
}

}  // namespace

void FailFolderReads(const CString& folder, uint32_t error)
{
    const std::lock_guard<std::mutex> lock(g_failedReadMutex);
    g_failedReadFolder = folder;
    g_failedReadError = error;
}

bool FileSearch::Start(const CString& pattern)
{
    m_entries.clear();
    m_index = 0;
    m_endError = kErrorNoMoreFiles;
    int last = -1;
    for (int i = 0; i < pattern.GetLength(); ++i) {
        if (IsSeparator(pattern[i]))
            last = i;
    }
    const CString folder = pattern.Left(last + 1);
    const CString namePattern = pattern.Mid(last + 1);
    if (namePattern.IsEmpty()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    const std::filesystem::path host = ResolvePath(folder);
    DIR* dir = ::opendir(host.c_str());
    if (!dir) {
        SetLastError(errno == EACCES ? kErrorAccessDenied : kErrorPathNotFound);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            // The end of the folder, or a read that failed part-way: the entries read
            // are listed and the search then ends with the read's error.
            if (errno != 0)
                m_endError = ErrorFromErrno(errno);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!MatchesPattern(CString::FromUtf8(name), namePattern))
            continue;
        struct stat status;
        if (::stat((host / name).c_str(), &status) == 0)
            m_entries.push_back(MakeInfo(name, status));
    }
    ::closedir(dir);
    if (const uint32_t error = FailedReadError((host / "").lexically_normal()))
        m_endError = error;
    if (m_entries.empty() && m_endError != kErrorNoMoreFiles) {
        SetLastError(m_endError);
        return false;
    }
    if (m_entries.empty()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    std::sort(m_entries.begin(), m_entries.end(), [](const FileInfo& a, const FileInfo& b) {
        const int folded = a.name.CompareNoCase(b.name);
        return folded != 0 ? folded < 0 : a.name.Compare(b.name) < 0;
    });
    return true;
}

bool FileSearch::Next()
{
    if (m_index + 1 >= m_entries.size()) {
        m_index = m_entries.empty() ? 0 : m_entries.size() - 1;
        SetLastError(m_endError);
        return false;
    }
    ++m_index;
    return true;
}

// differs: owner-only-files
bool RestrictToOwner(const CString& path)
{
    // On the file at the end of the name's links, below the root: a settings file made a
    // link to a file outside the root, or to a device, changes nothing there.
    return SetHostFileMode(ResolvePath(path), S_IRUSR | S_IWUSR);
}

bool IsOwnerOnly(const CString& path)
{
    struct stat status;
    return ::stat(ResolvePath(path).c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool CreateOwnerOnlyFileIn(const HeldName& held)
{
    const int descriptor = ::openat(held.Folder(), held.Name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        if (errno == EEXIST)
            return true;  // another made it first: left as it is, as an existing file
        SetLastErrorFromErrno();
        return false;
    }
    ::close(descriptor);
    return true;
}

namespace {

// Makes the held name an empty file its owner's alone, in its folder as it is held.
bool CreateOwnerOnlyHeld(const HeldName& held)
{
    if (held.GivenExists())
        return true;
    if (RefuseHeldTarget(held) != TargetRefusal::None)
        return false;
    return CreateOwnerOnlyFileIn(held);
}

}  // namespace

bool CreateOwnerOnlyFile(const std::filesystem::path& hostFile)
{
    HeldName held;
    if (!held.Hold(hostFile, true)) {
        (void)RefuseProtectedTarget(hostFile);
        return false;
    }
    return CreateOwnerOnlyHeld(held);
}

bool CreateOwnerOnlyFileIn(const HeldName& folder, const std::string& name)
{
    HeldName held;
    return held.HoldIn(folder.GivenFolder(), folder.GivenFolderPath(), name) && CreateOwnerOnlyHeld(held);
}

bool AccessDenied(const CString& path)
{
    const std::string host = ResolvePath(path).string();
    return ::access(host.c_str(), F_OK) == 0 && ::access(host.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

}  // namespace platform
