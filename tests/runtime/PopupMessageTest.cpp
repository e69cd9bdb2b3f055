// The popup message window: it shows its texts from a thread of its own, sizes and
// places itself, updates in place, and closes on request, on empty texts and from a
// timer of the clock.
#include "runtime/PopupMessage.h"

#include "WindowDisplay.h"

#include "platform/Clock.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"

namespace {

constexpr ui::RECT kPageRect{0, 0, 240, 320};
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kGreen = ui::RGB(0, 255, 0);

PopupMessageWindow::TextBlock Block(const char16_t* text, ui::COLORREF color = kRed, int alignment = 1)
{
    PopupMessageWindow::TextBlock block;
    block.text = text;
    block.fontName = u"Tahoma";
    block.fontSize = 12;
    block.fontStyle = 0;
    block.alignmentCode = alignment;
    block.color = color;
    return block;
}

class PopupMessageTest : public runtime_test::WindowLayerTest {
protected:
    // Waits (serving sends) until the popup has laid itself out and painted.
    bool WaitUntilLaidOut()
    {
        return ui::WaitServingSent(
            [&] {
                return popup.IsRunning() && ui::IsWindowVisible(popup) && !popup.FirstTextRect().IsEmpty() &&
                       popup.GetWindowRect().Width() > 1;
            },
            5000);
    }
    int Show(int x, int y, int width, int height, const CString& background,
             const PopupMessageWindow::TextBlock& first, const PopupMessageWindow::TextBlock& second = {})
    {
        return popup.Show(kPageRect, x, y, width, height, background, first, second, false, true, {});
    }

    PopupMessageWindow popup;
};

TEST_F(PopupMessageTest, BothTextsEmptyWhileHiddenStartsNothing)
{
    EXPECT_EQ(Show(10, 10, -1, -1, u"", Block(u""), Block(u"")), 0);
    EXPECT_FALSE(popup.IsRunning());
    EXPECT_EQ(popup.GetSafeHwnd(), ui::HWND());
}

TEST_F(PopupMessageTest, ShowsItsTextOnItsOwnThreadAndClosesOnRequest)
{
    ASSERT_EQ(Show(20, 30, -1, -1, u"000255000", Block(u"Please wait")), 1);
    ASSERT_TRUE(WaitUntilLaidOut());
    const ui::HWND window = popup.GetSafeHwnd();
    EXPECT_NE(ui::GetWindowThreadId(window), platform::GetCurrentThreadId());

    // The background fill and red text inside the text rectangle.
    const ui::RECT placed = popup.GetWindowRect();
    const ui::RECT text = popup.FirstTextRect();
    ui::PumpMessages();
    ui::SaveScreenshot(runtime_test::TestOutputPath("popup-message.png"));
    EXPECT_EQ(ui::GetScreenPixel(placed.left + 1, placed.top + 1), kGreen);
    int redPixels = 0;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x)
            redPixels += ui::GetScreenPixel(placed.left + x, placed.top + y) == kRed;
    EXPECT_GT(redPixels, 10);

    popup.Close();
    EXPECT_FALSE(popup.IsRunning());
    EXPECT_TRUE(popup.IsFinished());
    EXPECT_FALSE(ui::IsWindow(window));
}

TEST_F(PopupMessageTest, PlacesAndSizesItself)
{
    const int screenWidth = ui::GetSystemMetrics(ui::SM_CXSCREEN);
    const int screenHeight = ui::GetSystemMetrics(ui::SM_CYSCREEN);
    const int menuHeight = ui::GetSystemMetrics(ui::SM_CYMENU);
    struct Case {
        int x, y, width, height;
        int left, top;  // -2: from the text's size (checked below)
    };
    const Case cases[] = {
        {-1, 40, 100, 30, (screenWidth - 100) / 2, 40},
        {10, -1, 100, 30, 10, (screenHeight - 30 - menuHeight) / 2},
        {-1, -1, 500, 400, 0, 0},
        {20, 30, -1, -1, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        ASSERT_EQ(Show(c.x, c.y, c.width, c.height, u"", Block(u"Saving")), 1);
        ASSERT_TRUE(WaitUntilLaidOut());
        const ui::RECT placed = popup.GetWindowRect();
        const ui::RECT text = popup.FirstTextRect();
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        if (c.width >= 0) {
            EXPECT_EQ(placed.Width(), c.width);
            EXPECT_EQ(placed.Height(), c.height);
            EXPECT_EQ(text.right, 5 + c.width - 15);
        } else {
            // One line of automatic size: as wide as the text plus 15, as high plus 20.
            EXPECT_EQ(text.left, 5);
            EXPECT_EQ(text.top, 5);
            EXPECT_EQ(placed.Width(), text.Width() + 15);
            EXPECT_EQ(placed.Height(), text.Height() + 20);
        }
        popup.Close();
    }
}

TEST_F(PopupMessageTest, ASecondShowUpdatesInPlaceAndEmptyTextsClose)
{
    ASSERT_EQ(Show(0, 0, -1, -1, u"", Block(u"One")), 1);
    ASSERT_TRUE(WaitUntilLaidOut());
    const ui::HWND window = popup.GetSafeHwnd();
    const int firstWidth = popup.GetWindowRect().Width();

    ASSERT_EQ(Show(0, 0, -1, -1, u"", Block(u"A much longer line"), Block(u"and a second block")), 1);
    ASSERT_TRUE(ui::WaitServingSent([&] { return popup.GetWindowRect().Width() > firstWidth; }, 5000));
    EXPECT_EQ(popup.GetSafeHwnd(), window);  // the same window: no second thread
    const ui::RECT first = popup.FirstTextRect();
    const ui::RECT second = popup.SecondTextRect();
    EXPECT_EQ(first.right, second.right);     // the narrower block takes the wider's edge
    EXPECT_EQ(second.top, first.bottom);      // the second block follows the first
    EXPECT_EQ(popup.GetWindowRect().Height(), first.Height() + 10 + second.Height() + 10);

    EXPECT_EQ(Show(0, 0, -1, -1, u"", Block(u""), Block(u"")), 0);
    EXPECT_FALSE(popup.IsRunning());
    EXPECT_FALSE(ui::IsWindow(window));

    // And it comes up again afterwards on a new thread.
    ASSERT_EQ(Show(0, 0, -1, -1, u"", Block(u"Again")), 1);
    ASSERT_TRUE(WaitUntilLaidOut());
    popup.Close();
}

// Caught a fault: with a clock whose sleeps return at once, a Close right after Show
// came before the popup's window existed, so the end request was lost and Close waited
// for ever on a loop that never ended.
TEST_F(PopupMessageTest, ACloseRightAfterShowEndsThePopup)
{
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Show(0, 0, -1, -1, u"", Block(u"Quick")), 1);
        popup.Close();
        EXPECT_TRUE(popup.IsFinished());
        EXPECT_FALSE(popup.IsRunning());
        EXPECT_FALSE(ui::IsWindow(popup.GetSafeHwnd()));
    }
}

TEST_F(PopupMessageTest, ATimerOfTheClockClosesIt)
{
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    ASSERT_EQ(Show(0, 0, -1, -1, u"", Block(u"Timed")), 1);
    ASSERT_TRUE(WaitUntilLaidOut());

    static PopupMessageWindow* s_popup = nullptr;
    s_popup = &popup;
    const ui::UINT_PTR timer = ui::SetTimer(ui::HWND(), 0, 3000, [](ui::HWND, ui::UINT, ui::UINT_PTR, ui::DWORD) { s_popup->Close(); });
    ASSERT_NE(timer, 0u);
    ui::PumpMessages();
    EXPECT_TRUE(popup.IsRunning());  // not due yet
    clock.Advance(3000);
    // The timer's message is handed out by the queue: pump it while waiting.
    ASSERT_TRUE(ui::WaitServingSent(
        [&] {
            ui::PumpMessages();
            return popup.IsFinished();
        },
        5000));
    ui::KillTimer(ui::HWND(), timer);
    EXPECT_FALSE(popup.IsRunning());
    s_popup = nullptr;
}

TEST_F(PopupMessageTest, WithoutKeepTaskBarTheTaskBarIsHiddenAndDisabled)
{
    ui::Window taskBar;
    ASSERT_TRUE(taskBar.Create(u"HHTaskBar", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 294, 240, 320}, ui::HWND(), 0));
    ASSERT_EQ(popup.Show(kPageRect, 0, 0, -1, -1, u"", Block(u"Busy"), {}, false, false, {}), 1);
    ASSERT_TRUE(WaitUntilLaidOut());
    EXPECT_FALSE(taskBar.IsWindowVisible());
    EXPECT_FALSE(taskBar.IsWindowEnabled());
    popup.Close();
}

}  // namespace
