// The one writer of whole files: the file beside the target (or a file of no name in its
// folder, for a new file from outside), its permissions taken from the file it replaces
// (its executable bits for the program's own rewrites of a program alone), and the rename
// or link that puts it in place only when it is complete.
// differs: whole-files
#include "platform/WholeFile.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/StorageCommit.h"
#include "platform/WholeFileParts.h"

#include <fcntl.h>
#include <stdio.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace platform {

static_assert(WholeFile::kWorkingFolder == AT_FDCWD);

namespace {

// A name beside the target that no other writer of this process or another one takes,
// held as this process's part (ReleaseOwnPart once it is given up or gone).
std::filesystem::path StagedNameBeside(const std::filesystem::path& target)
{
    const std::string suffix = NewOwnPartSuffix();
    // A name as long as the folder takes has no room for the suffix: the suffix alone then.
    if (target.filename().string().size() + suffix.size() > NAME_MAX)
        return target.parent_path() / suffix;
    std::filesystem::path staged = target;
    staged += suffix;
    return staged;
}

// Whether the target's own name fits one entry of its folder. A longer name could never
// take its place: the writer fails at its start, where the file is created, and not when
// the whole file is put in place.
bool NameFitsFolder(const std::filesystem::path& target)
{
    return target.filename().native().size() <= NAME_MAX;
}

// How many names beside a target a start tries before it gives up on names that are taken.
constexpr int kMostStagedNames = 100;

std::atomic<bool> g_exchangeRefused{false};

// Renames in the folder (or the working folder, for AT_FDCWD) as renameat2 does; an
// exchange fails with EINVAL, as on a file system that exchanges no names, while tests
// ask for that.
int RenameStaged(int folder, const std::filesystem::path& from, int toFolder, const std::filesystem::path& to,
                 unsigned flags)
{
    if ((flags & RENAME_EXCHANGE) != 0 && g_exchangeRefused.load(std::memory_order_relaxed)) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(folder, from.c_str(), toFolder, to.c_str(), flags);
}

// Takes the mark off a part of the folder written by name (no descriptor of it open).
void UnmarkStaged(int folder, const std::filesystem::path& staged)
{
    if (folder == AT_FDCWD) {
        UnmarkWholeFilePart(staged);
        return;
    }
    const int file = ::openat(folder, staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file >= 0) {
        UnmarkWholeFilePart(file);
        ::close(file);
    }
}

// The error for a failed step on a path of the folder (or of the working folder, for
// AT_FDCWD): path not found when the path's own folder is gone.
void SetErrorForHost(int error, int folder, const std::filesystem::path& host)
{
    struct stat status;
    const std::filesystem::path parent = host.has_parent_path() ? host.parent_path() : std::filesystem::path(".");
    // A folder held open that was removed meanwhile is no folder any more (no name has it).
    if (error == ENOENT && (::fstatat(folder, parent.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode) ||
                            status.st_nlink == 0))
        SetLastError(kErrorPathNotFound);
    else
        SetLastError(ErrorFromErrno(error));
}

// Whether the descriptor itself may give its file a name (a process that may look up any
// file): tried first, given up for the process's own view of its descriptors at the first
// refusal, which then costs a walk through that view for each file.
std::atomic<bool> g_linkByDescriptor{true};

// Gives the open file a name: through the descriptor itself where the process may, else
// through the process's own view of its descriptors.
bool LinkDescriptor(int descriptor, int folder, const std::filesystem::path& name)
{
    if (g_linkByDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        // Refused to this process (ENOENT without the right to look up any file): the
        // other way from now on. Any other failure is the link's own.
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return false;
        g_linkByDescriptor.store(false, std::memory_order_relaxed);
    }
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", descriptor);
    return ::linkat(AT_FDCWD, own, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

WholeFile::~WholeFile()
{
    Abandon();
}

bool WholeFile::Create(const CString& path, ReadOnlyTarget readOnly)
{
    if (path.IsEmpty() || path[path.GetLength() - 1] == u'\\' || path[path.GetLength() - 1] == u'/') {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    return Start(ResolvePath(path), path, readOnly, nullptr);
}

bool WholeFile::Create(const std::filesystem::path& hostTarget)
{
    return Start(hostTarget, CString(), ReadOnlyTarget::RefusedAtStart, nullptr);
}

bool WholeFile::Create(const std::filesystem::path& hostTarget, const OutsideTargetGuard& guard)
{
    return Start(hostTarget, CString(), ReadOnlyTarget::RefusedAtStart, &guard);
}

namespace {

// The files started by Reserve, by the plain form of their staged device paths.
std::mutex g_reservedLock;
std::map<std::u16string, std::pair<int, std::string>> g_reserved;

}  // namespace

bool FindReservedFile(const CString& devicePath, int& folder, std::string& name)
{
    const std::u16string key(NormalizeDevicePath(devicePath).View());
    const std::lock_guard<std::mutex> lock(g_reservedLock);
    const auto found = g_reserved.find(key);
    if (found == g_reserved.end())
        return false;
    folder = found->second.first;
    name = found->second.second;
    return true;
}

bool WholeFile::Reserve(const CString& path)
{
    if (!Create(path))
        return false;
    if (!m_staged.empty() && m_folder != AT_FDCWD) {
        const CString staged = StagedPath();
        if (!staged.IsEmpty()) {
            m_reserved = NormalizeDevicePath(staged);
            const std::lock_guard<std::mutex> lock(g_reservedLock);
            g_reserved[std::u16string(m_reserved.View())] = {m_folder, m_staged.string()};
        }
    }
    const bool closed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    if (!closed) {
        SetLastErrorFromErrno();
        Abandon();
    }
    return closed;
}

bool WholeFile::Start(const std::filesystem::path& hostTarget, const CString& deviceTarget, ReadOnlyTarget readOnly,
                      const OutsideTargetGuard* guard)
{
    Abandon();
    m_folder = AT_FDCWD;
    m_targetReadOnly = false;
    // A name the host cannot hold (ResolvePath's refused path) is no file to start.
    if (IsRefusedHostPath(hostTarget)) {
        SetLastError(kErrorInvalidName);
        return false;
    }
    // The target's folder held open from here to the commit: what the guard judges is what
    // is written and replaced, whatever takes a folder's name on the way meanwhile. A file
    // the program keeps (an open database, its settings, a library) is replaced by its own
    // writer alone, whichever writer asks; the file a link names is judged with the link.
    if (!HoldGuardedTarget(m_held, hostTarget, guard))
        return false;
    struct stat status = m_held.Status();
    bool exists = m_held.Exists();
    // A folder, a read-only file, a program or anything else but a plain file standing at
    // the target is never replaced by a file from outside; nor is a link followed for it.
    if (m_plainFilesOnly && (m_held.ThroughLink() || (exists && (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0 ||
                                                                (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)))) {
        SetLastError(kErrorAccessDenied);
        Clear();
        return false;
    }
    // The file a link names is replaced and the link kept: the end of its links, which the
    // guard judged with the name. An end outside the device root has no device path: the
    // new file is written beside the link, in the root, so that a writer that writes by a
    // device name (StagedPath) reaches it as every other writer reaches the end.
    m_folder = m_held.Folder();
    m_folderHost = &m_held.FolderPath();
    const std::filesystem::path target = m_held.Name();
    if (m_held.ThroughLink() && ToDevicePath(m_held.Path()).IsEmpty() && !ToDevicePath(m_held.GivenPath()).IsEmpty()) {
        m_folder = m_held.GivenFolder();
        m_folderHost = &m_held.GivenFolderPath();
        m_targetFolder = m_held.Folder();
    }
    const std::filesystem::path beside = m_targetFolder >= 0 ? std::filesystem::path(m_held.GivenName()) : target;
    if (exists && S_ISLNK(status.st_mode)) {
        SetLastError(kErrorAccessDenied);
        Clear();
        return false;
    }
    mode_t mode = 0;
    if (exists) {
        const bool readOnlyFile = S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
        if (S_ISDIR(status.st_mode) || (readOnlyFile && readOnly == ReadOnlyTarget::RefusedAtStart)) {
            SetLastError(kErrorAccessDenied);
            Clear();
            return false;
        }
        m_targetReadOnly = readOnlyFile;
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe: there is nothing to keep, the bytes go straight to it. It
            // is opened without waiting (a pipe nobody reads fails at once), then blocking.
            const int descriptor =
                ::openat(TargetFolder(), target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            const int flags = descriptor < 0 ? -1 : ::fcntl(descriptor, F_GETFL);
            m_stream = flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
                           ? nullptr
                           : ::fdopen(descriptor, "wb");
            if (m_stream == nullptr) {
                const int error = errno;
                if (descriptor >= 0)
                    ::close(descriptor);
                SetErrorForHost(error, TargetFolder(), target);
                Clear();
                return false;
            }
            m_target = target;
            m_deviceStaged = deviceTarget.IsEmpty() ? ToDevicePath(m_held.Path()) : deviceTarget;
            m_started = true;
            return true;
        }
        mode = status.st_mode & 07777;
        if (!m_keepProgram)
            mode &= ~static_cast<mode_t>(S_IXUSR | S_IXGRP | S_IXOTH);
    }
    // A new file from outside has no name until it is whole.
    if (!exists && guard != nullptr && m_targetFolder < 0 && StartUnnamed(target))
        return true;
    if (StartStaged(target, exists, mode, beside))
        return true;
    Clear();
    return false;
}

bool WholeFile::CreateIn(int folder, const std::filesystem::path& hostFolder, const std::filesystem::path& name,
                         const struct stat* existing)
{
    Abandon();
    m_folder = folder;
    m_folderHost = &hostFolder;
    m_targetReadOnly = false;
    if (existing == nullptr)
        return StartUnnamed(name) || StartStaged(name, false, 0, name);
    // Only a plain file that may be written and is no program is replaced.
    if (!S_ISREG(existing->st_mode) || (existing->st_mode & S_IWUSR) == 0 ||
        (existing->st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    return StartStaged(name, true, existing->st_mode & 07666, name);
}

std::filesystem::path WholeFile::HostPathOf(const std::filesystem::path& path) const
{
    return m_folderHost != nullptr ? *m_folderHost / path : path;
}

bool WholeFile::StartStaged(const std::filesystem::path& target, bool exists, unsigned mode,
                            const std::filesystem::path& beside)
{
    // A new file is made as the process makes files; one that replaces a file is readable
    // by whom the old one was. A name that is taken (a part an earlier process of this
    // same id left, where ids repeat from one start to the next) is passed by.
    if (!NameFitsFolder(target)) {
        SetLastError(ErrorFromErrno(ENAMETOOLONG));
        return false;
    }
    std::filesystem::path staged;
    int descriptor = -1;
    for (int attempt = 0; attempt < kMostStagedNames; ++attempt) {
        staged = StagedNameBeside(beside);
        descriptor = ::openat(m_folder, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              exists || m_ownerOnly ? 0600 : 0666);
        if (descriptor >= 0)
            break;
        const int error = errno;
        ReleaseOwnPart(staged.filename().string());
        errno = error;
        if (error != EEXIST)
            break;
    }
    if (descriptor < 0) {
        SetErrorForHost(errno, m_folder, staged);
        return false;
    }
    // Marked (or, where the file system takes no mark, recorded) as this writer's own, so
    // that a start after this process ended in the middle removes it, and nothing else of
    // a like name.
    m_marked = MarkWholeFilePart(descriptor, staged.filename().string());
    if (!m_marked)
        m_record = RecordWholeFilePart(descriptor, HostPathOf(staged));
    if (exists)
        (void)::fchmod(descriptor, m_ownerOnly ? (mode & 0700) : mode);
    m_stream = ::fdopen(descriptor, "wb");
    if (m_stream == nullptr) {
        SetLastErrorFromErrno();
        ::close(descriptor);
        ::unlinkat(m_folder, staged.c_str(), 0);
        ReleaseOwnPart(staged.filename().string());
        DropWholeFilePartRecord(m_record);
        m_record.clear();
        m_marked = false;
        return false;
    }
    m_target = target;
    m_staged = staged;
    m_started = true;
    return true;
}

bool WholeFile::StartUnnamed(const std::filesystem::path& target)
{
    if (!NameFitsFolder(target))
        return false;  // the staged start refuses it with its error
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Made as the process makes files, with no executable bit whatever the umask.
    const int descriptor =
        ::openat(m_folder, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, m_ownerOnly ? 0600 : 0666);
    if (descriptor < 0)
        return false;
    m_stream = ::fdopen(descriptor, "wb");
    if (m_stream == nullptr) {
        ::close(descriptor);
        return false;
    }
    m_target = target;
    m_unnamed = true;
    m_started = true;
    return true;
}

bool WholeFile::CommitUnnamed(bool durable)
{
    // The file is kept open by a descriptor of its own while the stream is closed, so that
    // a failed close leaves no name behind.
    bool ok = !durable || CommitFileToStorage(m_stream);
    if (std::fflush(m_stream) != 0 && ok) {
        SetLastErrorFromErrno();
        ok = false;
    }
    const int descriptor = ok ? ::fcntl(::fileno(m_stream), F_DUPFD_CLOEXEC, 0) : -1;
    if (ok && descriptor < 0) {
        SetLastErrorFromErrno();
        ok = false;
    }
    if (std::fclose(m_stream) != 0 && ok) {
        SetLastErrorFromErrno();
        ok = false;
    }
    m_stream = nullptr;
    if (ok && !LinkDescriptor(descriptor, m_folder, m_target)) {
        int error = errno;
        if (error == EEXIST) {
            // A file came to the name meanwhile: the new one takes its place whole, as a
            // replacement does, through a name beside it that carries the writer's mark.
            // A name beside it that is taken is passed by, as when a file is started.
            std::filesystem::path staged;
            bool marked = false;
            bool linked = false;
            for (int attempt = 0; attempt < kMostStagedNames && !linked; ++attempt) {
                staged = StagedNameBeside(m_target);
                marked = MarkWholeFilePart(descriptor, staged.filename().string());
                linked = LinkDescriptor(descriptor, m_folder, staged);
                if (linked)
                    break;
                const int failure = errno;
                ReleaseOwnPart(staged.filename().string());
                errno = failure;
                if (failure != EEXIST)
                    break;
            }
            // A record names a file of one name: the part is recorded once it has its name.
            if (linked && !marked)
                m_record = RecordWholeFilePart(descriptor, HostPathOf(staged));
            if (linked) {
                if (::renameat(m_folder, staged.c_str(), m_folder, m_target.c_str()) == 0)
                    error = 0;
                else
                    error = errno;
                // In place it is no part any more.
                if (marked)
                    UnmarkWholeFilePart(descriptor);
                if (error != 0)
                    ::unlinkat(m_folder, staged.c_str(), 0);
                ReleaseOwnPart(staged.filename().string());
            } else {
                error = errno;
            }
        }
        if (error != 0) {
            SetErrorForHost(error, m_folder, m_target);
            ok = false;
        }
    }
    if (descriptor >= 0)
        ::close(descriptor);
    Clear();
    return ok;
}

CString WholeFile::StagedPath() const
{
    // Made when asked for: most writers never ask, and a writer of many files pays for
    // each file only what it uses.
    return m_staged.empty() ? m_deviceStaged : ToDevicePath(HostPathOf(m_staged));
}

std::filesystem::path WholeFile::StagedHostPath() const
{
    if (m_staged.empty() || m_folder == AT_FDCWD)
        return m_staged;
    // The staged name in the folder held open, whatever takes the folder's name meanwhile.
    return DescriptorPath(m_folder, m_staged.string());
}

bool WholeFile::Finish(bool durable)
{
    bool ok = true;
    if (m_stream != nullptr) {
        ok = !durable || CommitFileToStorage(m_stream);
        if (std::fflush(m_stream) != 0 && ok) {
            SetLastErrorFromErrno();
            ok = false;
        }
        // What is about to take the target's place is no part: the mark comes off through
        // the file's own descriptor while it is open.
        if (ok && m_marked) {
            UnmarkWholeFilePart(::fileno(m_stream));
            m_marked = false;
        }
        if (std::fclose(m_stream) != 0 && ok) {
            SetLastErrorFromErrno();
            ok = false;
        }
        m_stream = nullptr;
    } else if (durable && !m_staged.empty()) {
        // Written by name: its bytes are made lasting through a descriptor of its own.
        const int descriptor = ::openat(m_folder, m_staged.c_str(), O_RDONLY | O_CLOEXEC);
        ok = descriptor >= 0 && ::fsync(descriptor) == 0;
        if (!ok)
            SetLastErrorFromErrno();
        if (descriptor >= 0)
            ::close(descriptor);
    }
    if (ok && !m_staged.empty()) {
        struct stat status;
        if (m_targetReadOnly) {
            SetLastError(kErrorAccessDenied);
            ok = false;
        } else if (::fstatat(m_folder, m_staged.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                   !S_ISREG(status.st_mode)) {
            // The file by name was not written (or something else took its name).
            SetLastError(kErrorFileNotFound);
            ok = false;
        }
    }
    return ok;
}

void WholeFile::Clear()
{
    if (!m_reserved.IsEmpty()) {
        const std::lock_guard<std::mutex> lock(g_reservedLock);
        g_reserved.erase(std::u16string(m_reserved.View()));
        m_reserved.Empty();
    }
    // The part is gone (in place or removed): its record with it.
    if (!m_record.empty()) {
        DropWholeFilePartRecord(m_record);
        m_record.clear();
    }
    if (!m_staged.empty())
        ReleaseOwnPart(m_staged.filename().string());
    m_marked = false;
    m_folder = AT_FDCWD;
    m_folderHost = nullptr;
    m_targetFolder = -1;
    m_held.Reset();
    m_unnamed = false;
    m_staged.clear();
    m_deviceStaged.Empty();
    m_started = false;
}

bool WholeFile::Commit(bool durable)
{
    if (!m_started)
        return false;
    if (m_unnamed)
        return CommitUnnamed(durable);
    bool ok = Finish(durable);
    // What takes the target's place is no part: it carries no mark there (a file written
    // by name still has it, Finish took it off the others).
    if (ok && m_marked)
        UnmarkStaged(m_folder, m_staged);
    if (ok && !m_staged.empty() && ::renameat(m_folder, m_staged.c_str(), TargetFolder(), m_target.c_str()) != 0) {
        // Written beside a link whose end lies on another file system: its bytes go there,
        // and the staged file goes.
        if (errno == EXDEV) {
            ok = PlaceAcross(durable);
            if (ok)
                ::unlinkat(m_folder, m_staged.c_str(), 0);
        } else {
            SetErrorForHost(errno, TargetFolder(), m_target);
            ok = false;
        }
    }
    if (!ok && !m_staged.empty())
        ::unlinkat(m_folder, m_staged.c_str(), 0);
    Clear();
    return ok;
}

bool WholeFile::PlaceAcross(bool durable)
{
    const int input = ::openat(m_folder, m_staged.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (input < 0 || ::fstat(input, &status) != 0) {
        SetLastErrorFromErrno();
        if (input >= 0)
            ::close(input);
        return false;
    }
    // Beside the target, in the target's own folder as it is held.
    const int folder = TargetFolder();
    std::filesystem::path staged;
    int output = -1;
    for (int attempt = 0; attempt < kMostStagedNames && output < 0; ++attempt) {
        staged = StagedNameBeside(m_target);
        output = ::openat(folder, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (output < 0) {
            const int error = errno;
            ReleaseOwnPart(staged.filename().string());
            errno = error;
            if (error != EEXIST)
                break;
        }
    }
    bool ok = output >= 0 && ::fchmod(output, status.st_mode & 07777) == 0 && CopyHostBytes(input, output, false);
    ok = ok && (!durable || ::fsync(output) == 0);
    int error = errno;
    ::close(input);
    if (output >= 0 && ::close(output) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::renameat(folder, staged.c_str(), folder, m_target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        SetErrorForHost(error, folder, m_target);
        if (output >= 0)
            ::unlinkat(folder, staged.c_str(), 0);
    }
    if (output >= 0)
        ReleaseOwnPart(staged.filename().string());
    return ok;
}

bool WholeFile::CommitBoth(WholeFile& first, WholeFile& second, bool durable)
{
    WholeFile* const files[2] = {&first, &second};
    bool ok = first.m_started && second.m_started && !first.m_staged.empty() && !second.m_staged.empty();
    if (!ok)
        SetLastError(kErrorInvalidParameter);
    ok = ok && first.Finish(durable) && second.Finish(durable);
    // Each new file takes its place: exchanged with the old file, which keeps the staged
    // name until both are in place, or put where nothing stood. A file system that
    // exchanges no names has the old file step aside under a name of its own first.
    // What takes the targets' places is no part: it carries no mark there (Finish took it
    // off the files written through their streams).
    for (WholeFile* file : files)
        if (ok && file->m_marked)
            UnmarkStaged(file->m_folder, file->m_staged);
    enum class Placed { No, Exchanged, New, Aside };
    Placed placed[2] = {Placed::No, Placed::No};
    std::filesystem::path aside[2];
    for (int index = 0; ok && index < 2; ++index) {
        WholeFile& file = *files[index];
        struct stat status;
        const bool exists = ::fstatat(file.TargetFolder(), file.m_target.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISDIR(status.st_mode)) {
            // A folder took the name meanwhile: no file replaces it.
            SetLastError(kErrorAccessDenied);
            ok = false;
            break;
        }
        if (RenameStaged(file.m_folder, file.m_staged, file.TargetFolder(), file.m_target,
                         exists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) {
            placed[index] = exists ? Placed::Exchanged : Placed::New;
            continue;
        }
        int error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            aside[index] = file.m_staged;
            aside[index] += "-old";
            if (!exists && ::renameat(file.m_folder, file.m_staged.c_str(), file.TargetFolder(), file.m_target.c_str()) == 0) {
                placed[index] = Placed::New;
                continue;
            }
            if (exists && ::renameat(file.TargetFolder(), file.m_target.c_str(), file.m_folder, aside[index].c_str()) == 0) {
                if (::renameat(file.m_folder, file.m_staged.c_str(), file.TargetFolder(), file.m_target.c_str()) == 0) {
                    placed[index] = Placed::Aside;
                    continue;
                }
                error = errno;
                (void)::renameat(file.m_folder, aside[index].c_str(), file.TargetFolder(), file.m_target.c_str());
            } else {
                error = errno;
            }
        }
        SetErrorForHost(error, file.TargetFolder(), file.m_target);
        ok = false;
    }
    if (!ok) {
        // The ones already in place go back where they came from, the last first.
        for (int index = 1; index >= 0; --index) {
            WholeFile& file = *files[index];
            if (placed[index] == Placed::Exchanged) {
                (void)RenameStaged(file.m_folder, file.m_staged, file.TargetFolder(), file.m_target, RENAME_EXCHANGE);
            } else if (placed[index] == Placed::New) {
                (void)::renameat(file.TargetFolder(), file.m_target.c_str(), file.m_folder, file.m_staged.c_str());
            } else if (placed[index] == Placed::Aside) {
                (void)::renameat(file.TargetFolder(), file.m_target.c_str(), file.m_folder, file.m_staged.c_str());
                (void)::renameat(file.m_folder, aside[index].c_str(), file.TargetFolder(), file.m_target.c_str());
            }
        }
    }
    for (int index = 0; index < 2; ++index) {
        WholeFile& file = *files[index];
        if (file.m_stream != nullptr) {
            std::fclose(file.m_stream);
            file.m_stream = nullptr;
        }
        // The staged name holds the new file after a failure, the old one after an
        // exchange, and nothing once a new file took a place where nothing stood.
        if (!ok || placed[index] == Placed::Exchanged)
            ::unlinkat(file.m_folder, file.m_staged.c_str(), 0);
        if (ok && placed[index] == Placed::Aside)
            ::unlinkat(file.m_folder, aside[index].c_str(), 0);
        file.Clear();
    }
    return ok;
}

void WholeFile::Abandon()
{
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_staged.empty())
        ::unlinkat(m_folder, m_staged.c_str(), 0);
    Clear();
}

void RefuseNameExchangeForTests(bool refused)
{
    g_exchangeRefused.store(refused);
}

bool WriteWholeFile(const CString& path, const void* bytes, size_t length, bool durable)
{
    WholeFile file;
    if (!file.Create(path))
        return false;
    if (length > 0 && std::fwrite(bytes, 1, length, file.Stream()) != length) {
        SetLastErrorFromErrno();
        return false;
    }
    return file.Commit(durable);
}

}  // namespace platform
