// SIGTERM and SIGINT while a host close handler is set reach the handler instead of ending
// the process, also when they came while the calling thread held them back; once the
// handler is removed they act as before it was set. The signals go to the whole process,
// so each case runs in a process of its own (a death test that starts this program anew).
#include "platform/Threads.h"
#include "platform/ui/Display.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

// Exit statuses of the child that say where it went wrong.
constexpr int kNotCaught = 10;
constexpr int kNeverHeard = 11;
constexpr int kHeardWrongly = 12;
constexpr int kOutlivedTheSignal = 13;

// Serves the host's close requests on this (the main) thread until the handler has run.
bool AwaitHandler(const std::optional<ui::HostCloseRequest>& heard)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::TimeBound(20000));
    while (!heard && std::chrono::steady_clock::now() < until) {
        ui::detail::ServeHostCloseRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return heard.has_value();
}

// Sets a handler, sends the signal (held back on this thread first when asked), awaits the
// handler, removes it and sends the signal again: the child dies by that second one, after
// it said that the handler heard the first.
[[noreturn]] void CatchThenLetThrough(int signal, bool heldBefore)
{
    std::optional<ui::HostCloseRequest> heard;
    if (heldBefore) {
        ui::BlockTerminationSignals();
        ::kill(::getpid(), signal);
    }
    if (!ui::SetHostCloseHandler([&heard](ui::HostCloseRequest request) { heard = request; }))
        std::_Exit(kNotCaught);
    if (!heldBefore)
        ::kill(::getpid(), signal);
    if (!AwaitHandler(heard))
        std::_Exit(kNeverHeard);
    const ui::HostCloseRequest expected =
        signal == SIGINT ? ui::HostCloseRequest::InterruptSignal : ui::HostCloseRequest::TerminateSignal;
    if (*heard != expected || !platform::RunEndRequested())
        std::_Exit(kHeardWrongly);
    ui::SetHostCloseHandler(nullptr);
    std::fputs("the handler heard it\n", stderr);
    ::kill(::getpid(), signal);
    // The signal is let through on this thread: it ends the process before kill returns,
    // or at the latest within the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(testing_support::TimeBound(20000)));
    std::_Exit(kOutlivedTheSignal);
}

TEST(HostCloseSignalTest, ReachesTheHandlerWhileSetAndActsAsBeforeOnceRemoved)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGTERM, SIGINT}) {
        for (bool heldBefore : {false, true}) {
            SCOPED_TRACE(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") +
                         (heldBefore ? ", held back before the handler was set" : ""));
            EXPECT_EXIT(CatchThenLetThrough(signal, heldBefore), testing::KilledBySignal(signal), "the handler heard it");
        }
    }
}

}  // namespace
