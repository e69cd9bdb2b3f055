// The system library's power status from the host's power supplies: the entries of
// "/sys/class/power_supply" (or the folder the device settings name), each a folder of
// small text files. The first system battery gives the main battery's figures and the
// mains adapters the AC line; a host without a battery gets the record's own "no battery"
// form and runs on mains, and a figure the host does not report keeps its "no reading"
// value.
#include "platform/Device.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr char16_t kDefaultSupplyFolder[] = u"/sys/class/power_supply";

// The record's flag bits and values.
constexpr uint8_t kFlagHigh = 1;
constexpr uint8_t kFlagLow = 2;
constexpr uint8_t kFlagCritical = 4;
constexpr uint8_t kFlagCharging = 8;
constexpr uint8_t kFlagNoBattery = 128;
constexpr uint8_t kNoReading = 255;
constexpr uint32_t kNoTime = 0xFFFFFFFF;
constexpr uint8_t kChemistryUnknown = 255;

// Levels of the charge in percent where the host names none.
constexpr int kHighAbove = 66;
constexpr int kLowBelow = 33;
constexpr int kCriticalBelow = 5;

// One entry's file, its first line without the line end; none when it cannot be read.
std::optional<std::string> ReadValue(const std::filesystem::path& entry, const char* name)
{
    std::ifstream file(entry / name);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::optional<int64_t> ReadNumber(const std::filesystem::path& entry, const char* name)
{
    const std::optional<std::string> text = ReadValue(entry, name);
    if (!text || text->empty())
        return std::nullopt;
    int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

bool IsMains(const std::string& type)
{
    return type == "Mains" || type.rfind("USB", 0) == 0;
}

// A battery that powers the system (not a mouse's or a headset's) and is present.
bool IsSystemBattery(const std::filesystem::path& entry)
{
    if (ReadValue(entry, "type").value_or("") != "Battery")
        return false;
    if (ReadValue(entry, "scope").value_or("System") == "Device")
        return false;
    return ReadNumber(entry, "present").value_or(1) != 0;
}

uint32_t Clamp32(int64_t value)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 0xFFFFFFFE));
}

int32_t ClampSigned(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

uint8_t ChemistryOf(const std::string& technology)
{
    if (technology == "NiCd")
        return 2;
    if (technology == "NiMH")
        return 3;
    if (technology == "Li-ion" || technology == "LiFe" || technology == "LiMn")
        return 4;
    if (technology == "Li-poly")
        return 5;
    return kChemistryUnknown;
}

// Seconds that `now` lasts at the drain `rate` (the same unit per hour); none without
// both.
std::optional<uint32_t> HoursLeft(std::optional<int64_t> now, std::optional<int64_t> rate)
{
    if (!now || !rate || *rate == 0 || *now < 0)
        return std::nullopt;
    return Clamp32(*now * 3600 / std::llabs(*rate));
}

// Fills the main battery's figures from its entry.
void ReadBattery(const std::filesystem::path& entry, SYSTEM_POWER_STATUS_EX2& record)
{
    const std::string status = ReadValue(entry, "status").value_or("Unknown");
    const bool charging = status == "Charging";
    const bool discharging = status == "Discharging";

    std::optional<int64_t> percent = ReadNumber(entry, "capacity");
    const std::optional<int64_t> energyNow = ReadNumber(entry, "energy_now");
    const std::optional<int64_t> energyFull = ReadNumber(entry, "energy_full");
    const std::optional<int64_t> chargeNow = ReadNumber(entry, "charge_now");
    const std::optional<int64_t> chargeFull = ReadNumber(entry, "charge_full");
    if (!percent && energyNow && energyFull && *energyFull > 0)
        percent = *energyNow * 100 / *energyFull;
    if (!percent && chargeNow && chargeFull && *chargeFull > 0)
        percent = *chargeNow * 100 / *chargeFull;
    if (percent)
        percent = std::clamp<int64_t>(*percent, 0, 100);
    record.BatteryLifePercent = percent ? static_cast<uint8_t>(*percent) : kNoReading;

    uint8_t flag = charging ? kFlagCharging : 0;
    const std::string level = ReadValue(entry, "capacity_level").value_or("Unknown");
    if (level == "Critical")
        flag |= kFlagCritical;
    else if (level == "Low")
        flag |= kFlagLow;
    else if (level == "High" || level == "Full")
        flag |= kFlagHigh;
    else if (level != "Normal" && percent) {
        if (*percent < kCriticalBelow)
            flag |= kFlagCritical;
        else if (*percent < kLowBelow)
            flag |= kFlagLow;
        else if (*percent > kHighAbove)
            flag |= kFlagHigh;
    }
    record.BatteryFlag = flag;

    // The host reports microvolts, microamperes and microwatts; the record millivolts and
    // milliamperes.
    const std::optional<int64_t> voltage = ReadNumber(entry, "voltage_now");
    if (voltage)
        record.BatteryVoltage = Clamp32(*voltage / 1000);
    std::optional<int64_t> current = ReadNumber(entry, "current_now");
    const std::optional<int64_t> power = ReadNumber(entry, "power_now");
    if (!current && power && voltage && *voltage > 0)
        current = *power * 1000000 / *voltage;
    // Drivers differ in the sign they give: the record's current is negative while the
    // battery discharges.
    if (current)
        record.BatteryCurrent = ClampSigned((discharging ? -std::llabs(*current) : std::llabs(*current)) / 1000);
    if (const std::optional<int64_t> average = ReadNumber(entry, "current_avg"))
        record.BatteryAverageCurrent =
            ClampSigned((discharging ? -std::llabs(*average) : std::llabs(*average)) / 1000);
    if (const std::optional<int64_t> temperature = ReadNumber(entry, "temp"))
        record.BatteryTemperature = ClampSigned(*temperature);
    record.BatteryChemistry = ChemistryOf(ReadValue(entry, "technology").value_or(""));

    if (discharging) {
        std::optional<uint32_t> left;
        if (const std::optional<int64_t> seconds = ReadNumber(entry, "time_to_empty_now"); seconds && *seconds >= 0)
            left = Clamp32(*seconds);
        if (!left)
            left = HoursLeft(energyNow, power);
        if (!left)
            left = HoursLeft(chargeNow, current);
        std::optional<uint32_t> full = HoursLeft(energyFull, power);
        if (!full)
            full = HoursLeft(chargeFull, current);
        record.BatteryLifeTime = left.value_or(kNoTime);
        record.BatteryFullLifeTime = full.value_or(kNoTime);
    }
}

}  // namespace

uint32_t GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, uint32_t length, int32_t)
{
    if (status == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const CString setting = GetDeviceSetting(u"Device", u"PowerSupplies", kDefaultSupplyFolder);
    const std::filesystem::path folder(setting.ToUtf8());
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        // The host has no power supply class there: the status cannot be read.
        SetLastError(kErrorPathNotFound);
        return 0;
    }
    std::sort(entries.begin(), entries.end());

    SYSTEM_POWER_STATUS_EX2 record;
    record.BatteryFlag = kFlagNoBattery;
    record.BackupBatteryFlag = kFlagNoBattery;
    record.BatteryChemistry = kChemistryUnknown;
    std::optional<bool> mainsOnline;
    bool batteryRead = false;
    for (const std::filesystem::path& entry : entries) {
        const std::string type = ReadValue(entry, "type").value_or("");
        if (IsMains(type)) {
            if (const std::optional<int64_t> online = ReadNumber(entry, "online"))
                mainsOnline = mainsOnline.value_or(false) || *online != 0;
        } else if (!batteryRead && IsSystemBattery(entry)) {
            ReadBattery(entry, record);
            batteryRead = true;
        }
    }
    if (mainsOnline) {
        record.ACLineStatus = *mainsOnline ? 1 : 0;
    } else if (batteryRead) {
        // No adapter reports itself: the battery's own state tells.
        const auto battery = std::find_if(entries.begin(), entries.end(), IsSystemBattery);
        const std::string batteryState = ReadValue(*battery, "status").value_or("");
        if (batteryState == "Discharging")
            record.ACLineStatus = 0;
        else if (batteryState == "Charging" || batteryState == "Full" || batteryState == "Not charging")
            record.ACLineStatus = 1;
    } else {
        // Neither an adapter nor a battery: a host without a battery runs on mains.
        record.ACLineStatus = 1;
    }
    const uint32_t size = std::min<uint32_t>(length, sizeof record);
    std::memcpy(status, &record, size);
    return size;
}

}  // namespace platform
