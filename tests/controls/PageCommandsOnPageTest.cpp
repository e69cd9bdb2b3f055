// The page commands run as a project runs them: MFACT rows of a fixture project's page,
// read and run by the real executor on the real page with its controls, grouped by
// family in tables of cases. Each case checks what the rows changed (controls, variables,
// page state, the application state) and the error record as the project reads it back
// through ERRORCODE, ERRORMSG and IERRORCODE.
#include "ActionRowCases.h"
#include "RecordingDrivers.h"

#include "controls/CMyCheckBox.h"
#include "controls/CMyEdit.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "platform/Device.h"
#include "platform/Sockets.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "runtime/PopupMessage.h"

#include <optional>
#include <string>
#include <vector>

namespace controls_test {
namespace {

using testing_support::DataColumn;
using testing_support::kButtonControl;
using testing_support::kInputControl;
using testing_support::kLabelControl;
using testing_support::kTableControl;

// The control type passed to AddControl for control 14, which the tests then read back as a
// CMyCheckBox.
constexpr int kCheckControl = 3;
// Several case rows spell this id out as CTRL(40) instead of building it from the constant, so a
// new value here has to be carried into those strings as well.
constexpr int kTableId = 40;

// Fixture for the page command tests. On top of ActionRowTest it owns the database of the
// project's data tables, the rows that fail in a known way, and the helpers that read a control's
// value, focus and visibility from the live page. A test builds its fixture project first, then
// opens it, then hands a table of cases to RunCases.
class PageCommandsOnPageTest : public ActionRowTest {
protected:
    // Undoes what a test may have left behind. The screen profile and the background yield are not
    // members of the fixture, so they would carry over into the next test. The pointer in `state`
    // is cleared before the database it points to is closed, and the base class tears down last
    // because `state` is still needed here.
    void TearDown() override
    {
        ui::SetScreenProfile(ui::ScreenProfile::Portrait240());
        state.popup.Close();
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        CMyListCtrl::SetBackgroundYield(true);
        ActionRowTest::TearDown();
    }

    // The data table ART (COD text key, QTY decimal) with rows A0000, A0001 ... and a
    // Table on page 1 over it (COD bound to VAR(30)), on plane `plane`.
    void AddArticleTable(int rows, int plane = 0)
    {
        // COD has type 1 and QTY type 3; the column rows further down repeat these numbers in
        // PTDIPT, so the two places have to agree.
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 3, u"10", u"2"}});
        // Padding to four digits makes the text order of the keys equal to their insertion order
        // up to A9999. QTY cycles through four values: row 5 becomes A0005 with 1.5, because 5 % 4
        // is 1.
        for (int i = 0; i < rows; ++i)
            project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"A%04d", i)},
                                           {u"QTY", CString::Formatted(u"%d.5", i % 4)}});
        project.AddControl(1, kTableId, kTableControl, u"Items",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                            {u"PGDXPS", u"0"}, {u"PGDYPS", u"200"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"},
                            {u"PGDPLN", IntToString(plane)}, {u"PGDFOR", u"50"}});
        // Counts the Table's columns from 1: COD gets 1, QTY gets 2.
        int order = 0;
        for (const auto& [column, type] : {std::pair{u"COD", u"1"}, std::pair{u"QTY", u"3"}}) {
            FieldValues values = {{u"PTDIDC", IntToString(kTableId)}, {u"PTDPAR", u"0"},
                                  {u"PTDORD", IntToString(++order)}, {u"PTDIDP", u"ART"}, {u"PTDSCI", column},
                                  {u"PTDTXT", column}, {u"PTDWDT", u"80"}, {u"PTDVSB", u"1"}, {u"PTDIPT", type}};
            // Only the first column, COD, is bound to a variable. The reset test relies on this
            // when it expects VAR(30) to be emptied together with the Table.
            if (order == 1)
                values.emplace_back(u"PTDVAR", u"30");
            project.Insert(u"MFPTD", values);
        }
    }

    // Call this after the fixture's tables, pages and actions have been added. It has to return
    // void because ASSERT_TRUE leaves the function with a plain return; if the data database does
    // not open, `state` is not given a pointer to it.
    void OpenProjectAndData()
    {
        OpenProject();
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &dataDatabase;
    }

    // The rows that fill the page's Tables now, on the UI thread (21: kind 1, fill inline).
    static ActionRow FillTables() { return {21, Fields({u"1", u"0", u"2"})}; }
    // A row that fails with kNoLine: line 9999 of the Table does not exist.
    static ActionRow FailingRow() { return {217, Fields({u"CTRL(" + IntToString(kTableId) + u")", u"9999"})}; }
    // What the error variables hold after FailingRow. The 9999 in the text is the line number that
    // row asks for, so both change together. Cases that expect this record after further commands
    // show that those commands left it alone.
    static constexpr ExpectedError kNoLine{-1702, u"Trying to delete line 9999, but this line does not exist!",
                                           u"1.779"};

    // A row that fails: line 9 of the Looper 20 does not exist.
    static ActionRow FailingLooperRow() { return {539, Fields({u"CTRL(20)", u"9"})}; }

    CMyListCtrl* Table(CMyFormDlg& page) { return ControlOf<CMyListCtrl>(page, kTableId); }
    CString Value(CMyFormDlg& page, int id) { return page.Controls()->GetControlValueById(id); }
    // True only if the control exists, has a window, and that window holds the keyboard focus. A
    // missing control gives false instead of a crash, so a wrong id shows up as a failed
    // expectation.
    bool Focused(CMyFormDlg& page, int id)
    {
        ControlBase* control = page.Controls()->FindControlById(id);
        return control != nullptr && control->GetWindow() != nullptr &&
               ui::GetFocus() == control->GetWindow()->GetSafeHwnd();
    }
    // Asks the window itself whether it is visible, not a flag on the control, so a plane change
    // counts only once it has reached the window. A missing control or window gives false.
    bool Shown(CMyFormDlg& page, int id)
    {
        ControlBase* control = page.Controls()->FindControlById(id);
        return control != nullptr && control->GetWindow() != nullptr && control->GetWindow()->IsWindowVisible() != 0;
    }

    // A probe that shows the popup message window over the page and waits until it runs.
    void ProbeShowingThePopup()
    {
        // The probe runs later, when a row names it, long after this method has returned. The
        // lambda therefore uses only members through `this` and builds its text block inside its
        // own body.
        Probe(u"popup", [&](CMyFormDlg& page) {
            PopupMessageWindow::TextBlock block;
            block.text = u"Busy";
            block.fontName = u"Tahoma";
            block.fontSize = 10;
            ASSERT_EQ(state.popup.Show(page.GetWindowRect(), 0, 0, -1, -1, u"", block, {}, false, true, {}), 1);
            // Show can return before the window runs. Without this wait, a later check that the
            // popup is no longer running could pass simply because it had not started yet.
            ASSERT_TRUE(ui::WaitServingSent([&] { return state.popup.IsRunning(); }, 5000));
        });
    }

    // `state` holds only a plain pointer to this object, which is why TearDown clears that pointer
    // before closing it.
    Database dataDatabase;
};

// ---- Page flow: open, close, go to, return values, message box ------------------------------

TEST_F(PageCommandsOnPageTest, PageFlowCommands)
{
    AddCasePage();
    AddArticleTable(3);
    // Page 2 closes at once handing back a text; page 3 goes to a page no one opened.
    project.AddPage(2, u"Detail", false, {{u"PAGEVN", u"X4"}});
    // Command 23 closes the page and hands back its value; the leading 1 marks the value as text,
    // which is why VAR(4) ends up flagged kVariableText.
    project.AddAction(2, -2, u"X4", 1, 23, CString(u"1") + kPart + u"\"south\"");
    project.AddPage(3, u"Elsewhere", false, {{u"PAGEVN", u"X4"}});
    // No page 9 is on the stack, so the unwinding goes past page 3 and the case page down to the
    // root. The case then expects close code 10 and "9" left as the pending page.
    project.AddAction(3, -2, u"X4", 1, 253, u"FORM(9)");
    // The page's action set 1 hands two values back to its caller and stops there.
    project.AddAction(1, -2, u"P_1", 1, 491,
                      CString(u"1") + kPart + u"\"north\"" + kItem + u"2" + kPart + u"42" + kItem + kItem + u"1" +
                          kPart + u"\"never\"");
    // This row must not be reached. The 491 case counts how often its probe ran and expects zero.
    project.AddAction(1, -2, u"P_1", 2, kCheckProbe, u"after return values");
    OpenProjectAndData();
    ProbeShowingThePopup();
    // Shared by the hooks before and after the last case, so it lives outside the table and both
    // lambdas capture it by reference.
    std::ptrdiff_t checksBefore = 0;

    // Each case lists its name, its rows, a check run on the page, the expected error record, a
    // step before, a step after and the code the page closes with. Trailing parts may be left out.
    // Cases that end the page early check their results in the step after, since the page is gone
    // by then.
    const std::vector<ActionCase> cases = {
        {"1 opens a page and takes its values; 23 closed it",
         {{1, Fields({u"FORM(2)", u"", u"VAR(4)"})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(4), CString(u"south"));
             EXPECT_EQ(VarFlag(4), kVariableText);
             // Once page 2 has closed, its opener must no longer point to it.
             EXPECT_EQ(page.childPage, nullptr);
         }},
        {"253 to a page on no stack unwinds to the root, which ends with 10",
         {{1, u"FORM(3)"}},
         {},
         {},
         {},
         [&] { EXPECT_EQ(state.pendingPage, CString(u"9")); },
         10},
        {"491 fills the caller's return values of an action set call",
         {{47, Fields({u"ASET(1)", u"0", u"", CString(u"VAR(2)") + kItem + u"VAR(3)", u""})}},
         [&](CMyFormDlg&) {
             // The kind in front of each returned value decides the flag: 1 with "north" arrives
             // as text, 2 with 42 as a number. The targets are filled in the order the caller
             // lists them.
             EXPECT_EQ(Var(2), CString(u"north"));
             EXPECT_EQ(VarFlag(2), kVariableText);
             EXPECT_EQ(Var(3), CString(u"42"));
             EXPECT_EQ(VarFlag(3), kVariableNumber);
             EXPECT_EQ(std::count(ProbesRun().begin(), ProbesRun().end(), CString(u"after return values")), 0)
                 << "the set stops after 491";
         }},
        {"5 closes the popup, asks and stores the answer; the error record stays",
         {FillTables(), FailingRow(), {kCheckProbe, u"popup"},
          {5, Fields({u"\"Stock\"", Chain(u"\"Delete \"", u"+", u"\"all?\""), u"3", u"6", u"5", u"VAR(9)"})}},
         [&](CMyFormDlg&) {
             EXPECT_FALSE(state.popup.IsRunning());
             // The queued answer is ui::IDNO, but the variable receives 5: the command stores the
             // project's own answer number, not the platform's constant.
             EXPECT_EQ(Var(9), CString(u"5"));
             EXPECT_EQ(VarFlag(9), kVariableNumber);
             // Taking the log also allows the count to be exact: the step before the case has
             // emptied it, so the one box found here is the one that command 5 showed.
             const auto boxes = ui::TakeMessageBoxLog();
             ASSERT_EQ(boxes.size(), 1u);
             EXPECT_EQ(boxes[0].caption, CString(u"Stock"));
             EXPECT_EQ(boxes[0].text, CString(u"Delete all?"));
             // The 3, 6 and 5 in the row together give a question icon, Yes, No and Cancel, and
             // the second button as the default.
             EXPECT_EQ(boxes[0].type, ui::MB_ICONQUESTION | ui::MB_YESNOCANCEL | ui::MB_DEFBUTTON2);
         },
         kNoLine,
         [&] {
             // Drops boxes logged by earlier cases, then queues the answer in advance so that the
             // box closes without a user.
             ui::TakeMessageBoxLog();
             ui::QueueMessageBoxAnswer(ui::IDNO);
         }},
        {"16 closes the popup and every page with code 5",
         {{kCheckProbe, u"popup"}, {16, u""}},
         {},
         {},
         [&] {
             // Switched on for this case alone; the step after the case switches it off again.
             UseRealCloseCurrentPage(true);
             // Earlier cases have already run the "check" probe, so only the difference tells
             // whether this case ran it. If 16 ends the list, the count stays the same.
             checksBefore = std::count(ProbesRun().begin(), ProbesRun().end(), CString(u"check"));
         },
         [&] {
             EXPECT_EQ(std::count(ProbesRun().begin(), ProbesRun().end(), CString(u"check")), checksBefore)
                 << "the list stops at 16";
             EXPECT_FALSE(state.popup.IsRunning());
             UseRealCloseCurrentPage(false);
         },
         5},
    };
    RunCases(cases);
}

// ---- Values and properties: 33, 46, 371, 34, 293 ---------------------------------------------

// An asynchronous set opens a page while its opener fills a Table in the background and
// waits in its list: the opener's fill is stopped on the opener's thread, which serves
// that from inside its wait, while the set's thread waits for it; the page the set opens
// runs on the set's thread and hands its value back.
TEST_F(PageCommandsOnPageTest, AnAsynchronousSetOpensAPageWhileItsOpenerFillsATable)
{
    AddCasePage();
    // With 1500 rows the background fill is meant to be still under way when the set opens its
    // page, which is the situation under test.
    AddArticleTable(1500);
    project.AddPage(2, u"Detail", false, {{u"PAGEVN", u"X4"}});
    project.AddAction(2, -2, u"X4", 1, 23, CString(u"1") + kPart + u"\"south\"");
    // The set stores page 2's value in VAR(4) first and raises VAR(31) only in its second row.
    // Swapping the two would let the opener leave its loop before the value is there.
    project.AddAction(1, -2, u"P_3", 1, 1, Fields({u"FORM(2)", u"", u"VAR(4)"}));
    project.AddAction(1, -2, u"P_3", 2, 33, Fields({u"VAR(31)", u"2", u"1"}));
    OpenProjectAndData();
    SetVar(4, u"");
    // The opener repeats its wait row for as long as VAR(31) differs from 1, so it has to start at
    // something else. VAR(4) is emptied for a similar reason: "south" can then only come from this
    // run.
    SetVar(31, u"0");
    const std::vector<ActionCase> cases = {
        {"1 of a set against a background fill of 21",
         {{21, Fields({u"1", u"0", u"1"})},
          {47, Fields({u"ASET(3)", u"1", u"", u"", u""})},
          {75, u"VAR(31)\x11" u"301<>\x11" u"3011"},
          {54, Fields({u"1", u"1"})},
          {76, u""}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(4), CString(u"south"));
             // The fill was started in the background and the list never waits for it by name, so
             // this shows that opening the page from the set's thread really ended it.
             EXPECT_FALSE(Table(page)->IsFilling());
             EXPECT_EQ(page.childPage, nullptr);
         }},
    };
    RunCases(cases);
}

TEST_F(PageCommandsOnPageTest, ValueAndPropertyCommands)
{
    // Two Inputs of different PGDIPT, a Label and a Button, so that a row aimed at one control
    // type can be seen to reach both Inputs and leave the Button alone.
    AddCasePage();
    project.AddControl(1, 10, kInputControl, u"Amount", {{u"PGDIPT", u"1"}});
    project.AddControl(1, 11, kLabelControl, u"Caption", {{u"PGDYPS", u"40"}, {u"PGDTXT", u"Caption"}});
    project.AddControl(1, 12, kInputControl, u"Quantity", {{u"PGDIPT", u"2"}, {u"PGDYPS", u"70"}});
    project.AddControl(1, 13, kButtonControl, u"Ok", {{u"PGDYPS", u"100"}});
    AddArticleTable(3);
    OpenProjectAndData();

    const std::vector<ActionCase> cases = {
        {"33 stores a text in a variable and an Input up to the first empty target",
         {{33, Fields({CString(u"VAR(1)") + kItem + u"CTRL(10)" + kItem + kItem + u"VAR(2)", u"1", u"\"north\""})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(1), CString(u"north"));
             EXPECT_EQ(VarFlag(1), kVariableText);
             EXPECT_EQ(Value(page, 10), CString(u"north"));
             // The empty item between CTRL(10) and VAR(2) ends the target list, so VAR(2) keeps
             // the text given to it before the case.
             EXPECT_EQ(Var(2), CString(u"untouched"));
         },
         {},
         [&] {
             // A known text makes "not written" different from "written with an empty value".
             SetVar(2, u"untouched");
         }},
        {"46 stores a number; 371 a text in a local variable and nothing in CURRENTCTRL of the page",
         {{46, Fields({u"VAR(3)", u"2", Chain(u"6", u"*", u"7")})},
          {371, Fields({CString(u"currentctrl") + kItem + u"LVAR(4)", u"1", u"VAR(3)"})}},
         [&](CMyFormDlg& page) {
             // The expression is evaluated before it is stored: 6 * 7 gives 42, flagged as a
             // number because of the kind 2 in the row.
             EXPECT_EQ(Var(3), CString(u"42"));
             EXPECT_EQ(VarFlag(3), kVariableNumber);
             EXPECT_EQ(page.localVariables.GetValue(4), CString(u"42"));
             // The currentctrl target reaches no control here, and it does not stop the LVAR(4)
             // after it from being written. The first case put "north" into control 10, so
             // expecting it empty also relies on each case starting with fresh controls.
             EXPECT_EQ(Value(page, 10), CString());
         }},
        {"34 sets text, read-only state and the page title; 293 reads them back",
         {{34, Fields({u"CTRL(11)", u"4", u"\"Total\""})},
          {34, Fields({u"CTRL_TYP(2)", u"2", u"3", u"-1", u"0"})},
          {34, Fields({u"FORM", u"4", u"\"Renamed\""})},
          {293, Fields({u"CTRL(12)", u"2", u"VAR(5)"})},
          {293, Fields({u"CTRL(13)", u"2", u"VAR(6)"})},
          {293, Fields({u"FORM", u"4", u"VAR(7)"})},
          {293, Fields({u"DYN_CTRL(\"caption\")", u"4", u"VAR(8)"})}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(page.Controls()->FindControlById(11)->GetText(), CString(u"Total"));
             // CTRL_TYP(2) addresses controls by type, so a single row must reach both Inputs.
             for (int id : {10, 12}) {
                 auto* input = ControlOf<CMyEdit>(page, id);
                 ASSERT_NE(input, nullptr);
                 EXPECT_TRUE(input->IsReadOnly()) << id;
                 // Read-only is a state of its own: the Input refuses typing but still counts as
                 // enabled.
                 EXPECT_TRUE(page.Controls()->FindControlById(id)->enabled) << id;
             }
             EXPECT_EQ(page.GetWindowText(), CString(u"Renamed"));
             // Property 2 reads 3 for the Input that was made read-only. The Button, which the
             // type selection did not touch, still reads 1.
             EXPECT_EQ(Var(5), CString(u"3"));
             EXPECT_EQ(VarFlag(5), kVariableNumber);
             EXPECT_EQ(Var(6), CString(u"1"));
             EXPECT_EQ(Var(7), CString(u"Renamed"));
             // DYN_CTRL finds the Label by its name "Caption" in any case. Its text was already
             // "Total" when the row ran, so the match cannot have come from the text.
             EXPECT_EQ(Var(8), CString(u"Total"));
         }},
        {"the assignment and property commands keep an earlier error; 293 of nothing stores nothing",
         {FillTables(), FailingRow(), {33, Fields({u"VAR(1)", u"1", u"\"after\""})},
          {34, Fields({u"CTRL(99)", u"4", u"\"x\""})}, {293, Fields({u"DYN_CTRL(\"nothing\")", u"4", u"VAR(8)"})}},
         [&](CMyFormDlg&) {
             // FillTables stands before FailingRow because a refresh clears the error record; the
             // other way round, the error these rows must preserve would already be gone.
             EXPECT_EQ(Var(1), CString(u"after"));
             // Neither the missing control 99 nor the unknown name raises an error, and a read
             // that finds no control leaves its target as it was.
             EXPECT_EQ(Var(8), CString(u"kept"));
         },
         kNoLine,
         [&] { SetVar(8, u"kept"); }},
    };
    RunCases(cases);
}

// On a screen twice the design's size (the page's factors are 2), the geometry that 34 sets
// and 293 reads is in design units.
TEST_F(PageCommandsOnPageTest, GeometryPropertiesAreDesignUnitsOnAScaledPage)
{
    AddCasePage({{u"PAGTBR", u"1"}, {u"PAGSBR", u"1"}});
    project.AddControl(1, 10, kInputControl, u"Amount");
    // Has to come before the project is opened, so that the page is built for the larger screen.
    // TearDown puts the smaller profile back.
    ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
    // The design size stays 240 by 320 while the screen is twice that, which gives the factor 2
    // used in the numbers below. There is no Table here, so no data database is opened.
    OpenProject(240, 320);
    state.screen.taskBarHeight = ui::GetTaskBarHeight();
    state.scaling.coordinateScaling = 3;
    state.scaling.upperBarHeight = 26;
    state.scaling.lowerBarHeight = 26;
    const std::vector<ActionCase> cases = {
        {"34 moves and sizes the Input, 293 reads the design values back",
         {{34, Fields({u"CTRL(10)", u"7", u"20"})}, {34, Fields({u"CTRL(10)", u"8", u"30"})},
          {34, Fields({u"CTRL(10)", u"9", u"60"})}, {293, Fields({u"CTRL(10)", u"7", u"VAR(1)"})},
          {293, Fields({u"CTRL(10)", u"8", u"VAR(2)"})}, {293, Fields({u"CTRL(10)", u"9", u"VAR(3)"})},
          {293, Fields({u"CTRL(10)", u"10", u"VAR(4)"})}},
         [&](CMyFormDlg& page) {
             ui::Window* window = page.Controls()->FindControlById(10)->GetWindow();
             ASSERT_NE(window, nullptr);
             ui::RECT rect = window->GetWindowRect();
             // GetWindowRect gives screen coordinates; the empty handle stands for the screen, so
             // this converts the rectangle to the page's own coordinates.
             ui::MapWindowPoints(ui::HWND(), page.GetSafeHwnd(), &rect);
             // Design values times 2: left 20 becomes 40, top 30 becomes 60, width 60 becomes 120.
             EXPECT_EQ(rect.left, 40);
             EXPECT_EQ(rect.top, 60);
             EXPECT_EQ(rect.Width(), 120);
             // Reading back divides by the same factor, so the rows get the numbers they set, not
             // the 40, 60 and 120 of the window.
             EXPECT_EQ(Var(1), CString(u"20"));
             EXPECT_EQ(Var(2), CString(u"30"));
             EXPECT_EQ(Var(3), CString(u"60"));
             // No row sets property 10, so this value comes from the control as it was built,
             // again in design units.
             EXPECT_EQ(Var(4), CString(u"20"));
         }},
        {"293 reads the page's width in design units; 34 sets it",
         {{293, Fields({u"FORM", u"9", u"VAR(5)"})}, {34, Fields({u"FORM", u"9", u"200"})},
          {293, Fields({u"FORM", u"9", u"VAR(6)"})}},
         [&](CMyFormDlg& page) {
             // The first row reads the width before the second changes it. Setting 200 makes the
             // window 400 wide, and the last row reads 200 again.
             EXPECT_EQ(Var(5), CString(u"240"));
             EXPECT_EQ(page.GetWindowRect().Width(), 400);
             EXPECT_EQ(Var(6), CString(u"200"));
         }},
    };
    RunCases(cases);
}

// ---- Planes and resets: 26 to 30, 42, 2 ------------------------------------------------------

TEST_F(PageCommandsOnPageTest, PlaneAndResetCommands)
{
    // The second argument names action set 14 for the page's plane event. Its only row adds 1 to
    // VAR(20), so that variable counts how many plane changes really happened.
    AddCasePage({}, u"S_(14)");
    // Only plane 2 has a title of its own. On planes 0 and 3 the cases expect the page's title,
    // "Cases".
    project.Insert(u"MFPLN", {{u"PLNIDJ", u"1"}, {u"PLNIDV", u"2"}, {u"PLNTIT", u"Second"}});
    project.AddControl(1, 10, kInputControl, u"Zero", {{u"PGDDFV", u"d0"}});
    project.AddControl(1, 11, kInputControl, u"One", {{u"PGDPLN", u"1"}, {u"PGDDFV", u"d1"}, {u"PGDYPS", u"40"}});
    project.AddControl(1, 12, kInputControl, u"Two", {{u"PGDPLN", u"2"}, {u"PGDDFV", u"d2"}, {u"PGDYPS", u"70"}});
    // Makes 3 the highest plane, the limit for 27 and 28. It has no PGDDFV, so a reset must leave
    // it empty.
    project.AddControl(1, 13, kInputControl, u"Three", {{u"PGDPLN", u"3"}, {u"PGDYPS", u"100"}});
    project.AddControl(1, 14, kCheckControl, u"Check", {{u"PGDPLN", u"2"}, {u"PGDYPS", u"130"}});
    // A reset fills this Input from state.terminalCode instead of a default text, hence the "T-9"
    // expected below.
    project.AddControl(1, 15, kInputControl, u"Terminal", {{u"PGDIPT", u"6"}, {u"PGDYPS", u"160"}});
    // Focus order 1: the page's initial focus control, which a reset focuses again.
    project.AddControl(1, 16, kInputControl, u"Start", {{u"PGDFOR", u"1"}, {u"PGDYPS", u"190"}});
    AddArticleTable(4, 2);
    project.AddAction(1, -2, u"S_(14)", 1, 33, Fields({u"VAR(20)", u"2", Chain(u"VAR(20)", u"+", u"1")}));
    OpenProjectAndData();
    state.terminalCode = u"T-9";
    // Every control typed over, the Check ticked, the Table filled.
    const ActionRow typeOver = {33, Fields({CString(u"CTRL(10)") + kItem + u"CTRL(11)" + kItem + u"CTRL(12)" + kItem +
                                                u"CTRL(13)" + kItem + u"CTRL(15)",
                                            u"1", u"\"typed\""})};
    const ActionRow tick = {45, Fields({u"CTRL(14)", u"2", u"1"})};
    // Builds the check shared by the plane cases. The returned lambda runs after this call has
    // ended, so it copies the plane and both texts; capturing them by reference would leave it
    // with dead parameters.
    auto planeIs = [&](int plane, const char16_t* caption, const char16_t* events) {
        return [=, this](CMyFormDlg& page) {
            EXPECT_EQ(page.currentPlane, plane);
            EXPECT_EQ(page.GetWindowText(), CString(caption));
            EXPECT_EQ(Var(20), CString(events)) << "plane events";
            // Control 10 lies on plane 0, whose controls stay visible whichever plane is current.
            EXPECT_TRUE(Shown(page, 10));
            // Controls 11, 12 and 13 lie on planes 1, 2 and 3, so the id minus 10 is the control's
            // plane. With plane 0 current, none of the three may show.
            for (int id : {11, 12, 13})
                EXPECT_EQ(Shown(page, id), id - 10 == plane) << id;
        };
    };
    // Starts the event count at zero as a number, so that the set's addition counts up from there
    // in each case.
    auto reset = [&] { SetVar(20, u"0", kVariableNumber); };

    // The event counts follow from the moves: four times 28 goes 1, 2, 3 and then stays, 3 events;
    // 27 jumps from 0 to 3 in one event and 29 steps to 2, 2 events; 28, 26, 29 goes to 1, back to
    // 0 and stays, 2 events; 30 to plane 1 + 1 and then to 2 again is 1 event.
    const std::vector<ActionCase> cases = {
        {"28 steps up to the highest plane and no further", {{28, u""}, {28, u""}, {28, u""}, {28, u""}},
         planeIs(3, u"Cases", u"3"), {}, reset},
        {"27 jumps to the highest plane, 29 steps down", {{27, u""}, {29, u""}}, planeIs(2, u"Second", u"2"), {},
         reset},
        {"26 goes back to plane 0; 29 on plane 0 changes nothing", {{28, u""}, {26, u""}, {29, u""}},
         planeIs(0, u"Cases", u"2"), {}, reset},
        {"30 switches to a plane given by an expression, once", {{30, u"plane(" + Chain(u"1", u"+", u"1") + u")"}, {30, u"2"}},
         planeIs(2, u"Second", u"1"), {}, reset},
        {"42 resets the controls of plane 2 and plane 0 only",
         {FillTables(), typeOver, tick, {42, u"PLANE(2)"}},
         [&](CMyFormDlg& page) {
             // Plane 0 is reset along with the plane named in the row, because its controls belong
             // to every plane's view.
             EXPECT_EQ(Value(page, 10), CString(u"d0"));
             EXPECT_EQ(Value(page, 11), CString(u"typed")) << "plane 1 keeps its value";
             EXPECT_EQ(Value(page, 12), CString(u"d2"));
             EXPECT_EQ(Value(page, 13), CString(u"typed"));
             EXPECT_EQ(Value(page, 15), CString(u"T-9"));
             EXPECT_EQ(ControlOf<CMyCheckBox>(page, 14)->GetCheck(), 0);
             // The Table was added on plane 2, so the reset of that plane empties it too.
             EXPECT_EQ(Table(page)->GetRowCount(), 0);
             EXPECT_EQ(Var(30), CString()) << "the Table's bound variable is emptied";
         }},
        {"2 resets every plane and focuses the initial focus control; the record keeps an earlier error",
         {FillTables(), FailingRow(), typeOver, {36, u"CTRL(10)"}, {2, u""}},
         [&](CMyFormDlg& page) {
             // The rows move the focus to control 10 first, so finding it on 16 can only be the
             // work of the reset.
             EXPECT_TRUE(Focused(page, 16));
             // Unlike 42 with PLANE(2), command 2 also reaches planes 1 and 3: control 11 gets its
             // default back and 13, which has none, becomes empty.
             EXPECT_EQ(Value(page, 11), CString(u"d1"));
             EXPECT_EQ(Value(page, 13), CString());
             EXPECT_EQ(Table(page)->GetRowCount(), 0);
         },
         kNoLine},
    };
    RunCases(cases);
}

// ---- Focus, refresh, stop filling: 36, 21, 24, 43, 432 ---------------------------------------

TEST_F(PageCommandsOnPageTest, FocusRefreshAndFillingCommands)
{
    AddCasePage();
    project.AddControl(1, 10, kInputControl, u"First");
    project.AddControl(1, 11, kButtonControl, u"Second", {{u"PGDYPS", u"40"}});
    // Lies on plane 1 like the Table; both are still part of the focus order.
    project.AddControl(1, 12, kInputControl, u"Third", {{u"PGDYPS", u"70"}, {u"PGDPLN", u"1"}});
    // A Label cannot take the focus. It is missing from the focus order, and a 36 aimed at it
    // leaves the focus where it was.
    project.AddControl(1, 13, kLabelControl, u"Label", {{u"PGDYPS", u"100"}});
    // The 1500 rows give 432 a fill long enough to interrupt, and plane 1 lets the two 43 cases
    // differ: plane 1 refills the Table, plane 2 does not.
    AddArticleTable(1500, 1);
    // The same inline fill as FillTables, but run from a set, so that it can be started on a
    // thread of its own.
    project.AddAction(1, -2, u"P_2", 1, 21, Fields({u"1", u"0", u"2"}));
    OpenProjectAndData();

    // In the fill rows a last field of 2 fills before the next row runs, while 1 fills in the
    // background. 217 with line -1 deletes all lines, so a full Table after it proves a new fill.
    const std::vector<ActionCase> cases = {
        {"36 steps through the focus order and to a control",
         {{36, u"CTRL(11)"}, {36, u"1"}},
         [&](CMyFormDlg& page) { EXPECT_TRUE(Focused(page, 12)); }},
        {"36 with 2 from the first entry wraps to the last, a Table",
         {{36, u"CTRL(10)"}, {36, u"2"}},
         [&](CMyFormDlg& page) {
             // The order is checked first because the wrap depends on it: one step back from 10,
             // the first entry, must land on 40, the last.
             ASSERT_EQ(page.Controls()->FocusOrder(), (std::vector<int32_t>{10, 11, 12, kTableId}));
             EXPECT_TRUE(Focused(page, kTableId));
         }},
        {"36 with 1 from the last entry wraps to the first",
         {{36, u"CTRL(40)"}, {36, u"1"}},
         [&](CMyFormDlg& page) { EXPECT_TRUE(Focused(page, 10)); }},
        {"36 to a Label or a missing control leaves the focus",
         {{36, u"CTRL(11)"}, {36, u"CTRL(13)"}, {36, u"CTRL(x7)"}},
         [&](CMyFormDlg& page) { EXPECT_TRUE(Focused(page, 11)); }},
        {"21 fills the Table", {FillTables()},
         [&](CMyFormDlg& page) { EXPECT_EQ(Table(page)->GetRowCount(), 1500); }},
        {"24 refills one control after rows were deleted",
         {FillTables(), {217, Fields({u"CTRL(40)", u"-1"})}, {24, Fields({u"CTRL(40)", u"1", u"0", u"2"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(Table(page)->GetRowCount(), 1500); }},
        {"21 from an action set on a thread of its own refreshes on the page's thread",
         {FillTables(), {217, Fields({u"CTRL(40)", u"-1"})}, {47, Fields({u"ASET(2)", u"1", u"", u"", u""})},
          {kCheckProbe, u"wait for the set"}},
         [&](CMyFormDlg& page) { EXPECT_EQ(Table(page)->GetRowCount(), 1500); },
         {},
         [&] {
             Probe(u"wait for the set", [&](CMyFormDlg& page) {
                 // The set's refresh runs on the page's thread, so this thread has to keep serving
                 // sent calls while it waits; a plain sleep would hold up the very fill it is
                 // waiting for.
                 EXPECT_TRUE(ui::WaitServingSent([&] { return Table(page)->StoredRowCount() == 1500; }, 20000));
             });
         }},
        {"43 refills the controls of a plane given in any case; the refresh clears the record",
         {FillTables(), FailingRow(), {217, Fields({u"CTRL(40)", u"-1"})}, {43, Fields({u"plane(1)", u"1", u"0", u"2"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(Table(page)->GetRowCount(), 1500); }},
        {"43 of another plane leaves the Table empty",
         {FillTables(), {217, Fields({u"CTRL(40)", u"-1"})}, {43, Fields({u"2", u"1", u"0", u"2"})}},
         [&](CMyFormDlg& page) { EXPECT_EQ(Table(page)->GetRowCount(), 0); }},
        {"432 stops a background fill early",
         {{21, Fields({u"1", u"0", u"1"})}, {432, u"CTRL(40)"}},
         [&](CMyFormDlg& page) {
             // Fewer than 1500 rows proves that the fill was cut short and did not simply finish
             // before 432 ran.
             EXPECT_LT(Table(page)->GetRowCount(), 1500);
             EXPECT_FALSE(Table(page)->IsFilling());
         }},
        {"432 on a control that is no Table or Looper does nothing and keeps the record",
         {FillTables(), FailingRow(), {432, u"CTRL(10)"}},
         [&](CMyFormDlg& page) { EXPECT_EQ(Table(page)->GetRowCount(), 1500); },
         kNoLine},
    };
    RunCases(cases);
}

TEST_F(PageCommandsOnPageTest, ARefreshThatFailsIsReadBackThroughTheErrorVariables)
{
    AddCasePage();
    AddArticleTable(2);
    OpenProjectAndData();
    // The Table's data table goes away behind the page's back.
    project.QueryData(u"Drop Table ART");
    // The message is given as nullptr here because its full text is not fixed by the case; the
    // lines after RunCases look for the parts that matter.
    const std::vector<ActionCase> cases = {
        {"21 over a Table whose table is gone", {FillTables()}, {},
         {-2, nullptr, u"1.1"}},
    };
    RunCases(cases);
    // Position 0 means the message begins with the general text. The next check only asks that the
    // Table's own line, which carries its name Items, occurs somewhere in it.
    EXPECT_EQ(Var(kErrorMessageVariable).Find(u"Error refreshing controls!"), 0) << Var(kErrorMessageVariable).ToUtf8();
    EXPECT_GE(Var(kErrorMessageVariable).Find(u"Error refreshing Table(Items)!"), 0) << Var(kErrorMessageVariable).ToUtf8();
}

// ---- The page commands on a Looper and the controls of its items ------------------------------

TEST_F(PageCommandsOnPageTest, PageCommandsOnALooper)
{
    // The rows and the PGDPID and PTDIDC values write this id as a plain 20, and so does
    // FailingLooperRow, so they must all agree.
    constexpr int kLooperId = 20;
    AddCasePage();
    project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}});
    // Four rows in code order make four items, which is where the item count of 4 and "charlie" as
    // item 3 come from.
    for (const char16_t* code : {u"alpha", u"bravo", u"charlie", u"delta"})
        project.InsertDataRow(u"ART", {{u"COD", code}});
    project.AddControl(1, kLooperId, 13, u"Loop",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                        {u"PGDYPS", u"0"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"200"},
                        {u"PGDCHP", u"24"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                        {u"PGDSRB", u"-2"}});
    // Each item: a Label bound to COD and an Input.
    project.AddControl(1, 21, kLabelControl, u"Code",
                       {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"90"}, {u"PGDHGT", u"20"}});
    // Not bound to a column, so any text found in it was put there by a command and not by the
    // fill.
    project.AddControl(1, 22, kInputControl, u"Note",
                       {{u"PGDPID", u"20"}, {u"PGDXPS", u"100"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"90"},
                        {u"PGDHGT", u"20"}});
    // Connects the COD column to the Label inside each item through PTDTCT, where the Table's
    // columns name a variable instead.
    project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                              {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
    // The only Input outside the Looper. When 36 steps on while the focus is inside an item, it
    // starts again at the first entry of the page's focus order, which is this control.
    project.AddControl(1, 30, kInputControl, u"Outside", {{u"PGDYPS", u"150"}});
    OpenProjectAndData();
    // Uses EXPECT_NE because the ASSERT macros only work in functions that return void.
    auto looper = [&](CMyFormDlg& page) -> CMyLooper& {
        auto* control = ControlOf<CMyLooper>(page, kLooperId);
        EXPECT_NE(control, nullptr);
        return *control;
    };
    // Every item has its own control 22, so the lookup goes through the item and not the page. It
    // takes an index from 0 and gives null if that item does not exist.
    auto itemControl = [&](CMyFormDlg& page, int index, int id) -> ControlBase* {
        ControlContainer* item = looper(page).GetItem(index);
        return item != nullptr ? item->FindOwnControl(id) : nullptr;
    };
    // Selects item 2 (the current item): 45 selects by position.
    const ActionRow selectSecond = {45, Fields({u"CTRL(20)", u"2", u"2"})};

    const std::vector<ActionCase> cases = {
        {"42 of plane 0 deletes the Looper's items", {FillTables(), {42, u"0"}},
         [&](CMyFormDlg& page) { EXPECT_EQ(looper(page).GetItemCount(), 0); }},
        {"2 deletes the Looper's items", {FillTables(), {2, u""}},
         [&](CMyFormDlg& page) { EXPECT_EQ(looper(page).GetItemCount(), 0); }},
        {"36 focuses a control of the Looper's current item",
         {FillTables(), selectSecond, {36, u"CTRL(22)"}},
         [&](CMyFormDlg& page) {
             // Rows count items from 1 and the Looper counts from 0, so position 2 in the 45 row
             // is index 1 here.
             ASSERT_EQ(looper(page).GetCurrentIndex(), 1);
             ControlBase* input = itemControl(page, 1, 22);
             ASSERT_NE(input, nullptr);
             ASSERT_NE(input->GetWindow(), nullptr);
             EXPECT_EQ(ui::GetFocus(), input->GetWindow()->GetSafeHwnd());
         }},
        {"36 with 1 while the focus is inside an item goes to the first entry",
         {FillTables(), selectSecond, {36, u"CTRL(22)"}, {36, u"1"}},
         [&](CMyFormDlg& page) { EXPECT_TRUE(Focused(page, 30)); }},
        {"34 with row -1 sets a control of every item; 293 reads item 3",
         {FillTables(), {34, Fields({u"CTRL(22)", u"4", u"\"seen\"", u"0", u"-1"})},
          {293, Fields({u"CTRL(21)", u"0", u"VAR(1)", u"3"})}, {293, Fields({u"CTRL(22)", u"4", u"VAR(2)", u"4"})}},
         [&](CMyFormDlg& page) {
             // Row -1 in the 34 command means all items, so each of the four Inputs must have the
             // text.
             for (int index = 0; index < 4; ++index) {
                 ControlBase* input = itemControl(page, index, 22);
                 ASSERT_NE(input, nullptr);
                 EXPECT_EQ(input->GetText(), CString(u"seen")) << index;
             }
             // The 3 at the end of the 293 row picks the third item, index 2, whose Label shows
             // the third code.
             EXPECT_EQ(Var(1), CString(u"charlie"));
             EXPECT_EQ(Var(2), CString(u"seen"));
         }},
        {"432 on the Looper asks its fill to stop and reports nothing",
         {FillTables(), FailingLooperRow(), {432, u"CTRL(20)"}},
         [&](CMyFormDlg& page) { EXPECT_EQ(looper(page).GetItemCount(), 4) << "a finished fill keeps its items"; },
         {-1702, u"Trying to delete line 9, but this line does not exist!", u"1.779"}},
    };
    RunCases(cases);
}

// ---- Stops, disconnects and the commands that stand for later parts --------------------------

// A connection that counts its closes.
class CountingConnection : public HeldConnection {
public:
    // Keeps a reference to a counter owned by the test, so the count can still be read after the
    // application state has destroyed the connection. The counter must outlive the object.
    explicit CountingConnection(int& closes) : m_closes(closes) {}
    // Counts instead of setting a flag, so that closing twice would be seen as 2.
    void Close() override { ++m_closes; }

private:
    int& m_closes;
};

TEST_F(PageCommandsOnPageTest, StopAndDisconnectCommands)
{
    AddCasePage();
    AddArticleTable(2);
    OpenProjectAndData();
    ProbeShowingThePopup();
    // Static because three of the connections stay in `state` after their case and still refer to
    // these counters when the test body has ended.
    static int closes[6];
    // Static storage keeps its values between runs, so a repeated run in the same process has to
    // start from zero.
    std::fill(std::begin(closes), std::end(closes), 0);
    // The baseline for the 138 case. The count is process-wide, so the case compares it with the
    // value read just before and expects exactly one more.
    uint32_t keepActive = 0;
    // Optional so that the recording drivers exist only during the 98 case: its step before
    // creates them and its step after removes them.
    std::optional<pages_test::RecordingDrivers> drivers;

    // The order matters for the closing commands. The case with nothing open has to run before the
    // one that installs connections, because 163, 168 and 299 leave their objects in `state`, and
    // the null checks would then fail.
    const std::vector<ActionCase> cases = {
        {"without a voice engine the voice stops clear the record",
         {FillTables(), FailingRow(), {92, u""}},
         {}},
        {"85 clears the record", {FillTables(), FailingRow(), {85, u""}}, {}},
        {"337 clears the record", {FillTables(), FailingRow(), {337, u""}}, {}},
        {"578 sets the discovery stop and clears the record",
         {FillTables(), FailingRow(), {578, u""}},
         [&](CMyFormDlg&) { EXPECT_EQ(state.deviceDiscoveryStop.load(), 1); },
         {},
         [&] { state.deviceDiscoveryStop = 0; }},
        {"530 and 545 do nothing, not even to the record",
         {FillTables(), FailingRow(), {530, u""}, {545, u""}},
         {},
         kNoLine},
        {"138 keeps the device awake",
         {{138, u""}},
         [&](CMyFormDlg&) { EXPECT_EQ(platform::GetKeepActiveCount(), keepActive + 1); },
         {},
         [&] { keepActive = platform::GetKeepActiveCount(); }},
        {"255 closes the popup message window",
         {{kCheckProbe, u"popup"}, {255, u""}},
         [&](CMyFormDlg&) { EXPECT_FALSE(state.popup.IsRunning()); }},
        {"255 without a popup does nothing", {{255, u""}}, {}},
        {"in the program nothing is open yet: the closes do nothing and keep the record",
         {FillTables(), FailingRow(), {114, u""}, {140, u""}, {191, u""}, {163, u""}, {168, u""}, {299, u""},
          {149, u""}},
         [&](CMyFormDlg&) {
             EXPECT_EQ(state.ftpSession, nullptr);
             EXPECT_EQ(state.smtpClient, nullptr);
             EXPECT_EQ(state.rfidTextSocket, platform::kInvalidSocket);
         },
         kNoLine},
        {"114, 140, 191 close and release; 163, 168, 299 close and keep; 149 closes the socket",
         {{114, u""}, {140, u""}, {191, u""}, {163, u""}, {168, u""}, {299, u""}, {149, u""}},
         [&](CMyFormDlg&) {
             // One close for each connection: the three that are released and the three that are
             // kept are all closed exactly once.
             EXPECT_EQ(std::vector<int>(std::begin(closes), std::end(closes)), (std::vector<int>{1, 1, 1, 1, 1, 1}));
             EXPECT_EQ(state.ftpSession, nullptr);
             EXPECT_EQ(state.rfidReaderDll, nullptr);
             EXPECT_EQ(state.rfidReaderAcgDll, nullptr);
             // These three objects must survive their close; only the first three are set back to
             // null.
             EXPECT_NE(state.smtpClient, nullptr);
             EXPECT_NE(state.pop3Client, nullptr);
             EXPECT_NE(state.serverLinks, nullptr);
             EXPECT_EQ(state.rfidTextSocket, platform::kInvalidSocket);
         },
         {},
         [&] {
             // Each connection gets its own counter, so a command that closed the wrong one would
             // show up as a 2 next to a 0.
             state.ftpSession = std::make_unique<CountingConnection>(closes[0]);
             state.rfidReaderDll = std::make_unique<CountingConnection>(closes[1]);
             state.rfidReaderAcgDll = std::make_unique<CountingConnection>(closes[2]);
             state.smtpClient = std::make_unique<CountingConnection>(closes[3]);
             state.pop3Client = std::make_unique<CountingConnection>(closes[4]);
             state.serverLinks = std::make_unique<CountingConnection>(closes[5]);
             // A real socket, so that 149 has something to close and the invalid value checked
             // afterwards is a change.
             state.rfidTextSocket = platform::CreateTcpSocket();
         }},
        {"98 asks the network logging to stop and stops its drivers",
         {{98, u""}},
         [&](CMyFormDlg&) {
             EXPECT_TRUE(state.netLogStopRequest.load());
             // Compares the whole list, so an extra driver call or a different order fails as
             // well.
             EXPECT_EQ(drivers->calls, (std::vector<std::string>{"netlog:2", "cxport:1001"}));
         },
         {},
         [&] { drivers.emplace(); },
         [&] { drivers.reset(); }},
    };
    RunCases(cases);
}

// ---- The input dialog (39) ---------------------------------------------------------------------

TEST_F(PageCommandsOnPageTest, InputDialogCommand)
{
    AddCasePage();
    project.AddControl(1, 10, kInputControl, u"Amount");
    OpenProject();
    // Keys typed ahead: the dialog reads them once it is up.
    Probe(u"type cd", [](CMyFormDlg&) {
        // The probe row runs before the 39 row, so the keys are already queued when the dialog
        // opens; Return then accepts the text.
        ui::TypeText(u"cd");
        ui::PressKey(ui::VK_RETURN);
    });
    Probe(u"type and cancel", [](CMyFormDlg&) {
        ui::TypeText(u"zz");
        // Escape cancels after "zz" has been typed, so the case shows that typed text is dropped
        // and not stored.
        ui::PressKey(ui::VK_ESCAPE);
    });
    // Builds the dialog row with only the kind and the target varying, so both cases ask for the
    // same dialog otherwise.
    auto dialog = [](const CString& kind, const CString& target) {
        return Fields({kind, u"", u"", u"", target, u"0", u"0", u"0", u"100", u"100", u"0", u"", u"\"Enter\"", u"0"});
    };
    // Each 39 needs its own probe row in front of it, because the dialog uses up the queued keys.
    // In the cancelled case VAR(3) starts as "kept", so an overwritten target would be noticed.
    const std::vector<ActionCase> cases = {
        {"39 writes what was typed into a variable and an Input",
         {{kCheckProbe, u"type cd"}, {39, dialog(u"1", u"VAR(3)")}, {kCheckProbe, u"type cd"},
          {39, dialog(u"1", u"CTRL(10)")}},
         [&](CMyFormDlg& page) {
             EXPECT_EQ(Var(3), CString(u"cd"));
             EXPECT_EQ(Value(page, 10), CString(u"cd"));
         }},
        {"39 cancelled reports it and keeps the target",
         {{kCheckProbe, u"type and cancel"}, {39, dialog(u"1", u"VAR(3)")}},
         [&](CMyFormDlg&) { EXPECT_EQ(Var(3), CString(u"kept")); },
         {-8, u"User canceled!", u"1.534"},
         [&] { SetVar(3, u"kept"); }},
    };
    RunCases(cases);
}

}  // namespace
}  // namespace controls_test
