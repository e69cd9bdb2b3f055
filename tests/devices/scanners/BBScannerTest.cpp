// The bbappapi scanner (kind 9) against a simulated bbappapi.dll of its own (the scanner
// exports only; the printer's side is simulated with the print tests): the vendor's
// scanner program window closed at connect (and never a window of this program), the
// virtual wedge switched off and restored, scans posted as message 1726 and stored by
// the page, reads that take the message from the queue, the symbology parameters and the
// failures with their codes, texts and locations, all as MFACT rows on fixture pages.
#include "ScannerSims.h"
#include "sim/SimHost.h"

#include "devices/scanners/BBScanner.h"
#include "platform/DeviceSettings.h"
#include "support/SoundCapture.h"
#include "platform/Sound.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace scanner_test {
namespace {

using Lines = std::vector<std::string>;

// A top-level window of another program: made and served on a thread of its own until
// something closes it or the object goes.
class ForeignWindow {
public:
    // The window is made, served and destroyed on one thread, so it can answer the driver's close
    // while the test's thread is busy in Open. The constructor returns only once the window
    // exists, which means a connect right after it can find it.
    explicit ForeignWindow(const CString& title)
    {
        m_thread = std::thread([this, title] {
            const ui::HWND window =
                ui::CreateWindowEx(0, u"VendorScannerApp", title, ui::WS_POPUP, 0, 0, 50, 50, ui::HWND(), 0);
            // Publishes the handle; the constructor and IsOpen read it from the test's thread.
            m_window.store(window.Value());
            // Ends when the object goes or when somebody else has closed the window, with 30000 as
            // the upper limit.
            ui::WaitServingSent([this, window] { return m_stop.load() || !ui::IsWindow(window); }, 30000);
            // Still open here means that nobody closed it, so its own thread has to remove it.
            if (ui::IsWindow(window))
                ui::DestroyWindow(window);
        });
        while (m_window.load() == 0)
            std::this_thread::yield();
    }
    // The stop flag comes before the join, or the join would wait for the thread's time limit.
    // Joining here also keeps the members alive for as long as the thread uses them.
    ~ForeignWindow()
    {
        m_stop.store(true);
        m_thread.join();
    }
    // The stored handle is never cleared; a closed window is recognized because the platform no
    // longer knows the handle.
    bool IsOpen() const { return ui::IsWindow(ui::HWND::FromValue(m_window.load())) != 0; }

private:
    // Zero means that the window has not been made yet.
    std::atomic<uint64_t> m_window{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class BBScannerTest : public ScannerPageTest {
public:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
        // The simulator posts its scan messages through these calls. TearDown takes them away
        // again before the base fixture goes.
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
    }
    void TearDown() override
    {
        // A scan sound may still be playing into its pipe in the device folder, which the
        // fixture removes: the writer would then meet a closed pipe (SIGPIPE).
        platform::WaitForSoundsToEnd();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        // A blocking window title written by one test would otherwise decide which window the next
        // one closes. A missing file is no error for remove.
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ScannerPageTest::TearDown();
    }
    // The simulator's controls are found by name and cast to the signature given here, which the
    // compiler cannot check against the library.
    void Scan(int32_t type, const char* text) { sim.Get<void (*)(int32_t, const char*)>("Sim_Scan")(type, text); }
    // Reads the value that stands in the simulator after all writes, where the call log shows each
    // write.
    int32_t Parameter(int32_t parameter, int32_t sub)
    {
        return sim.Get<int32_t (*)(int32_t, int32_t)>("Sim_Parameter")(parameter, sub);
    }
    void WriteSettings(const std::string& text)
    {
        const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // The test steers and reads the same loaded library that the driver calls; otherwise the
    // driver's calls would not appear in CallLines.
    SimLibrary sim{u"bbappapi.dll"};
};

// Both pages connect and enable, then a check function produces the scans. The second list of rows
// reports the stored text and code, disconnects and closes the form.
TEST_F(BBScannerTest, ScansPostedAsMessage1726AreFetchedAndStoredBeforeOnScanned)
{
    for (const int pageId : {1, 2}) {
        AddScanPage(pageId,
                    {{502, u""}, {504, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, pageId == 1 ? u"scan" : u"long scan"}},
                    {{kReportCode, Fields(u"LVAR(1)¤LVAR(2)")}, {503, u""}, {kCloseFormCode, u""}});
    }
    CheckFunctions()[u"scan"] = [&](CMyFormDlg&) {
        // A fetch that fails stores nothing and raises nothing; the next scan is stored.
        sim.FailNext("BBBarcodeGetDecodeDataNType", 1);
        // Only one fetch is set to fail, so "lost" uses it up and "BB-1" succeeds. Were "lost"
        // stored or announced as well, the page would give a second report.
        Scan(24, "lost");
        Scan(24, "BB-1");
    };
    CheckFunctions()[u"long scan"] = [&](CMyFormDlg&) {
        // Far more than the buffer holds, and a length beyond it.
        sim.Get<void (*)(int32_t)>("Sim_OverstateLength")(100000);
        Scan(200, std::string(3000, 'z').c_str());
    };
    // The device's scan sound, heard at the audio library.
    const std::string samples = testing_support::PatternBytes(900, 5);
    const std::filesystem::path sound = platform::ResolvePath(u"\\Windows\\barcode.wav");
    std::filesystem::create_directories(sound.parent_path());
    std::ofstream(sound, std::ios::binary) << testing_support::MakeWaveFile(1, 8000, 16, samples);
    const std::filesystem::path played = project.DeviceRoot() / "played.raw";
    // The whole recording is compared with one run of the samples, so a sound for the failed fetch
    // would show up as extra bytes.
    testing_support::SoundCapture::Install(project.DeviceRoot(), played, {}, true);
    OpenProjectAndData();
    const Reports first = RunCase(1);
    ASSERT_EQ(first.size(), 1u);
    // The vendor's type 24 is stored as code 13.
    EXPECT_EQ(first[0], (std::vector<CString>{u"BB-1", u"13"})) << Describe(first[0]);
    EXPECT_EQ(testing_support::SoundCapture::Played(played), samples)
        << "the fetched scan sounds, the failed fetch does not";
    const Reports second = RunCase(2);
    ASSERT_EQ(second.size(), 1u);
    // The driver offers 2048 characters, the simulator holds 3000 and claims 100000; what is
    // stored has to end at 2048.
    EXPECT_EQ(second[0][0], CString(std::u16string(2048, u'z'))) << "the length stops at the buffer's end";
    // Type 200 has no code of its own, so it becomes -200, which as an unsigned 32-bit number is
    // 4294967296 - 200 = 4294967096.
    EXPECT_EQ(second[0][1], u"4294967096") << "an unmapped code, negated, unsigned";
}

// Three reads run one after another: with a scan already waiting on an enabled scanner, with a
// disabled scanner and no scan, and with a trigger that fails although a scan comes.
TEST_F(BBScannerTest, ReadsTakeTheMessageFromTheQueueAndRestoreTheScannerState)
{
    const Reports reports = RunRows({
        {502, u""},
        {504, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"enabled", [&](CMyFormDlg&) {
            Scan(21, "ENABLED");
            // The scan has to be finished in the simulator before the log is cleared, so that the
            // log holds just the calls of the read that follows.
            ASSERT_TRUE(sim.WaitIdle());
            sim.ClearLog();
        }),
        {506, Fields(u"LVAR(3)¤LVAR(4)¤1000¤0")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(3)", u"LVAR(4)"}),
        Check(u"stays enabled", [&](CMyFormDlg&) {
            // The scanner was already enabled, so the read makes a single fetch and neither
            // enables nor disables anything.
            EXPECT_EQ(sim.CallLines(), (Lines{"BBBarcodeGetDecodeDataNType(119,2048)"}));
            EXPECT_TRUE(Drivers().bb.IsEnabled());
        }),
        {505, u""},
        Check(u"disabled", [&](CMyFormDlg&) { sim.ClearLog(); }),
        {506, Fields(u"LVAR(3)¤LVAR(4)¤50¤1")},
        ErrorReport(),
        Check(u"enabled for the read", [&](CMyFormDlg&) {
            // The first three calls enable the scanner for this read and press the trigger, the
            // fourth releases it, and the last three bring back the disabled state found before.
            EXPECT_EQ(sim.CallLines(),
                      (Lines{"BBBarcodeSetClientHandle(119)", "BBBarcodeScanEnable(119,1)", "BBBarcodeSetTrigger(119,1)",
                             "BBBarcodeSetTrigger(119,0)", "BBBarcodeScanEnable(119,0)", "BBBarcodeSetTrigger(119,0)",
                             "BBBarcodeReleaseClientHandle(119)"}))
                << "time-out 50: no wait at all";
            EXPECT_FALSE(Drivers().bb.IsEnabled());
            // Armed only now, after the timed-out read, so that it hits the trigger of the third
            // read; the 7 comes back in that error text.
            sim.FailNext("BBBarcodeSetTrigger", 7);
        }),
        Check(u"scan", [&](CMyFormDlg&) { sim.Get<void (*)()>("Sim_ScanOnTrigger")(); }),
        {506, Fields(u"LVAR(5)¤LVAR(6)¤3000¤1")},
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"LVAR(5)"}),
        {503, u""},
    });
    ASSERT_EQ(reports.size(), 3u);
    // LVAR(1) belongs to row 504 and stays empty, while LVAR(3) and LVAR(4) of the read get the
    // text and the code, 1 for type 21.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"", u"ENABLED", u"1"}))
        << "the read took the scan: no OnScanned stored it; " << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-916", u"Timeout scanning!", u"1.1409"}));
    // The scan that still came is not stored: the command reports the trigger's failure.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-915", u"Error enabling soft trigger (7)!", u"1.1409", u""}));
}

TEST_F(BBScannerTest, TheConnectClosesTheVendorsProgramWindowNamedInTheSettings)
{
    struct Case {
        const char* name;
        const char* settings;
        const char16_t* foreignTitle;
        bool foreignClosed;
    };
    // A null settings text means no file at all and gives the default title, while an entry that
    // is present but empty turns the closing off.
    const Case cases[] = {
        {"the default title", nullptr, u"BarcodeApp", true},
        {"another program's title is left", nullptr, u"Other", false},
        {"a title from the settings", "[Scanner]\nBBBlockingWindow=Vendor Scan\n", u"Vendor Scan", true},
        {"an empty title closes nothing", "[Scanner]\nBBBlockingWindow=\n", u"BarcodeApp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before has to go first, or a case without settings would not see
        // the default.
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        if (c.settings != nullptr)
            WriteSettings(c.settings);
        // Drops the connected driver, so that each case loads and opens anew; the reference below
        // is therefore taken after it.
        state.scannerDevices.reset();
        ForeignWindow foreign(c.foreignTitle);
        scanners::BBScanner& driver = Drivers().bb;
        ASSERT_EQ(driver.LoadLibrary(), 0);
        // The connect succeeds whether or not it finds a window to close.
        EXPECT_EQ(driver.Open(scanners::BBBlockingWindowTitle()), 0);
        // Checked directly after Open, so the window has to be gone by the time the connect
        // returns.
        EXPECT_EQ(!foreign.IsOpen(), c.foreignClosed);
    }
}

// A window of this program (every one lives on its UI thread) that bears the title is
// left open: the connect closes another program's window only.
TEST_F(BBScannerTest, AWindowOfThisProgramWithTheTitleIsNeverClosed)
{
    const ui::HWND own = ui::CreateWindowEx(0, u"QClientWindow", u"BarcodeApp", ui::WS_POPUP, 0, 0, 50, 50, ui::HWND(), 0);
    ASSERT_TRUE(own);
    scanners::BBScanner& driver = Drivers().bb;
    ASSERT_EQ(driver.LoadLibrary(), 0);
    EXPECT_EQ(driver.Open(scanners::BBBlockingWindowTitle()), 0);
    EXPECT_TRUE(ui::IsWindow(own));
    ui::DestroyWindow(own);
}

// The same connect and close run once with BBBarcodeUpdateSetting and once with it hidden. The
// export is optional: without it the wedge is still switched and no error is reported.
TEST_F(BBScannerTest, TheVirtualWedgeIsSwitchedOffAtConnectAndRestoredAtClose)
{
    for (const int pageId : {1, 2}) {
        const bool update = pageId == 1;
        AddCasePage(pageId, {
            Check(u"arrange " + IntToString(pageId), [this, update](CMyFormDlg&) {
                // The old driver goes before the exports are hidden, so that the next connect
                // looks them up again and notices the change.
                state.scannerDevices.reset();
                sim.Reset();
                platform::SetHiddenExports(update ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"BBBarcodeUpdateSetting"});
                // The wedge starts switched on, which gives the connect something to switch off
                // and the close something to restore.
                sim.Get<void (*)(int32_t)>("Sim_SetWedge")(1);
            }),
            {502, u""},
            Check(u"off " + IntToString(pageId),
                  [this](CMyFormDlg&) { EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_Wedge")(), 0); }),
            {503, u""},
            ErrorReport(),
        });
    }
    OpenProjectAndData();
    for (const int pageId : {1, 2}) {
        const bool update = pageId == 1;
        SCOPED_TRACE(update ? "with BBBarcodeUpdateSetting" : "without BBBarcodeUpdateSetting");
        const Reports reports = RunCase(pageId);
        EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0", u"", u""}));
        // At the close, scanning is stopped first, then the wedge is set back to the value read at
        // connect and written through, and only then is the device closed.
        Lines expected = {"BBBarcodeOpen(1)", "BBBarcodeGetVirtualWedge(119)", "BBBarcodeSetVirtualWedge(119,0)",
                          "BBBarcodeUpdateSetting(119)", "BBBarcodeScanEnable(119,0)", "BBBarcodeSetVirtualWedge(119,1)",
                          "BBBarcodeUpdateSetting(119)", "BBBarcodeClose(119)"};
        // Removes both entries; the order of the remaining calls is the same without the export.
        if (!update)
            std::erase(expected, std::string("BBBarcodeUpdateSetting(119)"));
        EXPECT_EQ(sim.CallLines(), expected);
        EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_Wedge")(), 1);
        EXPECT_FALSE(Drivers().bb.IsLoaded());
    }
    // The hidden list is a setting of the platform, not of this fixture, and would carry over into
    // later tests.
    platform::SetHiddenExports({});
}

TEST_F(BBScannerTest, SymbologiesAreWrittenRowByRowAndReadBack)
{
    const Reports reports = RunRows({
        {502, u""},
        {504, Fields(u"LVAR(9)¤LVAR(9)")},
        Check(u"clear", [&](CMyFormDlg&) { sim.ClearLog(); }),
        {507, Fields(u"¤5")},
        Check(u"row 5 after row 1", [&](CMyFormDlg&) {
            // Calls 1 and 2, not checked here, belong to the disabling. The parameter writes start
            // at index 3, and the last two calls enable the scanner again.
            const Lines calls = sim.CallLines();
            ASSERT_GE(calls.size(), 5u);
            EXPECT_EQ(calls[0], "BBBarcodeScanEnable(119,0)") << "an enabled scanner is disabled first";
            EXPECT_EQ(calls[3], "BBBarcodeSetParameterEx(119,21,0,0,1)");
            // Rows 1 and 5 share parameter 21, sub 0. Row 1 is not asked for and writes 0, row 5
            // writes 1 and then its own sub 36. In the opposite order the 0 would stand and switch
            // row 5 off.
            const auto at = std::find(calls.begin(), calls.end(), "BBBarcodeSetParameterEx(119,21,36,1,1)");
            ASSERT_NE(at, calls.end());
            EXPECT_EQ(*(at - 1), "BBBarcodeSetParameterEx(119,21,0,1,1)");
            EXPECT_EQ(Parameter(21, 0), 1) << "the last write stands";
            EXPECT_EQ(calls[calls.size() - 2], "BBBarcodeSetClientHandle(119)") << "and enabled again";
            EXPECT_TRUE(Drivers().bb.IsEnabled());
        }),
        {508, Fields(u"LVAR(1)¤LVAR(2)¤\",\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {507, Fields(u"¤29<13>257")},
        {507, Fields(u"¤29" "\r" "257" "\r" "\r" "31")},
        {508, Fields(u"LVAR(1)¤LVAR(2)¤")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {503, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    // Only 5 was written, but 1 reads back too, because both depend on the shared setting that row
    // 5 turned on.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"1,5", u"2"})) << Describe(reports[0]);
    // 29 reads back as 13, 257 as 1 (its low 8 bits) and 31 as 30.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"1\r13\r30", u"3"})) << Describe(reports[1]);
}

TEST_F(BBScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    using Case = FailureCase<BBScannerTest>;
    // Each case gives what to arrange beforehand, the rows, the expected code, text and location,
    // and whether the library is still loaded afterwards. A failed open or close keeps it loaded,
    // a missing export does not. The close's -3 is shown unsigned: 4294967296 - 3 = 4294967293.
    const std::vector<Case> cases = {
        {"an export missing", [](BBScannerTest&) { platform::SetHiddenExports({"BBBarcodeSetTrigger"}); },
         {{502, u""}}, {u"-804", u"Error loading bbappapi.dll function BBBarcodeSetTrigger!", u"1.1403"}, false},
        {"the open fails: the library stays", [](BBScannerTest& t) { t.sim.FailNext("BBBarcodeOpen", 1); },
         {{502, u""}}, {u"-910", u"Error opening scanner device!", u"1.1404"}, true},
        {"the wedge cannot be switched off",
         [](BBScannerTest& t) {
             t.sim.Get<void (*)(int32_t)>("Sim_SetWedge")(1);
             // The failure takes effect only if the driver tries to switch the wedge off, so the
             // line above turns it on.
             t.sim.FailNext("BBBarcodeSetVirtualWedge", 2);
         },
         {{502, u""}}, {u"-905", u"Error disabling virtual wedge!", u"1.1404"}, true},
        {"the close fails: the library stays", [](BBScannerTest& t) { t.sim.FailNext("BBBarcodeClose", -3); },
         {{502, u""}, {503, u""}}, {u"-905", u"Error closing scanner device (4294967293)!", u"1.1405"}, true},
        {"enable before the connect", nullptr, {{504, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-912", u"API not initialized!", u"1.1407"}, false},
        {"the scan window refused", [](BBScannerTest& t) { t.sim.FailNext("BBBarcodeSetClientHandle", 1); },
         {{502, u""}, {504, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-905", u"Error setting window for scan message!", u"1.1407"}, true},
        {"scanning refused", nullptr,
         {{502, u""}, Row{kCheckCode, u"fail enable"}, {504, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-915", u"Error enabling scanner!", u"1.1407"}, true},
        {"disabling refused", nullptr,
         {{502, u""}, Row{kCheckCode, u"fail enable"}, {505, u""}}, {u"-915", u"Error disabling scanner!", u"1.1408"},
         true},
        {"get symbologies before the connect", nullptr, {{508, Fields(u"LVAR(1)¤LVAR(2)¤")}},
         {u"-912", u"API not initialized!", u"1.1411"}, false},
    };
    // Two cases share this failure, and the row that follows decides the error: 504 reports the
    // enabling at 1.1407, 505 the disabling at 1.1408.
    CheckFunctions()[u"fail enable"] = [&](CMyFormDlg&) { sim.FailNext("BBBarcodeScanEnable", 1); };
    CString dataReference;
    RunFailureCases<BBScannerTest>(
        sim, cases,
        [&] {
            // Kept for the check below, which looks at what the driver held at this point.
            dataReference = Drivers().bb.DataReference();
            return Drivers().bb.IsLoaded();
        },
        [&](const Case& c) {
            // Row 504 fails with -912 before any connect, yet its field reference has already been
            // taken over by the driver.
            if (std::string(c.name) == "enable before the connect") {
                EXPECT_EQ(dataReference, CString(u"LVAR(1)")) << "the references were replaced all the same";
            }
        });
}

}  // namespace
}  // namespace scanner_test
