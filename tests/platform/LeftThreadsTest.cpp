// A thread left with work nothing can stop (a script that never ends) runs in the host's
// idle class from the moment it is left, whether it was left before or after it began:
// it is not stopped, but takes a processor only when nothing else wants one.
#include "platform/LeftThreads.h"

#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>

namespace {

TEST(LeftThreads, ALeftThreadRunsOnInIdleTimeWhicheverComesFirst)
{
    for (const bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst ? "left before it began" : "left while it runs");
        platform::LeftThread left;
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> id{0};
        std::atomic<uint64_t> turns{0};
        if (leftFirst)
            left.Leave();
        std::thread spinning([&] {
            left.Started();
            id = platform::GetCurrentThreadId();
            while (!stop.load())
                turns.fetch_add(1);  // as `for(;;){}` does, with a way out for the test
        });
        while (id.load() == 0)
            std::this_thread::yield();
        if (!leftFirst) {
            EXPECT_NE(::sched_getscheduler(static_cast<pid_t>(id.load())), SCHED_IDLE) << "not left yet";
            while (turns.load() == 0)
                std::this_thread::yield();
            left.Leave();
        }
        EXPECT_TRUE(left.Left());
        EXPECT_EQ(::sched_getscheduler(static_cast<pid_t>(id.load())), SCHED_IDLE);
        stop = true;
        spinning.join();
    }
}

}  // namespace
