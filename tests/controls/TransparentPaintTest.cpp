// Pixels of what shows behind controls that draw no background of their own: the items
// of opaque and transparent Loopers (their Shapes, radio groups with a colour, and
// transparent Labels over the Looper, its item Shapes and the page under it), and the
// transparent Chart and advanced-style Table on a scrolled page with a Shape beneath, each
// read as the scroll leaves the screen.
#include "ControlTestSupport.h"

#include "controls/CMyChart.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/RadioGroup.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace controls_test {
namespace {

using testing_support::FieldValues;
using testing_support::kLabelControl;

constexpr int kShapeControl = 10;
constexpr int kRadioControl = 4;
constexpr int kTableControl = 9;
constexpr int kChartControl = 12;
constexpr int kLooperControl = 13;

const ui::COLORREF kRed = ui::RGB(255, 0, 0);
const ui::COLORREF kGreen = ui::RGB(0, 200, 0);
const ui::COLORREF kBlue = ui::RGB(0, 0, 255);
const ui::COLORREF kYellow = ui::RGB(255, 255, 0);
const ui::COLORREF kLooperColour = ui::RGB(120, 120, 200);

class TransparentPaintTest : public ControlPageTest {
protected:
    void RunPage(const std::function<void(CMyFormDlg&)>& checks)
    {
        // The radio groups' fixed answers are filled as items are made.
        ControlPageTest::RunPage(checks, [this] { state.flags.alphaClear = true; });
    }

    static void Repaint(CMyFormDlg& page)
    {
        ui::PumpMessages();
        page.Invalidate(ui::TRUE);
        page.UpdateWindow();
        ui::PumpMessages();
    }

    // A pixel of the screen at a point of a window's client area.
    static ui::COLORREF ClientPixel(ui::HWND window, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(window, &point);
        return ui::GetScreenPixel(point.x, point.y);
    }

    // A window's rectangle in the client coordinates of another window.
    static ui::RECT RectIn(ui::HWND client, const ui::Window& window)
    {
        ui::RECT rect = window.GetWindowRect();
        ui::ScreenToClient(client, reinterpret_cast<ui::POINT*>(&rect.left));
        ui::ScreenToClient(client, reinterpret_cast<ui::POINT*>(&rect.right));
        return rect;
    }

    // The page point (scroll included) under a point of a window's client area.
    static ui::POINT PagePoint(CMyFormDlg& page, ui::HWND window, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(window, &point);
        ui::ScreenToClient(page.GetSafeHwnd(), &point);
        return ui::POINT{point.x + page.horizontalScrollPosition, point.y + page.verticalScrollPosition};
    }

    void AddPageShape(int id, int x, int y, int width, int height, const CString& colour)
    {
        project.AddControl(1, id, kShapeControl, u"S" + IntToString(id),
                           Place(x, y, width, height,
                                 {{u"PGDSTP", u"2"}, {u"PGDLHG", u"0"}, {u"PGDFCR", colour}, {u"PGDBCR", colour}}));
    }

    void AddLooperItem(int looperId, int id, int type, FieldValues fields)
    {
        fields.emplace_back(u"PGDPID", IntToString(looperId));
        project.AddControl(1, id, type, u"I" + IntToString(id), fields);
    }

    // A vertical Looper of 220 x 60 cells: each item holds a red Shape, a green radio
    // group of two answers, a blue Shape and a transparent Label lying partly over it.
    void AddLooper(int id, int top, const CString& backColour)
    {
        project.AddControl(1, id, kLooperControl, u"L" + IntToString(id),
                           Place(10, top, 220, 130,
                                 {{u"PGDBCR", backColour}, {u"PGDTOS", u"1"}, {u"PGDCWP", u"220"}, {u"PGDCHP", u"60"},
                                  {u"PGDNCP", u"1"}, {u"PGDLOP", u"1"}, {u"PGDBDR", u"0"}}));
        AddLooperItem(id, id + 1, kShapeControl,
                      Place(10, 10, 30, 20,
                            {{u"PGDSTP", u"2"}, {u"PGDLHG", u"0"}, {u"PGDFCR", u"255000000"}, {u"PGDBCR", u"255000000"}}));
        AddLooperItem(id, id + 2, kRadioControl,
                      Place(50, 5, 80, 50, {{u"PGDBCR", u"000200000"}, {u"PGDFCR", u"000000000"}, {u"PGDTOS", u"1"}, {u"PGDOPT", u"2"}, {u"PGDSTP", u"3"}}));
        for (int i = 1; i >= 0; --i)
            project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"},
                                      {u"PGRIDC", IntToString(id + 2)},
                                      {u"PGRRSP", IntToString(i)},
                                      {u"PGRSCR", i == 0 ? CString(u"A") : CString(u"B")},
                                      {u"PGRPOS", IntToString(i + 1)}});
        AddLooperItem(id, id + 3, kShapeControl,
                      Place(150, 10, 40, 20,
                            {{u"PGDSTP", u"2"}, {u"PGDLHG", u"0"}, {u"PGDFCR", u"000000255"}, {u"PGDBCR", u"000000255"}}));
        AddLooperItem(id, id + 4, kLabelControl, Place(140, 5, 70, 45, {{u"PGDBCR", u"-1"}, {u"PGDTXT", u""}}));
    }
};

TEST_F(TransparentPaintTest, LooperItemsShowTheirShapesGroupColoursAndTheLooperUnderTransparentControls)
{
    WriteGradientImage(u"\\Shop\\back.bmp", 240, 320);
    project.AddPage(1, u"Loopers", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGIMG", u"back.bmp"}, {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", u"0"}});
    // A yellow page Shape under the transparent Looper, beneath its first item's Label.
    AddPageShape(1, 190, 200, 30, 30, u"255255000");
    AddLooper(20, 30, u"120120200");
    AddLooper(40, 170, u"-1");
    // In the transparent Looper's items also a transparent Chart, which shows the page
    // under the place its window has in the item.
    AddLooperItem(40, 45, kChartControl, Place(2, 34, 44, 22, {{u"PGDBCR", u"-1"}, {u"PGDSTP", u"0"}}));
    RunPage([&](CMyFormDlg& page) {
        ASSERT_TRUE(page.IsBackgroundImageLoaded());
        for (int id : {20, 40}) {
            auto* looper = ControlOf<CMyLooper>(page, id);
            ASSERT_NE(looper, nullptr);
            for (int i = 0; i < 3; ++i)
                looper->AddItem(-1);
            looper->RefreshLayout();
        }
        Repaint(page);

        // What shows where a control draws nothing of its own: the Looper's colour, or
        // for the transparent Looper the page under it (its picture and Shapes).
        auto underItems = [&](CMyLooper& looper, int x, int y) -> ui::COLORREF {
            if (StringToInt(looper.backColor) >= 0)
                return kLooperColour;
            const ui::POINT at = PagePoint(page, looper.GetSafeHwnd(), x, y);
            if (at.x >= 190 && at.x < 220 && at.y >= 200 && at.y < 230)
                return kYellow;
            return ui::GetPixel(page.BackgroundDc(), at.x, at.y);
        };
        enum class Element {
            Shape,
            GroupBackground,
            GroupButton,
            TransparentLabel,
            LabelOverItemShape,
            LabelOverPageShape,
            Chart
        };
        struct Case {
            int looper;
            int item;
            Element element;
            std::optional<ui::COLORREF> colour;  // none: what lies under the items
            int x, y;                            // in the item's cell
        };
        const Case cases[] = {
            {20, 0, Element::Shape, kRed, 25, 20},
            {20, 1, Element::Shape, kRed, 25, 20},
            {40, 0, Element::Shape, kRed, 25, 20},
            {40, 1, Element::Shape, kRed, 25, 20},
            {20, 0, Element::GroupBackground, kGreen, 0, 0},
            {40, 1, Element::GroupBackground, kGreen, 0, 0},
            {20, 0, Element::GroupButton, kGreen, 0, 0},
            {20, 1, Element::GroupButton, kGreen, 0, 0},
            {40, 0, Element::GroupButton, kGreen, 0, 0},
            {40, 1, Element::GroupButton, kGreen, 0, 0},
            {20, 0, Element::TransparentLabel, std::nullopt, 145, 40},
            {20, 1, Element::TransparentLabel, std::nullopt, 200, 45},
            {40, 0, Element::TransparentLabel, std::nullopt, 145, 40},
            {40, 1, Element::TransparentLabel, std::nullopt, 200, 45},
            {20, 0, Element::LabelOverItemShape, kBlue, 170, 20},
            {40, 1, Element::LabelOverItemShape, kBlue, 170, 20},
            {40, 0, Element::LabelOverPageShape, kYellow, 195, 40},
            {40, 0, Element::Chart, std::nullopt, 20, 45},
            {40, 1, Element::Chart, std::nullopt, 40, 52},
        };
        auto check = [&](const Case& c) {
            SCOPED_TRACE(testing::Message() << "Looper " << c.looper << " item " << c.item << " element "
                                            << static_cast<int>(c.element));
            auto* looper = ControlOf<CMyLooper>(page, c.looper);
            ControlContainer* item = looper->GetItem(c.item);
            ASSERT_NE(item, nullptr);
            const ui::POINT cell = looper->CellOrigin(c.item);
            int x = cell.x + c.x;
            int y = cell.y + c.y;
            auto* group = dynamic_cast<RadioGroup*>(item->FindControlById(c.looper + 2));
            ASSERT_NE(group, nullptr);
            ASSERT_NE(group->Button(0), nullptr);
            const ui::HWND button = group->Button(0)->GetSafeHwnd();
            ASSERT_TRUE(button);
            if (c.element == Element::GroupButton) {
                // Inside the first button, right of its caption.
                ui::RECT rect;
                ui::GetClientRect(button, &rect);
                EXPECT_EQ(ClientPixel(button, rect.right - 3, rect.bottom - 3), *c.colour);
                return;
            }
            if (c.element == Element::GroupBackground) {
                // A point of the group that no button covers.
                const ui::RECT placed = group->ScaledRect();
                std::vector<ui::RECT> buttons;
                for (int b = 0; group->Button(b) != nullptr; ++b)
                    buttons.push_back(RectIn(looper->GetSafeHwnd(), *group->Button(b)));
                bool found = false;
                for (int py = placed.bottom - 2; py > placed.top && !found; --py) {
                    for (int px = placed.right - 2; px > placed.left && !found; --px) {
                        found = std::none_of(buttons.begin(), buttons.end(),
                                             [&](const ui::RECT& r) { return r.Contains(ui::POINT{px, py}); });
                        if (found)
                            x = px, y = py;
                    }
                }
                ASSERT_TRUE(found) << "some of the group lies outside its buttons";
            }
            if (c.element == Element::TransparentLabel || c.element == Element::LabelOverItemShape ||
                c.element == Element::LabelOverPageShape) {
                ui::Window* label = item->FindControlById(c.looper + 4)->GetWindow();
                ASSERT_NE(label, nullptr);
                ASSERT_TRUE(RectIn(looper->GetSafeHwnd(), *label).Contains(ui::POINT{x, y}))
                    << "the point lies on the Label";
            }
            if (c.element == Element::Chart) {
                ui::Window* chart = item->FindControlById(45)->GetWindow();
                ASSERT_NE(chart, nullptr);
                ASSERT_TRUE(RectIn(looper->GetSafeHwnd(), *chart).Contains(ui::POINT{x, y}))
                    << "the point lies on the Chart";
            }
            const ui::COLORREF expected = c.colour ? *c.colour : underItems(*looper, x, y);
            EXPECT_EQ(ClientPixel(looper->GetSafeHwnd(), x, y), expected) << x << "," << y;
        };
        for (const Case& c : cases)
            check(c);
        // Scrolled down by two lines (10 pixels) the elements move with their items: the
        // screen as the scroll left it (nothing invalidated by hand) is the screen painted
        // again.
        for (int id : {20, 40}) {
            auto* looper = ControlOf<CMyLooper>(page, id);
            looper->SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_LINEDOWN, 0), 0);
            looper->SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_LINEDOWN, 0), 0);
            ASSERT_EQ(looper->ScrollPosition(), 10);
        }
        ui::PumpMessages();
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> scrolled = ui::GetScreenPixels(width, height);
        Repaint(page);
        EXPECT_TRUE(ui::GetScreenPixels(width, height) == scrolled) << "the scrolled Loopers were not painted at once";
        for (const Case& c : cases)
            check(c);
    });
}

TEST_F(TransparentPaintTest, TransparentChartAndTableShowThePageUnderThemOnAScrolledPage)
{
    WriteGradientImage(u"\\Shop\\tall.bmp", 240, 620);
    // 620 high on a 320 screen: the page scrolls by up to 300 pixels.
    project.AddPage(1, u"Long", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGFSC", u"0"}, {u"PAGHGT", u"620"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"},
                     {u"PAGVSC", u"1"}, {u"PAGIMG", u"tall.bmp"}, {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", u"0"}});
    // A yellow Shape under each control, and the controls further down the page.
    AddPageShape(1, 40, 240, 30, 30, u"255255000");
    AddPageShape(2, 40, 370, 30, 30, u"255255000");
    project.AddControl(1, 10, kChartControl, u"Chart",
                       Place(20, 200, 150, 100, {{u"PGDBCR", u"-1"}, {u"PGDSTP", u"0"}, {u"PGDBDR", u"1"}}));
    project.AddControl(1, 11, kTableControl, u"Table",
                       Place(20, 330, 150, 100,
                             {{u"PGDBCR", u"-1"}, {u"PGDADS", u"1"}, {u"PGDTPB", u"1"}, {u"PGDSHD", u"0"},
                              {u"PGDTOS", u"1"}}));
    RunPage([&](CMyFormDlg& page) {
        ASSERT_TRUE(page.IsBackgroundImageLoaded());
        ASSERT_GT(page.verticalScrollMaximum, 150);
        // Read as the scroll leaves the screen: nothing is invalidated by hand.
        page.SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_THUMBPOSITION, 150), 0);
        ASSERT_EQ(page.verticalScrollPosition, 150);
        ui::PumpMessages();

        for (int id : {10, 11}) {
            SCOPED_TRACE(id);
            ui::Window* window = page.Controls()->FindControlById(id)->GetWindow();
            ASSERT_NE(window, nullptr);
            const ui::HWND control = window->GetSafeHwnd();
            const ui::RECT client = window->GetClientRect();
            int shapePixels = 0;
            for (int y = 3; y < client.bottom - 3; y += 6) {
                for (int x = 3; x < client.right - 3; x += 7) {
                    const ui::POINT at = PagePoint(page, control, x, y);
                    const bool onShape = at.x >= 40 && at.x < 70 && ((at.y >= 240 && at.y < 270) || (at.y >= 370 && at.y < 400));
                    shapePixels += onShape ? 1 : 0;
                    const ui::COLORREF expected = onShape ? kYellow : ui::GetPixel(page.BackgroundDc(), at.x, at.y);
                    ASSERT_EQ(ClientPixel(control, x, y), expected) << x << "," << y << " page " << at.x << "," << at.y;
                }
            }
            EXPECT_GT(shapePixels, 10) << "the Shape lies under the control";
        }
    });
}

// A transparent Table scrolls its own rows over a Shape: the screen as the scroll leaves
// it (nothing invalidated by hand) is the screen painted again, so the page under the
// rows stays where it is while the rows move.
TEST_F(TransparentPaintTest, ATransparentTableScrollingItsRowsKeepsThePageUnderThem)
{
    project.AddPage(1, u"Rows", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    AddPageShape(1, 40, 60, 30, 200, u"255255000");
    project.AddControl(1, 11, kTableControl, u"Table",
                       Place(20, 40, 180, 200,
                             {{u"PGDBCR", u"-1"}, {u"PGDADS", u"1"}, {u"PGDTPB", u"1"}, {u"PGDSHD", u"0"},
                              {u"PGDTOS", u"1"}}));
    project.Insert(u"MFPTD", {{u"PTDIDC", u"11"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                              {u"PTDSCI", u"COD"}, {u"PTDTXT", u"Code"}, {u"PTDWDT", u"150"}, {u"PTDVSB", u"1"},
                              {u"PTDIPT", u"1"}});
    RunPage([&](CMyFormDlg& page) {
        auto* table = ControlOf<CMyListCtrl>(page, 11);
        ASSERT_NE(table, nullptr);
        for (int row = 0; row < 40; ++row) {
            ASSERT_EQ(table->InsertRow(-1, false), row);
            table->SetCellValue(row, 0, u"Row " + IntToString(row), false, false);
        }
        Repaint(page);
        std::vector<int> tops;
        for (int code : {ui::SB_LINEDOWN, ui::SB_PAGEDOWN, ui::SB_LINEUP}) {
            SCOPED_TRACE(code);
            table->SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(code, 0), 0);
            tops.push_back(static_cast<int>(table->SendMessage(ui::LVM_GETTOPINDEX, 0, 0)));
            ui::PumpMessages();
            int width = 0;
            int height = 0;
            const std::vector<uint32_t> scrolled = ui::GetScreenPixels(width, height);
            Repaint(page);
            const std::vector<uint32_t> painted = ui::GetScreenPixels(width, height);
            int differing = 0;
            for (size_t i = 0; i < scrolled.size() && i < painted.size(); ++i)
                differing += scrolled[i] != painted[i] ? 1 : 0;
            EXPECT_EQ(differing, 0) << "pixels the scroll left wrong";
        }
        ASSERT_EQ(tops.size(), 3u);
        EXPECT_EQ(tops[0], 1) << "a line down";
        EXPECT_GT(tops[1], tops[0] + 1) << "a page down";
        EXPECT_EQ(tops[2], tops[1] - 1) << "a line up";
    });
}

}  // namespace
}  // namespace controls_test
