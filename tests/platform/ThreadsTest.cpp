// Events, mutexes and waits across real threads, named events, critical sections and
// owned threads. Threads hand over through events only, never through sleeps.
#include "platform/Threads.h"

#include "platform/Clock.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using platform::Event;
using platform::WaitableObject;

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
