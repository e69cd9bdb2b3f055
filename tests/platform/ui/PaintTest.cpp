// Painting: children clipped from their parent's paint, WM_CTLCOLOR asked of the parent
// before a control paints, UpdateWindow from another thread, the count of a window's
// paints, ScrollWindowEx with the children, scroll-bar ranges and positions. Checked on
// the composed screen's pixels.
#include "UiTestSupport.h"

#include "platform/Clock.h"
#include "platform/ui/Caret.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/PaintCount.h"
#include "platform/ui/Static.h"
#include "platform/ui/WindowInternal.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace ui_test;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A window that fills its client with one colour on each paint and counts the paints.
class SolidWindow : public ProbeWindow {
public:
    explicit SolidWindow(COLORREF color) : m_color(color)
    {
        handler = [this](UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m != WM_PAINT)
                return false;
            ++paints;
            paintThread = GetCurrentThreadId();
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            HBRUSH brush = CreateSolidBrush(m_color);
            RECT client = GetClientRect();
            FillRect(dc, &client, brush);
            EndPaint(m_hWnd, &ps);
            DeleteObject(brush);
            return true;
        };
    }
    void SetColor(COLORREF color) { m_color = color; }
    std::atomic<int> paints{0};
    std::atomic<ThreadId> paintThread{0};

private:
    COLORREF m_color;
};

TEST(Paint, ChildrenAreClippedFromTheirParentsPaint)
{
    SolidWindow parent(kRed);
    ASSERT_TRUE(parent.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
    SolidWindow child(kBlue);
    ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 20, 20), parent, 1));
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(5, 5), kRed);
    EXPECT_EQ(GetScreenPixel(15, 15), kBlue);
    // The parent paints again in green; the child's pixels stay.
    parent.SetColor(kGreen);
    parent.Invalidate();
    const int childPaints = child.paints;
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(5, 5), kGreen);
    EXPECT_EQ(GetScreenPixel(15, 15), kBlue);
    EXPECT_EQ(child.paints, childPaints);
    // Hiding the child uncovers the parent's area beneath it.
    child.ShowWindow(SW_HIDE);
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(15, 15), kGreen);
}

TEST(Paint, ControlAsksItsParentForColoursBeforePainting)
{
    ProbeWindow parent;
    ASSERT_TRUE(parent.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
    StaticControl label;
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    HWND askedFor;
    bool askedWithDc = false;
    parent.handler = [&](UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m != WM_CTLCOLORSTATIC)
            return false;
        askedFor = HWND::FromParam(static_cast<uintptr_t>(l));
        askedWithDc = w != 0;
        SetTextColor(reinterpret_cast<HDC>(w), kRed);
        *r = reinterpret_cast<LRESULT>(yellow);
        return true;
    };
    ASSERT_TRUE(label.Create(u"", WS_VISIBLE, Rect(10, 10, 40, 20), parent, 5));
    PumpMessages();
    EXPECT_EQ(askedFor, label.GetSafeHwnd());
    EXPECT_TRUE(askedWithDc);
    EXPECT_EQ(GetScreenPixel(12, 12), RGB(255, 255, 0));
    label.DestroyWindow();
    DeleteObject(yellow);
}

TEST(Paint, UpdateWindowFromAnotherThreadLeavesThePaintToTheOwner)
{
    SolidWindow window(kBlue);
    ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    PumpMessages();
    const int before = window.paints;
    const HWND target = window.GetSafeHwnd();
    std::thread blink([target] {
        InvalidateRect(target, nullptr, TRUE);
        UpdateWindow(target);
    });
    blink.join();
    EXPECT_EQ(window.paints, before);  // nothing painted on the blinking thread
    PumpMessages();
    EXPECT_EQ(window.paints, before + 1);
    EXPECT_EQ(window.paintThread.load(), GetCurrentThreadId());
    // On the owner's thread UpdateWindow paints at once.
    window.Invalidate();
    window.UpdateWindow();
    EXPECT_EQ(window.paints, before + 2);
}

// Invalidations gather into one paint; a window with nothing invalid is not painted.
TEST(Paint, PaintsOfCountsTheWindowsPaints)
{
    SolidWindow window(kBlue);
    ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    PumpMessages();
    const HWND target = window.GetSafeHwnd();
    const uint64_t before = PaintsOf(target);
    EXPECT_EQ(before, static_cast<uint64_t>(window.paints.load()));
    for (int top = 0; top < 40; top += 10) {
        const RECT band = Rect(0, top, 50, 5);
        InvalidateRect(target, &band, FALSE);
    }
    PumpMessages();
    EXPECT_EQ(PaintsOf(target), before + 1);
    window.UpdateWindow();
    EXPECT_EQ(PaintsOf(target), before + 1);
    window.DestroyWindow();
    EXPECT_EQ(PaintsOf(target), 0u);
    EXPECT_EQ(PaintsOf(HWND()), 0u);
}

TEST(Paint, ScrollWindowExMovesContentsAndChildren)
{
    SolidWindow page(kRed);
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
    SolidWindow control(kBlue);
    ASSERT_TRUE(control.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 50, 20, 20), page, 1));
    PumpMessages();
    page.SetColor(kGreen);  // only what is uncovered is painted again
    const int controlPaints = control.paints;
    RECT update;
    ScrollWindowEx(page, 0, -20, nullptr, nullptr, &update, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    EXPECT_EQ(update, (RECT{0, 80, 100, 100}));
    RECT rect;
    GetWindowRect(control, &rect);
    EXPECT_EQ(rect.top, 30);
    EXPECT_FALSE(control.Messages(WM_MOVE).empty());
    PumpMessages();
    EXPECT_EQ(control.paints, controlPaints);  // its pixels moved with it
    EXPECT_EQ(GetScreenPixel(15, 35), kBlue);
    EXPECT_EQ(GetScreenPixel(15, 65), kRed);   // the parent's old pixels, moved up
    EXPECT_EQ(GetScreenPixel(15, 90), kGreen); // the uncovered strip, painted anew
}

TEST(Paint, ScrollBarPositionStaysInItsRange)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, Rect(0, 0, 100, 100), HWND(), 0));
    SetScrollRange(page, SB_VERT, 0, 100, TRUE);
    EXPECT_EQ(SetScrollPos(page, SB_VERT, 80, TRUE), 0);
    EXPECT_EQ(GetScrollPos(page, SB_VERT), 80);
    SetScrollPos(page, SB_VERT, 500, TRUE);
    EXPECT_EQ(GetScrollPos(page, SB_VERT), 100);
    SCROLLINFO info;
    info.fMask = SIF_PAGE;
    info.nPage = 21;
    SetScrollInfo(page, SB_VERT, &info, TRUE);
    EXPECT_EQ(GetScrollPos(page, SB_VERT), 80);  // max - page + 1
    // The thumb position travels in 16 bits of wParam.
    const WPARAM wParam = MAKEWPARAM(SB_THUMBTRACK, 40000);
    EXPECT_EQ(HIWORD(wParam), 40000);
    ShowScrollBar(page, SB_VERT, FALSE);
    EXPECT_EQ(page.GetClientRect().right, 100);
    PumpMessages();
}

TEST(Paint, TapsOnTheFrameScrollAndClose)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"Page", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_VSCROLL,
                            Rect(0, 0, 240, 300), HWND(), 0));
    SetScrollRange(page, SB_VERT, 0, 100, TRUE);
    SCROLLINFO info;
    info.fMask = SIF_PAGE;
    info.nPage = 20;
    SetScrollInfo(page, SB_VERT, &info, TRUE);
    PumpMessages();
    RECT client = page.GetClientRect();
    POINT topLeft{0, 0};
    ClientToScreen(page, &topLeft);
    const int barX = topLeft.x + client.right + 3;
    struct Case {
        int y;  // screen row on the bar
        int request;
    };
    const Case cases[] = {
        {topLeft.y + 3, SB_LINEUP},
        {topLeft.y + client.bottom - 3, SB_LINEDOWN},
        {topLeft.y + client.bottom - 40, SB_PAGEDOWN},  // below the thumb at the top
        {topLeft.y + 20, SB_THUMBPOSITION},
    };
    for (const Case& c : cases) {
        page.Clear();
        TapAt(POINT{barX, c.y});
        PumpMessages();
        const auto scrolls = page.Messages(WM_VSCROLL);
        ASSERT_EQ(scrolls.size(), 2u) << c.y;
        EXPECT_EQ(LOWORD(scrolls[0].wParam), c.request) << c.y;
        EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);
        EXPECT_TRUE(page.Messages(WM_LBUTTONUP).empty());  // no click on the page itself
    }
    // The close box of the caption asks the window to close.
    page.handler = [](UINT m, WPARAM, LPARAM, LRESULT*) { return m == WM_CLOSE; };
    page.Clear();
    TapAt(POINT{topLeft.x + client.right + 5, 5});
    PumpMessages();
    EXPECT_EQ(page.Messages(WM_CLOSE).size(), 1u);
}

// A press held on a window's bar: the thumb dragged sends SB_THUMBTRACK each time it
// moves and SB_THUMBPOSITION where it is let go; an arrow held repeats its request, driven
// by the thread's timers, until the release, while a tap on it sends one. The fault: one
// request per press, so a dragged thumb and a held arrow did nothing more.
std::function<void()> g_whileHeld;
void WhileHeld(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_whileHeld)
        g_whileHeld();
}

TEST(Paint, PressesHeldOnTheBarDragTheThumbAndRepeat)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"Page", WS_POPUP | WS_VISIBLE | WS_VSCROLL, Rect(0, 0, 240, 300), HWND(), 0));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 999;
    info.nPage = 100;
    info.nPos = 0;
    SetScrollInfo(page, SB_VERT, &info, TRUE);
    // The window moves as a page does for each request.
    page.handler = [&page](UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message != WM_VSCROLL)
            return false;
        int position = GetScrollPos(page, SB_VERT);
        switch (LOWORD(wParam)) {
        case SB_LINEDOWN: ++position; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: position = HIWORD(wParam); break;
        default: break;
        }
        SetScrollPos(page, SB_VERT, position, TRUE);
        return true;
    };
    PumpMessages();
    detail::ScrollBarGeometry bar;
    ASSERT_TRUE(detail::GetScrollBarGeometry(page, SB_VERT, &bar));
    RECT client = page.GetClientRect();
    POINT corner{client.right, 0};
    ClientToScreen(page, &corner);
    const int x = corner.x + GetSystemMetrics(SM_CXVSCROLL) / 2;
    auto requests = [&page] {
        std::vector<std::pair<int, int>> seen;
        for (const Received& r : page.Messages(WM_VSCROLL))
            seen.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
        return seen;
    };

    // The thumb taken at its middle, moved by 30 and 60 pixels, let go: the press and the
    // moves all wait in the queue before the window reads them.
    const int thumb = bar.trackStart + bar.thumbOffset + bar.thumbLength / 2;
    const int first = bar.PositionAt(bar.thumbOffset + 30);
    const int second = bar.PositionAt(bar.thumbOffset + 60);
    ASSERT_LT(0, first);
    ASSERT_LT(first, second);
    page.Clear();
    InjectMouse(WM_LBUTTONDOWN, POINT{x, thumb}, MK_LBUTTON);
    InjectMouse(WM_MOUSEMOVE, POINT{x, thumb + 30}, MK_LBUTTON);
    InjectMouse(WM_MOUSEMOVE, POINT{x, thumb + 60}, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, POINT{x, thumb + 60}, 0);
    PumpMessages();
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{
                              {SB_THUMBTRACK, first}, {SB_THUMBTRACK, second}, {SB_THUMBPOSITION, second}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(page, SB_VERT), second);
    EXPECT_EQ(GetCapture(), HWND()) << "the press let the pointer go";

    // A tap on the down arrow: one line.
    const POINT arrow{x, bar.trackStart + bar.track + 3};
    page.Clear();
    TapAt(arrow);
    PumpMessages();
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));

    // The arrow held: line after line until the stylus is lifted, here after the fifth.
    page.Clear();
    const int from = GetScrollPos(page, SB_VERT);
    g_whileHeld = [&] {
        if (page.Messages(WM_VSCROLL).size() >= 5 && GetCapture() == page.GetSafeHwnd()) {
            g_whileHeld = nullptr;
            InjectMouse(WM_LBUTTONUP, arrow, 0);
        }
    };
    const UINT_PTR timer = SetTimer(HWND(), 0, 10, WhileHeld);
    InjectMouse(WM_LBUTTONDOWN, arrow, MK_LBUTTON);
    // The press is read here; its own loop runs until the release.
    for (int round = 0; round < 1000 && (g_whileHeld || GetCapture() != HWND()); ++round)
        PumpMessages();
    ASSERT_FALSE(g_whileHeld) << "the held arrow did not repeat";
    KillTimer(HWND(), timer);
    const auto held = requests();
    ASSERT_GE(held.size(), 6u);
    for (size_t i = 0; i + 1 < held.size(); ++i)
        EXPECT_EQ(held[i].first, SB_LINEDOWN) << i;
    EXPECT_EQ(held.back().first, SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(page, SB_VERT), from + static_cast<int>(held.size()) - 1);
}

TEST(Paint, CaretBlinksAndSurvivesPaints)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    SolidWindow input(RGB(255, 255, 255));
    ASSERT_TRUE(input.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 60, 20), HWND(), 0));
    PumpMessages();
    ASSERT_TRUE(CreateCaret(input, 1, 12));
    SetCaretPos(10, 4);
    EXPECT_EQ(GetScreenPixel(10, 5), RGB(255, 255, 255));  // hidden until shown
    ShowCaret(input);
    EXPECT_EQ(GetScreenPixel(10, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetScreenPixel(11, 5), RGB(255, 255, 255));
    // A paint of the window does not leave it inverted twice or lose it.
    input.Invalidate();
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(10, 5), RGB(0, 0, 0));
    clock.Advance(GetCaretBlinkTime());
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(10, 5), RGB(255, 255, 255));  // blinked off
    clock.Advance(GetCaretBlinkTime());
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(10, 5), RGB(0, 0, 0));
    // Moved half a blink later, it stays on for a whole blink from there: the blink
    // starts again, so a key whose only mark is the caret shows at once and stays (the
    // old timer took it away a moment after the move, and the move showed nothing).
    clock.Advance(GetCaretBlinkTime() / 2);
    PumpMessages();
    SetCaretPos(20, 4);
    EXPECT_EQ(GetScreenPixel(10, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetScreenPixel(20, 5), RGB(0, 0, 0));
    clock.Advance(GetCaretBlinkTime() / 2 + 10);
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(20, 5), RGB(0, 0, 0)) << "on past the moment the old blink was due";
    clock.Advance(GetCaretBlinkTime() / 2);
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(20, 5), RGB(255, 255, 255)) << "off a whole blink after the move";
    clock.Advance(GetCaretBlinkTime());
    PumpMessages();
    EXPECT_EQ(GetScreenPixel(20, 5), RGB(0, 0, 0));
    HideCaret(input);
    EXPECT_EQ(GetScreenPixel(20, 5), RGB(255, 255, 255));
    POINT at;
    GetCaretPos(&at);
    EXPECT_EQ(at, (POINT{20, 4}));
    EXPECT_TRUE(DestroyCaret());
    EXPECT_FALSE(DestroyCaret());
}

TEST(Paint, EraseComesBeforePaintAndBeginPaintValidates)
{
    ProbeWindow window;
    std::vector<UINT> order;
    window.handler = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_ERASEBKGND || m == WM_PAINT)
            order.push_back(m);
        return false;
    };
    ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 30, 30), HWND(), 0));
    PumpMessages();
    EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));  // erase is sent from within BeginPaint
    RECT update;
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    order.clear();
    RECT part{5, 5, 10, 10};
    InvalidateRect(window, &part, FALSE);
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_EQ(update, part);
    PumpMessages();
    EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT}));
}

}  // namespace
