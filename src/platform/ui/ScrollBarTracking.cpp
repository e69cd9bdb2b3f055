// A press on a window's scroll bar held until the button is released, as on the device:
// the thumb follows the pointer with SB_THUMBTRACK requests and ends with SB_THUMBPOSITION;
// an arrow box or the track repeats its request, driven by a timer, while the button is
// held over it (the track until the thumb reaches the pointer); SB_ENDSCROLL at the end.
// The window's thread serves its other messages (paint, timers, keys) meanwhile.
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"

namespace ui {
namespace detail {

namespace {

// The first repeat of a held arrow or track, then the following ones.
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatIntervalMs = 50;

bool IsMouseMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_NCMOUSEMOVE ||
           message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONUP;
}

}  // namespace

void TrackScrollBar(HWND hwnd, int bar, POINT press)
{
    const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    auto send = [&](int request, int position) {
        SendMessage(hwnd, message, MAKEWPARAM(request, position), 0);
    };
    auto along = [bar](POINT point) { return bar == SB_VERT ? point.y : point.x; };
    int position = 0;
    const int request = ScrollBarRequest(hwnd, bar, press, &position);
    if (request == SB_ENDSCROLL) {
        send(SB_ENDSCROLL, 0);
        return;
    }
    const bool thumb = request == SB_THUMBPOSITION;
    ScrollBarGeometry geometry;
    int grab = 0;  // where in the thumb the pointer took it
    if (thumb) {
        if (!GetScrollBarGeometry(hwnd, bar, &geometry)) {
            send(SB_ENDSCROLL, 0);
            return;
        }
        grab = along(press) - (geometry.trackStart + geometry.thumbOffset);
        SetScrollTrackPosition(hwnd, bar, position);
    } else {
        send(request, 0);
    }

    const HWND capturedBefore = GetCapture();
    SetCapture(hwnd);
    UINT_PTR timer = thumb ? 0 : SetTimer(HWND(), 0, kRepeatDelayMs);
    bool repeating = false;
    POINT pointer = press;
    int tracked = position;
    MSG msg;
    for (;;) {
        if (!IsWindow(hwnd) || GetCapture() != hwnd)
            break;
        // A release taken elsewhere (or never sent) ends the press as a release would.
        if (GetAsyncKeyState(VK_LBUTTON) >= 0 && !PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE))
            break;
        if (!GetMessage(&msg, HWND(), 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) {
            pointer = msg.pt;
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            pointer = msg.pt;
            if (thumb && GetScrollBarGeometry(hwnd, bar, &geometry)) {
                const int at = geometry.PositionAt(along(pointer) - grab - geometry.trackStart);
                if (at != tracked) {
                    tracked = at;
                    SetScrollTrackPosition(hwnd, bar, at);
                    send(SB_THUMBTRACK, at);
                }
            }
            continue;
        }
        if (IsMouseMessage(msg.message))
            continue;  // the held press owns the pointer
        if (msg.message == WM_TIMER && !msg.hwnd && timer != 0 && msg.wParam == timer) {
            if (!repeating) {
                KillTimer(HWND(), timer);
                timer = SetTimer(HWND(), 0, kRepeatIntervalMs);
                repeating = true;
            }
            // Only while the pointer stays on the part pressed: the track stops repeating
            // once the thumb has reached the pointer.
            int unused = 0;
            if (ScrollBarRequest(hwnd, bar, pointer, &unused) == request)
                send(request, 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (timer != 0)
        KillTimer(HWND(), timer);
    if (IsWindow(hwnd)) {
        if (thumb) {
            send(SB_THUMBPOSITION, tracked);
            EndScrollTrack(hwnd, bar);
        }
        send(SB_ENDSCROLL, 0);
    }
    if (GetCapture() == hwnd) {
        if (capturedBefore && IsWindow(capturedBefore))
            SetCapture(capturedBefore);
        else
            ReleaseCapture();
    }
}

}  // namespace detail
}  // namespace ui
