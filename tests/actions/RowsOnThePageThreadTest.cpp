// Every command row of the table run from an asynchronous set on a real page of controls
// (an Input, a Label, a Draw control and a Table), with the thread checks on: a command
// that reaches the page's controls, a Draw control's canvas, a window's drawing surface
// or a timer from the set's thread, without its row sending it to the page's thread,
// shows up here by code and name instead of racing with the page in a project.
#include "ActionRowsOnPage.h"

#include "platform/imaging/Image.h"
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
    const int32_t result = entry.code == kReportCode ? ReportingCaller(entry, page, std::move(args), call)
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

// The set runs each command row once with an empty parameter text (each command then
// looks up control 0, the page's own window or its defaults), then sets VAR(20); the
// page's list waits for it, serving the set's work, and closes.
TEST_F(CommandRowsFromAnAsynchronousSetTest, NoCommandTouchesThePageFromTheSetsThread)
{
    project.AddControl(1, 10, testing_support::kInputControl, u"Amount",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    project.AddControl(1, 11, testing_support::kLabelControl, u"Note",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"30"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
    project.AddControl(1, 0, kDrawControl, u"Sketch",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"60"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
    project.AddControl(1, 13, testing_support::kTableControl, u"Rows",
                       {{u"PGDXPS", u"0"}, {u"PGDYPS", u"130"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"80"}});
    int order = 0;
    int run = 0;
    for (const CommandEntry& row : CommandTableRows()) {
        if (row.kind != CommandKind::Command || row.onPageThread || IsLeftOut(row.code))
            continue;
        project.AddAction(1, -2, u"P_1", ++order, row.code, u"");
        ++run;
    }
    project.AddAction(1, -2, u"P_1", ++order, kAssign, Fields(u"VAR(20)¤2¤1"));
    AddCasePage(1, {{kAssign, Fields(u"VAR(20)¤2¤0")},
                    {kCallSet, Fields(u"ASET(1)¤1")},
                    {kWhile, u"VAR(20)\x11" u"301<>\x11" u"3011"},
                    {kWait, Fields(u"1¤1")},
                    {kEndWhile, u""}});
    OpenProjectAndData();
    RunCase(1);

    EXPECT_GT(run, 400) << "the table's command rows ran";
    std::ostringstream found;
    {
        const std::lock_guard lock(g_heardLock);
        for (const auto& [code, what] : g_heard) {
            const CommandEntry* entry = FindCommandEntry(code);
            found << "\n  " << code << " "
                  << (entry != nullptr ? CString(entry->name).ToUtf8() : std::string("(outside a command)")) << ": "
                  << what;
        }
    }
    EXPECT_EQ(found.str(), "") << "touched on the set's thread:";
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
