// The control commands run as a project runs them: MFACT rows of a fixture project's
// page, read and run by the real executor on the real page, grouped by family in tables
// of cases: the Draw commands and the drawing saved to a file, the file open dialog, the
// Table commands on a Table filled from the data database, and the Looper's line
// commands. Each case checks the control afterwards and the error record as the project
// reads it back through ERRORCODE, ERRORMSG and IERRORCODE.
#include "ActionRowCases.h"

#include "controls/CMyCombo.h"
#include "controls/CMyEdit.h"
#include "controls/CMyLabel.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/CMySignature.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <filesystem>

namespace controls_test {
namespace {

using testing_support::DataColumn;
using testing_support::kInputControl;
using testing_support::kLabelControl;
using testing_support::kTableControl;

// These numbers go to AddControl as the control's type, and ControlOf then asks for the matching
// class: 6 is read back as CMyCombo, 7 as CMySignature and 13 as CMyLooper.
constexpr int kComboControl = 6;
constexpr int kDrawControl = 7;
constexpr int kLooperControl = 13;
// Row parameters spell a colour as nine decimal digits, three each for red, green and blue, so the
// text 255000000 in a row and kRed in a check are the same colour.
constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);
// The flow codes of the asynchronous-set tests: assignment, a set's call, WAIT, WHILE.
constexpr int kAssign = 33;
// The rows of the called set are added with AddAction under -2 and P_1, and the page's list starts
// them with ASET(1). The page's list then goes on with its next row while the set runs.
constexpr int kCallSet = 47;
constexpr int kWait = 54;
// kWhile and kEndWhile bracket the repeated rows. The condition stands in the kWhile row and is
// tested again before each round, so a variable changed by the other list can end the loop.
constexpr int kWhile = 75;
constexpr int kEndWhile = 76;

// The fixture builds the project row by row, then opens it. Each test first adds its page, tables,
// controls and sets, then calls one of the open helpers, and sets variables only after that. Line
// numbers and COL_IND in the rows count from 1, while the control methods used in the checks count
// from 0.
class ControlCommandsOnPageTest : public ActionRowTest {
protected:
    void TearDown() override
    {
        // The screen profile is set through a free function and not held by the fixture, so a test
        // that chose the 480 profile would hand it on to the next one unless it is put back here.
        ui::SetScreenProfile(ui::ScreenProfile::Portrait240());
        // The state only borrows the database, so its pointer is cleared before the database
        // closes and nothing reached through the state can meet a closed one. The base class tears
        // down last.
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        ActionRowTest::TearDown();
    }

    // The data table ART: COD text key, QTY decimal; rows alpha, bravo, charlie, delta.
    void AddArticles()
    {
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 3, u"8", u"2"}});
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"alpha", u"5"}, {u"bravo", u"12.5"}, {u"charlie", u"-3"}, {u"delta", u"7"}};
        for (const auto& [code, quantity] : rows)
            project.InsertDataRow(u"ART", {{u"COD", code}, {u"QTY", quantity}});
    }

    // Looper 20 over ART ordered by code, each line a Label 21 showing the line's code.
    void AddLooperOfCodes()
    {
        // The Looper, the Label and the MFPTD row are tied together by number: the Label names its
        // parent in PGDPID, and the MFPTD row names the Looper in PTDIDC and the Label in PTDTCT.
        // Changing 20 or 21 in one place means changing it in all, the tests' CTRL(20), CTRL(21)
        // and lookups included.
        project.AddControl(1, 20, kLooperControl, u"Loop",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                            {u"PGDYPS", u"0"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"},
                            {u"PGDCHP", u"20"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                            {u"PGDSRB", u"-2"}});
        project.AddControl(1, 21, kLabelControl, u"Code",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"90"}, {u"PGDHGT", u"18"}});
        // This is the Looper's only column, with order 1, so COL_IND(1) in the line commands
        // stands for COD and its value shows in Label 21.
        project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                  {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
    }

    // Opens the project first, because the data database's path and key are asked from it.
    // Everything the test adds to the project has to be there before this call.
    void OpenProjectAndData()
    {
        OpenProject();
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        // The pointer is set only once the database is open; if the open fails, the assertion
        // leaves this helper and the state keeps no database. The fixture remains the owner.
        state.dataDatabase = &dataDatabase;
    }

    // A design of 240 x 320 on a screen of 480 x 640: the page's factors are 2 (the page
    // needs the title bar and the task bar, PAGTBR and PAGSBR).
    void OpenOnDoubleScreen()
    {
        // With factors of 2, a design position of 5 becomes pixel 10 and a width of 70 becomes
        // 140. TearDown returns to the 240 profile.
        ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
        OpenProjectAndData();
        state.screen.taskBarHeight = ui::GetTaskBarHeight();
        state.scaling.coordinateScaling = 3;
        state.scaling.upperBarHeight = 26;
        state.scaling.lowerBarHeight = 26;
    }

    // The Table 10 over ART on page 1 (COD text, QTY number, each 70 design units wide).
    void AddArticleTable(const FieldValues& extra = {})
    {
        FieldValues fields = {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                              {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"}};
        // Extra fields are appended to the common ones, so a test can add selection, editing or
        // colours and still share the same data binding and size.
        fields.insert(fields.end(), extra.begin(), extra.end());
        project.AddControl(1, 10, kTableControl, u"Items", fields);
        int order = 0;
        // COD gets order 1 and QTY order 2, which makes them COL_IND(1) and COL_IND(2) in the rows
        // and columns 0 and 1 in calls such as GetCellText.
        for (const auto& [column, type] : {std::pair{u"COD", u"1"}, std::pair{u"QTY", u"2"}})
            project.Insert(u"MFPTD", {{u"PTDIDC", u"10"}, {u"PTDPAR", u"0"}, {u"PTDORD", IntToString(++order)},
                                      {u"PTDIDP", u"ART"}, {u"PTDSCI", column}, {u"PTDTXT", column},
                                      {u"PTDWDT", u"70"}, {u"PTDVSB", u"1"}, {u"PTDIPT", type}});
    }

    // The row that loads the data-bound controls. Cases that work on existing lines put it first,
    // so that the four rows of ART, or the rows of the test's own table, are there for the
    // commands after it.
    static ActionRow FillControls() { return {21, Fields({u"1", u"0", u"2"})}; }

    Database dataDatabase;
};

// ---- Draw commands and the saved drawing: 177, 179, 181, 251, 252, 334, 15 ---------------------

TEST_F(ControlCommandsOnPageTest, DrawCommands)
{
    AddCasePage();
    project.AddControl(1, 1, kDrawControl, u"SIG", {{u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
    OpenProject();
    // A 4 x 4 picture with a red left half.
    platform::imaging::Image picture(4, 4, 24);
    // Every row of the picture is the same, so the check does not depend on whether the file
    // stores rows from the top or the bottom. The red half matters because the canvas starts
    // white: red at 0,0 can only come from the file, while 3,3 falls in the white half.
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            picture.SetPixelColor(x, y, x < 2 ? platform::imaging::RgbColor(255, 0, 0)
                                              : platform::imaging::RgbColor(255, 255, 255));
    ASSERT_TRUE(picture.Save(u"\\half.bmp", platform::imaging::kFormatBmp));
    // Rows name files by device path, whereas std::filesystem needs the real one: the device's
    // \a.bmp is a.bmp under this root.
    const std::filesystem::path root = project.DeviceRoot();

    // The lambda returns a reference, so it reports a missing control with EXPECT_NE; the ASSERT
    // macros return without a value and would not compile here.
    auto draw = [](CMyFormDlg& page) -> CMySignature& {
        CMySignature* control = ControlOf<CMySignature>(page, 1);
        EXPECT_NE(control, nullptr);
        return *control;
    };
    // Reads the control's own canvas and not the screen, so the checks need no repaint. The page
    // is not scaled in this test, so canvas pixels and the design units in the rows are the same.
    auto at = [&](CMyFormDlg& page, int x, int y) { return ui::GetPixel(draw(page).CanvasDc(), x, y); };
    const CString black = u"\"000000000\"";

    // A case holds its name, its rows, a check run on the page after them, the expected error
    // record as code, message and place, and a step run before the rows. The cases draw over the
    // same spots, and one expects white at 0,0 where an earlier one drew red, so each relies on
    // starting with an empty canvas.
    const std::vector<ActionCase> cases = {
        {"177 sets the pen width and colour",
         {{177, Fields({u"CTRL(1)", u"3", u"4"})}, {177, Fields({u"CTRL(1)", u"1", u"\"255000000\""})}},
         [&](CMyFormDlg& page) {
             // The first row sets only the width (kind 3) and the second only the colour (kind 1).
             // Checking both afterwards also shows that setting the colour leaves the width alone.
             EXPECT_EQ(draw(page).PenWidth(), 4);
             EXPECT_EQ(draw(page).PenColor(), kRed);
         }},
        {"177 sets the text style: right-aligned",
         {{177, Fields({u"CTRL(1)", u"2", u"\"Arial\"", u"10", u"0", u"3", black})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(draw(page).TextAlignment(), 2); }},
        {"251 draws a filled rectangle, 252 an ellipse, 334 a line",
         {{251, Fields({u"CTRL(1)", u"5", u"5", u"20", u"20", black, u"1", u"1", black})},
          {334, Fields({u"CTRL(1)", u"0", u"45", u"90", u"45", u"\"255000000\"", u"1", u"1"})},
          {252, Fields({u"CTRL(1)", u"40", u"5", u"40", u"30", black, u"1", u"0", u""})}},
         [&](CMyFormDlg& page) {
             // The rectangle covers 5 to 25 in both directions, so 10,10 lies well inside. The red
             // line runs at height 45, below both the rectangle and the ellipse, so no shape can
             // hide another's pixel.
             EXPECT_EQ(at(page, 10, 10), kBlack) << "inside the filled rectangle";
             EXPECT_EQ(at(page, 30, 45), kRed) << "on the line";
             // The ellipse starts at 40,5 and is 40 wide and 30 high, which puts its centre at
             // 60,20 and its leftmost point at 40,20. With the fill flag at 0 the centre keeps the
             // canvas's white.
             EXPECT_EQ(at(page, 40, 20), kBlack) << "the ellipse's left end";
             EXPECT_EQ(at(page, 60, 20), kWhite) << "inside the unfilled ellipse";
         }},
        {"181 draws text",
         {{181, Fields({u"CTRL(1)", u"0", u"0", u"100", u"30", u"\"Il & W\""})}},
         [&](CMyFormDlg& page) {
             // Counts the pixels that are no longer white in the text's 100 x 30 area. The exact
             // shape of the letters depends on the font, so the test asks only for more than 10 of
             // them.
             int ink = 0;
             for (int x = 0; x < 100; ++x)
                 for (int y = 0; y < 30; ++y)
                     ink += at(page, x, y) != kWhite ? 1 : 0;
             EXPECT_GT(ink, 10);
         }},
        {"179 draws an image file and clears the record",
         {{179, Fields({u"CTRL(1)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\half.bmp\"", u"1", u""})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(at(page, 0, 0), kRed);
             EXPECT_EQ(at(page, 3, 3), kWhite);
         }},
        {"179 on a missing file fails; a later 181 keeps the error",
         {{179, Fields({u"CTRL(1)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\none.bmp\"", u"1", u""})},
          {181, Fields({u"CTRL(1)", u"0", u"0", u"10", u"10", u"\"x\""})}},
         {},
         {-14, u"Unable to load file!", u"1.601"}},
        {"179 without a Draw control clears the record an earlier 179 set",
         {{179, Fields({u"CTRL(1)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\none.bmp\"", u"1", u""})},
          {179, Fields({u"CTRL(9)", u"0", u"0", u"0", u"0", u"1", u"0", u"\"\\half.bmp\"", u"1", u""})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(at(page, 0, 0), kWhite) << "nothing was drawn"; },
         {0, u"", u""}},
        {"15 saves the drawing as a BMP file",
         {{334, Fields({u"CTRL(1)", u"0", u"10", u"60", u"10", black, u"1", u"1"})},
          {15, Fields({u"CTRL(1)", u"\"\\sig.bmp\"", u"1"})}},
         [&](CMyFormDlg& page) {
             platform::imaging::Image saved(u"\\sig.bmp", platform::imaging::kFormatBmp);
             // The size and pixel checks below need a loaded image, so a file that is missing or
             // unreadable ends the check here.
             ASSERT_TRUE(saved.IsValid());
             const ui::RECT outer = draw(page).GetWindowRect();
             // The saved picture is expected to be two pixels narrower than the control's window,
             // so the expected width is worked out from the window and not from the 100 in the
             // design.
             EXPECT_EQ(saved.GetWidth(), static_cast<uint32_t>(outer.right - outer.left - 2));
             // Rows of the loaded image count from the bottom, while the line was drawn 10 down
             // from the top. In an image 58 high, that line is found in row 58 - 1 - 10 = 47.
             EXPECT_EQ(saved.GetPixelColor(5, saved.GetHeight() - 1 - 10), platform::imaging::RgbColor(0, 0, 0));
         }},
        {"15 without the Draw control names its place",
         {{15, Fields({u"CTRL(4)", u"\"\\a.bmp\"", u"1"})}},
         [&](CMyFormDlg&) { EXPECT_FALSE(std::filesystem::exists(root / "a.bmp")); },
         {-310, u"Error saving draw!\r\nControl not found", u"1.137"}},
    };
    // The cases capture the lambdas and locals above by reference, so they have to run here, while
    // those are still alive.
    RunCases(cases);
}

// On a screen twice the design's size, positions and sizes of the Draw commands are design
// units: the page scales them, pen widths stay pixels.
TEST_F(ControlCommandsOnPageTest, DrawCommandsScaleDesignUnits)
{
    AddCasePage({{u"PAGTBR", u"1"}, {u"PAGSBR", u"1"}});
    project.AddControl(1, 1, kDrawControl, u"SIG", {{u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
    OpenOnDoubleScreen();
    auto at = [&](CMyFormDlg& page, int x, int y) {
        return ui::GetPixel(ControlOf<CMySignature>(page, 1)->CanvasDc(), x, y);
    };
    const CString black = u"\"000000000\"";
    const std::vector<ActionCase> cases = {
        {"251 at 5,5 of 20 x 20 design units covers 10,10 to 50,50 pixels",
         {{251, Fields({u"CTRL(1)", u"5", u"5", u"20", u"20", black, u"1", u"1", black})}},
         [&](CMyFormDlg& page) {
             // A control left at its design width of 100 would fail this, while the scaled one is
             // near 200. It is an ASSERT because the pixels read below would mean little on an
             // unscaled canvas.
             ASSERT_GE(ControlOf<CMySignature>(page, 1)->CanvasWidth(), 150) << "the control is scaled";
             // The corner 5,5 becomes 10,10 and the far corner 25,25 becomes 50,50. The samples
             // sit one or two pixels to either side of these edges: 11 and 48 inside, 8 and 52
             // outside. An unscaled rectangle from 5 to 25 would fail at both 48 and 8.
             EXPECT_EQ(at(page, 11, 11), kBlack);
             EXPECT_EQ(at(page, 48, 48), kBlack);
             EXPECT_EQ(at(page, 8, 8), kWhite);
             EXPECT_EQ(at(page, 52, 52), kWhite);
         }},
        {"334 from 0,20 to 50,20 with a pen of 1 pixel",
         {{334, Fields({u"CTRL(1)", u"0", u"20", u"50", u"20", black, u"1", u"1"})}},
         [&](CMyFormDlg& page) {
             // The line is scaled to run from 0,40 to 100,40. Pixel 90 is black only if the end
             // point was scaled too, since 50 would stop short of it, and pixel 110 lies past the
             // end.
             EXPECT_EQ(at(page, 90, 40), kBlack);
             EXPECT_EQ(at(page, 90, 41), kWhite) << "the width is not scaled";
             EXPECT_EQ(at(page, 110, 40), kWhite);
         }},
    };
    RunCases(cases);
}

// ---- The file open dialog: 602 ----------------------------------------------------------------

TEST_F(ControlCommandsOnPageTest, FileOpenCommand)
{
    AddCasePage();
    project.AddControl(1, 10, kInputControl, u"Path");
    OpenProject();
    // The answer typed ahead: the dialog reads it once it is up.
    Probe(u"confirm", [](CMyFormDlg&) { ui::PressKey(ui::VK_RETURN); });
    // A probe runs when the list reaches its kCheckProbe row, so that row has to stand directly
    // before the 602 it answers. Kind 10 shows no dialog and gets no probe, because nothing would
    // take the key.
    Probe(u"cancel", [](CMyFormDlg&) { ui::PressKey(ui::VK_ESCAPE); });
    // Cases that must not store a value first put the word kept in VAR(5), which tells an
    // untouched target from one that was emptied. The case with VAR(5000) first runs kind 10 to
    // leave error -1 behind, so its empty record shows that the later 602 cleared it and not
    // merely that no error occurred.
    const std::vector<ActionCase> cases = {
        {"602 kind 2 stores the confirmed name in a variable and an Input",
         {{kCheckProbe, u"confirm"}, {602, Fields({u"2", u"\"\\new.txt\"", u"VAR(5)"})},
          {kCheckProbe, u"confirm"}, {602, Fields({u"2", u"\"\\other.txt\"", u"CTRL(10)"})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(5), CString(u"\\new.txt"));
             EXPECT_EQ(page.Controls()->GetControlValueById(10), CString(u"\\other.txt"));
         }},
        {"602 cancelled keeps the target and reports it",
         {{kCheckProbe, u"cancel"}, {602, Fields({u"1", u"", u"VAR(5)"})}},
         [&](CMyFormDlg&) { EXPECT_EQ(Var(5), CString(u"kept")); },
         {-1, u"No file picked!", u"1.2275"},
         [&] { SetVar(5, u"kept"); }},
        {"602 into a target that names nothing stores nothing and clears the record",
         {{602, Fields({u"10", u"", u"VAR(5)"})},
          {kCheckProbe, u"confirm"},
          {602, Fields({u"2", u"\"\\new.txt\"", u"VAR(5000)"})}},
         [&](CMyFormDlg&) { EXPECT_EQ(Var(5), CString(u"kept")); },
         {0, u"", u""},
         [&] { SetVar(5, u"kept"); }},
        {"602 kind 10 shows no dialog and reports no file",
         {{602, Fields({u"10", u"", u"VAR(5)"})}},
         [&](CMyFormDlg&) { EXPECT_EQ(Var(5), CString(u"kept")); },
         {-1, u"No file picked!", u"1.2275"},
         [&] { SetVar(5, u"kept"); }},
    };
    RunCases(cases);
}

// ---- Table commands: 103, 214 to 219, 232, 237, 257, 370, 373, 469, 537 ----------------------

TEST_F(ControlCommandsOnPageTest, TableCommands)
{
    AddCasePage();
    AddArticles();
    // An advanced Table with cell selection and direct editing.
    AddArticleTable({{u"PGDADS", u"1"}, {u"PGDSLT", u"2"}, {u"PGDORC", u"220255220"}, {u"PGDERC", u"255255255"},
                     {u"PGDFNC", u"000000128"}, {u"PGDDET", u"2"}});
    OpenProjectAndData();
    auto table = [](CMyFormDlg& page) -> CMyListCtrl& {
        auto* control = ControlOf<CMyListCtrl>(page, 10);
        EXPECT_NE(control, nullptr);
        return *control;
    };
    // The value list for a new line: kPart separates a column from its value and kItem separates
    // one pair from the next, here echo for COD and 9 for QTY.
    const CString cells = CString(u"COL_IND(1)") + kPart + u"\"echo\"" + kItem + u"COL_IND(2)" + kPart + u"9";

    const std::vector<ActionCase> cases = {
        {"218 reads a cell with its type, 219 writes one",
         {FillControls(), {218, Fields({u"CTRL(10)", u"2", u"COL_IND(1)", u"VAR(1)"})},
          {218, Fields({u"CTRL(10)", u"2", u"COL_IND(2)", u"VAR(2)"})},
          {219, Fields({u"CTRL(10)", u"3", u"COL_IND(1)", u"\"yankee\""})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(1), CString(u"bravo"));
             EXPECT_EQ(VarFlag(1), kVariableText);
             // Compared as a number, so the check does not depend on how many decimals the stored
             // text shows.
             EXPECT_EQ(StringToDouble(Var(2)), 12.5);
             EXPECT_EQ(VarFlag(2), kVariableNumber);
             EXPECT_EQ(table(page).GetCellText(2, 0), CString(u"yankee"));
         }},
        {"216 inserts a line before line 1, 217 deletes line 3",
         {FillControls(), {216, Fields({u"CTRL(10)", u"1", cells})}, {217, Fields({u"CTRL(10)", u"3"})}},
         [&](CMyFormDlg& page) {
             ASSERT_EQ(table(page).GetRowCount(), 4);
             EXPECT_EQ(table(page).GetCellText(0, 0), CString(u"echo"));
             EXPECT_EQ(table(page).GetCellText(0, 1), CString(u"9"));
             EXPECT_EQ(table(page).GetCellText(2, 0), CString(u"charlie")) << "bravo went";
         }},
        {"237 finds the line of a value",
         {FillControls(), {237, Fields({u"CTRL(10)", u"COL_IND(1)", u"1", u"\"charlie\"", u"1", u"VAR(1)"})}},
         [&](CMyFormDlg&) {
             EXPECT_EQ(Var(1), CString(u"3"));
             EXPECT_EQ(VarFlag(1), kVariableNumber);
         }},
        {"257 selects a cell and 232 opens its editor",
         {FillControls(), {257, Fields({u"CTRL(10)", u"2", u"COL_IND(2)"})},
          {232, Fields({u"CTRL(10)", u"0", u"COL_IND(0)"})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(table(page).GetSelectedRow(), 1);
             EXPECT_EQ(table(page).m_nSelectedColumn, 1);
             ASSERT_NE(table(page).CurrentEditor(), nullptr);
             EXPECT_EQ(table(page).CurrentEditor()->GetWindowText(), CString(u"12.5"));
             // Closes the editor again without a change. The key is only queued by PressKey, so
             // the messages are pumped to let the editor take it before the check ends.
             ui::PressKey(ui::VK_ESCAPE);
             ui::PumpMessages();
         }},
        {"370 colours a cell and 373 reads the colours back",
         {FillControls(), {370, Fields({u"CTRL(10)", u"2", u"COL_IND(1)", u"255000000", u"000255000"})},
          {373, Fields({u"CTRL(10)", u"2", u"COL_IND(1)", u"VAR(1)", u"VAR(2)"})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(1), CString(u"255000000"));
             EXPECT_EQ(Var(2), CString(u"000255000"));
             ui::COLORREF back = 0;
             ASSERT_EQ(table(page).GetCellColors(1, 0, &back, nullptr), 1);
             EXPECT_EQ(back, kRed);
         }},
        {"214 sets a width and 469 reads it; 103 sets a title",
         {FillControls(), {214, Fields({u"CTRL(10)", u"COL_IND(2)", u"0", u"50", u"0"})},
          {469, Fields({u"CTRL(10)", u"COL_IND(2)", u"VAR(1)"})},
          {103, Fields({u"CTRL(10)", u"COL_IND(2)", u"\"Amount\""})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(1), CString(u"50"));
             // The title is read from the list view itself with LVM_GETCOLUMN. The mask asks for
             // the text alone, the caller supplies the buffer and its length in characters, and
             // the index 1 is the second column, COL_IND(2).
             char16_t title[32] = {};
             ui::LVCOLUMN column;
             column.mask = ui::LVCF_TEXT;
             column.pszText = title;
             column.cchTextMax = 32;
             table(page).SendMessage(ui::LVM_GETCOLUMN, 1, reinterpret_cast<ui::LPARAM>(&column));
             EXPECT_EQ(CString(title), CString(u"Amount"));
         }},
        {"537 moves a column",
         {FillControls(), {537, Fields({u"CTRL(10)", u"COL_IND(1)", u"2", u"2"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(table(page).m_pColumnOrder, (std::vector<int32_t>{1, 0})); }},
        {"537 evaluates its fields before it looks for the Table: a division by zero shows its message",
         {{537, Fields({u"CTRL(99)", u"COL_IND(1)", Chain(u"1", u"/", u"0"), u"2"})}},
         [&](CMyFormDlg&) { EXPECT_EQ(ui::TakeMessageBoxLog().size(), 1u); },
         {},
         [&] {
             // Taking the log discards the boxes of earlier cases, so the one box counted in the
             // check belongs to this case. The answer is queued beforehand because the box opens
             // while the row is running, when the test cannot respond.
             ui::TakeMessageBoxLog();
             ui::QueueMessageBoxAnswer(0);
         }},
        {"215 sets the whole order",
         {FillControls(), {215, Fields({u"CTRL(10)", CString(u"COL_IND(2)") + kItem + u"COL_IND(1)"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(table(page).m_pColumnOrder, (std::vector<int32_t>{1, 0})); }},
        {"218 of the selected line with none selected fails",
         {FillControls(), {218, Fields({u"CTRL(10)", u"0", u"COL_IND(1)", u"VAR(1)"})}},
         [&](CMyFormDlg&) { EXPECT_EQ(Var(1), CString(u"kept")); },
         {-1701, u"Trying to get value from selected line, but there is no selected line!", u"1.786"},
         [&] { SetVar(1, u"kept"); }},
        {"370 on a column that does not exist fails",
         {FillControls(), {370, Fields({u"CTRL(10)", u"2", u"COL_IND(7)", u"255000000", u""})}},
         {},
         {-1703, u"Trying to set color in column 7, but this column does not exist!", u"1.1369"}},
    };
    RunCases(cases);
}

// 215 with a list shorter than the Table: the order is kept as written (the missing entry
// reads 0, so column 1 appears twice) and drawn completed, every column once and the
// missing one last. Three columns of different widths with vertical grid lines show
// where each column was drawn.
TEST_F(ControlCommandsOnPageTest, TableColumnOrderOfAShortListIsDrawnComplete)
{
    AddCasePage();
    project.AddDataTable(1, u"STK", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 3, u"8", u"2"},
                                     DataColumn{u"LOC", 1, u"10"}});
    project.InsertDataRow(u"STK", {{u"COD", u"alpha"}, {u"QTY", u"5"}, {u"LOC", u"A1"}});
    project.InsertDataRow(u"STK", {{u"COD", u"bravo"}, {u"QTY", u"7"}, {u"LOC", u"B2"}});
    // PGDLCR is the only red among the colours set here, and the others are white. A red pixel in
    // the Table can therefore be taken for a grid line and not for text or background.
    project.AddControl(1, 10, kTableControl, u"Items",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                        {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"}, {u"PGDADS", u"1"}, {u"PGDSLT", u"2"},
                        {u"PGDSGL", u"3"}, {u"PGDLCR", u"255000000"}, {u"PGDORC", u"255255255"},
                        {u"PGDERC", u"255255255"}, {u"PGDBCR", u"255255255"}, {u"PGDFNC", u"255255255"}});
    int order = 0;
    // The widths 30, 60 and 90 differ so that each drawing order puts its column edges at
    // different places.
    for (const auto& [column, width] : {std::pair{u"COD", u"30"}, std::pair{u"QTY", u"60"}, std::pair{u"LOC", u"90"}})
        project.Insert(u"MFPTD", {{u"PTDIDC", u"10"}, {u"PTDPAR", u"0"}, {u"PTDORD", IntToString(++order)},
                                  {u"PTDIDP", u"STK"}, {u"PTDSCI", column}, {u"PTDTXT", column},
                                  {u"PTDWDT", width}, {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"}});
    OpenProjectAndData();
    const std::vector<ActionCase> cases = {
        {"215 COL_IND(2), COL_IND(1) on three columns",
         {FillControls(), {215, Fields({u"CTRL(10)", CString(u"COL_IND(2)") + kItem + u"COL_IND(1)"})}},
         [&](CMyFormDlg& page) {
             CMyListCtrl* table = ControlOf<CMyListCtrl>(page, 10);
             ASSERT_NE(table, nullptr);
             // The written list keeps the length of the Table: COL_IND(2) and COL_IND(1) give 1
             // and 0, and the third entry stays 0. The drawn order drops that second 0 and adds
             // column 2, the one not yet placed.
             EXPECT_EQ(table->m_writtenColumnOrder, (std::vector<int32_t>{1, 0, 0}));
             EXPECT_EQ(table->m_pColumnOrder, (std::vector<int32_t>{1, 0, 2}));
             // The check reads pixels from the screen, so pending messages and the page's own
             // painting come first. The Table is then invalidated as a whole and painted last,
             // which keeps an image with the former order from being measured.
             ui::PumpMessages();
             page.UpdateWindow();
             ui::InvalidateRect(table->GetSafeHwnd(), nullptr, ui::TRUE);
             table->UpdateWindow();
             ui::PumpMessages();
             const int32_t w0 = table->GetColumnWidth(0), w1 = table->GetColumnWidth(1), w2 = table->GetColumnWidth(2);
             // The edges computed below tell the orders apart only while the three widths really
             // differ, so this is checked before any pixel is read.
             ASSERT_TRUE(w0 < w1 && w1 < w2) << w0 << " " << w1 << " " << w2;
             ui::RECT cell{};
             table->GetCellRect(0, 0, &cell, true);
             // Looks for the line in the last pixel of a column, so an edge at 60 is read at
             // cell.left + 59. Half the row's height stays clear of the lines between rows, and
             // the point is converted because GetScreenPixel takes screen coordinates.
             auto lineAt = [&](int boundary) {
                 ui::POINT point{cell.left + boundary - 1, (cell.top + cell.bottom) / 2};
                 ui::ClientToScreen(table->GetSafeHwnd(), &point);
                 return ui::GetScreenPixel(point.x, point.y) == kRed;
             };
             // Drawn: column 2, column 1, column 3.
             EXPECT_TRUE(lineAt(w1));
             // With widths of 30, 60 and 90 the expected edges are 60, 60 + 30 = 90 and 60 + 30 +
             // 90 = 180.
             EXPECT_TRUE(lineAt(w1 + w0));
             EXPECT_TRUE(lineAt(w1 + w0 + w2));
             // Not drawn: column 1 a second time, or the design order.
             EXPECT_FALSE(lineAt(w1 + 2 * w0));
             // Column 1 drawn twice would put a line at 60 + 30 + 30 = 120, and the design order
             // would put one at 30. Neither is an edge of the completed order.
             EXPECT_FALSE(lineAt(w0));
         }},
    };
    RunCases(cases);
}

// On a screen twice the design's size, the widths of 214 and 469 are design units.
TEST_F(ControlCommandsOnPageTest, TableColumnWidthsAreDesignUnits)
{
    AddCasePage({{u"PAGTBR", u"1"}, {u"PAGSBR", u"1"}});
    AddArticles();
    AddArticleTable();
    OpenOnDoubleScreen();
    const std::vector<ActionCase> cases = {
        {"a column of 70 reads 70; set to 50 it is 100 pixels wide and reads 50",
         {FillControls(), {469, Fields({u"CTRL(10)", u"COL_IND(1)", u"VAR(1)"})},
          {214, Fields({u"CTRL(10)", u"COL_IND(2)", u"0", u"50", u"0"})},
          {469, Fields({u"CTRL(10)", u"COL_IND(2)", u"VAR(2)"})}},
         [&](CMyFormDlg& page) {
             CMyListCtrl* table = ControlOf<CMyListCtrl>(page, 10);
             ASSERT_NE(table, nullptr);
             // COL_IND(1) was only read: its 70 design units are 140 pixels, and 469 divides them
             // back to 70. COL_IND(2) was set to 50, which gives 100 pixels and reads 50 again. A
             // command that skipped the scaling would show in either the pixels or the variable.
             EXPECT_EQ(table->GetColumnWidth(0), 140);
             EXPECT_EQ(table->GetColumnWidth(1), 100);
             EXPECT_EQ(Var(1), CString(u"70"));
             EXPECT_EQ(Var(2), CString(u"50"));
         }},
    };
    RunCases(cases);
}

// ---- Looper line commands: 538, 539 ----------------------------------------------------------

TEST_F(ControlCommandsOnPageTest, LooperLineCommands)
{
    AddCasePage();
    AddArticles();
    AddLooperOfCodes();
    OpenProjectAndData();
    auto looper = [](CMyFormDlg& page) -> CMyLooper& {
        auto* control = ControlOf<CMyLooper>(page, 20);
        EXPECT_NE(control, nullptr);
        return *control;
    };
    auto code = [&](CMyFormDlg& page, int index) {
        ControlContainer* item = looper(page).GetItem(index);
        return item != nullptr ? item->GetControlValueById(21) : CString(u"<none>");
    };

    const std::vector<ActionCase> cases = {
        {"538 inserts before line 1 and appends with line 0",
         {FillControls(), {538, Fields({u"CTRL(20)", u"1", CString(u"COL_IND(1)") + kPart + u"\"first\""})},
          {538, Fields({u"CTRL(20)", u"0", CString(u"COL_IND(1)") + kPart + u"\"last\""})}},
         [&](CMyFormDlg& page) {
             // Four rows of ART and two new lines make six. The first insert moves alpha to index
             // 1, and the appended line takes the last index, 5.
             ASSERT_EQ(looper(page).GetItemCount(), 6);
             EXPECT_EQ(code(page, 0), CString(u"first"));
             EXPECT_EQ(code(page, 1), CString(u"alpha"));
             EXPECT_EQ(code(page, 5), CString(u"last"));
         }},
        {"539 deletes line 2, then every line",
         {FillControls(), {539, Fields({u"CTRL(20)", u"2"})}, {kCheckProbe, u"after one"},
          {539, Fields({u"CTRL(20)", u"-1"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(looper(page).GetItemCount(), 0); },
         {},
         [&] {
             // The final state is an empty Looper, which cannot show which line the first 539
             // removed. The probe looks between the two deletes, when alpha, charlie and delta are
             // left and charlie has moved up to index 1.
             Probe(u"after one", [&](CMyFormDlg& page) {
                 ASSERT_EQ(looper(page).GetItemCount(), 3);
                 EXPECT_EQ(code(page, 1), CString(u"charlie"));
             });
         }},
        {"539 of a line that does not exist fails",
         {FillControls(), {539, Fields({u"CTRL(20)", u"6"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(looper(page).GetItemCount(), 4); },
         {-1702, u"Trying to delete line 6, but this line does not exist!", u"1.779"}},
        {"539 of the selected line with none selected fails",
         {FillControls(), {539, Fields({u"CTRL(20)", u"0"})}},
         {},
         {-1701, u"Trying to delete selected line, but there is no selected line!", u"1.778"}},
    };
    RunCases(cases);
}

// An asynchronous set that adds and deletes Looper lines while the page's own list
// refreshes the Looper and lets the page paint it: the set's 539 deleted the line's
// windows on the set's thread while the page painted them ("free(): corrupted unsorted
// chunks", SIGABRT or SIGSEGV within a second). The line commands now run on the page's
// thread; both lists end and the Looper holds its rows.
TEST_F(ControlCommandsOnPageTest, LooperLinesChangedByAnAsynchronousSetWhileThePageRefreshesThem)
{
    constexpr int kRounds = 500;
    AddCasePage();
    AddArticles();
    AddLooperOfCodes();
    // The set: add a line before line 1 and delete line 1, kRounds times; then VAR(20) = 1.
    const CString rounds = IntToString(kRounds);
    int order = 0;
    // The literals are split after \x11 because a hex escape takes in every hex digit that
    // follows, and the digits of 301 would otherwise become part of the character. The row that
    // sets VAR(20) has to stay last: it tells the page that the set is done.
    for (const ActionRow& row : std::vector<ActionRow>{
             {kAssign, Fields({u"VAR(21)", u"2", u"0"})},
             {kWhile, u"VAR(21)\x11" u"301<\x11" u"301" + rounds},
             {538, Fields({u"CTRL(20)", u"1", CString(u"COL_IND(1)") + kPart + u"\"added\""})},
             {539, Fields({u"CTRL(20)", u"1"})},
             {kAssign, Fields({u"VAR(21)", u"2", Chain(u"VAR(21)", u"+", u"1")})},
             {kEndWhile, u""},
             {kAssign, Fields({u"VAR(20)", u"2", u"1"})}})
        project.AddAction(1, -2, u"P_1", ++order, row.code, row.parameters);
    OpenProjectAndData();
    // The page's loop runs until VAR(20) is 1, so the variable needs a known start value before
    // the page's list begins.
    SetVar(20, u"0");
    // The page refreshes with 24 and waits, round after round, for as long as the set runs. The
    // last 24 comes after the loop, when the set changes no more lines. A refresh may fall between
    // a 538 and its 539, so only this final one makes the number of lines predictable.
    const std::vector<ActionCase> cases = {
        {"539 and 538 of a set against 24 and painting on the page",
         {FillControls(), {kCallSet, Fields({u"ASET(1)", u"1"})},
          {kWhile, u"VAR(20)\x11" u"301<>\x11" u"3011"},
          {24, Fields({u"CTRL(20)", u"1", u"1", u"2", u"0", u"0"})},
          {kWait, Fields({u"1", u"1"})},
          {kEndWhile, u""},
          {24, Fields({u"CTRL(20)", u"1", u"1", u"2", u"0", u"0"})}},
         [&](CMyFormDlg& page) {
             // VAR(21) goes up once a round and the set's loop ends when it reaches 500, so this
             // value shows that no round was cut short.
             EXPECT_EQ(Var(21), rounds) << "the set ran every round";
             auto* looper = ControlOf<CMyLooper>(page, 20);
             ASSERT_NE(looper, nullptr);
             EXPECT_EQ(looper->GetItemCount(), 4);
         }},
    };
    RunCases(cases);
}

// An asynchronous set that writes an Input, a Label (by its name), a Combo's selection in
// its list and the control of a Looper's line through references, reads the Label back,
// and sets and reads the Input's tag and the Combo's selected index, round after round,
// while the page's own list refreshes the Looper, selects its line again and repaints the
// whole page: the set's assignments changed the controls and their windows on the set's
// thread while the page painted and refreshed them (a Looper line's Label written after
// the refresh freed it). Every read and write through a reference now reaches the
// controls on the page's thread; the values end as the set's last assignment left them.
TEST_F(ControlCommandsOnPageTest, ControlsAssignedThroughReferencesByAnAsynchronousSetWhileThePageRefreshesThem)
{
    constexpr int kSelectEntry = 45;
    constexpr int kSelectedIndex = 127;
    constexpr int kRepaint = 158;
    constexpr int kGetTag = 402;
    constexpr int kSetTag = 403;
    constexpr int kRounds = 300;
    AddCasePage();
    AddArticles();
    AddLooperOfCodes();
    // The Looper takes up the heights 0 to 100, and these three controls start at 110, 140 and
    // 170, each 20 high. Nothing overlaps, so the repaints have every control to draw.
    project.AddControl(1, 10, kInputControl, u"Amount",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"110"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    project.AddControl(1, 11, kLabelControl, u"Note",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"140"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    project.AddControl(1, 12, kComboControl, u"Round",
                       {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"170"},
                        {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}, {u"PGDELH", u"100"}});
    // The Combo's answers are the rounds: each assignment selects another item of its list.
    for (int round = 0; round < kRounds; ++round)
        project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"}, {u"PGRIDC", u"12"}, {u"PGRRSP", IntToString(round)},
                                  {u"PGRSCR", u"round " + IntToString(round)}, {u"PGRPOS", IntToString(round + 1)}});
    // The counter runs from 0 to 299 inside the loop and stands at 300 after it. Values written
    // during the last round are therefore compared with last, and counts from 1 with rounds.
    const CString rounds = IntToString(kRounds);
    const CString last = IntToString(kRounds - 1);
    // One assignment writes to all four targets, separated by \x04. The literals are split there
    // because the D and C that follow are hex digits and would be read as part of the escape.
    const CString targets = CString(u"CTRL(10)\x04" u"DYN_CTRL(\"Note\")\x04" u"CTRL(12)\x04" u"CTRL(21)");
    // The set runs these rows after its own loop. They hold it until the page has left its refresh
    // loop and set VAR(24) to 1.
    const ActionRow waitForPage[] = {{kWhile, u"VAR(24)\x11" u"301<>\x11" u"3011"},
                                     {kWait, Fields({u"1", u"1"})},
                                     {kEndWhile, u""}};
    // The set: kRounds rounds of the writes and the read; then VAR(20) = 1, and once the
    // page has stopped refreshing the Looper, the line's control once more and VAR(25) = 1.
    std::vector<ActionRow> set = {{kAssign, Fields({u"VAR(21)", u"2", u"0"})},
                                  {kWhile, u"VAR(21)\x11" u"301<\x11" u"301" + rounds},
                                  {kAssign, Fields({targets, u"1", u"VAR(21)"})},
                                  {kAssign, Fields({u"VAR(23)", u"1", u"CTRL(11)"})},
                                  {kSetTag, Fields({u"CTRL(10)", u"VAR(21)"})},
                                  {kGetTag, Fields({u"CTRL(10)", u"VAR(26)"})},
                                  {kSelectedIndex, Fields({u"CTRL(12)", u"VAR(27)"})},
                                  {kAssign, Fields({u"VAR(21)", u"2", Chain(u"VAR(21)", u"+", u"1")})},
                                  {kEndWhile, u""},
                                  {kAssign, Fields({u"VAR(20)", u"2", u"1"})}};
    // The two lists hand over in turn: the set reports VAR(20), the page stops refreshing and
    // reports VAR(24), the set writes the line's Label once more and reports VAR(25), and the page
    // ends. Without the wait, a late refresh could replace the text last line with the row's code.
    set.insert(set.end(), std::begin(waitForPage), std::end(waitForPage));
    set.push_back({kAssign, Fields({u"CTRL(21)", u"1", u"\"last line\""})});
    set.push_back({kAssign, Fields({u"VAR(25)", u"2", u"1"})});
    int order = 0;
    for (const ActionRow& row : set)
        project.AddAction(1, -2, u"P_1", ++order, row.code, row.parameters);
    OpenProjectAndData();
    // The flags 20, 24 and 25 must not be 1 at the start, or a wait would end at once. The results
    // 23, 26 and 27 start at 0, so the values expected in the check can only come from the set.
    for (int variable : {20, 23, 24, 25, 26, 27})
        SetVar(variable, u"0");
    const ActionRow selectLineTwo = {kSelectEntry, Fields({u"CTRL(20)", u"2", u"2"})};
    const std::vector<ActionCase> cases = {
        {"writes and reads of a set against 24, 45 and 158 on the page",
         {FillControls(), selectLineTwo, {kCallSet, Fields({u"ASET(1)", u"1"})},
          {kWhile, u"VAR(20)\x11" u"301<>\x11" u"3011"},
          {24, Fields({u"CTRL(20)", u"1", u"1", u"2", u"0", u"0"})},
          selectLineTwo,
          {kRepaint, u""},
          {kWait, Fields({u"1", u"1"})},
          {kEndWhile, u""},
          {kAssign, Fields({u"VAR(24)", u"2", u"1"})},
          {kWhile, u"VAR(25)\x11" u"301<>\x11" u"3011"},
          {kWait, Fields({u"1", u"1"})},
          {kEndWhile, u""}},
         [&](CMyFormDlg& page) {
             // The Label is read back before the counter goes up, so the last round leaves 299
             // here although VAR(21) ends at 300.
             EXPECT_EQ(Var(23), last) << "the set read back what it wrote in each round";
             EXPECT_EQ(Var(26), last) << "and the tag it gave the Input";
             // Round 299 selects the entry at index 299, which 127 reports as 300 because it
             // counts from 1. GetCurSel below counts from 0 and gives 299.
             EXPECT_EQ(Var(27), rounds) << "and the Combo's selection, counted from 1";
             auto* input = ControlOf<CMyEdit>(page, 10);
             auto* note = ControlOf<CMyLabel>(page, 11);
             auto* combo = ControlOf<CMyCombo>(page, 12);
             auto* looper = ControlOf<CMyLooper>(page, 20);
             ASSERT_TRUE(input != nullptr && note != nullptr && combo != nullptr && looper != nullptr);
             // The value, the tag and the window's text are checked apart, since an assignment
             // could change what the control holds and still leave the old text in its window.
             EXPECT_EQ(input->GetValue(), last);
             EXPECT_EQ(input->tagText, last);
             EXPECT_EQ(input->GetWindowText(), last);
             EXPECT_EQ(note->GetValue(), last);
             EXPECT_EQ(note->GetWindowText(), last);
             EXPECT_EQ(combo->GetValue(), last);
             EXPECT_EQ(combo->GetCurSel(), kRounds - 1);
             ASSERT_EQ(looper->GetItemCount(), 4);
             ControlContainer* line = looper->GetItem(1);
             ASSERT_NE(line, nullptr);
             EXPECT_EQ(line->GetControlValueById(21), CString(u"last line"));
             EXPECT_EQ(looper->GetItem(0)->GetControlValueById(21), CString(u"alpha"));
         }},
    };
    RunCases(cases);
}

// An asynchronous set that writes an Input through a reference without end while its page
// closes: the page's end stops the set while the window and its controls still stand,
// serving the set's writes until the set has ended, so the page closes, the set ends and
// nothing is written after the controls are gone.
TEST_F(ControlCommandsOnPageTest, PageClosesWhileAnAsynchronousSetAssignsToItsControls)
{
    AddCasePage();
    project.AddControl(1, 10, kInputControl, u"Amount",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    int order = 0;
    // The set's loop lasts as long as VAR(29) is 0, and no row changes that variable. Each round
    // writes the counter to the Input first and raises it afterwards, an order the numbers in the
    // checks depend on.
    for (const ActionRow& row : std::vector<ActionRow>{
             {kAssign, Fields({u"VAR(21)", u"2", u"0"})},
             {kWhile, u"VAR(29)\x11" u"301=\x11" u"3010"},
             {kAssign, Fields({u"CTRL(10)", u"1", u"VAR(21)"})},
             {kAssign, Fields({u"VAR(21)", u"2", Chain(u"VAR(21)", u"+", u"1")})},
             {kEndWhile, u""}})
        project.AddAction(1, -2, u"P_1", ++order, row.code, row.parameters);
    OpenProject();
    SetVar(21, u"0");
    // VAR(29) has to be 0 or the set would end before its first write. VAR(21) starts at 0 so that
    // the page's loop does not end on an old count.
    SetVar(29, u"0");
    // Declared outside the cases because it carries the Input's value from the check, where the
    // control still exists, to the last step, which runs after the page is gone.
    CString shown;
    // The page's list waits until VAR(21) is no longer below 50 and then ends, while the set keeps
    // writing. The page is therefore closed in the middle of the set's work, and the final step of
    // the case runs after that.
    const std::vector<ActionCase> cases = {
        {"the page closes after 50 writes of the set",
         {{kCallSet, Fields({u"ASET(1)", u"1"})},
          {kWhile, u"VAR(21)\x11" u"301<\x11" u"30150"},
          {kWait, Fields({u"1", u"1"})},
          {kEndWhile, u""}},
         [&](CMyFormDlg& page) {
             auto* input = ControlOf<CMyEdit>(page, 10);
             ASSERT_NE(input, nullptr);
             // The page sees 50 only after the set has written 49 and raised the counter, so the
             // Input holds at least 49 by now. The set may have gone further, which is why no
             // exact value is expected.
             shown = input->GetValue();
         },
         {},
         {},
         [&] {
             // The page's end returned: it stopped and joined the set.
             EXPECT_GE(StringToInt(shown), 49) << "the set's writes reached the Input";
             // The counter never falls, and the set goes on after the value was copied, so VAR(21)
             // ends at or above what the Input showed.
             EXPECT_GE(StringToInt(Var(21)), StringToInt(shown));
         }},
    };
    RunCases(cases);
}

}  // namespace
}  // namespace controls_test
