// The time picker control: the three fields, their geometry, painting, taps and keys.
#include "platform/ui/TimePicker.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

// The window goes first, while this class's WindowProc is still the override that gets its last
// messages; in the base destructor the calls would reach Window's own. The font is freed after it,
// when no paint can need it any more.
TimePickerControl::~TimePickerControl()
{
    DestroyWindow();
    if (m_ownFont)
        DeleteObject(m_ownFont);
}

BOOL TimePickerControl::SetSystemTime(const SYSTEMTIME& time)
{
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time)));
}

BOOL TimePickerControl::GetSystemTime(SYSTEMTIME* time)
{
    // GDT_VALID is 0, so success is a zero result, and the handler's -1 for a null pointer comes
    // back as FALSE.
    return SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)) == static_cast<LRESULT>(GDT_VALID);
}

// ---- geometry ----

RECT TimePickerControl::TextArea() const
{
    const RECT client = GetClientRect();
    const int edge = GetSystemMetrics(SM_CXEDGE);
    const int arrows = GetSystemMetrics(SM_CXVSCROLL);
    // With an edge of 2, arrows 13 wide and a client 100 wide, the text runs from 2 to 85. The max
    // keeps a very narrow control at width 0 instead of turning the rectangle inside out.
    return RECT{client.left + edge, client.top + edge, std::max(client.left + edge, client.right - edge - arrows),
                client.bottom - edge};
}

RECT TimePickerControl::UpArrowRect() const
{
    const RECT client = GetClientRect();
    const RECT text = TextArea();
    const int edge = GetSystemMetrics(SM_CXEDGE);
    // The arrows share the row where they meet as an exclusive bound: for a text area from 2 to 21
    // the up arrow takes 2 to 11 and the down arrow 11 to 21, so no point hits both.
    return RECT{text.right, text.top, client.right - edge, (text.top + text.bottom) / 2};
}

RECT TimePickerControl::DownArrowRect() const
{
    const RECT up = UpArrowRect();
    return RECT{up.left, up.bottom, up.right, TextArea().bottom};
}

RECT TimePickerControl::FieldRect(int field)
{
    const RECT area = TextArea();
    HDC dc = ::ui::GetDC(m_hWnd);
    // These sizes stand in when there is no device context to measure with.
    SIZE digits{16, 16};
    SIZE colon{4, 16};
    if (dc) {
        SelectObject(dc, static_cast<HGDIOBJ>(DrawingFont()));
        GetTextExtentPoint32(dc, u"00", 2, &digits);
        GetTextExtentPoint32(dc, u":", 1, &colon);
        ::ui::ReleaseDC(m_hWnd, dc);
    }
    // Centred with a little room around each number, or as much as fits.
    const int pad = 3 * digits.cx + 2 * colon.cx + 6 <= area.Width() - 4 ? 1 : 0;
    // For digits 14 wide, a colon of 4 and an area from 2 to 85, 56 fits in 79, so pad is 1, step
    // 20 and total 56. The fields then start at 15, 35 and 55, each 16 wide, with the colons in
    // the gaps of 4.
    const int step = digits.cx + 2 * pad + colon.cx;
    const int total = 3 * (digits.cx + 2 * pad) + 2 * colon.cx;
    const int left = area.left + std::max(1, (area.Width() - total) / 2);
    const int x = left + field * step;
    return RECT{x, area.top + 1, x + digits.cx + 2 * pad, area.bottom - 1};
}

// ---- values ----

int TimePickerControl::ValueOf(int field) const
{
    return field == kHours ? m_time.wHour : field == kMinutes ? m_time.wMinute : m_time.wSecond;
}

int TimePickerControl::LimitOf(int field) const
{
    return field == kHours ? 24 : 60;
}

void TimePickerControl::SetField(int field, int value, bool notify)
{
    // The remainder of a negative number is negative in C++, hence the second round: -1 minutes
    // gives -1, then 59, and 60 gives 0. Nothing carries into the next field.
    value = ((value % LimitOf(field)) + LimitOf(field)) % LimitOf(field);
    // An unchanged value neither repaints nor notifies, so callers that also move the active field
    // must invalidate themselves.
    if (value == ValueOf(field))
        return;
    WORD& slot = field == kHours ? m_time.wHour : field == kMinutes ? m_time.wMinute : m_time.wSecond;
    slot = static_cast<WORD>(value);
    Invalidate(FALSE);
    // Sent after m_time is updated, so a parent that asks for the time while handling this gets
    // the new one.
    if (notify)
        ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(DTN_TIMECHANGED)),
                          static_cast<LPARAM>(m_hWnd.Value()));
}

void TimePickerControl::Step(int delta)
{
    // A step ends a half-typed number; the next digit typed starts a new one.
    m_pendingDigit = -1;
    SetField(m_field, ValueOf(m_field) + delta, true);
}

// Two digits make a field's value; a first digit that cannot start a valid value (3 for
// the hours, 6 for the minutes) stands alone. A full field passes on to the next.
void TimePickerControl::TypeDigit(int digit)
{
    const int limit = LimitOf(m_field);
    // For the hours, 1 then 7 gives 17 and moves on. With 2 then 9, 29 is too large, so 9 falls
    // through and is taken as a new first digit.
    if (m_pendingDigit >= 0) {
        const int value = m_pendingDigit * 10 + digit;
        m_pendingDigit = -1;
        if (value < limit) {
            SetField(m_field, value, true);
            m_field = std::min(m_field + 1, static_cast<int>(kSeconds));
            Invalidate(FALSE);
            return;
        }
    }
    // The first digit counts at once, so typing 17 over 00 notifies the parent twice, for 1 and
    // for 17.
    SetField(m_field, digit, true);
    if (digit * 10 < limit)
        m_pendingDigit = digit;
    else if (m_field < kSeconds) {
        ++m_field;
        Invalidate(FALSE);
    }
}

// ---- painting ----

// The window's font when "00:00:00" fits in the field, else the same face made small
// enough to fit (a picker without a font of its own sizes its text to its height).
HFONT TimePickerControl::DrawingFont()
{
    // The result is either the window's font or m_ownFont, which stays owned here: callers must
    // not delete it, and a later call may replace it when the height changes.
    const RECT area = TextArea();
    HFONT base = GetFont();
    LOGFONT logFont;
    if (!base || !GetFontInfo(base, &logFont)) {
        base = nullptr;
        logFont = LOGFONT{};
        logFont.lfFaceName = u"Tahoma";
        logFont.lfHeight = -std::max(8, area.Height() * 3 / 5);
    }
    auto widthWith = [this](HFONT font) {
        HDC dc = ::ui::GetDC(m_hWnd);
        SIZE size{0, 0};
        if (dc) {
            SelectObject(dc, static_cast<HGDIOBJ>(font));
            GetTextExtentPoint32(dc, u"00:00:00", 8, &size);
            ::ui::ReleaseDC(m_hWnd, dc);
        }
        return static_cast<int>(size.cx);
    };
    const int room = std::max(1, area.Width() - 2);
    int height = std::abs(logFont.lfHeight);
    if (base) {
        const int width = widthWith(base);
        if (width <= room)
            return base;
        // Scales the height by the width available: height 20 with a text 100 wide and room for 80
        // gives 16, but never below 6.
        height = std::max(6, height * room / std::max(1, width));
    }
    if (!m_ownFont || m_ownFontHeight != height) {
        if (m_ownFont)
            DeleteObject(m_ownFont);
        logFont.lfHeight = -height;
        m_ownFont = CreateFontIndirect(&logFont);
        m_ownFontHeight = height;
        if (!base) {
            // Without a base font the height came from the area's height alone, so the width is
            // checked only now.
            const int width = widthWith(m_ownFont);
            if (width > room) {
                DeleteObject(m_ownFont);
                height = std::max(6, height * room / width);
                logFont.lfHeight = -height;
                // m_ownFontHeight keeps the height first asked for, not this smaller one. The next
                // call works out that same height and so reuses the font instead of building it
                // again.
                m_ownFont = CreateFontIndirect(&logFont);
            }
        }
    }
    return m_ownFont;
}

void TimePickerControl::Paint()
{
    RECT fields[3];
    for (int i = 0; i < 3; ++i)
        fields[i] = FieldRect(i);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const HWND self = m_hWnd;
    const bool enabled = IsWindowEnabled() != FALSE;
    HBRUSH background = GetControlColors(m_hWnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    // The window can be gone once the colours have been asked for. The painting is then closed
    // through the copy of the handle, and no member drawing follows.
    if (!IsWindow(self)) {
        EndPaint(self, &ps);
        return;
    }
    RECT client = GetClientRect();
    RECT frame = client;
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    const RECT area = TextArea();
    if (background)
        FillRect(dc, &area, background);
    HGDIOBJ oldFont = SelectObject(dc, static_cast<HGDIOBJ>(DrawingFont()));
    SetBkMode(dc, TRANSPARENT);
    // Read before the loop, which changes the context's text colour for the highlighted field.
    const COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    const bool focused = ::ui::GetFocus() == m_hWnd;
    for (int i = 0; i < 3; ++i) {
        RECT box = fields[i];
        if (focused && i == m_field) {
            FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, text);
        }
        DrawText(dc, CString::Formatted(u"%02d", ValueOf(i)), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (i < 2) {
            RECT colon{box.right, box.top, fields[i + 1].left, box.bottom};
            SetTextColor(dc, text);
            DrawText(dc, u":", -1, &colon, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // The up and down arrows.
    HBRUSH arrowBrush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (const bool up : {true, false}) {
        RECT box = up ? UpArrowRect() : DownArrowRect();
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = box;
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
        const int cx = (box.left + box.right) / 2;
        const int cy = (box.top + box.bottom) / 2;
        const int arm = std::max(2, std::min(box.Width(), box.Height()) / 4);
        // With cx 50, cy 20 and arm 4, the base runs from 46 to 55 at y 23 and the tip is at 50,
        // 18. The null pen leaves only the brush's fill.
        const POINT upward[3] = {{cx - arm, cy + arm / 2 + 1}, {cx + arm + 1, cy + arm / 2 + 1}, {cx, cy - arm / 2}};
        const POINT downward[3] = {{cx - arm, cy - arm / 2}, {cx + arm + 1, cy - arm / 2}, {cx, cy + arm / 2 + 1}};
        HGDIOBJ oldBrush = SelectObject(dc, static_cast<HGDIOBJ>(arrowBrush));
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, up ? upward : downward, 3);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
    SelectObject(dc, oldFont);
    EndPaint(self, &ps);
}

// ---- the window procedure ----

LRESULT TimePickerControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    // Reports the background as erased, leaving the filling to Paint.
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE:
        // Asks dialog navigation to leave arrow keys and characters to this control, which handles
        // them below.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        m_pendingDigit = -1;
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        if (!TakeFocusForPress())
            return 0;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The arrows are tested before the fields, so an arrow wins where a narrow control's
        // fields reach into it.
        if (UpArrowRect().Contains(at)) {
            Step(1);
            return 0;
        }
        if (DownArrowRect().Contains(at)) {
            Step(-1);
            return 0;
        }
        // The first match wins, so where widened boxes overlap the left field takes the tap.
        for (int i = 0; i < 3; ++i) {
            RECT box = FieldRect(i);
            InflateRect(&box, 2, 0);  // the colons belong to the nearer field
            if (box.Contains(at)) {
                m_field = i;
                m_pendingDigit = -1;
                Invalidate(FALSE);
                break;
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP: Step(1); break;
        case VK_DOWN: Step(-1); break;
        case VK_LEFT:
        case VK_RIGHT:
            // Moving stops at the hours and the seconds, unlike the values, which wrap.
            m_field = std::clamp(m_field + (wParam == VK_LEFT ? -1 : 1), 0, static_cast<int>(kSeconds));
            m_pendingDigit = -1;
            Invalidate(FALSE);
            break;
        default: break;
        }
        return 0;
    case WM_CHAR:
        if (wParam >= u'0' && wParam <= u'9')
            TypeDigit(static_cast<int>(wParam - u'0'));
        return 0;
    case DTM_GETSYSTEMTIME: {
        SYSTEMTIME* time = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!time)
            return -1;
        *time = m_time;
        // The weekday is worked out from the stored date, whatever the caller had set, and is 0
        // when that date is not valid.
        time->wDayOfWeek = static_cast<WORD>(
            IsValidCalendarDate(m_time.wYear, m_time.wMonth, m_time.wDay) ? DayOfWeek(m_time.wYear, m_time.wMonth, m_time.wDay) : 0);
        return static_cast<LRESULT>(GDT_VALID);
    }
    case DTM_SETSYSTEMTIME: {
        const SYSTEMTIME* time = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // Only the time part is checked, and a refused time leaves the old one in place.
        if (wParam != GDT_VALID || !time || time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59)
            return FALSE;
        m_time = *time;
        // Otherwise a 1 typed before the new time was set would join a 2 typed after it and make
        // 12.
        m_pendingDigit = -1;
        Invalidate(FALSE);
        return TRUE;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
