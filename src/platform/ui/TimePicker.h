// The time picker control (window class "SysDateTimePick32", time format with up-down
// arrows): hours, minutes and seconds as "HH:MM:SS" in a sunken field, with an up and a
// down arrow at its right. A tap on a number picks that field, the arrows and the Up and
// Down keys change it (wrapping), Left and Right move between the fields, and two typed
// digits set it. The parent learns of the user's changes by WM_COMMAND with
// DTN_TIMECHANGED; DTM_SETSYSTEMTIME notifies nothing. The date part of the SYSTEMTIME
// given is kept and given back.
#pragma once

#include "platform/ui/MonthCalendar.h"

namespace ui {

constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_SHOWNONE = 0x0002;
constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
constexpr DWORD DTS_TIMEFORMAT = 0x0009;

constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;  // lParam: SYSTEMTIME* to fill; GDT_VALID
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;  // wParam GDT_VALID, lParam: const SYSTEMTIME*; FALSE if invalid
constexpr WPARAM GDT_VALID = 0;
// Notification (high word of WM_COMMAND's wParam): the user changed the time.
constexpr UINT DTN_TIMECHANGED = 1;

class TimePickerControl : public Window {
public:
    enum Field { kHours = 0, kMinutes = 1, kSeconds = 2 };

    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"SysDateTimePick32", u"", style | WS_CHILD, rect, parent, id);
    }
    ~TimePickerControl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL SetSystemTime(const SYSTEMTIME& time);
    BOOL GetSystemTime(SYSTEMTIME* time);

    int GetActiveField() const { return m_field; }
    // Where things are, in client coordinates (for drawing, taps and tests).
    RECT FieldRect(int field);
    RECT UpArrowRect() const;
    RECT DownArrowRect() const;

protected:
    virtual void Paint();

private:
    RECT TextArea() const;
    int ValueOf(int field) const;
    int LimitOf(int field) const;
    void SetField(int field, int value, bool notify);
    void Step(int delta);
    void TypeDigit(int digit);
    HFONT DrawingFont();

    SYSTEMTIME m_time;
    int m_field = kHours;
    int m_pendingDigit = -1;  // the first of two typed digits
    HFONT m_ownFont = nullptr;
    int m_ownFontHeight = 0;
};

}  // namespace ui
