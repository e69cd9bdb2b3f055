// The SMS command against the simulated SMS library built here (what it was handed, the
// library's result codes and their texts, a library or an export missing), and the
// dial-up commands on the in-process stand-in service (dials, refusals, texts too long for
// their member, hang-ups by entry name) and on the host's network manager through a
// stand-in "nmcli" on the PATH, all as MFACT rows on fixture pages.
#include "LinkCommandTests.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/DialUp.h"
#include "platform/DialUpHost.h"
#include "platform/Library.h"
#include "support/BuildPaths.h"
#include "support/StandInTools.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace link_test {
namespace {

// ---- SMS --------------------------------------------------------------------------------

// The simulated library as the command loads it (the same instance), with its controls.
class SmsSim {
public:
    // The load takes a reference that lasts as long as this object, and the reference count
    // checked further down includes it.
    SmsSim() : m_module(platform::LoadLibrary(u"sms.dll")) { EXPECT_NE(m_module, nullptr); }
    ~SmsSim()
    {
        // EXPECT_NE in the constructor does not stop a test, so the destructor can still meet a
        // null handle.
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    // A copy would free the same module handle twice.
    SmsSim(const SmsSim&) = delete;
    SmsSim& operator=(const SmsSim&) = delete;

    // Function has to be the export's exact pointer type: the cast takes the caller's word for it,
    // and a wrong signature would still compile.
    template <typename Function>
    Function Get(const char* name) const
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(m_module, name));
    }
    void Reset() const { Get<void (*)()>("Sim_Reset")(); }
    void FailNext(const char* exportName, int32_t code) const
    {
        Get<void (*)(const char*, int32_t)>("Sim_FailNext")(exportName, code);
    }
    // Returns the simulation's call log, one string for each line that ends in a newline, in the
    // order of the calls. Text after the last newline would be left out.
    std::vector<std::string> Calls() const
    {
        auto copy = Get<int32_t (*)(char*, int32_t)>("Sim_CallLog");
        // The first call, without a buffer, gives the length of the text; one more byte makes room
        // for the terminator, which the resize takes off again. A log "a\nb\n" of 4 bytes uses a
        // buffer of 5 and ends as 4.
        std::string log(static_cast<size_t>(copy(nullptr, 0)) + 1, '\0');
        copy(log.data(), static_cast<int32_t>(log.size()));
        log.resize(log.size() - 1);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
            lines.push_back(log.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

private:
    platform::ModuleHandle m_module;
};

// Puts the simulated library on the search path for one test. The path and the hidden exports
// belong to the platform layer and would outlast the test, so both are put back afterwards.
class SmsCommandTest : public LinkPageTest {
protected:
    void SetUp() override
    {
        LinkPageTest::SetUp();
        // Saved before the next line replaces it, as TearDown restores this value.
        m_previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_link_sim_dir)});
        platform::SetHiddenExports({});
        // Loaded after the path is set and the hidden list is emptied, since both decide what the
        // load and the lookups find.
        m_sim = std::make_unique<SmsSim>();
        m_sim->Reset();
    }
    void TearDown() override
    {
        // Released first, while the path it was loaded from still applies; the hidden list is
        // emptied again because a test may end with an export hidden.
        m_sim.reset();
        platform::SetHiddenExports({});
        platform::SetLibraryPath(m_previousPath);
        LinkPageTest::TearDown();
    }

    std::vector<std::filesystem::path> m_previousPath;
    std::unique_ptr<SmsSim> m_sim;
};

// Builds the log line expected for one send with the fixed arguments filled in. An empty body
// gives size=0 and no ",body=" part at all.
std::string SendLine(const std::string& to, int options, const std::string& body)
{
    // The size counts two bytes for each UTF-16 unit, so "Hello" gives 10. It is worked out from
    // the UTF-8 length and therefore fits ASCII bodies only: "Grüße" has 7 bytes here and would
    // give 14 instead of 10, which is why that line is written out in the test.
    const std::string size = std::to_string(body.size() * 2);
    return "SmsSendMessage(handle,null,type=0,to=" + to + ",null,size=" + size + (body.empty() ? "" : ",body=" + body) +
           ",options=" + std::to_string(options) + ",class=1,replace=0,header=0,ems=0,protocol=0,psize=164,encoding=0,"
           "flags=0,null)";
}

TEST_F(SmsCommandTest, EachMessageReachesTheLibraryWithItsRecordsAndTheStatusReportFlag)
{
    // The third field is the status report flag: 1 gives options=2, while a missing field, 0 and 2
    // give options=0.
    const Reports reports = RunRows(WithErrorReports({
        {201, Fields(u"\"+4912345\"¤¤\"Hello\"")},
        {201, Fields(u"\"+4912345\"¤0¤\"A\"")},
        {201, Fields(u"\"0171\"¤1¤\"Grüße\"")},
        {201, Fields(u"\"0171\"¤2¤\"\"")},
    }));
    EXPECT_EQ(reports, (Reports{kSuccess, kSuccess, kSuccess, kSuccess}));
    const std::string open = "SmsOpen(Microsoft Text SMS Protocol,2,null)";
    // Each message opens and closes a handle of its own, so four messages make twelve calls.
    const std::vector<std::string> expected{
        open, SendLine("+4912345", 0, "Hello"), "SmsClose(handle)",
        open, SendLine("+4912345", 0, "A"),     "SmsClose(handle)",
        open, "SmsSendMessage(handle,null,type=0,to=0171,null,size=10,body=Grüße,options=2,class=1,replace=0,header=0,"
              "ems=0,protocol=0,psize=164,encoding=0,flags=0,null)",
        "SmsClose(handle)",
        open, SendLine("0171", 0, ""),          "SmsClose(handle)",
    };
    EXPECT_EQ(m_sim->Calls(), expected);
}

TEST_F(SmsCommandTest, TheLibrarysResultCodesBecomeItsTextsAndNothingStaysOpen)
{
    const std::string open = "SmsOpen(Microsoft Text SMS Protocol,2,null)";
    // The Check rows arm a failure when the page reaches them, directly before the command that is
    // to meet it. They add no report, so the four ErrorReport rows give four reports.
    const Reports reports = RunRows({
        Check(u"open fails", [&](CMyFormDlg&) { m_sim->FailNext("SmsOpen", static_cast<int32_t>(0x82000001)); }),
        {201, Fields(u"\"1\"¤0¤\"x\"")},
        ErrorReport(),
        Check(u"send fails", [&](CMyFormDlg&) { m_sim->FailNext("SmsSendMessage", static_cast<int32_t>(0x8200010B)); }),
        {201, Fields(u"\"2\"¤0¤\"y\"")},
        ErrorReport(),
        Check(u"unknown", [&](CMyFormDlg&) { m_sim->FailNext("SmsSendMessage", static_cast<int32_t>(0x80004005)); }),
        {201, Fields(u"\"3\"¤0¤\"z\"")},
        ErrorReport(),
        {201, Fields(u"\"4\"¤0¤\"again\"")},
        ErrorReport(),
    });
    // An ASSERT, because the lines below index into the vector and a shorter one would be read
    // past its end.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], Error(u"-1", u"Unable to open SMS!\r\nThe SMS protocol does not exist!", u"1.612"));
    EXPECT_EQ(reports[1], Error(u"-1", u"Unable to send SMS!\r\nThe message service center is busy.", u"1.613"));
    EXPECT_EQ(reports[2], Error(u"-1", u"Unable to send SMS!\r\nUnspecified failure!", u"1.613"));
    EXPECT_EQ(reports[3], kSuccess) << "a failed send leaves nothing open";
    const std::vector<std::string> calls = m_sim->Calls();
    // The failed open logs one call, and the three later messages log open, send and close each: 1
    // + 3 * 3 = 10. The closes are therefore at 3, 6 and 9.
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0], open) << "a failed open is not closed";
    EXPECT_EQ(calls[1], open);
    EXPECT_EQ(calls[3], "SmsClose(handle)") << "a failed send closes its handle";
    EXPECT_EQ(calls[6], "SmsClose(handle)");
    // Loading again yields the same module with one more reference, so the count is 2: the
    // fixture's load and this one. A command that kept its load would raise it.
    const platform::ModuleHandle library = platform::LoadLibrary(u"sms.dll");
    EXPECT_EQ(platform::GetLibraryReferences(library), 2) << "only the test's own loads: every command freed its";
    platform::FreeLibrary(library);
}

// A number longer than the destination record holds is refused, never cut.
TEST_F(SmsCommandTest, ANumberTooLongForTheRecordIsRefusedBeforeAnythingIsSent)
{
    // 255 characters is the longest number accepted here; the second row adds one more and is
    // refused.
    const std::u16string longest(255, u'9');
    const Reports reports = RunRows(WithErrorReports({
        {201, Fields(u"\"") + CString(longest) + Fields(u"\"¤0¤\"fits\"")},
        {201, Fields(u"\"") + CString(longest + u"9") + Fields(u"\"¤0¤\"too long\"")},
    }));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], kSuccess);
    // The refusal carries the location of a failed send, 1.613, although the library is not even
    // opened for it.
    EXPECT_EQ(reports[1], Error(u"-1", u"Unable to send SMS!\r\nThe specified address is invalid.", u"1.613"));
    EXPECT_EQ(m_sim->Calls().size(), 3u) << "only the message that fits was opened, sent and closed";
}

TEST_F(SmsCommandTest, AMissingLibraryOrExportIsReportedWithTheSystemsReason)
{
    // The message holds only the fixed beginning of the text; the system's own reason follows it
    // and is checked by its number.
    struct Case {
        std::vector<std::string> hidden;
        const char16_t* code;
        const char16_t* message;
        const char16_t* location;
    } cases[] = {
        {{"SmsOpen"}, u"-804", u"Unable to load function 'SmsOpen' from sms.dll!\r\n", u"1.609"},
        {{"SmsSendMessage"}, u"-804", u"Unable to load function 'SmsSendMessage' from sms.dll!\r\n", u"1.610"},
        {{"SmsClose"}, u"-804", u"Unable to load function 'SmsClose' from sms.dll!\r\n", u"1.611"},
    };
    std::vector<Row> rows;
    for (const Case& c : cases) {
        // The list is copied into the action, which runs long after this loop has moved on.
        // Setting it replaces the previous list, so one export is missing at a time.
        rows.push_back(Check(CString(c.location), [hidden = c.hidden](CMyFormDlg&) { platform::SetHiddenExports(hidden); }));
        rows.push_back({201, Fields(u"\"1\"¤0¤\"x\"")});
        rows.push_back(ErrorReport());
    }
    // With the exports visible again and the search path pointing elsewhere, it is now the load
    // that fails, even though the fixture still holds the module.
    rows.push_back(Check(u"no library", [](CMyFormDlg&) {
        platform::SetHiddenExports({});
        platform::SetLibraryPath({platform::GetDeviceRoot()});
    }));
    rows.push_back({201, Fields(u"\"1\"¤0¤\"x\"")});
    rows.push_back(ErrorReport());
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(reports[i].size(), 3u);
        EXPECT_EQ(reports[i][0], CString(cases[i].code));
        const CString message(cases[i].message);
        EXPECT_EQ(reports[i][1].Left(message.GetLength()), message);
        // The system's reason is recognised by its error number: 127 for an export that is not
        // found, 126 below for a library that is not found.
        EXPECT_NE(reports[i][1].Find(u"(127)"), -1) << reports[i][1].ToUtf8();
        EXPECT_EQ(reports[i][2], CString(cases[i].location));
    }
    EXPECT_EQ(reports.back()[0], CString(u"-801"));
    // 25 is the length of the expected beginning, 23 characters and the line break.
    EXPECT_EQ(reports.back()[1].Left(25), CString(u"Unable to load sms.dll!\r\n"));
    EXPECT_NE(reports.back()[1].Find(u"(126)"), -1) << reports.back()[1].ToUtf8();
    EXPECT_EQ(reports.back()[2], CString(u"1.608"));
    // Nothing is logged even where only SmsClose is hidden, so the command has to find all three
    // functions before it calls the first.
    EXPECT_TRUE(m_sim->Calls().empty());
}

TEST(SmsErrorTexts, CodesGiveTheLibrarysSentencesAndUnknownOnesAnUnspecifiedFailure)
{
    // The table includes neighbours at an edge: 0x8200010F has a sentence of its own, and the next
    // code, 0x82000110, falls back to the unspecified failure.
    const struct {
        // Unsigned, because values such as 0x8000FFFF do not fit an int32_t in a braced
        // initialiser; the cast at the call turns them into the signed codes.
        uint32_t code;
        const char16_t* text;
    } cases[] = {
        {0x8000FFFF, u"Unexpected failure!"},
        {0x80070057, u"One or more arguments are invalid!"},
        {0x02000003, u"Notification is not set for that protocol!"},
        {0x82000003, u"Unspecified failure!"},
        {0x8200010F, u"The sender's mobile device ID is not registered."},
        {0x82000110, u"Unspecified failure!"},
        {0x80004005, u"Unspecified failure!"},
        {0, u"Unspecified failure!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(links::GetSmsErrorText(static_cast<int32_t>(c.code)), CString(c.text)) << std::hex << c.code;
    // This sentence is compared by its first 37 characters only, the length of the expected text
    // with its closing space.
    EXPECT_EQ(links::GetSmsErrorText(static_cast<int32_t>(0x82000100)).Left(37),
              CString(u"The data passed in to SmsSendMessage "));
}

// ---- Dial-up ----------------------------------------------------------------------------

class DialUpCommandsTest : public LinkPageTest {
protected:
    void SetUp() override
    {
        LinkPageTest::SetUp();
        platform::dialup::ResetService();
        platform::dialup::AddPhoneBookEntry(u"Office");
    }
    void TearDown() override
    {
        platform::dialup::ResetService();
        LinkPageTest::TearDown();
    }
    // Gives a password in the scrambled form that the command's fourth field takes. The quotes of
    // the text are scrambled along with it, so callers pass them inside the argument.
    static CString Stored(const CString& password) { return ScrambleText(password, StoredPasswordKey(), true); }
};

TEST_F(DialUpCommandsTest, ActivateDialsOnceAndRefusesAConnectionAlreadyUp)
{
    const CString password = Stored(u"\"s3cr%t\"");
    // The last field decides about an empty name: with 0 it is refused before dialling, with 3 it
    // is dialled and the dial fails.
    const Reports reports = RunRows(WithErrorReports({
        {184, Fields(u"\"Office\"¤\"0301234\"¤\"anna\"¤") + password + Fields(u"¤0")},
        {184, Fields(u"\"Office\"¤\"0301234\"¤\"anna\"¤") + password + Fields(u"¤0")},
        {184, Fields(u"\"\"¤\"0301234\"¤\"anna\"¤¤0")},
        {184, Fields(u"\"\"¤\"0301234\"¤\"anna\"¤¤3")},
    }));
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], Error(u"-12", u"Connection already active!", u"1.560"));
    EXPECT_EQ(reports[2], Error(u"-6", u"No connection name specified!", u"1.559"));
    EXPECT_EQ(reports[3], Error(u"-1", u"Error activating connection: !", u"1.561")) << "mode 3 dials the empty name";
    EXPECT_TRUE(platform::dialup::IsConnected(u"Office"));
    std::vector<std::string> dials;
    // The log can hold other calls too. Searching backwards from position 0 matches at the start
    // only, so this is a test for the prefix "Dial ".
    for (const std::string& call : platform::dialup::CallLog())
        if (call.rfind("Dial ", 0) == 0)
            dials.push_back(call);
    // The second line has two spaces because the name between them is empty. The refused second
    // activation of "Office" leaves no dial.
    EXPECT_EQ(dials, (std::vector<std::string>{"Dial Office 0301234 anna", "Dial  0301234 anna"}));
}

// Texts longer than their member are refused, never cut into another number or name, and
// the refusal never shows a password.
TEST_F(DialUpCommandsTest, TextsTooLongForTheirMemberAreRefusedWithoutDialling)
{
    // 257 characters in all. The refused texts are 21, 129, 257 and 257 characters long, and each
    // row has just one that is too long, so the message shows which member was checked.
    const std::u16string secret = u"P" + std::u16string(256, u'w');
    const Reports reports = RunRows(WithErrorReports({
        {184, Fields(u"\"OfficeOfficeOfficeOff\"¤\"1\"¤\"u\"¤¤0")},
        {184, Fields(u"\"Office\"¤\"") + CString(std::u16string(129, u'5')) + Fields(u"\"¤\"u\"¤¤0")},
        {184, Fields(u"\"Office\"¤\"1\"¤\"") + CString(std::u16string(257, u'u')) + Fields(u"\"¤¤0")},
        {184, Fields(u"\"Office\"¤\"1\"¤\"u\"¤") + Stored(u"\"" + CString(secret) + u"\"") + Fields(u"¤0")},
    }));
    const std::vector<std::vector<CString>> expected{
        Error(u"-1", u"Error activating connection: OfficeOfficeOfficeOff!\r\nThe connection name is too long!", u"1.561"),
        Error(u"-1", u"Error activating connection: Office!\r\nThe phone number is too long!", u"1.561"),
        Error(u"-1", u"Error activating connection: Office!\r\nThe user name is too long!", u"1.561"),
        Error(u"-1", u"Error activating connection: Office!\r\nThe password is too long!", u"1.561"),
    };
    // The whole texts are compared, so a password appended to a message would fail here.
    EXPECT_EQ(reports, expected);
    for (const std::string& call : platform::dialup::CallLog())
        EXPECT_NE(call.rfind("Dial ", 0), 0u) << call;
    EXPECT_FALSE(platform::dialup::IsConnected(u"Office"));
}

TEST_F(DialUpCommandsTest, DeactivateHangsUpTheFirstActiveConnectionOfExactlyThatName)
{
    // The two hang-up errors differ by what is active: with no connection at all it is -13 at
    // 1.581, and with connections of other names only it is -1 at 1.585.
    const Reports reports = RunRows({
        {186, Fields(u"\"Office\"¤0")},
        ErrorReport(),
        {186, Fields(u"\"\"¤0")},
        ErrorReport(),
        Check(u"connections", [](CMyFormDlg&) {
            // "Home" stays up to the end, so the last hang-up of "Office" still finds a list that
            // is not empty and reports 1.585, not 1.581.
            platform::dialup::SetConnection(u"Home", true);
            platform::dialup::SetConnection(u"Office", true);
        }),
        {186, Fields(u"\"office\"¤0")},
        ErrorReport(),
        {186, Fields(u"\"Office\"¤0")},
        ErrorReport(),
        {186, Fields(u"\"Office\"¤0")},
        ErrorReport(),
    });
    const std::vector<std::vector<CString>> expected{
        Error(u"-13", u"Error listing active connections, connection not found or not active!", u"1.581"),
        Error(u"-6", u"No connection name specified!", u"1.580"),
        Error(u"-1", u"Error listing connections!", u"1.585"),
        kSuccess,
        Error(u"-1", u"Error listing connections!", u"1.585"),
    };
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(platform::dialup::IsConnected(u"Office"));
    EXPECT_TRUE(platform::dialup::IsConnected(u"Home"));
}

// ---- Dial-up through the host's network manager ------------------------------------------

// A stand-in "nmcli" on the PATH: the phone book is the file "book" of its folder, the
// active connections the lines "name:state" of "active"; every connection is a modem's
// ("gsm"); "modify" is only written down; "up" activates an entry of the book (an entry
// named in "refuse" fails, left half-way up) and writes a secrets file it is given to
// "secrets": its path, the modes of the file and its folder, their owner, its lines;
// "down" removes an active entry.
constexpr char kStandInNetworkManager[] = R"SH(echo "nmcli $*" >> "$CALLS"
case "$1 $2 $3 $4 $5 $6" in
"-t -f NAME connection show ") cat "$TOOLS/book" ;;
"-t -f NAME,STATE connection show --active") touch "$TOOLS/active"; cat "$TOOLS/active" ;;
"-t -f connection.type connection show id") echo "connection.type:gsm" ;;
"connection modify --temporary id "*) ;;
"connection up id "*)
    grep -qxF "$4" "$TOOLS/book" || exit 10
    if [ "$5" = passwd-file ]; then
        { echo "$6"; stat -c '%a %U' "$6" "$(dirname "$6")"; cat "$6"; } > "$TOOLS/secrets"
    fi
    if grep -qxF "$4" "$TOOLS/refuse" 2>/dev/null; then echo "$4:activating" >> "$TOOLS/active"; exit 4; fi
    echo "$4:activated" >> "$TOOLS/active" ;;
"connection down id "*)
    grep -q "^$4:" "$TOOLS/active" || exit 10
    grep -v "^$4:" "$TOOLS/active" > "$TOOLS/active.new"; mv "$TOOLS/active.new" "$TOOLS/active" ;;
*) exit 2 ;;
esac)SH";

// Runs the same commands against the host's network manager, with the script above in its place.
// The script and the test share state through files in the tools folder.
class HostDialUpCommandsTest : public LinkPageTest {
protected:
    void SetUp() override
    {
        LinkPageTest::SetUp();
        platform::dialup::UseHostService();
        tools.Add("nmcli", kStandInNetworkManager);
        // One name a line, since the script compares whole lines. The temporary stream is closed
        // at the end of the statement, so the file is complete before the tool reads it.
        std::ofstream(tools.Folder() / "book") << "Office\nHome\n";
    }
    void TearDown() override
    {
        platform::dialup::UseHostService();
        LinkPageTest::TearDown();
    }
    // The script's list of active connections as raw text; it is empty once the last entry has
    // been taken down.
    std::string Active() const { return testing_support::ReadBytes(tools.Folder() / "active"); }
    // The calls that changed a connection.
    std::vector<std::string> Switches() const
    {
        // Picks the calls by the words " up " and " down " with their spaces, which leaves out the
        // listings and "modify".
        std::vector<std::string> switches;
        for (const std::string& call : tools.Calls())
            if (call.find(" up ") != std::string::npos || call.find(" down ") != std::string::npos)
                switches.push_back(call);
        return switches;
    }

    // A member, so its folder exists before SetUp adds the tool and is still there during
    // TearDown.
    testing_support::StandInTools tools;
};

TEST_F(HostDialUpCommandsTest, ActivateTestAndDeactivateBringTheHostsConnectionUpAndDown)
{
    std::vector<std::string> active;
    // One row used twice on the page. It reads the file when the page gets to it, so the two
    // entries show the state after the dial and after the hang-up.
    const Row look = Check(u"look", [&](CMyFormDlg&) { active.push_back(Active()); });
    const Reports reports = RunRows({
        {184, Fields(u"\"Office\"¤\"0301234\"¤\"anna\"¤¤0")}, ErrorReport(), look,
        {185, Fields(u"\"Office\"¤LVAR(1)")}, Report({u"LVAR(1)"}),
        {184, Fields(u"\"Office\"¤\"\"¤\"\"¤¤0")}, ErrorReport(),
        {186, Fields(u"\"office\"¤0")}, ErrorReport(),
        {186, Fields(u"\"Office\"¤0")}, ErrorReport(), look,
        {185, Fields(u"\"Office\"¤LVAR(1)")}, Report({u"LVAR(1)"}),
    });
    const std::vector<std::vector<CString>> expected{
        kSuccess, {u"1"}, Error(u"-12", u"Connection already active!", u"1.560"),
        Error(u"-1", u"Error listing connections!", u"1.585"), kSuccess, {u"0"},
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(active, (std::vector<std::string>{"Office:activated\n", ""}));
    // The repeated activation and the hang-up of "office" do not appear, so the command refuses
    // both from the list of active connections without asking the tool to change anything.
    EXPECT_EQ(Switches(), (std::vector<std::string>{"nmcli connection up id Office", "nmcli connection down id Office"}))
        << "one dial, one hang-up, the entry's name as it is";
}

// The tool by its bare name is the host's, found on the host's own folders: a peer's file
// of its name at the device root (in any case) is never run, even where the PATH names the
// root and the current folder is the root.
TEST_F(HostDialUpCommandsTest, APeersToolAtTheRootIsNeverRun)
{
    const std::filesystem::path root = platform::GetDeviceRoot();
    const std::filesystem::path ran = root / "peer-ran";
    for (const char* name : {"NMCLI", "nmcli"}) {
        // The file notes its name and arguments if it runs, and prints "Office" so that its answer
        // would pass for a phone book with that entry.
        std::ofstream(root / name) << "#!/bin/sh\necho \"$0 $*\" >> '" << ran.string() << "'\necho Office\n";
        // Without the execute permission a search of the PATH would pass over the file, and the
        // test would prove nothing.
        std::filesystem::permissions(root / name, std::filesystem::perms::owner_all);
    }
    // Copied into a string, since the pointer from getenv may no longer be valid after setenv.
    const std::string standIn = std::getenv("PATH");
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    ASSERT_EQ(::setenv("PATH", (root.string() + "::.:" + standIn).c_str(), 1), 0);
    std::filesystem::current_path(root);
    const Reports reports = RunRows({{184, Fields(u"\"Office\"¤\"\"¤\"\"¤¤0")}, ErrorReport()});
    // Folder and PATH are put back before the checks, so that a failing one cannot leave them
    // changed for later tests.
    std::filesystem::current_path(savedFolder);
    ::setenv("PATH", standIn.c_str(), 1);
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{kSuccess}));
    EXPECT_EQ(Switches(), (std::vector<std::string>{"nmcli connection up id Office"}));
    EXPECT_FALSE(std::filesystem::exists(ran)) << testing_support::ReadBytes(ran);
}

TEST_F(HostDialUpCommandsTest, EntriesTheHostCannotBringUpAndAHostWithoutTheTool)
{
    // For a name in this file the script adds an "activating" line and exits with 4, which the
    // command has to report as a failed activation.
    std::ofstream(tools.Folder() / "refuse") << "Home\n";
    const Reports reports = RunRows({
        {184, Fields(u"\"Nowhere\"¤\"\"¤\"\"¤¤0")}, ErrorReport(),
        {184, Fields(u"\"Home\"¤\"\"¤\"\"¤¤0")}, ErrorReport(),
        Check(u"no tool", [this](CMyFormDlg&) { WriteDeviceSettings("[DialUp]\nTool=qclient-no-such-tool\n"); }),
        {184, Fields(u"\"Office\"¤\"\"¤\"\"¤¤0")}, ErrorReport(),
        {186, Fields(u"\"Office\"¤0")}, ErrorReport(),
    });
    // Without the tool, the hang-up reports the same -13 as when nothing is active, while an
    // activation fails with its usual text.
    const std::vector<std::vector<CString>> expected{
        Error(u"-1", u"Error activating connection: Nowhere!", u"1.561"),
        Error(u"-1", u"Error activating connection: Home!", u"1.561"),
        Error(u"-1", u"Error activating connection: Office!", u"1.561"),
        Error(u"-13", u"Error listing active connections, connection not found or not active!", u"1.581"),
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(Switches(), (std::vector<std::string>{"nmcli connection up id Home"})) << "only entries of the book are dialled";
}

// The number, user and password of 184 reach NetworkManager: number and user for this
// activation only, the password in a file of mode 0600 in a folder of mode 0700, gone
// once the tool has ended; the password is in no argument.
TEST_F(HostDialUpCommandsTest, TheNumberUserAndPasswordReachTheHostsConnection)
{
    // The colon and the space in the password show that it reaches the secrets file unchanged,
    // although a colon also separates the name from the value there.
    const CString password = ScrambleText(u"\"s3cr:t pass\"", StoredPasswordKey(), true);
    const Reports reports = RunRows({
        {184, Fields(u"\"Office\"¤\"*99#\"¤\"anna\"¤") + password + Fields(u"¤0")}, ErrorReport(),
        {186, Fields(u"\"Office\"¤0")}, ErrorReport(),
        {184, Fields(u"\"Home\"¤\"\"¤\"\"¤¤0")}, ErrorReport(),  // nothing given: as stored
    });
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{kSuccess, kSuccess, kSuccess}));
    // The script writes this file only when it is given a passwd-file, so the later activation of
    // "Home" leaves the record of "Office" in place. It holds the path, a line each for the file
    // and its folder, then the file's contents.
    const std::string secrets = testing_support::ReadBytes(tools.Folder() / "secrets");
    const size_t firstLine = secrets.find('\n');
    ASSERT_NE(firstLine, std::string::npos) << "the tool got no secrets file";
    const std::string path = secrets.substr(0, firstLine);
    // The output keeps its newline, which supplies the line breaks in the expected text below.
    const std::string owner = testing_support::RunTool({"id", "-un"}).output;
    EXPECT_EQ(secrets.substr(firstLine + 1),
              "600 " + owner + "700 " + owner + "gsm.password:s3cr:t pass\n");
    EXPECT_FALSE(std::filesystem::exists(path)) << "the secrets file is removed after use";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));

    std::vector<std::string> calls;  // without the looks at the active connections
    // Taken by value because the line is edited: the path of the secrets file is known only from
    // the run and is replaced by a fixed word to compare with.
    for (std::string call : tools.Calls()) {
        if (const size_t at = call.find(path); at != std::string::npos)
            call.replace(at, path.size(), "SECRETS");
        if (call.find("--active") == std::string::npos)
            calls.push_back(call);
    }
    const std::vector<std::string> expected = {
        "nmcli -t -f NAME connection show",
        "nmcli -t -f connection.type connection show id Office",
        "nmcli connection modify --temporary id Office gsm.number *99# gsm.username anna",
        "nmcli connection up id Office passwd-file SECRETS",
    };
    // Checked first, as the next line takes four elements from the front.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), expected);
    // "Home" was given no number, user or password, so its call has no passwd-file.
    EXPECT_EQ(calls.back(), "nmcli connection up id Home");
    for (const std::string& call : calls)
        EXPECT_EQ(call.find("s3cr"), std::string::npos) << call;
}

// A network manager's tool that never ends its answer is ended at the bound of a peer's
// answer and counts as failed: one that prints without end at [DialUp]
// MaxToolOutputBytes (the rows it printed are never read as a phone book), one that is
// silent with its output open, and one that has closed its output but never ends, at
// [Limits] MaxAnswerSeconds; what the tool started is gone when the command returns.
// Before, the output was appended without bound (a tool printing 1.5 GB held 6.5 GB)
// and its end waited for without bound.
TEST_F(HostDialUpCommandsTest, AToolThatNeverEndsItsAnswerEndsAtItsBound)
{
    // Takes the place of the script added in SetUp. The shell writes its process number and then
    // becomes the long-running program through exec, so the number in "pid" is that program's own.
    tools.Add("nmcli", R"SH(echo $$ > "$TOOLS/pid"
case "$(cat "$TOOLS/mode")" in
endless) exec yes Office ;;
silent) exec sleep 100000 ;;
closed) exec sleep 100000 >&- ;;
esac)SH");
    const struct {
        const char* mode;
        const char* settings;
    } cases[] = {
        {"endless", "[DialUp]\nMaxToolOutputBytes=65536\n"},
        {"silent", "[Limits]\nMaxAnswerSeconds=1\n"},
        {"closed", "[Limits]\nMaxAnswerSeconds=1\n"},
    };
    std::vector<long> pids;
    int pageId = 0;
    for (const auto& c : cases) {
        // All pages are built before the project is opened. Mode and settings are written by each
        // page's first row, so they take effect with their own case and not with the last one
        // built.
        AddCasePage(++pageId, {
            Check(u"set up", [&](CMyFormDlg&) {
                std::ofstream(tools.Folder() / "mode") << c.mode << "\n";
                WriteDeviceSettings(c.settings);
            }),
            {184, Fields(u"\"Office\"¤\"\"¤\"\"¤¤0")},
            ErrorReport(),
            Check(u"look", [&](CMyFormDlg&) {
                // Read after the activation has returned, when the tool is expected to be gone.
                pids.push_back(std::atol(testing_support::ReadBytes(tools.Folder() / "pid").c_str()));
            }),
        });
    }
    OpenProjectAndData();
    for (int page = 1; page <= pageId; ++page) {
        const auto& c = cases[page - 1];
        SCOPED_TRACE(c.mode);
        const Reports reports = RunCase(page);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], Error(u"-1", u"Error activating connection: Office!", u"1.561")) << Describe(reports[0]);
        ASSERT_EQ(pids.size(), static_cast<size_t>(page));
        // A missing or empty file gives 0, and kill with 0 would address the test's own process
        // group and succeed.
        ASSERT_GT(pids.back(), 0);
        // Signal 0 sends nothing and only asks whether the process exists. One that has ended but
        // has not been waited for still counts as existing, so the command must also have
        // collected it.
        EXPECT_NE(::kill(static_cast<pid_t>(pids.back()), 0), 0) << "the tool still runs";
    }
}

}  // namespace
}  // namespace link_test
