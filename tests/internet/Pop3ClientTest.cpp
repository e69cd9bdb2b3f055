// The POP3 client against the test peer on loopback: the connection modes (plain,
// implicit TLS, STLS), the mailbox commands, retrieval with attachments saved into a
// folder, TOP, deletion at QUIT, and the failures: refused login, silent servers,
// listings in pieces, the size bound and commands that would carry a line break.
#include "MailTestSupport.h"

#include <functional>

#include "internet/Pop3Client.h"
#include "support/MailPeer.h"

namespace mail_test {
namespace {

using internet::Pop3Client;
using internet::mail_parser::MailContent;
using testing_support::MailPeer;
using testing_support::TestCertificates;
using Step = MailPeer::Step;

// Drives a Pop3Client over loopback against a MailPeer that is either a working server, with a
// certificate, a login and a few messages, or the player of a fixed script of sends, awaited
// lines, pauses and closes. Results are read from three sides: the text a client call returns,
// which is empty on success; the command lines and mailbox state the peer kept; and the files
// below the device folder. Device settings and peer options are put in place before the peer
// starts and the client connects. The message builders also supply the expected sizes and file
// contents.
constexpr char kUser[] = "reader";
constexpr char kPassword[] = "pop-Secret";

// The length is given because the text holds a zero byte, at which the one-argument constructor
// would stop: 8 characters of "%PDF-1.4", 5 binary bytes and 7 of " binary" make 20. The base64
// text in MultipartMessage decodes to these same bytes, so the two must change together.
const std::string kPdfBytes = std::string("%PDF-1.4\x00\x01\x02\xff\xfe binary", 20);

// Covers two decodings at once: an encoded subject, where =E9 stands for é and _ for a space, and
// a body line that begins with a dot, which POP3 doubles on the wire. Its size is also the one
// expected from the server's listing.
std::string PlainMessage()
{
    return "From: Sender <sender@example.test>\r\nDate: Sat, 5 Dec 2026 9:05:07 +0200\r\n"
           "Subject: =?iso-8859-1?Q?Caf=E9_au_lait?=\r\n\r\nFirst line\r\n.dot line\r\nlast\r\n";
}

// The boundary sits on a folded header line and a preamble precedes the first part, so neither may
// end up in the body. In the quoted-printable part "=\r\n" is a soft break that joins "café " and
// "end", and the line break before the next boundary belongs to the boundary, so the text has none
// at its end. The last attachment's file name climbs two folders, and its content decodes to
// "hello".
std::string MultipartMessage()
{
    return "From: a@example.test\r\nSubject: Report\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed;\r\n\tboundary=\"XYZ\"\r\n\r\npreamble\r\n"
           "--XYZ\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
           "caf=C3=A9 =\r\nend\r\n"
           "--XYZ\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n" +
           std::string("JVBERi0xLjQAAQL//iBiaW5hcnk=") +
           "\r\n--XYZ\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"..\\..\\x\"\r\n\r\naGVsbG8=\r\n--XYZ--\r\n";
}

// Connects a client with a one-second time-out (and a login when `login`) to a peer that
// plays `script`, checks the connection did not stay open, and returns what it answered;
// `after` runs on the client while the peer is still there.
std::string ConnectToScript(const std::vector<Step>& script, bool login,
                            const std::function<void(Pop3Client&)>& after = {})
{
    // Declared before the client, so it is destroyed after it and the client never outlives its
    // peer here.
    MailPeer scripted(MailPeer::Protocol::Pop3);
    scripted.SetScript(script);
    if (!scripted.Start()) {
        ADD_FAILURE() << "the scripted peer did not start";
        // The empty text also fails the callers' comparisons, as they expect an error text.
        return {};
    }
    Pop3Client pop3;
    pop3.port = static_cast<uint16_t>(scripted.Port());
    pop3.timeoutSeconds = 1;
    if (login) {
        pop3.userName = kUser;
        pop3.password = kPassword;
    }
    const std::string answer = pop3.Connect(u"127.0.0.1", false, false).ToUtf8();
    // Holds for every script passed in: each of them breaks off before the connect can succeed, so
    // a client still connected here would have kept a half-open session.
    EXPECT_FALSE(pop3.IsConnected());
    if (after) {
        after(pop3);
    }
    return answer;
}

// The fixture starts no peer by itself: tests that need other settings, another certificate or a
// script arrange these first, then call StartPeer or start the peer themselves.
class Pop3ClientTest : public ::testing::Test {
protected:
    // Writing the settings replaces the whole file, so a test that writes its own must add
    // TrustTestCa() again if it still needs the test CA.
    void SetUp() override { WriteDeviceSettings(TrustTestCa()); }

    void StartPeer()
    {
        peer.SetIdentity(certificates.Identity(TestCertificates::Kind::Valid));
        peer.SetCredentials(kUser, kPassword);
        // The order of adding gives the message numbers: uid-1 is message 1, and at index 0 in
        // Mailbox().
        peer.AddMessage("uid-1", PlainMessage());
        peer.AddMessage("uid-2", MultipartMessage());
        peer.AddMessage("uid-3", "Subject: third\r\n\r\nthree\r\n");
        ASSERT_TRUE(peer.Start());
        client.port = static_cast<uint16_t>(peer.Port());
        client.timeoutSeconds = 5;
        client.userName = kUser;
        client.password = kPassword;
    }

    // Returns a fresh copy of the received lines at each call. Tests note its size before a step
    // to tell that step's commands from earlier ones, and must take begin and end from one stored
    // copy.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> lines;
        for (const MailPeer::Received& line : peer.Lines())
            lines.push_back(line.line);
        return lines;
    }

    // The order of these members matters: the certificates are made from the folder's path, so the
    // folder must be built first and is destroyed last.
    DeviceFolder folder;
    TestCertificates certificates{folder.Path()};
    MailPeer peer{MailPeer::Protocol::Pop3};
    Pop3Client client;
};

TEST_F(Pop3ClientTest, EachModeLogsInWithThePasswordNeverInClearWhenTlsWasAskedFor)
{
    // implicitTls and offerStls set up the peer, secure and startTls are the arguments to Connect,
    // and overTls is whether the password must arrive encrypted.
    struct Mode {
        const char* name;
        bool implicitTls, offerStls, secure, startTls, overTls;
    };
    // In the last row startTls alone, without secure, must still protect the password.
    const Mode modes[] = {
        {"plain", false, false, false, false, false},
        {"implicit TLS", true, false, true, false, true},
        {"STLS", false, true, true, true, true},
        {"STLS without the secure flag", false, true, false, true, true},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        MailPeer modePeer(MailPeer::Protocol::Pop3);
        modePeer.SetIdentity(certificates.Identity(TestCertificates::Kind::Valid));
        modePeer.SetCredentials(kUser, kPassword);
        modePeer.SetImplicitTls(mode.implicitTls);
        modePeer.OfferStartTls(mode.offerStls);
        modePeer.AddMessage("u1", PlainMessage());
        modePeer.AddMessage("u2", PlainMessage());
        ASSERT_TRUE(modePeer.Start());
        Pop3Client pop3;
        pop3.port = static_cast<uint16_t>(modePeer.Port());
        pop3.userName = kUser;
        pop3.password = kPassword;
        ASSERT_EQ(pop3.Connect(u"127.0.0.1", mode.secure, mode.startTls).ToUtf8(), "");
        CString count;
        EXPECT_EQ(pop3.GetMessageCount(count).ToUtf8(), "");
        EXPECT_EQ(count, u"2");
        // Ends the session before the lines are read, so that QUIT can be checked as the last one.
        pop3.Disconnect();
        const std::vector<MailPeer::Received> lines = modePeer.Lines();
        // Three lines are enough for the indexes below: the highest is first + 1, which is 2 after
        // STLS and 1 otherwise.
        ASSERT_GE(lines.size(), 3u);
        // With STLS the login moves back by one line: STLS, USER, PASS instead of USER, PASS.
        const size_t first = mode.startTls ? 1 : 0;
        if (mode.startTls) {
            EXPECT_EQ(lines[0].line, "STLS");
        }
        EXPECT_EQ(lines[first].line, "USER reader");
        EXPECT_EQ(lines[first + 1].line, "PASS pop-Secret");
        EXPECT_EQ(lines[first + 1].overTls, mode.overTls);
        EXPECT_EQ(lines.back().line, "QUIT");
    }
}

TEST_F(Pop3ClientTest, StlsRefusedEndsTheConnectBeforeTheCredentials)
{
    StartPeer();  // the peer offers no STLS
    // The error joins the client's own line with the server's reply to STLS.
    EXPECT_EQ(client.Connect(u"127.0.0.1", true, true).ToUtf8(), "Error initializing TLS!\r\n-ERR Unknown command.");
    EXPECT_FALSE(client.IsConnected());
    // STLS is the sole command: after the refusal there is no fall-back to a login in clear.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"STLS"}));
}

TEST_F(Pop3ClientTest, ExpiredCertificateIsRefused)
{
    // StartPeer is not used, as it would install the valid certificate. The test CA is trusted
    // through SetUp, so the expiry is what the refusal names.
    peer.SetImplicitTls(true);
    peer.SetIdentity(certificates.Identity(TestCertificates::Kind::Expired));
    ASSERT_TRUE(peer.Start());
    client.port = static_cast<uint16_t>(peer.Port());
    const std::string error = client.Connect(u"127.0.0.1", true, false).ToUtf8();
    EXPECT_EQ(error, "Error creating socket!\r\nThe server's certificate was refused: certificate has expired!");
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(Pop3ClientTest, CountUidListAndSizes)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    CString count;
    EXPECT_EQ(client.GetMessageCount(count).ToUtf8(), "");
    EXPECT_EQ(count, u"3");
    CString list;
    int listed = 0;
    // The separator goes between the ids and not after the last one.
    EXPECT_EQ(client.GetUidList(list, listed, u",").ToUtf8(), "");
    EXPECT_EQ(list, u"uid-1,uid-2,uid-3");
    EXPECT_EQ(listed, 3);
    CString size;
    EXPECT_EQ(client.GetMessageSize(u"1", size).ToUtf8(), "");
    // The size equals that of the message as added, without the extra dot that stuffing puts on
    // the wire.
    EXPECT_EQ(size.ToUtf8(), std::to_string(PlainMessage().size()));
    // For an unknown number the server's error line is passed on unchanged.
    EXPECT_EQ(client.GetMessageSize(u"9", size).ToUtf8(), "-ERR There's no message 9.");
}

TEST_F(Pop3ClientTest, RetrieveSavesAttachmentsUnderTheirBaseNamesInsideTheFolder)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    // The target folder is made beforehand, since the client does not create a missing one.
    std::filesystem::create_directories(folder.Path() / "Mail" / "in");
    MailContent content;
    CString uid;
    // Message 2 is chosen by number as the uid is empty; the uid is then handed back through the
    // pointer. The last two arguments are the folder for attachments and the file for the raw
    // message.
    ASSERT_EQ(client.RetrieveMessage(u"2", u"", content, &uid, u"\\Mail\\in", u"\\Mail\\raw.eml").ToUtf8(), "");
    EXPECT_EQ(uid, u"uid-2");
    EXPECT_EQ(content.from, u"a@example.test");
    EXPECT_EQ(content.subject, u"Report");
    // The body keeps its UTF-8 bytes, one character per byte: é is the two characters C3 and A9.
    EXPECT_EQ(content.body, CString(u"caf\u00C3\u00A9 end"));
    EXPECT_EQ(content.attachmentList, u"report.pdf;x");
    EXPECT_EQ(folder.ReadFile("Mail/in/report.pdf"), kPdfBytes);
    EXPECT_EQ(folder.ReadFile("Mail/in/x"), "hello");
    // From Mail\in the name "..\..\x" would lead to the root of the device folder, and a single
    // step up to Mail. Neither may hold the file, since only the base name x is used.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Mail" / "x"));
    EXPECT_EQ(folder.ReadFile("Mail/raw.eml"), MultipartMessage());
}

TEST_F(Pop3ClientTest, RetrieveByUidDecodesTheSubjectAndUndoesDotStuffing)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    MailContent content;
    // The uid takes precedence over the number: there is no message 99, yet uid-1 is fetched. A
    // null uid pointer and empty folder and file names are accepted.
    ASSERT_EQ(client.RetrieveMessage(u"99", u"uid-1", content, nullptr, u"", u"").ToUtf8(), "");
    EXPECT_EQ(content.subject, CString(u"Caf\u00E9 au lait"));
    EXPECT_EQ(content.from, u"Sender <sender@example.test>");
    EXPECT_EQ(content.date, u"Sat, 5 Dec 2026 9:05:07 +0200");
    // The second line has a single dot again; without the undoing it would read "..dot line".
    EXPECT_EQ(content.body, u"First line\r\n.dot line\r\nlast\r\n");
}

TEST_F(Pop3ClientTest, TopGivesTheTextPartsWithoutAttachments)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    MailContent content;
    // Filled beforehand to show that RetrieveTop clears the list rather than leaving an old one in
    // place.
    content.attachmentList = u"untouched";
    CString uid;
    // The message has fewer than 100 lines, so TOP delivers it whole and the missing attachments
    // are the client's doing, not the result of a cut.
    ASSERT_EQ(client.RetrieveTop(u"2", u"", content, &uid, u"100").ToUtf8(), "");
    EXPECT_EQ(content.subject, u"Report");
    EXPECT_EQ(content.body, CString(u"caf\u00C3\u00A9 end"));
    EXPECT_EQ(content.attachmentList, u"");
    EXPECT_EQ(uid, u"uid-2");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "report.pdf"));
}

TEST_F(Pop3ClientTest, DeleteTakesEffectAtQuit)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    EXPECT_EQ(client.DeleteMessage(u"", u"uid-2").ToUtf8(), "");
    // DELE only marks the message; the server removes it when the session ends with QUIT, so a
    // connection lost before that would leave it in the mailbox.
    EXPECT_FALSE(peer.Mailbox()[1].deleted);
    client.Disconnect();
    EXPECT_TRUE(peer.Mailbox()[1].deleted);
    // The peer keeps its mailbox from one connection to the next, so the new listing shows the
    // deletion.
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    CString list;
    int count = 0;
    EXPECT_EQ(client.GetUidList(list, count, u";").ToUtf8(), "");
    EXPECT_EQ(list, u"uid-1;uid-3");
}

TEST_F(Pop3ClientTest, UnknownUidSendsNoDeleteAndTheNewestIsFoundWithOneUidl)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    const size_t before = Commands().size();
    // The number 1 names an existing message, but an unknown uid must not fall back to it, or the
    // wrong mail would be deleted.
    EXPECT_EQ(client.DeleteMessage(u"1", u"nope").ToUtf8(), "Message nope not found!");
    const std::vector<std::string> sent = Commands();
    for (size_t index = before; index < sent.size(); ++index)
        EXPECT_EQ(sent[index].rfind("DELE", 0), std::string::npos);
    // Counted anew, because the failed deletion may have sent commands of its own while looking
    // for the uid.
    const size_t start = Commands().size();
    CString number;
    EXPECT_EQ(client.FindMessageByUid(u"uid-3", number).ToUtf8(), "");
    EXPECT_EQ(number, u"3");
    const std::vector<std::string> commands = Commands();
    // The search starts at the newest message: STAT gives 3, and UIDL 3 already matches, so no
    // other message is asked for.
    EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<long>(start), commands.end()),
              (std::vector<std::string>{"STAT", "UIDL 3"}));
}

TEST_F(Pop3ClientTest, ConnectingAgainQuitsTheFirstConnection)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    EXPECT_EQ(client.DeleteMessage(u"3", u"").ToUtf8(), "");
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_TRUE(peer.Mailbox()[2].deleted);  // the first connection ended with QUIT
    client.password = u"wrong";
    // A failed connect must leave the client disconnected, not still attached to the session that
    // was open before the call.
    EXPECT_NE(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    EXPECT_FALSE(client.IsConnected());
    // Disconnecting a client that has no connection is allowed and changes nothing.
    client.Disconnect();
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(Pop3ClientTest, RefusedPasswordIsTheServersLine)
{
    StartPeer();
    client.password = u"wrong";
    EXPECT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "-ERR [AUTH] Authentication failed.");
    EXPECT_FALSE(client.IsConnected());
}

// Regression: a PASS that got no answer used to end the login successfully.
TEST_F(Pop3ClientTest, NoAnswerIsAFailureThatEndsTheConnection)
{
    struct Case {
        const char* name;
        std::vector<Step> script;
    };
    // Expect waits for a line from the client. In the second case the first Expect takes USER and
    // the second PASS, so the silence falls exactly where the password's answer is due. Silence
    // and a close give the same error text.
    const Case cases[] = {
        {"no greeting", {Step::Silence()}},
        {"no answer to PASS", {Step::Send("+OK hi\r\n"), Step::Expect(), Step::Send("+OK\r\n"), Step::Expect(), Step::Silence()}},
        {"closed after USER", {Step::Send("+OK hi\r\n"), Step::Expect(), Step::Close()}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ConnectToScript(test.script, true), "No answer recevied!");
    }
}

// A reply is positive only as a whole line that begins with "+OK": a greeting that begins
// so and never ends its line (bytes past the line bound, a time-out, a close) is no reply,
// and the connection ends (the greeting passed as positive once 64 KiB had come, or once
// the time-out cut it).
TEST_F(Pop3ClientTest, AReplyWithoutItsLineEndIsNoReply)
{
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* failure;
    };
    // About a million bytes without a line end, 16 times the bound of 65536, so the client has to
    // stop by counting.
    const std::string endless = "+OK " + std::string(1 << 20, 'x');
    // All three greetings begin with "+OK", so a check of the prefix alone would accept them.
    const Case cases[] = {
        {"bytes past the line bound", {Step::Send(endless), Step::Silence()},
         "The server's reply line is longer than 65536 bytes!"},
        {"cut by the time-out", {Step::Send("+OK ready"), Step::Silence()}, "The server's reply ended before its line end!"},
        {"cut by a close", {Step::Send("+OK ready"), Step::Close()}, "The server's reply ended before its line end!"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // No user and no password: the greeting alone decides.
        EXPECT_EQ(ConnectToScript(test.script, false,
                                  [](Pop3Client& pop3) {
                                      // The client must also be unusable afterwards: a command on
                                      // the ended connection returns an error instead of a count.
                                      CString count;
                                      EXPECT_NE(pop3.GetMessageCount(count).ToUtf8(), "");
                                  }),
                  test.failure);
    }
}

TEST_F(Pop3ClientTest, ListingInPiecesEndsAtItsDotLine)
{
    // No user is set, so there is no login and the first Expect takes the listing command. The
    // closing dot comes apart from its line end, so the client must keep reading over the pauses
    // and neither stop at the bare dot nor list it as an entry.
    peer.SetScript({Step::Send("+OK hi\r\n"), Step::Expect(), Step::Send("+OK\r\n1 a1\r\n"), Step::Pause(200),
                    Step::Send("2 b2\r\n."), Step::Pause(200), Step::Send("\r\n"), Step::Expect(), Step::Send("+OK\r\n.\r\n"),
                    Step::Expect(), Step::Send("+OK bye\r\n")});
    ASSERT_TRUE(peer.Start());
    client.port = static_cast<uint16_t>(peer.Port());
    client.timeoutSeconds = 5;
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    CString list;
    int count = 0;
    EXPECT_EQ(client.GetUidList(list, count, u"\r").ToUtf8(), "");
    EXPECT_EQ(list, u"a1\rb2");
    EXPECT_EQ(count, 2);
    // The second listing is empty, and list and count still hold the first result, so this shows
    // that both are reset.
    EXPECT_EQ(client.GetUidList(list, count, u"\r").ToUtf8(), "");
    EXPECT_EQ(list, u"");
    EXPECT_EQ(count, 0);
}

// A listing whose lines come just inside every wait ends at the whole answer's bound
// ([Limits] MaxAnswerSeconds, never less than one wait: 2 seconds here) as a listing cut
// short, not when the server chooses to end it.
TEST_F(Pop3ClientTest, ListingTrickledInsideEveryWaitEndsAtTheWholeAnswersBound)
{
    WriteDeviceSettings(TrustTestCa() + "[Limits]\nMaxAnswerSeconds=1\n");
    std::vector<Step> script{Step::Send("+OK hi\r\n"), Step::Expect(), Step::Send("+OK\r\n")};
    for (int line = 0; line < 40; ++line) {
        script.push_back(Step::Send(std::to_string(line + 1) + " u\r\n"));
        script.push_back(Step::Pause(250));
    }
    script.push_back(Step::Send(".\r\n"));
    peer.SetScript(script);
    ASSERT_TRUE(peer.Start());
    client.port = static_cast<uint16_t>(peer.Port());
    client.timeoutSeconds = 2;
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    CString list;
    int count = 0;
    EXPECT_EQ(client.GetUidList(list, count, u"\r").ToUtf8(), "The server's answer ended before its last line!");
    // The rest of the listing would still be arriving, so the connection cannot serve another
    // command and is ended.
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(Pop3ClientTest, MessagesAboveTheSizeLimitAreRefused)
{
    WriteDeviceSettings("[Internet]\nMailMaxMessageBytes=100\n");
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    MailContent content;
    EXPECT_EQ(client.RetrieveMessage(u"2", u"", content, nullptr, u"", u"").ToUtf8(),
              "The message is larger than the mail size limit of 100 bytes!");
    // The refusal comes from the announced size, before the message is requested. As no unread
    // answer is left, the connection stays usable.
    for (const std::string& command : Commands())
        EXPECT_NE(command, "RETR 2");
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(Pop3ClientTest, ServerSendingMoreThanItAnnouncedIsCutOff)
{
    WriteDeviceSettings("[Internet]\nMailMaxMessageBytes=1000\n");
    // The second send answers the size request with 10 bytes, which passes the limit of 1000. The
    // message itself then brings 5000 bytes and no closing dot line, so the limit has to be
    // applied again while reading.
    peer.SetScript({Step::Send("+OK hi\r\n"), Step::Expect(), Step::Send("+OK 1 10\r\n"), Step::Expect(),
                    Step::Send("+OK\r\n" + std::string(5000, 'a') + "\r\n"), Step::Silence()});
    ASSERT_TRUE(peer.Start());
    client.port = static_cast<uint16_t>(peer.Port());
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    MailContent content;
    EXPECT_EQ(client.RetrieveMessage(u"1", u"", content, nullptr, u"", u"").ToUtf8(),
              "The server's answer is larger than the mail size limit of 1000 bytes!");
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(Pop3ClientTest, ParametersWithLineBreaksAreNotSent)
{
    StartPeer();
    // Sent as it stands, this name would reach the server as two commands, USER reader and DELE 1.
    client.userName = u"reader\r\nDELE 1";
    EXPECT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "A command parameter holds a line break!");
    // The check comes before anything is written, so not even a shortened USER goes out.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Pop3ClientTest, MailFileIsAnalysedWithoutAConnection)
{
    folder.WriteFile("in/message.eml", MultipartMessage());
    std::filesystem::create_directories(folder.Path() / "out");
    MailContent content;
    // The folder may end with a backslash; elsewhere it is given without one.
    EXPECT_EQ(client.ParseMailFile(u"\\in\\message.eml", content, u"\\out\\").ToUtf8(), "");
    EXPECT_EQ(content.attachmentList, u"report.pdf;x");
    EXPECT_EQ(folder.ReadFile("out/report.pdf"), kPdfBytes);
    EXPECT_EQ(client.ParseMailFile(u"\\in\\none.eml", content, u"").ToUtf8(), "Unable to open file: \\in\\none.eml");
    // A folder that cannot be written: the attachments are skipped, the rest is read.
    content = MailContent{};
    EXPECT_EQ(client.ParseMailFile(u"\\in\\message.eml", content, u"\\missing").ToUtf8(), "");
    // The list names the attachments found in the message, whether or not they could be saved.
    EXPECT_EQ(content.attachmentList, u"report.pdf;x");
    EXPECT_FALSE(content.body.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

}  // namespace
}  // namespace mail_test
