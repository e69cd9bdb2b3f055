// The battery figures come from the system library's GetSystemPowerStatusEx2, bound by
// name on every run; the power requests go to the device's power manager.
#include "commands/system/PowerCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Device.h"
#include "platform/Library.h"

using namespace command_support;

namespace {

using PowerStatusFunction = uint32_t (*)(platform::SYSTEM_POWER_STATUS_EX2*, uint32_t, int32_t);

// Reads the system's power status into a local structure, turns it into 17 texts and assigns them
// to the references given by the fields. Small helpers map battery flag bits to state codes and
// the system's "unknown" values to -1. A separate command maps a number to a reboot or power state
// request. These constants are bits, so one flag byte can carry a level and charging together.
constexpr uint8_t kHigh = 1, kLow = 2, kCritical = 4, kCharging = 8, kNoBattery = 128;

// 255 means unknown here, so 80 gives "80" and 255 gives "-1".
CString ByteFigure(uint8_t value)
{
    return value == 255 ? CString(u"-1") : IntToString(value);
}

CString TimeFigure(uint32_t value)
{
    return value == 0xFFFFFFFF ? CString(u"-1") : IntToString(static_cast<int32_t>(value));
}

}  // namespace

// The level is tested first and charging shifts its code by 4: flag 1 gives 1, flag 9 (high and
// charging) gives 5. Charging without a level gives 4, and no known bit gives -1.
int32_t BatteryStateCode(uint8_t flag)
{
    const bool charging = (flag & kCharging) != 0;
    if (flag & kHigh)
        return charging ? 5 : 1;
    if (flag & kLow)
        return charging ? 6 : 2;
    if (flag & kCritical)
        return charging ? 7 : 3;
    if (flag & kNoBattery)
        return 128;
    return charging ? 4 : -1;
}

// Charging counts only when no level bit is set: flag 9 gives 1 here, not 5, and flag 8 gives 4.
int32_t BackupBatteryStateCode(uint8_t flag)
{
    if (flag & kHigh)
        return 1;
    if (flag & kLow)
        return 2;
    if (flag & kCritical)
        return 3;
    if (flag & kCharging)
        return 4;
    if (flag & kNoBattery)
        return 128;
    return -1;
}

int32_t CmdBatteryStatus(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    platform::ModuleHandle library = platform::LoadLibrary(u"coredll.dll");
    if (library == nullptr) {
        Fail(args, -801, u"Unable to load coredll.dll!\r\n" + GetLastErrorText(false), u"1.1240");
        return 0;
    }
    const auto read = reinterpret_cast<PowerStatusFunction>(platform::GetProcAddress(library, "GetSystemPowerStatusEx2"));
    if (read == nullptr) {
        // The error text is fetched before FreeLibrary, which could replace the last error.
        Fail(args, -804,
             u"Unable to load function 'GetSystemPowerStatusEx2' from coredll.dll!\r\n" + GetLastErrorText(false),
             u"1.1241");
        platform::FreeLibrary(library);
        return 0;
    }
    platform::SYSTEM_POWER_STATUS_EX2 status;
    // The final 1 asks for fresh values from the battery driver instead of cached ones.
    if (read(&status, sizeof status, 1) == 0) {
        Fail(args, -1, u"Error retrieving battery status information!", u"1.587");
        platform::FreeLibrary(library);
        return 0;
    }
    // The function pointer must not be called after this; the figures are already in the local
    // structure.
    platform::FreeLibrary(library);
    // Only 1 to 5 pass through; 0 or 6, for example, becomes -1.
    const int32_t chemistry = status.BatteryChemistry >= 1 && status.BatteryChemistry <= 5 ? status.BatteryChemistry : -1;
    // The order here is the order of the reference fields, so moving an entry changes which
    // reference gets it. The temperature arrives in tenths of a degree and loses its fraction: 257
    // becomes 25.
    const CString values[17] = {
        status.ACLineStatus == 255 ? CString(u"-1") : IntToString(status.ACLineStatus),
        IntToString(BatteryStateCode(status.BatteryFlag)),
        ByteFigure(status.BatteryLifePercent),
        TimeFigure(status.BatteryLifeTime),
        TimeFigure(status.BatteryFullLifeTime),
        IntToString(static_cast<int32_t>(status.BatteryVoltage)),
        IntToString(status.BatteryCurrent),
        IntToString(status.BatteryAverageCurrent),
        IntToString(static_cast<int32_t>(status.BatteryAverageInterval)),
        IntToString(status.BatterymAHourConsumed),
        IntToString(status.BatteryTemperature / 10),
        IntToString(chemistry),
        IntToString(BackupBatteryStateCode(status.BackupBatteryFlag)),
        ByteFigure(status.BackupBatteryLifePercent),
        TimeFigure(status.BackupBatteryLifeTime),
        TimeFigure(status.BackupBatteryFullLifeTime),
        IntToString(static_cast<int32_t>(status.BackupBatteryVoltage)),
    };
    // An empty field skips its figure, so a caller can ask for just some of them.
    for (size_t index = 0; index < 17; ++index) {
        const CString reference = FieldAt(fields, index);
        if (!reference.IsEmpty())
            AssignToReference(*page, reference, values[index], true, false, args.context);
    }
    Succeed(args);
    return 0;
}

int32_t CmdPowerControl(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    // 3 and every number not listed do nothing.
    switch (StringToInt(EvaluateNumericField(*page, args.parameters, args.context))) {
    case 1: platform::RebootDevice(); break;
    case 2: platform::SetSystemPowerState(platform::kPowerStateOff); break;
    case 4: platform::SetSystemPowerState(platform::kPowerStateIdle); break;
    case 5: platform::SetSystemPowerState(platform::kPowerStateOn); break;
    default: break;
    }
    return 0;
}
