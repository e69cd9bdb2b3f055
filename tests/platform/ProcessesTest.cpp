// Processes: the list holds this test program under its own name, names compare like
// the device's, and started programs can be waited for and ended.
#include "platform/Processes.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "support/DeviceFolder.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <algorithm>

namespace {

TEST(Processes, ListHoldsThisProgram)
{
    const uint32_t self = platform::GetCurrentProcessId();
    bool found = false;
    for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
        if (entry.id == self) {
            found = true;
            EXPECT_TRUE(platform::ProcessNameMatches(entry.exeName, u"TEST_PLATFORM.EXE")) << entry.exeName;
        }
    }
    EXPECT_TRUE(found);
}

TEST(Processes, NamesCompareWithoutCaseAndExeSuffix)
{
    struct Case {
        const char16_t* exe;
        const char16_t* device;
        bool match;
    } cases[] = {
        {u"qclient", u"qclient.exe", true}, {u"QClient", u"QCLIENT.EXE", true}, {u"qclient.exe", u"qclient", true},
        {u"qclient2", u"qclient.exe", false}, {u"qclient", u"qclient.ex", false}, {u"", u".exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ProcessNameMatches(c.exe, c.device), c.match) << CString(c.exe) << " " << CString(c.device);
}

TEST(Processes, StartedProgramsEndAndAreWaitedFor)
{
    platform::Process exits;
    ASSERT_TRUE(exits.Start(u"sh.exe", {u"-c", u"exit 3"}));
    EXPECT_EQ(exits.Wait(10000), platform::kWaitObject0);
    EXPECT_EQ(exits.ExitCode(), 3u);

    // The arguments reach the program as they are, with no shell in between.
    platform::Process literal;
    ASSERT_TRUE(literal.Start(u"test", {u"a;b", u"=", u"a;b"}));
    EXPECT_EQ(literal.Wait(10000), platform::kWaitObject0);
    EXPECT_EQ(literal.ExitCode(), 0u);

    platform::Process sleeper;
    ASSERT_TRUE(sleeper.Start(u"sleep", {u"30"}));
    EXPECT_EQ(sleeper.Wait(0), platform::kWaitTimeout);
    const std::vector<uint32_t> sleepers = platform::FindOtherProcesses(u"SLEEP.EXE");
    EXPECT_NE(std::find(sleepers.begin(), sleepers.end(), sleeper.Id()), sleepers.end());
    const std::vector<uint32_t> others = platform::FindOtherProcesses(u"test_platform.exe");
    EXPECT_EQ(std::find(others.begin(), others.end(), platform::GetCurrentProcessId()), others.end());
    EXPECT_TRUE(platform::TerminateProcess(sleeper.Id()));
    EXPECT_FALSE(platform::TerminateProcess(0));
    EXPECT_EQ(sleeper.Wait(10000), platform::kWaitObject0);
    EXPECT_NE(sleeper.ExitCode(), 0u);

    platform::Process missing;
    EXPECT_FALSE(missing.Start(u"\\Windows\\none.exe", {}));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(missing.Start(u"no-such-program-anywhere", {}));
}

// Ending a process with an exit code: its parent reads the code; a process that has
// ended already (its status not collected) cannot be ended again, and one that is gone
// cannot be opened.
TEST(Processes, TerminatingGivesTheExitCodeAndTellsOpeningFromTerminating)
{
    struct Case {
        const char16_t* program;
        std::vector<CString> arguments;
        uint32_t exitCode;
        uint32_t expected;
    };
    const Case cases[] = {
        {u"sleep", {u"30"}, 7, 7},
        {u"sleep", {u"30"}, 0, 0},
        {u"sleep", {u"30"}, 300, 300 & 0xFF},
        // A process busy in its own code, outside any system call.
        {u"sh.exe", {u"-c", u"while :; do :; done"}, 42, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.program).ToUtf8() + " " + std::to_string(c.exitCode));
        platform::Process program;
        ASSERT_TRUE(program.Start(c.program, c.arguments));
        EXPECT_TRUE(platform::OpenProcessToTerminate(program.Id()));
        EXPECT_TRUE(platform::TerminateProcess(program.Id(), c.exitCode));
        ASSERT_EQ(program.Wait(10000), platform::kWaitObject0);
        EXPECT_EQ(program.ExitCode(), c.expected);
    }

    platform::Process ended;
    ASSERT_TRUE(ended.Start(u"sh.exe", {u"-c", u"exit 3"}));
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, ended.Id(), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(platform::OpenProcessToTerminate(ended.Id()));
    EXPECT_FALSE(platform::TerminateProcess(ended.Id(), 9));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    ASSERT_EQ(ended.Wait(10000), platform::kWaitObject0);
    EXPECT_EQ(ended.ExitCode(), 3u) << "its own code";

    // The collected process's id is not asked again: another program may have it by now.
    // No process has an id above the largest the host gives (2^22).
    const uint32_t gone = 1u << 22;
    EXPECT_FALSE(platform::OpenProcessToTerminate(gone));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
    EXPECT_FALSE(platform::TerminateProcess(gone, 1));
    EXPECT_FALSE(platform::OpenProcessToTerminate(0));
}

// The signals the host's /proc says a process blocks.
uint64_t BlockedSignals(uint32_t id)
{
    std::ifstream status("/proc/" + std::to_string(id) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    ADD_FAILURE() << "no SigBlk for process " << id;
    return 0;
}

bool Holds(uint64_t signals, int signal)
{
    return (signals >> (signal - 1)) & 1u;
}

// The program keeps SIGTERM, SIGINT and SIGHUP blocked on all its threads while one of its
// own takes them: a program it starts lets them through (and keeps any other blocked signal
// blocked, as it inherits the rest of the mask), so each ends it as it would from a shell.
TEST(Processes, AStartedProgramHearsTheSignalsTheStarterBlocks)
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaddset(&held, signal);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &held, &before), 0);
    // An ignored signal stays ignored across exec: the started program is to take both
    // as by default, whatever this test was started with.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    struct sigaction previousTerminate {};
    struct sigaction previousInterrupt {};
    struct sigaction previousHangUp {};
    ASSERT_EQ(::sigaction(SIGTERM, &standard, &previousTerminate), 0);
    ASSERT_EQ(::sigaction(SIGINT, &standard, &previousInterrupt), 0);
    ASSERT_EQ(::sigaction(SIGHUP, &standard, &previousHangUp), 0);
    struct Restore {
        const sigset_t& mask;
        const struct sigaction& terminate;
        const struct sigaction& interrupt;
        const struct sigaction& hangUp;
        ~Restore()
        {
            ::sigaction(SIGTERM, &terminate, nullptr);
            ::sigaction(SIGINT, &interrupt, nullptr);
            ::sigaction(SIGHUP, &hangUp, nullptr);
            ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        }
    } restore{before, previousTerminate, previousInterrupt, previousHangUp};

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        platform::Process sleeper;
        ASSERT_TRUE(sleeper.Start(u"sleep", {u"30"}));
        const uint64_t blocked = BlockedSignals(sleeper.Id());
        EXPECT_FALSE(Holds(blocked, SIGTERM));
        EXPECT_FALSE(Holds(blocked, SIGINT));
        EXPECT_FALSE(Holds(blocked, SIGHUP));
        EXPECT_TRUE(Holds(blocked, SIGUSR1));
        ASSERT_EQ(::kill(static_cast<pid_t>(sleeper.Id()), signal), 0);
        if (sleeper.Wait(static_cast<uint32_t>(testing_support::TimeBound(10000))) != platform::kWaitObject0) {
            platform::TerminateProcess(sleeper.Id());
            FAIL() << "the program went on after the signal";
        }
        EXPECT_EQ(sleeper.ExitCode(), 128u + static_cast<uint32_t>(signal));
    }
}

// The program ignores SIGPIPE (a write to a pipe nobody reads fails its command) and
// SIGXFSZ (a write past the file size limit fails its command); a program it starts takes
// each as by default: a shell that gets it ends by it, as it would from a shell of the
// user's (a shell cannot take back a signal ignored when it started). Before, the ignored
// signal was inherited across exec.
TEST(Processes, AStartedProgramTakesTheIgnoredSignalsAsByDefault)
{
    struct Row {
        int signal;
        void (*ignore)();
        const char16_t* send;
    };
    for (const Row& row : {Row{SIGPIPE, platform::IgnoreBrokenPipes, u"kill -PIPE $$; exit 0"},
                           Row{SIGXFSZ, platform::IgnoreFileSizeLimit, u"kill -XFSZ $$; exit 0"}}) {
        SCOPED_TRACE(row.signal);
        struct sigaction previous {};
        ASSERT_EQ(::sigaction(row.signal, nullptr, &previous), 0);
        row.ignore();
        struct sigaction now {};
        ASSERT_EQ(::sigaction(row.signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        platform::Process writer;
        const bool started = writer.Start(u"sh", {u"-c", row.send});
        ::sigaction(row.signal, &previous, nullptr);
        ASSERT_TRUE(started);
        if (writer.Wait(static_cast<uint32_t>(testing_support::TimeBound(20000))) != platform::kWaitObject0) {
            platform::TerminateProcess(writer.Id());
            FAIL() << "the program did not end";
        }
        EXPECT_EQ(writer.ExitCode(), 128u + static_cast<uint32_t>(row.signal)) << "the started program ignored it";
    }
}

TEST(Processes, DeviceProgramsStartFromTheDeviceRoot)
{
    DeviceFolder temp;
    const auto script = temp.WriteFile("Windows/ROzedor", "#!/bin/sh\nexit $1\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::Process program;
    ASSERT_TRUE(program.Start(u"\\windows\\rozedor.exe", {u"5"}));
    EXPECT_EQ(program.Wait(10000), platform::kWaitObject0);
    EXPECT_EQ(program.ExitCode(), 5u);
}

// A bare program name is a host program: a file of that name (in any case) that a writer
// of the device put at the root, in the working folder or in a folder of the PATH below
// the device root is never started in its place, whatever the PATH and the current folder.
TEST(Processes, ABareNameNeverStartsAFileOfTheDevice)
{
    DeviceFolder temp;
    for (const char* name : {"true", "TRUE", "True.exe", "Bin/true"}) {
        const auto planted = temp.WriteFile(name, "#!/bin/sh\nexit 7\n");
        std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
    }
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    // The device's folders first, then the current folder (an empty entry and "."), which
    // is the device root, and only then the host's own.
    const std::string planted = (temp.Path() / "Bin").string() + ":" + temp.Path().string() + "::.:" + savedPath;
    ASSERT_EQ(::setenv("PATH", planted.c_str(), 1), 0);
    std::filesystem::current_path(temp.Path());
    const std::string found = platform::FindHostProgram("true");
    for (const char16_t* name : {u"true", u"true.exe"}) {
        platform::Process program;
        ASSERT_TRUE(program.Start(name, {})) << CString(name).ToUtf8();
        EXPECT_EQ(program.Wait(60000), platform::kWaitObject0);
        EXPECT_EQ(program.ExitCode(), 0u) << CString(name).ToUtf8();
    }
    // The host's names keep their case: no host program is called "TRUE", and the
    // device's is not taken for it.
    platform::Process upper;
    EXPECT_FALSE(upper.Start(u"TRUE", {}));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    platform::Process host;
    ASSERT_TRUE(host.StartHost({"true"}));
    EXPECT_EQ(host.Wait(60000), platform::kWaitObject0);
    EXPECT_EQ(host.ExitCode(), 0u);
    platform::Process missing;
    EXPECT_FALSE(missing.Start(u"no-such-program-anywhere", {}));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    // Only the device's own copy remains: nothing of the host's is found.
    ASSERT_EQ(::setenv("PATH", (temp.Path() / "Bin").string().c_str(), 1), 0);
    EXPECT_EQ(platform::FindHostProgram("true"), "");
    EXPECT_FALSE(missing.Start(u"true", {}));
    std::filesystem::current_path(savedFolder);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::filesystem::path(found).is_absolute()) << found;
    EXPECT_EQ(std::filesystem::path(found).lexically_relative(temp.Path()).string().rfind("..", 0), 0u) << found;
    // A device path still finds the device's program.
    platform::Process device;
    ASSERT_TRUE(device.Start(u"\\Bin\\TRUE.exe", {}));
    EXPECT_EQ(device.Wait(60000), platform::kWaitObject0);
    EXPECT_EQ(device.ExitCode(), 7u);
}

}  // namespace
