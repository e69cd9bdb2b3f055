// The decoder library scanner (kind 6) against its simulated library, as a project runs
// it: commands 422 to 428 as MFACT rows on fixture pages. The trigger key reaches the
// driver through the low-level keyboard hook of the window layer; the decode thread
// announces each result with message 1038 and the page raises OnScanned; reads take the
// result themselves; symbologies go through the library's switch and configuration
// records; answers longer than the driver's buffer are refused.
#include "ScannerSims.h"

#include "devices/scanners/DecoderScanner.h"
#include "devices/scanners/sim/SimHost.h"
#include "platform/Resources.h"
#include "platform/Sound.h"
#include "platform/ui/Input.h"
#include "support/SoundCapture.h"
#include "support/TimeBounds.h"

#include <atomic>
#include <thread>

namespace scanner_test {
namespace {

// The hook test shows that the driver's hook reacts to this key and to 0xC1. Both helpers below
// default to it. A key outside those two, such as 0x41, starts no decode, so a scan test using it
// would get no result.
constexpr ui::BYTE kTriggerKey = 0x2A;

// Sends a key-down, which is what flags of 0 mean. The hook runs on the calling thread within this
// call, so a test can read the library's log as soon as the call returns.
void PressTrigger(ui::BYTE key = kTriggerKey)
{
    ui::keybd_event(key, 0, 0, 0);
}

// KEYEVENTF_KEYUP turns the same call into a key-up. For a trigger key the hook answers it with
// decCancelAsyncDecode, even while the scanner is disabled.
void ReleaseTrigger(ui::BYTE key = kTriggerKey)
{
    ui::keybd_event(key, 0, ui::KEYEVENTF_KEYUP, 0);
}

using testing_support::SoundCapture;

// Joins the page runner of the base class with the simulated decoder library and a capture of the
// played sound. The tests act through command rows and key events, then judge the driver by its
// state, the library's call log, the page's reports and the captured bytes.
class DecoderScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        // Reset comes before the host is attached. The loops below that reset the library for each
        // case repeat both steps in this order.
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kEventHost);
        // The program's scan sound, heard at the audio library.
        SoundCapture::Install(project.DeviceRoot(), m_played, {}, true);
        // Puts a wave file holding the bytes of m_scanSound under resource 154. Comparing the
        // captured bytes with m_scanSound then shows that this resource was played, and how often.
        SoundCapture::InstallWaveResource(project.DeviceRoot(), 154,
                                          testing_support::MakeWaveFile(1, 8000, 8, m_scanSound));
    }
    // Undoes the sound capture and the executable file before the base tears its page down. The
    // simulated library keeps its host until the base has finished.
    void TearDown() override
    {
        SoundCapture::Forget(m_played);
        platform::SetExecutableFile({});
        ScannerPageTest::TearDown();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
    }

    // Queues one result for the next decode. An overstate of 0 leaves it deliverable; the read
    // test passes 100 to get a result that the driver refuses as longer than its buffer.
    void QueueResult(char codeId, const char* data, int32_t overstate = 0)
    {
        sim.Get<void (*)(uint8_t, const char*, int32_t)>("Sim_QueueResult")(static_cast<uint8_t>(codeId), data,
                                                                             overstate);
    }
    // Matches from the start of a log line, so "decAsyncDecode" finds neither decCancelAsyncDecode
    // nor decGetAsyncDecodeResult. The returned lines carry the arguments, which lets a test
    // compare names, arguments and number of calls at once.
    std::vector<std::string> Calls(const char* prefix) { return sim.CallsStartingWith(prefix); }
    uint32_t SymbologyFlags(uint32_t index)
    {
        return sim.Get<uint32_t (*)(uint32_t)>("Sim_SymbologyFlags")(index);
    }
    scanners::DecoderScanner& Driver() { return Drivers().decoder; }

public:
    SimLibrary sim{u"decoder.dll"};
    const std::string m_scanSound = testing_support::PatternBytes(1000, 11);
    const std::filesystem::path m_played = project.DeviceRoot() / "played.raw";
};

TEST_F(DecoderScannerTest, TheTriggerKeyScansIntoTheReferencesAndRaisesOnScanned)
{
    struct Case {
        const char* name;
        char codeId;
        const char* data;
        // The values that OnScanned's report row reads, in its order: data, symbology number,
        // ERRORCODE. The number is the driver's own: code 'd' gives 1 and 'j' gives 23. 'W' is
        // character 87, so its -87 reads as 4294967296 - 87 = 4294967209.
        std::vector<CString> report;
    };
    const std::vector<Case> cases = {
        {"EAN-13", 'd', "4006381333931", {u"4006381333931", u"1", u"0"}},
        {"Code 128", 'j', "ABC-123", {u"ABC-123", u"23", u"0"}},
        {"bytes above 127 widen to one unit each", 'j', "\xE4\xF6", {u"\u00E4\u00F6", u"23", u"0"}},
        // 'W' is no code the table knows: -87, stored as the unsigned text of that value.
        {"an unknown code identifier", 'W', "x", {u"x", u"4294967209", u"0"}},
    };
    // The pages are added before the project is opened, numbered from 1 in the order of the cases.
    // The run loop below counts pageId the same way, which is what pairs a page with its case.
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId) {
        AddScanPage(pageId,
                    {{422, u""}, {424, Fields(u"CTRL(10)¤LVAR(2)")}, {kCheckCode, u"press"}},
                    {
                        {kReportCode, Fields(u"CTRL(10)¤LVAR(2)¤ERRORCODE")},
                        {kCheckCode, u"release"},
                        // The scanner closes from OnScanned's own actions.
                        {423, u""},
                        {kCloseFormCode, u""},
                    }, true);
    }
    OpenProjectAndData();
    // The check functions are registered once by name and shared by the pages. They reach the case
    // through this pointer when they run, so it has to be set before RunCase.
    const Case* current = nullptr;
    // The result is queued before the key goes down, so the decode that the hook starts finds it
    // waiting.
    CheckFunctions()[u"press"] = [&](CMyFormDlg&) {
        QueueResult(current->codeId, current->data);
        PressTrigger();
    };
    // Called from OnScanned's own rows, after the report. The trigger therefore stays down until
    // the result has arrived, and the cancel sent by the key-up cannot overtake the decode.
    CheckFunctions()[u"release"] = [&](CMyFormDlg&) { ReleaseTrigger(); };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        sim.ClearLog();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_EQ(Calls("decAsyncDecode"), std::vector<std::string>{"decAsyncDecode(2000000000,0)"});
        EXPECT_FALSE(Driver().IsOpen()) << "the close ended the decode thread";
        EXPECT_FALSE(Driver().IsLoaded());
        EXPECT_EQ(scanners::DecoderScanner::Instance(), nullptr) << "the hook's instance is cleared on close";
        EXPECT_EQ(SoundCapture::Played(m_played), m_scanSound) << "the program's WAVE resource 154, once";
        // Drops this case's capture, so that the equality above stands for exactly one play in the
        // next case too.
        SoundCapture::Forget(m_played);
    }
}

// Runs the cases on one page and one connection, switching the scanner on or off between them.
// Key-down and key-up are sent within one check, so the log holds what the hook did for that pair.
TEST_F(DecoderScannerTest, TheHookStartsAndCancelsDecodesOnlyForTheTriggerKeys)
{
    struct Case {
        const char* name;
        bool enabled;
        ui::BYTE key;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"key 0x2A of an enabled scanner", true, 0x2A,
         {"decAsyncDecode(2000000000,0)", "decCancelAsyncDecode()"}},
        {"key 0xC1 of an enabled scanner", true, 0xC1,
         {"decAsyncDecode(2000000000,0)", "decCancelAsyncDecode()"}},
        {"a disabled scanner only cancels", false, 0x2A, {"decCancelAsyncDecode()"}},
        {"another key does nothing", true, 0x41, {}},
    };
    std::vector<Row> rows{{422, u""}};
    int index = 0;
    for (const Case& c : cases) {
        // Command 424 enables the scanner with its two references and 425 disables it. The state
        // is set anew for each case, so no case depends on the one before it.
        rows.push_back({c.enabled ? 424 : 425, c.enabled ? Fields(u"LVAR(1)¤LVAR(2)") : CString()});
        // Captures the case by reference. The function runs later, inside RunRows, which is sound
        // because the cases vector is a local that outlives that call.
        rows.push_back(Check(u"keys " + IntToString(++index), [this, &c](CMyFormDlg&) {
            SCOPED_TRACE(c.name);
            sim.ClearLog();
            PressTrigger(c.key);
            ReleaseTrigger(c.key);
            // Gathers starts and cancels into one list, because their order matters: the decode
            // has to start before it is cancelled. Two separate searches by prefix would lose that
            // order.
            std::vector<std::string> calls;
            for (const std::string& line : sim.CallLines())
                if (line.rfind("decAsyncDecode", 0) == 0 || line.rfind("decCancelAsyncDecode", 0) == 0)
                    calls.push_back(line);
            EXPECT_EQ(calls, c.calls);
            // The key still reaches the window with the focus.
            ui::MSG msg;
            // PM_REMOVE takes the messages out of the queue. A message left there would answer the
            // next case's check with this case's key.
            EXPECT_TRUE(ui::PeekMessage(&msg, ui::HWND(), ui::WM_KEYDOWN, ui::WM_KEYDOWN, ui::PM_REMOVE));
            EXPECT_EQ(msg.wParam, c.key);
            EXPECT_TRUE(ui::PeekMessage(&msg, ui::HWND(), ui::WM_KEYUP, ui::WM_KEYUP, ui::PM_REMOVE));
        }));
    }
    rows.push_back({423, u""});
    rows.push_back(Report({u"ERRORCODE"}));
    const Reports reports = RunRows(rows);
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u"0"});
}

// A read hands its result to its own caller, whether the driver or the user's trigger starts the
// scan, and must leave the enabled state as it was. The failing reads report -903 at location
// 1.1481 and store nothing.
TEST_F(DecoderScannerTest, ReadsTakeOneResultThemselves)
{
    struct Case {
        const char* name;
        // Four fields for command 426: the data reference, the symbology reference, the time-out,
        // and 1 if the driver is to start the scan or 0 if the user's trigger does.
        CString readFields;
        bool result;
        bool userPresses;
        bool enabledBefore;
        // The first four values come from the report row. The fifth is the enabled state after the
        // read, added by the "enabled" check.
        std::vector<CString> report;
    };
    // A read that is to take its result waits until a hang would: the read returns as the
    // result comes, and the decode and presser threads may start late on a loaded machine
    // (a time-out of three seconds once ran out under ThreadSanitizer before the result came).
    const CString untilTaken = IntToString(testing_support::TimeBound(60000));
    const std::vector<Case> cases = {
        {"the driver starts the scan", Fields(u"LVAR(1)¤LVAR(2)¤") + untilTaken + Fields(u"¤1"), true, false, true,
         {u"4006381333931", u"1", u"0", u"", u"1"}},
        {"the user's trigger scans for a read of a disabled scanner, which stays disabled",
         Fields(u"LVAR(1)¤LVAR(2)¤") + untilTaken + Fields(u"¤0"), true, true, false,
         {u"4006381333931", u"1", u"0", u"", u"0"}},
        {"a time-out below one step fails at once", Fields(u"LVAR(1)¤LVAR(2)¤99¤1"), true, false, true,
         {u"", u"", u"-903", u"1.1481", u"1"}},
        {"no result within the time-out", Fields(u"LVAR(1)¤LVAR(2)¤300¤1"), false, false, false,
         {u"", u"", u"-903", u"1.1481", u"0"}},
        {"a result longer than the buffer is refused", Fields(u"LVAR(1)¤LVAR(2)¤300¤1"), true, false, false,
         {u"", u"", u"-903", u"1.1481", u"0"}},
    };
    // Shared by the cases and used by the one where the user presses. It must be joined before it
    // is assigned again or destroyed, since std::thread ends the program if it is still joinable
    // then.
    std::thread presser;
    int pageId = 0;
    for (const Case& c : cases) {
        std::vector<Row> rows{{422, u""}, {c.enabledBefore ? 424 : 425, Fields(u"LVAR(5)¤LVAR(6)")}};
        // The case's name decides this: only a name containing "longer" gets the overstated
        // result. Rewording that name would queue an ordinary result instead.
        const bool overlong = std::string(c.name).find("longer") != std::string::npos;
        rows.push_back(Check(u"queue " + IntToString(pageId + 1), [this, &c, &presser, overlong](CMyFormDlg&) {
            if (c.result)
                QueueResult('d', "4006381333931", overlong ? 100 : 0);
            if (c.userPresses)
                // The trigger is pressed while the read waits; the hook runs on this thread.
                presser = std::thread([this] {
                    // Waits until the read has begun. A press before that would meet a disabled
                    // scanner, for which the hook starts no decode, and the read would run into
                    // its time-out.
                    while (!Driver().IsReading())
                        std::this_thread::yield();
                    PressTrigger();
                });
        }));
        rows.push_back({426, c.readFields});
        rows.push_back(Check(u"after " + IntToString(pageId + 1), [&presser](CMyFormDlg&) {
            // Joining first makes sure that the key-down has been sent before the key-up follows.
            if (presser.joinable())
                presser.join();
            ReleaseTrigger();
        }));
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"IERRORCODE"}));
        rows.push_back(Check(u"enabled " + IntToString(pageId + 1), [this](CMyFormDlg&) {
            // Appends to the report made by the row before it, so this check has to stay behind
            // the Report row.
            ReportsRead().back().push_back(Driver().IsEnabled() ? u"1" : u"0");
        }));
        rows.push_back({423, u""});
        AddCasePage(++pageId, rows, u"X13", {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        // Gives OnScanned an action that makes a report of its own. If a read's result also raised
        // the event, the page would give two reports and the size check below would fail.
        project.AddAction(pageId, -2, u"S_(6)", 1, kReportCode, Fields(u"\"raised\""));
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kEventHost);
        // The 13 characters of the EAN fit into 16. The result overstated by 100 does not, which
        // is how the last case reaches the refusal.
        sim.Get<void (*)(int32_t)>("Sim_SetMaxChars")(16);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "a result taken by a read raises no OnScanned";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
    }
}

TEST_F(DecoderScannerTest, SymbologiesGoThroughTheSwitchAndTheConfigurationRecords)
{
    struct Case {
        const char* name;
        const char16_t* list;
        std::vector<std::string> switches;
        // The expected write shows the flag word in hexadecimal. Number 5 gives 0x81. Number 1
        // then adds 0x6, so 0x81 | 0x6 = 0x87, and the repeated entry writes 0x87 once more
        // because the bits are already set. Number 200 causes neither a switch nor a write.
        std::vector<std::string> writes;
        // One library index stands for several of the driver's numbers, and reading gives them all
        // back. Index 10 returns 1, 5, 9, 47 and 55 whether 5 or 1 was set. Index 19 gives 3, 7,
        // 11, 49 and 57, and index 6 adds 25.
        const char16_t* read;
    };
    const std::vector<Case> cases = {
        {"an empty list switches everything off", u"", {"decEnableDisableSymbology(100,0)"}, {}, u""},
        {"EAN-13 with a 2-digit add-on sets 0x80 on the EAN-13 index", u"5",
         {"decEnableDisableSymbology(100,0)", "decEnableDisableSymbology(10,1)"},
         {"decWriteSymbologyConfig(10,12,81)"}, u"1;5;9;47;55"},
        // The bits are added to the word the library holds (0x80 from the case before).
        {"plain EAN-13 listed twice is enabled once and adds 0x6", u"1\r1\r200",
         {"decEnableDisableSymbology(100,0)", "decEnableDisableSymbology(10,1)"},
         {"decWriteSymbologyConfig(10,12,87)", "decWriteSymbologyConfig(10,12,87)"}, u"1;5;9;47;55"},
        {"UPC-A with a 5-digit add-on and Code 39 through its range record", u"11\r25",
         {"decEnableDisableSymbology(100,0)", "decEnableDisableSymbology(19,1)", "decEnableDisableSymbology(6,1)"},
         {"decWriteSymbologyConfig(19,12,101)"}, u"3;7;11;25;49;57"},
    };
    // The cases share one connection because they build on each other: the third expects the flag
    // word that the second left in the library. Changing their order changes the expected writes.
    std::vector<Row> rows{{422, u""}};
    int index = 0;
    for (const Case& c : cases) {
        const CString n = IntToString(++index);
        // Cleared just before command 427, and checked before 428, so the compared calls belong to
        // this case's setting alone.
        rows.push_back(Check(u"clear " + n, [this](CMyFormDlg&) { sim.ClearLog(); }));
        rows.push_back({427, Fields((CString(u"¤\"") + c.list + u"\"").Str().c_str())});
        rows.push_back(Check(u"calls " + n, [this, &c](CMyFormDlg&) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Calls("decEnableDisableSymbology"), c.switches);
            EXPECT_EQ(Calls("decWriteSymbologyConfig"), c.writes);
        }));
        rows.push_back({428, Fields(u"LVAR(1)¤LVAR(2)¤\"<59>\"")});
        rows.push_back(Report({u"ERRORCODE", u"LVAR(1)"}));
    }
    rows.push_back({423, u""});
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reports[i], (std::vector<CString>{u"0", cases[i].read})) << cases[i].name;
}

// The library's own result appears in the message text, while ERRORCODE holds the driver's -905
// for both commands. The location tells them apart: 1.1482 for setting and 1.1483 for reading.
TEST_F(DecoderScannerTest, SymbologyFailuresReportTheLibrarysResult)
{
    struct Case {
        const char* name;
        int code;
        const char16_t* fields;
        const char* failing;
        int32_t failure;
        const char16_t* message;
    };
    const std::vector<Case> cases = {
        {"switching all off fails", 427, u"¤\"1\"", "decEnableDisableSymbology", 3,
         u"Error disabling all symbologies(3)!"},
        {"reading a configuration fails", 428, u"LVAR(1)¤LVAR(2)¤\"\"", "decReadSymbologyConfig", -2,
         u"Error reading symbology configuration(-2)!"},
    };
    std::vector<Row> rows{{422, u""}};
    for (size_t i = 0; i < cases.size(); ++i) {
        // FailNext is armed right before the command it is meant for. Command 427 first switches
        // everything off with index 100, so the failure meets that call and gives the "disabling
        // all" message.
        rows.push_back(Check(u"fail " + IntToString(static_cast<int>(i)),
                             [this, c = cases[i]](CMyFormDlg&) { sim.FailNext(c.failing, c.failure); }));
        rows.push_back({cases[i].code, Fields(cases[i].fields)});
        rows.push_back(ErrorReport());
    }
    rows.push_back({423, u""});
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), cases.size());
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-905", cases[0].message, u"1.1482"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-905", cases[1].message, u"1.1483"}));
}

TEST_F(DecoderScannerTest, EachMissingExportNamesItselfInBindingOrder)
{
    const char* decoderExports[] = {"decConnect", "decDisconnect", "decInitAsyncDecode", "decAsyncDecode",
                                    "decCancelAsyncDecode", "decGetAsyncDecodeResult", "decGetMaxMessageChars",
                                    "decEnableDisableSymbology", "decReadSymbologyConfig",
                                    "decWriteSymbologyConfig"};
    const char* hookExports[] = {"SetWindowsHookExW", "CallNextHookEx", "UnhookWindowsHookEx"};
    struct Case {
        std::vector<std::string> hidden;
        CString message;
    };
    std::vector<Case> cases;
    // Case i hides export i and everything after it. The message must then name the first hidden
    // one: with i = 3, three exports bind and decAsyncDecode is reported. Hiding a single name
    // would not show the order of binding.
    for (size_t i = 0; i < std::size(decoderExports); ++i)
        cases.push_back({std::vector<std::string>(decoderExports + i, std::end(decoderExports)),
                         CString(u"Error loading decoder.dll function ") + CString::FromUtf8(decoderExports[i]) +
                             u"!"});
    // These cases leave the decoder's exports visible, so the load gets past them and stops at the
    // hook functions, whose message names coredll.dll.
    for (size_t i = 0; i < std::size(hookExports); ++i)
        cases.push_back({std::vector<std::string>(hookExports + i, std::end(hookExports)),
                         CString(u"Error loading coredll.dll function ") + CString::FromUtf8(hookExports[i]) + u"!"});
    int pageId = 0;
    for (size_t i = 0; i < cases.size(); ++i)
        AddCasePage(++pageId, {{422, u""}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.ToUtf8());
        platform::SetHiddenExports(c.hidden);
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"-804", c.message, u"1.1475"}));
        EXPECT_FALSE(Drivers().decoder.IsLoaded());
    }
    // The hidden names are set through a free function and not through the fixture, so they have
    // to be cleared here or later tests would fail to load their libraries.
    platform::SetHiddenExports({});
}

TEST_F(DecoderScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    struct Case {
        const char* name;
        // The export that returns 7 in this case, or null when the command must fail without any
        // help from the library.
        const char* failing;
        std::vector<Row> rows;
        std::vector<CString> report;
        bool loadedAfter;
    };
    const std::vector<Case> cases = {
        {"not connected", nullptr, {{424, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-912", u"API not initialized!", u"1.1479"}, false},
        {"reading while not connected", nullptr, {{426, Fields(u"LVAR(1)¤LVAR(2)¤100¤1")}},
         {u"-912", u"API not initialized!", u"1.1481"}, false},
        {"closing while not connected", nullptr, {{423, u""}}, {u"-912", u"API not initialized!", u"1.1477"}, false},
        {"the scanner does not open", "decConnect", {{422, u""}},
         {u"-910", u"Error opening scanner device (7)!", u"1.1476"}, false},
        {"asynchronous decoding does not start", "decInitAsyncDecode", {{422, u""}},
         {u"-905", u"Error initializing scanner async decode (7)!", u"1.1476"}, false},
        {"the scanner does not close: the libraries stay", "decDisconnect", {{422, u""}, {423, u""}},
         {u"-911", u"Error closing scanner device (7)!", u"1.1477"}, true},
    };
    AddErrorCasePages(cases);
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kEventHost);
        if (c.failing != nullptr)
            sim.FailNext(c.failing, 7);
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report);
        EXPECT_EQ(Drivers().decoder.IsLoaded(), c.loadedAfter);
        EXPECT_FALSE(Drivers().decoder.IsOpen()) << "no thread is left after a failed open or close";
        // After a failed disconnect the driver keeps its libraries loaded, so the test releases
        // them itself.
        if (c.loadedAfter)
            Drivers().decoder.Unload();
    }
}

// A second connect used to leave the first connection's thread, hook and library behind.
TEST_F(DecoderScannerTest, ConnectingAgainClosesTheOpenConnectionFirst)
{
    // The test's own load gives it a handle whose references it can count. It is taken before the
    // count is read, so "before" includes it and the driver's loads show up as the difference.
    const platform::ModuleHandle module = platform::LoadLibrary(u"decoder.dll");
    const int before = platform::GetLibraryReferences(module);
    RunRows({
        {422, u""},
        {422, u""},
        {424, Fields(u"LVAR(1)¤LVAR(2)")},
        Report({u"ERRORCODE"}),
        Check(u"one connection", [&](CMyFormDlg&) {
            EXPECT_TRUE(Driver().IsOpen());
            // Two connects add two loads and the close of the first connection takes one away,
            // which leaves before + 1. The log agrees: two decConnect calls and one decDisconnect.
            EXPECT_EQ(platform::GetLibraryReferences(module), before + 1) << "the first load was released";
            EXPECT_EQ(Calls("decConnect").size(), 2u);
            EXPECT_EQ(Calls("decDisconnect").size(), 1u);
            sim.ClearLog();
            PressTrigger();
            ReleaseTrigger();
            // A second hook left installed would answer the same key press with another decode, so
            // the number of calls counts the hooks.
            EXPECT_EQ(Calls("decAsyncDecode").size(), 1u) << "one hook";
        }),
        {423, u""},
        Check(u"closed", [&](CMyFormDlg&) {
            EXPECT_FALSE(Driver().IsOpen());
            EXPECT_EQ(platform::GetLibraryReferences(module), before);
            EXPECT_EQ(scanners::DecoderScanner::Instance(), nullptr);
            sim.ClearLog();
            PressTrigger();
            ReleaseTrigger();
            EXPECT_TRUE(Calls("decAsyncDecode").empty()) << "no hook is left";
        }),
    });
    // Balances the LoadLibrary at the top of this test.
    platform::FreeLibrary(module);
}

}  // namespace
}  // namespace scanner_test
