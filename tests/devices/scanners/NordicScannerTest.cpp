// The Nordic ID scanner (kind 17) against the simulated NordicIDDLL.dll, as a project runs
// it: commands 616 to 622 as MFACT rows on fixture pages. The keyboard profile is saved
// and loaded back, the scan key remapped and restored; presses of the key start one read
// thread at a time, whose scan reaches the page as message 1051 and OnScanned; reads are
// started by the driver or by the user; symbology keys follow the scan engine module.
#include "ScannerSims.h"

#include "devices/scanners/NordicScanner.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

#include <chrono>
#include <thread>

namespace scanner_test {
namespace {

// Most checks on the keyboard come down to telling these two keys apart. A connect moves the scan
// key from 0xC1 to 0x2A, which the library logs in decimal as 42, and a close or a failed connect
// has to bring 0xC1 back. The tests press 0x2A, since that is the key in effect while connected.
constexpr int32_t kOriginalScanKey = 0xC1;
constexpr ui::BYTE kScanKey = 0x2A;

void Key(ui::BYTE key, bool up)
{
    ui::keybd_event(key, 0, up ? ui::KEYEVENTF_KEYUP : 0, 0);
}

// Pages are built from rows first, then the project is opened, then each case resets the library,
// arms its scans or failures and runs its page. Check rows run test code in the middle of a page,
// and Report rows collect the values that RunCase hands back. What the page cannot see, such as
// call order, open contexts or threads in a scan, is asked of the library or the driver.
class NordicScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
    }
    void TearDown() override
    {
        // The helper thread uses the driver and the library, so it must end before the base takes
        // them down; destroying a thread that is still joinable would also terminate the process.
        // A test that joined it already is skipped here.
        if (m_helper.joinable())
            m_helper.join();
        ScannerPageTest::TearDown();
        sim.Reset();
    }

    // A scan may be handed over before a read starts, in which case the next read takes it, or
    // while a read thread is already waiting.
    void Scan(const char16_t* data, const char16_t* aim)
    {
        sim.Get<void (*)(const char16_t*, const char16_t*)>("Sim_Scan")(data, aim);
    }
    int32_t Scanning() const { return sim.Get<int32_t (*)()>("Sim_Scanning")(); }
    int32_t ActiveScanKey() const { return sim.Get<int32_t (*)()>("Sim_ActiveScanKey")(); }
    int32_t Setting(const char16_t* key) const { return sim.Get<int32_t (*)(const char16_t*)>("Sim_GetInteger")(key); }
    // Waits until a read thread waits in the library's scan.
    void WaitScanning() const
    {
        // Gives up after 1000 rounds of 5 ms, about 5 s. The assertion then returns from this
        // method alone, so the calling row still goes on to its next step.
        for (int i = 0; i < 1000 && Scanning() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(Scanning(), 0);
    }
    // The calls of the log whose text starts with one of the prefixes.
    std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> calls;
        for (const std::string& line : sim.CallLines())
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    calls.push_back(line);
        return calls;
    }

public:
    SimLibrary sim{scanners::kNordicLibraryName};
    std::thread m_helper;
};

TEST_F(NordicScannerTest, ConnectSavesTheProfileAndRemapsTheKeyCloseLoadsTheOriginalBack)
{
    struct Case {
        const char* name;
        int connects;
        std::vector<std::string> keyboardCalls;
    };
    // The save has to come before the remap, or the profile would hold 0x2A as the original key.
    // The reload ends both the connect and the restore.
    const std::vector<std::string> connect = {"ISaveProfile(Keyboard,MHL_SCAN_KEY_SAVE)",
                                              "ISetValueDWORD(Keyboard,SpecialKey.Scan.All.VK,42)",
                                              "ISetValueDWORD(Keyboard,Keyboard.Reload,1)"};
    const std::vector<std::string> restore = {"ILoadProfile(Keyboard,MHL_SCAN_KEY_SAVE)",
                                              "ISetValueDWORD(Keyboard,Keyboard.Reload,1)"};
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Fault caught: a second connect saved the remapped keyboard over the original, so the
    // close left every scan key on 0x2A.
    const std::vector<Case> cases = {
        {"one connect", 1, join({connect, restore})},
        {"a second connect gives the original back before it saves again", 2, join({connect, restore, connect, restore})},
    };
    int pageId = 0;
    std::vector<int32_t> whileConnected;
    for (const Case& c : cases) {
        std::vector<Row> rows(static_cast<size_t>(c.connects), Row{616, u""});
        // The page number before the increment goes into the name, so each page gets a check
        // function of its own. The lambda runs later, during RunCase, and therefore captures
        // variables that outlive this loop.
        rows.push_back(Check(u"connected " + IntToString(pageId), [&](CMyFormDlg&) {
            whileConnected.push_back(ActiveScanKey());
            EXPECT_TRUE(Drivers().nordicId.IsHooked());
        }));
        rows.push_back(Report({u"ERRORCODE"}));
        rows.push_back({617, u""});
        rows.push_back(ErrorReport());
        AddCasePage(++pageId, rows);
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log of the case before, as the call list below is compared whole.
        sim.Reset();
        whileConnected.clear();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
        EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"", u""}));
        // One entry, because the check row runs once per page, however many connects came before
        // it.
        EXPECT_EQ(whileConnected, std::vector<int32_t>{kScanKey});
        EXPECT_EQ(ActiveScanKey(), kOriginalScanKey);
        EXPECT_EQ(Setting(u"SpecialKey.Scan.All.VK"), kOriginalScanKey);
        EXPECT_EQ(Calls({"ISaveProfile", "ILoadProfile", "ISetValueDWORD(Keyboard"}), c.keyboardCalls);
        EXPECT_FALSE(Drivers().nordicId.IsOpen());
        EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_OpenContexts")(), 0);
    }
}

TEST_F(NordicScannerTest, ConnectFailuresReportTheirStepAndLeaveNothingOpen)
{
    struct Case {
        const char* name;
        const char* fail;
        std::vector<std::string> hidden;
        std::vector<CString> report;
    };
    // The text before the colon of a failure names the export, the text after it narrows it to one
    // context or key. In the -908 reports the last line of the message is the library's own
    // result, 5 as armed below, or the number Load gives the missing export, 20 for ISetValueBool.
    // The later steps name the step without a number.
    const std::vector<Case> cases = {
        {"the scanner context", "IInitialize:Scanner", {}, {u"-908", u"Error initializing API!\r\n5", u"1.2350"}},
        {"the keyboard context", "IInitialize:Keyboard", {}, {u"-908", u"Error initializing API!\r\n5", u"1.2350"}},
        {"a library export", nullptr, {"ISetValueBool"}, {u"-908", u"Error initializing API!\r\n20", u"1.2350"}},
        {"a hook function", nullptr, {"UnhookWindowsHookEx"},
         {u"-804", u"Error loading coredll.dll function UnhookWindowsHookEx!", u"1.2350"}},
        {"the profile save", "ISaveProfile", {}, {u"-915", u"Error saving keyboard profile!", u"1.2351"}},
        {"the key remap", "ISetValueDWORD:SpecialKey.Scan.All.VK", {},
         {u"-915", u"Error configuring scanner key!", u"1.2351"}},
        {"the keyboard reload", "ISetValueDWORD:Keyboard.Reload", {}, {u"-915", u"Error reloading keyboard!", u"1.2351"}},
    };
    // The 618 after the failed 616 proves the clean-up from the page's side: it must answer -912,
    // as for a scanner that was not connected.
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddCasePage(pageId, {{616, u""}, ErrorReport(), {618, u""},
                             Report({u"ERRORCODE", u"IERRORCODE"})});
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        if (c.fail != nullptr)
            sim.FailNext(c.fail, 5);
        platform::SetHiddenExports(c.hidden);
        const Reports reports = RunCase(++pageId);
        // Lifted before the first assertion, which could otherwise leave the test with exports
        // still hidden.
        platform::SetHiddenExports({});
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_EQ(reports[1], (std::vector<CString>{u"-912", u"1.2354"})) << "closed again";
        EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_OpenContexts")(), 0);
        // Matters most for the reload case: there the remap has already been written when the
        // connect fails, so it has to be undone.
        EXPECT_EQ(ActiveScanKey(), kOriginalScanKey);
        EXPECT_EQ(Setting(u"SpecialKey.Scan.All.VK"), kOriginalScanKey);
    }
}

TEST_F(NordicScannerTest, APressOfTheScanKeyReachesThePageAsOnScanned)
{
    struct Case {
        const char* name;
        const char16_t* data;
        const char16_t* aim;
        const char* failAim;
        std::vector<CString> report;
    };
    // The third column of the report is the error code. An identifier that is unknown or
    // unreadable gives symbology 0 but no error, and the data still arrives.
    const std::vector<Case> cases = {
        {"EAN-13", u"4006381333931", u"]E0", nullptr, {u"4006381333931", u"1", u"0"}},
        {"EAN-8 by its modifier", u"96385074", u"]E4", nullptr, {u"96385074", u"2", u"0"}},
        {"Code 128", u"ABC-123", u"]C0", nullptr, {u"ABC-123", u"23", u"0"}},
        {"an unknown identifier", u"x", u"]Z9", nullptr, {u"x", u"0", u"0"}},
        {"the identifier cannot be read", u"y", u"]E0", "IGetValueString:Scanner.ScanAIMSI", {u"y", u"0", u"0"}},
    };
    // The rows are built once, before any case runs, so their lambdas reach the running case
    // through this pointer. It must be set before RunCase.
    const Case* current = nullptr;
    bool threadAfterRelease = false;
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId) {
        AddScanPage(pageId,
                    {{616, u""},
                     {618, Fields(u"LVAR(1)¤LVAR(2)")},
                     // A read of the driver's own first: presses reach the page again after it.
                     {620, Fields(u"LVAR(5)¤LVAR(6)¤1000¤1")},
                     Check(u"press " + IntToString(pageId), [&](CMyFormDlg&) {
                         Key('A', false);  // other keys pass untouched
                         Key('A', true);
                         Key(kScanKey, false);
                         // The scan is handed over once the read thread waits for it, so the key
                         // press, not the driver's earlier read, is what receives it.
                         WaitScanning();
                         Scan(current->data, current->aim);
                     })},
                    {Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"}),
                     Check(u"release " + IntToString(pageId), [&](CMyFormDlg&) {
                         // Released while the page handles the scan: the thread that waits
                         // for this handling is not waited for here.
                         Key(kScanKey, true);
                         // Must be true: the read thread is still blocked on the handling that
                         // this row is part of. Waiting for it in the release would hold up both
                         // threads.
                         threadAfterRelease = Drivers().nordicId.HasReadThread();
                     }),
                     {617, u""},
                     {kCloseFormCode, u""}});
    }
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        // Taken by the 620 row of the page, which reads with a time-out of 1000 ms before the key
        // is pressed.
        Scan(u"first", u"]C0");  // for the driver's read
        current = &c;
        if (c.failAim != nullptr)
            CheckFunctions()[u"press " + IntToString(pageId + 1)] = [&](CMyFormDlg&) {
                sim.FailNext(current->failAim, 5);
                Key(kScanKey, false);
                WaitScanning();
                Scan(current->data, current->aim);
            };
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_TRUE(threadAfterRelease);
        // The close ran inside the handling of the thread's own scan, so it could not wait
        // for the thread: the thread ends as soon as that handling has returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Drivers().nordicId.HasReadThread() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_FALSE(Drivers().nordicId.HasReadThread()) << "the read thread ended after the handling";
        EXPECT_EQ(Calls({"ISetValueBool(Scanner,Scanner.CancelScan"}).size(), 4u)
            << "the driver's read, the release, the keyboard's restore and the close cancel";
        // The highest number of threads that were in the library's scan at the same time.
        EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_MostScanning")(), 1);
    }
}

TEST_F(NordicScannerTest, DisableLeavesPressesOfTheScanKeyWithoutARead)
{
    std::vector<bool> readThreads;
    // The thread is looked at between press and release, as the release ends a read that got no
    // scan. No scan is supplied in this test, so the enabled press leaves a thread waiting.
    const auto press = [&](const char16_t* name) {
        return Check(name, [&](CMyFormDlg&) {
            Key(kScanKey, false);
            readThreads.push_back(Drivers().nordicId.HasReadThread());
            Key(kScanKey, true);
        });
    };
    // The second 618 shows that disabling can be undone without a new connect. The 619 after the
    // close then reports the missing connection instead of succeeding quietly.
    const Reports reports = RunRows({
        {616, u""},
        {618, Fields(u"LVAR(1)¤LVAR(2)")},
        {619, u""},
        Report({u"ERRORCODE"}),
        press(u"disabled press"),
        {618, Fields(u"LVAR(1)¤LVAR(2)")},
        press(u"enabled press"),
        {617, u""},
        {619, u""},
        ErrorReport(),
    });
    EXPECT_EQ(readThreads, (std::vector<bool>{false, true}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-912", u"API not initialized!", u"1.2355"}));
}

TEST_F(NordicScannerTest, AReleaseWhileTheScanWaitsForThePageIsServedAtOnce)
{
    // Fault caught: the release's wait for the read thread did not serve the message the
    // thread was sending to this thread, so both waited 5 s.
    size_t reportsAtRelease = 0;
    // Both variables start with the values that fail the test, so a row that never ran is noticed.
    bool threadAtRelease = true;
    AddScanPage(1,
                {{616, u""},
                 {618, Fields(u"LVAR(1)¤LVAR(2)")},
                 Check(u"press and release", [&](CMyFormDlg&) {
                     Key(kScanKey, false);
                     WaitScanning();
                     Scan(u"123", u"]C0");
                     // This row occupies the page's thread, so the message the read thread sends
                     // stays pending. Polling until it shows up, for about 5 s at most, makes sure
                     // the release below meets a thread that is really blocked in its send.
                     for (int i = 0; i < 1000 && (ui::GetQueueStatus(ui::QS_SENDMESSAGE) & ui::QS_SENDMESSAGE) == 0;
                          ++i)
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                     Key(kScanKey, true);
                     // Read directly after the release: the count is 1 if OnScanned ran inside the
                     // key call, and 0 if the message was left for later.
                     reportsAtRelease = ReportsRead().size();
                     threadAtRelease = Drivers().nordicId.HasReadThread();
                 }),
                 {617, u""},
                 {kCloseFormCode, u""}},
                {Report({u"LVAR(1)", u"LVAR(2)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    EXPECT_EQ(reportsAtRelease, 1u);
    EXPECT_FALSE(threadAtRelease);
    EXPECT_EQ(reports, (Reports{{u"123", u"23"}}));
}

TEST_F(NordicScannerTest, AReadOfTheUserTakesTheNextPressAndAShortOneFailsAtOnce)
{
    AddScanPage(1,
                {{616, u""},
                 Check(u"user", [&](CMyFormDlg&) {
                     // The page's thread is held by the 620 row that follows, so the press has to
                     // come from elsewhere. The poll lasts about 4 s, which stays inside the 5000
                     // ms of the read.
                     m_helper = std::thread([this] {
                         // The press comes from another thread while the read waits.
                         for (int i = 0; i < 2000 && !Drivers().nordicId.IsReadInProgress(); ++i)
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         Key(kScanKey, false);
                         WaitScanning();
                         Scan(u"USER-1", u"]Q1");
                     });
                 }),
                 {620, Fields(u"LVAR(1)¤LVAR(2)¤5000¤0")},
                 Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"}),
                 Check(u"release", [&](CMyFormDlg&) {
                     // Joined before the release, so the key cannot go up before the helper has
                     // pressed it.
                     m_helper.join();
                     Key(kScanKey, true);
                 }),
                 {620, Fields(u"LVAR(3)¤LVAR(4)¤50¤0")},
                 ErrorReport(),
                 {617, u""},
                 {kCloseFormCode, u""}},
                {Report({u"OnScanned"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    EXPECT_EQ(reports, (Reports{{u"USER-1", u"41", u"0"}, {u"-903", u"Timeout waiting for scan!", u"1.2356"}}));
}

TEST_F(NordicScannerTest, AReadOfTheDriverWritesTheTimeOutInSecondsAndPutsItBack)
{
    struct Case {
        const char* name;
        int32_t timeoutMs;
        bool scan;
        const char* fail;
        std::vector<CString> report;
        std::vector<std::string> timeouts;
    };
    // The first entry of the last column is the time-out in whole seconds, rounded down: 2500 ms
    // gives 2 and 500 ms gives 0. The second is the 5 that was set before the read, and it is put
    // back after a time-out or a failed result as well.
    const std::vector<Case> cases = {
        {"2500 ms", 2500, true, nullptr, {u"D-1", u"23", u"0", u""}, {"2", "5"}},
        {"500 ms", 500, true, nullptr, {u"D-1", u"23", u"0", u""}, {"0", "5"}},
        {"no scan", 500, false, nullptr, {u"", u"", u"-903", u"Timeout waiting for scan!"}, {"0", "5"}},
        {"the result cannot be read", 1000, true, "IGetValueString:Scanner.ScanResultString",
         {u"", u"", u"-915", u"Error retrieving scan result!"}, {"1", "5"}},
        // A time-out that could not be read is not written back as 0 seconds.
        {"the time-out cannot be read", 1000, true, "IGetValueDWORD:Scanner.Timeout", {u"D-1", u"23", u"0", u""},
         {"1"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddCasePage(pageId, {{616, u""},
                             {620, Fields(u"LVAR(1)¤LVAR(2)¤") + IntToString(cases[pageId - 1].timeoutMs) + Fields(u"¤1")},
                             Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"ERRORMSG"}),
                             {617, u""}});
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        // Handed over before the page runs, so the driver's read finds it. Without it the read
        // runs into its time-out.
        if (c.scan)
            Scan(u"D-1", u"]C0");
        if (c.fail != nullptr)
            sim.FailNext(c.fail, 5);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        std::vector<std::string> timeouts;
        for (const std::string& call : Calls({"ISetValueDWORD(Scanner,Scanner.Timeout,"}))
            timeouts.push_back(call.substr(call.rfind(',') + 1, call.size() - call.rfind(',') - 2));
        EXPECT_EQ(timeouts, c.timeouts);
    }
}

TEST_F(NordicScannerTest, SymbologyKeysFollowTheScanEngineModule)
{
    struct Case {
        const char* name;
        const char16_t* module;
        const char16_t* list;
        std::vector<CString> report;
        std::vector<std::string> writes;
    };
    // The list holds symbology numbers, and the expected writes are in call order. With SE955,
    // "1\r5" writes supplementals 0 and the enable for 1, then 2 for the add-on, meaning both with
    // and without it; 5 alone writes 1. Other modules use AddendaOnly for this: an add-on sets it
    // to 1 unless its plain type came earlier. A base that is already enabled is not enabled
    // again. The module name is compared without regard to case.
    const std::vector<Case> cases = {
        {"SE955: an add-on alone enables its base with supplementals 1", u"Symbol SE955", u"5", {u"0"},
         {"Code.EAN-13.Enable,1", "Code.EAN-13.DecodeSupplementals,1"}},
        {"SE955: plain then add-on gives supplementals 2", u"symbol se955", u"1\r5", {u"0"},
         {"Code.EAN-13.DecodeSupplementals,0", "Code.EAN-13.Enable,1", "Code.EAN-13.DecodeSupplementals,2"}},
        {"SE955: add-on then plain ends with 0", u"Symbol SE955", u"5\r1", {u"0"},
         {"Code.EAN-13.Enable,1", "Code.EAN-13.DecodeSupplementals,1", "Code.EAN-13.DecodeSupplementals,0",
          "Code.EAN-13.Enable,1"}},
        {"other: an add-on alone sets addenda only", u"SE4500", u"5", {u"0"},
         {"Code.EAN-13.Enable,1", "Code.EAN-13.AddendaOnly,1", "Code.EAN-13.Addenda2Digit,1"}},
        {"other: plain then add-on keeps addenda only at 0", u"SE4500", u"1\r5", {u"0"},
         {"Code.EAN-13.AddendaOnly,0", "Code.EAN-13.Enable,1", "Code.EAN-13.Addenda2Digit,1"}},
        {"each base keeps its own state", u"SE4500", u"1\r6", {u"0"},
         {"Code.EAN-13.AddendaOnly,0", "Code.EAN-13.Enable,1", "Code.EAN-8.Enable,1", "Code.EAN-8.AddendaOnly,1",
          "Code.EAN-8.Addenda2Digit,1"}},
        {"UPC-E1 2-digit takes its addenda state from UPC-E", u"SE4500", u"4\r109", {u"0"},
         {"Code.UPC-E.AddendaOnly,0", "Code.UPC-E.EnableE0,1", "Code.UPC-E.EnableE1,1",
          "Code.UPC-E.Addenda2Digit,1"}},
        {"UPC-E1 plain does not count for its 2-digit add-on", u"SE4500", u"108\r109", {u"0"},
         {"Code.UPC-E.AddendaOnly,0", "Code.UPC-E.EnableE1,1", "Code.UPC-E.AddendaOnly,1",
          "Code.UPC-E.Addenda2Digit,1"}},
        {"other: the DataBar kinds share one key", u"SE4500", u"37\r38", {u"0"},
         {"Code.RSS.Enable,1", "Code.RSS.Enable,1"}},
        {"unknown types fail, the others stay", u"Symbol SE955", u"13\r22\r24",
         {u"-905", u"Error enabling symbologies(22,24)!", u"1.2357"},
         {"Code.Code39.Enable,1", "Code.Code39.FullAscii,1"}},
        {"an empty list switches everything off", u"Symbol SE955", u"", {u"0"}, {}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddCasePage(pageId, {{616, u""},
                             {621, Fields(u"¤\"") + cases[pageId - 1].list + u"\""},
                             ErrorReport(),
                             {617, u""}});
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        // Set after the reset and before the page runs, since the driver picks its set of keys by
        // this name.
        sim.Get<void (*)(const char16_t*, const char16_t*)>("Sim_SetString")(u"Scanner.Module", c.module);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        const std::vector<CString> expected =
            c.report.size() == 1 ? std::vector<CString>{u"0", u"", u""} : c.report;
        EXPECT_EQ(reports[0], expected) << Describe(reports[0]);
        std::vector<std::string> writes;
        bool switchedOff = false;
        for (const std::string& call : Calls({"ISetValueBool(Scanner,Code", "ISetValueDWORD(Scanner,Code"})) {
            // Takes everything after the first comma up to the closing bracket, so key and value
            // stay together: "ISetValueBool(Scanner,Codes.Enable,0)" gives "Codes.Enable,0".
            const std::string inner = call.substr(call.find(',') + 1, call.size() - call.find(',') - 2);
            // The general switch-off is expected in every case, the empty list included, so it is
            // checked by a flag instead of being repeated in each list.
            if (inner == "Codes.Enable,0")
                switchedOff = true;
            else
                writes.push_back(inner);
        }
        EXPECT_TRUE(switchedOff);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(NordicScannerTest, EnabledSymbologiesAreReadBackFromTheKeysOfTheModule)
{
    struct Case {
        const char* name;
        const char16_t* module;
        std::vector<std::pair<const char16_t*, int32_t>> settings;
        std::vector<CString> report;
    };
    // Every key not set here cannot be read, which counts as on for an enable key.
    const std::vector<Case> cases = {
        {"SE955 supplementals", u"Symbol SE955",
         {{u"Code.EAN-13.Enable", 1}, {u"Code.EAN-13.DecodeSupplementals", 2}, {u"Code.EAN-8.Enable", 1},
          {u"Code.EAN-8.DecodeSupplementals", 1}, {u"Code.UPC-A.Enable", 0}, {u"Code.UPC-E0.Enable", 0},
          {u"Code.UPC-E1.Enable", 1}, {u"Code.UPC-E.Supplementals", 0}},
         {u"1;5;9;6;10;108", u"6"}},
        {"other module: DataBar and MicroPDF", u"SE4500",
         {{u"Code.EAN-13.Enable", 0}, {u"Code.EAN-8.Enable", 0}, {u"Code.UPC-A.Enable", 1},
          {u"Code.UPC-A.AddendaOnly", 1}, {u"Code.UPC-A.Addenda5Digit", 1}, {u"Code.UPC-E.EnableE0", 0},
          {u"Code.UPC-E.EnableE1", 0}, {u"Code.RSS.Enable", 1}, {u"Code.MicroPDF.Enable", 1}},
         {u"11;36;37;38;39", u"5"}},
    };
    const std::vector<const char16_t*> singles = {
        u"Code.Code39.Enable", u"Code.Interleaved25.Enable", u"Code.Discrete25.Enable", u"Code.Matrix2of5.Enable",
        u"Code.Codabar.Enable", u"Code.MSI.Enable", u"Code.Code128.Enable", u"Code.Code93.Enable", u"Code.Code11.Enable",
        u"Code.Code49.Enable", u"Code.Codablock.Enable", u"Code.UccEan128.Enable", u"Code.PDF417.Enable",
        u"Code.ISBT128.Enable", u"Code.MicroPDF.Enable", u"Code.RSS14.Enable", u"Code.RSSLimited.Enable",
        u"Code.RSSExpanded.Enable", u"Code.RSS.Enable", u"Code.Datamatrix.Enable", u"Code.QR.Enable",
        u"Code.Maxicode.Enable", u"Code.BooklandEAN.Enable", u"Code.Postnet.Enable", u"Code.Planet.Enable",
        u"Code.BPO.Enable", u"Code.Canpost.Enable", u"Code.Auspost.Enable", u"Code.Japost.Enable",
        u"Code.Dutchpost.Enable", u"Code.TriopticCode39.Enable", u"Code.Aztec.Enable", u"Code.IATA25.Enable"};
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddCasePage(pageId, {{616, u""}, {622, Fields(u"LVAR(1)¤LVAR(2)¤\";\"")}, Report({u"LVAR(1)", u"LVAR(2)"}),
                             {617, u""}});
    OpenProjectAndData();
    auto set = sim.Get<void (*)(const char16_t*, int32_t)>("Sim_SetInteger");
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        sim.Get<void (*)(const char16_t*, const char16_t*)>("Sim_SetString")(u"Scanner.Module", c.module);
        // All the single keys go to 0 first, or each unset one would count as enabled and add to
        // the list. The case's own settings must follow, because Code.RSS.Enable and
        // Code.MicroPDF.Enable are in both.
        for (const char16_t* key : singles)
            set(key, 0);
        for (const auto& [key, value] : c.settings)
            set(key, value);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
    }
}

}  // namespace
}  // namespace scanner_test
