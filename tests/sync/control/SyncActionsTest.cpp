// The synchronisation actions called on a holder as the web-service commands call them:
// the HTTP request through the server with its fields, outputs and "NOTOK" refusal, and
// a dialled entry hung up after the action while an entry that was up stays up.
#include "SyncTestSupport.h"

#include "sync/transfer/SynchronizationDialog.h"

namespace sync_control_test {
namespace {

using testing_support::RecoverFieldPassword;
using testing_support::RequestFields;

class SyncActionsTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        peer.SetPassword(kMakerPassword);
        peer.SetHandler("51", [this](testing_support::SyncPeerSession& session, const std::string& payload) {
            {
                const std::lock_guard guard(lock);
                requests.push_back(payload);
            }
            if (refuse)
                return session.Send("52", "NOTOK5\x08" "Host unknown");
            const std::string text = "Gr\xc3\xbc\xc3\x9f" "e";
            return session.Send("52", "OK" + std::to_string(text.size())) && session.Send("14", text) &&
                   session.Send("17", "201\x08" "Created\x08" "X-Id: 9");
        });
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())), {{u"SYNNOM", u"GPRS"}});
        OpenProjectAndData();
        state.folders.workingFolder = u"\\QClient";
        platform::dialup::AddPhoneBookEntry(u"GPRS");
    }
    bool Http(SynchronizationDialog& holder)
    {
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
    testing_support::SyncPeer peer;
    CString body, headers, statusText;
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
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = RequestFields(requests[0], true);
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[0], CString(u"example.org"));
    EXPECT_EQ(RecoverFieldPassword(fields[4], CString(kTestFieldKey)), CString(u"web-Secret"));
    EXPECT_EQ(fields[10], CString(u"5000"));
}

TEST_F(SyncActionsTest, ARefusedRequestFailsWithTheServersTextAndItsLocation)
{
    refuse = true;
    platform::dialup::SetConnection(u"GPRS", true);  // up before the action: stays up
    SynchronizationDialog holder;
    EXPECT_FALSE(Http(holder));
    EXPECT_EQ(holder.errorCode, -19);
    EXPECT_EQ(holder.errorLocation, CString(u"3.77"));
    EXPECT_EQ(holder.errorMessage, CString(u"(5) Host unknown"));
    EXPECT_LT(holder.errorMessage.Find(u"web-Secret"), 0);
    EXPECT_LT(holder.errorMessage.Find(kMakerPassword), 0);
    EXPECT_TRUE(platform::dialup::IsConnected(u"GPRS"));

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
