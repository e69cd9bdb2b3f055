// Every kind of command whose work lasts or waits, run headless in the real program and
// ended by SIGTERM while it works (RunEndReview.h has the table): each ends within the
// bound with status 0 and its line, the data database whole with the row written before,
// nothing of the list after the command and no part of a file left behind.
#include "RunEndReview.h"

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

namespace {

using run_end::AwaitFor;
using run_end::Ended;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

// Files a command writes while it works and must not leave when it is ended.
testing::AssertionResult NoPartLeft(const std::filesystem::path& root)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".TMP" || extension == ".part")
            return testing::AssertionFailure() << entry.path() << " was left behind";
    }
    return testing::AssertionSuccess();
}

TEST(RunEndReviewTest, SigtermEndsEveryLastingCommandCleanly)
{
    auto peers = std::make_shared<testing_support::SilentPeers>();
    for (const run_end_review::LastingWork& work : run_end_review::LastingWorks(peers)) {
        if (!work.headless)
            continue;
        SCOPED_TRACE(work.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        ASSERT_TRUE(run_end_review::MakeDevice(folder, root, work));
        ChildProcess program(run_end_review::ProgramLine(root, "headless"));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            return (std::filesystem::exists(run_end::WaitingSign(root)) && work.busy(root, program.Pid())) || Ended(program.Pid());
        })) << "the run never got busy";
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        // Far shorter than any of the works, and than the program's own bound.
        std::vector<std::string> lines;
        if (!run_end_review::EndsWithin(program, TimeBound(4000), lines)) {
            // The next rows still run: the table names every command that does not end.
            ADD_FAILURE() << "the run went on after SIGTERM: " << testing::PrintToString(lines);
            continue;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] %s: ended %lld ms after SIGTERM\n", work.name.c_str(), static_cast<long long>(took));
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on SIGTERM"), lines.end())
            << testing::PrintToString(lines);
        EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
        EXPECT_TRUE(work.leftBehind(root));
        EXPECT_TRUE(NoPartLeft(root));
    }
}

}  // namespace
