// The splash dialog on its own: a transparent splash (mode 4, white) shows the screen
// that was under it where the picture is white, and a picture that cannot be loaded
// leaves the default face; both end by themselves after their time.
#include "runtime/SplashDialog.h"

#include "WindowDisplay.h"

#include "platform/ui/Display.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"

#include <functional>

namespace {

class ShownSplash : public SplashDialog {
public:
    using SplashDialog::SplashDialog;
    std::function<void(ShownSplash&)> shown;
    void OnShown() override
    {
        if (shown)
            shown(*this);
    }
};

class SplashDialogTest : public runtime_test::WindowLayerTest {
protected:
    DeviceFolder folder;
    AppState state;
};

TEST_F(SplashDialogTest, TheWhiteOfATransparentSplashShowsTheScreenUnderIt)
{
    // Left half white (transparent), right half red.
    folder.WriteFile("half.bmp", runtime_test::MakeBmpFile(100, 40, [](int x, int) {
                         return x < 50 ? 0xFFFFFFu : 0xFF0000u;
                     }));
    const int centreX = ui::GetSystemMetrics(ui::SM_CXSCREEN) / 2;
    const int centreY = ui::GetSystemMetrics(ui::SM_CYSCREEN) / 2;
    const ui::COLORREF under = ui::GetScreenPixel(centreX - 25, centreY);
    ASSERT_NE(under, ui::RGB(255, 255, 255));

    SplashSettings settings;
    settings.picture = u"\\half.bmp";
    settings.transparencyMode = 4;
    settings.transparentColor = ui::RGB(255, 255, 255);
    ShownSplash splash(state, settings);
    bool shown = false;
    splash.shown = [&](ShownSplash& dialog) {
        shown = true;
        EXPECT_TRUE(dialog.IsTransparent());
        EXPECT_EQ(ui::GetScreenPixel(centreX - 25, centreY), under);
        EXPECT_EQ(ui::GetScreenPixel(centreX + 25, centreY), ui::RGB(255, 0, 0));
        ui::SaveScreenshot(runtime_test::TestOutputPath("splash-transparent.png"));
    };
    EXPECT_EQ(splash.DoModal(), 0);
    EXPECT_TRUE(shown);
}

TEST_F(SplashDialogTest, AMissingPictureLeavesTheDefaultFace)
{
    SplashSettings settings;
    settings.picture = u"\\nothing-here.png";
    settings.text = u"never drawn";
    ShownSplash splash(state, settings);
    bool shown = false;
    splash.shown = [&](ShownSplash& dialog) {
        shown = true;
        EXPECT_FALSE(dialog.HasPicture());
        EXPECT_GT(dialog.GetWindowRect().Width(), 0);
    };
    EXPECT_EQ(splash.DoModal(), 0);
    EXPECT_TRUE(shown);
}

}  // namespace
