// The sync client's service requests "60" against the scripted server: the payload of
// each sub-code with the password the server recovers with the request-field key, the
// list and its count, the record read into its seventeen fields, the fields written,
// the posted value and its acceptance, refusals, and an answer of another code.
#include "SyncClientSession.h"

#include "sync/link/SyncClientServices.h"

#include "foundation/Conversions.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace synclink;
using namespace synclink_tests;
using testing_support::EndOfCommunication;
using testing_support::PeerStep;
using testing_support::ReceivedCodes;
using testing_support::ReceivedPayloads;
using testing_support::RecoverFieldPassword;
using testing_support::RequestFields;

namespace {

using Script = std::vector<PeerStep>;

// The request's fields as the server reads them (one byte per character), the password
// recovered.
std::vector<CString> ServerView(const SyncClientSession& session)
{
    // Only one "60" request is accepted. With none or several the result is empty, so a caller's
    // comparison with the expected fields fails instead of looking at the wrong request.
    const auto payloads = ReceivedPayloads(session.peer, "60");
    if (payloads.size() != 1)
        return {};
    // Field 0 is the sub-code and field 1 the password in its sent form, which is why at least two
    // fields are needed before the recovery. The other fields are returned as they came.
    auto fields = RequestFields(payloads[0], false);
    if (fields.size() >= 2) {
        EXPECT_EQ(fields[1].ToUtf8().find_first_not_of("0123456789"), std::string::npos) << "digits only";
        fields[1] = RecoverFieldPassword(fields[1], CString(kTestFieldKey));
    }
    return fields;
}

std::vector<PeerStep> Answered(const std::string& answer)
{
    // The closing steps follow the answer, so a script built here also expects the client to end
    // the communication in order, after "NOTOK" as well as after "OK".
    return Script{PeerStep::Expect("60"), PeerStep::Answer("61", answer)} + EndOfCommunication();
}

TEST(SyncClientServices, ListAndItsCount)
{
    struct Case {
        std::string answer;
        const char16_t* list;
        int count;
    };
    // U+0008 separates the answer's fields and U+0002 the entries of the list: two separators in
    // the second case give a count of 3. An empty list counts 0, not 1, whether or not its U+0008
    // was sent, and text after a second U+0008 doesn't belong to the list.
    const std::vector<Case> cases = {
        {"OK\x08", u"", 0},
        {"OK\x08one\x02two\x02" "three", u"one\x0002two\x0002three", 3},
        {"OK", u"", 0},
        {"OK\x08single\x08ignored", u"single", 1},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Answered(c.answer)));
        // Neither starting value is a possible result here, so an empty list and a count of 0 show
        // that both were really written.
        CString list = u"old";
        int count = -1;
        EXPECT_EQ(session.client->ServiceRequest2(u"Pässword", list, count), 0);
        EXPECT_EQ(list, CString(c.list));
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(session.PeerFinished());
        EXPECT_EQ(ServerView(session), (std::vector<CString>{u"2", u"Pässword"}))
            << "a password beyond ASCII survives the one-byte form";
    }
}

TEST(SyncClientServices, RecordFieldsReadIntoTheirPlaces)
{
    struct Case {
        const char* what;
        std::string answer;
        std::vector<std::pair<int, const char16_t*>> changed;
    };
    // U+0002 parts the entries, and U+0003 parts a field's number from its text. The literals are
    // split because a hex escape takes in every hex digit after it: "\x08" followed directly by
    // "1" would be read as one escape, \x081.
    const std::vector<Case> cases = {
        {"fields 1 and 12, 99 skipped", "OK\x08" "1\x03" "alpha\x02" "12\x03" "beta\x02" "99\x03" "gamma",
         {{1, u"alpha"}, {12, u"beta"}}},
        {"an empty entry ends the record", "OK\x08" "2\x03" "x\x02\x02" "13\x03" "y", {{2, u"x"}}},
        {"a number alone empties its field", "OK\x08" "11", {{11, u""}}},
        {"the text ends at a further U+0003", "OK\x08" "35\x03" "last\x03" "more", {{35, u"last"}}},
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Answered(c.answer)));
        ServiceFieldTexts fields;
        // Each place gets a text with its own field number, such as "keep12", so a field that is
        // wrongly emptied, overwritten or put in another place shows in the comparison of the
        // whole array.
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i] = u"keep" + IntToString(kServiceFieldNumbers[i]);
        ServiceFieldTexts expected = fields;
        // ServiceFieldIndex turns a field number into its place in the array. Only known numbers
        // may stand in the changed list, which is why 99 appears in the answer alone.
        for (const auto& [number, text] : c.changed)
            expected[static_cast<size_t>(ServiceFieldIndex(number))] = text;
        EXPECT_EQ(session.client->ServiceRequest3(u"pw", u"CUST-7", fields), 0) << c.what;
        EXPECT_EQ(fields, expected) << c.what;
        EXPECT_TRUE(session.PeerFinished());
        EXPECT_EQ(ServerView(session), (std::vector<CString>{u"3", u"pw", u"CUST-7"}));
    }
}

TEST(SyncClientServices, ChosenFieldsAreWritten)
{
    ServiceFieldTexts texts;
    // Every field has a text, chosen or not, so one sent without its flag would show up in the
    // payload.
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = u"t" + IntToString(kServiceFieldNumbers[i]);
    ServiceFieldFlags some{};
    some[static_cast<size_t>(ServiceFieldIndex(2))] = 1;
    // Any value but 0 has to choose the field: 7 works like the 1 of its neighbours.
    some[static_cast<size_t>(ServiceFieldIndex(21))] = 7;
    some[static_cast<size_t>(ServiceFieldIndex(35))] = 1;
    struct Case {
        ServiceFieldFlags flags;
        std::string payloadEnd;  // after "4", the password and U+0008
    };
    const std::vector<Case> cases = {
        {some, "K\x08" "2\x03t2\x02" "21\x03t21\x02" "35\x03t35"},
        {ServiceFieldFlags{}, "K\x08"},  // no field chosen: the payload ends after the key
    };
    for (const Case& c : cases) {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Answered("OK")));
        EXPECT_EQ(session.client->ServiceRequest4(u"pw", u"K", c.flags, texts), 0);
        EXPECT_TRUE(session.PeerFinished());
        const auto payloads = ReceivedPayloads(session.peer, "60");
        ASSERT_EQ(payloads.size(), 1u);
        // Without this check a shorter payload would make the unsigned subtraction below wrap
        // round.
        ASSERT_GE(payloads[0].size(), c.payloadEnd.size());
        // Just the end is compared byte for byte, as the password before it travels in another
        // form and is checked through ServerView.
        EXPECT_EQ(payloads[0].substr(payloads[0].size() - c.payloadEnd.size()), c.payloadEnd);
        const auto fields = ServerView(session);
        // The chosen fields count as one field, since U+0002 and U+0003 don't divide the request.
        // With none chosen, the U+0008 after the key still leaves an empty fourth field.
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[1], u"pw");
    }
}

TEST(SyncClientServices, PostedValueAndItsAcceptance)
{
    {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Answered("OK")));
        int accepted = -1;
        EXPECT_EQ(session.client->ServiceRequest5(u"pw", u"TEMP", u"T", u"21.5", accepted), 0);
        EXPECT_EQ(accepted, 1);
        EXPECT_TRUE(session.PeerFinished());
        // The caller doesn't pass "TERM-0042": the client takes it from the terminalId setting and
        // puts it between the key and the type.
        EXPECT_EQ(ServerView(session), (std::vector<CString>{u"5", u"pw", u"TEMP", u"TERM-0042", u"T", u"21.5"}));
    }
    {
        SyncClientSession session;
        ASSERT_TRUE(session.Start(Answered("NOTOK No thanks")));
        // An error text set beforehand shows whether the refusal changes it; a blank one could not
        // tell "left alone" from "cleared".
        session.client->SetLastError(u"earlier");
        int accepted = -1;
        EXPECT_EQ(session.client->ServiceRequest5(u"pw", u"TEMP", u"S", u"warm", accepted), 0);
        EXPECT_EQ(accepted, 0) << "a refusal is the answer, not a failure";
        EXPECT_EQ(session.client->LastError(), u"earlier") << "and sets no error text";
        EXPECT_TRUE(session.PeerFinished());
    }
}

TEST(SyncClientServices, RefusalsAndBrokenExchanges)
{
    struct Case {
        const char* what;
        std::vector<PeerStep> script;
        int result;
        bool ended;
    };
    const std::vector<Case> cases = {
        {"refused", Answered("NOTOK Wrong password"), -1, true},
        {"another answer code", {PeerStep::Expect("60"), PeerStep::Answer("62", "OK")}, 23, false},
        {"no answer", {PeerStep::Expect("60"), PeerStep::Silence()}, 22, false},
        {"the line cut", {PeerStep::Expect("60"), PeerStep::Cut()}, 22, false},
    };
    for (const Case& c : cases) {
        // Sub-code 5 is left out because it reports a refusal through its accepted value and
        // returns 0.
        for (int subCode = 2; subCode <= 4; ++subCode) {
            SyncClientSession session;
            ASSERT_TRUE(session.Start(c.script));
            CString list = u"old";
            int count = 9;
            ServiceFieldTexts fields;
            fields.fill(u"old");
            int result = 0;
            if (subCode == 2)
                result = session.client->ServiceRequest2(u"pw", list, count);
            else if (subCode == 3)
                result = session.client->ServiceRequest3(u"pw", u"K", fields);
            else
                result = session.client->ServiceRequest4(u"pw", u"K", ServiceFieldFlags{}, fields);
            EXPECT_EQ(result, c.result) << c.what << ", sub-code " << subCode;
            // A failed request must leave the caller's list, count and fields as they were.
            EXPECT_EQ(list, u"old");
            EXPECT_EQ(count, 9);
            EXPECT_EQ(fields[0], u"old");
            if (c.result == -1) {
                // The error text is what follows "NOTOK " in the answer.
                EXPECT_EQ(session.client->LastError(), u"Wrong password");
            }
            session.peer.Finish(5000);
            const auto codes = ReceivedCodes(session.peer);
            // Code "98" among the received frames is the sign that the client ended the
            // communication.
            EXPECT_EQ(std::find(codes.begin(), codes.end(), "98") != codes.end(), c.ended) << c.what;
        }
    }
}

TEST(SyncClientServices, NothingGoesWithoutTheKeyOrALinkKind)
{
    // Without the key setting the request stops with 21 before anything is sent, and accepted
    // keeps its -1. That the peer received nothing at all shows that even the identification was
    // not begun.
    SyncClientSession session(false);
    ASSERT_TRUE(session.Start({PeerStep::Silence()}));
    int accepted = -1;
    EXPECT_EQ(session.client->ServiceRequest5(u"pw", u"K", u"S", u"v", accepted), 21);
    EXPECT_EQ(accepted, -1);
    EXPECT_NE(session.client->LastError().Find(u"request-field key is not configured"), -1);
    session.peer.Finish(200);
    EXPECT_TRUE(session.peer.Received().empty());

    SyncClientSession other;
    // The key is present this time, so the result 1 comes from the link kind 5 alone.
    ASSERT_TRUE(other.Start({PeerStep::Silence()}, [](SyncClientSettings& s) { s.kind = 5; }));
    CString list;
    int count = 0;
    EXPECT_EQ(other.client->ServiceRequest2(u"pw", list, count), 1);
    other.peer.Finish(200);
    EXPECT_TRUE(other.peer.Received().empty());
}

}  // namespace
