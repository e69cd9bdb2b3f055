// The server connection pool against the test server: the slot choice as a table of
// cases, the ninth open, bad and empty slots, the close of all connections ("16" and
// "90", stale slots then -200, a user's link never freed under it) and the device
// identification asked at the first open only.
#include "sync/link/ServerConnectionPool.h"

#include "support/DeviceFolder.h"
#include "support/RemoteSqlPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace synclink;
using testing_support::RemoteSqlPeer;

namespace {

// The same key goes into the settings file and to the test server; both ends must hold the same
// one for the request fields to be readable.
constexpr char kFieldKey[] = "Qm7Tz2Lr9VkX4pWc8NbY3HsJ6FdG1aKe5RtU0yPiOoQlZxMnBvCw2E";

class ServerConnectionPoolTest : public testing::Test {
protected:
    // The settings must be on disk before a test opens a link. The tables are made directly in the
    // server's database, not through the pool, so they leave the counts of connections untouched.
    // A failed ASSERT here skips the test body.
    void SetUp() override
    {
        folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") + kFieldKey + "\r\n");
        peer = std::make_unique<RemoteSqlPeer>(folder.Path() / "server.db");
        peer->SetRequestFieldKey(CString(kFieldKey));
        ASSERT_TRUE(peer->Start());
        peer->Query("CREATE TABLE ITEMS(CODE TEXT, NAME TEXT)");
        peer->Query("INSERT INTO ITEMS VALUES('A1','Apples'),('B2','Pears'),('C3','Plums')");
    }

    // Profile A, or B (another database user), or A with a password of another case.
    RemoteConnectionProfile Profile(char which = 'A') const
    {
        RemoteConnectionProfile profile;
        // The port is known after the server has started, so it is read at each call instead of
        // being stored in the fixture.
        profile.serverPort = peer->Port();
        // The address carries two trailing blanks, and the opens have to succeed in spite of them.
        profile.serverAddress = u"127.0.0.1  ";
        profile.timeout = 5;
        // The server of this fixture is given no password to compare, so "LINK" connects as well
        // as "link"; the two differ just in the pool's choice of a slot.
        profile.communicationPassword = which == 'a' ? u"LINK" : u"link";
        profile.terminalCode = 9;
        profile.clientVersion = u"descriptor";
        profile.profileType = 1;
        profile.dataSourceName = u"Shop";
        profile.databaseName = u"ShopDb";
        profile.user = which == 'B' ? u"other" : u"clerk";
        profile.password = u"db-secret";
        return profile;
    }

    // Counts over everything the server has received since it started, so a test that repeats its
    // steps compares with a count taken before.
    int Count(const std::string& code) const
    {
        const auto codes = peer->Codes();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    DeviceFolder folder;
    std::unique_ptr<RemoteSqlPeer> peer;
    std::atomic<int> deviceIdCalls{0};
    // Declared last and so destroyed first: the pool goes while the server, the counter its
    // callback increments and the settings folder still exist. The callback counts its calls,
    // which shows when the identification is asked for.
    ServerConnectionPool pool{[this] {
        ++deviceIdCalls;
        return CString(u"01-ABCDEF0123456789-77");
    }};
};

// Each case starts from an emptied pool and works with the slot it was given, so a reused, a new
// and a replaced session are all shown to answer a statement.
TEST_F(ServerConnectionPoolTest, SlotChoice)
{
    // Each case: the opens made first (profile, then kept lent or released), then one
    // more open and the slot it must get, and how many new sessions that open makes.
    struct Open {
        char profile;
        bool release;
    };
    struct Case {
        const char* name;
        std::vector<Open> before;
        char profile;
        int32_t expectedSlot;
        int newSessions;
    };
    const std::vector<Case> cases{
        {"equal parameters after a release reuse the slot without any exchange", {{'A', true}}, 'A', 0, 0},
        {"equal parameters while the first is lent get a session of their own", {{'A', false}}, 'A', 1, 1},
        {"a password of another letter case counts as other parameters", {{'A', false}}, 'a', 1, 1},
        {"an empty slot is taken before an idle connected one of other parameters",
         {{'A', false}, {'A', false}, {'A', true}, {'A', false}, {'A', false}}, 'B', 5, 1},
        {"all slots idle for A: a request for B ends slot 0's session and takes it",
         {{'A', true}, {'A', true}, {'A', true}, {'A', true}, {'A', true}, {'A', true}, {'A', true}, {'A', true}},
         'B', 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot numbers in the table assume an empty pool. That holds because each case releases
        // its slots at its end; a slot closed while lent would stay taken and shift the numbers of
        // the next case.
        pool.CloseAll();
        std::vector<int32_t> lent;
        for (const Open& open : c.before) {
            int32_t slot = -1;
            CString error;
            ASSERT_EQ(pool.Open(slot, Profile(open.profile), error), 0) << error.ToUtf8();
            lent.push_back(slot);
        }
        // Releases come after all the opens. Released at once, a slot would serve the next equal
        // open: the eight opens of the last case would all get slot 0, and no full pool would
        // arise.
        for (size_t i = 0; i < c.before.size(); ++i) {
            if (c.before[i].release)
                pool.ReleaseSlot(lent[i]);
        }
        // The server's counters run on through all cases, so the differences count, not the
        // totals.
        const int connectionsBefore = peer->Connections();
        const int endsBefore = Count("90");
        int32_t slot = -1;
        CString error;
        ASSERT_EQ(pool.Open(slot, Profile(c.profile), error), 0) << error.ToUtf8();
        EXPECT_EQ(slot, c.expectedSlot);
        EXPECT_EQ(peer->Connections() - connectionsBefore, c.newSessions);
        // Just the last case opens eight sessions first, and just there a session is replaced. The
        // server notes the "90" in its own time, hence the wait.
        if (c.before.size() == 8) {
            EXPECT_TRUE(peer->WaitFor([&](const auto& codes) {
                return std::count(codes.begin(), codes.end(), "90") == endsBefore + 1;
            }, 5000)) << "the replaced session ends with \"16\" and \"90\"";
        }
        EXPECT_EQ(pool.Execute(slot, u"SELECT CODE FROM ITEMS"), 0);
        EXPECT_EQ(pool.GetRowCount(slot), 3);
        // The users let their slots go before the next case closes everything.
        for (size_t i = 0; i < lent.size(); ++i) {
            // Each open is released once. In the first case the earlier open and the last one both
            // hold slot 0; without this check it would be released twice.
            if (!c.before[i].release)
                pool.ReleaseSlot(lent[i]);
        }
        pool.ReleaseSlot(slot);
    }
}

TEST_F(ServerConnectionPoolTest, ANinthOpenFindsNoSlotAndChangesNothing)
{
    for (int32_t i = 0; i < kPoolSlotCount; ++i) {
        int32_t slot = -1;
        CString error;
        ASSERT_EQ(pool.Open(slot, Profile(), error), 0) << error.ToUtf8();
        // Equal parameters do not share a lent session, so eight opens take the slots 0 to 7 in
        // rising order.
        EXPECT_EQ(slot, i);
    }
    // Values no successful open would leave show that a full pool touches neither output, unlike a
    // failed open, which sets the slot to -1.
    int32_t slot = 77;
    CString error = u"earlier text";
    EXPECT_EQ(pool.Open(slot, Profile(), error), kPoolNoFreeSlot);
    EXPECT_EQ(slot, 77);
    EXPECT_EQ(error, u"earlier text");
    EXPECT_EQ(peer->Connections(), 8);
}

TEST_F(ServerConnectionPoolTest, BadAndEmptySlots)
{
    // The slots run from 0 to 7, so -1 and 8 are the nearest numbers outside on either side. The
    // counts and Execute report the bad slot by code; the cursor calls answer 0, as at the end of
    // a result.
    for (int32_t bad : {-1, 8, 9}) {
        EXPECT_EQ(pool.GetRowCount(bad), kPoolBadSlot);
        EXPECT_EQ(pool.GetColumnCount(bad), kPoolBadSlot);
        EXPECT_EQ(pool.Execute(bad, u"SELECT 1"), kPoolBadSlot);
        EXPECT_EQ(pool.IsEOF(bad), 0);
        EXPECT_EQ(pool.MoveFirst(bad), 0);
        EXPECT_FALSE(pool.DetachResult(bad));
        pool.ReleaseSlot(bad);
    }
    // Slot 3 is within the range but was not opened, which has a code of its own.
    EXPECT_EQ(pool.GetRowCount(3), kPoolEmptySlot);
    EXPECT_EQ(pool.Execute(3, u"SELECT 1"), kPoolEmptySlot);
    EXPECT_EQ(pool.IsEOF(3), 0);
    EXPECT_EQ(pool.GetField(3, 0), u"");
    EXPECT_EQ(deviceIdCalls.load(), 0) << "the device identification is asked at the first open, not before";
}

TEST_F(ServerConnectionPoolTest, AFailedOpenLeavesTheSlotFreeWithTheReason)
{
    peer->SetIdentificationAnswer("NOTOK:unknown terminal");
    int32_t slot = 4;
    CString error;
    // The code 8 is the link's own for a refused identification, handed through by the pool. The
    // slot starts at 4 so that the change to -1 can be seen.
    EXPECT_EQ(pool.Open(slot, Profile(), error), 8);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(error, u"Identification process failed!\r\n:unknown terminal");
    EXPECT_FALSE(pool.HoldsLink(0));
    EXPECT_FALSE(pool.InUse(0));
    const auto seen = peer->Identifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].clientId, u"0636");
    // The identification has 22 characters; dropping the first eight, "01-ABCDE", leaves these 14.
    EXPECT_EQ(seen[0].terminalId, u"F0123456789-77") << "cut to the last 14 characters";
    EXPECT_EQ(deviceIdCalls.load(), 1);
}

TEST_F(ServerConnectionPoolTest, CloseAllEndsEverySessionAndLeavesStaleSlots)
{
    int32_t lent = -1;
    int32_t idle = -1;
    CString error;
    ASSERT_EQ(pool.Open(lent, Profile(), error), 0);
    // Profile B differs in its user, so this session takes slot 1 while slot 0 is lent.
    ASSERT_EQ(pool.Open(idle, Profile('B'), error), 0);
    pool.ReleaseSlot(idle);
    ASSERT_EQ(pool.Execute(lent, u"SELECT CODE FROM ITEMS ORDER BY CODE"), 0);
    pool.CloseAll();
    EXPECT_EQ(Count("16"), 2);
    EXPECT_EQ(Count("90"), 2);
    EXPECT_EQ(pool.Execute(lent, u"SELECT 1"), kPoolEmptySlot);
    EXPECT_EQ(pool.GetRowCount(lent), kPoolEmptySlot);
    EXPECT_EQ(pool.MoveNext(lent), 0);
    EXPECT_EQ(pool.GetField(lent, 0), u"");
    int32_t again = -1;
    ASSERT_EQ(pool.Open(again, Profile(), error), 0) << "the pool stays usable";
    // Slot 1 was idle when everything closed and is free at once; slot 0 was lent and stays taken
    // until its user releases it, although its session is gone.
    EXPECT_EQ(again, 1) << "the closed slot waits for its user's release";
    pool.ReleaseSlot(lent);
    EXPECT_TRUE(pool.InUse(again)) << "the stale user's release leaves the later user's slot lent";
    int32_t third = -1;
    ASSERT_EQ(pool.Open(third, Profile('B'), error), 0);
    EXPECT_EQ(third, lent) << "released by its old user, the slot is lent again";
    EXPECT_NE(third, again);
}

TEST_F(ServerConnectionPoolTest, ABrokenSessionReconnectsOnTheNextStatement)
{
    // The three frames are the identification, the database request and the statement, so the open
    // succeeds and the answer to the statement is what fails to come.
    peer->CutNextConnectionAfter(3);
    int32_t slot = -1;
    CString error;
    ASSERT_EQ(pool.Open(slot, Profile(), error), 0);
    // A negative result tells a broken line from a statement the server refused, which gives a
    // positive one.
    EXPECT_LT(pool.Execute(slot, u"SELECT CODE FROM ITEMS"), 0);
    EXPECT_EQ(pool.Execute(slot, u"SELECT CODE FROM ITEMS"), 0) << "the pool reconnects a lent link itself";
    EXPECT_EQ(pool.GetRowCount(slot), 3);
    EXPECT_EQ(peer->Connections(), 2);
}

TEST_F(ServerConnectionPoolTest, DetachedRowsBelongToTheCaller)
{
    int32_t slot = -1;
    CString error;
    ASSERT_EQ(pool.Open(slot, Profile(), error), 0);
    ASSERT_EQ(pool.Execute(slot, u"SELECT CODE, NAME FROM ITEMS ORDER BY CODE"), 0);
    // The handed-over rows stay readable through this object, and the slot has none left: a second
    // detach comes back empty.
    DetachedResult rows = pool.DetachResult(slot);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->textRows);
    EXPECT_EQ(rows->rowCount, 3);
    EXPECT_EQ(rows->columnCount, 2);
    EXPECT_EQ(rows->rowTexts[2], u"C3\x0005" "Plums");
    EXPECT_FALSE(pool.DetachResult(slot));
}

TEST_F(ServerConnectionPoolTest, DateAndTimeOverALinkOfItsOwn)
{
    CString answer;
    ServerLinkSettings settings;
    settings.kind = 3;
    settings.port = peer->Port();
    settings.server = u"127.0.0.1 ";
    settings.timeout = 2;
    // The return value is the error text, empty on success; the date and time come back through
    // the last argument.
    EXPECT_EQ(pool.GetServerDateTime(settings, 1, u"descriptor", answer), u"");
    EXPECT_EQ(answer, u"20261214223000");
    settings.kind = 5;
    EXPECT_EQ(pool.GetServerDateTime(settings, 1, u"descriptor", answer), u"Invalid parameter!");
    EXPECT_FALSE(pool.HoldsLink(0)) << "no slot is used";
}

// A user's thread reads rows while another thread closes all connections: the user's
// link is never freed under it, its calls end cleanly and the stale slot gives -200.
TEST_F(ServerConnectionPoolTest, CloseAllWhileAUserReadsRows)
{
    // One INSERT with 300 value groups, the first without a comma before it. With the three rows
    // of the fixture each round reads 303, so the close falls among running calls.
    std::string values;
    for (int i = 0; i < 300; ++i)
        values += (i ? ",('" : "('") + std::to_string(i) + "','row')";
    peer->Query("INSERT INTO ITEMS VALUES" + values);
    int32_t slot = -1;
    CString error;
    ASSERT_EQ(pool.Open(slot, Profile(), error), 0);
    std::atomic<bool> started{false};
    std::atomic<int> lastResult{0};
    std::thread user([&] {
        // The bound on the rounds keeps the thread from running forever if the close had no
        // effect; the last result would then be 0 and the check after the join would fail.
        for (int round = 0; round < 1000; ++round) {
            const int result = pool.Execute(slot, u"SELECT CODE, NAME FROM ITEMS");
            // Set after the first statement whatever its result, so the waiting thread below
            // cannot spin forever on a failed one.
            started = true;
            lastResult = result;
            if (result != 0)
                return;
            // Once the slot is closed MoveNext gives 0 and this loop ends; the next Execute then
            // returns the code for the empty slot, and the thread leaves.
            for (int more = pool.MoveFirst(slot); more; more = pool.MoveNext(slot))
                (void)pool.GetField(slot, 1);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    pool.CloseAll();
    // The thread uses the slot and the flags by reference, so it must end before they are read for
    // the last time and go out of scope.
    user.join();
    EXPECT_EQ(lastResult.load(), kPoolEmptySlot);
    EXPECT_EQ(Count("90"), 1);
}

}  // namespace
