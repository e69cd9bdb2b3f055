// The further kinds of lasting work (RunEndFurtherWork.h has the table) and those of the
// earlier tables, each ended while it works by the two ends the host sends without asking:
// a hang-up of a headless run (SIGHUP) and the loss of a window run's display (its X server
// killed). Each ends within
// the bound with status 0 and its line, the data database whole with the row written
// before, nothing of the list after the command and nothing staged left behind.
#include "RunEndFurtherWork.h"
#include "RunEndLongWork.h"
#include "RunEndReview.h"

#include "support/SilentPeers.h"

#include "support/ChildProcess.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

namespace {

using run_end::AwaitFor;
using run_end::Ended;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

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

// How a row's run is started and ended: the program's line for the device, what ends it
// (given the program's process) and the line the program says.
struct Ending {
    std::string name;
    std::function<std::vector<std::string>(const std::filesystem::path& root)> line;
    std::function<bool(pid_t program)> end;
    std::string said;
};

// The rows of each table are run in shares, each share a case of its own, so that CTest
// runs the shares side by side: row n of those a case takes belongs to share n % kShares.
constexpr int kShares = 4;

// Runs each row of the share and ends it so (headless, the rows that last headless only).
void EndEveryRow(const std::vector<run_end_review::LastingWork>& works, const Ending& ending, bool headless,
                 int share)
{
    int row = 0;
    for (const run_end_review::LastingWork& work : works) {
        if (headless && !work.headless)
            continue;
        if (row++ % kShares != share)
            continue;
        SCOPED_TRACE(work.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        ASSERT_TRUE(run_end_review::MakeDevice(folder, root, work));
        ChildProcess program(ending.line(root));
        ASSERT_TRUE(program.Started());
        if (!AwaitFor(TimeBound(60000), [&] {
                return (std::filesystem::exists(run_end::WaitingSign(root)) && work.busy(root, program.Pid())) ||
                       Ended(program.Pid());
            })) {
            ADD_FAILURE() << "the run never got busy";
            continue;
        }
        if (Ended(program.Pid())) {
            std::vector<std::string> lines;
            run_end_review::EndsWithin(program, TimeBound(4000), lines);
            ADD_FAILURE() << "the project ended before it was asked to: " << testing::PrintToString(lines);
            continue;
        }
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(ending.end(program.Pid()));
        // Far shorter than any of the works, and than the program's own bound.
        std::vector<std::string> lines;
        if (!run_end_review::EndsWithin(program, TimeBound(4000), lines)) {
            // The next rows still run: the table names every command that does not end.
            ADD_FAILURE() << "the run went on after " << ending.name << ": " << testing::PrintToString(lines);
            continue;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] %s: ended %lld ms after %s\n", work.name.c_str(), static_cast<long long>(took),
                    ending.name.c_str());
        std::fflush(stdout);
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), ending.said), lines.end()) << testing::PrintToString(lines);
        EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
        EXPECT_TRUE(work.leftBehind(root));
        EXPECT_TRUE(run_end_review::NothingStaged(root));
    }
}

// A row of the first tables of long work (RunEndLongWork.h) as a row of these.
run_end_review::LastingWork AsLastingWork(const run_end::LongWork& work)
{
    return {work.name,
            [work](const std::filesystem::path& root, run_end_review::Setup& setup) {
                run_end::Setup inner;
                if (!work.prepare(root, inner))
                    return false;
                setup.settings = inner.settings;
                setup.projectSql = inner.projectSql;
                setup.dataSql = inner.dataSql;
                setup.actions = inner.actions;
                return true;
            },
            true, [work](const std::filesystem::path& root, pid_t) { return work.busy(root); }, work.leftBehind};
}

// Every kind of the earlier tables: the long work of RunEndLongWork.h (its sounds and
// speech left out: they need the program's own speech library and sound settings, which
// its own line gives) and the lasting commands of RunEndReview.h, whose peers the caller
// keeps as long as the rows.
std::vector<run_end_review::LastingWork> EarlierWorks(std::shared_ptr<testing_support::SilentPeers> peers)
{
    std::vector<run_end_review::LastingWork> works;
    for (const run_end::LongWork& work : run_end::LongWorks()) {
        const std::string name = work.name;
        if (name.rfind("86 ", 0) != 0 && name.rfind("93 ", 0) != 0)
            works.push_back(AsLastingWork(work));
    }
    for (const run_end::LongWork& work : run_end::PictureWorks())
        works.push_back(AsLastingWork(work));
    for (run_end_review::LastingWork& work : run_end_review::LastingWorks(peers))
        works.push_back(std::move(work));
    return works;
}

const Ending& HangUp()
{
    static const Ending ending{
        "SIGHUP", [](const std::filesystem::path& root) { return run_end_review::ProgramLine(root, "headless"); },
        [](pid_t program) { return ::kill(program, SIGHUP) == 0; }, "qclient: the run ended on SIGHUP"};
    return ending;
}

class RunEndFurtherWorkTest : public testing::TestWithParam<int> {};

TEST_P(RunEndFurtherWorkTest, AHangUpEndsEveryFurtherKindCleanly)
{
    const DefaultHangUp hangUp;
    EndEveryRow(run_end_further::FurtherWorks(), HangUp(), true, GetParam());
}

TEST_P(RunEndFurtherWorkTest, AHangUpEndsEveryKindOfTheEarlierTablesCleanly)
{
    const DefaultHangUp hangUp;
    const auto peers = std::make_shared<testing_support::SilentPeers>();
    EndEveryRow(EarlierWorks(peers), HangUp(), true, GetParam());
}

// An X server of the row's own, killed to end the row's run.
class OwnDisplay {
public:
    OwnDisplay() : m_server({"sh", "-c", "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 640x480x24 2>/dev/null"})
    {
        if (m_server.Started())
            m_number = m_server.ReadLine(TimeBound(30000));
    }
    const std::string& Number() const { return m_number; }
    bool Kill()
    {
        if (::kill(m_server.Pid(), SIGKILL) != 0)
            return false;
        m_server.Wait();
        return true;
    }

private:
    ChildProcess m_server;
    std::string m_number;
};

// Each run in a window on an X server of its own, killed to end it.
Ending DisplaysLoss()
{
    auto display = std::make_shared<std::unique_ptr<OwnDisplay>>();
    return {"the display's loss",
            [display](const std::filesystem::path& root) {
                *display = std::make_unique<OwnDisplay>();
                std::vector<std::string> line = run_end_review::ProgramLine(root, "window");
                // "env" and the row's variables, then these.
                line.insert(line.begin() + 1, {"DISPLAY=:" + (*display)->Number(), "QT_QPA_PLATFORM=xcb"});
                return line;
            },
            [display](pid_t) { return (*display)->Kill(); }, "qclient: the run ended on the loss of its display"};
}

TEST_P(RunEndFurtherWorkTest, TheDisplaysLossEndsEveryFurtherKindCleanly)
{
    EndEveryRow(run_end_further::FurtherWorks(), DisplaysLoss(), false, GetParam());
}

// The dialogs among them, which wait for a person in a window.
TEST_P(RunEndFurtherWorkTest, TheDisplaysLossEndsEveryKindOfTheEarlierTablesCleanly)
{
    const auto peers = std::make_shared<testing_support::SilentPeers>();
    EndEveryRow(EarlierWorks(peers), DisplaysLoss(), false, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Share, RunEndFurtherWorkTest, testing::Range(0, kShares));

}  // namespace
