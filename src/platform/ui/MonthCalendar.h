// The month calendar control (window class "SysMonthCal32"): one month as a grid of
// days under a title with the month and year and two arrows that turn the month, and a
// row of weekday letters. A tap on a day selects it, a tap on an arrow shows the month
// before or after (the selected day moves along, kept inside the month); the arrow keys
// move the day, PageUp / PageDown the month. The parent learns of the user's changes by
// WM_COMMAND with MCN_SELCHANGED; MCM_SETCURSEL notifies nothing. Dates travel in
// SYSTEMTIME records (MCM_GETCURSEL / MCM_SETCURSEL, lParam the record).
#pragma once

#include "platform/ui/Window.h"

namespace ui {

// A calendar date and time of day, as the date and time controls exchange them.
struct SYSTEMTIME {
    WORD wYear = 2000;
    WORD wMonth = 1;      // 1 to 12
    WORD wDayOfWeek = 6;  // 0 Sunday to 6 Saturday (filled in by the controls)
    WORD wDay = 1;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// Calendar arithmetic of the Gregorian calendar, years 1601 to 9999.
int DaysInMonth(int year, int month);
int DayOfWeek(int year, int month, int day);  // 0 Sunday to 6 Saturday
bool IsValidCalendarDate(int year, int month, int day);

constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;  // lParam: SYSTEMTIME* to fill; TRUE
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;  // lParam: const SYSTEMTIME*; FALSE for an invalid date
// Notification (high word of WM_COMMAND's wParam): the user selected another day.
constexpr UINT MCN_SELCHANGED = 1;

class MonthCalendarControl : public Window {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"SysMonthCal32", u"", style | WS_CHILD, rect, parent, id);
    }
    ~MonthCalendarControl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL SetCurSel(const SYSTEMTIME& date);
    BOOL GetCurSel(SYSTEMTIME* date);

    // Where things are, in client coordinates (for drawing, taps and tests).
    RECT PreviousMonthRect() const;
    RECT NextMonthRect() const;
    RECT DayRect(int day) const;  // a day of the month shown

protected:
    virtual void Paint();

private:
    int RowHeight() const;
    int ColumnWidth() const;
    int FirstCell() const;  // the grid cell of day 1
    void MoveTo(int year, int month, int day, bool notify);
    void ShiftMonths(int months, bool notify);
    void ShiftDays(int days, bool notify);
    HFONT DrawingFont();

    int m_year = 2000;
    int m_month = 1;
    int m_day = 1;
    HFONT m_ownFont = nullptr;
    int m_ownFontHeight = 0;
};

}  // namespace ui
