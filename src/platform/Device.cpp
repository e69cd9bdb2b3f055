// Device identifiers from the settings file or the host's machine id.
#include "platform/Device.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Library.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {


int HexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// Bytes of a hexadecimal text ("-", ":" and blanks between digits are ignored); none
// when the text is empty or not hexadecimal.
std::optional<std::vector<uint8_t>> HexBytes(const CString& text)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char16_t unit : text.View()) {
        if (unit == u'-' || unit == u':' || unit == u' ')
            continue;
        const int value = HexValue(unit);
        if (value < 0)
            return std::nullopt;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0 || bytes.empty())
        return std::nullopt;
    return bytes;
}

void PutDword(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t NumberSetting(const char16_t* key, uint32_t defaultValue)
{
    const CString text = GetDeviceSetting(u"Device", key);
    if (text.IsEmpty())
        return defaultValue;
    try {
        return static_cast<uint32_t>(std::stoul(text.ToUtf8()));
    } catch (const std::exception&) {
        return defaultValue;
    }
}

}  // namespace

bool GetHardwareDeviceId(std::vector<uint8_t>& record)
{
    std::optional<std::vector<uint8_t>> preset = HexBytes(GetDeviceSetting(u"Device", u"PresetId"));
    std::optional<std::vector<uint8_t>> platform = HexBytes(GetDeviceSetting(u"Device", u"PlatformId"));
    if (!preset || !platform) {
        std::ifstream in("/etc/machine-id");
        std::string machine;
        std::getline(in, machine);
        std::optional<std::vector<uint8_t>> bytes = HexBytes(CString::FromUtf8(machine));
        if (!bytes || bytes->size() < 16) {
            SetLastError(kErrorNotSupported);
            return false;
        }
        preset = std::vector<uint8_t>(bytes->begin(), bytes->begin() + 8);
        platform = std::vector<uint8_t>(bytes->begin() + 8, bytes->begin() + 16);
    }
    constexpr size_t kHeader = 20;
    record.assign(kHeader, 0);
    PutDword(record, 0, static_cast<uint32_t>(kHeader + preset->size() + platform->size()));
    PutDword(record, 4, static_cast<uint32_t>(kHeader));
    PutDword(record, 8, static_cast<uint32_t>(preset->size()));
    PutDword(record, 12, static_cast<uint32_t>(kHeader + preset->size()));
    PutDword(record, 16, static_cast<uint32_t>(platform->size()));
    record.insert(record.end(), preset->begin(), preset->end());
    record.insert(record.end(), platform->begin(), platform->end());
    return true;
}

bool GetDeviceUniqueId(const std::vector<uint8_t>& applicationData, uint32_t version, std::vector<uint8_t>& id)
{
    if (version != 1 || applicationData.empty()) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::optional<std::vector<uint8_t>> configured = HexBytes(GetDeviceSetting(u"Device", u"DeviceUniqueId"));
    if (!configured) {
        SetLastError(kErrorNotSupported);
        return false;
    }
    id = *configured;
    return true;
}

CString GetPlatformType()
{
    return GetDeviceSetting(u"Device", u"PlatformType", u"PocketPC");
}

CString GetOemInfo()
{
    return GetDeviceSetting(u"Device", u"OemInfo", u"Quorvel QClient Linux");
}

OsVersion GetOsVersion()
{
    OsVersion version;
    version.major = NumberSetting(u"OsMajorVersion", version.major);
    version.minor = NumberSetting(u"OsMinorVersion", version.minor);
    version.build = NumberSetting(u"OsBuild", version.build);
    version.platformId = NumberSetting(u"OsPlatformId", version.platformId);
    return version;
}

ProcessorInfo GetProcessorInfo()
{
    ProcessorInfo processor;
    processor.architecture = static_cast<uint16_t>(NumberSetting(u"ProcessorArchitecture", processor.architecture));
    processor.level = static_cast<uint16_t>(NumberSetting(u"ProcessorLevel", processor.level));
    return processor;
}

namespace {
std::atomic<uint32_t> g_systemSwitches{0};
std::atomic<bool> g_lastSystemSwitch{false};
}  // namespace

void SetSystemSwitch(bool on)
{
    g_lastSystemSwitch.store(on);
    ++g_systemSwitches;
}

uint32_t GetSystemSwitchCount()
{
    return g_systemSwitches.load();
}

bool GetLastSystemSwitch()
{
    return g_lastSystemSwitch.load();
}

// ---- Power status ---------------------------------------------------------------------

namespace {

// The export is the system library's, so that drivers and commands bind it by name (its
// body reads the host's power supplies: PowerStatus.cpp).
const bool g_powerStatusExportRegistered = [] {
    RegisterSystemExport("GetSystemPowerStatusEx2", reinterpret_cast<void*>(&GetSystemPowerStatusEx2));
    return true;
}();

}  // namespace

}  // namespace platform
