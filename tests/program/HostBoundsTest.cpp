// The program against files and limits of any size, as a person's host may give them: the
// whole-file read of sparse files past 4 GiB, starts whose settings (the device settings,
// the registry, QClient.ini) are sparse files of 1 TiB or hold a line of 100 MB under a
// memory limit, starts on a device root another user controls, and an archive's
// extraction under a small limit of open files.
#include "FoundTable.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using program_test::Quoted;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file of `head` and then zero bytes up to `size` (sparse: no disk is used).
void MakeSparse(const std::filesystem::path& file, const std::string& head, uint64_t size)
{
    WriteBytes(file, head);
    std::filesystem::resize_file(file, size);
}

void Note(Actions& actions, const std::string& name)
{
    program_test::NoteError(actions, name, {{"ANSWER", "VAR(1)"}});
}

// 444 measures the file it opened with all 64 bits: a file past 4 GiB is refused with the
// cap on texts and stores nothing. Before, a sparse file of 4 GiB + 5 bytes gave "hello"
// (its length's low 32 bits) and one of 1 TiB "", both with no error.
TEST(HostBoundsTest, WholeReadsOfFilesPast4GiBAreRefusedWithTheCap)
{
    TempDir device;
    Actions actions;
    for (const char* name : {"small", "past 4 GiB", "1 TiB"}) {
        actions.Add(33, {"VAR(1)", "1", Quoted("before")});
        actions.Add(444, {Quoted(std::string("\\Big\\") + name + ".txt"), "VAR(1)", "2", "0"});
        Note(actions, name);
    }
    actions.Add(16, {});
    const program_test::FoundProject project(device, "Bounds", "bounds-data-key",
                                             program_test::ErrorColumns({{"ANSWER", 40}}));
    ASSERT_TRUE(project.Make(actions));
    MakeSparse(project.Root() / "Big" / "small.txt", "hello", 5);
    MakeSparse(project.Root() / "Big" / "past 4 GiB.txt", "hello", (uint64_t{4} << 30) + 5);
    MakeSparse(project.Root() / "Big" / "1 TiB.txt", "hello", uint64_t{1} << 40);
    const testing_support::Rows expected = {
        {u"small", u"0", u"", u"hello"},
        {u"past 4 GiB", u"-9996", u"1.9996", u"before"},
        {u"1 TiB", u"-9996", u"1.9996", u"before"},
    };
    EXPECT_EQ(project.RunAndRead(), expected);
}

// Whether the program was built with a sanitizer, which reserves more address space than
// any memory limit a test could set.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// A start whose device settings, registry or QClient.ini is a sparse file of 1 TiB, or
// holds one line of 100 MB (zero bytes) under a memory limit of 300 MB, is refused at
// once with its line, before it reads further than its bound. Before, the start read the
// file of 1 TiB at 40 MB/s without end (SIGTERM unheard), and the line of 100 MB ended it
// with an abort (134).
TEST(HostBoundsTest, AStartWithASettingsFilePastItsBoundIsRefusedAtOnce)
{
    struct Case {
        const char* name;
        const char* file;  // below the device root
        std::string head;
        uint64_t size;
        bool memoryLimit;
    };
    const uint64_t tebibyte = uint64_t{1} << 40;
    const uint64_t line = 100'000'000;
    const std::string registry = "QClient registry 1\nkey HKEY_CURRENT_USER :A\nvalue 4 :V :";
    const Case cases[] = {
        {"device settings of 1 TiB", "Windows/qclient.ini", "[Device]\nOemInfo=x\n", tebibyte, false},
        {"registry of 1 TiB", "Windows/registry.dat", registry, tebibyte, false},
        {"QClient.ini of 1 TiB", "QClient.ini", "[ROzedor]\nStartProject=Bounds\n", tebibyte, false},
        {"device settings with a line of 100 MB", "Windows/qclient.ini", "[Device]\nOemInfo=", line, true},
        {"registry with a line of 100 MB", "Windows/registry.dat", registry, line, true},
        {"QClient.ini with a line of 100 MB", "QClient.ini", "[ROzedor]\nTerminal=", line, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::filesystem::path root = folder.Path() / "device";
        std::filesystem::create_directory(root);
        ASSERT_EQ(::chmod(root.c_str(), 0700), 0);
        MakeSparse(root / c.file, c.head, c.size);
        // A start that reads such a file does not end within this bound, however fast the
        // host: the refusal needs a moment.
        std::vector<std::string> line = {"timeout", std::to_string(testing_support::TimeBound(20))};
        if (c.memoryLimit && !kSanitized)
            line.insert(line.end(), {"sh", "-c", "ulimit -v 307200 && exec \"$0\" \"$@\""});
        line.insert(line.end(), {QCLIENT_EXECUTABLE_PATH, "--device-root", root.string(), "--display", "headless"});
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        ASSERT_NE(run.exitCode, testing_support::kTimedOut) << "the start read on: " << run.errors;
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_TRUE(Holds(run.errors, "qclient: the settings file " + (root / c.file).string() + " holds more than "))
            << run.errors;
        EXPECT_TRUE(Holds(run.errors, "the most it may hold: the run does not start\n")) << run.errors;
    }
}

// A device root another user controls is refused before anything in it is read, run or
// made: one every user may write in, holding a planted project its QClient.ini starts,
// and one of another user (when the tests run as root; else the system's shared temporary
// folder, root's own). Before, only access() was asked: a planted root ran its project.
TEST(HostBoundsTest, ADeviceRootAnotherUserControlsIsRefusedAndNothingRuns)
{
    TempDir device;
    Actions actions;
    actions.Add(445, {Quoted("\\ran.txt"), Quoted("ran"), "3", "0"});
    actions.Add(16, {});
    const program_test::FoundProject project(device, "Planted", "planted-data-key", program_test::ErrorColumns());
    ASSERT_TRUE(project.Make(actions));
    const std::filesystem::path root = project.Root();
    WriteBytes(root / "QClient.ini", "[ROzedor]\r\nStartProject=Planted\r\n");
    WriteBytes(root / "Windows" / "qclient.ini", "[Device]\r\nProjectLibraries=1\r\n");
    struct Case {
        const char* name;
        std::filesystem::path root;
        std::string said;
    };
    std::vector<Case> cases = {{"every user may write in it", root, "may be written by every user (mode 0777)"}};
    if (::geteuid() == 0)
        cases.push_back({"another user's", root, "belongs to another user (uid 65534)"});
    else
        cases.push_back({"root's own", "/tmp", "belongs to another user (uid 0)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.said.find("0777") != std::string::npos) {
            ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
        } else if (c.root == root) {
            ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
            ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
        }
        const ToolResult run =
            RunTool({"timeout", testing_support::RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root",
                     c.root.string(), "--display", "headless"},
                    {}, ToolErrors::kSeparate);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_TRUE(Holds(run.errors, "qclient: the device root " + c.root.string() + " " + c.said)) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(root / "ran.txt")) << "the planted project ran";
        EXPECT_FALSE(std::filesystem::exists(root / "ToPDA")) << "the start made its folders there";
    }
    ASSERT_EQ(::chown(root.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0700), 0);
}

// An extraction of 300 entries under a limit of 16 and of 24 open files writes them all:
// the files it keeps for their flush stay well below what the process may still open.
// Before, it kept at least 16 whatever the limit and failed with -507 after 4 files under
// 16, after 12 under 24, leaving those in \Out.
TEST(HostBoundsTest, AnExtractionUnderASmallLimitOfOpenFilesWritesEveryEntry)
{
    for (const int limit : {16, 24}) {
        SCOPED_TRACE(limit);
        TempDir device;
        Actions actions;
        actions.Add(268, {Quoted("\\many.zip"), "0", Quoted(""), Quoted("\\Out\\")});
        Note(actions, "extract");
        actions.Add(16, {});
        const program_test::FoundProject project(device, "Many", "many-data-key",
                                                 program_test::ErrorColumns({{"ANSWER", 40}}));
        ASSERT_TRUE(project.Make(actions));
        const std::filesystem::path zip = project.Root() / "many.zip";
        const ToolResult made = RunTool({"python3", "-c",
                                         "import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "    for i in range(300):\n"
                                         "        z.writestr('f%03d.txt' % i, 'entry %d' % i)\n",
                                         zip.string()},
                                        {}, ToolErrors::kIntoOutput);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const ToolResult run = RunTool({"timeout", testing_support::RunLimitSeconds(), "sh", "-c",
                                        "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                                        QCLIENT_EXECUTABLE_PATH, "--device-root", project.Root().string(),
                                        "--display", "headless", "Many"},
                                       {}, ToolErrors::kSeparate);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        testing_support::Rows found;
        ASSERT_TRUE(testing_support::ReadDatabase(project.Root() / "Many" / "Many.QDB", CString("many-data-key"),
                                                  u"Select NAME, CODE, PLACE From FOUND Order By rowid", found));
        EXPECT_EQ(found, (testing_support::Rows{{u"extract", u"0", u""}}));
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(project.Root() / "Out"))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 300u);
        EXPECT_EQ(testing_support::ReadBytes(project.Root() / "Out" / "f299.txt"), "entry 299");
    }
}


// A text report printed to a file (4) from a template that holds a tag whose text is a run
// of 2 GB of zero bytes, under a memory limit of 1 GB: the tag's text stops at the cap on
// texts, the tag is malformed there and the print fails with its error (-3). Before, the
// tag's text grew until the memory was gone (600 MB after 8 s; -9995 under the limit, past
// 2^31 units without one) and the run's end went unheard meanwhile: status 3.
TEST(HostBoundsTest, AReportTemplateWithATagOfA2GBRunOfZeroBytesEndsItsPrint)
{
    const char* const heads[] = {"<TX \"", "<TX ", "<CT "};
    for (const char* head : heads) {
        SCOPED_TRACE(head);
        TempDir device;
        Actions actions;
        actions.Add(4, {"PRT(1)", Quoted("\\In\\zeros.txt"), "", "", "", "", "", "1", Quoted("\\Out\\printed.txt"),
                        "", ""});
        Note(actions, "4");
        actions.Add(16, {});
        const program_test::FoundProject project(device, "Template", "template-data-key",
                                                 program_test::ErrorColumns({{"ANSWER", 40}}),
                                                 "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT) Values (1, 'Text', -1);\n");
        ASSERT_TRUE(project.Make(actions));
        MakeSparse(project.Root() / "In" / "zeros.txt", head, uint64_t{2} << 30);
        std::filesystem::create_directories(project.Root() / "Out");
        std::vector<std::string> line = {"timeout", std::to_string(testing_support::TimeBound(60))};
        if (!kSanitized)
            line.insert(line.end(), {"sh", "-c", "ulimit -v 1048576 && exec \"$0\" \"$@\""});
        line.insert(line.end(), {QCLIENT_EXECUTABLE_PATH, "--device-root", project.Root().string(), "--display",
                                 "headless", "Template"});
        const ToolResult run = RunTool(line, {}, ToolErrors::kSeparate);
        ASSERT_NE(run.exitCode, testing_support::kTimedOut) << "the print read on: " << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        testing_support::Rows found;
        ASSERT_TRUE(testing_support::ReadDatabase(project.Root() / "Template" / "Template.QDB",
                                                  CString("template-data-key"),
                                                  u"Select NAME, CODE From FOUND Order By rowid", found));
        EXPECT_EQ(found, (testing_support::Rows{{u"4", u"-3"}}));
    }
}

}  // namespace
