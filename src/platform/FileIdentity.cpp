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

bool IsOtherNameOfFile(const CString& name, const CString& file)
{
    const std::filesystem::path host = ResolvePath(name);
    const std::filesystem::path fileHost = ResolvePath(file);
    struct stat nameStatus;
    struct stat fileStatus;
    if (::lstat(host.c_str(), &nameStatus) != 0 || !S_ISREG(nameStatus.st_mode) ||
        ::stat(fileHost.c_str(), &fileStatus) != 0)
        return false;
    if (nameStatus.st_dev != fileStatus.st_dev || nameStatus.st_ino != fileStatus.st_ino)
        return false;
    // The same entry however spelt is one name: its folder and its name, case ignored.
    struct stat nameFolder;
    struct stat fileFolder;
    if (::stat(host.parent_path().c_str(), &nameFolder) == 0 && ::stat(fileHost.parent_path().c_str(), &fileFolder) == 0 &&
        nameFolder.st_dev == fileFolder.st_dev && nameFolder.st_ino == fileFolder.st_ino &&
        CString::FromUtf8(host.filename().string()).CompareNoCase(CString::FromUtf8(fileHost.filename().string())) == 0)
        return false;
    return true;
}

}  // namespace platform
