// The run's end where a command's loop would drop it, and where nothing hears it. A socket
// read (80) and an accept (108) without a time-out, each in a loop around its wait: once
// the end is asked for, the wait unwinds the command, so the run ends with status 0 and its
// line, the list stopped inside the command. Before, the wait's result was thrown away and
// the loop spun at full speed, the end never came and only SIGKILL ended the process. A
// native call (230) into libc's pause() never returns and hears nothing: the program's
// own bound ends the run once its grace has passed, with its status and line and the data
// database whole. A sound written to a pipe whose reader has gone fails there, and the
// list goes on: before, SIGPIPE ended the program (status 141) in the middle of its list.
#include "RunEndProject.h"

#include "platform/Threads.h"
#include "support/ChildProcess.h"
#include "support/SoundCapture.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using run_end::Action;
using run_end::AwaitFor;
using run_end::Ended;
using run_end::Quoted;
using run_end::ReadToEnd;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

void LoopsEndOnSignal(int signal, const std::string& name)
{
    for (const run_end::LoopCase& row : run_end::LoopCases()) {
        SCOPED_TRACE(row.name);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, row.waiting));
        ChildProcess program(run_end::ProgramLine(root, "headless"));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            return (std::filesystem::exists(run_end::WaitingSign(root)) && row.inside()) || Ended(program.Pid());
        })) << "the run never reached its wait";
        ASSERT_FALSE(Ended(program.Pid())) << "the project ended before it waited";
        ASSERT_EQ(::kill(program.Pid(), signal), 0);
        // Far shorter than the waits, and shorter than the program's own bound: the run
        // ends by itself, not by the watchdog.
        ASSERT_NO_FATAL_FAILURE(run_end::EndsCleanlyOn(program, root, name, TimeBound(20000)));
    }
}

TEST(RunEndWaitsTest, SigtermEndsASocketReadOrAcceptWithoutATimeOut)
{
    LoopsEndOnSignal(SIGTERM, "SIGTERM");
}

TEST(RunEndWaitsTest, SigintEndsASocketReadOrAcceptWithoutATimeOut)
{
    LoopsEndOnSignal(SIGINT, "SIGINT");
}

// The folder of the host's C library, under the name "libc.so" the library commands look
// for: 230 then calls into the very library the program runs on.
std::filesystem::path LibcFolder(const std::filesystem::path& work)
{
    Dl_info found{};
    void* const pauseAddress = reinterpret_cast<void*>(&::pause);
    if (::dladdr(pauseAddress, &found) == 0 || found.dli_fname == nullptr)
        return {};
    const std::filesystem::path folder = work / "libraries";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(std::filesystem::canonical(found.dli_fname), folder / "libc.so");
    return folder;
}

// 230 into libc's pause() on the page's thread: no wait of the program, no signal (the
// program blocks SIGTERM and SIGINT on every thread) reaches it. The bound ends the run
// once its grace has passed (5 s, or what [Device] RunEndGrace says), with its line and
// status; the row written before stays and the data database opens whole.
TEST(RunEndWaitsTest, ANativeCallThatNeverReturnsIsEndedByTheBound)
{
    struct Case {
        std::string settings;
        int graceMs;
        std::string line;
    };
    // A sanitizer's build gives its default grace the factor of the tests' bounds.
    const int grace = static_cast<int>(platform::kRunEndGraceMs) * testing_support::TimeBoundFactor();
    const Case cases[] = {
        {"", grace,
         "qclient: the run did not end within " + std::to_string(grace / 1000) +
             " s of being asked to end; ending it now"},
        {"[Device]\nRunEndGrace=1500\n", 1500,
         "qclient: the run did not end within 2 s of being asked to end; ending it now"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        const std::filesystem::path libraries = LibcFolder(work.Path());
        ASSERT_FALSE(libraries.empty()) << "the C library was not found";
        // The call: no slot, library "c.dll", function "pause", no arguments, a number
        // result into VAR(1).
        const run_end::WaitingCase waiting{
            "230 into pause()",
            {{230, {"", Quoted("c.dll"), Quoted("pause"), "0", "3", "0", "VAR(1)", "", "0", "0"}}},
            nullptr};
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        {
            std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary | std::ios::app);
            settings << row.settings;
            ASSERT_TRUE(settings.flush());
        }
        std::vector<std::string> line = run_end::ProgramLine(root, "headless");
        line.insert(line.begin() + 4, {"--library-path", libraries.string()});
        ChildProcess program(line);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] {
            return std::filesystem::exists(run_end::WaitingSign(root)) || Ended(program.Pid());
        }));
        ASSERT_FALSE(Ended(program.Pid())) << "the call returned";
        // The call is made right after the sign; give it a moment to be inside it.
        ASSERT_FALSE(AwaitFor(300, [&] { return Ended(program.Pid()); })) << "the call returned";
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadToEnd(program, row.graceMs + TimeBound(20000), lines))
            << "the bound did not end the run: " << testing::PrintToString(lines);
        EXPECT_EQ(program.Wait(), platform::kRunEndOverdueStatus) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), row.line), lines.end()) << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
    }
}

// The sound output is a program that reads nothing and ends at once: the first second of
// a tone (more than a pipe holds) is written to a pipe whose reader has gone. The play
// (93) reports what it reports (it plays in the background: success, or its error when
// the output already refused), the list goes on to its next row, and the run still ends
// on SIGTERM with status 0. Before, SIGPIPE ended the program with status 141.
TEST(RunEndWaitsTest, ASoundWrittenToAPipeWhoseReaderHasGoneFailsAndTheListGoesOn)
{
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    // The error code of the play, as a row of MARKS.
    const Action errorCode{
        22, {"3.0", "1", "TBL(MARKS)", run_end::Join({"COL(NAME)", "1", "", "ERRORCODE"}, '\x05'), "0", "1"}};
    const run_end::WaitingCase waiting{"93 to a closed pipe",
                                       {{93, {Quoted("tone.wav"), Quoted("\\"), "2", "200"}},
                                        {54, {"1500", "1"}},
                                        errorCode,
                                        {93, {Quoted("tone.wav"), Quoted("\\"), "1", "0"}},
                                        {54, {"1500", "1"}},
                                        run_end::Mark("played"),
                                        {54, {"600000", "1"}}},
                                       nullptr};
    ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
    {
        std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary | std::ios::app);
        settings << "[Sound]\nDevice=file:FILE=\"|true\",FORMAT=raw\n";
        ASSERT_TRUE(settings.flush());
    }
    {
        // A second of 16-bit mono at 44100 samples a second: 88200 bytes.
        std::ofstream tone(root / "tone.wav", std::ios::binary);
        tone << testing_support::MakeWaveFile(1, 44100, 16, testing_support::PatternBytes(88200));
        ASSERT_TRUE(tone.flush());
    }
    ChildProcess program(run_end::ProgramLine(root, "headless"));
    ASSERT_TRUE(program.Started());
    const auto played = [&] {
        testing_support::Rows rows;
        const std::filesystem::path file = root / run_end::kProjectName / (std::string(run_end::kProjectName) + ".QDB");
        return testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select NAME From MARKS", rows) &&
               rows.size() == 3;
    };
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return played() || Ended(program.Pid()); }));
    ASSERT_FALSE(Ended(program.Pid())) << "the program ended in its list";
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadToEnd(program, TimeBound(20000), lines)) << testing::PrintToString(lines);
    EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
    testing_support::Rows rows;
    const std::filesystem::path file = root / run_end::kProjectName / (std::string(run_end::kProjectName) + ".QDB");
    ASSERT_TRUE(
        testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select NAME From MARKS Order By rowid", rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::vector<CString>{u"before"});
    EXPECT_TRUE(rows[1] == std::vector<CString>{u"0"} || rows[1] == std::vector<CString>{u"-1"})
        << rows[1].front().ToUtf8();
    EXPECT_EQ(rows[2], std::vector<CString>{u"played"});
}

// Speech (86, mode 1: it waits until the text is said) to the same output, a pipe whose
// reader has gone: the speak fails with its error or reports what it reports, and the list
// goes on to its next rows; the run ends on SIGTERM with status 0.
TEST(RunEndWaitsTest, SpeechToAPipeWhoseReaderHasGoneFailsAndTheListGoesOn)
{
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    const Action errorCode{
        22, {"3.0", "1", "TBL(MARKS)", run_end::Join({"COL(NAME)", "1", "", "ERRORCODE"}, '\x05'), "0", "1"}};
    std::string words;
    for (int round = 0; round < 20; ++round)
        words += "one two three four five six seven eight nine ten ";
    const std::vector<Action> actions = {{86, {Quoted(words), "0", "0", "1", "0"}},
                                         errorCode,
                                         run_end::Mark("spoken"),
                                         {54, {"600000", "1"}}};
    const std::filesystem::path project = work.WriteFile(
        "project.sql", run_end::MarkedProjectSql("Waits", actions,
                                                 "Insert Into MFTER (TERPAR, TERVAL) Values ('Voice_TTS', '1'), "
                                                 "('VOICE_LANG_TTS', '1'), ('Voice', '1');\n"));
    const std::filesystem::path data =
        work.WriteFile("data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n");
    const testing_support::ToolResult made = testing_support::RunTool(
        {QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", run_end::kProjectName, "--data-key",
         run_end::kDataKey, "--force", project.string(), data.string()},
        {}, testing_support::ToolErrors::kIntoOutput);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::filesystem::create_directories(root / "Windows");
    {
        std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary);
        settings << "[Sound]\nDevice=file:FILE=\"|true\",FORMAT=raw\n";
        ASSERT_TRUE(settings.flush());
    }
    // The speech library built beside the program, not one the environment names.
    std::vector<std::string> line = run_end::ProgramLine(root, "headless");
    line.insert(line.begin(), {"env", "-u", "QCLIENT_LIBRARY_PATH", "-u", "ALSA_CONFIG_PATH"});
    ChildProcess program(line);
    ASSERT_TRUE(program.Started());
    const std::filesystem::path file = root / run_end::kProjectName / (std::string(run_end::kProjectName) + ".QDB");
    const auto spoken = [&] {
        testing_support::Rows rows;
        return testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select NAME From MARKS", rows) &&
               rows.size() == 3;
    };
    ASSERT_TRUE(AwaitFor(TimeBound(60000), [&] { return spoken() || Ended(program.Pid()); }));
    ASSERT_FALSE(Ended(program.Pid())) << "the program ended in its list";
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadToEnd(program, TimeBound(20000), lines)) << testing::PrintToString(lines);
    EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
    testing_support::Rows rows;
    ASSERT_TRUE(
        testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select NAME From MARKS Order By rowid", rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::vector<CString>{u"before"});
    // Said, or refused with speech's error code: a code either way.
    EXPECT_FALSE(rows[1].front().IsEmpty());
    EXPECT_EQ(rows[2], std::vector<CString>{u"spoken"});
}

}  // namespace
