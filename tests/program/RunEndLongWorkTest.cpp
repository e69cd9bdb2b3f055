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
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>

namespace {

using run_end::Action;
using run_end::AfterAMoment;
using run_end::AwaitFor;
using run_end::Ended;
using run_end::Join;
using run_end::kLinesTable;
using run_end::LongWork;
using run_end::NothingLeft;
using run_end::Quoted;
using run_end::Setup;
using run_end::ReadToEnd;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TimeBound;

void EndsOnSignal(int signal, const std::string& name,
                  const std::vector<LongWork>& works = run_end::LongWorks())
{
    for (const LongWork& work : works) {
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
        EXPECT_FALSE(run_end::SanitizerReported(lines)) << testing::PrintToString(lines);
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

// Pictures at the bound, in the host's codecs or the kit's loops over rows when the signal
// comes: before, the watchdog ended them (status 3).
TEST(RunEndLongWorkTest, SigtermEndsPictureWorkCleanly)
{
    EndsOnSignal(SIGTERM, "SIGTERM", run_end::PictureWorks());
}

}  // namespace
