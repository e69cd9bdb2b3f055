// The notification area: adding, changing and deleting icons by window and id, the
// record's size and the operations that are refused, the tip cut to its length, a tap
// posting the icon's message (press, then release) and icons of windows that are gone.
#include "UiTestSupport.h"

#include "platform/ui/NotifyIcon.h"

#include <gtest/gtest.h>

namespace {

using namespace ui_test;

// Each test creates a popup probe window, passes records naming its handle to Shell_NotifyIcon,
// and reads the outcome back through GetNotifyIcons or TapNotifyIcon. Record fills in the window,
// id, flags, message and tip, and leaves cbSize and the rest to NOTIFYICONDATA's own initial
// values. The icon list is reached through free functions and shared between tests, so each one
// has to end with it empty, by NIM_DELETE or by destroying the window.
NOTIFYICONDATA Record(HWND window, UINT id, UINT flags, UINT message, const char16_t* tip)
{
    NOTIFYICONDATA data;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = flags;
    data.uCallbackMessage = message;
    // No terminator is written here, so a short tip ends where the record's initial zeros begin.
    for (int i = 0; tip[i] != u'\0' && i < kNotifyIconTipLength; ++i)
        data.szTip[i] = tip[i];
    return data;
}

TEST(NotifyIcon, IconsAreAddedChangedAndDeletedByWindowAndId)
{
    ProbeWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"tray", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    const HWND hwnd = window.GetSafeHwnd();
    NOTIFYICONDATA first = Record(hwnd, 1, NIF_MESSAGE | NIF_TIP, WM_USER + 6, u"Shop");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &first));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &first)) << "the same window and id twice";
    NOTIFYICONDATA second = Record(hwnd, 2, NIF_TIP, 0, u"Other");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &second));

    auto icons = GetNotifyIcons();
    ASSERT_EQ(icons.size(), 2u);
    // The indexes below rely on icons being listed in the order they were added.
    EXPECT_EQ(icons[0].id, 1u);
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 6);
    EXPECT_EQ(icons[0].tip, CString(u"Shop"));
    EXPECT_EQ(icons[1].callbackMessage, 0u) << "no NIF_MESSAGE, no message";

    // A change touches only the fields its flags name.
    NOTIFYICONDATA change = Record(hwnd, 1, NIF_TIP, WM_USER + 9, u"Renamed");
    // The record also carries WM_USER + 9, but without NIF_MESSAGE it must be ignored, so WM_USER
    // + 6 stays.
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &change));
    // The list is held as a copy, so it has to be fetched again to show the change.
    icons = GetNotifyIcons();
    EXPECT_EQ(icons[0].tip, CString(u"Renamed"));
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 6);

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &second));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &second));
    // Changing a deleted icon must fail rather than add it again.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &second));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &first));
    EXPECT_TRUE(GetNotifyIcons().empty());
}

TEST(NotifyIcon, BadRecordsAndWindowsAreRefused)
{
    ProbeWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"tray", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    NOTIFYICONDATA data = Record(window.GetSafeHwnd(), 1, NIF_MESSAGE, WM_USER + 6, u"");
    data.cbSize = 12;
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
    // With the size right again, only the unknown operation 7 can cause the next refusal.
    data.cbSize = sizeof(NOTIFYICONDATA);
    EXPECT_FALSE(Shell_NotifyIcon(7, &data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, nullptr));
    NOTIFYICONDATA noWindow = Record(HWND(), 1, NIF_MESSAGE, WM_USER + 6, u"");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &noWindow));
    EXPECT_TRUE(GetNotifyIcons().empty());

    // A tip that fills the whole buffer keeps its 63 characters.
    NOTIFYICONDATA full = Record(window.GetSafeHwnd(), 3, NIF_TIP, 0, u"");
    // The bound is inclusive: indexes 0 to 63 are filled, which leaves no terminator in the
    // buffer.
    for (int i = 0; i <= kNotifyIconTipLength; ++i)
        full.szTip[i] = u'x';
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &full));
    EXPECT_EQ(GetNotifyIcons()[0].tip.GetLength(), kNotifyIconTipLength);
    Shell_NotifyIcon(NIM_DELETE, &full);
}

TEST(NotifyIcon, ATapPostsPressAndReleaseAndIconsOfGoneWindowsAreDropped)
{
    ProbeWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"tray", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    const HWND hwnd = window.GetSafeHwnd();
    NOTIFYICONDATA silent = Record(hwnd, 2, NIF_TIP, 0, u"silent");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &silent));
    EXPECT_FALSE(TapNotifyIcon(hwnd, 2)) << "an icon without a message sends nothing";
    EXPECT_FALSE(TapNotifyIcon(hwnd, 9));

    NOTIFYICONDATA data = Record(hwnd, 1, NIF_MESSAGE, WM_USER + 6, u"");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    ASSERT_TRUE(TapNotifyIcon(hwnd, 1));
    // The tap's messages are posted, so they reach the window only once the queue is pumped.
    PumpMessages();
    const auto taps = window.Messages(WM_USER + 6);
    ASSERT_EQ(taps.size(), 2u);
    // wParam carries the icon's id and lParam the mouse message.
    EXPECT_EQ(taps[0].wParam, 1u);
    EXPECT_EQ(taps[0].lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
    EXPECT_EQ(taps[1].lParam, static_cast<LPARAM>(WM_LBUTTONUP));

    // Icons 1 and 2 are both still registered here, and no NIM_DELETE follows.
    window.DestroyWindow();
    EXPECT_FALSE(TapNotifyIcon(hwnd, 1));
    EXPECT_TRUE(GetNotifyIcons().empty()) << "icons of a window that has gone are forgotten";
}

}  // namespace
