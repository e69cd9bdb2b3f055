// The month calendar and the time picker: exchange of dates and times, taps on days and
// on the month arrows, keys, the fields and arrows of the picker, and the calendar
// arithmetic beneath them.
#include "ControlTestSupport.h"

#include "platform/ui/MonthCalendar.h"
#include "platform/ui/TimePicker.h"

#include <gtest/gtest.h>

namespace {

using namespace ui_test;

constexpr int kCalendarId = 41;
constexpr int kPickerId = 42;

// Sets the date fields only and checks nothing, so a test can build an impossible date such as
// month 13 and hand it to a control.
SYSTEMTIME Date(int year, int month, int day)
{
    SYSTEMTIME date;
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
    return date;
}

SYSTEMTIME Time(int hour, int minute, int second)
{
    // The base is a real date, so when the picker refuses one of these values the reason lies in
    // the time fields.
    SYSTEMTIME time = Date(2000, 1, 1);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return time;
}

// Fixture that puts both controls on one modeless host dialog. Tests act through the stylus, then
// read the state back from the control and the notifications from host.notes. Members are
// destroyed in reverse order, so the controls go before the host they were created on.
class DateTimeControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controls are created inside the dialog's init callback because they need the dialog
        // as their parent. A failed ASSERT here leaves only the lambda, not SetUp.
        host.onInit = [this](ProbeDialog& dialog) {
            ASSERT_TRUE(calendar.Create(WS_VISIBLE | WS_TABSTOP, Rect(0, 0, 140, 144), dialog, kCalendarId));
            ASSERT_TRUE(picker.Create(WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN, Rect(40, 160, 100, 26),
                                      dialog, kPickerId));
        };
        ASSERT_TRUE(host.CreateModeless());
        // Pending messages are handled before the logs are cleared, so each test starts with
        // host.notes free of anything that creation caused.
        PumpMessages();
        host.ClearLogs();
    }
    SYSTEMTIME Selected()
    {
        SYSTEMTIME date;
        EXPECT_TRUE(calendar.GetCurSel(&date));
        return date;
    }
    void ExpectDate(int year, int month, int day)
    {
        const SYSTEMTIME date = Selected();
        EXPECT_EQ(date.wYear, year);
        EXPECT_EQ(date.wMonth, month);
        EXPECT_EQ(date.wDay, day);
    }
    SYSTEMTIME Picked()
    {
        SYSTEMTIME time;
        EXPECT_TRUE(picker.GetSystemTime(&time));
        return time;
    }
    void ExpectTime(int hour, int minute, int second)
    {
        const SYSTEMTIME time = Picked();
        EXPECT_EQ(time.wHour, hour);
        EXPECT_EQ(time.wMinute, minute);
        EXPECT_EQ(time.wSecond, second);
    }

    Stylus stylus;
    HostDialog host;
    MonthCalendarControl calendar;
    TimePickerControl picker;
};

TEST(CalendarArithmetic, DaysAndWeekdays)
{
    struct Case {
        int year, month, day;
        int weekday;
    };
    // Weekdays count from Sunday as 0, as in wDayOfWeek: 1 January 2000 was a Saturday, hence 6.
    // The years 1601 and 9999 try both ends of the range.
    const Case cases[] = {
        {2000, 1, 1, 6}, {2024, 12, 31, 2}, {2024, 2, 29, 4}, {1601, 1, 1, 1}, {9999, 12, 31, 5}, {2026, 12, 14, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayOfWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    // A century year is a leap year only when 400 divides it, so 1900 has 28 days in February and
    // 2000 has 29.
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_FALSE(IsValidCalendarDate(2024, 13, 1));
    EXPECT_FALSE(IsValidCalendarDate(2024, 4, 31));
    // One day before 1 January 1601, the earliest date used above.
    EXPECT_FALSE(IsValidCalendarDate(1600, 12, 31));
    EXPECT_TRUE(IsValidCalendarDate(2024, 2, 29));
}

TEST_F(DateTimeControlsTest, CalendarExchangesDatesAndRefusesInvalidOnes)
{
    EXPECT_TRUE(calendar.SetCurSel(Date(2024, 12, 31)));
    ExpectDate(2024, 12, 31);
    // Date() never sets the weekday, so the 2 for Tuesday has to be worked out by the control.
    EXPECT_EQ(Selected().wDayOfWeek, 2);
    for (const SYSTEMTIME& bad : {Date(2024, 13, 1), Date(2024, 2, 30), Date(2024, 1, 0)})
        EXPECT_FALSE(calendar.SetCurSel(bad));
    // A refused date leaves the earlier selection in place.
    ExpectDate(2024, 12, 31);
    EXPECT_TRUE(host.notes.empty());  // setting notifies nothing
}

TEST_F(DateTimeControlsTest, TapsOnDaysAndMonthArrowsChangeTheDate)
{
    calendar.SetCurSel(Date(2024, 12, 31));
    stylus.TapCentre(calendar, calendar.NextMonthRect());
    ExpectDate(2025, 1, 31);
    stylus.TapCentre(calendar, calendar.PreviousMonthRect());
    // The first tap back gives 31 December, the second would give 31 November and is cut to the
    // 30th.
    stylus.TapCentre(calendar, calendar.PreviousMonthRect());
    ExpectDate(2024, 11, 30);  // the day stays inside the shorter month
    stylus.TapCentre(calendar, calendar.DayRect(15));
    ExpectDate(2024, 11, 15);
    // A tap on the day already selected, and on the weekday letters, changes nothing.
    stylus.TapCentre(calendar, calendar.DayRect(15));
    // Three pixels above the first row of days lies the row of weekday letters.
    stylus.Tap(calendar, POINT{5, calendar.DayRect(1).top - 3});
    ExpectDate(2024, 11, 15);
    // Four notifications: three from the month arrows and one from the first tap on the 15th.
    // SetCurSel and the last two taps add none.
    EXPECT_EQ(host.notes, (std::vector<Notification>(4, Notification{kCalendarId, MCN_SELCHANGED})));

    // The first of November 2024 is a Friday: sixth column of the first week.
    const RECT first = calendar.DayRect(1);
    // The 8th is one week after the 1st, so it shares the column and sits exactly one cell height
    // lower.
    const RECT eighth = calendar.DayRect(8);
    EXPECT_EQ(first.left, eighth.left);
    EXPECT_EQ(eighth.top - first.top, first.bottom - first.top);
    EXPECT_GT(calendar.DayRect(2).left, first.left);
}

TEST_F(DateTimeControlsTest, CalendarKeysMoveDayAndMonth)
{
    calendar.SetCurSel(Date(2024, 2, 28));
    calendar.SetFocus();
    PumpMessages();
    struct Step {
        UINT key;
        int year, month, day;
    };
    // Each step starts from the result of the one before, so their order matters. Down from 29
    // February adds seven days and lands on 7 March, since 2024 is a leap year.
    const Step steps[] = {
        {VK_RIGHT, 2024, 2, 29}, {VK_RIGHT, 2024, 3, 1}, {VK_LEFT, 2024, 2, 29}, {VK_DOWN, 2024, 3, 7},
        {VK_UP, 2024, 2, 29},    {VK_NEXT, 2024, 3, 29}, {VK_PRIOR, 2024, 2, 29}, {VK_PRIOR, 2024, 1, 29},
    };
    for (const Step& s : steps) {
        stylus.Key(s.key);
        ExpectDate(s.year, s.month, s.day);
    }
}

TEST_F(DateTimeControlsTest, PickerExchangesTimesAndKeepsTheDatePart)
{
    SYSTEMTIME given = Time(13, 45, 30);
    // The date differs from the one Time() fills in, which shows that the picker returns the date
    // it was given.
    given.wYear = 2031;
    given.wMonth = 7;
    given.wDay = 9;
    EXPECT_TRUE(picker.SetSystemTime(given));
    ExpectTime(13, 45, 30);
    EXPECT_EQ(Picked().wYear, 2031);
    EXPECT_EQ(Picked().wDay, 9);
    // Each value is the first one past its range: hour 24, minute 60, second 60.
    for (const SYSTEMTIME& bad : {Time(24, 0, 0), Time(0, 60, 0), Time(0, 0, 60)})
        EXPECT_FALSE(picker.SetSystemTime(bad));
    ExpectTime(13, 45, 30);
    EXPECT_TRUE(host.notes.empty());
}

TEST_F(DateTimeControlsTest, PickerFieldsChangeByArrowsKeysAndDigits)
{
    picker.SetSystemTime(Time(23, 59, 5));
    // The tap makes the minutes the active field, and the arrows then act on that field.
    stylus.TapCentre(picker, picker.FieldRect(TimePickerControl::kMinutes));
    EXPECT_EQ(picker.GetActiveField(), TimePickerControl::kMinutes);
    stylus.TapCentre(picker, picker.UpArrowRect());
    ExpectTime(23, 0, 5);  // wraps
    stylus.TapCentre(picker, picker.DownArrowRect());
    stylus.TapCentre(picker, picker.DownArrowRect());
    // Down from 0 wraps to 59 and then gives 58. The hour stays 23 throughout, as a wrap carries
    // nothing into the next field.
    ExpectTime(23, 58, 5);
    // One notification for each arrow tap; choosing a field and calling SetSystemTime add none.
    EXPECT_EQ(host.notes, (std::vector<Notification>(3, Notification{kPickerId, DTN_TIMECHANGED})));

    stylus.Key(VK_LEFT);
    // Left has moved from minutes to hours, where 23 wraps to 0.
    stylus.Key(VK_UP);
    ExpectTime(0, 58, 5);
    stylus.Key(VK_RIGHT);
    stylus.Key(VK_RIGHT);
    EXPECT_EQ(picker.GetActiveField(), TimePickerControl::kSeconds);
    stylus.Key('0');
    stylus.Key('7');
    ExpectTime(0, 58, 7);
    // Typed digits: "1" "2" gives 12 and passes on; a "7" in the hours stands alone.
    stylus.TapCentre(picker, picker.FieldRect(TimePickerControl::kHours));
    stylus.Key('1');
    stylus.Key('2');
    EXPECT_EQ(picker.GetActiveField(), TimePickerControl::kMinutes);
    // The 12 has already moved the active field on, so this 7 goes into the minutes. No minute
    // from 70 up exists, so the field is complete after one digit and the seconds become active.
    stylus.Key('7');
    EXPECT_EQ(picker.GetActiveField(), TimePickerControl::kSeconds);
    // The seconds still hold the 7 typed earlier.
    ExpectTime(12, 7, 7);
}

}  // namespace
