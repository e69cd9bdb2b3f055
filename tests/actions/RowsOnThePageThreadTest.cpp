// Every command row of the table run from an asynchronous set on a real page of controls
// (an Input, a Label, a Draw control and a Table), with the thread checks on: a command
// that reaches the page's controls, a Draw control's canvas, a window's drawing surface
// or a timer from the set's thread, without its row sending it to the page's thread,
// shows up here by code and name instead of racing with the page in a project. Each row
// runs with an empty parameter text and with a control as its fields, and the rows that
// reach the page only with real fields (timers, controls by number, the clipboard, the
// cursor, keys and taps, the page brought forward) run with those fields, by family, and
// show what they did.
#include "ActionRowsOnPage.h"

#include "platform/imaging/Image.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/ThreadCheck.h"

#include <atomic>
#include <set>
#include <sstream>

namespace on_page_test {
namespace {

constexpr int kAssign = 33;
constexpr int kCallSet = 47;
constexpr int kWait = 54;
constexpr int kWhile = 75;
constexpr int kEndWhile = 76;
constexpr int kDrawControl = 7;

// Rows left out, each for what it does beyond the page: with an empty parameter text
// they would open a page of their own, a report or a message box and wait on it, act on
// the machine the tests run on, or end the set's list before the others have run.
struct LeftOut {
    int code;
    const char* why;
};
constexpr LeftOut kLeftOut[] = {
    {1, "opens a page and runs its loop on the set's thread"},
    {4, "prints a report"},
    {5, "shows a message box and waits for its answer"},
    {116, "sets the machine's clock"},
    {117, "sets the machine's clock"},
    {241, "ends processes of the machine"},
    {295, "acts on the machine's power"},
    {491, "returns values to the set's caller and so ends the set's list"},
};

bool IsLeftOut(int code)
{
    for (const LeftOut& row : kLeftOut)
        if (row.code == code)
            return true;
    return false;
}

// The code whose command the calling thread runs now (0: none), and what the checks heard.
thread_local int t_runningCode = 0;
std::mutex g_heardLock;
std::set<std::pair<int, std::string>> g_heard;

int32_t RecordingCaller(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    const int outer = t_runningCode;
    t_runningCode = entry.code;
    const bool testRow = entry.code == kReportCode || entry.code == kCheckCode;
    const int32_t result = testRow ? ReportingCaller(entry, page, std::move(args), call)
                                   : CallCommand(entry, page, std::move(args), call);
    t_runningCode = outer;
    return result;
}

class CommandRowsFromAnAsynchronousSetTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        SetCommandCaller(RecordingCaller);
        g_heard.clear();
        ui::SetWrongThreadHook([](const char* what) {
            const std::lock_guard lock(g_heardLock);
            g_heard.emplace(t_runningCode, what);
        });
    }
    void TearDown() override
    {
        ui::SetWrongThreadHook(nullptr);
        ActionRowsPageTest::TearDown();
    }
};

// The page of the row tests: an Input (10), a Label (11), a Draw control (0) and a Table (13).
void AddPageOfControls(testing_support::ProjectFixture& project)
{
    project.AddControl(1, 10, testing_support::kInputControl, u"Amount",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    project.AddControl(1, 11, testing_support::kLabelControl, u"Note",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"30"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    project.AddControl(1, 0, kDrawControl, u"Sketch",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"60"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
    project.AddControl(1, 13, testing_support::kTableControl, u"Rows",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"130"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"80"}});
}

// The page's list: it starts the set (ASET(1)), waits for the set's last row to set
// VAR(20), serving the set's work meanwhile, then runs `after`.
std::vector<Row> WaitForTheSet(std::vector<Row> after = {})
{
    std::vector<Row> rows = {{kAssign, Fields(u"VAR(20)¤2¤0")},
                             {kCallSet, Fields(u"ASET(1)¤1")},
                             {kWhile, u"VAR(20)\x11" u"301<>\x11" u"3011"},
                             {kWait, Fields(u"1¤1")},
                             {kEndWhile, u""}};
    rows.insert(rows.end(), after.begin(), after.end());
    return rows;
}

// What the checks heard, one line per code and kind of object.
std::string HeardList()
{
    std::ostringstream found;
    const std::lock_guard lock(g_heardLock);
    for (const auto& [code, what] : g_heard) {
        const CommandEntry* entry = FindCommandEntry(code);
        found << "\n  " << code << " "
              << (entry != nullptr ? CString(entry->name).ToUtf8() : std::string("(outside a command)")) << ": "
              << what;
    }
    return found.str();
}

// The set runs each command row once with an empty parameter text (each command then
// looks up control 0, the page's own window or its defaults), then sets VAR(20); the
// page's list waits for it, serving the set's work, and closes.
TEST_F(CommandRowsFromAnAsynchronousSetTest, NoCommandTouchesThePageFromTheSetsThread)
{
    AddPageOfControls(project);
    int order = 0;
    int run = 0;
    for (const CommandEntry& row : CommandTableRows()) {
        if (row.kind != CommandKind::Command || row.onPageThread || IsLeftOut(row.code) || row.code == kCheckCode)
            continue;
        project.AddAction(1, -2, u"P_1", ++order, row.code, u"");
        ++run;
    }
    project.AddAction(1, -2, u"P_1", ++order, kAssign, Fields(u"VAR(20)¤2¤1"));
    AddCasePage(1, WaitForTheSet());
    OpenProjectAndData();
    RunCase(1);

    EXPECT_GT(run, 400) << "the table's command rows ran";
    EXPECT_EQ(HeardList(), "") << "touched on the set's thread:";
}

// The same rows with a control of the page in every field: a command that takes a field
// as a control to read or to store into reaches the Input then.
TEST_F(CommandRowsFromAnAsynchronousSetTest, NoCommandGivenAControlTouchesThePageFromTheSetsThread)
{
    AddPageOfControls(project);
    int order = 0;
    for (const CommandEntry& row : CommandTableRows()) {
        if (row.kind != CommandKind::Command || row.onPageThread || IsLeftOut(row.code) || row.code == kCheckCode)
            continue;
        project.AddAction(1, -2, u"P_1", ++order, row.code, Fields(u"CTRL(10)¤CTRL(10)¤CTRL(10)¤CTRL(10)"));
    }
    project.AddAction(1, -2, u"P_1", ++order, kAssign, Fields(u"VAR(20)¤2¤1"));
    AddCasePage(1, WaitForTheSet());
    OpenProjectAndData();
    RunCase(1);

    EXPECT_EQ(HeardList(), "") << "touched on the set's thread:";
}

// The rows that reach the page only with real fields, by family, each with the fields
// that take it to its work; what each family did is read back after the set has run.
struct FamilyRow {
    int code;
    const char16_t* fields;  // "¤" the field separator, "°" the marker
};
struct Family {
    const char* name;  // what the rows reach
    std::vector<FamilyRow> rows;
};

TEST_F(CommandRowsFromAnAsynchronousSetTest, RowsWithTheirFieldsTouchNothingFromTheSetsThreadAndDoTheirWork)
{
    constexpr int kSetTimer = 60;
    constexpr int kStopTimer = 61;
    constexpr int kSendKeys = 96;
    constexpr int kClipboardSetText = 124;
    constexpr int kClipboardGetText = 125;
    constexpr int kBringToForeground = 137;
    constexpr int kWaitCursor = 187;
    constexpr int kInputPanel = 225;
    constexpr int kSimulateTap = 308;
    std::vector<int> cursors;
    const Row noteCursor = Check(u"cursor", [&](CMyFormDlg&) { cursors.push_back(ui::CursorId(ui::GetCursor())); });
    const Family families[] = {
        {"timers on the page's window",
         {{kSetTimer, u"TIMER(1)¤600000¤ASET(2)¤0"}, {kSetTimer, u"TIMER(2)¤600000¤ASET(2)¤1"},
          {kStopTimer, u"TIMER(1)"}, {kStopTimer, u"TIMER(2)"}}},
        {"controls by number",
         {{kAssign, u"CTRL(10)¤1¤\"typed\""}, {kAssign, u"CTRL(11)¤1¤CTRL(10)°101+°101\"!\""}}},
        {"the clipboard",
         {{kClipboardSetText, u"\"from the set\"¤1"}, {kClipboardGetText, u"VAR(31)"},
          {kClipboardSetText, u"\"é€\"¤0"}, {kClipboardGetText, u"VAR(32)"},
          {kClipboardSetText, u"\"into the Input\"¤1"}, {kClipboardGetText, u"CTRL(10)"}}},
        {"the cursor", {{kWaitCursor, u"1"}, {kCheckCode, nullptr}, {kWaitCursor, u"0"}, {kCheckCode, nullptr}}},
        {"keys, taps and windows",
         {{kSendKeys, u"0¤\"ab\"¤\"\"¤2"}, {kSendKeys, u"1¤\"<65>\"¤\"\"¤0"}, {kSimulateTap, u"8¤5¤5"},
          {kSimulateTap, u"1¤150¤5"}, {kBringToForeground, u"\"Case 1\"¤1"}, {kBringToForeground, u"\"case\"¤0"},
          {kInputPanel, u"1"}, {kInputPanel, u"0"}}},
    };
    AddPageOfControls(project);
    int order = 0;
    for (const Family& family : families) {
        for (const FamilyRow& row : family.rows) {
            const Row action = row.fields == nullptr ? noteCursor : Row{row.code, Fields(row.fields)};
            project.AddAction(1, -2, u"P_1", ++order, action.code, action.parameter);
        }
    }
    project.AddAction(1, -2, u"P_1", ++order, kAssign, Fields(u"VAR(20)¤2¤1"));
    // Set 2: what the timers would run, were they to fire.
    project.AddAction(1, -2, u"P_2", 1, kAssign, Fields(u"VAR(33)¤1¤\"fired\""));
    AddCasePage(1, WaitForTheSet({Report({u"CTRL(11)", u"VAR(31)", u"VAR(32)", u"VAR(33)"})}));
    OpenProjectAndData();
    const Reports reports = RunCase(1);

    EXPECT_EQ(HeardList(), "") << "touched on the set's thread:";
    // The Label read the Input's new value; the clipboard took each text and gave it back
    // (the 8-bit text a byte per character); the timers were stopped before they fired.
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"typed!", u"from the set", u"é¬", u""}));
    EXPECT_EQ(cursors, (std::vector<int>{ui::IDC_WAIT, ui::IDC_ARROW}));
    CString text;
    EXPECT_TRUE(ui::GetClipboardText(ui::HWND(), &text));
    EXPECT_EQ(text, u"into the Input");
}

// A set that saves the Draw control's drawing (15) round after round while the page draws
// on it (334, 14) and handles its messages: 15 read the control list and the canvas on the
// set's thread while the page drew on it. It now runs on the page's thread between the
// page's own drawing; nothing is touched from the set's thread and each save is whole.
TEST_F(CommandRowsFromAnAsynchronousSetTest, SavingTheDrawingFromASetWhileThePageDrawsTouchesNothingFromTheSet)
{
    constexpr int kClearDrawArea = 14;
    constexpr int kSaveDrawing = 15;
    constexpr int kDrawLine = 334;
    project.AddControl(1, 1, kDrawControl, u"Sketch", {{u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
    const std::vector<Row> set = {{kAssign, Fields(u"VAR(21)¤2¤0")},
                                  {kWhile, u"VAR(21)\x11" u"301<\x11" u"301200"},
                                  {kSaveDrawing, Fields(u"CTRL(1)¤\"\\sketch.bmp\"¤1")},
                                  {kAssign, Fields(u"VAR(21)¤2¤VAR(21)°101+°1011")},
                                  {kEndWhile, u""},
                                  {kAssign, Fields(u"VAR(20)¤2¤1")}};
    int order = 0;
    for (const Row& row : set)
        project.AddAction(1, -2, u"P_1", ++order, row.code, row.parameter);
    AddCasePage(1, {{kAssign, Fields(u"VAR(20)¤2¤0")},
                    {kCallSet, Fields(u"ASET(1)¤1")},
                    {kWhile, u"VAR(20)\x11" u"301<>\x11" u"3011"},
                    {kDrawLine, Fields(u"CTRL(1)¤0¤10¤90¤50¤\"000000000\"¤1¤1")},
                    {kWait, Fields(u"1¤1")},
                    {kClearDrawArea, Fields(u"CTRL(1)¤0¤0¤0¤0")},
                    {kEndWhile, u""},
                    Report({u"VAR(21)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);

    EXPECT_EQ(LastReport(reports), std::vector<CString>{CString(u"200")}) << "the set saved 200 times";
    const platform::imaging::Image saved(u"\\sketch.bmp", platform::imaging::kFormatBmp);
    EXPECT_TRUE(saved.IsValid());
    const std::lock_guard lock(g_heardLock);
    EXPECT_TRUE(g_heard.empty()) << g_heard.size() << " touches from the set's thread, the first: "
                                 << (g_heard.empty() ? std::string() : g_heard.begin()->second);
}

}  // namespace
}  // namespace on_page_test
