// The FTP folder commands as a project runs them: MFACT rows of a fixture project's page
// on the real executor against the pyftpdlib peer on loopback, over the plain-FTP handles
// and over the own client: folders created, renamed and deleted on the server's disk, the
// refused RNFR that sends no RNTO, the path styles, trailing blanks, line breaks refused,
// and every command without a connection.
#include "ActionRowsOnPage.h"
#include "FtpTestSupport.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "internet/FtpConnection.h"

namespace on_page_test {
namespace {

using namespace ftp_test;
using Reports = std::vector<std::vector<CString>>;

// Drives FTP folder commands as rows, each an action code with its parameter text, and checks what
// they leave behind. The helpers below build the rows, RunAll executes one list of rows per case,
// and an error report placed after a command captures that command's outcome. The tests then
// compare the reports by position, together with the server's log and its folders on disk.
constexpr int kConnect = 109;
constexpr int kChangeFolder = 110;
constexpr int kDisconnect = 114;
constexpr int kCreateFolder = 130;
constexpr int kDelete = 131;
constexpr int kRename = 132;

CString Literal(const CString& text)
{
    // Nothing is escaped, so the text must not contain a double quote of its own.
    return u"\"" + text + u"\"";
}

Row Connect(int port, const CString& security)
{
    // The password is scrambled with its quotes included and joined in after Fields has handled
    // the text around it, so Fields never processes scrambled characters.
    const CString scrambled = ScrambleText(Literal(u"pw"), StoredPasswordKey());
    return {kConnect, Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(port) + u"¤" + Literal(u"dev") + u"¤").GetString()) +
                          scrambled + Fields((u"¤2¤" + security + u"¤¤¤¤").GetString())};
}

Row OnePath(int code, const CString& path)
{
    return {code, Literal(path)};
}

Row Rename(const CString& from, const CString& to)
{
    return {kRename, Literal(from) + CString(u'\x02') + Literal(to)};
}

Row ErrorReport()
{
    // The tests read a report by position: [0] is the error code, [1] the location such as 1.453,
    // [2] the message.
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

class FtpFolderCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the certificates are made under the project's device
        // root. A skip returns before they are made, and the test body does not run then, but
        // TearDown still does.
        ActionRowsPageTest::SetUp();
        if (!HaveFtpPeer())
            GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed";
        certificates = std::make_unique<TestCertificates>(project.DeviceRoot());
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=5000\n");
    }
    void TearDown() override
    {
        // The path style test ends without a disconnect row, so a session may still be held here.
        // Removing a settings file that a skipped set-up never wrote is no error.
        state.ftpSession.reset();
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ActionRowsPageTest::TearDown();
    }

    // Sets the connection's path style as a connect to another server would have.
    Row ForceStyle(int style)
    {
        // The style is captured by value because the row runs only after this function has
        // returned. The ASSERT ends the lambda, not the test.
        return Check(CString(u"style") + IntToString(style), [style](CMyFormDlg& page) {
            auto* connection = internet::ActiveFtpConnection(*page.appState);
            ASSERT_NE(connection, nullptr);
            connection->FtpPathStyle = style;
        });
    }

    // Servers are built from a reference to these, so they must outlive them; the servers are
    // locals of the test bodies and go first.
    std::unique_ptr<TestCertificates> certificates;
};

TEST_F(FtpFolderCommandsOnPageTest, FoldersAreMadeRenamedAndDeletedOnEitherKindOfConnection)
{
    struct Kind {
        const char* mode;
        // Must suit the server's mode: "0" goes with plain and "2" with explicit.
        const char16_t* security;
        bool plain;
    };
    const Kind kinds[] = {{"plain", u"0", true}, {"explicit", u"2", false}};
    // Servers, cases, kinds and results share one index. The servers must stay alive until the
    // rows have run and the logs are read.
    std::vector<std::unique_ptr<FtpServer>> servers;
    std::vector<std::vector<Row>> cases;
    for (const Kind& kind : kinds) {
        servers.push_back(std::make_unique<FtpServer>(project.DeviceRoot(), *certificates));
        ASSERT_TRUE(servers.back()->Start(kind.mode));
        // Both files must exist before the rows run: one is renamed into another folder, the other
        // deleted.
        WriteBytes(servers.back()->Root() / "top" / "old.txt", "bytes");
        WriteBytes(servers.back()->Root() / "gone.txt", "bytes");
        // Each command but the disconnect is followed by a report, so 12 commands give reports 0
        // to 10 in command order. The order matters: after the change to "made", "inner/" means
        // made/inner, while "/after" is absolute and lands in the root.
        cases.push_back({
            Connect(servers.back()->Port(), kind.security), ErrorReport(),
            OnePath(kCreateFolder, u"made"), ErrorReport(),
            // The server writes "/": backslashes go out as slashes.
            OnePath(kCreateFolder, u"made\\inner"), ErrorReport(),
            Rename(u"top\\old.txt", u"made/new.txt"), ErrorReport(),
            // Trailing blanks are removed before the delete.
            OnePath(kDelete, u"gone.txt   "), ErrorReport(),
            OnePath(kChangeFolder, u"made"), ErrorReport(),
            OnePath(kDelete, u"inner/"), ErrorReport(),
            Rename(u"missing.txt", u"other.txt"), ErrorReport(),
            OnePath(kCreateFolder, u"bad\r\nDELE new.txt"), ErrorReport(),
            OnePath(kChangeFolder, u"nowhere"), ErrorReport(),
            // A failure leaves the connection open.
            OnePath(kCreateFolder, u"/after"), ErrorReport(),
            {kDisconnect, u""},
        });
    }
    const std::vector<Reports> results = RunAll(cases);
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(kinds[index].mode);
        const bool plain = kinds[index].plain;
        const Reports& reports = results[index];
        const std::filesystem::path root = servers[index]->Root();
        ASSERT_EQ(reports.size(), 11u);
        // Reports 7, 8 and 9 are the refused rename, the line break and the unknown folder. Report
        // 10 succeeds after them, which shows that the connection survived.
        for (size_t ok : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 10u})
            EXPECT_EQ(reports[ok][0], u"0") << ok << ": " << Describe(reports[ok]);
        EXPECT_TRUE(std::filesystem::is_directory(root / "made"));
        // Reports 2 and 6 cover its creation and deletion, so its absence here is the result of
        // the delete.
        EXPECT_FALSE(std::filesystem::exists(root / "made" / "inner"));
        // This also guards the line break case: the current folder is then "made", so a smuggled
        // "DELE new.txt" would have removed this very file.
        EXPECT_EQ(ReadBytes(root / "made" / "new.txt"), "bytes");
        EXPECT_FALSE(std::filesystem::exists(root / "top" / "old.txt"));
        EXPECT_FALSE(std::filesystem::exists(root / "gone.txt"));
        EXPECT_TRUE(std::filesystem::is_directory(root / "after"));

        EXPECT_EQ(reports[7][0], u"-1304");
        // The error code is the same on both kinds of connection; only the location tells which
        // one ran the command.
        EXPECT_EQ(reports[7][1], plain ? u"1.453" : u"1.1948");
        // 550 is the server's own reply code, so the message carries the server's answer. Report 8
        // has no such check because its command never reaches the server.
        EXPECT_NE(reports[7][2].Find(u"550"), -1) << Describe(reports[7]);
        EXPECT_EQ(reports[8][0], u"-1304");
        EXPECT_EQ(reports[8][1], plain ? u"1.448" : u"1.1946");
        EXPECT_EQ(reports[9][0], u"-1304");
        EXPECT_EQ(reports[9][1], plain ? u"1.424" : u"1.1942");
        EXPECT_NE(reports[9][2].Find(u"550"), -1) << Describe(reports[9]);

        const std::string log = servers[index]->Log();
        EXPECT_NE(log.find("MKD made/inner"), std::string::npos) << log;
        EXPECT_NE(log.find("RMD inner"), std::string::npos) << log;
        // The line end in the pattern proves the blanks were removed: "DELE gone.txt   " would not
        // match.
        EXPECT_NE(log.find("DELE gone.txt\n"), std::string::npos) << log;
        EXPECT_NE(log.find("RNFR missing.txt"), std::string::npos) << log;
        EXPECT_EQ(log.find("RNTO other.txt"), std::string::npos) << log;
        // The whole log is searched, so no other name used in this test may contain "bad".
        EXPECT_EQ(log.find("bad"), std::string::npos) << log;
        EXPECT_EQ(log.find("DELE new.txt"), std::string::npos) << log;
    }
    EXPECT_EQ(state.ftpSession, nullptr);
}

TEST_F(FtpFolderCommandsOnPageTest, PathStylesDecideTheSeparatorsAndWhatADeleteRemoves)
{
    struct Case {
        int style;
        const char16_t* path;
        const char* plainLine;   // what the plain-FTP handles send
        const char* clientLine;  // what the own client sends
    };
    // Style 0 sends separators as written, 1 turns them into backslashes and 2 into slashes. The
    // plain handles keep a trailing separator and choose RMD by it, but under style 0 only for a
    // backslash: "a/b/" goes out as DELE. The own client takes either trailing separator as a
    // folder and drops it, so "a/b/" becomes "RMD a/b".
    const Case cases[] = {
        {0, u"a/b/", "DELE a/b/", "RMD a/b"},
        {0, u"a\\b\\", "RMD a\\b\\", "RMD a\\b"},
        {0, u"a\\b", "DELE a\\b", "DELE a\\b"},
        {1, u"a/b/", "RMD a\\b\\", "RMD a\\b"},
        {1, u"a/b", "DELE a\\b", "DELE a\\b"},
        {2, u"a\\b\\", "RMD a/b/", "RMD a/b"},
        {2, u"a\\b", "DELE a/b", "DELE a/b"},
    };
    // One server per kind of connection keeps the logs apart, since the same path can give
    // different lines.
    FtpServer plainServer(project.DeviceRoot(), *certificates);
    FtpServer clientServer(project.DeviceRoot(), *certificates);
    ASSERT_TRUE(plainServer.Start("plain"));
    ASSERT_TRUE(clientServer.Start("explicit"));
    std::vector<Row> plainRows{Connect(plainServer.Port(), u"0")};
    std::vector<Row> clientRows{Connect(clientServer.Port(), u"2")};
    for (const Case& item : cases) {
        // Both lists get the same three rows per case. The connect has no report here, so report n
        // belongs to case n.
        for (std::vector<Row>* rows : {&plainRows, &clientRows}) {
            rows->push_back(ForceStyle(item.style));
            rows->push_back(OnePath(kDelete, item.path));
            rows->push_back(ErrorReport());
        }
    }
    const std::vector<Reports> results = RunAll({plainRows, clientRows});
    const std::string plainLog = plainServer.Log();
    const std::string clientLog = clientServer.Log();
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& item = cases[index];
        SCOPED_TRACE(testing::Message() << "style " << item.style << " " << CString(item.path).ToUtf8());
        // The line end stops "DELE a/b" from matching inside "DELE a/b/".
        EXPECT_NE(plainLog.find(std::string(item.plainLine) + "\n"), std::string::npos) << plainLog;
        EXPECT_NE(clientLog.find(std::string(item.clientLine) + "\n"), std::string::npos) << clientLog;
        // Nothing exists on the server: each delete is refused, the folder ones through
        // the library's folder location.
        ASSERT_EQ(results[0].size(), std::size(cases));
        // True when the line starts with RMD: "RMD a/b/" expects location 1.450, "DELE a/b"
        // expects 1.451. The own client reports 1.1947 for both.
        const bool folder = std::string(item.plainLine).rfind("RMD", 0) == 0;
        EXPECT_EQ(results[0][index][1], folder ? u"1.450" : u"1.451");
        EXPECT_EQ(results[1][index][1], u"1.1947");
    }
}

TEST_F(FtpFolderCommandsOnPageTest, WithoutAConnectionEachCommandFailsAtItsOwnLocation)
{
    // A single case without a connect row, so each command finds no session.
    const std::vector<std::vector<Row>> cases{{
        OnePath(kChangeFolder, u"a"), ErrorReport(),
        OnePath(kCreateFolder, u"a"), ErrorReport(),
        OnePath(kDelete, u"a"), ErrorReport(),
        Rename(u"a", u"b"), ErrorReport(),
    }};
    const std::vector<Reports> results = RunAll(cases);
    // In the order of the commands above. These differ from the locations of a server's refusal: a
    // rename fails here at 1.452, but at 1.453 when the server refuses it.
    const char16_t* locations[] = {u"1.423", u"1.447", u"1.449", u"1.452"};
    ASSERT_EQ(results[0].size(), 4u);
    for (size_t index = 0; index < 4; ++index) {
        // -1303 stands for the missing connection, where a refused command gives -1304.
        EXPECT_EQ(results[0][index][0], u"-1303");
        EXPECT_EQ(results[0][index][1], locations[index]);
        EXPECT_EQ(results[0][index][2], u"No active connection!");
    }
}

}  // namespace
}  // namespace on_page_test
