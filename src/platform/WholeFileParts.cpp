// The sweep of staged whole-file parts left by ended processes: a walk through directory
// descriptors (openat with O_NOFOLLOW, unlinkat), so a folder swapped for a link while the
// walk runs leads it nowhere outside; and the writer's marks and records that tell its
// parts from files merely named like them.
#include "platform/WholeFileParts.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace platform {
namespace {

// Folders deeper than this below the start are not looked into.
constexpr int kDeepestFolder = 64;

// The attribute the writer gives its parts.
// differs: sweep-own-parts
constexpr char kPartAttribute[] = "user.qclient.wholefile-part";

// The records folder below the device root.
constexpr char16_t kRecordsFolder[] = u"\\Windows\\WholeFileParts";
// A record holds two numbers and a path: anything longer is no record of the writer's.
constexpr size_t kLongestRecord = 64 + 4096;

std::atomic<bool> g_marksRefused{false};

// The parts this process holds, by what follows the mark in their names ("1234-0"), which
// is the name of their record as well.
std::mutex g_heldLock;
std::set<std::string> g_held;

// What follows the mark in a staged name, or the name itself (a record's).
std::string PartNumber(const std::string& name)
{
    const size_t mark = name.rfind(kWholeFilePartMark);
    return mark == std::string::npos ? name : name.substr(mark + sizeof kWholeFilePartMark - 1);
}

// Whether the regular file of that name in the folder is a part the writer made under
// that very name, with no other name.
bool MarkedPart(int folder, const std::string& name)
{
    const int file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status {};
    char mark[256];
    const bool single = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
    const ssize_t length = single ? ::fgetxattr(file, kPartAttribute, mark, sizeof mark) : -1;
    ::close(file);
    return length > 0 && std::string_view(mark, static_cast<size_t>(length)) == name;
}

// The writer of the regular file of that name in the folder, with no other name, when it
// carries the mark of a part made under that very name (a name staged in place); 0
// otherwise. The mark itself into `mark`.
long InPlacePartWriter(int folder, const std::string& name, std::string& mark)
{
    const int file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return 0;
    struct stat status {};
    char text[512];
    const bool single = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
    const ssize_t length = single ? ::fgetxattr(file, kPartAttribute, text, sizeof text) : -1;
    ::close(file);
    if (length <= 0)
        return 0;
    mark.assign(text, static_cast<size_t>(length));
    const size_t at = mark.rfind(kWholeFilePartMark);
    if (at == std::string::npos || mark.compare(0, at, name) != 0 || at != name.size())
        return 0;
    return WholeFilePartWriter(mark);
}

bool AllDigits(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Whether a process of that id runs (or may: one of another user answers EPERM).
bool ProcessRuns(long id)
{
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

// Whether the part (by its staged or record name) of that writer is still to be written or
// put in place: this process's part that it holds, or any part of another process that runs.
bool InProgress(const std::string& name, long writer, long self)
{
    if (writer != self)
        return ProcessRuns(writer);
    std::lock_guard<std::mutex> lock(g_heldLock);
    return g_held.count(PartNumber(name)) != 0;
}

struct Sweep {
    size_t left;  // entries that may still be looked at
    size_t removed = 0;
};

// A listing of the open folder, taking its descriptor; null, the descriptor closed, when
// none can be made.
DIR* ListingOf(int folder)
{
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr)
        ::close(folder);
    return listing;
}

// Walks the open folder (taking the descriptor); removes the abandoned parts in it.
void SweepFolder(int folder, int depth, Sweep& sweep)
{
    DIR* listing = ListingOf(folder);
    if (listing == nullptr)
        return;
    const long self = static_cast<long>(::getpid());
    while (sweep.left > 0) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr)
            break;
        --sweep.left;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        const long writer = WholeFilePartWriter(name);
        const bool inPlace = writer == 0 && IsStagedInPlaceName(name);
        if (type == DT_UNKNOWN || ((writer != 0 || inPlace) && type == DT_REG)) {
            // The type as the folder holds the name now, without following a link.
            struct stat status {};
            if (::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            if (depth >= kDeepestFolder)
                continue;
            const int inner =
                ::openat(::dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                SweepFolder(inner, depth + 1, sweep);
            continue;
        }
        if (type == DT_REG && inPlace) {
            std::string mark;
            const long markWriter = InPlacePartWriter(::dirfd(listing), name, mark);
            if (markWriter != 0 && !InProgress(mark, markWriter, self) &&
                ::unlinkat(::dirfd(listing), name.c_str(), 0) == 0)
                ++sweep.removed;
            continue;
        }
        if (type != DT_REG || writer == 0 || InProgress(name, writer, self) || !MarkedPart(::dirfd(listing), name))
            continue;
        if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0)
            ++sweep.removed;
    }
    ::closedir(listing);
}

// The process a record's name ("1234-0") gives, or 0 for any other name.
long RecordWriter(const std::string& name)
{
    return WholeFilePartWriter(kWholeFilePartMark + name);
}

// Whether the path lies below the folder (both as written, neither followed).
bool Below(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// What tells a file from one made later under its name: device, inode and, where the
// file system keeps it, the time of its birth (an inode freed with a removed file is soon
// given to the next one). Empty when the name is no regular file of one name.
std::string FileIdentity(int folder, const char* name, int flags)
{
    struct statx status {};
    if (::statx(folder, name, flags, STATX_TYPE | STATX_NLINK | STATX_INO | STATX_BTIME, &status) != 0 ||
        !S_ISREG(status.stx_mode) || status.stx_nlink != 1)
        return {};
    std::string identity = std::to_string(status.stx_dev_major) + ":" + std::to_string(status.stx_dev_minor) + " " +
                           std::to_string(status.stx_ino) + " ";
    if ((status.stx_mask & STATX_BTIME) != 0)
        identity += std::to_string(status.stx_btime.tv_sec) + "." + std::to_string(status.stx_btime.tv_nsec);
    else
        identity += "-";
    return identity;
}

// Removes the part the record (in the open records folder) names when it is still that
// very file, of that process's name, with no other name, below the folder: whether it did.
bool RemoveRecordedPart(int records, const std::string& name, long writer, const std::filesystem::path& below)
{
    const int file = ::openat(records, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status {};
    std::string text;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && static_cast<size_t>(status.st_size) <= kLongestRecord) {
        text.resize(kLongestRecord + 1);
        const ssize_t length = ::read(file, text.data(), text.size());
        text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    }
    ::close(file);
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos || lineEnd == 0 || text.size() > kLongestRecord)
        return false;
    const std::string identity = text.substr(0, lineEnd);
    const std::filesystem::path part = text.substr(lineEnd + 1);
    const std::string fileName = part.filename().string();
    if (!part.is_absolute() || !Below(part, below) ||
        (WholeFilePartWriter(fileName) != writer && !IsStagedInPlaceName(fileName)))
        return false;
    const int folder = ::open(part.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const std::string partName = part.filename().string();
    const bool removed = FileIdentity(folder, partName.c_str(), AT_SYMLINK_NOFOLLOW) == identity &&
                         ::unlinkat(folder, partName.c_str(), 0) == 0;
    ::close(folder);
    return removed;
}

// Goes through the records of ended processes: removes the parts they name below the
// folder and drops the records.
void SweepRecords(const std::filesystem::path& below, Sweep& sweep)
{
    const std::filesystem::path records = WholeFilePartRecords();
    const int folder = ::open(records.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR* listing = ListingOf(folder);
    if (listing == nullptr)
        return;
    const long self = static_cast<long>(::getpid());
    while (sweep.left > 0) {
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr)
            break;
        --sweep.left;
        const std::string name = entry->d_name;
        const long writer = RecordWriter(name);
        if (writer == 0 || InProgress(name, writer, self))
            continue;
        if (RemoveRecordedPart(::dirfd(listing), name, writer, below))
            ++sweep.removed;
        (void)::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
    ::closedir(listing);
}

}  // namespace

long WholeFilePartWriter(std::string_view name)
{
    const size_t mark = name.rfind(kWholeFilePartMark);
    if (mark == std::string_view::npos)
        return 0;
    const std::string_view rest = name.substr(mark + sizeof kWholeFilePartMark - 1);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)))
        return 0;
    const long id = std::stol(std::string(rest.substr(0, dash)));
    return id > 0 && id <= 0x7FFFFFFF ? id : 0;
}

std::string NewOwnPartSuffix()
{
    static std::atomic<unsigned> counter{0};
    const std::string suffix = kWholeFilePartMark + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    HoldOwnPart(suffix);
    return suffix;
}

bool IsStagedInPlaceName(std::string_view name)
{
    constexpr std::string_view kStart = "Temp_";
    if (name.size() <= kStart.size() || name.substr(0, kStart.size()) != kStart)
        return false;
    const std::string_view digits = name.substr(kStart.size());
    if (digits.size() > 32)
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void HoldOwnPart(const std::string& stagedName)
{
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.insert(PartNumber(stagedName));
}

void ReleaseOwnPart(const std::string& stagedName)
{
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.erase(PartNumber(stagedName));
}

bool MarkWholeFilePart(int descriptor, const std::string& stagedName)
{
    if (g_marksRefused.load(std::memory_order_relaxed)) {
        errno = EOPNOTSUPP;
        return false;
    }
    return ::fsetxattr(descriptor, kPartAttribute, stagedName.data(), stagedName.size(), 0) == 0;
}

void UnmarkWholeFilePart(const std::filesystem::path& staged)
{
    // A file that carries no mark (written anew by name, or on a file system that took
    // none) has nothing to take off: the removal's failure changes nothing.
    (void)::lremovexattr(staged.c_str(), kPartAttribute);
}

void UnmarkWholeFilePart(int descriptor)
{
    (void)::fremovexattr(descriptor, kPartAttribute);
}

std::filesystem::path WholeFilePartRecords()
{
    return ResolvePath(kRecordsFolder);
}

std::filesystem::path RecordWholeFilePart(int descriptor, const std::filesystem::path& staged)
{
    return RecordWholeFilePart(descriptor, staged, staged.filename().string());
}

std::filesystem::path RecordWholeFilePart(int descriptor, const std::filesystem::path& file,
                                          const std::string& partName)
{
    const size_t mark = partName.rfind(kWholeFilePartMark);
    if (mark == std::string::npos || !Below(file, GetDeviceRoot()))
        return {};
    const std::string name = partName.substr(mark + sizeof kWholeFilePartMark - 1);
    const std::string identity = FileIdentity(descriptor, "", AT_EMPTY_PATH);
    if (RecordWriter(name) != static_cast<long>(::getpid()) || identity.empty())
        return {};
    const std::filesystem::path records = WholeFilePartRecords();
    const std::filesystem::path record = records / name;
    int handle = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0 && errno == ENOENT) {
        // The program makes the folder at its start; another writer of the device's files
        // (the project tool) makes it at its first record.
        (void)::mkdir(records.parent_path().c_str(), 0777);
        (void)::mkdir(records.c_str(), 0700);
        handle = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (handle < 0)
        return {};
    const std::string text = identity + "\n" + file.lexically_normal().string();
    const bool written = ::write(handle, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(handle) != 0 || !written) {
        ::unlink(record.c_str());
        return {};
    }
    return record;
}

void DropWholeFilePartRecord(const std::filesystem::path& record)
{
    if (!record.empty())
        (void)::unlink(record.c_str());
}

void RefusePartMarksForTests(bool refused)
{
    g_marksRefused.store(refused);
}

size_t RemoveAbandonedWholeFileParts(const std::filesystem::path& folder, size_t mostEntries)
{
    const int start = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (start < 0)
        return 0;
    Sweep sweep{mostEntries};
    SweepRecords(folder, sweep);
    SweepFolder(start, 0, sweep);
    return sweep.removed;
}

NamedPart::~NamedPart()
{
    if (m_held.Folder() < 0)
        return;
    (void)::unlinkat(m_held.Folder(), m_held.Name().c_str(), 0);
    DropWholeFilePartRecord(m_record);
    ReleaseOwnPart(m_partName);
}

bool NamedPart::Reserve(const CString& path)
{
    const std::filesystem::path host = ResolvePath(path);
    if (IsRefusedHostPath(host)) {
        SetLastError(kErrorInvalidName);
        return false;
    }
    // The name's folder is held: what the guard judges is where the part is made, and
    // where it is removed.
    HeldName held;
    if (!held.Hold(host, false)) {
        const uint32_t error = GetLastError();
        if (RefuseProtectedTarget(host) == TargetRefusal::None)
            SetLastError(error);
        return false;
    }
    if (RefuseHeldName(held) != TargetRefusal::None)
        return false;
    const std::string partName = held.Name() + NewOwnPartSuffix();
    // Never through a link, never waiting on a pipe: only a plain file is written here.
    const int file = ::openat(held.Folder(), held.Name().c_str(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (file < 0)
            SetLastErrorFromErrno();
        else
            SetLastError(kErrorAccessDenied);
        if (file >= 0)
            ::close(file);
        ReleaseOwnPart(partName);
        return false;
    }
    if (!MarkWholeFilePart(file, partName))
        m_record = RecordWholeFilePart(file, held.Path(), partName);
    ::close(file);
    m_held = std::move(held);
    m_partName = partName;
    return true;
}

void NamedPart::Keep()
{
    if (m_held.Folder() < 0)
        return;
    UnmarkWholeFilePart(DescriptorPath(m_held.Folder(), m_held.Name()));
    DropWholeFilePartRecord(m_record);
    ReleaseOwnPart(m_partName);
    m_held.Reset();
    m_record.clear();
}

}  // namespace platform
