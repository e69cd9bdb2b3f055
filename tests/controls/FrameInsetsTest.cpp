// Controls of border mode 2 inside their frame element, a Shape loaded just before
// them, on a running page: a Label in a rectangle, an Input in a rounded rectangle and
// a Label in a circle are made smaller than their design rectangle by the frame's
// insets (top one pixel lower; the Input also one pixel narrower on the right), so the
// frame's line stays visible around them; an Image keeps its window and places its
// picture inside the sides its rectangle draws; the Input keeps the rule when the
// border property takes the frame away and gives it back.
#include "ControlTestSupport.h"

#include "controls/CMyEdit.h"
#include "controls/CMyImage.h"
#include "controls/CMyLabel.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"

#include <filesystem>

namespace controls_test {
namespace {

using testing_support::FieldValues;
using testing_support::kInputControl;
using testing_support::kLabelControl;

constexpr int kShapeControl = 10;
constexpr int kImageControl = 11;
constexpr int kSetProperty = 34;

const ui::COLORREF kBlack = ui::RGB(0, 0, 0);
const ui::COLORREF kRed = ui::RGB(255, 0, 0);
const ui::COLORREF kBlue = ui::RGB(0, 0, 255);
const ui::COLORREF kWhite = ui::RGB(255, 255, 255);

class FrameInsetsTest : public ControlPageTest {
protected:
    void SetUp() override
    {
        ControlPageTest::SetUp();
        std::filesystem::create_directories(project.DeviceRoot() / "Pics");
        platform::imaging::Image blue(20, 20, 24);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                blue.SetPixelColor(x, y, platform::imaging::RgbColor(0, 0, 255));
        ASSERT_TRUE(blue.Save(u"\\Pics\\blue.bmp", platform::imaging::kFormatBmp));
    }

    // A control at (x, y) of the given size in design units, which the page shows 1:1.
    void Add(int id, int type, int x, int y, int width, int height, FieldValues extra)
    {
        extra.insert(extra.end(), {{u"PGDXPS", IntToString(x)}, {u"PGDYPS", IntToString(y)},
                                   {u"PGDWDT", IntToString(width)}, {u"PGDHGT", IntToString(height)}});
        project.AddControl(1, id, type, u"C" + IntToString(id), extra);
    }
    // A Shape with a black line and no fill, as the frame of the control that follows.
    void AddFrame(int id, int style, int lineWidth, int x, int y, int width, int height, FieldValues extra = {})
    {
        extra.insert(extra.end(), {{u"PGDSTP", IntToString(style)}, {u"PGDLHG", IntToString(lineWidth)},
                                   {u"PGDFCR", u"000000000"}, {u"PGDBCR", u"-1"}});
        Add(id, kShapeControl, x, y, width, height, extra);
    }

    // The window of a control in the page's client coordinates.
    static ui::RECT PlaceOf(CMyFormDlg& page, int id)
    {
        ui::RECT rect = page.Controls()->FindControlById(id)->GetWindow()->GetWindowRect();
        ui::MapWindowPoints(ui::HWND(), page.GetSafeHwnd(), &rect);
        return rect;
    }
    static ui::COLORREF PagePixel(CMyFormDlg& page, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        return ui::GetScreenPixel(point.x, point.y);
    }
    static std::string Text(const ui::RECT& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
};

// The frame element's insets used to be zero for every frame, so the framed controls
// covered their frame's line and the Image drew its picture over the sides.
TEST_F(FrameInsetsTest, FramedControlsSitInsideTheirFrames)
{
    project.AddPage(1, u"Frames", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    AddFrame(1, 2, 3, 10, 10, 120, 40);
    Add(2, kLabelControl, 10, 10, 120, 40, {{u"PGDBDR", u"2"}, {u"PGDBCR", u"255000000"}, {u"PGDTXT", u""}});
    AddFrame(3, 2, 2, 10, 60, 120, 30, {{u"PGDRDC", u"1"}, {u"PGDCRP", u"6"}});
    Add(4, kInputControl, 10, 60, 120, 30, {{u"PGDBDR", u"2"}});
    AddFrame(5, 4, 2, 10, 100, 100, 40);
    Add(6, kLabelControl, 10, 100, 100, 40, {{u"PGDBDR", u"2"}, {u"PGDTXT", u""}});
    AddFrame(7, 2, 4, 10, 150, 120, 40, {{u"PGDACL", u"1010"}});
    Add(8, kImageControl, 10, 150, 120, 40,
        {{u"PGDBDR", u"2"}, {u"PGDBCR", u"-1"}, {u"PGDSTP", u"2"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"blue.bmp"}});
    const CString border = CString(u"CTRL(4)") + kSeparator + u"11" + kSeparator;
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"framed");
    project.AddAction(1, -2, u"X13", 2, kSetProperty, border + u"0");
    project.AddAction(1, -2, u"X13", 3, kProbeCode, u"frame off");
    project.AddAction(1, -2, u"X13", 4, kSetProperty, border + u"1");
    project.AddAction(1, -2, u"X13", 5, kProbeCode, u"frame on");
    project.AddAction(1, -2, u"X13", 6, 23, u"");
    OpenProject();

    Probe(u"framed", [&](CMyFormDlg& page) {
        page.UpdateWindow();
        struct Case {
            int id;
            ui::RECT place;
            const char* why;
        };
        const std::vector<Case> cases = {
            {2, {13, 14, 127, 47}, "a line of 3 on every side, the top one pixel lower"},
            {4, {16, 63, 123, 88}, "the corner radius 6 across, the line 2 down; right and top one more"},
            // R = 40 / 2 - 2 = 18, 18 - 12.73 + 2 gives 7; across also (100 - 40) / 2.
            {6, {47, 108, 73, 133}, "the square inside the circle"},
            {8, {10, 150, 130, 190}, "an Image keeps its window"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Text(PlaceOf(page, c.id)), Text(c.place)) << c.why;

        CMyImage* image = ControlOf<CMyImage>(page, 8);
        ASSERT_NE(image, nullptr);
        const CMyImage::Area area = image->PictureArea(0);
        EXPECT_EQ(area.left, 4) << "the left side is drawn";
        EXPECT_EQ(area.top, 0) << "the top side is not";
        EXPECT_EQ(area.width, 112);
        EXPECT_EQ(area.height, 40);

        // The frames' lines show around the controls.
        EXPECT_EQ(PagePixel(page, 11, 30), kBlack) << "the Label's frame";
        EXPECT_EQ(PagePixel(page, 14, 30), kRed) << "inside it the Label";
        EXPECT_EQ(PagePixel(page, 10, 75), kBlack) << "the Input's frame";
        EXPECT_EQ(PagePixel(page, 17, 75), kWhite) << "inside it the Input";
        EXPECT_EQ(PagePixel(page, 11, 170), kBlack) << "the Image's left side";
        EXPECT_EQ(PagePixel(page, 128, 170), kBlack) << "the Image's right side";
        EXPECT_EQ(PagePixel(page, 15, 170), kBlue) << "the picture starts inside the left side";
        EXPECT_EQ(PagePixel(page, 60, 150), kBlue) << "and reaches the top, which has no side";
        ui::SaveScreenshot(TestOutputPath("framed-controls.png"));
    });
    Probe(u"frame off", [&](CMyFormDlg& page) {
        EXPECT_EQ(Text(PlaceOf(page, 4)), Text(ui::RECT{10, 60, 130, 90})) << "no frame, no insets";
    });
    Probe(u"frame on", [&](CMyFormDlg& page) {
        EXPECT_EQ(Text(PlaceOf(page, 4)), Text(ui::RECT{16, 63, 123, 88})) << "laid out inside the frame again";
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"framed", u"frame off", u"frame on"}));
}

// The position and size properties (7 left, 8 top, 9 width, 10 height) move a framed
// Label and its frame together, one side or size at a time: the Label keeps the rest of
// its window and stays inside the frame's lines, which show on every side after the
// page's refresh. An unframed Label takes the values as they are. Before, each setter
// put the window on the whole design rectangle, so the Label covered its frame.
TEST_F(FrameInsetsTest, PositionAndSizePropertiesKeepAFramedLabelInsideItsFrame)
{
    project.AddPage(1, u"Frames", true,
                    {{u"PAGEVN", CString(u"X4") + kSeparator + u"X13"}, {u"PAGBCR", u"200200200"}});
    AddFrame(1, 2, 3, 10, 10, 120, 40);
    Add(2, kLabelControl, 10, 10, 120, 40, {{u"PGDBDR", u"2"}, {u"PGDBCR", u"255000000"}, {u"PGDTXT", u""}});
    Add(3, kLabelControl, 150, 10, 60, 20, {{u"PGDBCR", u"000000255"}, {u"PGDTXT", u""}});
    // The properties are set when the page opens; the page is looked at after that list,
    // whose end refreshes what it changed.
    int order = 0;
    const auto set = [&](const char16_t* control, int property, int value) {
        project.AddAction(1, -2, u"X4", ++order, kSetProperty,
                          CString(control) + kSeparator + IntToString(property) + kSeparator + IntToString(value));
    };
    set(u"CTRL(2)", 8, 20);
    set(u"CTRL(2)", 10, 50);
    set(u"CTRL(2)", 7, 30);
    set(u"CTRL(2)", 9, 100);
    set(u"CTRL(3)", 7, 160);
    set(u"CTRL(3)", 8, 80);
    set(u"CTRL(3)", 9, 40);
    set(u"CTRL(3)", 10, 30);
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"moved");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    OpenProject();

    Probe(u"moved", [&](CMyFormDlg& page) {
        page.UpdateWindow();
        // The frame at (30, 20) 100 x 50 with a line of 3: the Label 3 in, its top 4.
        EXPECT_EQ(Text(PlaceOf(page, 2)), Text(ui::RECT{33, 24, 127, 67}));
        EXPECT_EQ(Text(PlaceOf(page, 3)), Text(ui::RECT{160, 80, 200, 110}));
        struct Pixel {
            int x;
            int y;
            ui::COLORREF colour;
            const char* what;
        };
        const Pixel pixels[] = {
            {31, 45, kBlack, "the frame's left line"},     {128, 45, kBlack, "the frame's right line"},
            {80, 21, kBlack, "the frame's top line"},      {80, 68, kBlack, "the frame's bottom line"},
            {34, 45, kRed, "the Label inside it"},         {126, 66, kRed, "to the corner inside the lines"},
            {15, 15, ui::RGB(200, 200, 200), "the place the Label left"},
            {180, 95, kBlue, "the unframed Label"},
        };
        for (const Pixel& p : pixels)
            EXPECT_EQ(PagePixel(page, p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
        ui::SaveScreenshot(TestOutputPath("framed-label-moved.png"));
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(ProbesRun(), std::vector<CString>{u"moved"});
}

}  // namespace
}  // namespace controls_test
