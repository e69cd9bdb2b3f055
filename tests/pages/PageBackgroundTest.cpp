// The page's background: an image file placed by the image mode under the page's
// colour, the task bar that a page hides and gives back, and the colour blink of the
// page and of a control.
#include "PageTestSupport.h"

#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"

namespace pages_test {
namespace {

using testing_support::kLabelControl;

// Writes a red image of the size as a BMP file at the device path.
void WriteRedImage(const CString& path, int width, int height)
{
    platform::imaging::Image image;
    ASSERT_TRUE(image.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixelColor(x, y, platform::imaging::RgbColor(255, 0, 0));
    ASSERT_TRUE(image.Save(path, platform::imaging::kFormatBmp));
}

class PageBackgroundTest : public PageProjectTest {
protected:
    ui::POINT ClientOrigin(CMyFormDlg& page)
    {
        ui::POINT point{0, 0};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        return point;
    }
};

TEST_F(PageBackgroundTest, ImageModesPlaceTheImageOnThePageColour)
{
    // A 200 x 200 page without caption; a 100 x 50 red image on white.
    WriteRedImage(u"\\Shop\\back.bmp", 100, 50);
    struct Case {
        const char16_t* mode;
        ui::POINT red;    // a point inside the image
        ui::POINT white;  // a point outside it
    } cases[] = {
        {u"3", {100, 60}, {100, 40}},   // scaled to 200 x 100 at (0, 50)
        {u"4", {60, 80}, {40, 80}},     // centred at (50, 75)
        {u"2", {10, 190}, {10, 10}},    // stretched: red everywhere (the white point is red too)
        {u"0", {35, 25}, {25, 25}},     // at PAGBIX, PAGBIY = (30, 20)
    };
    int pageId = 1;
    for (const Case& c : cases) {
        project.AddPage(pageId, u"Back", pageId == 1,
                        {{u"PAGFSC", u"0"}, {u"PAGWDT", u"200"}, {u"PAGHGT", u"200"}, {u"PAGIMG", u"back.bmp"},
                         {u"PAGPTH", u"\\Shop"}, {u"PAGBIM", c.mode}, {u"PAGBIX", u"30"}, {u"PAGBIY", u"20"},
                         {u"PAGEVN", CString(u"X13")}});
        project.AddAction(pageId, -2, u"X13", 1, kProbeCode, CString::Formatted(u"look %d", pageId));
        project.AddAction(pageId, -2, u"X13", 2, 23, u"");
        ++pageId;
    }
    OpenProject();
    pageId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.mode).ToUtf8());
        Probe(CString::Formatted(u"look %d", pageId), [&](CMyFormDlg& page) {
            EXPECT_TRUE(page.IsBackgroundImageLoaded());
            page.UpdateWindow();
            const ui::POINT origin = ClientOrigin(page);
            EXPECT_EQ(ui::GetScreenPixel(origin.x + c.red.x, origin.y + c.red.y), ui::RGB(255, 0, 0));
            const ui::COLORREF white = ui::GetScreenPixel(origin.x + c.white.x, origin.y + c.white.y);
            if (CString(c.mode) == u"2")
                EXPECT_EQ(white, ui::RGB(255, 0, 0));
            else
                EXPECT_EQ(white, ui::RGB(255, 255, 255));
        });
        EXPECT_EQ(RunRoot(pageId), 0);
        ++pageId;
    }
}

TEST_F(PageBackgroundTest, AMissingImageLeavesThePageColour)
{
    project.AddPage(1, u"Back", true, {{u"PAGIMG", u"none.bmp"}, {u"PAGBCR", u"000255000"}, {u"PAGEVN", u"X13"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"look");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    OpenProject();
    Probe(u"look", [&](CMyFormDlg& page) {
        EXPECT_FALSE(page.IsBackgroundImageLoaded());
        EXPECT_EQ(page.backgroundImagePath, state.folders.applicationFolder + u"\\none.bmp");
        page.UpdateWindow();
        const ui::POINT origin = ClientOrigin(page);
        EXPECT_EQ(ui::GetScreenPixel(origin.x + 100, origin.y + 100), ui::RGB(0, 255, 0));
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageBackgroundTest, APageThatHidTheTaskBarGivesItBackWhenItsOpenerShowedIt)
{
    ui::Window taskBar;
    ASSERT_TRUE(taskBar.Create(u"HHTaskBar", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 294, 240, 320},
                               ui::HWND(), 0));
    struct Case {
        bool openerShows;
        bool visibleAfter;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openerShows);
        taskBar.ShowWindow(ui::SW_HIDE);
        {
            CMyFormDlg page;
            page.taskBarShown = false;
            page.parentTaskBarShown = c.openerShows;
            HideTaskBar(page);
            EXPECT_FALSE(taskBar.IsWindowVisible());
        }
        EXPECT_EQ(taskBar.IsWindowVisible() != 0, c.visibleAfter);
    }
    CMyFormDlg shows;
    shows.taskBarShown = true;
    taskBar.ShowWindow(ui::SW_SHOW);
    HideTaskBar(shows);
    EXPECT_TRUE(taskBar.IsWindowVisible()) << "a page that shows the task bar never hides it";
}

TEST_F(PageBackgroundTest, BlinksRestoreTheirColoursAndAClosingPageStopsThem)
{
    project.AddPage(1, u"Blink", true, {{u"PAGBCR", u"255255255"}, {u"PAGEVN", CString(u"X13")}});
    project.AddControl(1, 10, kLabelControl, u"Lamp", {{u"PGDBCR", u"000000255"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"blink");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    OpenProject();
    SetPageTraceSink([](const CString&) {});
    ControlBase* lamp = nullptr;
    Probe(u"blink", [&](CMyFormDlg& page) {
        lamp = page.Controls()->FindControlById(10);
        // Three changes, then the colour it had before.
        lamp->Blink(true, u"255000000", u"000255000", 5, 3);
        EXPECT_TRUE(lamp->blinkRunning.load());
        ui::WaitServingSent([&] { return !lamp->blinkRunning.load(); }, 5000);
        EXPECT_EQ(lamp->backColor, CString(u"000000255"));
        // Endless blinks of the page and of the control: closing the page stops both.
        lamp->Blink(true, u"255000000", u"000255000", 5, 0);
        page.StartPageBlink(ui::RGB(0, 0, 0), ui::RGB(255, 255, 0), 5, 0);
        EXPECT_TRUE(page.IsPageBlinkRunning());
    });
    EXPECT_EQ(RunRoot(), 0);
    SetPageTraceSink(nullptr);
}

}  // namespace
}  // namespace pages_test
