// The client-certificate TLS exchange against a Python stand-in on loopback that demands a
// client certificate of its CA: the answer whole (late, large, multi-byte characters across
// reads), the server checked by default (an untrusted or misnamed server is error 211 and
// sees no request, the accept-anything setting restores the unchecked form), the
// certificate file's failures, older PKCS #12 encodings, the time-out and the answer bound.
#include "companion/TlsExchange.h"

#include "TransportTestSupport.h"
#include "platform/Library.h"
#include "support/HostNodes.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

using namespace companion;
using namespace transport_tests;
using Kind = testing_support::TestCertificates::Kind;

namespace {

constexpr char kPassphrase[] = "Cert-Pass-42";
constexpr char kRequest[] = "POST /ws HTTP/1.0\r\nHost: x\r\nContent-Length: 9\r\n\r\n<a>ção</a>";

class TransportTlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::HasTool("openssl") || !testing_support::PythonPeer::HasModule("ssl"))
            GTEST_SKIP() << "openssl or python3 with ssl is not installed";
        ASSERT_TRUE(MakeClientIdentity(setup, kPassphrase));
        ASSERT_TRUE(setup.OpenInterface());
    }
    void TearDown() override { platform::SetHiddenExports({}); }

    void Settings(const std::string& extra = {})
    {
        setup.WriteSettings("[Internet]\r\nTlsCaFile=\\server\\test-ca.pem\r\n" + extra);
    }
    std::string Address(const std::string& host = "127.0.0.1") const
    {
        return "https://" + host + ":" + std::to_string(peer.Port()) + "/sgdtws/documentosTransporte";
    }
    CString Send(const std::string& address, const CString& certificate = u"\\client.pfx",
                 const CString& passphrase = CString(kPassphrase))
    {
        message.Empty();
        return SendTlsRequest(*setup.companion, CString(address), CString(kRequest), certificate, passphrase,
                              message);
    }

    TransportSetup setup;
    AuthorityPeer peer;
    CString message;
};

}  // namespace

TEST_F(TransportTlsTest, RequestArrivesWithTheClientCertificateAndTheAnswerComesBackWhole)
{
    Settings();
    ASSERT_TRUE(peer.Start(setup, Kind::Valid));
    // 50,000 bytes of two-byte characters: several reads, characters split between them.
    peer.Answer(R"({"body": "ã", "repeat": 25000})");
    const CString answer = Send(Address());
    EXPECT_TRUE(message.IsEmpty()) << message.ToUtf8();
    EXPECT_EQ(answer, CString(u'ã', 25000));
    const auto lines = peer.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(JsonField(lines[0], "requestLine"), "POST /ws HTTP/1.0");
    EXPECT_EQ(JsonField(lines[0], "body"), "<a>ção</a>");
    EXPECT_EQ(JsonField(lines[0], "clientSubject"), "Device-0042");

    // By name: the name is sent and checked; the legacy encoding opens too.
    peer.Answer(R"({"body": "ok"})");
    EXPECT_EQ(Send(Address("localhost"), u"\\client-legacy.pfx"), CString(u"ok")) << message.ToUtf8();
}

TEST_F(TransportTlsTest, LateAnswerIsAwaitedAndNoAnswerIsEmptyWithoutMessage)
{
    Settings();
    ASSERT_TRUE(peer.Start(setup, Kind::Valid));
    peer.Answer(R"({"body": "late", "delay": 1.5})");
    EXPECT_EQ(Send(Address()), CString(u"late")) << message.ToUtf8();
    peer.Answer(R"({"silent": true})");
    EXPECT_TRUE(Send(Address()).IsEmpty());
    EXPECT_TRUE(message.IsEmpty()) << message.ToUtf8();
}

TEST_F(TransportTlsTest, UncheckedServersAreRefusedBeforeTheRequestLeaves)
{
    struct Case {
        Kind kind;
        std::string host;
        std::string settings;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {Kind::SelfSigned, "127.0.0.1", "", false},
        {Kind::OtherName, "localhost", "", false},
        {Kind::Expired, "127.0.0.1", "", false},
        {Kind::Valid, "127.0.0.1", "__no_ca__", false},
        {Kind::SelfSigned, "127.0.0.1", "TlsAcceptAnyCertificate=1\r\n", true},
    };
    for (const Case& c : cases) {
        if (c.settings == "__no_ca__")
            setup.WriteSettings("");
        else
            Settings(c.settings);
        ASSERT_TRUE(peer.Start(setup, c.kind));
        peer.Answer(R"({"body": "answer"})");
        const CString answer = Send(Address(c.host));
        const auto lines = peer.Lines();
        if (c.accepted) {
            EXPECT_EQ(answer, CString(u"answer")) << message.ToUtf8();
        } else {
            EXPECT_TRUE(answer.IsEmpty());
            EXPECT_EQ(message.Find(CString(u"Erro ao sumbmeter documento!\r\nErro nº: 211 - Error connecting ssl socket!")), 0)
                << message.ToUtf8();
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("requestLine"), std::string::npos) << "the server saw a request: " << line;
        }
        peer.peer.Stop();
        std::remove(peer.log.c_str());
    }
}

TEST_F(TransportTlsTest, CertificateFileFailuresHaveTheirNumbers)
{
    Settings();
    ASSERT_TRUE(peer.Start(setup, Kind::Valid));
    setup.WriteFile("not-pkcs12.pfx", "just text");
    struct Case {
        CString certificate;
        CString passphrase;
        int number;
    };
    const std::vector<Case> cases = {
        {u"\\missing.pfx", kPassphrase, 201},
        {u"\\not-pkcs12.pfx", kPassphrase, 202},
        {u"\\client.pfx", u"wrong", 203},
        {u"\\client-legacy.pfx", u"wrong", 203},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Send(Address(), c.certificate, c.passphrase).IsEmpty());
        EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: " + CString(std::to_string(c.number)) +
                               u"\r\nError reading: " + c.certificate);
    }
    EXPECT_TRUE(peer.Lines().empty()) << "nothing reached the server";
}

// The trust file the settings name and the client certificate are read by their names: a
// pipe without a writer, a link to a device that never ends, a socket, a folder, or a name
// holding a U+0000 before the real file's name, end the exchange at once with their error
// (211 for the trust file, 201 for the certificate), and nothing reaches the server.
TEST_F(TransportTlsTest, ATrustOrCertificateFileThatIsNoFileEndsTheExchangeAtOnce)
{
    ASSERT_TRUE(peer.Start(setup, Kind::Valid));
    peer.Answer(R"({"body": "answer"})");
    std::filesystem::create_directories(setup.Path() / "In/folder");
    ASSERT_EQ(::mkfifo((setup.Path() / "In/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", setup.Path() / "In/zero");
    testing_support::BoundSocket socket(setup.Path() / "In/socket");
    if (!socket.Bound())
        GTEST_SKIP() << "no unix socket can be bound at " << (setup.Path() / "In/socket");
    const std::vector<std::string> names = {"fifo", "zero", "socket", "folder"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        setup.WriteSettings("[Internet]\r\nTlsCaFile=\\In\\" + name + "\r\n");
        EXPECT_TRUE(Send(Address()).IsEmpty());
        EXPECT_EQ(message.Find(CString(u"Erro ao sumbmeter documento!\r\nErro nº: 211")), 0) << message.ToUtf8();
        Settings();
        const CString certificate = CString(u"\\In\\") + CString::FromUtf8(name);
        EXPECT_TRUE(Send(Address(), certificate).IsEmpty());
        EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 201\r\nError reading: " + certificate);
    }
    // The certificate's name with a U+0000 before ".pfx": no file of the shorter name is read.
    Settings();
    const CString cut = CString(u"\\client") + CString(u'\0') + CString(u".pfx");
    ASSERT_EQ(cut.GetLength(), 12);
    setup.WriteFile("client", setup.ReadFile("client.pfx"));
    EXPECT_TRUE(Send(Address(), cut).IsEmpty());
    EXPECT_EQ(message.Find(CString(u"Erro ao sumbmeter documento!\r\nErro nº: 201")), 0) << message.ToUtf8();
    for (const std::string& line : peer.Lines())
        EXPECT_EQ(line.find("requestLine"), std::string::npos) << "the server saw a request: " << line;
}

TEST_F(TransportTlsTest, ConnectionFailuresAndMissingExports)
{
    Settings();
    EXPECT_TRUE(Send("https://127.0.0.1:" + std::to_string(testing_support::PythonPeer::FreePort()) + "/ws").IsEmpty());
    EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 209 - Error connecting to server!");
    EXPECT_TRUE(Send("https://:443/ws").IsEmpty());
    EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 208 - Error finding server by address!");

    platform::SetHiddenExports({"SSL_read"});
    EXPECT_TRUE(Send("https://127.0.0.1/ws").IsEmpty());
    EXPECT_EQ(message, u"Erro ao carregar função 210 do ssleay32.dll!");
    platform::SetHiddenExports({"PKCS12_parse"});
    EXPECT_TRUE(Send("https://127.0.0.1/ws").IsEmpty());
    EXPECT_EQ(message, u"Erro ao carregar função 223 do \\lib\\libeay32.dll!");
}

TEST_F(TransportTlsTest, TimeOutAndAnswerBoundEndTheExchangeWithClearMessages)
{
    Settings("[TransportDocuments]\r\nTimeoutSeconds=1\r\nMaxAnswerBytes=20000\r\n");
    ASSERT_TRUE(peer.Start(setup, Kind::Valid));
    peer.Answer(R"({"body": "0123456789", "repeat": 3000})");
    EXPECT_TRUE(Send(Address()).IsEmpty());
    EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 230 - Answer larger than 20000 bytes!");
    // Last: the stand-in serves one connection at a time and is still waiting after this.
    peer.Answer(R"({"body": "late", "delay": 3})");
    EXPECT_TRUE(Send(Address()).IsEmpty());
    EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 231 - No answer from server within the time-out!");
}

// A server that sends a little inside every wait ends the exchange at the whole answer's
// bound ([Limits] MaxAnswerSeconds, never less than one wait: 2 seconds here) with the
// time-out's message, not after its last byte.
TEST_F(TransportTlsTest, AnAnswerTrickledInsideEveryWaitEndsAtTheWholeAnswersBound)
{
    Settings("[TransportDocuments]\r\nTimeoutSeconds=2\r\n[Limits]\r\nMaxAnswerSeconds=1\r\n");
    ASSERT_TRUE(peer.Start(setup, Kind::Valid));
    peer.Answer(R"({"body": "x", "repeat": 600, "trickle": 0.1})");
    EXPECT_TRUE(Send(Address()).IsEmpty());
    EXPECT_EQ(message, u"Erro ao sumbmeter documento!\r\nErro nº: 231 - No answer from server within the time-out!");
}

TEST(TransportTlsAddress, HostAndPortOfTheServiceAddress)
{
    struct Case {
        const char16_t* address;
        const char16_t* host;
        int port;
    };
    const std::vector<Case> cases = {
        {u"https://servicos.example/sgdtws/x", u"servicos.example", 443},
        {u"https://servicos.example:701/sgdtws/x", u"servicos.example", 701},
        {u"servicos.example", u"servicos.example", 443},
        {u"http://h.example:8080:9/x", u"h.example", 8080},
    };
    for (const Case& c : cases) {
        CString host;
        int port = 0;
        ServiceHostAndPort(c.address, host, port);
        EXPECT_EQ(host, CString(c.host)) << CString(c.address).ToUtf8();
        EXPECT_EQ(port, c.port) << CString(c.address).ToUtf8();
    }
}
