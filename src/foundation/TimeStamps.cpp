// Date and time texts from the device's local time, and the per-owner stamp counter.
#include "foundation/TimeStamps.h"

#include "platform/Time.h"

namespace {

void FillTexts(const platform::SystemTime& now, CString* date, CString* time)
{
    if (date)
        date->Format(u"%d%02d%02d", now.year, now.month, now.day);
    if (time)
        time->Format(u"%02d%02d%02d", now.hour, now.minute, now.second);
}

}  // namespace

void GetCurrentDateTime(CString* date, CString* time)
{
    FillTexts(platform::GetLocalTime(), date, time);
}

void GetTimeStamp(TimeStampCounter& state, CString& date, CString& time)
{
    // One clock reading serves date, time and milliseconds, so the three belong to the same
    // instant.
    const platform::SystemTime now = platform::GetLocalTime();
    date.Empty();
    time.Empty();
    FillTexts(now, &date, &time);
    int milliseconds = now.milliseconds;
    // Only a reading of 0 uses the counter: such stamps within one second end in 000, 001, 002,
    // and after 999 comes 000 again.
    if (milliseconds == 0) {
        if (time == state.lastTime) {
            if (++state.sameSecondCount > 999)
                state.sameSecondCount = 0;
        } else {
            state.sameSecondCount = 0;
        }
        milliseconds = state.sameSecondCount;
    }
    // Stored before the milliseconds are appended: a nine-digit text would never equal the next
    // call's six-digit time, and the count would restart at each stamp.
    state.lastTime = time;
    time.AppendFormat(u"%03d", milliseconds);
}

CString GetTimeStampText(TimeStampCounter& state)
{
    CString date;
    CString time;
    GetTimeStamp(state, date, time);
    return date + time;
}
