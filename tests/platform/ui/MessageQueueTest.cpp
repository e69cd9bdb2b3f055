// Message queues: the retrieval order and filters, payloads freed with dropped
// messages, sends across threads (blocked sender, nested loops, wait helpers, threads
// that send to each other), registered messages and timers set from other threads.
#include "UiTestSupport.h"

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace ui_test;

// Exercises the message queue of the test's own thread and, for sends and timers, its dealings
// with a second thread. QueueTest supplies a window that is not shown; a test typically installs a
// handler on it, posts or sends, and then serves the queue with PumpMessages, WaitServingSent or a
// modal loop. Tracked raises a shared counter when destroyed, which tells a test exactly when a
// payload was freed. Where timers have to fall due, a virtual clock replaces real time, so they do
// so only when a test advances it. Threads are joined, or their results fetched, before the locals
// they use go away.
struct Tracked {
    explicit Tracked(std::atomic<int>& counter) : m_counter(counter) {}
    ~Tracked() { ++m_counter; }
    std::atomic<int>& m_counter;
};

// Each test starts with an empty record: the messages of the window's creation are pumped and
// cleared in SetUp. A failed ASSERT there keeps the test body from running.
class QueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 50, 50), HWND(), 0));
        PumpMessages();
        window.Clear();
    }
    ProbeWindow window;
};

// All five messages are pending before the first peek, and they were raised in nearly the reverse
// of the expected order, so the result shows the queue's priorities and not the order of arrival.
TEST_F(QueueTest, PostedComeBeforeInputPaintAndTimers)
{
    ProbeWindow target;
    ASSERT_TRUE(target.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(100, 100, 50, 50), HWND(), 0));
    PumpMessages();
    // Keys go to the window with the focus; without this the two key messages would not pass the
    // filter on `target`.
    SetFocus(target);
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    SetTimer(target, 9, 10);
    // Makes the timer of 10 due exactly now.
    clock.Advance(10);
    InvalidateRect(target, nullptr, TRUE);
    PressKey('A');
    PostMessage(target, WM_USER + 5, 0, 0);

    std::vector<UINT> order;
    MSG msg;
    // The bound keeps the loop from running on if a message kept coming back.
    while (PeekMessage(&msg, target, 0, 0, PM_REMOVE) && order.size() < 5) {
        order.push_back(msg.message);
        // PM_REMOVE does not take a WM_PAINT away: it returns until the update area is validated,
        // and would keep the timer from its turn.
        if (msg.message == WM_PAINT)
            ValidateRect(target, nullptr);
        if (msg.message == WM_TIMER)
            KillTimer(target, 9);
    }
    const std::vector<UINT> expected = {WM_USER + 5, WM_KEYDOWN, WM_KEYUP, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, expected);
}

// Four messages are queued in the order +1 (other), +2 (child), +3 (window), +4 (thread), and each
// peek has to reach past those its filter excludes.
TEST_F(QueueTest, FiltersByWindowAndRange)
{
    ProbeWindow other;
    ASSERT_TRUE(other.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 5, 5), HWND(), 0));
    ProbeWindow child;
    ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD, Rect(0, 0, 5, 5), window, 3));
    PostMessage(other, WM_USER + 1, 0, 0);
    PostMessage(child, WM_USER + 2, 0, 0);
    PostMessage(window, WM_USER + 3, 0, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 4, 0, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, window, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));  // children match their parent's filter
    EXPECT_EQ(msg.hwnd, child.GetSafeHwnd());
    // PM_NOREMOVE leaves +4 in the queue, so it is still there for the last pump.
    ASSERT_TRUE(PeekMessage(&msg, HWND_THREAD_ONLY, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 4);
    // Both +3 and the child's +2 are taken by now, so nothing is left for `window`, although +1
    // and +4 still wait.
    EXPECT_FALSE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    // A null window filters nothing, so the oldest message left, +1, comes first.
    ASSERT_TRUE(PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    PumpMessages();
}

TEST_F(QueueTest, PayloadIsFreedWhenTheWindowDiesOrTheHandleIsStale)
{
    std::atomic<int> freed{0};
    ProbeWindow doomed;
    ASSERT_TRUE(doomed.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 5, 5), HWND(), 0));
    // Kept aside so that the stale value can still be posted to after the window is gone.
    const HWND handle = doomed.GetSafeHwnd();
    EXPECT_TRUE(PostMessageWithPayload(handle, WM_USER + 21, std::make_unique<Tracked>(freed), 1, 13));
    EXPECT_EQ(freed.load(), 0);
    doomed.DestroyWindow();
    EXPECT_EQ(freed.load(), 1);  // dropped with its window, not leaked
    // A refused post still takes ownership: the payload is freed before the call returns, which
    // brings the count to 2.
    EXPECT_FALSE(PostMessageWithPayload(handle, WM_USER + 21, std::make_unique<Tracked>(freed), 1, 13));
    EXPECT_EQ(freed.load(), 2);

    // A handled message frees its payload after the handler ran; the handler saw it.
    bool seen = false;
    window.handler = [&](UINT m, WPARAM w, LPARAM l, LRESULT*) {
        if (m == WM_USER + 21) {
            // The count is still 2 inside the handler, so the payload is alive while it runs; only
            // afterwards does it reach 3. The 13 arrives in wParam and the payload in lParam.
            seen = l != 0 && w == 13 && freed.load() == 2;
            return true;
        }
        return false;
    };
    PostMessageWithPayload(window.GetSafeHwnd(), WM_USER + 21, std::make_unique<Tracked>(freed), 1, 13);
    PumpMessages();
    EXPECT_TRUE(seen);
    EXPECT_EQ(freed.load(), 3);
}

TEST_F(QueueTest, SendFromAnotherThreadBlocksUntilTheOwnerHandledIt)
{
    std::atomic<bool> handled{false};
    window.handler = [&](UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_USER + 7)
            return false;
        handled = true;
        *r = static_cast<LRESULT>(w) + 1;
        return true;
    };
    const HWND target = window.GetSafeHwnd();
    // launch::async forces a real second thread; a deferred call would run inside get() on this
    // one and never test the blocking.
    auto result = std::async(std::launch::async, [target] { return SendMessage(target, WM_USER + 7, 41, 0); });
    // The sender waits while this thread does not serve its queue.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    EXPECT_FALSE(handled.load());
    // Runs the handler on this thread. `handled` is set before the handler returns, so get() still
    // waits for the answer itself: 41 + 1 = 42.
    EXPECT_TRUE(WaitServingSent([&] { return handled.load(); }, 5000));
    EXPECT_EQ(result.get(), 42);
}

TEST_F(QueueTest, SendToAWindowThatDiesIsAnsweredWithZero)
{
    const HWND target = window.GetSafeHwnd();
    std::atomic<bool> started{false};
    auto result = std::async(std::launch::async, [&, target] {
        started = true;
        return SendMessage(target, WM_USER + 8, 0, 0);
    });
    while (!started)
        std::this_thread::yield();
    // Makes it likely, not certain, that the send is already queued when the window dies. The
    // expected 0 is the same in either case, and the next test fixes each order exactly.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    window.DestroyWindow();
    EXPECT_EQ(result.get(), 0);
}

// The window's thread destroys it at each point of a send from another thread: before
// the send looks it up, between the lookup and the queueing, and after the queueing,
// and then never reads its queue again. Every order answers the send with 0; the send
// queued after the window had answered its pending sends used to wait forever.
TEST(SendToADyingWindowTest, IsAnsweredWithZeroWhateverTheOrder)
{
    enum class When { BeforeLookup, AfterLookup, AfterQueueing };
    for (const When when : {When::BeforeLookup, When::AfterLookup, When::AfterQueueing}) {
        SCOPED_TRACE(static_cast<int>(when));
        // The mutex guards the three flags below. One condition variable serves them all, so each
        // wait checks its own flag.
        std::mutex mutex;
        std::condition_variable changed;
        bool destroyNow = false;
        bool destroyed = false;
        bool finish = false;
        std::promise<HWND> made;
        // The owner makes the window, destroys it when told, and then only waits (its
        // queue is never read again) until the test ends.
        std::thread owner([&] {
            ProbeWindow window;
            window.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 5, 5), HWND(), 0);
            made.set_value(window.GetSafeHwnd());
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return destroyNow; });
            lock.unlock();
            window.DestroyWindow();
            lock.lock();
            destroyed = true;
            changed.notify_all();
            // The thread stays alive without reading its queue, so the answer of 0 cannot come
            // from the thread's end.
            changed.wait(lock, [&] { return finish; });
        });
        const HWND target = made.get_future().get();
        // Returns only when DestroyWindow has finished on the owner's thread, which pins the
        // destruction to the point where this is called.
        auto destroyAndWait = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            destroyNow = true;
            changed.notify_all();
            changed.wait(lock, [&] { return destroyed; });
        };
        // For BeforeLookup the value is not used, as no hook is set then.
        const SendStep step = when == When::AfterLookup ? SendStep::LookedUp : SendStep::Queued;
        std::atomic<int> stepsSeen{0};
        if (when == When::BeforeLookup) {
            destroyAndWait();
        } else {
            SetSendStepHook([&](HWND hwnd, SendStep reached) {
                // Lets sends to other windows, and the step not under test, pass untouched.
                if (hwnd != target || reached != step)
                    return;
                ++stepsSeen;
                destroyAndWait();
            });
        }
        EXPECT_EQ(SendMessage(target, WM_USER + 8, 0, 0), 0);
        // The hook refers to locals of this round, so it has to go before they do.
        SetSendStepHook(nullptr);
        // Shows that the hook really fired at the chosen step; otherwise an answer of 0 would
        // prove nothing about that order.
        EXPECT_EQ(stepsSeen.load(), when == When::BeforeLookup ? 0 : 1);
        EXPECT_FALSE(IsWindow(target));
        {
            // The inner scope releases the mutex before join(): the owner needs it to leave its
            // wait, and would otherwise never end.
            std::lock_guard<std::mutex> lock(mutex);
            finish = true;
            changed.notify_all();
        }
        owner.join();
    }
}

// Each thread must serve incoming sends while it is blocked in a send of its own. The 5 travels to
// this thread, on to the worker, comes back as 15, and is answered as 15 + 1 = 16.
TEST_F(QueueTest, ThreadsThatSendToEachOtherDoNotDeadlock)
{
    // A worker thread with a window of its own sends to this thread's window, whose
    // handler sends back to the worker's window before answering.
    std::promise<HWND> workerWindow;
    std::promise<LRESULT> answer;
    std::atomic<bool> stop{false};
    const HWND mine = window.GetSafeHwnd();
    std::thread worker([&] {
        ProbeWindow own;
        own.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 5, 5), HWND(), 0);
        own.handler = [](UINT m, WPARAM w, LPARAM, LRESULT* r) {
            if (m != WM_USER + 2)
                return false;
            *r = static_cast<LRESULT>(w) * 3;
            return true;
        };
        // The handle is given out only after the handler is in place, so no send can find the
        // window without it.
        workerWindow.set_value(own.GetSafeHwnd());
        answer.set_value(SendMessage(mine, WM_USER + 1, 5, 0));
        // Keeps the worker's window alive and served until the test has its answer.
        WaitServingSent([&] { return stop.load(); }, 5000);
    });
    const HWND theirs = workerWindow.get_future().get();
    // The worker may have sent already, but the message is handled only when this thread serves
    // its queue, which it first does below. Setting the handler here is therefore early enough.
    window.handler = [&](UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_USER + 1)
            return false;
        *r = SendMessage(theirs, WM_USER + 2, w, 0) + 1;
        return true;
    };
    auto future = answer.get_future();
    EXPECT_TRUE(WaitServingSent([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                5000));
    EXPECT_EQ(future.get(), 16);
    // Has to precede join(), or the worker would sit out its whole wait.
    stop = true;
    worker.join();
}

// Names are compared without regard to case, and an empty name is refused with 0.
TEST_F(QueueTest, RegisteredMessagesShareANumberPerName)
{
    const UINT first = RegisterWindowMessage(u"Dev_ScannerMsg");
    EXPECT_GE(first, kFirstRegisteredMessage);
    EXPECT_EQ(RegisterWindowMessage(u"DEV_SCANNERMSG"), first);
    EXPECT_NE(RegisterWindowMessage(u"Other"), first);
    EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST_F(QueueTest, TimerSetFromAWorkerTicksOnTheOwnerThread)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    std::atomic<ThreadId> tickThread{0};
    // A plain int is enough, because the handler and the checks run on this thread; the worker
    // only sets the timer and moves the clock.
    int ticks = 0;
    window.handler = [&](UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_TIMER && w == 5) {
            tickThread = GetCurrentThreadId();
            ++ticks;
        }
        return false;
    };
    const HWND target = window.GetSafeHwnd();
    std::thread worker([&] {
        EXPECT_EQ(SetTimer(target, 5, 200), 5u);
        clock.Advance(199);
    });
    // Joined before pumping, so the clock stands at 199 of 200 and the pump must find no tick.
    worker.join();
    PumpMessages();
    EXPECT_EQ(ticks, 0);
    // The loop waits in its queue; the worker moving the virtual clock wakes it.
    std::thread advancer([&] {
        // Gives the modal loop below time to start waiting, so that the advance has to wake it:
        // 199 + 1 = 200 makes the timer due.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock.Advance(1);
    });
    EXPECT_TRUE(RunModalLoop(target, [&] { return ticks > 0; }));
    advancer.join();
    EXPECT_EQ(tickThread.load(), GetCurrentThreadId());
    EXPECT_EQ(GetWindowThreadId(target), platform::GetCurrentThreadId());  // the platform's numbering
    EXPECT_TRUE(KillTimer(target, 5));
    // The first call removed the timer, so a second finds nothing to end.
    EXPECT_FALSE(KillTimer(target, 5));
}

TEST_F(QueueTest, TimersCanBeRefusedForTests)
{
    // SetTimer returns 0 for an id the callback refuses, and the id itself otherwise. The refusal
    // is lifted before the end, after which id 1 is accepted.
    SetTimerRefusal([](HWND, UINT_PTR id) { return id == 1; });
    EXPECT_EQ(SetTimer(window, 1, 100), 0u);
    EXPECT_EQ(SetTimer(window, 2, 100), 2u);
    SetTimerRefusal(nullptr);
    EXPECT_EQ(SetTimer(window, 1, 100), 1u);
    KillTimer(window, 1);
    KillTimer(window, 2);
}

TEST_F(QueueTest, QuitEndsGetMessageAfterThePostedMessages)
{
    PostMessage(window, WM_USER, 0, 0);
    // The quit does not overtake the message already posted: GetMessage hands out WM_USER first,
    // then returns FALSE with the exit code 3 in wParam.
    PostQuitMessage(3);
    MSG msg;
    EXPECT_TRUE(GetMessage(&msg, HWND(), 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(GetMessage(&msg, HWND(), 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
