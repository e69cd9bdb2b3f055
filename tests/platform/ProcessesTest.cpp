// Processes: the list holds this test program under its own name, names compare like
// the device's, and started programs can be waited for and ended.
#include "platform/Processes.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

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

}  // namespace
