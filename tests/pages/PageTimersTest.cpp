// The page's timers on a scripted clock: action-set timers of commands 60 and 61 calling
// page and global sets on the page's thread and on threads of their own, a stop during
// a run, a restart, a refused timer and a refused thread, and the idle timer's OnIdle
// that fires once per idle spell.
#include "PageTestSupport.h"

#include "pages/PageTimers.h"
#include "platform/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"

#include <atomic>
#include <thread>

namespace pages_test {
namespace {

// Checks action-set timers and the idle timer. Each test writes a project whose OpenForm list, X4,
// runs the probe "drive"; that probe works inside the page's modal loop, moves the clock with
// Advance and counts the probes that the timers' sets ran. Advance handles due messages on the
// page's thread, so a synchronous set is over when it returns, while an asynchronous one has to be
// waited for. Each drive ends its page with 0, which RunRoot then returns.
constexpr int kSetTimerCode = 60;
constexpr int kStopTimerCode = 61;

// Joins a timer command's fields: timer, period, set, 1 for a thread of its own, and a last one
// left empty here. A flag, not a test for empty text, decides on the separator, so empty fields
// keep their place: five fields give four separators, the last at the end of the text.
CString Fields(std::initializer_list<const char16_t*> fields)
{
    CString text;
    bool first = true;
    for (const char16_t* field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

class PageTimersTest : public PageProjectTest {
protected:
    void SetUp() override
    {
        PageProjectTest::SetUp();
        // The refusal is kept outside the fixture, so SetUp and TearDown both lift it; a test that
        // stops early cannot pass it on.
        ui::SetTimerRefusal(nullptr);
    }
    void TearDown() override
    {
        ui::SetTimerRefusal(nullptr);
        PageProjectTest::TearDown();
    }
    // Moves the scripted clock and handles what became due.
    void Advance(int64_t milliseconds)
    {
        clock.Advance(milliseconds);
        ui::PumpMessages();
    }
    int Count(const CString& probe) const
    {
        int count = 0;
        for (const CString& name : ProbesRun())
            count += name == probe ? 1 : 0;
        return count;
    }

    // Declared before scopedClock, which is built from it, so it is also destroyed after it.
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
};

// Two timers of 50 and 30 ms start together. The sets are found by number: ASET(1) is list P_1 of
// the page, GASET(7) is P_7 of page -1. P_3 has no timer until drive gives it one.
TEST_F(PageTimersTest, ActionSetTimersCallTheirSetsEachPeriodUntilStopped)
{
    project.AddPage(1, u"Clock", true, {{u"PAGEVN", u"X4"}});
    project.AddAction(1, -2, u"X4", 1, kSetTimerCode, Fields({u"TIMER(1)", u"50", u"ASET(1)", u"0", u""}));
    project.AddAction(1, -2, u"X4", 2, kSetTimerCode, Fields({u"timer(2)", u"30", u"GASET(7)", u"0", u""}));
    project.AddAction(1, -2, u"X4", 3, kProbeCode, u"drive");
    project.AddAction(1, -2, u"P_1", 1, kProbeCode, u"page set");
    project.AddAction(-1, -2, u"P_7", 1, kProbeCode, u"global set");
    project.AddAction(1, -2, u"P_3", 1, kProbeCode, u"third set");
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        // The index counts from 0, so TIMER(n) is entry n - 1.
        const CMyFormDlg::ActionSetTimerState first = page.GetActionSetTimer(0);
        EXPECT_EQ(first.handle, 100u) << "TIMER(n) is system timer n + 99";
        EXPECT_EQ(first.reference, CString(u"ASET(1)"));
        EXPECT_EQ(first.period, 50);
        EXPECT_FALSE(first.asynchronous);
        EXPECT_EQ(page.GetActionSetTimer(1).period, 30) << "TIMER( in any case";

        Advance(29);
        EXPECT_EQ(Count(u"page set"), 0);
        EXPECT_EQ(Count(u"global set"), 0);
        Advance(1);  // 30: the global set's timer (GASET reads the project's sets, page -1)
        EXPECT_EQ(Count(u"global set"), 1);
        Advance(20);  // 50
        EXPECT_EQ(Count(u"page set"), 1);
        Advance(50);  // 100: both again (a late timer fires once), each set again after its run
        EXPECT_EQ(Count(u"page set"), 2);
        EXPECT_EQ(Count(u"global set"), 2);
        // The global set was due at 60 but ran at 100, so it is next due at 130, not 120.
        Advance(30);
        EXPECT_EQ(Count(u"global set"), 3);
        EXPECT_FALSE(page.GetActionSetTimer(0).running);

        // Command 61 kills the timer; nothing fires any more.
        CommandArgs stop;
        stop.parameters = u"TIMER(1)";
        EXPECT_EQ(CmdStopTimer(&page, stop), 1);
        EXPECT_EQ(CmdStopTimer(&page, stop), 0) << "nothing left to kill";
        EXPECT_TRUE(page.GetActionSetTimer(0).stop);
        EXPECT_EQ(page.GetActionSetTimer(0).handle, 0u);
        Advance(500);
        EXPECT_EQ(Count(u"page set"), 2);

        // Command 60 on a running timer replaces its set and period.
        CommandArgs again;
        again.parameters = Fields({u"TIMER(2)", u"40", u"ASET(3)", u"0", u""});
        EXPECT_EQ(CmdSetTimer(&page, again), 1);
        // Timer 2 also fired within the 500 ms above, so the count is read here rather than
        // assumed.
        const int globalRuns = Count(u"global set");
        Advance(40);
        EXPECT_EQ(Count(u"third set"), 1);
        EXPECT_EQ(Count(u"global set"), globalRuns) << "the first set's timer was killed";

        // Numbers outside 1 to 10 name no timer.
        CommandArgs outside;
        outside.parameters = Fields({u"TIMER(11)", u"10", u"ASET(1)", u"0", u""});
        EXPECT_EQ(CmdSetTimer(&page, outside), 0);
        outside.parameters = Fields({u"TIMER 1", u"10", u"ASET(1)", u"0", u""});
        EXPECT_EQ(CmdSetTimer(&page, outside), 0);
        EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
    // The checks above sit inside the probe; this shows that they were run, and once.
    EXPECT_EQ(Count(u"drive"), 1);
}

// The set stops its own timer: its first action is command 61 for TIMER(4), its second a probe
// that must still run. The entry counts as running until the list ends, and the end must not set
// the timer again, since the stop came during the run.
TEST_F(PageTimersTest, AStopDuringASynchronousRunLetsItFinishAndSetsNothingAgain)
{
    project.AddPage(1, u"Clock", true, {{u"PAGEVN", u"X4"}});
    project.AddAction(1, -2, u"X4", 1, kSetTimerCode, Fields({u"TIMER(4)", u"10", u"ASET(4)", u"0", u""}));
    project.AddAction(1, -2, u"X4", 2, kProbeCode, u"drive");
    project.AddAction(1, -2, u"P_4", 1, kStopTimerCode, u"TIMER(4)");
    project.AddAction(1, -2, u"P_4", 2, kProbeCode, u"after stop");
    OpenProject();

    Probe(u"after stop", [&](CMyFormDlg& page) {
        EXPECT_TRUE(page.GetActionSetTimer(3).running) << "the run is still under way";
    });
    Probe(u"drive", [&](CMyFormDlg& page) {
        Advance(10);
        EXPECT_EQ(Count(u"after stop"), 1) << "the run completes";
        const CMyFormDlg::ActionSetTimerState entry = page.GetActionSetTimer(3);
        EXPECT_FALSE(entry.running);
        EXPECT_EQ(entry.handle, 0u);
        // Ten periods: a timer set again at the end of the run would show here.
        Advance(100);
        EXPECT_EQ(Count(u"after stop"), 1);
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

// The worker probe is held on its thread by release, so that drive can look at the entry in the
// middle of a run. After a run, drive waits for the thread to end before it moves the clock,
// because the next period counts only from the moment the thread has set the timer again.
TEST_F(PageTimersTest, AsynchronousSetsRunOnTheirOwnThreadAndSetTheTimerAgainAtTheirEnd)
{
    project.AddPage(1, u"Clock", true, {{u"PAGEVN", u"X4"}});
    project.AddAction(1, -2, u"X4", 1, kSetTimerCode, Fields({u"TIMER(5)", u"100", u"ASET(5)", u"1", u""}));
    project.AddAction(1, -2, u"X4", 2, kProbeCode, u"drive");
    project.AddAction(1, -2, u"P_5", 1, kProbeCode, u"worker");
    OpenProject();

    const std::thread::id pageThread = std::this_thread::get_id();
    std::atomic<int> runs{0};
    // Starts true and is only ever cleared, so one run on the page's thread is enough to fail the
    // test.
    std::atomic<bool> onOtherThread{true};
    std::atomic<bool> release{false};
    Probe(u"worker", [&](CMyFormDlg&) {
        if (std::this_thread::get_id() == pageThread)
            onOtherThread = false;
        // Once release is true it stays so, and later runs pass straight through.
        while (!release.load())
            std::this_thread::yield();
        ++runs;
    });
    Probe(u"drive", [&](CMyFormDlg& page) {
        EXPECT_TRUE(page.GetActionSetTimer(4).asynchronous);
        Advance(100);
        // The set is held on its thread: the entry runs and no timer is set meanwhile.
        EXPECT_TRUE(page.GetActionSetTimer(4).running);
        EXPECT_EQ(page.GetActionSetTimer(4).handle, 100u + 4) << "the handle stays while its thread runs";
        Advance(300);
        EXPECT_EQ(runs.load(), 0) << "no second call while the first runs";
        release = true;
        // The set is over when its thread has ended: the entry is free a moment before the
        // thread sets the timer again, and the test's clock must not move in between.
        ActionSetThreads* threads = page.Environment().actionSetThreads;
        auto setOver = [&] { return !page.GetActionSetTimer(4).running && !threads->AnyRunning(); };
        EXPECT_TRUE(ui::WaitServingSent(setOver, 5000));
        EXPECT_EQ(runs.load(), 1);
        Advance(100);
        EXPECT_TRUE(ui::WaitServingSent([&] { return runs.load() == 2 && setOver(); }, 5000))
            << "the thread set the timer again";
        EXPECT_TRUE(onOtherThread.load());

        // A thread the system refuses: reported once, and the timer stays usable.
        page.Environment().actionSetThreads = nullptr;
        ui::QueueMessageBoxAnswer(ui::IDOK);
        Advance(100);
        Advance(100);
        const auto boxes = ui::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, CString(kTimerThreadErrorMessage));
        EXPECT_FALSE(page.GetActionSetTimer(4).running);
        EXPECT_EQ(runs.load(), 2);
        page.Environment().actionSetThreads = threads;
        Advance(100);
        EXPECT_TRUE(ui::WaitServingSent([&] { return runs.load() == 3; }, 5000)) << "usable again";
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

// TIMER(10) is system timer 109 (10 + 99) and entry 9. Only that id is refused, and once the
// refusal is lifted the same arguments must work, which shows that the failed call left the entry
// free.
TEST_F(PageTimersTest, ARefusedTimerIsReportedAndLeavesTheEntryIdle)
{
    project.AddPage(1, u"Clock", true, {{u"PAGEVN", u"X4"}});
    project.AddAction(1, -2, u"X4", 1, kProbeCode, u"drive");
    project.AddAction(1, -2, u"P_1", 1, kProbeCode, u"set");
    OpenProject();
    Probe(u"drive", [&](CMyFormDlg& page) {
        ui::SetTimerRefusal([](ui::HWND, ui::UINT_PTR id) { return id == 109; });
        ui::QueueMessageBoxAnswer(ui::IDOK);
        CommandArgs args;
        args.parameters = Fields({u"TIMER(10)", u"10", u"ASET(1)", u"0", u""});
        EXPECT_EQ(CmdSetTimer(&page, args), 0);
        const auto boxes = ui::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, CString(kTimerSetErrorMessage));
        EXPECT_EQ(page.GetActionSetTimer(9).handle, 0u);
        Advance(50);
        EXPECT_EQ(Count(u"set"), 0);
        ui::SetTimerRefusal(nullptr);
        EXPECT_EQ(CmdSetTimer(&page, args), 1);
        Advance(10);
        EXPECT_EQ(Count(u"set"), 1);
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

// The idle timer can run only while the suspension count is 0: a list raises the count when it
// starts, and its end lowers it and starts the time afresh. OnIdle's own list is the exception; it
// leaves the timer off until another list has run.
TEST_F(PageTimersTest, OnIdleFiresOnceAfterTheIdleTimeAndAgainOnlyAfterAnotherList)
{
    project.AddPage(1, u"Idle", true,
                    {{u"PAGEVN", CString(u"X4") + kSeparator + u"S_(8)" + kSeparator + u"X1"}});
    project.AddAction(1, -2, u"X4", 1, kProbeCode, u"drive");
    project.AddAction(1, -2, u"S_(8)", 1, kProbeCode, u"idle");
    project.AddAction(1, -2, u"X1", 1, kProbeCode, u"click");
    OpenProject();
    state.flags.projectIdleTime = 100;

    Probe(u"drive", [&](CMyFormDlg& page) {
        // Inside OpenForm's list the timer is suspended.
        EXPECT_FALSE(page.IsIdleTimerRunning());
        EXPECT_EQ(page.IdleSuspensionCount(), 1);
        page.ResumeIdleTimer();  // as the end of a list does
        EXPECT_TRUE(page.IsIdleTimerRunning());
        // One short of the 100 ms; the next step reaches them exactly.
        Advance(99);
        EXPECT_EQ(Count(u"idle"), 0);
        Advance(1);
        EXPECT_EQ(Count(u"idle"), 1);
        EXPECT_FALSE(page.IsIdleTimerRunning()) << "OnIdle's own list does not start it again";
        EXPECT_EQ(page.IdleSuspensionCount(), 0);
        Advance(1000);
        EXPECT_EQ(Count(u"idle"), 1);

        // Another list of the page starts it again when it ends.
        page.RaisePageEvent(PageEvent::Click);
        EXPECT_EQ(Count(u"click"), 1);
        EXPECT_TRUE(page.IsIdleTimerRunning());
        Advance(50);
        page.RaisePageEvent(PageEvent::Click);  // a list restarts the time
        // This is 100 ms after the first click but only 50 after the second, so nothing fires; the
        // next 50 complete the time.
        Advance(50);
        EXPECT_EQ(Count(u"idle"), 1);
        Advance(50);
        EXPECT_EQ(Count(u"idle"), 2);
        // Brings the count from 0 back to 1, so that the resume at the end of the list has a
        // suspension to take off.
        page.SuspendIdleTimer();  // OpenForm's list ends with its own resume
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

// Each case breaks one condition: no idle time, a negative one, or an event list without S_(8).
TEST_F(PageTimersTest, WithoutIdleTimeOrOnIdleActionsThereIsNoIdleTimer)
{
    project.AddPage(1, u"Idle", true, {{u"PAGEVN", u"X4"}});
    project.AddAction(1, -2, u"X4", 1, kProbeCode, u"drive");
    OpenProject();
    Probe(u"drive", [&](CMyFormDlg& page) {
        struct Case {
            int idleTime;
            bool onIdle;
        } cases[] = {{0, true}, {-5, true}, {100, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.idleTime);
            state.flags.projectIdleTime = c.idleTime;
            page.SetEventList(c.onIdle ? CString(u"X4") + kSeparator + u"S_(8)" : CString(u"X4"));
            // Read anew in each case: the resume must leave it as it is, where a page with an idle
            // timer would go down by one.
            const int32_t count = page.IdleSuspensionCount();
            page.ResumeIdleTimer();
            EXPECT_FALSE(page.IsIdleTimerRunning());
            EXPECT_EQ(page.IdleSuspensionCount(), count) << "suspend and resume do nothing";
        }
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

}  // namespace
}  // namespace pages_test
