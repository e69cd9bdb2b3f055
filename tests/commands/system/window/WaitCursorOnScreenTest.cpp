// The wait cursor (187) on a real display: the page runs in the screen window on a
// virtual X server of its own (RunOnXvfb.sh), and the cursor that the X server shows
// over the window is read back through XFixes on a connection of the test's own: the
// busy cursor after 187 with 1, the arrow of before after any other value; the arrow again
// as soon as the pointer moves over a Looper.
#include "SystemCommandTestSupport.h"
#include "XCursorProbe.h"

#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"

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
    CursorPicture ShownCursor(int x = 20, int y = 20)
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
        return m_probe.ShownOver(window->winId(), x, y);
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

// The pointer moved over a Looper (through the X server) while the wait cursor shows: the
// Looper is asked for the cursor and the server shows the arrow there. Over the page
// beside it the busy cursor stays. The fault: no window was asked for the cursor, so the
// busy cursor stayed over the Looper.
TEST_F(WaitCursorOnScreenTest, OverALooperThePointerShowsTheArrow)
{
    constexpr int kLooperType = 13;
    project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}});
    for (const char16_t* code : {u"A1", u"A2"})
        project.InsertDataRow(u"ART", {{u"COD", code}});
    project.AddControl(1, 20, kLooperType, u"Loop",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                        {u"PGDYPS", u"120"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"},
                        {u"PGDCHP", u"20"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                        {u"PGDSRB", u"-2"}});
    std::vector<CursorPicture> seen;
    ASSERT_TRUE(m_probe.Ready()) << "no X server with XFixes";
    RunRows({Check(u"before", [&](CMyFormDlg&) { seen.push_back(ShownCursor()); }), {187, u"1"},
             Check(u"beside", [&](CMyFormDlg&) { seen.push_back(ShownCursor(20, 20)); }),
             Check(u"over", [&](CMyFormDlg&) {
                 // The move reaches the page's queue through the host's event loop; the
                 // cursor changes once the page has read it. 30 s is a fail-safe only.
                 CursorPicture over = ShownCursor(100, 170);
                 const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                 while (over != seen.front() && std::chrono::steady_clock::now() < giveUp) {
                     QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                     ui::PumpMessages();
                     over = ShownCursor(100, 170);
                 }
                 seen.push_back(over);
             })});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[1], seen[0]) << "beside the Looper the busy cursor shows";
    EXPECT_EQ(seen[2], seen[0]) << "over the Looper the arrow shows";
}

}  // namespace
}  // namespace system_test
