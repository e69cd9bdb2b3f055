// The synchronisation actions called on a holder as the web-service commands call them:
// the HTTP request through the server with its fields, outputs and "NOTOK" refusal, and
// a dialled entry hung up after the action while an entry that was up stays up; the
// HTTP request command (279) naming SYN(1) on a page takes the same way.
#include "SyncTestSupport.h"

#include "sync/transfer/SynchronizationDialog.h"

#include <map>

namespace sync_control_test {
namespace {

using testing_support::RecoverFieldPassword;
using testing_support::RequestFields;

// Each test drives one holder against a fake peer that answers message "51" in place of the client
// software. The handler notes every payload under the lock, and the tests take the same lock
// before they read the list. Setting refuse before the action switches the answer from success to
// refusal.
class SyncActionsTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        peer.SetPassword(kMakerPassword);
        // A success is three messages in order: "52" with OK and the byte length of the body, "14"
        // with the body, then "17" with status, status text and headers split by \x08. A refusal
        // is a single "52" and no body follows.
        peer.SetHandler("51", [this](testing_support::SyncPeerSession& session, const std::string& payload) {
            {
                const std::lock_guard guard(lock);
                requests.push_back(payload);
            }
            if (refuse)
                return session.Send("52", "NOTOK5\x08" + refusal);
            // The literal is split before "e" because a hex escape takes every hex digit after it,
            // so \x9fe would be read as one value. The text is 7 bytes in UTF-8 (two each for the
            // third and fourth letters), which makes the first answer "OK7". "Created" is split
            // off below for the same reason.
            const std::string text = "Gr\xc3\xbc\xc3\x9f" "e";
            return session.Send("52", "OK" + std::to_string(text.size())) && session.Send("14", text) &&
                   session.Send("17", "201\x08" "Created\x08" "X-Id: 9");
        });
        // The peer has to be listening before the profile is written, because the profile stores
        // the port read from it.
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())), {{u"SYNNOM", u"GPRS"}});
        OpenProjectAndData();
        state.folders.workingFolder = u"\\QClient";
        // The profile's SYNNOM names this phone book entry, which is how the tests can watch it
        // being dialled and hung up.
        platform::dialup::AddPhoneBookEntry(u"GPRS");
    }
    bool Http(SynchronizationDialog& holder)
    {
        // The holder is filled by hand, without a dialog being run: the state, the number of the
        // profile to use and the silent flag are all it gets before the action.
        holder.appState = &state;
        holder.profile.number = u"1";
        holder.silent = true;
        return holder.SyncActionHttpRequest(u"example.org", u"/api", 443, u"clerk", u"web-Secret", u"POST",
                                            u"Accept: */*", u"{}", 1, true, 5000, body, headers, status, statusText,
                                            u"");
    }
    std::mutex lock;
    std::vector<std::string> requests;
    bool refuse = false;
    // Travels behind "NOTOK5" and \x08, so a test may change the words while the number 5 stays.
    std::string refusal = "Host unknown";
    // Declared after the lock, the list and the refusal settings its handler uses, so it is
    // destroyed before them.
    testing_support::SyncPeer peer;
    CString body, headers, statusText;
    // Starts at a value the peer never sends, so the 201 checked later must have come from the
    // action.
    int status = -1;
};

TEST_F(SyncActionsTest, HttpRequestSendsItsFieldsAndFillsTheOutputs)
{
    SynchronizationDialog holder;
    ASSERT_TRUE(Http(holder)) << holder.errorMessage.ToUtf8();
    EXPECT_EQ(body, CString::FromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));
    EXPECT_EQ(status, 201);
    EXPECT_EQ(statusText, CString(u"Created"));
    EXPECT_EQ(headers, CString(u"X-Id: 9"));
    EXPECT_FALSE(platform::dialup::IsConnected(u"GPRS")) << "the dialled entry is hung up";

    const std::lock_guard guard(lock);
    // One action makes exactly one request.
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = RequestFields(requests[0], true);
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[0], CString(u"example.org"));
    // The web password is compared only after recovery with the test key; host and timeout are
    // compared as they arrive.
    EXPECT_EQ(RecoverFieldPassword(fields[4], CString(kTestFieldKey)), CString(u"web-Secret"));
    EXPECT_EQ(fields[10], CString(u"5000"));
}

// The HTTP request command's fields, 26 of them, as the designer writes them.
CString HttpCommandFields(std::map<int, CString> fields)
{
    // Holds only the numbers whose value differs from the general filling in the loop below; a
    // caller's value for the same number goes first.
    const std::map<int, CString> defaults{{3, u"0"},  {4, u"1"},       {7, u"1"},       {10, u"VAR(1)"},
                                          {12, u"0"}, {13, u"VAR(2)"}, {14, u"VAR(3)"}, {15, u"VAR(4)"},
                                          {16, u"0"}, {17, u"0"},      {18, u"0"},      {24, u"0"},
                                          {26, u"0"}};
    CString text;
    // The first source that has the number wins: the caller's map, the defaults, the scrambled
    // empty literal for 6 and 21, and otherwise a quoted empty literal. Numbers 11 and 19 stay
    // blank unless the caller sets them. A \x02 stands before every field but the first, so 26
    // fields always carry 25 separators, blank ones included.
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
    return text;
}

TEST_F(SyncActionsTest, TheHttpCommandNamingAProfileGoesThroughTheServer)
{
    const auto results = RunPages(
        {
            // UTF-16 bodies: the server is handed its own code for them (3).
            {{279, HttpCommandFields({{1, u"\"example.org\""}, {2, u"\"/api\""}, {3, u"8080"}, {4, u"4"},
                                      {9, u"\"{}\""}, {11, u"SYN(1)"}, {12, u"1"}})}},
            // The server's own answer codes come back behind the command's location.
            {{279, HttpCommandFields({{1, u"\"example.org\""}, {11, u"SYN(9)"}, {12, u"1"}})}},
        },
        {u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)"});
    ASSERT_EQ(results.size(), 2u);
    // The first four values are the variables named in fields 10, 13, 14 and 15; RunPages adds
    // three more, which are "0" and two empty texts after a success.
    EXPECT_EQ(results[0], (std::vector<CString>{CString::FromUtf8("Gr\xc3\xbc\xc3\x9f" "e"), u"X-Id: 9", u"201",
                                                u"Created", u"0", u"", u""}));
    ASSERT_EQ(results[1].size(), 7u);
    // No profile 9 was added, so the command ends with the same -404 that a direct action gives
    // for an unknown profile.
    EXPECT_EQ(results[1][4], u"-404");
    EXPECT_EQ(results[1][6].Left(11), u"1.917;3.63;");

    const std::lock_guard guard(lock);
    // Two pages ran but one request arrived: the command naming the unknown profile never reached
    // the peer.
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = RequestFields(requests[0], true);
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[0], CString(u"example.org"));
    EXPECT_EQ(fields[1], CString(u"/api"));
    EXPECT_EQ(fields[2], CString(u"8080"));
    EXPECT_EQ(fields[8], CString(u"3")) << "the server's code for UTF-16 bodies";
}

TEST_F(SyncActionsTest, ARefusedRequestFailsWithTheServersTextAndItsLocation)
{
    refuse = true;
    platform::dialup::SetConnection(u"GPRS", true);  // up before the action: stays up
    SynchronizationDialog holder;
    EXPECT_FALSE(Http(holder));
    EXPECT_EQ(holder.errorCode, -19);
    EXPECT_EQ(holder.errorLocation, CString(u"3.77"));
    // The answer "NOTOK5", \x08, "Host unknown" turns into the number in brackets followed by the
    // text.
    EXPECT_EQ(holder.errorMessage, CString(u"(5) Host unknown"));
    // Find gives a negative index when the text is absent, so neither the web password nor the
    // profile's own may appear in the message.
    EXPECT_LT(holder.errorMessage.Find(u"web-Secret"), 0);
    EXPECT_LT(holder.errorMessage.Find(kMakerPassword), 0);
    EXPECT_TRUE(platform::dialup::IsConnected(u"GPRS"));

    // A client text that carries the profile's password shows it blotted out.
    refusal = "Wrong key m4ker-Secret";
    // A fresh holder, so nothing left by the first refusal can satisfy the check; refuse is still
    // set.
    SynchronizationDialog told;
    EXPECT_FALSE(Http(told));
    EXPECT_EQ(told.errorMessage, CString(u"(5) Wrong key ***"));

    // Profile 4 does not exist, and another action shows that the lookup fails with its own code
    // and a two-part location.
    SynchronizationDialog missing;
    missing.appState = &state;
    missing.profile.number = u"4";
    missing.silent = true;
    EXPECT_FALSE(missing.SyncActionGetFile(u"a", u"b", 1, false, u""));
    EXPECT_EQ(missing.errorCode, -404);
    EXPECT_EQ(missing.errorLocation, CString(u"3.58;3.4"));
}

}  // namespace
}  // namespace sync_control_test
