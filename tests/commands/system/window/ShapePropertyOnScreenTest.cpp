// A property set on a Shape shows on the screen while the action list goes on: the page
// runs in the screen window on a virtual X server of its own (RunOnXvfb.sh), sets the
// fill (6), line colour (5), visibility (1) and plane (13) of a Shape, and the border (11)
// and visibility of a Label framed by a caption shape, each followed by waits with
// messages (WAIT n¦1) that last until a watcher on a thread and an X connection of its
// own has seen the pixels change, or its fail-safe runs out.
#include "GuardedLoop.h"
#include "SystemCommandTestSupport.h"
#include "XScreenPicture.h"

#include "controls/PageShapeElement.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/Variables.h"
#include "support/TimeBounds.h"

#include <QWindow>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace system_test {
namespace {

constexpr int kShapeControl = 10;
constexpr int kAssign = 33;
constexpr int kSetProperty = 34;
constexpr int kWait = 54;

// Fail-safe only: the watcher goes on as soon as the pixel shows what it waits for.
const auto kFailSafe = std::chrono::seconds(testing_support::TimeBound(15));

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00C800;
constexpr uint32_t kOrange = 0xFF8000;

// Where the watcher looks, on the screen window.
enum class Spot { ShapeInside, ShapeLine, FrameLine };

struct Change {
    const char* name;
    const char16_t* parameter;  // of the property command
    Spot spot;
    uint32_t shows;             // 0: the page's own background
    bool otherThan = false;     // the spot shows anything but `shows`
};

// One pixel of the screen window as the X server holds it (0xRRGGBB), or none.
bool ReadPixel(xcb_connection_t* x, xcb_window_t window, ui::POINT at, uint32_t& pixel)
{
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(x,
                            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(at.x),
                                          static_cast<int16_t>(at.y), 1, 1, ~0u),
                            nullptr);
    const bool read = reply != nullptr && reply->depth >= 24 && xcb_get_image_data_length(reply) >= 4;
    if (read) {
        const uint8_t* bytes = xcb_get_image_data(reply);
        pixel = (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
    }
    std::free(reply);
    return read;
}

class ShapePropertyOnScreenTest : public SystemCommandsTest {
protected:
    void TearDown() override
    {
        if (m_watcher.joinable())
            m_watcher.join();
        SystemCommandsTest::TearDown();
    }

    // A page point of the page's client area on the screen window.
    static ui::POINT OnScreen(CMyFormDlg& page, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        return point;
    }

    XScreenPicture m_screen;
    std::thread m_watcher;
};

// Regression: the page repainted a changed control only when it had a window, so a
// Shape's new colour, its hiding and its plane showed only once the list had ended, and
// a framed control's caption shape stayed as it was around it.
TEST_F(ShapePropertyOnScreenTest, AShapesChangeShowsWhileTheListWaits)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    const auto place = [](int x, int y, int width, int height, FieldValues more) {
        more.insert(more.end(), {{u"PGDXPS", IntToString(x)}, {u"PGDYPS", IntToString(y)},
                                 {u"PGDWDT", IntToString(width)}, {u"PGDHGT", IntToString(height)}});
        return more;
    };
    // A red rectangle with a red line of 4; a Label framed by a rectangle with an orange
    // line of 4 and a yellow fill (its caption shape, loaded just before it).
    project.AddControl(1, 20, kShapeControl, u"Box",
                       place(20, 20, 80, 60,
                             {{u"PGDSTP", u"2"}, {u"PGDLHG", u"4"}, {u"PGDFCR", u"255000000"},
                              {u"PGDBCR", u"255000000"}}));
    project.AddControl(1, 30, kShapeControl, u"Frame",
                       place(20, 120, 120, 40,
                             {{u"PGDSTP", u"2"}, {u"PGDLHG", u"4"}, {u"PGDFCR", u"255128000"},
                              {u"PGDBCR", u"255255000"}}));
    project.AddControl(1, 31, kLabelControl, u"Framed",
                       place(20, 120, 120, 40, {{u"PGDBDR", u"2"}, {u"PGDBCR", u"255255255"}, {u"PGDTXT", u""}}));

    const std::vector<Change> changes = {
        {"6 fills the Shape blue", u"CTRL(20)¤6¤\"000000255\"", Spot::ShapeInside, kBlue},
        {"5 draws its line green", u"CTRL(20)¤5¤\"000200000\"", Spot::ShapeLine, kGreen},
        {"1 hides it", u"CTRL(20)¤1¤2", Spot::ShapeInside, 0},
        {"1 shows it", u"CTRL(20)¤1¤1", Spot::ShapeInside, kBlue},
        {"13 puts it on another plane", u"CTRL(20)¤13¤3", Spot::ShapeInside, 0},
        {"13 brings it back", u"CTRL(20)¤13¤0", Spot::ShapeInside, kBlue},
        // The frame's line is gone: the page, or the Label that takes the frame's fill, shows.
        {"11 takes the Label's frame away", u"CTRL(31)¤11¤0", Spot::FrameLine, kOrange, true},
        {"11 gives it back", u"CTRL(31)¤11¤1", Spot::FrameLine, kOrange},
        {"1 hides the Label and its frame", u"CTRL(31)¤1¤2", Spot::FrameLine, 0},
        {"1 shows them", u"CTRL(31)¤1¤1", Spot::FrameLine, kOrange},
    };

    // Noted on the page's thread before the first change.
    xcb_window_t window = 0;
    ui::POINT shapeInside{};
    ui::POINT shapeLine{};
    ui::POINT frameLine{};
    ui::POINT background{};
    uint32_t startShape = 0;
    uint32_t startFrame = 0;
    // The change the page has made and waits on, and the last one the watcher has seen.
    std::atomic<int> made{0};
    std::atomic<int> seen{0};
    std::vector<std::string> failures;

    const Row note = Check(u"note", [&](CMyFormDlg& page) {
        QWindow* screen = XScreenPicture::ScreenWindow();
        ASSERT_NE(screen, nullptr);
        window = static_cast<xcb_window_t>(screen->winId());
        auto* box = dynamic_cast<PageShapeElement*>(page.Controls()->FindControlById(20));
        auto* frame = dynamic_cast<PageShapeElement*>(page.Controls()->FindControlById(30));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(frame, nullptr);
        shapeInside = OnScreen(page, box->pixelLeft + box->pixelWidth / 2, box->pixelTop + box->pixelHeight / 2);
        shapeLine = OnScreen(page, box->pixelLeft + 1, box->pixelTop + box->pixelHeight / 2);
        frameLine = OnScreen(page, frame->pixelLeft + 1, frame->pixelTop + frame->pixelHeight / 2);
        background = OnScreen(page, 200, 90);
        // The page as it starts, before the watcher begins: the pixels it waits to change.
        const QImage start = m_screen.Settled(screen->size());
        ASSERT_FALSE(start.isNull());
        startShape = start.pixel(shapeInside.x, shapeInside.y) & 0xFFFFFFu;
        startFrame = start.pixel(frameLine.x, frameLine.y) & 0xFFFFFFu;
        m_watcher = std::thread([&] {
            XScreenPicture own;
            if (!own.Ready()) {
                failures.push_back("the watcher has no connection to the X server");
                seen = static_cast<int>(changes.size());
                return;
            }
            for (int index = 1; index <= static_cast<int>(changes.size()); ++index) {
                const Change& change = changes[static_cast<size_t>(index - 1)];
                const auto giveUp = std::chrono::steady_clock::now() + kFailSafe;
                bool shown = false;
                while (!shown && std::chrono::steady_clock::now() < giveUp) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (made.load() < index)
                        continue;
                    const ui::POINT at = change.spot == Spot::ShapeInside ? shapeInside
                                         : change.spot == Spot::ShapeLine ? shapeLine
                                                                          : frameLine;
                    uint32_t pixel = 0;
                    uint32_t page = 0;
                    if (!ReadPixel(own.Connection(), window, at, pixel) ||
                        !ReadPixel(own.Connection(), window, background, page))
                        continue;
                    const uint32_t expected = change.shows == 0 ? page : change.shows;
                    shown = change.otherThan ? pixel != expected : pixel == expected;
                }
                if (!shown)
                    failures.push_back(std::string(change.name) + ": not shown while the list waited");
                seen = index;
            }
        });
    });
    std::vector<Row> rows = {note, {kAssign, Fields(u"VAR(43)¤2¤0")}};
    for (size_t index = 0; index < changes.size(); ++index) {
        const int number = static_cast<int>(index + 1);
        rows.push_back({kSetProperty, Fields(changes[index].parameter)});
        rows.push_back(Check(u"made " + IntToString(number), [&made, number](CMyFormDlg&) { made = number; }));
        // The page waits with its messages until the watcher has seen the change.
        for (const Row& row : Guarded(u"VAR(43)\x11" u"301<>\x11" u"301" + IntToString(number),
                                      {{kWait, Fields(u"50¤1")},
                                       Check(u"seen " + IntToString(number),
                                             [this, &seen](CMyFormDlg&) {
                                                 state.globals.MainTable().Set(43, IntToString(seen.load()), true,
                                                                               kVariableText);
                                             })},
                                      50, kPageRounds))
            rows.push_back(row);
    }
    RunRows(rows);
    if (m_watcher.joinable())
        m_watcher.join();
    EXPECT_EQ(startShape, kRed) << "the Shape as the page starts";
    EXPECT_EQ(startFrame, kOrange) << "the Label's frame as the page starts";
    EXPECT_EQ(failures, std::vector<std::string>());
}

}  // namespace
}  // namespace system_test
