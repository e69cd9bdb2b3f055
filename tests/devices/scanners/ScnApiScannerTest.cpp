// The SCNAPI scanner (kind 1) against its simulated libraries: commands 374 to 381 as
// MFACT rows on fixture pages. A label ends the message-mode request with 1035 from the
// library's own thread; the page takes it, the driver issues the next request and
// OnScanned is raised. The registered trigger message raises the trigger events; labels
// whose offset or length lie outside the scan buffer are refused.
#include "ScannerSims.h"

#include "devices/scanners/ScnApiScanner.h"
#include "devices/scanners/vendor/ScnApi.h"
#include "platform/ui/Window.h"
#include "sim/SimHost.h"

namespace scanner_test {
namespace {

// The default length of Inject and QueueRead, which no case spells out. With it a label comes back
// whole, such as all thirteen digits of "4006381333931"; a case passes a real number when the
// length itself is under test.
constexpr uint32_t kOwnLength = UINT32_MAX;
// The first byte behind the header, where a well-formed label's data starts; a smaller offset
// points into the header and is refused.
constexpr uint32_t kDataAt = SCNAPI_SCAN_HEADER_BYTES;

// Each test starts with both simulated libraries reset and one device, SCN1. Scan results are
// driven from the library's side through Inject and QueueRead, and the driver's behaviour is read
// back from the call log.
class ScnApiScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        for (SimLibrary* library : {&sim, &rcm}) {
            library->Reset();
            library->Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
        }
        AddDevice("SCN1", "Integrated scanner");
    }
    void TearDown() override
    {
        // The drivers go first: the trigger is deregistered while the library is there.
        ScannerPageTest::TearDown();
        // The host calls are withdrawn after the base has destroyed the drivers, so whatever the
        // libraries do while the drivers close still has a host.
        for (SimLibrary* library : {&sim, &rcm})
            library->Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
    }

public:
    // These helpers and the two libraries are public because the case lambdas reach them through a
    // ScnApiScannerTest reference, which C++ does not allow for protected members inside the
    // derived classes that TEST_F makes. A nonzero openResult or enableResult makes that step fail
    // for this device, and the number turns up in the driver's error text.
    void AddDevice(const char* name, const char* description, uint32_t openResult = 0, uint32_t enableResult = 0)
    {
        sim.Get<void (*)(const char*, const char*, uint32_t, uint32_t)>("Sim_AddDevice")(name, description, openResult,
                                                                                         enableResult);
    }
    // Answers the message-mode request that command 377 leaves outstanding. The cast through
    // uint8_t keeps a code above 127 from being sign-extended where char is signed.
    void Inject(const char* data, char codeId, uint32_t offset = kDataAt, uint32_t length = kOwnLength)
    {
        sim.Get<void (*)(const char*, uint32_t, uint32_t, uint32_t)>("Sim_InjectLabel")(
            data, static_cast<uint8_t>(codeId), offset, length);
    }
    // Provides the label for the blocking read of command 379, the counterpart of Inject for
    // SCAN_ReadLabelWait_W.
    void QueueRead(const char* data, char codeId, uint32_t offset = kDataAt, uint32_t length = kOwnLength)
    {
        sim.Get<void (*)(const char*, uint32_t, uint32_t, uint32_t)>("Sim_QueueReadLabel")(
            data, static_cast<uint8_t>(codeId), offset, length);
    }
    bool RequestOutstanding() { return sim.Get<int32_t (*)()>("Sim_RequestOutstanding")() != 0; }
    int32_t LiveBuffers() { return sim.Get<int32_t (*)()>("Sim_LiveBuffers")(); }
    // The log lines, as logged, of the exports whose names start with one of `prefixes`.
    std::vector<std::string> Calls(std::initializer_list<const char*> prefixes)
    {
        // The lines keep the order of the log, not that of the prefixes, so a comparison checks
        // the sequence across different exports. A line is added once for each prefix it matches,
        // so no prefix passed here may be the beginning of another.
        std::vector<std::string> calls;
        for (const std::string& line : sim.CallLines())
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    calls.push_back(line);
        return calls;
    }

    // Members are built after the base class, so the base's m_path has already put the simulated
    // folder on the library path when these two load. They are also destroyed before it.
    SimLibrary sim{u"SCNAPI32.DLL"};
    SimLibrary rcm{u"rcmapi32.dll"};
};

TEST_F(ScnApiScannerTest, LabelsOfTheLibraryThreadFillTheReferencesAndRaiseOnScanned)
{
    struct Case {
        const char* name;
        std::function<void(ScnApiScannerTest&)> inject;
        std::vector<CString> report;
    };
    // The code '5' comes back as type 1 and '7' as type 13. The three refusal cases inject a bad
    // label and then a good one: the single report must hold the good one, which proves that the
    // bad one raised no event and that the driver asked for another label.
    const std::vector<Case> cases = {
        {"an EAN-13 label", [](ScnApiScannerTest& t) { t.Inject("4006381333931", '5'); },
         {u"4006381333931", u"1", u"0"}},
        {"a Code 128 label", [](ScnApiScannerTest& t) { t.Inject("ABC-123", '7'); }, {u"ABC-123", u"13", u"0"}},
        {"bytes above 127 widen one to one", [](ScnApiScannerTest& t) { t.Inject("\xC4-\xE9", '5'); },
         {u"\u00C4-\u00E9", u"1", u"0"}},
        {"a length past the buffer is refused and the next label is taken",
         [](ScnApiScannerTest& t) {
             // One byte more than the data area holds, starting at its first byte: the smallest
             // length that runs over.
             t.Inject("long", '5', kDataAt, SCNAPI_SCAN_DATA_BYTES + 1);
             t.Inject("next", '7');
         },
         {u"next", u"13", u"0"}},
        {"an offset inside the head is refused and the next label is taken",
         [](ScnApiScannerTest& t) {
             // The label would end at byte 8, so its end is no reason to refuse it; the start
             // inside the header is.
             t.Inject("head", '5', 4, 4);
             t.Inject("after", '5');
         },
         {u"after", u"1", u"0"}},
        {"an offset past the end is refused and the next label is taken",
         [](ScnApiScannerTest& t) {
             // In 32 bits 0xFFFFFFF0 + 32 wraps round to 16, which looks like a small, valid end.
             // A bounds check that merely adds offset and length would accept this label.
             t.Inject("far", '5', 0xFFFFFFF0u, 32);
             t.Inject("fine", '5');
         },
         {u"fine", u"1", u"0"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId) {
        // Command 377 names the references before any label exists, and they are filled later,
        // when OnScanned runs. That event then disables with 378 before it closes with 376, and
        // closing the form ends the case.
        AddScanPage(pageId,
                    {{375, Fields(u"\"\"")}, {377, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, u"inject"}},
                    {
                        {kReportCode, Fields(u"LVAR(1)¤LVAR(2)¤ERRORCODE")},
                        {378, u""},
                        {376, u""},
                        {kCloseFormCode, u""},
                    });
    }
    OpenProjectAndData();
    // All pages share the one "inject" function, so the loop must point this at its case before
    // RunCase; the function dereferences it while the page runs.
    const Case* current = nullptr;
    CheckFunctions()[u"inject"] = [&](CMyFormDlg&) { current->inject(*this); };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // Clearing for each case leaves just the last case's open in the log, so the configuration
        // check after the loop expects its six lines once and not once per case.
        sim.ClearLog();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_FALSE(Drivers().scnApi.IsLoaded()) << "376 unloads the library";
        EXPECT_EQ(LiveBuffers(), 0) << "378 freed the request's buffer";
    }
    // Open configured the device: decoder defaults, then the scan parameters.
    EXPECT_EQ(Calls({"SCAN_SetDecoderParams", "SCAN_GetDecoderParams", "SCAN_SetScanParameters_W"}),
              (std::vector<std::string>{"SCAN_SetDecoderParams(1,9,used=100,12=0,16=0,20=0)",
                                        "SCAN_GetDecoderParams(1,0,used=8)",
                                        "SCAN_SetDecoderParams(1,0,used=100,12=4,16=55,20=1)",
                                        "SCAN_GetDecoderParams(1,1,used=8)",
                                        "SCAN_SetDecoderParams(1,1,used=100,12=4,16=55,20=1)",
                                        "SCAN_SetScanParameters_W(1,12=1)"}));
}

TEST_F(ScnApiScannerTest, TheDriverReadsOnlyItsOwnOutstandingBuffer)
{
    // A driver of the test's own, called directly without a page, so that ReadScanData can be
    // given message parameters that the library itself would not send.
    scanners::ScnApiScanner driver;
    ASSERT_EQ(driver.LoadLibrary(), 0);
    ASSERT_EQ(driver.Open(u"SCN1"), 0);
    // Enable needs a window handle as the target of the 1035 messages. The test passes the
    // parameters to ReadScanData by hand, so this window handles none of them.
    ui::Window window;
    ASSERT_TRUE(window.Create(u"Probe", u"", ui::WS_POPUP, ui::RECT{0, 0, 10, 10}, ui::HWND(), 0));
    ASSERT_EQ(driver.Enable(window.GetSafeHwnd()), 0);
    // Enable has just issued its first request; clearing here lets the later check for an empty
    // list mean that neither refused message led to another one.
    sim.ClearLog();
    char foreign[SCNAPI_SCAN_HEADER_BYTES + 16] = {};
    // A marker value: a refused read must leave the caller's string as it was, not empty it.
    CString data = u"kept";
    CString type;
    EXPECT_EQ(driver.ReadScanData(0, reinterpret_cast<ui::LPARAM>(foreign), data, type), -1)
        << "an address that is not the request's buffer";
    EXPECT_EQ(driver.ReadScanData(5, 0, data, type), -1) << "a request that ended without a label";
    EXPECT_EQ(data, CString(u"kept"));
    EXPECT_TRUE(Calls({"SCAN_ReadLabelMsg_W"}).empty()) << "no new request issued";
    EXPECT_EQ(driver.Disable(), 0);
    EXPECT_EQ(driver.Close(), 0);
    EXPECT_EQ(driver.Unload(), 0);
    CString after;
    // With the library gone the answer is -912 and an error text, where the loaded driver gave a
    // plain -1, so the test for a loaded library comes before the look at the buffer.
    EXPECT_EQ(driver.ReadScanData(0, 0, after, type), -912) << "a late 1035 after unloading";
    EXPECT_EQ(driver.LastError(), CString(u"API not initialized!"));
}

TEST_F(ScnApiScannerTest, ReadsPauseTheRequestAndReleaseTheSoftTrigger)
{
    struct Case {
        const char* name;
        bool enabled;
        // The fields of command 379: the two references, the time-out in milliseconds and the soft
        // trigger. "500¤1" leads to SCAN_SetSoftTrigger(1,1), then SCAN_ReadLabelWait_W(1,500),
        // then SCAN_SetSoftTrigger(1,0).
        const char16_t* readFields;
        std::function<void(ScnApiScannerTest&)> arrange;
        std::vector<CString> report;
        std::vector<std::string> calls;
    };
    // An enabled scanner wraps the read in SCAN_CancelRead and a new SCAN_ReadLabelMsg_W, also
    // when the label is refused; a disabled one shows neither call. The closing
    // SCAN_SetSoftTrigger(1,0) appears just where the trigger was switched on, and a time-out does
    // not skip it.
    const std::vector<Case> cases = {
        {"a read of a disabled scanner", false, u"LVAR(1)¤LVAR(2)¤3000¤0",
         [](ScnApiScannerTest& t) { t.QueueRead("4006381333931", '5'); },
         {u"4006381333931", u"1", u"0", u""},
         {"SCAN_SetSoftTrigger(1,0)", "SCAN_ReadLabelWait_W(1,3000)"}},
        {"a soft-triggered read while enabled pauses and re-issues the request", true, u"LVAR(1)¤LVAR(2)¤500¤1",
         [](ScnApiScannerTest& t) { t.QueueRead("XYZ", '7'); },
         {u"XYZ", u"13", u"0", u""},
         {"SCAN_CancelRead(1)", "SCAN_SetSoftTrigger(1,1)", "SCAN_ReadLabelWait_W(1,500)", "SCAN_SetSoftTrigger(1,0)",
          "SCAN_ReadLabelMsg_W(1,1035,0)"}},
        {"no label before the time-out releases the soft trigger", false, u"LVAR(1)¤LVAR(2)¤20¤1", nullptr,
         {u"", u"", u"-916", u"1.1409"},
         {"SCAN_SetSoftTrigger(1,1)", "SCAN_ReadLabelWait_W(1,20)", "SCAN_SetSoftTrigger(1,0)"}},
        {"a label longer than the buffer is refused", true, u"LVAR(1)¤LVAR(2)¤20¤0",
         [](ScnApiScannerTest& t) { t.QueueRead("big", '5', kDataAt, 0x10000); },
         {u"", u"", u"-903", u"1.1409"},
         {"SCAN_CancelRead(1)", "SCAN_SetSoftTrigger(1,0)", "SCAN_ReadLabelWait_W(1,20)",
          "SCAN_ReadLabelMsg_W(1,1035,0)"}},
        {"a failing re-issue leaves the scanner not enabled", true, u"LVAR(1)¤LVAR(2)¤20¤0",
         [](ScnApiScannerTest& t) {
             t.QueueRead("ok", '5');
             // Armed after 377 has made its own request, so the failure hits the re-issue that
             // follows the read. The label "ok" was read by then, yet the command reports -903 and
             // leaves both references empty.
             t.sim.FailNext("SCAN_ReadLabelMsg_W", 9);
         },
         {u"", u"", u"-903", u"1.1409"},
         {"SCAN_CancelRead(1)", "SCAN_SetSoftTrigger(1,0)", "SCAN_ReadLabelWait_W(1,20)",
          "SCAN_ReadLabelMsg_W(1,1035,0)"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        std::vector<Row> rows{{375, Fields(u"\"SCN1\"")}};
        // The event gets references of its own, 5 and 6, so values in 1 and 2 can have come from
        // the blocking read alone.
        if (c.enabled)
            rows.push_back({377, Fields(u"LVAR(5)¤LVAR(6)")});
        // The log is cleared after the open and enable rows and directly before the read, so the
        // expected calls are those of 379 alone. The closure holds its own copy of the case's
        // function.
        rows.push_back(Check(u"arrange " + IntToString(pageId + 1), [this, arrange = c.arrange](CMyFormDlg&) {
            sim.ClearLog();
            if (arrange)
                arrange(*this);
        }));
        rows.push_back({379, Fields(c.readFields)});
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"IERRORCODE"}));
        // Placed before the closing 376, whose calls would otherwise be part of the list.
        rows.push_back(Check(u"calls " + IntToString(pageId + 1), [this, calls = c.calls](CMyFormDlg&) {
            EXPECT_EQ(Calls({"SCAN_CancelRead", "SCAN_SetSoftTrigger", "SCAN_ReadLabelWait_W", "SCAN_ReadLabelMsg_W"}),
                      calls);
        }));
        rows.push_back({376, u""});
        AddCasePage(++pageId, rows);
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
    }
}

TEST_F(ScnApiScannerTest, SymbologyListsBecomeDecodersAndAddOnSwitches)
{
    // The rows run one after another, so each Check prepares or inspects the library exactly
    // between the commands around it. An empty separator gives the carriage return, and "<59>"
    // gives a semicolon.
    const Reports reports = RunRows({
        {375, Fields(u"\"\"")},
        Check(u"clear", [&](CMyFormDlg&) { sim.ClearLog(); }),
        {380, Fields(u"¤\"1\r\r13\"")},
        {380, Fields(u"¤\"1\r5\"")},
        {380, Fields(u"¤\"257\r265\"")},
        Check(u"written", [&](CMyFormDlg&) {
            // The empty entry in the first list adds nothing. 257 keeps 1 and so selects decoder
            // '5'; 265 keeps 9, which sets the second add-on switch. Both exports are called for
            // each list, even with zeros, so a switch set by one list is cleared by the next that
            // lacks it.
            EXPECT_EQ(Calls({"SCAN_SetEnabledDecoders", "SCAN_SetUPCEANParams"}),
                      (std::vector<std::string>{"SCAN_SetEnabledDecoders(1,57)", "SCAN_SetUPCEANParams(1,0,0)",
                                                "SCAN_SetEnabledDecoders(1,5)", "SCAN_SetUPCEANParams(1,1,0)",
                                                "SCAN_SetEnabledDecoders(1,5)", "SCAN_SetUPCEANParams(1,0,1)"}))
                << "numbers keep their low eight bits";
            // Changes the library's state directly, so the following 381 must read it from there
            // and cannot echo what 380 wrote. One decoder and one switch come back as four
            // numbers: a single setting can stand for several symbologies.
            sim.Get<void (*)(const char*, uint32_t, uint32_t, uint32_t)>("Sim_SetDecoders")("4", 0, 1, 0);
        }),
        {381, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        Check(u"five digits", [&](CMyFormDlg&) {
            sim.Get<void (*)(const char*, uint32_t, uint32_t, uint32_t)>("Sim_SetDecoders")("1<", 0, 0, 1);
        }),
        {381, Fields(u"LVAR(1)¤LVAR(2)¤\"<59>\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        Check(u"overstated", [&](CMyFormDlg&) {
            // The library claims 100000 decoders where one is set. The read must stop at its own
            // limit, and the unused places must add no numbers, which leaves a count of 1.
            sim.Get<void (*)(const char*, uint32_t, uint32_t, uint32_t)>("Sim_SetDecoders")("3", 100000, 0, 0);
        }),
        {381, Fields(u"LVAR(1)¤LVAR(2)¤\"<59>\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {376, u""},
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"2\r1\r5\r6", u"4"})) << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"108;3;23;34;35;102;11;110", u"8"}))
        << Describe(reports[1]);
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0", u"21", u"1"})) << "a count past 128 stops at 128";
}

TEST_F(ScnApiScannerTest, DevicesAreListedAndTheFirstThatOpensIsUsed)
{
    AddDevice("SCN2", "Second scanner");
    // Command 374 loads the library for the listing and unloads it again, so 377 and 378 right
    // after it fail as not initialized. After the later open the library is loaded but the request
    // was never enabled, so 378 fails for another reason.
    const Reports reports = RunRows({
        {374, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤\"\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
        {374, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤\"<13><10>\"")},
        Report({u"LVAR(1)"}),
        Check(u"unloaded", [&](CMyFormDlg&) { EXPECT_FALSE(Drivers().scnApi.IsLoaded()); }),
        {377, Fields(u"LVAR(1)¤LVAR(2)")},
        ErrorReport(),
        {378, u""},
        ErrorReport(),
        Check(u"first fails", [&](CMyFormDlg&) {
            // Fails one call only, so SCN1 is passed over and the next attempt, SCN2, succeeds;
            // the command as a whole still reports 0.
            sim.FailNext("SCAN_Open", 17);
            sim.ClearLog();
        }),
        {375, Fields(u"\"\"")},
        Report({u"ERRORCODE"}),
        Check(u"second used", [&](CMyFormDlg&) {
            EXPECT_EQ(Calls({"SCAN_Open", "SCAN_Enable"}),
                      (std::vector<std::string>{"SCAN_Open(SCN1)", "SCAN_Open(SCN2)", "SCAN_Enable(2)"}));
        }),
        {378, u""},
        ErrorReport(),
        {376, u""},
    });
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"SCN1\rSCN2", u"Integrated scanner\rSecond scanner", u"2"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"SCN1\r\nSCN2"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1407"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1408"}));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"0"}));
    // The number -912 is shared with the unloaded library, so the text is what tells the two
    // states apart.
    EXPECT_EQ(reports[5], (std::vector<CString>{u"-912", u"Scanner is not enabled!", u"1.1408"}));
}

TEST_F(ScnApiScannerTest, EveryDeviceFailingReportsTheFirstFailure)
{
    struct Case {
        const char* name;
        // Each case makes both devices fail at different steps with different numbers, so the
        // report shows which failure was kept. 0xA0000010 must appear as 2684354576; printed as a
        // signed number it would be -1610612720.
        uint32_t open1, enable1, open2, enable2;
        std::vector<CString> report;
    } cases[] = {
        {"open fails first", 3, 0, 0, 4, {u"-910", u"Error opening scanner device (3)!", u"1.1404"}},
        {"enable fails first", 0, 0xA0000010u, 5, 0,
         {u"-915", u"Error enabling scanner device (2684354576)!", u"1.1404"}},
    };
    int pageId = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
        AddCasePage(++pageId, {{375, Fields(u"\"\"")}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the SCN1 added earlier would still be tried first and its result
        // reported in place of this case's.
        sim.Reset();
        AddDevice("SCN1", "one", c.open1, c.enable1);
        AddDevice("SCN2", "two", c.open2, c.enable2);
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        EXPECT_TRUE(Drivers().scnApi.IsLoaded()) << "the library stays loaded after a failed open";
        // A failed open keeps the library loaded and these pages have no 376 row, so the test
        // unloads it to start the next case from the same state.
        Drivers().scnApi.Unload();
    }
}

TEST_F(ScnApiScannerTest, EachMissingExportNamesItselfInBindingOrder)
{
    // The order matters: it must match the order in which the driver binds, and an export added to
    // the driver belongs at the same place here.
    const char* exports[] = {
        "SCAN_FindFirst_W",        "SCAN_FindNext_W",         "SCAN_FindClose",       "SCAN_Open",
        "SCAN_Enable",             "SCAN_Disable",            "SCAN_Close",           "SCAN_GetScanParameters_W",
        "SCAN_SetScanParameters_W", "SCAN_ReadLabelWait_W",   "SCAN_ReadLabelMsg_W",  "SCAN_SetSoftTrigger",
        "SCAN_AllocateBuffer_W",   "SCAN_CancelRead",         "SCAN_DeallocateBuffer_W", "SCAN_SetEnabledDecoders",
        "SCAN_GetEnabledDecoders", "SCAN_SetDecoderParams",   "SCAN_GetDecoderParams", "SCAN_SetUPCEANParams",
        "SCAN_GetUPCEANParams"};
    int pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i)
        AddCasePage(++pageId, {{375, Fields(u"\"\"")}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i) {
        SCOPED_TRACE(exports[i]);
        // Hides this export and all that follow. At index 2 the first two still bind and the error
        // must name SCAN_FindClose; a driver that bound a later one earlier would name that one
        // instead.
        platform::SetHiddenExports(std::vector<std::string>(exports + i, std::end(exports)));
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports),
                  (std::vector<CString>{u"-804",
                                        CString(u"Error loading SCNAPI32.dll function ") +
                                            CString::FromUtf8(exports[i]) + u"!",
                                        u"1.1403"}));
        // The library is let go after a failed binding, so the next page loads it and binds from
        // the beginning with a different set hidden.
        EXPECT_FALSE(Drivers().scnApi.IsLoaded());
    }
    // The hidden list belongs to the platform loader and not to this fixture, so it is emptied
    // before other tests load libraries.
    platform::SetHiddenExports({});
}

TEST_F(ScnApiScannerTest, TheTriggerIsRegisteredOnceAndRaisesItsEvents)
{
    project.AddPage(1, u"Trigger", true, {{u"PAGEVN", Fields(u"X13¤S_(9)¤S_(10)")}});
    // The same open twice in a row: the second must find the trigger registered and not register
    // it again, which the log check at the end relies on.
    project.AddAction(1, -2, u"X13", 1, 375, Fields(u"\"SCN1\""));
    project.AddAction(1, -2, u"X13", 2, 375, Fields(u"\"SCN1\""));
    project.AddAction(1, -2, u"X13", 3, kCheckCode, u"pull");
    project.AddAction(1, -2, u"S_(9)", 1, kReportCode, Fields(u"\"pressed\""));
    project.AddAction(1, -2, u"S_(10)", 1, kReportCode, Fields(u"\"released\""));
    // The scanner and the form are closed in the release event, the later of the two, so the page
    // is still there for both.
    project.AddAction(1, -2, u"S_(10)", 2, 376, u"");
    project.AddAction(1, -2, u"S_(10)", 3, kCloseFormCode, u"");
    OpenProjectAndData();
    CheckFunctions()[u"pull"] = [&](CMyFormDlg&) {
        rcm.Get<void (*)(int32_t)>("Sim_PullTrigger")(1);
        rcm.Get<void (*)(int32_t)>("Sim_PullTrigger")(0);
    };
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"pressed"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"released"}));
    EXPECT_EQ(rcm.CallLines(), (std::vector<std::string>{"RCM_Open()", "RCM_RegisterTriggerMessage(65535,0,1040)"}))
        << "one registration; 376 leaves it";
    // Destroying the drivers is what ends the registration. It is done here, ahead of TearDown, so
    // that the closing call can still be checked.
    state.scannerDevices.reset();
    EXPECT_EQ(rcm.CallLines().back(), "RCM_Close()");
    EXPECT_EQ(rcm.Get<int32_t (*)()>("Sim_Registered")(), 0);
}

TEST_F(ScnApiScannerTest, AFailingTriggerRegistrationLeavesTheConnection)
{
    const char* failures[] = {"RCM_Open", "RCM_RegisterTriggerMessage"};
    int pageId = 0;
    // The trigger is an extra: 375 must report 0 even when its registration fails, and the scanner
    // stays usable.
    for (size_t i = 0; i < std::size(failures); ++i)
        AddCasePage(++pageId, {{375, Fields(u"\"SCN1\"")}, Report({u"ERRORCODE"}), {376, u""}});
    OpenProjectAndData();
    pageId = 0;
    for (const char* failure : failures) {
        SCOPED_TRACE(failure);
        // Fails one call of the named export. The first case leaves the trigger unregistered, so
        // the open in the second case tries again and gets past RCM_Open to the registration.
        rcm.FailNext(failure, 12);
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0"}));
        EXPECT_FALSE(Drivers().rcmTrigger.IsRegistered());
    }
    // The failure is kept out of the error record but remains readable on the trigger object.
    // After the loop it holds the second case's text, with the 12 set above.
    EXPECT_EQ(Drivers().rcmTrigger.LastError(), CString(u"Error registering trigger message (12)!"));
}

}  // namespace
}  // namespace scanner_test
