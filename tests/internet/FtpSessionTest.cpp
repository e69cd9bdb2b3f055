// The FTP session against pyftpdlib on loopback in its three modes: login, folders,
// transfers compared byte for byte, MLSD/MLST and their LIST fallbacks, refusals, the
// passive address, a cut data connection, line breaks in paths and certificate checks.
#include "FtpTestSupport.h"

#include "internet/FtpSession.h"

#include <algorithm>

namespace {

using namespace ftp_test;
using internet::FtpSession;

// The names of a listing joined by "|", in sorted order (servers list in folder order).
std::string SortedNames(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        const size_t end = list.find('|', start);
        names.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : "|") + name;
    return joined;
}

class FtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveFtpPeer())
            GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed";
        certificates = std::make_unique<TestCertificates>(device.Path());
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpReceiveTimeout=5000\n");
        server = std::make_unique<FtpServer>(device.Path(), *certificates);
    }

    bool LogIn(FtpSession& session, int mode, const std::string& peerMode, std::vector<std::string> options = {})
    {
        if (!server->Start(peerMode, std::move(options)))
            return false;
        return session.Login(u"127.0.0.1", server->Port(), u"dev", u"pw", mode);
    }

    DeviceFolder device;
    std::unique_ptr<TestCertificates> certificates;
    std::unique_ptr<FtpServer> server;
};

struct ModeCase {
    int mode;
    const char* peerMode;
};

constexpr ModeCase kModes[] = {{internet::kFtpPlain, "plain"},
                               {internet::kFtpExplicitTls, "explicit"},
                               {internet::kFtpImplicitTls, "implicit"}};

TEST_F(FtpSessionTest, TransfersListingsAndFolderCommandsInEveryMode)
{
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.peerMode);
        server = std::make_unique<FtpServer>(device.Path(), *certificates);
        std::filesystem::remove(device.Path() / "down.bin");
        const std::string bytes = SampleBytes(100000);
        WriteBytes(device.Path() / "up.bin", bytes);
        FtpSession session;
        ASSERT_TRUE(LogIn(session, mode.mode, mode.peerMode)) << session.GetLastError().ToUtf8();
        CString folder;
        ASSERT_TRUE(session.GetCurrentDirectory(&folder));
        EXPECT_EQ(folder, u"/");

        ASSERT_TRUE(session.MakeDirectory(u"/pub")) << session.GetLastError().ToUtf8();
        ASSERT_TRUE(session.ChangeDirectory(u"/pub"));
        ASSERT_TRUE(session.StoreFile(u"\\up.bin", u"data.bin", false, false)) << session.GetLastError().ToUtf8();
        EXPECT_EQ(ReadBytes(server->Root() / "pub" / "data.bin"), bytes);
        ASSERT_TRUE(session.RetrieveFile(u"data.bin", u"\\down.bin", false, false)) << session.GetLastError().ToUtf8();
        EXPECT_EQ(ReadBytes(device.Path() / "down.bin"), bytes);

        WriteBytes(device.Path() / "empty.bin", "");
        ASSERT_TRUE(session.StoreFile(u"\\empty.bin", u"empty.bin", false, false));
        EXPECT_TRUE(std::filesystem::exists(server->Root() / "pub" / "empty.bin"));
        EXPECT_EQ(std::filesystem::file_size(server->Root() / "pub" / "empty.bin"), 0u);

        std::filesystem::create_directories(server->Root() / "pub" / "My Folder");
        CString files;
        CString folders;
        int fileCount = 0;
        int folderCount = 0;
        ASSERT_TRUE(session.ListDirectory(u"", &files, &fileCount, &folders, &folderCount, u"*"));
        EXPECT_EQ(fileCount, 2);
        EXPECT_TRUE(files == u"data.bin*empty.bin" || files == u"empty.bin*data.bin") << files.ToUtf8();
        EXPECT_EQ(folders, u"My Folder");
        EXPECT_EQ(folderCount, 1);

        bool exists = false;
        ASSERT_TRUE(session.FileExists(u"data.bin", exists));
        EXPECT_TRUE(exists);
        ASSERT_TRUE(session.FileExists(u"missing.bin", exists));
        EXPECT_FALSE(exists);

        ASSERT_TRUE(session.Rename(u"data.bin", u"renamed.bin"));
        EXPECT_TRUE(std::filesystem::exists(server->Root() / "pub" / "renamed.bin"));
        ASSERT_TRUE(session.Delete(u"renamed.bin"));
        ASSERT_TRUE(session.Delete(u"My Folder/"));
        EXPECT_FALSE(std::filesystem::exists(server->Root() / "pub" / "My Folder"));
        session.Disconnect();
        EXPECT_NE(server->Log().find("QUIT"), std::string::npos);
    }
}

TEST_F(FtpSessionTest, ServersWithoutMlsdAndMlstAreListedAndAskedThroughList)
{
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.peerMode);
        // The same folder listed by a server with MLSD and by one without it.
        std::string names[2];
        std::string folderNames[2];
        for (int withList = 0; withList < 2; ++withList) {
            server = std::make_unique<FtpServer>(device.Path(), *certificates);
            WriteBytes(server->Root() / "a.txt", "a");
            WriteBytes(server->Root() / "b c.txt", "bc");
            std::filesystem::create_directories(server->Root() / "sub");
            FtpSession session;
            std::vector<std::string> options;
            if (withList == 1)
                options.push_back("--no-mlst");
            ASSERT_TRUE(LogIn(session, mode.mode, mode.peerMode, options)) << session.GetLastError().ToUtf8();
            CString files;
            CString folders;
            ASSERT_TRUE(session.ListDirectory(u"", &files, nullptr, &folders, nullptr, u"|"));
            names[withList] = SortedNames(files.ToUtf8());
            folderNames[withList] = folders.ToUtf8();
            bool exists = false;
            ASSERT_TRUE(session.FileExists(u"a.txt", exists));
            EXPECT_TRUE(exists);
            ASSERT_TRUE(session.FileExists(u"nothing.txt", exists));
            EXPECT_FALSE(exists);
            if (withList == 1) {
                EXPECT_NE(server->Log().find("LIST a.txt"), std::string::npos);
            }
        }
        EXPECT_EQ(names[0], names[1]);
        EXPECT_EQ(names[0], "a.txt|b c.txt");
        EXPECT_EQ(folderNames[0], "sub");
        EXPECT_EQ(folderNames[1], "sub");
    }
}

TEST_F(FtpSessionTest, RefusalsAndOverwriteRulesLeaveLocalFilesAlone)
{
    FtpSession session;
    ASSERT_TRUE(LogIn(session, internet::kFtpExplicitTls, "explicit"));
    // A refused download creates no file.
    EXPECT_FALSE(session.RetrieveFile(u"missing.bin", u"\\new.bin", true, false));
    EXPECT_EQ(session.GetLastError().Left(4), u"550 ");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "new.bin"));
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "new.bin.part"));

    // Without overwrite an existing local file stops the download before the server hears of it.
    WriteBytes(server->Root() / "remote.bin", "new content");
    WriteBytes(device.Path() / "local.bin", "old content");
    EXPECT_FALSE(session.RetrieveFile(u"remote.bin", u"\\local.bin", false, false));
    EXPECT_EQ(session.GetLastError(), u"Local file already exists!");
    EXPECT_EQ(server->Log().find("RETR remote.bin"), std::string::npos);
    EXPECT_EQ(ReadBytes(device.Path() / "local.bin"), "old content");
    // A file of the user's beside it, under the name with ".part", is none of the download's.
    WriteBytes(device.Path() / "local.bin.part", "mine");
    ASSERT_TRUE(session.RetrieveFile(u"remote.bin", u"\\local.bin", true, false));
    EXPECT_EQ(ReadBytes(device.Path() / "local.bin"), "new content");
    EXPECT_EQ(ReadBytes(device.Path() / "local.bin.part"), "mine");

    // Without overwrite an existing remote file stops the upload.
    EXPECT_FALSE(session.StoreFile(u"\\local.bin", u"remote.bin", false, false));
    EXPECT_EQ(session.GetLastError(), u"Remote file already exists!");
    EXPECT_FALSE(session.StoreFile(u"\\no such file.bin", u"other.bin", true, false));
    EXPECT_EQ(session.GetLastError(), u"Error opening local file!");
    // A local file that cannot be opened is found so before the server is asked to store
    // anything: the remote file it would replace keeps its bytes (a "STOR" aborted after it
    // began left it empty), and no empty file is made.
    for (const char16_t* local : {u"\\no such file.bin", u"\\"}) {
        EXPECT_FALSE(session.StoreFile(local, u"remote.bin", true, false));
        EXPECT_EQ(session.GetLastError(), u"Error opening local file!");
    }
    EXPECT_EQ(ReadBytes(server->Root() / "remote.bin"), "new content");
    EXPECT_FALSE(std::filesystem::exists(server->Root() / "other.bin"));
    EXPECT_EQ(server->Log().find("STOR"), std::string::npos);
}

// A remote path with a line break would smuggle a second command onto the control
// connection, and so would a character beyond Latin-1 whose low byte is CR or LF (the
// command line carries one byte per character): both are refused before anything is sent.
TEST_F(FtpSessionTest, RemotePathsTheCommandLineCannotCarryAreRefusedBeforeSending)
{
    FtpSession session;
    ASSERT_TRUE(LogIn(session, internet::kFtpPlain, "plain"));
    struct Case {
        CString path;
        const char16_t* reason;
    };
    const Case cases[] = {{u"a.txt\r\nDELE b.txt", u"line break"},
                          {u"a\nb", u"line break"},
                          {u"a\rb", u"line break"},
                          {u"a\u010ADELE b.txt", u"cannot be sent"},
                          {u"a\u010D\u010ADELE b.txt", u"cannot be sent"},
                          {u"caf\u00E9\u20AC.txt", u"cannot be sent"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.ToUtf8());
        bool exists = false;
        EXPECT_FALSE(session.RetrieveFile(test.path, u"\\x.bin", true, false));
        EXPECT_FALSE(session.StoreFile(u"\\x.bin", test.path, true, false));
        EXPECT_FALSE(session.FileExists(test.path, exists));
        EXPECT_FALSE(session.Delete(test.path));
        EXPECT_FALSE(session.ChangeDirectory(test.path));
        EXPECT_FALSE(session.MakeDirectory(test.path));
        EXPECT_FALSE(session.Rename(u"old.txt", test.path));
        EXPECT_NE(session.GetLastError().Find(test.reason), -1) << session.GetLastError().ToUtf8();
    }
    // Latin-1 names still go out, one byte per character.
    EXPECT_TRUE(session.MakeDirectory(u"caf\u00E9"));
    const std::string log = server->Log();
    for (const char* command : {"DELE", "TYPE", "RNFR", "CWD", "MLST"})
        EXPECT_EQ(log.find(command), std::string::npos) << command;
    EXPECT_NE(log.find("MKD caf"), std::string::npos) << log;
}

// A user name or password that the command line cannot carry is refused before the
// session even connects: the server sees no command at all.
TEST_F(FtpSessionTest, CredentialsTheCommandLineCannotCarryAreRefusedBeforeConnecting)
{
    ASSERT_TRUE(server->Start("plain"));
    const std::pair<CString, CString> credentials[] = {
        {u"dev", u"pw\u010ADELE a.txt"}, {u"dev\u010ADELE a.txt", u"pw"}, {u"dev", u"pw\r\nDELE a.txt"}};
    for (const auto& [user, password] : credentials) {
        SCOPED_TRACE(user.ToUtf8() + " / " + password.ToUtf8());
        FtpSession session;
        EXPECT_FALSE(session.Login(u"127.0.0.1", server->Port(), user, password, internet::kFtpPlain));
        EXPECT_EQ(session.GetLastError().Left(14), u"Login error!\r\n");
        EXPECT_NE(session.GetLastError().Find(u"cannot be sent"), -1) << session.GetLastError().ToUtf8();
        EXPECT_FALSE(session.IsConnected());
    }
    EXPECT_EQ(server->Log(), "");
}

// The server answers AUTH TLS with "234" and, in the same packet and still in clear
// text, a "230": the session ends with an error instead of reading the injected line
// after the handshake as the answer to USER.
TEST_F(FtpSessionTest, ClearTextBehindTheAcceptedAuthEndsTheSession)
{
    ASSERT_TRUE(server->Start("explicit", {"--inject-after-auth"}));
    FtpSession session;
    EXPECT_FALSE(session.Login(u"127.0.0.1", server->Port(), u"dev", u"pw", internet::kFtpExplicitTls));
    EXPECT_EQ(session.GetLastError(),
              u"Error creating SSL connection!\r\nThe server sent data before the TLS handshake!");
    EXPECT_FALSE(session.IsConnected());
    const std::string log = server->Log();
    EXPECT_NE(log.find("AUTH TLS"), std::string::npos) << log;
    EXPECT_EQ(log.find("USER"), std::string::npos) << log;
    CString folder;
    EXPECT_FALSE(session.GetCurrentDirectory(&folder));
}

// The 227 reply names an address nobody listens on; the data connection still goes to
// the control connection's peer.
TEST_F(FtpSessionTest, PassiveModeConnectsToTheControlPeer)
{
    FtpSession session;
    ASSERT_TRUE(LogIn(session, internet::kFtpExplicitTls, "explicit", {"--pasv-address", "10.255.255.1"}));
    WriteBytes(server->Root() / "f.bin", "payload");
    ASSERT_TRUE(session.RetrieveFile(u"f.bin", u"\\f.bin", true, false)) << session.GetLastError().ToUtf8();
    EXPECT_EQ(ReadBytes(device.Path() / "f.bin"), "payload");
    EXPECT_NE(session.ReplyText().GetLength(), 0);
}

// The server drops the data connection in the middle of a download and answers 426: the
// transfer fails with that refusal and the file that was to be replaced keeps its bytes.
TEST_F(FtpSessionTest, CutDownloadLeavesTheOldFile)
{
    FtpSession session;
    ASSERT_TRUE(LogIn(session, internet::kFtpPlain, "plain", {"--cut-after", "1000"}));
    WriteBytes(server->Root() / "big.bin", SampleBytes(200000));
    WriteBytes(device.Path() / "big.bin", "previous");
    EXPECT_FALSE(session.RetrieveFile(u"big.bin", u"\\big.bin", true, false));
    EXPECT_EQ(session.GetLastError().Left(4), u"426 ");
    EXPECT_EQ(ReadBytes(device.Path() / "big.bin"), "previous");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "big.bin.part"));
}

// The data connection is reset in the middle of a download: the read fails, the session
// waits for the final reply (which this server never sends: the receive time-out ends the
// wait instead of blocking for ever), sends ABOR, and the old file keeps its bytes.
TEST_F(FtpSessionTest, ResetDownloadSendsAborAndLeavesTheOldFile)
{
    FtpSession session;
    ASSERT_TRUE(LogIn(session, internet::kFtpPlain, "plain", {"--cut-after", "1000", "--reset"}));
    WriteBytes(server->Root() / "big.bin", SampleBytes(200000));
    WriteBytes(device.Path() / "big.bin", "previous");
    EXPECT_FALSE(session.RetrieveFile(u"big.bin", u"\\big.bin", true, false));
    EXPECT_EQ(ReadBytes(device.Path() / "big.bin"), "previous");
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "big.bin.part"));
    EXPECT_NE(server->Log().find("ABOR"), std::string::npos) << session.GetLastError().ToUtf8();
    CString folder;
    EXPECT_TRUE(session.GetCurrentDirectory(&folder)) << "the control connection stays usable";
}

TEST_F(FtpSessionTest, UntrustedCertificatesAreRefusedUnlessTheDeviceAcceptsAny)
{
    server = std::make_unique<FtpServer>(device.Path(), *certificates, TestCertificates::Kind::Expired);
    ASSERT_TRUE(server->Start("implicit"));
    FtpSession refused;
    EXPECT_FALSE(refused.Login(u"127.0.0.1", server->Port(), u"dev", u"pw", internet::kFtpImplicitTls));
    EXPECT_NE(refused.GetLastError().Find(u"certificate"), -1) << refused.GetLastError().ToUtf8();
    EXPECT_EQ(refused.GetLastError().Find(u"pw"), -1);

    mail_test::WriteDeviceSettings("[Internet]\nTlsAcceptAnyCertificate=1\n");
    FtpSession accepted;
    EXPECT_TRUE(accepted.Login(u"127.0.0.1", server->Port(), u"dev", u"pw", internet::kFtpImplicitTls))
        << accepted.GetLastError().ToUtf8();
}

// vsftpd refuses data connections that do not resume the control connection's TLS
// session; transfers through it show that they do.
TEST_F(FtpSessionTest, ImplicitTlsAgainstVsftpdResumesTheSessionOnDataConnections)
{
    if (const std::string reason = VsftpdServer::Unavailable(); !reason.empty())
        GTEST_SKIP() << reason;
    VsftpdServer vsftpd(*certificates);
    ASSERT_TRUE(vsftpd.Start());
    const std::string bytes = SampleBytes(300000, 11);
    WriteBytes(device.Path() / "up.bin", bytes);
    FtpSession session;
    ASSERT_TRUE(session.Login(u"127.0.0.1", vsftpd.Port(), u"anonymous", u"", internet::kFtpImplicitTls))
        << session.GetLastError().ToUtf8();
    CString folder;
    ASSERT_TRUE(session.GetCurrentDirectory(&folder));
    EXPECT_EQ(folder, u"/");
    ASSERT_TRUE(session.StoreFile(u"\\up.bin", u"/pub/up.bin", false, false)) << session.GetLastError().ToUtf8();
    EXPECT_EQ(ReadBytes(vsftpd.Root() / "pub" / "up.bin"), bytes);
    ASSERT_TRUE(session.RetrieveFile(u"/pub/up.bin", u"\\down.bin", false, false)) << session.GetLastError().ToUtf8();
    EXPECT_EQ(ReadBytes(device.Path() / "down.bin"), bytes);
    CString files;
    int count = 0;
    ASSERT_TRUE(session.ListDirectory(u"/pub", &files, &count, nullptr, nullptr, u"*"));
    EXPECT_EQ(files, u"up.bin");
    bool exists = false;
    ASSERT_TRUE(session.FileExists(u"/pub/up.bin", exists));
    EXPECT_TRUE(exists);
}

// A listing larger than the device allows fails instead of filling the memory.
TEST_F(FtpSessionTest, OversizedListingsAreRefused)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "FtpMaxListingBytes=2000\n");
    for (int index = 0; index < 100; ++index)
        WriteBytes(server->Root() / ("file-with-a-long-name-" + std::to_string(index) + ".txt"), "x");
    FtpSession session;
    ASSERT_TRUE(LogIn(session, internet::kFtpPlain, "plain"));
    CString files;
    EXPECT_FALSE(session.ListDirectory(u"", &files, nullptr, nullptr, nullptr, u"*"));
    EXPECT_NE(session.GetLastError().Find(u"larger than the device allows"), -1) << session.GetLastError().ToUtf8();
    EXPECT_TRUE(files.IsEmpty());
    CString folder;
    EXPECT_TRUE(session.GetCurrentDirectory(&folder)) << "the connection stays usable";
}

TEST_F(FtpSessionTest, LoginRefusalSaysWhyWithoutThePassword)
{
    ASSERT_TRUE(server->Start("explicit"));
    FtpSession session;
    EXPECT_FALSE(session.Login(u"127.0.0.1", server->Port(), u"dev", u"wrong-secret", internet::kFtpExplicitTls));
    EXPECT_EQ(session.GetLastError().Left(17), u"Login error!\r\n530");
    EXPECT_EQ(session.GetLastError().Find(u"wrong-secret"), -1);
    EXPECT_FALSE(session.IsConnected());
}

}  // namespace
