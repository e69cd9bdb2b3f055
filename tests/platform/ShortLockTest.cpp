// The short lock: one holder at a time however many threads contend, a taken lock
// refuses try_lock, and threads put to sleep on it are woken when it is left.
#include "platform/ShortLock.h"

#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(ShortLockTest, ContendingThreadsHoldItOneAtATime)
{
    ShortLock lock;
    constexpr int kThreads = 6;
    constexpr int kRounds = 100'000;
    long long counted = 0;         // changed only under the lock
    std::atomic<int> inside{0};     // how many threads are between lock and unlock
    std::atomic<bool> overlapped{false};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                std::lock_guard guard(lock);
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counted;
                // Now and then the holder yields, so that others find it taken and sleep.
                if (round % 1024 == 0)
                    std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(counted, static_cast<long long>(kThreads) * kRounds);
}

TEST(ShortLockTest, ATakenLockRefusesTryLockAndWakesItsSleepersWhenLeft)
{
    ShortLock lock;
    lock.lock();
    EXPECT_FALSE(lock.try_lock());

    constexpr int kSleepers = 3;
    std::atomic<int> through{0};
    std::vector<std::future<void>> sleepers;
    for (int sleeper = 0; sleeper < kSleepers; ++sleeper) {
        sleepers.push_back(std::async(std::launch::async, [&] {
            std::lock_guard guard(lock);
            ++through;
        }));
    }
    // Held: none of them gets through (each finds it taken and sleeps, or is about to).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(through.load(), 0);
    lock.unlock();
    for (std::future<void>& sleeper : sleepers)
        ASSERT_EQ(sleeper.wait_for(std::chrono::seconds(testing_support::TimeBound(60))), std::future_status::ready);
    EXPECT_EQ(through.load(), kSleepers);

    // Left by all of them: free again, and std::scoped_lock takes it beside another.
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
    ShortLock other;
    {
        std::scoped_lock both(lock, other);
        EXPECT_FALSE(lock.try_lock());
        EXPECT_FALSE(other.try_lock());
    }
    EXPECT_TRUE(other.try_lock());
    other.unlock();
}

}  // namespace
