// The sweep of staged whole-file parts left by ended processes: a walk through directory
// descriptors (openat with O_NOFOLLOW, unlinkat), so a folder swapped for a link while the
// walk runs leads it nowhere outside.
#include "platform/WholeFileParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// Folders deeper than this below the start are not looked into.
constexpr int kDeepestFolder = 64;

// The attribute the writer gives its parts.
// differs: sweep-own-parts
constexpr char kPartAttribute[] = "user.qclient.wholefile-part";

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

struct Sweep {
    size_t left;  // entries that may still be looked at
    size_t removed = 0;
};

// Walks the open folder (taking the descriptor); removes the abandoned parts in it.
void SweepFolder(int folder, int depth, Sweep& sweep)
{
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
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
        if (type == DT_UNKNOWN || (writer != 0 && type == DT_REG)) {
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
        if (type != DT_REG || writer == 0 || writer == self || ProcessRuns(writer) ||
            !MarkedPart(::dirfd(listing), name))
            continue;
        if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0)
            ++sweep.removed;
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

bool MarkWholeFilePart(int descriptor, const std::string& stagedName)
{
    return ::fsetxattr(descriptor, kPartAttribute, stagedName.data(), stagedName.size(), 0) == 0;
}

size_t RemoveAbandonedWholeFileParts(const std::filesystem::path& folder, size_t mostEntries)
{
    const int start = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (start < 0)
        return 0;
    Sweep sweep{mostEntries};
    SweepFolder(start, 0, sweep);
    return sweep.removed;
}

}  // namespace platform
