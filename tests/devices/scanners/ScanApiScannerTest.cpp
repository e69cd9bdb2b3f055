// The ScanAPI scanner (kind 13) against its simulated library, as a project runs it:
// commands 560 to 566 as MFACT rows on fixture pages; scans injected on the library's
// own thread reach the page through the redirector and raise OnScanned; reads complete
// with the library's answer, time out, or end with its error; symbology lists set the
// library's parameters; and every failure reports its code, text and location.
#include "ScannerSims.h"

#include "devices/scanners/ScanApiScanner.h"
#include "platform/Sound.h"
#include "platform/Resources.h"
#include "platform/ui/Messages.h"
#include "support/SoundCapture.h"
#include "support/Tools.h"

#include <sqlite3.h>

namespace scanner_test {
namespace {

// UTF-16 text with its terminator, as the library hands text events over.
std::vector<uint16_t> Utf16(const char16_t* text)
{
    // The terminator is part of the vector, so the byte sizes that the tests work out as size() *
    // 2 include it.
    std::vector<uint16_t> units;
    for (const char16_t* unit = text; *unit != 0; ++unit)
        units.push_back(*unit);
    units.push_back(0);
    return units;
}

using testing_support::SoundCapture;

// Fixture for the simulated library and for the sound a scan makes. Events are injected or armed
// as answers to commands, and the commands the driver sent are read back from the call log. The
// sound is caught in a raw file, where it can be compared byte by byte with the wave data
// installed as the program's resource.
class ScanApiScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
        // The program's scan sound, heard at the audio library.
        SoundCapture::Install(project.DeviceRoot(), m_played, {}, true);
        // The resource is built from m_scanSound, so the captured bytes of one whole scan sound
        // must equal that member.
        SoundCapture::InstallWaveResource(project.DeviceRoot(), 154, testing_support::MakeWaveFile(1, 8000, 8, m_scanSound));
    }
    void TearDown() override
    {
        // The capture file and the executable file set in the platform layer are cleared here, so
        // that neither carries over into another test.
        SoundCapture::Forget(m_played);
        platform::SetExecutableFile({});
        ScannerPageTest::TearDown();
    }

    // For a text event the parameter is the symbology code. For a byte event it has the code in
    // its low 8 bits and the length above them: (5 << 8) | 2 is 1282, five bytes of code 2.
    void Inject(int32_t type, int32_t parameter, const void* data, int32_t size)
    {
        sim.Get<void (*)(int32_t, int32_t, const void*, int32_t)>("Sim_InjectEvent")(type, parameter, data, size);
    }
    // Arms an event that the library sends when it receives the given command. This is how a read
    // gets its answer: the driver starts a scan, and the event comes back as it would from a real
    // trigger pull.
    void AnswerCommand(int32_t command, int32_t type, int32_t parameter, const void* data, int32_t size)
    {
        sim.Get<void (*)(int32_t, int32_t, int32_t, const void*, int32_t, int32_t)>("Sim_AnswerCommand")(
            command, type, parameter, data, size, 0);
    }
    // Sets what the library's last-error functions return. The driver shows it as the text
    // followed by the code in brackets, so "Refused" with 2 becomes "Refused(2)".
    void SetLibraryError(const std::u16string& text, int32_t code)
    {
        std::vector<uint16_t> units(text.begin(), text.end());
        units.push_back(0);
        sim.Get<void (*)(const uint16_t*, int32_t)>("Sim_SetError")(units.data(), code);
    }
    // The name ScanAPI_SendCommand has 19 characters; cutting them leaves the argument list, such
    // as "(9,1,0)". Calls of other exports are left out.
    std::vector<std::string> SentCommands()
    {
        std::vector<std::string> sent;
        for (const std::string& line : sim.CallLines())
            if (line.rfind("ScanAPI_SendCommand", 0) == 0)
                sent.push_back(line.substr(19));
        return sent;
    }

    SimLibrary sim{u"ScanAPI.dll"};
    const std::string m_scanSound = testing_support::PatternBytes(1200, 9);
    const std::filesystem::path m_played = project.DeviceRoot() / "played.raw";
};

// ---- The event path -----------------------------------------------------------------------

TEST_F(ScanApiScannerTest, ScansFromTheLibrarysThreadFillTheReferencesAndRaiseOnScanned)
{
    const std::vector<uint16_t> text = Utf16(u"4006381333931");
    // The last byte lies outside ASCII and must come through as the one character U+00E9, which
    // shows that the bytes are widened singly and not decoded as UTF-8.
    const char bytes[] = {'C', 'O', 'D', 'E', '\xE9'};
    struct Case {
        const char* name;
        int32_t type;
        int32_t parameter;
        const void* data;
        int32_t size;
        std::vector<CString> report;
    } cases[] = {
        {"a text event: ScanAPI code 1 is EAN-13", SCANAPI_EVENT_TEXT, 1, text.data(),
         static_cast<int32_t>(text.size() * 2), {u"4006381333931", u"1", u"0"}},
        {"a byte event: five bytes of Code 39 (2), one character per byte", SCANAPI_EVENT_BYTES, (5 << 8) | 2, bytes,
         5, {u"CODE\u00E9", u"13", u"0"}},
        {"a byte event: the length in bits 8 to 23 cuts the data", SCANAPI_EVENT_BYTES, (2 << 8) | 2, bytes, 5,
         {u"CO", u"13", u"0"}},
        {"an unknown ScanAPI code is passed on negated, the type stored unsigned", SCANAPI_EVENT_BYTES, (1 << 8) | 43,
         bytes, 5, {u"C", u"4294967253", u"0"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(std::size(cases)); ++pageId) {
        AddScanPage(pageId,
                    {{560, u""}, {562, Fields(u"CTRL(10)¤LVAR(2)")}, {kCheckCode, u"inject"}},
                    {{kReportCode, Fields(u"CTRL(10)¤LVAR(2)¤ERRORCODE")}, {561, u""}, {kCloseFormCode, u""}}, true);
    }
    OpenProjectAndData();
    const Case* current = nullptr;
    // One function serves all pages and reads the case through current, which the loop sets before
    // each run.
    CheckFunctions()[u"inject"] = [&](CMyFormDlg&) {
        Inject(current->type, current->parameter, current->data, current->size);
    };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // The capture file would otherwise still hold the sound of the previous case, and the
        // comparison below expects exactly one sound.
        SoundCapture::Forget(m_played);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_TRUE(sim.WaitIdle());
        EXPECT_EQ(SoundCapture::Played(m_played), m_scanSound) << "the program's WAVE resource 154, once";
    }
}

// Regression: every scan sound used to be kept in a list for the life of the process.
TEST_F(ScanApiScannerTest, AThousandScansLeaveNoSoundBehind)
{
    // There is no enable row and no OnScanned action, so a scan has no references to fill and
    // leaves just its sound.
    AddScanPage(1, {{560, u""}, {kCheckCode, u"flood"}, {561, u""}, {kCloseFormCode, u""}}, {});
    OpenProjectAndData();
    const std::vector<uint16_t> text = Utf16(u"4006381333931");
    size_t mostHeld = 0;
    CheckFunctions()[u"flood"] = [&](CMyFormDlg&) {
        // No page is enabled for the scans: each one only sounds.
        for (int scan = 0; scan < 1000; ++scan) {
            Inject(SCANAPI_EVENT_TEXT, 1, text.data(), static_cast<int32_t>(text.size() * 2));
            // Sampled after each injection, while deliveries are under way, because the peak would
            // no longer show once the flood is over.
            mostHeld = std::max(mostHeld, platform::HeldSoundRequests());
        }
        // Every scan delivered (a generous bound, as a fail-safe only).
        auto pending = sim.Get<int32_t (*)()>("Sim_Pending");
        // The scans are handled on this thread, so the wait has to keep serving sent messages.
        // Simply blocking here would hold up the deliveries it is waiting for.
        EXPECT_TRUE(ui::WaitServingSent([pending] { return pending() == 0; }, 120000));
    };
    RunCase(1);
    const std::string played = SoundCapture::Played(m_played);
    // Scans come in faster than their sounds can play. A waiting sound is replaced by the next
    // one, so the number held stays at two however many scans there are.
    EXPECT_LE(mostHeld, 2u) << "the sound that plays and the one that waits";
    EXPECT_EQ(platform::HeldSoundRequests(), 0u);
    // Fatal because of the substr below: with nothing played, the subtraction would wrap round and
    // the call would throw.
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.size() % m_scanSound.size(), 0u) << "whole sounds or none, each one replacing the last";
    EXPECT_EQ(played.substr(played.size() - m_scanSound.size()), m_scanSound) << "the last scan is heard to its end";
}

TEST_F(ScanApiScannerTest, AScanTheEnabledPageStoresLandsInTheDataDatabase)
{
    // The stored row is read with an outside tool, so without it there is nothing to compare and
    // the test is skipped, not failed.
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    // CODE and KIND take the two references of the scan. The insert is run by the OnScanned
    // action, so the row can hold the scanned values only if the page stored them before that
    // action ran.
    project.AddDataTable(1, u"SCANS", {{u"CODE", 1, u"40", u"0", true}, {u"KIND", 2, u"8"}});
    AddScanPage(1,
                {{560, u""}, {562, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, u"inject"}},
                {
                    {59, Fields(u"¤\"Insert Into SCANS(CODE, KIND, M_SYN) Values('\"°101+°101LVAR(1)°101+°101\"', "
                                u"\"°101+°101LVAR(2)°101+°101\", 'N')\"¤VAR(1)¤0")},
                    {kReportCode, Fields(u"ERRORCODE¤ERRORMSG")},
                    {561, u""},
                    {kCloseFormCode, u""},
                });
    OpenProjectAndData();
    const std::vector<uint16_t> text = Utf16(u"9781234567897");
    CheckFunctions()[u"inject"] = [&](CMyFormDlg&) {
        // ScanAPI code 12 is stored as 60, the value expected for KIND below.
        Inject(SCANAPI_EVENT_TEXT, 12, text.data(), static_cast<int32_t>(text.size() * 2));  // Bookland EAN
    };
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u""})) << Describe(reports[0]);
    EXPECT_TRUE(sim.WaitIdle());
    // The connection is closed and the program state's pointer to it is cleared before the file is
    // queried from outside the program.
    data.Close();
    state.dataDatabase = nullptr;

    // The data database is keyed: the shell reads a plain copy.
    const std::filesystem::path plain = project.DeviceRoot() / "Plain.db";
    project.QueryData(u"Attach Database ? As plain Key ''", {CString(plain.string())});
    project.QueryData(u"Create Table plain.SCANS As Select * From SCANS");
    // Detached so that the copy is complete and no longer in use when the shell opens it.
    project.QueryData(u"Detach Database plain");
    const testing_support::ToolResult shell =
        testing_support::RunTool({"sqlite3", plain.string(), "Select CODE, KIND, M_SYN From SCANS"});
    EXPECT_EQ(shell.exitCode, 0);
    // The shell prints one line for each row with a bar between the columns, so this also shows
    // that the scan was inserted just once.
    EXPECT_EQ(shell.output, "9781234567897|60|N\n");
}

TEST_F(ScanApiScannerTest, AStrayScanMessageStoresNothing)
{
    // A 1045 that no driver sent (its lParam is no text in delivery) is consumed as it is.
    const Reports reports = RunRows({
        {560, u""},
        {562, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"stray", [&](CMyFormDlg& page) {
            // The value 0x1234 points to no text, so following it could crash the program. The
            // message is sent both to the redirector and straight to the page, since either window
            // can receive it, and SendMessage returns only when it has been handled.
            ui::SendMessage(state.redirector->GetSafeHwnd(), scanners::kScanApiScanMessage, 5, 0x1234);
            ui::SendMessage(page.GetSafeHwnd(), scanners::kScanApiScanMessage, 5, 0x1234);
        }),
        Report({u"LVAR(1)", u"LVAR(2)"}),
        {561, u""},
    });
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"", u""}));
}

// ---- Reads --------------------------------------------------------------------------------------

TEST_F(ScanApiScannerTest, ReadsCompleteTimeOutOrEndWithTheLibrarysError)
{
    const char code39[] = {'A', 'B', 'C'};
    // A case arms the library, runs its rows between the connect and the close, and names the
    // values reported and the full sequence of commands sent.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
        std::vector<std::string> commands;
    };
    // Registering the same name gives the same number throughout the system, which is how the test
    // and the driver come to share a message whose number is not fixed.
    const ui::UINT trigger = ui::RegisterWindowMessage(u"Dev_ScannerMsg");
    // In the commands (9,1,0) enables and (9,0,0) disables, (1,0,0) starts a scan and (2,0,0)
    // stops it. A read leaves the scanner as it found it, so the closing (9,0,0) is missing where
    // the page had enabled it. The stop belongs to the soft trigger and is missing when the user's
    // trigger started the scan. The driver's own time-out is reported as -916, the library's
    // time-out event as -903 with the library's text.
    const std::vector<Case> cases = {
        {"a soft-triggered read on a disabled scanner enables, starts, stops and disables again",
         [&] { AnswerCommand(SCANAPI_COMMAND_START, SCANAPI_EVENT_BYTES, (3 << 8) | 2, code39, 3); },
         {{564, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")}},
         {u"ABC", u"13", u"0", u"", u""},
         {"(9,1,0)", "(1,0,0)", "(2,0,0)", "(9,0,0)"}},
        {"time-out 0 still waits one step and then reports the time-out",
         [] {},
         {{564, Fields(u"LVAR(1)¤LVAR(2)¤0¤1")}},
         {u"", u"", u"-916", u"Timeout reading barcode!", u"1.2126"},
         {"(9,1,0)", "(1,0,0)", "(2,0,0)", "(9,0,0)"}},
        {"without the soft trigger the user's trigger, taken from the page's queue, starts the scan",
         [&] { AnswerCommand(SCANAPI_COMMAND_START, SCANAPI_EVENT_BYTES, (3 << 8) | 4, code39, 3); },
         {Check(u"press",
                [&](CMyFormDlg& page) { ui::PostMessage(page.GetSafeHwnd(), trigger, 1, 0); }),
          {564, Fields(u"LVAR(1)¤LVAR(2)¤3000¤0")}},
         {u"ABC", u"23", u"0", u"", u""},
         {"(9,1,0)", "(1,0,0)", "(9,0,0)"}},
        {"an enabled scanner stays enabled after a read",
         [&] { AnswerCommand(SCANAPI_COMMAND_START, SCANAPI_EVENT_BYTES, (1 << 8) | 2, code39, 3); },
         {{562, Fields(u"LVAR(5)¤LVAR(6)")}, {564, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")}},
         {u"A", u"13", u"0", u"", u""},
         {"(9,1,0)", "(1,0,0)", "(2,0,0)"}},
        {"the library's time-out event ends the read with its text",
         [&] {
             // The text and code must be in place before the event arrives, because the driver
             // asks for them when it builds the message of the failed read.
             SetLibraryError(u"No decode", 21);
             AnswerCommand(SCANAPI_COMMAND_START, SCANAPI_EVENT_TIMEOUT, 0, nullptr, 0);
         },
         {{564, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")}},
         {u"", u"", u"-903", u"Scanner timeout!\r\nNo decode(21)", u"1.2126"},
         {"(9,1,0)", "(1,0,0)", "(2,0,0)", "(9,0,0)"}},
        {"a wrong message event ends the read with its own prefix",
         [&] {
             SetLibraryError(u"Bad frame", 3);
             AnswerCommand(SCANAPI_COMMAND_START, SCANAPI_EVENT_WRONG_MESSAGE, 0, nullptr, 0);
         },
         {{564, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")}},
         {u"", u"", u"-903", u"Scanner has received the wrong message!\r\nBad frame(3)", u"1.2126"},
         {"(9,1,0)", "(1,0,0)", "(2,0,0)", "(9,0,0)"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        std::vector<Row> rows{{560, u""}};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}));
        rows.push_back({561, u""});
        AddCasePage(++pageId, rows, u"X13", {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        // An OnScanned action that would add a report of its own. The single report expected below
        // therefore proves that the scan went to the read and not to the page.
        project.AddAction(pageId, -2, u"S_(6)", 1, kReportCode, Fields(u"\"raised\""));
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        // Armed after the reset and before the page runs: the answer has to be waiting when the
        // read sends its start command.
        c.arrange();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "a scan that completes a read raises no OnScanned";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        std::vector<std::string> sent = SentCommands();
        // The whole list is compared, so an extra, missing or misplaced command fails the case.
        EXPECT_EQ(sent, c.commands);
    }
}

TEST_F(ScanApiScannerTest, FailedStartsAndStopsOfAReadReportTheirCommandsFailure)
{
    // The sim's fail-next arms the export's next call: the read's first command.
    Reports reports = RunRows({
        {560, u""},
        Check(u"arm", [&](CMyFormDlg&) {
            SetLibraryError(u"Engine busy", 9);
            // Armed after the connect, so the call that fails is the one the read uses to enable
            // the disabled scanner.
            sim.FailNext("ScanAPI_SendCommand", 9);
        }),
        {564, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")},
        ErrorReport(),
        Check(u"enabled", [&](CMyFormDlg&) { EXPECT_FALSE(Drivers().scanApi.IsEnabled()); }),
        {561, u""},
    });
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"-905", u"Engine busy(9)", u"1.2126"}));
}

// ---- Symbologies ---------------------------------------------------------------------------------

TEST_F(ScanApiScannerTest, SymbologyListsSetTheLibrarysParametersAndComeBackKept)
{
    // A list goes in with command 565 and is read back with 566. The report has the error code,
    // the list as it was kept, and the number of its entries.
    struct Case {
        const char* name;
        const char16_t* list;
        std::vector<std::string> expectedSent;  // some of the parameters sent, each as sent
        std::vector<CString> report;
    } cases[] = {
        {"EAN-13 with both add-ons and UPC-A", u"1\r5\r9\r3",
         {"(24,1,0)", "(23,0,0)", "(20,0,0)", "(42,2,0)", "(26,0,0)"},
         {u"0", u"1\r5\r9\r3", u"4"}},
        {"Code 128 drives parameter 26; an unknown number is not kept", u"23\r99",
         {"(24,0,0)", "(42,0,0)", "(26,1,0)"},
         {u"0", u"23", u"1"}},
        {"only add-on kinds give the add-on parameter 1; repetitions are kept", u"5\r5\r\r110",
         {"(42,1,0)", "(22,0,0)"},
         {u"0", u"5\r5\r110", u"3"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        const CString list = CString(u"¤\"") + c.list + u"\"";
        AddCasePage(++pageId, {{560, u""},
                               {565, Fields(list.Str().c_str())},
                               {566, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")},
                               Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
                               {561, u""}});
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        const std::vector<std::string> sent = SentCommands();
        // The number does not depend on the list, because a symbology that is not listed is sent
        // as off. The log covers the page from connect to close, so neither of these sends a
        // command of its own.
        EXPECT_EQ(sent.size(), 34u) << "every parameter once";
        for (const std::string& expected : c.expectedSent)
            EXPECT_NE(std::find(sent.begin(), sent.end(), expected), sent.end()) << expected;
        // The parameters go in their fixed order.
        ASSERT_FALSE(sent.empty());
        // Only the two ends of the order are checked here; the parameters between them are looked
        // up without regard to their place.
        EXPECT_EQ(sent.front().substr(0, 4), "(24,");
        EXPECT_EQ(sent.back().substr(0, 5), "(223,");
    }
}

TEST_F(ScanApiScannerTest, TheGetSeparatorIsDecodedAndAFailedSetKeepsTheEarlierList)
{
    const Reports reports = RunRows({
        {560, u""},
        {565, Fields(u"¤\"13\r23\"")},
        Check(u"arm", [&](CMyFormDlg&) { sim.FailNext("ScanAPI_SendCommand", 4); }),
        {565, Fields(u"¤\"1\"")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        {566, Fields(u"LVAR(1)¤LVAR(2)¤\"<44> \"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {561, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    // The list 1 met a refused command. The error carries the location of the set command, 1.2127.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-905", u"1.2127"}));
    // The earlier list is returned, so a new list replaces it only when its parameters were
    // accepted. In the separator <44> stands for the character with that code, a comma, and the
    // blank after it is kept.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"13, 23", u"2"}));
}

// ---- Failures -------------------------------------------------------------------------------------

TEST_F(ScanApiScannerTest, EachMissingExportNamesItselfInBindingOrder)
{
    // The order of this array is the expected binding order, so a change in how the driver binds
    // its functions has to be followed here.
    const char* exports[] = {"ScanAPI_Initialize", "ScanAPI_UnInitialize", "ScanAPI_SendCommand",
                             "ScanAPI_GetLastErrorCode", "ScanAPI_GetLastErrorText"};
    int pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i)
        AddCasePage(++pageId, {{560, u""}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i) {
        SCOPED_TRACE(exports[i]);
        // Every later export hidden too: the first missing one in binding order is named.
        platform::SetHiddenExports(std::vector<std::string>(exports + i, std::end(exports)));
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports),
                  (std::vector<CString>{u"-804",
                                        CString(u"Error loading ScanAPI.dll function ") +
                                            CString::FromUtf8(exports[i]) + u"!",
                                        u"1.2120"}));
        // Checked after each run, because a library left loaded could satisfy the next connect
        // without binding the functions again.
        EXPECT_FALSE(Drivers().scanApi.IsLoaded()) << "the library is freed again";
    }
    // The list of hidden names outlives the test unless it is cleared.
    platform::SetHiddenExports({});
}

TEST_F(ScanApiScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    // loadedAfter is compared once the page has run: a failed connect must not leave the library
    // loaded, while a refused command or close must.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
        bool loadedAfter;
    };
    // A single failure is armed for the next call of an export, so its moment matters. The connect
    // sends no command, so a failure armed beforehand meets the enable. For the disable and the
    // close it is armed by a row after the connect. The failing disable also shows that the
    // command is sent although the scanner was not enabled.
    const std::vector<Case> cases = {
        {"enable before connect", [] {}, {{562, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-912", u"API not initialized!", u"1.2124"}, false},
        {"read before connect", [] {}, {{564, Fields(u"LVAR(1)¤LVAR(2)¤100¤1")}},
         {u"-912", u"API not initialized!", u"1.2126"}, false},
        {"get symbologies before connect", [] {}, {{566, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")}},
         {u"-912", u"API not initialized!", u"1.2128"}, false},
        {"a failing initialisation unloads the library again",
         [&] {
             SetLibraryError(u"No scanner", 5);
             sim.FailNext("ScanAPI_Initialize", 5);
         },
         {{560, u""}},
         {u"-910", u"No scanner(5)", u"1.2121"}, false},
        {"a failing enable keeps the library",
         [&] {
             SetLibraryError(u"Refused", 2);
             sim.FailNext("ScanAPI_SendCommand", 2);
         },
         {{560, u""}, {562, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-905", u"Refused(2)", u"1.2124"}, true},
        {"a failing disable",
         [&] { SetLibraryError(u"Refused", 2); },
         {{560, u""}, Check(u"arm disable", [&](CMyFormDlg&) { sim.FailNext("ScanAPI_SendCommand", 2); }),
          {563, u""}},
         {u"-905", u"Refused(2)", u"1.2125"}, true},
        {"a failing close leaves the library loaded",
         [&] { SetLibraryError(u"Still busy", 8); },
         {{560, u""}, Check(u"arm close", [&](CMyFormDlg&) { sim.FailNext("ScanAPI_UnInitialize", 8); }),
          {561, u""}},
         {u"-911", u"Still busy(8)", u"1.2122"}, true},
        {"connect, enable and close succeed", [] {},
         {{560, u""}, {562, Fields(u"LVAR(1)¤LVAR(2)")}, {561, u""}}, {u"0", u"", u""}, false},
    };
    AddErrorCasePages(cases);
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        c.arrange();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        EXPECT_EQ(Drivers().scanApi.IsLoaded(), c.loadedAfter);
        // Some cases end with the library loaded on purpose. Unloading it here lets the next one
        // start from an unconnected driver.
        Drivers().scanApi.Unload();
    }
}

// A library that refuses to shut stays initialised and keeps calling back: its scans
// still raise OnScanned and a read still takes its answer (the driver once stopped
// listening before the refusal, so scans were lost and reads timed out).
TEST_F(ScanApiScannerTest, AfterARefusedCloseScansAndReadsStillArrive)
{
    const char code39[] = {'A', 'B', 'C'};
    const std::vector<uint16_t> text = Utf16(u"4006381333931");
    AddScanPage(1,
                {{560, u""},
                 {562, Fields(u"LVAR(1)¤LVAR(2)")},
                 Check(u"arm close",
                       [&](CMyFormDlg&) {
                           // Three things are armed at once: the error text, the refusal of the
                           // next close, and the answer for the read that follows it. The refusal
                           // counts for one call, so the second close on this page goes through.
                           SetLibraryError(u"Still busy", 8);
                           sim.FailNext("ScanAPI_UnInitialize", 8);
                           AnswerCommand(SCANAPI_COMMAND_START, SCANAPI_EVENT_BYTES, (3 << 8) | 2, code39, 3);
                       }),
                 {561, u""},
                 ErrorReport(),
                 {564, Fields(u"LVAR(3)¤LVAR(4)¤3000¤1")},
                 Report({u"LVAR(3)", u"LVAR(4)", u"ERRORCODE"}),
                 Check(u"inject",
                       [&](CMyFormDlg&) {
                           // The enable came before the refused close and is not repeated. The
                           // scan can fill LVAR(1) and LVAR(2) only if the driver kept those
                           // references.
                           Inject(SCANAPI_EVENT_TEXT, 1, text.data(), static_cast<int32_t>(text.size() * 2));
                       })},
                {Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"}), {561, u""}, ErrorReport(), {kCloseFormCode, u""}});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // In order: the refused close, the read, the scan in OnScanned, and the second close.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-911", u"Still busy(8)", u"1.2122"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"ABC", u"13", u"0"})) << Describe(reports[1]);
    EXPECT_EQ(reports[2], (std::vector<CString>{u"4006381333931", u"1", u"0"})) << Describe(reports[2]);
    EXPECT_EQ(reports[3], (std::vector<CString>{u"0", u"", u""})) << "the second close shuts the library";
    EXPECT_FALSE(Drivers().scanApi.IsLoaded());
}

TEST_F(ScanApiScannerTest, AMissingLibraryIsReportedWithTheSystemsReason)
{
    // The device root holds no library of this name, so loading fails in the system and not in the
    // binding of the functions.
    platform::SetLibraryPath({project.DeviceRoot()});
    const Reports reports = RunRows({{560, u""}, ErrorReport()});
    const std::vector<CString> report = LastReport(reports);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], CString(u"-801"));
    // The 28 characters are the driver's own first line with its line break. The system's wording
    // follows and is not compared; only the closing code is.
    EXPECT_EQ(report[1].Left(28), CString(u"Error Loading ScanAPI.dll!\r\n"));
    EXPECT_EQ(report[1].Right(5), CString(u"(126)"));
    EXPECT_EQ(report[2], CString(u"1.2120"));
}

TEST_F(ScanApiScannerTest, AnOverLongErrorTextIsCutAtTheBuffersEnd)
{
    // The library writes 280 units and no terminator: the driver ends the text there.
    const std::u16string longText(400, u'x');
    const Reports reports = RunRows({
        Check(u"arm", [&](CMyFormDlg&) {
            // The text is longer than the 280 units the driver keeps, so no terminator falls
            // inside its buffer.
            SetLibraryError(longText, 6);
            sim.FailNext("ScanAPI_Initialize", 6);
        }),
        {560, u""},
        Report({u"ERRORMSG"}),
    });
    // The code is added after the text has been cut, so it survives in full: 280 letters and then
    // "(6)".
    EXPECT_EQ(LastReport(reports), std::vector<CString>{CString(std::u16string(280, u'x')) + u"(6)"});
}

// ---- The trigger and the driver's pointer ---------------------------------------------------

TEST_F(ScanApiScannerTest, TheDevicesTriggerStartsAndStopsAnEnabledScanner)
{
    const ui::UINT trigger = ui::RegisterWindowMessage(u"Dev_ScannerMsg");
    RunRows({
        {560, u""},
        Check(u"disabled", [&](CMyFormDlg& page) {
            EXPECT_EQ(Drivers().scanApi.TriggerMessage(), trigger);
            sim.ClearLog();
            // A posted message just waits in the queue; PumpMessages has it handled before the log
            // is checked.
            ui::PostMessage(page.GetSafeHwnd(), trigger, 1, 0);
            ui::PumpMessages();
            EXPECT_TRUE(SentCommands().empty()) << "a disabled scanner ignores the trigger";
        }),
        {562, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"enabled", [&](CMyFormDlg& page) {
            // This removes the enabling command, so the log shows what the trigger messages cause.
            sim.ClearLog();
            // 1 starts a scan, 0 stops it, and another value such as 7 is ignored, which is why
            // three messages give two commands.
            for (ui::WPARAM state : {1, 0, 7})
                ui::PostMessage(page.GetSafeHwnd(), trigger, state, 0);
            ui::PumpMessages();
            EXPECT_EQ(SentCommands(), (std::vector<std::string>{"(1,0,0)", "(2,0,0)"}));
        }),
        {561, u""},
    });
}

TEST_F(ScanApiScannerTest, ACallbackAfterCloseDoesNothing)
{
    const std::vector<uint16_t> text = Utf16(u"late");
    const Reports reports = RunRows({
        {560, u""},
        {562, Fields(u"LVAR(1)¤LVAR(2)")},
        {561, u""},
        Check(u"late callback", [&](CMyFormDlg&) {
            // The callback is static and is called directly, as the library would do from its
            // thread. After the close there is no driver for it to reach, so it has to return 0
            // and leave the references of the earlier enable empty.
            EXPECT_EQ(scanners::ScanApiScanner::EventCallback(SCANAPI_EVENT_TEXT, 1, text.data()), 0);
        }),
        Report({u"LVAR(1)", u"LVAR(2)"}),
    });
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"", u""}));
}

}  // namespace
}  // namespace scanner_test
