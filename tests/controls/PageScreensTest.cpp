// Pictures of pages for a person to look at (saved in the output folder): a background
// image in each of its four placements with transparent controls over it, and radio
// groups with Shapes at 240 x 320 and at 480 x 640. Each picture is also checked for
// what it must show.
#include "ControlTestSupport.h"

#include "controls/RadioGroup.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"
#include "platform/ui/Screen.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

constexpr int kShapeControl = 10;
constexpr int kRadioControl = 4;

// A 160 x 100 picture: diagonal stripes in two blues with a yellow border.
void WritePicture(const CString& path)
{
    platform::imaging::Image image;
    ASSERT_TRUE(image.Create(160, 100, 24));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 160; ++x) {
            // The border is the outermost four pixels on each side: x 0 to 3 and 156 to 159, y 0
            // to 3 and 96 to 99. It is tested before the stripe below, so it wins where both hold.
            const bool border = x < 4 || y < 4 || x >= 156 || y >= 96;
            // Pixels with the same x + y share a band ten wide. At (12, 10) the sum 22 gives 2,
            // even, so the darker blue; at (12, 5) the sum 17 gives 1, odd, so the lighter one.
            const bool stripe = ((x + y) / 10) % 2 == 0;
            image.SetPixelColor(x, y, border   ? platform::imaging::RgbColor(255, 220, 0)
                                      : stripe ? platform::imaging::RgbColor(70, 130, 220)
                                               : platform::imaging::RgbColor(160, 200, 250));
        }
    }
    ASSERT_TRUE(image.Save(path, platform::imaging::kFormatBmp));
}

// A test adds its pages and controls to the project, calls OpenProject, arranges the picture with
// Shoot and then runs the page with RunRoot. Shoot by itself takes no picture.
class PageScreensTest : public ControlPageTest {
protected:
    void SetUp() override
    {
        ControlPageTest::SetUp();
        state.flags.alphaClear = true;
    }

    // Writes one MFPGR row per caption, tied to its group by page and control id. The place in the
    // list, counted from 1, goes into both PGRRSP and PGRPOS: "Medium", second in its list, gets 2
    // in each.
    void AddAnswers(int pageId, int id, std::initializer_list<const char16_t*> captions)
    {
        int position = 1;
        for (const char16_t* caption : captions) {
            project.Insert(u"MFPGR", {{u"PGRIDJ", IntToString(pageId)},
                                      {u"PGRIDC", IntToString(id)},
                                      {u"PGRRSP", IntToString(position)},
                                      {u"PGRSCR", caption},
                                      {u"PGRPOS", IntToString(position)}});
            ++position;
        }
    }

    // Transparent controls and a radio group over the page: what every picture holds.
    void AddControls(int pageId)
    {
        // Frame reaches down to 6 + 120 = 126, so it encloses the label, the boxed label, the
        // Input and Dot, while the radio group starts below it at 140.
        project.AddControl(pageId, 1, kShapeControl, u"Frame",
                           {{u"PGDSTP", u"2"}, {u"PGDXPS", u"6"}, {u"PGDYPS", u"6"}, {u"PGDWDT", u"228"},
                            {u"PGDHGT", u"120"}, {u"PGDLHG", u"2"}, {u"PGDRDC", u"1"}, {u"PGDFCR", u"200000000"},
                            {u"PGDBCR", u"-1"}});
        project.AddControl(pageId, 2, kLabelControl, u"Title",
                           {{u"PGDXPS", u"14"}, {u"PGDYPS", u"14"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"20"},
                            {u"PGDBCR", u"-1"}, {u"PGDTXT", u"Transparent label"}, {u"PGDFNS", u"10"}});
        project.AddControl(pageId, 3, kLabelControl, u"Boxed",
                           {{u"PGDXPS", u"14"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"22"},
                            {u"PGDBCR", u"-1"}, {u"PGDBDR", u"1"}, {u"PGDTXT", u"With a border"}});
        project.AddControl(pageId, 4, kInputControl, u"Entry",
                           {{u"PGDXPS", u"14"}, {u"PGDYPS", u"70"}, {u"PGDWDT", u"150"}, {u"PGDHGT", u"22"},
                            {u"PGDBCR", u"-1"}, {u"PGDBDR", u"1"}, {u"PGDDFV", u"Input over it"}});
        project.AddControl(pageId, 5, kRadioControl, u"Choice",
                           {{u"PGDXPS", u"14"}, {u"PGDYPS", u"140"}, {u"PGDWDT", u"210"}, {u"PGDHGT", u"60"},
                            {u"PGDBCR", u"-1"}, {u"PGDBDR", u"1"}, {u"PGDSTP", u"2"}, {u"PGDOPT", u"2"},
                            {u"PGDTOS", u"1"}, {u"PGDDFV", u"1"}});
        AddAnswers(pageId, 5, {u"Small", u"Medium", u"Large", u"Huge"});
        // Dot starts at 170, right of Entry, which ends at 14 + 150 = 164, and so covers none of
        // the controls. Unlike the five before it, it has a colour in PGDBCR instead of -1.
        project.AddControl(pageId, 6, kShapeControl, u"Dot",
                           {{u"PGDSTP", u"4"}, {u"PGDXPS", u"170"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"60"},
                            {u"PGDHGT", u"40"}, {u"PGDLHG", u"1"}, {u"PGDFCR", u"000000000"},
                            {u"PGDBCR", u"255128000"}});
    }

    // Registers a probe under a text holding the page id, and an X13 action that names the same
    // text; the two must match. The page has to list X13 in its PAGEVN.
    void Shoot(int pageId, const std::string& file, std::function<void(CMyFormDlg&)> checks = {})
    {
        project.AddAction(pageId, -2, u"X13", 1, kProbeCode, u"shoot " + IntToString(pageId));
        project.AddAction(pageId, -2, u"X13", 2, 23, u"");
        // The probe runs after Shoot has returned, so `file` and `checks` are captured by copy;
        // references to these parameters would dangle.
        Probe(u"shoot " + IntToString(pageId), [&, file, checks](CMyFormDlg& page) {
            // The first answer is checked so that the picture shows a check mark.
            if (RadioGroup* group = ControlOf<RadioGroup>(page, 5))
                group->SelectItem(2);
            // Repaints at once and empties the message queue before the screenshot, so that the
            // picture shows the selection just made.
            page.Invalidate(ui::TRUE);
            page.UpdateWindow();
            ui::PumpMessages();
            EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(file)));
            // Calling an empty std::function throws, and the default argument is empty.
            if (checks)
                checks(page);
        });
    }
};

TEST_F(PageScreensTest, BackgroundImageInEachModeUnderTransparentControls)
{
    // The folder and name must match PAGPTH and PAGIMG of the pages below.
    WritePicture(u"\\Shop\\picture.bmp");
    const char16_t* modes[] = {u"0", u"2", u"3", u"4"};
    int pageId = 1;
    for (const char16_t* mode : modes) {
        project.AddPage(pageId, u"Mode " + CString(mode), pageId == 1,
                        {{u"PAGEVN", u"X13"}, {u"PAGIMG", u"picture.bmp"}, {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", mode},
                         {u"PAGBIX", u"40"}, {u"PAGBIY", u"150"}, {u"PAGBCR", u"235235235"}});
        AddControls(pageId);
        ++pageId;
    }
    OpenProject();
    state.flags.alphaClear = true;
    // Goes over the modes in the same order as the pages were added, so page 2 is the one with
    // mode 2 and gives background-mode-2.png.
    pageId = 1;
    for (const char16_t* mode : modes) {
        Shoot(pageId, "background-mode-" + CString(mode).ToUtf8() + ".png", [](CMyFormDlg& page) {
            EXPECT_TRUE(page.IsBackgroundImageLoaded());
        });
        EXPECT_EQ(RunRoot(pageId), 0);
        ++pageId;
    }
}

TEST_F(PageScreensTest, RadioGroupsAndShapesAt240And480)
{
    for (int pageId : {1, 2}) {
        project.AddPage(pageId, u"Shapes", pageId == 1, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"255255255"}});
        AddControls(pageId);
        // Placed below what AddControls adds: the first group ends at 140 + 60 = 200, and the last
        // Shapes here at 272 + 36 = 308, within the 320 of the small screen.
        project.AddControl(pageId, 7, kRadioControl, u"Coloured",
                           {{u"PGDXPS", u"14"}, {u"PGDYPS", u"210"}, {u"PGDWDT", u"210"}, {u"PGDHGT", u"44"},
                            {u"PGDBCR", u"255255160"}, {u"PGDSTP", u"3"}, {u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}});
        AddAnswers(pageId, 7, {u"One", u"Two", u"Three", u"Four", u"Five"});
        project.AddControl(pageId, 8, kShapeControl, u"Rule",
                           {{u"PGDSTP", u"1"}, {u"PGDXPS", u"14"}, {u"PGDYPS", u"262"}, {u"PGDWDT", u"210"},
                            {u"PGDLHG", u"3"}, {u"PGDFCR", u"000000200"}});
        project.AddControl(pageId, 9, kShapeControl, u"Dashed",
                           {{u"PGDSTP", u"2"}, {u"PGDXPS", u"14"}, {u"PGDYPS", u"272"}, {u"PGDWDT", u"100"},
                            {u"PGDHGT", u"36"}, {u"PGDLHG", u"2"}, {u"PGDLNS", u"2"}, {u"PGDFCR", u"000128000"},
                            {u"PGDBCR", u"220255220"}});
        project.AddControl(pageId, 10, kShapeControl, u"Sides",
                           {{u"PGDSTP", u"2"}, {u"PGDXPS", u"124"}, {u"PGDYPS", u"272"}, {u"PGDWDT", u"100"},
                            {u"PGDHGT", u"36"}, {u"PGDLHG", u"3"}, {u"PGDACL", u"0101"}, {u"PGDFCR", u"128000128"},
                            {u"PGDBCR", u"255220255"}});
    }
    OpenProject();
    state.flags.alphaClear = true;
    Shoot(1, "radio-shapes-240.png", [](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 7);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetItemCount(), 5);
    });
    EXPECT_EQ(RunRoot(1), 0);

    // The profile outlives the test unless put back. A failed ASSERT in the probe leaves only the
    // lambda, so the restore below still runs.
    const ui::ScreenProfile saved = ui::GetScreenProfile();
    ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
    OpenProject();
    state.flags.alphaClear = true;
    state.scaling.coordinateScaling = 1;
    state.scaling.scaleFactors[0] = 2.0;
    Shoot(2, "radio-shapes-480.png", [](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 7);
        ASSERT_NE(group, nullptr);
        // Twice the design size: three columns of (420 / 3) pixels.
        ASSERT_NE(group->Button(0), nullptr);
        // Unscaled, the columns would be 210 / 3 = 70 wide, so 140 shows that the factor reached
        // the buttons.
        EXPECT_EQ(group->Button(0)->GetWindowRect().Width(), 140);
    });
    EXPECT_EQ(RunRoot(2), 0);
    ui::SetScreenProfile(saved);
    ui::PumpMessages();
}

}  // namespace
}  // namespace controls_test
