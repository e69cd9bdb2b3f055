// The project-styled popup menu run by keys typed ahead and by taps injected while its
// loop runs: the result counts only entries with text, separators are stepped over and
// cannot be chosen, Escape and a tap outside dismiss it, and it stays on the screen; a key
// typed while it waits is answered at its next pass, after a whole pass's sleep.
#include "controls/PopupMenuWindow.h"
#include "platform/Clock.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ui;

// A page window whose timer runs a test's step while the popup's loop serves the page.
class StepPage : public Window {
public:
    std::function<void()> step;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && wParam == 7) {
            KillTimer(m_hWnd, 7);
            if (step)
                step();
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

const std::vector<CString> kMenu = {u"One", u"", u"Three"};

TEST(PopupMenuWindow, KeysStepOverSeparatorsAndTheResultCountsTexts)
{
    struct Case {
        std::vector<UINT> keys;
        int result;
    };
    const Case cases[] = {
        {{VK_DOWN, VK_DOWN, VK_RETURN}, 1},  // One, then over the separator to Three
        {{VK_DOWN, VK_RETURN}, 0},
        {{VK_DOWN, VK_DOWN, VK_UP, VK_RETURN}, 0},
        {{VK_DOWN, VK_ESCAPE}, -1},
    };
    for (const Case& c : cases) {
        for (UINT key : c.keys)
            PressKey(key);
        CMyPopupWnd popup;
        int result = -2;
        EXPECT_EQ(popup.Show(&result, kMenu, HWND(), 20, 20, CMyPopupWnd::Look{}), 1);
        EXPECT_EQ(result, c.result);
        PumpMessages();
    }
    CMyPopupWnd popup;
    int result = -2;
    EXPECT_EQ(popup.Show(&result, {}, HWND(), 0, 0, CMyPopupWnd::Look{}), 1);
    EXPECT_EQ(result, -1);
}

// The loop looks at its messages once a pass and sleeps the whole pass (100 ms) in
// between: on a clock of the test's own, a key typed while the page is served is answered
// at the next pass, a whole pass later, neither sooner (a pass cut short) nor later (a
// pass skipped).
TEST(PopupMenuWindow, AKeyTypedWhileItWaitsIsAnsweredAtTheNextPass)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    StepPage page;
    ASSERT_TRUE(page.CreateEx(0, u"", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, HWND(), 0));
    for (const UINT key : {VK_ESCAPE, VK_DOWN}) {
        int64_t typedAt = -1;
        page.step = [&] {
            typedAt = clock.MonotonicMs();
            PressKey(key);
            if (key == VK_DOWN)
                PressKey(VK_RETURN);
        };
        SetTimer(page.GetSafeHwnd(), 7, 1);
        CMyPopupWnd popup;
        int result = -2;
        EXPECT_EQ(popup.Show(&result, kMenu, page.GetSafeHwnd(), 20, 20, CMyPopupWnd::Look{}), 1);
        EXPECT_EQ(result, key == VK_ESCAPE ? -1 : 0);
        ASSERT_GE(typedAt, 0) << "the page was not served";
        EXPECT_EQ(clock.MonotonicMs() - typedAt, 100) << "the popup did not answer at its next pass";
    }
}

TEST(PopupMenuWindow, TapsChooseOrDismissAndThePopupStaysOnTheScreen)
{
    StepPage page;
    ASSERT_TRUE(page.CreateEx(0, u"", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, HWND(), 0));
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    for (const bool outside : {false, true}) {
        CMyPopupWnd popup;
        RECT shown{};
        page.step = [&] {
            shown = popup.GetWindowRect();
            RECT item;
            popup.List().GetItemRect(2, &item);
            POINT point{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
            ClientToScreen(popup.List().GetSafeHwnd(), &point);
            if (outside)
                point = POINT{2, 2};
            TapAt(point);
        };
        SetTimer(page.GetSafeHwnd(), 7, 1);
        int result = -2;
        CMyPopupWnd::Look look;
        look.backColor = u"-1";
        look.selectionBackColor = u"000000200";
        // Asked for at the bottom right corner: opens up and to the left.
        EXPECT_EQ(popup.Show(&result, kMenu, page.GetSafeHwnd(), cx - 5, cy - 5, look), 1);
        EXPECT_EQ(result, outside ? -1 : 1);
        EXPECT_LE(shown.right, cx);
        EXPECT_LE(shown.bottom, cy);
        EXPECT_GE(shown.Width(), 80);  // fitted to the texts, at least 80 pixels
    }
}

}  // namespace
