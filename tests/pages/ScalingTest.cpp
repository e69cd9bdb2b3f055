// Design units to pixels: the rounding, the three scaling modes, conversions back, the
// factors of full-screen pages for both orientations, centring, and a fixture page
// opened on the 240 x 320 and the 480 x 640 screen (with a screenshot of the latter).
#include "PageTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/Screen.h"

namespace pages_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

// Checks how design units become pixels, first on bare objects and then on a running page. The
// plain tests put factors or screen sizes by hand into an AppState and a CMyFormDlg that is never
// run, and call the conversions directly. ScaledPageTest runs a fixture page on a chosen screen
// profile and compares the rectangles measured by a probe. A result is rounded by adding 0.5 and
// dropping the fraction, so negatives lean upward: -1.7 becomes -1.2 and then -1.
TEST(PageScaling, RoundsByAddingAHalfAndTruncating)
{
    EXPECT_EQ(RoundScaled(2.5), 3);
    EXPECT_EQ(RoundScaled(2.49), 2);
    EXPECT_EQ(RoundScaled(-1.7), -1);
    EXPECT_EQ(RoundScaled(16.5), 17);
}

TEST(PageScaling, ConvertsByTheScalingMode)
{
    AppState state;
    CMyFormDlg page;
    // The page keeps a pointer, so the changes to state below take effect at once; state is
    // declared first and outlives the page.
    page.appState = &state;
    // Index 0 and 1 are the two orientations. The four factors differ, so that a mixed-up axis or
    // orientation gives a wrong number.
    page.geometry.horizontalFactor = {1.5, 3.0};
    page.geometry.verticalFactor = {2.0, 1.0};

    state.scaling.coordinateScaling = 2;  // none
    EXPECT_EQ(ScaleToScreen(page, 240, kAxisHorizontal), 240);
    EXPECT_EQ(ScaleFromScreen(page, 300, kAxisVertical, 0), 300);

    state.scaling.coordinateScaling = 3;  // the page's factors per orientation
    // 11 * 1.5 is 16.5, plus 0.5 is 17; the smaller axis below also takes 1.5, the lesser of 1.5
    // and 2.0.
    EXPECT_EQ(ScaleToScreen(page, 11, kAxisHorizontal), 17);
    EXPECT_EQ(ScaleToScreen(page, 11, kAxisVertical), 22);
    EXPECT_EQ(ScaleToScreen(page, 11, kAxisSmaller), 17);
    EXPECT_EQ(ScaleSizeToScreen(page, 11), 17);
    EXPECT_EQ(ScaleFromScreen(page, 17, kAxisHorizontal, 0), 11);  // 11.33 + 0.5
    EXPECT_EQ(ScaleCoordinate(page, 10, kAxisHorizontal, 1), 30);
    // In the second orientation the smaller factor is the vertical one, 1.0.
    EXPECT_EQ(ScaleCoordinate(page, 10, kAxisSmaller, 1), 10);
    const ui::RECT rect = ScaleRectToScreen(page, 10, 10, 100, 20);
    EXPECT_EQ(rect.left, 15);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.Width(), 150);
    EXPECT_EQ(rect.Height(), 40);

    for (int mode : {1, 0, 7}) {  // the global factor; unknown modes behave like 1
        SCOPED_TRACE(mode);
        state.scaling.coordinateScaling = mode;
        state.scaling.scaleFactors[0] = 1.25;
        // 12.5 rounds up to 13; on the way back 13 / 1.25 is 10.4, which gives 10 again.
        EXPECT_EQ(ScaleToScreen(page, 10, kAxisVertical), 13);
        EXPECT_EQ(ScaleFromScreen(page, 13, kAxisVertical, 0), 10);
    }

    // Font sizes: points to a height (-1), negated (-2), then the font axis.
    state.scaling.coordinateScaling = 3;
    // Font axis 1 takes the horizontal factor 1.5, so 10 becomes 15 before the sign; axis 2 below
    // takes the vertical 2.0.
    state.scaling.fontScaling = 1;
    state.scaling.fontSizeMode = -2;
    EXPECT_EQ(ScaleFontSize(page, 10), -14);  // -15 + 0.5, truncated toward zero
    state.scaling.fontSizeMode = -1;
    state.scaling.screenDpi = 96;
    state.scaling.fontScaling = 2;
    EXPECT_EQ(ScaleFontSize(page, 9), -23);  // -(9 * 96 / 72) = -12, times 2, + 0.5
}

// The height factor compares what is left between the bars: 26 + 26 units come off the design, 52
// + 52 pixels off the screen. No bars come off the width, so its factor is the plain ratio. The
// rotation factors are ratios between the two design layouts, again with the bars taken off the
// heights.
TEST(PageScaling, FullScreenFactorsFollowTheScreenForBothOrientations)
{
    AppState state;
    state.scaling.coordinateScaling = 3;
    state.scaling.designWidth = 240;
    state.scaling.designHeight = 320;
    state.scaling.upperBarHeight = 26;
    state.scaling.lowerBarHeight = 26;
    state.screen.width = 480;
    state.screen.height = 640;
    state.screen.captionHeight = 52;
    state.screen.taskBarHeight = 52;
    CMyFormDlg page;
    page.appState = &state;
    page.fullScreen = true;
    page.titleBar = true;
    page.taskBarShown = true;
    page.designLowerBar = true;
    page.geometry.width = {240, 320};
    page.geometry.height = {320, 240};
    page.ScaleGeometry();
    EXPECT_DOUBLE_EQ(page.geometry.horizontalFactor[0], 2.0);   // 480 / 240
    EXPECT_DOUBLE_EQ(page.geometry.verticalFactor[0], 2.0);     // (640 - 104) / (320 - 52)
    EXPECT_DOUBLE_EQ(page.geometry.horizontalFactor[1], 2.0);   // 640 / 320
    EXPECT_DOUBLE_EQ(page.geometry.verticalFactor[1], 2.0);     // (480 - 104) / (240 - 52)
    EXPECT_EQ(page.geometry.width[0], 480);
    EXPECT_EQ(page.geometry.height[0], 640);
    EXPECT_DOUBLE_EQ(page.geometry.rotationFactorX, 320.0 / 240.0);
    EXPECT_DOUBLE_EQ(page.geometry.rotationFactorY, (240.0 - 52) / (320.0 - 52));

    // A page that is not full screen takes the project's factors.
    CMyFormDlg dialog;
    dialog.appState = &state;
    // The expected positions and sizes below are twice their inputs, which only entries 1 and 3,
    // both 2.0, can give.
    state.scaling.scaleFactors = {1.0, 2.0, 2.6667, 2.0, 1.5};
    dialog.geometry.left = {10, 0};
    dialog.geometry.width = {100, 0};
    dialog.geometry.top = {5, 0};
    dialog.geometry.height = {50, 0};
    dialog.ScaleGeometry();
    EXPECT_EQ(dialog.geometry.left[0], 20);
    EXPECT_EQ(dialog.geometry.width[0], 200);
    EXPECT_EQ(dialog.geometry.top[0], 10);
    EXPECT_EQ(dialog.geometry.height[0], 100);
    // No bars come off here, unlike the full-screen page above.
    EXPECT_DOUBLE_EQ(dialog.geometry.rotationFactorY, 240.0 / 320.0);
}

class ScaledPageTest : public PageProjectTest {
protected:
    void TearDown() override
    {
        // The screen profile outlives the test, so it is put back here, where a failed test passes
        // too.
        ui::SetScreenProfile(ui::ScreenProfile::Portrait240());
        PageProjectTest::TearDown();
    }

    // Opens a full-screen page with a title bar and the task bar on the current screen
    // and reads the pixel rectangles of its label (relative to the page's client area)
    // and the label's font height.
    void OpenAndMeasure(const char* screenshot)
    {
        project.AddPage(1, u"Scaled", true,
                        {{u"PAGTBR", u"1"}, {u"PAGSBR", u"1"}, {u"PAGBCR", u"220220220"},
                         {u"PAGEVN", CString(u"X13")}});
        project.AddControl(1, 10, kLabelControl, u"Title", {{u"PGDTXT", u"Scaled text"}, {u"PGDFNS", u"10"}});
        project.AddControl(1, 11, kInputControl, u"Code",
                           {{u"PGDXPS", u"20"}, {u"PGDYPS", u"60"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"24"},
                            {u"PGDDFV", u"A-100"}});
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"measure");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject(240, 320);
        // The device's task bar (the application state measures 25 when it has none).
        state.screen.taskBarHeight = ui::GetTaskBarHeight();
        // Set after OpenProject, whose ReadScreenMetrics fills the screen values, and before
        // RunRoot, so that the page scales with them when it opens.
        state.scaling.coordinateScaling = 3;
        state.scaling.upperBarHeight = 26;
        state.scaling.lowerBarHeight = 26;
        Probe(u"measure", [&](CMyFormDlg& page) {
            // Paints now, so that the screenshot below shows the page's current content.
            page.UpdateWindow();
            auto clientRect = [&](int id) {
                ui::RECT rect = page.Controls()->FindControlById(id)->GetWindow()->GetWindowRect();
                // GetWindowRect gives screen coordinates; mapping from the null window turns them
                // into coordinates of the page's client area.
                ui::MapWindowPoints(ui::HWND(), page.GetSafeHwnd(), &rect);
                return rect;
            };
            // Kept in members because the tests compare them after RunRoot has returned and the
            // page is gone.
            label = clientRect(10);
            input = clientRect(11);
            pageWindow = page.GetWindowRect();
            factors = {page.geometry.horizontalFactor[0], page.geometry.verticalFactor[0]};
            EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(screenshot)));
        });
        EXPECT_EQ(RunRoot(), 0);
    }

    ui::RECT label;
    ui::RECT input;
    ui::RECT pageWindow;
    std::pair<double, double> factors;
};

// Design and screen have the same size, so both factors are 1 and the measured pixels equal the
// design units.
TEST_F(ScaledPageTest, ADesignOf240By320StaysAsDesignedOnItsOwnScreen)
{
    OpenAndMeasure("scaled-240x320.png");
    EXPECT_DOUBLE_EQ(factors.first, 1.0);
    EXPECT_DOUBLE_EQ(factors.second, 1.0);  // (320 - 52) / (320 - 52)
    EXPECT_EQ(label.left, 10);
    EXPECT_EQ(label.top, 10);
    EXPECT_EQ(label.Width(), 100);
    EXPECT_EQ(label.Height(), 20);
    EXPECT_EQ(input.left, 20);
    EXPECT_EQ(input.top, 60);
    EXPECT_EQ(input.Width(), 200);
    // Full screen: shown maximised from the top left corner.
    EXPECT_EQ(pageWindow.left, 0);
    EXPECT_EQ(pageWindow.top, 0);
    EXPECT_EQ(pageWindow.Width(), 240);
}

TEST_F(ScaledPageTest, ADesignOf240By320DoublesOnA480By640Screen)
{
    // Chosen first, since OpenProject inside the helper reads the screen's metrics.
    ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
    OpenAndMeasure("scaled-480x640.png");
    EXPECT_DOUBLE_EQ(factors.first, 2.0);
    EXPECT_DOUBLE_EQ(factors.second, 2.0);  // (640 - 104) / (320 - 52)
    EXPECT_EQ(label.left, 20);
    EXPECT_EQ(label.top, 20);
    EXPECT_EQ(label.Width(), 200);
    EXPECT_EQ(label.Height(), 40);
    EXPECT_EQ(input.left, 40);
    EXPECT_EQ(input.top, 120);
    EXPECT_EQ(input.Width(), 400);
    // The row's height of 24 design units, doubled.
    EXPECT_EQ(input.Height(), 48);
    EXPECT_EQ(pageWindow.Width(), 480);
}

}  // namespace
}  // namespace pages_test
