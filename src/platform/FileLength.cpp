// Cutting a file back through truncate(2) on its host path.
#include "platform/FileLength.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool CutFileToLength(const CString& path, uint64_t length)
{
    const std::filesystem::path host = ResolvePath(path);
    struct stat status;
    if (::lstat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) < length) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    if (RefuseProtectedTarget(host) != TargetRefusal::None)
        return false;
    if (::truncate(host.c_str(), static_cast<off_t>(length)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

}  // namespace platform
