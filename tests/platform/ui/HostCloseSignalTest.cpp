// SIGTERM and SIGINT while a host close handler is set reach the handler instead of ending
// the process, also when they came while the calling thread held them back; once the
// handler is removed they act as before it was set. In a process that blocked them for good
// (as the program does first thing) a signal while no handler is set ends the process as
// by default: before any handler, and once one is removed. The signals go to the whole
// process, so each case runs in a process of its own (a death test that starts this
// program anew).
#include "platform/Threads.h"
#include "platform/ui/Display.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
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

// Where the signals are taken: by the reader a handler brings along, or by the one the
// process has from the start (BlockTerminationSignals).
enum class Reader { OfTheHandler, OfTheProcess };

// Sets a handler, sends the signal (held back on this thread first when asked), awaits the
// handler, removes it and sends the signal again: the child dies by that second one, after
// it said that the handler heard the first. With the process's reader the second comes
// within the grace of the first, which the process outlives: it ends the process once the
// grace is over.
[[noreturn]] void CatchThenLetThrough(int signal, Reader reader, bool heldBefore)
{
    std::optional<ui::HostCloseRequest> heard;
    if (reader == Reader::OfTheProcess)
        ui::BlockTerminationSignals();
    if (heldBefore) {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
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
    // The signal is let through: it ends the process before kill returns, or at the
    // latest within the bound (beyond the grace).
    std::this_thread::sleep_for(std::chrono::milliseconds(testing_support::TimeBound(30000)));
    std::_Exit(kOutlivedTheSignal);
}

// Blocks the signals for good, sets and removes a handler first when asked, and sends the
// signal with no handler set: it ends the process as by default.
[[noreturn]] void SignalWithoutHandler(int signal, bool handlerBefore)
{
    ui::BlockTerminationSignals();
    if (handlerBefore) {
        if (!ui::SetHostCloseHandler([](ui::HostCloseRequest) {}))
            std::_Exit(kNotCaught);
        ui::SetHostCloseHandler(nullptr);
    }
    std::fputs("no handler is set\n", stderr);
    ::kill(::getpid(), signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(testing_support::TimeBound(20000)));
    std::_Exit(kOutlivedTheSignal);
}

const char* Name(int signal)
{
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

TEST(HostCloseSignalTest, ReachesTheHandlerWhileSetAndActsAsBeforeOnceRemoved)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        Reader reader;
        bool heldBefore;
    };
    const Case cases[] = {
        {"the handler's reader", Reader::OfTheHandler, false},
        {"the handler's reader, held back before the handler was set", Reader::OfTheHandler, true},
        {"the process's reader", Reader::OfTheProcess, false},
    };
    for (int signal : {SIGTERM, SIGINT}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(Name(signal)) + ", " + row.name);
            EXPECT_EXIT(CatchThenLetThrough(signal, row.reader, row.heldBefore), testing::KilledBySignal(signal),
                        "the handler heard it");
        }
    }
}

TEST(HostCloseSignalTest, WithoutAHandlerEndsTheProcessThatBlocksThemForGood)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGTERM, SIGINT}) {
        for (bool handlerBefore : {false, true}) {
            SCOPED_TRACE(std::string(Name(signal)) + (handlerBefore ? ", a handler set and removed before" : ""));
            EXPECT_EXIT(SignalWithoutHandler(signal, handlerBefore), testing::KilledBySignal(signal),
                        "no handler is set");
        }
    }
}

}  // namespace
