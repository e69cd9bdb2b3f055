// Events, mutexes and waits across real threads, named events and mutexes (also shared
// with another program of the same device root), critical sections, owned threads and
// the waits of a thread that serves the work other threads hand it.
// Threads and processes hand over through events and what they say, never through sleeps.
#include "platform/Threads.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/LastError.h"
#include "platform/Processes.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/DeviceFolder.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using platform::Event;
using platform::WaitableObject;

// Every level of the device succeeds for a user without the host's right to raise a
// thread (as the tests' root is not): going up from normal to time-critical and back down
// to normal, in a child process that runs as nobody with no room to raise its nice value.
// The fault: levels 1 to 3, and 4 after a lower one, failed with -1.
TEST(Threads, EveryPriorityLevelSucceedsWithoutTheRightToRaiseAThread)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NICE, &none) != 0)
            _exit(90);
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            _exit(91);
        if (::setpriority(PRIO_PROCESS, 0, -1) == 0)
            _exit(92);  // the host still lets this process raise itself
        int step = 0;
        for (int priority : {3, 2, 1, 0, 5, 7, 3, 6, 4}) {
            ++step;
            if (!platform::SetThreadPriority(priority) || platform::GetThreadPriority() != priority)
                _exit(step);
        }
        // The host's value never went below where the thread started.
        _exit(::getpriority(PRIO_PROCESS, 0) >= 0 ? 0 : 93);
    }
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; ended == 0 && waited < 60000; waited += 10) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            ::usleep(10000);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (90 on: the child's own set-up)";
}

TEST(Threads, EventsReleaseWaitersAcrossThreads)
{
    Event request(false, false);
    Event answer(false, false);
    std::atomic<int> seen{0};
    platform::Thread worker;
    ASSERT_TRUE(worker.Start([&](std::stop_token) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(platform::WaitForSingleObject(request, platform::kInfinite), platform::kWaitObject0);
            ++seen;
            answer.Set();
        }
    }));
    for (int i = 1; i <= 3; ++i) {
        request.Set();
        ASSERT_EQ(platform::WaitForSingleObject(answer, 5000), platform::kWaitObject0);
        EXPECT_EQ(seen.load(), i);
    }
    EXPECT_EQ(worker.WaitForEnd(5000), platform::kWaitObject0);
    EXPECT_FALSE(worker.IsRunning());
    worker.Join();

    // A thread that waits for us is not over yet.
    Event release(true, false);
    ASSERT_TRUE(worker.Start([&](std::stop_token) { platform::WaitForSingleObject(release, 5000); }));
    EXPECT_EQ(worker.WaitForEnd(0), platform::kWaitTimeout);
    release.Set();
    EXPECT_EQ(worker.WaitForEnd(5000), platform::kWaitObject0);
    platform::Thread never;
    EXPECT_EQ(never.WaitForEnd(0), platform::kWaitObject0);
}

TEST(Threads, AutoResetReleasesOneWaitAndManualResetStaysSet)
{
    Event automatic(false, true);
    EXPECT_EQ(platform::WaitForSingleObject(automatic, 0), platform::kWaitObject0);
    EXPECT_EQ(platform::WaitForSingleObject(automatic, 0), platform::kWaitTimeout);

    Event manual(true, false);
    EXPECT_EQ(platform::WaitForSingleObject(manual, 10), platform::kWaitTimeout);
    manual.Set();
    EXPECT_EQ(platform::WaitForSingleObject(manual, 0), platform::kWaitObject0);
    EXPECT_EQ(platform::WaitForSingleObject(manual, 0), platform::kWaitObject0);
    manual.Reset();
    EXPECT_EQ(platform::WaitForSingleObject(manual, 0), platform::kWaitTimeout);
    // A pulse with nobody waiting leaves nothing behind.
    manual.Pulse();
    automatic.Pulse();
    EXPECT_EQ(platform::WaitForSingleObject(manual, 0), platform::kWaitTimeout);
    EXPECT_EQ(platform::WaitForSingleObject(automatic, 0), platform::kWaitTimeout);
}

TEST(Threads, PulseReleasesTheThreadsWaitingNow)
{
    Event pulsed(true, false);
    Event done(true, false);
    std::atomic<int> released{0};
    platform::Thread first;
    platform::Thread second;
    auto body = [&](std::stop_token) {
        if (platform::WaitForSingleObject(pulsed, 10000) == platform::kWaitObject0)
            ++released;
        done.Set();
    };
    ASSERT_TRUE(first.Start(body));
    ASSERT_TRUE(second.Start(body));
    // A pulse frees only the threads already waiting, so pulse until both were freed;
    // the event itself never stays set.
    while (released.load() < 2) {
        pulsed.Pulse();
        EXPECT_EQ(platform::WaitForSingleObject(pulsed, 0), platform::kWaitTimeout);
        platform::WaitForSingleObject(done, 1);
    }
    first.Join();
    second.Join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(platform::WaitForSingleObject(pulsed, 0), platform::kWaitTimeout);
}

TEST(Threads, WaitForMultipleObjectsGivesTheIndexOrAll)
{
    Event a(true, false);
    Event b(true, false);
    Event c(false, false);
    WaitableObject* const list[] = {&a, &b, &c};
    EXPECT_EQ(platform::WaitForMultipleObjects(list, false, 0), platform::kWaitTimeout);
    c.Set();
    b.Set();
    EXPECT_EQ(platform::WaitForMultipleObjects(list, false, 0), platform::kWaitObject0 + 1);
    EXPECT_EQ(platform::WaitForMultipleObjects(list, true, 0), platform::kWaitTimeout);
    a.Set();
    EXPECT_EQ(platform::WaitForMultipleObjects(list, true, 0), platform::kWaitObject0);
    // The auto-reset event was taken by the wait for all.
    EXPECT_EQ(platform::WaitForSingleObject(c, 0), platform::kWaitTimeout);

    platform::Thread setter;
    ASSERT_TRUE(setter.Start([&](std::stop_token) { c.Set(); }));
    WaitableObject* const onlyC[] = {&c};
    EXPECT_EQ(platform::WaitForMultipleObjects(onlyC, false, platform::kInfinite), platform::kWaitObject0);

    EXPECT_EQ(platform::WaitForMultipleObjects({}, false, 0), platform::kWaitFailed);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

TEST(Threads, MutexesAreOwnedByOneThreadAtATime)
{
    platform::Mutex mutex(false);
    EXPECT_EQ(platform::WaitForSingleObject(mutex, 0), platform::kWaitObject0);
    EXPECT_EQ(platform::WaitForSingleObject(mutex, 0), platform::kWaitObject0);  // again, as owner
    Event tried(true, false);
    Event taken(true, false);
    std::atomic<uint32_t> first{0};
    platform::Thread other;
    ASSERT_TRUE(other.Start([&](std::stop_token) {
        first = platform::WaitForSingleObject(mutex, 0);
        EXPECT_FALSE(mutex.Release());
        EXPECT_EQ(platform::GetLastError(), platform::kErrorNotOwner);
        tried.Set();
        if (platform::WaitForSingleObject(mutex, 5000) == platform::kWaitObject0) {
            taken.Set();
            mutex.Release();
        }
    }));
    ASSERT_EQ(platform::WaitForSingleObject(tried, 5000), platform::kWaitObject0);
    EXPECT_EQ(first.load(), platform::kWaitTimeout);
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(platform::WaitForSingleObject(taken, 50), platform::kWaitTimeout);  // still owned once
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(platform::WaitForSingleObject(taken, 5000), platform::kWaitObject0);
}

TEST(Threads, AMutexWhoseOwnerEndedGoesToTheNextWaiterAsAbandoned)
{
    platform::Mutex mutex(false);
    Event held(true, false);
    {
        std::thread owner([&] {
            // Taken twice and never released: the thread's end abandons it whole.
            platform::WaitForSingleObject(mutex, 0);
            platform::WaitForSingleObject(mutex, 0);
            held.Set();
        });
        ASSERT_EQ(platform::WaitForSingleObject(held, 5000), platform::kWaitObject0);
        owner.join();
    }
    EXPECT_EQ(platform::WaitForSingleObject(mutex, 5000), platform::kWaitAbandoned0);
    // Taken over, it is an ordinary mutex of its new owner again.
    EXPECT_EQ(platform::WaitForSingleObject(mutex, 0), platform::kWaitObject0);
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());

    // A mutex destroyed while its owner lives is forgotten by that owner's end.
    std::thread keeper([] {
        auto shortLived = std::make_unique<platform::Mutex>(true);
        shortLived.reset();
    });
    keeper.join();

    // Waiting on several objects reports the abandoned one's index.
    Event never(false, false);
    platform::Mutex second(false);
    std::thread quitter([&] { platform::WaitForSingleObject(second, 0); });
    quitter.join();
    WaitableObject* const both[] = {&never, &second};
    EXPECT_EQ(platform::WaitForMultipleObjects(both, false, 5000), platform::kWaitAbandoned0 + 1);
    EXPECT_TRUE(second.Release());
}

TEST(Threads, NamedEventsAreSharedByName)
{
    DeviceFolder root;
    auto created = platform::CreateEvent(true, false, u"QUORVEL_EVENT_WAKEUP");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorSuccess);
    auto opened = platform::CreateEvent(false, true, u"QUORVEL_EVENT_WAKEUP");
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAlreadyExists);
    EXPECT_EQ(opened, created);
    EXPECT_TRUE(opened->IsManualReset());
    EXPECT_EQ(platform::OpenEvent(u"QUORVEL_EVENT_WAKEUP"), created);
    EXPECT_EQ(platform::OpenEvent(u"quorvel_event_wakeup"), nullptr);  // names keep their case
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

    platform::Thread waker;
    ASSERT_TRUE(waker.Start([](std::stop_token) {
        auto event = platform::OpenEvent(u"QUORVEL_EVENT_WAKEUP");
        if (event)
            event->Set();
    }));
    EXPECT_EQ(platform::WaitForSingleObject(*created, 5000), platform::kWaitObject0);
    waker.Join();

    auto mutex = platform::CreateMutex(false, u"QUORVEL_EVENT_WAKEUP");
    EXPECT_EQ(mutex, nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);

    created.reset();
    opened.reset();
    EXPECT_EQ(platform::OpenEvent(u"QUORVEL_EVENT_WAKEUP"), nullptr);  // the name went with the last holder
    auto unnamed1 = platform::CreateEvent(false, false, u"");
    auto unnamed2 = platform::CreateEvent(false, false, u"");
    EXPECT_NE(unnamed1, unnamed2);
}

// The other program of the device root (support/peer/DevicePeer.cpp) running `steps`.
testing_support::ChildProcess Peer(const DeviceFolder& root, std::vector<std::string> steps)
{
    steps.insert(steps.begin(), {QCLIENT_DEVICE_PEER_PATH, "--root", root.Path().string()});
    return testing_support::ChildProcess(steps);
}

TEST(Threads, NamedEventsAreSharedWithAnotherProgramOfTheDeviceRoot)
{
    DeviceFolder root;
    auto ask = platform::CreateEvent(false, false, u"PeerAsk");
    auto reply = platform::CreateEvent(false, false, u"PeerReply");
    auto gate = platform::CreateEvent(true, true, u"PeerGate");  // manual, made set
    ASSERT_TRUE(ask && reply && gate);
    // The peer waits for the gate (set before it came), for ask, answers with reply
    // twice (the second set before anyone waits) and waits for a stop that never comes.
    auto peer = Peer(root, {"wait", "PeerGate", "60000", "wait", "PeerGate", "60000", "wait", "PeerAsk", "60000",
                            "set", "PeerReply", "set", "PeerReply", "say", "replied", "wait", "PeerStop", "0",
                            "event", "PeerMade", "set", "PeerMade", "say", "made", "read"});
    ASSERT_TRUE(peer.Started());
    // A manual-reset event stays set for every wait of the other program.
    EXPECT_EQ(peer.ReadLine(), "woken PeerGate");
    EXPECT_EQ(peer.ReadLine(), "woken PeerGate");
    ask->Set();
    EXPECT_EQ(peer.ReadLine(), "woken PeerAsk");
    EXPECT_EQ(peer.ReadLine(), "replied");
    // Auto reset: the two sets of the peer collapse into one wake-up here.
    EXPECT_EQ(platform::WaitForSingleObject(*reply, 60000), platform::kWaitObject0);
    EXPECT_EQ(platform::WaitForSingleObject(*reply, 0), platform::kWaitTimeout);
    EXPECT_EQ(peer.ReadLine(), "timeout PeerStop");
    EXPECT_EQ(peer.ReadLine(), "made");
    // An event the other program made and set: opened here by name, found set, and taken
    // by a wait on several objects together with one of this program's own.
    Event local(false, false);
    auto made = platform::OpenEvent(u"PeerMade");
    ASSERT_NE(made, nullptr);
    WaitableObject* const both[] = {&local, made.get()};
    EXPECT_EQ(platform::WaitForMultipleObjects(both, false, 60000), platform::kWaitObject0 + 1);
    // While the other program holds the name, it stays when this program lets go of it.
    made.reset();
    EXPECT_NE(platform::OpenEvent(u"PeerMade"), nullptr);
    peer.WriteLine("go");
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(platform::OpenEvent(u"PeerMade"), nullptr) << "the name went with its last holder";
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

    // Another device root is another device: nothing is shared with it.
    DeviceFolder other;
    auto stranger = Peer(other, {"wait", "PeerGate", "0"});
    EXPECT_EQ(stranger.ReadLine(), "timeout PeerGate");
    EXPECT_EQ(stranger.Wait(), 0);
}

TEST(Threads, ANamedMutexWhoseOwnerProgramEndsIsAbandonedToTheNextTaker)
{
    DeviceFolder root;
    auto mutex = platform::CreateMutex(false, u"PeerLock");
    ASSERT_NE(mutex, nullptr);
    struct Case {
        const char* name;
        bool killedWhileWaited;  // else the owner ends before the wait begins
    };
    for (const Case& c : {Case{"the owner ended before the wait", false}, Case{"the owner killed during the wait", true}}) {
        SCOPED_TRACE(c.name);
        auto owner = Peer(root, {"mutex", "PeerLock", "60000", "read", "exit", "0"});
        ASSERT_EQ(owner.ReadLine(), "took PeerLock");
        EXPECT_EQ(platform::WaitForSingleObject(*mutex, 0), platform::kWaitTimeout) << "held by the other program";
        if (c.killedWhileWaited) {
            std::thread killer([&] {
                owner.Kill();  // the wait below may or may not have begun: both must end the same
            });
            EXPECT_EQ(platform::WaitForSingleObject(*mutex, 60000), platform::kWaitAbandoned0);
            killer.join();
        } else {
            owner.WriteLine("go");
            EXPECT_EQ(owner.Wait(), 0);
            Event never(false, false);
            WaitableObject* const both[] = {&never, mutex.get()};
            EXPECT_EQ(platform::WaitForMultipleObjects(both, false, 60000), platform::kWaitAbandoned0 + 1);
        }
        // Taken now, and reported abandoned only once.
        auto rival = Peer(root, {"mutex", "PeerLock", "0"});
        EXPECT_EQ(rival.ReadLine(), "timeout PeerLock");
        EXPECT_EQ(rival.Wait(), 0);
        EXPECT_TRUE(mutex->Release());
        EXPECT_EQ(platform::WaitForSingleObject(*mutex, 0), platform::kWaitObject0);
        EXPECT_TRUE(mutex->Release());
    }
    // A release by the program that took it hands it on; a release by another fails.
    auto taker = Peer(root, {"mutex", "PeerLock", "60000", "release", "PeerLock", "release", "PeerLock"});
    EXPECT_EQ(taker.ReadLine(), "took PeerLock");
    EXPECT_EQ(taker.ReadLine(), "released PeerLock");
    EXPECT_EQ(taker.ReadLine(), "not-owner PeerLock");
    EXPECT_EQ(taker.Wait(), 0);
    EXPECT_EQ(platform::WaitForSingleObject(*mutex, 0), platform::kWaitObject0);
    auto refused = Peer(root, {"release", "PeerLock"});
    EXPECT_EQ(refused.ReadLine(), "not-owner PeerLock");
    EXPECT_EQ(refused.Wait(), 0);
    EXPECT_TRUE(mutex->Release());
}

TEST(Threads, CriticalSectionsAreRecursiveAndExclusive)
{
    platform::CriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    std::atomic<bool> otherGot{true};
    std::thread other([&] { otherGot = section.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGot.load());
    section.Leave();
    section.Leave();
    std::thread again([&] {
        otherGot = section.TryEnterFor(1000);
        if (otherGot)
            section.Leave();
    });
    again.join();
    EXPECT_TRUE(otherGot.load());
}

// The stoppable waits of a worker end when its owner asks it to stop: a wait for an
// event, a mutex another thread holds and a program that runs on, each without a time-out
// (commands of asynchronous action sets waited so and held their page's end for ever).
// Elsewhere they wait as the plain waits do.
TEST(Threads, StoppableWaitsEndAtTheOwnersRequest)
{
    Event never(true, false);
    platform::Mutex held(true);  // owned by this thread
    platform::Process program;
    ASSERT_TRUE(program.Start(u"sleep", {u"600"}));
    const std::vector<std::function<uint32_t()>> waits = {
        [&] { return platform::WaitForSingleObjectUnlessStopped(never, platform::kInfinite); },
        [&] { return platform::WaitForSingleObjectUnlessStopped(held, platform::kInfinite); },
        [&] {
            platform::WaitableObject* both[] = {&never, &held};
            return platform::WaitForMultipleObjectsUnlessStopped(both, true, platform::kInfinite);
        },
        [&] { return program.WaitUnlessStopped(platform::kInfinite); },
    };
    for (size_t index = 0; index < waits.size(); ++index) {
        SCOPED_TRACE(index);
        std::atomic<uint32_t> result{0};
        Event waiting(true, false);
        platform::Thread worker;
        ASSERT_TRUE(worker.Start([&](std::stop_token) {
            waiting.Set();
            result = waits[index]();
        }));
        ASSERT_EQ(platform::WaitForSingleObject(waiting, 5000), platform::kWaitObject0);
        EXPECT_EQ(worker.WaitForEnd(50), platform::kWaitTimeout) << "it waits";
        worker.RequestStop();
        EXPECT_EQ(worker.WaitForEnd(60000), platform::kWaitObject0);
        EXPECT_EQ(result.load(), platform::kWaitStopped);
    }
    // A request made before the wait ends it at once; a plain thread has none to make.
    platform::Thread early;
    std::atomic<uint32_t> result{0};
    ASSERT_TRUE(early.Start([&](std::stop_token stop) {
        while (!stop.stop_requested())
            std::this_thread::yield();
        result = platform::WaitForSingleObjectUnlessStopped(never, platform::kInfinite);
    }));
    early.RequestStop();
    early.Join();
    EXPECT_EQ(result.load(), platform::kWaitStopped);
    Event set(true, true);
    EXPECT_EQ(platform::WaitForSingleObjectUnlessStopped(set, 0), platform::kWaitObject0);
    EXPECT_EQ(platform::WaitForSingleObjectUnlessStopped(never, 10), platform::kWaitTimeout);
    EXPECT_TRUE(platform::TerminateProcess(program.Id()));
    EXPECT_EQ(program.WaitUnlessStopped(60000), platform::kWaitObject0);
}

TEST(Threads, OwnerStopsItsThreadOnDestruction)
{
    std::atomic<bool> stopped{false};
    Event started(true, false);
    {
        platform::Thread worker;
        ASSERT_TRUE(worker.Start([&](std::stop_token stop) {
            started.Set();
            Event never(true, false);
            while (!stop.stop_requested())
                platform::WaitForSingleObject(never, 1);
            stopped = true;
        }));
        ASSERT_EQ(platform::WaitForSingleObject(started, 5000), platform::kWaitObject0);
        EXPECT_TRUE(worker.IsRunning());
        EXPECT_FALSE(worker.Start([](std::stop_token) {}));
    }
    EXPECT_TRUE(stopped.load());
}

}  // namespace

// Regression: blink threads slept out their whole period (seconds) after being told to
// stop, so stopping a blink or closing its page waited that long. The sleep now ends at
// the next short step once the stop flag is set.
TEST(Threads, SleepUnlessStoppedEndsAtTheStopFlag)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    std::atomic<bool> stop{false};

    const int64_t start = clock.MonotonicMs();
    EXPECT_FALSE(platform::SleepUnlessStopped(5000, stop));
    EXPECT_EQ(clock.MonotonicMs() - start, 5000);

    stop = true;
    const int64_t stopped = clock.MonotonicMs();
    EXPECT_TRUE(platform::SleepUnlessStopped(60000, stop));
    EXPECT_EQ(clock.MonotonicMs(), stopped);

    // A flag set by another thread while the sleep runs ends it within a step.
    platform::SystemClock system;
    platform::ScopedClock real(system);
    std::atomic<bool> later{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        later = true;
    });
    EXPECT_TRUE(platform::SleepUnlessStopped(600000, later));
    setter.join();
}

namespace {

// Work handed to the serving thread of the tests below: a list the thread's server runs.
struct HandedWork {
    std::mutex lock;
    std::vector<std::function<void()>> pending;
    std::atomic<int> ran{0};

    void RunPending()
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard guard(lock);
            now.swap(pending);
        }
        for (auto& work : now) {
            work();
            ++ran;
        }
    }
    // Hands one piece of work over and waits until it ran (false after a minute: the
    // serving thread never ran it).
    bool HandAndWait()
    {
        auto done = std::make_shared<Event>(true, false);
        {
            std::lock_guard guard(lock);
            pending.push_back([done] { done->Set(); });
        }
        platform::PendingWorkArrived();
        return platform::WaitForSingleObject(*done, 60000) == platform::kWaitObject0;
    }
};

HandedWork g_handed;

// A thread that serves g_handed while it runs `body`.
uint32_t RunServing(const std::function<uint32_t()>& body)
{
    uint32_t result = platform::kWaitFailed;
    std::thread serving([&] {
        platform::SetPendingWorkServer([] { g_handed.RunPending(); });
        result = body();
        platform::SetPendingWorkServer(nullptr);
    });
    serving.join();
    return result;
}

}  // namespace

// A thread that holds a lock and hands its work to the thread that waits for the lock
// (the page's thread: a set that holds a critical section and writes a control) hung both
// for ever; with a time-out the wait failed though the lock came free. Every wait of a
// thread with a server now runs the work handed to it: each wait below ends with the
// object taken once the holder, done with its handed work, lets go.
TEST(Threads, EveryWaitOfAServingThreadRunsTheWorkHandedToIt)
{
    constexpr int kHanded = 20;
    struct Case {
        const char* name;
        // The holder's side: takes the object (on the holder's thread), lets it go.
        std::function<void()> take;
        std::function<void()> release;
        // The serving thread's wait; kWaitObject0 when it got what it waited for.
        std::function<uint32_t()> wait;
    };
    platform::Mutex mutex(false);
    platform::CriticalSection section;
    Event event(false, false);
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> pauseOver{false};
    std::atomic<bool> condition{false};
    platform::Process program;
    platform::Thread joined;
    Event letGo(true, false);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto taken = [](bool got) { return got ? platform::kWaitObject0 : platform::kWaitTimeout; };
    const std::vector<Case> cases = {
        {"mutex without a time-out", [&] { platform::WaitForSingleObject(mutex, platform::kInfinite); },
         [&] { mutex.Release(); },
         [&] {
             const uint32_t got = platform::WaitForSingleObject(mutex, platform::kInfinite);
             mutex.Release();
             return got;
         }},
        {"mutex with a time-out", [&] { platform::WaitForSingleObject(mutex, platform::kInfinite); },
         [&] { mutex.Release(); },
         [&] {
             const uint32_t got = platform::WaitForSingleObjectUnlessStopped(mutex, 60000);
             mutex.Release();
             return got;
         }},
        {"event of several", [] {}, [&] { event.Set(); },
         [&] {
             Event never(true, false);
             platform::WaitableObject* objects[] = {&never, &event};
             const uint32_t got = platform::WaitForMultipleObjects(objects, false, 60000);
             return got == platform::kWaitObject0 + 1 ? platform::kWaitObject0 : got;
         }},
        {"critical section without a time-out", [&] { section.Enter(); }, [&] { section.Leave(); },
         [&] {
             section.Enter();
             section.Leave();
             return platform::kWaitObject0;
         }},
        {"critical section with a time-out", [&] { section.Enter(); }, [&] { section.Leave(); },
         [&] {
             const bool got = section.TryEnterFor(60000);
             if (got)
                 section.Leave();
             return taken(got);
         }},
        {"sleep until a flag", [] {}, [&] { stopFlag = true; },
         [&] { return taken(platform::SleepUnlessStopped(600000, stopFlag)); }},
        {"condition", [] {}, [&] {
             condition = true;
             platform::NotifyConditionChanged();
         },
         [&] { return taken(platform::WaitForCondition([&] { return condition.load(); }, platform::kInfinite)); }},
        {"program", [&] { ASSERT_TRUE(program.Start(u"sleep", {u"600"})); },
         [&] { platform::TerminateProcess(program.Id()); }, [&] { return program.Wait(platform::kInfinite); }},
        // Plain pauses (of a print job, a device, a busy database) until the holder is done.
        {"plain sleeps", [] {}, [&] { pauseOver = true; },
         [&] {
             while (!pauseOver.load())
                 platform::Sleep(50);
             return platform::kWaitObject0;
         }},
        // A read of a socket, a serial line or a tool's output until the holder writes.
        {"a descriptor polled until it has data", [] {},
         [&] { ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1); },
         [&] {
             pollfd readable{pipeEnds[0], POLLIN, 0};
             return platform::PollServing(&readable, 1, 600000) == 1 ? platform::kWaitObject0 : platform::kWaitFailed;
         }},
        {"the end of a thread",
         [&] { ASSERT_TRUE(joined.Start([&](std::stop_token) { platform::WaitForSingleObject(letGo, 600000); })); },
         [&] { letGo.Set(); },
         [&] {
             joined.Join();
             return platform::kWaitObject0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_handed.ran = 0;
        Event holding(true, false);
        std::atomic<bool> allRan{false};
        std::thread holder([&] {
            c.take();
            holding.Set();
            bool ran = true;
            for (int i = 0; i < kHanded && ran; ++i)
                ran = g_handed.HandAndWait();
            allRan = ran;
            c.release();
        });
        const uint32_t result = RunServing([&] {
            EXPECT_EQ(platform::WaitForSingleObject(holding, 60000), platform::kWaitObject0);
            return c.wait();
        });
        holder.join();
        EXPECT_TRUE(allRan.load()) << "the waiting thread ran the holder's work";
        EXPECT_EQ(g_handed.ran.load(), kHanded);
        EXPECT_EQ(result, platform::kWaitObject0);
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// A serving wait still ends at its time-out, also while work keeps coming; a wait of 0 ms
// only looks and runs nothing; a thread without a server runs nothing.
TEST(Threads, AServingWaitEndsAtItsTimeOutAndAZeroWaitServesNothing)
{
    platform::Mutex held(true);  // owned by this thread for the whole test
    std::atomic<bool> stop{false};
    std::atomic<bool> handingEnded{false};
    std::thread handing([&] {
        while (!stop.load())
            g_handed.HandAndWait();
        handingEnded = true;
    });
    EXPECT_EQ(RunServing([&] { return platform::WaitForSingleObject(held, 300); }), platform::kWaitTimeout);
    platform::CriticalSection section;
    Event entered(true, false);
    Event leave(true, false);
    std::thread owner([&] {
        section.Enter();
        entered.Set();
        platform::WaitForSingleObject(leave, 60000);
        section.Leave();
    });
    ASSERT_EQ(platform::WaitForSingleObject(entered, 60000), platform::kWaitObject0);
    EXPECT_EQ(RunServing([&] { return section.TryEnterFor(300) ? platform::kWaitObject0 : platform::kWaitTimeout; }),
              platform::kWaitTimeout);
    leave.Set();
    owner.join();
    stop = true;
    // The handing thread's last piece of work is run by nobody but a wait here.
    while (!handingEnded.load())
        RunServing([&] { return platform::WaitForSingleObject(held, 20); });
    handing.join();

    {
        std::lock_guard guard(g_handed.lock);
        g_handed.pending.push_back([] {});
    }
    g_handed.ran = 0;
    RunServing([&] {
        platform::WaitForSingleObject(held, 0);
        platform::SleepUnlessThreadStopped(0);
        platform::WaitForCondition([] { return false; }, 0);
        return 0u;
    });
    EXPECT_EQ(g_handed.ran.load(), 0) << "a look of 0 ms ran the work";
    std::thread plain([&] { platform::WaitForSingleObject(held, 50); });
    plain.join();
    EXPECT_EQ(g_handed.ran.load(), 0) << "a thread without a server ran the work";
    std::lock_guard guard(g_handed.lock);
    g_handed.pending.clear();
}

// The run's end reaches every wait that can be left early, on threads with and without a
// server, whether it comes before the wait or while it blocks: the thread's sleep and the
// waits "UnlessStopped" end as on their owner's stop, a process's stoppable wait too, and
// a poll fails with ECANCELED. The plain waits keep their time. A new run starts without
// it.
TEST(Threads, TheRunsEndEndsEveryStoppableWaitAndPoll)
{
    Event never(true, false);
    platform::Process program;
    ASSERT_TRUE(program.Start(u"sleep", {u"600"}));
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto stopped = [](bool yes) { return yes ? platform::kWaitStopped : platform::kWaitObject0; };
    const auto polled = [&] {
        pollfd quiet{pipeEnds[0], POLLIN, 0};
        const int ready = platform::PollServing(&quiet, 1, 60000);
        return ready == -1 && errno == ECANCELED ? platform::kWaitStopped : platform::kWaitFailed;
    };
    const std::vector<std::pair<const char*, std::function<uint32_t()>>> waits = {
        {"sleep of the thread", [&] { return stopped(platform::SleepUnlessThreadStopped(60000)); }},
        {"event", [&] { return platform::WaitForSingleObjectUnlessStopped(never, 60000); }},
        {"program", [&] { return program.WaitUnlessStopped(60000); }},
        {"poll", polled},
    };
    for (const bool serving : {false, true}) {
        for (const auto& [name, wait] : waits) {
            SCOPED_TRACE(std::string(name) + (serving ? ", serving" : ""));
            std::atomic<uint32_t> result{0};
            Event waiting(true, false);
            platform::Thread worker;
            ASSERT_TRUE(worker.Start([&, wait = wait](std::stop_token) {
                if (serving)
                    platform::SetPendingWorkServer([] { g_handed.RunPending(); });
                waiting.Set();
                result = wait();
                platform::SetPendingWorkServer(nullptr);
            }));
            ASSERT_EQ(platform::WaitForSingleObject(waiting, 60000), platform::kWaitObject0);
            platform::RequestRunEnd();
            // Each wait above lasts a minute unless the end reaches it.
            EXPECT_EQ(worker.WaitForEnd(testing_support::TimeBound(20000)), platform::kWaitObject0);
            worker.Join();
            EXPECT_EQ(result.load(), platform::kWaitStopped);
            EXPECT_TRUE(platform::RunEndRequested());
            // Once asked for, the end ends a wait at once.
            EXPECT_EQ(RunServing(wait), platform::kWaitStopped);
            platform::ClearRunEndRequest();
            EXPECT_FALSE(platform::RunEndRequested());
        }
    }
    // The plain waits keep their time, and so does a worker's pause that its owner ends;
    // the stoppable ones without the end too.
    platform::RequestRunEnd();
    EXPECT_EQ(platform::WaitForSingleObject(never, 20), platform::kWaitTimeout);
    std::atomic<bool> noStop{false};
    EXPECT_FALSE(platform::SleepUnlessStopped(20, noStop));
    EXPECT_EQ(program.Wait(20), platform::kWaitTimeout);
    platform::ClearRunEndRequest();
    EXPECT_EQ(platform::WaitForSingleObjectUnlessStopped(never, 20), platform::kWaitTimeout);
    pollfd quiet{pipeEnds[0], POLLIN, 0};
    EXPECT_EQ(platform::PollServing(&quiet, 1, 20), 0);
    EXPECT_TRUE(platform::TerminateProcess(program.Id()));
    EXPECT_EQ(program.Wait(60000), platform::kWaitObject0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// Inside work that may unwind (a command of a list, RunEndUnwindScope), the run's end
// ends every wait kind by throwing platform::RunEnding, on threads with and without a
// server, whether the end came before the wait or while it blocks: a loop around the wait
// can no longer drop a result and wait again. The same waits inside the end's own work
// (RunEndDutyScope) or outside such a scope keep their old results (the first time-outs
// below, or kWaitStopped and ECANCELED, which the test above covers).
TEST(Threads, TheRunsEndUnwindsEveryWaitOfWorkThatMayUnwind)
{
    Event never(true, false);
    platform::Process program;
    ASSERT_TRUE(program.Start(u"sleep", {u"600"}));
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    platform::CriticalSection held;
    Event holding(true, false);
    Event letGo(true, false);
    std::thread holder([&] {
        held.Enter();
        holding.Set();
        platform::WaitForSingleObject(letGo, platform::kInfinite);
        held.Leave();
    });
    ASSERT_EQ(platform::WaitForSingleObject(holding, 60000), platform::kWaitObject0);
    // A worker that ends only when told: the join waits for it.
    Event endWorker(true, false);
    platform::Thread worker;
    ASSERT_TRUE(worker.Start([&](std::stop_token) { platform::WaitForSingleObject(endWorker, platform::kInfinite); }));
    std::atomic<bool> noStop{false};
    constexpr uint32_t kMinute = 60000;
    const std::vector<std::pair<const char*, std::function<void()>>> waits = {
        {"poll", [&] {
             pollfd quiet{pipeEnds[0], POLLIN, 0};
             platform::PollServing(&quiet, 1, kMinute);
         }},
        {"poll without a time-out", [&] {
             pollfd quiet{pipeEnds[0], POLLIN, 0};
             platform::PollServing(&quiet, 1, -1);
         }},
        {"descriptors", [&] {
             platform::DescriptorWait quiet{pipeEnds[0], true};
             platform::WaitDescriptorsServing(std::span(&quiet, 1), kMinute);
         }},
        {"plain sleep", [] { platform::Sleep(kMinute); }},
        {"sleep of the thread", [] { platform::SleepUnlessThreadStopped(kMinute); }},
        {"worker's pause", [&] { platform::SleepUnlessStopped(kMinute, noStop); }},
        {"event", [&] { platform::WaitForSingleObject(never, kMinute); }},
        {"event for ever", [&] { platform::WaitForSingleObject(never, platform::kInfinite); }},
        {"event unless stopped", [&] { platform::WaitForSingleObjectUnlessStopped(never, kMinute); }},
        {"all of several", [&] {
             WaitableObject* const both[] = {&never, &holding};
             platform::WaitForMultipleObjects(both, true, kMinute);
         }},
        {"condition", [] { platform::WaitForCondition([] { return false; }, kMinute); }},
        {"critical section", [&] { held.Enter(); }},
        {"critical section with a time-out", [&] { held.TryEnterFor(kMinute); }},
        {"program", [&] { program.Wait(kMinute); }},
        {"program unless stopped", [&] { program.WaitUnlessStopped(kMinute); }},
    };
    for (const bool before : {false, true}) {
        for (const bool serving : {false, true}) {
            for (const auto& [name, wait] : waits) {
                SCOPED_TRACE(std::string(name) + (serving ? ", serving" : "") + (before ? ", end first" : ""));
                std::atomic<int> outcome{0};  // 1 unwound, 2 returned
                Event waiting(true, false);
                if (before)
                    platform::RequestRunEnd();
                std::thread thread([&, wait = wait] {
                    if (serving)
                        platform::SetPendingWorkServer([] { g_handed.RunPending(); });
                    waiting.Set();
                    try {
                        const platform::RunEndUnwindScope unwinding;
                        wait();
                        outcome = 2;
                    } catch (const platform::RunEnding&) {
                        outcome = 1;
                    }
                    platform::SetPendingWorkServer(nullptr);
                });
                ASSERT_EQ(platform::WaitForSingleObject(waiting, kMinute), platform::kWaitObject0);
                platform::RequestRunEnd();
                thread.join();  // each wait lasts a minute or more unless the end reaches it
                EXPECT_EQ(outcome.load(), 1);
                platform::ClearRunEndRequest();
            }
        }
    }
    // Long work's one look between its chunks: nothing while the run goes on; once its end
    // is asked for, it unwinds work that may unwind and stops the rest.
    {
        const platform::RunEndUnwindScope unwinding;
        EXPECT_FALSE(platform::RunEndStopsWork());
    }
    // The end's own work keeps the waits' time, inside a scope that allows unwinding too,
    // and so does work a list that began after the end runs (a scope that does not).
    platform::RequestRunEnd();
    {
        const platform::RunEndUnwindScope unwinding;
        EXPECT_TRUE(platform::RunEndUnwindsHere());
        EXPECT_THROW(platform::ThrowIfRunEnding(), platform::RunEnding);
        EXPECT_THROW(platform::RunEndStopsWork(), platform::RunEnding);
        const platform::RunEndDutyScope duty;
        EXPECT_FALSE(platform::RunEndUnwindsHere());
        EXPECT_NO_THROW(platform::ThrowIfRunEnding());
        EXPECT_TRUE(platform::RunEndStopsWork());
        EXPECT_EQ(platform::WaitForSingleObject(never, 20), platform::kWaitTimeout);
        EXPECT_FALSE(held.TryEnterFor(20));
        platform::Sleep(20);
    }
    {
        const platform::RunEndUnwindScope unwinding;
        const platform::RunEndUnwindScope closing(false);
        EXPECT_FALSE(platform::RunEndUnwindsHere());
        EXPECT_EQ(platform::WaitForSingleObject(never, 20), platform::kWaitTimeout);
        EXPECT_EQ(platform::WaitForSingleObjectUnlessStopped(never, 20), platform::kWaitStopped);
    }
    EXPECT_FALSE(platform::RunEndUnwindsHere());
    // A destructor that waits while the end unwinds does not throw again.
    try {
        const platform::RunEndUnwindScope unwinding;
        struct WaitsOnItsWayOut {
            Event& never;
            ~WaitsOnItsWayOut() { platform::WaitForSingleObject(never, 20); }
        } waits{never};
        platform::ThrowIfRunEnding();
        ADD_FAILURE() << "no unwinding";
    } catch (const platform::RunEnding&) {
    }
    platform::ClearRunEndRequest();
    // A thread body that a command's wait unwound ends its thread, which a join sees.
    platform::Thread unwound;
    ASSERT_TRUE(unwound.Start([&](std::stop_token) {
        const platform::RunEndUnwindScope unwinding;
        platform::WaitForSingleObject(never, platform::kInfinite);
    }));
    platform::RequestRunEnd();
    EXPECT_EQ(unwound.WaitForEnd(testing_support::TimeBound(20000)), platform::kWaitObject0);
    unwound.Join();
    platform::ClearRunEndRequest();
    endWorker.Set();
    worker.Join();
    letGo.Set();
    holder.join();
    EXPECT_TRUE(platform::TerminateProcess(program.Id()));
    EXPECT_EQ(program.Wait(kMinute), platform::kWaitObject0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// A destructor that runs on a normal return of a command, just as the end arrives, waits
// without throwing (a throw out of a destructor ends the process): an object whose
// destructor may wait holds RunEndNoUnwinding there, and a thread's join never unwinds.
// Its waits keep their results outside unwinding: plain ones their time, stoppable ones
// end at once. The command unwinds at its next wait after the destructor.
TEST(Threads, ADestructorThatWaitsOnANormalReturnAsTheEndArrivesDoesNotThrow)
{
    Event never(true, false);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    platform::CriticalSection held;
    Event holding(true, false);
    Event letGo(true, false);
    std::thread holder([&] {
        held.Enter();
        holding.Set();
        platform::WaitForSingleObject(letGo, platform::kInfinite);
        held.Leave();
    });
    ASSERT_EQ(platform::WaitForSingleObject(holding, 60000), platform::kWaitObject0);
    struct Results {
        uint32_t event = 0;
        uint32_t stoppable = 0;
        int polled = 0;
        int pollError = 0;
        bool entered = true;
        bool sleptStopped = false;
        bool finished = false;
    };
    // Closes as a session, a port or a page does: a few waits on its way out.
    struct ClosesWithWaits {
        Event& never;
        int descriptor;
        platform::CriticalSection& held;
        Results& results;
        ~ClosesWithWaits()
        {
            const platform::RunEndNoUnwinding noUnwinding;
            platform::Sleep(20);
            results.event = platform::WaitForSingleObject(never, 20);
            results.stoppable = platform::WaitForSingleObjectUnlessStopped(never, 60000);
            pollfd quiet{descriptor, POLLIN, 0};
            results.polled = platform::PollServing(&quiet, 1, 60000);
            results.pollError = errno;
            results.entered = held.TryEnterFor(20);
            results.sleptStopped = platform::SleepUnlessThreadStopped(60000);
            results.finished = true;
        }
    };
    for (const bool serving : {false, true}) {
        SCOPED_TRACE(serving ? "serving" : "not serving");
        Results results;
        std::atomic<int> outcome{0};  // 1 unwound after the destructors, 2 returned, 3 unwound before
        std::thread command([&] {
            if (serving)
                platform::SetPendingWorkServer([] { g_handed.RunPending(); });
            try {
                const platform::RunEndUnwindScope unwinding;
                {
                    Event workerMayEnd(true, false);
                    platform::Thread worker;  // its destructor joins a body that ends a little later
                    ASSERT_TRUE(worker.Start([&](std::stop_token) {
                        platform::WaitForSingleObject(workerMayEnd, platform::kInfinite);
                        platform::Sleep(20);
                    }));
                    const ClosesWithWaits closes{never, pipeEnds[0], held, results};
                    platform::RequestRunEnd();
                    workerMayEnd.Set();
                }  // a normal return: the destructors run here
                outcome = 3;
                platform::Sleep(60000);
                outcome = 2;
            } catch (const platform::RunEnding&) {
                if (outcome == 3)
                    outcome = 1;
            }
            platform::SetPendingWorkServer(nullptr);
        });
        command.join();
        EXPECT_EQ(outcome.load(), 1);
        EXPECT_TRUE(results.finished);
        EXPECT_EQ(results.event, platform::kWaitTimeout);
        EXPECT_EQ(results.stoppable, platform::kWaitStopped);
        EXPECT_EQ(results.polled, -1);
        EXPECT_EQ(results.pollError, ECANCELED);
        EXPECT_FALSE(results.entered);
        EXPECT_TRUE(results.sleptStopped);
        platform::ClearRunEndRequest();
    }
    letGo.Set();
    holder.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// The bound that needs nobody's cooperation: once set, a run asked to end that has not
// ended within the grace (here its main thread never returns from a blocking call the
// end cannot reach) is ended with kRunEndOverdueStatus and a line saying why; a request
// forgotten within the grace (a new run) ends nothing. With standard error a full pipe
// nobody reads (the program's writer of its lines waits inside a write there) the process
// still ends, without the line: before, the watchdog's own write waited there for ever.
// Each case runs in a child process.
TEST(Threads, ARunThatDoesNotEndWithinTheGraceIsEndedByTheWatchdog)
{
    struct Case {
        const char* name;
        bool forgotten;
        bool fullStandardError;
    };
    for (const Case& row : {Case{"never ends", false, false}, Case{"request forgotten", true, false},
                            Case{"never ends, standard error full", false, true}}) {
        SCOPED_TRACE(row.name);
        int lines[2] = {-1, -1};
        ASSERT_EQ(::pipe(lines), 0);
        size_t filled = 0;
        if (row.fullStandardError) {
            // Filled through the test's own end while it is non-blocking, then blocking again
            // before the child gets it.
            const int flags = ::fcntl(lines[1], F_GETFL);
            ::fcntl(lines[1], F_SETFL, flags | O_NONBLOCK);
            const std::string block(4096, 'x');
            for (ssize_t wrote; (wrote = ::write(lines[1], block.data(), block.size())) > 0;)
                filled += static_cast<size_t>(wrote);
            ::fcntl(lines[1], F_SETFL, flags);
            ASSERT_GT(filled, 0u);
        }
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::dup2(lines[1], STDERR_FILENO);
            ::close(lines[0]);
            if (row.fullStandardError)
                platform::WriteDiagnostic("message box \"Long\"\n  " + std::string(200000, 'a') + "\n");
            platform::BoundRunEnd(300);
            platform::RequestRunEnd();
            if (row.forgotten) {
                platform::ClearRunEndRequest();
                ::poll(nullptr, 0, 1500);
                _exit(0);
            }
            // A call that never returns, as a native call into pause() is.
            for (;;)
                ::pause();
        }
        ::close(lines[1]);
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; ended == 0 && waited < testing_support::TimeBound(60000); waited += 10) {
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0)
                ::usleep(10000);
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(lines[0]);
            FAIL() << "the watchdog did not end the child";
        }
        std::string said;
        char buffer[256];
        for (ssize_t got; (got = ::read(lines[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(got));
        ::close(lines[0]);
        ASSERT_TRUE(WIFEXITED(status));
        if (row.fullStandardError) {
            // The filling, and of the box whatever the writer got in before the pipe was full.
            EXPECT_EQ(said.find("did not end within"), std::string::npos);
            EXPECT_EQ(WEXITSTATUS(status), platform::kRunEndOverdueStatus);
        } else if (row.forgotten) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(WEXITSTATUS(status), platform::kRunEndOverdueStatus);
            EXPECT_EQ(said, "qclient: the run did not end within 1 s of being asked to end; ending it now\n");
        }
    }
}
