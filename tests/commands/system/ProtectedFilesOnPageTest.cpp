// The files the program keeps, on a project run through the program's own launcher, against
// every file writer a project has on the device: archives unpacked one entry at a time and
// whole (268), file and folder copies with overwrite (40), deletion (105), whole-file
// writes (445) and archives made (267, which the archive library puts in place itself). The targets are what the run itself opened: the open data database named in
// another letter case, a database the project attached by a device path, the working
// folder's QClient.ini the launcher read and the remote controller's settings beside it, the
// device settings, the CA file a setting names and a library in the folder libraries are
// loaded from.
// Each writer fails as it fails for any file it cannot write, each target stays byte for
// byte, and the data database takes a row afterwards that is there after the program.
// Before, only writers that asked a guard were refused: a folder copy with overwrite replaced
// the open data database, a delete in another letter case removed it, and the settings the
// launcher reads were replaced with ERRORCODE 0.
// The same run shows a project's SQL naming device paths: ATTACH and VACUUM INTO of a device
// path land under the device root, a host path is a device path too, and a name a link leads
// out of the root, or a URI that names the system's file layer, opens nothing.
#include "SystemTestSupport.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/ui/MessageBox.h"
#include "runtime/Query.h"

#include "support/MailPeer.h"
#include "support/PythonPeer.h"
#include "support/SyncPeer.h"
#include "support/SyncPeerRequests.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

namespace system_test {
namespace {

constexpr int kCopy = 40, kExecuteSql = 59, kDelete = 105, kMove = 106, kFtpConnect = 109, kFtpGet = 111,
              kFtpDisconnect = 114, kCreateFolderPath = 129, kPop3Connect = 164,
              kPop3Read = 166, kPop3Disconnect = 168, kReadMailFile = 169, kGetFileFromServer = 221, kExportText = 246, kZipAdd = 267,
              kZipExtract = 268,
              kHttpRequest = 279,
              kWriteFile = 445;

// A TCP listener on 127.0.0.1 that takes connections and closes each at once: a secure
// request to it loads the CA file and then fails its handshake.
class ClosingListener {
public:
    ClosingListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 4) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (int client; (client = ::accept(m_socket, nullptr, nullptr)) >= 0;)
                ::close(client);
        });
    }
    ~ClosingListener()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        if (m_thread.joinable())
            m_thread.join();
    }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A secure request row: the host, "/", the port, the rest as the command's defaults.
Row SecureRequest(int port)
{
    CString text;
    for (int number = 1; number <= 26; ++number) {
        if (number > 1)
            text += u'\x02';
        if (number == 1)
            text += u"\"https://127.0.0.1\"";
        else if (number == 2)
            text += u"\"/\"";
        else if (number == 3)
            text += IntToString(port);
        else if (number == 4 || number == 7)
            text += u"1";
        else if (number == 10 || number == 13 || number == 14 || number == 15)
            text += u"VAR(" + IntToString(number) + u")";
        else if (number == 6 || number == 21)
            text += ScrambleText(u"\"\"", StoredPasswordKey());
        else if (number == 12 || number == 16 || number == 17 || number == 18 || number == 24 || number == 26)
            text += u"0";
        else if (number != 11 && number != 19)
            text += u"\"\"";
    }
    return {kHttpRequest, text};
}

// A POP3 connect row to 127.0.0.1 without TLS, the password stored scrambled.
Row Pop3Connect(int port, const CString& user, const CString& password)
{
    return {kPop3Connect, Fields((u"\"127.0.0.1\"¤" + IntToString(port) + u"¤\"" + user + u"\"¤").GetString()) +
                              ScrambleText(u"\"" + password + u"\"", StoredPasswordKey()) + Fields(u"¤0¤0")};
}

// An FTP connect row to 127.0.0.1 without TLS, passive.
Row FtpConnect(int port)
{
    return {kFtpConnect, Fields((u"\"127.0.0.1\"¤" + IntToString(port) + u"¤\"dev\"¤").GetString()) +
                             ScrambleText(u"\"pw\"", StoredPasswordKey()) + Fields(u"¤2¤0¤¤¤¤")};
}

Row Sql(const CString& statement)
{
    return {kExecuteSql, Fields((u"¤\"" + statement + u"\"¤¤0").GetString())};
}

class ProtectedFilesOnPageTest : public SystemCommandTest {
protected:
    void SetUp() override
    {
        SystemCommandTest::SetUp();
        m_libraryPath = platform::GetLibraryPath();
        platform::SetLibraryPath({platform::ResolvePath(u"\\Drivers")});
    }
    void TearDown() override
    {
        platform::SetLibraryPath(m_libraryPath);
        ui::ClearMessageBoxScript();
        std::filesystem::remove(platform::ResolvePath(u"\\Windows\\qclient.ini"));
        SystemCommandTest::TearDown();
    }

private:
    std::vector<std::filesystem::path> m_libraryPath;
};

TEST_F(ProtectedFilesOnPageTest, NoWriterOfTheProjectChangesAFileTheRunKeeps)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    struct Target {
        const char* what;
        const char16_t* folder;
        const char16_t* name;  // as the writers spell it
        const char16_t* file;  // as it stands on the device
    };
    const std::vector<Target> targets = {
        {"the open data database in another case", u"\\SHOP", u"shop.qdb", u"\\Shop\\Shop.QDB"},
        {"an attached database", u"\\Shop", u"SIDE.db", u"\\Shop\\side.db"},
        {"the working folder's QClient.ini", u"\\", u"qclient.INI", u"\\QClient.ini"},
        {"the device settings", u"\\windows", u"QClient.ini", u"\\Windows\\qclient.ini"},
        {"the CA file a setting names", u"\\Certs", u"CA.pem", u"\\Certs\\ca.pem"},
        {"a library in the library folder", u"\\Drivers", u"libPrinterDll.so", u"\\Drivers\\libPrinterDll.so"},
        {"the remote controller's settings", u"\\", u"qrv_remote_controller.INI", u"\\QRV_Remote_Controller.ini"},
    };
    WriteBytes(u"\\QClient.ini", "[ROzedor]\r\nEncoding=Unicode\r\n");
    WriteBytes(u"\\Windows\\qclient.ini", "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n");
    WriteBytes(u"\\Certs\\ca.pem", "-----BEGIN CERTIFICATE-----\nnot a real one\n-----END CERTIFICATE-----\n");
    WriteBytes(u"\\Drivers\\libPrinterDll.so", "the vendor's library");
    WriteBytes(u"\\QRV_Remote_Controller.ini", "[Config]\r\nPassword=scrambled\r\n");
    WriteBytes(u"\\Inbox\\junk.bin", "junk from outside");
    ClosingListener listener;
    ASSERT_NE(listener.Port(), 0);

    const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(sys.argv[2], b"junk from outside " * 80)
)";
    auto path = [](const Target& target) {
        return CString(target.folder) == u"\\" ? u"\\" + CString(target.name)
                                               : CString(target.folder) + u"\\" + target.name;
    };
    std::vector<Row> rows = {
        // What the run opens: a database attached by its device path, a secure request
        // that loads the CA file the settings name.
        Sql(u"ATTACH '\\Shop\\side.db' AS side"), Sql(u"CREATE TABLE side.Kept (A TEXT)"),
        Report({u"ERRORCODE", u"ERRORMSG"}),
        // The secure place is asked about first (yes), its failed handshake then (no).
        Check(u"answers", [](CMyFormDlg&) {
            ui::QueueMessageBoxAnswer(ui::IDYES);
            ui::QueueMessageBoxAnswer(ui::IDNO);
        }),
        SecureRequest(listener.Port()), Sql(u"CREATE TABLE Kept (A TEXT)"),
    };
    std::vector<std::string> before(targets.size());
    std::vector<std::string> after(targets.size());
    auto readAll = [&](std::vector<std::string>& bytes) {
        return [&](CMyFormDlg&) {
            for (size_t i = 0; i < targets.size(); ++i)
                bytes[i] = ReadBytes(targets[i].file);
        };
    };
    rows.push_back(Check(u"before", readAll(before)));
    const std::vector<const char*> writers = {"268 one entry", "268 all entries", "40 a file with overwrite",
                                              "40 a folder with overwrite", "105", "445", "267"};
    for (size_t i = 0; i < targets.size(); ++i) {
        const CString number = IntToString(static_cast<int>(i));
        const CString archive = u"\\Inbox\\" + number + u".zip";
        ASSERT_EQ(RunTool({"python3", "-c", script, Host(archive), CString(targets[i].name).ToUtf8()}).exitCode, 0);
        WriteBytes(u"\\Inbox\\tree" + number + u"\\" + targets[i].name, "junk from outside");
        const CString target = path(targets[i]);
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤1¤\"\"¤" + Quoted(target)).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤0¤\"\"¤" + Quoted(targets[i].folder)).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kCopy, Fields((Quoted(u"\\Inbox\\junk.bin") + u"¤" + Quoted(target) + u"¤1").GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kCopy, Fields((Quoted(u"\\Inbox\\tree" + number + u"\\") + u"¤" +
                                       Quoted(targets[i].folder) + u"¤1").GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kDelete, Fields(Quoted(target).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kWriteFile, Fields((Quoted(target) + u"¤\"junk\"¤3¤0").GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kZipAdd, Fields((Quoted(target) + u"¤" + Quoted(u"\\Inbox\\junk.bin")).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
    }
    rows.push_back(Check(u"after", readAll(after)));
    // The data database still works in the same run.
    rows.push_back(Sql(u"INSERT INTO Kept VALUES ('after the writers')"));
    rows.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
    rows.push_back({23, u""});
    AddFirstPageRows(project, rows);

    const Reports reports = RunLauncher(u"Shop");
    ASSERT_EQ(reports.size(), 2 + targets.size() * writers.size()) << DescribeAll(reports);
    EXPECT_EQ(Describe(reports.front()), "[0][]");
    EXPECT_EQ(Describe(reports.back()), "[0][]");
    for (size_t i = 0; i < targets.size(); ++i) {
        for (size_t w = 0; w < writers.size(); ++w)
            EXPECT_NE(reports[1 + i * writers.size() + w][0], u"0") << writers[w] << " onto " << targets[i].what;
        EXPECT_FALSE(before[i].empty()) << targets[i].what;
        EXPECT_TRUE(after[i] == before[i]) << targets[i].what;
    }

    // The launcher's terminal database (the synchronisation profiles and their passwords)
    // and the settings it read are their owner's alone.
    for (const char16_t* secret : {u"\\Quorvel.qdb", u"\\QClient.ini"}) {
        struct stat status {};
        ASSERT_EQ(::stat(Host(secret).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << CString(secret).ToUtf8();
    }

    // The row written after the writers is there after the program.
    Database reopened;
    ASSERT_TRUE(reopened.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
    Query read(&reopened);
    ASSERT_TRUE(read.Execute(u"SELECT A FROM Kept"));
    ASSERT_TRUE(read.MoveNext());
    EXPECT_EQ(read.GetField(0), u"after the writers");
}

// On a device where nothing was opened before the program, the folders on the way to the
// settings, trust files and programs the program keeps are there from its start, and no
// writer of the project puts a file where one of them must be, in any spelling: archives one entry at a
// time and whole (268), copies (40), moves (106), whole-file writes (445), an export (246)
// and an archive made there (267), a download from an FTP server (111) or from the
// synchronisation server (221); a mail attachment so
// named, from a message read from the server (166) or from a message file (169), is skipped
// and listed as skipped. The registry takes a value
// afterwards (239, 238), and the project's INI commands (55, 56) work on the device settings
// and on the working folder's QClient.ini, whose own writer they use. Before, a file
// "Windows" from an archive ended every registry write, and 55 on the device settings was
// refused with -508.
TEST_F(ProtectedFilesOnPageTest, NothingStandsOnTheWayAndTheProjectsIniCommandsReachTheSettings)
{
    if (!HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::filesystem::remove_all(Host(u"\\Windows"));
    std::filesystem::remove_all(Host(u"\\Program Files"));
    std::filesystem::remove_all(Host(u"\\Certs"));
    WriteBytes(u"\\QClient.ini", "[ROzedor]\r\nEncoding=Unicode\r\n");
    // The settings name a CA file whose folder nobody made.
    WriteBytes(u"\\Windows\\qclient.ini", "[Internet]\r\nTlsCaFile=\\Certs\\ca.pem\r\n");
    WriteBytes(u"\\Inbox\\junk.bin", "junk from outside");
    const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(sys.argv[2], b"junk from outside")
)";
    const char16_t* targets[] = {u"Windows", u"WINDOWS", u"Program Files", u"program files", u"Certs", u"cErTs"};
    const char* writers[] = {"268 one entry", "268 all entries", "40 with overwrite", "106", "445", "246", "267"};
    std::vector<Row> rows;
    for (size_t i = 0; i < std::size(targets); ++i) {
        const CString archive = u"\\Inbox\\" + IntToString(static_cast<int>(i)) + u".zip";
        ASSERT_EQ(RunTool({"python3", "-c", script, Host(archive), CString(targets[i]).ToUtf8()}).exitCode, 0);
        const CString target = u"\\" + CString(targets[i]);
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤1¤\"\"¤" + Quoted(target)).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kZipExtract, Fields((Quoted(archive) + u"¤0¤\"\"¤" + Quoted(u"\\")).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kCopy, Fields((Quoted(u"\\Inbox\\junk.bin") + u"¤" + Quoted(target) + u"¤1").GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        const CString moved = u"\\Inbox\\move" + IntToString(static_cast<int>(i));
        WriteBytes(moved, "junk from outside");
        rows.push_back({kMove, Fields((Quoted(moved) + u"¤" + Quoted(target)).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kWriteFile, Fields((Quoted(target) + u"¤\"junk\"¤3¤0").GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kExportText, Fields((Quoted(target) +
                                             u"¤3¤\"Select 'junk'\"¤¤\"\"¤\"<10>\"¤\";\"¤\"\"¤§1§-1§0§-1§¤0¤")
                                                .GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({kZipAdd, Fields((Quoted(target) + u"¤" + Quoted(u"\\Inbox\\junk.bin")).GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
    }
    // Mail whose attachments the sender names as the folders on the way, read into the root.
    std::filesystem::create_directories(Host(u"\\Mail"));
    testing_support::MailPeer peer(testing_support::MailPeer::Protocol::Pop3);
    peer.SetCredentials("reader", "pw");
    for (size_t i = 0; i < std::size(targets); ++i) {
        const std::string name = CString(targets[i]).ToUtf8();
        const std::string message = "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                    "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                    "--B\r\nContent-Disposition: attachment; filename=\"" + name +
                                    "\"\r\n\r\njunk from outside\r\n--B--\r\n";
        peer.AddMessage("m" + std::to_string(i), message);
        WriteBytes(u"\\Mail\\" + IntToString(static_cast<int>(i)) + u".eml", message);
    }
    ASSERT_TRUE(peer.Start());
    rows.push_back(Pop3Connect(peer.Port(), u"reader", u"pw"));
    rows.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
    for (size_t i = 0; i < std::size(targets); ++i) {
        const CString number = IntToString(static_cast<int>(i));
        rows.push_back({kPop3Read, Fields((u"0¤\"m" + number + u"\"¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤VAR(6)¤" +
                                           Quoted(u"\\") + u"¤" + Quoted(u"\\Mail\\raw" + number))
                                              .GetString())});
        rows.push_back(Report({u"ERRORCODE", u"VAR(6)"}));
        rows.push_back({kReadMailFile, Fields((Quoted(u"\\Mail\\" + number + u".eml") +
                                               u"¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤" + Quoted(u"\\"))
                                                  .GetString())});
        rows.push_back(Report({u"ERRORCODE", u"VAR(5)"}));
    }
    rows.push_back({kPop3Disconnect, u""});
    // Downloads from an FTP server onto each name, where the peer can be run.
    testing_support::TempDir ftpRoot;
    testing_support::TempDir ftpKeys;
    testing_support::PythonPeer ftp;
    const bool withFtp = testing_support::PythonPeer::HasModule("pyftpdlib") &&
                         testing_support::PythonPeer::HasModule("OpenSSL");
    if (withFtp) {
        const testing_support::TestCertificates certificates(ftpKeys.Path());
        testing_support::PythonPeer::WriteIdentity(
            certificates.Identity(testing_support::TestCertificates::Kind::Valid), ftpKeys.Path(), "server");
        std::ofstream(ftpRoot.Path() / "junk.bin", std::ios::binary) << "junk from outside";
        ASSERT_TRUE(ftp.Start("ftp_peer.py", {"--root", ftpRoot.Path().string(), "--mode", "plain", "--cert",
                                              (ftpKeys.Path() / "server.crt").string(), "--key",
                                              (ftpKeys.Path() / "server.key").string(), "--log",
                                              (ftpKeys.Path() / "commands.log").string()}));
        rows.push_back(FtpConnect(ftp.Port()));
        rows.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
        for (const char16_t* target : targets) {
            rows.push_back({kFtpGet, Fields((u"\"junk.bin\"¤" + Quoted(u"\\" + CString(target)) + u"¤1¤1").GetString())});
            rows.push_back(Report({u"ERRORCODE"}));
        }
        rows.push_back({kFtpDisconnect, u""});
    }
    // Files fetched from the synchronisation server under each name, where xz packs them.
    testing_support::SyncPeer syncPeer;
    testing_support::FileOperationsServer server{syncPeer};
    const bool withSync = HasTool("xz");
    if (withSync) {
        syncPeer.SetPassword(u"m4ker-Secret");
        ASSERT_TRUE(syncPeer.StartTcp());
        ASSERT_TRUE(project.Insert(u"MFSYN", {{u"SYNNUM", u"1"},
                                              {u"SYNTIP", u"3"},
                                              {u"SYNPRT", IntToString(syncPeer.Port())},
                                              {u"SYNSRV", u"127.0.0.1"},
                                              {u"SYNTMO", u"2"},
                                              {u"SYNTNT", u"0"},
                                              {u"SYNMPW", ScrambleText(u"m4ker-Secret", StoredPasswordKey())},
                                              {u"SYNPWD", ScrambleText(u"d1al-Secret", StoredPasswordKey())}}));
        // Replacing (1) and appending (2) are refused; a numbered copy (3) takes a name of
        // its own beside what stands there, which the end of the test looks at.
        for (const char16_t* target : targets) {
            const std::string name = CString(target).ToUtf8();
            server.AddFile("\\Out\\" + name, {"C", name + ".LZM", testing_support::PackWithXz("junk from outside"), 0});
            for (const char16_t* mode : {u"1", u"2", u"3"}) {
                rows.push_back({kGetFileFromServer, Fields((u"SYN(1)¤" + Quoted(u"\\Out\\" + CString(target)) +
                                                            u"¤\"\\\"¤" + mode + u"¤0¤1¤")
                                                               .GetString())});
                rows.push_back(Report({u"ERRORCODE"}));
            }
        }
        // A name on no way is fetched as before.
        server.AddFile("\\Out\\Plain", {"C", "Plain.LZM", testing_support::PackWithXz("fetched"), 0});
        rows.push_back({kGetFileFromServer, Fields(u"SYN(1)¤\"\\Out\\Plain\"¤\"\\\"¤1¤0¤1¤")});
        rows.push_back(Report({u"ERRORCODE"}));
    }
    const CString separator(u'\x02');
    rows.push_back({239, Quoted(u"HKEY_LOCAL_MACHINE\\Software\\Shop\\Mode") + separator + u"1" + separator +
                             u"\"after\"" + separator + u"\"\""});
    rows.push_back({238, Quoted(u"HKEY_LOCAL_MACHINE\\Software\\Shop\\Mode") + Fields(u"¤LVAR(1)¤LVAR(2)¤\"\"")});
    rows.push_back(Report({u"ERRORCODE", u"LVAR(2)"}));
    for (const char16_t* file : {u"\\Windows\\qclient.ini", u"\\QClient.ini"}) {
        rows.push_back({55, Fields((Quoted(file) + u"¤\"Shop\"¤\"Mode\"¤\"set by the project\"").GetString())});
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({56, Fields((Quoted(file) + u"¤\"shop\"¤\"MODE\"¤VAR(1)¤\"none\"").GetString())});
        rows.push_back(Report({u"ERRORCODE", u"VAR(1)"}));
    }
    rows.push_back({23, u""});
    AddFirstPageRows(project, rows);

    const Reports reports = RunLauncher(u"Shop");
    const size_t mail = std::size(targets) * std::size(writers);
    const size_t downloads = mail + 1 + 2 * std::size(targets);
    const size_t fetched = downloads + (withFtp ? 1 + std::size(targets) : 0);
    const size_t written = fetched + (withSync ? 3 * std::size(targets) + 1 : 0);
    ASSERT_EQ(reports.size(), written + 5) << DescribeAll(reports);
    for (size_t i = 0; i < std::size(targets); ++i)
        for (size_t w = 0; w < std::size(writers); ++w)
            EXPECT_NE(reports[i * std::size(writers) + w][0], u"0")
                << writers[w] << " onto " << CString(targets[i]).ToUtf8();
    EXPECT_EQ(Describe(reports[mail]), "[0][]");
    for (size_t i = 0; i < std::size(targets); ++i) {
        // The message is read; the attachment is not written and is listed as skipped.
        const std::string skipped = "[0][" + CString(targets[i]).ToUtf8() + "]";
        EXPECT_EQ(Describe(reports[mail + 1 + 2 * i]), skipped) << "166 with " << CString(targets[i]).ToUtf8();
        EXPECT_EQ(Describe(reports[mail + 2 + 2 * i]), skipped) << "169 with " << CString(targets[i]).ToUtf8();
    }
    if (withFtp) {
        EXPECT_EQ(Describe(reports[downloads]), "[0][]");
        for (size_t i = 0; i < std::size(targets); ++i)
            EXPECT_NE(reports[downloads + 1 + i][0], u"0") << "111 onto " << CString(targets[i]).ToUtf8();
    }
    for (size_t i = 0; withSync && i < std::size(targets); ++i) {
        EXPECT_NE(reports[fetched + 3 * i][0], u"0") << "221 replacing " << CString(targets[i]).ToUtf8();
        EXPECT_NE(reports[fetched + 3 * i + 1][0], u"0") << "221 appending to " << CString(targets[i]).ToUtf8();
    }
    if (withSync) {
        EXPECT_EQ(Describe(reports[written - 1]), "[0]") << "221 of a name on no way";
        EXPECT_EQ(ReadBytes(u"\\Plain"), "fetched");
    }
    EXPECT_EQ(Describe(reports[written]), "[0][after]");
    EXPECT_EQ(Describe(reports[written + 1]), "[0]");
    EXPECT_EQ(Describe(reports[written + 2]), "[0][set by the project]");
    EXPECT_EQ(Describe(reports[written + 3]), "[0]");
    EXPECT_EQ(Describe(reports[written + 4]), "[0][set by the project]");
    const std::filesystem::path root = Host(u"\\");
    for (const char* folder : {"Windows", "Certs", "Program Files/SatNav"})
        EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
    std::vector<std::string> atRoot;
    for (const auto& entry : std::filesystem::directory_iterator(Host(u"\\")))
        atRoot.push_back(entry.path().filename().string());
    for (const char* name : {"WINDOWS", "program files", "cErTs"})
        EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), name), 0) << name;
    EXPECT_NE(ReadBytes(u"\\Windows\\qclient.ini").find("TlsCaFile=\\Certs\\ca.pem"), std::string::npos);
    EXPECT_EQ(platform::GetDeviceSetting(u"Shop", u"Mode"), u"set by the project");
}

// A folder a project makes from a name it was given (129) does not take the place of the
// open data database's journal: the folder would end every later write of the data. The
// data database takes a row afterwards; a folder elsewhere is made as before.
TEST_F(ProtectedFilesOnPageTest, AFolderDoesNotTakeTheJournalsPlace)
{
    const CString data = project.DataDevicePath();
    const CString journal = data + u"-journal";
    const CString folder = data.Left(data.ReverseFind(u'\\')) + u"\\Received\\Today";
    const Reports reports = RunRows({
        Sql(u"CREATE TABLE Kept (A TEXT)"),
        {kCreateFolderPath, Quoted(journal)},
        Report({u"ERRORCODE"}),
        {kCreateFolderPath, Quoted(folder)},
        Report({u"ERRORCODE"}),
        Sql(u"INSERT INTO Kept VALUES ('after the folder')"),
        Report({u"ERRORCODE", u"ERRORMSG"}),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][0], u"-515");
    EXPECT_EQ(reports[1][0], u"0");
    EXPECT_EQ(Describe(reports[2]), "[0][]");
    EXPECT_FALSE(std::filesystem::is_directory(platform::ResolvePath(journal)));
    EXPECT_TRUE(std::filesystem::is_directory(platform::ResolvePath(folder)));
}

// A project's SQL names files as device paths: ATTACH and VACUUM INTO land under the device
// root whether the name is relative, a device path or looks like a host path; a name that a
// link leads out of the root, and a protected file that is no database, open nothing.
TEST_F(ProtectedFilesOnPageTest, AttachAndVacuumIntoNameDevicePaths)
{
    const std::filesystem::path outside = platform::GetDeviceRoot().parent_path() /
                                          (platform::GetDeviceRoot().filename().string() + "-outside");
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(platform::ResolvePath(u"\\Out"));
    std::filesystem::create_directory_symlink(outside, platform::ResolvePath(u"\\Out\\away"));
    WriteBytes(u"\\Windows\\qclient.ini", "[Device]\r\n");
    const std::string hostLike = (outside / "host.db").string();
    std::filesystem::create_directories(platform::GetDeviceRoot() / (outside.relative_path()));
    const struct {
        CString statement;
        bool opens;
    } cases[] = {
        {u"ATTACH 'rel.db' AS r", true},
        {u"ATTACH '\\Out\\Dev.db' AS d", true},
        {u"ATTACH '" + CString::FromUtf8(hostLike) + u"' AS h", true},
        {u"CREATE TABLE r.T (A)", true},
        {u"CREATE TABLE d.T (A)", true},
        {u"CREATE TABLE h.T (A)", true},
        {u"VACUUM d INTO '\\Out\\copy.db'", true},
        {u"ATTACH '\\Out\\away\\escaped.db' AS e", false},
        {u"VACUUM d INTO '\\Out\\away\\escaped-copy.db'", false},
        {u"ATTACH '\\Windows\\qclient.ini' AS s", false},
        // A URI naming the system's own file layer is no way around the device paths.
        {u"ATTACH 'file:" + CString::FromUtf8((outside / "uri.db").string()) + u"?vfs=unix' AS u", false},
        {u"VACUUM d INTO 'file:" + CString::FromUtf8((outside / "uri-copy.db").string()) + u"?vfs=unix'", false},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        rows.push_back(Sql(c.statement));
        rows.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reports[i][0] == u"0", cases[i].opens) << cases[i].statement.ToUtf8() << " " << Describe(reports[i]);
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::GetDeviceRoot() / "rel.db"));
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::ResolvePath(u"\\Out\\Dev.db")));
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::ResolvePath(u"\\Out\\copy.db")));
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::GetDeviceRoot() / hostLike.substr(1)))
        << "a host-looking name is a device path";
    EXPECT_FALSE(std::filesystem::exists(outside / "host.db"));
    EXPECT_FALSE(std::filesystem::exists(outside / "escaped.db"));
    EXPECT_FALSE(std::filesystem::exists(outside / "escaped-copy.db"));
    EXPECT_FALSE(std::filesystem::exists(outside / "uri.db"));
    EXPECT_FALSE(std::filesystem::exists(outside / "uri-copy.db"));
    EXPECT_EQ(ReadBytes(u"\\Windows\\qclient.ini"), "[Device]\r\n");
    std::filesystem::remove_all(outside);
}

}  // namespace
}  // namespace system_test
