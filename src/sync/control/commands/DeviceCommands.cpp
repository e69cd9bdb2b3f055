// The device commands: set the date or the time of day of the device clock (an offset
// the platform keeps to the host's clock, which never changes), create a folder with
// every missing folder above it, and read the memory figures into seven references.
#include "sync/control/commands/LocalCommands.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/FileSystem.h"
#include "platform/MemoryStatus.h"
#include "platform/Time.h"
#include "sync/control/commands/SyncCommandSupport.h"

#include <array>
#include <string>

using namespace sync_commands;

namespace {

// A calendar field of a digit text: a value outside 0 to 65535 (a minus sign) becomes
// one the clock refuses, never a small valid number.
uint16_t CalendarField(const CString& text)
{
    const int value = StringToInt(text);
    return value < 0 || value > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(value);
}

// Sets the device clock to a date "YYYYMMDD" and a time "HHMMSS"; the error record tells
// the outcome.
void SetDeviceClock(const CommandFields& fields, const CString& date, const CString& clock, const char16_t* location)
{
    platform::SystemTime time;
    time.year = CalendarField(date.Mid(0, 4));
    time.month = CalendarField(date.Mid(4, 2));
    time.day = CalendarField(date.Mid(6, 2));
    time.hour = CalendarField(clock.Mid(0, 2));
    time.minute = CalendarField(clock.Mid(2, 2));
    time.second = CalendarField(clock.Mid(4, 2));
    if (platform::SetLocalTime(time))
        fields.Succeed();
    else
        fields.Fail(-1, GetLastErrorText(false), location);
}

}  // namespace

int32_t CmdSetDeviceDate(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString date = fields.Evaluate(args.parameters);
    CString now;
    GetCurrentDateTime(nullptr, &now);
    SetDeviceClock(fields, date, now, u"1.433");
    return 0;
}

int32_t CmdSetDeviceTime(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString clock = (fields.Evaluate(args.parameters) + u"000000").Left(6);
    CString today;
    GetCurrentDateTime(&today, nullptr);
    SetDeviceClock(fields, today, clock, u"1.434");
    return 0;
}

int32_t CmdCreateFolderPath(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString path = fields.Evaluate(args.parameters);
    // The folders above it, each named by the text before one of its "\" (never the
    // leading or the trailing one); existing folders fail and are passed over.
    for (int i = 1; i < path.GetLength() - 1; ++i) {
        if (path[i] == u'\\')
            platform::CreateDirectory(path.Left(i));
    }
    if (platform::CreateDirectory(path))
        fields.Succeed();
    else
        fields.Fail(-515, GetLastErrorText(false), u"1.446");
    return 0;
}

int32_t CmdGetMemoryStatus(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    platform::MemoryStatus status;
    platform::GlobalMemoryStatus(status);
    const std::array<uint64_t, 7> figures = {status.memoryLoad,        status.totalPhysical, status.availablePhysical,
                                             status.totalPageFile,     status.availablePageFile,
                                             status.totalVirtual,      status.availableVirtual};
    Tokenizer references(args.parameters, u'\x02');
    for (uint64_t figure : figures) {
        const CString reference = references.NextToken();
        AssignToReference(*page, reference, CString(std::to_string(figure)), true, false, args.context);
    }
    return 0;
}
