// The writer of whole files: what stands at the target stays as it was until the new file
// is whole and committed, whatever kind of thing the target is, and nothing is left beside
// it; the new file keeps the old one's permissions and a link keeps pointing at it.
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/WholeFile.h"
#include "platform/WholeFileParts.h"

#include "support/DeviceFolder.h"
#include "support/PartFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::FilesNamedWith;
using testing_support::PartMark;

// Whole-file writers are refused their part marks while it lives, as on a file system
// without user extended attributes, so that they record their parts instead.
struct MarksRefused {
    explicit MarksRefused(bool refused) { platform::RefusePartMarksForTests(refused); }
    ~MarksRefused() { platform::RefusePartMarksForTests(false); }
    MarksRefused(const MarksRefused&) = delete;
    MarksRefused& operator=(const MarksRefused&) = delete;
};

std::string ReadHost(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Write(platform::WholeFile& file, const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
}

class WholeFileTest : public ::testing::Test {
protected:
    testing_support::DeviceFolder device;
};

TEST_F(WholeFileTest, TheOldFileStaysUntilTheCommit)
{
    device.WriteFile("Shop/notes.txt", "old");
    {
        // Abandoned by hand, and dropped without a commit.
        platform::WholeFile abandoned;
        ASSERT_TRUE(abandoned.Create(CString(u"\\Shop\\NOTES.TXT")));
        ASSERT_TRUE(Write(abandoned, "half"));
        EXPECT_EQ(ReadHost(device.Path() / "Shop/notes.txt"), "old");
        abandoned.Abandon();
        EXPECT_FALSE(abandoned.Commit());
        platform::WholeFile dropped;
        ASSERT_TRUE(dropped.Create(CString(u"\\Shop\\notes.txt")));
        ASSERT_TRUE(Write(dropped, "half"));
    }
    EXPECT_EQ(ReadHost(device.Path() / "Shop/notes.txt"), "old");
    EXPECT_EQ(Names(device.Path() / "Shop"), std::vector<std::string>{"notes.txt"});

    platform::WholeFile committed;
    ASSERT_TRUE(committed.Create(CString(u"\\Shop\\notes.txt")));
    ASSERT_TRUE(Write(committed, "whole"));
    EXPECT_TRUE(committed.Commit(true));
    EXPECT_EQ(ReadHost(device.Path() / "Shop/notes.txt"), "whole");
    EXPECT_EQ(Names(device.Path() / "Shop"), std::vector<std::string>{"notes.txt"}) << "found by its spelling on disk";

    // A writer by name writes to the staged path.
    platform::WholeFile byName;
    ASSERT_TRUE(byName.Reserve(u"\\Shop\\new.txt"));
    EXPECT_EQ(byName.Stream(), nullptr);
    std::ofstream(platform::ResolvePath(byName.StagedPath()), std::ios::binary) << "by name";
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "Shop/new.txt"));
    EXPECT_TRUE(byName.Commit());
    EXPECT_EQ(ReadHost(device.Path() / "Shop/new.txt"), "by name");
    EXPECT_EQ(platform::WriteWholeFile(u"\\Shop\\new.txt", "again", 5), true);
    EXPECT_EQ(ReadHost(device.Path() / "Shop/new.txt"), "again");
    EXPECT_EQ(Names(device.Path() / "Shop"), (std::vector<std::string>{"new.txt", "notes.txt"}));

    // A name as long as the folder takes still gets a file beside it.
    const std::string longName(250, 'n');
    ASSERT_TRUE(platform::WriteWholeFile(CString(u"\\Shop\\") + CString::FromUtf8(longName), "long", 4));
    EXPECT_EQ(ReadHost(device.Path() / "Shop" / longName), "long");
    EXPECT_EQ(Names(device.Path() / "Shop").size(), 3u);
}

// Targets that are no plain writable file: refused at once (or, when asked, at the commit),
// written straight into, or replaced through the link that names them.
TEST_F(WholeFileTest, TargetsOfEveryKind)
{
    device.WriteFile("Shop/locked.txt", "locked");
    ASSERT_TRUE(platform::SetFileAttributes(u"\\Shop\\locked.txt", platform::kFileAttributeReadOnly));
    std::filesystem::create_directories(device.Path() / "Shop/folder.txt");
    struct Refused {
        const char16_t* path;
        uint32_t error;
    };
    for (const Refused& refused : {Refused{u"\\Shop\\locked.txt", platform::kErrorAccessDenied},
                                   Refused{u"\\Shop\\folder.txt", platform::kErrorAccessDenied},
                                   Refused{u"\\Nowhere\\x.txt", platform::kErrorPathNotFound},
                                   Refused{u"\\Shop\\", platform::kErrorPathNotFound}}) {
        platform::WholeFile file;
        EXPECT_FALSE(file.Create(CString(refused.path))) << CString(refused.path).ToUtf8();
        EXPECT_EQ(platform::GetLastError(), refused.error) << CString(refused.path).ToUtf8();
    }
    platform::WholeFile late;
    ASSERT_TRUE(late.Create(u"\\Shop\\locked.txt", platform::ReadOnlyTarget::RefusedAtCommit));
    ASSERT_TRUE(Write(late, "new"));
    EXPECT_FALSE(late.Commit());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_EQ(ReadHost(device.Path() / "Shop/locked.txt"), "locked");

    // A device is written as it stands: /dev/full refuses the bytes when they are flushed.
    std::filesystem::create_symlink("/dev/full", device.Path() / "Shop/full.txt");
    platform::WholeFile full;
    ASSERT_TRUE(full.Create(CString(u"\\Shop\\full.txt")));
    ASSERT_TRUE(Write(full, "bytes"));
    EXPECT_FALSE(full.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(device.Path() / "Shop/full.txt"));

    // A link to a file: the file is replaced, the link stays, and the file keeps its mode.
    device.WriteFile("Data/real.txt", "real");
    ASSERT_EQ(::chmod((device.Path() / "Data/real.txt").c_str(), 0640), 0);
    std::filesystem::create_symlink("../Data/real.txt", device.Path() / "Shop/link.txt");
    platform::WholeFile linked;
    ASSERT_TRUE(linked.Create(CString(u"\\Shop\\link.txt")));
    ASSERT_TRUE(Write(linked, "through the link"));
    ASSERT_TRUE(linked.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(device.Path() / "Shop/link.txt"));
    EXPECT_EQ(ReadHost(device.Path() / "Data/real.txt"), "through the link");
    struct stat status;
    ASSERT_EQ(::stat((device.Path() / "Data/real.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(device.Path() / "Data"), std::vector<std::string>{"real.txt"});
    EXPECT_EQ(Names(device.Path() / "Shop"),
              (std::vector<std::string>{"folder.txt", "full.txt", "link.txt", "locked.txt"}));
    platform::SetFileAttributes(u"\\Shop\\locked.txt", platform::kFileAttributeNormal);
}

// A file of passwords is its owner's alone from the moment it exists, whether it is new or
// replaces a file others could read, and while no byte of it has been written yet.
TEST_F(WholeFileTest, AnOwnerOnlyFileIsNeverOpenToOthers)
{
    device.WriteFile("Shop/keys.txt", "old");
    ::chmod((device.Path() / "Shop/keys.txt").c_str(), 0644);
    for (const char16_t* name : {u"\\Shop\\keys.txt", u"\\Shop\\new-keys.txt"}) {
        platform::WholeFile file;
        file.SetOwnerOnly();
        ASSERT_TRUE(file.Create(CString(name)));
        struct stat staged;
        ASSERT_EQ(::stat(file.StagedHostPath().c_str(), &staged), 0);
        EXPECT_EQ(staged.st_mode & 0777, 0600u);
        ASSERT_TRUE(Write(file, "secret"));
        ASSERT_TRUE(file.Commit());
        struct stat placed;
        ASSERT_EQ(::stat(platform::ResolvePath(CString(name)).c_str(), &placed), 0);
        EXPECT_EQ(placed.st_mode & 0777, 0600u);
    }
}

// A new file from outside (a writer of many files with its guard) has no name in its folder
// until it is whole: nothing is seen while it is written, an abandoned one or one of a
// process that ended in the middle leaves nothing, and the committed one is made as the
// process makes files (its umask counted, never a program). What came to the name
// meanwhile is replaced whole, a folder there is kept, a folder gone leaves path not found.
TEST_F(WholeFileTest, ANewFileFromOutsideHasNoNameUntilWhole)
{
    std::filesystem::create_directories(device.Path() / "In");
    const std::filesystem::path folder = device.Path() / "In";
    const platform::OutsideTargetGuard guard;
    {
        platform::WholeFile abandoned;
        ASSERT_TRUE(abandoned.Create(folder / "a.txt", guard));
        ASSERT_TRUE(Write(abandoned, "half"));
        ASSERT_EQ(std::fflush(abandoned.Stream()), 0);
        EXPECT_TRUE(Names(folder).empty());
    }
    EXPECT_TRUE(Names(folder).empty());
    const pid_t ended = ::fork();
    if (ended == 0) {
        platform::WholeFile* file = new platform::WholeFile;
        const bool started = file->Create(folder / "killed.txt", guard) && std::fputs("half", file->Stream()) >= 0 &&
                             std::fflush(file->Stream()) == 0;
        ::_exit(started ? 0 : 1);  // no destructor runs
    }
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Names(folder).empty()) << "a writer that ended leaves nothing";

    const mode_t mask = ::umask(027);
    platform::WholeFile made;
    const bool created = made.Create(folder / "made.txt", guard);
    ::umask(mask);
    ASSERT_TRUE(created);
    ASSERT_TRUE(Write(made, "whole"));
    ASSERT_TRUE(made.Commit(true));
    EXPECT_EQ(ReadHost(folder / "made.txt"), "whole");
    struct stat placed;
    ASSERT_EQ(::stat((folder / "made.txt").c_str(), &placed), 0);
    EXPECT_EQ(placed.st_mode & 07777, 0640u);
    platform::WholeFile keys;
    keys.SetOwnerOnly();
    ASSERT_TRUE(keys.Create(folder / "keys.txt", guard));
    ASSERT_TRUE(Write(keys, "secret"));
    ASSERT_TRUE(keys.Commit());
    ASSERT_EQ(::stat((folder / "keys.txt").c_str(), &placed), 0);
    EXPECT_EQ(placed.st_mode & 07777, 0600u);

    struct Meanwhile {
        const char* what;
        std::function<void(const std::filesystem::path&)> happen;
        bool committed;
        uint32_t error;
    };
    const std::vector<Meanwhile> cases = {
        {"nothing", [](const std::filesystem::path&) {}, true, 0},
        {"a file came", [](const std::filesystem::path& target) { std::ofstream(target) << "peer's"; }, true, 0},
        {"a folder came", [](const std::filesystem::path& target) { std::filesystem::create_directory(target); },
         false, platform::kErrorAccessDenied},
        {"the folder went",
         [](const std::filesystem::path& target) { std::filesystem::remove_all(target.parent_path()); }, false,
         platform::kErrorPathNotFound},
    };
    for (const Meanwhile& c : cases) {
        std::filesystem::create_directories(device.Path() / "Case");
        const std::filesystem::path target = device.Path() / "Case/new.txt";
        platform::WholeFile file;
        ASSERT_TRUE(file.Create(target, guard)) << c.what;
        ASSERT_TRUE(Write(file, "new")) << c.what;
        c.happen(target);
        EXPECT_EQ(file.Commit(), c.committed) << c.what;
        if (c.committed) {
            EXPECT_EQ(ReadHost(target), "new") << c.what;
            EXPECT_EQ(Names(device.Path() / "Case"), std::vector<std::string>{"new.txt"}) << c.what;
        } else {
            EXPECT_EQ(platform::GetLastError(), c.error) << c.what;
            EXPECT_FALSE(std::filesystem::is_regular_file(target)) << c.what;
        }
        std::filesystem::remove_all(device.Path() / "Case");
    }
}

// Two files put in place as one step: both new afterwards, or both as they were when any
// step fails, the first's already placed too; nothing is left beside them either way. The
// same on a file system that exchanges no names, where each old file steps aside first: a
// second that cannot step aside after the first is in place leaves the old project with
// the old data, never the new project with the old data.
TEST_F(WholeFileTest, TwoFilesTakeTheirPlacesTogetherOrNotAtAll)
{
    const struct {
        const char* what;
        const char* firstOld;  // null: not there at the start
        const char* secondOld;
        bool folderAtFirst;  // a folder takes the target's name after the start: that step fails
        bool folderAtSecond;
        bool secondKeptFromStepping;  // a folder holds the name the old second steps aside to
        bool placed;
        bool placedWithoutExchange;
    } cases[] = {
        {"both replaced", "old P", "old D", false, false, false, true, true},
        {"a new second", "old P", nullptr, false, false, false, true, true},
        {"a new first", nullptr, "old D", false, false, false, true, true},
        {"both new", nullptr, nullptr, false, false, false, true, true},
        {"the second fails after the first is in place", "old P", nullptr, false, true, false, false, false},
        {"the second fails after a new first is in place", nullptr, nullptr, false, true, false, false, false},
        {"the first fails", nullptr, "old D", true, false, false, false, false},
        {"the old second cannot step aside after the first is in place", "old P", "old D", false, false, true, true,
         false},
    };
    struct ExchangeRefused {
        ~ExchangeRefused() { platform::RefuseNameExchangeForTests(false); }
    } restore;
    for (const bool exchange : {true, false}) {
        platform::RefuseNameExchangeForTests(!exchange);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exchange ? "" : ", no exchange"));
            std::filesystem::remove_all(device.Path() / "Pair");
            std::filesystem::create_directories(device.Path() / "Pair");
            if (c.firstOld != nullptr)
                device.WriteFile("Pair/Demo.QPR", c.firstOld);
            if (c.secondOld != nullptr)
                device.WriteFile("Pair/Demo.QDB", c.secondOld);
            platform::WholeFile project;
            platform::WholeFile data;
            ASSERT_TRUE(project.Create(CString(u"\\Pair\\Demo.QPR")));
            ASSERT_TRUE(data.Create(CString(u"\\Pair\\Demo.QDB")));
            ASSERT_TRUE(Write(project, "new P"));
            ASSERT_TRUE(Write(data, "new D"));
            if (c.folderAtFirst)
                std::filesystem::create_directory(device.Path() / "Pair/Demo.QPR");
            if (c.folderAtSecond)
                std::filesystem::create_directory(device.Path() / "Pair/Demo.QDB");
            std::filesystem::path blocked;
            if (c.secondKeptFromStepping) {
                // The name beside the target (the staged path names it through the folder
                // held open, which the commit lets go).
                blocked = device.Path() / "Pair" / data.StagedHostPath().filename();
                blocked += "-old";
                std::filesystem::create_directories(blocked / "inside");
            }
            const bool placed = exchange ? c.placed : c.placedWithoutExchange;
            EXPECT_EQ(platform::WholeFile::CommitBoth(project, data, true), placed);
            if (!blocked.empty())
                std::filesystem::remove_all(blocked);
            auto expect = [&](const char* name, const char* old, bool folder, const char* made) {
                const std::filesystem::path file = device.Path() / "Pair" / name;
                if (placed)
                    EXPECT_EQ(ReadHost(file), made) << name;
                else if (folder)
                    EXPECT_TRUE(std::filesystem::is_directory(file)) << name;
                else if (old != nullptr)
                    EXPECT_EQ(ReadHost(file), old) << name;
                else
                    EXPECT_FALSE(std::filesystem::exists(file)) << name;
            };
            expect("Demo.QPR", c.firstOld, c.folderAtFirst, "new P");
            expect("Demo.QDB", c.secondOld, c.folderAtSecond, "new D");
            for (const std::string& name : Names(device.Path() / "Pair"))
                EXPECT_TRUE(name == "Demo.QPR" || name == "Demo.QDB") << name << " left beside them";
        }
    }
}

// The id of a process that has ended (and been reaped).
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A writer killed in the middle: a process that starts whole-file writes of the targets
// and ends without committing or abandoning them. Its id.
pid_t KilledWriter(const std::vector<CString>& targets)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<platform::WholeFile> files(targets.size());
        for (size_t index = 0; index < targets.size(); ++index)
            if (!files[index].Create(targets[index]) || std::fputs("half", files[index].Stream()) < 0 ||
                std::fflush(files[index].Stream()) != 0)
                ::_exit(1);
        ::_exit(0);  // no destructor runs: the parts stay as a killed process leaves them
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? child : 0;
}

// The sweep at the next start removes what the whole-file writer left when its process
// ended mid-write, and nothing else: no part of a process that runs (this one, its
// parent), no file that only looks like a part (a user's or a peer's of any name, one
// renamed there, another name of a part), no link named as a part (nor what it points
// at), nothing reached through a linked folder, no folder; it walks the folders below as
// deep as they go.
TEST_F(WholeFileTest, TheSweepRemovesOnlyThePartsOfEndedWriters)
{
    std::filesystem::create_directories(device.Path() / "a/b/c/d/e");
    const pid_t killed = KilledWriter({u"\\report.txt", u"\\a\\b\\c\\d\\e\\deep.bin",
                                       CString(u"\\a\\") + CString(std::string(250, 'n'))});
    ASSERT_NE(killed, 0);
    const std::vector<std::filesystem::path> parts =
        FilesNamedWith(device.Path(), PartMark(killed));
    ASSERT_EQ(parts.size(), 3u);
    // One more of its parts, with a second name: the file has another name than the part's.
    const pid_t linkedWriter = KilledWriter({u"\\linked.txt"});
    ASSERT_NE(linkedWriter, 0);
    const std::vector<std::filesystem::path> linkedPart =
        FilesNamedWith(device.Path(), PartMark(linkedWriter));
    ASSERT_EQ(linkedPart.size(), 1u);
    std::filesystem::create_hard_link(linkedPart[0], device.Path() / "linked-name.txt");

    const std::string ended = std::to_string(EndedProcess());
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    const testing_support::TempDir outside;
    outside.WriteFile("a.txt.~part" + ended + "-0", "outside the device");
    const std::string kept = "kept";
    // Every one of these is kept: only the writer's marked parts go.
    const std::vector<std::string> names = {
        "In/user.txt.~part2000000000-1",  // a user's file, named like a part of no process
        "Data/minutes.~part" + ended + "-12",  // a peer's file named like an ended writer's part
        "a/.~part" + ended + "-3",
        "own.txt.~part" + self + "-0",
        "running.txt.~part" + parent + "-0",
        "report.txt.~part" + ended,
        "report.txt.~partx" + ended + "-1",
        "report.txt.~part" + ended + "-1b",
        "report.txt.~part-1",
        "report.txt.~part0-1",
        "report.txt",
    };
    for (const std::string& name : names)
        device.WriteFile(name, kept);
    // A part of the killed writer given a name of another part: its mark names the old one.
    const pid_t movedWriter = KilledWriter({u"\\moved.bin"});
    ASSERT_NE(movedWriter, 0);
    const std::vector<std::filesystem::path> movedPart =
        FilesNamedWith(device.Path(), PartMark(movedWriter));
    ASSERT_EQ(movedPart.size(), 1u);
    const std::string renamed = "moved.bin.~part" + ended + "-7";
    std::filesystem::rename(movedPart[0], device.Path() / renamed);
    // A copy of a part carries its bytes only.
    const std::string copied = "copied.bin.~part" + ended + "-8";
    std::filesystem::copy_file(parts[0], device.Path() / copied);
    std::filesystem::create_hard_link(device.Path() / "report.txt", device.Path() / ("hard.~part" + ended + "-2"));
    std::filesystem::create_directories(device.Path() / ("folder.~part" + ended + "-4"));
    std::filesystem::create_symlink(outside.Path() / ("a.txt.~part" + ended + "-0"),
                                    device.Path() / ("link.~part" + ended + "-5"));
    std::filesystem::create_directory_symlink(outside.Path(), device.Path() / "linked");

    EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 3u);
    for (const std::filesystem::path& part : parts)
        EXPECT_FALSE(std::filesystem::exists(part)) << part;
    for (const std::string& name : names)
        EXPECT_EQ(ReadHost(device.Path() / name), kept) << name;
    EXPECT_TRUE(std::filesystem::exists(device.Path() / renamed));
    EXPECT_EQ(ReadHost(device.Path() / copied), "half");
    EXPECT_TRUE(std::filesystem::exists(linkedPart[0]));
    EXPECT_EQ(ReadHost(device.Path() / "linked-name.txt"), "half");
    EXPECT_EQ(ReadHost(device.Path() / ("hard.~part" + ended + "-2")), kept);
    EXPECT_TRUE(std::filesystem::is_directory(device.Path() / ("folder.~part" + ended + "-4")));
    EXPECT_TRUE(std::filesystem::is_symlink(device.Path() / ("link.~part" + ended + "-5")));
    EXPECT_EQ(outside.ReadFile("a.txt.~part" + ended + "-0"), "outside the device");

    // The walk looks at no more entries than it is given.
    std::filesystem::create_directories(device.Path() / "z");
    const pid_t late = KilledWriter({u"\\z\\late.txt"});
    ASSERT_NE(late, 0);
    EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1), 0u);
    EXPECT_EQ(FilesNamedWith(device.Path() / "z", ".~part" + std::to_string(late) + "-").size(), 1u);
    EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 1u);
    EXPECT_TRUE(FilesNamedWith(device.Path() / "z", ".~part").empty());
}

// A file in place is no part: a user who later gives a written file the name its part had
// (a rename, by a process long ended) finds it kept by the next start's sweep, whether it
// replaced a file, was new or took its place beside another. Before, every file written
// beside its target kept the writer's mark naming that part, and was removed.
TEST_F(WholeFileTest, AFileInPlaceIsNoPartWhateverItIsNamedLater)
{
    std::filesystem::create_directories(device.Path() / "In");
    const std::vector<std::string> targets = {"replaced.txt", "new.txt", "first.txt", "second.txt"};
    for (const char* name : {"replaced.txt", "first.txt", "second.txt"})
        device.WriteFile(std::string("In/") + name, "old");
    int names[2];
    ASSERT_EQ(::pipe(names), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(names[0]);
        std::string staged;
        auto start = [&](platform::WholeFile& file, const std::string& name) {
            if (!file.Create(CString::FromUtf8("\\In\\" + name)) || !Write(file, "written " + name))
                ::_exit(1);
            staged += file.StagedHostPath().filename().string() + "\n";
        };
        platform::WholeFile replaced, created, first, second;
        start(replaced, targets[0]);
        start(created, targets[1]);
        start(first, targets[2]);
        start(second, targets[3]);
        const bool committed = replaced.Commit() && created.Commit() && platform::WholeFile::CommitBoth(first, second);
        const bool told = ::write(names[1], staged.data(), staged.size()) == static_cast<ssize_t>(staged.size());
        ::_exit(committed && told ? 0 : 1);
    }
    ::close(names[1]);
    std::string told;
    char buffer[512];
    for (ssize_t length; (length = ::read(names[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, static_cast<size_t>(length));
    ::close(names[0]);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> staged;
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);)
        staged.push_back(line);
    ASSERT_EQ(staged.size(), targets.size());

    for (size_t index = 0; index < targets.size(); ++index) {
        ASSERT_EQ(staged[index].rfind(targets[index] + platform::kWholeFilePartMark, 0), 0u) << staged[index];
        std::filesystem::rename(device.Path() / "In" / targets[index], device.Path() / "In" / staged[index]);
    }
    EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 0u);
    for (size_t index = 0; index < targets.size(); ++index)
        EXPECT_EQ(ReadHost(device.Path() / "In" / staged[index]), "written " + targets[index]) << targets[index];
}

// Where process ids repeat from one start to the next (a container, a device that starts
// the same way each time), a part that an earlier process of this same id left may take
// the very name the writer would give its part: the writer passes such names by, and what
// stands under them stays. Before, the write failed, every start again, until the part was
// removed by hand.
TEST_F(WholeFileTest, APartOfAnEarlierProcessOfTheSameIdDoesNotStopAWrite)
{
    std::filesystem::create_directories(device.Path() / "In");
    const platform::OutsideTargetGuard guard;
    const struct {
        const char* what;
        const char* target;
        bool fromOutside;  // a new file of no name, whose target another file takes meanwhile
        bool throughFolder;  // written into a folder held open, as an archive's entries are
    } cases[] = {
        {"a file replaced", "replaced.txt", false, false},
        {"a new file whose name was taken meanwhile", "arrived.txt", true, false},
        {"a file replaced through a folder held open", "replaced-in-folder.txt", false, true},
        {"a new file through a folder held open whose name was taken meanwhile", "arrived-in-folder.txt", true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path target = device.Path() / "In" / c.target;
        if (!c.fromOutside)
            device.WriteFile(std::string("In/") + c.target, "old");
        // The number the next part of this process takes, from the part of a write just made.
        platform::WholeFile probe;
        ASSERT_TRUE(probe.Create(CString(u"\\In\\probe.txt")));
        const std::string probeName = probe.StagedHostPath().filename().string();
        probe.Abandon();
        const unsigned next = static_cast<unsigned>(std::stoul(probeName.substr(probeName.rfind('-') + 1))) + 1;
        const std::string mark = std::string(c.target) + platform::kWholeFilePartMark + std::to_string(::getpid()) + "-";
        std::vector<std::string> left;
        for (unsigned number = next; number < next + 3; ++number)
            left.push_back(mark + std::to_string(number));
        auto leave = [&] {
            for (const std::string& name : left)
                device.WriteFile("In/" + name, "left by an earlier process");
        };
        platform::WholeFile file;
        platform::OutsideFolder folder;
        platform::OutsideFile inFolder;
        if (c.throughFolder) {
            ASSERT_TRUE(folder.Open(u"\\In"));
        }
        auto start = [&] {
            if (c.throughFolder)
                return folder.StartFile(inFolder, CString::FromUtf8(c.target));
            return c.fromOutside ? file.Create(target, guard) : file.Create(target);
        };
        if (c.fromOutside) {
            ASSERT_TRUE(start());
            device.WriteFile(std::string("In/") + c.target, "arrived meanwhile");
            leave();
        } else {
            leave();
            ASSERT_TRUE(start());
        }
        std::FILE* stream = c.throughFolder ? inFolder.Stream() : file.Stream();
        ASSERT_EQ(std::fwrite("new", 1, 3, stream), 3u);
        EXPECT_TRUE(c.throughFolder ? folder.CommitFile(inFolder) : file.Commit());
        EXPECT_EQ(ReadHost(target), "new");
        for (const std::string& name : left)
            EXPECT_EQ(ReadHost(device.Path() / "In" / name), "left by an earlier process") << name;
    }
}

// A part named as this process's own that this process does not hold was left by an
// earlier process of the same id: the sweep removes it, marked or recorded, while the parts
// this process is writing stay. Before, such a part was kept as long as ids repeated.
TEST_F(WholeFileTest, APartOfAnEarlierProcessOfTheSameIdIsSwept)
{
    std::filesystem::create_directories(device.Path() / "In");
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "recorded");
        const MarksRefused refused(!marked);
        // The earlier process's write: started, and given up as that process's end gave it up.
        platform::WholeFile earlier;
        ASSERT_TRUE(earlier.Create(CString(u"\\In\\earlier.txt")));
        ASSERT_TRUE(Write(earlier, "half") && std::fflush(earlier.Stream()) == 0);
        const std::filesystem::path earlierPart = earlier.StagedHostPath();
        platform::ReleaseOwnPart(earlierPart.filename().string());
        platform::WholeFile running;
        ASSERT_TRUE(running.Create(CString(u"\\In\\running.txt")));
        ASSERT_TRUE(Write(running, "in progress") && std::fflush(running.Stream()) == 0);

        EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 1u);
        EXPECT_FALSE(std::filesystem::exists(earlierPart));
        EXPECT_EQ(ReadHost(running.StagedHostPath()), "in progress");
        ASSERT_TRUE(running.Commit());
        EXPECT_EQ(ReadHost(device.Path() / "In/running.txt"), "in progress");
        EXPECT_FALSE(std::filesystem::exists(device.Path() / "In/earlier.txt"));
    }
}

// The records folder's names: one record per part in progress.
std::vector<std::string> Records()
{
    const std::filesystem::path records = platform::WholeFilePartRecords();
    return std::filesystem::is_directory(records) ? Names(records) : std::vector<std::string>{};
}

// On a file system that takes no mark, the writer keeps a record of each part while it is
// in progress, in a folder the program keeps from every other writer: a killed writer's
// parts are removed at the next start and its records dropped, while a file merely named
// like one of its parts, one that took a recorded part's name, a recorded part with a
// second name and the part of a writer still running are kept. A committed or abandoned
// file leaves no record. Before, such parts were never removed.
TEST_F(WholeFileTest, WhereNoMarkIsTakenTheWritersRecordsFindItsParts)
{
    const MarksRefused refused(true);
    platform::ProtectStartUpFiles(u"\\");
    std::filesystem::create_directories(device.Path() / "In/Deep");
    device.WriteFile("In/replaced.txt", "old");
    {
        // What ends in this process leaves no record behind.
        platform::WholeFile committed;
        ASSERT_TRUE(committed.Create(CString(u"\\In\\replaced.txt")));
        ASSERT_TRUE(Write(committed, "new"));
        EXPECT_EQ(Records().size(), 1u);
        EXPECT_TRUE(committed.Commit());
        platform::WholeFile abandoned;
        ASSERT_TRUE(abandoned.Create(CString(u"\\In\\abandoned.txt")));
        abandoned.Abandon();
        EXPECT_TRUE(Records().empty());
    }
    const pid_t killed = KilledWriter({u"\\report.txt", u"\\In\\Deep\\deep.bin", u"\\In\\linked.txt",
                                       u"\\In\\taken.txt"});
    ASSERT_NE(killed, 0);
    const std::string mark = PartMark(killed);
    const std::vector<std::filesystem::path> parts = FilesNamedWith(device.Path(), mark);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(Records().size(), 4u);
    // One part gets a second name, another's name is taken by a file of the user's.
    const std::filesystem::path linked = FilesNamedWith(device.Path() / "In", "linked.txt" + mark).at(0);
    std::filesystem::create_hard_link(linked, device.Path() / "In/second-name.txt");
    const std::filesystem::path taken = FilesNamedWith(device.Path() / "In", "taken.txt" + mark).at(0);
    std::filesystem::remove(taken);
    device.WriteFile(std::filesystem::relative(taken, device.Path()).string(), "the user's");
    // Files only named like parts of the killed writer and of others.
    const std::string ended = std::to_string(EndedProcess());
    const std::vector<std::string> lookalikes = {
        "In/user.txt.~part2000000000-1",
        "In/minutes.~part" + ended + "-12",
        "In/report.txt" + mark + "99",
    };
    for (const std::string& name : lookalikes)
        device.WriteFile(name, "kept");
    // A write of this process in progress keeps its part and its record.
    platform::WholeFile running;
    ASSERT_TRUE(running.Create(CString(u"\\In\\running.txt")));
    ASSERT_TRUE(Write(running, "in progress"));

    EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 2u);
    for (const std::filesystem::path& part : parts) {
        const bool kept = part == linked || part == taken;
        EXPECT_EQ(std::filesystem::exists(part), kept) << part;
    }
    EXPECT_EQ(ReadHost(linked), "half");
    EXPECT_EQ(ReadHost(device.Path() / "In/second-name.txt"), "half");
    EXPECT_EQ(ReadHost(taken), "the user's");
    for (const std::string& name : lookalikes)
        EXPECT_EQ(ReadHost(device.Path() / name), "kept") << name;
    EXPECT_EQ(ReadHost(device.Path() / "In/replaced.txt"), "new");
    EXPECT_EQ(Records().size(), 1u) << "the running write's record alone";
    ASSERT_TRUE(running.Commit());
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(ReadHost(device.Path() / "In/running.txt"), "in progress");
    EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 0u);
}

// A file replaced through a folder held open (an archive's entry) is a part as any other
// while it is written: marked, or recorded by its path where the file system takes no
// mark, so that a start finds it once no writer holds it; once in place it is no part,
// whatever it is named later, and leaves no record.
TEST_F(WholeFileTest, AFileReplacedThroughAFolderHeldOpenIsAPartUntilInPlace)
{
    std::filesystem::create_directories(device.Path() / "In");
    const std::string mark = std::string("replaced.txt") + platform::kWholeFilePartMark + std::to_string(::getpid()) + "-";
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "recorded");
        const MarksRefused refused(!marked);
        device.WriteFile("In/replaced.txt", "old");
        platform::OutsideFolder folder;
        ASSERT_TRUE(folder.Open(u"\\In"));
        {
            platform::OutsideFile given;
            ASSERT_TRUE(folder.StartFile(given, u"replaced.txt"));
            ASSERT_GE(std::fputs("half", given.Stream()), 0);
            ASSERT_EQ(std::fflush(given.Stream()), 0);
            const std::vector<std::filesystem::path> parts = FilesNamedWith(device.Path() / "In", mark);
            ASSERT_EQ(parts.size(), 1u);
            if (!marked) {
                EXPECT_EQ(Records().size(), 1u);
            }
            EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 0u) << "held while written";
            // Given up as the end of its process gives it up: the start removes it.
            platform::ReleaseOwnPart(parts[0].filename().string());
            EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 1u);
            EXPECT_FALSE(std::filesystem::exists(parts[0]));
            EXPECT_FALSE(folder.CommitFile(given));
        }
        EXPECT_EQ(ReadHost(device.Path() / "In/replaced.txt"), "old");
        EXPECT_TRUE(Records().empty());

        platform::OutsideFile file;
        ASSERT_TRUE(folder.StartFile(file, u"replaced.txt"));
        const std::vector<std::filesystem::path> parts = FilesNamedWith(device.Path() / "In", mark);
        ASSERT_EQ(parts.size(), 1u);
        ASSERT_GE(std::fputs("new", file.Stream()), 0);
        ASSERT_TRUE(folder.CommitFile(file));
        EXPECT_TRUE(FilesNamedWith(device.Path() / "In", mark).empty());
        EXPECT_TRUE(Records().empty());
        std::filesystem::rename(device.Path() / "In/replaced.txt", parts[0]);
        EXPECT_EQ(platform::RemoveAbandonedWholeFileParts(device.Path(), 1000000), 0u);
        EXPECT_EQ(ReadHost(parts[0]), "new");
        std::filesystem::remove(parts[0]);
    }
}

}  // namespace
