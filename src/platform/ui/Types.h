// The basic types of the window layer: handles, rectangles, points, colours and the
// message record, in the shapes the pages and controls expect of the handheld's system.
// Handles of windows are an index plus a generation, so a handle of a destroyed window
// never names a later window by accident (see IsWindow in Window.h).
#pragma once

#include <cstdint>
#include <memory>

namespace ui {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using COLORREF = uint32_t;   // 0x00BBGGRR
using ThreadId = uint32_t;   // a thread's number, as platform::GetCurrentThreadId gives it

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr COLORREF RGB(int red, int green, int blue)
{
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// Colours the controls take in place of a colour: none (draw nothing) and the default.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int low, int high)
{
    return static_cast<WPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
// Signed coordinates packed in a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

struct POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Right and bottom are exclusive, as everywhere in this layer.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

// Window positions and sizes stay within one signed 16-bit range, as the handheld's
// drawing does: wider values are pinned to it where a window takes them, so the sums of
// a few coordinates never overflow and a window is never larger than can be drawn.
// differs: window-coordinates-pinned
constexpr int kMaxCoordinate = 32767;

constexpr int ClampCoordinate(int64_t value)
{
    return value < -kMaxCoordinate ? -kMaxCoordinate : value > kMaxCoordinate ? kMaxCoordinate : static_cast<int>(value);
}

// A scaled value pinned likewise before it becomes an integer (not a number gives 0).
constexpr int ClampCoordinate(double value)
{
    if (!(value == value))
        return 0;
    return value < -kMaxCoordinate ? -kMaxCoordinate : value > kMaxCoordinate ? kMaxCoordinate : static_cast<int>(value);
}

// The rectangle of a position and a size, each pinned (a negative size is empty).
constexpr RECT ClampedRect(int64_t left, int64_t top, int64_t width, int64_t height)
{
    const int x = ClampCoordinate(left);
    const int y = ClampCoordinate(top);
    return RECT{x, y, x + ClampCoordinate(width < 0 ? 0 : width), y + ClampCoordinate(height < 0 ? 0 : height)};
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT p);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);

// Cuts the line (x1, y1)-(x2, y2) to the box [left, right] x [top, bottom], edges
// included (Liang-Barsky, in doubles so that far points cannot overflow); false when no
// part of it lies inside. The caller rounds the cut end points as its drawing needs.
bool ClipLineToBox(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                   double bottom);

// A window handle: slot index and generation. The null handle is 0.
class HWND {
public:
    constexpr HWND() = default;
    constexpr HWND(std::nullptr_t) {}
    static constexpr HWND FromValue(uint64_t value) { HWND h; h.m_value = value; return h; }
    static constexpr HWND FromParam(uintptr_t value) { return FromValue(value); }
    constexpr uint64_t Value() const { return m_value; }
    constexpr explicit operator bool() const { return m_value != 0; }
    constexpr bool operator!() const { return m_value == 0; }
    constexpr operator WPARAM() const { return static_cast<WPARAM>(m_value); }
    friend constexpr bool operator==(HWND a, HWND b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(HWND a, std::nullptr_t) { return a.m_value == 0; }
    friend constexpr bool operator<(HWND a, HWND b) { return a.m_value < b.m_value; }

private:
    uint64_t m_value = 0;
};

// Positions in the z-order given to SetWindowPos in place of a window.
inline constexpr HWND HWND_TOP = HWND();
inline constexpr HWND HWND_BOTTOM = HWND::FromValue(1);
inline constexpr HWND HWND_TOPMOST = HWND::FromValue(~uint64_t(0));
inline constexpr HWND HWND_NOTOPMOST = HWND::FromValue(~uint64_t(1));
// The message filter of GetMessage/PeekMessage that takes only thread messages.
inline constexpr HWND HWND_THREAD_ONLY = HWND::FromValue(~uint64_t(2));

// One message as the queue hands it out. A posted message may carry a payload the
// sender made for it (a text, a record): it lives as long as any copy of the message
// and is freed with the last one, also when the message is dropped because its window
// died. Handlers reach it through wParam/lParam (the sender put the raw pointer there)
// and copy or move what they keep.
struct MSG {
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
    std::shared_ptr<void> payload;
    // When it joined a queue, among all messages and input of the process (rising; 0:
    // made by the reader, not queued), so a pump can leave what came after it began.
    uint64_t sequence = 0;
};

}  // namespace ui
