// The small commands of the action interpreter as a project runs them: MFACT rows on a
// real page with a Combo, a List, a Radio group, a Draw control, an Input, a Label and a
// Button. Each case reads the command's effect back through report rows (variables,
// control values, POPUP, the error record) or checks the control between the rows.
#include "ActionRowsOnPage.h"

#include "controls/CMyEdit.h"
#include "controls/CMySignature.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/PopupMenu.h"
#include "runtime/DeviceIdentity.h"

namespace on_page_test {
namespace {

// Gives each case a page of its own with the same seven controls, runs the case's rows there and
// compares the last report with the expected values. Pages and controls are written to the project
// first; only then is the project opened and each page run in turn. Check rows run a lambda
// between two commands, to queue an answer for a box or menu, or to inspect a control that no
// variable can show. The last test builds its page without controls and compares the reported
// action ids with those in the database.
constexpr int kCombo = static_cast<int>(ControlType::Combo);
constexpr int kList = static_cast<int>(ControlType::List);
constexpr int kRadio = static_cast<int>(ControlType::Radio);
constexpr int kDraw = static_cast<int>(ControlType::Draw);

// The rows spell these ids out as text, such as CTRL(10) for the Input, so changing a constant
// here means changing the rows too. CTRL(50) and CTRL(99) in the cases rely on no control having
// those ids.
constexpr int kComboId = 1;
constexpr int kListId = 2;
constexpr int kDrawId = 3;
constexpr int kRadioId = 4;
constexpr int kInputId = 10;
constexpr int kLabelId = 11;
constexpr int kButtonId = 12;

struct SmallCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<CString> report;  // what the last report row read
};

class SmallCommandsOnPageTest : public ActionRowsPageTest {
protected:
    // Positions count from 1 in the order given, so command 45 with position 3 picks the third
    // colour. Each answer has a stored value and a shown text; reading the control gives the
    // value, B and not Blue.
    void AddAnswers(int pageId, int id, const std::vector<std::pair<CString, CString>>& answers)
    {
        int position = 0;
        for (const auto& [value, shown] : answers)
            project.Insert(u"MFPGR", {{u"PGRIDJ", IntToString(pageId)}, {u"PGRIDC", IntToString(id)},
                                      {u"PGRRSP", value}, {u"PGRSCR", shown}, {u"PGRPOS", IntToString(++position)}});
    }

    // The controls of every case page.
    void AddControls(int pageId)
    {
        // Places a control in a row of the page, 30 units apart from 10 down: row 3 starts at 100
        // and row 5 at 160. The Draw control in row 3 is 40 high and reaches 140, past the start
        // of row 4 at 130, which is why row 4 is left out.
        auto at = [](int row, FieldValues extra) {
            extra.push_back({u"PGDYPS", IntToString(10 + 30 * row)});
            extra.push_back({u"PGDWDT", u"140"});
            return extra;
        };
        const std::vector<std::pair<CString, CString>> colours{{u"R", u"Red"}, {u"G", u"Green"}, {u"B", u"Blue"}};
        project.AddControl(pageId, kComboId, kCombo, u"Colour", at(0, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}}));
        AddAnswers(pageId, kComboId, colours);
        project.AddControl(pageId, kListId, kList, u"Kind",
                           at(1, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"26"}}));
        AddAnswers(pageId, kListId, colours);
        project.AddControl(pageId, kRadioId, kRadio, u"Size",
                           at(2, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"26"}}));
        AddAnswers(pageId, kRadioId, {{u"s", u"Small"}, {u"m", u"Medium"}, {u"l", u"Large"}});
        // The colour is written as three digits each for red, green and blue; this white is what
        // the clearing cases expect to read from wiped pixels.
        project.AddControl(pageId, kDrawId, kDraw, u"Sign", at(3, {{u"PGDHGT", u"40"}, {u"PGDBCR", u"255255255"}}));
        // Eight characters leave room for the selection from 2 to 5 that command 135 makes.
        project.AddControl(pageId, kInputId, testing_support::kInputControl, u"Amount",
                           at(5, {{u"PGDDFV", u"abcdefgh"}}));
        project.AddControl(pageId, kLabelId, testing_support::kLabelControl, u"Caption",
                           at(6, {{u"PGDTXT", u"Shown text"}}));
        project.AddControl(pageId, kButtonId, testing_support::kButtonControl, u"Ok",
                           at(7, {{u"PGDTXT", u"Ok"}, {u"PGDEVN", u"X1"}}));
        // A tap on the Button tags the Button itself: CURRENTCTRL is the control whose
        // event runs the list.
        project.AddAction(pageId, kButtonId, u"X1", 1, 403, Fields(u"CURRENTCTRL¤\"own\""));
    }

    // Case number n becomes page n. Both loops count from 1 over the same list, so the page that
    // is run is the one written for that case.
    void RunCases(const std::vector<SmallCase>& cases)
    {
        int pageId = 0;
        for (const SmallCase& c : cases) {
            AddCasePage(++pageId, c.rows);
            AddControls(pageId);
        }
        OpenProjectAndData();
        state.flags.alphaClear = true;  // fixed answers are filled while the page is built
        pageId = 0;
        for (const SmallCase& c : cases) {
            SCOPED_TRACE(c.name);
            const auto reports = RunCase(++pageId);
            // Only the last report counts, so each case ends with the Report row that holds its
            // result.
            EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        }
    }

    // Gives null when the page has no control list, and also when the control found is of another
    // type than T; callers assert on it before use where they go on to use the control.
    template <typename T>
    static T* ControlOf(CMyFormDlg& page, int id)
    {
        return page.Controls() != nullptr ? dynamic_cast<T*>(page.Controls()->FindControlById(id)) : nullptr;
    }
};

TEST_F(SmallCommandsOnPageTest, TagsTextsAndTheirErrors)
{
    RunCases({
        {"403 then 402 reads the stored tag",
         {{403, Fields(u"CTRL(10)¤\"note\"")}, {402, Fields(u"CTRL(10)¤VAR(1)")}, Report({u"VAR(1)", u"ERRORCODE"})},
         {u"note", u"0"}},
        {"a new page starts with empty tags",
         {{33, Fields(u"VAR(1)¤1¤\"old\"")}, {402, Fields(u"CTRL(10)¤VAR(1)")}, Report({u"VAR(1)"})},
         {u""}},
        {"403 by name through DYN_CTRL",
         {{403, Fields(u"DYN_CTRL(\"Caption\")¤\"by name\"")}, {402, Fields(u"CTRL(11)¤VAR(1)")},
          Report({u"VAR(1)"})},
         {u"by name"}},
        {"403 with CURRENTCTRL in a page event names CTRL(-2)",
         {{403, Fields(u"CURRENTCTRL¤\"x\"")}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
         {u"-17", u"Control \"CTRL(-2)\"not found!", u"1.1446"}},
        {"403 evaluates its value before it looks for the control; an unknown name ends it first",
         {Check(u"403 expects one box",
                [](CMyFormDlg&) {
                    // Starts from an empty script and log, so that the count taken later covers
                    // just the two 403 rows; one answer is queued for the one box expected.
                    ui::ClearMessageBoxScript();
                    ui::TakeMessageBoxLog();
                    ui::QueueMessageBoxAnswer(0);
                }),
          // The value's string subtraction shows its message: the expression ran.
          {403, Fields(u"CTRL(99)¤\"a\"°101-°101\"b\"")},
          Check(u"403 on a missing control",
                [this](CMyFormDlg&) {
                    // The error is read here because the next 403 replaces it: the case's closing
                    // report sees only the second failure, at 1.1884.
                    EXPECT_EQ(state.sharedError.code, -17);
                    EXPECT_EQ(state.sharedError.location, CString(u"1.1446"));
                }),
          {403, Fields(u"DYN_CTRL(\"Nobody\")¤\"a\"°101-°101\"b\"")},
          Check(u"403 showed one box",
                [](CMyFormDlg&) {
                    const std::vector<ui::MessageBoxRecord> shown = ui::TakeMessageBoxLog();
                    ui::ClearMessageBoxScript();
                    // ASSERT leaves only this lambda, not the test, so the rows after it still
                    // run; it guards the access to shown[0].
                    ASSERT_EQ(shown.size(), 1u) << "the missing control's value ran, the unknown name's did not";
                    // A position of 0 means the text begins with this message; the rest of it is
                    // not compared.
                    EXPECT_EQ(shown[0].text.Find(u"Invalid string operation detected ("), 0);
                }),
          Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
         {u"-17", u"Control \"Nobody\"not found!", u"1.1884"}},
        {"402 with a name no control has leaves the target",
         {{33, Fields(u"VAR(1)¤1¤\"kept\"")}, {402, Fields(u"DYN_CTRL(\"Nobody\")¤VAR(1)")},
          Report({u"VAR(1)", u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
         {u"kept", u"-17", u"Control \"Nobody\"not found!", u"1.1885"}},
        {"403 with CURRENTCTRL in a Button's event tags the Button",
         {Check(u"tap the button",
                [](CMyFormDlg& page) {
                    ui::Window* button = page.Controls()->FindControlById(kButtonId)->GetWindow();
                    ASSERT_NE(button, nullptr);
                    const ui::RECT rect = button->GetWindowRect();
                    // The tap goes to the middle of the window's rectangle, so it hits the Button
                    // wherever the layout put it.
                    ui::TapAt(ui::POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
                    // The tap is handled here, so that the Button's X1 list has stored its tag
                    // before the next row reads it.
                    ui::PumpMessages();
                }),
          {402, Fields(u"CTRL(12)¤VAR(1)")}, Report({u"VAR(1)", u"ERRORCODE"})},
         {u"own", u"0"}},
        {"531 reads the shown text; a missing control changes nothing",
         {{531, Fields(u"CTRL(11)¤VAR(2)")}, {33, Fields(u"VAR(3)¤1¤\"kept\"")}, {531, Fields(u"CTRL(50)¤VAR(3)")},
          Report({u"VAR(2)", u"VAR(3)"})},
         {u"Shown text", u"kept"}},
    });
}

// Command 45 takes a mode: 2 selects by position, 1 by value. Command 127 gives the selected
// position counted from 1, or 0 for no selection, and 128 the number of entries; both give -1 for
// a control that is missing or has no list. In the last case the first 45 selects R, and the
// shorter one must leave that selection alone.
TEST_F(SmallCommandsOnPageTest, SelectionsCountsAndEntries)
{
    RunCases({
        {"45 selects by position, 127 and 128 read the Combo",
         {{45, Fields(u"CTRL(1)¤2¤3")}, {127, Fields(u"CTRL(1)¤VAR(1)")}, {128, Fields(u"CTRL(1)¤VAR(2)")},
          Report({u"CTRL(1)", u"VAR(1)", u"VAR(2)"})},
         {u"B", u"3", u"3"}},
        {"45 selects a List entry by value",
         {{45, Fields(u"CTRL(2)¤1¤\"G\"")}, {127, Fields(u"CTRL(2)¤VAR(1)")}, Report({u"CTRL(2)", u"VAR(1)"})},
         {u"G", u"2"}},
        {"a List without selection gives 0",
         {{127, Fields(u"CTRL(2)¤VAR(1)")}, {128, Fields(u"CTRL(2)¤VAR(2)")}, Report({u"VAR(1)", u"VAR(2)"})},
         {u"0", u"3"}},
        {"a Radio group's selected button",
         {{45, Fields(u"CTRL(4)¤2¤2")}, {127, Fields(u"CTRL(4)¤VAR(1)")}, {128, Fields(u"CTRL(4)¤VAR(2)")},
          Report({u"CTRL(4)", u"VAR(1)", u"VAR(2)"})},
         {u"m", u"2", u"3"}},
        {"127 and 128 on an id with no list give -1",
         {{127, Fields(u"CTRL(10)¤VAR(1)")}, {128, Fields(u"CTRL(99)¤VAR(2)")}, Report({u"VAR(1)", u"VAR(2)"})},
         {u"-1", u"-1"}},
        {"45 with one separator does nothing",
         {{45, Fields(u"CTRL(1)¤2¤1")}, {45, Fields(u"CTRL(1)¤2")}, Report({u"CTRL(1)"})},
         {u"R"}},
    });
}

// In 408 the groups are split by ¦ and their parts by §. AI 10 has variable length, so 10AB12 is
// followed by the separator, character code 35, which is #; 17 comes last and gets none, giving
// 10AB12#17261231. AI 01 has a fixed length, so 21S1 follows it directly. Menu answers are queued
// in a row before command 35, with 0 for a dismissed menu. The device text is compared with what
// GetDeviceIdText gives on the same machine, not with a literal.
TEST_F(SmallCommandsOnPageTest, ValuesOfTheDeviceGs1AndPopup)
{
    RunCases({
        {"133 stores the device identification as text",
         {{133, Fields(u"VAR(1)¤\"3.0.0\"")}, Report({u"VAR(1)"})},
         {GetDeviceIdText(u"3.0.0")}},
        {"408 puts the separator after a variable-length element",
         {{408, Fields(u"10§\"AB12\"§0¦17§\"261231\"§0¤VAR(2)¤35")}, Report({u"VAR(2)"})},
         {u"10AB12#17261231"}},
        {"408 passes over an unknown AI and an empty group",
         {{408, Fields(u"01§\"9501234567890\"§0¦¦ZZ§\"1\"§0¦21§\"S1\"§0¤VAR(2)¤0")}, Report({u"VAR(2)"})},
         {u"0109501234567890" u"21S1"}},
        {"35 stores the chosen entry in POPUP",
         {Check(u"answer 2", [](CMyFormDlg&) { ui::QueueMenuAnswer(2); }), {35, Fields(u"\"A\"¦\"\"¦\"B\"")},
          Report({u"POPUP"})},
         {u"2"}},
        {"35 dismissed stores 0",
         {Check(u"dismiss", [](CMyFormDlg&) { ui::QueueMenuAnswer(0); }), {35, Fields(u"\"A\"¦\"B\"")},
          Report({u"POPUP"})},
         {u"0"}},
    });
}

// These commands leave their effect in controls rather than variables, so the Check rows do the
// testing. The closing report of "done" shows that the list ran on to its end.
TEST_F(SmallCommandsOnPageTest, FocusBlinkAndDrawing)
{
    RunCases({
        {"135 focuses the Input and selects characters 2 to 5; on a Button nothing",
         {{135, Fields(u"CTRL(12)¤1¤3")},
          Check(u"not on a button",
                [](CMyFormDlg& page) {
                    // Were the focus already on the Input at this point, the check after the
                    // second 135 would prove nothing.
                    EXPECT_NE(ui::GetFocus(), ControlOf<CMyEdit>(page, kInputId)->GetSafeHwnd());
                }),
          {135, Fields(u"CTRL(10)¤2¤5")},
          Check(u"selected",
                [](CMyFormDlg& page) {
                    CMyEdit* input = ControlOf<CMyEdit>(page, kInputId);
                    ASSERT_NE(input, nullptr);
                    EXPECT_EQ(ui::GetFocus(), input->GetSafeHwnd());
                    ui::DWORD start = 0;
                    ui::DWORD end = 0;
                    // EM_GETSEL writes both ends through the two pointers. The end is the position
                    // after the last selected character, so 2 and 5 cover three characters, cde of
                    // abcdefgh.
                    input->SendMessage(ui::EM_GETSEL, reinterpret_cast<ui::WPARAM>(&start),
                                       reinterpret_cast<ui::LPARAM>(&end));
                    EXPECT_EQ(start, 2u);
                    EXPECT_EQ(end, 5u);
                }),
          Report({u"\"done\""})},
         {u"done"}},
        {"94 starts and stops the page blink",
         {{94, Fields(u"FORM¤1¤\"255000000\"¤\"000255000\"¤5000¤0")},
          Check(u"page blinks",
                [](CMyFormDlg& page) {
                    EXPECT_TRUE(page.IsPageBlinkStarted());
                    EXPECT_TRUE(page.IsPageBlinkRunning());
                }),
          {94, Fields(u"form¤0")},
          Check(u"page blink stopped",
                [](CMyFormDlg& page) {
                    // The blink need not have ended when the command returns, so this waits up to
                    // 2000 short sleeps and leaves as soon as it stops. The sleep serves sent
                    // messages, because a thread that sends one to this thread would otherwise be
                    // held up while it waits.
                    for (int i = 0; i < 2000 && page.IsPageBlinkRunning(); ++i)
                        ui::SleepServingSent(1);
                    EXPECT_FALSE(page.IsPageBlinkRunning());
                }),
          Report({u"\"done\""})},
         {u"done"}},
        {"94 on a control blinks its colours",
         {{94, Fields(u"CTRL(11)¤1¤\"255000000\"¤\"000255000\"¤5000¤0")},
          Check(u"label blinks",
                [](CMyFormDlg& page) {
                    ControlBase* label = page.Controls()->FindControlById(kLabelId);
                    ASSERT_NE(label, nullptr);
                    EXPECT_TRUE(label->blinkRunning.load());
                    // The first colour field is kept on the control as text, just as the row gave
                    // it.
                    EXPECT_EQ(label->blinkColors[0], CString(u"255000000"));
                }),
          {94, Fields(u"CTRL(11)¤0")},
          Check(u"label blink stopped",
                [](CMyFormDlg& page) {
                    ControlBase* label = page.Controls()->FindControlById(kLabelId);
                    // The same bounded wait as for the page, here on the control's own atomic
                    // flag; if the blink goes on past it, the expectation below fails rather than
                    // the test hanging.
                    for (int i = 0; i < 2000 && label->blinkRunning.load(); ++i)
                        ui::SleepServingSent(1);
                    EXPECT_FALSE(label->blinkRunning.load());
                }),
          Report({u"\"done\""})},
         {u"done"}},
        {"14 clears a rectangle of the drawing",
         {Check(u"paint",
                [](CMyFormDlg& page) {
                    CMySignature* draw = ControlOf<CMySignature>(page, kDrawId);
                    ASSERT_NE(draw, nullptr);
                    // Fills the corner with red first, so that any white pixel found inside it
                    // later comes from command 14.
                    draw->DrawRectangle(0, 0, 20, 20, ui::RGB(255, 0, 0), 1, true, ui::RGB(255, 0, 0));
                }),
          {14, Fields(u"CTRL(3)¤2°101+°1012¤0¤5¤5")},
          Check(u"partly cleared",
                [](CMyFormDlg& page) {
                    CMySignature* draw = ControlOf<CMySignature>(page, kDrawId);
                    // The row's first number is an expression, 2 + 2 = 4, and the last two are
                    // width and height. The cleared area is thus x 4 to 8 and y 0 to 4. Pixel 3,3
                    // lies just left of it and would be white had only the leading 2 been read;
                    // 6,3 is inside, 12,3 is to the right and 6,7 below.
                    EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 3, 3), ui::RGB(255, 0, 0));
                    EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 6, 3), ui::RGB(255, 255, 255));
                    EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 12, 3), ui::RGB(255, 0, 0));
                    EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 6, 7), ui::RGB(255, 0, 0));
                }),
          Report({u"\"done\""})},
         {u"done"}},
        {"14 with all four numbers 0 clears the whole drawing",
         {Check(u"draw",
                [](CMyFormDlg& page) {
                    CMySignature* draw = ControlOf<CMySignature>(page, kDrawId);
                    ASSERT_NE(draw, nullptr);
                    // A tap of the user and a rectangle of a command.
                    const ui::RECT rect = draw->GetWindowRect();
                    ui::TapAt(ui::POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
                    ui::PumpMessages();
                    // The user's tap has to mark the control as drawn on first, otherwise finding
                    // the mark gone after the clear would show nothing.
                    ASSERT_TRUE(draw->IsDrawnOn());
                    draw->DrawRectangle(0, 0, 20, 20, ui::RGB(255, 0, 0), 1, true, ui::RGB(255, 0, 0));
                    EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 5, 5), ui::RGB(255, 0, 0));
                }),
          {14, Fields(u"CTRL(3)¤0¤0¤0¤0")},
          Check(u"cleared",
                [](CMyFormDlg& page) {
                    CMySignature* draw = ControlOf<CMySignature>(page, kDrawId);
                    // Clearing everything must reset this mark as well as the pixels, whereas the
                    // rectangle case above looks at pixels alone.
                    EXPECT_FALSE(draw->IsDrawnOn());
                    EXPECT_EQ(ui::GetPixel(draw->CanvasDc(), 5, 5), ui::RGB(255, 255, 255));
                }),
          Report({u"\"done\""})},
         {u"done"}},
    });
}

// An error carries the action id (ACTIDA) of the MFACT row whose command failed: a
// command's own row, and the opening row of a loop whose source did not open.
TEST_F(SmallCommandsOnPageTest, ErrorsCarryTheActionIdOfTheirRow)
{
    // Rows are numbered from 1 in list order: 403 is row 2 and the loop's opening 70 is row 4,
    // with 71 closing it. The page has no controls, so CTRL(99) cannot be found.
    AddCasePage(1, {{33, Fields(u"VAR(1)¤1¤\"x\"")}, {403, Fields(u"CTRL(99)¤\"x\"")}, Report({u"ERRORACTIONID"}),
                    {70, Fields(u"¤8¤\"{}\"¤VAR(2)¤VAR(3)")}, {71, u""}, Report({u"ERRORCODE", u"ERRORACTIONID"})});
    OpenProjectAndData();
    auto actionId = [&](int order) {
        const Rows rows = project.QueryProject(
            u"Select ACTIDA From MFACT Where ACTIDJ = 1 And ACTEVN = 'X13' And ACTORD = ?", {IntToString(order)});
        return rows.size() == 1 ? rows[0][0] : CString(u"<none>");
    };
    const auto reports = RunCase(1);
    // Both reports are indexed below, so their number has to be certain first.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::vector<CString>{actionId(2)});
    // The second report must carry the loop's own error and row; an id left over from the failed
    // 403 would still be that of row 2.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-2003", actionId(4)}));
}

}  // namespace
}  // namespace on_page_test
