// Whether two paths name one file, as a guard for what comes from outside: the device
// settings file and the files of open databases are kept from being replaced.
#pragma once

#include "platform/CString.h"

#include <filesystem>

namespace platform {

// Whether two host paths name one file: both existing and the same file (links and hard
// links followed), or neither existing yet and the same name (case ignored, as the device
// finds names) in the same folder, so that writing either would make the other.
bool IsSameHostFile(const std::filesystem::path& first, const std::filesystem::path& second);

// Whether the device path names the device settings file itself (however it is spelt or
// reached).
bool IsDeviceSettingsFile(const CString& devicePath);

}  // namespace platform
