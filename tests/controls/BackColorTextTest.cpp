// Back colour texts that are not a colour, on a running page: an Input and a Combo keep
// the text the definition gave through their window's creation ("-2" stays "-2", a
// malformed text stays as written) while they paint as transparent or black; a Check box,
// an Image and a Label make their brush of ColorFromString's colour (black for a
// malformed text, not white), read back by painting with the brush.
#include "ControlTestSupport.h"

#include "controls/CMyCheckBox.h"
#include "controls/CMyCombo.h"
#include "controls/CMyEdit.h"
#include "controls/CMyImage.h"
#include "controls/CMyLabel.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Paint.h"

namespace controls_test {
namespace {

using testing_support::FieldValues;
using testing_support::kInputControl;
using testing_support::kLabelControl;

constexpr int kCheckControl = 3;
constexpr int kComboControl = 6;
constexpr int kImageControl = 11;

const ui::COLORREF kBlack = ui::RGB(0, 0, 0);

class BackColorTextTest : public ControlPageTest {
protected:
    void Add(int id, int type, int y, const CString& color, FieldValues extra = {})
    {
        extra.insert(extra.end(), {{u"PGDXPS", u"10"}, {u"PGDYPS", IntToString(y)}, {u"PGDWDT", u"120"},
                                   {u"PGDHGT", u"24"}, {u"PGDBCR", color}});
        project.AddControl(1, id, type, u"C" + IntToString(id), extra);
    }
    // A pixel of the page's client area as the screen shows it.
    static ui::COLORREF PagePixel(CMyFormDlg& page, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        return ui::GetScreenPixel(point.x, point.y);
    }
    // The colour a brush paints, read from a bitmap it filled.
    static ui::COLORREF BrushPaints(ui::HBRUSH brush)
    {
        ui::HDC screen = ui::GetDC(ui::HWND());
        ui::HDC dc = ui::CreateCompatibleDC(screen);
        ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(screen, 4, 4);
        ui::ReleaseDC(ui::HWND(), screen);
        ui::HGDIOBJ old = ui::SelectObject(dc, bitmap);
        const ui::RECT all{0, 0, 4, 4};
        ui::FillRect(dc, &all, brush);
        const ui::COLORREF colour = ui::GetPixel(dc, 1, 1);
        ui::SelectObject(dc, old);
        ui::DeleteObject(bitmap);
        ui::DeleteDC(dc);
        return colour;
    }
};

TEST_F(BackColorTextTest, TextsThatAreNoColourKeepTheirMeaningThroughTheWindow)
{
    project.AddPage(1, u"Colours", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    Add(1, kInputControl, 10, u"-2");
    Add(2, kInputControl, 40, u"12");
    Add(3, kComboControl, 70, u"-2");
    Add(4, kComboControl, 100, u"abc");
    Add(5, kCheckControl, 130, u"12", {{u"PGDTXT", u""}});
    Add(6, kImageControl, 160, u"12");
    Add(7, kLabelControl, 190, u"12", {{u"PGDTXT", u""}});
    Add(8, kInputControl, 220, u"-1");
    RunPage([&](CMyFormDlg& page) {
        page.UpdateWindow();
        ui::PumpMessages();
        // The texts as the definition gave them (a regression: the window's creation
        // turned "-2" into "-1" and a malformed text into "000000000").
        const std::pair<int, const char16_t*> stored[] = {{1, u"-2"}, {2, u"12"}, {3, u"-2"}, {4, u"abc"},
                                                          {5, u"12"}, {6, u"12"}, {7, u"12"}};
        for (const auto& [id, text] : stored)
            EXPECT_EQ(page.Controls()->FindControlById(id)->backColor, CString(text)) << id;
        // The Inputs paint: "-2" as the transparent "-1", the malformed text black.
        EXPECT_EQ(PagePixel(page, 120, 20), PagePixel(page, 120, 230)) << "Input -2";
        EXPECT_EQ(PagePixel(page, 120, 50), kBlack) << "Input 12";
        // The brushes of ColorFromString's colour (a regression: white).
        for (int id : {5, 6, 7}) {
            const ui::HBRUSH brush = page.Controls()->FindControlById(id)->BackgroundBrush();
            ASSERT_NE(brush, nullptr) << id;
            EXPECT_EQ(BrushPaints(brush), kBlack) << id;
        }
        // The Check box paints its background with it.
        EXPECT_EQ(PagePixel(page, 125, 140), kBlack) << "Check box 12";
    });
}

// "-2" is the button face of a Button alone: a Check box, an Image and a Label take it as
// transparent, as every negative colour, and show the page under them (a regression:
// they painted the system's button face).
TEST_F(BackColorTextTest, MinusTwoIsTransparentOutsideTheButton)
{
    project.AddPage(1, u"Colours", true, {{u"PAGEVN", u"X13"}, {u"PAGBCR", u"200200200"}});
    Add(1, kCheckControl, 10, u"-2", {{u"PGDTXT", u""}});
    Add(2, kImageControl, 40, u"-2");
    Add(3, kLabelControl, 70, u"-2", {{u"PGDTXT", u""}});
    RunPage([&](CMyFormDlg& page) {
        page.UpdateWindow();
        ui::PumpMessages();
        const ui::COLORREF pageColour = ui::RGB(200, 200, 200);
        ASSERT_NE(ui::GetSysColor(ui::COLOR_BTNFACE), pageColour);
        EXPECT_EQ(PagePixel(page, 125, 20), pageColour) << "Check box";
        EXPECT_EQ(PagePixel(page, 120, 50), pageColour) << "Image";
        EXPECT_EQ(PagePixel(page, 120, 80), pageColour) << "Label";
        for (int id : {1, 2, 3})
            EXPECT_EQ(page.Controls()->FindControlById(id)->backColor, CString(u"-2")) << id;
    });
}

}  // namespace
}  // namespace controls_test
