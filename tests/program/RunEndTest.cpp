// A headless run asked to end by SIGTERM, SIGINT or SIGHUP while its project waits: in a long
// WAIT with or without the page's messages, in a WHILE that waits a little each round
// or never, and in an HTTP request or an FTP connect to a server that never answers. Each ends at once with status 0 and its line, its databases closed whole, the
// list stopped where it waited; while it waits, every one of its threads keeps the signals
// blocked for the one that takes them. Before, a WAIT ran to its own end without a word of the
// signal, and a busy WHILE took no notice until a second signal killed the process with
// its databases open. A start-up that hangs before the run can take the signals is ended
// by them as by default.
#include "RunEndProject.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::ChildProcess;
using testing_support::ListenOnLoopback;
using testing_support::TempDir;
using testing_support::TimeBound;

using run_end::AwaitFor;
using run_end::Ended;
using run_end::ReadToEnd;

// How the threads of a process stand towards a signal, read from /proc: those that wait
// for it (in sigtimedwait, which lets the signals it waits for through while it waits) and
// the ids of the others that let it through.
struct SignalTakers {
    int waiting = 0;
    std::vector<std::string> others;
};

SignalTakers TakersOf(pid_t process, int signal)
{
    SignalTakers takers;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        bool blocked = true;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0)
                blocked = (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
        }
        if (blocked)
            continue;
        std::ifstream call(task.path() / "syscall");
        std::string number;
        call >> number;
        if (number == std::to_string(SYS_rt_sigtimedwait))
            ++takers.waiting;
        else
            takers.others.push_back(task.path().filename().string() + " in " + number);
    }
    EXPECT_FALSE(error) << error.message();
    return takers;
}

void EndsOnSignal(int signal, const std::string& name)
{
    for (const run_end::WaitingCase& waiting : run_end::WaitingCases()) {
        SCOPED_TRACE(waiting.name);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        ChildProcess program(run_end::ProgramLine(root, "headless"));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return run_end::Waiting(root, waiting) || Ended(program.Pid()); }))
            << "the run never reached its wait";
        ASSERT_TRUE(run_end::Waiting(root, waiting)) << "the project ended before it waited";
        // One thread takes the signal synchronously; no other runs a handler wherever it
        // happens to be, so none of them lets it through.
        const SignalTakers takers = TakersOf(program.Pid(), signal);
        EXPECT_EQ(takers.waiting, 1);
        EXPECT_EQ(takers.others, std::vector<std::string>{});
        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        // Far shorter than any of the waits.
        ASSERT_NO_FATAL_FAILURE(run_end::EndsCleanlyOn(program, root, name, TimeBound(20000)));
    }
}

TEST(RunEndTest, SigtermEndsAWaitingOrBusyRunCleanly)
{
    EndsOnSignal(SIGTERM, "SIGTERM");
}

TEST(RunEndTest, SigintEndsAWaitingOrBusyRunCleanly)
{
    EndsOnSignal(SIGINT, "SIGINT");
}

// A hang-up (the terminal the run was started from closed, the session dropped) ends it
// as SIGTERM does. Before, it killed the process at once, without its end or its line.
TEST(RunEndTest, SighupEndsAWaitingOrBusyRunCleanly)
{
    // Not ignored, whoever started this test (the program keeps an ignored one ignored).
    struct sigaction standard {};
    struct sigaction before {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGHUP, &standard, &before);
    EndsOnSignal(SIGHUP, "SIGHUP");
    ::sigaction(SIGHUP, &before, nullptr);
}

// A second signal while the run ends does not cut its end short: the end is given its
// time, and the run still ends with status 0 and its databases whole.
TEST(RunEndTest, ASecondSignalDoesNotCutTheEndShort)
{
    const run_end::WaitingCase waiting = run_end::WaitingCases().front();
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
    ChildProcess program(run_end::ProgramLine(root, "headless"));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return std::filesystem::exists(run_end::WaitingSign(root)); }));
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(program.Pid(), SIGINT), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadToEnd(program, TimeBound(20000), lines)) << testing::PrintToString(lines);
    EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
    // Either signal may be taken first (the system delivers pending signals in its own order).
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("qclient: the run ended on SIG", 0) == 0; }),
              lines.end())
        << testing::PrintToString(lines);
    EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
}

// The program's start-up held where it opens its window: the X server it is pointed at
// (on a loopback port) takes the connection and never answers, so the program waits for
// the server's first words before any run could take a signal. Either signal ends it at
// once, by the signal, as it ends any program that knows nothing of it. Before, the
// signal was held until a run that never came and the program hung on.
TEST(RunEndTest, ASignalEndsAStartUpThatHangsAsByDefault)
{
    // The program inherits an ignored signal as ignored: whoever started this test, the
    // program is to take both as by default.
    struct DefaultActions {
        struct sigaction terminate {};
        struct sigaction interrupt {};
        struct sigaction hangUp {};
        DefaultActions()
        {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigemptyset(&standard.sa_mask);
            ::sigaction(SIGTERM, &standard, &terminate);
            ::sigaction(SIGINT, &standard, &interrupt);
            ::sigaction(SIGHUP, &standard, &hangUp);
        }
        ~DefaultActions()
        {
            ::sigaction(SIGTERM, &terminate, nullptr);
            ::sigaction(SIGINT, &interrupt, nullptr);
            ::sigaction(SIGHUP, &hangUp, nullptr);
        }
    } defaults;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP");
        int listener = -1;
        int port = 0;
        const bool listening = ListenOnLoopback(1, listener, port);
        struct Closer {
            int& descriptor;
            ~Closer()
            {
                if (descriptor >= 0)
                    ::close(descriptor);
            }
        } closeListener{listener};
        ASSERT_TRUE(listening);
        // Display n is the port 6000 + n.
        ASSERT_GT(port, 6000);
        TempDir work;
        ChildProcess program({"env", "-u", "WAYLAND_DISPLAY", "DISPLAY=127.0.0.1:" + std::to_string(port - 6000),
                              "QT_QPA_PLATFORM=xcb", QCLIENT_EXECUTABLE_PATH, "--device-root",
                              (work.Path() / "device").string(), "--display", "window"});
        ASSERT_TRUE(program.Started());
        pollfd waiting{listener, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, TimeBound(60000)), 1) << "the program never connected to its display";
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        Closer closeConnection{connection};
        ASSERT_GE(connection, 0);
        // Its setup request: from here on it waits for the answer.
        pollfd request{connection, POLLIN, 0};
        ASSERT_EQ(::poll(&request, 1, TimeBound(60000)), 1) << "the program said nothing to its display";
        char bytes[64];
        ASSERT_GT(::read(connection, bytes, sizeof bytes), 0);
        ASSERT_FALSE(Ended(program.Pid()));

        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        ASSERT_TRUE(AwaitFor(TimeBound(20000), [&] { return Ended(program.Pid()); }))
            << "the start-up went on after the signal";
        const int status = program.WaitStatus();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    }
}

}  // namespace
