// Pictures of a page with every look of the Check box, the Label, the Image and the
// progress bar on the 240 x 320 and the 480 x 640 screens (the design scaled by the
// page's factors), for a person to look at: build/tests/controls/output/simple-*.png.
#include "ControlTestSupport.h"

#include "controls/CMyCheckBox.h"
#include "controls/CMyImage.h"
#include "controls/CMyLabel.h"
#include "controls/PercentProgressBar.h"
#include "pages/PageScaling.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"
#include "platform/ui/Screen.h"

#include <filesystem>

namespace controls_test {
namespace {

using testing_support::kLabelControl;

using platform::imaging::Image;
using platform::imaging::RgbColor;

// Both tests draw the same page through Shoot; only the screen profile in force when it is called
// differs.
class SimpleControlsScreenshotTest : public ControlPageTest {
protected:
    // The screen profile is global and outlives the test, so it is put back here even after a
    // failed check; otherwise the next test would run on the 480 x 640 screen.
    void TearDown() override
    {
        ui::SetScreenProfile(ui::ScreenProfile::Portrait240());
        ControlPageTest::TearDown();
    }

    void MakePictures()
    {
        // The pictures are saved under \Pics on the device, so its folder below the device root
        // has to exist first.
        std::filesystem::create_directories(project.DeviceRoot() / "Pics");
        // A sky-and-grass landscape 160 x 80 with a sun.
        Image scene(160, 80, 24);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 160; ++x) {
                // The loop takes y as counted up from the bottom row: y = 79 gives top 0, in the
                // sky, and y = 0 gives top 79, in the grass.
                const int top = 79 - y;
                auto color = top < 50 ? RgbColor(120, 180, 240) : RgbColor(60, 160, 60);
                // The sun is a disc of radius about 11 around (120, 20). It reaches down to about
                // row 30, well above the grass that starts at row 50.
                if ((x - 120) * (x - 120) + (top - 20) * (top - 20) < 120)
                    color = RgbColor(250, 210, 40);
                scene.SetPixelColor(x, y, color);
            }
        ASSERT_TRUE(scene.Save(u"\\Pics\\scene.bmp", platform::imaging::kFormatBmp));
        // A round badge on magenta, made transparent by the top-left pixel (mode 2).
        Image badge(32, 32, 24);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // 196 is 14 squared, and the comparison is strict, so the disc covers columns 3 to
                // 29. The corners stay magenta, which the transparent mode relies on: at (0, 0)
                // the sum is 512.
                const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 196;
                badge.SetPixelColor(x, y, inside ? RgbColor(200, 40, 40) : RgbColor(255, 0, 255));
            }
        ASSERT_TRUE(badge.Save(u"\\Pics\\badge.bmp", platform::imaging::kFormatBmp));
    }

    void Shoot(const char* file)
    {
        MakePictures();
        project.AddPage(1, u"Controls", true,
                        {{u"PAGTBR", u"1"}, {u"PAGBCR", u"235235225"}, {u"PAGEVN", CString(u"X13")}});
        project.AddControl(1, 1, kLabelControl, u"Title",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"4"}, {u"PGDWDT", u"230"}, {u"PGDHGT", u"18"},
                            {u"PGDTXT", u"Check boxes, labels, images"}, {u"PGDFNS", u"10"}, {u"PGDFNP", u"1"},
                            {u"PGDJTF", u"2"}, {u"PGDBCR", u"-1"}, {u"PGDFNC", u"000000128"}});
        project.AddControl(1, 2, 3, u"Standard",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"26"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"20"},
                            {u"PGDTXT", u"Standard box"}, {u"PGDSTP", u"1"}, {u"PGDFNS", u"8"}});
        // A box with PGDTX1 and PGDTX0 has one text for each state; the probe ticks this one, so
        // the picture should read "Sound on".
        project.AddControl(1, 3, 3, u"Push",
                           {{u"PGDXPS", u"125"}, {u"PGDYPS", u"26"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"22"},
                            {u"PGDSTP", u"2"}, {u"PGDTX1", u"Sound on"}, {u"PGDTX0", u"Sound off"},
                            {u"PGDFNS", u"8"}});
        project.AddControl(1, 4, 3, u"SwitchOn",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"52"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"24"},
                            {u"PGDSTP", u"3"}, {u"PGDTX1", u"Wi-Fi on"}, {u"PGDTX0", u"Wi-Fi off"},
                            {u"PGDFNS", u"8"}});
        // The probe leaves this switch unticked, so that the picture shows a switch in both states
        // beside each other.
        project.AddControl(1, 5, 3, u"SwitchOff",
                           {{u"PGDXPS", u"125"}, {u"PGDYPS", u"52"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"24"},
                            {u"PGDSTP", u"3"}, {u"PGDTX1", u"GPS on"}, {u"PGDTX0", u"GPS off"}, {u"PGDFNS", u"8"}});
        // The text is too long for one line of 110 units, so the wrapping and the yellowish back
        // colour of the whole box can be judged together.
        project.AddControl(1, 6, kLabelControl, u"Wrapped",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"82"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"44"},
                            {u"PGDTXT", u"A long label that wraps at word boundaries"}, {u"PGDWRP", u"1"},
                            {u"PGDFNS", u"8"}, {u"PGDBCR", u"255255200"}});
        project.AddControl(1, 7, kLabelControl, u"Right",
                           {{u"PGDXPS", u"125"}, {u"PGDYPS", u"82"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"20"},
                            {u"PGDTXT", u"Right, bordered"}, {u"PGDJTF", u"3"}, {u"PGDBDR", u"1"},
                            {u"PGDFNS", u"8"}, {u"PGDBCR", u"255255255"}});
        project.AddControl(1, 8, kLabelControl, u"Centred",
                           {{u"PGDXPS", u"125"}, {u"PGDYPS", u"106"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"20"},
                            {u"PGDTXT", u"Centred, clear"}, {u"PGDJTF", u"2"}, {u"PGDBCR", u"-1"},
                            {u"PGDFNS", u"8"}, {u"PGDFNC", u"160000000"}});
        // The scene is 160 x 80, twice as wide as high, while the box is 110 x 80. Fitting and
        // stretching therefore look different, and the dark back colour makes any part left
        // uncovered easy to see.
        project.AddControl(1, 9, 11, u"Scene",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"132"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"80"},
                            {u"PGDSTP", u"3"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"scene.bmp"},
                            {u"PGDTXT", u"Fitted (mode 3)"}, {u"PGDJTF", u"8"}, {u"PGDFNS", u"8"},
                            {u"PGDFNC", u"255255255"}, {u"PGDBCR", u"040040040"}});
        project.AddControl(1, 10, 11, u"Stretched",
                           {{u"PGDXPS", u"125"}, {u"PGDYPS", u"132"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"80"},
                            {u"PGDSTP", u"2"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"scene.bmp"},
                            {u"PGDTXT", u"Stretched, raised"}, {u"PGDJTF", u"5"}, {u"PGDFNS", u"8"},
                            {u"PGDBDE", u"2"}, {u"PGDBCR", u"-1"}});
        // This Image and the next use the same file and differ in PGDTPM: here the page should
        // show around the badge, there the magenta corners should stay.
        project.AddControl(1, 11, 11, u"Badge",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"218"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"40"},
                            {u"PGDSTP", u"4"}, {u"PGDTPM", u"2"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"badge.bmp"},
                            {u"PGDTXT", u"Transparent"}, {u"PGDJTF", u"4"}, {u"PGDFNS", u"8"}, {u"PGDBCR", u"-1"}});
        project.AddControl(1, 12, 11, u"Opaque",
                           {{u"PGDXPS", u"125"}, {u"PGDYPS", u"218"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"40"},
                            {u"PGDSTP", u"4"}, {u"PGDTPM", u"1"}, {u"PGDPTH", u"\\Pics"}, {u"PGDLEP", u"badge.bmp"},
                            {u"PGDTXT", u"Opaque"}, {u"PGDJTF", u"6"}, {u"PGDFNS", u"8"}, {u"PGDBCR", u"255255255"}});
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"shoot");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        // The design size is 240 x 320 in both tests; the larger picture comes from the screen
        // profile, not from a larger design.
        OpenProject(240, 320);
        // The screen and scaling values are set after the project opens and before RunRoot, so
        // they are in place when the page is built. The task bar height is that of the profile the
        // test chose.
        state.screen.taskBarHeight = ui::GetTaskBarHeight();
        state.scaling.coordinateScaling = 3;
        state.scaling.upperBarHeight = 26;
        state.scaling.lowerBarHeight = 26;
        bool shot = false;
        Probe(u"shoot", [&](CMyFormDlg& page) {
            ControlOf<CMyCheckBox>(page, 2)->SetValue(u"1");
            ControlOf<CMyCheckBox>(page, 3)->SetValue(u"1");
            ControlOf<CMyCheckBox>(page, 4)->SetValue(u"1");
            // The bar is not a control of the project but a local object of the probe, so the
            // picture has to be taken before the probe returns.
            PercentProgressBar bar;
            // Because the page does not lay the bar out, its design rectangle is scaled by hand.
            // It starts at 264, below the images that end at 218 + 40 = 258, and ends at 235 like
            // the right column.
            const ui::RECT area = ScaleRectToScreen(page, 5, 264, 230, 18);
            ASSERT_TRUE(bar.Create(ui::WS_VISIBLE, area, page.GetSafeHwnd(), 3000));
            // The bar borrows the font of the wrapped Label, so its text has the same scaled size
            // as the controls around it.
            bar.SetFont(page.Controls()->FindControlById(6)->GetWindow()->GetFont());
            bar.SetRange(0, 100);
            bar.SetDisplayValues(true, 80, ui::RGB(255, 0, 0), false);
            // With a range of 0 to 100 the position is also the percentage, so the bar should read
            // 62.
            bar.SetPos(62);
            // Paints the page at once: no message loop runs inside the probe, and the screenshot
            // would otherwise miss what was just changed.
            page.UpdateWindow();
            // Only the saving is checked; nothing compares the pixels, so a wrong look is found by
            // a person opening the picture.
            EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(file)));
            shot = true;
        });
        EXPECT_EQ(RunRoot(), 0);
        // Shows that the probe ran to its end; a page that never reached it would leave no new
        // picture.
        EXPECT_TRUE(shot);
    }
};

TEST_F(SimpleControlsScreenshotTest, On240By320)
{
    // No profile is set here: the test relies on the 240 x 320 one being in force, which TearDown
    // restores after each test.
    Shoot("simple-controls-240x320.png");
}

TEST_F(SimpleControlsScreenshotTest, On480By640)
{
    // The profile must be chosen before Shoot, which reads the task bar height and lays out the
    // page from it.
    ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
    Shoot("simple-controls-480x640.png");
}

}  // namespace
}  // namespace controls_test
