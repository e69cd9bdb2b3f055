// What a scrolled page shows, read as it stands after the scroll: a page taller than the
// screen with a transparent Chart, a transparent Table, a transparent Label and an opaque
// Label lying across the screen's top edge and again across its bottom edge, each over a
// page Shape, scrolled by a line up, a line down, a page down and command 101. The screen
// read at once (nothing invalidated by the test) must equal the screen after the whole
// page and its controls were painted again; the part of a control that came in from
// beyond the screen's edge has no stale rows. Built twice: headless (the composed screen)
// and on a virtual X server of its own (RunOnXvfb.sh; the window's picture read back from
// the X server).
#include "SystemCommandTestSupport.h"

#include "pages/ControlContainer.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#ifdef QCLIENT_SCROLL_ON_X_SERVER
#include "XScreenPicture.h"
#endif

#include <map>
#include <string>
#include <vector>

namespace system_test {
namespace {

constexpr int kChartControl = 12;
constexpr int kShapeControl = 10;
constexpr int kScrollPageCode = 101;
// The page starts each case scrolled by this much: the screen shows page rows 150 to 469.
constexpr int kStart = 150;
constexpr int kPageHeight = 620;

struct Kind {
    const char* name;
    int type;
    FieldValues fields;
};

// The four kinds of control, each placed once across the top edge and once across the
// bottom edge of the screen (ids 20 + kind and 30 + kind).
const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"transparent Chart", kChartControl, {{u"PGDBCR", u"-1"}, {u"PGDSTP", u"0"}, {u"PGDBDR", u"1"}}},
        {"transparent Table", kTableControl,
         {{u"PGDBCR", u"-1"}, {u"PGDADS", u"1"}, {u"PGDTPB", u"1"}, {u"PGDSHD", u"1"}, {u"PGDTOS", u"1"},
          {u"PGDBDR", u"1"}}},
        {"transparent Label", kLabelControl, {{u"PGDBCR", u"-1"}, {u"PGDTXT", u"Clear"}, {u"PGDBDR", u"1"}}},
        {"opaque Label", kLabelControl, {{u"PGDBCR", u"000160255"}, {u"PGDTXT", u"Solid"}, {u"PGDBDR", u"1"}}},
    };
    return kinds;
}

FieldValues Place(int x, int y, int width, int height, FieldValues more = {})
{
    more.emplace_back(u"PGDXPS", IntToString(x));
    more.emplace_back(u"PGDYPS", IntToString(y));
    more.emplace_back(u"PGDWDT", IntToString(width));
    more.emplace_back(u"PGDHGT", IntToString(height));
    return more;
}

// The screen as it stands: the composed screen headless, the window's picture as the X
// server holds it on a real display (once it has settled).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

class ScrollPaintTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        int kind = 0;
        for (const Kind& k : Kinds()) {
            const int x = 2 + 57 * kind;
            // Across the top edge (page rows 149 to 218) and the bottom edge (401 to 470),
            // each over a Shape of its own colour that reaches beyond it. Their framed
            // edge rows, one row beyond the screen at the start, are the rows each scroll
            // brings in (a stale row there shows as the row beside it).
            for (const auto& [id, top] : {std::pair{20 + kind, kStart - 1}, std::pair{30 + kind, kStart + 320 - 69}}) {
                project.AddControl(1, id + 20, kShapeControl, u"S" + IntToString(id),
                                   Place(x + 8, top - 10, 44, 90,
                                         {{u"PGDSTP", u"2"}, {u"PGDLHG", u"0"}, {u"PGDFCR", kShapeColours[kind]},
                                          {u"PGDBCR", kShapeColours[kind]}}));
                project.AddControl(1, id, k.type, u"C" + IntToString(id), Place(x, top, 54, 70, k.fields));
            }
            ++kind;
        }
    }

    Picture Read()
    {
        ui::PumpMessages();
        Picture picture;
#ifdef QCLIENT_SCROLL_ON_X_SERVER
        const QImage image = m_x.Settled(QSize(ui::GetScreenProfile().width, ui::GetScreenProfile().height));
        picture.width = image.width();
        picture.height = image.height();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                picture.pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
#else
        picture.pixels = ui::GetScreenPixels(picture.width, picture.height);
#endif
        return picture;
    }

    // The pixels of a control's place on the screen that differ between two pictures.
    static int Differing(const Picture& seen, const Picture& painted, ui::HWND control)
    {
        ui::RECT rect;
        ui::GetWindowRect(control, &rect);
        int differing = 0;
        for (int y = std::max(0, rect.top); y < std::min(rect.bottom, seen.height); ++y)
            for (int x = std::max(0, rect.left); x < std::min(rect.right, seen.width); ++x)
                differing += seen.At(x, y) != painted.At(x, y) ? 1 : 0;
        return differing;
    }

    static constexpr const char16_t* kShapeColours[4] = {u"255255000", u"000200000", u"255000255", u"255128000"};
#ifdef QCLIENT_SCROLL_ON_X_SERVER
    XScreenPicture m_x;
#endif
};

TEST_F(ScrollPaintTest, ControlsAcrossTheScreenEdgesArePaintedWithTheScrolledPage)
{
#ifdef QCLIENT_SCROLL_ON_X_SERVER
    ASSERT_TRUE(m_x.Ready()) << "no X server";
#endif
    struct Scroll {
        const char* name;
        Row row;
        int position;  // where the page stands after it
    };
    auto send = [this](const char* name, int code) {
        return Check(CString::FromUtf8(name), [code](CMyFormDlg& page) {
            page.SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(code, 0), 0);
        });
    };
    const std::vector<Scroll> scrolls = {
        {"line up", send("line up", ui::SB_LINEUP), kStart - 1},
        {"line down", send("line down", ui::SB_LINEDOWN), kStart + 1},
        // Half the screen further would pass the end: the page stops at 620 - 320.
        {"page down", send("page down", ui::SB_PAGEDOWN), kPageHeight - 320},
        {"101 up", {kScrollPageCode, Fields(u"1¤128")}, 128},
        {"101 down", {kScrollPageCode, Fields(u"1¤171")}, 171},
    };
    // For each scroll and kind of control: the pixels of the control's place (on the top
    // and the bottom edge) that differ from the page painted again, and whether the page
    // stood where the scroll put it.
    std::map<std::string, int> differing;
    std::map<std::string, int> positions;
    std::map<std::string, std::pair<int, int>> transparentLabelShape;  // rows read, rows showing the Shape
    std::vector<Row> rows;
    for (const Scroll& scroll : scrolls) {
        const std::string name = scroll.name;
        rows.push_back(Check(u"start " + CString::FromUtf8(scroll.name), [](CMyFormDlg& page) {
            page.OnVScroll(ui::SB_THUMBPOSITION, kStart);
        }));
        rows.push_back(scroll.row);
        rows.push_back(Check(u"read " + CString::FromUtf8(scroll.name), [&, name](CMyFormDlg& page) {
            positions[name] = page.verticalScrollPosition;
            const Picture seen = Read();
            // The reference: the whole page and every control painted again by hand.
            ui::RedrawWindow(page.GetSafeHwnd(), nullptr,
                             ui::RDW_INVALIDATE | ui::RDW_ERASE | ui::RDW_ALLCHILDREN | ui::RDW_UPDATENOW);
            const Picture painted = Read();
            ASSERT_EQ(seen.width, painted.width);
            for (size_t kind = 0; kind < Kinds().size(); ++kind) {
                int count = 0;
                for (int id : {20 + static_cast<int>(kind), 30 + static_cast<int>(kind)}) {
                    ui::Window* window = page.Controls()->FindControlById(id)->GetWindow();
                    ASSERT_NE(window, nullptr) << id;
                    count += Differing(seen, painted, window->GetSafeHwnd());
                }
                differing[name + " / " + Kinds()[kind].name] = count;
            }
            // The transparent Label shows the Shape under it where it writes nothing (its
            // right side): read just inside its first and its last row on the screen.
            std::pair<int, int>& shape = transparentLabelShape[name];
            for (int id : {22, 32}) {
                ui::RECT rect;
                ui::GetWindowRect(page.Controls()->FindControlById(id)->GetWindow()->GetSafeHwnd(), &rect);
                const int top = std::max(0, static_cast<int>(rect.top));
                const int bottom = std::min(seen.height, static_cast<int>(rect.bottom)) - 1;
                for (int y : {top + 1, bottom - 1}) {
                    if (y <= top || y >= bottom || y <= rect.top || y >= rect.bottom - 1)
                        continue;
                    ++shape.first;
                    shape.second += seen.At(rect.right - 4, y) == 0xFF00FFu ? 1 : 0;
                }
            }
        }));
    }
    AddCasePage(1, rows, u"X13",
                {{u"PAGFSC", u"0"}, {u"PAGHGT", IntToString(kPageHeight)}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"},
                 {u"PAGVSC", u"1"}, {u"PAGBCR", u"200200200"}});
    OpenProjectAndData();
    RunCase(1);

    std::map<std::string, int> expectedDiffering;
    std::map<std::string, int> expectedPositions;
    for (const Scroll& scroll : scrolls) {
        expectedPositions[scroll.name] = scroll.position;
        for (const Kind& kind : Kinds())
            expectedDiffering[std::string(scroll.name) + " / " + kind.name] = 0;
    }
    EXPECT_EQ(positions, expectedPositions);
    EXPECT_EQ(differing, expectedDiffering);
    // Where the transparent Label lies on the screen, the Shape under it shows on its first
    // and last rows there (the edge rows of the screen among them).
    for (const auto& [name, shape] : transparentLabelShape) {
        EXPECT_GT(shape.first, 0) << name;
        EXPECT_EQ(shape.second, shape.first) << name << ": rows of the Label without the Shape under it";
    }
}

}  // namespace
}  // namespace system_test
