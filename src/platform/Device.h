// The device's identity and power. Identifiers come from the device settings file
// (section "Device": DeviceUniqueId, PresetId and PlatformId as hexadecimal bytes,
// PlatformType, OemInfo, OsMajorVersion, OsMinorVersion, OsBuild, OsPlatformId,
// ProcessorArchitecture, ProcessorLevel); without PresetId and
// PlatformId the hardware identifier is made from the host's machine id. Power requests
// reach the host only when the settings allow it (Power.cpp).
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

// The hardware identifier record as the device's hardware layer returns it: five
// 32-bit little-endian fields (total size, offset and length of the preset part, offset
// and length of the platform part) followed by the two parts' bytes. False with last
// error 50 when the device has no identifier.
bool GetHardwareDeviceId(std::vector<uint8_t>& record);

// The application-specific device identifier for the given application data (version
// must be 1). False with last error 50 when the device offers none (no DeviceUniqueId
// setting), 87 for a bad argument.
bool GetDeviceUniqueId(const std::vector<uint8_t>& applicationData, uint32_t version, std::vector<uint8_t>& id);

// The platform type text ("PocketPC" unless set) and the OEM information text.
CString GetPlatformType();
CString GetOemInfo();

struct OsVersion {
    uint32_t major = 5;
    uint32_t minor = 2;
    uint32_t build = 0;
    uint32_t platformId = 3;  // the handheld system's platform id
};
OsVersion GetOsVersion();

// The processor as the system information reports it: the architecture (0 Intel, 1 MIPS,
// 4 SHx, 5 ARM, the handheld's own unless the settings say otherwise) and the level.
constexpr uint16_t kProcessorArchitectureArm = 5;
struct ProcessorInfo {
    uint16_t architecture = kProcessorArchitectureArm;
    uint16_t level = 0;
};
ProcessorInfo GetProcessorInfo();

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
