// The progress bar control (window class "msctls_progress32"): a range (16- or 32-bit),
// a position kept inside it, a step, and a bar drawn from the low end to the position
// (left to right, or bottom to top with PBS_VERTICAL), in the bar and background
// colours set by message or, by default, the highlight colour over the brush the
// parent gives with WM_CTLCOLORSTATIC. Control classes that draw their own bar derive
// from ProgressControl and override Paint.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

namespace ui {

constexpr const char16_t* PROGRESS_CLASS = u"msctls_progress32";

constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;

constexpr UINT PBM_SETRANGE = WM_USER + 1;    // lParam MAKELPARAM(low, high); returns the old range so
constexpr UINT PBM_SETPOS = WM_USER + 2;      // returns the previous position
constexpr UINT PBM_DELTAPOS = WM_USER + 3;    // adds wParam (signed); returns the previous position
constexpr UINT PBM_SETSTEP = WM_USER + 4;     // returns the previous step
constexpr UINT PBM_STEPIT = WM_USER + 5;      // adds the step, past the high end starts again at the low end
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;  // wParam low, lParam high (signed 32 bits)
constexpr UINT PBM_GETRANGE = WM_USER + 7;    // wParam TRUE: the low end, FALSE: the high end; lParam PBRANGE* or 0
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;  // lParam the colour (CLR_DEFAULT: default); returns the previous
constexpr UINT PBM_SETBKCOLOR = 0x2001;        // lParam the colour (CLR_DEFAULT: default); returns the previous

struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

class ProgressControl : public Window {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(PROGRESS_CLASS, CString(), style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Short forms of the messages.
    void SetRange(int low, int high);  // 16-bit ends, as PBM_SETRANGE
    void SetRange32(int low, int high);
    void GetRange(int& low, int& high) const;
    int SetPos(int position);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
    COLORREF SetBarColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);

protected:
    virtual void Paint();
    // The part of `client` the bar covers at the current position.
    RECT BarRect(const RECT& client) const;

    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
    int m_step = 10;
    COLORREF m_barColor = CLR_DEFAULT;
    COLORREF m_backColor = CLR_DEFAULT;

private:
    int MoveTo(int position);  // clamps, repaints when it changed; returns the previous
};

}  // namespace ui
