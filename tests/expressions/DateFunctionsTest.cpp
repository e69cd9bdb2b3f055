// The date and time functions: the edge lists of each function in a fixed zone, and the
// calendar arithmetic across daylight-saving changes checked against GNU date run with
// the same TZ.
#include "FunctionCalls.h"

#include "expressions/DateFunctions.h"
#include "foundation/Conversions.h"
#include "platform/Clock.h"
#include "support/ScopedTimeZone.h"
#include "support/Tools.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using testing_support::HasTool;
using testing_support::RunTool;
using testing_support::ScopedTimeZone;

// Evaluates date and time calls under a chosen time zone and compares them with fixed rows, a
// virtual clock or GNU date. Dates are digit texts, YYYYMMDD with optional HHMMSS and
// milliseconds, and results that cannot be formed come back as zeros. The daylight-saving test
// asks GNU date for each expected value under the same zone, so the zone must be set before any
// call is evaluated. Hours, minutes and seconds count as elapsed time, while days keep the clock
// time.
TEST(DateFunctions, Cases)
{
    // With UTC in force local time equals UTC, which is why the UTCTOLOCALTIME row returns its
    // input.
    ScopedTimeZone zone("UTC");
    FakePage page;
    // Sunday is day 0 and starts a new week: 7 January 2024 is already in week 2. Differences
    // ignore the order of their arguments. From 1 January 00:00:00 to 2 January 03:04:05 is 1440 +
    // 180 + 4 = 1624 whole minutes, or 97445 seconds, and "time" lets the hours run past 24 to
    // 270405. "MM" means minutes here, so adding 90 gives 01:30. SUBDAYS with -2147483648 gives
    // zeros, as that number has no positive counterpart in 32 bits. Milliseconds given with two
    // digits, "12", become 012.
    ExpectCalls(page, {
        {u"YEAR(", {u"20240315", u"2"}, u"24"},
        {u"YEAR(", {u"20240315", u"4"}, u"2024"},
        {u"YEAR(", {u"2024", u"4"}, u"2024"},
        {u"YEAR(", {u"20240315", u"3"}, u"024"},
        {u"YEAR(", {u"20240315", u"6"}, u"202403"},
        {u"YEAR(", {u"20240315"}, u""},
        {u"MONTH(", {u"202403"}, u"03"},
        {u"DAY(", {u"20240230"}, u"01"},
        {u"DAY(", {u"2024035"}, u"05"},
        {u"WDAY(", {u"20240317"}, u"0"},
        {u"WDAY(", {u"20240316"}, u"6"},
        {u"WNUMBER(", {u"20240101"}, u"1"},
        {u"WNUMBER(", {u"20240107"}, u"2"},
        {u"JULIAN(", {u"20241231"}, u"366"},
        {u"JULIAN(", {u"20230101"}, u"1"},
        {u"ADDDAYS(", {u"20240228", u"2"}, u"20240301"},
        {u"ADDDAYS(", {u"20240301", u"-1"}, u"20240229"},
        {u"SUBDAYS(", {u"20240301", u"1"}, u"20240229"},
        {u"SUBDAYS(", {u"20240301", u"-2147483648"}, u"00000000"},
        {u"DATEDIFF(", {u"20240301", u"20240201"}, u"29"},
        {u"DATEDIFF(", {u"20240201", u"20240301"}, u"29"},
        {u"DATEDIFF(", {u"19600101", u"19610101"}, u"366"},
        {u"HOUR(", {u"0930"}, u"09"},
        {u"HOUR(", {u"9"}, u"00"},
        {u"MINUTE(", {u"256199"}, u"00"},
        {u"MINUTE(", {u"123456"}, u"34"},
        {u"SECOND(", {u"123456789"}, u"56"},
        {u"TIMEDIFF(", {u"080000", u"173015"}, u"093015"},
        {u"TIMEDIFF(", {u"173015", u"080000"}, u"093015"},
        {u"DATETIMEDIFF(", {u"20240101000000", u"20240102030405", u"D"}, u"1"},
        {u"DATETIMEDIFF(", {u"20240101000000", u"20240102030405", u"x"}, u"01030405"},
        {u"DATETIMEDIFF(", {u"20240101000000", u"20240102030405", u"time"}, u"270405"},
        {u"DATETIMEDIFF(", {u"20240101000000", u"20240102030405", u"mi"}, u"1624"},
        {u"DATETIMEDIFF(", {u"20240102030405", u"20240101000000", u"SS"}, u"97445"},
        {u"DATETIMEDIFF(", {u"20240101000000", u"20240101050000", u"hh"}, u"5"},
        {u"DATETIMEDIFF(", {u"20240101", u"20240101", u""}, u"00000000"},
        {u"DATETIMEADD(", {u"20240131235959123", u"S", u"1"}, u"20240201000000123"},
        {u"DATETIMEADD(", {u"20240101000000", u"Time", u"250000"}, u"20240102010000000"},
        {u"DATETIMEADD(", {u"20240101000000", u"x", u"01020304"}, u"20240102020304000"},
        {u"DATETIMEADD(", {u"20240101000000", u"MM", u"90"}, u"20240101013000000"},
        {u"DATETIMEADD(", {u"20240101000000", u"h", u"-1"}, u"20231231230000000"},
        {u"DATETIMEADD(", {u"2024010100000012", u"D", u"1"}, u"20240102000000012"},
        {u"DATETIMEADD(", {u"99991231000000", u"D", u"1"}, u"00000000000000000"},
        {u"DATETIMESUB(", {u"20240101", u"D", u"1"}, u"20231231000000000"},
        {u"DATETIMESUB(", {u"20240301120000", u"DD", u"1"}, u"20240229120000000"},
        {u"DATETOSTRING(", {u"20240315", u"DD/MM/YYYY"}, u"15/03/2024"},
        {u"DATETOSTRING(", {u"2024035", u"YY-MM-DD"}, u"24-03-05"},
        {u"DATETOSTRING(", {u"20240315", u""}, u"20240315"},
        {u"TIMETOSTRING(", {u"143005", u"HH:MM:SS"}, u"14:30:05"},
        {u"TIMETOSTRING(", {u"143005", u"H:MM AM/PM"}, u"2:30 PM"},
        {u"TIMETOSTRING(", {u"000500", u"HH:MM AM/PM"}, u"12:05 AM"},
        {u"TIMETOSTRING(", {u"20240315143005123", u"HH:MM:SS.CCC"}, u"14:30:05.123"},
        {u"UTCTOLOCALTIME(", {u"20240701120000123"}, u"20240701120000123"},
    });
}

TEST(DateFunctions, ClockFunctionsReadTheClock)
{
    ScopedTimeZone zone("UTC");
    platform::VirtualClock clock(1'710'498'645'000);  // 2024-03-15 10:30:45 UTC
    // From here on DATESYS and TIMESYS read the virtual clock, which moves only when told to.
    platform::ScopedClock installed(clock);
    FakePage page;
    EXPECT_EQ(Evaluate(page, u"DATESYS()"), u"20240315");
    // The clock reports 0 milliseconds: the page's counter counts within the second.
    EXPECT_EQ(Evaluate(page, u"timesys()"), u"103045000");
    // A second call within the same second gets the next counter value, so the two results differ
    // although the clock stood still.
    EXPECT_EQ(Evaluate(page, u"TIMESYS()"), u"103045001");
    // One second later the counter starts again at 000.
    clock.Advance(1000);
    EXPECT_EQ(Evaluate(page, u"TIMESYS()"), u"103046000");
    // The value itself is not fixed by this test, so only its form is checked: not empty and
    // digits throughout.
    const CString ticks = Evaluate(page, u"TICKCOUNT()");
    EXPECT_FALSE(ticks.IsEmpty());
    EXPECT_TRUE(IsAllDigits(ticks, ticks.GetLength()));
    const CString guid = Evaluate(page, u"GETGUID()");
    // 32 hex digits and four hyphens make 36 characters. A wrong length ends the test before the
    // text is indexed.
    ASSERT_EQ(guid.GetLength(), 36);
    EXPECT_EQ(guid[8], u'-');
    EXPECT_NE(guid, Evaluate(page, u"GETGUID()"));
}

// "YYYY-MM-DD HH:MM:SS" of a date-time value.
std::string GnuDateText(const CString& value)
{
    const std::string v = value.ToUtf8();
    // Cuts by position, so the value needs its full 14 digits; anything after the seconds is left
    // out. "20240330120000" becomes "2024-03-30 12:00:00".
    return v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2) + " " + v.substr(8, 2) + ":" +
           v.substr(10, 2) + ":" + v.substr(12, 2);
}

std::string GnuDate(const char* zone, const std::vector<std::string>& arguments)
{
    // Going through env sets TZ for the child process alone, apart from the zone that this process
    // uses.
    std::vector<std::string> argv = {"env", std::string("TZ=") + zone, "date"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output = RunTool(argv).output;
    // The line end must go, because callers append "000" to the output or compare it whole.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

TEST(DateFunctions, ArithmeticAcrossDaylightSavingAgreesWithGnuDate)
{
    if (!HasTool("date") || !HasTool("env"))
        GTEST_SKIP() << "GNU date is not installed";
    struct Case {
        const char* zone;
        const char16_t* start;
        const char16_t* end;  // a second moment for the differences
    };
    // Each pair spans a change of the zone's offset (spring forward or fall back).
    const Case cases[] = {
        {"Europe/Paris", u"20240330120000", u"20240331120000"},
        {"Europe/Paris", u"20240331013000", u"20240331033000"},
        {"Europe/Paris", u"20241026220000", u"20241027040000"},
        {"America/New_York", u"20240309230000", u"20240310120000"},
        {"America/New_York", u"20241102120000", u"20241103120000"},
        {"Australia/Sydney", u"20240406120000", u"20240407120000"},
    };
    for (const Case& c : cases) {
        // Sets the zone for the functions under test; GnuDate gets the same name separately for
        // its own process.
        ScopedTimeZone zone(c.zone);
        FakePage page;
        const std::string startEpoch = GnuDate(c.zone, {"-d", GnuDateText(c.start), "+%s"});
        const std::string endEpoch = GnuDate(c.zone, {"-d", GnuDateText(c.end), "+%s"});
        // An empty answer would make stoll throw, so the test stops here with a plain failure.
        ASSERT_FALSE(startEpoch.empty());
        // Epoch seconds know nothing of zones. Paris from 30 March 12:00 to 31 March 12:00 gives
        // 82800, which is 23 hours and not 24.
        const long long elapsed = std::stoll(endEpoch) - std::stoll(startEpoch);
        SCOPED_TRACE(std::string(c.zone) + " " + CString(c.start).ToUtf8());
        // Differences are elapsed time.
        EXPECT_EQ(Evaluate(page, Call(u"DATETIMEDIFF(", {c.start, c.end, u"S"})), IntToString(static_cast<int>(elapsed)));
        EXPECT_EQ(Evaluate(page, Call(u"DATETIMEDIFF(", {c.start, c.end, u"H"})), IntToString(static_cast<int>(elapsed / 3600)));
        // Hours, minutes and seconds added are elapsed time.
        for (int hours : {1, 3, 25}) {
            // "@" gives date a moment in epoch seconds, so the hours are added before the zone
            // comes in. Paris 30 March 12:00 plus 25 hours is 31 March 14:00. The added "000"
            // stands for the milliseconds in the function's result.
            const std::string expected =
                GnuDate(c.zone, {"-d", "@" + std::to_string(std::stoll(startEpoch) + hours * 3600LL),
                                 "+%Y%m%d%H%M%S"}) + "000";
            EXPECT_EQ(Evaluate(page, Call(u"DATETIMEADD(", {c.start, u"H", IntToString(hours)})),
                      CString(expected)) << hours << " hours";
        }
        // Days added keep the clock time, as GNU date's relative days do.
        for (int days : {1, -1, 2}) {
            // GNU date can take a signed number right after a clock time for a zone offset, so -1
            // is written as "1 days ago". One day after Paris 30 March 12:00 is 31 March 12:00,
            // though only 23 hours pass.
            const std::string expected =
                GnuDate(c.zone, {"-d", GnuDateText(c.start) + " " + std::to_string(days < 0 ? -days : days) +
                                                   (days < 0 ? " days ago" : " days"),
                                 "+%Y%m%d%H%M%S"}) + "000";
            EXPECT_EQ(Evaluate(page, Call(u"DATETIMEADD(", {c.start, u"D", IntToString(days)})),
                      CString(expected)) << days << " days";
        }
        // The zone conversions use the offset of the moment converted.
        const std::string utcText = GnuDate(c.zone, {"-u", "-d", "@" + startEpoch, "+%Y%m%d%H%M%S"});
        EXPECT_EQ(Evaluate(page, Call(u"LOCALTOUTCTIME(", {c.start})), CString(utcText));
        // The appended 042 must come back untouched, since a zone offset does not change
        // milliseconds.
        EXPECT_EQ(Evaluate(page, Call(u"UTCTOLOCALTIME(", {CString(utcText) + u"042"})),
                  CString(c.start) + u"042");
        // Whole days between dates never depend on the hour lost or gained.
        const CString first = CString(c.start).Left(8);
        const CString second = CString(c.end).Left(8);
        // Measured from noon to noon, so that the changed hour adds or takes at most an hour
        // around a whole number of days.
        const long long noons = std::stoll(GnuDate(c.zone, {"-d", GnuDateText(second + u"120000"), "+%s"})) -
                                std::stoll(GnuDate(c.zone, {"-d", GnuDateText(first + u"120000"), "+%s"}));
        EXPECT_EQ(Evaluate(page, Call(u"DATEDIFF(", {first, second})),
                  IntToString(static_cast<int>((noons + 43200) / 86400)));
    }
}

TEST(DateFunctions, ShiftingThereAndBackReturnsToTheStart)
{
    ScopedTimeZone zone("Europe/Paris");
    FakePage page;
    // The same amount suits every unit: D and H take it as a count, Time as hours, minutes and
    // seconds.
    for (const char16_t* unit : {u"D", u"H", u"Time", u"x"}) {
        const CString there = Evaluate(page, Call(u"DATETIMEADD(", {u"20240330120000", unit, u"011505"}));
        // The start has no milliseconds, but both shifts return them, so the expected text ends in
        // 000.
        EXPECT_EQ(Evaluate(page, Call(u"DATETIMESUB(", {there, unit, u"011505"})), u"20240330120000000") << CString(unit);
    }
}

}  // namespace
