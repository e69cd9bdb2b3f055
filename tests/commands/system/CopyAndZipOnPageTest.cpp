// Folder copies and zip archives as a project runs them: copied trees compared with
// diff -r, archives that command 267 writes checked with unzip -t and zipinfo, hostile
// archives built with python3's zipfile refused without a file written, and a failed
// rename that keeps the old archive.
#include "SystemTestSupport.h"

#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace system_test {
namespace {

constexpr int kCopy = 40, kZipAdd = 267, kZipExtract = 268, kZipList = 269;
const char16_t* kStatus = u"ERRORCODE";
const char16_t* kLocation = u"IERRORCODE";

Row R(int code, const CString& fields)
{
    return {code, Fields(fields.GetString())};
}

bool SameTrees(const CString& left, const CString& right, const std::vector<std::string>& excludes = {})
{
    std::vector<std::string> argv = {"diff", "-r"};
    for (const std::string& exclude : excludes)
        argv.push_back("--exclude=" + exclude);
    argv.push_back(Host(left));
    argv.push_back(Host(right));
    const testing_support::ToolResult result = RunTool(argv, {}, testing_support::ToolErrors::kIntoOutput);
    EXPECT_EQ(result.output, "");
    return result.exitCode == 0;
}

void MakeTree(const CString& root)
{
    WriteBytes(root + u"\\a.txt", "alpha");
    WriteBytes(root + u"\\b.doc", "beta");
    WriteBytes(root + u"\\sub\\c.txt", "gamma");
    WriteBytes(root + u"\\sub\\deep\\d.bin", std::string("\0\1\2", 3));
    WriteBytes(root + u"\\x.txt\\e.log", "epsilon");
}

using CopyOnPageTest = SystemCommandTest;

TEST_F(CopyOnPageTest, FolderTreesCopyWholeAndASecondRunNeedsOverwrite)
{
    if (!HasTool("diff"))
        GTEST_SKIP() << "diff is not installed";
    MakeTree(u"\\Shop\\src");
    const auto reports = RunRows({
        R(kCopy, u"\"\\Shop\\src\\\"¤\"\\Shop\\dst\"¤0"), Report({kStatus}),
        R(kCopy, u"\"\\Shop\\src\\\"¤\"\\Shop\\dst\"¤0"), Report({kStatus, kLocation}),
        R(kCopy, u"\"\\Shop\\src\\\"¤\"\\Shop\\dst\"¤1"), Report({kStatus}),
        R(kCopy, u"\"\\Shop\\src\\*.txt\"¤\"\\Shop\\pat\"¤1"), Report({kStatus}),
        R(kCopy, u"\"\\Shop\\src\\a.txt\"¤\"\\Shop\\one\\\"¤0"),
        R(kCopy, u"\"\\Shop\\src\\a.txt\"¤\"\\Shop\\one\\renamed.txt\"¤0"), Report({kStatus}),
        R(kCopy, u"\"\\Shop\\src\\none.txt\"¤\"\\Shop\\one\\\"¤0"), Report({kStatus, kLocation, u"ERRORMSG"}),
        R(kCopy, u"\"\\Shop\\missing\\\"¤\"\\Shop\\made\"¤0"), Report({kStatus}),
    });
    EXPECT_EQ(DescribeAll(reports), "[0] [-501][1.120] [0] [0] [0] [-501][1.121][The system cannot find the file "
                                    "specified.\r\n(2)] [0]");
    EXPECT_TRUE(SameTrees(u"\\Shop\\src", u"\\Shop\\dst"));
    // The pattern takes a.txt and the folder x.txt whole, not b.doc nor sub.
    EXPECT_TRUE(SameTrees(u"\\Shop\\src", u"\\Shop\\pat", {"b.doc", "sub"}));
    EXPECT_EQ(ReadBytes(u"\\Shop\\one\\a.txt"), "alpha");
    EXPECT_EQ(ReadBytes(u"\\Shop\\one\\renamed.txt"), "alpha");
    EXPECT_NE(platform::GetFileAttributes(u"\\Shop\\made"), platform::kInvalidFileAttributes);
}

// A destination two or more levels inside the source used to be copied into itself one
// level deeper each time until the paths grew too long; so did one named through a link
// that leads into the source (the copy then failed past the path limit, a hundred nested
// copies left behind).
TEST_F(CopyOnPageTest, DestinationsInsideTheSourceEndAtAnyDepth)
{
    if (!HasTool("diff"))
        GTEST_SKIP() << "diff is not installed";
    struct Case {
        const char16_t* source;
        const char16_t* destination;
        const char* excluded;  // the top folder of the source that holds the destination
        const char16_t* link = nullptr;  // a link to the source that the destination is named through
    };
    const std::vector<Case> cases = {{u"\\Shop\\n1", u"\\Shop\\n1\\copy", "copy"},
                                     {u"\\Shop\\n2", u"\\Shop\\n2\\sub\\copy", "copy"},
                                     {u"\\Shop\\n3", u"\\Shop\\N3\\SUB\\deep\\copy", "copy"},
                                     {u"\\Shop\\n4", u"\\Shop\\via4\\copy", "copy", u"\\Shop\\via4"},
                                     {u"\\Shop\\n5", u"\\Shop\\via5\\sub\\copy", "copy", u"\\Shop\\via5"}};
    std::vector<Row> rows;
    for (const Case& c : cases) {
        MakeTree(c.source);
        if (c.link != nullptr)
            std::filesystem::create_directory_symlink(Host(c.source), Host(c.link));
        rows.push_back(R(kCopy, Quoted(CString(c.source) + u"\\") + u"¤" + Quoted(c.destination) + u"¤0"));
        rows.push_back(Report({kStatus}));
    }
    EXPECT_EQ(DescribeAll(RunRows(rows)), "[0] [0] [0] [0] [0]");
    for (const Case& c : cases) {
        // The copy holds the tree as it was before the copy began: no copy of itself.
        MakeTree(u"\\Shop\\expected");
        EXPECT_TRUE(SameTrees(u"\\Shop\\expected", c.destination, {"copy", c.excluded}));
        std::filesystem::remove_all(platform::ResolvePath(u"\\Shop\\expected"));
        EXPECT_EQ(platform::GetFileAttributes(CString(c.destination) + u"\\copy"), platform::kInvalidFileAttributes);
    }
}

TEST_F(CopyOnPageTest, DestinationPathsOverTheLimitFailWithTheSystemText)
{
    const CString longName(u'n', 240);
    WriteBytes(u"\\Shop\\long\\" + CString(u'f', 30) + u".txt", "x");
    const auto reports = RunRows({
        R(kCopy, u"\"\\Shop\\long\\\"¤" + Quoted(u"\\Shop\\" + longName) + u"¤0"),
        Report({kStatus, kLocation, u"ERRORMSG"}),
    });
    EXPECT_EQ(DescribeAll(reports), "[-501][1.120][The filename or extension is too long.\r\n(206)]");
}

TEST_F(CopyOnPageTest, OverwriteFlagIsTheParameterTextsLastCharacter)
{
    const std::vector<std::pair<const char16_t*, const char*>> cases = {
        {u"0", "[-501]"}, {u"", "[-501]"}, {u"1", "[0]"}, {u"0¤x1", "[0]"}, {u"1 ", "[-501]"}};
    WriteBytes(u"\\Shop\\ow\\a.txt", "new");
    std::vector<Row> rows;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CString target = u"\\Shop\\ow\\b" + IntToString(static_cast<int>(i)) + u".txt";
        WriteBytes(target, "old");
        rows.push_back(R(kCopy, u"\"\\Shop\\ow\\a.txt\"¤" + Quoted(target) + u"¤" + cases[i].first));
        rows.push_back(Report({kStatus}));
    }
    const auto reports = RunRows(rows);
    ASSERT_EQ(reports.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(CString(cases[i].first).ToUtf8());
        EXPECT_EQ(Describe(reports[i]), cases[i].second);
        EXPECT_EQ(ReadBytes(u"\\Shop\\ow\\b" + IntToString(static_cast<int>(i)) + u".txt"),
                  std::string(cases[i].second) == "[0]" ? "new" : "old");
    }
}

using ZipOnPageTest = SystemCommandTest;

// The file list of command 267 as a text literal: the items joined with CR.
CString FileList(std::initializer_list<const char16_t*> files)
{
    CString list;
    for (const char16_t* file : files)
        list += (list.IsEmpty() ? CString() : CString(u"\r")) + file;
    return Quoted(list);
}

std::string Unzip(const std::vector<std::string>& argv)
{
    return RunTool(argv, {}, testing_support::ToolErrors::kIntoOutput).output;
}

TEST_F(ZipOnPageTest, AddedArchivesPassUnzipAndListExtractAndReplaceByName)
{
    if (!HasTool("unzip") || !HasTool("zipinfo"))
        GTEST_SKIP() << "unzip is not installed";
    WriteBytes(u"\\Shop\\z\\in\\one.txt", "first file");
    WriteBytes(u"\\Shop\\z\\in\\two.bin", std::string(70000, 'q'));
    WriteBytes(u"\\Shop\\z\\in\\new\\ONE.TXT", "replacement");
    WriteBytes(u"\\Shop\\z\\in\\sub\\three.txt", "third");
    const auto reports = RunRows({
        R(kZipAdd, u"\"\\Shop\\z\\a.zip\"¤" + FileList({u"\\Shop\\z\\in\\one.txt", u"", u"\\Shop\\z\\in\\two.bin"})),
        Report({kStatus}),
        R(kZipAdd, u"\"\\Shop\\z\\a.zip\"¤" + FileList({u"\\Shop\\z\\in\\new\\ONE.TXT", u"\\Shop\\z\\in\\sub\\three.txt"})),
        Report({kStatus}),
        R(kZipList, u"\"\\Shop\\z\\a.zip\"¤VAR(1)¤VAR(2)¤\";\""), Report({u"VAR(1)", u"VAR(2)", kStatus}),
        R(kZipExtract, u"\"\\Shop\\z\\a.zip\"¤3¤\"ignored\"¤\"\\Shop\\z\\out\\third.txt\""),
        R(kZipExtract, u"\"\\Shop\\z\\a.zip\"¤0¤\"one.txt\"¤\"\\Shop\\z\\out\\by-name.txt\""), Report({kStatus}),
        R(kZipExtract, u"\"\\Shop\\z\\a.zip\"¤0¤\"none.txt\"¤\"\\Shop\\z\\out\\x.txt\""), Report({kStatus, kLocation}),
        R(kZipExtract, u"\"\\Shop\\z\\a.zip\"¤9¤\"\"¤\"\\Shop\\z\\out\\x.txt\""), Report({kStatus, kLocation}),
        R(kZipExtract, u"\"\\Shop\\z\\a.zip\"¤0¤\"\"¤\"\\Shop\\z\\all\""), Report({kStatus}),
        R(kZipList, u"\"\\Shop\\z\\none.zip\"¤VAR(1)¤VAR(2)¤\"\""), Report({kStatus, kLocation}),
        R(kZipAdd, u"\"\\Shop\\z\\empty.zip\"¤\"\""), R(kZipList, u"\"\\Shop\\z\\empty.zip\"¤VAR(1)¤VAR(2)¤\"\""),
        Report({u"VAR(1)", u"VAR(2)", kStatus}),
        R(kZipAdd, u"\"\\Shop\\z\\b.zip\"¤\"\\Shop\\z\\in\\missing.txt\""), Report({kStatus, kLocation}),
    });
    EXPECT_EQ(DescribeAll(reports), "[0] [0] [ONE.TXT;two.bin;three.txt][3][0] [0] [-509][1.1117] [-507][1.1118] [0] "
                                    "[-503][1.1119] [][0][0] [-508][1.1113]");
    const std::string archive = Host(u"\\Shop\\z\\a.zip");
    EXPECT_NE(Unzip({"unzip", "-t", archive}).find("No errors detected"), std::string::npos);
    const std::string listing = Unzip({"zipinfo", "-1", archive});
    EXPECT_EQ(listing, "ONE.TXT\ntwo.bin\nthree.txt\n");
    EXPECT_NE(Unzip({"zipinfo", archive}).find(" def"), std::string::npos);
    EXPECT_EQ(Unzip({"unzip", "-p", archive, "ONE.TXT"}), "replacement");
    EXPECT_EQ(ReadBytes(u"\\Shop\\z\\out\\third.txt"), "third");
    EXPECT_EQ(ReadBytes(u"\\Shop\\z\\out\\by-name.txt"), "replacement");
    EXPECT_EQ(ReadBytes(u"\\Shop\\z\\all\\two.bin"), std::string(70000, 'q'));
    EXPECT_EQ(Unzip({"unzip", "-t", Host(u"\\Shop\\z\\empty.zip")}).find("error"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(archive + ".TMP"));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\z\\b.zip")));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\z\\b.zip.TMP")));
}

// Archives built by python3's zipfile: entries whose names or kinds could put a file
// outside the target folder refuse the whole extraction, and nothing is written; a
// damaged entry leaves no partial file.
TEST_F(ZipOnPageTest, HostileArchivesWriteNothing)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::string script = R"(
import sys, zipfile, stat
folder = sys.argv[1]
def make(name, entries):
    with zipfile.ZipFile(folder + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data, link in entries:
            info = zipfile.ZipInfo(entry)
            info.compress_type = zipfile.ZIP_DEFLATED
            if link:
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, data)
make("dots.zip", [("ok.txt", "fine", False), ("a/..", "x", False)])
make("absolute.zip", [("ok.txt", "fine", False), ("/etc/evil.txt", "x", False)])
make("drive.zip", [("ok.txt", "fine", False), ("C:evil.txt", "x", False)])
make("link.zip", [("ok.txt", "fine", False), ("link", "/etc/passwd", True)])
make("dot.zip", [("ok.txt", "fine", False), ("sub/.", "x", False)])
make("folders.zip", [("dir/", "", False), ("dir/inner.txt", "inner", False), ("../../up.txt", "up", False)])
data = b"payload " * 5000
with zipfile.ZipFile(folder + "/crc.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("good.txt", "good")
    z.writestr("bad.bin", data)
raw = bytearray(open(folder + "/crc.zip", "rb").read())
at = raw.find(data)
raw[at + 100] ^= 0xFF
open(folder + "/crc.zip", "wb").write(bytes(raw))
)";
    std::filesystem::create_directories(Host(u"\\Shop\\h"));
    ASSERT_EQ(RunTool({"python3", "-c", script, Host(u"\\Shop\\h")}).exitCode, 0);
    std::vector<Row> rows;
    for (const char16_t* name : {u"dots", u"absolute", u"drive", u"link", u"dot", u"folders", u"crc"}) {
        rows.push_back(R(kZipExtract, u"\"\\Shop\\h\\" + CString(name) + u".zip\"¤0¤\"\"¤\"\\Shop\\h\\" +
                                          CString(name) + u"\""));
        rows.push_back(Report({kStatus, kLocation}));
    }
    rows.push_back(R(kZipExtract, u"\"\\Shop\\h\\link.zip\"¤2¤\"\"¤\"\\Shop\\h\\one-link\""));
    rows.push_back(Report({kStatus}));
    rows.push_back(R(kZipExtract, u"\"\\Shop\\h\\crc.zip\"¤2¤\"\"¤\"\\Shop\\h\\one-crc.bin\""));
    rows.push_back(Report({kStatus}));
    EXPECT_EQ(DescribeAll(RunRows(rows)),
              "[-507][1.1118] [-507][1.1118] [-507][1.1118] [-507][1.1118] [-507][1.1118] [0][] [-507][1.1118] "
              "[-507] [-507]");
    for (const char16_t* name : {u"dots", u"absolute", u"drive", u"link", u"dot"})
        EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\h\\" + CString(name) + u"\\ok.txt"))) << CString(name).ToUtf8();
    // Folder entries are not recreated; "../../up.txt" lands in the target folder.
    EXPECT_EQ(ReadBytes(u"\\Shop\\h\\folders\\inner.txt"), "inner");
    EXPECT_EQ(ReadBytes(u"\\Shop\\h\\folders\\up.txt"), "up");
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\up.txt")));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\up.txt")));
    // The damaged entry's file is removed; the good one before it stays.
    EXPECT_EQ(ReadBytes(u"\\Shop\\h\\crc\\good.txt"), "good");
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\h\\crc\\bad.bin")));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\h\\one-link")));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\h\\one-crc.bin")));
}

// What one archive unpacks in all is bounded ([SyncLink] MaxExtractedSize): a small
// archive that declares or yields more is refused with the extraction's error, and an
// extraction of all entries writes nothing at all. Before, a 3 MB archive wrote 3 GiB. The
// bound of a received file (MaxUncompressedSize) is not the archive's.
TEST_F(ZipOnPageTest, ArchivesThatUnpackPastTheBoundWriteNothing)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    WriteBytes(u"\\Windows\\qclient.ini", "[SyncLink]\r\nMaxExtractedSize=100000\r\nMaxUncompressedSize=10\r\n");
    const std::string script = R"(
import sys, zipfile
folder = sys.argv[1]
def make(name, entries):
    with zipfile.ZipFile(folder + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, size in entries:
            z.writestr(entry, b"\0" * size)
make("bomb.zip", [("zeros.bin", 5000000)])
make("pair.zip", [("a.bin", 60000), ("b.bin", 60000)])
make("fits.zip", [("a.bin", 60000), ("b.bin", 40000)])
)";
    std::filesystem::create_directories(Host(u"\\Shop\\b"));
    ASSERT_EQ(RunTool({"python3", "-c", script, Host(u"\\Shop\\b")}).exitCode, 0);
    ASSERT_LT(std::filesystem::file_size(Host(u"\\Shop\\b\\bomb.zip")), 100000u) << "a small archive";
    const auto reports = RunRows({
        R(kZipExtract, u"\"\\Shop\\b\\bomb.zip\"¤1¤\"\"¤\"\\Shop\\b\\one\\zeros.bin\""), Report({kStatus, kLocation}),
        R(kZipExtract, u"\"\\Shop\\b\\bomb.zip\"¤0¤\"\"¤\"\\Shop\\b\\all\""), Report({kStatus, kLocation}),
        R(kZipExtract, u"\"\\Shop\\b\\pair.zip\"¤0¤\"\"¤\"\\Shop\\b\\pair\""), Report({kStatus, kLocation}),
        R(kZipExtract, u"\"\\Shop\\b\\fits.zip\"¤0¤\"\"¤\"\\Shop\\b\\fits\""), Report({kStatus}),
    });
    EXPECT_EQ(DescribeAll(reports), "[-507][1.1118] [-507][1.1118] [-507][1.1118] [0]");
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\b\\one\\zeros.bin")));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\b\\all\\zeros.bin")));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\b\\pair\\a.bin"))) << "nothing of a refused archive";
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\b\\pair\\b.bin")));
    EXPECT_EQ(ReadBytes(u"\\Shop\\b\\fits\\a.bin"), std::string(60000, '\0'));
    EXPECT_EQ(ReadBytes(u"\\Shop\\b\\fits\\b.bin"), std::string(40000, '\0'));
}

// An archive lists no more entries than one listing may look at ([Limits]
// MaxListingEntries): one of more is refused with the listing bound's error before its
// first name is read, and the references keep what they held; one at the bound lists
// whole. Before, an archive of 700,000 entries was listed for 42 s up to the cap on texts.
TEST_F(ZipOnPageTest, AnArchiveOfMoreEntriesThanAListingMayHoldIsNotListed)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    WriteBytes(u"\\Windows\\qclient.ini", "[Limits]\r\nMaxListingEntries=3\r\n");
    const std::string script = R"(
import sys, zipfile
folder = sys.argv[1]
for name, count in (("three.zip", 3), ("four.zip", 4)):
    with zipfile.ZipFile(folder + "/" + name, "w") as z:
        for index in range(count):
            z.writestr("e%d.txt" % index, b"x")
)";
    std::filesystem::create_directories(Host(u"\\Shop\\n"));
    ASSERT_EQ(RunTool({"python3", "-c", script, Host(u"\\Shop\\n")}).exitCode, 0);
    const auto reports = RunRows({
        R(kZipList, u"\"\\Shop\\n\\three.zip\"¤VAR(1)¤VAR(2)¤\",\""), Report({u"VAR(1)", u"VAR(2)", kStatus}),
        R(kZipList, u"\"\\Shop\\n\\four.zip\"¤VAR(1)¤VAR(2)¤\",\""), Report({u"VAR(1)", u"VAR(2)", kStatus, kLocation}),
    });
    EXPECT_EQ(DescribeAll(reports), "[e0.txt,e1.txt,e2.txt][3][0] [e0.txt,e1.txt,e2.txt][3][-9995][1.9995]");
}

// The old archive used to be deleted before the new one was renamed into its place, so a
// failed rename lost it.
// An archive of an owner-only file, or one that takes over the entries of an owner-only
// archive, is its owner's alone; an archive of readable files keeps the usual mode.
// Before, every archive was made with the default mode, readable by others.
TEST_F(ZipOnPageTest, ArchivesOfOwnerOnlyFilesAreTheOwnersAlone)
{
    if (!HasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    WriteBytes(u"\\Shop\\o\\secret.txt", "password");
    WriteBytes(u"\\Shop\\o\\plain.txt", "plain");
    ASSERT_TRUE(platform::RestrictToOwner(u"\\Shop\\o\\secret.txt"));
    const auto modeOf = [](const CString& file) {
        return static_cast<unsigned>(std::filesystem::status(Host(file)).permissions()) & 0777u;
    };
    unsigned secretFirst = 0;
    const auto reports = RunRows({
        R(kZipAdd, u"\"\\Shop\\o\\secret.zip\"¤\"\\Shop\\o\\secret.txt\""),
        Check(u"first", [&](CMyFormDlg&) { secretFirst = modeOf(u"\\Shop\\o\\secret.zip"); }),
        R(kZipAdd, u"\"\\Shop\\o\\secret.zip\"¤\"\\Shop\\o\\plain.txt\""),
        R(kZipAdd, u"\"\\Shop\\o\\plain.zip\"¤\"\\Shop\\o\\plain.txt\""),
        Report({kStatus}),
    });
    EXPECT_EQ(DescribeAll(reports), "[0]");
    EXPECT_EQ(secretFirst, 0600u);
    EXPECT_EQ(modeOf(u"\\Shop\\o\\secret.zip"), 0600u) << "the old archive's entries keep it so";
    EXPECT_EQ(Unzip({"unzip", "-p", Host(u"\\Shop\\o\\secret.zip"), "secret.txt"}), "password");
    EXPECT_EQ(Unzip({"zipinfo", "-1", Host(u"\\Shop\\o\\secret.zip")}), "secret.txt\nplain.txt\n");
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(modeOf(u"\\Shop\\o\\plain.zip"), 0666u & ~static_cast<unsigned>(mask));
}

TEST_F(ZipOnPageTest, AFailedRenameKeepsTheOldArchiveAndRemovesTheTemporaryOne)
{
    if (!HasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    WriteBytes(u"\\Shop\\k\\one.txt", "one");
    WriteBytes(u"\\Shop\\k\\two.txt", "two");
    const auto reports = RunRows({
        R(kZipAdd, u"\"\\Shop\\k\\a.zip\"¤\"\\Shop\\k\\one.txt\""), Report({kStatus}),
        Check(u"read-only", [](CMyFormDlg&) {
            ASSERT_TRUE(platform::SetFileAttributes(u"\\Shop\\k\\a.zip", platform::kFileAttributeReadOnly));
        }),
        R(kZipAdd, u"\"\\Shop\\k\\a.zip\"¤\"\\Shop\\k\\two.txt\""), Report({kStatus, kLocation}),
    });
    EXPECT_EQ(DescribeAll(reports), "[0] [-514][1.1115]");
    EXPECT_EQ(Unzip({"zipinfo", "-1", Host(u"\\Shop\\k\\a.zip")}), "one.txt\n");
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\k\\a.zip.TMP")));
    platform::SetFileAttributes(u"\\Shop\\k\\a.zip", 0);
}

// An archive is no program, whatever stood at the name libzip writes it to: a program of
// the device at the archive's temporary name does not pass its mode on to the archive that
// replaces it. Before, libzip gave the archive the program's mode 0755 and 267 renamed it into
// place as a program whose bytes the listed files chose.
TEST_F(ZipOnPageTest, AnArchiveIsNoProgramWhateverStoodAtItsName)
{
    if (!HasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    WriteBytes(u"\\Shop\\x\\note.txt", "#!/bin/sh\necho foreign\n");
    WriteBytes(u"\\Shop\\x\\a.zip.TMP", "#!/bin/sh\necho own\n");
    std::filesystem::permissions(Host(u"\\Shop\\x\\a.zip.TMP"), std::filesystem::perms(0755));
    const auto reports = RunRows({
        R(kZipAdd, u"\"\\Shop\\x\\a.zip\"¤\"\\Shop\\x\\note.txt\""),
        Report({kStatus}),
    });
    EXPECT_EQ(DescribeAll(reports), "[0]");
    EXPECT_EQ(Unzip({"unzip", "-p", Host(u"\\Shop\\x\\a.zip"), "note.txt"}), "#!/bin/sh\necho foreign\n");
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(Host(u"\\Shop\\x\\a.zip")).permissions()) & 0111u, 0u);
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\x\\a.zip.TMP")));
}

}  // namespace
}  // namespace system_test
