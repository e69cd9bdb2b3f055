// The HTTP request command (279) and the SOAP call (270) as a project runs them, against
// the HTTP peer on loopback: verbs, body and answer encodings checked byte for byte on
// the peer's side, the 2xx rule, headers, proxy mode, the time-out, certificates with and
// without the ignore flag, hosts that would change the URL, the exact header set of a
// request with a body, the SOAP answer mapping compared with what xmllint selects from
// the same answer, and the server route reading the profile of the page's own project or
// of the project a field names (a linked project beside the main one); a TLS handshake the
// server cuts, and secure channels that fail before a certificate is judged (a plain
// server's answer to the hello among them); requests without a time-out that end at the
// bound of reads against a server that never answers, and one whose thread is asked to
// stop that ends as cancelled, its names resolved beside it; memory that runs out in these
// commands, and an element's content past the cap where memory would not hold it
// (allocations failing on request).
#include "ActionRowsOnPage.h"
#include "WebTestSupport.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "internet/InternetHttp.h"
#include "platform/DialUp.h"
#include "platform/LastError.h"
#include "platform/Settings.h"
#include "platform/TextRules.h"
#include "platform/Threads.h"
#include "platform/ui/Messages.h"
#include "runtime/LinkedProjects.h"
#include "runtime/Query.h"
#include "runtime/TextLimits.h"
#include "runtime/Variables.h"
#include "support/ChildProcess.h"
#include "support/FailingAllocations.h"
#include "support/LoopbackListener.h"
#include "support/SyncPeer.h"
#include "support/TimeBounds.h"
#include "support/HostLocale.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <map>
#include <mutex>

namespace on_page_test {
namespace {

using namespace web_test;
using ftp_test::WriteBytes;
using Reports = std::vector<std::vector<CString>>;
using testing_support::TestCertificates;

constexpr int kSoapCall = 270;
constexpr int kHttpRequest = 279;

CString Literal(const CString& text)
{
    CString quoted = text;
    quoted.Replace(u"\"", u"\"\"");
    return u"\"" + quoted + u"\"";
}

// The 26 fields of an HTTP request row; `fields` overrides by number (1-based), written
// as stored (expressions, references or raw text).
Row Http(std::map<int, CString> fields)
{
    const std::map<int, CString> defaults{{3, u"0"},        {4, u"1"},        {7, u"1"},       {10, u"VAR(1)"},
                                          {12, u"0"},       {13, u"VAR(2)"},  {14, u"VAR(3)"}, {15, u"VAR(4)"},
                                          {16, u"0"},       {17, u"0"},       {18, u"0"},      {24, u"0"},
                                          {26, u"0"}};
    CString text;
    for (int number = 1; number <= 26; ++number) {
        if (number > 1)
            text += u'\x02';
        if (fields.count(number) != 0)
            text += fields[number];
        else if (defaults.count(number) != 0)
            text += defaults.at(number);
        else if (number == 6 || number == 21)
            text += ScrambleText(u"\"\"", StoredPasswordKey());
        else if (number != 11 && number != 19)
            text += u"\"\"";
    }
    return {kHttpRequest, text};
}

Row ResultReport()
{
    return Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

class WebCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        if (!PythonPeer::HasModule("http.server"))
            GTEST_SKIP() << "python3 is not installed";
        certificates = std::make_unique<TestCertificates>(project.DeviceRoot());
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa());
    }
    void TearDown() override
    {
        for (uint32_t option : {internet::kInternetOptionConnectTimeout, internet::kInternetOptionReceiveTimeout,
                                internet::kInternetOptionSendTimeout})
            internet::InternetSetProcessOption(option, 0);
        ui::ClearMessageBoxScript();
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ActionRowsPageTest::TearDown();
    }
    CString Address(const WebServer&, bool secure = false) const
    {
        return Literal((secure ? u"https://" : u"http://") + CString(u"127.0.0.1"));
    }

    std::unique_ptr<TestCertificates> certificates;
};

TEST_F(WebCommandsOnPageTest, VerbsGoOutAsHttp10FromQuorvel)
{
    WebServer server;
    ASSERT_TRUE(server.Start());
    const std::pair<const char16_t*, const char*> verbs[] = {
        {u"0", "GET"},  {u"1", "GET"},     {u"2", "POST"},    {u"3", "PUT"},     {u"4", "DELETE"},
        {u"5", "PATCH"}, {u"6", "HEAD"},   {u"8", "OPTIONS"}, {u"9", "TRACE"},   {u"10", "GET"}};
    std::vector<Row> rows;
    for (const auto& [code, name] : verbs)
        rows.push_back(Http({{1, Address(server)}, {2, Literal(u"/v")}, {3, IntToString(server.Port())}, {7, code}}));
    rows.push_back(ResultReport());
    const std::vector<Reports> results = RunAll({rows});
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0][4], u"0") << Describe(results[0][0]);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), std::size(verbs));
    for (size_t index = 0; index < requests.size(); ++index) {
        EXPECT_EQ(requests[index].method, verbs[index].second);
        EXPECT_EQ(requests[index].target, "/v");
        EXPECT_EQ(requests[index].version, "HTTP/1.0");
        EXPECT_EQ(requests[index].Header("User-Agent"), "Quorvel");
    }
}

TEST_F(WebCommandsOnPageTest, BodiesAndAnswersInEachEncoding)
{
    // "Grüße ✓" in each encoding, as the peer must receive it and answers it.
    const CString text = u"Grüße ✓";
    struct Case {
        const char16_t* encoding;
        std::string bytes;
        CString answer;  // what the answer bytes read back as
    };
    const Case cases[] = {
        {u"1", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93", text},
        {u"2", "Gr+APwA3w-e +JxM-", text},
        {u"4", std::string("G\0r\0\xFC\0\xDF\0e\0 \0\x13\x27", 14), text},
        {u"5", "Gr\xFC\xDF" "e \x13", u"Grüße \x13"},
    };
    std::string script = "{";
    for (const Case& item : cases) {
        std::string hex;
        for (unsigned char byte : item.bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        script += std::string(script.size() > 1 ? "," : "") + "\"/e" + CString(item.encoding).ToUtf8() +
                  "\": {\"bodyHex\": \"" + hex + "\", \"headers\": {\"X-Test\": \"yes\"}}";
    }
    script += "}";
    WebServer server;
    ASSERT_TRUE(server.Start(script));
    std::vector<std::vector<Row>> pages;
    for (const Case& item : cases) {
        pages.push_back({Http({{1, Address(server)}, {2, Literal(u"/e" + CString(item.encoding))},
                               {3, IntToString(server.Port())}, {4, item.encoding}, {7, u"2"},
                               {9, Literal(text)}}),
                         ResultReport()});
    }
    const std::vector<Reports> results = RunAll(pages);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(CString(cases[index].encoding).ToUtf8());
        EXPECT_EQ(requests[index].body, cases[index].bytes);
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[0], cases[index].answer) << Describe(values);
        EXPECT_NE(values[1].Find(u"X-Test: yes\r\n"), -1) << Describe(values);
        EXPECT_EQ(values[1].Left(17), u"HTTP/1.0 200 OK\r\n");
        EXPECT_EQ(values[2], u"200");
        EXPECT_EQ(values[3], u"OK");
        EXPECT_EQ(values[4], u"0");
    }
}

TEST_F(WebCommandsOnPageTest, StatusRuleProxyTimeoutAndRefusedHosts)
{
    WebServer server;
    ASSERT_TRUE(server.Start(R"({"/missing": {"status": 404, "body": "gone"}, "/slow": {"delay": 3},
                                 "/big": {"body": "0123456789", "repeat": 100000, "chunked": true}})"));
    WebServer proxy;
    ASSERT_TRUE(proxy.Start());
    const CString port = IntToString(server.Port());
    const std::vector<std::vector<Row>> cases{
        {Http({{1, Address(server)}, {2, Literal(u"/missing")}, {3, port}, {16, u"1"}}), ResultReport()},
        {Http({{1, Address(server)}, {2, Literal(u"/missing")}, {3, port}}), ResultReport()},
        {Http({{1, Literal(u"origin.example")}, {2, Literal(u"/through")}, {3, u"8080"}, {24, u"1"},
               {25, Literal(u"127.0.0.1")}, {26, IntToString(proxy.Port())}}),
         ResultReport()},
        {Http({{1, Address(server)}, {2, Literal(u"/slow")}, {3, port}, {17, u"1000"}}), ResultReport()},
        {Http({{1, Address(server)}, {2, Literal(u"/big")}, {3, port}}),
         Report({u"VAR(1)", u"ERRORCODE"})},
        {Http({{1, Literal(u"127.0.0.1/evil")}, {3, port}}), ResultReport()},
        {Http({{1, Literal(u"user@127.0.0.1")}, {3, port}}), ResultReport()},
        {Http({{1, Literal(u"127.0.0.1#x")}, {3, port}}), ResultReport()},
        {Http({{1, Literal(u"http://127.0.0.1/")}, {2, Literal(u"/after")}, {3, port}}), ResultReport()},
        {{33, Fields(u"VAR(1)¤1¤\"kept\"")}, Http({{1, Address(server)}, {3, port}, {7, u"-2"}}), ResultReport()},
        {Http({{1, Address(server)}, {3, port}, {11, u"SYN(1)"}}), ResultReport()},
    };
    const std::vector<Reports> results = RunAll(cases);
    // The 2xx rule: every value stored, then the error.
    EXPECT_EQ(results[0][0][0], u"gone");
    EXPECT_EQ(results[0][0][2], u"404");
    EXPECT_EQ(results[0][0][4], u"-1904");
    EXPECT_EQ(results[0][0][5], u"1.1746");
    EXPECT_EQ(results[0][0][6], u"Server answered with an error!\r\n404: Not Found");
    EXPECT_EQ(results[1][0][4], u"0");
    EXPECT_EQ(results[1][0][2], u"404");
    // Through the proxy, which sees the absolute target.
    EXPECT_EQ(results[2][0][4], u"0") << Describe(results[2][0]);
    const std::vector<RecordedRequest> proxied = proxy.Requests();
    ASSERT_EQ(proxied.size(), 1u);
    EXPECT_EQ(proxied[0].target, "http://origin.example:8080/through");
    // The time-out.
    EXPECT_EQ(results[3][0][4], u"-1903");
    EXPECT_EQ(results[3][0][5], u"1.915");
    EXPECT_NE(results[3][0][6].Find(u"(12002)"), -1) << Describe(results[3][0]);
    // A chunked answer of a million bytes arrives whole.
    EXPECT_EQ(results[4][0][0].GetLength(), 1000000);
    EXPECT_EQ(results[4][0][0].Left(12), u"012345678901");
    EXPECT_EQ(results[4][0][1], u"0");
    // Hosts that would send the request elsewhere are names that do not resolve.
    for (size_t index : {5u, 6u, 7u}) {
        EXPECT_EQ(results[index][0][4], u"-1903");
        EXPECT_NE(results[index][0][6].Find(u"(12007)"), -1) << Describe(results[index][0]);
    }
    // A final "/" of the address is dropped.
    EXPECT_EQ(results[8][0][4], u"0") << Describe(results[8][0]);
    // Verb -2 sends nothing and stores nothing.
    EXPECT_EQ(results[9][0][0], u"kept");
    EXPECT_EQ(results[9][0][4], u"0");
    // The server route reads its synchronisation profile first; this project has none.
    EXPECT_EQ(results[10][0][4], u"-404");
    EXPECT_EQ(results[10][0][5].Left(11), u"1.917;3.63;") << Describe(results[10][0]);
    const std::vector<RecordedRequest> requests = server.Requests();
    for (const RecordedRequest& request : requests)
        EXPECT_NE(request.target, "/evil");
}

TEST_F(WebCommandsOnPageTest, ExpiredCertificatesNeedTheIgnoreFlagOrTheUsersYes)
{
    WebServer server;
    const testing_support::TlsIdentity expired = certificates->Identity(TestCertificates::Kind::Expired);
    ASSERT_TRUE(server.Start("{}", &expired));
    const CString port = IntToString(server.Port());
    const std::vector<std::vector<Row>> cases{
        // The question takes its default button, No, as a headless run does.
        {Check(u"default", [](CMyFormDlg&) { ui::QueueMessageBoxAnswer(0); }),
         Http({{1, Address(server, true)}, {2, Literal(u"/s")}, {3, port}}), ResultReport()},
        {Http({{1, Address(server, true)}, {2, Literal(u"/s")}, {3, port}, {18, u"1"}}), ResultReport()},
        {Check(u"yes", [](CMyFormDlg&) { ui::QueueMessageBoxAnswer(ui::IDYES); }),
         Http({{1, Address(server, true)}, {2, Literal(u"/s")}, {3, port}}), ResultReport()},
    };
    ui::ClearMessageBoxScript();
    const std::vector<Reports> results = RunAll(cases);
    EXPECT_EQ(results[0][0][4], u"-1903");
    EXPECT_NE(results[0][0][6].Find(u"(12037)"), -1) << Describe(results[0][0]);
    EXPECT_EQ(results[1][0][4], u"0") << Describe(results[1][0]);
    EXPECT_EQ(results[1][0][0], u"hello");
    EXPECT_EQ(results[2][0][4], u"0") << Describe(results[2][0]);
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].answer, ui::IDNO);
    EXPECT_EQ(boxes[1].answer, ui::IDYES);
}

// Each refused certificate is named by its own number and asks the security question
// (answered No, as a headless run does); a certificate for another host is the name's
// failure, which libcurl finds after OpenSSL has accepted the chain.
TEST_F(WebCommandsOnPageTest, RefusedCertificatesAreNamedByTheirCause)
{
    const struct {
        TestCertificates::Kind kind;
        const char16_t* number;
    } cases[] = {
        {TestCertificates::Kind::Expired, u"(12037)"},
        {TestCertificates::Kind::OtherName, u"(12038)"},
        {TestCertificates::Kind::SelfSigned, u"(12045)"},
    };
    std::vector<std::unique_ptr<WebServer>> servers;
    std::vector<std::vector<Row>> pages;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<WebServer>());
        const testing_support::TlsIdentity identity = certificates->Identity(c.kind);
        ASSERT_TRUE(servers.back()->Start("{}", &identity));
        pages.push_back({Check(u"no", [](CMyFormDlg&) { ui::QueueMessageBoxAnswer(0); }),
                         Http({{1, Address(*servers.back(), true)}, {2, Literal(u"/s")},
                               {3, IntToString(servers.back()->Port())}}),
                         ResultReport()});
    }
    ui::ClearMessageBoxScript();
    const std::vector<Reports> results = RunAll(pages);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(CString(cases[index].number).ToUtf8());
        EXPECT_EQ(results[index][0][4], u"-1903") << Describe(results[index][0]);
        EXPECT_NE(results[index][0][6].Find(cases[index].number), -1) << Describe(results[index][0]);
    }
    // The security question is asked once a request.
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (const ui::MessageBoxRecord& box : boxes)
        EXPECT_EQ(box.answer, ui::IDNO);
}

// Redirects are followed to the final page (a regression: a 302 was stored with an
// empty body), with the verb and body each code keeps; a loop ends the request with the
// library's redirect failure; the user and password never reach another place; a
// redirect from a plain to a secure place, and a server asking for a client certificate,
// ask the security question first.
TEST_F(WebCommandsOnPageTest, RedirectsAreFollowedToTheFinalPage)
{
    const std::string guarded = R"({"status": 401, "headers": {"WWW-Authenticate": "Basic realm=\"q\""}})";
    WebServer elsewhere;
    ASSERT_TRUE(elsewhere.Start(R"({"/elsewhere": )" + guarded + "}"));
    WebServer secure;
    const testing_support::TlsIdentity valid = certificates->Identity(TestCertificates::Kind::Valid);
    ASSERT_TRUE(secure.Start(R"({"/final": {"body": "secure page"}})", &valid));
    WebServer wanting;
    ASSERT_TRUE(wanting.Start("{}", &valid, certificates->CaFile()));
    const std::string script =
        R"({"/r301": {"status": 301, "headers": {"Location": "/final"}},
            "/r302": {"status": 302, "headers": {"Location": "/final"}},
            "/r303": {"status": 303, "headers": {"Location": "/final"}},
            "/r307": {"status": 307, "headers": {"Location": "/final"}},
            "/r308": {"status": 308, "headers": {"Location": "/final"}},
            "/final": {"body": "final page", "headers": {"X-Final": "yes"}},
            "/loop": {"status": 302, "headers": {"Location": "/loop"}},
            "/inside": {"status": 302, "headers": {"Location": "/guarded"}},
            "/guarded": )" + guarded + R"(,
            "/away": {"status": 302, "headers": {"Location": "http://127.0.0.1:)" +
        std::to_string(elsewhere.Port()) + R"(/elsewhere"}},
            "/secure": {"status": 301, "headers": {"Location": "https://127.0.0.1:)" +
        std::to_string(secure.Port()) + R"(/final"}}})";
    WebServer server;
    ASSERT_TRUE(server.Start(script));
    const CString port = IntToString(server.Port());
    const CString password = ScrambleText(u"\"secret\"", StoredPasswordKey());
    std::vector<std::vector<Row>> cases;
    const char16_t* const codes[] = {u"/r301", u"/r302", u"/r303", u"/r307", u"/r308"};
    for (const char16_t* path : codes)
        cases.push_back({Http({{1, Address(server)}, {2, Literal(path)}, {3, port}, {5, Literal(u"user")},
                               {6, password}, {7, u"2"}, {9, Literal(u"data")}, {16, u"1"}}),
                         ResultReport()});
    cases.push_back({Http({{1, Address(server)}, {2, Literal(u"/loop")}, {3, port}, {16, u"1"}}), ResultReport()});
    for (const char16_t* path : {u"/away", u"/inside"})
        cases.push_back({Http({{1, Address(server)}, {2, Literal(path)}, {3, port}, {5, Literal(u"user")},
                               {6, password}}),
                         ResultReport()});
    // The question takes its default button, No, as a headless run does; then Yes.
    cases.push_back({Check(u"default", [](CMyFormDlg&) { ui::QueueMessageBoxAnswer(0); }),
                     Http({{1, Address(server)}, {2, Literal(u"/secure")}, {3, port}}), ResultReport()});
    cases.push_back({Check(u"yes", [](CMyFormDlg&) { ui::QueueMessageBoxAnswer(ui::IDYES); }),
                     Http({{1, Address(server)}, {2, Literal(u"/secure")}, {3, port}}), ResultReport()});
    cases.push_back({Check(u"default", [](CMyFormDlg&) { ui::QueueMessageBoxAnswer(0); }),
                     Http({{1, Address(wanting, true)}, {2, Literal(u"/c")}, {3, IntToString(wanting.Port())}}),
                     ResultReport()});
    ui::ClearMessageBoxScript();
    const std::vector<Reports> results = RunAll(cases);
    for (size_t index = 0; index < std::size(codes); ++index) {
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[0], u"final page") << Describe(values);
        EXPECT_NE(values[1].Find(u"X-Final: yes"), -1) << Describe(values);
        EXPECT_EQ(values[2], u"200");
        EXPECT_EQ(values[3], u"OK");
        EXPECT_EQ(values[4], u"0") << Describe(values);
    }
    // The loop: the first request and five redirects, then the library's error.
    EXPECT_EQ(results[5][0][4], u"-1903");
    EXPECT_EQ(results[5][0][5], u"1.915");
    EXPECT_NE(results[5][0][6].Find(u"The HTTP redirect request failed.\r\n"), -1) << Describe(results[5][0]);
    EXPECT_NE(results[5][0][6].Find(u"(12156)"), -1) << Describe(results[5][0]);
    // Another place asks for credentials and gets none; the same place gets them.
    for (size_t index : {6u, 7u}) {
        EXPECT_EQ(results[index][0][2], u"401") << Describe(results[index][0]);
        EXPECT_EQ(results[index][0][4], u"0") << Describe(results[index][0]);
    }
    EXPECT_EQ(results[8][0][4], u"-1903");
    EXPECT_NE(results[8][0][6].Find(u"(12039)"), -1) << Describe(results[8][0]);
    EXPECT_EQ(results[9][0][0], u"secure page");
    EXPECT_EQ(results[9][0][4], u"0") << Describe(results[9][0]);
    EXPECT_EQ(results[10][0][4], u"-1903");
    EXPECT_NE(results[10][0][6].Find(u"(12044)"), -1) << Describe(results[10][0]);
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].text.Find(u"non-SSL to an SSL connection because of a redirect"), -1);
    EXPECT_EQ(boxes[0].answer, ui::IDNO);
    EXPECT_EQ(boxes[1].answer, ui::IDYES);
    EXPECT_NE(boxes[2].text.Find(u"client authentication"), -1);
    EXPECT_EQ(boxes[2].answer, ui::IDNO);

    // What the first peer saw: each code's second request with the verb and body it keeps,
    // the credentials answering the challenge of the same place, none at the other place.
    const std::vector<RecordedRequest> requests = server.Requests();
    std::vector<const RecordedRequest*> finals;
    int loops = 0;
    std::vector<std::string> guardedAuthorization;
    for (const RecordedRequest& request : requests) {
        if (request.target == "/final")
            finals.push_back(&request);
        loops += request.target == "/loop" ? 1 : 0;
        if (request.target == "/guarded")
            guardedAuthorization.push_back(request.Header("Authorization"));
    }
    EXPECT_EQ(loops, 6);
    ASSERT_EQ(guardedAuthorization.size(), 2u);
    EXPECT_EQ(guardedAuthorization[1], "Basic dXNlcjpzZWNyZXQ=");
    ASSERT_EQ(finals.size(), 5u);
    const std::pair<const char*, const char*> kept[] = {
        {"GET", ""}, {"GET", ""}, {"GET", ""}, {"POST", "data"}, {"POST", "data"}};
    for (size_t index = 0; index < finals.size(); ++index) {
        EXPECT_EQ(finals[index]->method, kept[index].first) << index;
        EXPECT_EQ(finals[index]->body, kept[index].second) << index;
    }
    const std::vector<RecordedRequest> away = elsewhere.Requests();
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].target, "/elsewhere");
    EXPECT_TRUE(away[0].Header("Authorization").empty());
    EXPECT_EQ(secure.Requests().size(), 1u);
}

// An answer larger than the device allows is refused and nothing of it is stored.
TEST_F(WebCommandsOnPageTest, OversizedAnswersAreRefused)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "HttpMaxAnswerBytes=100000\n");
    WebServer server;
    ASSERT_TRUE(server.Start(R"({"/big": {"body": "0123456789", "repeat": 20000}})"));
    const std::vector<Reports> results =
        RunAll({{{33, Fields(u"VAR(1)¤1¤\"kept\"")},
                 Http({{1, Address(server)}, {2, Literal(u"/big")}, {3, IntToString(server.Port())}}),
                 ResultReport()}});
    const std::vector<CString>& values = results[0][0];
    EXPECT_EQ(values[0], u"kept");
    EXPECT_EQ(values[4], u"-1904");
    EXPECT_EQ(values[5], u"1.916");
    EXPECT_NE(values[6].Find(u"larger than the device allows"), -1) << Describe(values);
}

// An answer within the device's bound but of more characters than a text may hold is
// refused as any such text is: nothing of it is stored.
TEST_F(WebCommandsOnPageTest, AnswersLongerThanATextAreRefused)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa());
    WebServer server;
    // 16,777,220 characters, one answer in one read.
    ASSERT_TRUE(server.Start(R"({"/long": {"body": "0123456789", "repeat": 1677722}})"));
    const std::vector<Reports> results =
        RunAll({{{33, Fields(u"VAR(1)¤1¤\"kept\"")},
                 Http({{1, Address(server)}, {2, Literal(u"/long")}, {3, IntToString(server.Port())}}),
                 ResultReport()}});
    ASSERT_EQ(results[0].size(), 1u);
    const std::vector<CString>& values = results[0][0];
    EXPECT_EQ(values[0], u"kept");
    EXPECT_EQ(std::vector<CString>(values.begin() + 4, values.end()),
              (std::vector<CString>{IntToString(kTextTooLongError), kTextTooLongLocation, kTextTooLongMessage}))
        << Describe(values);
}

// The 33 fields of a SOAP call row.
Row Soap(const CString& kind, const CString& address, int port, const CString& mapping, const CString& require = u"0",
         const std::map<int, CString>& extra = {})
{
    CString text;
    for (int number = 1; number <= 33; ++number) {
        if (number > 1)
            text += u'\x02';
        if (extra.count(number) != 0) {
            text += extra.at(number);
            continue;
        }
        switch (number) {
        case 2: text += kind; break;
        case 4: text += address; break;
        case 5: text += IntToString(port); break;
        case 6: text += u"1"; break;
        case 8: case 28: text += ScrambleText(u"\"\"", StoredPasswordKey()); break;
        case 9: text += Literal(u"Content-Type: text/xml; charset=utf-8\r\nSOAPAction: urn:Get"); break;
        case 10: text += Literal(u"<s:Envelope xmlns:s=\"urn:s\"><s:Body><Get/></s:Body></s:Envelope>"); break;
        case 11: text += mapping; break;
        case 12: text += u"VAR(20)"; break;
        case 13: text += Literal(u"none"); break;
        case 19: text += u"VAR(21)"; break;
        case 20: text += u"VAR(22)"; break;
        case 21: text += u"VAR(23)"; break;
        case 22: text += require; break;
        case 18: case 23: case 24: case 31: case 33: text += u"0"; break;
        case 1: case 3: case 14: case 15: case 16: case 17: case 25: case 26: break;
        default: text += u"\"\""; break;
        }
    }
    return {kSoapCall, text};
}

CString Mapping(std::initializer_list<std::pair<const char16_t*, const char16_t*>> entries)
{
    CString text;
    for (const auto& [path, target] : entries) {
        if (!text.IsEmpty())
            text += u'\x04';
        text += CString(path) + u'\x05' + target + u'\x05' + u"1";
    }
    return text;
}

TEST_F(WebCommandsOnPageTest, SoapAnswersAreMappedByElementPaths)
{
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><wrap><soap:Envelope xmlns:soap=\"urn:s\" xmlns:m=\"urn:m\">"
        "<soap:Body id=\"b7\"><m:Result>Grüße &amp; more</m:Result><m:Item>one</m:Item><m:Item>two</m:Item>"
        "</soap:Body></soap:Envelope></wrap>";
    const std::string items = "<Items><Item>first</Item><Item>second</Item></Items>";
    std::string script = "{\"/svc\": {\"body\": " + std::string("\"") + "" + "\"}}";
    json_t* root = json_object();
    json_object_set_new(root, "/svc", json_pack("{s:s}", "body", envelope.c_str()));
    json_object_set_new(root, "/items", json_pack("{s:s}", "body", items.c_str()));
    json_object_set_new(root, "/fault", json_pack("{s:i,s:s}", "status", 500, "body", envelope.c_str()));
    // Nested deeper than the parser goes: its tree would be cut, so nothing is mapped from it.
    std::string deep = "<Items><Item>first</Item>";
    for (int level = 0; level < 1100; ++level)
        deep += "<d>";
    for (int level = 0; level < 1100; ++level)
        deep += "</d>";
    deep += "<Item>second</Item></Items>";
    json_object_set_new(root, "/deep", json_pack("{s:s}", "body", deep.c_str()));
    char* dumped = json_dumps(root, 0);
    script = dumped;
    free(dumped);
    json_decref(root);
    WebServer server;
    ASSERT_TRUE(server.Start(script));
    const int port = server.Port();
    const CString mapping = Mapping({{u"WS_PARN(Body),WS_PARNC(Result)", u"VAR(1)"},
                                     {u"WS_PARN(Body),WS_PARN(Result)", u"VAR(2)"},
                                     {u"WS_PARN(Body),WS_ATTN(id),WS_PARN(Result)", u"VAR(3)"},
                                     {u"WS_PARN(Body),WS_ATTN(missing)", u"VAR(4)"},
                                     {u"WS_PARN(Body),WS_PARNC(Item;2)", u"VAR(5)"},
                                     {u"WS_PARN(Body),WS_PARNC(Item;0)", u"VAR(6)"},
                                     {u"WS_PARN(soap:Body),WS_PARNC(Result)", u"VAR(7)"}});
    const CString rootMapping = Mapping({{u"WS_PARN(Items),WS_PARNC(Item;2)", u"VAR(1)"},
                                         {u"WS_PARNC(Item)", u"VAR(2)"}});
    const std::vector<std::vector<Row>> cases{
        {Soap(u"1", Literal(u"http://127.0.0.1/svc"), port, mapping),
         Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"VAR(22)", u"ERRORCODE"})},
        {Soap(u"2", Literal(u"127.0.0.1/items"), port, rootMapping), Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"})},
        {{33, Fields(u"VAR(1)¤1¤\"before\"")}, Soap(u"1", Literal(u"127.0.0.1/fault"), port, mapping, u"1"),
         Report({u"VAR(1)", u"VAR(22)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})},
        {{33, Fields(u"VAR(1)¤1¤\"before\"")}, {33, Fields(u"VAR(2)¤1¤\"before\"")},
         Soap(u"2", Literal(u"127.0.0.1/deep"), port, rootMapping), Report({u"VAR(1)", u"VAR(2)", u"VAR(22)"})},
    };
    const std::vector<Reports> results = RunAll(cases);
    const std::vector<CString>& values = results[0][0];
    EXPECT_EQ(values[0], u"Grüße & more") << Describe(values);
    EXPECT_NE(values[1].Find(u"<m:Result>"), -1) << Describe(values);
    EXPECT_EQ(values[2], u"b7");
    EXPECT_EQ(values[3], u"none");
    EXPECT_EQ(values[4], u"two");
    EXPECT_EQ(values[5], u"one");
    EXPECT_EQ(values[6], u"none");
    EXPECT_EQ(values[7], u"200");
    EXPECT_EQ(values[8], u"0");
    EXPECT_EQ(results[1][0][0], u"second") << Describe(results[1][0]);
    EXPECT_EQ(results[1][0][1], u"first");
    EXPECT_EQ(results[2][0][0], u"before");
    EXPECT_EQ(results[2][0][1], u"500");
    EXPECT_EQ(results[2][0][2], u"-1904");
    EXPECT_EQ(results[2][0][3], u"1.1747");
    EXPECT_EQ(results[3][0], (std::vector<CString>{u"before", u"before", u"200"})) << Describe(results[3][0]);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("SOAPAction"), "urn:Get");
    EXPECT_EQ(requests[1].method, "GET");

    // The same values as xmllint selects them from the same answer.
    if (!testing_support::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed: the cross-check of the selected values was not run";
    const std::string file = (project.DeviceRoot() / "answer.xml").string();
    WriteBytes(file, envelope);
    const std::pair<const char*, size_t> paths[] = {
        {"string(//*[local-name()='Envelope']/*[local-name()='Body']/*[local-name()='Result'])", 0},
        {"string(//*[local-name()='Envelope']/*[local-name()='Body']/@id)", 2},
        {"string((//*[local-name()='Envelope']/*[local-name()='Body']/*[local-name()='Item'])[2])", 4},
        {"string((//*[local-name()='Envelope']/*[local-name()='Body']/*[local-name()='Item'])[1])", 5},
    };
    for (const auto& [path, index] : paths) {
        const testing_support::ToolResult selected = testing_support::RunTool({"xmllint", "--xpath", path, file});
        ASSERT_EQ(selected.exitCode, 0) << path;
        std::string expected = selected.output;
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(values[index].ToUtf8(), expected) << path;
    }
}

// A SOAP answer of more values than the settings allow ([Limits] MaxImportValues, 40
// here) is stopped by the parser as it reads: like a malformed answer it maps nothing,
// the targets keeping their values, while the answer itself is stored whole. One within
// the bound maps.
TEST_F(WebCommandsOnPageTest, SoapAnswersPastTheValueBoundMapNothing)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "[Limits]\nMaxImportValues=40\n");
    // The document, two tags per item and two around them: 23 and 63 values.
    const auto items = [](int count) {
        std::string text = "<Items>";
        for (int i = 0; i < count; ++i)
            text += "<Item>v" + std::to_string(i) + "</Item>";
        return text + "</Items>";
    };
    const std::string many = items(30);
    json_t* root = json_object();
    json_object_set_new(root, "/few", json_pack("{s:s}", "body", items(10).c_str()));
    json_object_set_new(root, "/many", json_pack("{s:s}", "body", many.c_str()));
    char* dumped = json_dumps(root, 0);
    const std::string script = dumped;
    free(dumped);
    json_decref(root);
    WebServer server;
    ASSERT_TRUE(server.Start(script));
    const CString mapping = Mapping({{u"WS_PARN(Items),WS_PARNC(Item;2)", u"VAR(1)"}, {u"WS_PARNC(Item)", u"VAR(2)"}});
    const auto call = [&](const char16_t* path) {
        return std::vector<Row>{{33, Fields(u"VAR(1)¤1¤\"before\"")},
                                {33, Fields(u"VAR(2)¤1¤\"before\"")},
                                Soap(u"2", Literal(CString(u"127.0.0.1") + path), server.Port(), mapping),
                                Report({u"VAR(1)", u"VAR(2)", u"VAR(22)", u"ERRORCODE", u"LENGTH(VAR(20))"})};
    };
    const std::vector<Reports> results = RunAll({call(u"/few"), call(u"/many")});
    ASSERT_EQ(results.size(), 2u);
    const CString fewLength = IntToString(static_cast<int>(items(10).size()));
    const CString manyLength = IntToString(static_cast<int>(many.size()));
    EXPECT_EQ(results[0][0], (std::vector<CString>{u"v1", u"v0", u"200", u"0", fewLength})) << Describe(results[0][0]);
    EXPECT_EQ(results[1][0], (std::vector<CString>{u"before", u"before", u"200", u"0", manyLength}))
        << Describe(results[1][0]);
}

// A redirect to another port keeps the project's credential lines (Authorization,
// Proxy-Authorization, Cookie) and the user and password at the first place; a hop on the
// same place keeps them all (a regression: every header line went to every hop). Cookies
// live as long as the process: one set on a 302 goes out on the next hop, one set on a 200
// on later requests of both commands, and verb -2 forgets them (a regression: no cookie
// was ever sent again, and -2 discarded nothing).
TEST_F(WebCommandsOnPageTest, CredentialsStayAtTheirPlaceAndCookiesWithTheProcess)
{
    WebServer elsewhere;
    ASSERT_TRUE(elsewhere.Start());
    WebServer server;
    ASSERT_TRUE(server.Start(R"({"/away": {"status": 302, "headers": {"Location": "http://127.0.0.1:)" +
                             std::to_string(elsewhere.Port()) + R"(/landing"}},
        "/inside": {"status": 302, "headers": {"Location": "/landing"}},
        "/landing": {"body": "landed"},
        "/hop": {"status": 302, "headers": {"Location": "/after-hop", "Set-Cookie": "hop=1; Path=/"}},
        "/page": {"headers": {"Set-Cookie": "page=2; Path=/"}}})"));
    const CString port = IntToString(server.Port());
    const CString password = ScrambleText(u"\"secret\"", StoredPasswordKey());
    const CString guarded = Literal(u"Authorization: Bearer project-token\r\nProxy-Authorization: Basic cHJveHk6cHc="
                                    u"\r\nCookie: mine=1\r\nX-Trace: t1");
    auto get = [&](const char16_t* path, std::map<int, CString> extra = {}) {
        extra.insert({{1, Address(server)}, {2, Literal(path)}, {3, port}});
        return Http(extra);
    };
    const Row forget = Http({{7, u"-2"}});
    const std::vector<Reports> results = RunAll({
        {forget, get(u"/away", {{5, Literal(u"user")}, {6, password}, {8, guarded}}), ResultReport(),
         get(u"/inside", {{5, Literal(u"user")}, {6, password}, {8, guarded}}), ResultReport(), get(u"/hop"),
         get(u"/page"), get(u"/later"), Soap(u"1", Literal(u"127.0.0.1/soap-later"), server.Port(), CString()), forget,
         get(u"/forgotten"), ResultReport()},
    });
    ASSERT_EQ(results[0].size(), 3u);
    // The other place answers every path with its "hello".
    const char16_t* const answers[] = {u"hello", u"landed", u"hello"};
    for (size_t index = 0; index < std::size(answers); ++index) {
        EXPECT_EQ(results[0][index][0], answers[index]) << Describe(results[0][index]);
        EXPECT_EQ(results[0][index][4], u"0") << Describe(results[0][index]);
    }

    const std::vector<RecordedRequest> away = elsewhere.Requests();
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].target, "/landing");
    for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie"})
        EXPECT_EQ(away[0].Header(name), "") << name;
    EXPECT_EQ(away[0].Header("X-Trace"), "t1");

    std::map<std::string, std::vector<const RecordedRequest*>> seen;
    const std::vector<RecordedRequest> requests = server.Requests();
    for (const RecordedRequest& request : requests)
        seen[request.target].push_back(&request);
    ASSERT_EQ(seen["/landing"].size(), 1u);
    const RecordedRequest& inside = *seen["/landing"][0];
    EXPECT_EQ(inside.Header("Authorization"), "Bearer project-token");
    EXPECT_EQ(inside.Header("Proxy-Authorization"), "Basic cHJveHk6cHc=");
    EXPECT_EQ(inside.Header("Cookie"), "mine=1");
    EXPECT_EQ(inside.Header("X-Trace"), "t1");
    // The project's own line at the first place; then what the answers set.
    const std::pair<const char*, const char*> cookies[] = {
        {"/away", "mine=1"}, {"/inside", "mine=1"},        {"/hop", ""},
        {"/after-hop", "hop=1"}, {"/page", "hop=1"},       {"/later", "hop=1; page=2"},
        {"/soap-later", "hop=1; page=2"}, {"/forgotten", ""},
    };
    for (const auto& [target, cookie] : cookies) {
        ASSERT_EQ(seen[target].size(), 1u) << target;
        std::string sent = seen[target][0]->Header("Cookie");
        if (sent == "page=2; hop=1")
            sent = "hop=1; page=2";  // the library's order of cookies with the same path
        EXPECT_EQ(sent, cookie) << target;
    }
}

// The credential lines are known by their name in every letter case, under a Turkish
// locale too, where the C library's tolower('I') is not 'i' (a regression: AUTHORIZATION
// and COOKIE went on to the host a redirect named); the dotted and the dotless I count as
// the Latin one. A redirect to another host (another name for the same server) gets no
// credential line, one on the same host keeps them all.
TEST_F(WebCommandsOnPageTest, CredentialLinesInEveryLetterCaseStayAtTheirHostUnderATurkishLocale)
{
    const char16_t* const names[] = {u"Authorization", u"AUTHORIZATION", u"authorization", u"aUtHoRiZaTiOn",
                                     u"AUTHOR\u0130ZAT\u0130ON", u"author\u0131zat\u0131on", u"Cookie", u"COOKIE",
                                     u"cookie", u"COOK\u0130E", u"cook\u0131e", u"PROXY-AUTHORIZATION"};
    WebServer server;
    std::string script = "{";
    for (size_t index = 0; index < std::size(names); ++index) {
        const std::string n = std::to_string(index);
        script += std::string(index == 0 ? "" : ",") + R"("/away/)" + n +
                  R"(": {"status": 302, "headers": {"Location": "http://localhost:{own-port}/elsewhere/)" + n +
                  R"("}}, "/inside/)" + n + R"(": {"status": 302, "headers": {"Location": "/kept/)" + n + R"("}})";
    }
    ASSERT_TRUE(server.Start(script + "}"));
    const CString serverPort = IntToString(server.Port());

    testing_support::ScopedLocale turkish(testing_support::kTurkishLocale);
    if (!turkish.Set())
        GTEST_SKIP() << testing_support::MissingLocale(testing_support::kTurkishLocale);
    std::vector<Row> rows;
    for (size_t index = 0; index < std::size(names); ++index) {
        const CString n = IntToString(static_cast<int>(index));
        const CString lines = Literal(u"X-Case: " + n + u"\r\n" + CString(names[index]) + u": secret-" + n);
        for (const char16_t* way : {u"/away/", u"/inside/"}) {
            rows.push_back(Http({{1, Address(server)}, {2, Literal(way + n)}, {3, serverPort}, {8, lines}}));
            rows.push_back(ResultReport());
        }
    }
    const std::vector<Reports> results = RunAll({rows});
    // The run met the locale's own rule: a prepared host cannot pass it.
    EXPECT_EQ(testing_support::LocaleInForce(LC_CTYPE), testing_support::kTurkishLocale);
    EXPECT_TRUE(testing_support::TurkishCaseInForce());

    ASSERT_EQ(results[0].size(), 2 * std::size(names));
    for (const std::vector<CString>& report : results[0])
        EXPECT_EQ(report[4], u"0") << Describe(report);
    std::map<std::string, const RecordedRequest*> byTarget;
    const std::vector<RecordedRequest> requests = server.Requests();
    for (const RecordedRequest& request : requests)
        byTarget[request.target] = &request;
    for (size_t index = 0; index < std::size(names); ++index) {
        const std::string n = std::to_string(index);
        const std::string secret = "secret-" + n;
        SCOPED_TRACE(CString(names[index]).ToUtf8());
        for (const char* place : {"/away/", "/inside/", "/elsewhere/", "/kept/"})
            ASSERT_EQ(byTarget.count(place + n), 1u) << place;
        // A name of other than ASCII is no header name to the peer's parser: it keeps the
        // line among the rest.
        const auto carries = [&](const RecordedRequest& request) {
            return request.headerRest.find(": " + secret) != std::string::npos ||
                   std::any_of(request.headers.begin(), request.headers.end(),
                               [&](const auto& header) { return header.second == secret; });
        };
        EXPECT_TRUE(carries(*byTarget["/away/" + n]));
        EXPECT_FALSE(carries(*byTarget["/elsewhere/" + n])) << "the credential line went to another host";
        EXPECT_EQ(byTarget["/elsewhere/" + n]->Header("X-Case"), n);
        EXPECT_TRUE(carries(*byTarget["/inside/" + n]));
        EXPECT_TRUE(carries(*byTarget["/kept/" + n])) << "the same host lost the credential line";
    }
}

// A request with a body carries exactly the project's headers: without a Content-Type of
// the project's none is added (the HTTP library would add a form type of its own), and a
// project's Content-Type goes out once, as written.
TEST_F(WebCommandsOnPageTest, BodiesGoOutWithExactlyTheProjectsHeaders)
{
    WebServer server;
    ASSERT_TRUE(server.Start());
    const CString port = IntToString(server.Port());
    const std::vector<std::vector<Row>> cases{
        {Http({{1, Address(server)}, {2, Literal(u"/a")}, {3, port}, {7, u"2"},
               {8, Literal(u"X-One: 1\r\nX-Two: two")}, {9, Literal(u"a=1&b=2")}}),
         Http({{1, Address(server)}, {2, Literal(u"/b")}, {3, port}, {7, u"3"}, {8, Literal(u"content-type: text/csv")},
               {9, Literal(u"x;y")}}),
         Soap(u"1", Literal(u"127.0.0.1/c"), server.Port(), CString(), u"0", {{9, Literal(u"X-Soap: 1")}}),
         ResultReport()},
    };
    const std::vector<Reports> results = RunAll(cases);
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0][4], u"0") << Describe(results[0][0]);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::vector<std::vector<std::string>> expected{
        {"accept", "content-length", "host", "user-agent", "x-one", "x-two"},
        {"accept", "content-length", "content-type", "host", "user-agent"},
        {"accept", "content-length", "host", "user-agent", "x-soap"},
    };
    for (size_t index = 0; index < requests.size(); ++index) {
        std::vector<std::string> names;
        for (const auto& [name, value] : requests[index].headers) {
            std::string lower = name;
            for (char& character : lower)
                character = ToLowerAscii(character);
            names.push_back(lower);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected[index]) << requests[index].target;
    }
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[1].Header("Content-Type"), "text/csv");
}

// A synchronisation server that answers every HTTP request with its own name, and keeps
// the requests it was handed.
class NamedSyncServer {
public:
    explicit NamedSyncServer(std::string name) : m_name(std::move(name))
    {
        m_peer.SetPassword(kMakerPassword);
        m_peer.SetHandler("51", [this](testing_support::SyncPeerSession& session, const std::string& payload) {
            {
                const std::lock_guard guard(m_lock);
                m_requests.push_back(payload);
            }
            return session.Send("52", "OK" + std::to_string(m_name.size())) && session.Send("14", m_name) &&
                   session.Send("17", "200\x08OK\x08X-Server: " + m_name);
        });
    }
    bool Start() { return m_peer.StartTcp(); }
    int Port() const { return m_peer.Port(); }
    size_t Requests() const
    {
        const std::lock_guard guard(m_lock);
        return m_requests.size();
    }

    static constexpr char16_t kMakerPassword[] = u"m4ker-Secret";

private:
    std::string m_name;
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    testing_support::SyncPeer m_peer;
};

// The profile row 1 of a project, pointing at a server on a loopback port.
FieldValues ProfileRow(int port)
{
    return {{u"SYNNUM", u"1"},
            {u"SYNTIP", u"3"},
            {u"SYNPRT", IntToString(port)},
            {u"SYNSRV", u"127.0.0.1"},
            {u"SYNTMO", u"5"},
            {u"SYNTNT", u"0"},
            {u"SYNMPW", ScrambleText(NamedSyncServer::kMakerPassword, StoredPasswordKey())},
            {u"SYNPWD", ScrambleText(u"d1al-Secret", StoredPasswordKey())}};
}

// The main project and its linked project Stock each have a profile 1, on servers of
// their own. SYN(1) on a page of Stock, and SYN(1) with PRJ(Stock) on a page of the main
// project (HTTP request and SOAP call alike), go to Stock's server; SYN(1) alone on the
// main project's page goes to the main project's server.
TEST_F(WebCommandsOnPageTest, ServerRoutesReadTheProfileOfTheirOwnProject)
{
    platform::dialup::ResetService();
    WriteBytes(project.DeviceRoot() / "Windows" / "qclient.ini",
               "[Keys]\r\nSyncRequestFieldKey=Kd4Rw8Nq2Zt6Hv0Jx3Mb7Cs1Lp5Fg9Ye2Ua6Oi4Te8Wr3Qn7Bm1Xk0\r\n");
    for (const char* folder : {"QClient/ToPDA", "QClient/ToPC", "Temp"})
        std::filesystem::create_directories(project.DeviceRoot() / folder);
    state.messages.SetDefaultCommMessages();
    state.terminalCode = u"42";
    state.identificationText = u"Hand held 7";
    NamedSyncServer mainServer("main");
    NamedSyncServer stockServer("stock");
    ASSERT_TRUE(mainServer.Start());
    ASSERT_TRUE(stockServer.Start());
    ASSERT_TRUE(project.Insert(u"MFSYN", ProfileRow(mainServer.Port())));

    const Row stockReport = Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
    {
        // Stock's page 1 runs the HTTP request with SYN(1) and reports, then closes.
        testing_support::ProjectFixture stock(u"Stock", project.DataKey());
        ASSERT_TRUE(stock.Insert(u"MFSYN", ProfileRow(stockServer.Port())));
        stock.AddPage(1, u"Stock page", true, {{u"PAGEVN", u"X13"}});
        const Row rows[] = {Http({{1, Literal(u"example.org")}, {2, Literal(u"/stock")}, {11, u"SYN(1)"}, {12, u"1"}}),
                            stockReport, {kCloseFormCode, u""}};
        int order = 0;
        for (const Row& row : rows)
            stock.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
        stock.Close();
        std::filesystem::copy_file(stock.ProjectFile(), project.ProjectFile().parent_path() / "Stock.QPR");
        std::filesystem::copy_file(stock.DataFile(), project.ProjectFile().parent_path() / "Stock.QDB");
    }
    project.SetParameter(u"LINKED_PROJECTS", u"Stock.QPR\x0005" u"1\x0002");
    const std::vector<Row> mainRows{
        {1, Fields(u"FORM(1)¤¤¤¤PRJ(Stock)")},
        Http({{1, Literal(u"example.org")}, {2, Literal(u"/named")}, {11, u"SYN(1)"}, {12, u"1"}, {19, u"PRJ(Stock)"}}),
        stockReport,
        Soap(u"1", Literal(u"example.org/soap"), 80, CString(), u"0", {{17, u"SYN(1)"}, {18, u"1"}, {26, u"PRJ(Stock)"}}),
        Report({u"VAR(20)", u"ERRORCODE", u"ERRORMSG"}),
        Http({{1, Literal(u"example.org")}, {2, Literal(u"/main")}, {11, u"SYN(1)"}, {12, u"1"}}),
        stockReport,
        Http({{1, Literal(u"example.org")}, {2, Literal(u"/main")}, {11, u"SYN(1)"}, {12, u"1"}, {19, u"PRJ(" + project.Name() + u")"}}),
        stockReport,
    };
    AddCasePage(1, mainRows);
    OpenProjectAndData();
    state.folders.workingFolder = u"\\QClient";
    {
        // The run holds an exclusive transaction on the project database, as a project run does.
        Query transaction(&database);
        ASSERT_TRUE(transaction.BeginExclusiveTransaction());
    }
    CString attached = InitialAttachedNames(project.Name());
    LinkedProjectState linked{u"\\" + project.Name(), state.globals, platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                              project.DataKey()};
    ASSERT_TRUE(AttachLinkedProjects([](const CString& text) { ADD_FAILURE() << text.ToUtf8(); }, database, data,
                                     CString(), attached, linked));
    const Reports reports = RunCase(1);
    DetachLinkedProjects(database, data, linked);
    platform::dialup::ResetService();

    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0][0], u"stock") << "the linked page's own profile: " << Describe(reports[0]);
    EXPECT_EQ(reports[0][1], u"X-Server: stock");
    EXPECT_EQ(reports[0][2], u"0");
    EXPECT_EQ(reports[1][0], u"stock") << "PRJ(Stock) on the main page: " << Describe(reports[1]);
    EXPECT_EQ(reports[2][0], u"stock") << "the SOAP call with PRJ(Stock): " << Describe(reports[2]);
    EXPECT_EQ(reports[2][1], u"0");
    EXPECT_EQ(reports[3][0], u"main") << "the main page's own profile: " << Describe(reports[3]);
    EXPECT_EQ(reports[4][0], u"main") << "PRJ naming the main project: " << Describe(reports[4]);
    EXPECT_EQ(stockServer.Requests(), 3u);
    EXPECT_EQ(mainServer.Requests(), 2u);
}

// A TLS server that takes each connection, reads the start of the handshake and then
// closes the line (or resets it) without a word of TLS: a handshake cut by the line.
class CutHandshakePeer {
public:
    explicit CutHandshakePeer(bool reset) : m_reset(reset) {}
    ~CutHandshakePeer()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool Start()
    {
        if (!testing_support::ListenOnLoopback(8, m_listener, m_port))
            return false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int line = ::accept(m_listener, nullptr, nullptr);
                if (line < 0)
                    return;
                ++m_connections;
                char hello[512];
                [[maybe_unused]] const ssize_t got = ::recv(line, hello, sizeof hello, 0);
                if (m_reset) {
                    const linger abort{1, 0};
                    ::setsockopt(line, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                }
                ::close(line);
            }
        });
        return true;
    }
    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }

private:
    bool m_reset;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// A handshake the server cuts, by closing or resetting the line, is the library's broken
// connection (12030), not a certificate error: the request is not sent again without
// certificate checks, even with the flag that ignores certificate errors. Before, it was
// 12055, which that flag answers by sending again.
TEST_F(WebCommandsOnPageTest, AHandshakeCutByTheServerIsABrokenConnection)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        CutHandshakePeer peer(reset);
        ASSERT_TRUE(peer.Start());
        const std::vector<Reports> results = RunAll({{Http({{1, Literal(u"https://127.0.0.1")}, {2, Literal(u"/s")},
                                                             {3, IntToString(peer.Port())}, {18, u"1"}}),
                                                       ResultReport()}});
        const std::vector<CString>& values = results[0][0];
        EXPECT_EQ(values[4], u"-1903") << Describe(values);
        EXPECT_NE(values[6].Find(u"(12030)"), -1) << Describe(values);
        EXPECT_EQ(values[6].Find(u"(12055)"), -1) << Describe(values);
        EXPECT_EQ(peer.Connections(), 1) << "no second send without certificate checks";
    }
}

// A server that answers each client's hello with the bytes it was given and then reads
// until the client closes the line: a TLS record whose header announces 16,385 bytes of
// handshake, one more than any record may hold, followed by them; or a plain HTTP server's
// answer to a request it could not read.
class HelloAnswerPeer {
public:
    explicit HelloAnswerPeer(std::string answer) : m_answer(std::move(answer)) {}
    ~HelloAnswerPeer()
    {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool Start()
    {
        if (!testing_support::ListenOnLoopback(8, m_listener, m_port))
            return false;
        m_thread = std::thread([this] {
            for (;;) {
                const int line = ::accept(m_listener, nullptr, nullptr);
                if (line < 0)
                    return;
                const timeval failSafe{60, 0};
                ::setsockopt(line, SOL_SOCKET, SO_RCVTIMEO, &failSafe, sizeof failSafe);
                char hello[4096];
                [[maybe_unused]] const ssize_t got = ::recv(line, hello, sizeof hello, 0);
                [[maybe_unused]] const ssize_t sent = ::send(line, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
                while (::recv(line, hello, sizeof hello, 0) > 0) {
                }
                ::close(line);
            }
        });
        return true;
    }
    int Port() const { return m_port; }

private:
    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// An identity of the test CA in PEM files, for a TLS server run as a program.
void WriteIdentity(const testing_support::TlsIdentity& identity, const std::filesystem::path& certificate,
                   const std::filesystem::path& key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(certificate.c_str(), "w"), &BIO_free);
    ASSERT_TRUE(out && PEM_write_bio_X509(out.get(), identity.certificate.get()) == 1);
    out.reset(BIO_new_file(key.c_str(), "w"));
    ASSERT_TRUE(out &&
                PEM_write_bio_PrivateKey(out.get(), identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
}

// A secure channel that fails before any certificate is judged is the library's secure
// channel error (12157), not a certificate error: servers that speak only TLS 1.0 or only
// TLS 1.1 (openssl's own server), whose versions the client no longer takes, a server
// whose first record is longer than a record may be, and a plain HTTP server that answers
// the hello in text. The request is not sent again without checks, even with the flag
// that ignores certificate errors. Before, the first three ended as 12055, "errors in the
// certificate", and that flag sent them again; the plain server's answer ended as a
// broken connection (12030), though the server never cut the line.
TEST_F(WebCommandsOnPageTest, ASecureChannelThatFailsIsNoCertificateError)
{
    const std::filesystem::path certificate = project.DeviceRoot() / "server.pem";
    const std::filesystem::path key = project.DeviceRoot() / "server.key";
    WriteIdentity(certificates->Identity(TestCertificates::Kind::Valid), certificate, key);
    struct Server {
        const char* name;
        std::function<int()> start;  // the port it listens on, 0 when it could not start
    };
    std::vector<std::unique_ptr<testing_support::ChildProcess>> programs;
    std::string record = {'\x16', '\x03', '\x03', '\x40', '\x01'};
    record.append(16385, '\x02');
    HelloAnswerPeer oversized(record);
    HelloAnswerPeer plain("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                          "Connection: close\r\n\r\nBad Request");
    const auto openssl = [&](const char* version) {
        return [&, version] {
            const int port = testing_support::FreeLoopbackPort();
            programs.push_back(std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
                "openssl", "s_server", version, "-cipher", "DEFAULT@SECLEVEL=0", "-cert", certificate.string(),
                "-key", key.string(), "-accept", "127.0.0.1:" + std::to_string(port)}));
            return programs.back()->Started() && programs.back()->AwaitLine("ACCEPT") ? port : 0;
        };
    };
    const std::vector<Server> servers = {
        {"TLS 1.0 only", openssl("-tls1")},
        {"TLS 1.1 only", openssl("-tls1_1")},
        {"a record of 16 KB + 1", [&] { return oversized.Start() ? oversized.Port() : 0; }},
        {"a plain HTTP server", [&] { return plain.Start() ? plain.Port() : 0; }},
    };
    std::vector<std::vector<Row>> pages;
    for (const Server& server : servers) {
        const int port = server.start();
        ASSERT_NE(port, 0) << server.name;
        for (const CString ignore : {u"0", u"1"})
            pages.push_back({Http({{1, Literal(u"https://127.0.0.1")}, {2, Literal(u"/s")},
                                   {3, IntToString(port)}, {18, ignore}}),
                             ResultReport()});
    }
    const std::vector<Reports> results = RunAll(pages);
    ASSERT_EQ(results.size(), 2 * servers.size());
    for (size_t index = 0; index < results.size(); ++index) {
        SCOPED_TRACE(std::string(servers[index / 2].name) + (index % 2 == 1 ? ", ignoring certificate errors" : ""));
        ASSERT_EQ(results[index].size(), 1u);
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[4], u"-1903") << Describe(values);
        EXPECT_EQ(values[5], u"1.915") << Describe(values);
        EXPECT_NE(values[6].Find(u"An error occurred in the secure channel support.\r\n"), -1) << Describe(values);
        EXPECT_NE(values[6].Find(u"(12157)"), -1) << Describe(values);
        EXPECT_EQ(values[6].Find(u"(12055)"), -1) << Describe(values);
    }
}

// A server that takes the connection and reads whatever comes, but never answers, and
// never closes the line before the client does.
class SilentPeer {
public:
    ~SilentPeer()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool Start()
    {
        if (!testing_support::ListenOnLoopback(8, m_listener, m_port))
            return false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int line = ::accept(m_listener, nullptr, nullptr);
                if (line < 0)
                    return;
                ++m_connections;
                // A fail-safe only: a client that never gives up is a failure of its own.
                const timeval failSafe{testing_support::LongLinkSeconds(), 0};
                ::setsockopt(line, SOL_SOCKET, SO_RCVTIMEO, &failSafe, sizeof failSafe);
                char bytes[4096];
                while (!m_stop && ::recv(line, bytes, sizeof bytes, 0) > 0) {
                }
                ::close(line);
            }
        });
        return true;
    }
    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Regression: a request without a time-out of its own (0, and none set for the process)
// against a server that reads and never answers waited until the server closed the line:
// 200 s in the field, for ever against one that never does. It now ends at the bound of
// reads without a time-out ([PortLimits] ReadTimeLimit, 60 s when missing, 1 s here) with
// the time-out error, in the plain request, the SOAP call and the secure handshake alike.
TEST_F(WebCommandsOnPageTest, RequestsWithoutATimeOutEndAtThePortBound)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "[PortLimits]\nReadTimeLimit=1000\n");
    SilentPeer peer;
    ASSERT_TRUE(peer.Start());
    const CString port = IntToString(peer.Port());
    struct Case {
        const char* name;
        Row command;
        const char16_t* location;
    };
    const std::vector<Case> cases = {
        {"an HTTP request", Http({{1, Literal(u"http://127.0.0.1")}, {2, Literal(u"/s")}, {3, port}}), u"1.915"},
        {"an HTTPS request", Http({{1, Literal(u"https://127.0.0.1")}, {2, Literal(u"/s")}, {3, port}}), u"1.915"},
        {"a SOAP call", Soap(u"1", Literal(u"http://127.0.0.1/svc"), peer.Port(), CString()), u"1.890"},
    };
    std::vector<std::vector<Row>> pages;
    for (const Case& item : cases)
        pages.push_back({{33, Fields(u"VAR(1)¤1¤\"kept\"")}, {33, Fields(u"VAR(20)¤1¤\"kept\"")}, item.command,
                         Report({u"VAR(1)", u"VAR(20)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})});
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Reports> results = RunAll(pages);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(results.size(), cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        ASSERT_EQ(results[index].size(), 1u);
        const std::vector<CString>& values = results[index][0];
        EXPECT_EQ(values[0], u"kept") << Describe(values);
        EXPECT_EQ(values[1], u"kept") << Describe(values);
        EXPECT_EQ(values[2], u"-1903") << Describe(values);
        EXPECT_EQ(values[3], cases[index].location) << Describe(values);
        EXPECT_NE(values[4].Find(u"(12002)"), -1) << Describe(values);
    }
    EXPECT_EQ(peer.Connections(), static_cast<int>(cases.size())) << "each reached the server and waited there";
    // Far below the 60 s that any one of them would have waited without the setting.
    EXPECT_LT(took, std::chrono::seconds(45));
}

// The time-out of 279 and 270 is 4 bytes unsigned and, once set, the library's for the whole
// process, plain FTP included. Against a server that answers after 2 s: -1 (about 49.7
// days), -999 and -1000 wait for the answer (-1 to -999 were rounded in 32 bits to 1 s and
// failed with 12002), and a later request with time-out 0 takes the process's value rather
// than being cut to 1 s; so does a plain FTP session made afterwards, whose listing from a
// server that takes 2 s over it fails under a 1 s time-out and succeeds under the others
// (the session had taken only its own setting, 60 s).
TEST_F(WebCommandsOnPageTest, TimeOutsAreUnsignedAndSharedWithPlainFtp)
{
    if (!ftp_test::HaveFtpPeer())
        GTEST_SKIP() << "python3-pyftpdlib and python3-openssl are not installed";
    WebServer server;
    ASSERT_TRUE(server.Start(R"({"/slow": {"delay": 2}, "/svc": {"delay": 2, "body": "<a/>"}})"));
    const CString port = IntToString(server.Port());
    ftp_test::FtpServer ftp(project.DeviceRoot(), *certificates);
    WriteBytes(ftp.Root() / "a.txt", "a");
    ASSERT_TRUE(ftp.Start("plain", {"--slow-listing", "2"}));
    const CString scrambled = ScrambleText(Literal(u"pw"), StoredPasswordKey());
    const Row connect{109, Fields((Literal(u"127.0.0.1") + u"¤" + IntToString(ftp.Port()) + u"¤" + Literal(u"dev") +
                                   u"¤").GetString()) +
                               scrambled + Fields(u"¤2¤0")};
    const Row listing{210, Fields(u"\"\"¤0¤VAR(5)¤VAR(6)¤\",\"")};
    const Row listed = Report({u"VAR(5)", u"ERRORCODE", u"ERRORMSG"});
    struct Case {
        const char16_t* timeout;
        bool answered;  // within the time-out: the requests, the one with 0 after them, the listing
    };
    // In this order: each leaves its value in force for the process.
    const Case cases[] = {{u"1000", false}, {u"-1", true},  {u"-999", true}, {u"1000", false},
                          {u"-1000", true}, {u"0", true},   {u"2147483647", true}};
    std::vector<std::vector<Row>> pages;
    for (const Case& item : cases) {
        pages.push_back({{33, Fields(u"VAR(5)¤1¤\"\"")},
                         Http({{1, Address(server)}, {2, Literal(u"/slow")}, {3, port}, {17, item.timeout}}),
                         ResultReport(),
                         Http({{1, Address(server)}, {2, Literal(u"/slow")}, {3, port}, {17, u"0"}}),
                         ResultReport(),
                         Soap(u"1", Literal(u"http://127.0.0.1/svc"), server.Port(), CString(), u"0",
                              {{23, item.timeout}}),
                         Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}),
                         connect, listing, listed});
    }
    const std::vector<Reports> results = RunAll(pages);
    state.ftpSession.reset();
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& item = cases[index];
        SCOPED_TRACE("time-out " + CString(item.timeout).ToUtf8());
        ASSERT_EQ(results[index].size(), 4u);
        const std::vector<CString>& own = results[index][0];
        const std::vector<CString>& zero = results[index][1];
        const std::vector<CString>& soap = results[index][2];
        const std::vector<CString>& ftpList = results[index][3];
        if (item.answered) {
            EXPECT_EQ(own[4], u"0") << Describe(own);
            EXPECT_EQ(own[0], u"hello");
            EXPECT_EQ(zero[4], u"0") << Describe(zero);
            EXPECT_EQ(zero[0], u"hello");
            EXPECT_EQ(soap[0], u"0") << Describe(soap);
            EXPECT_EQ(ftpList[0], u"a.txt") << Describe(ftpList);
            EXPECT_EQ(ftpList[1], u"0");
        } else {
            EXPECT_EQ(own[4], u"-1903") << Describe(own);
            EXPECT_NE(own[6].Find(u"(12002)"), -1) << Describe(own);
            EXPECT_EQ(zero[4], u"-1903") << "the process's 1 s holds: " << Describe(zero);
            EXPECT_NE(ftpList[1], u"0") << "the FTP session takes the process's 1 s: " << Describe(ftpList);
            EXPECT_EQ(ftpList[0], u"");
        }
    }
}

// A request of a thread whose owner asks it to stop (a set whose page ends) ends as
// cancelled (12017) soon after, whatever its own time-out, while its server still waits.
TEST_F(WebCommandsOnPageTest, ARequestOfAThreadAskedToStopEndsCancelled)
{
    SilentPeer peer;
    ASSERT_TRUE(peer.Start());
    internet::HttpRequest request;
    request.host = u"127.0.0.1";
    request.port = static_cast<uint16_t>(peer.Port());
    request.objectPath = u"/s";
    request.timeout = 120000;
    std::atomic<bool> sent{true};
    std::atomic<uint32_t> error{0};
    platform::Thread worker;
    ASSERT_TRUE(worker.Start([&](std::stop_token) {
        sent = request.Send(CString(), {});
        error = platform::GetLastError();
    }));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(testing_support::TimeBound(30));
    while (peer.Connections() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(peer.Connections(), 1) << "the request never reached the server";
    worker.RequestStop();
    // Far below the request's own time-out.
    EXPECT_EQ(worker.WaitForEnd(static_cast<uint32_t>(testing_support::TimeBound(30000))), platform::kWaitObject0);
    worker.Join();
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(error.load(), internet::kInternetOperationCancelled);
}

// Requests resolve names on the library's resolver thread, never on the thread that waits
// for them: the libcurl the program binds resolves asynchronously (a build whose libcurl
// resolves in the calling thread would hold the page for as long as a name server takes).
TEST(InternetLibraryTest, TheBoundLibraryResolvesNamesAside)
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        GTEST_SKIP() << "libcurl is not installed";
    const auto versionInfo = reinterpret_cast<decltype(&curl_version_info)>(dlsym(library, "curl_version_info"));
    ASSERT_NE(versionInfo, nullptr);
    const curl_version_info_data* info = versionInfo(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->features & CURL_VERSION_ASYNCHDNS, 0) << "libcurl " << info->version;
    dlclose(library);
}

// Memory that runs out while an HTTP request or a SOAP call is made is the run's memory
// error (-9995), as for every other command. Before, both caught it as a general
// exception (-1 "General exception:std::bad_alloc").
TEST_F(WebCommandsOnPageTest, MemoryThatRunsOutIsTheMemoryError)
{
    static constexpr size_t kUnits = 8 * 1024 * 1024;
    const CString port = IntToString(testing_support::FreeLoopbackPort());
    const auto arm = [this](const CString& name) {
        return Check(name, [](CMyFormDlg& page) {
            AssignToReference(page, u"VAR(5)", CString(std::u16string(kUnits, u'x')), false, true, nullptr);
            // Every copy of the variable's text now fails; nothing else of the run asks
            // for as much.
            testing_support::FailAllocationsFrom(kUnits * sizeof(char16_t) - 1024);
        });
    };
    const Row disarm = Check(u"disarm", [](CMyFormDlg&) { testing_support::FailAllocationsFrom(0); });
    const std::vector<Reports> results = RunAll({
        {arm(u"arm http"), Http({{1, Literal(u"http://127.0.0.1")}, {3, port}, {9, u"VAR(5)"}}), disarm,
         Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})},
        {arm(u"arm soap"), Soap(u"1", Literal(u"http://127.0.0.1/svc"), 1, CString(), u"0", {{10, u"VAR(5)"}}),
         disarm, Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})},
    });
    testing_support::FailAllocationsFrom(0);
    for (const Reports& reports : results) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], (std::vector<CString>{u"-9995", u"1.9995", u"Can not allocate memory"}))
            << Describe(reports[0]);
    }
}

// An element's content past the cap (3,500,000 empty children written as 6 characters
// each, 21,000,000 in all) is refused with the cap's error before it is built, also where
// memory would not hold it: allocations of 50 MB and more fail, which reading the
// document never asks for and building that content whole does. Before, the content was
// built whole first, so such a device recorded -9995 instead of -9996.
TEST_F(WebCommandsOnPageTest, AnElementPastTheCapIsRefusedBeforeItIsBuilt)
{
    mail_test::WriteDeviceSettings(mail_test::TrustTestCa() + "[Limits]\nMaxImportValues=4000000\n");
    const Row hold = Check(u"hold", [this](CMyFormDlg&) {
        std::u16string xml = u"<r><x>";
        for (int i = 0; i < 3500000; ++i)
            xml += u"<b/>";
        xml += u"</x></r>";
        ASSERT_TRUE(state.globals.MainTable().Set(9, CString(std::move(xml)), true, kVariableText));
        testing_support::FailAllocationsFrom(50u * 1024 * 1024);
    });
    const Row disarm = Check(u"disarm", [](CMyFormDlg&) { testing_support::FailAllocationsFrom(0); });
    const std::vector<Reports> results =
        RunAll({{{33, Fields(u"VAR(1)¤1¤\"old\"")}, hold, {271, Fields(u"VAR(9)¤\"x\"¤1¤0¤0¤VAR(1)¤2")}, disarm,
                 Report({u"LENGTH(VAR(1))", u"ERRORCODE", u"IERRORCODE"})}});
    testing_support::FailAllocationsFrom(0);
    EXPECT_EQ(results[0][0], (std::vector<CString>{u"3", u"-9996", u"1.9996"})) << Describe(results[0][0]);
}

}  // namespace
}  // namespace on_page_test
