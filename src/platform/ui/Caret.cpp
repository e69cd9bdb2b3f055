// The caret: its state, the inversion that draws and undraws it, and its blink timer.
#include "platform/ui/Caret.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowInternal.h"

#include <mutex>
#include <thread>

namespace ui {
namespace {

struct CaretState {
    std::recursive_mutex mutex;
    HWND hwnd;
    RECT rect;          // client coordinates
    int hideCount = 1;  // shown while 0
    bool drawn = false; // its rectangle is inverted now
    bool blinkOn = true;
    UINT blinkTime = 500;
    UINT_PTR timer = 0;
    std::thread::id thread;  // the thread whose timer blinks it
};

CaretState& State()
{
    static CaretState state;
    return state;
}

// Inverts the caret's rectangle in its window (lock held).
void Invert(CaretState& s)
{
    HDC dc = GetDC(s.hwnd);
    if (!dc)
        return;
    BitBlt(dc, s.rect.left, s.rect.top, s.rect.Width(), s.rect.Height(), nullptr, 0, 0, DSTINVERT);
    ReleaseDC(s.hwnd, dc);
    s.drawn = !s.drawn;
}

void Undraw(CaretState& s)
{
    if (s.drawn)
        Invert(s);
}

void Redraw(CaretState& s)
{
    if (s.hwnd && s.hideCount == 0 && s.blinkOn && !s.drawn && IsWindowVisible(s.hwnd))
        Invert(s);
}

void Blink(HWND, UINT, UINT_PTR, DWORD);

// The caret just moved or came back stays on for a whole blink before it goes off, as the
// device's caret does: restarted, the timer cannot take it away a moment after it was
// drawn, which left a key whose only mark is the caret (Enter at the end of a text, a
// tap that moves it) showing nothing until the next blink, up to half a second later.
void RestartBlink(CaretState& s)
{
    if (!s.timer || s.thread != std::this_thread::get_id())
        return;
    if (const UINT_PTR timer = SetTimer(HWND(), s.timer, s.blinkTime, Blink))
        s.timer = timer;
}

void Blink(HWND, UINT, UINT_PTR, DWORD)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (!s.hwnd || !IsWindow(s.hwnd))
        return;
    s.blinkOn = !s.blinkOn;
    if (s.blinkOn)
        Redraw(s);
    else
        Undraw(s);
}

}  // namespace

namespace detail {

void CaretBeforePaint(HWND hwnd)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (s.hwnd == hwnd)
        Undraw(s);
}

void CaretAfterPaint(HWND hwnd)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (s.hwnd == hwnd)
        Redraw(s);
}

}  // namespace detail

BOOL CreateCaret(HWND hwnd, int width, int height)
{
    if (!IsWindow(hwnd))
        return FALSE;
    DestroyCaret();
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    s.hwnd = hwnd;
    s.rect = RECT{0, 0, width > 0 ? width : 1, height > 0 ? height : 1};
    s.hideCount = 1;
    s.drawn = false;
    s.blinkOn = true;
    s.timer = SetTimer(HWND(), 0, s.blinkTime, Blink);
    s.thread = std::this_thread::get_id();
    return TRUE;
}

BOOL DestroyCaret()
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (!s.hwnd)
        return FALSE;
    if (IsWindow(s.hwnd))
        Undraw(s);
    if (s.timer)
        KillTimer(HWND(), s.timer);
    s.timer = 0;
    s.hwnd = HWND();
    s.drawn = false;
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (!s.hwnd)
        return FALSE;
    Undraw(s);
    OffsetRect(&s.rect, x - s.rect.left, y - s.rect.top);
    s.blinkOn = true;
    RestartBlink(s);
    Redraw(s);
    return TRUE;
}

BOOL GetCaretPos(POINT* point)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (!s.hwnd || !point)
        return FALSE;
    *point = POINT{s.rect.left, s.rect.top};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (!s.hwnd || (hwnd && hwnd != s.hwnd) || s.hideCount == 0)
        return FALSE;
    if (--s.hideCount == 0) {
        s.blinkOn = true;
        RestartBlink(s);
        Redraw(s);
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    if (!s.hwnd || (hwnd && hwnd != s.hwnd))
        return FALSE;
    ++s.hideCount;
    Undraw(s);
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    return s.blinkTime;
}

BOOL SetCaretBlinkTime(UINT milliseconds)
{
    CaretState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    s.blinkTime = milliseconds ? milliseconds : 500;
    if (s.timer)
        s.timer = SetTimer(HWND(), s.timer, s.blinkTime, Blink);
    return TRUE;
}

}  // namespace ui
