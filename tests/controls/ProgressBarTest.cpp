// The self-painting progress bar: the bar's length for positions of a range, the
// marker line, the position text, the range's reset of position and marker, and the
// repaint at once on every position.
#include "ControlTestSupport.h"

#include "controls/PercentProgressBar.h"
#include "platform/ui/Display.h"
#include "platform/ui/Screen.h"

namespace controls_test {
namespace {

const ui::COLORREF kBar = ui::RGB(50, 150, 255);

class ProgressBarTest : public ControlPageTest {};

TEST_F(ProgressBarTest, BarMarkerAndTextFollowThePosition)
{
    project.AddPage(1, u"Levels", true, {{u"PAGEVN", u"X13"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    OpenProject();
    bool ran = false;
    Probe(u"run", [&](CMyFormDlg& page) {
        ran = true;
        PercentProgressBar bar;
        ASSERT_TRUE(bar.Create(ui::WS_VISIBLE, ui::RECT{20, 20, 220, 40}, page.GetSafeHwnd(), 3000));
        const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
        const ui::RECT rect = bar.GetWindowRect();
        auto pixel = [&](int x) { return ui::GetScreenPixel(rect.left + x, rect.top + 1); };
        auto textShown = [&] {
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left + 60; x < rect.left + 140; ++x)
                    if (ui::GetScreenPixel(x, y) == ui::RGB(0, 0, 0))
                        return true;
            return false;
        };

        bar.SetRange(-7200, 1800);
        bar.SetPos(-7200);
        EXPECT_EQ(pixel(0), face) << "no bar at the minimum";
        EXPECT_EQ(pixel(199), face);
        EXPECT_TRUE(textShown());
        int low = 0;
        int high = 0;
        bar.GetRange(low, high);
        EXPECT_EQ(low, -7200);
        EXPECT_EQ(high, 1800);

        bar.SetPos(1800);
        EXPECT_EQ(pixel(0), kBar);
        EXPECT_EQ(pixel(199), kBar) << "the bar fills the window at the maximum";
        EXPECT_EQ(bar.GetPos(), 1800);

        bar.SetPos(-2700);
        EXPECT_EQ(pixel(99), kBar);
        EXPECT_EQ(pixel(100), face) << "half of 200 pixels";

        bar.SetDisplayValues(true, -4950, ui::RGB(255, 0, 0), true);
        EXPECT_EQ(pixel(48), kBar);
        EXPECT_EQ(pixel(49), ui::RGB(255, 0, 0));  // x = 50: from 49 to 51
        EXPECT_EQ(pixel(50), ui::RGB(255, 0, 0));
        EXPECT_EQ(pixel(51), kBar);

        // A colour stored without repaint shows at the next position, even an unchanged one.
        bar.SetBarColor(ui::RGB(0, 128, 0), false);
        EXPECT_EQ(pixel(10), kBar);
        bar.SetPos(-2700);
        EXPECT_EQ(pixel(10), ui::RGB(0, 128, 0));

        // A new range moves the position and the marker to its minimum.
        bar.SetRange(0, 10);
        EXPECT_EQ(bar.Position(), 0);
        EXPECT_EQ(bar.MarkerValue(), 0);
        bar.SetPos(0);
        EXPECT_EQ(pixel(0), ui::RGB(255, 0, 0)) << "the marker at the minimum";
        EXPECT_EQ(pixel(5), face);
        // An empty range draws no bar.
        bar.SetRange(5, 5);
        bar.SetPos(5);
        EXPECT_EQ(pixel(100), face);
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace controls_test
