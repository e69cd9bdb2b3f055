// The page's own waits while an asynchronous set of its page holds a lock and writes, reads
// and refreshes the page's controls: every control access of the set is carried out on
// the page's thread, so each wait of the page (a critical section entered without and
// with a time-out, a pause of WAIT without messages, a wait on an event, a message box)
// must carry it out too, or the set and the page wait for each other for ever. Each case
// ends with the page's wait over, every write of the set on the control and the page
// closed.
#include "ActionRowCases.h"

#include "controls/CMyEdit.h"
#include "platform/Threads.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Input.h"
#include "runtime/Database.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

namespace controls_test {
namespace {

using testing_support::kInputControl;

constexpr int kAssign = 33;
constexpr int kCallSet = 47;
constexpr int kWait = 54;
constexpr int kWhile = 75;
constexpr int kEndWhile = 76;
constexpr int kRefreshControl = 24;
constexpr int kRepaint = 158;
constexpr int kMessageBox = 5;
constexpr int kEnterSection = 248;
constexpr int kLeaveSection = 249;
constexpr int kExecuteSql = 59;
constexpr int kBackup = 82;
constexpr int kRounds = 100;

// WHILE VAR(n) <> 1 ... with a pause of `milliseconds` (flag 0: no messages) inside.
std::vector<ActionRow> WaitForVariable(int variable, const CString& milliseconds)
{
    return {{kWhile, u"VAR(" + IntToString(variable) + u")\x11" u"301<>\x11" u"3011"},
            {kWait, Fields({milliseconds, u"0"})},
            {kEndWhile, u""}};
}

class PageWaitsServeSetsOnPageTest : public ActionRowTest {
protected:
    void TearDown() override
    {
        stopWatching = true;
        if (watcher.joinable())
            watcher.join();
        ActionRowTest::TearDown();
    }

    // The page's Input 10 and the set P_1: it takes CRIT_SEC(1), says so in VAR(20),
    // waits until the page is about to wait (VAR(26) = 1), then kRounds times writes the
    // round into the Input, reads it back into VAR(23) and refreshes and repaints the
    // Input; it sets VAR(25) = 1 and leaves the lock.
    // `hold` and `letGo` replace the lock's enter and leave (a write of the data database
    // held open, say).
    void AddPageAndSet(const std::vector<ActionRow>& hold = {{kEnterSection, Fields({u"CRIT_SEC(1)", u"0"})}},
                       const std::vector<ActionRow>& letGo = {{kLeaveSection, u"CRIT_SEC(1)"}})
    {
        AddCasePage();
        project.AddControl(1, 10, kInputControl, u"Amount",
                           {{u"PGDXPS", u"0"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
        std::vector<ActionRow> set = hold;
        set.push_back({kAssign, Fields({u"VAR(20)", u"2", u"1"})});
        for (const ActionRow& row : WaitForVariable(26, u"1"))
            set.push_back(row);
        for (const ActionRow& row : std::vector<ActionRow>{
                 {kAssign, Fields({u"VAR(21)", u"2", u"0"})},
                 {kWhile, u"VAR(21)\x11" u"301<\x11" u"301" + IntToString(kRounds)},
                 {kAssign, Fields({u"CTRL(10)", u"1", u"VAR(21)"})},
                 {kAssign, Fields({u"VAR(23)", u"1", u"CTRL(10)"})},
                 {kRefreshControl, Fields({u"CTRL(10)", u"1", u"0", u"0", u"0", u"0"})},
                 {kRepaint, u""},
                 {kAssign, Fields({u"VAR(21)", u"2", Chain(u"VAR(21)", u"+", u"1")})},
                 {kEndWhile, u""},
                 {kAssign, Fields({u"VAR(25)", u"2", u"1"})}})
            set.push_back(row);
        set.insert(set.end(), letGo.begin(), letGo.end());
        int order = 0;
        for (const ActionRow& row : set)
            project.AddAction(1, -2, u"P_1", ++order, row.code, row.parameters);
    }

    // The page's rows of a case: start the set, wait until it holds the lock, say that
    // the page waits now and run `pageWait`.
    std::vector<ActionRow> PageRows(const std::vector<ActionRow>& pageWait)
    {
        std::vector<ActionRow> rows = {{kCallSet, Fields({u"ASET(1)", u"1"})}};
        for (const ActionRow& row : WaitForVariable(20, u"1"))
            rows.push_back(row);
        rows.push_back({kAssign, Fields({u"VAR(26)", u"2", u"1"})});
        rows.insert(rows.end(), pageWait.begin(), pageWait.end());
        return rows;
    }

    void ResetVariables()
    {
        for (int variable : {20, 21, 23, 25, 26, 27})
            SetVar(variable, u"0");
    }

    // Runs `act` on a thread of its own once the set has said it is done (VAR(25) = 1),
    // until it answers true or the test ends.
    void WhenTheSetIsDone(std::function<bool()> act)
    {
        if (watcher.joinable())
            watcher.join();
        stopWatching = false;
        watcher = std::thread([this, act = std::move(act)] {
            while (!stopWatching.load() && Var(25) != u"1")
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            while (!stopWatching.load() && !act())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }

    // What every case leaves: the set ran every round while the page waited, its last
    // write stands on the Input and the page's wait raised no error.
    void CheckTheSetsWork(CMyFormDlg& page)
    {
        EXPECT_EQ(Var(25), u"1") << "the set is done";
        EXPECT_EQ(Var(21), IntToString(kRounds));
        EXPECT_EQ(Var(23), IntToString(kRounds - 1)) << "the set read back its last write";
        auto* input = ControlOf<CMyEdit>(page, 10);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->GetValue(), IntToString(kRounds - 1));
        EXPECT_EQ(input->GetWindowText(), IntToString(kRounds - 1));
    }

    std::thread watcher;
    std::atomic<bool> stopWatching{false};
};

// Regression: the page's enter without a time-out never served the set's control writes
// and the program never ended; with a time-out the enter failed though the set let go.
TEST_F(PageWaitsServeSetsOnPageTest, ThePagesWaitsServeTheControlWorkOfASetThatHoldsALock)
{
    AddPageAndSet();
    OpenProject();
    platform::Event setDone(true, false);
    ui::HWND pageWindow;
    const ActionRow notePageWindow = {kCheckProbe, u"window"};
    Probe(u"window", [&](CMyFormDlg& page) { pageWindow = page.GetSafeHwnd(); });
    Probe(u"event", [&](CMyFormDlg&) {
        EXPECT_EQ(platform::WaitForSingleObject(setDone, 120000), platform::kWaitObject0);
    });
    const auto check = [this](CMyFormDlg& page) { CheckTheSetsWork(page); };
    const std::vector<ActionRow> enterAndLeave0 = {{kEnterSection, Fields({u"CRIT_SEC(1)", u"0"})},
                                                   {kLeaveSection, u"CRIT_SEC(1)"}};
    const std::vector<ActionRow> enterAndLeaveTimed = {{kEnterSection, Fields({u"CRIT_SEC(1)", u"120000"})},
                                                       {kLeaveSection, u"CRIT_SEC(1)"}};
    std::vector<ActionRow> box = {notePageWindow};
    box.push_back({kMessageBox, Fields({u"\"Wait\"", u"\"The set works\"", u"0", u"0", u"0", u""})});
    const std::vector<ActionCase> cases = {
        {"a critical section entered without a time-out", PageRows(enterAndLeave0), check},
        {"a critical section entered with a time-out", PageRows(enterAndLeaveTimed), check},
        {"WAIT 20 without messages until the set is done", PageRows(WaitForVariable(25, u"20")), check},
        {"a wait for an event set once the set is done",
         PageRows({{kCheckProbe, u"event"}}),
         check,
         {},
         [&] {
             setDone.Reset();
             WhenTheSetIsDone([&] {
                 setDone.Set();
                 return true;
             });
         }},
        {"a message box closed once the set is done", PageRows(box), check, {}, [&] {
             WhenTheSetIsDone([&] {
                 // The box is the active window once it stands in front of the page.
                 const ui::HWND active = ui::GetActiveWindow();
                 if (!active || active == pageWindow)
                     return false;
                 ui::PostMessage(active, ui::WM_COMMAND, ui::IDOK, 0);
                 return true;
             });
         }},
    };
    for (const ActionCase& c : cases) {
        ResetVariables();
        RunCases({c});
    }
}

// Regression: the page's backup of the data database, busy while a set held a write of it
// open, paused without serving the set's control writes, so the set never let go and
// the backup failed once the busy time had passed.
TEST_F(PageWaitsServeSetsOnPageTest, APagesBackupWaitsOutASetThatHoldsAWriteAndTouchesControls)
{
    AddPageAndSet({{kExecuteSql, Fields({u"", u"\"Create Table HELD(N Integer)\"", u"", u"0"})},
                   {kExecuteSql, Fields({u"", u"\"Begin Immediate Transaction\"", u"", u"0"})},
                   {kExecuteSql, Fields({u"", u"\"Insert Into HELD Values(1)\"", u"", u"0"})}},
                  {{kExecuteSql, Fields({u"", u"\"Commit\"", u"", u"0"})}});
    OpenProject();
    Database data;
    ASSERT_TRUE(data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
    state.dataDatabase = &data;
    const auto check = [this](CMyFormDlg& page) {
        CheckTheSetsWork(page);
        EXPECT_EQ(Var(27), u"0") << "the backup was made: " << Var(28).ToUtf8();
    };
    ResetVariables();
    RunCases({{"a backup of the data database while the set writes it",
               PageRows({{kBackup, Fields({u"1", u"", u"\"\\Held.db\"", u""})},
                         {kAssign, Fields({u"VAR(27)", u"1", u"ERRORCODE"})},
                         {kAssign, Fields({u"VAR(28)", u"1", u"ERRORMSG"})}}),
               check}});
    state.dataDatabase = nullptr;
}

// Regression: a set's focus move, served while the page slept in a plain WAIT, raised the
// Input's focus actions inside the sleeping list, where they read the page's "sleeping"
// state. The page's thread still carries the move out (the set does not wait for the
// pause), but the actions run after the wait, once the page reads its queue, in the
// order raised: the lost focus of Input 11 before the gained focus of Input 10. The same
// holds for a critical section the page enters while the set moves the focus.
TEST_F(PageWaitsServeSetsOnPageTest, EventsThatASetsWorkRaisesWhileThePageWaitsRunAfterTheWait)
{
    constexpr int kMoveFocus = 36;
    AddCasePage();
    for (int id : {11, 10})
        project.AddControl(1, id, kInputControl, u"Field" + IntToString(id),
                           {{u"PGDXPS", u"0"}, {u"PGDYPS", IntToString(id == 11 ? 10 : 40)}, {u"PGDWDT", u"100"},
                            {u"PGDHGT", u"20"}, {u"PGDEVN", Events({u"X2", u"X3"})}});
    // Each focus action appends its mark to VAR(30) and copies what the page says it does.
    for (const auto& [id, event, mark] : {std::tuple{10, u"X2", u"+10"}, std::tuple{11, u"X3", u"-11"}}) {
        project.AddAction(1, id, event, 1, kAssign, Fields({u"VAR(30)", u"1", Chain(u"VAR(30)", u"+", CString(u"\"") + mark + u"\"")}));
        project.AddAction(1, id, event, 2, kAssign, Fields({u"VAR(31)", u"1", u"VAR(32)"}));
    }
    // The set holds the lock, moves the focus and lets go.
    const std::vector<std::pair<int, CString>> set = {{kEnterSection, Fields({u"CRIT_SEC(1)", u"0"})},
                                                      {kAssign, Fields({u"VAR(20)", u"2", u"1"})},
                                                      {kWhile, u"VAR(26)\x11" u"301<>\x11" u"3011"},
                                                      {kWait, Fields({u"1", u"0"})},
                                                      {kEndWhile, u""},
                                                      {kMoveFocus, u"CTRL(10)"},
                                                      {kAssign, Fields({u"VAR(25)", u"2", u"1"})},
                                                      {kLeaveSection, u"CRIT_SEC(1)"}};
    int order = 0;
    for (const auto& [code, parameters] : set)
        project.AddAction(1, -2, u"P_1", ++order, code, parameters);
    const auto pageRows = [&](const std::vector<ActionRow>& pageWait) {
        std::vector<ActionRow> rows = {{kMoveFocus, u"CTRL(11)"},
                                       {kAssign, Fields({u"VAR(30)", u"1", u"\"\""})},
                                       {kAssign, Fields({u"VAR(32)", u"1", u"\"sleeping\""})},
                                       {kCallSet, Fields({u"ASET(1)", u"1"})}};
        for (const ActionRow& row : WaitForVariable(20, u"1"))
            rows.push_back(row);
        rows.push_back({kAssign, Fields({u"VAR(26)", u"2", u"1"})});
        rows.insert(rows.end(), pageWait.begin(), pageWait.end());
        // What ran inside the wait, then the page awake and reading its queue.
        rows.push_back({kAssign, Fields({u"VAR(33)", u"1", u"VAR(30)"})});
        rows.push_back({kAssign, Fields({u"VAR(32)", u"1", u"\"awake\""})});
        rows.push_back({kWait, Fields({u"0", u"1"})});
        return rows;
    };
    const auto check = [this](CMyFormDlg&) {
        EXPECT_EQ(Var(33), u"") << "no focus action ran inside the wait";
        EXPECT_EQ(Var(30), u"-11+10") << "both ran after it, in order";
        EXPECT_EQ(Var(31), u"awake");
    };
    const std::vector<ActionCase> cases = {
        {"a plain WAIT until the set is done", pageRows(WaitForVariable(25, u"20")), check},
        {"a critical section entered without a time-out",
         pageRows({{kEnterSection, Fields({u"CRIT_SEC(1)", u"0"})}, {kLeaveSection, u"CRIT_SEC(1)"}}), check},
    };
    for (const ActionCase& c : cases) {
        ResetVariables();
        RunCases({c});
    }
}

}  // namespace
}  // namespace controls_test
