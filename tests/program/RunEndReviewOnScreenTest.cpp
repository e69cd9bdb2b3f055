// Every kind of command whose work lasts or waits (RunEndReview.h has the table), run in a
// window on the virtual X server and ended by the window manager's close request while it
// works, a dialog's wait among them: each ends within the bound with status 0, the data
// database whole with the row written before and nothing of the list after the command.
#include "ProgramOnScreen.h"
#include "RunEndReview.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using program_screen::Await;
using program_screen::RequestClose;
using program_screen::SharedX;
using program_screen::XConnection;
using run_end::Ended;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

// The rows of the table are run in shares, each share a case of its own (on a server of
// its own), so that CTest runs the shares side by side: row n belongs to share n % kShares.
constexpr int kShares = 4;

class RunEndReviewOnScreenTest : public testing::TestWithParam<int> {};

TEST_P(RunEndReviewOnScreenTest, TheCloseEndsEveryLastingCommandCleanly)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    auto peers = std::make_shared<testing_support::SilentPeers>();
    int row = 0;
    for (const run_end_review::LastingWork& work : run_end_review::LastingWorks(peers)) {
        if (row++ % kShares != GetParam())
            continue;
        SCOPED_TRACE(work.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        ASSERT_TRUE(run_end_review::MakeDevice(folder, root, work));
        ChildProcess program(run_end_review::ProgramLine(root, "window"));
        ASSERT_TRUE(program.Started());
        // The page's window: the first one the program shows (a dialog comes after it).
        xcb_window_t window = 0;
        ASSERT_TRUE(Await([&] { return (window = x.WindowOf(static_cast<uint32_t>(program.Pid()))) != 0; }))
            << "the window never came up";
        ASSERT_TRUE(run_end::AwaitFor(TimeBound(60000), [&] {
            return (std::filesystem::exists(run_end::WaitingSign(root)) && work.busy(root, program.Pid())) || Ended(program.Pid());
        })) << "the run never got busy";
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
        const auto asked = std::chrono::steady_clock::now();
        RequestClose(x, window);
        std::vector<std::string> lines;
        if (!run_end_review::EndsWithin(program, TimeBound(4000), lines)) {
            // The next rows still run: the table names every command that does not end.
            ADD_FAILURE() << "the run went on after the close: " << testing::PrintToString(lines);
            continue;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] %s: ended %lld ms after the close\n", work.name.c_str(), static_cast<long long>(took));
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
        EXPECT_TRUE(work.leftBehind(root));
    }
}

INSTANTIATE_TEST_SUITE_P(Share, RunEndReviewOnScreenTest, testing::Range(0, kShares));

}  // namespace
