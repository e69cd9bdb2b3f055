// The SMTP client against the test peer on loopback: the three connection modes with
// AUTH LOGIN, certificate checks, the envelope and the message as Python's email package
// reads it, the failures with their texts, and replies that arrive late or in pieces.
#include "MailTestSupport.h"

#include "internet/SmtpClient.h"
#include "support/MailPeer.h"

namespace mail_test {
namespace {

using internet::MailAttachment;
using internet::MailBodyPart;
using internet::MailMessage;
using internet::MailRecipient;
using internet::SmtpClient;
using testing_support::MailPeer;
using testing_support::TestCertificates;
using Step = MailPeer::Step;

// Both the peer and the clients under test take their credentials from these two constants, so a
// login succeeds unless a test changes one side. The password is also what tests search for in the
// peer's recorded lines.
constexpr char kUser[] = "device@example.test";
constexpr char kPassword[] = "s3cret-Pass";

// Tests set the peer's special behaviour (script, refusals, TLS mode) first, then call StartPeer,
// then connect `client`. Tests that need a fresh server per table row build their own peers and
// use just the folder and certificates from here.
class SmtpClientTest : public ::testing::Test {
protected:
    // Trusts the test CA before the test body runs. A test that needs other settings writes the
    // full text again, TrustTestCa() included if it still wants that trust.
    void SetUp() override { WriteDeviceSettings(TrustTestCa()); }

    // An ASSERT that fails in here returns from this helper alone; the calling test carries on and
    // then fails at its connect.
    void StartPeer()
    {
        peer.SetIdentity(certificates.Identity(TestCertificates::Kind::Valid));
        peer.SetCredentials(kUser, kPassword);
        ASSERT_TRUE(peer.Start());
        // The port is read after Start, once the peer is listening on it.
        client.port = static_cast<uint16_t>(peer.Port());
        client.timeoutSeconds = 5;
        client.userName = kUser;
        client.password = kPassword;
    }

    // A message with a UTF-8 subject, three kinds of recipient, a body with dot lines
    // and one attachment of every byte value.
    MailMessage Message(std::string& attachmentBytes)
    {
        // Appends 40 rounds of 256 values, 10,240 bytes, so NUL, bare CR, bare LF and bytes above
        // 127 all have to survive the transfer. The caller passes an empty string; anything
        // already in it would go into the file too.
        for (int round = 0; round < 40; ++round)
            for (int byte = 0; byte < 256; ++byte)
                attachmentBytes += static_cast<char>(byte);
        folder.WriteFile("photo.bin", attachmentBytes);
        MailMessage message;
        message.senderName = Utf8Characters("Déví Ce");
        message.senderAddress = u"device@example.test";
        message.subject = Utf8Characters("Grüße — Ünïcødé ✓");
        message.toList.push_back(MailRecipient(u"to@example.test", Utf8Characters("Tö")));
        message.ccList.push_back(MailRecipient(u"cc@example.test", u""));
        // This address has to reach the envelope but must not show up in the message text; the
        // delivery test checks both.
        message.bccList.push_back(MailRecipient(u"bcc@example.test", u"Hidden"));
        message.AddBodyPart(MailBodyPart(Utf8Characters(kBody), u"text/plain", u"UTF-8", internet::EncodingAuto));
        message.AddAttachment(MailAttachment(folder.Device("photo.bin"), u"", false, u"", u"iso-8859-1",
                                             internet::EncodingBase64));
        return message;
    }

    // In SMTP a line holding a single dot ends the message, and a receiver drops one leading dot
    // from other lines. These lines therefore come back unchanged only if the client doubles the
    // dots or encodes the body. The text also ends without a line end, which must not be added.
    static constexpr char kBody[] = "Hello ✓\r\n.\r\n.hidden line\r\n..two dots\r\nend";

    // Declaration order matters: `certificates` is built from folder.Path(), so the folder must
    // come first. Destruction runs in reverse, so the client goes before the peer and the folder
    // goes last.
    DeviceFolder folder;
    TestCertificates certificates{folder.Path()};
    MailPeer peer{MailPeer::Protocol::Smtp};
    SmtpClient client;
};

// Finds the first recorded line that begins with `start` and reports whether it came over TLS.
// When nothing matches, `overTls` keeps its earlier value, so callers assert the result before
// reading it.
bool SawOverTls(const std::vector<MailPeer::Received>& lines, const std::string& start, bool& overTls)
{
    for (const MailPeer::Received& line : lines) {
        if (line.line.rfind(start, 0) == 0) {
            overTls = line.overTls;
            return true;
        }
    }
    return false;
}

TEST_F(SmtpClientTest, EachModeAuthenticatesAndDeliversTheMessagePythonReadsBack)
{
    struct Mode {
        const char* name;
        // The first two flags configure the peer, the next two are the arguments given to Connect,
        // and the last is the expected result.
        bool implicitTls, offerStartTls, secure, startTls, credentialsOverTls;
    };
    // The last row passes secure as false with startTls as true and still expects the password
    // over TLS: asking for STARTTLS is enough by itself.
    const Mode modes[] = {
        {"plain with AUTH LOGIN", false, false, false, false, false},
        {"implicit TLS", true, false, true, false, true},
        {"STARTTLS", false, true, true, true, true},
        {"STARTTLS without the secure flag", false, true, false, true, true},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        MailPeer modePeer(MailPeer::Protocol::Smtp);
        modePeer.SetIdentity(certificates.Identity(TestCertificates::Kind::Valid));
        modePeer.SetCredentials(kUser, kPassword);
        modePeer.SetImplicitTls(mode.implicitTls);
        modePeer.OfferStartTls(mode.offerStartTls);
        // Makes delivery depend on the login. Without it a client that skipped authentication
        // could still deliver and pass the later checks.
        modePeer.RequireAuthentication(true);
        ASSERT_TRUE(modePeer.Start());
        SmtpClient smtp;
        smtp.port = static_cast<uint16_t>(modePeer.Port());
        smtp.userName = kUser;
        smtp.password = kPassword;
        ASSERT_EQ(smtp.Connect(u"127.0.0.1", mode.secure, mode.startTls).ToUtf8(), "");
        EXPECT_TRUE(smtp.IsConnected());
        std::string attachment;
        MailMessage message = Message(attachment);
        ASSERT_EQ(smtp.SendMail(message).ToUtf8(), "");
        // Disconnecting before the lines are read lets the QUIT check below find its line.
        smtp.Disconnect();

        const std::vector<MailPeer::Received> lines = modePeer.Lines();
        bool overTls = false;
        // The peer records the password in readable form behind this prefix, so the match proves
        // both that the right value arrived and, through `overTls`, how it travelled.
        ASSERT_TRUE(SawOverTls(lines, "(password) " + std::string(kPassword), overTls));
        EXPECT_EQ(overTls, mode.credentialsOverTls);
        ASSERT_TRUE(SawOverTls(lines, "QUIT", overTls));
        const std::vector<MailPeer::Delivery> deliveries = modePeer.Deliveries();
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].sender, "device@example.test");
        // The envelope lists To, Cc and Bcc in that order; the hidden recipient is expected here
        // and nowhere in the data.
        EXPECT_EQ(deliveries[0].recipients,
                  (std::vector<std::string>{"to@example.test", "cc@example.test", "bcc@example.test"}));

        const PythonMail mail = ParseWithPython(deliveries[0].data);
        ASSERT_TRUE(mail.parsed);
        EXPECT_EQ(mail.headers.at("Subject"), "Grüße — Ünïcødé ✓");
        EXPECT_EQ(mail.headers.at("From"), "\"Déví Ce\" <device@example.test>");
        EXPECT_EQ(mail.headers.at("To"), "\"Tö\" <to@example.test>");
        EXPECT_EQ(mail.headers.at("Cc"), "<cc@example.test>");
        EXPECT_EQ(mail.headers.count("Bcc"), 0u);
        // Searches the raw data as well, since the address could leak through a place other than a
        // Bcc header.
        EXPECT_EQ(deliveries[0].data.find("bcc@example.test"), std::string::npos);
        EXPECT_EQ(mail.topType, "multipart/mixed");
        ASSERT_EQ(mail.parts.size(), 2u);
        EXPECT_EQ(mail.parts[0].contentType, "text/plain");
        EXPECT_EQ(mail.parts[0].charset, "utf-8");
        EXPECT_EQ(mail.parts[0].payload, kBody);
        EXPECT_EQ(mail.parts[1].fileName, "photo.bin");
        EXPECT_EQ(mail.parts[1].transferEncoding, "base64");
        EXPECT_EQ(mail.parts[1].payload, attachment);
    }
}

TEST_F(SmtpClientTest, CertificatesThatDoNotProveTheServerAreRefusedUnlessTheSettingAcceptsAny)
{
    struct Case {
        const char* name;
        TestCertificates::Kind kind;
        const char* reason;
    };
    const Case cases[] = {
        {"self-signed", TestCertificates::Kind::SelfSigned, "self-signed certificate"},
        {"expired", TestCertificates::Kind::Expired, "certificate has expired"},
        {"other name", TestCertificates::Kind::OtherName, "IP address mismatch"},
    };
    // The strict pass shows each certificate refused; the second pass connects to peers set up the
    // same way, which shows that the check alone stood in the way.
    for (const bool acceptAny : {false, true}) {
        WriteDeviceSettings(TrustTestCa() + (acceptAny ? "TlsAcceptAnyCertificate=1\n" : ""));
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (acceptAny ? " (accept any)" : ""));
            MailPeer tlsPeer(MailPeer::Protocol::Smtp);
            tlsPeer.SetIdentity(certificates.Identity(test.kind));
            tlsPeer.SetImplicitTls(true);
            ASSERT_TRUE(tlsPeer.Start());
            SmtpClient smtp;
            smtp.port = static_cast<uint16_t>(tlsPeer.Port());
            const std::string error = smtp.Connect(u"127.0.0.1", true, false).ToUtf8();
            if (acceptAny) {
                EXPECT_EQ(error, "");
                EXPECT_TRUE(smtp.IsConnected());
            } else {
                // The text starts with the general socket error, followed on the next line by the
                // refusal. The specific reason is looked for separately because it comes after
                // this fixed start.
                EXPECT_EQ(error.rfind("Error creating socket!\r\nThe server's certificate was refused: ", 0), 0u) << error;
                EXPECT_NE(error.find(test.reason), std::string::npos) << error;
                EXPECT_FALSE(smtp.IsConnected());
            }
        }
    }
}

TEST_F(SmtpClientTest, ServerNamedByHostNameIsCheckedAgainstThatName)
{
    peer.SetImplicitTls(true);
    StartPeer();
    EXPECT_EQ(client.Connect(u"localhost", true, false).ToUtf8(), "");
    client.Disconnect();
    // Without the test CA the same certificate is unknown.
    WriteDeviceSettings("");
    // The same client object connects again, so the changed settings must take effect without a
    // new client.
    const std::string error = client.Connect(u"localhost", true, false).ToUtf8();
    EXPECT_NE(error.find("unable to get local issuer certificate"), std::string::npos) << error;
}

TEST_F(SmtpClientTest, WrongPasswordShowsAtMailFromAfterOneMoreLoginAndNeverInTheText)
{
    peer.RequireAuthentication(true);
    StartPeer();
    client.password = u"wrong-password";
    // Connect reports success although the login was refused; the failure comes to light when the
    // peer rejects the sender.
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    std::string attachment;
    MailMessage message = Message(attachment);
    const std::string error = client.SendMail(message).ToUtf8();
    // Comparing the whole text, not a part of it, also proves that the password is not in it.
    EXPECT_EQ(error, "<530> 530 5.7.0 Authentication required");
    int logins = 0;
    for (const MailPeer::Received& line : peer.Lines())
        logins += line.line == "AUTH LOGIN";
    EXPECT_EQ(logins, 2);  // at the greeting and once more after the 530
    EXPECT_TRUE(peer.Deliveries().empty());
}

TEST_F(SmtpClientTest, RefusedRecipientsAreSkippedAndAllRefusedGivesTheLastRefusal)
{
    peer.RefuseRecipient("cc@example.test");
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    std::string attachment;
    MailMessage message = Message(attachment);
    ASSERT_EQ(client.SendMail(message).ToUtf8(), "");
    ASSERT_EQ(peer.Deliveries().size(), 1u);
    // Only the refused Cc address is missing; the recipients before and after it are still
    // delivered to.
    EXPECT_EQ(peer.Deliveries()[0].recipients, (std::vector<std::string>{"to@example.test", "bcc@example.test"}));

    // Sent on the same connection with the refused address as its sole recipient, so no recipient
    // is left. The delivery count below stays at 1, from the first message.
    MailMessage refused;
    refused.senderAddress = u"device@example.test";
    refused.ccList.push_back(MailRecipient(u"cc@example.test", u""));
    EXPECT_EQ(client.SendMail(refused).ToUtf8(), "<550> 550 5.1.1 <cc@example.test>: Recipient address rejected");
    EXPECT_EQ(peer.Deliveries().size(), 1u);
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(SmtpClientTest, MessagesWithoutSenderOrVisibleRecipientsSendNothing)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    // Counted after the greeting and login, so an equal count at the end means neither message
    // caused a single command.
    const size_t linesBefore = peer.Lines().size();
    MailMessage noSender;
    noSender.toList.push_back(MailRecipient(u"to@example.test", u""));
    EXPECT_EQ(client.SendMail(noSender).ToUtf8(), "No sender address found!");
    MailMessage bccOnly;
    bccOnly.senderAddress = u"device@example.test";
    bccOnly.bccList.push_back(MailRecipient(u"bcc@example.test", u""));
    EXPECT_EQ(client.SendMail(bccOnly).ToUtf8(), "No recipients found!");
    EXPECT_EQ(peer.Lines().size(), linesBefore);
}

TEST_F(SmtpClientTest, MissingAttachmentResetsTheTransactionAndStaysConnected)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    MailMessage message;
    message.senderAddress = u"device@example.test";
    message.toList.push_back(MailRecipient(u"to@example.test", u""));
    message.AddBodyPart(MailBodyPart(u"text", nullptr, u"UTF-8", internet::EncodingAuto));
    message.AddAttachment(MailAttachment(u"\\missing.pdf", u"", false, u"", u"", internet::EncodingBase64));
    EXPECT_EQ(client.SendMail(message).ToUtf8(),
              "Error opening file \"\\missing.pdf\"!\r\nThe system cannot find the file specified.\r\n");
    EXPECT_TRUE(client.IsConnected());
    // RSET drops the sender and recipients already given, so the open connection can take another
    // message. Being the last line, it also shows that no QUIT followed.
    EXPECT_EQ(peer.Lines().back().line, "RSET");
    EXPECT_TRUE(peer.Deliveries().empty());
}

TEST_F(SmtpClientTest, ConnectionFailuresGiveTheSocketTexts)
{
    StartPeer();
    const int port = peer.Port();
    // Starting and then stopping the peer yields a port on which nothing listens, so the connect
    // is rejected at once and does not time out.
    peer.Stop();
    client.port = static_cast<uint16_t>(port);
    EXPECT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(),
              "Error connecting socket!\r\nThe attempt to connect was forcefully rejected!");
    // The top-level name "invalid" is reserved and does not resolve.
    EXPECT_EQ(client.Connect(u"no-such-host.invalid", false, false).ToUtf8(), "Error resolving no-such-host.invalid");
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(SmtpClientTest, AddressesThatCouldAddCommandsAreRefusedBeforeAnyCommand)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    const size_t linesBefore = peer.Lines().size();
    // The first address closes its bracket and adds a command line, the second does so with a bare
    // LF, and the third merely brings its own brackets. Each stands in Cc behind a valid To, so
    // checking addresses one at a time while sending would already have put commands on the line.
    for (const char16_t* address : {u"a@b.test>\r\nRCPT TO: <evil@x.test", u"a@b.test\nDATA", u"<a@b.test>"}) {
        MailMessage message;
        message.senderAddress = u"device@example.test";
        message.toList.push_back(MailRecipient(u"to@example.test", u""));
        message.ccList.push_back(MailRecipient(address, u""));
        const std::string error = client.SendMail(message).ToUtf8();
        EXPECT_EQ(error.rfind("Invalid e-mail address \"", 0), 0u) << error;
    }
    EXPECT_EQ(peer.Lines().size(), linesBefore);
}

TEST_F(SmtpClientTest, HeaderValuesNeverStartALineOfTheirOwn)
{
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    MailMessage message;
    message.senderAddress = u"device@example.test";
    message.senderName = u"Name\r\nBcc: evil@x.test";
    message.subject = u"Hi\r\nX-Injected: yes";
    message.toList.push_back(MailRecipient(u"to@example.test", u"To\nName"));
    message.AddBodyPart(MailBodyPart(u"body", nullptr, u"UTF-8", internet::EncodingAuto));
    ASSERT_EQ(client.SendMail(message).ToUtf8(), "");
    const PythonMail mail = ParseWithPython(peer.Deliveries().at(0).data);
    EXPECT_EQ(mail.headers.count("X-Injected"), 0u);
    EXPECT_EQ(mail.headers.count("Bcc"), 0u);
    // CR and LF each become one space, hence the two spaces after "Hi".
    EXPECT_EQ(mail.headers.at("Subject"), "Hi  X-Injected: yes");
}

TEST_F(SmtpClientTest, ServerRefusingEhloIsGreetedWithHeloAndNotAuthenticated)
{
    peer.RefuseEhlo(true);
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    // StartPeer has set a user name and password, so the missing AUTH LOGIN below follows from the
    // plain HELO greeting and not from absent credentials.
    EXPECT_FALSE(client.extended);
    for (const MailPeer::Received& line : peer.Lines())
        EXPECT_NE(line.line, "AUTH LOGIN");
}

TEST_F(SmtpClientTest, StartTlsRefusedEndsTheConnectWithoutSendingCredentials)
{
    StartPeer();  // the peer offers no STARTTLS
    EXPECT_EQ(client.Connect(u"127.0.0.1", false, true).ToUtf8(), "Error initializing TLS!\r\n");
    EXPECT_FALSE(client.IsConnected());
    for (const MailPeer::Received& line : peer.Lines()) {
        EXPECT_NE(line.line, "AUTH LOGIN");
        // The peer records a received password in readable form, so this search would find one
        // sent before the connect gave up.
        EXPECT_EQ(line.line.find(kPassword), std::string::npos);
    }
}

// Regression: a multi-line EHLO reply whose last lines came in a later packet used to be
// taken as complete after its first line, and the late lines then became the reply to
// AUTH LOGIN.
TEST_F(SmtpClientTest, MultiLineReplyIsJudgedWhenItsLastLineHasArrived)
{
    // A hyphen after the code announces more lines, a space marks the last. The second line is cut
    // inside its code: "25" arrives first and "0-AUTH LOGIN" 200 ms later, then "250 last" after
    // another 200 ms, well within the 5 s time-out. AUTH LOGIN may follow only then.
    peer.SetScript({Step::Send("220 hi\r\n"), Step::Expect(), Step::Send("250-first\r\n25"), Step::Pause(200),
                    Step::Send("0-AUTH LOGIN\r\n"), Step::Pause(200), Step::Send("250 last\r\n"), Step::Expect(),
                    Step::Send("334 VXNlcm5hbWU6\r\n"), Step::Expect(), Step::Send("334 UGFzc3dvcmQ6\r\n"),
                    Step::Expect(), Step::Send("235 ok\r\n"), Step::Expect(), Step::Send("221 bye\r\n")});
    StartPeer();
    ASSERT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(), "");
    EXPECT_TRUE(client.extended);
    client.Disconnect();
    const std::vector<MailPeer::Received> lines = peer.Lines();
    // One line for each Expect step: the greeting, AUTH LOGIN, the user name, the password and
    // QUIT.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].line, "AUTH LOGIN");
    EXPECT_EQ(lines[4].line, "QUIT");
}

TEST_F(SmtpClientTest, SilentServerTimesOutAndTheClientCountsAsDisconnected)
{
    // "250-partial" is a whole line, but its hyphen promises another that does not come, so the
    // client must keep waiting until its time-out.
    peer.SetScript({Step::Send("220 hi\r\n"), Step::Expect(), Step::Send("250-partial\r\n"), Step::Silence()});
    StartPeer();
    // Set after StartPeer, which would otherwise put it back to 5.
    client.timeoutSeconds = 1;
    // The code -1 stands in for a reply that was never completed, and the partial line is left out
    // of the text.
    EXPECT_EQ(client.Connect(u"127.0.0.1", false, false).ToUtf8(),
              "Error receiving response string to HELLO!\r\n<-1> ");
    EXPECT_FALSE(client.IsConnected());
}

}  // namespace
}  // namespace mail_test
