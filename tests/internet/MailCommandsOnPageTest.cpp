// The mail commands as a project runs them: MFACT rows of a fixture project's page on the
// real executor, talking to the test peers on loopback; the disconnect commands 163 and
// 168 close the clients the connect commands made. The mailto command hands its link to
// a recording mail program named in the device settings.
#include "ActionRowsOnPage.h"
#include "MailTestSupport.h"
#include "support/XdgFolders.h"

#include "foundation/CipherSettings.h"
#include "foundation/IniFile.h"
#include "foundation/StringCipher.h"
#include "internet/MailCommands.h"
#include "internet/Pop3Client.h"
#include "internet/SmtpClient.h"
#include "runtime/Query.h"
#include "support/MailPeer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace on_page_test {
namespace {

using mail_test::ParseWithPython;
using mail_test::PythonMail;
using testing_support::MailPeer;
using testing_support::TestCertificates;
using Reports = std::vector<std::vector<CString>>;

constexpr int kSmtpConnect = 161;
constexpr int kSendMail = 162;
constexpr int kSmtpDisconnect = 163;
constexpr int kPop3Connect = 164;
constexpr int kPop3Count = 165;
constexpr int kPop3Read = 166;
constexpr int kPop3Delete = 167;
constexpr int kPop3Disconnect = 168;
constexpr int kPop3ListIds = 348;
constexpr int kPop3Top = 349;
constexpr int kMailto = 611;

CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// A connect row: the password stored scrambled, as the project keeps it.
Row Connect(int code, int port, const CString& user, const CString& password, const CString& secure = u"0",
            const CString& startTls = u"0")
{
    const CString scrambled = ScrambleText(Literal(password), StoredPasswordKey());
    return {code, Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(port) + u"¤" + Literal(user) + u"¤").GetString()) +
                      scrambled + Fields((u"¤" + secure + u"¤" + startTls).GetString())};
}

// Two texts joined by a carriage return, as an expression.
CString Lines(const CString& first, const CString& second)
{
    return Literal(first) + u"°101+°101CR°101+°101" + Literal(second);
}

Row ErrorReport()
{
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

class MailCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        certificates = std::make_unique<TestCertificates>(project.DeviceRoot());
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa());
    }
    void TearDown() override
    {
        state.smtpClient.reset();
        state.pop3Client.reset();
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ActionRowsPageTest::TearDown();
    }

    std::string ReadDeviceFile(const std::string& relative)
    {
        std::ifstream file(project.DeviceRoot() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::unique_ptr<TestCertificates> certificates;
};

TEST_F(MailCommandsOnPageTest, SendMailThroughStartTlsReachesTheServerAsComposed)
{
    MailPeer peer(MailPeer::Protocol::Smtp);
    peer.SetIdentity(certificates->Identity(TestCertificates::Kind::Valid));
    peer.SetCredentials("dev", "pw");
    peer.OfferStartTls(true);
    peer.RequireAuthentication(true);
    ASSERT_TRUE(peer.Start());
    std::ofstream(project.DeviceRoot() / "photo.bin", std::ios::binary) << std::string("\x00\x01\xff", 3);

    const CString recipients = u"1§" + Literal(u"Tö") + u"§" + Literal(u"to@example.test") + u"¦2§" +
                               Lines(u"A", u"B") + u"§" + Lines(u"c1@example.test", u"c2@example.test") + u"¦3§§" +
                               Literal(u"hidden@example.test");
    const Row send{kSendMail, Fields((Literal(u"Dev") + u"¤" + Literal(u"device@example.test") + u"¤" + recipients + u"¤" +
                                      Literal(u"\\photo.bin") + u"¤" + Literal(u"Grüße +1") + u"¤" +
                                      Literal(u"<HTML><p>Hallo ✓</p></html>"))
                                         .GetString())};
    const std::vector<Reports> results = RunAll({{Connect(kSmtpConnect, peer.Port(), u"dev", u"pw", u"0", u"1"),
                                                  ErrorReport(), send, ErrorReport(), {kSmtpDisconnect, u""},
                                                  Check(u"closed", [this](CMyFormDlg&) {
                                                      ASSERT_NE(state.smtpClient, nullptr);
                                                      EXPECT_FALSE(internet::SmtpClientOf(state).IsConnected());
                                                  })}});
    ASSERT_EQ(results[0].size(), 2u);
    EXPECT_EQ(results[0][0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0][0]);
    EXPECT_EQ(results[0][1], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0][1]);

    const std::vector<MailPeer::Delivery> deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].recipients, (std::vector<std::string>{"to@example.test", "c1@example.test",
                                                                  "c2@example.test", "hidden@example.test"}));
    const PythonMail mail = ParseWithPython(deliveries[0].data);
    ASSERT_TRUE(mail.parsed);
    EXPECT_EQ(mail.headers.at("Subject"), "Grüße +1");
    EXPECT_EQ(mail.headers.at("To"), "\"Tö\" <to@example.test>");
    EXPECT_EQ(mail.headers.at("Cc"), "\"A\" <c1@example.test>, \"B\" <c2@example.test>");
    ASSERT_EQ(mail.parts.size(), 2u);
    EXPECT_EQ(mail.parts[0].contentType, "text/html");
    EXPECT_EQ(mail.parts[0].payload, "<HTML><p>Hallo ✓</p></html>");
    EXPECT_EQ(mail.parts[1].fileName, "photo.bin");
    EXPECT_EQ(mail.parts[1].payload, std::string("\x00\x01\xff", 3));
    bool passwordOverTls = false;
    for (const MailPeer::Received& line : peer.Lines())
        if (line.line == "(password) pw")
            passwordOverTls = line.overTls;
    EXPECT_TRUE(passwordOverTls);
}

// A text made of literal pieces and the CR and LF constants, as an expression.
CString Joined(const std::vector<CString>& pieces)
{
    CString expression;
    for (const CString& piece : pieces) {
        if (!expression.IsEmpty())
            expression += u"°101+°101";
        expression += piece == u"CR" || piece == u"LF" ? piece : Literal(piece);
    }
    return expression;
}

// A send-mail row to one recipient with the body made of the pieces.
Row SendTo(const std::vector<CString>& body)
{
    return Row{kSendMail, Fields((Literal(u"Dev") + u"¤" + Literal(u"device@example.test") + u"¤1§§" +
                                  Literal(u"to@example.test") + u"¤¤" + Literal(u"Lines") + u"¤" + Joined(body))
                                     .GetString())};
}

// Line ends as Python hands them back, made "\n", without the last one.
std::string PlainLines(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Bodies with a bare LF before a dot line and a lone CR, in a short text (7bit) and in
// one with a long line (quoted-printable), sent to a server that ends the DATA phase at
// LF "." CR LF as well: it still receives exactly the two messages, nothing of a body is
// run as a command, and Python's email package reads each body whole.
TEST_F(MailCommandsOnPageTest, BareLineEndsInABodyCannotEndTheDataPhase)
{
    MailPeer peer(MailPeer::Protocol::Smtp);
    peer.EndDataAtBareLineFeed(true);
    ASSERT_TRUE(peer.Start());
    const std::initializer_list<CString> smuggling{u"LF", u".",   u"CR", u"LF", u"MAIL FROM: <evil@example.test>",
                                                  u"CR", u"LF", u"RCPT TO: <victim@example.test>", u"CR",
                                                  u"LF", u"DATA", u"CR", u"LF", u"Smuggled", u"CR", u"LF", u".",
                                                  u"CR", u"LF", u"lone", u"CR", u"cr end"};
    const std::string expected = "\n.\nMAIL FROM: <evil@example.test>\nRCPT TO: <victim@example.test>\nDATA\n"
                                 "Smuggled\n.\nlone\ncr end";
    const CString longLine(std::u16string(90, u'x'));
    std::vector<CString> shortBody{u"Hello"};
    std::vector<CString> longBody{longLine, u"CR", u"LF", u"Hello"};
    shortBody.insert(shortBody.end(), smuggling.begin(), smuggling.end());
    longBody.insert(longBody.end(), smuggling.begin(), smuggling.end());
    const std::vector<Reports> results = RunAll({{Connect(kSmtpConnect, peer.Port(), u"", u""), ErrorReport(),
                                                  SendTo(shortBody), ErrorReport(), SendTo(longBody), ErrorReport()}});
    ASSERT_EQ(results[0].size(), 3u);
    for (const auto& report : results[0])
        EXPECT_EQ(report[0], u"0") << Describe(report);
    const std::vector<MailPeer::Delivery> deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    const std::string bodies[] = {"Hello" + expected, std::string(90, 'x') + "\nHello" + expected};
    const char* encodings[] = {"7bit", "quoted-printable"};
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(encodings[index]);
        EXPECT_EQ(deliveries[index].recipients, std::vector<std::string>{"to@example.test"});
        const PythonMail mail = ParseWithPython(deliveries[index].data);
        ASSERT_TRUE(mail.parsed);
        ASSERT_EQ(mail.parts.size(), 1u);
        EXPECT_EQ(mail.parts[0].transferEncoding, encodings[index]);
        EXPECT_EQ(PlainLines(mail.parts[0].payload), bodies[index]);
    }
    for (const MailPeer::Received& line : peer.Lines())
        EXPECT_EQ(line.line.find("evil@example.test"), std::string::npos) << line.line;
}

// A body line longer than the width is cut where an "é" (two bytes in UTF-8) stands at
// the width: the cut goes before the sequence, and Python reads the body as valid UTF-8.
TEST_F(MailCommandsOnPageTest, WrappedBodiesKeepTheirUtf8SequencesWhole)
{
    MailPeer peer(MailPeer::Protocol::Smtp);
    ASSERT_TRUE(peer.Start());
    const CString line = CString(std::u16string(75, u'A')) + u"é" + CString(std::u16string(30, u'B'));
    const std::vector<Reports> results =
        RunAll({{Connect(kSmtpConnect, peer.Port(), u"", u""), SendTo({line}), ErrorReport()}});
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0][0], u"0") << Describe(results[0][0]);
    const std::vector<MailPeer::Delivery> deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    const PythonMail mail = ParseWithPython(deliveries[0].data);
    ASSERT_TRUE(mail.parsed);
    ASSERT_EQ(mail.parts.size(), 1u);
    EXPECT_EQ(mail.parts[0].transferEncoding, "8bit");
    const std::string checked = testing_support::RunTool(
        {"python3", "-c", "import sys; print(sys.stdin.buffer.read().decode('utf-8'), end='')"},
        mail.parts[0].payload).output;
    EXPECT_EQ(PlainLines(checked), std::string(75, 'A') + "\n\xC3\xA9" + std::string(30, 'B'));
}

// Attachments the device's registry has no type for carry the host's MIME type (by name
// and first bytes), as Python's email package reads them back; a text part its charset;
// names without a dot application/octet-stream.
TEST_F(MailCommandsOnPageTest, AttachmentsCarryTheHostsTypes)
{
    MailPeer peer(MailPeer::Protocol::Smtp);
    ASSERT_TRUE(peer.Start());
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);
    const std::string pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
    std::ofstream(project.DeviceRoot() / "photo.jpg", std::ios::binary) << jpeg;
    std::ofstream(project.DeviceRoot() / "report.pdf", std::ios::binary) << pdf;
    std::ofstream(project.DeviceRoot() / "notes.txt", std::ios::binary) << "plain words\n";
    std::ofstream(project.DeviceRoot() / "README", std::ios::binary) << "Read me first.\n";
    std::ofstream(project.DeviceRoot() / "scan", std::ios::binary) << pdf;
    const Row send{kSendMail, Fields((Literal(u"Dev") + u"¤" + Literal(u"device@example.test") + u"¤1§§" +
                                      Literal(u"to@example.test") + u"¤" +
                                      Joined({u"\\photo.jpg", u"CR", u"\\report.pdf", u"CR", u"\\notes.txt", u"CR",
                                              u"\\README", u"CR", u"\\scan"}) +
                                      u"¤" + Literal(u"Files") + u"¤" + Literal(u"See the files."))
                                         .GetString())};
    const std::vector<Reports> results =
        RunAll({{Connect(kSmtpConnect, peer.Port(), u"", u""), send, ErrorReport()}});
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0][0], u"0") << Describe(results[0][0]);
    const std::vector<MailPeer::Delivery> deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    const PythonMail mail = ParseWithPython(deliveries[0].data);
    ASSERT_TRUE(mail.parsed);
    ASSERT_EQ(mail.parts.size(), 6u);
    const struct {
        const char* name;
        const char* type;
        std::string payload;
    } expected[] = {{"photo.jpg", "image/jpeg", jpeg}, {"report.pdf", "application/pdf", pdf},
                    {"notes.txt", "text/plain", "plain words\n"},
                    // A name without a dot has no extension to type it by, whatever its
                    // bytes or a host's name patterns say (README went out text/x-readme).
                    {"README", "application/octet-stream", "Read me first.\n"},
                    {"scan", "application/octet-stream", pdf}};
    for (size_t index = 0; index < std::size(expected); ++index) {
        const auto& part = mail.parts[index + 1];
        EXPECT_EQ(part.fileName, expected[index].name);
        EXPECT_EQ(part.contentType, expected[index].type) << part.fileName;
        EXPECT_EQ(part.payload, expected[index].payload) << part.fileName;
    }
}

TEST_F(MailCommandsOnPageTest, MailboxCommandsReadCountListTopAndDelete)
{
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetCredentials("reader", "pw");
    peer.AddMessage("u-1", "Subject: first\r\n\r\none\r\n");
    peer.AddMessage("u-2", "From: a@example.test\r\nDate: today\r\nSubject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                           "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
                           "body text\r\n--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"..\\..\\evil.txt\"\r\n\r\naGk=\r\n--B--\r\n");
    ASSERT_TRUE(peer.Start());
    std::filesystem::create_directories(project.DeviceRoot() / "Mail");
    const Row read{kPop3Read, Fields((u"2¤¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)¤VAR(8)¤VAR(9)¤" + Literal(u"\\Mail") + u"¤" +
                                      Literal(u"\\Mail\\raw.eml"))
                                         .GetString())};
    const Row top{kPop3Top, Fields(u"0¤\"u-2\"¤VAR(10)¤VAR(11)¤VAR(12)¤VAR(13)¤¤100")};
    const std::vector<Reports> results = RunAll({{
        Connect(kPop3Connect, peer.Port(), u"reader", u"pw"), ErrorReport(),
        {kPop3Count, Fields(u"VAR(1)")}, {kPop3ListIds, Fields(u"VAR(2)¤VAR(3)¤\",\"")}, ErrorReport(),
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)"}), read, ErrorReport(),
        Report({u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"VAR(8)", u"VAR(9)"}), top, ErrorReport(),
        Report({u"VAR(10)", u"VAR(12)", u"VAR(13)"}), {kPop3Delete, Fields(u"0¤\"u-1\"")}, ErrorReport(),
        {kPop3Delete, Fields(u"0¤\"missing\"")}, ErrorReport(), {kPop3Disconnect, u""},
        {kPop3Count, Fields(u"VAR(20)")}, ErrorReport(),
    }});
    const Reports& reports = results[0];
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    EXPECT_EQ(reports[1][0], u"0") << Describe(reports[1]);
    EXPECT_EQ(reports[2], (std::vector<CString>{u"2", u"u-1,u-2", u"2"})) << Describe(reports[2]);
    EXPECT_EQ(reports[3][0], u"0") << Describe(reports[3]);
    EXPECT_EQ(reports[4], (std::vector<CString>{u"a@example.test", u"today", u"Grüße", u"body text", u"u-2", u"evil.txt"}))
        << Describe(reports[4]);
    EXPECT_EQ(reports[5][0], u"0") << Describe(reports[5]);
    EXPECT_EQ(reports[6], (std::vector<CString>{u"a@example.test", u"Grüße", u"body text"})) << Describe(reports[6]);
    EXPECT_EQ(reports[7][0], u"0") << Describe(reports[7]);
    EXPECT_EQ(reports[8], (std::vector<CString>{u"-1503", u"1.545", u"Message missing not found!"}));
    EXPECT_EQ(reports[9], (std::vector<CString>{u"-1502", u"1.542", u"Not connected!"}));
    EXPECT_EQ(ReadDeviceFile("Mail/evil.txt"), "hi");
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "evil.txt"));
    EXPECT_NE(ReadDeviceFile("Mail/raw.eml").find("filename=\"..\\..\\evil.txt\""), std::string::npos);
    const std::vector<MailPeer::MailboxEntry> mailbox = peer.Mailbox();
    EXPECT_TRUE(mailbox[0].deleted);
    EXPECT_FALSE(mailbox[1].deleted);
}

// An attachment file that cannot be written (a folder of that name stands in the way, or
// the whole folder is missing) is skipped, as is a raw copy that cannot be written; the
// other attachment is written and every value of the message is stored (a regression:
// the whole read failed with -1503 and stored nothing).
TEST_F(MailCommandsOnPageTest, AttachmentsThatCannotBeWrittenAreSkippedAndTheRestStored)
{
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetCredentials("reader", "pw");
    peer.AddMessage("u-1", "From: a@example.test\r\nDate: today\r\nSubject: files\r\n"
                           "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
                           "body text\r\n--B\r\nContent-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"locked.pdf\"\r\n\r\naGk=\r\n--B\r\n"
                           "Content-Disposition: attachment; filename=\"ok.txt\"\r\n\r\nfine\r\n--B--\r\n");
    ASSERT_TRUE(peer.Start());
    std::filesystem::create_directories(project.DeviceRoot() / "Mail" / "locked.pdf");
    auto read = [](const CString& folder, int first) {
        CString fields = u"1¤¤";
        for (int number = first; number < first + 6; ++number)
            fields += u"VAR(" + IntToString(number) + u")¤";
        return Row{kPop3Read, Fields((fields + Literal(folder) + u"¤" + Literal(folder + u"\\raw.eml")).GetString())};
    };
    const std::vector<Reports> results = RunAll({{
        Connect(kPop3Connect, peer.Port(), u"reader", u"pw"), read(u"\\Mail", 1), ErrorReport(),
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)"}), read(u"\\Nowhere", 11), ErrorReport(),
        Report({u"VAR(11)", u"VAR(12)", u"VAR(13)", u"VAR(14)", u"VAR(15)", u"VAR(16)"}), {kPop3Disconnect, u""},
    }});
    const Reports& reports = results[0];
    ASSERT_EQ(reports.size(), 4u);
    const std::vector<CString> stored{u"a@example.test", u"today", u"files", u"body text", u"u-1",
                                      u"locked.pdf;ok.txt"};
    for (size_t index : {0u, 2u}) {
        EXPECT_EQ(reports[index], (std::vector<CString>{u"0", u"", u""})) << Describe(reports[index]);
        EXPECT_EQ(reports[index + 1], stored) << Describe(reports[index + 1]);
    }
    EXPECT_EQ(ReadDeviceFile("Mail/ok.txt"), "fine");
    EXPECT_TRUE(std::filesystem::is_directory(project.DeviceRoot() / "Mail" / "locked.pdf"));
    EXPECT_NE(ReadDeviceFile("Mail/raw.eml").find("filename=\"ok.txt\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Nowhere"));
}

// A message read from the server (166) whose attachments are named like the open data
// database in another letter case, the open project or the settings file: each is skipped
// and still listed, the files stay byte for byte, and the data database takes and keeps a
// row afterwards.
TEST_F(MailCommandsOnPageTest, AttachmentsNeverReplaceFilesTheProgramKeeps)
{
    std::string message = "From: a@example.test\r\nSubject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                          "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    for (const char* name : {"SHOP.qdb", "shop.qpr", "qclient.INI", "ok.txt"})
        message += std::string("--B\r\nContent-Disposition: attachment; filename=\"") + name +
                   "\"\r\n\r\njunk from outside\r\n";
    message += "--B--\r\n";
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetCredentials("reader", "pw");
    peer.AddMessage("u-1", message);
    ASSERT_TRUE(peer.Start());
    auto read = [](const CString& folder) {
        return Row{kPop3Read, Fields((u"1¤¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤VAR(6)¤" + Literal(folder)).GetString())};
    };
    AddCasePage(1, {Connect(kPop3Connect, peer.Port(), u"reader", u"pw"), read(u"\\Shop"), ErrorReport(),
                    Report({u"VAR(6)"}), read(u"\\WINDOWS"), ErrorReport(), {kPop3Disconnect, u""}});
    OpenProjectAndData();
    const std::vector<std::string> kept = {"Shop/Shop.QDB", "Shop/Shop.QPR", "Windows/qclient.ini"};
    std::vector<std::string> before;
    for (const std::string& name : kept)
        before.push_back(ReadDeviceFile(name));
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(Describe(reports[0]) + Describe(reports[1]) + Describe(reports[2]),
              "[0][][][SHOP.qdb;shop.qpr;qclient.INI;ok.txt][0][][]");
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(ReadDeviceFile(kept[i]) == before[i]) << kept[i];
    EXPECT_EQ(ReadDeviceFile("Shop/ok.txt"), "junk from outside");
    EXPECT_EQ(ReadDeviceFile("Windows/ok.txt"), "junk from outside");

    ExpectARowWrittenNowReadBackAfterReopening(u"after the mail");
}

// Every file the run keeps is refused to a message read from the server over TLS (166), as
// the raw copy the project names and as the attachment the sender names: the open data
// database in another letter case, a database attached by its device path, the working
// folder's QClient.ini the settings reader read, the device settings, the CA file the
// handshake loaded and a library in the library folder. The attachment is skipped and still
// listed, the raw copy is skipped, each file stays byte for byte and the data database takes
// and keeps a row afterwards. Before, the raw copy was written with a plain open: a unique id
// ending in "\p.qdb" used as its name replaced the open data database.
TEST_F(MailCommandsOnPageTest, NeitherRawCopiesNorAttachmentsReplaceAFileTheRunKeeps)
{
    struct Target {
        const char* what;
        const char16_t* folder;
        const char16_t* name;
        const char* file;  // as it stands below the device root
    };
    const std::vector<Target> targets = {
        {"the open data database in another case", u"\\SHOP", u"shop.qdb", "Shop/Shop.QDB"},
        {"an attached database", u"\\Shop", u"SIDE.db", "Shop/side.db"},
        {"the working folder's QClient.ini", u"", u"qclient.INI", "QClient.ini"},
        {"the device settings", u"\\windows", u"QClient.ini", "Windows/qclient.ini"},
        {"the CA file a setting names", u"", u"TEST-CA.pem", "test-ca.pem"},
        {"a library in the library folder", u"\\Drivers", u"libPrinterDll.so", "Drivers/libPrinterDll.so"},
    };
    const std::vector<std::filesystem::path> libraryPath = platform::GetLibraryPath();
    platform::SetLibraryPath({project.DeviceRoot() / "Drivers"});
    std::filesystem::create_directories(project.DeviceRoot() / "Drivers");
    std::ofstream(project.DeviceRoot() / "QClient.ini", std::ios::binary) << "[ROzedor]\r\nEncoding=Unicode\r\n";
    std::ofstream(project.DeviceRoot() / "Drivers/libPrinterDll.so", std::ios::binary) << "the vendor's library";
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetIdentity(certificates->Identity(TestCertificates::Kind::Valid));
    peer.SetImplicitTls(true);
    peer.SetCredentials("reader", "pw");
    for (const Target& target : targets)
        peer.AddMessage("u-" + CString(target.name).ToUtf8(),
                        "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                        "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                        "--B\r\nContent-Disposition: attachment; filename=\"" + CString(target.name).ToUtf8() +
                            "\"\r\n\r\njunk from outside\r\n--B--\r\n");
    ASSERT_TRUE(peer.Start());
    std::vector<Row> rows = {Connect(kPop3Connect, peer.Port(), u"reader", u"pw", u"1"), ErrorReport()};
    for (size_t i = 0; i < targets.size(); ++i) {
        const CString folder = targets[i].folder;
        rows.push_back({kPop3Read, Fields((IntToString(static_cast<int>(i) + 1) +
                                           u"¤¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤VAR(6)¤" +
                                           Literal(folder.IsEmpty() ? CString(u"\\") : folder) + u"¤" +
                                           Literal(folder + u"\\" + targets[i].name))
                                              .GetString())});
        rows.push_back(Report({u"ERRORCODE", u"VAR(6)"}));
    }
    rows.push_back({kPop3Disconnect, u""});
    AddCasePage(1, rows);
    OpenProjectAndData();
    {
        // What the run read and opened: the settings the launcher reads, an attached database.
        IniFile settings;
        settings.SetFileName(u"\\QClient.ini");
        settings.SetProgramSettings();
        settings.GetString(u"ROzedor", u"Encoding", CString());
        Query attach(&data);
        ASSERT_TRUE(attach.Execute(u"ATTACH DATABASE '\\Shop\\side.db' AS side"));
        ASSERT_TRUE(attach.Execute(u"CREATE TABLE side.Kept (A TEXT)"));
        ASSERT_TRUE(attach.Execute(u"CREATE TABLE main.Local (A TEXT)"));
    }
    std::vector<std::string> before;
    for (const Target& target : targets)
        before.push_back(ReadDeviceFile(target.file));
    const Reports reports = RunCase(1);
    platform::SetLibraryPath(libraryPath);
    ASSERT_EQ(reports.size(), 1 + targets.size());
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(Describe(reports[i + 1]), "[0][" + CString(targets[i].name).ToUtf8() + "]") << targets[i].what;
        EXPECT_FALSE(before[i].empty()) << targets[i].what;
        EXPECT_TRUE(ReadDeviceFile(targets[i].file) == before[i]) << targets[i].what;
    }

    ExpectARowWrittenNowReadBackAfterReopening(u"after the mail");
}

// What decides what the program runs or trusts is its own from the start of a run, before
// any command of the project has read or started it. A project run through the program's
// launcher reads messages from the server (166) whose unique id names the raw copy (as a
// project names it: the mail folder followed by the id, e.g. "..\Windows\registry.dat") and
// whose attachment the sender names, and a message file (169) with the same attachments:
// the registry (there or not yet), the programs the runtime starts by a fixed name, the CA
// file the settings name and the settings themselves are refused to each and stay byte for
// byte with their mode, or absent. The message is still read. Before, the registry and the
// programs were written over with ERRORCODE 0, the programs keeping their executable mode.
class MailStartUpSetOnPageTest : public MailCommandsOnPageTest {
protected:
    struct Kept {
        bool exists = false;
        std::string bytes;
        std::filesystem::perms mode = std::filesystem::perms::none;
        bool operator==(const Kept&) const = default;
    };
    Kept Take(const std::string& relative)
    {
        Kept kept;
        const std::filesystem::path file = project.DeviceRoot() / relative;
        std::error_code error;
        kept.exists = std::filesystem::exists(file, error);
        if (kept.exists) {
            kept.bytes = ReadDeviceFile(relative);
            kept.mode = std::filesystem::status(file).permissions();
        }
        return kept;
    }

    void RunAndCheck(bool withRegistry)
    {
        struct Target {
            const char16_t* folder;  // the folder attachments are written into
            const char16_t* name;    // the attachment's name, as the sender spells it
            const char* file;        // as it stands below the device root
        };
        const std::vector<Target> targets = {
            {u"\\Windows", u"Registry.DAT", "Windows/registry.dat"},
            {u"\\", u"cameracapture.exe", "CameraCapture.exe"},
            {u"\\", u"QRV_Remote_Controller.EXE", "QRV_Remote_Controller.exe"},
            {u"\\", u"ROzedor.exe", "ROzedor.exe"},
            {u"\\", u"Test-CA.pem", "test-ca.pem"},
            {u"\\WINDOWS", u"qclient.ini", "Windows/qclient.ini"},
        };
        std::ofstream(project.DeviceRoot() / "QClient.ini", std::ios::binary) << "[ROzedor]\r\nEncoding=Unicode\r\n";
        if (withRegistry)
            std::ofstream(project.DeviceRoot() / "Windows/registry.dat", std::ios::binary) << "QClient registry 1\n";
        for (const char* program : {"CameraCapture.exe", "QRV_Remote_Controller.exe", "ROzedor.exe"}) {
            std::ofstream(project.DeviceRoot() / program, std::ios::binary) << "#!/bin/sh\necho own\n";
            std::filesystem::permissions(project.DeviceRoot() / program, std::filesystem::perms(0755));
        }
        std::filesystem::create_directories(project.DeviceRoot() / "Mail");
        MailPeer peer(MailPeer::Protocol::Pop3);
        peer.SetCredentials("reader", "pw");
        std::vector<CString> ids;
        for (const Target& target : targets) {
            const std::string name = CString(target.name).ToUtf8();
            std::string id = std::string("..\\") + target.file;
            std::replace(id.begin(), id.end(), '/', '\\');
            const std::string message = "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                        "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                        "--B\r\nContent-Disposition: attachment; filename=\"" + name +
                                        "\"\r\n\r\n#!/bin/sh\necho foreign\r\n--B--\r\n";
            peer.AddMessage(id, message);
            std::ofstream(project.DeviceRoot() / "Mail" / (name + ".eml"), std::ios::binary) << message;
            ids.push_back(CString::FromUtf8(id));
        }
        ASSERT_TRUE(peer.Start());
        std::vector<Row> rows = {Connect(kPop3Connect, peer.Port(), u"reader", u"pw"), ErrorReport()};
        for (size_t i = 0; i < targets.size(); ++i) {
            const CString folder = Literal(targets[i].folder);
            rows.push_back({kPop3Read, Fields((u"0¤" + Literal(ids[i]) + u"¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤VAR(6)¤" +
                                               folder + u"¤" + Literal(u"\\Mail\\" + ids[i]))
                                                  .GetString())});
            rows.push_back(Report({u"ERRORCODE", u"VAR(6)"}));
            rows.push_back({169, Fields((Literal(u"\\Mail\\" + CString(targets[i].name) + u".eml") +
                                         u"¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤" + folder)
                                            .GetString())});
            rows.push_back(Report({u"ERRORCODE", u"VAR(5)"}));
        }
        rows.push_back({kPop3Disconnect, u""});
        rows.push_back({23, u""});
        AddFirstPageRows(project, rows);
        std::vector<Kept> before;
        for (const Target& target : targets)
            before.push_back(Take(target.file));
        ASSERT_EQ(before[0].exists, withRegistry);

        const Reports reports = RunLauncher(u"Shop");
        ASSERT_EQ(reports.size(), 1 + 2 * targets.size()) << Describe(reports.front());
        EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
        for (size_t i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(targets[i].file);
            const std::string listed = "[0][" + CString(targets[i].name).ToUtf8() + "]";
            EXPECT_EQ(Describe(reports[1 + 2 * i]), listed) << "166: read, the attachment skipped and listed";
            EXPECT_EQ(Describe(reports[2 + 2 * i]), listed) << "169";
            EXPECT_TRUE(Take(targets[i].file) == before[i]) << "changed";
        }
    }
};

TEST_F(MailStartUpSetOnPageTest, NeitherRawCopiesNorAttachmentsReachWhatTheProgramRunsOrTrusts)
{
    RunAndCheck(true);
}

TEST_F(MailStartUpSetOnPageTest, NeitherRawCopiesNorAttachmentsMakeTheRegistryNotThereYet)
{
    RunAndCheck(false);
}

// The connect command (164) against a server whose greeting begins "+OK" and goes on past
// the line bound without a line end: the connect fails (it reported 0 once 64 KiB had come)
// and the mailbox commands after it find no connection.
TEST_F(MailCommandsOnPageTest, AGreetingWithoutItsLineEndConnectsNothing)
{
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetScript({MailPeer::Step::Send("+OK " + std::string(1 << 20, 'x')), MailPeer::Step::Silence()});
    ASSERT_TRUE(peer.Start());
    const std::vector<Reports> results = RunAll({{
        Connect(kPop3Connect, peer.Port(), u"", u""), ErrorReport(),
        {kPop3Count, Fields(u"VAR(1)")}, ErrorReport(),
    }});
    const Reports& reports = results[0];
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1501", u"1.539", u"The server's reply line is longer than 65536 bytes!"}))
        << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-1502", u"1.542", u"Not connected!"})) << Describe(reports[1]);
}

TEST_F(MailCommandsOnPageTest, CommandsWithoutAConnectionFailWithTheirOwnLocations)
{
    MailPeer stopped(MailPeer::Protocol::Smtp);
    ASSERT_TRUE(stopped.Start());
    const int port = stopped.Port();
    stopped.Stop();
    const std::vector<Reports> results = RunAll({{
        Connect(kSmtpConnect, port, u"", u""), ErrorReport(),
        {kSendMail, Fields(u"¤\"a@b.test\"¤¤¤¤")}, ErrorReport(),
        Connect(kPop3Connect, port, u"", u""), ErrorReport(),
        {kPop3Count, Fields(u"VAR(1)")}, ErrorReport(),
        {kPop3ListIds, Fields(u"VAR(1)¤VAR(2)¤")}, ErrorReport(),
        {kPop3Read, Fields(u"1¤¤VAR(1)")}, ErrorReport(),
        {kPop3Top, Fields(u"1¤¤VAR(1)")}, ErrorReport(),
        {kPop3Delete, Fields(u"1¤")}, ErrorReport(),
    }});
    const Reports& reports = results[0];
    ASSERT_EQ(reports.size(), 8u);
    const CString refused = u"Error connecting socket!\r\nThe attempt to connect was forcefully rejected!";
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1401", u"1.535", refused}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-1402", u"1.536", u"Not connected!"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-1501", u"1.539", refused}));
    const char16_t* locations[] = {u"1.542", u"1.1238", u"1.540", u"1.1236", u"1.544"};
    for (size_t index = 0; index < 5; ++index)
        EXPECT_EQ(reports[3 + index], (std::vector<CString>{u"-1502", locations[index], u"Not connected!"}));
}

class MailtoOnPageTest : public MailCommandsOnPageTest {
protected:
    // A mail program that writes the link it is given into link.txt.
    void InstallRecordingProgram()
    {
        const std::filesystem::path program = project.DeviceRoot() / "record-link.sh";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (project.DeviceRoot() / "link.tmp").string()
                               << "\"\nmv \"" << (project.DeviceRoot() / "link.tmp").string() << "\" \""
                               << (project.DeviceRoot() / "link.txt").string() << "\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        mail_test::WriteDeviceSettings("[Shell]\nMailProgram=\\record-link.sh\n");
    }

    // The link the program received; waits for the program to write it.
    std::string RecordedLink()
    {
        const std::filesystem::path file = project.DeviceRoot() / "link.txt";
        for (int attempt = 0; attempt < 500 && !std::filesystem::exists(file); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string link = ReadDeviceFile("link.txt");
        std::filesystem::remove(file);
        return link;
    }

    static Row Mailto(const CString& recipients, const CString& attachments, const CString& subject, const CString& body)
    {
        return {kMailto, Fields((Literal(u"Me") + u"¤" + Literal(u"me@x.test") + u"¤" + recipients + u"¤" + attachments +
                                 u"¤" + Literal(subject) + u"¤" + Literal(body))
                                    .GetString())};
    }
};

TEST_F(MailtoOnPageTest, LinksAreBuiltAndHandedToTheMailProgram)
{
    InstallRecordingProgram();
    struct Case {
        CString recipients, subject, body;
        std::string link;
    };
    const Case cases[] = {
        {u"1§§" + Lines(u"T1", u"T2") + u"¦2§§" + Literal(u"C1"), u"Hi", u"", "mailto:T1,T2?subject=Hi&cc=C1&body="},
        {u"3§§" + Literal(u"B1"), u"", u"", "mailto:?subject=&bcc=B1&body="},
        {u"1§§" + Literal(u"t@x.test"), u"a+b Grüße", u"line1\r\nline2",
         "mailto:t@x.test?subject=a%2Bb%20Gr%C3%BC%C3%9Fe&body=line1%0D%0Aline2"},
        {u"1§§" + Literal(u"t@x.test?cc=evil@x.test&bcc=e2#%"), u"s&cc=x", u"",
         "mailto:t@x.test%3Fcc=evil@x.test%26bcc=e2%23%25?subject=s%26cc%3Dx&body="},
    };
    std::vector<Row> rows;
    std::vector<std::string> links;
    int index = 0;
    for (const Case& test : cases) {
        rows.push_back(Mailto(test.recipients, u"", test.subject, test.body));
        rows.push_back(ErrorReport());
        rows.push_back(Check(IntToString(++index), [&](CMyFormDlg&) { links.push_back(RecordedLink()); }));
    }
    const std::vector<Reports> results = RunAll({rows});
    ASSERT_EQ(links.size(), std::size(cases));
    for (size_t item = 0; item < links.size(); ++item) {
        EXPECT_EQ(results[0][item], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0][item]);
        EXPECT_EQ(links[item], cases[item].link);
    }
}

TEST_F(MailtoOnPageTest, WithoutAMailProgramTheHostsMailtoHandlerGetsTheLink)
{
    testing_support::XdgFolders xdg;
    const std::filesystem::path mark = project.DeviceRoot() / "link.txt";
    xdg.AddApplication("mail.desktop", "\"" + xdg.AddMarkingProgram("mail client", mark.string()) + "\" --compose %u");
    xdg.SetDefault("x-scheme-handler/mailto", "mail.desktop");
    const std::vector<Reports> results = RunAll({{
        Mailto(u"1§§" + Literal(u"t@x.test"), u"", u"a b", u"x"), ErrorReport(),
    }});
    EXPECT_EQ(results[0][0], (std::vector<CString>{u"0", u"", u""})) << Describe(results[0][0]);
    EXPECT_EQ(RecordedLink(), "--compose\nmailto:t@x.test?subject=a%20b&body=x\n");
}

TEST_F(MailtoOnPageTest, FailuresComeInTheirOrderAndOpenNothing)
{
    const testing_support::XdgFolders xdg;  // a host without a mailto handler
    const std::vector<Reports> results = RunAll({{
        Mailto(u"", Literal(u"\\a.txt"), u"s", u""), ErrorReport(),
        Mailto(u"1§§" + Literal(u"t@x.test"), Lines(u"\\a.txt", u"\\b.txt"), u"s", u""), ErrorReport(),
        Mailto(u"1§§" + Literal(u"t@x.test"), u"", u"s", u""), ErrorReport(),
    }});
    const Reports& reports = results[0];
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-1404", u"1.2333", u"No message recipients found!"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-507", u"1.2334",
                                                 u"Error attaching file: \\a.txt\r\nmailTo does not support attachments."}));
    EXPECT_EQ(reports[2][0], u"-4");
    EXPECT_EQ(reports[2][1], u"1.2335");
    EXPECT_EQ(reports[2][2], u"Error executing shell command!\r\n"
                             u"No application is associated with the specified file for this operation.\r\n(1155)");
}

}  // namespace
}  // namespace on_page_test
