// The FTP commands as a project runs them: MFACT rows of a fixture project's page on the
// real executor, against the pyftpdlib peer on loopback, plain and over TLS: connect,
// the server's path style, put, find, get with the overwrite rules, the refusal of SSH
// and the disconnect command (114) closing the connection the connect made; active mode
// on plain FTP, and uploads that the server stops reading.
#include "ActionRowsOnPage.h"
#include "FtpTestSupport.h"

#include "foundation/CipherSettings.h"
#include "foundation/IniFile.h"
#include "foundation/StringCipher.h"
#include "internet/FtpCommands.h"
#include "internet/FtpConnection.h"
#include "runtime/Query.h"

namespace on_page_test {
namespace {

using namespace ftp_test;
using Reports = std::vector<std::vector<CString>>;

constexpr int kConnect = 109;
constexpr int kGet = 111;
constexpr int kPut = 112;
constexpr int kFind = 113;
constexpr int kDisconnect = 114;

CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// Field 5 is the passive flag: 2 passive, anything else active.
Row Connect(int port, const CString& security, const CString& password = u"pw", const CString& passive = u"2")
{
    const CString scrambled = ScrambleText(Literal(password), StoredPasswordKey());
    return {kConnect, Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(port) + u"¤" + Literal(u"dev") + u"¤").GetString()) +
                          scrambled + Fields((u"¤" + passive + u"¤" + security + u"¤¤¤¤").GetString())};
}

Row Transfer(int code, const CString& from, const CString& to, const CString& overwrite)
{
    return {code, Fields((Literal(from) + u"¤" + Literal(to) + u"¤" + overwrite + u"¤1").GetString())};
}

Row Find(const CString& remote, const CString& target)
{
    return {kFind, Fields((Literal(remote) + u"¤" + target).GetString())};
}

Row ErrorReport()
{
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

class FtpCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        if (!HaveFtpPeer())
            GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed";
        certificates = std::make_unique<TestCertificates>(project.DeviceRoot());
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=5000\n");
        server = std::make_unique<FtpServer>(project.DeviceRoot(), *certificates);
    }
    void TearDown() override
    {
        state.ftpSession.reset();
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ActionRowsPageTest::TearDown();
    }

    std::unique_ptr<TestCertificates> certificates;
    std::unique_ptr<FtpServer> server;
};

TEST_F(FtpCommandsOnPageTest, PutFindGetAndDisconnectInEachSecurityMode)
{
    const char* modes[] = {"plain", "explicit", "implicit"};
    const char16_t* securities[] = {u"0", u"2", u"3"};
    std::vector<std::unique_ptr<FtpServer>> servers;
    std::vector<std::vector<Row>> cases;
    const std::string bytes = SampleBytes(50000);
    WriteBytes(project.DeviceRoot() / "up.bin", bytes);
    for (int index = 0; index < 3; ++index) {
        servers.push_back(std::make_unique<FtpServer>(project.DeviceRoot(), *certificates));
        ASSERT_TRUE(servers.back()->Start(modes[index]));
        std::filesystem::create_directories(servers.back()->Root() / "dir");
        const std::string folder = std::string("sd") + std::to_string(index);
        std::filesystem::create_directories(project.DeviceRoot() / folder);
        const CString local = CString(folder.c_str()) + u"/a.bin";
        cases.push_back({
            Connect(servers.back()->Port(), securities[index]), ErrorReport(),
            // The server's folder is "/": a backslash path goes out with slashes.
            Transfer(kPut, u"\\up.bin", u"dir\\file.bin", u"0"), ErrorReport(),
            Find(u"dir\\file.bin", u"VAR(1)"), Find(u"dir\\none.bin", u"VAR(2)"),
            Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"}),
            Transfer(kPut, u"\\up.bin", u"dir\\file.bin", u"2"), ErrorReport(),
            Transfer(kGet, u"dir\\file.bin", local, u"0"), ErrorReport(),
            Transfer(kGet, u"dir\\file.bin", local, u"0"), ErrorReport(),
            Transfer(kGet, u"dir\\missing.bin", CString(folder.c_str()) + u"/b.bin", u"1"), ErrorReport(),
            {kDisconnect, u""},
            Transfer(kGet, u"dir\\file.bin", CString(folder.c_str()) + u"/c.bin", u"1"), ErrorReport(),
            Find(u"dir\\file.bin", u"VAR(3)"), ErrorReport(),
        });
    }
    const std::vector<Reports> results = RunAll(cases);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(modes[index]);
        const bool plain = index == 0;
        const Reports& reports = results[static_cast<size_t>(index)];
        const std::filesystem::path folder = project.DeviceRoot() / ("sd" + std::to_string(index));
        ASSERT_EQ(reports.size(), 9u);
        EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
        EXPECT_EQ(reports[1][0], u"0") << Describe(reports[1]);
        EXPECT_EQ(ReadBytes(servers[static_cast<size_t>(index)]->Root() / "dir" / "file.bin"), bytes);
        EXPECT_EQ(reports[2][0], u"1");
        EXPECT_EQ(reports[2][1], u"0");
        EXPECT_EQ(reports[2][2], u"0");
        // Overwrite only for the text "1": the second upload is refused.
        EXPECT_EQ(reports[3][0], u"-1304");
        EXPECT_EQ(reports[3][1], plain ? u"1.428" : u"1.1944");
        EXPECT_EQ(reports[3][2], plain ? u"File already exists!" : u"Remote file already exists!");
        EXPECT_EQ(reports[4][0], u"0") << Describe(reports[4]);
        EXPECT_EQ(ReadBytes(folder / "a.bin"), bytes);
        // A second get without overwrite finds the local file.
        EXPECT_EQ(reports[5][0], u"-1304");
        EXPECT_EQ(reports[5][1], plain ? u"1.426" : u"1.1943");
        EXPECT_EQ(reports[6][0], u"-1304");
        EXPECT_NE(reports[6][2].Find(u"550"), -1) << Describe(reports[6]);
        EXPECT_FALSE(std::filesystem::exists(folder / "b.bin"));
        EXPECT_EQ(reports[7][0], u"-1303");
        EXPECT_EQ(reports[7][1], u"1.425");
        EXPECT_EQ(reports[7][2], u"No active connection!");
        EXPECT_EQ(reports[8][1], u"1.430");
        const std::string log = servers[static_cast<size_t>(index)]->Log();
        EXPECT_NE(log.find("STOR dir/file.bin"), std::string::npos);
        EXPECT_NE(log.find("QUIT"), std::string::npos);
    }
    EXPECT_EQ(state.ftpSession, nullptr);
}

// A download never replaces a file the program keeps (the open data database in another
// letter case, the open project, an attached database, the working folder's QClient.ini the
// settings reader read, the device settings, the CA file the secure connection loaded, a
// library in the library folder): it fails as a local file that cannot be opened does,
// before the server is asked for the file, and the file stays byte for byte.
TEST_F(FtpCommandsOnPageTest, DownloadsNeverReplaceFilesTheProgramKeeps)
{
    ASSERT_TRUE(server->Start("explicit"));
    WriteBytes(server->Root() / "junk.bin", "junk from outside");
    WriteBytes(project.DeviceRoot() / "Drivers" / "libPrinterDll.so", "the vendor's library");
    WriteBytes(project.DeviceRoot() / "QClient.ini", "[ROzedor]\r\nStartProject=Shop\r\n");
    const std::vector<std::filesystem::path> libraryPath = platform::GetLibraryPath();
    platform::SetLibraryPath({project.DeviceRoot() / "Drivers"});
    const std::vector<const char16_t*> targets = {u"\\SHOP\\shop.qdb",   u"\\Shop\\SIDE.db",
                                                  u"\\Shop\\Shop.QPR",   u"\\qclient.INI",
                                                  u"\\windows\\QCLIENT.ini", u"\\TEST-CA.pem",
                                                  u"\\Drivers\\libPrinterDll.so"};
    std::vector<Row> rows = {Connect(server->Port(), u"2"), ErrorReport()};
    for (const char16_t* target : targets) {
        rows.push_back(Transfer(kGet, u"junk.bin", target, u"1"));
        rows.push_back(ErrorReport());
    }
    rows.push_back(Transfer(kGet, u"junk.bin", u"\\Shop\\ok.bin", u"1"));
    rows.push_back(ErrorReport());
    rows.push_back({kDisconnect, u""});
    AddCasePage(1, rows);
    OpenProjectAndData();
    {
        IniFile settings;
        settings.SetFileName(u"\\QClient.ini");
        settings.SetProgramSettings();
        settings.GetString(u"ROzedor", u"StartProject", CString());
        Query attach(&data);
        ASSERT_TRUE(attach.Execute(u"ATTACH DATABASE '\\Shop\\side.db' AS side"));
        ASSERT_TRUE(attach.Execute(u"CREATE TABLE side.Kept (A TEXT)"));
        ASSERT_TRUE(attach.Execute(u"CREATE TABLE main.Local (A TEXT)"));
    }
    std::vector<std::string> before;
    for (const char16_t* target : targets)
        before.push_back(ReadBytes(platform::ResolvePath(target)));
    const Reports reports = RunCase(1);
    platform::SetLibraryPath(libraryPath);
    ASSERT_EQ(reports.size(), targets.size() + 2);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string what = CString(targets[i]).ToUtf8();
        EXPECT_EQ(Describe(reports[i + 1]), "[-1304][1.1943][Error opening local file!]") << what;
        EXPECT_FALSE(before[i].empty()) << what;
        EXPECT_TRUE(ReadBytes(platform::ResolvePath(targets[i])) == before[i]) << what;
    }
    EXPECT_EQ(reports.back()[0], u"0") << Describe(reports.back());
    EXPECT_EQ(ReadBytes(project.DeviceRoot() / "Shop" / "ok.bin"), "junk from outside");
    const std::string log = server->Log();
    EXPECT_EQ(log.find("RETR"), log.rfind("RETR")) << "only the allowed download asked for the file";

    ExpectARowWrittenNowReadBackAfterReopening(u"after the downloads");
}

TEST_F(FtpCommandsOnPageTest, PathStyleFollowsTheServersFolderAndSshIsRefused)
{
    ASSERT_TRUE(server->Start("explicit", {"--windows-pwd"}));
    const std::vector<std::vector<Row>> cases{
        {Connect(server->Port(), u"2"), ErrorReport(), Transfer(kGet, u"dir/file.txt", u"x.txt", u"1"), ErrorReport(),
         Check(u"style", [](CMyFormDlg& page) {
             auto* connection = internet::ActiveFtpConnection(*page.appState);
             ASSERT_NE(connection, nullptr);
             EXPECT_EQ(connection->FtpPathStyle, 1);
         }),
         Connect(server->Port(), u"4"), ErrorReport(), Transfer(kGet, u"dir/file.txt", u"x.txt", u"1"),
         ErrorReport()},
        {Connect(server->Port(), u"2", u"wrong"), ErrorReport()},
    };
    const std::vector<Reports> results = RunAll(cases);
    ASSERT_EQ(results[0].size(), 4u);
    EXPECT_EQ(results[0][0][0], u"0") << Describe(results[0][0]);
    EXPECT_NE(server->Log().find("RETR dir\\file.txt"), std::string::npos) << server->Log();
    EXPECT_EQ(results[0][2][0], u"-1301");
    EXPECT_EQ(results[0][2][1], u"1.2244");
    EXPECT_EQ(results[0][2][2], u"SSH FTP not supported on this QClient!");
    EXPECT_EQ(results[0][3][2], u"No active connection!");
    ASSERT_EQ(results[1].size(), 1u);
    EXPECT_EQ(results[1][0][0], u"-1301");
    EXPECT_EQ(results[1][0][1], u"1.1940");
    EXPECT_EQ(results[1][0][2].Left(17), u"Login error!\r\n530");
    EXPECT_EQ(results[1][0][2].Find(u"wrong"), -1);
}

// A remote path whose character U+010A would reach the wire as a line feed (and so add a
// DELE of its own) is refused by the get and put commands; the server sees neither a
// transfer nor the smuggled command, and the connection stays usable.
TEST_F(FtpCommandsOnPageTest, PathsBeyondLatin1AreRefusedWithNothingSent)
{
    ASSERT_TRUE(server->Start("explicit"));
    WriteBytes(server->Root() / "keep.txt", "kept");
    WriteBytes(project.DeviceRoot() / "up.bin", "up");
    const CString smuggled = u"a\u010ADELE keep.txt";
    const std::vector<std::vector<Row>> cases{
        {Connect(server->Port(), u"2"), ErrorReport(), Transfer(kGet, smuggled, u"x.txt", u"1"), ErrorReport(),
         Transfer(kPut, u"\\up.bin", smuggled, u"1"), ErrorReport(), Transfer(kPut, u"\\up.bin", u"b.bin", u"1"),
         ErrorReport()},
    };
    const std::vector<Reports> results = RunAll(cases);
    ASSERT_EQ(results[0].size(), 4u);
    EXPECT_EQ(results[0][0][0], u"0") << Describe(results[0][0]);
    for (size_t index : {1u, 2u}) {
        EXPECT_EQ(results[0][index][0], u"-1304") << Describe(results[0][index]);
        EXPECT_NE(results[0][index][2].Find(u"cannot be sent"), -1) << Describe(results[0][index]);
    }
    EXPECT_EQ(results[0][3][0], u"0") << Describe(results[0][3]);
    EXPECT_EQ(ReadBytes(server->Root() / "keep.txt"), "kept");
    EXPECT_EQ(ReadBytes(server->Root() / "b.bin"), "up");
    const std::string log = server->Log();
    EXPECT_EQ(log.find("DELE"), std::string::npos) << log;
    EXPECT_EQ(log.find("RETR"), std::string::npos) << log;
}

// Active mode on plain FTP (field 5 other than 2): the device names a port of its own
// with PORT and the server connects to it, so a server that refuses passive mode serves
// put, find (a listing) and get; it could not be used, as data connections were always
// passive. Passive mode (2) against it fails.
TEST_F(FtpCommandsOnPageTest, ActiveModeServesAServerWithoutPassiveMode)
{
    ASSERT_TRUE(server->Start("plain", {"--no-pasv"}));
    FtpServer passiveOnly(project.DeviceRoot(), *certificates);
    ASSERT_TRUE(passiveOnly.Start("plain", {"--no-pasv"}));
    const std::string bytes = SampleBytes(300000);
    WriteBytes(project.DeviceRoot() / "up.bin", bytes);
    WriteBytes(passiveOnly.Root() / "file.bin", bytes);
    const std::vector<std::vector<Row>> cases{
        {Connect(server->Port(), u"0", u"pw", u"0"), ErrorReport(), Transfer(kPut, u"\\up.bin", u"file.bin", u"0"),
         ErrorReport(), Find(u"file.bin", u"VAR(1)"), Find(u"none.bin", u"VAR(2)"),
         Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"}), Transfer(kGet, u"file.bin", u"down.bin", u"1"), ErrorReport(),
         {kDisconnect, u""}},
        {Connect(passiveOnly.Port(), u"0", u"pw", u"2"), ErrorReport(), Transfer(kGet, u"file.bin", u"again.bin", u"1"),
         ErrorReport()},
    };
    const std::vector<Reports> results = RunAll(cases);
    ASSERT_EQ(results[0].size(), 4u);
    for (size_t index : {0u, 1u, 3u})
        EXPECT_EQ(results[0][index][0], u"0") << Describe(results[0][index]);
    EXPECT_EQ(results[0][2], (std::vector<CString>{u"1", u"0", u"0"})) << Describe(results[0][2]);
    EXPECT_EQ(ReadBytes(server->Root() / "file.bin"), bytes);
    EXPECT_EQ(ReadBytes(project.DeviceRoot() / "down.bin"), bytes);
    const std::string log = server->Log();
    size_t ports = 0;
    for (size_t at = log.find("PORT 127,0,0,1,"); at != std::string::npos; at = log.find("PORT 127,0,0,1,", at + 1))
        ++ports;
    EXPECT_GE(ports, 4u) << log;  // the put's look-up, the put, the two finds, the get
    EXPECT_EQ(log.find("PASV"), std::string::npos) << log;
    EXPECT_EQ(log.find("EPSV"), std::string::npos) << log;

    ASSERT_EQ(results[1].size(), 2u);
    EXPECT_EQ(results[1][0][0], u"0") << Describe(results[1][0]);
    EXPECT_EQ(results[1][1][0], u"-1304");
    EXPECT_EQ(results[1][1][1], u"1.426");
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "again.bin"));
    EXPECT_NE(passiveOnly.Log().find("PASV"), std::string::npos);
}

// An upload to a server that stops reading its data connection ends at the send
// time-out with the time-out error, passive and active alike (a plain send was tried
// again for ever, and the page hung); the connection serves on.
TEST_F(FtpCommandsOnPageTest, AnUploadThatIsNeverReadEndsAtTheTimeOut)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=1000\n");
    ASSERT_TRUE(server->Start("plain", {"--stall-uploads"}));
    WriteBytes(project.DeviceRoot() / "big.bin", SampleBytes(48u << 20));
    const std::vector<std::vector<Row>> cases{
        {Connect(server->Port(), u"0", u"pw", u"2"), ErrorReport(), Transfer(kPut, u"\\big.bin", u"p.bin", u"1"),
         ErrorReport()},
        {Connect(server->Port(), u"0", u"pw", u"0"), ErrorReport(), Transfer(kPut, u"\\big.bin", u"a.bin", u"1"),
         ErrorReport()},
    };
    const std::vector<Reports> results = RunAll(cases);
    for (const Reports& reports : results) {
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
        EXPECT_EQ(reports[1][0], u"-1304") << Describe(reports[1]);
        EXPECT_EQ(reports[1][1], u"1.429");
        EXPECT_NE(reports[1][2].Find(u"The operation timed out."), -1) << Describe(reports[1]);
    }
    EXPECT_NE(server->Log().find("PASV"), std::string::npos);
    EXPECT_NE(server->Log().find("PORT 127,0,0,1,"), std::string::npos);
}

// A server that follows a download with "150" lines for ever instead of its final reply:
// the get ends with its error after a bounded number of them (it waited for ever), the
// local file keeps its old bytes, and the disconnect that follows ends too.
TEST_F(FtpCommandsOnPageTest, EndlessPreliminaryRepliesEndTheGetWithItsError)
{
    const std::pair<const char*, const char16_t*> modes[] = {{"plain", u"0"}, {"explicit", u"2"}};
    std::vector<std::unique_ptr<FtpServer>> servers;
    std::vector<std::vector<Row>> cases;
    for (const auto& [mode, security] : modes) {
        servers.push_back(std::make_unique<FtpServer>(project.DeviceRoot(), *certificates));
        WriteBytes(servers.back()->Root() / "data.bin", SampleBytes(30000));
        ASSERT_TRUE(servers.back()->Start(mode, {"--endless-preliminary"}));
        const std::string local = std::string(mode) + ".bin";
        WriteBytes(project.DeviceRoot() / local, "previous");
        cases.push_back({Connect(servers.back()->Port(), security), ErrorReport(),
                         Transfer(kGet, u"data.bin", u"\\" + CString(local.c_str()), u"1"), ErrorReport(),
                         {kDisconnect, u""}, ErrorReport()});
    }
    const std::vector<Reports> results = RunAll(cases);
    for (size_t index = 0; index < std::size(modes); ++index) {
        SCOPED_TRACE(modes[index].first);
        const Reports& reports = results[index];
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
        EXPECT_EQ(reports[1][0], u"-1304") << Describe(reports[1]);
        EXPECT_EQ(reports[1][1], index == 0 ? u"1.426" : u"1.1943");
        if (index == 1) {
            EXPECT_EQ(reports[1][2], u"Error receiving reply!\r\nThe server sent too many preliminary replies!");
        }
        const std::string local = std::string(modes[index].first) + ".bin";
        EXPECT_EQ(ReadBytes(project.DeviceRoot() / local), "previous");
        EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / (local + ".part")));
        EXPECT_NE(servers[index]->Log().find("RETR data.bin"), std::string::npos);
    }
    EXPECT_EQ(state.ftpSession, nullptr);
}

}  // namespace
}  // namespace on_page_test
