// The sync client's HTTP request and relayed raw request against the scripted server:
// the eleven fields with the password the server recovers with the request-field key,
// the answer in data frames (a UTF-8 character split between two frames comes back
// whole), the status and headers of "17", refusals with and without a code, the size
// checks, and the relayed bytes with the bound on the announced size and data beyond
// the announced end.
#include "SyncClientSession.h"

#include "sync/link/SyncClientWeb.h"

#include "foundation/Conversions.h"
#include "runtime/TextLimits.h"
#include "support/PeerFrames.h"

#include <gtest/gtest.h>

using namespace synclink;
using namespace synclink_tests;
using testing_support::DataAnswer;
using testing_support::EndOfCommunication;
using testing_support::PeerStep;
using testing_support::ReceivedCodes;
using testing_support::ReceivedPayloads;
using testing_support::RequestFields;

namespace {

using Script = std::vector<PeerStep>;

// The start values differ from what a filled answer holds, so an output the client should set
// cannot pass by accident. A result of -100 appears in no expectation, while a status of -1 is
// what the tests expect whenever no "17" frame was accepted.
struct HttpAnswer {
    int result = -100;
    CString body;
    CString headers;
    int status = -1;
    CString statusText;
};

// Sends one fixed request, so the tests differ only in the password and in what the scripted
// server answers. The values passed here are the ones the eleven-field test compares, so changing
// one means changing the expected list there too.
HttpAnswer RunHttp(SyncClient& client, const CString& password = u"pw")
{
    HttpAnswer a;
    // The last four arguments are outputs. They are kept even when the result is an error, because
    // several cases check how much of the answer had been stored when the call gave up.
    a.result = client.HttpRequest(u"example.org", u"/api/items", 8443, u"clerk", password, u"POST",
                                  u"Content-Type: text/plain", u"body €", 1, 1, 15000, a.body, a.headers, a.status,
                                  a.statusText);
    return a;
}

bool Contains(const std::vector<std::string>& codes, const std::string& code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Runs a complete exchange: the peer waits for "51", answers with "52", three data frames and
// "17", and then expects the end of communication. The client's outputs are judged first, then the
// request as the peer received it.
TEST(SyncClientHttp, SendsTheElevenFieldsAndRebuildsTheAnswer)
{
    // "Grüße €" split inside the "ü" and inside the "€": each frame alone would lose them.
    const std::string text = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac and more";
    // The text has 20 bytes. The pieces are bytes 0 to 2, ending in C3, bytes 3 to 8, starting
    // with BC and ending in E2, and the rest, starting with 82 AC. Moving a cut to a character
    // boundary would leave the rebuilding untested.
    const std::vector<std::string> pieces = {text.substr(0, 3), text.substr(3, 6), text.substr(9)};
    SyncClientSession session;
    // The announced size counts UTF-8 bytes, here "OK20", not characters. The "17" payload holds
    // the status, the status text and the headers, separated by 0x08; the line break inside the
    // headers is no separator and must come back unchanged.
    ASSERT_TRUE(session.Start(Script{PeerStep::Expect("51")} +
                              DataAnswer("OK" + std::to_string(text.size()), pieces, "17",
                                         "404\x08Not Found\x08X-Trace: 7\r\nX-Other: 8") +
                              EndOfCommunication()));
    const HttpAnswer a = RunHttp(*session.client, u"ab");
    EXPECT_EQ(a.result, 0) << session.client->LastError().ToUtf8();
    EXPECT_EQ(a.body, CString::FromUtf8(text)) << "the split characters are rebuilt";
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.statusText, u"Not Found");
    EXPECT_EQ(a.headers, u"X-Trace: 7\r\nX-Other: 8");
    EXPECT_TRUE(session.PeerFinished());

    const auto requests = ReceivedPayloads(session.peer, "51");
    // ASSERT and not EXPECT, because the next line indexes the first request and would read past
    // the vector if none had arrived. The field count below is asserted for the same reason.
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = RequestFields(requests[0], true);
    ASSERT_EQ(fields.size(), 11u);
    // The password field is compared with itself, so this list checks the other ten fields and
    // their order. The password is judged by the lines that follow. Numbers travel as decimal
    // text, such as 8443 for the port.
    const std::vector<CString> expected = {u"example.org", u"/api/items", u"8443", u"clerk", fields[4], u"POST",
                                           u"Content-Type: text/plain", u"body €", u"1", u"1", u"15000"};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(fields[4].GetLength(), 10) << "two characters, five digits each";
    EXPECT_EQ(fields[4].ToUtf8().find_first_not_of("0123456789"), std::string::npos) << "digits only";
    // Recovering "ab" with the test key shows that the digits really carry the password. The
    // length and digit checks alone would also pass for ten arbitrary digits.
    EXPECT_EQ(testing_support::RecoverFieldPassword(fields[4], CString(kTestFieldKey)), u"ab");
}

TEST(SyncClientHttp, OverASerialCable)
{
    const std::string text = "Z\xc3\xbcrich \xe2\x82\xac";
    // The second argument asks for the serial pair instead of a stream connection; the first
    // leaves the request-field key configured, which the test without a key turns off.
    SyncClientSession session(true, true);
    // A machine that cannot provide the serial pair skips the test instead of failing it. This
    // must come before Start, which needs the pair.
    if (!session.pair->Ready())
        GTEST_SKIP() << session.pair->Error();
    // The 11 bytes are cut after byte 2, between C3 and BC of the "ü", so the rebuilding of split
    // characters is covered on the serial link too. No status text is given to DataAnswer, and the
    // client is expected to report 200.
    ASSERT_TRUE(session.Start(Script{PeerStep::Expect("51")} +
                              DataAnswer("OK" + std::to_string(text.size()), {text.substr(0, 2), text.substr(2)}) +
                              EndOfCommunication()));
    const HttpAnswer a = RunHttp(*session.client, u"serial");
    EXPECT_EQ(a.result, 0) << session.client->LastError().ToUtf8();
    EXPECT_EQ(a.body, CString::FromUtf8(text));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(session.PeerFinished());
    const auto fields = RequestFields(ReceivedPayloads(session.peer, "51").at(0), true);
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(testing_support::RecoverFieldPassword(fields[4], CString(kTestFieldKey)), u"serial");
}

// Each row is one server answer and the state it leaves. A refusal or a full answer is closed with
// "98"; the failures 22 and 23 stop without sending it.
TEST(SyncClientHttp, AnswersAndTheirResults)
{
    struct Case {
        const char* what;
        std::vector<PeerStep> answer;
        int result;
        // Null skips the check, as in the row with less data than announced. An empty string is a
        // real expectation: nothing may have been stored.
        const char16_t* body;
        int status;
        const char16_t* lastError;  // null: not checked
        bool ended;                 // "98" was sent
    };
    // In a refusal the text between "NOTOK" and 0x08 is the result, so "NOTOK-3" gives -3, and the
    // text after 0x08 is the error. Without 0x08 the whole remainder is the error and the result
    // is kRefusedWithoutCode. The status is 200 even for two rows with result 22: their "17" was
    // read before the byte count was compared with the announced total. Text received before a
    // failure stays in the body, as "abc" shows.
    const std::vector<Case> cases = {
        {"refusal with a code", Script{PeerStep::Answer("52", "NOTOK-3\x08Host unknown")} + EndOfCommunication(), -3,
         u"", -1, u"Host unknown", true},
        {"refusal without a code",
         Script{PeerStep::Answer("52", "NOTOKService down")} + EndOfCommunication(), kRefusedWithoutCode, u"", -1,
         u"Service down", true},
        {"nothing to read", DataAnswer("OK0", {}, "17", "") + EndOfCommunication(), 0, u"", 200, nullptr, true},
        {"first two characters unchecked", DataAnswer("XY5", {"hello"}) + EndOfCommunication(), 0, u"hello", 200,
         nullptr, true},
        {"less data than announced", DataAnswer("OK100", {std::string(90, 'a')}), 22, nullptr, 200,
         u"Error receiving answer!", false},
        {"data with a total of 0", DataAnswer("OK0", {"abc"}), 22, u"abc", 200, u"Error receiving answer!", false},
        {"another answer code", {PeerStep::Answer("53", "OK5")}, 23, u"", -1, u"Error! Invalid answer!", false},
        {"data not ended by 17", DataAnswer("OK3", {"abc"}, "18"), 23, u"abc", -1, u"Error! Invalid answer!", false},
        {"no answer", {PeerStep::Silence()}, 22, u"", -1, u"Error receiving answer!", false},
        {"no frame after 52", {PeerStep::Answer("52", "OK3"), PeerStep::Silence()}, 22, u"", -1,
         u"Error receiving answer!", false},
        {"cut inside the data", DataAnswer("OK6", {"abc"}, "") + Script{PeerStep::Cut()}, 22, u"abc",
         -1, u"Error receiving answer!", false},
    };
    for (const Case& c : cases) {
        // A new session for each row, so neither the last error nor the received codes of one row
        // can reach the next.
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Script{PeerStep::Expect("51")} + c.answer));
        const HttpAnswer a = RunHttp(*session.client);
        EXPECT_EQ(a.result, c.result) << c.what;
        if (c.body) {
            EXPECT_EQ(a.body, CString(c.body)) << c.what;
        }
        EXPECT_EQ(a.status, c.status) << c.what;
        if (c.lastError) {
            EXPECT_EQ(session.client->LastError(), CString(c.lastError)) << c.what;
        }
        // The peer is finished before its received codes are examined, so the check covers the
        // whole exchange.
        session.peer.Finish(5000);
        // Comparing with the flag catches both mistakes: a missing "98" after a regular end and a
        // "98" sent after a failure.
        EXPECT_EQ(Contains(ReceivedCodes(session.peer), "98"), c.ended) << c.what;
    }
}

// The answer is one text: the byte that takes the frames together past the cap ends the
// receive, although the server has more to send and then stalls (a bound per frame only
// waited for the rest of the frame and kept the text). Bytes that begin no character make
// a character each when decoded, so the text itself is judged as well.
TEST(SyncClientHttp, AnAnswerPastTheCapOnTextsIsRefusedAsItComes)
{
    // Ten bytes below the cap, so this frame alone is acceptable and only the sum over both frames
    // can trigger the refusal.
    const std::string nearlyFull(size_t{kMaxTextLength} - 10, 'a');
    const std::string announcedRest(1000, 'b');
    // The frame is built whole, with a head that announces 1000 bytes, and then cut. Its head
    // holds no "b", so the search below finds where the payload begins. With 11 payload bytes
    // kept, the total is the cap minus 10 plus 11, which is one past the cap.
    const std::string framed = testing_support::PeerEncodeFrame(false, "14", 0, announcedRest);
    // The second frame's head and eleven of its bytes: one past the cap, then nothing.
    const std::string cutAfterCap = framed.substr(0, framed.find(announcedRest) + 11);
    struct Case {
        const char* what;
        std::vector<PeerStep> answer;
    };
    const std::vector<Case> cases = {
        {"frames that pass the cap together",
         Script{PeerStep::Answer("52", "OK99999999"), PeerStep::Answer("14", nearlyFull), PeerStep::Raw(cutAfterCap),
                PeerStep::Silence()}},
        {"bytes that begin no character",
         Script{PeerStep::Answer("52", "OK99999999"),
                PeerStep::Answer("14", std::string(size_t{kMaxTextLength} + 1, '\x80')), PeerStep::Silence()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncClientSession session;
        // After the bytes the peer stays silent, so a client waiting for the rest of the frame
        // would run into the timeout and report a failed receive instead of kAnswerPastCap.
        ASSERT_TRUE(session.Start(Script{PeerStep::Expect("51")} + c.answer,
                                  [](SyncClientSettings& s) { s.timeout = 30; }));
        const HttpAnswer a = RunHttp(*session.client);
        EXPECT_EQ(a.result, kAnswerPastCap) << session.client->LastError().ToUtf8();
        // Unlike the broken answers above, which keep the text received so far, an answer past the
        // cap leaves the body empty.
        EXPECT_TRUE(a.body.IsEmpty());
        EXPECT_EQ(session.client->LastError(), CString(kTextTooLongMessage));
        session.peer.Finish(5000);
    }
}

// Two settings that must stop the call before anything is sent: a missing request-field key gives
// 21, and a link kind of 0 gives 1.
TEST(SyncClientHttp, NothingGoesWithoutTheKeyOrALinkKind)
{
    SyncClientSession session(false);
    // The peer only listens. Any frame the client sent would show up in its record, which both
    // halves of the test require to be empty.
    ASSERT_TRUE(session.Start({PeerStep::Silence()}));
    const HttpAnswer a = RunHttp(*session.client);
    EXPECT_EQ(a.result, 21);
    EXPECT_NE(session.client->LastError().Find(u"request-field key is not configured"), -1);
    session.peer.Finish(200);
    EXPECT_TRUE(session.peer.Received().empty()) << "not even the identification";

    // This session has its key, so the result of 1 comes from the link kind alone.
    SyncClientSession other;
    ASSERT_TRUE(other.Start({PeerStep::Silence()}, [](SyncClientSettings& s) { s.kind = 0; }));
    EXPECT_EQ(RunHttp(*other.client).result, 1);
    other.peer.Finish(200);
    EXPECT_TRUE(other.peer.Received().empty());
}

// ---- The relayed request ---------------------------------------------------------------------

struct RelayAnswer {
    int result = -100;
    // Holds one byte more than the length after a complete answer, because a zero byte follows the
    // data.
    std::vector<unsigned char> buffer;
    // Stays -1 until the client has read a total from an "OK" answer. A total it rejects makes it
    // 0, and an accepted one makes it the announced number, even if fewer bytes arrive.
    int length = -1;
};

// The bytes 01, 00 and FF at the end are not printable text, so a request treated as a string or
// converted between encodings would arrive changed. The zero is appended separately because a
// std::string made from a literal stops at the first zero.
const std::vector<unsigned char> kSoapRequest = [] {
    const std::string text = "POST /ws HTTP/1.0\r\nContent-Length: 5\r\n\r\n<a/>\x01";
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);  // bytes go as they are, a zero byte included
    bytes.push_back(0xFF);
    return bytes;
}();

// With connect at 1 the call opens the connection itself; with 0 the caller must have connected
// before.
RelayAnswer RunRelay(SyncClient& client, unsigned char connect = 1)
{
    RelayAnswer a;
    a.result = client.RelayRawRequest(u"https://tax.example/ws", kSoapRequest, u"\\certs\\device.pfx",
                                      u"pass phrase ü", a.buffer, a.length, connect);
    return a;
}

// Built from the iterators, so zero bytes inside the buffer are kept and count in comparisons.
std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(SyncClientRelay, SendsTheTargetAndTheBytesAndKeepsTheAnswerBytes)
{
    // The answer's UTF-8 stays as bytes, split character and all.
    const std::string answer = "<r>\xe2\x82\xac</r>";
    SyncClientSession session;
    // The request takes two frames, "53" with the target and "54" with the raw bytes, in this
    // order. The 10 answer bytes are cut after byte 4, inside the "€". The text in "17" has no
    // output in a relay call.
    ASSERT_TRUE(session.Start(Script{PeerStep::Expect("53"), PeerStep::Expect("54")} +
                              DataAnswer("OK" + std::to_string(answer.size()), {answer.substr(0, 4), answer.substr(4)},
                                         "17", "ignored") +
                              EndOfCommunication()));
    const RelayAnswer a = RunRelay(*session.client);
    EXPECT_EQ(a.result, 0) << session.client->LastError().ToUtf8();
    EXPECT_EQ(a.length, static_cast<int>(answer.size()));
    // Asserted on its own: for 10 answer bytes the length is 10 and the buffer has 11. Callers
    // must take the data size from the length, not from the buffer.
    ASSERT_EQ(a.buffer.size(), answer.size() + 1);
    EXPECT_EQ(Text(a.buffer), answer + std::string(1, '\0')) << "the data and one zero byte";
    EXPECT_TRUE(session.PeerFinished());

    // Three fields with no digits-only form for the passphrase, unlike the password field of the
    // HTTP request.
    const auto target = RequestFields(ReceivedPayloads(session.peer, "53").at(0), true);
    EXPECT_EQ(target, (std::vector<CString>{u"https://tax.example/ws", u"\\certs\\device.pfx", u"pass phrase ü"}))
        << "the passphrase travels as it is";
    EXPECT_EQ(ReceivedPayloads(session.peer, "54").at(0), Text(kSoapRequest));
}

TEST(SyncClientRelay, WithoutConnectingItWorksInTheCallersConnection)
{
    SyncClientSession session;
    ASSERT_TRUE(session.Start(Script{PeerStep::Expect("53"), PeerStep::Expect("54")} + DataAnswer("OK2", {"ok"}) +
                              EndOfCommunication()));
    // The caller connects first, which sends the one "01" the peer may see. If the relay connected
    // again, a second "01" would be counted below.
    ASSERT_EQ(session.client->Connect(), 0);
    const RelayAnswer a = RunRelay(*session.client, 0);
    EXPECT_EQ(a.result, 0);
    EXPECT_TRUE(session.PeerFinished());
    EXPECT_EQ(ReceivedPayloads(session.peer, "01").size(), 1u) << "no second identification";
}

TEST(SyncClientRelay, AnswersAndTheirResults)
{
    struct Case {
        const char* what;
        std::vector<PeerStep> answer;
        int result;
        int length;
        // Includes the closing zero byte and the zeros for bytes that never came: "OK4" followed
        // only by "ab" leaves "ab" and three zeros.
        std::string buffer;  // the whole buffer
        bool ended;
    };
    // The head of this frame announces 900 bytes against a total of 4, and only 10 of them are
    // sent. None may reach the buffer, which is why that row expects five zeros.
    const std::string pastTotal(900, 'd');
    const std::string framed = testing_support::PeerEncodeFrame(false, "14", 0, pastTotal);
    const std::string stalledPastTotal = framed.substr(0, framed.find(pastTotal) + 10);
    // Each stage has its own result: 23 without an answer, 24 for a wrong code, 25 when nothing
    // follows "52", 26 when a later frame is missing, 27 for a wrong closing code and 28 for any
    // size mismatch. With "abc" and "defg" against a total of 4, the first frame is kept and the
    // second, which would make 7, is dropped whole. A rejected total leaves an empty buffer,
    // without even the zero byte.
    const std::vector<Case> cases = {
        {"refusal", Script{PeerStep::Answer("52", "NOTOK17\x08" "Certificate expired")} + EndOfCommunication(), 17, -1, "",
         true},
        {"no answer", {PeerStep::Silence()}, 23, -1, "", false},
        {"another answer code", {PeerStep::Answer("51", "OK1")}, 24, -1, "", false},
        {"no frame after 52", {PeerStep::Answer("52", "OK4"), PeerStep::Silence()}, 25, 4, std::string(5, '\0'),
         false},
        {"a data frame missing", DataAnswer("OK4", {"ab"}, ""), 26, 4, std::string("ab\0\0\0", 5), false},
        {"data not ended by 17", DataAnswer("OK2", {"ab"}, "15"), 27, 2, std::string("ab\0", 3), false},
        {"less data than announced", DataAnswer("OK4", {"ab"}), 28, 4, std::string("ab\0\0\0", 5), false},
        {"more data than announced",
         DataAnswer("OK4", {"abc", "defg"}, "") + Script{PeerStep::Silence()}, 28, 4,
         std::string("abc\0\0", 5), false},
        // Refused at the byte past the total, not waited for to the frame's end.
        {"a frame past the total that stalls",
         {PeerStep::Answer("52", "OK4"), PeerStep::Raw(stalledPastTotal), PeerStep::Silence()}, 28, 4,
         std::string(5, '\0'), false},
        {"a negative total", {PeerStep::Answer("52", "OK-5"), PeerStep::Silence()}, 28, 0, "", false},
        {"a total beyond the bound", {PeerStep::Answer("52", "OK1001"), PeerStep::Silence()}, 28, 0, "", false},
        {"a total at the bound", DataAnswer("OK1000", {std::string(1000, 'z')}) + EndOfCommunication(), 0, 1000,
         std::string(1000, 'z') + std::string(1, '\0'), true},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        // Written before Start. The bound of 1000 makes the rows "OK1000" and "OK1001" meet its
        // two sides, so the bound itself is still accepted.
        session.folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") +
                                                            kTestFieldKey + "\r\n[SyncLink]\r\nMaxRelayAnswer=1000\r\n");
        ASSERT_TRUE(session.Start(Script{PeerStep::Expect("53"), PeerStep::Expect("54")} + c.answer));
        const RelayAnswer a = RunRelay(*session.client);
        EXPECT_EQ(a.result, c.result) << c.what;
        EXPECT_EQ(a.length, c.length) << c.what;
        EXPECT_EQ(Text(a.buffer), c.buffer) << c.what;
        session.peer.Finish(5000);
        EXPECT_EQ(Contains(ReceivedCodes(session.peer), "98"), c.ended) << c.what;
        // Only the refusal row yields 17, and only there is the server's own message expected as
        // the last error.
        if (c.result == 17) {
            EXPECT_EQ(session.client->LastError(), u"Certificate expired");
        }
        // Checked for every row, because each failure path builds its own error text and the
        // passphrase was an argument of the call.
        EXPECT_EQ(session.client->LastError().Find(u"pass phrase"), -1) << "the passphrase is in no error text";
    }
}

TEST(SyncClientRelay, TheSizeBoundHasAGenerousDefault)
{
    // No settings are written in this test, so the value must come from the built-in default.
    EXPECT_EQ(ConfiguredMaxRelayAnswer(), kDefaultMaxRelayAnswer);
}

// ---- UTF-8 in pieces --------------------------------------------------------------------------

TEST(Utf8PieceReader, EveryCutOfEveryCharacterKind)
{
    // Characters of one to four bytes, 13 bytes in all. The literal is broken up because "b", "c"
    // and "d" are hex digits and would otherwise be taken into the escape before them.
    const std::string text = "a\xc3\xa9" "b\xe2\x82\xac" "c\xf0\x9f\x98\x80" "d";
    // Runs through 13 inclusive, so the first or the second piece is also tried empty.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8PieceReader reader;
        // Add returns the characters that are complete and holds back the start of an unfinished
        // one. With the cut at 5 it returns "aéb" and keeps E2 until 82 AC arrive with the second
        // piece.
        CString got = reader.Add(reinterpret_cast<const unsigned char*>(text.data()), cut);
        got += reader.Add(reinterpret_cast<const unsigned char*>(text.data()) + cut, text.size() - cut);
        got += reader.Finish();
        EXPECT_EQ(got, CString::FromUtf8(text)) << "cut at " << cut;
    }
    // A cut character at the very end is not lost silently: it reads as the decoder reads it.
    Utf8PieceReader reader;
    const std::string cut = "x\xe2\x82";
    // Only "x" is complete, so E2 82 is held back. Finish must then hand it over, decoded the same
    // way as those two bytes on their own.
    EXPECT_EQ(reader.Add(reinterpret_cast<const unsigned char*>(cut.data()), cut.size()), u"x");
    EXPECT_EQ(reader.Finish(), Utf8ToString("\xe2\x82", 2));
}

}  // namespace
