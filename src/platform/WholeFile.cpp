// The one writer of whole files: the file beside the target (or a file of no name in its
// folder, for a new file from outside), its permissions taken from the file it replaces
// (its executable bits for the program's own rewrites of a program alone), and the rename
// or link that puts it in place only when it is complete.
#include "platform/WholeFile.h"

#include "platform/DevicePath.h"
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
#include <string>

namespace platform {
namespace {

// A name beside the target that no other writer of this process or another one takes.
std::filesystem::path StagedNameBeside(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    const std::string suffix = kWholeFilePartMark + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // A name as long as the folder takes has no room for the suffix: the suffix alone then.
    if (target.filename().string().size() + suffix.size() > NAME_MAX)
        return target.parent_path() / suffix;
    std::filesystem::path staged = target;
    staged += suffix;
    return staged;
}

// The error for a failed step on a path of the folder (or of the working folder, for
// AT_FDCWD): path not found when the path's own folder is gone.
void SetErrorForHost(int error, int folder, const std::filesystem::path& host)
{
    struct stat status;
    const std::filesystem::path parent = host.has_parent_path() ? host.parent_path() : std::filesystem::path(".");
    if (error == ENOENT && (::fstatat(folder, parent.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode)))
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

bool WholeFile::Reserve(const CString& path)
{
    if (!Create(path))
        return false;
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
    std::filesystem::path target = hostTarget;
    struct stat status;
    bool exists = ::lstat(target.c_str(), &status) == 0;
    // A file the program keeps (an open database, its settings, a library) is replaced by
    // its own writer alone, whichever writer asks.
    if (guard == nullptr) {
        if (RefuseProtectedTarget(hostTarget) != TargetRefusal::None)
            return false;
    } else if (const TargetRefusal refusal = exists ? guard->Check(hostTarget) : guard->CheckMissing(hostTarget);
               refusal != TargetRefusal::None) {
        SetLastError(RefusalError(refusal));
        return false;
    }
    // A folder, a read-only file, a program or anything else but a plain file standing at
    // the target is never replaced by a file from outside.
    if (m_plainFilesOnly && exists &&
        (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0 ||
         (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    // The file a link names is replaced and the link kept.
    for (int links = 0; exists && S_ISLNK(status.st_mode) && links < 40; ++links) {
        std::error_code error;
        const std::filesystem::path named = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = named.is_absolute() ? named : target.parent_path() / named;
        exists = ::lstat(target.c_str(), &status) == 0;
    }
    if (exists && S_ISLNK(status.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    mode_t mode = 0;
    if (exists) {
        const bool readOnlyFile = S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
        if (S_ISDIR(status.st_mode) || (readOnlyFile && readOnly == ReadOnlyTarget::RefusedAtStart)) {
            SetLastError(kErrorAccessDenied);
            return false;
        }
        m_targetReadOnly = readOnlyFile;
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe: there is nothing to keep, the bytes go straight to it.
            m_stream = ::fopen(target.c_str(), "wb");
            if (m_stream == nullptr) {
                SetErrorForHost(errno, AT_FDCWD, target);
                return false;
            }
            m_target = target;
            m_deviceStaged = deviceTarget.IsEmpty() ? ToDevicePath(target) : deviceTarget;
            m_started = true;
            return true;
        }
        mode = status.st_mode & 07777;
        if (!m_keepProgram)
            mode &= ~static_cast<mode_t>(S_IXUSR | S_IXGRP | S_IXOTH);
    }
    // A new file from outside has no name until it is whole.
    if (!exists && guard != nullptr && StartUnnamed(target))
        return true;
    return StartStaged(target, exists, mode);
}

bool WholeFile::CreateIn(int folder, const std::filesystem::path& name, const struct stat* existing)
{
    Abandon();
    m_folder = folder;
    m_targetReadOnly = false;
    if (existing == nullptr)
        return StartUnnamed(name) || StartStaged(name, false, 0);
    // Only a plain file that may be written and is no program is replaced.
    if (!S_ISREG(existing->st_mode) || (existing->st_mode & S_IWUSR) == 0 ||
        (existing->st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    return StartStaged(name, true, existing->st_mode & 07666);
}

bool WholeFile::StartStaged(const std::filesystem::path& target, bool exists, mode_t mode)
{
    const std::filesystem::path staged = StagedNameBeside(target);
    // A new file is made as the process makes files; one that replaces a file is readable
    // by whom the old one was.
    const int descriptor = ::openat(m_folder, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                    exists || m_ownerOnly ? 0600 : 0666);
    if (descriptor < 0) {
        SetErrorForHost(errno, m_folder, staged);
        return false;
    }
    // Marked as this writer's own, so that a start after this process ended in the middle
    // removes it, and nothing else of a like name.
    (void)MarkWholeFilePart(descriptor, staged.filename().string());
    if (exists)
        (void)::fchmod(descriptor, m_ownerOnly ? (mode & 0700) : mode);
    m_stream = ::fdopen(descriptor, "wb");
    if (m_stream == nullptr) {
        SetLastErrorFromErrno();
        ::close(descriptor);
        ::unlinkat(m_folder, staged.c_str(), 0);
        return false;
    }
    m_target = target;
    m_staged = staged;
    m_started = true;
    return true;
}

bool WholeFile::StartUnnamed(const std::filesystem::path& target)
{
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
            const std::filesystem::path staged = StagedNameBeside(m_target);
            (void)MarkWholeFilePart(descriptor, staged.filename().string());
            if (LinkDescriptor(descriptor, m_folder, staged)) {
                if (::renameat(m_folder, staged.c_str(), m_folder, m_target.c_str()) == 0)
                    error = 0;
                else
                    error = errno;
                if (error != 0)
                    ::unlinkat(m_folder, staged.c_str(), 0);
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
    return m_staged.empty() ? m_deviceStaged : ToDevicePath(m_staged);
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
    m_folder = AT_FDCWD;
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
    if (ok && !m_staged.empty() && ::renameat(m_folder, m_staged.c_str(), m_folder, m_target.c_str()) != 0) {
        SetErrorForHost(errno, m_folder, m_target);
        ok = false;
    }
    if (!ok && !m_staged.empty())
        ::unlinkat(m_folder, m_staged.c_str(), 0);
    Clear();
    return ok;
}

bool WholeFile::CommitBoth(WholeFile& first, WholeFile& second, bool durable)
{
    WholeFile* const files[2] = {&first, &second};
    bool ok = first.m_started && second.m_started && !first.m_staged.empty() && !second.m_staged.empty() &&
              first.m_folder == AT_FDCWD && second.m_folder == AT_FDCWD;
    if (!ok)
        SetLastError(kErrorInvalidParameter);
    ok = ok && first.Finish(durable) && second.Finish(durable);
    // Each new file takes its place: exchanged with the old file, which keeps the staged
    // name until both are in place, or put where nothing stood. A file system that
    // exchanges no names has the old file step aside under a name of its own first.
    enum class Placed { No, Exchanged, New, Aside };
    Placed placed[2] = {Placed::No, Placed::No};
    std::filesystem::path aside[2];
    for (int index = 0; ok && index < 2; ++index) {
        WholeFile& file = *files[index];
        struct stat status;
        const bool exists = ::lstat(file.m_target.c_str(), &status) == 0;
        if (exists && S_ISDIR(status.st_mode)) {
            // A folder took the name meanwhile: no file replaces it.
            SetLastError(kErrorAccessDenied);
            ok = false;
            break;
        }
        if (::renameat2(AT_FDCWD, file.m_staged.c_str(), AT_FDCWD, file.m_target.c_str(),
                        exists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) {
            placed[index] = exists ? Placed::Exchanged : Placed::New;
            continue;
        }
        int error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            aside[index] = file.m_staged;
            aside[index] += "-old";
            if (!exists && ::rename(file.m_staged.c_str(), file.m_target.c_str()) == 0) {
                placed[index] = Placed::New;
                continue;
            }
            if (exists && ::rename(file.m_target.c_str(), aside[index].c_str()) == 0) {
                if (::rename(file.m_staged.c_str(), file.m_target.c_str()) == 0) {
                    placed[index] = Placed::Aside;
                    continue;
                }
                error = errno;
                (void)::rename(aside[index].c_str(), file.m_target.c_str());
            } else {
                error = errno;
            }
        }
        SetErrorForHost(error, file.m_folder, file.m_target);
        ok = false;
    }
    if (!ok) {
        // The ones already in place go back where they came from, the last first.
        for (int index = 1; index >= 0; --index) {
            WholeFile& file = *files[index];
            if (placed[index] == Placed::Exchanged) {
                (void)::renameat2(AT_FDCWD, file.m_staged.c_str(), AT_FDCWD, file.m_target.c_str(), RENAME_EXCHANGE);
            } else if (placed[index] == Placed::New) {
                (void)::rename(file.m_target.c_str(), file.m_staged.c_str());
            } else if (placed[index] == Placed::Aside) {
                (void)::rename(file.m_target.c_str(), file.m_staged.c_str());
                (void)::rename(aside[index].c_str(), file.m_target.c_str());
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
            ::unlink(file.m_staged.c_str());
        if (ok && placed[index] == Placed::Aside)
            ::unlink(aside[index].c_str());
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
