// Date and time patterns. Formatting replaces the tokens of an operation one after
// another, longer tokens first; reading takes each field at the position of the first
// occurrence of its longest token present in the pattern.
#include "foundation/DatePatterns.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

namespace {

// `width` digits of a text: the number at its start, zero-padded to that width.
CString Digits(const CString& text, int width)
{
    // StringToInt stops at the first character that is no digit, so a two-character slice "7/"
    // gives 7 and then "07"; a slice without leading digits gives zeros.
    return PadNumber(StringToInt(text), width);
}

// A one-character field: the number it holds, as it comes.
CString OneCharacter(const CString& text, int position)
{
    return IntToString(StringToInt(text.Mid(position, 1)));
}

// Month or day of a non-empty date value: "01" when missing, a leading zero for one
// character.
CString DatePart(const CString& part, bool valueEmpty)
{
    // An empty part of an empty value stays empty, so its token vanishes from the text instead of
    // turning into "01". With a value "2024" the missing month does become "01".
    if (part.IsEmpty())
        return valueEmpty ? part : CString(u"01");
    if (part.GetLength() == 1)
        return u'0' + part;
    return part;
}

// The time fields of one value as texts. PrepareTime changes them in place, so whatever is read
// from them afterwards is already padded and on the clock the pattern asks for.
struct TimeParts {
    CString hour, minute, second, milliseconds;
};

// Completes the parts of a non-empty value (00 / 000 for missing parts, leading zeros
// for short ones) and applies the 12-hour clock when the pattern asks for it after its
// first character.
void PrepareTime(TimeParts& parts, bool valueEmpty, CString& pattern)
{
    if (!valueEmpty) {
        // Padding in front and cutting from the right covers both cases at once: "" gives "00",
        // "7" gives "07", and "15" stays "15".
        parts.hour = (CString(u"00") + parts.hour).Right(2);
        parts.minute = (CString(u"00") + parts.minute).Right(2);
        parts.second = (CString(u"00") + parts.second).Right(2);
        parts.milliseconds = (CString(u"000") + parts.milliseconds).Right(3);
    }
    // The marker also decides the hour: "00" becomes "12" with AM, "12" stays with PM, and "15"
    // becomes "03" with PM. The hour tokens must therefore be replaced after this step.
    if (pattern.Find(u"AM/PM") > 0) {
        const int hour = StringToInt(parts.hour);
        if (hour == 0) {
            pattern.Replace(u"AM/PM", u"AM");
            parts.hour = u"12";
        } else if (hour >= 1 && hour <= 11) {
            pattern.Replace(u"AM/PM", u"AM");
        } else if (hour == 12) {
            pattern.Replace(u"AM/PM", u"PM");
        } else if (hour > 12) {
            pattern.Replace(u"AM/PM", u"PM");
            parts.hour = PadNumber(hour - 12, 2);
        }
    }
}

void ReplaceHours(CString& text, const TimeParts& parts, bool valueEmpty)
{
    // "HH" has to go first, because "H" would match each half of it. For hour "07", "HH" gives
    // "07" and "H" gives "7"; an empty value keeps its empty hour, which the number conversion
    // would turn into "0".
    text.Replace(u"HH", parts.hour);
    text.Replace(u"H", valueEmpty ? parts.hour : IntToString(StringToInt(parts.hour)));
}

// Nothing to format: the common start of the three formatting operations.
bool FormatsToNothing(const CString& value, const CString& pattern)
{
    // An empty value is still formatted when the pattern holds both parentheses, so the fixed
    // characters survive: "(YYYY)" gives "()".
    return value.IsEmpty() && !(pattern.Find(u'(') >= 0 && pattern.Find(u')') >= 0);
}

// Year, month and day read by the pattern (the date part of both readers).
CString ReadDate(const CString& text, const CString& pattern)
{
    // Fields that the pattern does not name keep these defaults, so the result has a complete
    // year, month and day.
    CString year(u"2000");
    CString month(u"01");
    CString day(u"01");
    int at;
    // The position of a token in the pattern is used as the position in the text, so the two must
    // line up character by character. "05.03.2024" read by "DD.MM.YYYY" takes the year at 6, the
    // month at 3 and the day at 0, giving "20240305". Shorter year tokens are completed into the
    // 2000s: "24" at "YY" gives "2024".
    if ((at = pattern.Find(u"YYYY")) >= 0)
        year = Digits(text.Mid(at, 4), 4);
    else if ((at = pattern.Find(u"YYY")) >= 0)
        year = u'2' + Digits(text.Mid(at, 3), 3);
    else if ((at = pattern.Find(u"YY")) >= 0)
        year = CString(u"20") + Digits(text.Mid(at, 2), 2);
    else if ((at = pattern.Find(u"Y")) >= 0)
        year = CString(u"200") + OneCharacter(text, at);

    if ((at = pattern.Find(u"MM")) >= 0)
        month = Digits(text.Mid(at, 2), 2);
    else if ((at = pattern.Find(u"M")) >= 0)
        month = u'0' + OneCharacter(text, at);

    if ((at = pattern.Find(u"DD")) >= 0)
        day = Digits(text.Mid(at, 2), 2);
    else if ((at = pattern.Find(u"D")) >= 0)
        day = u'0' + OneCharacter(text, at);
    return year + month + day;
}

// A two-character field at `longToken`, else a one-character field at `shortToken`.
CString ReadTimeField(const CString& text, const CString& pattern, const char16_t* longToken,
                      const char16_t* shortToken, const CString& fallback)
{
    int at = pattern.Find(longToken);
    if (at >= 0)
        return Digits(text.Mid(at, 2), 2);
    // A null shortToken means that the field has no one-character form; the test must come before
    // Find uses the pointer.
    if (shortToken != nullptr && (at = pattern.Find(shortToken)) >= 0)
        return u'0' + OneCharacter(text, at);
    return fallback;
}

// The 12-hour clock of the readers: a "PM" after the text's first character moves
// hours other than 12 into the afternoon; without it, 12 is midnight.
void ReadTwelveHourClock(const CString& text, const CString& pattern, CString& hour)
{
    if (pattern.Find(u"AM/PM") <= 0)
        return;
    // Works on the two-digit hour already read: "05" with PM gives "17", "12" with PM stays, and
    // "12" without PM gives "00".
    if (text.Find(u"PM") > 0) {
        if (hour != CString(u"12"))
            hour = PadNumber(StringToInt(hour) + 12, 2);
    } else if (hour == CString(u"12")) {
        hour = u"00";
    }
}

bool IsLeapYear(int year)
{
    // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsCalendarDay(int year, int month, int day)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it is used as an index into kDays. Years below 100 are
    // refused too, which NormalizeDateValue relies on to replace a zero year.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const int length = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= length;
}

// Puts the year, month and day of a stored value (yyyymmdd first) in the place of their
// pattern letters.
void ReplaceDate(CString& text, const CString& value, bool valueEmpty)
{
    const CString year = value.Mid(0, 4);
    // Longest token first: replacing "YY" earlier would split "YYYY" into two short years. Month
    // and day have only their two-letter tokens here, so a lone "M" or "D" stays as it stands.
    text.Replace(u"YYYY", year);
    text.Replace(u"YYY", year.Right(3));
    text.Replace(u"YY", year.Right(2));
    text.Replace(u"MM", DatePart(value.Mid(4, 2), valueEmpty));
    text.Replace(u"DD", DatePart(value.Mid(6, 2), valueEmpty));
}

}  // namespace

// ---- Formatting --------------------------------------------------------------------

CString FormatDate(CString value, CString pattern)
{
    if (pattern.IsEmpty())
        return value;
    if (FormatsToNothing(value, pattern))
        return CString();
    CString text = pattern;
    // The value can be empty here only if the pattern has parentheses; the flag then keeps
    // DatePart from filling in "01".
    ReplaceDate(text, value, value.IsEmpty());
    return text;
}

CString FormatTime(CString value, CString pattern)
{
    if (pattern.IsEmpty())
        return value;
    if (FormatsToNothing(value, pattern))
        return CString();
    const bool valueEmpty = value.IsEmpty();
    // From 14 characters on, the value is taken as yyyymmddhhmmss and its eight date digits are
    // skipped. Anything shorter is read as a time from its first character, so a date-time without
    // seconds does not count as one.
    const int offset = value.GetLength() < 14 ? 0 : 8;   // a date-time value
    TimeParts parts{value.Mid(offset, 2), value.Mid(offset + 2, 2), value.Mid(offset + 4, 2),
                    value.Mid(offset + 6, 3)};
    CString text = pattern;
    // Passes the working copy, since the AM/PM marker is replaced in it, and runs before the first
    // use of the parts.
    PrepareTime(parts, valueEmpty, text);
    ReplaceHours(text, parts, valueEmpty);
    // No date is involved here, so "MM" means minutes just as "MI" does; in FormatDateTime it is
    // the month.
    text.Replace(u"MM", parts.minute);
    text.Replace(u"MI", parts.minute);
    text.Replace(u"SS", parts.second);
    // Longest first again, each shorter token showing the leading digits: "250" gives "250", "25"
    // or "2".
    text.Replace(u"CCC", parts.milliseconds);
    text.Replace(u"CC", parts.milliseconds.Left(2));
    text.Replace(u"C", parts.milliseconds.Left(1));
    return text;
}

CString FormatDateTime(CString value, CString pattern)
{
    if (pattern.IsEmpty())
        return value;
    if (FormatsToNothing(value, pattern))
        return CString();
    const bool valueEmpty = value.IsEmpty();
    // The time is expected right behind the eight date digits. A value holding only a date leaves
    // these parts empty, and PrepareTime turns them into zeros.
    TimeParts parts{value.Mid(8, 2), value.Mid(10, 2), value.Mid(12, 2), value.Mid(14, 3)};
    CString text = pattern;
    PrepareTime(parts, valueEmpty, text);
    ReplaceHours(text, parts, valueEmpty);
    text.Replace(u"MI", parts.minute);
    text.Replace(u"SS", parts.second);
    text.Replace(u"CCC", parts.milliseconds);
    text.Replace(u"CC", parts.milliseconds.Left(2));
    ReplaceDate(text, value, valueEmpty);
    return text;
}

// ---- Reading -----------------------------------------------------------------------

CString ParseDateByPattern(CString text, CString pattern)
{
    // With an empty pattern the text comes back unchanged. The checking functions depend on this
    // when they pass an empty pattern for values already in stored form.
    if (text.IsEmpty() || pattern.IsEmpty())
        return text;
    return ReadDate(text, pattern);
}

// The result is hhmmss, with "00" for fields the pattern lacks: "3:05" read by "H:MM" gives
// "030500".
CString ParseTimeByPattern(CString text, CString pattern)
{
    if (text.IsEmpty() || pattern.IsEmpty())
        return text;
    const CString zero(u"00");
    CString hour = ReadTimeField(text, pattern, u"HH", u"H", zero);
    const CString minute = ReadTimeField(text, pattern, u"MM", u"M", zero);
    const CString second = ReadTimeField(text, pattern, u"SS", u"S", zero);
    ReadTwelveHourClock(text, pattern, hour);
    return hour + minute + second;
}

// The result is yyyymmddhhmmssccc, the layout whose positions FormatDateTime reads.
CString ParseDateTimeByPattern(CString text, CString pattern)
{
    if (text.IsEmpty() || pattern.IsEmpty())
        return text;
    const CString zero(u"00");
    CString hour = ReadTimeField(text, pattern, u"HH", u"H", zero);
    // Minutes have no one-letter form here, because "M" belongs to the month that ReadDate looks
    // for.
    const CString minute = ReadTimeField(text, pattern, u"MI", nullptr, zero);
    const CString second = ReadTimeField(text, pattern, u"SS", u"S", zero);
    CString milliseconds(u"000");
    int at;
    if ((at = pattern.Find(u"CCC")) >= 0)
        milliseconds = Digits(text.Mid(at, 3), 3);
    else if ((at = pattern.Find(u"CC")) >= 0)
        milliseconds = u'0' + Digits(text.Mid(at, 2), 2);
    else if ((at = pattern.Find(u"C")) >= 0)
        milliseconds = CString(u"00") + OneCharacter(text, at);
    ReadTwelveHourClock(text, pattern, hour);
    return ReadDate(text, pattern) + hour + minute + second + milliseconds;
}

// ---- Checking and completing -------------------------------------------------------

int IsValidDate(CString text, CString pattern)
{
    if (text.IsEmpty())
        return 0;
    const CString date = ParseDateByPattern(text, pattern);
    // Matters mostly for an empty pattern, where the text arrives as it was given: "2024-03-05"
    // has ten characters and is refused.
    if (date.GetLength() != 8)
        return 0;
    return IsCalendarDay(StringToInt(date.Mid(0, 4)), StringToInt(date.Mid(4, 2)), StringToInt(date.Mid(6, 2)))
               ? 1
               : 0;
}

// There is no length check: a field that is missing or does not start with digits counts as 0, so
// "12" with an empty pattern passes as 12:00:00. Milliseconds are not looked at.
int IsValidTime(CString text, CString pattern)
{
    if (text.IsEmpty())
        return 0;
    const CString time = ParseTimeByPattern(text, pattern);
    const int hour = StringToInt(time.Mid(0, 2));
    const int minute = StringToInt(time.Mid(2, 2));
    const int second = StringToInt(time.Mid(4, 2));
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 ? 1 : 0;
}

int IsValidDateTime(CString text, CString pattern)
{
    if (text.IsEmpty())
        return 0;
    const CString value = ParseDateTimeByPattern(text, pattern);
    // Both halves must be present. With an empty pattern a bare "20240305" leaves nothing after
    // the eighth character, and IsValidTime answers 0 for an empty text.
    return IsValidDate(value.Left(8), u"YYYYMMDD") && IsValidTime(value.Mid(8), u"HHMMSSCCC") ? 1 : 0;
}

CString NormalizeDateValue(CString value)
{
    CString completed;
    switch (value.GetLength()) {
    case 0: completed = u"00000101"; break;
    case 1: completed = value + u"0000101"; break;
    case 2: completed = value + u"000101"; break;
    case 3: completed = value + u"00101"; break;
    case 4: completed = value + u"0101"; break;
    // An odd length means a month or day of one digit, which gets its leading zero: "20243"
    // becomes "20240301", and the seven characters "2024031" also become "20240301".
    case 5: completed = value.Left(4) + u"0" + value.Mid(4, 1) + u"01"; break;
    case 6: completed = value + u"01"; break;
    case 7: completed = value.Left(6) + u"0" + value.Mid(6, 1); break;
    default: completed = value.Left(8); break;
    }
    // Any completed value that is no calendar day falls back to 1 January 2000. An empty value
    // takes this way too: "00000101" has year 0, which IsCalendarDay refuses.
    return IsValidDate(completed, CString()) ? completed : CString(u"20000101");
}

// Zeros are added on the right, so the hour needs its leading zero: "0930" becomes "093000", while
// "9" becomes "900000", fails the check and ends as "000000". Seven or eight characters are filled
// up to nine, and longer values are cut to nine.
CString NormalizeTimeValue(CString value)
{
    const int length = value.GetLength();
    CString completed = value;
    if (length < 6)
        completed = (value + u"000000").Left(6);
    else if (length != 6 && length != 9)
        completed = (value + u"000000000").Left(9);
    return IsValidTime(completed, CString()) ? completed : CString(u"000000");
}

// Only inserts the dashes, without completing or checking: "20240305" gives "2024-03-05", and
// characters after the eighth are dropped. Pass a short value through NormalizeDateValue first if
// all parts are needed.
CString DateToIsoText(CString value)
{
    if (value.IsEmpty())
        return value;
    return value.Mid(0, 4) + u"-" + value.Mid(4, 2) + u"-" + value.Mid(6, 2);
}

// Milliseconds are left out: "093015250" gives "09:30:15".
CString TimeToIsoText(CString value)
{
    if (value.IsEmpty())
        return value;
    return value.Mid(0, 2) + u":" + value.Mid(2, 2) + u":" + value.Mid(4, 2);
}
