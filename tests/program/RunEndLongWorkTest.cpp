// A headless run asked to end by SIGTERM or SIGINT while its project is busy with long
// work rather than a wait: a recursive select without end, a trigger that inserts without
// end, the copy of a file of gigabytes, the import of a large text, a write to a serial
// line nobody reads, a script that loops for ever (in the list or in an asynchronous set,
// whose thread the end joins), speech and a sound played to an output
// that never takes its samples, an upload to a server that never reads it, and a named
// pipe given as the file to import. Each ends within the bound with status 0 and its line,
// the data database whole with the rows written before, nothing of the list after the long
// command, and no part of a copy left behind. Before, each ran to its own end (minutes, or
// never) whatever the signal said.
#include "RunEndLongWork.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>

namespace {

using run_end::AwaitFor;
using run_end::Ended;
using run_end::LongWork;
using run_end::ReadToEnd;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

void EndsOnSignal(int signal, const std::string& name)
{
    for (const LongWork& work : run_end::LongWorks()) {
        SCOPED_TRACE(work.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(folder, root, work));
        ChildProcess program(run_end::LongWorkProgramLine(root, "headless"));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            return (std::filesystem::exists(run_end::WaitingSign(root)) && work.busy(root)) || Ended(program.Pid());
        })) << "the run never got busy";
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        // Far shorter than any of the works, far longer than the end needs.
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadToEnd(program, TimeBound(10000), lines))
            << "the run went on after " << name << ": " << testing::PrintToString(lines);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] %s, %s: ended %lld ms after the signal\n", work.name, name.c_str(),
                    static_cast<long long>(took));
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on " + name), lines.end())
            << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
        EXPECT_TRUE(work.leftBehind(root));
    }
}

TEST(RunEndLongWorkTest, SigtermEndsLongWorkCleanly)
{
    EndsOnSignal(SIGTERM, "SIGTERM");
}

TEST(RunEndLongWorkTest, SigintEndsLongWorkCleanly)
{
    EndsOnSignal(SIGINT, "SIGINT");
}

}  // namespace
