// The progress bar control: range, position and step messages, and its flat drawing.
#include "platform/ui/Progress.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <utility>

namespace ui {

// Both limits travel in one LPARAM, 16 bits each, and are read back unsigned, so only 0 to 65535
// survive. Negative or larger limits need SetRange32.
void ProgressControl::SetRange(int low, int high)
{
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void ProgressControl::SetRange32(int low, int high)
{
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

// The window procedure fills the struct through the pointer in lParam; the message's own result,
// one limit only, is not used.
void ProgressControl::GetRange(int& low, int& high) const
{
    PBRANGE range;
    ::ui::SendMessage(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    low = range.iLow;
    high = range.iHigh;
}

// Returns the position before the move, as OffsetPos and StepIt do; all three end in MoveTo.
int ProgressControl::SetPos(int position)
{
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position), 0));
}

int ProgressControl::GetPos() const
{
    return static_cast<int>(::ui::SendMessage(m_hWnd, PBM_GETPOS, 0, 0));
}

int ProgressControl::OffsetPos(int delta)
{
    return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta), 0));
}

int ProgressControl::SetStep(int step)
{
    return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step), 0));
}

int ProgressControl::StepIt()
{
    return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0));
}

// Returns the previous colour. CLR_DEFAULT goes back to the system's highlight colour, which is
// looked up at each paint.
COLORREF ProgressControl::SetBarColor(COLORREF color)
{
    return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color)));
}

// CLR_DEFAULT goes back to the parent's brush or, without one, the system's window colour.
COLORREF ProgressControl::SetBkColor(COLORREF color)
{
    return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
}

// Keeps the position inside the range: 120 in 0 to 100 becomes 100. A reversed range pins it to
// m_low, as std::clamp is undefined when its limits are swapped. An unchanged position causes no
// repaint.
int ProgressControl::MoveTo(int position)
{
    const int previous = m_position;
    m_position = m_low <= m_high ? std::clamp(position, m_low, m_high) : m_low;
    if (m_position != previous)
        Invalidate(FALSE);
    return previous;
}

RECT ProgressControl::BarRect(const RECT& client) const
{
    // Computed in double because the difference of two far-apart int limits can overflow an int.
    // An empty or reversed range has no positive span and gives an empty bar, not a division by
    // zero.
    const double span = static_cast<double>(m_high) - m_low;
    const double fraction = span > 0 ? (static_cast<double>(m_position) - m_low) / span : 0.0;
    RECT bar = client;
    // A vertical bar grows up from the bottom. Fractions of a pixel are cut off: position 50 in 0
    // to 200 on a 90-pixel track gives 22, not 22.5.
    if (GetStyle() & PBS_VERTICAL)
        bar.top = bar.bottom - static_cast<int>(client.Height() * fraction);
    else
        bar.right = bar.left + static_cast<int>(client.Width() * fraction);
    return bar;
}

void ProgressControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    HBRUSH parentBrush = GetControlColors(m_hWnd, dc, WM_CTLCOLORSTATIC);
    const RECT client = GetClientRect();
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &client, frame);
    RECT inside = client;
    InflateRect(&inside, -1, -1);
    // The control's own background colour wins over the parent's brush, and that over the
    // system's. Only the brush created here is deleted; the parent's is not ours to free.
    HBRUSH back = m_backColor != CLR_DEFAULT ? CreateSolidBrush(m_backColor) : nullptr;
    FillRect(dc, &inside, back ? back : (parentBrush ? parentBrush : GetSysColorBrush(COLOR_WINDOW)));
    if (back)
        DeleteObject(back);
    // A one-pixel gap between the frame and the bar keeps the bar's end readable.
    RECT track = inside;
    InflateRect(&track, -1, -1);
    const RECT bar = BarRect(track);
    if (!bar.IsEmpty()) {
        HBRUSH barBrush = CreateSolidBrush(m_barColor != CLR_DEFAULT ? m_barColor : GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &bar, barBrush);
        DeleteObject(barBrush);
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT ProgressControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint covers the whole client area, frame included, so the background is reported as
        // erased without drawing, which avoids flicker. The Invalidate(FALSE) calls fit this.
        return 1;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The old range is returned packed into 16 bits a limit, so limits set with PBM_SETRANGE32
        // may come back cut; PBM_GETRANGE with a struct gives them in full.
        const LRESULT previous = MAKELPARAM(m_low, m_high);
        if (message == PBM_SETRANGE) {
            m_low = LOWORD(static_cast<uintptr_t>(lParam));
            m_high = HIWORD(static_cast<uintptr_t>(lParam));
        } else {
            // The cast through int32_t restores the sign of a negative limit that was sent as an
            // unsigned WPARAM.
            m_low = static_cast<int>(static_cast<int32_t>(wParam));
            m_high = static_cast<int>(static_cast<int32_t>(lParam));
        }
        // The old position may lie outside the new range: 80 becomes 50 when the range shrinks to
        // 0 to 50.
        m_position = m_low <= m_high ? std::clamp(m_position, m_low, m_high) : m_low;
        Invalidate(FALSE);
        return previous;
    }
    case PBM_GETRANGE: {
        // The struct is optional; without it the caller gets one limit as the result, the low one
        // for a nonzero wParam and else the high one.
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = m_low;
            range->iHigh = m_high;
        }
        return wParam ? m_low : m_high;
    }
    case PBM_SETPOS: return MoveTo(static_cast<int>(static_cast<int32_t>(wParam)));
    case PBM_DELTAPOS: return MoveTo(m_position + static_cast<int>(static_cast<int32_t>(wParam)));
    case PBM_GETPOS: return m_position;
    case PBM_SETSTEP: return std::exchange(m_step, static_cast<int>(static_cast<int32_t>(wParam)));
    case PBM_STEPIT: {
        // Past the high end the bar starts over from the low end (and the other way
        // round for a negative step).
        int next = m_position + m_step;
        // Landing exactly on the end does not wrap: in 0 to 100 with step 10, 90 goes to 100, and
        // only the next step, 110, starts again at 0. The overshoot is not carried over.
        if (next > m_high)
            next = m_low;
        else if (next < m_low)
            next = m_high;
        return MoveTo(next);
    }
    case PBM_SETBARCOLOR: {
        const COLORREF previous = std::exchange(m_barColor, static_cast<COLORREF>(lParam));
        Invalidate(FALSE);
        return static_cast<LRESULT>(previous);
    }
    case PBM_SETBKCOLOR: {
        const COLORREF previous = std::exchange(m_backColor, static_cast<COLORREF>(lParam));
        Invalidate(FALSE);
        return static_cast<LRESULT>(previous);
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
