// The run's end in a window. The window manager's close request while the project is busy
// with each kind of long work (RunEndLongWork.h) or inside a socket read or accept without
// a time-out: the run ends by itself with status 0, the data database whole with the row
// written before, nothing of the list after the long command and nothing of its work left
// behind. A display that stops answering (its X server stopped) while the project
// waits, then SIGTERM: the run still ends within its grace, the database whole. A hang-up,
// the display killed during a statement without end, and a clipboard owner that never
// answers 125 end the run at once as well; so does the display killed during the cipher
// of a file of gigabytes in place.
#include "ProgramOnScreen.h"
#include "RunEndLongWork.h"
#include "RunEndReview.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

using program_screen::RequestClose;
using program_screen::SharedX;
using program_screen::XConnection;
using run_end::AwaitFor;
using run_end::Ended;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

// One row: its name, how its device is made, the program's line, when it is busy and what
// it must not leave behind.
struct Row {
    std::string name;
    std::function<testing::AssertionResult(const TempDir& work, const std::filesystem::path& root)> make;
    std::function<bool(const std::filesystem::path& root)> busy;
    std::function<testing::AssertionResult(const std::filesystem::path& root)> leftBehind;
};

// Whether the program said that Qt's X11 platform does not read the display's events
// through the program's own xcb_wait_for_event and xcb_poll_for_queued_event, where the
// close reaches a page busy with long work.
bool ReadsEventsAnotherWay(const std::vector<std::string>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("reads the display's events another way") != line.npos;
    });
}

constexpr const char* kReaderMissed =
    "Qt's X11 platform no longer reads its events through the functions the program defines: ";

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    std::vector<run_end::LongWork> works = run_end::LongWorks();
    for (run_end::LongWork& work : run_end::PictureWorks())
        works.push_back(std::move(work));
    for (const run_end::LongWork& work : works)
        rows.push_back({work.name,
                        [work](const TempDir& folder, const std::filesystem::path& root) {
                            return run_end::MakeDevice(folder, root, work);
                        },
                        [work](const std::filesystem::path& root) {
                            return std::filesystem::exists(run_end::WaitingSign(root)) && work.busy(root);
                        },
                        work.leftBehind});
    for (const run_end::LoopCase& loop : run_end::LoopCases())
        rows.push_back({loop.name,
                        [loop](const TempDir& folder, const std::filesystem::path& root) {
                            return run_end::MakeDevice(folder, root, loop.waiting);
                        },
                        [loop](const std::filesystem::path& root) {
                            return std::filesystem::exists(run_end::WaitingSign(root)) && loop.inside();
                        },
                        run_end::NothingLeft});
    return rows;
}

TEST(RunEndOnScreenTest, TheWindowsCloseEndsLongWorkCleanly)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        ASSERT_TRUE(row.make(folder, root));
        ChildProcess program(run_end::LongWorkProgramLine(root, "window"));
        ASSERT_TRUE(program.Started());
        xcb_window_t window = 0;
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            return (window = x.WindowOf(static_cast<uint32_t>(program.Pid()))) != 0 || Ended(program.Pid());
        })) << "the window never came up";
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return row.busy(root) || Ended(program.Pid()); }))
            << "the run never got busy";
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
        const auto asked = std::chrono::steady_clock::now();
        RequestClose(x, window);
        // Far shorter than any of the works, far longer than the end needs.
        std::vector<std::string> lines;
        if (!run_end::ReadToEnd(program, TimeBound(10000), lines)) {
            ADD_FAILURE() << (ReadsEventsAnotherWay(lines) ? kReaderMissed : "the run went on after the close: ")
                          << testing::PrintToString(lines);
            continue;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] %s, the window's close: ended %lld ms after the request\n", row.name.c_str(),
                    static_cast<long long>(took));
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.find("did not end within") != line.npos; }))
            << testing::PrintToString(lines);
        // The close reached the busy page through the program's own xcb_wait_for_event and
        // xcb_poll_for_queued_event, which Qt's reader must call: the program says when not.
        EXPECT_FALSE(ReadsEventsAnotherWay(lines)) << kReaderMissed << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
        EXPECT_TRUE(row.leftBehind(root));
    }
}

// The program's own X server is stopped (SIGSTOP) while the project waits: nothing the
// window layer sends is read, nothing it waits for is answered. SIGTERM then: the run ends
// by itself within its grace (1.5 s here) with 0 and the signal's line, the data database
// whole and the row before kept. Its end no longer waits on the server: before, a paint
// run as a dialog's end took its pending presses waited for the server's answer, and the
// watchdog ended the run (3).
TEST(RunEndOnScreenTest, ARunWhoseDisplayStoppedAnsweringEndsWithinItsGrace)
{
    const run_end::WaitingCase waiting = run_end::WaitingCases().front();
    ChildProcess server({"sh", "-c", "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 640x480x24 2>/dev/null"});
    ASSERT_TRUE(server.Started());
    const std::string number = server.ReadLine(TimeBound(30000));
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
    {
        std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary | std::ios::app);
        settings << "[Device]\nRunEndGrace=1500\n";
        ASSERT_TRUE(settings.flush());
    }
    std::vector<std::string> line = run_end::ProgramLine(root, "window");
    line.insert(line.begin(), {"env", "DISPLAY=:" + number, "QT_QPA_PLATFORM=xcb"});
    ChildProcess program(line);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return run_end::Waiting(root, waiting) || Ended(program.Pid()); }));
    ASSERT_TRUE(run_end::Waiting(root, waiting)) << "the project ended before it waited";
    ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
    // The server has stopped before the signal: its state is T in /proc.
    ASSERT_TRUE(AwaitFor(TimeBound(10000), [&] {
        std::ifstream stat("/proc/" + std::to_string(server.Pid()) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
    }));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    std::vector<std::string> lines;
    const bool ended = run_end::ReadToEnd(program, 1500 + TimeBound(10000), lines);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    ::kill(server.Pid(), SIGCONT);
    ASSERT_TRUE(ended) << "the run went on: " << testing::PrintToString(lines);
    const int status = program.Wait();
    std::printf("[ measured ] a stopped display, SIGTERM: ended %lld ms after the signal, status %d\n",
                static_cast<long long>(took), status);
    const auto said = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_EQ(status, 0) << testing::PrintToString(lines);
    EXPECT_TRUE(said("qclient: the run ended on SIGTERM")) << testing::PrintToString(lines);
    EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
    ::kill(server.Pid(), SIGTERM);
    server.Wait();
}

// Whether the process ended by itself with `status` 0, saying `line` (none: no line
// asked for), its marks as given and no word of the watchdog.
void EndedCleanly(ChildProcess& program, const std::vector<std::string>& lines, const std::filesystem::path& root,
                  const char* line, const testing_support::Rows& marks)
{
    const int status = program.WaitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << " "
                                   << testing::PrintToString(lines);
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::PrintToString(lines);
    if (line != nullptr) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << testing::PrintToString(lines);
    }
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& said) { return said.find("did not end within") != said.npos; }))
        << testing::PrintToString(lines);
    EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
    EXPECT_TRUE(run_end::MarksAre(root, marks));
}

// A hang-up while a window's run has a row written in its open transaction and runs a
// statement without end: the run ends as on SIGTERM, the row kept. Before, the process
// died at once and the row was lost.
TEST(RunEndOnScreenTest, AHangUpEndsTheRunAndKeepsTheWrittenRow)
{
    // The program keeps an inherited ignored hang-up ignored (nohup): this one is not.
    struct sigaction standard {};
    struct sigaction before {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGHUP, &standard, &before);
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    const run_end::WaitingCase waiting{
        "211, a row, a long 59",
        {{211, {run_end::Quoted("")}},
         run_end::Mark("held"),
         run_end::Sql("With Recursive C(X) As (Select 1 Union All Select X + 1 From C) Select Count(*) From C")},
        nullptr};
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
    ChildProcess program(run_end::ProgramLine(root, "window"));
    ASSERT_TRUE(program.Started());
    const auto busy = run_end::AfterAMoment();
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
        return (x.WindowOf(static_cast<uint32_t>(program.Pid())) != 0 && run_end::Waiting(root, waiting) &&
                busy(root)) ||
               Ended(program.Pid());
    }));
    ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
    ASSERT_EQ(::kill(program.Pid(), SIGHUP), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(run_end::ReadToEnd(program, TimeBound(10000), lines)) << testing::PrintToString(lines);
    EndedCleanly(program, lines, root, "qclient: the run ended on SIGHUP", {{u"before"}, {u"held"}});
    ::sigaction(SIGHUP, &before, nullptr);
}

// The display killed (its X server ended) while the page runs a statement without end or
// enciphers a file of 8 GiB in place: the X reader hears the broken connection itself and
// asks for the run's end, which interrupts the statement and the cipher between its
// chunks; the run ends at once with status 0 and its line, the row before kept, nothing
// after the command, the file whole and nothing of the cipher's staging left. Before,
// only the page's thread noticed, once it next ran the display's events: the statement
// ran on for minutes.
TEST(RunEndOnScreenTest, TheDisplaysLossEndsLongWorkAtOnce)
{
    std::vector<run_end_review::LastingWork> rows;
    rows.push_back({"a long 59",
                    run_end_review::Only({run_end::Sql(
                        "With Recursive C(X) As (Select 1 Union All Select X + 1 From C) Select Count(*) From C")}),
                    true, run_end_review::AfterAMoment()});
    rows.push_back({"306 of a sparse file of 8 GiB in place",
                    [](const std::filesystem::path& root, run_end_review::Setup& setup) {
                        setup.settings = run_end_review::kCipherKeys;
                        setup.actions = {{306, {"1", run_end::Password(u"\"pw\""), "0", run_end::Quoted("\\big.bin"),
                                                run_end::Quoted("\\big.bin"), "0"}}};
                        return run_end_review::SparseFile(root / "big.bin", uintmax_t{8} << 30);
                    },
                    true,
                    // The cipher has written a part of it.
                    [](const std::filesystem::path&, pid_t program) {
                        return run_end_review::BytesWritten(program) >= (16u << 20);
                    },
                    run_end_review::StillWhole("big.bin", uintmax_t{8} << 30)});
    for (const run_end_review::LastingWork& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProcess server({"sh", "-c", "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 640x480x24 2>/dev/null"});
        ASSERT_TRUE(server.Started());
        const std::string number = server.ReadLine(TimeBound(30000));
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end_review::MakeDevice(work, root, row));
        std::vector<std::string> line = run_end_review::ProgramLine(root, "window");
        // "env" and the row's variables, then these.
        line.insert(line.begin() + 1, {"DISPLAY=:" + number, "QT_QPA_PLATFORM=xcb"});
        ChildProcess program(line);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            return (std::filesystem::exists(run_end::WaitingSign(root)) && row.busy(root, program.Pid())) ||
                   Ended(program.Pid());
        }));
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
        ASSERT_EQ(::kill(server.Pid(), SIGKILL), 0);
        server.Wait();
        const auto lost = std::chrono::steady_clock::now();
        std::vector<std::string> lines;
        ASSERT_TRUE(run_end::ReadToEnd(program, TimeBound(10000), lines))
            << "the run went on after its display's loss: " << testing::PrintToString(lines);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lost).count();
        std::printf("[ measured ] the display killed during %s: ended %lld ms after\n", row.name.c_str(),
                    static_cast<long long>(took));
        EXPECT_LE(took, TimeBound(1000)) << testing::PrintToString(lines);
        EndedCleanly(program, lines, root, "qclient: the run ended on the loss of its display", {{u"before"}});
        EXPECT_TRUE(row.leftBehind(root));
        EXPECT_TRUE(run_end_review::NothingStaged(root));
    }
}

// Another X client that owns the clipboard and never answers a request for it: it takes
// the CLIPBOARD selection and never reads its events.
class SilentClipboardOwner {
public:
    SilentClipboardOwner()
    {
        if (!m_x.Ready())
            return;
        m_window = xcb_generate_id(m_x.Get());
        xcb_create_window(m_x.Get(), XCB_COPY_FROM_PARENT, m_window, m_x.Root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t clipboard = m_x.Atom("CLIPBOARD");
        xcb_set_selection_owner(m_x.Get(), m_window, clipboard, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_x.Get(), xcb_get_selection_owner(m_x.Get(), clipboard), nullptr);
        m_owns = owner != nullptr && owner->owner == m_window;
        std::free(owner);
    }
    bool Owns() const { return m_owns; }
    // Whether a request for the clipboard has reached it (looked at without answering).
    bool Asked()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.Get())) {
            if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST)
                m_asked = true;
            std::free(event);
        }
        return m_asked;
    }

private:
    XConnection m_x;
    xcb_window_t m_window = 0;
    bool m_owns = false;
    bool m_asked = false;
};

// 125 while the clipboard's owner never answers: SIGTERM and the window's close end the
// run at once, the command's wait for the owner heard the end. Before, Qt's own request
// held the page's thread for two time-outs of 5 s and heard nothing; the watchdog ended
// the run (status 3).
TEST(RunEndOnScreenTest, AClipboardOwnerThatNeverAnswersHoldsNoEnd)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the window's close");
        SilentClipboardOwner owner;
        ASSERT_TRUE(owner.Owns());
        const run_end::WaitingCase waiting{"125", {{125, {"VAR(1)"}}}, nullptr};
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        ChildProcess program(run_end::ProgramLine(root, "window"));
        ASSERT_TRUE(program.Started());
        xcb_window_t window = 0;
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            window = x.WindowOf(static_cast<uint32_t>(program.Pid()));
            return (window != 0 && owner.Asked()) || Ended(program.Pid());
        })) << "the clipboard was never asked for";
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it was asked to";
        const auto asked = std::chrono::steady_clock::now();
        if (bySignal)
            ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        else
            RequestClose(x, window);
        std::vector<std::string> lines;
        // Shorter than the owner's bound.
        ASSERT_TRUE(run_end::ReadToEnd(program, TimeBound(4000), lines))
            << "the run went on: " << testing::PrintToString(lines);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::printf("[ measured ] 125 on a silent owner, %s: ended %lld ms after\n",
                    bySignal ? "SIGTERM" : "the close", static_cast<long long>(took));
        EndedCleanly(program, lines, root, bySignal ? "qclient: the run ended on SIGTERM" : nullptr, {{u"before"}});
    }
}

}  // namespace
