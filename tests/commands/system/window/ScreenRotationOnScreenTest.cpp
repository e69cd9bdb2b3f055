// Screen rotation (335) on a real display: the page runs in the screen window on a
// virtual X server of its own (RunOnXvfb.sh). The window's picture, read back from the X
// server, is the page turned counter-clockwise by 0, 90, 180 and 270 degrees (each pixel
// where the turn puts it), and a tap through the X server on the point where the turned
// picture shows the page's Button pushes that Button. With [Device] HostRotation=1 the turn
// goes to the host's own display through XRandR, whose refusal (the virtual server's
// output turns only to 0 degrees) is the command's "Not suported". A project that lays its
// pages out again for the other orientation is tapped where the turned panel shows the
// moved Button.
#include "SystemCommandTestSupport.h"
#include "XScreenPicture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace system_test {
namespace {

constexpr int kButtonId = 7;

// A point of the screen where the panel turned counter-clockwise by `turn` degrees shows
// it; `width` and `height` are the (turned) screen's.
QPoint OnPanel(QPoint screen, int turn, int width, int height)
{
    switch (turn) {
    case 90: return {screen.y(), width - 1 - screen.x()};
    case 180: return {width - 1 - screen.x(), height - 1 - screen.y()};
    case 270: return {height - 1 - screen.y(), screen.x()};
    default: return screen;
    }
}

class ScreenRotationOnScreenTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        project.AddControl(1, kButtonId, testing_support::kButtonControl, u"Tap",
                           {{u"PGDXPS", u"20"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"90"}, {u"PGDHGT", u"50"},
                            {u"PGDTXT", u"Tap"}});
    }
    void TearDown() override
    {
        WriteDeviceSettings("");
        SystemCommandsTest::TearDown();
    }

    QWindow* ScreenWindow() { return XScreenPicture::ScreenWindow(); }
    QImage SettledPicture(QSize panel) { return m_screen.Settled(panel); }

    ui::HWND ButtonOf(CMyFormDlg& page)
    {
        for (ui::HWND child : ui::GetChildWindows(page.GetSafeHwnd()))
            if (ui::GetWindowText(child) == u"Tap")
                return child;
        return ui::HWND();
    }

    // Presses the stylus through the X server at the point of the panel, then lifts it;
    // whether the Button was pushed meanwhile.
    bool TapPushes(QPoint panel, ui::HWND button)
    {
        QWindow* window = ScreenWindow();
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            m_x,
            xcb_translate_coordinates(m_x, static_cast<xcb_window_t>(window->winId()),
                                      xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root, 0, 0),
            nullptr);
        if (origin == nullptr)
            return false;
        const int16_t x = static_cast<int16_t>(origin->dst_x + panel.x());
        const int16_t y = static_cast<int16_t>(origin->dst_y + panel.y());
        std::free(origin);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
        xcb_test_fake_input(m_x, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(m_x);
        auto pushed = [button] {
            return (ui::SendMessage(button, ui::BM_GETSTATE, 0, 0) & ui::BST_PUSHED) != 0;
        };
        bool seen = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // fail-safe only
        while (!seen && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ui::PumpMessages();
            seen = pushed();
        }
        xcb_test_fake_input(m_x, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(m_x);
        while (pushed() && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ui::PumpMessages();
        }
        return seen;
    }

    // The rotation of the host display's first lit CRTC, as XRandR says.
    int HostRotation()
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        xcb_randr_get_screen_resources_current_reply_t* resources =
            xcb_randr_get_screen_resources_current_reply(m_x, xcb_randr_get_screen_resources_current(m_x, root), nullptr);
        int rotation = 0;
        if (resources != nullptr) {
            const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
            for (int index = 0; index < xcb_randr_get_screen_resources_current_crtcs_length(resources) && !rotation;
                 ++index) {
                xcb_randr_get_crtc_info_reply_t* info = xcb_randr_get_crtc_info_reply(
                    m_x, xcb_randr_get_crtc_info(m_x, crtcs[index], resources->config_timestamp), nullptr);
                if (info != nullptr && info->mode != XCB_NONE)
                    rotation = info->rotation;
                std::free(info);
            }
        }
        std::free(resources);
        return rotation;
    }

    XScreenPicture m_screen;
    xcb_connection_t* m_x = m_screen.Connection();
};

TEST_F(ScreenRotationOnScreenTest, ThePageIsDrawnAndTappedTurnedInEveryOrientation)
{
    ASSERT_FALSE(xcb_connection_has_error(m_x)) << "no X server";
    const ui::ScreenProfile before = ui::GetScreenProfile();
    std::map<int, QImage> pictures;
    std::map<int, QRect> buttons;  // the Button on the (turned) screen
    std::map<int, bool> taps;
    std::map<int, QSize> screens;
    std::map<int, int> hostRotations;
    auto turned = [&](int degrees) {
        return Check(u"turned " + IntToString(degrees), [&, degrees](CMyFormDlg& page) {
            const ui::ScreenProfile profile = ui::GetScreenProfile();
            screens[degrees] = QSize(profile.width, profile.height);
            const bool sideways = degrees == 90 || degrees == 270;
            const QSize panel = sideways ? QSize(profile.height, profile.width) : QSize(profile.width, profile.height);
            pictures[degrees] = SettledPicture(panel);
            hostRotations[degrees] = HostRotation();
            const ui::HWND button = ButtonOf(page);
            ASSERT_TRUE(button) << "the page has no Button";
            ui::RECT rect;
            ui::GetWindowRect(button, &rect);
            buttons[degrees] = QRect(rect.left, rect.top, rect.Width(), rect.Height());
            const QPoint middle = buttons[degrees].center();
            taps[degrees] = TapPushes(OnPanel(middle, degrees, profile.width, profile.height), button);
        });
    };
    RunRows({{335, u"1"}, turned(0), {335, u"3"}, Error(), turned(180), {335, u"2"}, Error(), turned(90),
             {335, u"4"}, Error(), turned(270), {335, u"1"}, Error()});
    ui::SetScreenProfile(before);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success(), Success(), Success()}));
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(screens[0], QSize(240, 320));
    EXPECT_EQ(screens[180], QSize(240, 320));
    EXPECT_EQ(screens[90], QSize(320, 240));
    EXPECT_EQ(screens[270], QSize(320, 240));
    // The page stays where it was on the screen (this project does not lay its pages out
    // again when the screen turns): the square the page covers in every orientation shows
    // the same pixels, each where the turn puts it.
    const QImage& upright = pictures[0];
    ASSERT_EQ(upright.size(), QSize(240, 320));
    for (int degrees : {90, 180, 270}) {
        const QImage& picture = pictures[degrees];
        const QSize screen = screens[degrees];
        ASSERT_EQ(picture.size(), QSize(240, 320)) << degrees << " degrees: the panel keeps its size";
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const QPoint at = OnPanel(QPoint(x, y), degrees, screen.width(), screen.height());
                if (picture.pixel(at) != upright.pixel(x, y))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << degrees << " degrees: pixels not where the turn puts them";
        EXPECT_NE(picture, upright) << degrees << " degrees: the picture did not turn";
        EXPECT_EQ(buttons[degrees], buttons[0]) << "the Button stays at its place on the screen";
    }
    for (int degrees : {0, 90, 180, 270}) {
        EXPECT_TRUE(taps[degrees]) << "a tap where the panel shows the Button at " << degrees
                                   << " degrees did not push it";
        EXPECT_EQ(hostRotations[degrees], XCB_RANDR_ROTATION_ROTATE_0) << "the host's display turned unasked";
    }
}

// A project that lays its pages out again for the other orientation (rotation mode 2):
// the Button moves and grows by the rotation factors, and a tap where the turned panel
// shows it still pushes it.
TEST_F(ScreenRotationOnScreenTest, APageLaidOutAgainIsTappedWhereTheTurnedPanelShowsIt)
{
    ASSERT_FALSE(xcb_connection_has_error(m_x)) << "no X server";
    state.scaling.rotationMode = 2;  // the project parameter ROT_MOD
    const ui::ScreenProfile before = ui::GetScreenProfile();
    std::map<int, QRect> buttons;
    std::map<int, bool> taps;
    auto tap = [&](int degrees) {
        return Check(u"tap " + IntToString(degrees), [&, degrees](CMyFormDlg& page) {
            const ui::ScreenProfile profile = ui::GetScreenProfile();
            const bool sideways = degrees == 90 || degrees == 270;
            SettledPicture(sideways ? QSize(profile.height, profile.width) : QSize(profile.width, profile.height));
            ui::PumpMessages();  // the page's answer to the turn
            const ui::HWND button = ButtonOf(page);
            ASSERT_TRUE(button) << "the page has no Button";
            ui::RECT rect;
            ui::GetWindowRect(button, &rect);
            buttons[degrees] = QRect(rect.left, rect.top, rect.Width(), rect.Height());
            taps[degrees] = TapPushes(OnPanel(buttons[degrees].center(), degrees, profile.width, profile.height), button);
        });
    };
    RunRows({tap(0), {335, u"2"}, tap(90), {335, u"3"}, tap(180), {335, u"4"}, tap(270), {335, u"1"}, Error()});
    ui::SetScreenProfile(before);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
    for (int degrees : {0, 90, 180, 270})
        EXPECT_TRUE(taps[degrees]) << degrees << " degrees";
    // The rotation factors: across 320 / 240, down 240 / 320.
    EXPECT_EQ(buttons[90], QRect(26, 30, 120, 37));
    EXPECT_NE(buttons[90], buttons[0]) << "the page was not laid out again for the landscape screen";
    EXPECT_EQ(buttons[270], buttons[90]);
    EXPECT_EQ(buttons[180], buttons[0]);
}

TEST_F(ScreenRotationOnScreenTest, TheHostDisplayTurnsOnlyWhenTheDeviceSettingsAllowIt)
{
    ASSERT_FALSE(xcb_connection_has_error(m_x)) << "no X server";
    WriteDeviceSettings("[Device]\nHostRotation=1\n");
    const ui::ScreenProfile before = ui::GetScreenProfile();
    std::vector<std::pair<int, int>> seen;  // panel turn, host rotation
    const Row look = Check(u"look", [&](CMyFormDlg&) { seen.emplace_back(ui::GetPanelTurn(), HostRotation()); });
    RunRows({{335, u"3"}, Error(), look, {335, u"2"}, Error(), look, {335, u"1"}, Error(), look});
    ui::SetScreenProfile(before);
    // The virtual server's output takes no other rotation: XRandR refuses, nothing turns.
    const ErrorCopy refused = Expect(-1, u"Not suported", u"1.1184");
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{refused, refused, Success()}));
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, XCB_RANDR_ROTATION_ROTATE_0},
                                                     {0, XCB_RANDR_ROTATION_ROTATE_0},
                                                     {0, XCB_RANDR_ROTATION_ROTATE_0}}));
    EXPECT_EQ(ui::GetScreenProfile().width, before.width);
}

}  // namespace
}  // namespace system_test
