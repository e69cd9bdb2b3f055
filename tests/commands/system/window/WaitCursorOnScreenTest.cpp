// The wait cursor (187) on a real display: the page runs in the screen window on a
// virtual X server of its own (RunOnXvfb.sh), and the cursor that the X server shows
// over the window is read back through XFixes on a connection of the test's own: the
// busy cursor after 187 with 1, the arrow of before after any other value.
#include "SystemCommandTestSupport.h"
#include "XCursorProbe.h"

#include "platform/ui/Display.h"

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

namespace system_test {
namespace {

class WaitCursorOnScreenTest : public SystemCommandsTest {
protected:
    // The cursor the X server shows with the pointer over the screen window, once the
    // window is up and the server has handled every request the program made.
    CursorPicture ShownCursor()
    {
        QWindow* window = nullptr;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // fail-safe only
        while (std::chrono::steady_clock::now() < giveUp) {
            const QWindowList windows = QGuiApplication::topLevelWindows();
            window = windows.isEmpty() ? nullptr : windows.front();
            if (window != nullptr && window->isExposed())
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        EXPECT_TRUE(window != nullptr && window->isExposed()) << "the screen window never came up";
        if (window == nullptr)
            return {};
        // A round trip on the program's own connection.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 != nullptr && x11->connection() != nullptr)
            std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        return m_probe.ShownOver(window->winId());
    }

    XCursorProbe m_probe;
};

TEST_F(WaitCursorOnScreenTest, TheBusyCursorShowsOverTheWindowAndTheArrowComesBack)
{
    std::vector<CursorPicture> seen;
    const auto look = [&](const char16_t* name) {
        return Check(name, [&](CMyFormDlg&) { seen.push_back(ShownCursor()); });
    };
    ASSERT_TRUE(m_probe.Ready()) << "no X server with XFixes";
    RunRows({Preset(), look(u"before"), {187, u"1"}, look(u"busy"), {187, u"0"}, look(u"arrow"), {187, u"1"}, look(u"busy again"),
             {187, u"2"}, look(u"arrow again"), Error()});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_GT(seen[0].width, 0) << "the server shows a cursor";
    EXPECT_NE(seen[1], seen[0]) << "187 with 1 shows the busy cursor";
    EXPECT_EQ(seen[2], seen[0]) << "187 with 0 brings the arrow back";
    EXPECT_EQ(seen[3], seen[1]);
    EXPECT_EQ(seen[4], seen[0]) << "any value but 1 is the arrow";
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-77, u"earlier", u"9.9")})) << "187 leaves the error record alone";
}

}  // namespace
}  // namespace system_test
