// Cutting a file back through ftruncate(2) on the file in its folder held open.
#include "platform/FileLength.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool CutFileToLength(const CString& path, uint64_t length)
{
    // Cut through a descriptor of the file the guard judged, in its folder held open.
    HeldName held;
    if (!HoldGuardedTarget(held, ResolvePath(path))) {
        if (GetLastError() == kErrorPathNotFound)
            SetLastError(kErrorAccessDenied);
        return false;
    }
    const struct stat& status = held.Status();
    if (held.ThroughLink() || !held.Exists() || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) < length) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    const int descriptor = ::openat(held.Folder(), held.Name().c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (descriptor < 0 || ::fstat(descriptor, &opened) != 0 || opened.st_dev != status.st_dev ||
        opened.st_ino != status.st_ino) {
        if (descriptor >= 0)
            ::close(descriptor);
        SetLastError(kErrorAccessDenied);
        return false;
    }
    const bool cut = ::ftruncate(descriptor, static_cast<off_t>(length)) == 0;
    if (!cut)
        SetLastErrorFromErrno();
    ::close(descriptor);
    return cut;
}

}  // namespace platform
