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
#include "RunEndProject.h"

#include "support/ChildProcess.h"
#include "support/PythonPeer.h"
#include "support/SoundCapture.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using run_end::Action;
using run_end::AwaitFor;
using run_end::Ended;
using run_end::Join;
using run_end::Literal;
using run_end::Quoted;
using run_end::ReadToEnd;
using testing_support::ChildProcess;
using testing_support::PythonPeer;
using testing_support::TempDir;
using testing_support::TimeBound;

// A pseudo-terminal whose far end the test holds and never reads: a serial line nobody
// listens on.
class SilentLine {
public:
    SilentLine()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            const char* name = ::ptsname(m_master);
            if (name != nullptr)
                m_path = name;
        }
    }
    ~SilentLine()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    const std::string& Path() const { return m_path; }
    // Whether bytes wait at the far end (the program has begun to write).
    bool Written() const
    {
        pollfd entry{m_master, POLLIN, 0};
        return m_master >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
    }

private:
    int m_master = -1;
    std::string m_path;
};

// What a case adds to the device and the project: lines of the device settings file
// (beside the bounds of RunEndProject.h), SQL of the project and of the data database, and
// the actions of the long work (after the sign that the run is busy).
struct Setup {
    std::string settings;
    std::string projectSql;
    std::string dataSql;
    std::vector<Action> actions;
};

// One kind of long work: what it needs, made before the run (files on the device, a peer),
// false when it cannot be made; when the work has surely begun (the run is asked to end
// then); and what the ended run must not leave on the device.
struct LongWork {
    const char* name;
    std::function<bool(const std::filesystem::path& root, Setup& setup)> prepare;
    std::function<bool(const std::filesystem::path& root)> busy;
    std::function<testing::AssertionResult(const std::filesystem::path& root)> leftBehind;
};

// A data table of its own for the work, whose rows are not the marks.
constexpr const char* kLinesTable =
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (2, 'LINES', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (2, 'NAME', 1, '20', '0', 0, 1, 'Y');\n";

// An action of 59 on the data database: the statement as a text constant.
Action Sql(const std::string& statement)
{
    return {59, {"", Quoted(statement), "", "0", ""}};
}

// Waits a moment after the sign: work that shows nothing outside is under way by then
// (if it were not, the list would stop before it, which the row "after" would not tell
// apart; the cases that can show their work wait for it instead).
std::function<bool(const std::filesystem::path&)> AfterAMoment()
{
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return [since](const std::filesystem::path&) {
        const auto now = std::chrono::steady_clock::now();
        if (*since == std::chrono::steady_clock::time_point{})
            *since = now;
        return now - *since > std::chrono::milliseconds(1500);
    };
}

testing::AssertionResult NothingLeft(const std::filesystem::path&)
{
    return testing::AssertionSuccess();
}

// The size of every file in the folder together.
uintmax_t FolderBytes(const std::filesystem::path& folder)
{
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);
    }
    return bytes;
}

// A sound output that never takes its samples: ALSA's file output into a pipe to a
// program that never reads (it ends by itself a while after the test's bound, and keeps
// nothing of the program's standard error, which the test reads to its end).
std::string SilentSoundSettings()
{
    return "[Sound]\nDevice=file:FILE=\"|exec sleep 120 >/dev/null 2>&1\",FORMAT=raw\n";
}

// A case that needs only its actions.
std::function<bool(const std::filesystem::path&, Setup&)> Only(std::vector<Action> actions)
{
    return [actions](const std::filesystem::path&, Setup& setup) {
        setup.actions = actions;
        return true;
    };
}

std::string SpokenText()
{
    std::string words;
    for (int round = 0; round < 200; ++round)
        words += "one two three four five six seven eight nine ten ";
    return words;
}

std::vector<LongWork> LongWorks()
{
    std::vector<LongWork> works;
    works.push_back(
        {"59 with a recursive select without end",
         Only({Sql("With Recursive C(X) As (Select 1 Union All Select X + 1 From C) Select Count(*) From C")}),
         AfterAMoment(), NothingLeft});
    works.push_back({"a trigger that inserts without end",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.dataSql = "Create Table FEED (X Integer);\n"
                                         "Create Table SINK (K Integer Primary Key, X Integer);\n"
                                         "Create Trigger ENDLESS After Insert On FEED Begin\n"
                                         "  Insert Or Replace Into SINK (K, X) With Recursive C(X) As (Select 1 "
                                         "Union All Select X + 1 From C) Select X % 1000, X From C;\n"
                                         "End;\n";
                         setup.actions = {Sql("Insert Into FEED (X) Values (1)")};
                         return true;
                     },
                     AfterAMoment(), NothingLeft});
    works.push_back(
        {"40 of a sparse file of 8 GiB",
         [](const std::filesystem::path& root, Setup& setup) {
             std::filesystem::create_directories(root / "out");
             std::ofstream(root / "big.bin").close();
             std::error_code error;
             std::filesystem::resize_file(root / "big.bin", uintmax_t{8} << 30, error);
             setup.actions = {{40, {Quoted("\\big.bin"), Quoted("\\out\\big.bin"), "1"}}};
             return !error;
         },
         // The copy has written a part of it.
         [](const std::filesystem::path& root) { return FolderBytes(root / "out") >= (uintmax_t{16} << 20); },
         [](const std::filesystem::path& root) -> testing::AssertionResult {
             std::error_code error;
             if (!std::filesystem::is_empty(root / "out", error))
                 return testing::AssertionFailure() << "a part of the copy was left in \\out";
             return testing::AssertionSuccess();
         }});
    works.push_back(
        {"245 of a text of ten million records",
         [](const std::filesystem::path& root, Setup& setup) {
             setup.projectSql = kLinesTable;
             setup.dataSql = "Create Table \"LINES\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n";
             setup.actions = {{245, {Quoted("\\lines.txt"), "TBL(LINES)", "", Quoted("<13><10>"), Quoted(";"), "",
                                     "0", "0", Join({"COL(NAME)", "1", "-1", "0", "0", "1", ""}, '\x05'), "", "0",
                                     "0"}}};
             std::string block;
             for (int line = 0; line < 10000; ++line)
                 block += "1\r\n";
             std::ofstream lines(root / "lines.txt", std::ios::binary);
             for (int round = 0; round < 1000; ++round)
                 lines << block;
             return static_cast<bool>(lines.flush());
         },
         AfterAMoment(), NothingLeft});
    auto line = std::make_shared<SilentLine>();
    works.push_back({"50 to a serial line nobody reads",
                     [line](const std::filesystem::path&, Setup& setup) {
                         setup.settings = "[SerialPorts]\nCOM1:=" + line->Path() + "\n";
                         setup.actions = {{49, {"1", "7", "2", "1", "1", run_end::kPeerWaitMs, "2", ""}},
                                          {50, {"1", "0", Quoted(std::string(100000, 'A'))}}};
                         return !line->Path().empty();
                     },
                     [line](const std::filesystem::path&) { return line->Written(); }, NothingLeft});
    works.push_back({"57 with for(;;){}", Only({{57, {"", "", "TVAR(1)", "for(;;){}"}}}), AfterAMoment(),
                     NothingLeft});
    // The end joins the threads of the page's sets: one that runs the script is not
    // waited for.
    works.push_back({"an asynchronous set running 57 with for(;;){}",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) "
                                            "Values (1, -2, 'P_3', 1, 57, " +
                                            Literal(Join({"", "", "TVAR(1)", "for(;;){}"}, '\x02')) + ", 100);\n";
                         setup.actions = {{47, {"ASET(3)", "1"}}, {54, {"600000", "1"}}};
                         return true;
                     },
                     AfterAMoment(), NothingLeft});
    works.push_back({"86 in mode 1 to an output that never takes its samples",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.settings = SilentSoundSettings();
                         setup.projectSql = "Insert Into MFTER (TERPAR, TERVAL) Values ('Voice_TTS', '1'), "
                                            "('VOICE_LANG_TTS', '1'), ('Voice', '1');\n";
                         setup.actions = {{86, {Quoted(SpokenText()), "0", "0", "1", "0"}}};
                         return true;
                     },
                     AfterAMoment(), NothingLeft});
    works.push_back({"93 to an output that never takes its samples",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = SilentSoundSettings();
                         setup.actions = {{93, {Quoted("long.wav"), Quoted("\\"), "3", "0"}}, {54, {"600000", "1"}}};
                         // Thirty seconds of 16-bit mono silence at 22050 samples a second.
                         std::ofstream(root / "long.wav", std::ios::binary)
                             << testing_support::MakeWaveFile(1, 22050, 16, std::string(22050 * 2 * 30, '\0'));
                         return std::filesystem::file_size(root / "long.wav") > 0;
                     },
                     AfterAMoment(), NothingLeft});
    auto ftp = std::make_shared<PythonPeer>();
    auto ftpRoot = std::make_shared<TempDir>();
    works.push_back({"112 to an FTP server that never reads the upload",
                     [ftp, ftpRoot](const std::filesystem::path& root, Setup& setup) {
                         if (!ftp->Start("ftp_peer.py",
                                         {"--root", ftpRoot->Path().string(), "--mode", "plain", "--stall-uploads"}))
                             return false;
                         setup.actions = {run_end::FtpConnect(ftp->Port(), "0"),
                                          {112, {Quoted("\\up.bin"), Quoted("up.bin"), "1", "1"}}};
                         std::ofstream(root / "up.bin").close();
                         std::error_code error;
                         std::filesystem::resize_file(root / "up.bin", uintmax_t{64} << 20, error);
                         return !error;
                     },
                     AfterAMoment(), NothingLeft});
    // A named pipe nobody writes to is no file: the import fails at once instead of
    // waiting in the system for a writer, and the list goes on to a long wait.
    works.push_back({"245 of a named pipe",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.projectSql = kLinesTable;
                         setup.dataSql = "Create Table \"LINES\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n";
                         setup.actions = {{245, {Quoted("\\pipe"), "TBL(LINES)", "", Quoted("<13><10>"), Quoted(";"),
                                                 "", "0", "0", Join({"COL(NAME)", "1", "-1", "0", "0", "1", ""}, '\x05'),
                                                 "", "0", "0"}},
                                          {445, {"\"\\opened.txt\"", "\"opened\"", "3", "0"}},
                                          {54, {"600000", "1"}}};
                         return ::mkfifo((root / "pipe").c_str(), 0600) == 0;
                     },
                     [](const std::filesystem::path& root) { return std::filesystem::exists(root / "opened.txt"); },
                     NothingLeft});
    return works;
}

std::string ProjectSql(const Setup& setup)
{
    return run_end::MarkedProjectSql("Busy", setup.actions, setup.projectSql);
}

// Makes the device of the case in `root` (a folder of `work`).
testing::AssertionResult MakeDevice(const TempDir& work, const std::filesystem::path& root, const LongWork& longWork)
{
    Setup setup;
    std::filesystem::create_directories(root);
    if (!longWork.prepare(root, setup))
        return testing::AssertionFailure() << "the case could not be prepared";
    const std::filesystem::path project = work.WriteFile("project.sql", ProjectSql(setup));
    const std::filesystem::path data = work.WriteFile(
        "data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n" + setup.dataSql);
    const testing_support::ToolResult made = testing_support::RunTool(
        {QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", run_end::kProjectName, "--data-key",
         run_end::kDataKey, "--force", project.string(), data.string()},
        {}, testing_support::ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    std::filesystem::create_directories(root / "Windows");
    std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary);
    settings << "[PortLimits]\nReadTimeLimit=" << run_end::kPeerWaitMs << "\n[Internet]\nFtpReceiveTimeout="
             << run_end::kPeerWaitMs << "\n" << setup.settings;
    if (!settings.flush())
        return testing::AssertionFailure() << "the device settings cannot be written";
    return testing::AssertionSuccess();
}

// The program's line: as RunEndProject.h runs it, with the speech library built beside it
// (not one named by the environment).
std::vector<std::string> ProgramLine(const std::filesystem::path& root)
{
    std::vector<std::string> line = run_end::ProgramLine(root, "headless");
    line.insert(line.begin(), {"env", "-u", "QCLIENT_LIBRARY_PATH", "-u", "ALSA_CONFIG_PATH"});
    return line;
}

void EndsOnSignal(int signal, const std::string& name, const std::vector<LongWork>& works = LongWorks())
{
    for (const LongWork& work : works) {
        SCOPED_TRACE(work.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        ASSERT_TRUE(MakeDevice(folder, root, work));
        ChildProcess program(ProgramLine(root));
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

// How many rows the import wrote to LINES: fewer than the file holds once the end stopped
// it between two records.
testing::AssertionResult StoppedBefore(const std::filesystem::path& root, size_t records)
{
    testing_support::Rows rows;
    const std::filesystem::path file = root / run_end::kProjectName / (std::string(run_end::kProjectName) + ".QDB");
    if (!testing_support::ReadDatabase(file, CString(run_end::kDataKey), u"Select Count(*) From LINES", rows) ||
        rows.size() != 1)
        return testing::AssertionFailure() << "LINES cannot be read";
    const size_t written = static_cast<size_t>(std::stoull(rows[0][0].ToUtf8()));
    if (written >= records)
        return testing::AssertionFailure() << "the import ran to its end (" << written << " rows)";
    return testing::AssertionSuccess();
}

// Imports of large XML and JSON texts (stopped between two records, the rows so far kept,
// the savepoint released) and a listing with subfolders of a tree of millions of folders
// (folders of links to the next level: 2 to the power 24 ways through it).
std::vector<LongWork> StructuredImportsAndWalks()
{
    // Within a text's cap of characters; each record's insert does some work of its own.
    constexpr size_t kItems = 1000000;
    const std::string bounds = "[Limits]\nMaxImportValues=100000000\nMaxListingEntries=1000000000\n"
                               "MaxListingSeconds=100000\n";
    const auto importing = [bounds](const char* file, std::string text, Action action) {
        return [bounds, file, text = std::move(text), action](const std::filesystem::path& root, Setup& setup) {
            setup.settings = bounds;
            setup.projectSql = kLinesTable;
            setup.dataSql = "Create Table \"LINES\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n"
                            "Create Table SINK (X Integer);\n"
                            "Create Trigger EACH After Insert On LINES Begin\n"
                            "  Insert Into SINK (X) With Recursive C(X) As (Select 1 Union All Select X + 1 From C "
                            "Where X < 200) Select Count(*) From C;\n"
                            "End;\n";
            setup.actions = {action};
            std::ofstream out(root / file, std::ios::binary);
            out << text;
            return static_cast<bool>(out.flush());
        };
    };
    std::string xml = "<items>";
    std::string json = "{\"shop\":{\"items\":[";
    for (size_t item = 0; item < kItems; ++item) {
        xml += "<item n=\"1\"/>";
        json += item == 0 ? "{\"n\":\"1\"}" : ",{\"n\":\"1\"}";
    }
    xml += "</items>";
    json += "]}}";
    std::vector<LongWork> works;
    works.push_back({"434 of an XML text of a million items",
                     importing("items.xml", std::move(xml),
                               {434, {"1", Quoted("\\items.xml"), "TBL(LINES)", "0", Quoted("items"), Quoted("item"),
                                      Join({"\"n\"", "1", "1", "COL(NAME)", "0", ""}, '\x05'), "", "0", "0", "0", ""}}),
                     AfterAMoment(), [](const std::filesystem::path& root) { return StoppedBefore(root, kItems); }});
    works.push_back({"567 of a JSON text of a million items",
                     importing("items.json", std::move(json),
                               {567, {"1", Quoted("\\items.json"), "TBL(LINES)", Quoted("shop"), Quoted("items"), "",
                                      "0", "0", "0", Join({"1", "\"n\"", "0", "1", "1", "COL(NAME)", "0", ""}, '\x05')}}),
                     AfterAMoment(), [](const std::filesystem::path& root) { return StoppedBefore(root, kItems); }});
    works.push_back({"209 with subfolders of a tree of millions of folders",
                     [bounds](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = bounds;
                         constexpr int kLevels = 24;
                         std::error_code error;
                         for (int level = 0; level <= kLevels; ++level)
                             std::filesystem::create_directories(root / "tree" / std::to_string(level), error);
                         for (int level = 0; level < kLevels && !error; ++level) {
                             for (const char* name : {"a", "b"})
                                 std::filesystem::create_directory_symlink(
                                     "../" + std::to_string(level + 1), root / "tree" / std::to_string(level) / name,
                                     error);
                         }
                         setup.actions = {{209, {Quoted("\\tree\\0\\*.*"), "1", "", "", ""}}};
                         return !error;
                     },
                     AfterAMoment(), NothingLeft});
    return works;
}

TEST(RunEndLongWorkTest, SigtermEndsStructuredImportsAndWalksCleanly)
{
    EndsOnSignal(SIGTERM, "SIGTERM", StructuredImportsAndWalks());
}

TEST(RunEndLongWorkTest, SigintEndsStructuredImportsAndWalksCleanly)
{
    EndsOnSignal(SIGINT, "SIGINT", StructuredImportsAndWalks());
}

}  // namespace
