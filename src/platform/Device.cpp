// Device identifiers from the host's machine id, the system's version and processor from
// uname, the maker and model from the host name service or the firmware's table, each
// overridden by the settings file where it sets a value.
#include "platform/Device.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/Sha256.h"
#include "platform/SystemBus.h"
#include "platform/NumberSetting.h"

#include <sys/utsname.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {

// The application key of the hardware identifier's derivation: another key than any
// application data the application-specific identifier is asked for, so the two forms
// never show the same bytes.
constexpr char kHardwareIdKey[] = "QClient hardware identifier: preset and platform halves, derived key 1";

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

// The host's machine id as 16 bytes; none when the file is missing or malformed.
std::optional<std::vector<uint8_t>> MachineIdBytes()
{
    // Its first line, read without a stream: at start-up nothing else needs the
    // library's locale, which a stream would set up. A line longer than the buffer is no
    // id (an id is 32 digits), as it was when the whole line was read.
    std::string machine;
    if (std::FILE* file = std::fopen("/etc/machine-id", "re")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, file) != nullptr) {
            const size_t length = std::strcspn(line, "\n");
            const bool whole = line[length] == '\n' || std::feof(file);
            if (whole)
                machine.assign(line, length);
        }
        std::fclose(file);
    }
    std::optional<std::vector<uint8_t>> bytes = HexBytes(CString::FromUtf8(machine));
    if (!bytes || bytes->size() != 16)
        return std::nullopt;
    return bytes;
}

utsname HostSystem()
{
    utsname names{};
    if (::uname(&names) != 0)
        names = utsname{};
    return names;
}

uint32_t DeviceNumber(const char16_t* key, uint32_t defaultValue)
{
    return static_cast<uint32_t>(NumberSetting(u"Device", key, defaultValue, 0, UINT32_MAX));
}

}  // namespace

bool GetHardwareDeviceId(std::vector<uint8_t>& record)
{
    std::optional<std::vector<uint8_t>> preset = HexBytes(GetDeviceSetting(u"Device", u"PresetId"));
    std::optional<std::vector<uint8_t>> platform = HexBytes(GetDeviceSetting(u"Device", u"PlatformId"));
    if (!preset || !platform) {
        // The halves of an id of the machine's own for this purpose, never the machine id.
        const std::optional<std::vector<uint8_t>> machine = MachineIdBytes();
        const std::vector<uint8_t> bytes =
            machine ? ApplicationSpecificId(*machine, std::vector<uint8_t>(std::begin(kHardwareIdKey),
                                                                           std::end(kHardwareIdKey) - 1))
                    : std::vector<uint8_t>();
        if (bytes.size() != 16) {
            SetLastError(kErrorNotSupported);
            return false;
        }
        preset = std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8);
        platform = std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16);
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
    if (std::optional<std::vector<uint8_t>> configured = HexBytes(GetDeviceSetting(u"Device", u"DeviceUniqueId"))) {
        id = std::move(*configured);
        return true;
    }
    const std::optional<std::vector<uint8_t>> machine = MachineIdBytes();
    if (!machine) {
        SetLastError(kErrorNotSupported);
        return false;
    }
    id = ApplicationSpecificId(*machine, applicationData);
    if (id.empty()) {
        SetLastError(kErrorNotSupported);
        return false;
    }
    return true;
}

std::vector<uint8_t> ApplicationSpecificId(const std::vector<uint8_t>& machineId,
                                           const std::vector<uint8_t>& applicationData)
{
    uint8_t digest[32];
    HmacSha256(machineId.data(), machineId.size(), applicationData.data(), applicationData.size(), digest);
    std::vector<uint8_t> id(digest, digest + 16);
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    return id;
}

CString GetPlatformType()
{
    return GetDeviceSetting(u"Device", u"PlatformType", CString::FromUtf8(HostSystem().sysname));
}

namespace {

constexpr char kHostnameService[] = "org.freedesktop.hostname1";
constexpr char kHostnameObject[] = "/org/freedesktop/hostname1";
// The longest maker or model text taken from the host.
constexpr size_t kMaxHardwareText = 255;

// A text of the host with blanks and control characters trimmed from its ends and any
// other control character made a blank, at most kMaxHardwareText bytes.
std::string HardwareText(std::string text)
{
    if (text.size() > kMaxHardwareText)
        text.resize(kMaxHardwareText);
    for (char& character : text)
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F)
            character = ' ';
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One text property of the host name service; empty when it has none or is not there.
std::string HostnameProperty(SystemBus& bus, const char* property)
{
    BusMessage call(
        dbus_message_new_method_call(kHostnameService, kHostnameObject, DBUS_INTERFACE_PROPERTIES, "Get"));
    const char* interface = kHostnameService;
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                           DBUS_TYPE_INVALID))
        return {};
    std::string errorName;
    std::string errorMessage;
    const BusMessage reply =
        bus.Call(kHostnameService, kHostnameObject, DBUS_INTERFACE_PROPERTIES, "Get", call.release(), errorName,
                 errorMessage);
    DBusMessageIter answer;
    if (!reply || !dbus_message_iter_init(reply.get(), &answer) ||
        dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_VARIANT)
        return {};
    DBusMessageIter value;
    dbus_message_iter_recurse(&answer, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING)
        return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    return text != nullptr ? HardwareText(text) : std::string();
}

// The first line of a file of the firmware's table; empty when it cannot be read.
std::string FirmwareText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line(kMaxHardwareText + 1, '\0');
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(std::strlen(line.c_str()));
    return HardwareText(line);
}

// Maker and model joined by a blank, either left out when empty.
std::string MakerAndModel(const std::string& maker, const std::string& model)
{
    return maker.empty() || model.empty() ? maker + model : maker + " " + model;
}

}  // namespace

CString GetOemInfo()
{
    const CString configured = GetDeviceSetting(u"Device", u"OemInfo");
    if (!configured.IsEmpty())
        return configured;
    // The host name service knows the maker and model (from the firmware, or as the
    // machine's owner set them); without it the firmware's table is read directly.
    SystemBus bus;
    std::string reason;
    if (bus.Open(reason)) {
        const std::string maker = HostnameProperty(bus, "HardwareVendor");
        const std::string host = MakerAndModel(maker, HostnameProperty(bus, "HardwareModel"));
        if (!host.empty())
            return CString::FromUtf8(host);
    }
    const std::filesystem::path firmware(GetDeviceSetting(u"Device", u"DmiFolder", u"/sys/class/dmi/id").ToUtf8());
    const std::string maker = FirmwareText(firmware / "sys_vendor");
    const std::string table = MakerAndModel(maker, FirmwareText(firmware / "product_name"));
    if (!table.empty())
        return CString::FromUtf8(table);
    return CString(u"Quorvel QClient Linux");
}

OsVersion VersionOfRelease(const std::string& release)
{
    uint32_t numbers[3] = {};
    size_t at = 0;
    for (uint32_t& number : numbers) {
        if (at >= release.size() || release[at] < '0' || release[at] > '9')
            break;
        uint64_t value = 0;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9') {
            value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(release[at] - '0'), 0xFFFFFFFFu);
            ++at;
        }
        number = static_cast<uint32_t>(value);
        if (at >= release.size() || release[at] != '.')
            break;
        ++at;
    }
    OsVersion version;
    version.major = numbers[0];
    version.minor = numbers[1];
    version.build = numbers[2];
    return version;
}

OsVersion GetOsVersion()
{
    OsVersion version = VersionOfRelease(HostSystem().release);
    version.major = DeviceNumber(u"OsMajorVersion", version.major);
    version.minor = DeviceNumber(u"OsMinorVersion", version.minor);
    version.build = DeviceNumber(u"OsBuild", version.build);
    version.platformId = DeviceNumber(u"OsPlatformId", version.platformId);
    return version;
}

ProcessorInfo ProcessorOfMachine(const std::string& machine)
{
    const auto starts = [&machine](const char* prefix) { return machine.rfind(prefix, 0) == 0; };
    ProcessorInfo processor;
    if (machine == "x86_64" || machine == "amd64") {
        processor.architecture = kProcessorArchitectureAmd64;
        processor.level = 6;
    } else if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
               machine.compare(2, 2, "86") == 0) {
        processor.architecture = kProcessorArchitectureIntel;
        processor.level = static_cast<uint16_t>(machine[1] - '0');
    } else if (machine == "aarch64" || machine == "aarch64_be" || machine == "arm64") {
        processor.architecture = kProcessorArchitectureArm64;
    } else if (starts("arm")) {
        processor.architecture = kProcessorArchitectureArm;
    } else if (starts("mips")) {
        processor.architecture = kProcessorArchitectureMips;
    } else if (starts("sh3")) {
        processor.architecture = kProcessorArchitectureShx;
        processor.level = 3;
    } else if (starts("sh4")) {
        processor.architecture = kProcessorArchitectureShx;
        processor.level = 4;
    } else if (machine == "ia64") {
        processor.architecture = kProcessorArchitectureIa64;
    }
    return processor;
}

ProcessorInfo GetProcessorInfo()
{
    ProcessorInfo processor = ProcessorOfMachine(HostSystem().machine);
    processor.architecture = static_cast<uint16_t>(DeviceNumber(u"ProcessorArchitecture", processor.architecture));
    processor.level = static_cast<uint16_t>(DeviceNumber(u"ProcessorLevel", processor.level));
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
