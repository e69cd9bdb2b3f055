// The page's thread takes the host's events whenever it waits, on a real display: the
// page runs in the screen window on a virtual X server of its own (RunOnXvfb.sh), and a
// person (XTest, on a thread and a connection of the test's own) answers boxes, types
// and taps while the page waits for a lock, sleeps or pauses with its messages; another
// program (xclip) pastes and copies meanwhile.
// - A set that holds a critical section writes the page's Input and shows a box while the
//   page enters the section (with and without a time-out), sleeps, or pauses with its
//   messages: the box shows on the X server and is answered by key and by pointer, the
//   set finishes and the page goes on.
// - A page a set opened takes typing and taps while the root page sleeps.
// - A pause with messages lets typing and taps reach their controls during the loop, and
//   the page repaints between its pauses; a pause without messages handles no input
//   inside it: what was typed reaches the Input once the page reads its queue.
// - The clipboard: another program pastes during a page's pause and during a set's run,
//   and 125 from a set during the page's pause reads what another program copied.
// The person's waits last until what they wait for is there, each with a fail-safe.
#include "GuardedLoop.h"
#include "SystemCommandTestSupport.h"
#include "WaitingPagePerson.h"
#include "XScreenPicture.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"
#include "platform/Threads.h"
#include "runtime/Variables.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace system_test {
namespace {

constexpr int kMessageBox = 5;
constexpr int kAssign = 33;
constexpr int kCallSet = 47;
constexpr int kWait = 54;
constexpr int kClipboardSet = 124;
constexpr int kClipboardGet = 125;
constexpr int kEnterSection = 248;
constexpr int kLeaveSection = 249;
constexpr int kExecuteSql = 59;
constexpr int kRunProgram = 48;

constexpr uint32_t kReturnSym = 0xff0d;
constexpr uint32_t kLetterXSym = 0x78;
constexpr uint32_t kLetterYSym = 0x79;
constexpr uint32_t kLetterZSym = 0x7a;

// Fail-safe only of a page's wait for what the person lets go of.
constexpr uint32_t kPageFailSafeMs = kLoopFailSafeMs;

// The rows of the parts one after another.
std::vector<Row> Join(std::initializer_list<std::vector<Row>> parts)
{
    std::vector<Row> rows;
    for (const std::vector<Row>& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// WHILE VAR(n) <> 1 ... with a pause of `milliseconds` with messages (flag 1) or without,
// guarded as above.
std::vector<Row> WaitForVariable(int variable, const CString& milliseconds, const CString& flag,
                                 int counter = kPageRounds)
{
    return Guarded(Unset(variable), {{kWait, milliseconds + u"\x02" + flag}}, StringToInt(milliseconds), counter);
}

class WaitsOnScreenTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        m_file = (std::filesystem::temp_directory_path() / ("qclient-waits-" + std::to_string(getpid()))).string();
    }
    void TearDown() override
    {
        if (m_person.joinable())
            m_person.join();
        std::filesystem::remove(m_file);
        SystemCommandsTest::TearDown();
    }

    CString Var(int index) { return state.globals.MainTable().GetValue(index); }
    void SetVar(int index, const CString& value) { state.globals.MainTable().Set(index, value, true, kVariableText); }

    // A row that notes the page's window and where the screen window stands on the root.
    Row NotePage()
    {
        return Check(u"note page", [this](CMyFormDlg& page) {
            m_pageWindow = page.GetSafeHwnd();
            QWindow* window = XScreenPicture::ScreenWindow();
            ASSERT_NE(window, nullptr);
            m_panel.window = static_cast<xcb_window_t>(window->winId());
            m_panel.width = window->width();
            m_panel.height = window->height();
            xcb_connection_t* x = m_screen.Connection();
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
            xcb_translate_coordinates_reply_t* origin =
                xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, m_panel.window, root, 0, 0), nullptr);
            ASSERT_NE(origin, nullptr);
            m_panel.x = origin->dst_x;
            m_panel.y = origin->dst_y;
            std::free(origin);
        });
    }
    // A row that starts the person: `act` runs on a thread of its own with a person at
    // the X server; the page goes on at once.
    Row StartPerson(std::function<void(Person&)> act)
    {
        return Check(u"person" + IntToString(++m_persons), [this, act = std::move(act)](CMyFormDlg&) {
            if (m_person.joinable())
                m_person.join();
            m_person = std::thread([this, act] {
                Person person(m_panel);
                if (!person.Ready()) {
                    m_personFailures.push_back("no connection to the X server");
                    return;
                }
                act(person);
            });
        });
    }
    // On the person's thread: the fail-safe ran out while waiting for `what`.
    void Failed(const std::string& what) { m_personFailures.push_back(what); }

    XScreenPicture m_screen;
    Panel m_panel;
    ui::HWND m_pageWindow;
    std::thread m_person;
    std::vector<std::string> m_personFailures;
    std::string m_file;

private:
    int m_persons = 0;
};

// Regression: the page's thread took the host's events only while it was idle in its
// queue. A set holding a lock showed a box while the page waited for the lock: in a window
// the box was never drawn and no key reached it, and the program hung; with the page
// sleeping or polling in WAIT 50 with messages, the box stayed unanswered.
TEST_F(WaitsOnScreenTest, ASetsBoxIsDrawnAndAnsweredWhileThePageWaitsForTheSetsLock)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    // The set holds CRIT_SEC(1) until the page is about to wait, writes the Input, asks,
    // writes it again and lets go.
    const std::vector<Row> set = Join({
        {{kEnterSection, Fields(u"CRIT_SEC(1)¤0")}, {kAssign, Fields(u"VAR(20)¤2¤1")}},
        WaitForVariable(26, u"1", u"0", kSetRounds),
        {{kAssign, Fields(u"CTRL(10)¤1¤\"before\"")},
         {kMessageBox, Fields(u"\"Wait\"¤\"The set asks\"¤0¤0¤0¤")},
         {kAssign, Fields(u"CTRL(10)¤1¤\"after\"")},
         {kAssign, Fields(u"VAR(25)¤2¤1")},
         {kLeaveSection, u"CRIT_SEC(1)"}},
    });
    struct PageWait {
        const char* name;
        std::vector<Row> rows;
    };
    const std::vector<PageWait> waits = {
        {"a critical section entered without a time-out",
         {{kEnterSection, Fields(u"CRIT_SEC(1)¤0")}, {kLeaveSection, u"CRIT_SEC(1)"}}},
        {"a critical section entered with a time-out",
         {{kEnterSection, Fields(u"CRIT_SEC(1)¤60000")}, {kLeaveSection, u"CRIT_SEC(1)"}}},
        {"WAIT 20 without messages until the set is done", WaitForVariable(25, u"20", u"0")},
        {"WAIT 50 with messages until the set is done", WaitForVariable(25, u"50", u"1")},
    };
    // The person waits for the box, sees it on the X server and answers it.
    const auto answer = [this](bool byKey) {
        return [this, byKey](Person& person) {
            ui::HWND box;
            if (!WaitUntil([&] { return bool(box = BoxInFrontOf(m_pageWindow)); }))
                return Failed("no box came up");
            ui::RECT area;
            const ui::HWND ok = ui::GetDlgItem(box, ui::IDOK);
            if (!ok || !ui::GetWindowRect(box, &area))
                return Failed("the box has no OK button");
            if (!WaitUntil([&] { return person.ShowsAsComposed(area); }))
                return Failed("the X server never showed the box");
            if (byKey) {
                person.Press(kReturnSym);
            } else {
                ui::RECT button;
                ui::GetWindowRect(ok, &button);
                person.Tap(ui::POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
            }
            if (!WaitUntil([&] { return !ui::IsWindow(box); }))
                Failed("the box stayed up after its answer");
        };
    };
    // Each case on a page of its own (pages 1, 2 ...), each page with the set and the Input.
    std::vector<std::string> names;
    std::vector<CString> written;
    for (const PageWait& wait : waits) {
        for (const bool byKey : {true, false}) {
            const int pageId = static_cast<int>(names.size()) + 1;
            names.push_back(std::string(wait.name) + (byKey ? ", by key" : ", by pointer"));
            project.AddControl(pageId, 10, kInputControl, u"Amount",
                               {{u"PGDXPS", u"0"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
            int order = 0;
            for (const Row& row : set)
                project.AddAction(pageId, -2, u"P_1", ++order, row.code, row.parameter);
            std::vector<Row> rows = {NotePage()};
            for (int variable : {20, 25, 26})
                rows.push_back({kAssign, u"VAR(" + IntToString(variable) + u")\x02" u"2\x02" u"0"});
            rows.push_back(StartPerson(answer(byKey)));
            rows.push_back({kCallSet, Fields(u"ASET(1)¤1")});
            for (const Row& row : WaitForVariable(20, u"1", u"0"))
                rows.push_back(row);
            rows.push_back({kAssign, Fields(u"VAR(26)¤2¤1")});
            rows.insert(rows.end(), wait.rows.begin(), wait.rows.end());
            rows.push_back(Check(u"written" + IntToString(pageId), [&written](CMyFormDlg& page) {
                written.push_back(
                    ui::GetWindowText(page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd()));
            }));
            rows.push_back(Report({u"VAR(25)"}));
            AddCasePage(pageId, rows);
        }
    }
    OpenProjectAndData();
    for (size_t index = 0; index < names.size(); ++index) {
        SCOPED_TRACE(names[index]);
        written.clear();
        // The page's run ends: the page went on after the box and closed.
        const Reports reports = RunCase(static_cast<int>(index) + 1);
        if (m_person.joinable())
            m_person.join();
        EXPECT_EQ(m_personFailures, std::vector<std::string>());
        m_personFailures.clear();
        EXPECT_EQ(reports, (Reports{{u"1"}})) << "the set is done";
        EXPECT_EQ(written, std::vector<CString>{u"after"}) << "the set's last write stands";
    }
}

// The same person at the same set's box, while the page waits in other ways: for an event
// and a mutex the person lets go of once the set is done, for a program that runs until
// then, in its own box, and polling the database the set holds a write of. In the waits
// that do not read the queue the person also types into a second Input: the keys wait in
// the queue and reach the Input once the page reads it.
TEST_F(WaitsOnScreenTest, ASetsBoxIsAnsweredWhileThePageWaitsForAnEventAMutexAProgramItsOwnBoxOrTheDatabase)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    platform::Event released(true, false);
    platform::Event held(true, false);
    platform::Mutex mutex(false);
    const std::string go = m_file + ".go";
    // A program that runs until the person says (the file is there).
    const std::filesystem::path waiter = project.DeviceRoot() / "qcwaiter";
    std::ofstream(waiter) << "#!/bin/sh\nwhile [ ! -e '" << go << "' ]; do sleep 0.02; done\n";
    ASSERT_EQ(chmod(waiter.c_str(), 0755), 0);

    const std::vector<Row> ask = Join({
        {{kAssign, Fields(u"VAR(20)¤2¤1")}},
        WaitForVariable(26, u"1", u"0", kSetRounds),
        {{kAssign, Fields(u"CTRL(10)¤1¤\"before\"")},
         {kMessageBox, Fields(u"\"Wait\"¤\"The set asks\"¤0¤0¤0¤")},
         {kAssign, Fields(u"CTRL(10)¤1¤\"after\"")}},
    });
    const Row done = {kAssign, Fields(u"VAR(25)¤2¤1")};
    struct PageWait {
        const char* name;
        std::vector<Row> set;   // the set's rows before and after it asks
        std::vector<Row> held;  // what the set holds, taken before it asks
        std::vector<Row> rows;  // the page's wait
        int boxes = 1;          // 2: the page shows a box of its own too
        bool types = false;     // whether the person types into Input 11
        std::function<void(Person&)> before;  // on the person's thread, before the boxes
        std::function<void()> after;          // on the person's thread, once the set is done
    };
    const Row holdDatabase = {kExecuteSql, Fields(u"¤\"Begin Immediate Transaction\"¤¤0")};
    const std::vector<PageWait> waits = {
        {"an event set once the set is done",
         {},
         {},
         {Check(u"event", [&](CMyFormDlg&) {
             EXPECT_EQ(platform::WaitForSingleObject(released, kPageFailSafeMs), platform::kWaitObject0);
         })},
         1,
         true,
         nullptr,
         [&] { released.Set(); }},
        {"a mutex the person holds until the set is done",
         {},
         {},
         {Check(u"held", [&](CMyFormDlg&) {
              EXPECT_EQ(platform::WaitForSingleObject(held, kPageFailSafeMs), platform::kWaitObject0);
          }),
          Check(u"mutex", [&](CMyFormDlg&) {
              EXPECT_EQ(platform::WaitForSingleObject(mutex, kPageFailSafeMs), platform::kWaitObject0);
              EXPECT_TRUE(mutex.Release());
          })},
         1,
         true,
         [&](Person&) {
             EXPECT_EQ(platform::WaitForSingleObject(mutex, 0), platform::kWaitObject0);
             held.Set();
         },
         [&] { EXPECT_TRUE(mutex.Release()); }},
        {"a program that runs until the set is done",
         {},
         {},
         {{kRunProgram, u"\"\\qcwaiter\"\x02\"\"\x02" u"1\x02VAR(27)"}},
         1,
         true,
         nullptr,
         [&] { std::ofstream(go) << "go"; }},
        {"the page's own box, then a pause until the set is done",
         {},
         {},
         [] {
             std::vector<Row> rows = {{kMessageBox, Fields(u"\"Page\"¤\"The page asks\"¤0¤0¤0¤")},
                                      {kAssign, Fields(u"VAR(28)¤2¤1")}};
             for (const Row& row : WaitForVariable(25, u"20", u"0"))
                 rows.push_back(row);
             return rows;
         }(),
         2,
         false,
         nullptr,
         nullptr},
        {"the database the set holds a write of, read by the page between pauses with messages",
         {{kExecuteSql, Fields(u"¤\"Commit\"¤¤0")}},
         {{kExecuteSql, Fields(u"¤\"Create Table If Not Exists HELD(N Integer)\"¤¤0")},
          holdDatabase,
          {kExecuteSql, Fields(u"¤\"Insert Into HELD Values(1)\"¤¤0")}},
         Guarded(Unset(25),
                 {{kExecuteSql, Fields(u"¤\"Select Count(*) From HELD\"¤¤0")}, {kWait, Fields(u"50¤1")}}, 50,
                 kPageRounds),
         1,
         false,
         nullptr,
         nullptr},
    };
    std::vector<std::string> names;
    std::vector<CString> written;
    int pageId = 0;
    for (const PageWait& wait : waits) {
        ++pageId;
        names.push_back(wait.name);
        project.AddControl(pageId, 10, kInputControl, u"Amount",
                           {{u"PGDXPS", u"0"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
        project.AddControl(pageId, 11, kInputControl, u"Name",
                           {{u"PGDXPS", u"0"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
        std::vector<Row> set = wait.held;
        set.insert(set.end(), ask.begin(), ask.end());
        set.insert(set.end(), wait.set.begin(), wait.set.end());
        set.push_back(done);
        int order = 0;
        for (const Row& row : set)
            project.AddAction(pageId, -2, u"P_1", ++order, row.code, row.parameter);
        // The person answers the boxes, types into Input 11 once the last is gone and lets
        // the page go on once the set is done and the keys joined the queue.
        const auto act = [this, &wait](Person& person) {
            if (wait.before)
                wait.before(person);
            // Every box in front is answered until the set is done (and the page past
            // its own box): two boxes may stand over each other, either in front.
            const auto finished = [&] { return Var(25) == u"1" && (wait.boxes < 2 || Var(28) == u"1"); };
            // How far the set and the page went: past their boxes or not.
            const auto progress = [&] { return Var(25) + u"/" + Var(28); };
            const auto answer = [&]() -> std::string {
                const auto giveUp = std::chrono::steady_clock::now() + 2 * kPersonFailSafe;
                while (!finished()) {
                    if (std::chrono::steady_clock::now() > giveUp)
                        return "the boxes were never all answered";
                    const ui::HWND front = BoxInFrontOf(m_pageWindow);
                    ui::RECT area;
                    if (!front || !ui::GetDlgItem(front, ui::IDOK) || !ui::GetWindowRect(front, &area)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        continue;
                    }
                    if (!WaitUntil(
                            [&] { return person.ShowsAsComposed(area) || BoxInFrontOf(m_pageWindow) != front; }))
                        return "the X server never showed the box";
                    if (BoxInFrontOf(m_pageWindow) != front)
                        continue;
                    // The key goes to the box in front when the page's thread takes it from
                    // the X server: the other box, coming up meanwhile, may take it and go
                    // (its set done or the page past it) while this one stays in front. Then
                    // this one is answered again.
                    const CString before = progress();
                    person.Press(kReturnSym);
                    if (!WaitUntil([&] {
                            return !ui::IsWindow(front) || BoxInFrontOf(m_pageWindow) != front || progress() != before;
                        }))
                        return "the box stayed up after its answer";
                }
                if (wait.types) {
                    const int16_t before = ui::GetAsyncKeyState('Z');
                    for (const uint32_t key : {kLetterXSym, kLetterYSym, kLetterZSym})
                        person.Press(key);
                    if (!WaitUntil([&] {
                            const int16_t now = ui::GetAsyncKeyState('Z');
                            return (now & 0x01) != (before & 0x01) && now >= 0;
                        }))
                        return "the keys never joined the queue";
                }
                if (!WaitUntil([&] { return Var(25) == u"1"; }))
                    return "the set never finished";
                return std::string();
            };
            if (const std::string failure = answer(); !failure.empty()) {
                Failed(failure);
                // The page still waits in a box or for what the person holds: the boxes
                // left are closed as their OK button would close them, so that the case
                // fails on what it reports instead of waiting for ever.
                WaitUntil([&] {
                    if (const ui::HWND front = BoxInFrontOf(m_pageWindow))
                        ui::PostMessage(front, ui::WM_COMMAND, ui::IDOK, 0);
                    return finished();
                });
            }
            if (wait.after)
                wait.after();
        };
        std::vector<Row> rows = {NotePage()};
        for (int variable : {20, 25, 26, 28})
            rows.push_back({kAssign, u"VAR(" + IntToString(variable) + u")\x02" u"2\x02" u"0"});
        rows.push_back(Check(u"focus" + IntToString(pageId), [](CMyFormDlg& page) {
            ui::SetFocus(page.Controls()->FindControlById(11)->GetWindow()->GetSafeHwnd());
        }));
        rows.push_back(StartPerson(act));
        rows.push_back({kCallSet, Fields(u"ASET(1)¤1")});
        for (const Row& row : WaitForVariable(20, u"1", u"0"))
            rows.push_back(row);
        rows.push_back({kAssign, Fields(u"VAR(26)¤2¤1")});
        rows.insert(rows.end(), wait.rows.begin(), wait.rows.end());
        rows.push_back({kWait, Fields(u"0¤1")});
        rows.push_back(Check(u"written" + IntToString(pageId), [&written](CMyFormDlg& page) {
            written.push_back(ui::GetWindowText(page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd()));
        }));
        rows.push_back(Report({u"VAR(25)", u"CTRL(11)"}));
        AddCasePage(pageId, rows);
    }
    OpenProjectAndData();
    for (size_t index = 0; index < names.size(); ++index) {
        SCOPED_TRACE(names[index]);
        written.clear();
        const Reports reports = RunCase(static_cast<int>(index) + 1);
        if (m_person.joinable())
            m_person.join();
        EXPECT_EQ(m_personFailures, std::vector<std::string>());
        m_personFailures.clear();
        const CString typed = waits[index].types ? CString(u"xyz") : CString();
        EXPECT_EQ(reports, (Reports{{u"1", typed}})) << "the set is done and the typing arrived";
        EXPECT_EQ(written, std::vector<CString>{u"after"}) << "the set's last write stands";
    }
    std::filesystem::remove(go);
}

// Regression: keys typed and taps made while the page looped over WAIT 200 with messages
// never arrived, and the page never repainted between its pauses. Now typing reaches the
// focused Input and a tap the Button during the loop, which counts its rounds on a Label
// that the X server shows changing.
TEST_F(WaitsOnScreenTest, APauseWithMessagesLetsAPersonTypeAndTapAndRepaintsThePage)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    project.AddControl(1, 10, kInputControl, u"Name",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"24"}});
    project.AddControl(1, 11, kButtonControl, u"Done",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"60"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"30"},
                        {u"PGDTXT", u"Done"}, {u"PGDEVN", u"X1"}});
    project.AddControl(1, 12, kLabelControl, u"Round",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"110"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"24"}});
    // The tap notes what the Input held at that moment and ends the loop.
    project.AddAction(1, 11, u"X1", 1, kAssign, Fields(u"VAR(44)¤1¤CTRL(10)"));
    project.AddAction(1, 11, u"X1", 2, kAssign, Fields(u"VAR(43)¤2¤1"));
    std::atomic<bool> typed{false};
    ui::RECT label{};
    ui::RECT button{};
    const Row findControls = Check(u"controls", [&](CMyFormDlg& page) {
        ui::GetWindowRect(page.Controls()->FindControlById(11)->GetWindow()->GetSafeHwnd(), &button);
        ui::GetWindowRect(page.Controls()->FindControlById(12)->GetWindow()->GetSafeHwnd(), &label);
        ui::SetFocus(page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd());
    });
    const Row person = StartPerson([&](Person& person) {
        // The Label changes on the X server between the page's pauses.
        if (!WaitUntil([&] { return Var(41) != u"0"; }))
            return Failed("the loop never began");
        const QImage first = person.Grab(label);
        if (!WaitUntil([&] { return person.Grab(label) != first; }))
            Failed("the page never repainted between its pauses");
        for (const uint32_t key : {kLetterXSym, kLetterYSym, kLetterZSym})
            person.Press(key);
        typed = true;
        person.Tap(ui::POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    });
    const std::vector<Row> rows = Join({
        {NotePage(), findControls, {kAssign, Fields(u"VAR(41)¤2¤0")}, {kAssign, Fields(u"VAR(43)¤2¤0")}, person},
        Guarded(Unset(43),
                {{kAssign, Fields(u"VAR(41)¤2¤VAR(41)°101+°1011")},
                 {kAssign, Fields(u"CTRL(12)¤1¤VAR(41)")},
                 {kWait, Fields(u"200¤1")}},
                200, kPageRounds),
        {Report({u"VAR(44)", u"CTRL(10)"})},
    });
    const Reports reports = RunRows(rows);
    if (m_person.joinable())
        m_person.join();
    EXPECT_EQ(m_personFailures, std::vector<std::string>());
    EXPECT_TRUE(typed.load());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"xyz", u"xyz"})) << "the typing arrived during the loop";
}

// Regression: a page that a set opened lost what a person typed into it while the root
// page slept in a plain WAIT: the host's keys reached no queue until the root page read
// its own. The set's page now takes the typing and the tap that closes it with the text.
TEST_F(WaitsOnScreenTest, ASetsPageTakesTypingWhileTheRootPageSleeps)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    project.AddPage(2, u"Detail", false, {});
    project.AddControl(2, 20, kInputControl, u"Name",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"24"}});
    project.AddControl(2, 21, kButtonControl, u"Done",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"60"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"30"},
                        {u"PGDTXT", u"Done"}, {u"PGDEVN", u"X1"}});
    project.AddAction(2, 21, u"X1", 1, kAssign, Fields(u"VAR(32)¤2¤1"));
    project.AddAction(2, 21, u"X1", 2, kCloseFormCode, Fields(u"1§CTRL(20)"));
    // The set opens page 2 and says when it is back, with the page's value in VAR(4).
    project.AddAction(1, -2, u"P_3", 1, 1, Fields(u"FORM(2)¤¤VAR(4)"));
    project.AddAction(1, -2, u"P_3", 2, kAssign, Fields(u"VAR(31)¤2¤1"));
    const Row person = StartPerson([this](Person& person) {
        ui::HWND detail;
        if (!WaitUntil([&] { return bool(detail = BoxInFrontOf(m_pageWindow)); }))
            return Failed("the set's page never came up");
        ui::HWND done;
        for (ui::HWND child = ui::GetWindow(detail, ui::GW_CHILD); child && !done;
             child = ui::GetWindow(child, ui::GW_HWNDNEXT))
            if (ui::GetWindowText(child) == u"Done")
                done = child;
        ui::RECT button;
        if (!done || !ui::GetWindowRect(done, &button))
            return Failed("the set's page has no Done button");
        if (!WaitUntil([&] { return person.ShowsAsComposed(button); }))
            return Failed("the X server never showed the set's page");
        // A tap into the Input (50 pixels above the Button, 24 high), the typing, the Button.
        const int middle = (button.left + button.right) / 2;
        const int16_t keyBefore = ui::GetAsyncKeyState('Z');
        person.Tap(ui::POINT{middle, button.top - 50 + 12});
        for (const uint32_t key : {kLetterXSym, kLetterYSym, kLetterZSym})
            person.Press(key);
        const ui::POINT onButton{middle, (button.top + button.bottom) / 2};
        person.Tap(onButton);
        if (WaitUntil([&] { return Var(31) == u"1"; }))
            return;
        // Whether the host's events reached the device, and where the keyboard's input
        // went, which decides who reads it next.
        const auto owner = [](ui::HWND window) { return window ? ui::GetWindowThreadProcessId(window, nullptr) : 0; };
        const auto focus = owner(ui::GetFocus());
        const ui::POINT pointer = ui::GetCursorPosition();
        Failed(std::string("the set's page never closed; the focus is on ") +
               (focus == 0 ? "no window" : focus == owner(detail) ? "the set's page" :
                focus == owner(m_pageWindow) ? "the root page" : "another thread's window") +
               "; the keys " + ((ui::GetAsyncKeyState('Z') & 1) != (keyBefore & 1) ? "joined" : "never joined") +
               " the device's queue; the pointer stands " +
               (pointer.x == onButton.x && pointer.y == onButton.y ? "on the Button" : "elsewhere") +
               "; the set's page is " + (ui::IsWindow(detail) ? "there" : "gone") + ", the active window " +
               (ui::GetActiveWindow() == detail ? "the set's page" : "another") + "; the oldest input is " +
               [&]() -> std::string {
                   for (const auto& [who, window] : {std::pair{"the root page's", m_pageWindow},
                                                     std::pair{"the set's page's", detail}}) {
                       const auto queue = ui::detail::QueueOfThread(owner(window));
                       if (queue && ui::detail::HasInputFor(*queue))
                           return who;
                   }
                   return "nobody's";
               }() + "; the capture is " +
               (ui::GetCapture() == done ? "the Button's" : ui::GetCapture() ? "another window's" : "nobody's") +
               "; the Input holds \"" + [&] {
                   for (ui::HWND child = ui::GetWindow(detail, ui::GW_CHILD); child;
                        child = ui::GetWindow(child, ui::GW_HWNDNEXT))
                       if (child != done)
                           return ui::GetWindowText(child).ToUtf8();
                   return std::string("?");
               }() + "\"; the Button's click " + (Var(32) == u"1" ? "ran its actions" : "ran nothing"));
        ui::EndDialog(detail, 0);  // the set goes on, so does the page
    });
    std::vector<Row> rows = {NotePage(), {kAssign, Fields(u"VAR(4)¤1¤\"\"")}, {kAssign, Fields(u"VAR(31)¤2¤0")},
                             {kAssign, Fields(u"VAR(32)¤2¤0")},
                             person, {kCallSet, Fields(u"ASET(3)¤1")}};
    for (const Row& row : WaitForVariable(31, u"200", u"0"))
        rows.push_back(row);
    rows.push_back(Report({u"VAR(4)"}));
    const Reports reports = RunRows(rows);
    if (m_person.joinable())
        m_person.join();
    EXPECT_EQ(m_personFailures, std::vector<std::string>());
    EXPECT_EQ(reports, (Reports{{u"xyz"}}));
}

// A pause without messages is a sleep: what the person types while the page sleeps waits
// in the queue (it is not lost) and reaches the Input only once the page reads its queue.
TEST_F(WaitsOnScreenTest, APauseWithoutMessagesHandlesNoInputInsideIt)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    project.AddControl(1, 10, kInputControl, u"Name",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"24"}});
    const Row focus = Check(u"focus", [](CMyFormDlg& page) {
        ui::SetFocus(page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd());
    });
    // The person types; once the last key has joined the device's queue (its key state
    // flips there as it joins) it tells the page, which still sleeps.
    const Row person = StartPerson([this](Person& person) {
        const int16_t before = ui::GetAsyncKeyState('Z');
        for (const uint32_t key : {kLetterXSym, kLetterYSym, kLetterZSym})
            person.Press(key);
        if (!WaitUntil([&] {
                const int16_t now = ui::GetAsyncKeyState('Z');
                return (now & 0x01) != (before & 0x01) && now >= 0;
            }))
            Failed("the keys never joined the queue");
        SetVar(45, u"1");
    });
    std::vector<Row> rows = {NotePage(), focus, {kAssign, Fields(u"VAR(45)¤2¤0")}, person};
    for (const Row& row : WaitForVariable(45, u"20", u"0"))
        rows.push_back(row);
    rows.push_back(Report({u"CTRL(10)"}));
    rows.push_back({kWait, Fields(u"0¤1")});
    rows.push_back(Report({u"CTRL(10)"}));
    const Reports reports = RunRows(rows);
    if (m_person.joinable())
        m_person.join();
    EXPECT_EQ(m_personFailures, std::vector<std::string>());
    EXPECT_EQ(reports, (Reports{{u""}, {u"xyz"}}));
}

// Regression: keys the host held for the page while the page was busy (typed during a
// long action that took no events) were left behind by WAIT 0 with messages: it marked
// what was pending before it took the host's events, so the keys joined after the mark.
// They are pending as much as what the page's queue holds, and the pause handles them.
TEST_F(WaitsOnScreenTest, APauseOfNoTimeTakesTheKeysTheHostHolds)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    project.AddControl(1, 10, kInputControl, u"Name",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"24"}});
    // The keys wait in the host's own queue, as a person's keys do while the page's thread
    // takes no events: only the host's event loop hands them to the screen window.
    const Row typed = Check(u"typed", [](CMyFormDlg& page) {
        ui::SetFocus(page.Controls()->FindControlById(10)->GetWindow()->GetSafeHwnd());
        QWindow* window = XScreenPicture::ScreenWindow();
        ASSERT_NE(window, nullptr);
        for (const auto& [key, text] : {std::pair{Qt::Key_X, "x"}, std::pair{Qt::Key_Y, "y"}}) {
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        }
    });
    const Reports reports = RunRows({typed, {kWait, Fields(u"0¤1")}, Report({u"CTRL(10)"})});
    EXPECT_EQ(reports, (Reports{{u"xy"}}));
}

// Regression: another program's paste hung while the page paused, and 125 from a set
// during the page's pause failed (-1) or read the old text. Now the page's thread serves
// the other program's requests during any pause, and the set reads what that program
// copied last.
TEST_F(WaitsOnScreenTest, AnotherProgramPastesAndCopiesWhileThePageAndASetWait)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    // The set: 124 puts its own text there, then, once the other program has copied
    // (VAR(51)), 125 reads the clipboard; VAR(25) says it is done.
    const std::vector<Row> set = Join({
        {{kClipboardSet, Fields(u"\"from the set\"¤1")}, {kAssign, Fields(u"VAR(50)¤2¤1")}},
        WaitForVariable(51, u"1", u"0", kSetRounds),
        {{kClipboardGet, u"VAR(52)"}, {kAssign, Fields(u"VAR(53)¤2¤ERRORCODE")}, {kAssign, Fields(u"VAR(25)¤2¤1")}},
    });
    int order = 0;
    for (const Row& row : set)
        project.AddAction(1, -2, u"P_1", ++order, row.code, row.parameter);
    std::vector<std::string> pasted;
    // While the page sleeps: another program pastes the page's text.
    const Row pasteDuringTheSleep = StartPerson([&](Person&) {
        const std::optional<int> status = RunOtherProgram("xclip -selection clipboard -o > " + m_file);
        pasted.push_back(status == 0 ? ReadFile(m_file) : std::string("failed"));
        SetVar(45, u"1");
    });
    // While the set waits and the page polls: another program pastes the set's text, then
    // copies its own, which the set reads.
    const Row pasteAndCopyDuringTheSet = StartPerson([&](Person&) {
        if (!WaitUntil([&] { return Var(50) == u"1"; }))
            return Failed("the set never put its text there");
        // The set's text stands once Qt's thread has taken it over from the set.
        if (!WaitUntil([&] {
                return RunOtherProgram("xclip -selection clipboard -o > " + m_file) == 0 &&
                       ReadFile(m_file) == "from the set";
            }))
            return Failed("another program never pasted the set's text");
        pasted.push_back(ReadFile(m_file));
        std::ofstream(m_file, std::ios::binary) << "from another program";
        // xclip keeps serving its copy in the background; it is ours once it owns it.
        if (RunOtherProgram("xclip -selection clipboard -i " + m_file) != 0)
            return Failed("xclip could not copy");
        if (!WaitUntil([&] {
                return RunOtherProgram("xclip -selection clipboard -o > " + m_file + ".back") == 0 &&
                       ReadFile(m_file + ".back") == "from another program";
            }))
            Failed("the other program's copy never stood");
        std::filesystem::remove(m_file + ".back");
        SetVar(51, u"1");
    });
    std::vector<Row> rows = {NotePage(), {kClipboardSet, Fields(u"\"from the page\"¤1")}};
    for (int variable : {25, 45, 50, 51})
        rows.push_back({kAssign, u"VAR(" + IntToString(variable) + u")\x02" u"2\x02" u"0"});
    rows.push_back(pasteDuringTheSleep);
    for (const Row& row : WaitForVariable(45, u"200", u"0"))
        rows.push_back(row);
    rows.push_back(pasteAndCopyDuringTheSet);
    rows.push_back({kCallSet, Fields(u"ASET(1)¤1")});
    for (const Row& row : WaitForVariable(25, u"200", u"0"))
        rows.push_back(row);
    rows.push_back(Report({u"VAR(52)", u"VAR(53)"}));
    const Reports reports = RunRows(rows);
    if (m_person.joinable())
        m_person.join();
    EXPECT_EQ(m_personFailures, std::vector<std::string>());
    EXPECT_EQ(pasted, (std::vector<std::string>{"from the page", "from the set"}));
    EXPECT_EQ(reports, (Reports{{u"from another program", u"0"}}));
}

}  // namespace
}  // namespace system_test
