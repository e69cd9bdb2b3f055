// The painting of the Table on the headless screen: the rows of the advanced style with
// their alternating colours, cell colours (which stay at their display position when a
// column moves), the selected cell, the transparent Table, the grid modes and the header
// in the Table's colours; and pictures of a Table in both styles at 240 x 320 and
// 480 x 640 for a person to look at.
#include "TableTestSupport.h"

#include "platform/ui/Display.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Header.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

namespace {

using namespace table_test;

const ui::COLORREF kGreen = ui::RGB(0, 200, 0);
const ui::COLORREF kWhite = ui::RGB(255, 255, 255);
const ui::COLORREF kRed = ui::RGB(255, 0, 0);
const ui::COLORREF kBlue = ui::RGB(0, 0, 255);
const ui::COLORREF kYellow = ui::RGB(255, 255, 0);

FieldValues AdvancedLook(const FieldValues& more = {})
{
    FieldValues fields = {{u"PGDADS", u"1"},          {u"PGDSLT", u"2"},         {u"PGDORC", u"000200000"},
                          {u"PGDERC", u"255255255"},  {u"PGDSRB", u"000000255"}, {u"PGDSTC", u"255255000"},
                          {u"PGDRHT", u"20"},         {u"PGDLCR", u"255000000"}, {u"PGDSBC", u"000000128"},
                          {u"PGDSFC", u"255255255"},  {u"PGDSGL", u"0"}};
    for (const auto& field : more) {
        auto same = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field.first; });
        if (same != fields.end())
            same->second = field.second;
        else
            fields.push_back(field);
    }
    return fields;
}

class TableDrawTest : public TableTest {
protected:
    // A pixel of the composed screen, in the Table's client coordinates.
    static ui::COLORREF Pixel(CMyListCtrl& table, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(table.GetSafeHwnd(), &point);
        return ui::GetScreenPixel(point.x, point.y);
    }
    // The pixel just inside the top left corner of a cell (away from its text).
    static ui::COLORREF CellCorner(CMyListCtrl& table, int row, int position)
    {
        ui::RECT cell{};
        table.GetCellRect(row, position, &cell, true);
        return Pixel(table, cell.left + 1, cell.top + 1);
    }
    static void Paint(CMyFormDlg& page, CMyListCtrl& table)
    {
        Pump();
        page.UpdateWindow();
        ui::InvalidateRect(table.GetSafeHwnd(), nullptr, ui::TRUE);
        table.UpdateWindow();
        Pump();
    }
};

TEST_F(TableDrawTest, RowsCellsAndTheSelectedCellPaintTheirColours)
{
    MakeProject(AdvancedLook());
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        table.SetCellColors(1, 1, true, kRed, false, 0, false);
        Paint(page, table);
        for (int row = 0; row < 4; ++row) {
            for (int position : {0, 2})
                EXPECT_EQ(CellCorner(table, row, position), row % 2 == 0 ? kGreen : kWhite) << row << "," << position;
        }
        EXPECT_EQ(CellCorner(table, 1, 1), kRed);

        // The selected cell alone takes the selection colour.
        ui::SetFocus(table.GetSafeHwnd());
        table.SelectRow(2);
        table.SetSelectedColumn(2);
        Paint(page, table);
        ui::RECT cell{};
        table.GetCellRect(2, 2, &cell, true);
        EXPECT_EQ(Pixel(table, cell.left + 2, cell.top + 2), kBlue) << "inside the focus frame";
        EXPECT_EQ(CellCorner(table, 2, 0), kGreen);
        EXPECT_EQ(CellCorner(table, 2, 1), kGreen);

        // A cell colour is kept by column number: after column 1 moves to the end, the
        // red stays at display position 1.
        table.m_pColumnOrder = {0, 2, 1};
        table.SetColumnOrderArray(3, table.m_pColumnOrder.data());
        Paint(page, table);
        EXPECT_EQ(CellCorner(table, 1, 1), kRed);
        EXPECT_EQ(CellCorner(table, 1, 2), kWhite);
    });
}

TEST_F(TableDrawTest, ATransparentTableShowsThePageUnderItsRows)
{
    project.AddPage(2, u"Unused");  // keeps page 1 the first page
    MakeProject(AdvancedLook({{u"PGDTPB", u"1"}}));
    project.QueryProject(u"Update MFPAG Set PAGBCR = '255255000' Where PAGIDJ = 1");
    OpenProject();
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        table.SetCellColors(3, 0, true, kRed, false, 0, false);
        Paint(page, table);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(CellCorner(table, row, 1), kYellow) << row;
        EXPECT_EQ(CellCorner(table, 3, 0), kRed) << "a cell colour still paints";
    });
}

// Every negative back colour is transparent on a Table: no brush, the list's colours 0,
// and the control invalidated at once, not marked changed; a colour gets its brush and
// marks the Table changed. The faults: the list's colours were CLR_NONE, and -2 kept a
// button-face brush and only marked the Table changed.
TEST_F(TableDrawTest, TheBackColourIsTransparentForEveryNegativeNumber)
{
    MakeProject(AdvancedLook());
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        struct Case {
            const char16_t* colour;
            bool transparent;
            ui::COLORREF listColour;
        };
        for (const Case& c : {Case{u"-2", true, 0}, Case{u"000255000", false, ui::RGB(0, 255, 0)},
                              Case{u"-1", true, 0}, Case{u"-7", true, 0}, Case{u"12", false, kWhite}}) {
            const CString colour(c.colour);
            Paint(page, table);
            page.TakeChangedControls();
            ui::RECT pending{};
            ASSERT_FALSE(ui::GetUpdateRect(table.GetSafeHwnd(), &pending, ui::FALSE)) << colour;
            table.SetBackColor(colour);
            EXPECT_EQ(table.backColor, colour);
            EXPECT_EQ(table.BackgroundBrush() == nullptr, c.transparent) << colour;
            EXPECT_EQ(static_cast<ui::COLORREF>(table.SendMessage(ui::LVM_GETBKCOLOR)), c.listColour) << colour;
            EXPECT_EQ(static_cast<ui::COLORREF>(table.SendMessage(ui::LVM_GETTEXTBKCOLOR)), c.listColour) << colour;
            if (c.transparent) {
                EXPECT_NE(ui::GetUpdateRect(table.GetSafeHwnd(), &pending, ui::FALSE), ui::FALSE)
                    << colour << ": invalidated";
            }
            EXPECT_EQ(page.ChangedControls().Find(CString::FromUtf8(std::to_string(kTableId))) != -1, !c.transparent)
                << colour << ": marked changed";
        }
    });
}

// An automatic width of the advanced style leaves room beside the text, and the last
// column fills the rest of the Table; a hidden column can be neither dragged nor fitted.
TEST_F(TableDrawTest, AutomaticWidthsAndHiddenColumns)
{
    MakeProject(AdvancedLook());
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        table.SetColumnWidth(0, ui::LVSCW_AUTOSIZE);
        const int32_t fitted = table.GetColumnWidth(0);
        EXPECT_GT(fitted, 20);
        table.SetColumnWidth(2, ui::LVSCW_AUTOSIZE);
        const int32_t all = table.GetColumnWidth(0) + table.GetColumnWidth(1) + table.GetColumnWidth(2);
        EXPECT_EQ(all, table.GetWindowRect().Width());

        table.SetColumnVisible(1, false);
        EXPECT_EQ(table.GetColumnWidth(1), 0);
        for (ui::UINT code : {ui::HDN_BEGINTRACK, ui::HDN_DIVIDERDBLCLICK}) {
            ui::NMHEADER notice;
            notice.hdr.hwndFrom = table.GetHeaderWindow();
            notice.hdr.code = code;
            notice.iItem = 1;
            EXPECT_EQ(table.SendMessage(ui::WM_NOTIFY, 0, reinterpret_cast<ui::LPARAM>(&notice)), 1) << "refused";
            notice.iItem = 0;
            EXPECT_EQ(table.SendMessage(ui::WM_NOTIFY, 0, reinterpret_cast<ui::LPARAM>(&notice)), 0) << "allowed";
        }
    });
}

struct GridCase {
    const char16_t* mode;
    bool horizontal;
    bool vertical;
};
// Test names show the mode, not the bytes of the case.
void PrintTo(const GridCase& c, std::ostream* out)
{
    *out << "mode " << CString(c.mode).ToUtf8();
}

class TableGridTest : public TableDrawTest, public testing::WithParamInterface<GridCase> {};

TEST_P(TableGridTest, GridModesDrawTheirLines)
{
    const GridCase c = GetParam();
    MakeProject(AdvancedLook({{u"PGDSGL", c.mode}, {u"PGDSLT", u"1"}}));
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        Paint(page, table);
        ui::RECT cell{};
        table.GetCellRect(0, 1, &cell, true);
        const int middleX = (cell.left + cell.right) / 2;
        EXPECT_EQ(Pixel(table, middleX, cell.bottom - 1) == kRed, c.horizontal);
        EXPECT_EQ(Pixel(table, cell.right - 1, cell.top + 2) == kRed, c.vertical);
    });
}

INSTANTIATE_TEST_SUITE_P(Modes, TableGridTest,
                         testing::Values(GridCase{u"0", false, false}, GridCase{u"1", true, true},
                                         GridCase{u"2", true, false}, GridCase{u"3", false, true}));

TEST_F(TableDrawTest, TheHeaderPaintsInTheTablesColours)
{
    MakeProject(AdvancedLook({{u"PGDSBC", u"255000000"}}));
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        Paint(page, table);
        ui::RECT title{};
        ui::SendMessage(table.GetHeaderWindow(), ui::HDM_GETITEMRECT, 1, reinterpret_cast<ui::LPARAM>(&title));
        ui::POINT corner{title.left + 1, title.top + 1};
        ui::ClientToScreen(table.GetHeaderWindow(), &corner);
        EXPECT_EQ(ui::GetScreenPixel(corner.x, corner.y), kRed);
        // "-2": the system's look.
        table.m_strHeaderBackColor = u"-2";
        ui::InvalidateRect(table.GetHeaderWindow(), nullptr, ui::TRUE);
        ui::UpdateWindow(table.GetHeaderWindow());
        Pump();
        EXPECT_NE(ui::GetScreenPixel(corner.x, corner.y), kRed);
    });
}

// A title held down shows the system's 3D highlight colour instead of the Table's header
// colour, and the Table's colour again once it is let go.
TEST_F(TableDrawTest, APressedHeaderTitleShowsTheHighlightUntilReleased)
{
    MakeProject(AdvancedLook({{u"PGDSBC", u"255000000"}}));
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        Paint(page, table);
        const ui::HWND header = table.GetHeaderWindow();
        ui::RECT title{};
        ui::SendMessage(header, ui::HDM_GETITEMRECT, 1, reinterpret_cast<ui::LPARAM>(&title));
        ui::POINT corner{title.left + 1, title.top + 1};
        ui::ClientToScreen(header, &corner);
        const auto repaint = [&] {
            ui::UpdateWindow(header);
            Pump();
        };
        // The middle of the title: near its edges a press takes the divider.
        const ui::LPARAM inside = ui::MAKELPARAM((title.left + title.right) / 2, (title.top + title.bottom) / 2);
        ui::SendMessage(header, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, inside);
        repaint();
        EXPECT_EQ(ui::GetScreenPixel(corner.x, corner.y), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
        ui::SendMessage(header, ui::WM_LBUTTONUP, 0, inside);
        repaint();
        EXPECT_EQ(ui::GetScreenPixel(corner.x, corner.y), kRed);
    });
}

// The two rows under the header's titles belong to the header: after the page scrolled the
// header in from below the screen, over the place where a green Label stood, they show the
// header's face, not the Label. The fault: the titles fill all but those two rows and the
// header painted nothing under them, so whatever was on the screen there stayed.
TEST_F(TableDrawTest, TheRowsUnderTheHeaderTitlesAreTheHeadersAfterAScroll)
{
    project.AddControl(1, 2, testing_support::kLabelControl, u"Green",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"296"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"24"},
                        {u"PGDBCR", u"000200000"}, {u"PGDTXT", u""}});
    MakeProject(AdvancedLook({{u"PGDSBC", u"255000000"}, {u"PGDYPS", u"340"}}));
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        Paint(page, table);
        const ui::HWND header = table.GetHeaderWindow();
        ui::RECT label{};
        ui::GetWindowRect(page.Controls()->FindControlById(2)->GetWindow()->GetSafeHwnd(), &label);
        ASSERT_EQ(ui::GetScreenPixel(label.left + 5, label.top + 5), kGreen);
        ui::RECT before{};
        ui::GetWindowRect(header, &before);
        ASSERT_GE(before.top, 320) << "the header starts below the screen";
        // Scrolled so that the header's last two rows land on the Label's first rows.
        const int shift = before.bottom - 2 - label.top;
        page.OnVScroll(ui::SB_THUMBPOSITION, shift);
        Pump();
        ASSERT_EQ(page.verticalScrollPosition, shift);
        ui::RECT title{};
        ui::SendMessage(header, ui::HDM_GETITEMRECT, 0, reinterpret_cast<ui::LPARAM>(&title));
        for (int row : {title.bottom - 2, title.bottom - 1}) {
            for (int x = title.left + 1; x < title.right - 1; x += 7) {
                ui::POINT at{x, row};
                ui::ClientToScreen(header, &at);
                ASSERT_LT(at.y, 320);
                EXPECT_EQ(ui::GetScreenPixel(at.x, at.y), ui::GetSysColor(ui::COLOR_BTNFACE)) << x << ", " << row;
            }
        }
        // Above them the title keeps the Table's header colour.
        ui::POINT inside{title.left + 1, title.bottom - 3};
        ui::ClientToScreen(header, &inside);
        EXPECT_EQ(ui::GetScreenPixel(inside.x, inside.y), kRed);
    });
}

// Pictures of a Table in the normal and the advanced style, at both screen sizes.
struct Picture {
    bool advanced;
    bool large;
    const char* file;
};
void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << picture.file;
}

class TablePictureTest : public TableDrawTest, public testing::WithParamInterface<Picture> {};

TEST_P(TablePictureTest, PicturesOfBothStylesAtBothSizes)
{
    const Picture picture = GetParam();
    const ui::ScreenProfile saved = ui::GetScreenProfile();
    ui::SetScreenProfile(picture.large ? ui::ScreenProfile::Portrait480() : ui::ScreenProfile::Portrait240());
    const FieldValues fonts = {{u"PGDFNS", u"9"}, {u"PGDSFS", u"9"}, {u"PGDFNT", u"Tahoma"}};
    FieldValues look = picture.advanced ? AdvancedLook({{u"PGDSGL", u"1"}, {u"PGDLCR", u"160160160"}})
                                        : FieldValues{{u"PGDSGL", u"1"}};
    look.insert(look.end(), fonts.begin(), fonts.end());
    MakeProject(look, {{}, {{u"PTDCAL", u"2"}, {u"PTDRND", u"2"}, {u"PTDRZS", u"1"}, {u"PTDSFX", u"kg"}}, {}});
    // Design units scaled to the screen, as a project with one global factor has them.
    state.scaling.coordinateScaling = 3;
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        if (picture.advanced)
            table.SetCellColors(1, 1, true, ui::RGB(255, 200, 200), true, ui::RGB(160, 0, 0), false);
        ui::SetFocus(table.GetSafeHwnd());
        table.SelectRow(2);
        table.SetSelectedColumn(picture.advanced ? 1 : 0);
        Paint(page, table);
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(picture.file)));
    });
    ui::SetScreenProfile(saved);
}

INSTANTIATE_TEST_SUITE_P(Styles, TablePictureTest,
                         testing::Values(Picture{false, false, "table-normal-240.png"},
                                         Picture{true, false, "table-advanced-240.png"},
                                         Picture{false, true, "table-normal-480.png"},
                                         Picture{true, true, "table-advanced-480.png"}));

}  // namespace
