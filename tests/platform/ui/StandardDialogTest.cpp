// Message boxes and popup menus: scripted answers, default buttons of the types the
// runtime uses (36, 292), Escape rules, the owner disabled meanwhile, boxes on worker
// threads, and menus driven by taps and keys.
#include "UiTestSupport.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PopupMenu.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace ui_test;

// Waits (briefly, on the real clock) until a top-level window with this title shows.
HWND WaitForWindow(const CString& title)
{
    for (int i = 0; i < 500; ++i) {
        HWND hwnd = FindWindow(nullptr, &title);
        if (hwnd && IsWindowVisible(hwnd))
            return hwnd;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return HWND();
}

HWND WaitForMenu()
{
    for (int i = 0; i < 500; ++i) {
        HWND hwnd = FindWindow(u"#32768");
        if (hwnd && IsWindowVisible(hwnd) && GetCapture() == hwnd)
            return hwnd;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return HWND();
}

POINT CentreOf(HWND hwnd)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class StandardDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageBoxScript();
        ClearMenuScript();
    }
    void TearDown() override
    {
        ClearMessageBoxScript();
        ClearMenuScript();
    }
};

TEST_F(StandardDialogs, ScriptedAnswersAndDefaultButtons)
{
    struct Case {
        UINT type;
        int queued;
        int expected;
    };
    const Case cases[] = {
        {36, IDNO, IDNO},               // Yes/No with the question icon
        {36, 0, IDYES},                 // the default button is the first
        {292, 0, IDNO},                 // MB_DEFBUTTON2 makes No the default
        {MB_OK | MB_ICONHAND, 0, IDOK},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL},
    };
    for (const Case& c : cases)
        QueueMessageBoxAnswer(c.queued);
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox(HWND(), u"Delete the record?", u"Orders", c.type), c.expected) << c.type;
    const auto log = TakeMessageBoxLog();
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[0].text, CString(u"Delete the record?"));
    EXPECT_EQ(log[0].caption, CString(u"Orders"));
    EXPECT_EQ(log[2].type, 292u);
    EXPECT_EQ(log[2].answer, IDNO);
    EXPECT_TRUE(TakeMessageBoxLog().empty());
}

TEST_F(StandardDialogs, TapOnAButtonWhileTheOwnerIsDisabled)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"page", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    std::atomic<bool> ownerWasDisabled{false};
    std::thread user([&] {
        const HWND box = WaitForWindow(u"Confirm");
        ownerWasDisabled = !IsWindowEnabled(page);
        TapAt(CentreOf(GetDlgItem(box, IDNO)));
    });
    EXPECT_EQ(MessageBox(page, u"Leave the page?", u"Confirm", 36), IDNO);
    user.join();
    EXPECT_TRUE(ownerWasDisabled.load());
    EXPECT_TRUE(IsWindowEnabled(page));
}

TEST_F(StandardDialogs, EscapeFollowsTheButtonsOfTheBox)
{
    struct Case {
        UINT type;
        std::vector<UINT> keys;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_YESNO, {VK_ESCAPE, VK_RETURN}, IDYES},   // Escape does nothing, Enter the default
        {292, {VK_ESCAPE, VK_TAB, VK_RETURN}, IDYES},  // Tab moves from No to Yes
    };
    for (const Case& c : cases) {
        std::thread user([&] {
            WaitForWindow(u"Keys");
            for (UINT key : c.keys)
                PressKey(key);
        });
        EXPECT_EQ(MessageBox(HWND(), u"Press a key", u"Keys", c.type), c.expected) << c.type;
        user.join();
    }
}

TEST_F(StandardDialogs, BoxOnAWorkerThreadRunsItsOwnLoop)
{
    std::promise<int> answer;
    std::thread worker([&] { answer.set_value(MessageBox(HWND(), u"Printing finished.", u"Worker", MB_OKCANCEL)); });
    const HWND box = WaitForWindow(u"Worker");
    ASSERT_TRUE(box);
    EXPECT_NE(GetWindowThreadId(box), GetCurrentThreadId());
    PressKey(VK_RETURN);  // the focus is on the default button, OK
    EXPECT_EQ(answer.get_future().get(), IDOK);
    worker.join();
}

TEST_F(StandardDialogs, PopupMenuReturnsTheChosenId)
{
    const OwnedMenu owned = CreatePopupMenu();
    const HMENU menu = owned.get();
    AppendMenu(menu, MF_STRING, 11, u"Edit");
    AppendMenu(menu, MF_SEPARATOR, 0, u"");
    AppendMenu(menu, MF_STRING | MF_GRAYED, 12, u"Copy");
    AppendMenu(menu, MF_STRING, 13, u"Delete");
    EXPECT_EQ(GetMenuItemCount(menu), 4);

    QueueMenuAnswer(13);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, HWND(), nullptr), 13);

    // Keys: Down goes to the first item, skips the separator and the greyed item.
    std::thread keys([] {
        WaitForMenu();
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, HWND(), nullptr), 13);
    keys.join();

    // A tap on the first item chooses it; a tap outside the menu dismisses it.
    ProbeWindow owner;
    ASSERT_TRUE(owner.Create(u"Probe", u"owner", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    for (const auto& [point, expected] : {std::pair<POINT, int>{POINT{60, 64}, 11}, {POINT{230, 310}, 0}}) {
        std::thread user([&, point = point] {
            WaitForMenu();
            TapAt(point);
        });
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, owner, nullptr), expected);
        user.join();
    }
    // Without TPM_RETURNCMD the owner is told by WM_COMMAND.
    QueueMenuAnswer(11);
    EXPECT_EQ(TrackPopupMenu(menu, 0, 50, 60, 0, owner, nullptr), TRUE);
    PumpMessages();
    ASSERT_EQ(owner.Messages(WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(owner.Messages(WM_COMMAND)[0].wParam), 11);
}

}  // namespace
