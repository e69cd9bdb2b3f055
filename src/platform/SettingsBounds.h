// How much of a settings file the program reads: the device settings, QClient.ini (through
// the INI reader), the registry. Bytes and lines are counted as they are read (zero bytes
// too, a last line without its end as well), so that no file's size holds the program. A
// file past either bound gives no setting at all: the program's start refuses it with its
// reason; later in a run the device settings give their defaults (said once on standard
// error) and the registry fails every call with 14 (ERROR_OUTOFMEMORY), as a change that
// would take it past its bounds does.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// The device settings and QClient.ini, read at every start.
constexpr uint64_t kSettingsFileMostBytes = 1024 * 1024;
constexpr uint64_t kSettingsFileMostLines = 16384;
// The registry's file.
constexpr uint64_t kRegistryMostBytes = 16 * 1024 * 1024;
constexpr uint64_t kRegistryMostLines = 65536;

// Whether the device settings file, as it stands now, holds more than its bounds; its host
// path in `file` then.
bool DeviceSettingsPastBound(std::filesystem::path& file);
// Whether the registry's file, as it stands now, holds more than its bounds; its host path
// in `file` then.
bool RegistryPastBound(std::filesystem::path& file);

}  // namespace platform
