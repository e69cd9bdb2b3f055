// The input and position commands on a real page: a simulated tap on a Button runs its
// Click actions, where the message position reads the tap; keys and posted characters
// reach the focused Input; the page scrolls within its limits; the selected cell of a
// Table in cell selection mode; and the panel, cursor and foreground commands.
#include "SystemCommandTestSupport.h"

#include "actions/ReferenceAssignment.h"
#include "controls/CMyListCtrl.h"
#include "pages/ControlContainer.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

namespace system_test {
namespace {

// Runs input, scrolling, cell selection and window commands on a live page and checks their effect
// on the page and on the error state. Commands that post input take effect only when a Pump row
// serves the message queue, so a Pump follows them before anything is checked. LocateControl has
// to run ahead of a tap, as it leaves the target in LVAR(5) and LVAR(6). Check rows copy page
// state into members or local vectors while the page runs, and the expectations are tested after
// it ends. Each Error row adds one entry to the errors list, in row order.
class PageInteractionTest : public SystemCommandsTest {
protected:
    // A check row that serves the posted input, as the page's loop would after the list.
    Row Pump()
    {
        // The counter gives every pump row a name of its own, as one test uses several.
        return Check(u"pump" + IntToString(++pumps), [](CMyFormDlg&) { ui::PumpMessages(); });
    }
    // The centre of a control in screen pixels, into LVAR(5) and LVAR(6); the same point in
    // the page's client pixels into `clientPoint`.
    Row LocateControl(int32_t id)
    {
        // The position is worked out when the row runs, because the control's window belongs to
        // the running page.
        return Check(u"locate" + IntToString(id), [this, id](CMyFormDlg& page) {
            ui::Window* window = page.Controls()->FindControlById(id)->GetWindow();
            const ui::RECT rect = window->GetWindowRect();
            ui::POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            AssignToReference(page, u"LVAR(5)", IntToString(centre.x), true, false, nullptr);
            AssignToReference(page, u"LVAR(6)", IntToString(centre.y), true, false, nullptr);
            // Converts the point in place, so the screen coordinates must be stored in the
            // variables before this call.
            ui::ScreenToClient(page.GetSafeHwnd(), &centre);
            clientPoint = centre;
        });
    }
    int pumps = 0;
    ui::POINT clientPoint;
    // Set by a row of the foreground test; it stays a null handle if that row did not run, which
    // the cleanup relies on.
    ui::HWND otherWindow;
    bool foreground = false;
    bool pageForeground = false;
};

TEST_F(PageInteractionTest, ASimulatedTapRunsTheButtonsClickActionsWhereThePositionIsRead)
{
    project.AddControl(1, 20, kButtonControl, u"Go", {{u"PGDEVN", u"X1"}, {u"PGDYPS", u"60"}});
    // Step 1 reads the message position into LVAR(1) and LVAR(2), and step 2 reports it, so the
    // order of the two matters.
    project.AddAction(1, 20, u"X1", 1, 234, Fields(u"LVAR(1)¤LVAR(2)"));
    project.AddAction(1, 20, u"X1", 2, kReportCode, Fields(u"\"clicked\"¤LVAR(1)¤LVAR(2)¤ERRORCODE"));
    // Preset plants an earlier error, -77, and both the Error row and the click's report must
    // still see it: posting a tap leaves the error state alone. The second 308 moves the cursor to
    // 0,0 and must not add another click report.
    const Reports reports = RunRows({LocateControl(20), Preset(), {308, Fields(u"1¤LVAR(5)¤LVAR(6)")}, Error(), Pump(),
                                     {308, Fields(u"8¤0¤0")}, Pump(), Report({u"\"after\""})});
    ASSERT_EQ(reports.size(), 2u);
    // The tap was given in screen pixels, but the action reads it in the page's client pixels,
    // hence clientPoint.
    EXPECT_EQ(reports[0],
              (std::vector<CString>{u"clicked", IntToString(clientPoint.x), IntToString(clientPoint.y), u"-77"}));
    EXPECT_EQ(reports[1][0], u"after");
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-77, u"earlier", u"9.9")}));
    EXPECT_EQ(ui::GetCursorPosition(), (ui::POINT{0, 0}));
}

TEST_F(PageInteractionTest, KeysAndPostedCharactersReachTheFocusedInput)
{
    project.AddControl(1, 21, kInputControl, u"Name", {{u"PGDWDT", u"200"}});
    // Must be the first row, since the characters go to whichever control has the focus when they
    // are served.
    const Row focus = Check(u"focus", [](CMyFormDlg& page) {
        ui::SetFocus(page.Controls()->FindControlById(21)->GetWindow()->GetSafeHwnd());
    });
    // Post mode keeps the characters; key mode sends each unit as a virtual key, here with
    // Shift (code 16) held; the decoded <13> is Enter.
    const Reports reports =
        RunRows({focus, Preset(), {96, Fields(u"0¤\"Hé\"¤\"\"¤2")}, Pump(), {96, Fields(u"1¤\"12\"¤\"<16>\"¤1")}, Pump(),
                 {96, Fields(u"0¤\"3\"¤\"\"¤0")}, Pump(), Error(), Report({u"CTRL(21)"})});
    ASSERT_EQ(reports.size(), 1u);
    // Traced by call: "Hé" arrives as posted, the keys 1 and 2 with Shift held become ! and @, and
    // the last call adds 3. A Shift left down or a lost character would show here.
    EXPECT_EQ(reports[0][0], u"Hé!@3");
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-77, u"earlier", u"9.9")}));
    // GetKeyState is negative while a key is down, so zero or more means it is up.
    EXPECT_GE(ui::GetKeyState(16), 0) << "Shift was released";
}

TEST_F(PageInteractionTest, ScrollingClampsToTheLimitsAndRefusesADirectionThePageLacks)
{
    project.AddControl(1, 10, kLabelControl, u"Top", {{u"PGDYPS", u"100"}});
    std::vector<int32_t> positions;
    std::vector<int32_t> labelTops;
    const Row record = Check(u"record", [&](CMyFormDlg& page) {
        positions.push_back(page.verticalScrollPosition);
        ui::POINT origin{0, 0};
        // The label's top is measured from the client area's origin, so the place of the page's
        // window on the screen does not matter.
        ui::ClientToScreen(page.GetSafeHwnd(), &origin);
        labelTops.push_back(page.Controls()->FindControlById(10)->GetWindow()->GetWindowRect().top - origin.y);
    });
    // The second field of 101 is a position and not a step: after 120, a request for -20 gives 0
    // and not 100. 999 stops at 300, the limit for this page height. Direction 2 is refused
    // because only vertical scrolling is switched on, and the position stays at 300.
    RunRows({record, {101, Fields(u"1¤120")}, Error(), record, {101, Fields(u"1¤-20")}, record,
             {101, Fields(u"1¤999")}, record, {101, Fields(u"2¤10")}, Error(), record},
            {{u"PAGFSC", u"0"}, {u"PAGHGT", u"620"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}, {u"PAGVSC", u"1"}});
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 120, 0, 300, 300}));
    ASSERT_EQ(labelTops.size(), 5u);
    // Checks that the controls really moved: at position 120 the label must stand 120 pixels
    // higher than in the first record.
    for (size_t index = 0; index < labelTops.size(); ++index)
        EXPECT_EQ(labelTops[index], labelTops[0] - positions[index]) << index;
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Expect(-312, u"Horizontal scroll not active on this form!",
                                                                   u"1.1121")}));
}

TEST_F(PageInteractionTest, TheSelectedCellOfATableInCellSelectionMode)
{
    // Only this table gets the two settings that turn on cell selection; the second one lacks them
    // and so gives the -1704 error.
    project.AddControl(1, 5, kTableControl, u"Cells", {{u"PGDADS", u"1"}, {u"PGDSLT", u"2"}, {u"PGDHGT", u"100"}});
    project.AddControl(1, 6, kTableControl, u"Rows", {{u"PGDYPS", u"120"}, {u"PGDHGT", u"60"}});
    project.AddControl(1, 7, kButtonControl, u"Button", {{u"PGDYPS", u"200"}});
    const Row column = Check(u"column", [](CMyFormDlg& page) {
        dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlById(5))->SetSelectedColumn(1);
    });
    // A Button, or a reference that leads to no table, leaves both variables at "kept" yet clears
    // the preset error. Table 5 is then asked before and after a column is selected.
    const Reports reports = RunRows(
        {{33, Fields(u"LVAR(1)¤1¤\"kept\"")}, {33, Fields(u"LVAR(2)¤1¤\"kept\"")}, Preset(),
         {178, Fields(u"CTRL(7)¤LVAR(1)¤LVAR(2)")}, Error(), {178, Fields(u"CTRL(VAR(1))¤LVAR(1)¤LVAR(2)")}, Error(),
         Report({u"LVAR(1)", u"LVAR(2)"}), {178, Fields(u"CTRL(6)¤LVAR(1)¤LVAR(2)")}, Error(),
         {178, Fields(u"CTRL(5)¤LVAR(1)¤LVAR(2)")}, Error(), Report({u"LVAR(1)", u"LVAR(2)"}), column,
         {178, Fields(u"CTRL(5)¤LVAR(1)¤LVAR(2)")}, Report({u"LVAR(1)", u"LVAR(2)"})});
    // 0 means nothing is selected and counting starts at 1, so column index 1 is reported as 2
    // while the row stays 0.
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"kept", u"kept"}, {u"0", u"0"}, {u"0", u"2"}}));
    EXPECT_EQ(errors,
              (std::vector<ErrorCopy>{Success(), Success(),
                                      Expect(-1704, u"This table control does not have cell selection mode activated!",
                                             u"1.784"),
                                      Success()}));
}

TEST_F(PageInteractionTest, PanelCursorAndForeground)
{
    // Starts from empty settings so that the panel commands work at first; the later row that
    // writes InputPanel=0 makes them fail.
    WriteDeviceSettings("");
    std::vector<bool> panel;
    std::vector<int> cursor;
    const Row record = Check(u"record", [&](CMyFormDlg&) {
        panel.push_back(ui::IsInputPanelShown());
        cursor.push_back(ui::CursorId(ui::GetCursor()));
    });
    const Row other = Check(u"other", [this](CMyFormDlg&) {
        otherWindow = ui::CreateWindowEx(0, u"STATIC", u"Notes - Memo", ui::WS_VISIBLE, 0, 0, 50, 50, ui::HWND(), 0);
    });
    const Row noPanel = Check(u"no panel", [](CMyFormDlg&) { WriteDeviceSettings("[Device]\nInputPanel=0\n"); });
    // The title "Notes - Memo" is found by "notes" in mode 0, so part of it in either case is
    // enough; mode 1 does not find it. An empty title brings the page itself back to the front.
    // The row that turns the panel off comes last, so it cannot disturb the earlier panel calls.
    RunRows({{225, u"1"}, Error(), {187, u"1"}, record, {225, u"0"}, {187, u"2"}, record, other,
             {137, Fields(u"\"notes\"¤0")}, Error(),
             Check(u"foreground", [this](CMyFormDlg&) { foreground = ui::GetForegroundWindow() == otherWindow; }),
             {137, Fields(u"\"notes\"¤1")}, Error(), {137, Fields(u"\"nothing like it\"¤0")}, Error(),
             {137, Fields(u"\"\"¤0")}, Error(),
             Check(u"page", [this](CMyFormDlg& page) { pageForeground = ui::GetForegroundWindow() == page.GetSafeHwnd(); }),
             noPanel, {225, u"1"}, Error(), {225, u"0"}, Error()});
    // Done before the expectations, so the extra window is gone whatever they find.
    if (otherWindow)
        ui::DestroyWindow(otherWindow);
    EXPECT_EQ(panel, (std::vector<bool>{true, false}));
    EXPECT_EQ(cursor, (std::vector<int>{ui::IDC_WAIT, ui::IDC_ARROW}));
    EXPECT_TRUE(foreground);
    EXPECT_TRUE(pageForeground);
    EXPECT_EQ(errors,
              (std::vector<ErrorCopy>{Success(), Success(), Expect(-1, u"Window not found!", u"1.461"),
                                      Expect(-1, u"Unable to send window to foreground or window not found!", u"1.516"),
                                      Success(),
                                      Expect(-1, u"Error showing the software based input panel!", u"1.767"),
                                      Expect(-1, u"Error hidding the software based input panel!", u"1.768")}));
}

}  // namespace
}  // namespace system_test
