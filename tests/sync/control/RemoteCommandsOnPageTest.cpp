// The direct profile commands (183, 243, 244, 401 and the server date and time, 126)
// against the first-version test server, the service request commands (404 to 407)
// against the second-version test server, both on loopback ports with a TCP profile; a
// serial profile over a socat pty pair; the location chains of the dialog-hosted
// commands as one table. Requests are checked as the servers logged them.
#include "SyncTestSupport.h"

#include "runtime/TextLimits.h"
#include "support/RemoteSqlPeer.h"
#include "support/SocatPair.h"
#include "support/TempDir.h"

#include <memory>
#include <mutex>

namespace sync_control_test {
namespace {

using testing_support::RecoverFieldPassword;
using testing_support::RequestFields;

std::vector<CString> Record(const char16_t* code, const CString& message, const char16_t* location)
{
    return {code, message, location};
}
const std::vector<CString> kCleared = {u"0", u"", u""};

std::vector<CString> With(std::vector<CString> reads, const std::vector<CString>& record)
{
    reads.insert(reads.end(), record.begin(), record.end());
    return reads;
}

class RemoteApplicationCommandsTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        peer.SetPassword(kMakerPassword);
        ASSERT_TRUE(peer.Start());
        const CString port(std::to_string(peer.Port()));
        AddProfile(u"1", u"3", port);
        AddProfile(u"5", u"5", port);
        AddProfile(u"7", u"7", port);
    }
    testing_support::TempDir serverFolder;
    testing_support::RemoteSqlPeer peer{serverFolder.Path() / "server.db"};
};

TEST_F(RemoteApplicationCommandsTest, RunApplicationSendsFlagNumberAndCommandLine)
{
    peer.SetRequestAnswer("20", "21", "142");
    const auto results = RunPages(
        {
            {{183, Fields(u"SYN(1)¤\"calc.exe\"¤\"/x\"¤1¤5¤VAR(1)¤")}},
        },
        {u"VAR(1)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], With({u"42"}, kCleared));
    EXPECT_EQ(peer.LastPayload("20"), "10000000005calc.exe /x");
}

// An application's output and a list of running applications longer than the cap on
// texts are refused where they would be stored: the target keeps what it held and the
// action records the cap's error. Before, both were stored (20,000,000 characters).
TEST_F(RemoteApplicationCommandsTest, AnswersPastTheCapOnTextsStoreNothing)
{
    peer.SetRequestAnswer("20", "21", "1" + std::string(20000000, 'o'));
    peer.SetRequestAnswer("26", "27", "1" + std::string(20000000, 'a'));
    // Answers of 20 MB: a profile that gives the peer time to send them on a loaded machine
    // (the fixture's profile waits two seconds).
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    const Row old{33, Fields(u"VAR(1)¤1¤\"old\"")};
    const auto results = RunPages(
        {
            {old, {183, Fields(u"SYN(2)¤\"calc.exe\"¤¤1¤0¤VAR(1)¤")}},
            {old, {244, Fields(u"SYN(2)¤\"all\"¤VAR(1)¤")}},
        },
        {u"VAR(1)"});
    const std::vector<CString> capped =
        With({u"old"}, Record(u"-9996", u"Text too long! A text holds at most 16777216 characters.", u"1.9996"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], capped);
    EXPECT_EQ(results[1], capped);
}

// A refusal of 244 within the cap, which the command's message takes past it, is kept in
// ERRORMSG as its first characters; the target keeps what it held. Before, ERRORMSG held
// 16,777,255 characters, past the cap every other text keeps to.
TEST_F(RemoteApplicationCommandsTest, ARefusalTheMessageTakesPastTheCapIsKeptShort)
{
    peer.SetRequestAnswer("26", "27", "0" + std::string(size_t{kMaxTextLength} - 1, 'e'));
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    const auto results = RunPages({{{33, Fields(u"VAR(1)¤1¤\"old\"")}, {244, Fields(u"SYN(2)¤\"all\"¤VAR(1)¤")}}},
                                  {u"VAR(1)", u"LENGTH(ERRORMSG)"});
    const CString kept = u"-4:Error listing running applications!\r\n" + CString(std::u16string(984, u'e')) + u"...";
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], With({u"old", u"1027"}, Record(u"-206", kept, u"1.598")));
}

// A server that stalls after the byte that takes its answer past the cap on texts: each
// application command refuses the answer at that byte with the cap's error and leaves its
// target as it was. Before, the answer was read to its end first, so the stall ran into
// the link's time-out (-206, "-2:").
TEST_F(SyncPageTest, ApplicationAnswersAreRefusedAtTheByteThatPassesTheCap)
{
    struct Case {
        const char* request;
        const char* answerCode;
        const char* answerStart;
        int code;
        const char16_t* fields;
    };
    const Case cases[] = {
        {"20", "21", "1", 183, u"SYN(1)¤\"calc.exe\"¤¤1¤0¤VAR(1)¤"},
        {"24", "25", "0", 243, u"SYN(1)¤\"calc.exe\"¤0¤"},
        {"26", "27", "1", 244, u"SYN(1)¤\"all\"¤VAR(1)¤"},
        {"28", "29", "ERR\x08", 401, u"SYN(1)¤\"a\"¤\"b\"¤\"c\"¤\"d\"¤"},
    };
    testing_support::SyncPeer peer;
    peer.SetPassword(kMakerPassword);
    std::mutex lock;
    std::vector<std::string> requests;
    for (const Case& c : cases) {
        peer.SetHandler(c.request, [&lock, &requests, c](testing_support::SyncPeerSession& session,
                                                         const std::string&) {
            {
                const std::lock_guard guard(lock);
                requests.push_back(c.request);
            }
            const std::string answer = c.answerStart + std::string(20000000, 'o');
            // The frame's start, code and length (14 bytes) and the payload up to the
            // byte that takes its text one past the cap; the rest never comes.
            return session.SendFirstBytes(c.answerCode, answer, 14 + size_t{kMaxTextLength} + 1);
        });
    }
    ASSERT_TRUE(peer.StartTcp());
    // A time-out far longer than the answer takes to come, also on a loaded machine.
    AddProfile(u"1", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    std::vector<std::vector<Row>> pages;
    for (const Case& c : cases)
        pages.push_back({{33, Fields(u"VAR(1)¤1¤\"old\"")}, {c.code, Fields(c.fields)}});
    const auto results = RunPages(pages, {u"VAR(1)"});
    const std::vector<CString> capped =
        With({u"old"}, Record(u"-9996", u"Text too long! A text holds at most 16777216 characters.", u"1.9996"));
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(results[i], capped) << cases[i].code;
    const std::lock_guard guard(lock);
    EXPECT_EQ(requests, (std::vector<std::string>{"20", "24", "26", "28"}));
}

TEST_F(RemoteApplicationCommandsTest, ApplicationCommandsAndTheirRefusals)
{
    peer.SetRequestAnswer("20", "21", "0No such program");
    peer.SetRequestAnswer("24", "25", "1");
    peer.SetRequestAnswer("26", "27", "1app1*app2");
    peer.SetRequestAnswer("28", "29", "ERR\x08" "Denied");
    const auto results = RunPages(
        {
            {{183, Fields(u"SYN(1)¤\"calc.exe\"¤¤0¤0¤VAR(1)¤")}},
            {{243, Fields(u"SYN(1)¤\"calc.exe\"¤99¤")}},
            {{244, Fields(u"SYN(1)¤\"all\"¤VAR(2)¤")}},
            {{401, Fields(u"SYN(1)¤\"a\"¤\"b\"¤\"c\"¤\"d\"¤")}},
            {{183, Fields(u"SYN(5)¤\"calc.exe\"¤¤0¤0¤VAR(1)¤")}},
            {{244, Fields(u"SYN(8)¤\"all\"¤VAR(2)¤")}},
            {{243, Fields(u"SYN(1 Or 1=1)¤\"x\"¤0¤")}},
        },
        {u"VAR(2)"});
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[0], With({u""}, Record(u"-206", u"-4:Error executing application!\r\nNo such program", u"1.592")));
    EXPECT_EQ(results[1], With({u""}, kCleared));
    EXPECT_EQ(results[2], With({u"app1*app2"}, kCleared));
    EXPECT_EQ(results[3],
              With({u"app1*app2"}, Record(u"-206", u"-4:Error executing shell command!\r\nDenied", u"1.1445")));
    EXPECT_EQ(results[4], With({u"app1*app2"}, Record(u"-206", u"1:Error executing application!\r\n", u"1.592")));
    EXPECT_EQ(results[5], With({u"app1*app2"}, Record(u"-404", u"Synchronization configuration not found on the data base!",
                                                      u"1.597")));
    EXPECT_EQ(results[6], With({u"app1*app2"}, Record(u"-403", u"Error reading synchronization configuration!", u"1.593")));
    EXPECT_EQ(peer.LastPayload("20"), "00000000000calc.exe ") << "the name and one space";
    EXPECT_EQ(peer.LastPayload("24"), "calc.exe");
    EXPECT_EQ(peer.LastPayload("26"), "all");
    EXPECT_EQ(peer.LastPayload("28"), "a\x08" "b\x08" "c\x08" "d");
    for (const auto& values : results)
        for (const CString& value : values)
            EXPECT_LT(value.Find(kMakerPassword), 0);
}

TEST_F(RemoteApplicationCommandsTest, ServerDateTimeIsSplitAfterEightCharacters)
{
    peer.SetDateTime("20261214223015");
    const auto results = RunPages(
        {
            {{126, Fields(u"SYN(1)¤VAR(1)¤VAR(2)¤")}},
            {{126, Fields(u"SYN(7)¤VAR(1)¤VAR(2)¤")}},
            {{126, Fields(u"SYN(3)¤VAR(1)¤VAR(2)¤")}},
            {{126, Fields(u"SYN()¤VAR(1)¤VAR(2)¤")}},
            // The profile table of a project that is not attached: the query's own reason.
            {{126, Fields(u"SYN(1)¤VAR(1)¤VAR(2)¤PRJ(Elsewhere)¤")}},
        },
        {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0], With({u"20261214", u"223015"}, kCleared));
    EXPECT_EQ(results[1], With({u"20261214", u"223015"}, Record(u"-206", u"Invalid parameter!", u"1.445")));
    EXPECT_EQ(results[2], With({u"20261214", u"223015"},
                               Record(u"-404", u"Synchronization configuration not found on the data base!", u"1.444")));
    EXPECT_EQ(results[3], With({u"20261214", u"223015"},
                               Record(u"-403", u"Error reading synchronization configuration!\r\n", u"1.443")));
    ASSERT_EQ(results[4].size(), 5u);
    EXPECT_EQ(results[4][2], u"-403");
    EXPECT_EQ(results[4][3].Find(u"Error reading synchronization configuration!\r\n"), 0);
    EXPECT_NE(results[4][3].Find(u"Elsewhere"), -1) << results[4][3].ToUtf8();
    EXPECT_EQ(results[4][4], u"1.443");
}

// The server's date and time is a plain text cut after eight characters, never parsed as
// JSON or XML: an answer that would be far past the bound on parsed values ([Limits]
// MaxImportValues, 4 here) is split as any other, its time part whole.
TEST_F(RemoteApplicationCommandsTest, ServerDateTimeIsNotBoundByParsedValues)
{
    WriteBytes(Host("Windows/qclient.ini"), std::string("[Keys]\r\nSyncRequestFieldKey=") + kTestFieldKey +
                                                "\r\n[Limits]\r\nMaxImportValues=4\r\n");
    std::string rest;
    for (int i = 0; i < 20; ++i)
        rest += "<a b='1'/>[{},{}]";
    peer.SetDateTime("20261214" + rest);
    const auto results = RunPages({{{126, Fields(u"SYN(1)¤VAR(1)¤VAR(2)¤")}}}, {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], With({u"20261214", CString::FromUtf8(rest)}, kCleared));
}

// ---- Service requests -----------------------------------------------------------------------

class ServiceRequestCommandsTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        peer.SetPassword(kMakerPassword);
        peer.SetHandler("60", [this](testing_support::SyncPeerSession& session, const std::string& payload) {
            const std::lock_guard guard(lock);
            requests.push_back(payload);
            const std::string answer = answers.empty() ? std::string("OK") : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return session.Send("61", answer);
        });
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())));
    }
    // The service password field as the designer stores it: scrambled.
    static CString Password() { return ScrambleText(u"\"svc-pass\"", StoredPasswordKey()); }
    CString ServiceRow(const char16_t* text) const
    {
        CString row = Fields(text);
        row.Replace(CString(u"PWD"), Password());
        return row;
    }
    std::mutex lock;
    std::vector<std::string> requests;
    std::vector<std::string> answers;
    testing_support::SyncPeer peer;
};

TEST_F(ServiceRequestCommandsTest, RequestsAsTheServerLoggedThemAndTheirAnswers)
{
    answers = {"OK\x08" "a\x02" "b\x02" "c",
               "OK\x08" "1\x03" "x\x02" "14\x03" "yes\x02" "\x02" "2\x03" "y",
               "OK",
               "NOTOK\x08" "Closed",
               "NOTOK\x08" "Not allowed"};
    const auto results = RunPages(
        {
            {{404, ServiceRow(u"SYN(1)¤PWD¤VAR(1)¤VAR(2)¤\"<44>\"¤")}},
            {{405, ServiceRow(u"SYN(1)¤PWD¤\"E1\"¤VAR(3)¤VAR(4)¤¤¤¤VAR(5)¤")}},
            {{406, ServiceRow(u"SYN(1)¤PWD¤\"E1\"¤\"A\"¤¤¤¤¤0¤")}},
            {{407, ServiceRow(u"SYN(1)¤PWD¤\"E1\"¤12.5¤¤VAR(6)¤")}},
            {{404, ServiceRow(u"SYN(1)¤PWD¤VAR(1)¤VAR(2)¤¤")}},
        },
        {u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)"});
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0], With({u"a,b,c", u"3", u"", u"", u"", u""}, kCleared));
    EXPECT_EQ(results[1], With({u"a,b,c", u"3", u"x", u"", u"1", u""}, kCleared)) << "up to the first empty item";
    EXPECT_EQ(results[2], With({u"a,b,c", u"3", u"x", u"", u"1", u""}, kCleared));
    EXPECT_EQ(results[3], With({u"a,b,c", u"3", u"x", u"", u"1", u"0"}, kCleared)) << "a refused value is no failure";
    EXPECT_EQ(results[4], With({u"a,b,c", u"3", u"x", u"", u"1", u"0"},
                               Record(u"-19", u"(-1) Not allowed", u"1.1447;3.83")));
    for (const auto& values : results)
        for (const CString& value : values) {
            EXPECT_LT(value.Find(u"svc-pass"), 0);
            EXPECT_LT(value.Find(kMakerPassword), 0);
        }

    const std::lock_guard guard(lock);
    ASSERT_EQ(requests.size(), 5u);
    CString key(kTestFieldKey);
    std::vector<std::vector<CString>> fields;
    for (const std::string& request : requests)
        fields.push_back(RequestFields(request, true));
    for (const auto& request : fields) {
        ASSERT_GE(request.size(), 2u);
        EXPECT_EQ(RecoverFieldPassword(request[1], key), CString(u"svc-pass"));
        EXPECT_LT(request[1].Find(u"svc-pass"), 0) << "never in plain text";
    }
    EXPECT_EQ(fields[0][0], CString(u"2"));
    EXPECT_EQ(fields[1], (std::vector<CString>{u"3", fields[1][1], u"E1"}));
    EXPECT_EQ(fields[2], (std::vector<CString>{u"4", fields[2][1], u"E1", u"1\x03" u"A\x02" u"14\x03" u"0"}));
    ASSERT_EQ(fields[3].size(), 6u);
    EXPECT_EQ(fields[3][0], CString(u"5"));
    EXPECT_EQ(fields[3][4], CString(u"T"));
    EXPECT_EQ(fields[3][5], CString(u"12.5"));
}

TEST_F(ServiceRequestCommandsTest, ARefusalKeepsTheProfilesPasswordsOutOfTheError)
{
    answers = {"NOTOK\x08" "Denied for m4ker-Secret and d1al-Secret"};
    const auto results = RunPages({{{404, ServiceRow(u"SYN(1)¤PWD¤VAR(1)¤VAR(2)¤¤")}}}, {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], With({u"", u""}, Record(u"-19", u"(-1) Denied for *** and ***", u"1.1447;3.83")));
}

// A server's answer that would make a text past the cap on texts is refused with the cap's
// error and stores nothing, none of the command's results: a list too long as it comes,
// one that the separator makes too long, and a record field too long. Before, the whole
// answer was stored (50,000,000 characters).
TEST_F(ServiceRequestCommandsTest, AnswersPastTheCapOnTextsStoreNothing)
{
    std::string entries;
    for (int i = 0; i < 6000000; ++i)
        entries += i == 0 ? "a" : "\x02" "a";
    answers = {"OK\x08" + std::string(16777217, 'a'),
               "OK\x08" + entries,
               "OK\x08" + entries,
               "OK\x08" "1\x03" "x\x02" "2\x03" + std::string(16777217, 'y')};
    // Answers of 16 MiB and more: a profile that gives the peer time to make and send them on
    // a loaded machine (the fixture's profile waits two seconds), and a peer that waits as
    // long for the device's end of communication, which comes only once the device has
    // refused or stored them (at a sanitizer's speed long after the peer's usual 15 s).
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    peer.SetSilenceLimit(testing_support::LongLinkSeconds() * 1000);
    const std::vector<CString> capped =
        Record(u"-9996", u"Text too long! A text holds at most 16777216 characters.", u"1.9996");
    const auto results = RunPages(
        {
            {{404, ServiceRow(u"SYN(2)¤PWD¤VAR(1)¤VAR(2)¤¤")}},
            {{404, ServiceRow(u"SYN(2)¤PWD¤VAR(1)¤VAR(2)¤\"; \"¤")}},
            {{404, ServiceRow(u"SYN(2)¤PWD¤VAR(3)¤VAR(4)¤\";\"¤")}},
            {{405, ServiceRow(u"SYN(2)¤PWD¤\"E1\"¤VAR(1)¤VAR(2)¤")}},
        },
        {u"VAR(1)", u"VAR(2)", u"VAR(4)"});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], With({u"", u"", u""}, capped));
    EXPECT_EQ(results[1], With({u"", u"", u""}, capped)) << "six million entries joined with two characters";
    EXPECT_EQ(results[2], With({u"", u"", u"6000000"}, kCleared)) << "joined with one they fit";
    EXPECT_EQ(results[3], With({u"", u"", u"6000000"}, capped)) << "not even field 1 is stored";
}

// A server that stalls after the byte that takes its list past the cap: the answer is
// refused at that byte with the cap's error, not waited for to the link's time-out (-19,
// as before, when the whole answer was read before its length was looked at).
TEST_F(ServiceRequestCommandsTest, AnAnswerIsRefusedAtTheByteThatPassesTheCap)
{
    // Made before the request comes, and kept by the handler for as long as it runs.
    const auto answer = std::make_shared<const std::string>("OK\x08" + std::string(20000000, 'a'));
    peer.SetHandler("60", [answer](testing_support::SyncPeerSession& session, const std::string&) {
        // The frame's start, code and length (14 bytes), "OK", the separator and one byte
        // past the cap; the rest never comes.
        return session.SendFirstBytes("61", *answer, 14 + 3 + 16777217);
    });
    // A time-out far longer than the answer takes to come, also on a loaded machine: only
    // the refusal at the byte past the cap ends this receive in time.
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNTMO", LongLinkTimeout()}});
    const auto results = RunPages({{{33, Fields(u"VAR(1)¤1¤\"old\"")},
                                    {404, ServiceRow(u"SYN(2)¤PWD¤VAR(1)¤VAR(2)¤¤")}}},
                                  {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], With({u"old", u""}, Record(u"-9996", u"Text too long! A text holds at most 16777216 characters.",
                                                    u"1.9996")));
}

// While the session is enciphered an answer is judged by its plain bytes as its cipher
// blocks come, as a plain answer is by its bytes: one that passes the cap is refused at the
// block that takes it one past, stores nothing and reports the cap's error, never deciphered
// whole; the server sends no more than that block and stalls (a receive that wanted one
// more byte would run into the link's time-out instead). An answer exactly at the cap is
// stored whole. Before, an enciphered answer was received and deciphered whole before its
// texts were looked at.
TEST_F(ServiceRequestCommandsTest, EncipheredAnswersAreRefusedAtTheBlockThatPassesTheCap)
{
    const std::string pastCap = "OK\x08" + std::string(size_t{kMaxTextLength} + 4096, 'a');
    const std::string atCap = "OK\x08" + std::string(size_t{kMaxTextLength}, 'b');
    // The frame's start, code and long length (13 bytes), the cipher's header (25) and the
    // blocks up to the one that holds the plain byte one past the cap.
    const size_t plainPastCap = 3 + size_t{kMaxTextLength} + 1;
    const size_t stallAfter = 13 + 25 + (plainPastCap + 15) / 16 * 16;
    std::vector<size_t> sent;  // per answer: the bytes the server sent before it stalled, or its whole size
    peer.SetHandler("60", [&](testing_support::SyncPeerSession& session, const std::string&) {
        const std::lock_guard guard(lock);
        if (sent.empty()) {
            sent.push_back(stallAfter);
            return session.SendFirstBytes("61", pastCap, stallAfter);
        }
        sent.push_back(atCap.size());
        return session.Send("61", atCap);
    });
    // An enciphered profile whose time-out is far longer than the answers take to come, and a
    // peer that waits as long for the device's next frame while it deciphers them.
    AddProfile(u"3", u"3", CString(std::to_string(peer.Port())), {{u"SYNENC", u"1"}, {u"SYNTMO", LongLinkTimeout()}});
    peer.SetSilenceLimit(testing_support::LongLinkSeconds() * 1000);
    const auto results = RunPages({{{33, Fields(u"VAR(1)¤1¤\"old\"")},
                                    {404, ServiceRow(u"SYN(3)¤PWD¤VAR(1)¤VAR(2)¤¤")}},
                                   {{404, ServiceRow(u"SYN(3)¤PWD¤VAR(3)¤VAR(4)¤¤")}}},
                                  {u"VAR(1)", u"VAR(2)", u"VAR(4)"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], With({u"old", u"", u""}, Record(u"-9996", u"Text too long! A text holds at most 16777216 characters.",
                                                         u"1.9996")));
    EXPECT_EQ(results[1], With({u"old", u"", u"1"}, kCleared));
    const std::lock_guard guard(lock);
    EXPECT_EQ(sent, (std::vector<size_t>{stallAfter, atCap.size()}));
    EXPECT_EQ(peer.EncipheredIdentifications(), 2) << "both sessions were enciphered";
}

// ---- Location chains and link kinds ---------------------------------------------------------

TEST_F(ServiceRequestCommandsTest, LocationChains)
{
    AddProfile(u"5", u"5", u"1");
    struct Case {
        const char* name;
        const char16_t* row;
        int code;
        std::vector<CString> record;
    };
    const std::vector<Case> cases = {
        {"a fetch of a profile that does not exist", u"SYN(4)¤\"\\Data\\Stock.txt\"¤\"\\Temp\\\"¤3¤0¤1¤", 221,
         Record(u"-404", u"Error reading synchronization configuration!", u"1.795;3.58;3.4")},
        {"a record write without SYN(n)", u"SYN(1¤PWD¤\"E1\"¤¤", 406,
         Record(u"-403", u"Error reading synchronization configuration!", u"1.1449;3.87;3.3")},
        {"a ping over link kind 5", u"SYN(5)¤VAR(1)¤1¤", 304, Record(u"-19", u"(1) ", u"1.1097;3.73")},
        {"a list over link kind 5", u"SYN(5)¤PWD¤VAR(1)¤VAR(2)¤¤", 404, Record(u"-19", u"(1) ", u"1.1447;3.83")},
    };
    std::vector<std::vector<Row>> pages;
    for (const Case& c : cases)
        pages.push_back({{c.code, ServiceRow(c.row)}});
    const auto results = RunPages(pages);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(results[i], cases[i].record) << cases[i].name;
}

TEST_F(ServiceRequestCommandsTest, AFailedDialReportsTheEntryAndNoPassword)
{
    AddProfile(u"2", u"3", CString(std::to_string(peer.Port())), {{u"SYNNOM", u"GPRS"}});
    platform::dialup::AddPhoneBookEntry(u"GPRS");
    platform::dialup::ScriptNextDial(platform::dialup::DialOutcome::Fail);
    const auto results = RunPages({{{304, ServiceRow(u"SYN(2)¤VAR(1)¤1¤")}}, {{304, ServiceRow(u"SYN(2)¤VAR(1)¤1¤")}}},
                                  {u"VAR(1)"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], With({u""}, Record(u"-18", u"Error activating connection: GPRS", u"1.1097;3.72")));
    EXPECT_EQ(results[1], With({u"1"}, kCleared)) << "the second dial connects";
    EXPECT_FALSE(platform::dialup::IsConnected(u"GPRS")) << "hung up after the command";
    for (const auto& values : results)
        for (const CString& value : values)
            EXPECT_LT(value.Find(kDialPassword), 0);
}

// ---- A serial profile -----------------------------------------------------------------------

TEST_F(SyncPageTest, ASerialProfileReachesThePort)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "socat is not installed";
    WriteBytes(Host("Windows/qclient.ini"), std::string("[Keys]\r\nSyncRequestFieldKey=") + kTestFieldKey +
                                                "\r\n[SerialPorts]\r\nCOM1:=" + pair.First() + "\r\n");
    testing_support::SyncPeer peer;
    peer.SetPassword(kMakerPassword);
    ASSERT_TRUE(peer.StartTty(pair.Second(), false));
    AddProfile(u"3", u"1", u"1", {{u"SYNBDR", u"9"}});
    const auto results = RunPages({{{304, Fields(u"SYN(3)¤VAR(1)¤1¤")}}}, {u"VAR(1)"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], With({u"1"}, kCleared));
    EXPECT_TRUE(peer.WaitForSessions(1, 5000));
}

}  // namespace
}  // namespace sync_control_test
