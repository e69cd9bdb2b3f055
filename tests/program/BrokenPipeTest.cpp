// Writes to a reader that has gone, in a program started with SIGPIPE at its default
// action (as a shell or a service manager starts it; the test process itself ignores the
// signal, and an ignored signal would pass to the program as ignored, hiding the fault):
// a socket whose peer reset the connection and a sound output that writes to a program
// that ended. Each fails its command with its error and the list goes on; the run still
// ends on SIGTERM with status 0. A SIGPIPE at its default action would have ended the
// program with status 141 in the middle of its list.
#include "RunEndProject.h"

#include "support/ChildProcess.h"
#include "support/LoopbackListener.h"
#include "support/SoundCapture.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using run_end::Action;
using run_end::AwaitFor;
using run_end::Ended;
using run_end::Quoted;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

// The program's line with SIGPIPE given its default action.
std::vector<std::string> WithDefaultSigpipe(std::vector<std::string> line)
{
    line.insert(line.begin(), {"env", "--default-signal=PIPE"});
    return line;
}

// Whether the process that `line` starts ignores SIGPIPE, from its own /proc status.
bool StartsIgnoringSigpipe(std::vector<std::string> line, bool& ignored)
{
    line.insert(line.end(), {"grep", "^SigIgn:", "/proc/self/status"});
    ChildProcess probe(line);
    std::istringstream text(probe.ReadLine(TimeBound(30000)));
    probe.Wait();
    std::string label;
    uint64_t mask = 0;
    if (!(text >> label >> std::hex >> mask))
        return false;
    ignored = (mask >> (SIGPIPE - 1) & 1) != 0;
    return true;
}

// The launch is what makes the row prove anything: without it the program would start
// with SIGPIPE ignored already.
TEST(BrokenPipeTest, TheLauncherGivesTheProgramSigpipeAtItsDefault)
{
    bool inherited = false;
    bool launched = true;
    ASSERT_TRUE(StartsIgnoringSigpipe({}, inherited));
    ASSERT_TRUE(StartsIgnoringSigpipe(WithDefaultSigpipe({}), launched));
    EXPECT_TRUE(inherited) << "the test process was expected to ignore SIGPIPE";
    EXPECT_FALSE(launched);
}

// A peer that takes one connection, reads what comes first and then resets it.
class ResettingPeer {
public:
    ResettingPeer()
    {
        if (!testing_support::ListenOnLoopback(1, m_listener, m_port))
            return;
        m_thread = std::thread([this] {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, TimeBound(60000)) <= 0)
                return;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            pollfd said{connection, POLLIN, 0};
            char bytes[256];
            if (::poll(&said, 1, TimeBound(60000)) > 0)
                (void)::read(connection, bytes, sizeof bytes);
            const linger reset{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(connection);
        });
    }
    ~ResettingPeer()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    ResettingPeer(const ResettingPeer&) = delete;
    ResettingPeer& operator=(const ResettingPeer&) = delete;

    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The error code of the command before, as a row of MARKS.
Action MarkErrorCode()
{
    return {22, {"3.0", "1", "TBL(MARKS)", run_end::Join({"COL(NAME)", "1", "", "ERRORCODE"}, '\x05'), "0", "1"}};
}

TEST(BrokenPipeTest, WritesToAReaderThatHasGoneFailTheirCommandAndTheListGoesOn)
{
    ResettingPeer peer;
    ASSERT_NE(peer.Port(), 0);
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    // 78 connects and 79 says hello, which the peer answers with the reset; the read (80,
    // no time-out of its own) ends as the reset comes; a second write (79) then goes to a
    // connection that is no more. The sound (93) goes to an output that writes to a
    // program which reads nothing and has ended.
    const Action write{79, {"SOCK(1)", "0", Quoted("hello"), "", "", Quoted(""), "0"}};
    const run_end::WaitingCase writes{
        "writes to readers that have gone",
        {{78, {"SOCK(1)", Quoted("127.0.0.1"), std::to_string(peer.Port()), "1", "2000"}},
         write,
         MarkErrorCode(),
         {80, {"SOCK(1)", "0", "0", "VAR(1)"}},
         MarkErrorCode(),
         write,
         MarkErrorCode(),
         {93, {Quoted("tone.wav"), Quoted("\\"), "1", "0"}},
         {54, {"1500", "1"}},
         run_end::Mark("went on"),
         {54, {"600000", "1"}}},
        nullptr};
    ASSERT_TRUE(run_end::MakeDevice(work, root, writes));
    {
        std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary | std::ios::app);
        settings << "[Sound]\nDevice=file:FILE=\"|true\",FORMAT=raw\n";
        ASSERT_TRUE(settings.flush());
        // A second of 16-bit mono at 44100 samples a second: more than a pipe holds.
        std::ofstream tone(root / "tone.wav", std::ios::binary);
        tone << testing_support::MakeWaveFile(1, 44100, 16, testing_support::PatternBytes(88200));
        ASSERT_TRUE(tone.flush());
    }
    ChildProcess program(WithDefaultSigpipe(run_end::ProgramLine(root, "headless")));
    ASSERT_TRUE(program.Started());
    const std::filesystem::path file = root / run_end::kProjectName / (std::string(run_end::kProjectName) + ".QDB");
    const auto wentOn = [&] {
        testing_support::Rows rows;
        return testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select NAME From MARKS", rows) &&
               rows.size() == 5;
    };
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return wentOn() || Ended(program.Pid()); }));
    ASSERT_FALSE(Ended(program.Pid())) << "the program ended in its list, status " << program.WaitStatus();
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(run_end::ReadToEnd(program, TimeBound(20000), lines)) << testing::PrintToString(lines);
    EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on SIGTERM"), lines.end())
        << testing::PrintToString(lines);
    testing_support::Rows rows;
    ASSERT_TRUE(
        testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select NAME From MARKS Order By rowid", rows));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], std::vector<CString>{u"before"});
    EXPECT_EQ(rows[1], std::vector<CString>{u"0"}) << "the connection was not made";
    // The read ends on the reset with the error of a lost connection.
    EXPECT_TRUE(rows[2] == std::vector<CString>{u"-709"} || rows[2] == std::vector<CString>{u"-710"})
        << rows[2].front().ToUtf8();
    EXPECT_EQ(rows[3], std::vector<CString>{u"-707"});
    EXPECT_EQ(rows[4], std::vector<CString>{u"went on"});
}

}  // namespace
