// The root page's tray icon and the page's window icon on a real X server of their own
// (RunOnXvfb.sh), the display in its window. A tray of the tests (TrayHostPeer) owns the
// screen's tray selection: the icon of a page with S_(2) actions is docked there, and a
// click on it through XTest raises S_(2). The page's project icon, set large, is read
// back from the server as the screen window's _NET_WM_ICON with xprop.
#include "PageCommandSupportForTests.h"
#include "PageTestSupport.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/NotifyIcon.h"
#include "support/ChildProcess.h"
#include "support/Tools.h"

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <sstream>

namespace pages_test {
namespace {

constexpr int kCloseFormCode = 23;

// A left click through XTest at the middle of a window of the server.
void ClickWindow(uint32_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    ASSERT_TRUE(at != nullptr && geometry != nullptr);
    const int16_t x = static_cast<int16_t>(at->dst_x + geometry->width / 2);
    const int16_t y = static_cast<int16_t>(at->dst_y + geometry->height / 2);
    std::free(at);
    std::free(geometry);
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, x, y, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

bool IsViewable(uint32_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_disconnect(connection);
    return viewable;
}

// The numbers of the window's _NET_WM_ICON as xprop reads them (width, height, then the
// pixels as 0xAARRGGBB); empty while the window has none.
std::vector<uint64_t> ReadIconProperty(WId window)
{
    const auto result = testing_support::RunTool(
        {"xprop", "-id", std::to_string(window), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    std::vector<uint64_t> numbers;
    const size_t equals = result.output.find('=');
    if (result.exitCode != 0 || equals == std::string::npos)
        return numbers;
    std::istringstream values(result.output.substr(equals + 1));
    std::string value;
    while (std::getline(values, value, ','))
        numbers.push_back(std::strtoull(value.c_str(), nullptr, 10));
    return numbers;
}

QWindow* ScreenWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.front();
}

class TrayAndIconOnScreenTest : public PageProjectTest {};

TEST_F(TrayAndIconOnScreenTest, TheTrayIconIsDockedAndAClickOnItRaisesOnSysTrayClick)
{
    // The tray is built beside this test.
    const std::filesystem::path peer = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tray_host_peer";
    testing_support::ChildProcess tray({peer.string()});
    ASSERT_TRUE(tray.AwaitLine("ready", 30000)) << "the tray of the tests did not start";

    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X13", u"S_(2)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"S_(2)", 1, kProbeCode, u"tray");
    project.AddAction(1, -2, u"S_(2)", 2, kCloseFormCode, u"");
    OpenProject();
    Probe(u"up", [&](CMyFormDlg& page) {
        EXPECT_TRUE(page.HasTrayIcon());
        const std::vector<ui::NotifyIconInfo> icons = ui::GetNotifyIcons();
        ASSERT_EQ(icons.size(), 1u);
        ASSERT_NE(icons[0].hostWindow, 0u) << "the icon is shown on the host";
        const std::string docked = tray.ReadLine(30000);
        EXPECT_EQ(docked, "docked " + std::to_string(icons[0].hostWindow));
        EXPECT_TRUE(IsViewable(icons[0].hostWindow));
        ClickWindow(icons[0].hostWindow);
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"up", u"tray"}));
    EXPECT_TRUE(ui::GetNotifyIcons().empty()) << "the root page's end removed the icon";
}

TEST_F(TrayAndIconOnScreenTest, ThePagesProjectIconIsTheHostWindowsIcon)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", EventList({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    OpenProject();
    // A red icon of 32 by 32 pixels as an icon module holds it (a 32-bit DIB: its header,
    // the colour rows bottom-up, then the mask rows), shown large.
    platform::IconImage red{32, 32, 32, false, {}};
    const auto put32 = [&red](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            red.data.push_back(static_cast<uint8_t>(value >> shift));
    };
    for (uint32_t field : {40u, 32u, 64u, 1u | (32u << 16), 0u, 0u, 0u, 0u, 0u, 0u})
        put32(field);
    for (int pixel = 0; pixel < 32 * 32; ++pixel)
        put32(0xFFFF0000);
    red.data.insert(red.data.end(), 32 * 4, 0);  // the mask: every pixel drawn
    state.projectIcon.icon = red;
    state.projectIcon.size = 2;  // large

    std::vector<uint64_t> icon;
    Probe(u"up", [&](CMyFormDlg& page) {
        EXPECT_NE(ui::SendMessage(page.GetSafeHwnd(), ui::WM_GETICON, ui::ICON_BIG, 0), 0);
        EXPECT_EQ(ui::SendMessage(page.GetSafeHwnd(), ui::WM_GETICON, ui::ICON_SMALL, 0), 0);
        QWindow* window = ScreenWindow();
        ASSERT_NE(window, nullptr);
        // The main thread sets the icon when it runs its events; 30 s is a fail-safe only.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (icon.empty() && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            icon = ReadIconProperty(window->winId());
        }
    });
    EXPECT_EQ(RunRoot(), 0);
    ASSERT_GE(icon.size(), 3u) << "the screen window has no _NET_WM_ICON";
    EXPECT_EQ(icon[0], 32u);
    EXPECT_EQ(icon[1], 32u);
    EXPECT_EQ(icon[2], 0xFFFF0000u) << "the icon's first pixel is red";
}

}  // namespace
}  // namespace pages_test
