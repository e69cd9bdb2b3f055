// The date and time functions.
#include "expressions/DateFunctions.h"

#include "foundation/Calendar.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Guid.h"
#include "foundation/NumberFormat.h"
#include "foundation/TimeStamps.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Two digits at least.
CString TwoDigits(int64_t value)
{
    // Pads but never cuts: 7 gives "07" and 120 gives "120", so a large leading part makes the
    // whole result longer.
    CString text = Int64ToString(value);
    return text.GetLength() < 2 ? u'0' + text : text;
}

CString TwoDigitsExact(int value)
{
    return PadNumber(value, 2);
}

// A date-time unit compared without regard to case.
enum class Unit { Seconds, Minutes, Hours, Days, Clock, Full };

Unit ParseUnit(const CString& unit)
{
    // Comparison is by whole name, so "M" and "MM" mean minutes here, never months.
    auto is = [&](const char16_t* name) { return unit.CompareNoCase(CString(name)) == 0; };
    if (is(u"S") || is(u"SS"))
        return Unit::Seconds;
    if (is(u"M") || is(u"MM") || is(u"MI"))
        return Unit::Minutes;
    if (is(u"H") || is(u"HH"))
        return Unit::Hours;
    if (is(u"D") || is(u"DD"))
        return Unit::Days;
    if (is(u"Time") || is(u"HHMMSS"))
        return Unit::Clock;
    // Every other text, the empty one included, selects the full form; an unknown unit is not
    // reported.
    return Unit::Full;
}

// The three millisecond digits of a date-time, "0" in front up to three ("000" without).
CString MillisecondPart(const CString& value)
{
    // Padding goes in front, so a lone "7" in that place counts as 7 milliseconds: "007".
    CString part = value.Mid(14, 3);
    while (part.GetLength() < 3)
        part = u'0' + part;
    return part;
}

int Field(const CString& text, int start)
{
    return StringToInt(text.Mid(start, 2));
}

}  // namespace

// ---- Plain operations --------------------------------------------------------------

CString NormalizeDateTimeValue(const CString& value)
{
    // Callers split the result again at character 8, so they depend on the normalised date being
    // exactly eight characters long.
    return NormalizeDateValue(value.Left(8)) + NormalizeTimeValue(value.Mid(8, 6));
}

bool LocalDateTimeToUtcSeconds(const CString& date, const CString& time, int64_t& utcSeconds)
{
    platform::SystemTime fields;
    // Conversion to 16 bits comes before the range check below. A year of 0 fails that check,
    // which is how the date "00000000" is turned away. On failure utcSeconds is left untouched.
    fields.year = static_cast<uint16_t>(StringToInt(date.Mid(0, 4)));
    fields.month = static_cast<uint16_t>(StringToInt(date.Mid(4, 2)));
    fields.day = static_cast<uint16_t>(StringToInt(date.Mid(6, 2)));
    fields.hour = static_cast<uint16_t>(Field(time, 0));
    fields.minute = static_cast<uint16_t>(Field(time, 2));
    fields.second = static_cast<uint16_t>(Field(time, 4));
    if (fields.year < 1 || fields.year > 9999 || !platform::IsValidSystemTime(fields))
        return false;
    const int64_t local = platform::SystemTimeToMs(fields) / 1000;
    // The moment whose local reading is `local`: the offset at the reading taken as UTC
    // gives a first guess, the offset at that guess the answer.
    const int64_t guess = local - platform::ZoneOffsetSeconds(local);
    // The second lookup matters near a change of offset. Take a zone going from +1 to +2 hours at
    // 01:00 UTC: local 01:30 read as UTC lies after the change, so the guess is 23:30 UTC the day
    // before. The offset there is +1 hour, which gives the right answer, 00:30 UTC.
    utcSeconds = local - platform::ZoneOffsetSeconds(guess);
    return true;
}

bool UtcSecondsToLocalDateTime(int64_t utcSeconds, CString& date, CString& time)
{
    // The offset is looked up at the UTC moment itself, so one lookup is enough here. The limits
    // below apply to the local reading, and date and time stay unchanged when it lies outside
    // them.
    const int64_t local = utcSeconds + platform::ZoneOffsetSeconds(utcSeconds);
    // Years 1 to 9999 only.
    if (local < -62135596800LL || local > 253402300799LL)
        return false;
    // The range check has already bounded the value, so the multiplication by 1000 cannot
    // overflow.
    const platform::SystemTime fields = platform::MsToSystemTime(local * 1000);
    date = PadNumber(fields.year, 4) + TwoDigitsExact(fields.month) + TwoDigitsExact(fields.day);
    time = TwoDigitsExact(fields.hour) + TwoDigitsExact(fields.minute) + TwoDigitsExact(fields.second);
    return true;
}

CString DateTimeDifference(const CString& first, const CString& second, const CString& unit)
{
    const CString a = NormalizeDateTimeValue(first);
    const CString b = NormalizeDateTimeValue(second);
    // When either side is no valid moment, both are set to 0 and the difference becomes zero.
    // Resetting just the failed one would give the other's distance from 1970.
    int64_t momentA = 0;
    int64_t momentB = 0;
    if (!LocalDateTimeToUtcSeconds(a.Left(8), a.Mid(8), momentA) ||
        !LocalDateTimeToUtcSeconds(b.Left(8), b.Mid(8), momentB))
        momentA = momentB = 0;
    // The distance carries no sign, so the order of the two date-times does not matter. Both are
    // UTC moments, so a change of the zone's offset between them is counted in.
    const int64_t seconds = std::llabs(momentA - momentB);
    switch (ParseUnit(unit)) {
    case Unit::Seconds:
        return Int64ToString(seconds);
    case Unit::Minutes:
        // Single units drop the remainder: 90 seconds are 1 minute.
        return Int64ToString(seconds / 60);
    case Unit::Hours:
        return Int64ToString(seconds / 3600);
    case Unit::Days:
        // A day here is 86400 elapsed seconds, not a step of the calendar.
        return Int64ToString(seconds / kSecondsPerDay);
    case Unit::Clock:
        // Hours are not carried into days: 100000 seconds give "274640", which is 27 hours, 46
        // minutes and 40 seconds.
        return TwoDigits(seconds / 3600) + TwoDigits(seconds / 60 % 60) + TwoDigits(seconds % 60);
    case Unit::Full:
        break;
    }
    // Days, hours, minutes and seconds in a row: 100000 seconds give "01034640". From 100 days on,
    // the first part takes three digits or more.
    return TwoDigits(seconds / kSecondsPerDay) + TwoDigits(seconds / 3600 % 24) + TwoDigits(seconds / 60 % 60) +
           TwoDigits(seconds % 60);
}

CString DateTimeShift(const CString& value, const CString& unit, const CString& amount, bool subtract)
{
    // Taken from the raw value, because NormalizeDateTimeValue keeps only the first 14 characters.
    // The shift never changes these digits; they are appended again at the end.
    const CString milliseconds = MillisecondPart(value);
    const CString start = NormalizeDateTimeValue(value);
    // The amount is split into calendar days and elapsed seconds, which are applied separately
    // below.
    int64_t days = 0;
    int64_t seconds = 0;
    switch (ParseUnit(unit)) {
    case Unit::Seconds:
        seconds = StringToInt(amount);
        break;
    case Unit::Minutes:
        // Widened before multiplying, since a large count of minutes would overflow an int.
        seconds = static_cast<int64_t>(StringToInt(amount)) * 60;
        break;
    case Unit::Hours:
        seconds = static_cast<int64_t>(StringToInt(amount)) * 3600;
        break;
    case Unit::Days:
        days = StringToInt(amount);
        break;
    case Unit::Clock: {
        // The amount is read as HHMMSS. Hours from 24 up become calendar days: "300000" is 1 day
        // and 21600 seconds.
        const int hours = Field(amount, 0);
        days = hours / 24;
        seconds = static_cast<int64_t>(hours % 24) * 3600 + Field(amount, 2) * 60 + Field(amount, 4);
        break;
    }
    case Unit::Full:
        // The amount is read as DDHHMMSS: "01120000" is 1 day and 43200 seconds.
        days = Field(amount, 0);
        seconds = static_cast<int64_t>(Field(amount, 2)) * 3600 + Field(amount, 4) * 60 + Field(amount, 6);
        break;
    }
    const CString outside = CString(u'0', 14) + milliseconds;
    // Days move the local date with the clock time kept; the rest is elapsed time. A
    // subtraction undoes an addition: elapsed time first, then the days.
    // differs: datetime-days-keep-clock
    CString date = start.Left(8);
    CString time = start.Mid(8);
    int64_t moment = 0;
    // Bounds the count before it is narrowed to int for AddDaysToDate, in either direction.
    if (days < -3650000 || days > 3650000)
        return outside;
    if (!subtract) {
        // No check is needed here: a date that AddDaysToDate gives as "00000000" has year 0, so
        // LocalDateTimeToUtcSeconds refuses it and the result is the outside value.
        date = AddDaysToDate(date, static_cast<int>(days));
        if (!LocalDateTimeToUtcSeconds(date, time, moment) ||
            !UtcSecondsToLocalDateTime(moment + seconds, date, time))
            return outside;
    } else {
        // Taking "01120000" from 20240310 060000 goes back 12 hours to 20240309 180000, then one
        // calendar day to 20240308 180000, if the zone's offset does not change in between.
        if (!LocalDateTimeToUtcSeconds(date, time, moment) ||
            !UtcSecondsToLocalDateTime(moment - seconds, date, time))
            return outside;
        // The days come last in this branch, so no later conversion would catch a failed date;
        // hence the explicit test below.
        date = AddDaysToDate(date, static_cast<int>(-days));
        if (date == u"00000000")
            return outside;
    }
    return date + time + milliseconds;
}

// ---- Date functions ----------------------------------------------------------------

CString FunctionYear(FunctionArguments& arguments)
{
    const CString date = NormalizeDateValue(arguments.Text());
    const int digits = arguments.Int();
    // A count of zero or less gives the empty text. Otherwise the last digits of the year are
    // taken: for 2024, a count of 2 starts at index 2 and gives "24".
    if (digits <= 0)
        return CString();
    return date.Mid(4 - std::min(digits, 4), digits);
}

CString FunctionMonth(FunctionArguments& arguments)
{
    return NormalizeDateValue(arguments.WholeText()).Mid(4, 2);
}

CString FunctionDay(FunctionArguments& arguments)
{
    return NormalizeDateValue(arguments.WholeText()).Mid(6, 2);
}

CString FunctionWeekDay(FunctionArguments& arguments)
{
    return IntToString(DayOfWeek(NormalizeDateValue(arguments.WholeText())));
}

CString FunctionWeekNumber(FunctionArguments& arguments)
{
    return IntToString(WeekOfYear(NormalizeDateValue(arguments.WholeText())));
}

CString FunctionAddDays(FunctionArguments& arguments)
{
    // The date is read in a statement of its own, because the order in which a call's arguments
    // are evaluated is not fixed and the number of days must be read second.
    const CString date = NormalizeDateValue(arguments.Text());
    return AddDaysToDate(date, arguments.Int());
}

CString FunctionSubDays(FunctionArguments& arguments)
{
    const CString date = NormalizeDateValue(arguments.Text());
    const int days = arguments.Int();
    // -INT_MIN does not exist; that many days lie outside the calendar anyway.
    return AddDaysToDate(date, days == INT32_MIN ? INT32_MAX : -days);
}

CString FunctionDateDiff(FunctionArguments& arguments)
{
    // Read ahead of the call for the same reason: the first date has to be taken from the
    // arguments before the second.
    const CString first = NormalizeDateValue(arguments.Text());
    return DaysBetween(first, NormalizeDateValue(arguments.Text()));
}

CString FunctionJulian(FunctionArguments& arguments)
{
    return IntToString(DayOfYear(NormalizeDateValue(arguments.WholeText())));
}

CString FunctionDateSys(FunctionArguments&)
{
    CString date;
    GetCurrentDateTime(&date, nullptr);
    return date;
}

CString FunctionDateTimeDiff(FunctionArguments& arguments)
{
    // The first two texts are stored to fix the reading order; the last one can be read inside the
    // call, as it is the only read there.
    const CString first = arguments.Text();
    const CString second = arguments.Text();
    return DateTimeDifference(first, second, arguments.Text());
}

CString FunctionDateTimeAdd(FunctionArguments& arguments)
{
    const CString value = arguments.Text();
    const CString unit = arguments.Text();
    return DateTimeShift(value, unit, arguments.Text(), false);
}

CString FunctionDateTimeSub(FunctionArguments& arguments)
{
    const CString value = arguments.Text();
    const CString unit = arguments.Text();
    return DateTimeShift(value, unit, arguments.Text(), true);
}

CString FunctionDateToString(FunctionArguments& arguments)
{
    const CString value = arguments.Text();
    const CString pattern = arguments.Text();
    // Without a pattern the value comes back exactly as given, neither completed nor checked.
    return pattern.IsEmpty() ? value : FormatDate(value, pattern);
}

// ---- Time functions ----------------------------------------------------------------

CString FunctionTimeDiff(FunctionArguments& arguments)
{
    CString first = NormalizeTimeValue(arguments.Text());
    CString second = NormalizeTimeValue(arguments.Text());
    // Both texts are normalised to HHMMSS, so comparing them as text orders them by time. The
    // later one goes first: 010000 and 230000 are passed on as 230000 and 010000, whichever came
    // first in the call.
    if (first.Compare(second) < 0)
        std::swap(first, second);
    return TimeDifference(first, second);
}

CString FunctionHour(FunctionArguments& arguments)
{
    return NormalizeTimeValue(arguments.WholeText()).Mid(0, 2);
}

CString FunctionMinute(FunctionArguments& arguments)
{
    return NormalizeTimeValue(arguments.WholeText()).Mid(2, 2);
}

CString FunctionSecond(FunctionArguments& arguments)
{
    return NormalizeTimeValue(arguments.WholeText()).Mid(4, 2);
}

CString FunctionTimeSys(FunctionArguments& arguments)
{
    CString date;
    CString time;
    // The counter belongs to the page, so calls on one page share it. The date is filled in as
    // well but not used.
    GetTimeStamp(arguments.Page().GetTimeStampCounter(), date, time);
    return time;
}

namespace {

// Cuts the value by position without completing it first. The milliseconds are copied as they
// stand, so a value of 14 characters gets none, unlike in DateTimeShift, which pads them to three
// digits.
CString ConvertZone(const CString& value, bool toLocal)
{
    CString date;
    CString time;
    if (toLocal)
        UtcToLocal(value.Left(8), value.Mid(8, 6), date, time);
    else
        LocalToUtc(value.Left(8), value.Mid(8, 6), date, time);
    return date + time + value.Mid(14, 3);
}

}  // namespace

CString FunctionUtcToLocalTime(FunctionArguments& arguments)
{
    return ConvertZone(arguments.WholeText(), true);
}

CString FunctionLocalToUtcTime(FunctionArguments& arguments)
{
    return ConvertZone(arguments.WholeText(), false);
}

CString FunctionTickCount(FunctionArguments&)
{
    return UIntToString(platform::GetTickCount());
}

CString FunctionGetGuid(FunctionArguments&)
{
    return CreateGuidText();
}

CString FunctionTimeToString(FunctionArguments& arguments)
{
    const CString value = arguments.Text();
    const CString pattern = arguments.Text();
    // As in FunctionDateToString, an empty pattern returns the value unchanged.
    return pattern.IsEmpty() ? value : FormatTime(value, pattern);
}
