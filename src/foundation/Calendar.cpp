// Date arithmetic on a day count of the proleptic Gregorian calendar (day 0 is
// 1 January 1970), so that no answer depends on the C library's calendar-time range or
// on daylight-saving changes between two dates. Only the UTC/local shift asks the
// platform's time-zone service for the zone's offset at the moment converted.
#include "foundation/Calendar.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "platform/Time.h"

#include <cstdint>
#include <ctime>
#include <cstdlib>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// differs: proleptic-calendar
// Days since 1970-01-01 of a valid year, month and day.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;   // March is 0
    const int dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = static_cast<int>(days - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    date.year = static_cast<int>(yearOfEra + era * 400) + (date.month <= 2 ? 1 : 0);
    return date;
}

// The day count of a date value; false when it cannot be built. A day beyond the
// month's length carries over, as the C library's conversion does.
bool DayNumber(const CString& date, std::int64_t& days)
{
    const int year = StringToInt(date.Mid(0, 4));
    const int month = StringToInt(date.Mid(4, 2));
    const int day = StringToInt(date.Mid(6, 2));
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    days = DaysFromCivil(year, month, 1) + (day - 1);
    return true;
}

bool SecondsOfDay(const CString& time, std::int64_t& seconds)
{
    const int hour = StringToInt(time.Mid(0, 2));
    const int minute = StringToInt(time.Mid(2, 2));
    const int second = StringToInt(time.Mid(4, 2));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    seconds = hour * 3600 + minute * 60 + second;
    return true;
}

int WeekdayOfDayNumber(std::int64_t days)
{
    // 1 January 1970 was a Thursday (4).
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

CString DateText(const CivilDate& date)
{
    return PadNumber(date.year, 4) + PadNumber(date.month, 2) + PadNumber(date.day, 2);
}

CString AtLeastTwo(std::int64_t value)
{
    CString text = Int64ToString(value);
    return text.GetLength() < 2 ? u'0' + text : text;
}

// Seconds east of UTC of the device's zone at a UTC moment (0 when unknown).
std::int64_t LocalOffsetAt(std::int64_t utcSeconds)
{
    return platform::ZoneOffsetSeconds(utcSeconds);
}

// Date and time of a moment counted in seconds since 1970 (of whatever zone).
void SplitMoment(std::int64_t seconds, CString& date, CString& time)
{
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    date = DateText(CivilFromDays(days));
    time = PadNumber(static_cast<int>(rest / 3600), 2) + PadNumber(static_cast<int>(rest / 60 % 60), 2) +
           PadNumber(static_cast<int>(rest % 60), 2);
}

bool Moment(const CString& date, const CString& time, std::int64_t& seconds)
{
    std::int64_t days = 0;
    std::int64_t ofDay = 0;
    if (!DayNumber(date, days) || !SecondsOfDay(time, ofDay))
        return false;
    seconds = days * kSecondsPerDay + ofDay;
    return true;
}

bool InRange(std::int64_t days)
{
    const CivilDate date = CivilFromDays(days);
    return date.year >= 1 && date.year <= 9999;
}

}  // namespace

int DayOfWeek(CString date)
{
    std::int64_t days = 0;
    return DayNumber(date, days) ? WeekdayOfDayNumber(days) : -1;
}

int DayOfYear(CString date)
{
    std::int64_t days = 0;
    if (!DayNumber(date, days))
        return 0;
    return static_cast<int>(days - DaysFromCivil(StringToInt(date.Mid(0, 4)), 1, 1)) + 1;
}

int WeekOfYear(CString date)
{
    std::int64_t days = 0;
    if (!DayNumber(date, days))
        return 0;
    const int year = StringToInt(date.Mid(0, 4));
    const std::int64_t firstOfYear = DaysFromCivil(year, 1, 1);
    const int dayOfYear = static_cast<int>(days - firstOfYear) + 1;
    const int weekday = WeekdayOfDayNumber(days);
    const int firstWeekday = WeekdayOfDayNumber(firstOfYear);
    return (dayOfYear + 6) / 7 + (weekday < firstWeekday ? 1 : 0);
}

CString AddDaysToDate(CString date, int days)
{
    std::int64_t start = 0;
    if (!DayNumber(date, start))
        return CString(u"00000000");
    const std::int64_t result = start + days;
    if (!InRange(result))
        return CString(u"00000000");
    return DateText(CivilFromDays(result));
}

CString DaysBetween(CString first, CString second)
{
    std::int64_t a = 0;
    std::int64_t b = 0;
    if (!DayNumber(first, a) || !DayNumber(second, b))
        return CString(u"0");
    return Int64ToString(std::llabs(a - b));
}

CString TimeDifference(CString first, CString second)
{
    auto seconds = [](const CString& time) {
        return static_cast<std::int64_t>(StringToInt(time.Mid(0, 2))) * 3600 +
               static_cast<std::int64_t>(StringToInt(time.Mid(2, 2))) * 60 + StringToInt(time.Mid(4, 2));
    };
    const std::int64_t d = seconds(first) - seconds(second);
    const std::int64_t hours = d / 3600 - (d / 86400) * 24;
    const std::int64_t minutes = d / 60 - (d / 3600) * 60;
    const std::int64_t rest = d - (d / 60) * 60;
    return AtLeastTwo(hours) + AtLeastTwo(minutes) + AtLeastTwo(rest);
}

// differs: zones-without-daylight-convert
bool UtcToLocal(CString date, CString time, CString& localDate, CString& localTime)
{
    std::int64_t utc = 0;
    if (!Moment(date, time, utc)) {
        localDate = date;
        localTime = time;
        return false;
    }
    SplitMoment(utc + LocalOffsetAt(utc), localDate, localTime);
    return true;
}

bool LocalToUtc(CString date, CString time, CString& utcDate, CString& utcTime)
{
    std::int64_t local = 0;
    if (!Moment(date, time, local)) {
        utcDate = date;
        utcTime = time;
        return false;
    }
    // The moment whose local reading is `local`: start from the offset at the local
    // reading taken as UTC and correct once with the offset at the first guess.
    const std::int64_t guess = local - LocalOffsetAt(local);
    const std::int64_t utc = local - LocalOffsetAt(guess);
    SplitMoment(utc, utcDate, utcTime);
    return true;
}
