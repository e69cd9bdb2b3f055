// Every kind of command whose work lasts or waits, run headless in the real program and
// ended by SIGTERM while it works (RunEndReview.h has the table), its long work over files
// by SIGHUP as well: each ends within the bound with status 0 and its line, the data
// database whole with the row written before, nothing of the list after the command and
// no part of a file left behind.
#include "RunEndReview.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>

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

// The rows of the table are run in shares, each share a case of its own, so that CTest runs
// the shares side by side: row n of those a case takes belongs to share n % kShares.
constexpr int kShares = 4;

// Ends each headless row of the share that `wanted` takes by the signal while its command
// works.
void EndsRowsOn(int signal, const std::string& name, const std::function<bool(const std::string&)>& wanted,
                int share)
{
    auto peers = std::make_shared<testing_support::SilentPeers>();
    int row = 0;
    for (const run_end_review::LastingWork& work : run_end_review::LastingWorks(peers)) {
        if (!work.headless || !wanted(work.name))
            continue;
        if (row++ % kShares != share)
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
        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        // Far shorter than any of the works, and than the program's own bound.
        std::vector<std::string> lines;
        if (!run_end_review::EndsWithin(program, TimeBound(4000), lines)) {
            // The next rows still run: the table names every command that does not end.
            ADD_FAILURE() << "the run went on after " << name << ": " << testing::PrintToString(lines);
            continue;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] %s: ended %lld ms after %s\n", work.name.c_str(), static_cast<long long>(took),
                    name.c_str());
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on " + name), lines.end())
            << testing::PrintToString(lines);
        EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
        EXPECT_TRUE(work.leftBehind(root));
        EXPECT_TRUE(NoPartLeft(root));
    }
}

class RunEndReviewTest : public testing::TestWithParam<int> {};

TEST_P(RunEndReviewTest, SigtermEndsEveryLastingCommandCleanly)
{
    EndsRowsOn(SIGTERM, "SIGTERM", [](const std::string&) { return true; }, GetParam());
}

// The program is to get the default hang-up, whoever started this test (an ignored one is
// inherited as ignored, and the program then keeps running on it).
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

// A hang-up ends the long work over files (the ciphers, the synchronisation link's coder)
// and a download whose body never ends as SIGTERM does.
TEST_P(RunEndReviewTest, SighupEndsTheLongWorkOverFilesCleanly)
{
    const DefaultHangUp hangUp;
    EndsRowsOn(SIGHUP, "SIGHUP", [](const std::string& row) {
        for (const char* code :
             {"306 ", "307 ", "220 ", "221 ", "3 synchronising with a sparse", "279 from a web server whose body"})
            if (row.rfind(code, 0) == 0)
                return true;
        return false;
    }, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Share, RunEndReviewTest, testing::Range(0, kShares));

}  // namespace
