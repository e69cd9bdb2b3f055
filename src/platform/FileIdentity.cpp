// File identity by device and inode of the host file each device path resolves to.
#include "platform/FileIdentity.h"

#include "platform/DevicePath.h"

#include <sys/stat.h>

namespace platform {

bool IsSameFile(const CString& first, const CString& second)
{
    struct stat firstStatus;
    struct stat secondStatus;
    if (::stat(ResolvePath(first).c_str(), &firstStatus) != 0 || ::stat(ResolvePath(second).c_str(), &secondStatus) != 0)
        return false;
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

}  // namespace platform
