// Date arithmetic: weekdays, days of the year and week numbers (also before 1970, checked
// against GNU date), adding days, days between dates, clock differences and UTC/local
// shifts in fixed POSIX time zones with and without daylight-saving time.
#include "foundation/Calendar.h"

#include "support/ScopedTimeZone.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using testing_support::ScopedTimeZone;

// Dates travel through these tests as eight digits and times as six, and the results are checked
// against the date tool or against values worked out beforehand. GnuDate supplies the tool's
// answer as text. The zone-dependent tests hold a ScopedTimeZone while they convert, so they do
// not rest on the machine's own zone. This POSIX zone string puts standard time one hour east of
// UTC, since the sign counts westwards, and summer time runs from the last Sunday of March at
// 02:00 to the last Sunday of October at 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// The -u option makes the tool work in UTC, so the machine's zone cannot move the day.
std::string GnuDate(const std::string& date, const char* format)
{
    std::string out = testing_support::RunTool({"date", "-u", "-d", date, std::string("+") + format}).output;
    // The tool ends its output with a line break, and "0\n" would not equal the "0" that
    // std::to_string gives.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(Calendar, WeekdayAndDayOfYearAgreeWithGnuDate)
{
    const char* dates[] = {"2023-01-01", "2022-12-31", "2024-12-31", "2023-03-01", "1965-03-01",
                           "1900-03-01", "1900-02-28", "1969-07-20", "1600-02-29", "0100-03-01",
                           "9999-12-31", "1970-01-01", "2000-03-01", "1899-12-31"};
    for (const std::string iso : dates) {
        // Cuts the digits out around the hyphens: "2023-03-01" becomes "20230301".
        const CString value(iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2));
        EXPECT_EQ(std::to_string(DayOfWeek(value)), GnuDate(iso, "%w")) << iso;
        // %j pads to three digits, so "060" goes through stoi and back to text to compare equal
        // with "60".
        EXPECT_EQ(std::to_string(DayOfYear(value)), std::to_string(std::stoi(GnuDate(iso, "%j")))) << iso;
    }
    // Weekdays count from Sunday as 0 to Saturday as 6, as %w does.
    EXPECT_EQ(DayOfWeek(u"20230101"), 0);
    EXPECT_EQ(DayOfWeek(u"20221231"), 6);
    EXPECT_EQ(DayOfYear(u"20241231"), 366);
    EXPECT_EQ(DayOfYear(u"20230301"), 60);
    EXPECT_EQ(DayOfYear(u"19650301"), 60);
    EXPECT_EQ(DayOfYear(u"19000301"), 60);   // 1900 was no leap year
    EXPECT_EQ(DayOfWeek(u"20240431"), DayOfWeek(u"20240501"));   // carried over
    // Dates that cannot be built.
    EXPECT_EQ(DayOfWeek(u"20241301"), -1);
    // The failure values differ because 0 already means Sunday for a weekday, while days and weeks
    // of the year start at 1.
    EXPECT_EQ(DayOfWeek(u""), -1);
    EXPECT_EQ(DayOfYear(u"20240100"), 0);
    EXPECT_EQ(WeekOfYear(u"00000101"), 0);
}

TEST(Calendar, WeekNumbers)
{
    // The numbers fit weeks that begin on Sunday, with 1 January in week 1 however short that week
    // is. 1 January 2025 was a Wednesday, so Saturday the 4th is still in week 1 and Sunday the
    // 5th opens week 2.
    EXPECT_EQ(WeekOfYear(u"20250101"), 1);
    EXPECT_EQ(WeekOfYear(u"20250104"), 1);
    EXPECT_EQ(WeekOfYear(u"20250105"), 2);
    EXPECT_EQ(WeekOfYear(u"20251231"), 53);
    // Six days precede that Saturday in its week, so day 366 gives (365 + 6) / 7 + 1 = 54.
    EXPECT_EQ(WeekOfYear(u"20001231"), 54);   // 1 January 2000 was a Saturday, a leap year
    EXPECT_EQ(WeekOfYear(u"09990106"), 2);    // 1 January 999 was a Tuesday
    EXPECT_EQ(WeekOfYear(u"09990105"), 1);
}

TEST(Calendar, AddingDaysAndCountingThem)
{
    struct Add {
        CString date;
        int days;
        CString want;
    } adds[] = {
        {u"20240228", 1, u"20240229"},
        {u"20240228", 366, u"20250228"},
        {u"20240228", -59, u"20231231"},
        {u"19700102", -5, u"19691228"},     // before 1970
        {u"19000228", 1, u"19000301"},
        {u"01000101", -1, u"00991231"},
        {u"99991231", 1, u"00000000"},      // beyond year 9999
        {u"20241301", 1, u"00000000"},      // no such month
        {u"20240431", 0, u"20240501"},
        {u"20240101", 3000000, u"00000000"},
    };
    // A start that cannot be built and a result past year 9999 both give eight zeros; 3000000 days
    // are over 8200 years.
    for (const Add& a : adds)
        EXPECT_EQ(AddDaysToDate(a.date, a.days), a.want) << a.date << " " << a.days;

    // The count comes back as text and without a sign, so swapping the two dates changes nothing.
    struct Between {
        CString first;
        CString second;
        CString want;
    } betweens[] = {
        {u"20240101", u"20240301", u"60"},
        {u"20240301", u"20240101", u"60"},
        {u"20240101", u"20240101", u"0"},
        {u"19000201", u"19000301", u"28"},   // 1900 had no 29 February
        {u"18991231", u"20000101", u"36525"},
        {u"20240330", u"20240401", u"2"},    // across a daylight-saving change
        {u"01000101", u"99991231", u"3615899"},
        {u"2024", u"20240101", u"0"},        // cannot be built
    };
    // In this zone the local midnights of 30 March and 1 April 2024 lie 47 hours apart, which
    // whole days of 24 hours would count as 1 instead of 2.
    ScopedTimeZone zone(kCentralEurope);
    for (const Between& b : betweens)
        EXPECT_EQ(DaysBetween(b.first, b.second), b.want) << b.first << " " << b.second;
}

TEST(Calendar, TimeDifference)
{
    EXPECT_EQ(TimeDifference(u"143000", u"120000"), CString(u"023000"));
    // Hours, minutes and seconds carry their own signs: minus two and a half hours is "-2", "-30",
    // "00", so a negative result can be longer than six characters.
    EXPECT_EQ(TimeDifference(u"120000", u"143000"), CString(u"-2-3000"));
    EXPECT_EQ(TimeDifference(u"120000", u"120030"), CString(u"0000-30"));
    EXPECT_EQ(TimeDifference(u"235959", u"000000"), CString(u"235959"));
    EXPECT_EQ(TimeDifference(u"000000", u"000000"), CString(u"000000"));
}

TEST(Calendar, UtcAndLocalTimeUseTheOffsetOfTheDate)
{
    ScopedTimeZone zone(kCentralEurope);
    struct Case {
        CString date, time, wantDate, wantTime;
    } toLocal[] = {
        {u"20241231", u"233000", u"20250101", u"003000"},   // standard time, +1
        {u"20240715", u"120000", u"20240715", u"140000"},   // summer time, +2, whatever today is
        {u"20240331", u"005959", u"20240331", u"015959"},   // last second before the change
        {u"20240331", u"010000", u"20240331", u"030000"},
        {u"19690720", u"201700", u"19690720", u"211700"},   // before 1970
    };
    for (const Case& c : toLocal) {
        CString date, time;
        EXPECT_TRUE(UtcToLocal(c.date, c.time, date, time));
        EXPECT_EQ(date + time, c.wantDate + c.wantTime) << c.date << c.time;
        // And back again.
        CString utcDate, utcTime;
        EXPECT_TRUE(LocalToUtc(date, time, utcDate, utcTime));
        EXPECT_EQ(utcDate + utcTime, c.date + c.time) << c.date << c.time;
    }

    // The outputs start with other text to show that a failing call overwrites them; afterwards
    // they hold the same text as the inputs.
    CString date(u"x"), time(u"y");
    EXPECT_FALSE(UtcToLocal(u"", u"", date, time));   // an empty argument reads as year 0
    EXPECT_EQ(date, CString());
    EXPECT_EQ(time, CString());
    EXPECT_FALSE(LocalToUtc(u"20240101", u"250000", date, time));
    EXPECT_EQ(date + time, CString(u"20240101250000"));
}

TEST(Calendar, ZonesWithoutDaylightSavingStillConvert)
{
    // Nine hours east with no summer-time part: 20:00 plus 9 is 05:00 on the next day, here also
    // in the next year.
    ScopedTimeZone zone("JST-9");
    CString date, time;
    EXPECT_TRUE(UtcToLocal(u"20241231", u"200000", date, time));
    EXPECT_EQ(date + time, CString(u"20250101050000"));
    EXPECT_TRUE(LocalToUtc(u"20250101", u"050000", date, time));
    EXPECT_EQ(date + time, CString(u"20241231200000"));
}

}  // namespace
