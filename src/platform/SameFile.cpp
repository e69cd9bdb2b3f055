// Whether two paths name one file.
#include "platform/SameFile.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"

#include <system_error>

namespace platform {

// Files that exist are compared by identity through the file system, paths still to be made by
// folder and then last name; IsDeviceSettingsFile maps device paths to host paths first.
bool IsSameHostFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    std::error_code error;
    const bool firstThere = std::filesystem::exists(first, error);
    const bool secondThere = std::filesystem::exists(second, error);
    // If just one exists the answer is false at once; an error from equivalent also counts as
    // different.
    if (firstThere || secondThere)
        return firstThere && secondThere && std::filesystem::equivalent(first, second, error) && !error;
    const std::filesystem::path firstFolder = first.parent_path();
    const std::filesystem::path secondFolder = second.parent_path();
    bool sameFolder = false;
    // A bare file name has an empty parent, which does not exist, so the folders are compared as
    // text: a/./b equals a/b, but case counts.
    if (std::filesystem::exists(firstFolder, error) && std::filesystem::exists(secondFolder, error))
        sameFolder = std::filesystem::equivalent(firstFolder, secondFolder, error) && !error;
    else
        sameFolder = firstFolder.lexically_normal() == secondFolder.lexically_normal();
    // Case is ignored here: Data.db and data.DB in one folder match.
    return sameFolder && CString::FromUtf8(first.filename().string())
                                 .CompareNoCase(CString::FromUtf8(second.filename().string())) == 0;
}

bool IsDeviceSettingsFile(const CString& devicePath)
{
    return IsSameHostFile(ResolvePath(devicePath), ResolvePath(CString(kDeviceSettingsFile)));
}

}  // namespace platform
