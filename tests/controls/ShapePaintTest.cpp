// Pixels of what the page paints itself: Shapes (rectangles with some sides, circles,
// lines, planes), radio-group backgrounds and frames, and the cut-out brushes that show
// the page (colour, background image, Shapes) through transparent controls, also on a
// scrolled page and inside a bordered control; and the colour handlers' particular
// answers (the Image's null brush, a Check box without a brush).
#include "ControlTestSupport.h"

#include "controls/PageShapeElement.h"
#include "controls/RadioGroup.h"
#include "pages/ControlFactory.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

constexpr int kShapeControl = 10;
constexpr int kRadioControl = 4;
constexpr int kCheckControl = 3;
constexpr int kImageControl = 11;

const ui::COLORREF kWhite = ui::RGB(255, 255, 255);
const ui::COLORREF kBlack = ui::RGB(0, 0, 0);
const ui::COLORREF kGreen = ui::RGB(0, 255, 0);
const ui::COLORREF kRed = ui::RGB(255, 0, 0);
const ui::COLORREF kBlue = ui::RGB(0, 0, 255);

class ShapePaintTest : public ControlPageTest {
protected:
    // Page 1 painted before the checks run.
    void RunPage(const std::function<void(CMyFormDlg&)>& checks)
    {
        ControlPageTest::RunPage([&](CMyFormDlg& page) {
            page.UpdateWindow();
            checks(page);
        });
    }

    // A pixel of the page's client area on the screen.
    static ui::COLORREF PagePixel(CMyFormDlg& page, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        return ui::GetScreenPixel(point.x, point.y);
    }

    void AddShape(int id, int style, int x, int y, int width, int height, const testing_support::FieldValues& extra)
    {
        testing_support::FieldValues fields = {{u"PGDSTP", IntToString(style)}, {u"PGDXPS", IntToString(x)},
                                               {u"PGDYPS", IntToString(y)},     {u"PGDWDT", IntToString(width)},
                                               {u"PGDHGT", IntToString(height)}, {u"PGDFCR", u"000000000"}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        project.AddControl(1, id, kShapeControl, u"S" + IntToString(id), fields);
    }
};

TEST_F(ShapePaintTest, ShapesAndRadioFramesAreDrawnOnThePage)
{
    project.AddPage(1, u"Shapes", true, {{u"PAGEVN", u"X13"}});
    // A rectangle with its left and right sides only, three pixels wide, filled green.
    AddShape(1, 2, 10, 10, 60, 40, {{u"PGDACL", u"1010"}, {u"PGDLHG", u"3"}, {u"PGDBCR", u"000255000"}});
    // A 100 x 40 circle filled red: a 40 x 40 circle with 30 pixels cut on each side.
    AddShape(2, 4, 100, 10, 100, 40, {{u"PGDLHG", u"1"}, {u"PGDBCR", u"255000000"}});
    // A line 120 wide and 4 thick: horizontal.
    AddShape(3, 1, 10, 70, 120, 2, {{u"PGDLHG", u"4"}});
    // A blue square on plane 3.
    AddShape(4, 2, 10, 100, 40, 40, {{u"PGDLHG", u"1"}, {u"PGDBCR", u"000000255"}, {u"PGDPLN", u"3"}});
    // An empty sides text is every side; the back colour -1 leaves the inside unpainted.
    AddShape(5, 3, 60, 100, 30, 30, {{u"PGDLHG", u"1"}, {u"PGDBCR", u"-1"}});
    // A transparent radio group with a frame, and a yellow one without.
    project.AddControl(1, 6, kRadioControl, u"R6",
                       {{u"PGDXPS", u"100"}, {u"PGDYPS", u"100"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"60"},
                        {u"PGDBCR", u"-1"}, {u"PGDBDR", u"1"}});
    project.AddControl(1, 7, kRadioControl, u"R7",
                       {{u"PGDXPS", u"100"}, {u"PGDYPS", u"180"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"40"},
                        {u"PGDBCR", u"255255000"}});
    RunPage([&](CMyFormDlg& page) {
        // Left and right sides three strokes deep, the fill between, no top or bottom.
        for (int x : {10, 11, 12, 67, 68, 69})
            EXPECT_EQ(PagePixel(page, x, 30), kBlack) << x;
        EXPECT_EQ(PagePixel(page, 13, 30), kGreen);
        EXPECT_EQ(PagePixel(page, 66, 30), kGreen);
        EXPECT_EQ(PagePixel(page, 40, 10), kGreen);
        EXPECT_EQ(PagePixel(page, 40, 49), kGreen);
        EXPECT_EQ(PagePixel(page, 40, 50), kWhite);

        EXPECT_EQ(PagePixel(page, 128, 30), kWhite);  // cut off the circle's rectangle
        EXPECT_EQ(PagePixel(page, 150, 30), kRed);
        EXPECT_EQ(PagePixel(page, 172, 30), kWhite);

        auto* line = ControlOf<PageShapeElement>(page, 3);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->pixelWidth, 120);
        EXPECT_EQ(line->pixelHeight, 0);  // made horizontal by the first paint
        EXPECT_EQ(PagePixel(page, 60, 71), kBlack);
        EXPECT_EQ(PagePixel(page, 60, 80), kWhite);
        // After a change of width it stays horizontal.
        line->SetWidth(100);
        EXPECT_EQ(line->pixelHeight, 0);
        EXPECT_EQ(line->pixelWidth, 100);

        auto* ellipse = ControlOf<PageShapeElement>(page, 5);
        ASSERT_NE(ellipse, nullptr);
        EXPECT_EQ(ellipse->sides, u"1111");
        EXPECT_EQ(PagePixel(page, 75, 115), kWhite);
        EXPECT_EQ(PagePixel(page, 60, 115), kBlack);

        // Plane 3 is not shown on plane 0; it is once the page shows plane 3.
        EXPECT_EQ(PagePixel(page, 30, 120), kWhite);
        page.currentPlane = 3;
        page.Invalidate(ui::FALSE);
        page.UpdateWindow();
        EXPECT_EQ(PagePixel(page, 30, 120), kBlue);
        page.currentPlane = 2;
        page.Invalidate(ui::FALSE);
        page.UpdateWindow();
        EXPECT_EQ(PagePixel(page, 30, 120), kWhite);
        page.currentPlane = 0;

        // The transparent group gets its frame only; the other its colour.
        EXPECT_EQ(PagePixel(page, 100, 130), ui::GetSysColor(ui::COLOR_WINDOWFRAME));
        EXPECT_EQ(PagePixel(page, 150, 101), kWhite);
        EXPECT_EQ(PagePixel(page, 150, 200), ui::RGB(255, 255, 0));
        EXPECT_EQ(PagePixel(page, 100, 200), ui::RGB(255, 255, 0));
    });
}

TEST_F(ShapePaintTest, TransparentControlsShowThePageUnderThem)
{
    WriteGradientImage(u"\\Shop\\back.bmp", 240, 320);
    project.AddPage(1, u"Cut-outs", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGIMG", u"back.bmp"}, {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", u"0"}});
    // A red square under the transparent Input, a blue one of plane 5 under it too.
    AddShape(1, 2, 30, 110, 20, 20, {{u"PGDLHG", u"0"}, {u"PGDBCR", u"255000000"}});
    AddShape(2, 2, 80, 110, 20, 20, {{u"PGDLHG", u"0"}, {u"PGDBCR", u"000000255"}, {u"PGDPLN", u"5"}});
    project.AddControl(1, 3, kLabelControl, u"Plain",
                       {{u"PGDXPS", u"20"}, {u"PGDYPS", u"20"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"30"},
                        {u"PGDBCR", u"-1"}, {u"PGDTXT", u""}});
    project.AddControl(1, 4, kLabelControl, u"Framed",
                       {{u"PGDXPS", u"20"}, {u"PGDYPS", u"60"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"30"},
                        {u"PGDBCR", u"-1"}, {u"PGDBDR", u"1"}, {u"PGDTXT", u""}});
    project.AddControl(1, 5, kInputControl, u"Over",
                       {{u"PGDXPS", u"20"}, {u"PGDYPS", u"100"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"40"},
                        {u"PGDBCR", u"-1"}, {u"PGDBDR", u"0"}});
    RunPage([&](CMyFormDlg& page) {
        ASSERT_TRUE(page.IsBackgroundImageLoaded());
        auto expectPageUnder = [&](int32_t id, int scroll) {
            SCOPED_TRACE(id);
            ui::Window* window = page.Controls()->GetControlWindowById(id);
            ASSERT_NE(window, nullptr);
            ui::RECT client = window->GetClientRect();
            ui::POINT origin{0, 0};
            ui::ClientToScreen(window->GetSafeHwnd(), &origin);
            ui::POINT pageOrigin{0, 0};
            ui::ClientToScreen(page.GetSafeHwnd(), &pageOrigin);
            for (int y = 2; y < client.bottom - 2; y += 7) {
                for (int x = 2; x < client.right - 2; x += 11) {
                    const int pageX = origin.x + x - pageOrigin.x;
                    const int pageY = origin.y + y - pageOrigin.y + scroll;
                    ASSERT_EQ(ui::GetScreenPixel(origin.x + x, origin.y + y),
                              ui::GetPixel(page.BackgroundDc(), pageX, pageY))
                        << x << "," << y;
                }
            }
        };
        expectPageUnder(3, 0);
        // With a border the cut-out starts where the client area does.
        expectPageUnder(4, 0);

        // The shape of the current plane shows inside the Input, the other not.
        ui::Window* input = page.Controls()->GetControlWindowById(5);
        ASSERT_NE(input, nullptr);
        ui::POINT inputOrigin{0, 0};
        ui::ClientToScreen(input->GetSafeHwnd(), &inputOrigin);
        ui::POINT pageOrigin{0, 0};
        ui::ClientToScreen(page.GetSafeHwnd(), &pageOrigin);
        EXPECT_EQ(ui::GetScreenPixel(pageOrigin.x + 40, pageOrigin.y + 120), kRed);
        EXPECT_EQ(ui::GetScreenPixel(pageOrigin.x + 90, pageOrigin.y + 120),
                  ui::GetPixel(page.BackgroundDc(), 90, 120));

        // Scrolled by 10: the page's windows move up, and the cut-out still shows the
        // part of the page under the control.
        page.verticalScrollPosition = 10;
        ui::Window* label = page.Controls()->GetControlWindowById(3);
        ui::RECT rect = label->GetWindowRect();
        ui::MapWindowPoints(ui::HWND(), page.GetSafeHwnd(), &rect);
        label->MoveWindow(rect.left, rect.top - 10, rect.Width(), rect.Height(), ui::TRUE);
        page.Invalidate(ui::FALSE);
        page.UpdateWindow();
        expectPageUnder(3, 10);
        page.verticalScrollPosition = 0;
    });
}

TEST_F(ShapePaintTest, ColourHandlersAnswerImagesAndCheckBoxesByTheirKind)
{
    project.AddPage(1, u"Colours", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kImageControl, u"Picture", {{u"PGDBCR", u"-1"}});
    project.AddControl(1, 2, kCheckControl, u"Tick", {{u"PGDYPS", u"40"}, {u"PGDBCR", u"000255000"}});
    project.AddControl(1, 3, kLabelControl, u"Face", {{u"PGDYPS", u"70"}, {u"PGDBCR", u"-2"}});
    RunPage([&](CMyFormDlg& page) {
        ui::HDC dc = ui::GetDC(page.GetSafeHwnd());
        auto ask = [&](ui::UINT message, int32_t id) {
            return ui::SendMessage(page.GetSafeHwnd(), message, reinterpret_cast<ui::WPARAM>(dc),
                                   static_cast<ui::LPARAM>(page.Controls()->GetControlHandleById(id).Value()));
        };
        // A transparent Image draws no background of its own.
        EXPECT_EQ(ask(ui::WM_CTLCOLORSTATIC, 1), reinterpret_cast<ui::LRESULT>(ui::GetStockObject(ui::NULL_BRUSH)));
        // A Check box is opaque with its brush ...
        ControlBase* check = page.Controls()->FindControlById(2);
        EXPECT_EQ(ask(ui::WM_CTLCOLORBTN, 2), reinterpret_cast<ui::LRESULT>(check->BackgroundBrush()));
        EXPECT_EQ(ui::GetBkMode(dc), ui::OPAQUE);
        EXPECT_EQ(ui::GetBkColor(dc), kGreen);
        // ... and passed over without one: the answer is the default one.
        ui::StaticControl stranger;
        ASSERT_TRUE(stranger.Create(u"", ui::WS_CHILD, ui::RECT{0, 300, 10, 310}, page.GetSafeHwnd(), 77));
        const ui::LRESULT byDefault =
            ui::SendMessage(page.GetSafeHwnd(), ui::WM_CTLCOLORBTN, reinterpret_cast<ui::WPARAM>(dc),
                            static_cast<ui::LPARAM>(stranger.GetSafeHwnd().Value()));
        ui::HBRUSH* slot = check->BackgroundBrushSlot();
        ui::DeleteObject(*slot);
        *slot = nullptr;
        EXPECT_EQ(ask(ui::WM_CTLCOLORBTN, 2), byDefault);
        // A Label's -2 is transparent like every negative colour (the button face is the
        // Button's alone): it is answered with a fresh cut-out of the page, not a face brush.
        ControlBase* face = page.Controls()->FindControlById(3);
        EXPECT_EQ(face->backColor, CString(u"-2"));
        const ui::LRESULT faceAnswer = ask(ui::WM_CTLCOLORSTATIC, 3);
        EXPECT_NE(faceAnswer, 0);
        EXPECT_EQ(faceAnswer, reinterpret_cast<ui::LRESULT>(face->BackgroundBrush()));
        EXPECT_EQ(ui::GetBkMode(dc), ui::TRANSPARENT);
        ui::ReleaseDC(page.GetSafeHwnd(), dc);
    });
}

std::vector<CString> g_fillColors;

// The Shape as the page builds it, noting the fill colours it takes.
class RecordingShape : public PageShapeElement {
public:
    void SetBackColor(const CString& color) override
    {
        g_fillColors.push_back(color);
        PageShapeElement::SetBackColor(color);
    }
};

TEST_F(ShapePaintTest, ShapesMoveDrawTheirStrokesAndBlinkTheirFill)
{
    RegisterControlClass(kShapeControl, [] { return std::make_unique<RecordingShape>(); });
    g_fillColors.clear();
    project.AddPage(1, u"Shapes", true, {{u"PAGEVN", u"X13"}});
    AddShape(1, 2, 10, 10, 40, 40, {{u"PGDLHG", u"1"}, {u"PGDBCR", u"255000000"}});
    // Lines 100 wide and 2 thick: dashed as two one-pixel strokes, solid as one stroke.
    AddShape(2, 1, 10, 100, 100, 2, {{u"PGDLHG", u"2"}, {u"PGDLNS", u"2"}});
    AddShape(3, 1, 10, 140, 100, 2, {{u"PGDLHG", u"2"}});
    RunPage([&](CMyFormDlg& page) {
        auto blackRows = [&](int x, int top) {
            int rows = 0;
            for (int y = top - 3; y < top + 6; ++y)
                rows += PagePixel(page, x, y) == kBlack ? 1 : 0;
            return rows;
        };
        EXPECT_EQ(blackRows(12, 100), 2);
        EXPECT_EQ(blackRows(50, 140), 2);
        // A dash leaves gaps; the solid line none.
        int gaps = 0;
        for (int x = 10; x < 110; ++x)
            gaps += PagePixel(page, x, 100) == kWhite ? 1 : 0;
        EXPECT_GT(gaps, 0);
        for (int x = 10; x < 110; x += 9)
            EXPECT_EQ(blackRows(x, 140), 2) << x;

        // The property command's move repaints the old and the new place.
        page.Controls()->SetControlPropertyById(1, 7, u"100");
        page.UpdateWindow();
        EXPECT_EQ(PagePixel(page, 30, 30), kWhite);
        EXPECT_EQ(PagePixel(page, 120, 30), kRed);

        // A blink of four changes ends with the fill the shape had.
        auto* shape = ControlOf<PageShapeElement>(page, 1);
        ASSERT_NE(shape, nullptr);
        g_fillColors.clear();
        shape->Blink(true, u"000255000", u"000000255", 1, 4);
        while (shape->blinkRunning.load())
            ui::SleepServingSent(5);
        EXPECT_EQ(g_fillColors, (std::vector<CString>{u"000255000", u"000000255", u"000255000", u"000000255",
                                                      u"255000000"}));
        page.UpdateWindow();
        EXPECT_EQ(PagePixel(page, 120, 30), kRed);
        // One that still blinks when the page closes stops with it.
        shape->Blink(true, u"000255000", u"000000255", 1, 0);
    });
    RegisterControlClasses();
}

TEST_F(ShapePaintTest, ALargerImageIsCentredAndCutOnAllSides)
{
    // 300 x 400 on the 240 x 320 page in mode 4: placed at (-30, -40).
    WriteGradientImage(u"\\Shop\\large.bmp", 300, 400);
    project.AddPage(1, u"Large", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGIMG", u"large.bmp"}, {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", u"4"}});
    RunPage([&](CMyFormDlg& page) {
        ASSERT_TRUE(page.IsBackgroundImageLoaded());
        EXPECT_EQ(ui::GetPixel(page.BackgroundDc(), 0, 0), ui::RGB(30, 40, 128));
        EXPECT_EQ(ui::GetPixel(page.BackgroundDc(), 100, 50), ui::RGB(130, 90, 128));
        EXPECT_EQ(PagePixel(page, 100, 50), ui::RGB(130, 90, 128));
    });
}

// The fault: a dashed outline is drawn one stroke per unit of its width, each a pixel
// further in, and a width of 2,000,000,000 drew 32,767 ellipses at every paint (19 s).
// The strokes now end where the inset figure has no area left: a huge width paints what
// the width that just fills the figure paints, and a huge dashed line stops below the
// page.
TEST_F(ShapePaintTest, HugeDashedWidthsPaintWhatTheFillingWidthPaints)
{
    project.AddPage(1, u"Widths", true, {{u"PAGEVN", u"X13"}});
    const CString huge = u"2000000000";
    struct Pair {
        int style;
        CString sides;
        int filling;  // the width whose strokes just fill the figure
    };
    const Pair pairs[] = {{3, u"1111", 15}, {4, u"1111", 15}, {2, u"1111", 15}, {2, u"1010", 40}};
    int id = 0;
    for (int row = 0; row < 4; ++row) {
        const Pair& pair = pairs[row];
        for (int column = 0; column < 2; ++column)
            AddShape(++id, pair.style, 10 + 60 * column, 10 + 40 * row, 40, 30,
                     {{u"PGDLHG", column == 0 ? IntToString(pair.filling) : huge},
                      {u"PGDLNS", u"2"},
                      {u"PGDACL", pair.sides},
                      {u"PGDBCR", u"-1"}});
    }
    // A dashed line as wide as can be, down to below the page.
    AddShape(++id, 1, 150, 10, 60, 2, {{u"PGDLHG", huge}, {u"PGDLNS", u"2"}});
    RunPage([&](CMyFormDlg& page) {
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            int black = 0;
            for (int y = 10 + 40 * row; y < 40 + 40 * row; ++y) {
                for (int x = 10; x < 50; ++x) {
                    ASSERT_EQ(PagePixel(page, x, y), PagePixel(page, x + 60, y)) << x << "," << y;
                    black += PagePixel(page, x, y) == kBlack ? 1 : 0;
                }
            }
            EXPECT_GT(black, 100) << "the strokes are drawn";
        }
        int stroke = 0;
        for (int x = 150; x < 210; ++x)
            stroke += PagePixel(page, x, 10) == kBlack ? 1 : 0;
        EXPECT_GT(stroke, 0) << "the line's first stroke";
    });
}

}  // namespace
}  // namespace controls_test
