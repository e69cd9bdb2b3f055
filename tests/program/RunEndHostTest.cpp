// The other ways the host ends or limits a headless run. A hang-up (SIGHUP: the terminal
// or the session went away) ends it as SIGTERM does, the open transaction's row kept;
// before, the process died at once without its end. A write past the host's file size
// limit fails its command and the list goes on; before, the first such write killed the
// process (SIGXFSZ). A standard error that is a full pipe nobody reads holds neither the
// page (a headless box of 200,000 characters) nor the run's end. And the run's grace
// spelled wrong is no grace of one millisecond: each spelling gives the grace it names or
// the default with a line.
#include "RunEndLongWork.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using run_end::Action;
using run_end::AwaitFor;
using run_end::Ended;
using run_end::Quoted;
using run_end::ReadToEnd;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

// The program inherits an ignored hang-up as ignored (nohup), and then keeps running on
// it: whoever started this test, the program is to get the default.
class DefaultHangUp {
public:
    DefaultHangUp()
    {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(SIGHUP, &standard, &m_before);
    }
    ~DefaultHangUp() { ::sigaction(SIGHUP, &m_before, nullptr); }
    DefaultHangUp(const DefaultHangUp&) = delete;
    DefaultHangUp& operator=(const DefaultHangUp&) = delete;

private:
    struct sigaction m_before {};
};

inline constexpr const char* kEndlessSelect =
    "With Recursive C(X) As (Select 1 Union All Select X + 1 From C) Select Count(*) From C";

// A plain transaction begun, a row written inside it (the command reports it written),
// then a statement without end.
std::vector<Action> HeldRowThenLongSelect()
{
    return {{211, {Quoted("")}}, run_end::Mark("held"), run_end::Sql(kEndlessSelect)};
}

bool Said(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(RunEndHostTest, AHangUpEndsTheRunAsSigtermDoesAndKeepsTheWrittenRow)
{
    const DefaultHangUp hangUp;
    const run_end::WaitingCase waiting{"211, a row, a long 59", HeldRowThenLongSelect(), nullptr};
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
    ChildProcess program(run_end::ProgramLine(root, "headless"));
    ASSERT_TRUE(program.Started());
    const auto busy = run_end::AfterAMoment();
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
        return (run_end::Waiting(root, waiting) && busy(root)) || Ended(program.Pid());
    }));
    ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
    ASSERT_EQ(::kill(program.Pid(), SIGHUP), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadToEnd(program, TimeBound(10000), lines)) << "the run went on: " << testing::PrintToString(lines);
    const int status = program.WaitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::PrintToString(lines);
    EXPECT_TRUE(Said(lines, "qclient: the run ended on SIGHUP")) << testing::PrintToString(lines);
    EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
    EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}, {u"held"}}));
}

// The copy of a file of 8 MiB under a file size limit of a few MiB: the copy fails, leaves
// no part of its target, and the list goes on to its next actions; SIGTERM then ends the
// run as usual.
TEST(RunEndHostTest, AWritePastTheFileSizeLimitFailsItsCommandAndTheListGoesOn)
{
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    const run_end::WaitingCase copying{
        "40 past the limit",
        {{40, {Quoted("\\big.bin"), Quoted("\\out\\big.bin"), "1"}},
         run_end::Mark("went on"),
         {445, {"\"\\copied.txt\"", "\"copied\"", "3", "0"}},
         {54, {"600000", "1"}}},
        nullptr};
    ASSERT_TRUE(run_end::MakeDevice(work, root, copying));
    std::filesystem::create_directories(root / "out");
    {
        std::ofstream big(root / "big.bin", std::ios::binary);
        const std::string block(1 << 20, 'q');
        for (int mebibyte = 0; mebibyte < 8; ++mebibyte)
            big << block;
        ASSERT_TRUE(big.flush());
    }
    // The limit in the shell that becomes the program: 4096 blocks of 512 or 1024 bytes.
    // SIGXFSZ at its default whoever started the test: an ignored one would be inherited.
    std::vector<std::string> line = run_end::ProgramLine(root, "headless");
    ASSERT_EQ(line[2], "exec \"$0\" \"$@\" 2>&1");
    line[2] = "ulimit -f 4096 && " + line[2];
    line.insert(line.begin(), {"env", "--default-signal=XFSZ"});
    ChildProcess program(line);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
        return std::filesystem::exists(root / "copied.txt") || Ended(program.Pid());
    }));
    ASSERT_FALSE(Ended(program.Pid())) << "the program ended at the limit";
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadToEnd(program, TimeBound(10000), lines)) << testing::PrintToString(lines);
    const int status = program.WaitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::PrintToString(lines);
    EXPECT_TRUE(Said(lines, "qclient: the run ended on SIGTERM")) << testing::PrintToString(lines);
    EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}, {u"went on"}}));
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty(root / "out", error)) << "a part of the copy was left in \\out";
}

// The program with its standard output thrown away and its standard error the write end
// of `pipe`; its id, or -1.
pid_t StartWithStandardError(const std::vector<std::string>& arguments, int pipe, bool outputToo = false)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputToo)
        posix_spawn_file_actions_adddup2(&actions, pipe, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Standard error a pipe that is full and that nobody reads (a stuck log, a parent that
// stopped reading): a headless box of 200,000 characters does not hold the page, which
// goes on to its next actions; SIGTERM then ends the run within its grace, with status 0
// and the row before kept. Before, the page waited in the box's write, and after SIGTERM
// the watchdog waited in its own write: the process lived until SIGKILL. Standard output the
// same pipe (a service manager's one log for both) holds the end no more: its start lines,
// once left in stdio's buffer, were written at the process's exit, which waited there until
// the watchdog ended the run with status 3.
TEST(RunEndHostTest, AFullStandardErrorHoldsNeitherThePageNorTheEnd)
{
    for (const bool outputToo : {false, true}) {
        SCOPED_TRACE(outputToo ? "standard output the same pipe" : "standard output /dev/null");
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        const run_end::WaitingCase boxed{"a long box, then a wait",
                                         {{5, {Quoted("Long"), Quoted(std::string(200000, 'a')), "0", "3", "1", "VAR(1)"}},
                                          {445, {"\"\\boxed.txt\"", "\"boxed\"", "3", "0"}},
                                          {54, {"600000", "1"}}},
                                         nullptr};
        ASSERT_TRUE(run_end::MakeDevice(work, root, boxed));
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        struct Closer {
            int* ends;
            ~Closer()
            {
                ::close(ends[0]);
                ::close(ends[1]);
            }
        } closer{ends};
        // Filled through the test's own end, non-blocking only while it fills.
        const int flags = ::fcntl(ends[1], F_GETFL);
        ASSERT_EQ(::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK), 0);
        const std::string block(4096, 'x');
        size_t filled = 0;
        for (ssize_t wrote; (wrote = ::write(ends[1], block.data(), block.size())) > 0;)
            filled += static_cast<size_t>(wrote);
        ASSERT_EQ(::fcntl(ends[1], F_SETFL, flags), 0);
        ASSERT_GT(filled, 0u);
        const pid_t program = StartWithStandardError(
            {QCLIENT_EXECUTABLE_PATH, "--device-root", root.string(), "--display", "headless", run_end::kProjectName},
            ends[1], outputToo);
        ASSERT_GT(program, 0);
        struct Reaper {
            pid_t pid;
            int status = -1;
            bool reaped = false;
            bool Ended()
            {
                if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid)
                    reaped = true;
                return reaped;
            }
            ~Reaper()
            {
                if (!reaped) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        } reaper{program};
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return std::filesystem::exists(root / "boxed.txt") || reaper.Ended(); }))
            << "the page was held by the box";
        ASSERT_FALSE(reaper.Ended()) << "the program ended before it was asked to, status " << reaper.status;
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(program, SIGTERM), 0);
        // The default grace, and far more for the end itself.
        ASSERT_TRUE(AwaitFor(5000 + TimeBound(20000), [&] { return reaper.Ended(); })) << "the run went on after SIGTERM";
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] standard error full: ended %lld ms after SIGTERM\n", static_cast<long long>(took));
        ASSERT_TRUE(WIFEXITED(reaper.status)) << "ended by signal " << WTERMSIG(reaper.status);
        // Not 3: the run ended by itself within its grace.
        EXPECT_EQ(WEXITSTATUS(reaper.status), 0);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
    }
}

// [Device] RunEndGrace as it may be spelled: a whole number of milliseconds from 1 to
// 3600000 is the grace; anything else gives the default with a line saying so. Each run is
// ended by SIGTERM while it waits: with status 0 whatever the spelling (a value taken by
// its first digit, as 1e9 once was, gave a grace of 1 ms and status 3).
TEST(RunEndHostTest, TheGraceIsReadWholeOrTheDefaultWithALine)
{
    struct Spelling {
        const char* value;
        bool told;
    };
    const Spelling spellings[] = {{"1e9", true},     {"-1", true},    {"text", true}, {"3600001", true},
                                  {"0", true},       {"250000", false}, {"5000", false}, {"3600000", false}};
    const run_end::WaitingCase waiting = run_end::WaitingCases().front();
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(spelling.value);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        {
            std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary | std::ios::app);
            settings << "[Device]\nRunEndGrace=" << spelling.value << "\n";
            ASSERT_TRUE(settings.flush());
        }
        ChildProcess program(run_end::ProgramLine(root, "headless"));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return run_end::Waiting(root, waiting) || Ended(program.Pid()); }));
        ASSERT_TRUE(run_end::Waiting(root, waiting)) << "the project ended before it waited";
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadToEnd(program, TimeBound(20000), lines)) << testing::PrintToString(lines);
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        const std::string told = std::string("qclient: [Device] RunEndGrace=") + spelling.value +
                                 " in the device settings is not a whole number from 1 to 3600000: ";
        const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(told, 0) == 0 && line.size() > told.size() &&
                   line.compare(line.size() - 8, 8, " is used") == 0;
        });
        EXPECT_EQ(said, spelling.told) << testing::PrintToString(lines);
        EXPECT_TRUE(Said(lines, "qclient: the run ended on SIGTERM")) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
    }
}

}  // namespace
