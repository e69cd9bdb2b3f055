// The M3 scanner (kind 10) against its simulated libraries, as a project runs it:
// commands 494 to 500 as MFACT rows on fixture pages. The scan key is a real hot key of
// the window layer: pressing it starts a read in the library, whose thread posts message
// 33118; the page takes the barcode and hands it on as message 1050 to OnScanned.
// Reads, the two libraries' symbology records, a late scan message after close and a
// label that overruns its buffer are shown as well.
#include "ScannerSims.h"

#include "devices/scanners/M3Scanner.h"
#include "platform/ui/Input.h"
#include "sim/SimHost.h"

namespace scanner_test {
namespace {

constexpr ui::BYTE kScanKey = 0x7D;  // F14: the scan key of device type 1

// Works with both M3 libraries at once, because 494 may settle on either. Labels are queued in a
// simulated library, the page's commands or the scan key fetch them, and the library's call log
// and symbology records show what the driver asked for.
class M3ScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the redirector's window handle is read after it. That
        // handle is passed to both libraries along with the host calls.
        ScannerPageTest::SetUp();
        for (const SimLibrary* sim : {&scanner, &imager}) {
            sim->Reset();
            sim->Get<void (*)(const SimHostCalls*, uint64_t)>("Sim_SetHost")(&kPostHost,
                                                                            state.redirector->GetSafeHwnd().Value());
        }
    }
    void TearDown() override
    {
        ScannerPageTest::TearDown();
        // Null and 0 replace the host calls and the handle, so neither library is left with the
        // window of a finished test.
        for (const SimLibrary* sim : {&scanner, &imager})
            sim->Get<void (*)(const SimHostCalls*, uint64_t)>("Sim_SetHost")(nullptr, 0);
    }

    // The length passed is a count of 16-bit units, not of bytes. The array lives only until this
    // helper returns.
    void QueueLabel(const SimLibrary& sim, const char16_t* text)
    {
        const std::vector<uint16_t> units = Units(text);
        sim.Get<void (*)(const uint16_t*, uint32_t)>("Sim_QueueLabel")(units.data(),
                                                                       static_cast<uint32_t>(units.size()));
    }
    // Offers the simulation 64 bytes and shrinks the result to the size it returns. A size of 0
    // gives an empty vector, which the symbology test takes to mean that the record was not
    // written.
    std::vector<uint8_t> Record(const SimLibrary& sim, const char* name)
    {
        std::vector<uint8_t> bytes(64, 0);
        const int32_t size = sim.Get<int32_t (*)(const char*, uint8_t*, int32_t)>("Sim_Record")(
            name, bytes.data(), static_cast<int32_t>(bytes.size()));
        bytes.resize(static_cast<size_t>(size));
        return bytes;
    }
    // Filters the log by substring and keeps its order, so "Read" matches both SCAN_Read() and
    // SCAN_ReadCancel().
    std::vector<std::string> Calls(const SimLibrary& sim, const char* name)
    {
        std::vector<std::string> calls;
        for (const std::string& line : sim.CallLines())
            if (line.find(name) != std::string::npos)
                calls.push_back(line);
        return calls;
    }

    SimLibrary scanner{u"M3Scanner.dll"};
    SimLibrary imager{u"M3Imager.dll"};
};

TEST_F(M3ScannerTest, TheScanKeyReadsABarcodeThatReachesOnScanned)
{
    // An identifier is the first three characters, which are cut from the text and decide the
    // type: "]E04006381333931" gives 4006381333931 with type 1, and "]d1DATA" gives DATA with type
    // 40. Text without one arrives whole with type 0. The two characters "]E" give an empty text
    // but still type 1.
    struct Case {
        const char* name;
        std::vector<std::string> hidden;
        const char16_t* label;
        int32_t engine;
        std::vector<CString> report;
    } cases[] = {
        {"the scanner library, an AIM identifier", {}, u"]E04006381333931", 1, {u"4006381333931", u"1"}},
        {"the imager library when the scanner library lacks an export", {"SCAN_Open"}, u"]d1DATA", 2,
         {u"DATA", u"40"}},
        {"a label without an identifier", {}, u"PLAIN", 1, {u"PLAIN", u"0"}},
        {"an identifier the text's end cuts short", {}, u"]E", 1, {u"", u"1"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(std::size(cases)); ++pageId) {
        AddScanPage(pageId,
                    {{494, u""}, {496, Fields(u"CTRL(10)¤LVAR(2)")}, {kCheckCode, u"press"}},
                    {{kReportCode, Fields(u"CTRL(10)¤LVAR(2)")}, {495, u""}, {kCloseFormCode, u""}}, true);
    }
    OpenProjectAndData();
    // All pages share the one "press" function, so this pointer tells it which case is running. It
    // has to be set before RunCase.
    const Case* current = nullptr;
    CheckFunctions()[u"press"] = [&](CMyFormDlg&) {
        EXPECT_EQ(Drivers().m3.ActiveEngineNumber(), current->engine);
        QueueLabel(current->engine == 1 ? scanner : imager, current->label);
        ui::keybd_event(kScanKey, 0, 0, 0);
        ui::keybd_event(kScanKey, 0, 0, 0);  // held: one read only
        ui::keybd_event(kScanKey, 0, ui::KEYEVENTF_KEYUP, 0);
    };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // Must precede RunCase, because the 494 on the page is what loads a library. Hiding
        // SCAN_Open makes the scanner library unusable, and the driver falls back to the imager as
        // engine 2. An empty list undoes the previous case's hiding.
        platform::SetHiddenExports(c.hidden);
        const SimLibrary& sim = c.engine == 1 ? scanner : imager;
        // The log is cleared so that the calls compared below come from this case alone.
        sim.ClearLog();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        const std::string prefix = c.engine == 1 ? "SCAN_" : "IMAGER_";
        // Two key-downs and one key-up must leave exactly one read followed by one cancel. The
        // filter catches both calls, so a second read from the held key would show here.
        EXPECT_EQ(Calls(sim, "Read"), (std::vector<std::string>{prefix + "Read()", prefix + "ReadCancel()"}));
        EXPECT_EQ(Drivers().m3.ActiveEngineNumber(), 0) << "the close left no engine active";
        EXPECT_FALSE(state.hotKeyScanner.enabled);
    }
    platform::SetHiddenExports({});
}

TEST_F(M3ScannerTest, ReadsTakeTheBarcodeThemselvesOrTimeOut)
{
    // The first 498 ends with 1 and finds a queued label: "]C0ABC" is stored as ABC with type 23.
    // The second ends with 0 and has no label, so it runs into its limit of 50 and reports -903.
    const Reports reports = RunRows({
        {494, u""},
        Check(u"queue", [&](CMyFormDlg&) { QueueLabel(scanner, u"]C0ABC"); }),
        {498, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        Check(u"clear", [&](CMyFormDlg&) { scanner.ClearLog(); }),
        {498, Fields(u"LVAR(3)¤LVAR(4)¤50¤0")},
        ErrorReport(),
        Check(u"cancelled", [&](CMyFormDlg&) {
            // With the last field 0 the command starts no read of its own, so SCAN_Read is absent,
            // yet the timeout still cancels.
            EXPECT_EQ(Calls(scanner, "Read"), std::vector<std::string>{"SCAN_ReadCancel()"});
        }),
        {495, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"ABC", u"23"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-903", u"Timeout waiting for scan!", u"1.1914"}));
}

TEST_F(M3ScannerTest, SymbologyListsWriteEachLibrarysRecords)
{
    std::vector<Reports> results;
    for (const bool imagerOnly : {false, true}) {
        SCOPED_TRACE(imagerOnly ? "imager" : "scanner");
        platform::SetHiddenExports(imagerOnly ? std::vector<std::string>{"SCAN_Open"} : std::vector<std::string>{});
        // Page 1 is for the scanner library and page 2 for the imager. The number lists are
        // separated by carriage returns when set, and read back joined by character 44, the comma.
        AddCasePage(imagerOnly ? 2 : 1, {
            {494, u""},
            {499, Fields(imagerOnly ? u"¤\"35\r7\"" : u"¤\"1\r5\r38\"")},
            {500, Fields(u"LVAR(1)¤LVAR(2)¤\"<44>\"")},
            Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
            {495, u""},
        });
    }
    OpenProjectAndData();
    // The loop leaves SCAN_Open hidden. Page 1 needs it back, or its 494 would choose the imager.
    platform::SetHiddenExports({});
    Reports reports = RunCase(1);
    // 38 enables the GS1 group and, with it, the Code 128 group, which reads back as 23.
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0", u"1,5,9,23,34,38", u"6"}));
    // Only the bytes at 2, 5 and 12 may be 1. Checking the other eleven for 0 shows that no group
    // outside the list was switched on.
    std::vector<uint8_t> enable = Record(scanner, "Symbology");
    ASSERT_EQ(enable.size(), 14u);
    for (size_t i = 0; i < enable.size(); ++i)
        EXPECT_EQ(enable[i], i == 2 || i == 5 || i == 12 ? 1 : 0) << i;
    EXPECT_EQ(Record(scanner, "EAN13"), (std::vector<uint8_t>{1, 0, 0, 1}));
    EXPECT_EQ(Record(scanner, "GS1"), (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_TRUE(Record(scanner, "UPCA").empty()) << "a record of no listed group is not written";

    // Hidden again just for page 2, since what counts is the state when 494 runs, not when the
    // page was added.
    platform::SetHiddenExports({"SCAN_Open"});
    reports = RunCase(2);
    platform::SetHiddenExports({});
    // Two groups are set but four are read back, so the count in LVAR(2) is that of the list
    // returned, not of the list written.
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0", u"3,7,11,23", u"4"})) << "35 reads back as 23";
    EXPECT_EQ(Record(imager, "UPCA"), (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST_F(M3ScannerTest, DisableLeavesTheScanKeyWithoutAReadAndNeedsAConnectedScanner)
{
    std::vector<std::string> reads;
    // Noted while the page runs, because by the end the key is disabled and the later check could
    // not show that 496 had ever enabled it.
    bool keyEnabledBefore = false;
    const Reports reports = RunRows({
        {494, u""},
        {496, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"enabled", [&](CMyFormDlg&) { keyEnabledBefore = state.hotKeyScanner.enabled; }),
        {497, u""},
        Report({u"ERRORCODE"}),
        Check(u"press",
              [&](CMyFormDlg&) {
                  // A label is waiting, so a read started by mistake would have something to
                  // deliver and would fill LVAR(1).
                  QueueLabel(scanner, u"]E04006381333931");
                  ui::keybd_event(kScanKey, 0, 0, 0);
                  ui::keybd_event(kScanKey, 0, ui::KEYEVENTF_KEYUP, 0);
                  // The key messages are handled first, then the library is given time to finish,
                  // and only then is the log read. In another order a read could start after the
                  // check.
                  ui::PumpMessages();
                  EXPECT_TRUE(scanner.WaitIdle());
                  reads = Calls(scanner, "Read");
              }),
        Report({u"LVAR(1)", u"\"|\""}),
        {495, u""},
        {497, u""},
        ErrorReport(),
    });
    EXPECT_TRUE(keyEnabledBefore);
    EXPECT_FALSE(state.hotKeyScanner.enabled);
    EXPECT_TRUE(reads.empty()) << "a disabled scanner starts no read";
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"", u"|"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1913"}));
}

TEST_F(M3ScannerTest, AScanMessageAfterCloseRaisesNothing)
{
    // The OnScanned rows do nothing but report "raised", so a scan that slipped through would
    // appear as an extra report beside the expected "0".
    AddScanPage(1,
                {
                    {494, u""},
                    {496, Fields(u"LVAR(1)¤LVAR(2)")},
                    {495, u""},
                    {kCheckCode, u"late"},
                    {kReportCode, Fields(u"ERRORCODE")},
                    {kCloseFormCode, u""},
                },
                {{kReportCode, Fields(u"\"raised\"")}});
    OpenProjectAndData();
    CheckFunctions()[u"late"] = [&](CMyFormDlg& page) {
        // The message is handed straight to the page, whose answer shows whether it was taken.
        // Pumping afterwards lets a follow-up message, had one been posted, arrive while the page
        // is still open.
        EXPECT_FALSE(page.DispatchSystemMessage(33118, 0, 0)) << "not taken without an active engine";
        ui::PumpMessages();
    };
    const Reports reports = RunCase(1);
    EXPECT_EQ(reports, (Reports{{u"0"}}));
}

TEST_F(M3ScannerTest, ALabelThatFillsItsBufferIsCutAtItsEnd)
{
    const Reports reports = RunRows({
        {494, u""},
        Check(u"overrun", [&](CMyFormDlg&) {
            scanner.Get<void (*)(int32_t)>("Sim_Overrun")(1);
            QueueLabel(scanner, u"0123456789");
        }),
        {498, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")},
        Report({u"ERRORCODE", u"LVAR(2)"}),
        Check(u"length", [&](CMyFormDlg& page) {
            // The buffer size is in bytes and a character takes two, so half of it fits, less one
            // place for the terminator. The length is that of the full buffer, not the ten
            // characters queued.
            EXPECT_EQ(page.localVariables.GetValue(1).GetLength(), M3_SCAN_BUFFER_BYTES / 2 - 1);
        }),
        {495, u""},
    });
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0", u"0"}));
}

TEST_F(M3ScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    // The first two commands run before any 494 and fail for want of a connection. The library
    // path is replaced only after them, so that the 494 at the end fails on loading instead.
    const Reports reports = RunRows({
        {496, Fields(u"LVAR(1)¤LVAR(2)")},
        ErrorReport(),
        Check(u"kept", [&](CMyFormDlg&) { EXPECT_EQ(state.scanDataTarget, CString(u"LVAR(1)")); }),
        {500, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        Check(u"no library", [&](CMyFormDlg&) { platform::SetLibraryPath({project.DeviceRoot()}); }),
        {494, u""},
        Report({u"ERRORCODE", u"IERRORCODE"}),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1912"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-912", u"1.1916"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-801", u"1.1909"}));
}

}  // namespace
}  // namespace scanner_test
