// The device's identity and power. The identifiers, the system's version and the processor
// are the host's (its machine id, uname); the device settings file overrides each one
// where it sets it (section "Device": DeviceUniqueId, PresetId and PlatformId as
// hexadecimal bytes, PlatformType, OemInfo, OsMajorVersion, OsMinorVersion, OsBuild,
// OsPlatformId, ProcessorArchitecture, ProcessorLevel). Power requests reach the host
// only when the settings allow it (Power.cpp).
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The hardware identifier record as the device's hardware layer returns it: five
// 32-bit little-endian fields (total size, offset and length of the preset part, offset
// and length of the platform part) followed by the two parts' bytes: [Device] PresetId
// and PlatformId when both are set, else the halves of an id derived from the host's
// machine id as the application-specific identifier is (below), with a key of the
// hardware identifier's own, so the machine id never leaves the process. False with
// last error 50 when the device has no identifier.
bool GetHardwareDeviceId(std::vector<uint8_t>& record);

// The application-specific device identifier for the given application data (version
// must be 1): [Device] DeviceUniqueId when set, else derived from the host's machine id
// (/etc/machine-id) as systemd derives an application's id: HMAC-SHA256 keyed with the
// machine id's 16 bytes over the application data, the first 16 bytes marked as a
// version 4 UUID. The machine id itself is never handed out. False with last error 50
// when there is neither, 87 for a bad argument.
bool GetDeviceUniqueId(const std::vector<uint8_t>& applicationData, uint32_t version, std::vector<uint8_t>& id);
// The derivation on its own, for a machine id of 16 bytes.
std::vector<uint8_t> ApplicationSpecificId(const std::vector<uint8_t>& machineId,
                                           const std::vector<uint8_t>& applicationData);

// The platform type text (the host system's name, uname's "Linux", unless set).
CString GetPlatformType();
// The OEM information text: [Device] OemInfo when set; else the host's maker and model,
// joined by a blank, as systemd's host name service (org.freedesktop.hostname1 on the
// system bus: HardwareVendor, HardwareModel) gives them, else as the firmware's table
// gives them (sys_vendor and product_name of /sys/class/dmi/id, or of the folder that
// [Device] DmiFolder names); else "Quorvel QClient Linux". Each text is cut to 255 bytes.
CString GetOemInfo();

// The system's version record. The host is none of the handheld family's platforms
// (platform id 0); its version is the kernel's release ("6.1.0-18" gives 6, 1, 0).
struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;
};
OsVersion GetOsVersion();
// The version numbers of a kernel release text; missing numbers are 0.
OsVersion VersionOfRelease(const std::string& release);

// The processor as the system information reports it: the architecture and the level
// (the SHx family's 3 or 4, the x86 family's 3 to 6).
constexpr uint16_t kProcessorArchitectureIntel = 0;
constexpr uint16_t kProcessorArchitectureMips = 1;
constexpr uint16_t kProcessorArchitectureShx = 4;
constexpr uint16_t kProcessorArchitectureArm = 5;
constexpr uint16_t kProcessorArchitectureIa64 = 6;
constexpr uint16_t kProcessorArchitectureAmd64 = 9;
constexpr uint16_t kProcessorArchitectureArm64 = 12;
constexpr uint16_t kProcessorArchitectureUnknown = 0xFFFF;
struct ProcessorInfo {
    uint16_t architecture = kProcessorArchitectureUnknown;
    uint16_t level = 0;
};
// The host's processor (uname's machine), with the settings' values where set.
ProcessorInfo GetProcessorInfo();
// The architecture and level of a machine name as uname gives it ("x86_64", "aarch64",
// "armv7l", "i686", "mips", "sh4").
ProcessorInfo ProcessorOfMachine(const std::string& machine);

// Power states as the device's power manager numbers them.
constexpr uint32_t kPowerStateOn = 0x00010000;
constexpr uint32_t kPowerStateOff = 0x00020000;
constexpr uint32_t kPowerStateIdle = 0x00100000;
constexpr uint32_t kPowerStateReboot = 0x00800000;

// Reboots the host or switches it off through its service manager ("systemctl reboot" or
// "poweroff", found on the PATH), only when the device settings allow it ([Device]
// PowerControl=1): a desktop host is not the device. Otherwise the request is refused
// with last error 5 (access denied), as the device's power manager refuses a caller
// without the right. Idle keeps the host running and switches the X11 display off
// through DPMS; on switches it back on (the host is on already).
// True when the service manager took the request.
bool RebootDevice();
// 0 (success) or the error: 87 for a state not listed above, 5 when refused, 31 when the
// service manager could not be run or refused, 50 when idle finds no display that DPMS
// can switch off.
uint32_t SetSystemPowerState(uint32_t state);

// The system library's switch function (its export number 1453), which takes one flag.
// Recorded here as power requests are: how many calls and the last flag.
void SetSystemSwitch(bool on);
uint32_t GetSystemSwitchCount();
bool GetLastSystemSwitch();

// Tells the system that the device is in use, so that it does not go idle (the call that
// long waits make between their sleeps). Counted here; the count is for checks.
void KeepDeviceActive();
uint32_t GetKeepActiveCount();

// The power status record of the system library's GetSystemPowerStatusEx2 (56 bytes).
// Bytes of 255 and double words of 0xFFFFFFFF mean "no reading".
struct SYSTEM_POWER_STATUS_EX2 {
    uint8_t ACLineStatus = 255;
    uint8_t BatteryFlag = 255;
    uint8_t BatteryLifePercent = 255;
    uint8_t Reserved1 = 0;
    uint32_t BatteryLifeTime = 0xFFFFFFFF;
    uint32_t BatteryFullLifeTime = 0xFFFFFFFF;
    uint8_t Reserved2 = 0;
    uint8_t BackupBatteryFlag = 255;
    uint8_t BackupBatteryLifePercent = 255;
    uint8_t Reserved3 = 0;
    uint32_t BackupBatteryLifeTime = 0xFFFFFFFF;
    uint32_t BackupBatteryFullLifeTime = 0xFFFFFFFF;
    uint32_t BatteryVoltage = 0;          // millivolts
    int32_t BatteryCurrent = 0;           // milliamperes, negative while discharging
    int32_t BatteryAverageCurrent = 0;
    uint32_t BatteryAverageInterval = 0;  // milliseconds
    int32_t BatterymAHourConsumed = 0;
    int32_t BatteryTemperature = 0;       // tenths of a degree Celsius
    uint32_t BackupBatteryVoltage = 0;
    uint8_t BatteryChemistry = 0;
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56);

// The system library's export "GetSystemPowerStatusEx2": fills the record (at most
// `length` bytes) and returns the bytes filled, 0 when the status cannot be read (the
// power supply folder is missing). The figures are the host's: the first system battery
// of "/sys/class/power_supply" (the device settings' [Device] PowerSupplies names
// another folder) and its mains adapters; without a battery the record says "no
// battery" (flag 128, percent 255, no times), and the backup battery is always absent.
// The function is bound by name from "coredll.dll" like the other system exports.
uint32_t GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, uint32_t length, int32_t update);

}  // namespace platform
