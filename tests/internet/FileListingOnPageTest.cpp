// The listing commands as a project runs them: the local listing (209) over a device
// folder in its four modes and with masks, and the remote listing (210) over the FTP
// test peer, plain and over TLS, with and without subfolders and MLSD.
#include "ActionRowsOnPage.h"
#include "FtpTestSupport.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/FileSystem.h"

namespace on_page_test {
namespace {

using namespace ftp_test;
using Reports = std::vector<std::vector<CString>>;

constexpr int kConnect = 109;
constexpr int kListLocal = 209;
constexpr int kListFtp = 210;

CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

Row List(int code, const CString& path, const CString& mode, const CString& separator)
{
    return {code, Fields((Literal(path) + u"¤" + mode + u"¤VAR(1)¤VAR(2)¤" + separator).GetString())};
}

Row Result()
{
    return Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

Row Connect(int port, const CString& security)
{
    const CString scrambled = ScrambleText(Literal(u"pw"), StoredPasswordKey());
    return {kConnect, Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(port) + u"¤" + Literal(u"dev") + u"¤").GetString()) +
                          scrambled + Fields((u"¤2¤" + security).GetString())};
}

class FileListingOnPageTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        state.ftpSession.reset();
        ActionRowsPageTest::TearDown();
    }
};

TEST_F(FileListingOnPageTest, LocalListingInEachModeAndWithMasks)
{
    const std::filesystem::path root = project.DeviceRoot() / "list";
    WriteBytes(root / "a.txt", "a");
    WriteBytes(root / "b.log", "b");
    WriteBytes(root / "sub" / "c.txt", "c");
    WriteBytes(root / "sub" / "deep" / "d.txt", "d");
    std::filesystem::create_directories(root / "zz");
    struct Case {
        Row row;
        const char16_t* list;
        const char16_t* count;
    };
    const Case cases[] = {
        {List(kListLocal, u"\\list\\", u"1", u"\",\""), u"a.txt,b.log,sub\\c.txt,sub\\deep\\d.txt", u"4"},
        {List(kListLocal, u"\\list\\", u"2", u"\",\""), u"a.txt,b.log", u"2"},
        {List(kListLocal, u"\\list\\", u"3", u"\",\""), u"sub,zz,sub\\deep", u"3"},
        {List(kListLocal, u"\\list\\", u"4", u"\",\""), u"sub,zz", u"2"},
        {List(kListLocal, u"\\list\\*.txt", u"1", u"\";\""), u"a.txt;sub\\c.txt;sub\\deep\\d.txt", u"3"},
        {List(kListLocal, u"\\list\\*.txt", u"2", u"\";\""), u"a.txt", u"1"},
        {List(kListLocal, u"\\list\\*.txt", u"2", u""), u"a.txt", u"1"},
        {List(kListLocal, u"\\list\\*.txt", u"1", u"\"<13>\"°101+°101\"<10>\""),
         u"a.txt\r\nsub\\c.txt\r\nsub\\deep\\d.txt", u"3"},
        {List(kListLocal, u"\\list\\*.none", u"1", u"\",\""), u"", u"0"},
        {List(kListLocal, u"\\missing\\*", u"1", u"\",\""), u"", u"0"},
    };
    std::vector<std::vector<Row>> pages;
    for (const Case& item : cases)
        pages.push_back({item.row, Result()});
    const std::vector<Reports> results = RunAll(pages);
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(results[index].size(), 1u);
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[0], cases[index].list) << Describe(values);
        EXPECT_EQ(values[1], cases[index].count) << Describe(values);
        EXPECT_EQ(values[2], u"0") << Describe(values);
    }
}

// A folder search that ends with an error part-way fails the local listing (-1 at
// 1.771) and stores nothing, also when it is the search for the subfolders to descend
// into, at any depth (that search's ending was not looked at: the listing went on with
// the folders read and reported success).
TEST_F(FileListingOnPageTest, ALocalFolderReadThatFailsEndsTheListing)
{
    const std::filesystem::path root = project.DeviceRoot() / "list";
    WriteBytes(root / "a.txt", "a");
    WriteBytes(root / "sub" / "c.txt", "c");
    WriteBytes(root / "sub" / "deep" / "d.txt", "d");
    WriteBytes(project.DeviceRoot() / "other" / "x.txt", "x");
    struct Case {
        const char16_t* failingFolder;
        const char16_t* pattern;
    };
    // The pattern matches no file, so only the subfolder searches meet the failing folder.
    const Case cases[] = {{u"\\list\\", u"\\list\\*.none"}, {u"\\list\\sub\\", u"\\list\\*.none"},
                          {u"\\list\\sub\\", u"\\list\\*.txt"}};
    // Each case's page makes its folder fail while it lists, and ends that afterwards.
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case c = cases[i];
        const CString name = u"fail " + IntToString(static_cast<int>(i));
        const auto fail = [c](CMyFormDlg&) { platform::FailFolderReads(c.failingFolder, platform::kErrorAccessDenied); };
        pages.push_back({Check(name, fail),
                         List(kListLocal, u"\\other\\", u"2", u"\",\""), Result(),
                         List(kListLocal, c.pattern, u"1", u"\",\""), Result(),
                         Check(u"end " + name, [](CMyFormDlg&) { platform::FailFolderReads(CString(), 0); })});
    }
    // Without the failure the same listings succeed.
    pages.push_back({List(kListLocal, u"\\list\\*.none", u"1", u"\",\""), Result()});
    pages.push_back({List(kListLocal, u"\\list\\*.txt", u"1", u"\",\""), Result()});
    const std::vector<Reports> results = RunAll(pages);
    platform::FailFolderReads(CString(), 0);
    ASSERT_EQ(results.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(CString(cases[i].failingFolder).ToUtf8() + " " + CString(cases[i].pattern).ToUtf8());
        ASSERT_EQ(results[i].size(), 2u);
        const std::vector<CString>& failed = results[i][1];
        EXPECT_EQ(failed[0], u"x.txt") << "the list of the earlier listing stays: " << Describe(failed);
        EXPECT_EQ(failed[1], u"1");
        EXPECT_EQ(failed[2], u"-1");
        EXPECT_EQ(failed[3], u"1.771");
        EXPECT_EQ(failed[4].Left(26), u"Error listing the files!\r\n") << Describe(failed);
    }
    const std::vector<CString>& none = results[std::size(cases)][0];
    EXPECT_EQ(none[1], u"0") << Describe(none);
    EXPECT_EQ(none[2], u"0") << Describe(none);
    EXPECT_EQ(results[std::size(cases) + 1][0][0], u"a.txt,sub\\c.txt,sub\\deep\\d.txt")
        << Describe(results[std::size(cases) + 1][0]);
}

TEST_F(FileListingOnPageTest, RemoteListingWithAndWithoutSubfolders)
{
    if (!HaveFtpPeer())
        GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed";
    TestCertificates certificates(project.DeviceRoot());
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=5000\n");
    struct Server {
        const char* mode;
        const char16_t* security;
        std::vector<std::string> options;
    };
    const Server kinds[] = {{"plain", u"0", {}}, {"explicit", u"2", {}}, {"explicit", u"2", {"--no-mlst"}}};
    std::vector<std::unique_ptr<FtpServer>> servers;
    std::vector<std::vector<Row>> cases;
    for (const Server& kind : kinds) {
        servers.push_back(std::make_unique<FtpServer>(project.DeviceRoot(), certificates));
        const std::filesystem::path root = servers.back()->Root();
        WriteBytes(root / "a.txt", "a");
        WriteBytes(root / "sub" / "b.txt", "b");
        WriteBytes(root / "sub" / "inner" / "c.txt", "c");
        ASSERT_TRUE(servers.back()->Start(kind.mode, kind.options));
        cases.push_back({Connect(servers.back()->Port(), kind.security), List(kListFtp, u"", u"0", u"\",\""), Result(),
                         List(kListFtp, u"", u"1", u"\",\""), Result()});
    }
    cases.push_back({List(kListFtp, u"", u"1", u"\",\""), Result()});
    state.ftpSession.reset();
    const std::vector<Reports> results = RunAll(cases);
    for (size_t index = 0; index < std::size(kinds); ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(results[index].size(), 2u);
        EXPECT_EQ(results[index][0][0], u"a.txt") << Describe(results[index][0]);
        EXPECT_EQ(results[index][0][1], u"1");
        EXPECT_EQ(results[index][1][0], u"a.txt,sub/b.txt,sub/inner/c.txt") << Describe(results[index][1]);
        EXPECT_EQ(results[index][1][1], u"3");
        EXPECT_EQ(results[index][1][2], u"0");
    }
}

// A listing stopped at the device's bound fails with -1304 and stores nothing, plain and
// over TLS, also when the server refuses the ABOR that follows (a regression: on plain
// FTP the refused ABOR made the listing look like a lookup of nothing, and an empty list
// was stored with a cleared error).
TEST_F(FileListingOnPageTest, AListingStoppedAtItsBoundFailsAndStoresNothing)
{
    if (!HaveFtpPeer())
        GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed";
    TestCertificates certificates(project.DeviceRoot());
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=5000\nFtpMaxListingBytes=2000\n");
    struct Server {
        const char* mode;
        const char16_t* security;
        const char16_t* location;
    };
    const Server kinds[] = {{"plain", u"0", u"1.772"}, {"explicit", u"2", u"1.1949"}};
    std::vector<std::unique_ptr<FtpServer>> servers;
    std::vector<std::vector<Row>> cases;
    for (const Server& kind : kinds) {
        servers.push_back(std::make_unique<FtpServer>(project.DeviceRoot(), certificates));
        const std::filesystem::path root = servers.back()->Root();
        WriteBytes(root / "small" / "x.txt", "x");
        for (int index = 0; index < 100; ++index)
            WriteBytes(root / ("file-with-a-long-name-" + std::to_string(index) + ".txt"), "x");
        ASSERT_TRUE(servers.back()->Start(kind.mode, {"--refuse-abor"}));
        cases.push_back({Connect(servers.back()->Port(), kind.security), List(kListFtp, u"small/", u"0", u"\",\""),
                         Result(), List(kListFtp, u"", u"0", u"\",\""), Result()});
    }
    const std::vector<Reports> results = RunAll(cases);
    for (size_t index = 0; index < std::size(kinds); ++index) {
        SCOPED_TRACE(kinds[index].mode);
        ASSERT_EQ(results[index].size(), 2u);
        EXPECT_EQ(results[index][0][0], u"x.txt") << Describe(results[index][0]);
        EXPECT_EQ(results[index][0][2], u"0");
        const std::vector<CString>& stopped = results[index][1];
        EXPECT_EQ(stopped[0], u"x.txt") << Describe(stopped);
        EXPECT_EQ(stopped[1], u"1");
        EXPECT_EQ(stopped[2], u"-1304");
        EXPECT_EQ(stopped[3], kinds[index].location);
        EXPECT_EQ(stopped[4].Left(22), u"Error listing files!\r\n") << Describe(stopped);
        EXPECT_NE(stopped[4].Find(u"larger than the device allows"), -1) << Describe(stopped);
        EXPECT_NE(servers[index]->Log().find("ABOR"), std::string::npos);
    }
}

// A server whose folders each hold two folders kept a listing with subfolders going for
// 2^64 folders below the depth bound: the entries one listing looks at are bounded
// ([Limits] MaxListingEntries), here 50 over a tree of 126 folders, locally and on the
// FTP peer, plain and over TLS; within the bound the same tree is listed whole.
TEST_F(FileListingOnPageTest, AListingOfTooManyFoldersEndsAtTheBoundOnEntries)
{
    TestCertificates certificates(project.DeviceRoot());
    const bool haveFtp = HaveFtpPeer();
    std::unique_ptr<FtpServer> server;
    const auto growTree = [](const std::filesystem::path& root) {
        std::vector<std::filesystem::path> level{root};
        for (int depth = 0; depth < 6; ++depth) {
            std::vector<std::filesystem::path> next;
            for (const std::filesystem::path& folder : level)
                for (const char* name : {"l", "r"})
                    next.push_back(folder / name);
            for (const std::filesystem::path& folder : next)
                std::filesystem::create_directories(folder);
            level = std::move(next);
        }
        WriteBytes(level.front() / "leaf.txt", "x");
    };
    growTree(project.DeviceRoot() / "tree");
    // A subtree within the bound is listed whole.
    std::vector<std::vector<Row>> pages = {{List(kListLocal, u"\\tree\\l\\l\\l\\l\\", u"1", u"\",\""), Result()},
                                           {List(kListLocal, u"\\tree\\", u"1", u"\",\""), Result()},
                                           {List(kListLocal, u"\\tree\\", u"3", u"\",\""), Result()}};
    if (haveFtp) {
        server = std::make_unique<FtpServer>(project.DeviceRoot(), certificates);
        growTree(server->Root());
        ASSERT_TRUE(server->Start("explicit", {}));
        pages.push_back({Connect(server->Port(), u"2"), List(kListFtp, u"", u"1", u"\",\""), Result()});
    }
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=5000\n[Limits]\nMaxListingEntries=50\n");
    const std::vector<Reports> results = RunAll(pages);
    ASSERT_EQ(results.size(), pages.size());
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0][0], u"l\\l\\leaf.txt") << Describe(results[0][0]);
    EXPECT_EQ(results[0][0][2], u"0");
    for (size_t index = 1; index < results.size(); ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(results[index].size(), 1u);
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[2], u"-9995") << Describe(values);
        EXPECT_EQ(values[4], u"Can not allocate memory");
    }

    if (!haveFtp)
        GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed: the FTP listing was not run";
}

// A tree without end (every folder holds two links to itself) whose entries stay under
// the bound on entries: the listing ends at the bound on its time ([Limits]
// MaxListingSeconds) with the bound's error, locally and on the FTP peer over TLS. Before,
// only the entries bounded a listing, and a server whose folders each hold two folders
// took hours to list sixteen levels.
TEST_F(FileListingOnPageTest, AListingThatTakesLongerThanItsBoundEndsWithTheBoundsError)
{
    TestCertificates certificates(project.DeviceRoot());
    const bool haveFtp = HaveFtpPeer();
    std::unique_ptr<FtpServer> server;
    const auto endlessTree = [](const std::filesystem::path& root) {
        std::filesystem::create_directories(root);
        WriteBytes(root / "leaf.txt", "x");
        std::filesystem::create_directory_symlink(".", root / "l");
        std::filesystem::create_directory_symlink(".", root / "r");
    };
    endlessTree(project.DeviceRoot() / "endless");
    std::vector<std::vector<Row>> pages = {{List(kListLocal, u"\\endless\\", u"1", u"\",\""), Result()}};
    if (haveFtp) {
        server = std::make_unique<FtpServer>(project.DeviceRoot(), certificates);
        endlessTree(server->Root());
        ASSERT_TRUE(server->Start("explicit", {}));
        pages.push_back({Connect(server->Port(), u"2"), List(kListFtp, u"", u"1", u"\",\""), Result()});
    }
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() +
                                   "FtpReceiveTimeout=5000\n[Limits]\nMaxListingEntries=1000000000\nMaxListingSeconds=1\n");
    const std::vector<Reports> results = RunAll(pages);
    ASSERT_EQ(results.size(), pages.size());
    for (size_t index = 0; index < results.size(); ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(results[index].size(), 1u);
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[2], u"-9995") << Describe(values);
        EXPECT_EQ(values[4], u"Can not allocate memory");
        EXPECT_EQ(values[0], u"") << "nothing stored";
    }
    if (!haveFtp)
        GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed: the FTP listing was not run";
}

}  // namespace
}  // namespace on_page_test
