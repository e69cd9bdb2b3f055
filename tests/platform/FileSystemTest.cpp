// File operations on device paths: the error codes the runtime compares, searches
// sorted by name with "*" and "?", copies and moves with their refusals, read-only files.
#include "platform/FileSystem.h"

#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "support/DeviceFolder.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a fresh fixture for each test, so files, folders and attributes left by one
// test are not seen by the next.
class FileSystemTest : public ::testing::Test {
protected:
    // Tests prepare and check files here by host name, such as "ToPC/Out.txt", while the platform
    // calls name the same files by device path, such as "\topc\OUT.TXT".
    DeviceFolder m_temp;
};

// Collects the names a pattern finds, in the order the search yields them. A failed Start gives an
// empty list and leaves its error code unchecked; the caller must test that itself.
std::vector<CString> Search(const CString& pattern)
{
    std::vector<CString> names;
    platform::FileSearch search;
    if (!search.Start(pattern))
        return names;
    // Start has already loaded the first match, so its name is taken before Next is asked for
    // another; a plain while loop would lose it.
    do
        names.push_back(search.Data().name);
    while (search.Next());
    // The end of a search is told from a failure by this code alone, since Next returns false
    // either way. The expectation does not stop the helper, so the caller still gets the names.
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNoMoreFiles);
    return names;
}

TEST_F(FileSystemTest, OpenFileWritesAndReadsThroughDevicePaths)
{
    ASSERT_TRUE(platform::CreateDirectory(u"\\ToPC"));
    // The folder was made as "\ToPC" and is named here with a slash and in lower case. Reading the
    // result back under "ToPC" shows that the file landed in that folder and not in a second one
    // called "topc".
    FILE* file = platform::OpenFile(u"/topc/Out.txt", u"wb");
    ASSERT_NE(file, nullptr);
    std::fputs("hello", file);
    std::fclose(file);
    EXPECT_EQ(m_temp.ReadFile("ToPC/Out.txt"), "hello");
    // The text mode with its encoding suffix must be accepted and leave the bytes alone: five were
    // written, so five are read although seven are asked for.
    file = platform::OpenFile(u"\\TOPC\\OUT.TXT", u"rt, ccs=UNICODE");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, 7, file), 5u);
    std::fclose(file);

    // A missing last name and a missing folder on the way give different codes. A folder opened as
    // a file is access denied, but with a trailing separator the path counts as not found. The bad
    // mode is tried on a file that exists, so the mode alone causes that error.
    struct Failure {
        const char16_t* path;
        const char16_t* mode;
        uint32_t error;
    } failures[] = {
        {u"\\ToPC\\missing.txt", u"rb", platform::kErrorFileNotFound},
        {u"\\NoFolder\\x.txt", u"rb", platform::kErrorPathNotFound},
        {u"\\NoFolder\\x.txt", u"wb", platform::kErrorPathNotFound},
        {u"\\ToPC", u"rb", platform::kErrorAccessDenied},
        {u"\\ToPC\\", u"wb", platform::kErrorPathNotFound},
        {u"\\ToPC\\Out.txt", u"q", platform::kErrorInvalidParameter},
    };
    for (const Failure& f : failures) {
        // Clears the code of the case before. Two neighbouring cases expect the same path error,
        // and a stale value would let the second pass without setting one.
        platform::SetLastError(0);
        EXPECT_EQ(platform::OpenFile(f.path, f.mode), nullptr) << CString(f.path);
        EXPECT_EQ(platform::GetLastError(), f.error) << CString(f.path);
    }
}

TEST_F(FileSystemTest, SearchListsMatchesSortedByName)
{
    // Each file holds four bytes, which the size check below relies on. The last entry also brings
    // the folder Sub into being, so the root has six entries and x.txt must not appear among them.
    for (const char* name : {"b.txt", "A.TXT", "c.log", "README", "a1.txt", "Sub/x.txt"})
        m_temp.WriteFile(name, "1234");
    // The expected order ignores case: README comes after c.log, where a comparison of raw
    // character codes would put it before a1.txt. A.TXT precedes a1.txt because the dot sorts
    // before the digit. The pattern "*.*" also finds names without a dot, folders included.
    struct Case {
        const char16_t* pattern;
        std::vector<CString> names;
    } cases[] = {
        {u"\\*.*", {u"A.TXT", u"a1.txt", u"b.txt", u"c.log", u"README", u"Sub"}},
        {u"\\*", {u"A.TXT", u"a1.txt", u"b.txt", u"c.log", u"README", u"Sub"}},
        {u"\\*.txt", {u"A.TXT", u"a1.txt", u"b.txt"}},
        {u"\\?.txt", {u"A.TXT", u"b.txt"}},
        {u"\\a*", {u"A.TXT", u"a1.txt"}},
        {u"/readme", {u"README"}},
        {u"\\SUB\\*.*", {u"x.txt"}},
        {u"\\*.zip", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.pattern), c.names) << CString(c.pattern);

    // One search object is started again and again without being closed, so each Start must drop
    // the state of the former search. A path without wildcards finds the folder entry itself, not
    // what the folder holds.
    platform::FileSearch search;
    ASSERT_TRUE(search.Start(u"\\sub"));
    EXPECT_EQ(search.Data().attributes & platform::kFileAttributeDirectory, platform::kFileAttributeDirectory);
    ASSERT_TRUE(search.Start(u"\\b.txt"));
    EXPECT_EQ(search.Data().size, 4u);
    // An existing folder without a match and a folder that does not exist both fail in Start, and
    // the code tells them apart.
    EXPECT_FALSE(search.Start(u"\\*.zip"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(search.Start(u"\\Nowhere\\*.*"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
    // Nothing follows the last separator, so there is no name to search for, although the folder
    // exists.
    EXPECT_FALSE(search.Start(u"\\Sub\\"));
}

TEST_F(FileSystemTest, PatternsMatchLikeTheDevice)
{
    // A star may take no characters or many, dots included: for "a.b.c" against "*.c" it has to
    // take "a.b" and not stop at the first dot. A question mark needs exactly one character, so
    // "ac" fails "a?c".
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"README", u"*.*", true},  {u"a.b.c", u"*.c", true},     {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},     {u"ABC.txt", u"abc.TXT", true}, {u"abc", u"*b*", true},
        {u"abc", u"*d*", false},    {u"aXbXc", u"a*b*c", true},   {u"", u"*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::MatchesPattern(c.name, c.pattern), c.match) << CString(c.name) << " " << CString(c.pattern);
}

TEST_F(FileSystemTest, FoldersReportTheDeviceCodes)
{
    EXPECT_TRUE(platform::CreateDirectory(u"\\Data"));
    EXPECT_FALSE(platform::CreateDirectory(u"\\DATA"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAlreadyExists);
    EXPECT_FALSE(platform::CreateDirectory(u"\\Missing\\Child"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
    // One file inside is enough to have the removal refused; RemoveDirectory does not empty a
    // folder for its caller.
    m_temp.WriteFile("Data/f.txt", "x");
    EXPECT_FALSE(platform::RemoveDirectory(u"\\data"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorDirNotEmpty);
    EXPECT_TRUE(platform::DeleteFile(u"\\data\\F.TXT"));
    EXPECT_FALSE(platform::DeleteFile(u"\\data\\F.TXT"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    // DeleteFile must refuse a folder even when it is empty, as it is here, and leave it standing
    // for the RemoveDirectory call below.
    EXPECT_FALSE(platform::DeleteFile(u"\\data"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    // A trailing separator is accepted when removing a folder, unlike when opening a file or
    // starting a search.
    EXPECT_TRUE(platform::RemoveDirectory(u"\\data\\"));
    EXPECT_FALSE(platform::RemoveDirectory(u"\\data"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(platform::RemoveDirectory(u"\\"));
    EXPECT_EQ(platform::GetFileAttributes(u"\\data"), platform::kInvalidFileAttributes);
}

TEST_F(FileSystemTest, CopyAndMoveRefuseExistingTargets)
{
    m_temp.WriteFile("a.txt", "first");
    m_temp.WriteFile("b.txt", "second");
    // The last argument is the fail-if-exists flag. With true the existing target is refused and
    // keeps its content; with false, below, it is overwritten under whatever case it is named in.
    EXPECT_FALSE(platform::CopyFile(u"\\A.TXT", u"\\b.txt", true));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
    EXPECT_EQ(m_temp.ReadFile("b.txt"), "second");
    EXPECT_TRUE(platform::CopyFile(u"\\A.TXT", u"\\B.TXT", false));
    EXPECT_EQ(m_temp.ReadFile("b.txt"), "first");
    EXPECT_TRUE(platform::CopyFile(u"\\a.txt", u"\\New.txt", true));
    EXPECT_EQ(m_temp.ReadFile("New.txt"), "first");
    EXPECT_FALSE(platform::CopyFile(u"\\none.txt", u"\\x.txt", false));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

    // Without a third argument a move refuses an existing target, and its code differs from the
    // one CopyFile gives for the same refusal. Passing true, as further down, replaces the target.
    EXPECT_FALSE(platform::MoveFile(u"\\a.txt", u"\\b.txt"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAlreadyExists);
    EXPECT_TRUE(platform::MoveFile(u"\\a.txt", u"\\moved.txt"));
    EXPECT_EQ(platform::GetFileAttributes(u"\\a.txt"), platform::kInvalidFileAttributes);
    EXPECT_TRUE(platform::MoveFile(u"\\moved.txt", u"\\MOVED.TXT"));  // case alone renames
    // Checked through the host, since a device path would find the file under either spelling and
    // prove nothing about the rename.
    EXPECT_TRUE(std::filesystem::exists(m_temp.Path() / "MOVED.TXT"));
    EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "moved.txt"));
    m_temp.WriteFile("c.txt", "third");
    EXPECT_TRUE(platform::MoveFile(u"\\c.txt", u"\\b.txt", true));
    EXPECT_EQ(m_temp.ReadFile("b.txt"), "third");
}

// Two names of one file (a hard link) are one file: a move of one onto the other leaves it
// under the target's name alone (before, the rename did nothing and reported success), a
// copy of one onto the other is refused, and a name made another name of a file replaces
// what stood there in one step.
TEST_F(FileSystemTest, TwoNamesOfOneFileAreOneFile)
{
    m_temp.WriteFile("a.txt", "one file");
    std::filesystem::create_hard_link(m_temp.Path() / "a.txt", m_temp.Path() / "Sub.txt");
    EXPECT_FALSE(platform::CopyFile(u"\\a.txt", u"\\sub.txt", false));
    // With replacing not allowed, the second name counts as an existing target even though it is
    // the same file, and both names stay.
    EXPECT_FALSE(platform::MoveFile(u"\\a.txt", u"\\SUB.TXT", false));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAlreadyExists);
    EXPECT_TRUE(std::filesystem::exists(m_temp.Path() / "a.txt"));
    EXPECT_TRUE(platform::MoveFile(u"\\a.txt", u"\\SUB.TXT", true));
    EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "a.txt"));
    EXPECT_EQ(m_temp.ReadFile("Sub.txt"), "one file");
    // The count falls from two to one, so the old name is really gone and the content was not
    // copied.
    EXPECT_EQ(std::filesystem::hard_link_count(m_temp.Path() / "Sub.txt"), 1u);

    m_temp.WriteFile("other.txt", "other");
    // The first path is the file that gains a name, the second the name taken over. The content of
    // other.txt is given up, and both names then lead to one file.
    EXPECT_TRUE(platform::ReplaceWithLink(u"\\sub.txt", u"\\OTHER.txt"));
    EXPECT_EQ(m_temp.ReadFile("other.txt"), "one file");
    EXPECT_TRUE(std::filesystem::equivalent(m_temp.Path() / "other.txt", m_temp.Path() / "Sub.txt"));
    std::filesystem::create_directories(m_temp.Path() / "Folder");
    EXPECT_FALSE(platform::ReplaceWithLink(u"\\sub.txt", u"\\folder"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(m_temp.Path() / "Folder"));
    // Listed in the order the sort below gives, with capitals before small letters. A temporary
    // name left by the replacement or by the refused attempt on the folder would show up as an
    // extra entry.
    const std::vector<std::filesystem::path> expected = {m_temp.Path() / "Folder", m_temp.Path() / "Sub.txt",
                                                         m_temp.Path() / "other.txt"};
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path()))
        names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << "nothing left beside them";
}

// A copy cut short by a limit on file sizes (as by a full disk) fails, leaving the file
// it would have replaced as it was, and no part of itself, beside it or in a new file.
TEST_F(FileSystemTest, ACopyThatFailsHalfWayLeavesNoPartBehind)
{
    // Twice the limit set below, so a copy runs out of room part of the way. Both files are
    // written before the limit applies.
    m_temp.WriteFile("Big/source.bin", std::string(200000, 'b'));
    m_temp.WriteFile("Big/old.bin", "old");
    {
        // Kept in a block of its own so that the limit ends before the full-size copies further
        // down.
        testing_support::FileSizeLimit limit;
        ASSERT_TRUE(limit.Set(100000));
        // Three routes are tried under the limit: over an existing file, to a new name with
        // overwriting allowed, and to a new name that must not exist.
        EXPECT_FALSE(platform::CopyFile(u"\\Big\\source.bin", u"\\Big\\old.bin", false));
        EXPECT_FALSE(platform::CopyFile(u"\\Big\\source.bin", u"\\Big\\new.bin", false));
        EXPECT_FALSE(platform::CopyFile(u"\\Big\\source.bin", u"\\Big\\fresh.bin", true));
    }
    EXPECT_TRUE(m_temp.ReadFile("Big/old.bin") == "old");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path() / "Big"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old.bin", "source.bin"}));

    // Whole copies still replace, and a new one keeps the source's permissions.
    ::chmod((m_temp.Path() / "Big/source.bin").c_str(), 0640);
    EXPECT_TRUE(platform::CopyFile(u"\\Big\\source.bin", u"\\Big\\old.bin", false));
    EXPECT_EQ(m_temp.ReadFile("Big/old.bin").size(), 200000u);
    EXPECT_TRUE(platform::CopyFile(u"\\Big\\source.bin", u"\\Big\\new.bin", false));
    struct stat status;
    // Stops the test on failure, because status would otherwise be read without having been filled
    // in.
    ASSERT_EQ(::stat((m_temp.Path() / "Big/new.bin").c_str(), &status), 0);
    // The mask drops the file type bits, leaving the permissions to compare with the 0640 given to
    // the source.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A copy of a file only its owner may read (one of passwords or keys) is its owner's alone
// too, whatever stood at the target, in every way a copy is made.
TEST_F(FileSystemTest, ACopyOfAnOwnerOnlyFileIsTheOwnersAlone)
{
    m_temp.WriteFile("secret.db", "profiles");
    std::filesystem::permissions(m_temp.Path() / "secret.db", std::filesystem::perms(0600));
    m_temp.WriteFile("old.db", "readable");
    // The target starts out readable by others, so a copy that kept the mode of the file it
    // replaces would fail the check below.
    std::filesystem::permissions(m_temp.Path() / "old.db", std::filesystem::perms(0644));
    struct Case {
        const char16_t* target;
        bool failIfExists;
    };
    for (const Case& copy : {Case{u"\\old.db", false}, Case{u"\\new.db", false}, Case{u"\\fresh.db", true}}) {
        ASSERT_TRUE(platform::CopyFile(u"\\secret.db", copy.target, copy.failIfExists)) << CString(copy.target).ToUtf8();
        EXPECT_TRUE(platform::IsOwnerOnly(copy.target)) << CString(copy.target).ToUtf8();
    }
    EXPECT_EQ(m_temp.ReadFile("old.db"), "profiles");
}

TEST_F(FileSystemTest, ReadOnlyFilesRefuseWritesAndDeletion)
{
    m_temp.WriteFile("ro.txt", "keep");
    ASSERT_TRUE(platform::SetFileAttributes(u"\\RO.txt", platform::kFileAttributeReadOnly));
    EXPECT_TRUE(platform::GetFileAttributes(u"\\ro.txt") & platform::kFileAttributeReadOnly);
    // Opening for writing would empty the file, so the refusal must come before any truncation;
    // the content check below would show the loss.
    EXPECT_EQ(platform::OpenFile(u"\\ro.txt", u"wb"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_FALSE(platform::DeleteFile(u"\\ro.txt"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    m_temp.WriteFile("other.txt", "x");
    // Allowing an overwrite does not override the read-only attribute of the target.
    EXPECT_FALSE(platform::CopyFile(u"\\other.txt", u"\\ro.txt", false));
    EXPECT_EQ(m_temp.ReadFile("ro.txt"), "keep");
    FILE* file = platform::OpenFile(u"\\ro.txt", u"rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // Setting the attributes to zero clears read-only, after which the same deletion that was
    // refused above succeeds.
    ASSERT_TRUE(platform::SetFileAttributes(u"\\ro.txt", 0));
    EXPECT_TRUE(platform::DeleteFile(u"\\ro.txt"));
}

TEST_F(FileSystemTest, InfoAndTempFolder)
{
    m_temp.WriteFile("Sized.bin", std::string(1234, 'x'));
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(u"\\sized.BIN", info));
    // The name comes back as it is stored, not in the spelling used to ask for it.
    EXPECT_EQ(info.name, CString(u"Sized.bin"));
    EXPECT_EQ(info.size, 1234u);
    // Compared for equality rather than by mask, so a plain writable file must report this one
    // attribute and no other.
    EXPECT_EQ(info.attributes, platform::kFileAttributeArchive);
    EXPECT_GT(info.lastWriteUtcMs, 0);
    // The path ends in a separator, so a file name can be appended directly. The folder itself
    // must exist on the host once the path has been handed out.
    EXPECT_EQ(platform::GetTempPath(), CString(u"\\Temp\\"));
    EXPECT_TRUE(std::filesystem::is_directory(m_temp.Path() / "Temp"));
}

}  // namespace
