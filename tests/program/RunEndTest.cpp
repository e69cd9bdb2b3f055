// A headless run asked to end by SIGTERM or SIGINT while its project waits: in a long
// WAIT with or without the page's messages, in a WHILE that waits a little each round
// or never, and in an HTTP request or an FTP connect to a server that never answers. Each ends at once with status 0 and its line, its databases closed whole, the
// list stopped where it waited. Before, a WAIT ran to its own end without a word of the
// signal, and a busy WHILE took no notice until a second signal killed the process with
// its databases open.
#include "RunEndProject.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

using run_end::AwaitFor;
using run_end::Ended;
using run_end::ReadToEnd;

void EndsOnSignal(int signal, const std::string& name)
{
    for (const run_end::WaitingCase& waiting : run_end::WaitingCases()) {
        SCOPED_TRACE(waiting.name);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        // Standard error into the pipe the test reads.
        ChildProcess program({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", QCLIENT_EXECUTABLE_PATH, "--device-root",
                              root.string(), "--display", "headless", run_end::kProjectName});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return run_end::Waiting(root, waiting) || Ended(program.Pid()); }))
            << "the run never reached its wait";
        ASSERT_TRUE(run_end::Waiting(root, waiting)) << "the project ended before it waited";
        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        // Far shorter than any of the waits.
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadToEnd(program, TimeBound(20000), lines))
            << "the run went on after " << name << ": " << testing::PrintToString(lines);
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on " + name), lines.end())
            << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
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

// A second signal while the run ends does not cut its end short: the end is given its
// time, and the run still ends with status 0 and its databases whole.
TEST(RunEndTest, ASecondSignalDoesNotCutTheEndShort)
{
    const run_end::WaitingCase waiting = run_end::WaitingCases().front();
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
    ChildProcess program({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", QCLIENT_EXECUTABLE_PATH, "--device-root",
                          root.string(), "--display", "headless", run_end::kProjectName});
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

}  // namespace
