// The sync client's object, identification and short requests against the
// second-version test server over loopback TCP: the identification's fields and
// cipher, refusals and unreachable servers with their status texts, PING, GET SERVER
// INFO, ONLINEREQUEST, the end of communication, unknown link kinds, and the small file
// helpers.
#include "sync/link/SyncClient.h"

#include "foundation/Conversions.h"
#include "foundation/IniFile.h"
#include "platform/DeviceSettings.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"
#include "support/LoopbackListener.h"
#include "support/SyncPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace synclink;
using testing_support::SyncPeer;

namespace {

// The same separator byte that Fields splits on, here as a UTF-16 unit so that it can be compared
// with a character of a CString payload.
constexpr char16_t kSeparator = u'\x0008';

// Splits at each 0x08 byte and keeps empty pieces, so n separators give n + 1 fields and an empty
// text gives one empty field. An identification opens with a separator, which makes field 0 empty:
// "\x08" "2" "\x08" "QC40" gives "", "2", "QC40", and the real fields count from 1.
std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find('\x08', start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

// Gives each test its own state, device folder and listening peer. Tests build their clients as
// locals, so a client is destroyed before the state it was constructed with.
class SyncClientRequest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test talks to a peer that
    // did not start.
    void SetUp() override
    {
        m_state.messages.SetDefaultCommMessages();
        ASSERT_TRUE(m_peer.StartTcp());
    }

    // Returns a fresh copy that a test may alter freely. It needs the started peer, since the port
    // is taken from it. The incoming folder ends in a backslash and the outgoing one does not, so
    // both spellings go through the constructor.
    SyncClientSettings Settings() const
    {
        SyncClientSettings settings;
        settings.kind = 3;
        settings.port = m_peer.Port();
        settings.server = u"127.0.0.1";
        settings.timeout = 2;
        settings.tries = 0;
        settings.incomingFolder = m_folder.Device("ToPDA\\");
        settings.outgoingFolder = m_folder.Device("ToPC");
        settings.clientId = u"QC40";
        settings.terminalNumber = 7;
        // The literal is cut after \x06 because a hex escape takes every hex digit that follows
        // it; joined, 003ABC would become part of the escape.
        settings.deviceDescriptor = u"\x06" u"003ABC" u"V4.0.0 2020-01-27";
        settings.terminalId = u"00000000000042";
        settings.password = u"secret-pass";
        return settings;
    }

    AppState m_state;
    DeviceFolder m_folder;
    SyncPeer m_peer;
};

// Only one backslash goes: "\ToPC\\" keeps its other one and becomes "\ToPC\", while the single
// one after ToPDA disappears.
TEST_F(SyncClientRequest, ConstructorDropsOneTrailingBackslashOfEachFolder)
{
    SyncClientSettings settings = Settings();
    settings.outgoingFolder = u"\\ToPC\\\\";
    SyncClient client(m_state, settings);
    EXPECT_EQ(client.IncomingFolder(), CString(u"\\ToPDA"));
    EXPECT_EQ(client.OutgoingFolder(), CString(u"\\ToPC\\"));
}

// Eleven pieces are the empty one before the leading separator and ten fields, with the extra
// identification last at index 10. The size is asserted first because the indexing below is
// unchecked.
TEST_F(SyncClientRequest, IdentificationCarriesTheFieldsAndTheExtraIdentificationOnTcp)
{
    SyncClientSettings settings = Settings();
    settings.extraIdentification = u"X";
    SyncClient client(m_state, settings);
    bool answered = false;
    ASSERT_EQ(client.Ping(answered), 0);
    EXPECT_TRUE(answered);
    const auto identifications = m_peer.Identifications();
    ASSERT_EQ(identifications.size(), 1u);
    const auto fields = Fields(identifications[0]);
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[1], "2");
    EXPECT_EQ(fields[2], "QC40");
    EXPECT_EQ(fields[3], "7");
    EXPECT_EQ(fields[4], "00000000000042");
    EXPECT_EQ(fields[7], "2");
    EXPECT_EQ(fields[8], "2");
    EXPECT_EQ(fields[9], "0");
    EXPECT_EQ(fields[10], "X");
    // The password travels scrambled, never as it is.
    EXPECT_EQ(identifications[0].find("secret-pass"), std::string::npos);
    // One Ping is a whole session: identification (01), the request (30) and the end of
    // communication (98), in that order.
    EXPECT_EQ(m_peer.Codes(), (std::vector<std::string>{"01", "30", "98"}));
}

// The payload is built without connecting. With no extra identification it still ends in a
// separator, with nothing after it. The expected prefix is cut into pieces so that the digit 2
// does not join the hex escape before it.
TEST_F(SyncClientRequest, EmptyExtraIdentificationGivesTheFirstVersionsPayload)
{
    SyncClient client(m_state, Settings());
    const CString payload = client.IdentificationPayload();
    EXPECT_EQ(payload[payload.GetLength() - 1], kSeparator);
    EXPECT_EQ(payload.Left(3), CString(u"\x0008" u"2" u"\x0008"));
}

// Each session key is 16 characters of the password followed by 16 of the token. The send key
// takes the last 16 of both (the Qs, then the Bs), the receive key the first 16 of both (the Ps,
// then "token" and eleven As). The words in the middle of the password and the token's second
// "token" must show up in neither key.
TEST_F(SyncClientRequest, EncipheredIdentificationSetsTheSessionKeysFromPasswordAndToken)
{
    SyncClientSettings settings = Settings();
    settings.cipher = true;
    settings.password = u"PPPPPPPPPPPPPPPPpasswordQQQQQQQQQQQQQQQQ";
    // The peer gets the same password before the client connects, as both ends have to arrive at
    // matching keys for the server's answer to be readable below.
    m_peer.SetPassword(settings.password);
    m_peer.SetToken("tokenAAAAAAAAAAAAAAAAtokenBBBBBBBBBBBBBBBB");
    SyncClient client(m_state, settings);
    CString text1;
    CString text3;
    CString text4;
    int number = -1;
    ASSERT_EQ(client.GetServerInfo(text1, text3, text4, number), 0) << client.LastError().ToUtf8();
    EXPECT_EQ(client.SendKey(), CString(u"QQQQQQQQQQQQQQQQBBBBBBBBBBBBBBBB"));
    EXPECT_EQ(client.ReceiveKey(), CString(u"PPPPPPPPPPPPPPPPtokenAAAAAAAAAAA"));
    EXPECT_EQ(text1, CString(u"Server"));
    EXPECT_EQ(number, 1);
    const auto fields = Fields(m_peer.Identifications().at(0));
    ASSERT_GE(fields.size(), 10u);
    EXPECT_EQ(fields[4], "00000000000042");
}

// The text after NOTOK never reaches the user: LastError holds the client's own message. Connect
// also closes the channel itself on a refusal, so the caller is not left with an open link.
TEST_F(SyncClientRequest, RefusalShowsNotAuthorizedAndNotTheServersText)
{
    m_peer.SetIdentificationAnswer("NOTOKsecret reason");
    SyncClient client(m_state, Settings());
    EXPECT_EQ(client.Connect(), 8);
    EXPECT_EQ(client.LastError(), CString(u"Not authorized!"));
    EXPECT_FALSE(client.Channel().IsOpen());
}

TEST_F(SyncClientRequest, UnreachableServerNamesAddressAndPort)
{
    SyncClientSettings settings = Settings();
    // A port on which nothing listens, so the connection attempt fails although the fixture's peer
    // is running on its own port.
    settings.port = testing_support::FreeLoopbackPort();
    settings.timeout = 1;
    SyncClient client(m_state, settings);
    EXPECT_EQ(client.Connect(), 14);
    EXPECT_EQ(client.LastError(), CString(u"Unable to connect to 127.0.0.1:") + IntToString(settings.port));
    bool answered = true;
    // For Ping an unreachable server is a valid outcome, not an error: the result is 0 and the
    // flag carries the news. The flag starts as true to prove that Ping writes it.
    EXPECT_EQ(client.Ping(answered), 0);
    EXPECT_FALSE(answered);
}

// An unknown kind is turned away before anything happens: result 1, no session at the peer, no
// error text. The flag keeps its starting value of true, unlike after a failed connection, where
// Ping sets it to false.
TEST_F(SyncClientRequest, UnknownLinkKindReturnsOneAndSendsNothing)
{
    SyncClientSettings settings = Settings();
    settings.kind = 0;
    SyncClient client(m_state, settings);
    bool answered = true;
    EXPECT_EQ(client.Ping(answered), 1);
    EXPECT_TRUE(answered);
    CString a, b, c;
    int n = 0;
    EXPECT_EQ(client.GetServerInfo(a, b, c, n), 1);
    EXPECT_EQ(client.OnlineRequest(u"", u"", u"", u"", m_folder.Device("answer.txt")), 1);
    EXPECT_EQ(client.Synchronize(0), 1);
    EXPECT_EQ(m_peer.Sessions(), 0);
    EXPECT_TRUE(client.LastError().IsEmpty());
}

TEST_F(SyncClientRequest, ServerInfoAnswers)
{
    struct Case {
        const char* answer;
        int result;
        const char16_t* text1;
        int number;
        const char16_t* text3;
        const char16_t* text4;
    };
    // An answer needs three separators. A fifth field is ignored, a number that does not parse
    // becomes 0, and an empty last field is accepted. With only two separators the result is 24
    // and no output is touched, not even those whose fields did arrive. The literals are cut after
    // each \x08 because 1, B and C are hex digits too.
    const Case cases[] = {
        {"A\x08" "12\x08" "B\x08" "C", 0, u"A", 12, u"B", u"C"},
        {"A\x08" "12\x08" "B\x08" "C\x08" "D", 0, u"A", 12, u"B", u"C"},
        {"A\x08" "x\x08" "B\x08", 0, u"A", 0, u"B", u""},
        {"A\x08" "12\x08" "B", 24, u"old", -5, u"old", u"old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_peer.SetServerInfo(c.answer);
        SyncClient client(m_state, Settings());
        // Starting values that no answer contains, so an output left alone can be told from one
        // that was written.
        CString text1 = u"old", text3 = u"old", text4 = u"old";
        int number = -5;
        EXPECT_EQ(client.GetServerInfo(text1, text3, text4, number), c.result);
        EXPECT_EQ(text1, CString(c.text1));
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(text3, CString(c.text3));
        EXPECT_EQ(text4, CString(c.text4));
    }
}

// The wrong reply code ends the request with 23, and the client leaves without sending 98.
TEST_F(SyncClientRequest, ServerInfoWithAnotherAnswerCodeEndsWithoutEndOfCommunication)
{
    m_peer.SetHandler("30", [](testing_support::SyncPeerSession& session, const std::string&) {
        return session.Send("32", "x");
    });
    SyncClient client(m_state, Settings());
    CString a, b, c;
    int n = 0;
    EXPECT_EQ(client.GetServerInfo(a, b, c, n), 23);
    EXPECT_EQ(client.LastError(), CString(u"Error! Invalid answer!"));
    // The peer runs its side of the session independently, so the codes are read only after the
    // session is over; read earlier, a missing 98 would prove nothing.
    ASSERT_TRUE(m_peer.WaitForSessions(1, 5000));
    EXPECT_EQ(m_peer.Codes(), (std::vector<std::string>{"01", "30"}));
}

TEST_F(SyncClientRequest, OnlineRequestWritesTheAnswerPieces)
{
    struct Case {
        std::vector<std::string> pieces;
        std::string end;
        int result;
        std::string file;
    };
    // The closing text is compared with case: "ok" gives 25, yet the piece received before it
    // stays in the file. All rounds share one file name, so "abc" after "abcdef" also shows that a
    // new answer replaces the old content and is not appended.
    const Case cases[] = {
        {{}, "OK", 0, ""},
        {{"abc", "def"}, "OK", 0, "abcdef"},
        {{"abc"}, "ok", 25, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end + std::to_string(c.pieces.size()));
        m_peer.SetOnlineAnswer(c.pieces, c.end);
        SyncClient client(m_state, Settings());
        EXPECT_EQ(client.OnlineRequest(u"a", u"b", u"c", u"d", m_folder.Device("answer.txt")), c.result);
        EXPECT_EQ(m_folder.ReadFile("answer.txt"), c.file);
        // The four arguments travel in call order, joined by a vertical bar.
        EXPECT_EQ(m_peer.LastPayload("08"), "a|b|c|d");
    }
}

// The answer file is written by a plain open, which refuses a file the program keeps as
// every write of the platform does: an open database named in another letter case, the
// settings the settings reader read, the device settings. The request fails as an answer
// that cannot be stored does and the file stays byte for byte. Before, the answer replaced
// whatever file the project named.
TEST_F(SyncClientRequest, OnlineRequestNeverWritesItsAnswerOverAFileTheProgramKeeps)
{
    m_folder.WriteFile("QClient.ini", "[ROzedor]\r\nStartProject=Shop\r\n");
    // Writing a file creates the data folder, which must be there before the database can be
    // opened in it.
    m_folder.WriteFile("data/.keep", "");
    m_folder.WriteFile("Windows/qclient.ini", "[Device]\r\n");
    IniFile settings;
    settings.SetFileName(u"\\QClient.ini");
    settings.SetProgramSettings();
    // The value is not looked at. The read itself is what makes this file one that the program
    // keeps, and the same goes for the device setting below.
    settings.GetString(u"ROzedor", u"StartProject", CString());
    platform::GetDeviceSetting(u"Device", u"Name");
    Database inUse;
    ASSERT_TRUE(inUse.Open(m_folder.Device("data/open.qdb"), CString(), 1000, false));
    Query create(&inUse);
    ASSERT_TRUE(create.Execute(u"CREATE TABLE T (A TEXT)"));
    m_peer.SetOnlineAnswer({"junk from outside"}, "OK");
    // Each pair is the spelling given to the request and the real file on disk; they differ in
    // letter case only, so a plain comparison of names would miss them.
    const std::pair<const char*, const char*> targets[] = {
        {"DATA/OPEN.QDB", "data/open.qdb"}, {"qclient.INI", "QClient.ini"}, {"windows/QCLIENT.ini", "Windows/qclient.ini"}};
    for (const auto& [spelled, file] : targets) {
        SCOPED_TRACE(spelled);
        const std::string before = m_folder.ReadFile(file);
        // Without this check a file that was never there would pass as unchanged, empty before and
        // empty after.
        ASSERT_FALSE(before.empty());
        SyncClient client(m_state, Settings());
        EXPECT_EQ(client.OnlineRequest(u"a", u"b", u"c", u"d", m_folder.Device(spelled)), 23);
        EXPECT_EQ(m_folder.ReadFile(file), before);
    }
    // The open database must still accept a write, which shows that the refused requests did not
    // disturb the handle in use either.
    EXPECT_TRUE(create.Execute(u"INSERT INTO T VALUES ('still ours')"));
}

// The peer sends one piece (09) and then 17 where the end of data is due. The piece stays in the
// file, the result is 24, and the failure is worded twice: a precise reason goes to the server, a
// general one into LastError.
TEST_F(SyncClientRequest, OnlineRequestWithoutEndOfDataTellsTheServer)
{
    m_peer.SetHandler("08", [](testing_support::SyncPeerSession& session, const std::string&) {
        return session.Send("09", "abc") && session.Send("17", "");
    });
    SyncClient client(m_state, Settings());
    EXPECT_EQ(client.OnlineRequest(u"a", u"b", u"c", u"d", m_folder.Device("answer.txt")), 24);
    EXPECT_EQ(m_folder.ReadFile("answer.txt"), "abc");
    ASSERT_TRUE(m_peer.WaitForSessions(1, 5000));
    EXPECT_EQ(m_peer.Aborts(), (std::vector<std::string>{"Did not receive end of data reply from server!"}));
    EXPECT_EQ(client.LastError(), CString(u"Error! Invalid answer!"));
}

// Calls the steps that a request normally runs by itself, so that the result of EndCommunication
// can be seen alone. Here, too, the text sent to the server differs from the one kept in
// LastError.
TEST_F(SyncClientRequest, EndOfCommunicationAnsweredWithAnotherCode)
{
    m_peer.SetEndAnswer("97");
    SyncClient client(m_state, Settings());
    ASSERT_EQ(client.Connect(), 0);
    EXPECT_EQ(client.EndCommunication(), 20);
    EXPECT_EQ(client.LastError(), CString(u"Didn't receive end of communication!"));
    client.Disconnect();
    ASSERT_TRUE(m_peer.WaitForSessions(1, 5000));
    EXPECT_EQ(m_peer.Aborts(), (std::vector<std::string>{"Did not receive valid end of communication reply from server!"}));
}

// One trailing blank is enough to make the reply count as no answer. The exchange itself worked,
// so the result is still 0.
TEST_F(SyncClientRequest, PingReplyMustBeExact)
{
    m_peer.SetHandler("30", [](testing_support::SyncPeerSession& session, const std::string&) {
        return session.Send("31", "PING REPLY ");
    });
    SyncClient client(m_state, Settings());
    bool answered = true;
    EXPECT_EQ(client.Ping(answered), 0);
    EXPECT_FALSE(answered);
}

// A folder matching the pattern is passed over: with only "sub" present the result is empty, and
// once b.txt is added its bare name comes back, without the path.
TEST(SyncClientFiles, FirstFileSkipsFoldersAndHelpersWriteBytes)
{
    DeviceFolder folder;
    folder.WriteFile("only/sub/x.txt", "x");
    EXPECT_TRUE(SyncClient::FindFirstFileName(folder.Device("only\\*.*")).IsEmpty());
    folder.WriteFile("only/b.txt", "b");
    EXPECT_EQ(SyncClient::FindFirstFileName(folder.Device("only\\*.*")), CString(u"b.txt"));
    // The file already holds "b", so this also shows that an existing file is emptied. The helpers
    // return 1 for success and 0 for failure.
    EXPECT_EQ(SyncClient::CreateEmptyFile(folder.Device("only\\b.txt")), 1);
    EXPECT_EQ(folder.ReadFile("only/b.txt"), "");
    EXPECT_EQ(SyncClient::AppendToFile(folder.Device("only\\b.txt"), u"ab\u00e9"), 1);
    EXPECT_EQ(SyncClient::AppendToFile(folder.Device("only\\b.txt"), u"c"), 1);
    // The character U+00E9 is stored as the single byte E9, not as a two-byte UTF-8 sequence. The
    // expected literal is cut before the c, which would otherwise be read as a hex digit.
    EXPECT_EQ(folder.ReadFile("only/b.txt"), "ab\xe9" "c");
    // Appending does not create a missing folder; it fails with 0.
    EXPECT_EQ(SyncClient::AppendToFile(folder.Device("missing\\b.txt"), u"c"), 0);
}

// A total of 0 gives 0 instead of a division by zero, 500 of 1000 gives 50, and 5000 of 1000 would
// be 500 but is held at 100.
TEST(SyncClientProgress, TotalOfZeroDividesByNothing)
{
    EXPECT_EQ(SyncClient::ProgressPercent(500, 0), 0);
    EXPECT_EQ(SyncClient::ProgressPercent(500, 1000), 50);
    EXPECT_EQ(SyncClient::ProgressPercent(5000, 1000), 100);
}

}  // namespace

namespace {

// Shared by the window fixture, which sets it, and the environment below, which stops the display
// only if it was ever started.
bool g_clientDisplayStarted = false;

// The display is started once and serves all window tests, so it is stopped here, after the last
// test of the program, and not in the fixture's TearDown.
class StopClientDisplayAtEnd : public testing::Environment {
public:
    void TearDown() override
    {
        if (g_clientDisplayStarted)
            ui::StopDisplay();
        g_clientDisplayStarted = false;
    }
};

// Registered during static initialization, before the tests run. googletest takes ownership of the
// object, so nothing deletes it here, and the pointer exists only to give the call a place to run.
[[maybe_unused]] testing::Environment* const g_clientEnvironment =
    testing::AddGlobalTestEnvironment(new StopClientDisplayAtEnd);

// The communication-client dialog's progress window: two status lines and a bar.
class SyncClientWindow : public SyncClientRequest {
protected:
    void SetUp() override
    {
        SyncClientRequest::SetUp();
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        // The call is made for each test, and the old value is kept with "or", so a start that
        // reports false while the display is already running does not clear the flag.
        g_clientDisplayStarted = ui::StartDisplay(options) || g_clientDisplayStarted;
        ASSERT_TRUE(g_clientDisplayStarted);
        m_window = ui::CreateWindowEx(0, u"STATIC", u"", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 240, 120, ui::HWND(), 0);
        // The client is given only the window and the bar, so it has to reach this line and the
        // next through their parent; the ids 1000 and 1001 tell the two apart.
        m_line1 = ui::CreateWindowEx(0, u"STATIC", u"", ui::WS_CHILD | ui::WS_VISIBLE, 4, 4, 200, 20, m_window, 1000);
        m_line2 = ui::CreateWindowEx(0, u"STATIC", u"", ui::WS_CHILD | ui::WS_VISIBLE, 4, 30, 200, 20, m_window, 1001);
        m_bar = ui::CreateWindowEx(0, ui::PROGRESS_CLASS, u"", ui::WS_CHILD | ui::WS_VISIBLE, 4, 60, 200, 14, m_window, 1002);
        // Queued answers and logged boxes outlive a test. Both are emptied so that the box counts
        // below start from nothing.
        ui::ClearMessageBoxScript();
        ui::TakeMessageBoxLog();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then the window handle is still null.
        if (m_window)
            ui::DestroyWindow(m_window);
    }
    SyncClientSettings WindowSettings(bool showErrors) const
    {
        SyncClientSettings settings = Settings();
        settings.progressWindow = m_window;
        settings.progressBar = m_bar;
        settings.showErrors = showErrors;
        return settings;
    }

    ui::HWND m_window{};
    ui::HWND m_line1{};
    ui::HWND m_line2{};
    ui::HWND m_bar{};
};

TEST_F(SyncClientWindow, StatusLinesOfASessionAndOfARefusal)
{
    {
        // The first client lives in its own block, so it is gone before the peer's answer changes
        // and a second client writes to the same window.
        SyncClient client(m_state, WindowSettings(false));
        EXPECT_EQ(client.Synchronize(0), 0);
        EXPECT_EQ(ui::GetWindowText(m_line1), CString(u"Processing files!"));
        EXPECT_EQ(ui::GetWindowText(m_line2), CString());
        EXPECT_TRUE(client.LastError().IsEmpty());
        EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
    }
    m_peer.SetIdentificationAnswer("NOTOK");
    SyncClient client(m_state, WindowSettings(true));
    // The answer is queued before the call because the error box opens inside Synchronize, with no
    // user there to close it.
    ui::QueueMessageBoxAnswer(ui::IDOK);
    EXPECT_EQ(client.Synchronize(0), 8);
    // The first line stays at the step that was under way when the refusal came, and the error
    // goes to the second line. With showErrors set, the same text also appears in exactly one box.
    EXPECT_EQ(ui::GetWindowText(m_line1), CString(u"Establishing TCP/IP connection..."));
    EXPECT_EQ(ui::GetWindowText(m_line2), CString(u"Not authorized!"));
    EXPECT_EQ(client.LastError(), CString(u"Not authorized!"));
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString(u"Not authorized!"));
}

}  // namespace
