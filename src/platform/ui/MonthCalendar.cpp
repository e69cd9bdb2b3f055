// The month calendar control: calendar arithmetic, the grid's geometry, painting, taps
// and keys.
#include "platform/ui/MonthCalendar.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

namespace {

// Every path that changes the date keeps to these years: MoveTo and ShiftMonths clamp to them,
// ShiftDays gives up outside them, and IsValidCalendarDate rejects the rest.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 9999;
// Six weeks are enough: day 1 falls in cell 6 at the latest, which puts day 31 in cell 36, in the
// sixth week.
constexpr int kRows = 8;  // title, weekday letters, six weeks

const char16_t* const kMonthNames[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                         u"July",    u"August",   u"September", u"October", u"November", u"December"};
// Indexed like the result of DayOfWeek, Sunday first; DayRect relies on the same order for its
// columns.
const char16_t* const kWeekdayLetters[7] = {u"S", u"M", u"T", u"W", u"T", u"F", u"S"};

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

// Gives 0 for a month outside 1 to 12, which MoveTo could not use as the upper bound of its day
// clamp, so its callers must pass a real month.
int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Adds the days by which whole years, leap days and the months before shift the weekday, modulo 7.
// January and February count as part of the year before, so that a leap day affects only the dates
// after it. For 1 January 2000: 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a Saturday.
int DayOfWeek(int year, int month, int day)
{
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[(month - 1) % 12] + day) % 7;
}

bool IsValidCalendarDate(int year, int month, int day)
{
    return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

MonthCalendarControl::~MonthCalendarControl()
{
    // Destroyed here and not left to the base destructor, while messages still reach this class's
    // WindowProc. The font goes afterwards, when no paint can need it.
    DestroyWindow();
    if (m_ownFont)
        DeleteObject(m_ownFont);
}

BOOL MonthCalendarControl::SetCurSel(const SYSTEMTIME& date)
{
    // The record travels as a bare address; that works because a send returns only after the
    // message is handled.
    return static_cast<BOOL>(SendMessage(MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&date)));
}

BOOL MonthCalendarControl::GetCurSel(SYSTEMTIME* date)
{
    return static_cast<BOOL>(SendMessage(MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(date)));
}

// ---- geometry ----

int MonthCalendarControl::RowHeight() const
{
    // At least 1, so a tiny or empty client area still gives usable cells. The division rounds
    // down: a height of 130 gives rows of 16 and leaves 2 pixels at the bottom.
    return std::max(1, GetClientRect().Height() / kRows);
}

int MonthCalendarControl::ColumnWidth() const
{
    return std::max(1, GetClientRect().Width() / 7);
}

int MonthCalendarControl::FirstCell() const
{
    return DayOfWeek(m_year, m_month, 1);
}

RECT MonthCalendarControl::PreviousMonthRect() const
{
    // One and a half rows wide, but never more than half the client width, so the two arrow boxes
    // cannot overlap.
    const int row = RowHeight();
    return RECT{0, 0, std::min(GetClientRect().Width() / 2, row * 3 / 2), row};
}

RECT MonthCalendarControl::NextMonthRect() const
{
    const RECT client = GetClientRect();
    const int row = RowHeight();
    return RECT{std::max(client.right / 2, client.right - row * 3 / 2), 0, client.right, row};
}

RECT MonthCalendarControl::DayRect(int day) const
{
    // Cells count from the Sunday of the first week. In January 2000 FirstCell is 6, so day 1 is
    // in the last column of the first week and day 2, cell 7, starts the next.
    const int cell = FirstCell() + day - 1;
    const int width = ColumnWidth();
    const int height = RowHeight();
    // The pixels left over by the column width are split between both sides; Paint places the
    // weekday letters with the same sum, and the two must agree.
    const int left = (GetClientRect().Width() - 7 * width) / 2 + (cell % 7) * width;
    const int top = (2 + cell / 7) * height;
    return RECT{left, top, left + width, top + height};
}

// ---- changes ----

void MonthCalendarControl::MoveTo(int year, int month, int day, bool notify)
{
    year = std::clamp(year, kFirstYear, kLastYear);
    // Turning from 31 January 2001 to February selects day 28.
    day = std::clamp(day, 1, DaysInMonth(year, month));
    // Without a change there is neither a repaint nor a notification, so a key pressed at the end
    // of the range stays silent.
    if (year == m_year && month == m_month && day == m_day)
        return;
    m_year = year;
    m_month = month;
    m_day = day;
    Invalidate(FALSE);
    // Sent last, with the new date already stored, so a parent that asks for the selection in its
    // handler gets the new one.
    if (notify)
        ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(MCN_SELCHANGED)),
                          static_cast<LPARAM>(m_hWnd.Value()));
}

void MonthCalendarControl::ShiftMonths(int months, bool notify)
{
    // Months as one running number make year changes plain arithmetic: January 2000 is 24000, one
    // month back is 23999, which splits into 1999 and 11, December.
    int index = m_year * 12 + (m_month - 1) + months;
    index = std::clamp(index, kFirstYear * 12, kLastYear * 12 + 11);
    MoveTo(index / 12, index % 12 + 1, m_day, notify);
}

void MonthCalendarControl::ShiftDays(int days, bool notify)
{
    int year = m_year;
    int month = m_month;
    int day = m_day + days;
    // Borrows the length of the month before: 3 March 2001 less 7 days is day -4, plus 28 is 24
    // February.
    while (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += DaysInMonth(year, month);
    }
    while (day > DaysInMonth(year, month)) {
        // The length subtracted is that of the month being left, so this must come before the
        // month advances.
        day -= DaysInMonth(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    // Left to MoveTo, the clamp would change only the year and turn 31 December 1600 into 31
    // December 1601.
    if (year < kFirstYear || year > kLastYear)
        return;
    MoveTo(year, month, day, notify);
}

// ---- painting ----

// The window's font when a day number fits its cell, else one that fills the rows.
HFONT MonthCalendarControl::DrawingFont()
{
    if (HFONT font = GetFont()) {
        HDC dc = ::ui::GetDC(m_hWnd);
        SIZE size{0, 0};
        if (dc) {
            SelectObject(dc, static_cast<HGDIOBJ>(font));
            // "30" stands in for any two-digit day. If no device context is available the size
            // stays 0 and the window's font is accepted.
            GetTextExtentPoint32(dc, u"30", 2, &size);
            ::ui::ReleaseDC(m_hWnd, dc);
        }
        if (size.cx <= ColumnWidth() - 2 && size.cy <= RowHeight())
            return font;
    }
    const int height = std::max(8, RowHeight() * 3 / 5);
    // The font is kept between paints and made anew only when the row height calls for another
    // size.
    if (!m_ownFont || m_ownFontHeight != height) {
        if (m_ownFont)
            DeleteObject(m_ownFont);
        m_ownFont = CreateFont(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        m_ownFontHeight = height;
    }
    return m_ownFont;
}

void MonthCalendarControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const RECT client = GetClientRect();
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ oldFont = SelectObject(dc, static_cast<HGDIOBJ>(DrawingFont()));
    SetBkMode(dc, TRANSPARENT);
    const int row = RowHeight();
    const bool enabled = IsWindowEnabled() != FALSE;

    // Title: arrows and "Month Year".
    RECT title{0, 0, client.right, row};
    FillRect(dc, &title, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    // The month's name, shortened to three letters when it would reach the arrows.
    const CString year = CString::Formatted(u"%d", m_year);
    CString caption = CString(kMonthNames[m_month - 1]) + u" " + year;
    SIZE extent{0, 0};
    GetTextExtentPoint32(dc, caption, caption.GetLength(), &extent);
    // The caption may use only the gap between the arrow boxes; "September 2000" becomes "Sep
    // 2000" when it is too wide.
    if (extent.cx > NextMonthRect().left - PreviousMonthRect().right)
        caption = CString(kMonthNames[m_month - 1]).Left(3) + u" " + year;
    DrawText(dc, caption, -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    HBRUSH arrowBrush = GetSysColorBrush(COLOR_CAPTIONTEXT);
    HGDIOBJ oldBrush = SelectObject(dc, static_cast<HGDIOBJ>(arrowBrush));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int arm = std::max(3, row / 4);
    for (const bool previous : {true, false}) {
        const RECT box = previous ? PreviousMonthRect() : NextMonthRect();
        const int cx = (box.left + box.right) / 2;
        const int cy = (box.top + box.bottom) / 2;
        const POINT left[3] = {{cx - arm / 2, cy}, {cx + arm / 2 + 1, cy - arm}, {cx + arm / 2 + 1, cy + arm + 1}};
        const POINT right[3] = {{cx + arm / 2 + 1, cy}, {cx - arm / 2, cy - arm}, {cx - arm / 2, cy + arm + 1}};
        Polygon(dc, previous ? left : right, 3);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);

    // Weekday letters over a line.
    const int width = ColumnWidth();
    const int left = (client.Width() - 7 * width) / 2;
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    for (int column = 0; column < 7; ++column) {
        RECT cell{left + column * width, row, left + (column + 1) * width, 2 * row};
        DrawText(dc, kWeekdayLetters[column], -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // One pixel high, on the last pixel row of the letters, so it takes nothing from the first
    // week.
    RECT line{left, 2 * row - 1, left + 7 * width, 2 * row};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));

    // The days.
    const bool focused = ::ui::GetFocus() == m_hWnd;
    for (int day = 1; day <= DaysInMonth(m_year, m_month); ++day) {
        RECT cell = DayRect(day);
        // The selected day keeps its highlight colours in a disabled control; only the other days
        // turn grey.
        if (day == m_day) {
            RECT mark = cell;
            InflateRect(&mark, -1, -1);
            FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            if (focused)
                DrawFocusRect(dc, &mark);
        } else {
            SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        DrawText(dc, CString::Formatted(u"%d", day), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Also releases m_ownFont from the device context, so that DrawingFont or the destructor may
    // delete it later.
    SelectObject(dc, oldFont);
    EndPaint(m_hWnd, &ps);
}

// ---- the window procedure ----

LRESULT MonthCalendarControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint fills the whole client area itself; erasing
        // first would only flicker.
        return 1;
    case WM_SIZE:
        // All positions follow from the client size, so a new size moves everything.
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE:
        // Keeps the dialog manager from using the arrow keys to move the focus between controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        // The focus rectangle and the grey of the days depend on these states.
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        if (!TakeFocusForPress())
            return 0;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PreviousMonthRect().Contains(at)) {
            ShiftMonths(-1, true);
            return 0;
        }
        if (NextMonthRect().Contains(at)) {
            ShiftMonths(1, true);
            return 0;
        }
        for (int day = 1; day <= DaysInMonth(m_year, m_month); ++day) {
            if (DayRect(day).Contains(at)) {
                MoveTo(m_year, m_month, day, true);
                // Leaves at once, because the parent's handler has run inside MoveTo and may have
                // set another month, which the loop condition would read.
                break;
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT: ShiftDays(-1, true); break;
        case VK_RIGHT: ShiftDays(1, true); break;
        case VK_UP: ShiftDays(-7, true); break;
        case VK_DOWN: ShiftDays(7, true); break;
        case VK_PRIOR: ShiftMonths(-1, true); break;
        case VK_NEXT: ShiftMonths(1, true); break;
        default: break;
        }
        // Keys without a meaning here end here too and do not reach the base class.
        return 0;
    case MCM_GETCURSEL: {
        SYSTEMTIME* date = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!date)
            return FALSE;
        *date = SYSTEMTIME{};
        date->wYear = static_cast<WORD>(m_year);
        date->wMonth = static_cast<WORD>(m_month);
        date->wDay = static_cast<WORD>(m_day);
        // Computed on each request, as the control stores only year, month and day; the time
        // fields are the zeros of a fresh record.
        date->wDayOfWeek = static_cast<WORD>(DayOfWeek(m_year, m_month, m_day));
        return TRUE;
    }
    case MCM_SETCURSEL: {
        const SYSTEMTIME* date = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // Checked before MoveTo, which would otherwise clamp a bad date to a different one instead
        // of refusing it. The record's weekday and time are ignored.
        if (!date || !IsValidCalendarDate(date->wYear, date->wMonth, date->wDay))
            return FALSE;
        MoveTo(date->wYear, date->wMonth, date->wDay, false);
        return TRUE;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
