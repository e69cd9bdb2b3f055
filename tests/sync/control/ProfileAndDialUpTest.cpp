// The holder of a synchronisation step on a fixture project: the profile read from MFSYN
// (normal form of empty values, flags, passwords deciphered, the number checked before
// it reaches SQL, linked projects' prefixes), the dial-up activation on the hosted
// dial-up service as one table of cases, and the communication-client dialog hidden and
// shown headless.
#include "SyncTestSupport.h"

#include "sync/control/CommClientDialog.h"
#include "sync/control/commands/SyncCommandSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <algorithm>

namespace sync_control_test {
namespace {

namespace dialup = platform::dialup;

// Builds a synchronisation holder on fixture data and checks what it reads, connects and closes.
// Each profile row is added before the databases are opened; a holder then gets its number, reads
// the profile through ReadSyncProfile and only after that activates or deactivates the connection,
// since activation works on the fields that were read. Failures are judged by the error code and
// location left on the holder. The dial-up cases share one service outside the holder and judge
// behaviour by its call log. The dialog tests reuse the fixture and add a local peer that counts
// sessions.
class HolderTest : public SyncPageTest {
protected:
    void Open()
    {
        OpenProjectAndData();
        state.folders.workingFolder = u"\\QClient";
    }
    // The holder keeps a pointer to the fixture's state, so it must not outlive the test. The
    // number is stored exactly as given, blanks and signs included, which lets the tests pass
    // malformed ones.
    std::unique_ptr<SynchronizationDialog> Holder(const CString& number)
    {
        auto holder = std::make_unique<SynchronizationDialog>();
        holder->appState = &state;
        holder->profile.number = number;
        holder->silent = true;
        return holder;
    }
};

TEST_F(HolderTest, StartsClearedWithEmptyListsAndRunModeOne)
{
    const SynchronizationDialog holder;
    EXPECT_EQ(holder.errorCode, 0);
    EXPECT_TRUE(holder.errorMessage.IsEmpty());
    EXPECT_TRUE(holder.errorLocation.IsEmpty());
    EXPECT_FALSE(holder.silent);
    EXPECT_EQ(holder.runMode, 1);
    EXPECT_EQ(holder.recordCounter, 0);
    EXPECT_TRUE(holder.exportTables.IsEmpty());
    EXPECT_TRUE(holder.importTables.IsEmpty());
    EXPECT_EQ(holder.page, nullptr);
    EXPECT_EQ(holder.fieldSeparator, CString(u'\x08'));
    EXPECT_EQ(holder.lineEnd, CString(u"\r\n"));
}

TEST_F(HolderTest, ReadsTheProfileWithItsNormalFormAndFlags)
{
    // Profile 5 sets its flags with three different spellings: "n" reads as false, "s" and "01" as
    // true. Profile 6 covers the other side: an empty SYNREC still means receive, while "yes" does
    // not switch the cipher on.
    AddProfile(u"5", u"3", u"4000",
               {{u"SYNSRV", u""}, {u"SYNREC", u"n"}, {u"SYNALT", u"s"}, {u"SYNENC", u"01"}, {u"SYNNOM", u"GPRS"},
                {u"SYNUSR", u"user"}, {u"SYNBDR", u""}});
    AddProfile(u"6", u"3", u"4000", {{u"SYNREC", u""}, {u"SYNENC", u"yes"}, {u"SYNPWD", u""}, {u"SYNMPW", u""}});
    Open();
    auto holder = Holder(u"5");
    ASSERT_TRUE(holder->ReadSyncProfile(u""));
    const CommunicationProfile& p = holder->profile;
    // An empty column does not read back as an empty string but as two quote characters, so a test
    // for emptiness on these fields would miss it. The connection name and the passwords are
    // exceptions, as profile 6 shows.
    EXPECT_EQ(p.server, CString(u"\"\""));
    EXPECT_EQ(p.phone, CString(u"\"\""));
    EXPECT_EQ(p.baudRate, CString(u"\"\""));
    EXPECT_EQ(p.linkKind, CString(u"3"));
    EXPECT_EQ(p.port, CString(u"4000"));
    EXPECT_FALSE(p.receive);
    EXPECT_TRUE(p.alternative);
    EXPECT_TRUE(p.cipher);
    // The test gives profile 5 no passwords, so these come from the values AddProfile stores by
    // itself.
    EXPECT_EQ(p.password, CString(kDialPassword));
    EXPECT_EQ(p.makerPassword, CString(kMakerPassword));
    EXPECT_EQ(p.connection, CString(u"GPRS"));

    // Blanks around the number are tolerated: " 6 " finds profile 6.
    auto other = Holder(u" 6 ");
    ASSERT_TRUE(other->ReadSyncProfile(u""));
    EXPECT_TRUE(other->profile.receive);
    EXPECT_FALSE(other->profile.cipher);
    EXPECT_TRUE(other->profile.password.IsEmpty());
    EXPECT_TRUE(other->profile.connection.IsEmpty()) << "the connection stays empty";
}

// The profile number reaches SQL only as a plain decimal number: anything else fails as a
// statement that cannot run, and never runs one.
TEST_F(HolderTest, TheProfileNumberIsCheckedBeforeItReachesSql)
{
    AddProfile(u"7", u"3", u"4000");
    Open();
    struct Case {
        const char16_t* number;
        int code;
        const char16_t* location;
    };
    // A sign or a zero fraction is still a number, so "+7" and "7.0" find profile 7. "8" is well
    // formed but has no row and gives -404 at 3.4; text that is not a plain decimal gives -403 at
    // 3.3, including "1e3", which SQL itself would take as a number.
    for (const Case& c : std::vector<Case>{{u"7", 0, u""},
                                           {u"+7", 0, u""},
                                           {u"7.0", 0, u""},
                                           {u"8", -404, u"3.4"},
                                           {u"", -403, u"3.3"},
                                           {u"7 Or 1=1", -403, u"3.3"},
                                           {u"7; Drop Table MFSYN", -403, u"3.3"},
                                           {u"(7)", -403, u"3.3"},
                                           {u"1e3", -403, u"3.3"}}) {
        SCOPED_TRACE(CString(c.number).ToUtf8());
        auto holder = Holder(c.number);
        EXPECT_EQ(holder->ReadSyncProfile(u""), c.code == 0);
        EXPECT_EQ(holder->errorCode, c.code);
        EXPECT_EQ(holder->errorLocation, CString(c.location));
        if (c.code != 0) {
            EXPECT_EQ(holder->errorMessage, CString(u"Error reading synchronization configuration!"));
        }
    }
    // The single row is still there, so the text with Drop Table was not executed.
    EXPECT_EQ(project.QueryProject(u"Select Count(*) From MFSYN"), (Rows{{u"1"}}));
}

TEST_F(HolderTest, ALinkedProjectsPrefixReadsThatProjectsTable)
{
    AddProfile(u"1", u"3", u"4000");
    Open();
    auto holder = Holder(u"1");
    // The dot belongs to the prefix. "main." names the project database that is already open, so
    // the same profile 1 is found through it.
    EXPECT_FALSE(holder->ReadSyncProfile(u"Stock."));
    EXPECT_EQ(holder->errorCode, -403) << "no project Stock is attached";
    EXPECT_TRUE(Holder(u"1")->ReadSyncProfile(u"main."));
}

TEST(BaudRates, TheIndexGivesBitsPerSecondAndOtherNumbersStay)
{
    // Indexes 1 to 9 are translated; 0 and 10 sit just outside that range and, like the real rate
    // 9600, come back unchanged.
    const std::vector<std::pair<int, int>> cases = {{1, 1200},   {2, 2400},   {3, 4800}, {4, 9600},
                                                    {5, 14400},  {6, 19200},  {7, 38400}, {8, 57600},
                                                    {9, 115200}, {9600, 9600}, {0, 0},   {10, 10}};
    for (const auto& [index, rate] : cases)
        EXPECT_EQ(sync_commands::BaudRateOfIndex(index), rate) << index;
}

// ---- Dial-up --------------------------------------------------------------------------------

bool Logged(const std::vector<std::string>& log, const std::string& prefix)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The blank callers put after the verb keeps a longer word from matching.
    return std::any_of(log.begin(), log.end(), [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

TEST_F(HolderTest, DialUpCases)
{
    // One character over the limit of 20; the assertion keeps the case meaningful if the text is
    // edited.
    const CString longName(u"Entry-name-of-21-char");
    ASSERT_EQ(longName.GetLength(), 21);
    AddProfile(u"1", u"3", u"4000", {{u"SYNNOM", u"GPRS"}, {u"SYNTEL", u"*99#"}, {u"SYNUSR", u"web"}});
    AddProfile(u"2", u"3", u"4000");
    AddProfile(u"3", u"3", u"4000", {{u"SYNNOM", longName}});
    // The lengths 129 and 257 are each one over their limit, so the refusal is tested right at the
    // boundary.
    AddProfile(u"4", u"3", u"4000", {{u"SYNNOM", u"GPRS"}, {u"SYNTEL", CString(std::string(129, '1'))}});
    AddProfile(u"5", u"3", u"4000", {{u"SYNNOM", u"GPRS"}, {u"SYNUSR", CString(std::string(257, 'u'))}});
    // The password is stored scrambled because reading the profile deciphers it; the 257
    // characters are those of the plain text.
    AddProfile(u"6", u"3", u"4000",
               {{u"SYNNOM", u"GPRS"},
                {u"SYNPWD", ScrambleText(CString(std::string(257, 'p')), StoredPasswordKey())}});
    Open();
    // The expected outcome has three parts: what activation returns, whether a dial was logged by
    // then, and whether the entry is still connected after deactivation.
    struct Case {
        const char* name;
        const char16_t* profile;
        std::function<void()> arrange;
        bool activated;
        bool dialled;
        bool upAfterDeactivation;
    };
    // An entry that was already up counts as success without dialling, and deactivation leaves it
    // up because this holder did not open it. A connection named "gprs" does not stand in for
    // "GPRS", so that case dials.
    const std::vector<Case> cases = {
        {"empty connection", u"2", [] {}, true, false, false},
        {"entry already up", u"1", [] { dialup::SetConnection(u"GPRS", true); }, true, false, true},
        {"listed but unconnected", u"1", [] { dialup::SetConnection(u"GPRS", false); }, true, true, false},
        {"names compared with case", u"1", [] { dialup::SetConnection(u"gprs", true); }, true, true, false},
        {"dialled", u"1", [] {}, true, true, false},
        {"failed dial", u"1", [] { dialup::ScriptNextDial(dialup::DialOutcome::Fail); }, false, true, false},
        {"failed dial with a handle", u"1",
         [] { dialup::ScriptNextDial(dialup::DialOutcome::FailWithHandle); }, false, true, false},
        {"entry name over 20 characters", u"3", [] {}, false, false, false},
        {"phone over 128 characters", u"4", [] {}, false, false, false},
        {"user over 256 characters", u"5", [] {}, false, false, false},
        {"password over 256 characters", u"6", [] {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset must come before the arrange step, otherwise it would wipe the connection or
        // the scripted failure just set up.
        dialup::ResetService();
        dialup::AddPhoneBookEntry(u"GPRS");
        dialup::AddPhoneBookEntry(u"gprs");
        // The phone book holds the name cut to 20 characters, so code that truncated the long name
        // instead of refusing it would find an entry to dial.
        dialup::AddPhoneBookEntry(longName.Left(20));
        c.arrange();
        auto holder = Holder(c.profile);
        ASSERT_TRUE(holder->ReadSyncProfile(u""));
        EXPECT_EQ(holder->ActivateSyncConnection(), c.activated);
        // This copy is taken before deactivation. A "HangUp " found in it was therefore made by
        // the activation itself, which is what the failed dial with a handle relies on.
        const auto log = dialup::CallLog();
        EXPECT_EQ(Logged(log, "Dial "), c.dialled);
        if (c.dialled && !c.activated) {
            EXPECT_EQ(holder->dialHandle, 0u) << "a failed dial leaves no handle";
        }
        // Deactivation reports success in every case, also when nothing was connected or the
        // activation failed.
        EXPECT_TRUE(holder->DeactivateSyncConnection());
        EXPECT_EQ(dialup::IsConnected(holder->profile.connection), c.upAfterDeactivation);
        if (std::string(c.name) == "failed dial with a handle") {
            EXPECT_TRUE(Logged(log, "HangUp ")) << "the half-open connection is hung up";
        }
        if (std::string(c.name) == "dialled") {
            EXPECT_EQ(log.back(), "Dial GPRS *99# web") << "the profile's phone and user";
            EXPECT_EQ(holder->profile.connectionManager, CString(u"2"));
            // The log is fetched again here because a successful connection is hung up only by the
            // deactivation, after the first copy was taken.
            EXPECT_TRUE(Logged(dialup::CallLog(), "HangUp "));
        }
        for (const std::string& entry : dialup::CallLog())
            EXPECT_EQ(entry.find(CString(kDialPassword).ToUtf8()), std::string::npos) << "no password in the log";
    }
}

TEST_F(HolderTest, AConnectionListOfSeveralEntriesIsReadAfterTheBufferTooSmallAnswer)
{
    AddProfile(u"1", u"3", u"4000", {{u"SYNNOM", u"Office"}});
    Open();
    // Two connections are up, so the list has more than one entry. The second logged size is twice
    // the first: 2 × 52 = 104.
    dialup::SetConnection(u"GPRS", true);
    dialup::SetConnection(u"Office", true);
    auto holder = Holder(u"1");
    ASSERT_TRUE(holder->ReadSyncProfile(u""));
    EXPECT_TRUE(holder->IsRasConnectionActive());
    const auto log = dialup::CallLog();
    // Asserted rather than expected, because the lines below index into the log.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Enum 52");
    EXPECT_EQ(log[1], "Enum 104");
}

// ---- The communication-client dialog --------------------------------------------------------

class CommClientDialogTest : public HolderTest {
protected:
    // The port is taken from the peer at the time of the call, so the tests start the peer before
    // asking for parameters.
    CommClientParameters Parameters(bool show)
    {
        CommClientParameters p;
        p.linkKind = 3;
        p.port = peer.Port();
        p.server = u"127.0.0.1";
        p.timeout = 2;
        p.clientId = u"QC40";
        p.incomingFolder = u"\\QClient\\ToPDA";
        p.outgoingFolder = u"\\QClient\\ToPC";
        p.show = show;
        p.makerPassword = kMakerPassword;
        return p;
    }
    testing_support::SyncPeer peer;
};

TEST_F(CommClientDialogTest, AnUnknownNameGivesMinusOneAndTheCaseOfANameDoesNotCount)
{
    // The peer is listening even for the unknown name, so a count of zero sessions shows that the
    // command was rejected before connecting, not that a connection failed.
    ASSERT_TRUE(peer.StartTcp());
    Open();
    CommClientDialog unknown(state, u"FORMAT", Parameters(false));
    EXPECT_EQ(unknown.RunCommand(), -1);
    EXPECT_EQ(unknown.GetSafeHwnd(), ui::HWND());
    EXPECT_EQ(peer.Sessions(), 0) << "no server contacted";

    bool answered = false;
    CommClientParameters p = Parameters(false);
    // The dialog writes the ping's answer through this pointer, so the variable has to live until
    // RunCommand returns.
    p.pingOutput = &answered;
    CommClientDialog ping(state, u"ping", p);
    // The name is held in upper case, which is why "ping" is recognised.
    EXPECT_EQ(ping.Command(), CString(u"PING"));
    EXPECT_EQ(ping.RunCommand(), 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(ping.GetSafeHwnd(), ui::HWND()) << "hidden, no window is made";
    EXPECT_TRUE(peer.WaitForSessions(1, 5000));
}

TEST_F(CommClientDialogTest, ShownHeadlessItRunsInsideItsWindowAndClosesByItself)
{
    // Checked before anything is started, since the skip leaves the test at once.
    if (!EnsureHeadlessDisplay())
        GTEST_SKIP() << "no headless display";
    ASSERT_TRUE(peer.StartTcp());
    Open();
    bool answered = false;
    CommClientParameters p = Parameters(true);
    p.pingOutput = &answered;
    CommClientDialog shown(state, u"PING", p);
    EXPECT_EQ(shown.RunCommand(), 0);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(peer.WaitForSessions(1, 5000));

    // The unknown name is repeated with the window shown, because the result then has to come back
    // through the closing window instead of directly.
    CommClientDialog unknown(state, u"NOTHING", Parameters(true));
    EXPECT_EQ(unknown.RunCommand(), -1) << "the window closes with -1";
}

}  // namespace
}  // namespace sync_control_test
