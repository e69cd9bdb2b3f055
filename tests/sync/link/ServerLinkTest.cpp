// The server link against a real test server on a loopback port: identification with
// the cipher off and on (the server recovers the password and the keys), retries and
// refusal, the database session and its request-field key, remote SQL rows and the
// guard, reconnection after a cut, the application requests, image files (checked with
// xz) and the date and time; and the result cursor on its own.
#include "sync/link/RequestFieldKey.h"
#include "sync/link/ServerLink.h"
#include "sync/link/SyncClientServices.h"

#include "foundation/StringCipher.h"
#include "runtime/TextLimits.h"
#include "platform/FileSystem.h"
#include "support/DeviceFolder.h"
#include "support/RemoteSqlPeer.h"
#include "support/ScriptedPeer.h"
#include "support/SocatPair.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace synclink;
using testing_support::RemoteSqlPeer;

namespace {

// A key of the right form for the tests; the program has none of its own.
constexpr char kFieldKey[] = "Qm7Tz2Lr9VkX4pWc8NbY3HsJ6FdG1aKe5RtU0yPiOoQlZxMnBvCw2E";
// The size of the array counts the terminator, hence the minus one. A key of another length would
// end each database session here with 51 before its request is sent.
static_assert(sizeof kFieldKey - 1 == kRequestFieldKeyLength);

// Each test gets its own settings folder and running server, and builds its links itself from
// Settings(), Identity() and Profile(). A test changes its copy of these values, so nothing
// carries over to the next one.
class ServerLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") + kFieldKey + "\r\n");
        peer = std::make_unique<RemoteSqlPeer>(folder.Path() / "server.db");
        peer->SetRequestFieldKey(CString(kFieldKey));
        peer->SetPassword(u"link-password");
        ASSERT_TRUE(peer->Start());
        peer->Query("CREATE TABLE ITEMS(CODE TEXT, NAME TEXT)");
        peer->Query("INSERT INTO ITEMS VALUES('A1','Apples'),('B2','Pears'),('C3','Plums')");
    }

    // The server must be running, since its port is read here. Zero tries means one attempt, and
    // the password equals the one SetUp gave the server; a test that changes one must change both.
    ServerLinkSettings Settings() const
    {
        ServerLinkSettings settings;
        settings.kind = 3;
        settings.port = peer->Port();
        settings.server = u"127.0.0.1";
        settings.timeout = 2;
        settings.tries = 0;
        settings.password = u"link-password";
        return settings;
    }
    static ServerIdentity Identity()
    {
        // The literal is split after the escape: the digits and the letters A to E that follow are
        // hex digits and would be read as part of the character number.
        return ServerIdentity{kClientDatabase, 42, u"\x0006" "005ABCDEV4.0.0 2020-01-27", u"00000000ABCDEF"};
    }
    // Type 1 makes the database request of seven fields that the first test counts.
    static DatabaseProfile Profile()
    {
        DatabaseProfile profile;
        profile.type = 1;
        profile.dataSourceName = u"Shop";
        profile.databaseName = u"ShopDb";
        profile.user = u"clerk";
        profile.password = u"db-secret";
        return profile;
    }

    DeviceFolder folder;
    std::unique_ptr<RemoteSqlPeer> peer;
};

// Joins the first two columns of each row. It starts with MoveFirst, so it works wherever the
// cursor stands, and it leaves the cursor at the end of the result, where some tests go on
// checking.
std::vector<std::string> Rows(ServerLink& link)
{
    std::vector<std::string> rows;
    for (int more = link.MoveFirst(); more; more = link.MoveNext())
        rows.push_back(link.GetField(0).ToUtf8() + "|" + link.GetField(1).ToUtf8());
    return rows;
}

TEST_F(ServerLinkTest, IdentifiesInPlainAndOpensADatabaseSession)
{
    ServerLink link;
    CString error;
    ASSERT_EQ(link.OpenDatabaseSession(Settings(), Identity(), Profile(), &error), 0) << error.ToUtf8();
    EXPECT_EQ(link.IsConnected(), 1);

    // The open has returned, so the server has answered both requests and its records of them can
    // be read without waiting.
    const auto identifications = peer->Identifications();
    ASSERT_EQ(identifications.size(), 1u);
    const auto& seen = identifications[0];
    EXPECT_FALSE(seen.enciphered);
    EXPECT_EQ(seen.clientId, u"0636");
    EXPECT_EQ(seen.terminalNumber, u"42");
    EXPECT_EQ(seen.terminalId, u"00000000ABCDEF");
    EXPECT_EQ(seen.deviceDescriptor, u"\x0006" "005ABCDEV4.0.0 2020-01-27");
    EXPECT_EQ(seen.password, u"link-password") << "the server reads the password back from its scrambled form";
    EXPECT_EQ(seen.timeout, u"2");
    EXPECT_EQ(seen.tries, u"0");

    const auto logins = peer->DatabaseLogins();
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].fields.size(), 7u) << "type 1 has the short form";
    EXPECT_EQ(logins[0].fields[0], u"1");
    EXPECT_EQ(logins[0].fields[1], u"Shop");
    EXPECT_EQ(logins[0].fields[2], u"ShopDb");
    EXPECT_EQ(logins[0].fields[3], u"clerk");
    EXPECT_NE(logins[0].fields[4], u"db-secret") << "the database password travels scrambled";
    // The recorded field stays scrambled, while this is what the server recovered from it; both
    // checks together show that it was scrambled and can be read back.
    EXPECT_EQ(logins[0].password, u"db-secret");

    EXPECT_EQ(link.CloseSession(), 0);
    EXPECT_EQ(link.IsConnected(), 0);
    // The end of the session is not answered, so the link returns before the server has
    // necessarily read "90". Comparing the list of codes without this wait could find it one
    // short.
    EXPECT_TRUE(peer->WaitFor([](const auto& codes) { return !codes.empty() && codes.back() == "90"; }, 5000));
    EXPECT_EQ(peer->Codes(), (std::vector<std::string>{"01", "19", "16", "90"}));
    EXPECT_EQ(link.CloseSession(), 0) << "a closed session sends nothing";
    EXPECT_EQ(peer->Codes().size(), 4u);
}

// The three cases cover a password shorter than a key half with no token, and passwords and tokens
// of 40 characters, longer than the halves, where the left and the right end differ in the last
// case.
TEST_F(ServerLinkTest, EnciphersTheIdentificationAndBuildsTheSessionKeys)
{
    struct Case {
        std::string password;
        std::string token;
    };
    for (const Case& c : std::vector<Case>{
             {"link-password", ""},
             {std::string(40, 'p') + "", std::string(20, 't') + std::string(20, 'u')},
             {"0123456789abcdefghijKLMNOPQRSTUVWXYZ_-+=", "TOKENtokenTOKENtokenTOKENtokenTOKENtoken!"}}) {
        SCOPED_TRACE(c.password);
        peer->SetPassword(CString::FromUtf8(c.password));
        peer->SetToken(c.token);
        ServerLinkSettings settings = Settings();
        settings.password = CString::FromUtf8(c.password);
        settings.cipher = true;
        ServerLink link;
        CString error;
        ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), &error), 0) << error.ToUtf8();
        // One server serves all the cases and keeps its records, so the latest entry is the one of
        // this round.
        const auto seen = peer->Identifications().back();
        EXPECT_TRUE(seen.enciphered);
        EXPECT_EQ(seen.password.ToUtf8(), c.password);
        EXPECT_EQ(seen.clientId, u"0636");
        const CString password = CString::FromUtf8(c.password);
        const CString token = CString::FromUtf8(c.token);
        // Each key takes up to 16 characters of the password and 16 of the token: the send key
        // from their right ends, the receive key from their left. In the second case the send key
        // is 16 times p and 16 times u, the receive key 16 times p and 16 times t. With
        // "link-password" and no token both keys are the 13 characters of the password.
        EXPECT_EQ(link.SendKey(), password.Right(16) + token.Right(16));
        EXPECT_EQ(link.ReceiveKey(), password.Left(16) + token.Left(16));
        // The server works out the keys for itself, from the password it recovered and the token
        // it gave; unequal keys would garble the first frame after the identification.
        EXPECT_EQ(seen.sendKey, link.SendKey());
        EXPECT_EQ(seen.receiveKey, link.ReceiveKey());
        EXPECT_LE(link.SendKey().GetLength(), 32);
        // Everything after the identification travels under the session keys both ways.
        ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT CODE, NAME FROM ITEMS ORDER BY CODE"), 0) << link.GetLastErrorText().ToUtf8();
        EXPECT_EQ(Rows(link), (std::vector<std::string>{"A1|Apples", "B2|Pears", "C3|Plums"}));
        EXPECT_EQ(peer->DatabaseLogins().back().password, u"db-secret");
        EXPECT_EQ(link.CloseSession(), 0);
    }
}

TEST_F(ServerLinkTest, IdentifiesOverAMappedBluetoothAddress)
{
    // Written again after SetUp because the mapping needs the port of the running server. The file
    // is replaced whole, so the request-field key has to be in it once more.
    folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") + kFieldKey +
                                                "\r\n[Bluetooth]\r\nStack=StandIn\r\n[BluetoothPorts]\r\n0080371234AB=127.0.0.1:" +
                                                std::to_string(peer->Port()) + "\r\n");
    for (bool cipher : {false, true}) {
        ServerLinkSettings settings = Settings();
        settings.kind = 4;
        // The address has colons here and none in the settings, so the lookup must treat both
        // spellings as the same address.
        settings.server = u"00:80:37:12:34:AB";
        settings.cipher = cipher;
        peer->SetToken("bluetooth-token");
        ServerLink link;
        CString error;
        ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), &error), 0) << error.ToUtf8();
        EXPECT_EQ(peer->Identifications().back().enciphered, cipher);
        EXPECT_EQ(peer->Identifications().back().password, u"link-password");
        ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT CODE, NAME FROM ITEMS ORDER BY CODE"), 0);
        EXPECT_EQ(Rows(link).size(), 3u);
        EXPECT_EQ(link.CloseSession(), 0);
    }
    // An address the settings do not map: the socket does not open.
    ServerLinkSettings unmapped = Settings();
    unmapped.kind = 4;
    unmapped.server = u"001122334455";
    ServerLink link;
    CString error;
    // The same code as for a server nobody listens on: the failure lies before the identification.
    EXPECT_EQ(link.OpenAndIdentify(unmapped, Identity(), error), 14);
    EXPECT_FALSE(error.IsEmpty());
}

TEST_F(ServerLinkTest, ScrambledPasswordsUseFreshDigitsOneToNine)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        // An empty password still yields six characters, all of them random digits; its scrambled
        // form therefore does not look empty.
        const CString empty = ServerLink::ScramblePassword(CString());
        ASSERT_EQ(empty.GetLength(), 6);
        for (int d = 0; d < 6; ++d)
            EXPECT_TRUE(empty[d] >= u'1' && empty[d] <= u'9');
        const CString scrambled = ServerLink::ScramblePassword(u"abc");
        seen.insert(scrambled.ToUtf8());
        EXPECT_EQ(testing_support::RecoverScrambledPassword(scrambled), u"abc");
    }
    // Two different results among twenty are enough. The digits are random, so asking for twenty
    // different ones could fail by chance.
    EXPECT_GT(seen.size(), 1u) << "the same password scrambles differently each time";
}

TEST_F(ServerLinkTest, RefusalAndSilenceEndInTheirCodesAndTexts)
{
    peer->SetIdentificationAnswer("NOTOK\x08Terminal not allowed");
    ServerLink refused;
    CString error;
    EXPECT_EQ(refused.OpenAndIdentify(Settings(), Identity(), error), 8);
    // Whatever follows "NOTOK" is appended to the fixed text as it stands, the control character
    // included.
    EXPECT_EQ(error, u"Identification process failed!\r\n\x0008Terminal not allowed");
    EXPECT_EQ(peer->Connections(), 1) << "a refusal is not tried again";

    // A server that never answers: tries + 1 sockets, 250 ms apart, only the last sets the text.
    peer->SetIdentificationAnswer("");
    peer->SetSilent(true);
    ServerLinkSettings settings = Settings();
    settings.timeout = 1;
    settings.tries = 2;
    ServerLink unanswered;
    // The timeout is one second per attempt, so the three attempts take a little over three
    // seconds before the code 6 comes back.
    EXPECT_EQ(unanswered.OpenAndIdentify(settings, Identity(), error), 6);
    EXPECT_EQ(error, u"Didn't receive answer to identification request!");
    // One connection from the refused link above and three from this one, the first attempt and
    // two tries.
    EXPECT_EQ(peer->Connections(), 4);

    // Nobody listening: the socket does not open.
    peer->Stop();
    ServerLink nobody;
    settings.tries = 0;
    // With the server stopped the loopback port refuses the connection, which gives 14 and not the
    // 6 of a server that stays silent.
    EXPECT_EQ(nobody.OpenAndIdentify(settings, Identity(), error), 14);
    EXPECT_FALSE(error.IsEmpty());
    ServerLinkSettings unknown = Settings();
    unknown.kind = 5;
    // The server is still stopped, yet the result is 1 and not 14: the unknown kind is noticed
    // before a socket is tried.
    EXPECT_EQ(nobody.OpenAndIdentify(unknown, Identity(), error), 1);
}

// Regression: a second attempt of an enciphered identification went out enciphered twice,
// under the keys the failed first attempt had left.
TEST_F(ServerLinkTest, AnEncipheredIdentificationIsTriedAgainFromPlain)
{
    peer->SetToken("retry-token");
    peer->CutNextConnectionAfter(1);  // the first connection takes "01" and dies unanswered
    ServerLinkSettings settings = Settings();
    settings.cipher = true;
    settings.tries = 1;
    ServerLink link;
    CString error;
    ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), &error), 0) << error.ToUtf8();
    EXPECT_EQ(peer->Connections(), 2);
    // Two connections but one identification on record: the first connection was cut before the
    // server made an identification of what it took.
    ASSERT_EQ(peer->Identifications().size(), 1u);
    // The server could not read the password back if the second attempt had enciphered the text of
    // the first once more.
    EXPECT_EQ(peer->Identifications()[0].password, u"link-password");
    ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT CODE FROM ITEMS"), 0);
    EXPECT_EQ(link.GetRowCount(), 3);
}

TEST_F(ServerLinkTest, WithoutARequestFieldKeyNoDatabaseRequestIsSent)
{
    // An empty key, one far too short, and one of the full 54 characters that fails just for its
    // "!". The last shows that the characters are checked and not the length alone.
    for (const std::string& setting : {std::string(), std::string("tooShort"), std::string(53, 'a') + "!"}) {
        folder.WriteFile("Windows/qclient.ini", "[Keys]\r\nSyncRequestFieldKey=" + setting + "\r\n");
        ServerLink link;
        CString error;
        EXPECT_EQ(link.OpenDatabaseSession(Settings(), Identity(), Profile(), &error), 51);
        // An empty setting counts as not configured, a malformed one as not valid. Find gives -1
        // when the text does not occur.
        EXPECT_NE(error.Find(setting.empty() ? u"is not configured" : u"is not valid"), -1) << error.ToUtf8();
        // The message must not carry the key that works for this server.
        EXPECT_EQ(error.Find(CString(kFieldKey)), -1);
        EXPECT_EQ(link.IsConnected(), 0);
    }
    EXPECT_TRUE(peer->DatabaseLogins().empty()) << "no \"19\" went out without the key";
}

TEST_F(ServerLinkTest, DatabaseAnswersOtherThanOk)
{
    struct Case {
        std::string answer;
        int result;
        const char16_t* error;
    };
    // The text after "NOTOK" is kept with its leading blank. "OKAY" begins with "OK" and is still
    // no success, so the answer is compared whole; it gets a code of its own and no text.
    for (const Case& c : std::vector<Case>{{"NOTOK Login failed", 54, u" Login failed"}, {"OKAY", 55, u""}}) {
        peer->SetDatabaseAnswer(c.answer);
        ServerLink link;
        CString error;
        EXPECT_EQ(link.OpenDatabaseSession(Settings(), Identity(), Profile(), &error), c.result) << c.answer;
        EXPECT_EQ(error, CString(c.error));
        EXPECT_EQ(link.IsConnected(), 0);
    }
}

TEST_F(ServerLinkTest, RemoteSqlFillsTheResultAsRowsArrive)
{
    ServerLink link;
    // The error text is optional; a caller that needs the code alone passes null.
    ASSERT_EQ(link.OpenDatabaseSession(Settings(), Identity(), Profile(), nullptr), 0);
    ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT CODE, NAME FROM ITEMS ORDER BY CODE"), 0);
    EXPECT_EQ(link.GetRowCount(), 3);
    EXPECT_EQ(link.GetColumnCount(), 2);
    // The header holds the column names in one text, parted by the same character 5 that parts the
    // fields of a row.
    EXPECT_EQ(link.Result().Header(), u"CODE\x0005NAME");
    EXPECT_EQ(Rows(link), (std::vector<std::string>{"A1|Apples", "B2|Pears", "C3|Plums"}));
    // Holds because Rows() has just walked the cursor past the last row.
    EXPECT_EQ(link.IsEOF(), 1);
    EXPECT_EQ(link.GetField(1), u"Plums") << "after the end the last row stays current";

    ASSERT_EQ(link.ExecuteRemoteSql(u"INSERT INTO ITEMS VALUES('D4','Figs')"), 0);
    // Zero rows after a statement that ran, against -1 further down after one the server refused:
    // the count alone tells the two apart.
    EXPECT_EQ(link.GetRowCount(), 0);
    EXPECT_EQ(link.GetColumnCount(), 0) << "no columns: no header";
    EXPECT_EQ(link.MoveFirst(), 0);
    EXPECT_EQ(link.IsEOF(), 1);
    // Asked directly in the server's database, which shows that the statement took effect there
    // and was not merely answered.
    EXPECT_EQ(peer->Query("SELECT NAME FROM ITEMS WHERE CODE='D4'"), (std::vector<std::vector<std::string>>{{"Figs"}}));

    EXPECT_EQ(link.ExecuteRemoteSql(u"SELECT * FROM MISSING"), 1);
    EXPECT_EQ(link.GetLastErrorText(), u"no such table: MISSING");
    EXPECT_EQ(link.GetRowCount(), -1);
    EXPECT_EQ(link.IsConnected(), 1) << "a refused statement keeps the session";
    ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT NAME FROM ITEMS WHERE CODE='A1'"), 0);
    auto rows = link.DetachResult();
    ASSERT_TRUE(rows);
    // A detached row is the whole row text; with one column it equals the field.
    EXPECT_EQ(rows[0], u"Apples");
    EXPECT_FALSE(link.DetachResult()) << "the rows were handed over";
    // After the handover the cursor calls must find an empty result, since the caller now owns the
    // rows and may free them at any time.
    link.MoveFirst();
    EXPECT_EQ(link.GetField(0), u"") << "the link no longer reads rows it gave away";
}

TEST_F(ServerLinkTest, TheGuardRefusesStackedStatementsWithoutSendingThem)
{
    struct Case {
        const char16_t* sql;
        bool passes;
    };
    // What counts is whether a semicolon stands outside single quotes. In 'a'';'';b' each doubled
    // quote closes and reopens the text, so both semicolons are inside and it passes. "SELECT 1;"
    // is refused although nothing follows the semicolon.
    const std::vector<Case> cases{
        {u"SELECT 1; DROP TABLE ITEMS", false},
        {u"UPDATE ITEMS SET NAME = 'x;y'", true},
        {u"UPDATE ITEMS SET NAME = 'x;y'; DELETE FROM ITEMS", false},
        {u"INSERT INTO ITEMS VALUES ('a;b', 'c')", true},
        {u"INSERT INTO ITEMS VALUES ('a;b', 'c'); DROP TABLE ITEMS", false},
        {u"SELECT ';'", true},
        {u"SELECT 'a'';'';b'", true},
        {u"SELECT CODE FROM ITEMS", true},
        {u"SELECT 1;", false},
    };
    // The guard function is checked by itself first, so a failure below points to the link's use
    // of it.
    for (const Case& c : cases)
        EXPECT_EQ(SqlGuardPasses(c.sql), c.passes) << CString(c.sql).ToUtf8();

    ServerLink link;
    link.SetSqlGuard(true);
    ASSERT_EQ(link.OpenDatabaseSession(Settings(), Identity(), Profile(), nullptr), 0);
    // Counts the statements that should have reached the server; comparing it after each case
    // shows a refused one that was sent all the same.
    size_t sent = 0;
    for (const Case& c : cases) {
        const int result = link.ExecuteRemoteSql(c.sql);
        if (c.passes) {
            ++sent;
            // Any result but the guard's own 2 will do: what the server makes of the statement is
            // not the point here.
            EXPECT_NE(result, 2) << CString(c.sql).ToUtf8();
        } else {
            EXPECT_EQ(result, 2) << CString(c.sql).ToUtf8();
            EXPECT_EQ(link.GetLastErrorText(), u"Unauthorized SQL Injection detected!");
        }
        EXPECT_EQ(peer->Statements().size(), sent) << "a refused statement sends nothing";
    }
    EXPECT_EQ(link.ExecuteRemoteSql(u"SELECT COUNT(*) FROM ITEMS"), 0) << "the session stays usable";

    // The guard is off unless it is switched on for the link.
    ServerLink unguarded;
    ASSERT_EQ(unguarded.OpenDatabaseSession(Settings(), Identity(), Profile(), nullptr), 0);
    unguarded.ExecuteRemoteSql(u"SELECT 1; SELECT 2");
    EXPECT_EQ(peer->Statements().back(), u"SELECT 1; SELECT 2") << "without the guard the statement goes as given";
}

TEST_F(ServerLinkTest, AStatementAfterACutFailsAndTheSessionReconnects)
{
    // The server takes the identification, the database request and the statement, then
    // the line goes dead.
    peer->CutNextConnectionAfter(3);
    ServerLink link;
    ASSERT_EQ(link.OpenDatabaseSession(Settings(), Identity(), Profile(), nullptr), 0);
    // The answer cannot come any more, and either code stands for a failed line rather than a
    // refused statement, which would be 1.
    const int broken = link.ExecuteRemoteSql(u"SELECT CODE FROM ITEMS");
    EXPECT_TRUE(broken == -1 || broken == -2) << broken;
    EXPECT_EQ(link.IsConnected(), 0);
    CString error;
    // Takes no settings: the link repeats the open with those of its first session, which is why
    // it must keep them after the cut.
    ASSERT_EQ(link.Reconnect(&error), 0) << error.ToUtf8();
    EXPECT_EQ(link.IsConnected(), 1);
    ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT CODE FROM ITEMS ORDER BY CODE"), 0);
    EXPECT_EQ(link.GetRowCount(), 3);
    EXPECT_EQ(peer->Connections(), 2);
    EXPECT_EQ(peer->DatabaseLogins().size(), 2u) << "the new session connects the database again";
}

TEST_F(ServerLinkTest, TheKeepAliveRunsBetweenStatementsOfASession)
{
    ServerLinkSettings settings = Settings();
    settings.timeout = 1;  // a "96" about every quarter second
    ServerLink link;
    ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), nullptr), 0);
    EXPECT_TRUE(link.KeepAliveRunning());
    // Statements and keep-alive frames share the line; neither garbles the other.
    for (int round = 0; round < 3; ++round) {
        // The server's count runs on from round to round, so the totals to wait for are 2, 4 and
        // 6.
        ASSERT_TRUE(peer->WaitForKeepAlives(2 * (round + 1), 5000));
        ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT CODE, NAME FROM ITEMS ORDER BY CODE"), 0);
        EXPECT_EQ(Rows(link).size(), 3u);
        EXPECT_TRUE(link.KeepAliveRunning()) << "the statement starts the keep-alive again";
    }
    EXPECT_EQ(link.CloseSession(), 0);
    EXPECT_FALSE(link.KeepAliveRunning());
    // Taken after the close, so that keep-alives of the session itself do not count. At one every
    // quarter second, 600 ms would show at least two if the thread still ran.
    const int sent = peer->KeepAlives();
    EXPECT_FALSE(peer->WaitForKeepAlives(sent + 1, 600)) << "no keep-alive after the session ended";
}

TEST_F(ServerLinkTest, ApplicationRequests)
{
    // For these three requests the first character is the outcome, '1' or '0', and the rest the
    // text; the shell command below answers with OK or NOTOK instead.
    peer->SetRequestAnswer("20", "21", "1exit code 0");
    peer->SetRequestAnswer("24", "25", "0No such application");
    peer->SetRequestAnswer("26", "27", "1notepad.exe\x08" "calc.exe");
    peer->SetRequestAnswer("28", "29", "NOTOK\x08" "Access denied");

    ServerLink run;
    CString out = u"untouched";
    // Without waiting, success means that the request went out. The server's answer is set up, yet
    // its text must not reach the output.
    EXPECT_EQ(run.RunApplication(Settings(), 7, u"descriptor", false, 30, u"notepad.exe a.txt", out), 0);
    EXPECT_EQ(out, u"untouched") << "without waiting the answer is not read";
    // The codes are then "01", "20" and "90". Waiting for the last keeps the next link's frames
    // from coming in before it, as the whole order is compared at the end.
    ASSERT_TRUE(peer->WaitFor([](const auto& codes) { return codes.size() >= 3 && codes[2] == "90"; }, 5000));
    EXPECT_EQ(peer->Identifications().back().clientId, u"QC40");
    EXPECT_EQ(peer->Identifications().back().terminalId.GetLength(), 14);
    ServerLink waiting;
    EXPECT_EQ(waiting.RunApplication(Settings(), 7, u"descriptor", true, -5, u"calc.exe", out), 0);
    EXPECT_EQ(out, u"exit code 0");

    ServerLink terminate;
    // The '0' in front turns into -4, and the text behind it is still handed to the caller.
    EXPECT_EQ(terminate.TerminateApplication(Settings(), 7, u"descriptor", u"calc.exe", out), -4);
    EXPECT_EQ(out, u"No such application");

    ServerLink list;
    EXPECT_EQ(list.ListRunningApplications(Settings(), 7, u"descriptor", u"*", out), 0);
    // The flag is cut off and the separator between the names stays as the server sent it.
    EXPECT_EQ(out, u"notepad.exe\x0008" "calc.exe");
    EXPECT_EQ(peer->Identifications().back().clientId, u"0636");

    ServerLink shell;
    EXPECT_EQ(shell.ExecuteShellCommand(Settings(), 7, u"descriptor", {u"cmd", u"/c", u"dir", u""}, out), -4);
    // The separator after "NOTOK" is dropped here, unlike in the refusal of an identification,
    // where it stays in the text.
    EXPECT_EQ(out, u"Access denied");

    const auto statements = peer->Codes();
    std::vector<std::string> requests;
    for (const std::string& code : statements) {
        // Each request opens a link of its own and identifies first; leaving out the "01" keeps
        // the list to what the requests themselves sent.
        if (code != "01")
            requests.push_back(code);
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"20", "90", "20", "90", "24", "26", "90", "28"}))
        << "a reported error sends no \"90\"";
}

// Under the session cipher an application's answer is judged by its plain text as it is
// deciphered block by block: one character past the cap is refused with the cap's result
// and nothing is stored; an answer exactly at the cap is stored whole.
TEST_F(ServerLinkTest, EncipheredApplicationAnswersAreJudgedByTheirPlainText)
{
    ServerLinkSettings settings = Settings();
    settings.cipher = true;
    // Far longer than 16 MiB take to come, also on a loaded machine.
    settings.timeout = testing_support::LongLinkSeconds();
    const struct {
        size_t length;  // of the text, the flag character included
        int result;
    } cases[] = {{size_t{kMaxTextLength} + 1, kAnswerPastCap}, {size_t{kMaxTextLength}, 0}};
    // The refused length comes first and the accepted one second, each over a new link, so a link
    // closed by the refusal does not disturb the other case.
    for (const auto& c : cases) {
        // The length includes the flag: the text is one flag and length - 1 letters, and the
        // stored output is therefore one character shorter than the cap.
        peer->SetRequestAnswer("26", "27", "1" + std::string(c.length - 1, 'p'));
        ServerLink list;
        CString out = u"untouched";
        EXPECT_EQ(list.ListRunningApplications(settings, 7, u"descriptor", u"*", out), c.result) << c.length;
        EXPECT_TRUE(peer->Identifications().back().enciphered);
        if (c.result == 0)
            EXPECT_EQ(static_cast<size_t>(out.GetLength()), c.length - 1);
        else
            EXPECT_EQ(out, u"untouched");
    }
}

// A row that takes the rows of a result past their bound is refused while it arrives, at
// the byte (or, enciphered, the cipher block) that does, with the bound's result and
// nothing kept: the server stalls well before the row's end and is not waited for. Before,
// the row was received (and deciphered) whole before it was counted.
TEST_F(ServerLinkTest, ARowPastTheBoundOnAResultIsRefusedAsItArrives)
{
    folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") + kFieldKey +
                                                "\r\n[Limits]\r\nMaxResultBytes=2000000\r\n");
    // 1,500,000 characters: 3,000,000 bytes as a text, where the bound is 2,000,000.
    peer->Query("CREATE TABLE BIG(T TEXT)");
    // 750,000 zero bytes become 1,500,000 hex digits, all '0', and replace turns each into an x.
    // This builds the long row in the server without sending it as a statement.
    peer->Query("INSERT INTO BIG VALUES(replace(hex(zeroblob(750000)), '0', 'x'))");
    for (const bool cipher : {false, true}) {
        SCOPED_TRACE(cipher ? "enciphered" : "plain");
        ServerLinkSettings settings = Settings();
        settings.cipher = cipher;
        // A receive that waited for the row's end would wait this long.
        settings.timeout = testing_support::LongLinkSeconds();
        ServerLink link;
        CString error;
        ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), &error), 0) << error.ToUtf8();
        // About 1,000,000 bytes of the row pass the bound; the server sends 1,200,000.
        const int stalledBefore = peer->FramesStalled();
        peer->StallNextFrameLongerThan(1200000);
        EXPECT_EQ(link.ExecuteRemoteSql(u"SELECT T FROM BIG"), kRemoteResultPastBound);
        EXPECT_EQ(peer->FramesStalled(), stalledBefore + 1);
        EXPECT_EQ(link.GetRowCount(), -1);
        // The rest of the row may still be on its way and would be taken for the answer to the
        // next statement, so the link cannot be kept.
        EXPECT_EQ(link.IsConnected(), 0) << "the server was still sending: the link closed";
    }
    // A row within the bound is kept, also enciphered.
    peer->Query("UPDATE BIG SET T = substr(T, 1, 900000)");
    // Back within the bound: 900,000 characters are 1,800,000 bytes of text against 2,000,000, so
    // the same table is now read whole.
    ServerLinkSettings settings = Settings();
    settings.cipher = true;
    settings.timeout = testing_support::LongLinkSeconds();
    ServerLink link;
    CString error;
    ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), &error), 0) << error.ToUtf8();
    ASSERT_EQ(link.ExecuteRemoteSql(u"SELECT T FROM BIG"), 0);
    ASSERT_EQ(link.MoveFirst(), 1);
    EXPECT_EQ(link.GetField(0).GetLength(), 900000);
    EXPECT_EQ(link.CloseSession(), 0);
}

// Every answer of a remote statement is watched as it arrives: a refusal ("15" "NOTOK")
// past the cap on texts, and a header past the bound on a result or past the cap, are
// refused at the byte that passes the bound; the server stalls soon after it and is not
// waited for. Nothing is kept, the last error text is the bound's message, and the link
// closes. Before, the refusal became the last error text whole (200,000,083 characters)
// and the header was kept unwatched.
TEST_F(ServerLinkTest, AnswersOfAStatementPastTheirBoundAreRefusedAsTheyArrive)
{
    // Long enough to pass the cap on texts, which two of the cases need, and far past the small
    // bound of the third.
    const std::string big(20000000, 'r');
    // The answer frames are sent as listed. A case's bound decides which of the two results is
    // expected: with the default it lies above the cap, so the cap is met first.
    const struct Case {
        const char* name;
        const char* maxResultBytes;  // empty: the default bound, far above the cap
        std::vector<RemoteSqlPeer::AnswerFrame> answer;
        // Must lie past the byte that breaks the bound and before the frame's end. For the bound
        // of 1,000,000 bytes that byte comes at about 500,000 characters of two bytes each, and
        // the server stops after 600,000.
        size_t stallAfter;           // bytes of the long frame the server sends before it stalls
        int result;
        const char16_t* message;
    } cases[] = {
        {"refusal past the cap", "", {{"15", "NOTOK" + big}}, size_t{kMaxTextLength} + 100, kRemoteAnswerPastCap,
         kTextTooLongMessage},
        {"header past the bound", "1000000", {{"15", "OK1"}, {"14", big}, {"14", "A1"}, {"17", ""}}, 600000,
         kRemoteResultPastBound, kOutOfMemoryMessage},
        {"header past the cap", "", {{"15", "OK1"}, {"14", big}, {"14", "A1"}, {"17", ""}},
         size_t{kMaxTextLength} + 100, kRemoteAnswerPastCap, kTextTooLongMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string settings = std::string("[Keys]\r\nSyncRequestFieldKey=") + kFieldKey + "\r\n";
        // An empty entry writes no limit at all, which leaves the default in force; the key is
        // written each time because the file is replaced whole.
        if (*c.maxResultBytes != 0)
            settings += std::string("[Limits]\r\nMaxResultBytes=") + c.maxResultBytes + "\r\n";
        folder.WriteFile("Windows/qclient.ini", settings);
        const auto answer = c.answer;
        // The handler holds a copy of the frames, so it does not depend on the loop's variables
        // for as long as the server keeps it. It replaces the handler of the case before.
        peer->SetRequestHandler("13", [answer](const std::string&) { return answer; });
        ServerLinkSettings linkSettings = Settings();
        // A receive that waited for the frame's end would wait this long.
        linkSettings.timeout = testing_support::LongLinkSeconds();
        ServerLink link;
        CString error;
        ASSERT_EQ(link.OpenDatabaseSession(linkSettings, Identity(), Profile(), &error), 0) << error.ToUtf8();
        const int stalledBefore = peer->FramesStalled();
        // Set after the session is open, so that the stall falls to the answer of the statement.
        peer->StallNextFrameLongerThan(c.stallAfter);
        EXPECT_EQ(link.ExecuteRemoteSql(u"SELECT CODE FROM ITEMS"), c.result);
        EXPECT_EQ(peer->FramesStalled(), stalledBefore + 1) << "refused before the frame's end came";
        EXPECT_EQ(link.GetLastErrorText(), CString(c.message));
        EXPECT_EQ(link.GetRowCount(), -1);
        // The part of a header that did arrive is thrown away too, so no half list of columns can
        // be read.
        EXPECT_EQ(link.Result().Header(), u"");
        EXPECT_EQ(link.IsConnected(), 0) << "the server was still sending: the link closed";
    }
}

// A refusal within the cap is the last error text as the server wrote it.
TEST_F(ServerLinkTest, ARefusalWithinTheCapIsKeptWhole)
{
    // With "NOTOK" in front the payload is five characters short of the cap, so it must pass the
    // watch that refuses longer ones.
    const std::string text(size_t{kMaxTextLength} - 10, 'r');
    peer->SetRequestHandler("13", [text](const std::string&) {
        return std::vector<RemoteSqlPeer::AnswerFrame>{{"15", "NOTOK" + text}};
    });
    ServerLinkSettings settings = Settings();
    settings.timeout = testing_support::LongLinkSeconds();
    ServerLink link;
    CString error;
    ASSERT_EQ(link.OpenDatabaseSession(settings, Identity(), Profile(), &error), 0) << error.ToUtf8();
    // An ordinary refusal gives 1 and keeps the session, since the frame was read to its end and
    // the line is ready for the next statement.
    EXPECT_EQ(link.ExecuteRemoteSql(u"SELECT CODE FROM ITEMS"), 1);
    EXPECT_EQ(link.GetLastErrorText().GetLength(), kMaxTextLength - 10);
    EXPECT_EQ(link.IsConnected(), 1);
    EXPECT_EQ(link.CloseSession(), 0);
}

TEST_F(ServerLinkTest, ApplicationRequestPayloads)
{
    peer->SetRequestAnswer("20", "21", "1");
    peer->SetRequestAnswer("28", "29", "OK");
    ServerLink run;
    CString out;
    ASSERT_EQ(run.RunApplication(Settings(), 1, u"", false, 30, u"notepad.exe a.txt", out), 0);
    // The number 30 goes out padded with zeros; eleven characters stand before the command line,
    // which follows without a separator.
    EXPECT_EQ(peer->LastPayload("20"), "00000000030notepad.exe a.txt");
    ServerLink shell;
    out = u"stale";
    ASSERT_EQ(shell.ExecuteShellCommand(Settings(), 1, u"", {u"a", u"b", u"c", u"d"}, out), 0);
    // A success without text clears the output, so an old text cannot be taken for the answer.
    EXPECT_EQ(out, u"");
    // The four arguments are joined by character 8, with none after the last.
    EXPECT_EQ(peer->LastPayload("28"), "a\x08" "b\x08" "c\x08" "d");

    ServerLinkSettings settings = Settings();
    settings.kind = 0;
    ServerLink unknown;
    out = u"kept";
    EXPECT_EQ(unknown.RunApplication(settings, 1, u"", false, 30, u"x", out), 1);
    EXPECT_EQ(out, u"kept");
    // The two connections are those of the run and the shell command above.
    EXPECT_EQ(peer->Connections(), 2) << "an unknown link kind opens nothing";
}

TEST_F(ServerLinkTest, AnImageFileTravelsLzmaCompressedInBlocks)
{
    if (!testing_support::HasTool("xz"))
        GTEST_SKIP() << "xz is not installed";
    // A fixed seed gives the same picture in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string picture;
    // About one byte in seven is random and the others run through a to e: the data can be packed,
    // but not down to almost nothing.
    for (int i = 0; i < 6000; ++i)
        picture += static_cast<char>(random() % 7 == 0 ? random() : 'a' + i % 5);
    folder.WriteFile("logo.bmp", picture);
    ServerLink link;
    CString error;
    ASSERT_EQ(link.OpenAndIdentify(Settings(), ServerIdentity{kClientApplications, 1, u"", u""}, error), 0);
    // The link stays open after the file is sent, and the same one is used again below for the
    // failing transfers.
    ASSERT_EQ(link.SendImageFile(folder.Device("logo.bmp"), error), 0) << error.ToUtf8();
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "logo.bmp.LZM")) << "the packed copy is deleted";

    const std::string packed = peer->ImageData();
    const auto blocks = peer->ImageBlockSizes();
    ASSERT_FALSE(blocks.empty());
    // Writing i + 1 < size leaves out the last block, the one block that may be shorter than 1000
    // bytes.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], 1000u);
    EXPECT_LE(blocks.back(), 1000u);
    // An independent tool unpacks the joined blocks, so a mistake shared by the packing and an
    // unpacking of the program's own could not hide.
    const auto unpacked = testing_support::RunTool({"xz", "--format=lzma", "-dc"}, packed);
    EXPECT_EQ(unpacked.exitCode, 0);
    EXPECT_EQ(unpacked.output, picture) << "xz unpacks what the server got to the original";

    // The server reports an error on the count.
    peer->SetRequestAnswer("05", "37", "Disk full");
    ASSERT_EQ(link.SendImageFile(folder.Device("logo.bmp"), error), 207);
    EXPECT_EQ(error, u"Error sending image file to server!\r\nDisk full");
    // After the server's error the link's last word is "97", sent without waiting for the server
    // to read it.
    EXPECT_TRUE(peer->WaitFor([](const auto& codes) { return codes.back() == "97"; }, 5000));

    // A picture that cannot be read has its own code, and no packed copy is left behind.
    EXPECT_EQ(link.SendImageFile(folder.Device("missing.bmp"), error), 211);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing.bmp.LZM"));
}

TEST_F(ServerLinkTest, DateAndTimeWithoutIdentification)
{
    peer->SetDateTime("20261214231500");
    ServerLink link;
    CString answer;
    ServerLinkSettings settings = Settings();
    settings.cipher = true;  // the request always goes in plain
    EXPECT_EQ(link.RequestDateTime(settings, 3, u"descriptor", answer), 0);
    EXPECT_EQ(answer, u"20261214231500");
    // The single "32" shows that neither an identification nor a closing frame went out.
    EXPECT_EQ(peer->Codes(), (std::vector<std::string>{"32"}));
    settings.kind = 5;
    EXPECT_EQ(link.RequestDateTime(settings, 3, u"descriptor", answer), 1);
    peer->Stop();
    settings.kind = 3;
    settings.timeout = 1;
    // Nothing listens any more: this request has 2 for that, where the identification has 14. The
    // kind was checked before the stop so that its 1 cannot come from a missing server.
    EXPECT_EQ(link.RequestDateTime(settings, 3, u"descriptor", answer), 2);
}

// ---- The cursor on its own ------------------------------------------------------------

TEST(RemoteResult, CursorEdges)
{
    // One object is used for all the results below, so each Begin must also clear what the result
    // before it left.
    RemoteResult result;
    result.Begin();
    result.Announce(0);
    result.Finish();
    // An announced count of zero is a complete result: there is no first row, the end is reached
    // at once and a field reads as an empty text.
    EXPECT_EQ(result.MoveFirst(), 0);
    EXPECT_EQ(result.IsEOF(), 1);
    EXPECT_EQ(result.GetField(0), u"");
    EXPECT_EQ(result.GetColumnCount(), 0);

    result.Begin();
    result.Announce(2);
    result.SetHeader(u"A\x0005" "B");
    // Three rows for an announced count of two: the third must neither be kept nor raise the
    // count.
    for (const char16_t* row : {u"1\x0005" "x", u"2\x0005" "y", u"3\x0005" "z"})
        result.AddRow(row);
    result.Finish();
    EXPECT_EQ(result.GetRowCount(), 2) << "a row beyond the announced count is dropped";
    EXPECT_EQ(result.GetColumnCount(), 2);
    // No MoveFirst came before: a finished result stands on its first row, so the first MoveNext
    // leads to the second.
    EXPECT_EQ(result.MoveNext(), 1);
    EXPECT_EQ(result.GetField(1), u"y");
    EXPECT_EQ(result.MoveNext(), 0);
    // A failed MoveNext does not move off the last row, so its fields can still be read.
    EXPECT_EQ(result.GetField(0), u"2");

    // A result shorter than announced keeps its count; the rows that did not come read,
    // and are handed over, as empty texts. Before, the count fell to the rows that came.
    result.Begin();
    ASSERT_TRUE(result.Announce(3));
    result.SetHeader(u"A");
    result.AddRow(u"only");
    result.Finish();
    EXPECT_EQ(result.GetRowCount(), 3);
    std::vector<CString> read;
    // The loop runs by the announced count and not by the rows that came, so it makes three rounds
    // here.
    for (int more = result.MoveFirst(); more; more = result.MoveNext())
        read.push_back(result.GetField(0));
    EXPECT_EQ(read, (std::vector<CString>{u"only", u"", u""}));
    auto rows = result.Detach();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows[0], u"only");
    EXPECT_EQ(rows[2], u"");

    // A server that announces far more rows than the bound on a result holds: refused at
    // the announcement, before anything is allocated for it.
    result.Begin();
    // The refusal must be heeded by the caller: the count turns to -1, no rows are held and there
    // is nothing to detach.
    EXPECT_FALSE(result.Announce(2000000000));
    EXPECT_EQ(result.GetRowCount(), -1);
    EXPECT_EQ(result.RowsHeld(), 0u);
    EXPECT_FALSE(result.Detach());
}

}  // namespace

// ---- Answers a sound server does not give, from the scripted peer --------------------------

namespace {

using testing_support::PeerStep;
using testing_support::ScriptedPeer;

TEST(ServerLinkAnswers, RemoteSqlResultsAndBrokenExchanges)
{
    DeviceFolder folder;
    folder.WriteFile("Windows/qclient.ini", std::string("[Keys]\r\nSyncRequestFieldKey=") + kFieldKey + "\r\n");
    // Each case is the script after the statement and the state the link must be in afterwards. An
    // empty list of rows goes with both a count of 0 and one of -1, since neither has a first row.
    struct Case {
        const char* name;
        std::vector<PeerStep> answer;  // after the statement
        int result;
        int32_t rowCount;
        bool connected;
        std::vector<std::string> rows;
    };
    // Joining the separator as a text of its own avoids an escape running into the hex digits "1"
    // to "3" or "B" that follow it.
    const std::string sep = "\x05";
    // Each way an answer can go wrong has its own negative result. A wrong frame leaves the line
    // up; just the cut closes it. A result broken off midway is thrown away whole: in the last
    // case the row "r" arrived and is still not readable.
    const std::vector<Case> cases{
        {"OK0 and the end", {PeerStep::Answer("15", "OK0"), PeerStep::Answer("17")}, 0, 0, true, {}},
        {"OK without digits", {PeerStep::Answer("15", "OK"), PeerStep::Answer("17")}, 0, 0, true, {}},
        {"a row beyond the announced count is dropped",
         {PeerStep::Answer("15", "OK2"), PeerStep::Answer("14", "A" + sep + "B"), PeerStep::Answer("14", "1" + sep + "x"),
          PeerStep::Answer("14", "2" + sep + "y"), PeerStep::Answer("14", "3" + sep + "z"), PeerStep::Answer("17")},
         0, 2, true, {"1", "2"}},
        {"fewer rows than announced: the count stays, the rows that did not come are empty",
         {PeerStep::Answer("15", "OK3"), PeerStep::Answer("14", "A"), PeerStep::Answer("14", "only"),
          PeerStep::Answer("17")},
         0, 3, true, {"only", "", ""}},
        {"keep-alive and wait frames between the rows",
         {PeerStep::Answer("15", "OK1"), PeerStep::Answer("96"), PeerStep::Answer("14", "A"),
          PeerStep::Answer("99"), PeerStep::Answer("14", "r"), PeerStep::Answer("17")},
         0, 1, true, {"r"}},
        {"another answer code", {PeerStep::Answer("33", "x")}, -3, -1, true, {}},
        {"neither OK nor NOTOK", {PeerStep::Answer("15", "HELLO")}, -4, -1, true, {}},
        {"another frame within the result",
         {PeerStep::Answer("15", "OK2"), PeerStep::Answer("14", "A"), PeerStep::Answer("37", "x")}, -6, -1, true, {}},
        {"the line is cut within the result",
         {PeerStep::Answer("15", "OK5"), PeerStep::Answer("14", "A"), PeerStep::Answer("14", "r"), PeerStep::Cut()},
         -5, -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(false);
        ASSERT_TRUE(peer.ListenOnLoopback());
        // The common opening: the identification with its "02", the database request with its
        // "12", then the statement. It must match what the link sends, or the case's own frames
        // are not reached.
        std::vector<PeerStep> script{PeerStep::Expect("01"), PeerStep::Answer("02", "OK"), PeerStep::Expect("19"),
                                     PeerStep::Answer("12", "OK"), PeerStep::Expect("13")};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        // A script that does not cut ends in silence, so that a lost connection is not brought
        // about by the script's end while IsConnected is judged.
        if (c.answer.back().kind != PeerStep::Kind::Cut)
            script.push_back(PeerStep::Silence());
        ASSERT_TRUE(peer.Start(script));
        ServerLinkSettings settings;
        settings.kind = 3;
        settings.port = peer.Port();
        settings.server = u"127.0.0.1";
        settings.timeout = 2;
        ServerLink link;
        CString error;
        ASSERT_EQ(link.OpenDatabaseSession(settings, ServerIdentity{kClientDatabase, 1, u"", u""}, DatabaseProfile(),
                                           &error),
                  0)
            << error.ToUtf8();
        EXPECT_EQ(link.ExecuteRemoteSql(u"SELECT A, B FROM T"), c.result);
        EXPECT_EQ(link.GetRowCount(), c.rowCount);
        EXPECT_EQ(link.IsConnected(), c.connected ? 1 : 0);
        std::vector<std::string> rows;
        // Run for the failed cases as well: MoveFirst must give 0 there and not offer rows from a
        // result that was given up.
        for (int more = link.MoveFirst(); more; more = link.MoveNext())
            rows.push_back(link.GetField(0).ToUtf8());
        EXPECT_EQ(rows, c.rows);
        if (c.rowCount == 0) {
            EXPECT_EQ(link.IsEOF(), 1);
        }
        // Also fails the case when the link sent something the script did not expect, even if the
        // results above were right.
        EXPECT_TRUE(peer.Finish(10000)) << testing::PrintToString(peer.Failures());
    }
}

}  // namespace

namespace {

// A modem on a pseudo-terminal pair: the port opens, the call is dialled, the device
// identifies over serial frames; a busy line ends in the dial's code with the port open.
TEST(ServerLinkModem, IdentifiesAfterTheCallAndReportsTheDialsCode)
{
    // The script of the modem and the result of the open. The dial command is compared to the
    // character, the closing carriage return included.
    struct Case {
        const char* name;
        std::vector<PeerStep> modem;
        int expected;
    };
    const std::vector<Case> cases{
        {"connected", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Raw("\r\nCONNECT 9600\r\n"),
                       PeerStep::Expect("01"), PeerStep::Answer("02", "OK")}, 0},
        {"busy", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Raw("\r\nBUSY\r\n")}, 12},
        {"no answer", {PeerStep::ExpectText("ATDT5551234\r"), PeerStep::Silence()}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SocatPair pair;
        ASSERT_TRUE(pair.Ready()) << pair.Error();
        DeviceFolder folder;
        // Port 2 in the settings of the link leads to this entry; the modem script runs at the
        // other end of the pair.
        folder.WriteFile("Windows/qclient.ini", "[SerialPorts]\r\nCOM2:=" + pair.First() + "\r\n");
        ScriptedPeer modem(true);
        ASSERT_TRUE(modem.UseTty(pair.Second()));
        ASSERT_TRUE(modem.Start(c.modem));
        ServerLinkSettings settings;
        settings.kind = 2;
        settings.port = 2;
        settings.phoneNumber = u"5551234";
        settings.timeout = 1;
        settings.password = u"modem-password";
        ServerLink link;
        CString error;
        EXPECT_EQ(link.OpenAndIdentify(settings, ServerIdentity{kClientApplications, 1, u"", u""}, error), c.expected);
        if (c.expected != 0) {
            // A busy line and no answer share this text, so the code, 12 or 13, is what tells the
            // caller which it was.
            EXPECT_EQ(error, u"Unable to establish GSM call!");
        }
        EXPECT_TRUE(modem.Finish(8000)) << testing::PrintToString(modem.Failures());
        if (c.expected == 0) {
            ASSERT_EQ(modem.Received().size(), 1u);
            // The payload is searched and not compared whole, because the scrambled password in an
            // identification differs from run to run.
            EXPECT_NE(modem.Received()[0].payload.find("QC40"), std::string::npos);
        }
    }
}

}  // namespace
