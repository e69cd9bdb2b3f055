// The start of the qclient executable on the project tool's layout removes the parts that
// whole-file writers killed in the middle left, whether the writer could mark them as its
// own or, as on a file system without user extended attributes, only record them, and
// nothing else: files merely named like parts, a part with a second name and the part of a
// writer that still runs stay.
#include "platform/DevicePath.h"
#include "platform/WholeFile.h"
#include "platform/WholeFileParts.h"
#include "support/BuildPaths.h"
#include "support/PartFiles.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::FilesNamedWith;
using testing_support::kTimedOut;
using testing_support::PartMark;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

// The headless run of the program under its limit and the parts found by their names are
// the tests' own (support/ProgramRun.h, support/PartFiles.h).


// A page that closes as it opens.
const char* const kProject =
    "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
    "Values (1, 1, 240, 320, 1, 'Sweep', 1, '255255255', 'X13');\n"
    "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, -2, 'X13', 1, 16, '', 1);\n";

// The ends of the pipes a writer that still runs works with: it says on `ready` that its
// part is made, then waits until every write end of `hold` is closed.
struct Held {
    int ready = -1;
    int hold = -1;
    int holdWrite = -1;  // closed in the writer, so that only the test holds it
};

// A whole-file writer on the device: a process that starts a write of the target, marking
// its part or (marks refused) recording it, and then ends without committing it: at once,
// or, when held, once it said that its part is made and was let go. Its id, or 0 when a
// writer that ends at once failed.
pid_t Writer(const std::filesystem::path& root, const CString& target, bool marked, const Held& held = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (held.holdWrite >= 0)
            ::close(held.holdWrite);
        platform::ScopedDeviceRoot device(root);
        platform::RefusePartMarksForTests(!marked);
        platform::WholeFile file;
        if (!file.Create(target) || std::fputs("half", file.Stream()) < 0 || std::fflush(file.Stream()) != 0)
            ::_exit(1);
        char byte = 1;
        if (held.ready >= 0 && (::write(held.ready, &byte, 1) != 1 || ::read(held.hold, &byte, 1) < 0))
            ::_exit(1);
        ::_exit(0);  // no destructor runs: the part stays as a killed process leaves it
    }
    if (held.ready >= 0)
        return child;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? child : 0;
}

TEST(StartSweepTest, TheStartRemovesOnlyTheMarkedOrRecordedPartsOfKilledWriters)
{
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    const std::filesystem::path project = work.WriteFile("project.sql", kProject);
    const ToolResult made = RunTool(
        {QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", "Sweep", project.string()}, {},
        ToolErrors::kIntoOutput);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::filesystem::create_directories(root / "In");

    struct Killed {
        const char* what;
        const char16_t* target;
        bool marked;
        bool secondName;  // the part is given a second name: it is kept
        pid_t writer;
        std::filesystem::path part;
    };
    Killed killed[] = {
        {"a marked part", u"\\In\\marked.txt", true, false, 0, {}},
        {"a recorded part", u"\\In\\recorded.txt", false, false, 0, {}},
        {"a recorded part with a second name", u"\\In\\linked.txt", false, true, 0, {}},
    };
    for (Killed& k : killed) {
        SCOPED_TRACE(k.what);
        k.writer = Writer(root, k.target, k.marked);
        ASSERT_NE(k.writer, 0);
        const std::vector<std::filesystem::path> parts = FilesNamedWith(root / "In", PartMark(k.writer));
        ASSERT_EQ(parts.size(), 1u);
        k.part = parts[0];
        if (k.secondName)
            std::filesystem::create_hard_link(k.part, root / "In" / "second-name.txt");
    }
    // Files only named like parts: of no process, of an ended writer (a peer's), and a
    // part-like name of a killed writer that it never wrote.
    const std::vector<std::string> lookalikes = {
        "In/user.txt.~part2000000000-1",
        "In/minutes.~part" + std::to_string(killed[0].writer) + "-12",
        "In/recorded.txt" + PartMark(killed[1].writer) + "99",
    };
    for (const std::string& name : lookalikes)
        std::ofstream(root / name) << "kept";
    // Writers that still run while the program starts, one marked and one recorded: each
    // says when its part is made and waits until the test lets it go.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const Held held{ready[1], hold[0], hold[1]};
    const pid_t runningMarked = Writer(root, u"\\In\\running-marked.txt", true, held);
    const pid_t runningRecorded = Writer(root, u"\\In\\running-recorded.txt", false, held);
    ::close(ready[1]);
    ::close(hold[0]);
    int started = 0;
    for (pollfd entry{ready[0], POLLIN, 0}; started < 2; ++started) {
        char byte;
        if (::poll(&entry, 1, testing_support::TimeBound(30000)) != 1 || ::read(ready[0], &byte, 1) != 1)
            break;
    }
    ::close(ready[0]);
    const bool bothStarted = started == 2;
    auto partOf = [&](pid_t writer) { return FilesNamedWith(root / "In", PartMark(writer)).size() == 1; };

    const ToolResult run = testing_support::RunHeadless(root, "Sweep");
    const bool runningPartsKept = partOf(runningMarked) && partOf(runningRecorded);
    ::close(hold[1]);
    for (const pid_t writer : {runningMarked, runningRecorded})
        ::waitpid(writer, nullptr, 0);
    ASSERT_TRUE(bothStarted);
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;

    for (const Killed& k : killed)
        EXPECT_EQ(std::filesystem::exists(k.part), k.secondName) << k.what;
    EXPECT_EQ(testing_support::ReadBytes(root / "In" / "second-name.txt"), "half");
    for (const std::string& name : lookalikes)
        EXPECT_EQ(testing_support::ReadBytes(root / name), "kept") << name;
    EXPECT_TRUE(runningPartsKept) << "the parts of writers that run";
    // The records of the killed writers are gone; the running one's record went with it
    // only when it ended.
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(root / "Windows" / "WholeFileParts"))
        records.push_back(entry.path().filename().string());
    for (const Killed& k : killed)
        for (const std::string& record : records)
            EXPECT_NE(record.rfind(std::to_string(k.writer) + "-", 0), 0u) << k.what;
}

// A writer of the in-place cipher's first temporary file ("\Temp_<stamp>" in the working
// folder) that ends without removing it, as a process ended by a signal's watchdog or a
// kill leaves it: marked as the writer's part or (marks refused) recorded. Its id, or 0.
pid_t InPlaceWriter(const std::filesystem::path& root, const std::string& name, bool marked)
{
    const pid_t child = ::fork();
    if (child == 0) {
        platform::ScopedDeviceRoot device(root);
        platform::RefusePartMarksForTests(!marked);
        platform::NamedPart part;
        if (!part.Reserve(CString("\\" + name)))
            ::_exit(1);
        std::ofstream(root / name, std::ios::binary) << "half";
        ::_exit(0);  // no destructor runs: the part stays as an ended process leaves it
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? child : 0;
}

// The start takes the first temporary files that ended runs of the encrypt and decrypt
// commands left in place, and nothing else of a like name: a user's file named so, one
// marked as the part of another name, the second temporary file (the file being
// replaced, which holds a user's data) and names with more than a stamp after "Temp_".
TEST(StartSweepTest, TheStartRemovesOnlyTheInPlaceTemporaryFilesOfEndedRuns)
{
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    const std::filesystem::path project = work.WriteFile("project.sql", kProject);
    const ToolResult made = RunTool(
        {QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", "Sweep", project.string()}, {},
        ToolErrors::kIntoOutput);
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const std::vector<std::pair<std::string, bool>> ours = {{"Temp_20261218101010123", true},
                                                            {"Temp_20261218101010124", false}};
    for (const auto& [name, marked] : ours)
        ASSERT_NE(InPlaceWriter(root, name, marked), 0) << name;
    const std::vector<std::string> users = {"Temp_20261218101010125", "Temp2_20261218101010123",
                                            "Temp_20261218101010126.txt", "Temp_2026121810101012x", "temp_20261218101010127"};
    for (const std::string& name : users)
        std::ofstream(root / name, std::ios::binary) << "kept";
    // A file of the kind carrying the mark of a part of another name (copied with its
    // attributes): no part of this name.
    const std::string elsewhere = "Temp_20261218101010128";
    std::ofstream(root / elsewhere, std::ios::binary) << "kept";
    const std::string otherMark = "Temp_20261218101010129" + PartMark(2000000000) + "1";
    const bool otherMarked = ::setxattr((root / elsewhere).c_str(), "user.qclient.wholefile-part", otherMark.data(),
                                        otherMark.size(), 0) == 0;

    const ToolResult run = testing_support::RunHeadless(root, "Sweep");
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const auto& [name, marked] : ours)
        EXPECT_FALSE(std::filesystem::exists(root / name)) << name << (marked ? " (marked)" : " (recorded)");
    for (const std::string& name : users)
        EXPECT_EQ(testing_support::ReadBytes(root / name), "kept") << name;
    if (otherMarked) {
        EXPECT_EQ(testing_support::ReadBytes(root / elsewhere), "kept");
    }
}

}  // namespace
