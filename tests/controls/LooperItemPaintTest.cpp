// Pixels under the transparent controls of many Looper items: each control's colour
// request paints only the items whose cells (widened by how far the items' Shapes reach
// beyond them) meet the control, and what it shows must be what the Looper paints there
// itself for all items in view. Read through the real page with Shapes that reach into
// the neighbouring cells (one moved two cells away, one into the line above, then an
// item taken out before them), both selection marks, opaque and transparent Loopers,
// both orientations and a scroll.
#include "ControlTestSupport.h"

#include "controls/CMyLooper.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <vector>

namespace controls_test {
namespace {

using testing_support::FieldValues;
using testing_support::kLabelControl;

constexpr int kShapeControl = 10;
constexpr int kLooperControl = 13;
constexpr int kLooperId = 20;
constexpr int kBoxId = 21;    // a red rectangle reaching 6 right and 4 down out of its cell
constexpr int kLineId = 22;   // a blue line 3 thick, reaching right and below the cell
constexpr int kLabelId = 23;  // transparent, empty, the cell less a pixel all round
constexpr int kItems = 300;

class LooperItemPaintTest : public ControlPageTest {
protected:
    // The screen's pixels inside the Looper's client area, row by row.
    static std::vector<uint32_t> LooperPixels(CMyLooper& looper)
    {
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> screen = ui::GetScreenPixels(width, height);
        ui::RECT client;
        ui::GetClientRect(looper.GetSafeHwnd(), &client);
        ui::POINT origin{0, 0};
        ui::ClientToScreen(looper.GetSafeHwnd(), &origin);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x) {
                const int sx = origin.x + x;
                const int sy = origin.y + y;
                pixels.push_back(sx >= 0 && sx < width && sy >= 0 && sy < height
                                     ? screen[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)]
                                     : 0);
            }
        return pixels;
    }

    static void RepaintAll(CMyLooper& looper)
    {
        ui::PumpMessages();
        ui::RedrawWindow(looper.GetSafeHwnd(), nullptr, ui::RDW_INVALIDATE | ui::RDW_ERASE | ui::RDW_ALLCHILDREN);
        ui::PumpMessages();
    }
};

struct PaintCase {
    const char* name;
    bool horizontal;
    const char16_t* backColour;  // "-1": the page shows through
    int selectionMode;
    const char16_t* markColour;
    int current;
    int scrollLines;  // lines of 5 pixels
};

void PrintTo(const PaintCase& c, std::ostream* out)
{
    *out << c.name;
}

class LooperItemPaintCases : public LooperItemPaintTest, public testing::WithParamInterface<PaintCase> {};

TEST_P(LooperItemPaintCases, TransparentItemControlsShowWhatTheLooperPaintsForEveryItemInView)
{
    const PaintCase& c = GetParam();
    WriteGradientImage(u"\\Shop\\back.bmp", 240, 320);
    project.AddPage(1, u"Items", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGIMG", u"back.bmp"}, {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", u"0"}});
    // Cells of 20 x 16, ten to a line: 120 to 170 items in view.
    project.AddControl(1, kLooperId, kLooperControl, u"Loop",
                       Place(10, 20, 220, 260,
                             {{u"PGDBCR", c.backColour}, {u"PGDTOS", u"1"}, {u"PGDCWP", u"20"}, {u"PGDCHP", u"16"},
                              {u"PGDNCP", u"10"}, {u"PGDLOP", c.horizontal ? u"2" : u"1"}, {u"PGDBDR", u"0"},
                              {u"PGDSLT", IntToString(c.selectionMode)}, {u"PGDSRB", c.markColour}}));
    auto item = [&](int id, int type, FieldValues fields) {
        fields.emplace_back(u"PGDPID", IntToString(kLooperId));
        project.AddControl(1, id, type, u"I" + IntToString(id), fields);
    };
    item(kBoxId, kShapeControl,
         Place(12, 8, 14, 12, {{u"PGDSTP", u"2"}, {u"PGDLHG", u"0"}, {u"PGDFCR", u"255000000"}, {u"PGDBCR", u"255000000"}}));
    item(kLineId, kShapeControl, Place(0, 14, 30, 3, {{u"PGDSTP", u"1"}, {u"PGDLHG", u"3"}, {u"PGDFCR", u"000000255"}}));
    item(kLabelId, kLabelControl, Place(1, 1, 18, 14, {{u"PGDBCR", u"-1"}, {u"PGDTXT", u""}, {u"PGDBDR", u"0"}}));
    RunPage([&](CMyFormDlg& page) {
        auto* looper = ControlOf<CMyLooper>(page, kLooperId);
        ASSERT_NE(looper, nullptr);
        for (int i = 0; i < kItems; ++i)
            looper->AddItem(-1);
        looper->SelectionChanged(c.current, false);
        for (int i = 0; i < c.scrollLines; ++i)
            looper->SendMessage(c.horizontal ? ui::WM_HSCROLL : ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_LINEDOWN, 0), 0);
        looper->RefreshLayout();
        const int first = looper->FirstLaidOut();
        const int last = looper->LastLaidOut();
        ASSERT_GT(last - first, 100) << "many items in view";
        ASSERT_TRUE(c.current >= first && c.current <= last);
        // Painted once as laid out; then one item's box, green, two cells further on
        // (where the item there shows no Shape of its own), another's into the line
        // before: the next paint follows them.
        RepaintAll(*looper);
        const int moved = first + 23;
        const int under = moved + (c.horizontal ? 20 : 2);
        const int raised = first + 45;
        ControlBase* box = looper->GetItem(moved)->FindControlById(kBoxId);
        box->SetLeft(44);
        box->SetTop(2);
        box->SetBackColor(u"000255000");
        box->SetForeColor(u"000255000");
        looper->GetItem(raised)->FindControlById(kBoxId)->SetTop(-14);
        RepaintAll(*looper);

        const ui::POINT cell = looper->CellOrigin(moved);
        const ui::POINT inBox{cell.x + 48, cell.y + 6};
        ui::Window* label = looper->GetItem(under)->FindControlById(kLabelId)->GetWindow();
        ASSERT_NE(label, nullptr);
        ui::RECT rect = label->GetWindowRect();
        ui::ScreenToClient(looper->GetSafeHwnd(), reinterpret_cast<ui::POINT*>(&rect.left));
        ui::ScreenToClient(looper->GetSafeHwnd(), reinterpret_cast<ui::POINT*>(&rect.right));
        ASSERT_TRUE(rect.Contains(inBox)) << "the point lies on the Label of another item";
        ui::POINT screen = inBox;
        ui::ClientToScreen(looper->GetSafeHwnd(), &screen);
        EXPECT_EQ(ui::GetScreenPixel(screen.x, screen.y), ui::RGB(0, 255, 0)) << "the moved box under another item";

        // An item taken out before them: the items after it take the places before
        // theirs while their windows and Shapes stay where they were drawn.
        looper->DeleteItem(first + 5);
        RepaintAll(*looper);
        const std::vector<uint32_t> withControls = LooperPixels(*looper);

        // The Looper's own paint of all items in view, with the item controls gone.
        for (int i = first; i < last; ++i)
            if (ui::Window* window = looper->GetItem(i)->FindControlById(kLabelId)->GetWindow())
                window->ShowWindow(ui::SW_HIDE);
        RepaintAll(*looper);
        const std::vector<uint32_t> alone = LooperPixels(*looper);
        ASSERT_EQ(withControls.size(), alone.size());
        ui::RECT client;
        ui::GetClientRect(looper->GetSafeHwnd(), &client);
        const auto width = static_cast<size_t>(client.right);
        int differing = 0;
        for (size_t i = 0; i < alone.size(); ++i) {
            if (withControls[i] == alone[i])
                continue;
            if (differing++ == 0)
                ADD_FAILURE() << "first difference at " << i % width << "," << i / width << ": " << std::hex
                              << withControls[i] << " under the controls, " << alone[i] << " painted by the Looper";
        }
        EXPECT_EQ(differing, 0);
    });
}

const PaintCase kPaintCases[] = {
    {"VerticalFilledMark", false, u"120120200", 3, u"000200000", 12, 0},
    {"VerticalTransparentDefaultFrameScrolled", false, u"-1", 2, u"-2", 47, 3},
    {"HorizontalFramedScrolled", true, u"200200120", 2, u"000000000", 73, 5},
    {"HorizontalTransparentFilledMark", true, u"-1", 3, u"255255000", 14, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, LooperItemPaintCases, testing::ValuesIn(kPaintCases),
                         [](const testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace controls_test
