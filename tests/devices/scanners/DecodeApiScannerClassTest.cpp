// The DecodeAPI scanner (kind 7) on a terminal of the scanner-class model, against the
// simulated sedapi.dll whose class members the driver binds by their decorated names:
// commands 472 to 478 as MFACT rows on fixture pages. Labels posted from the library's
// own thread reach OnScanned of the page; reads wait on a label event; the reader
// parameters found at open come back at close; symbology lists become reader
// parameters per reader identifier; each missing member names itself.
#include "ScannerSims.h"

#include "devices/scanners/DecodeApiScanner.h"
#include "platform/Threads.h"
#include "sim/SimHost.h"

namespace scanner_test {
namespace {

// Both simulated libraries are shared by the cases of a test and keep what a case did to them, so
// a case must be arranged after ResetSims and before RunCase: a reset in between would drop the
// prepared answer, failure or reader.
class DecodeApiScannerClassTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        ResetSims();
    }
    // The page goes first and the host calls last, so that a label the library's thread still
    // posts while the page is torn down has a host to go through.
    void TearDown() override
    {
        ScannerPageTest::TearDown();
        sedapi.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
    }

    // Both libraries as new, on a terminal of the scanner-class model.
    void ResetSims()
    {
        device.Reset();
        // Set after the reset, which would otherwise undo it. This model makes the driver take the
        // class interface of sedapi.dll; the tests of the other interface leave the model as a
        // reset leaves it.
        device.Get<void (*)(int32_t)>("Sim_SetModel")(DECODEAPI_SCANNER_CLASS_MODEL);
        sedapi.Reset();
        sedapi.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostAndEventHost);
    }
    // The identifier is the library's own, not the number the page sees: 258 goes in here and
    // arrives in LVAR(2) as 1. Call it from a row after 474, once the window is registered for
    // labels.
    void InjectLabel(const char16_t* text, int32_t identifier)
    {
        const std::vector<uint16_t> units = Units(text);
        sedapi.Get<void (*)(const uint16_t*, uint32_t, int32_t)>("Sim_InjectLabel")(
            units.data(), static_cast<uint32_t>(units.size()), identifier);
    }
    // Arranged before the page runs, so that the label is ready when the 476 row starts to wait.
    void AnswerRead(const char16_t* text, int32_t identifier)
    {
        const std::vector<uint16_t> units = Units(text);
        sedapi.Get<void (*)(const uint16_t*, uint32_t, int32_t)>("Sim_AnswerRead")(
            units.data(), static_cast<uint32_t>(units.size()), identifier);
    }
    // Open asks for the identifier, so it has to be set before the 472 row. It decides which
    // parameter numbers a symbology list is turned into.
    void SetReader(int32_t identifier) { sedapi.Get<void (*)(int32_t)>("Sim_SetReaderIdentifier")(identifier); }
    void SetParameter(uint32_t parameter, uint32_t value)
    {
        sedapi.Get<void (*)(uint32_t, uint32_t)>("Sim_SetParameter")(parameter, value);
    }
    // Reads the simulation directly and leaves no line in the call log: the restore test reads two
    // parameters before it compares CallLines and expects no trace of them.
    uint32_t Parameter(uint32_t parameter) { return sedapi.Get<uint32_t (*)(uint32_t)>("Sim_GetParameter")(parameter); }
    // Library objects alive at this moment: 2 after a full open (DLScanner and DLScannerSetup), 1
    // when init failed before the setup object was made, 0 after a close.
    int32_t Objects() { return sedapi.Get<int32_t (*)()>("Sim_Objects")(); }

    SimLibrary device{u"DeviceApi.DLL"};
    SimLibrary sedapi{u"sedapi.dll"};
};

// A scan from the library's own thread reaches OnScanned of the page, whose actions store
// and report it and close the scanner: labels ending in CR LF lose them, a lone CR stays,
// an empty label is delivered empty, identifiers become barcode type numbers (a known
// identifier without one gives its negated value, an unknown one 0).
TEST_F(DecodeApiScannerClassTest, LabelsReachOnScannedOfThePage)
{
    struct Case {
        const char16_t* label;
        int32_t identifier;
        std::vector<CString> stored;
    };
    const std::vector<Case> cases = {
        {u"4006381333931\r\n", 258, {u"4006381333931", u"1"}},
        {u"AB\r", 8801, {u"AB\r", u"37"}},
        {u"", 2, {u"", u"-2"}},
        {u"X", 9999, {u"X", u"0"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        ++pageId;
        // The first list runs when the page opens, the second is its OnScanned. Injection comes
        // after 474, which names the variables for text and type. The check runs long after this
        // loop, so it holds a copy of its case, and its name carries the page number to keep the
        // checks apart.
        AddScanPage(pageId,
                    {{472, u""},
                     {474, Fields(u"LVAR(1)¤LVAR(2)")},
                     Report({u"ERRORCODE"}),
                     Check(u"inject " + IntToString(pageId),
                           [this, c](CMyFormDlg&) { InjectLabel(c.label, c.identifier); })},
                    {Report({u"LVAR(1)", u"LVAR(2)"}), {473, u""}, Report({u"ERRORCODE"}), {kCloseFormCode, u""}});
    }
    // All pages exist before the project is opened; the loop below then picks them by number, so
    // both loops must go through the cases in the same order.
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(pageId);
        ResetSims();
        const Reports reports = RunCase(++pageId);
        // One report comes from the opening rows and two from OnScanned. A label that never
        // arrives leaves only the first, and the assertion stops the test before the others are
        // indexed.
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
        EXPECT_EQ(reports[1], c.stored) << Describe(reports[1]);
        EXPECT_EQ(reports[2], std::vector<CString>{u"0"});
        // The library works on a thread of its own, so the test waits for it to finish before
        // counting objects and reading the log.
        EXPECT_TRUE(sedapi.WaitIdle());
        EXPECT_EQ(Objects(), 0) << "closing destroys both objects";
        EXPECT_FALSE(Drivers().decodeApi.IsLoaded());
    }
    // The log was reset for each case, so this is the last one: "X" has one unit, hence
    // getLabelText(1). 67108871 and 67108873 are 0x4000007 and 0x4000009; neither is written here,
    // where the test left them untouched. The setup object goes before the label message is
    // deregistered, and the scanner itself goes last.
    const std::vector<std::string> expected = {
        "DLScanner()", "init()", "DLScannerSetup()", "getReaderIdentifier()", "getParameter(67108871)",
        "getParameter(67108873)", "scanDisable()", "scanEnable()", "registerLabelMessage(1,1039)",
        "getLabelTextLength()", "getLabelText(1)", "getIdentifier()", "scanDisable()", "~DLScannerSetup()",
        "deregisterLabelMessage()", "deinit()", "~DLScanner()",
    };
    EXPECT_EQ(sedapi.CallLines(), expected) << "every member on the library's own live object";
}

// Message and event registration never overlap: a read on an enabled scanner takes the window off,
// waits on the event, and registers the window again before it fetches the text. A scanner that
// was off is enabled for the read and disabled afterwards, also when the time runs out.
TEST_F(DecodeApiScannerClassTest, ReadsWaitForALabelEventAndRestoreEventDelivery)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
        std::vector<std::string> calls;
    };
    // In the first case "XYZ\r\n" has five units, so the driver asks for getLabelText(5) and takes
    // CR LF off afterwards, leaving XYZ; 769 becomes 19. The last two fields of 476 are the
    // time-out and the soft trigger, which is pressed only for 1. After a time-out no label member
    // is called. The 474 rows use LVAR(5) and LVAR(6), so LVAR(1) and LVAR(2) show the read alone.
    const std::vector<Case> cases = {
        {"a soft-triggered read enables the scanner for the read only", [&] { AnswerRead(u"XYZ\r\n", 769); },
         {{476, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")}},
         {u"XYZ", u"19", u"0", u"", u""},
         {"scanEnable()", "registerLabelEvent()", "pressSoftTrigger()", "releaseSoftTrigger()",
          "deregisterLabelEvent()", "scanDisable()", "getLabelTextLength()", "getLabelText(5)", "getIdentifier()"}},
        {"a read of an enabled scanner suspends its label message", [&] { AnswerRead(u"Q", 1024); },
         {{474, Fields(u"LVAR(5)¤LVAR(6)")}, {476, Fields(u"LVAR(1)¤LVAR(2)¤3000¤0")}},
         {u"Q", u"21", u"0", u"", u""},
         {"scanEnable()", "registerLabelMessage(1,1039)", "deregisterLabelMessage()", "registerLabelEvent()",
          "deregisterLabelEvent()", "registerLabelMessage(1,1039)", "getLabelTextLength()", "getLabelText(1)",
          "getIdentifier()"}},
        {"no label within the time-out", [] {},
         {{476, Fields(u"LVAR(1)¤LVAR(2)¤0¤1")}},
         {u"", u"", u"-903", u"Timeout waiting for scan!", u"1.1409"},
         {"scanEnable()", "registerLabelEvent()", "pressSoftTrigger()", "releaseSoftTrigger()",
          "deregisterLabelEvent()", "scanDisable()"}},
        {"enabling twice registers the window once; disabling keeps it registered", [] {},
         {{474, Fields(u"LVAR(5)¤LVAR(6)")}, {474, Fields(u"LVAR(5)¤LVAR(6)")}, {475, u""}},
         {u"", u"", u"0", u"", u""},
         {"scanEnable()", "registerLabelMessage(1,1039)", "scanEnable()", "scanDisable()"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        // Clearing the log right after 472 keeps the calls of the open out of the comparison. The
        // page number is still one behind here, hence the + 1 in the check names.
        std::vector<Row> rows{{472, u""},
                              Check(u"clear " + IntToString(pageId + 1), [&](CMyFormDlg&) { sedapi.ClearLog(); })};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}));
        // Compared before the 473 row, whose calls would otherwise end the list. The expected
        // calls are copied into the check, which runs only after this loop is over.
        rows.push_back(Check(u"calls " + IntToString(pageId + 1),
                             [this, calls = c.calls](CMyFormDlg&) { EXPECT_EQ(sedapi.CallLines(), calls); }));
        rows.push_back({473, u""});
        AddCasePage(++pageId, rows);
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSims();
        c.arrange();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        EXPECT_TRUE(sedapi.WaitIdle());
        EXPECT_EQ(Objects(), 0);
    }
}

// Reader parameters 0x4000007 and 0x4000009 are off while the driver holds the scanner
// and come back at close; a scanner that was on at open is enabled again.
TEST_F(DecodeApiScannerClassTest, OpenHoldsTheReaderParametersThatCloseRestores)
{
    // Two different values, so that a close which swapped them would be noticed. They are set
    // before the rows run, because open is what reads and remembers them.
    SetParameter(0x4000007, 5);
    SetParameter(0x4000009, 3);
    const Reports reports = RunRows({
        {472, u""},
        Check(u"held", [&](CMyFormDlg&) {
            EXPECT_EQ(Parameter(0x4000007), 0u);
            EXPECT_EQ(Parameter(0x4000009), 0u);
            // From here on the log holds the close alone.
            sedapi.ClearLog();
        }),
        {473, u""},
        Report({u"ERRORCODE"}),
    });
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u"0"});
    EXPECT_EQ(Parameter(0x4000007), 5u);
    EXPECT_EQ(Parameter(0x4000009), 3u);
    // The parameters come back in the reverse of the order in which open reads them, and before
    // the setup object is destroyed. No deregisterLabelMessage appears, since no 474 row
    // registered the window.
    const std::vector<std::string> expected = {
        "setParameter(67108873,3)", "setParameter(67108871,5)", "scanEnable()", "~DLScannerSetup()", "deinit()",
        "~DLScanner()",
    };
    EXPECT_EQ(sedapi.CallLines(), expected);
}

// The get is worked out from the reader's parameters and does not echo the list: setting "5" on
// reader 0x10000004 reads back as "5,9" with a count of 2. Lists are set with CR between the
// numbers and read with the separator the row names, here character 44, the comma.
TEST_F(DecodeApiScannerClassTest, SymbologyListsBecomeReaderParameters)
{
    struct Case {
        const char* name;
        int32_t reader;
        const char16_t* list;
        std::vector<std::pair<uint32_t, uint32_t>> parameters;  // after the set
        std::vector<CString> report;                             // code, list, count of the get
    };
    const std::vector<Case> cases = {
        {"number 5 on reader 0x10000004: its base and add-on mode 1", 0x10000004, u"\"5\"",
         {{0x3000003, 1}, {0x3000010, 1}, {0x3000001, 0}},
         {u"0", u"5,9", u"2"}},
        {"plain and add-on on reader 15: add-on mode 2", 15, u"\"2\r10\r257\"",
         {{0x100005B, 1}, {0x100001F, 2}, {0x100005C, 1}},
         {u"0", u"2,6,10,1,5,9", u"6"}},
        {"an empty list on reader 0 switches everything off", 0, u"\"\"",
         {{9, 0}, {87, 0}, {72, 0}, {73, 0}, {74, 0}},
         {u"0", u"", u"0"}},
        {"reader 0 with a plain family and its two-digit add-on", 0, u"\"1\r5\r13\"",
         {{87, 1}, {9, 1}, {12, 1}, {72, 1}, {73, 0}, {74, 1}},
         {u"0", u"13,29,70,1,5", u"5"}},
        {"reader 0 with a plain family alone reports it", 0, u"\"1\"",
         {{87, 1}, {72, 0}, {73, 0}, {74, 7}},
         {u"0", u"1", u"1"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        AddCasePage(++pageId, {
            {472, u""},
            {477, Fields(c.list)},
            Report({u"ERRORCODE"}),
            {478, Fields(u"LVAR(1)¤LVAR(2)¤\"<44>\"")},
            Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
            {473, u""},
        });
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSims();
        // Must precede RunCase, as the open in the page's first row already asks for the reader.
        SetReader(c.reader);
        SetParameter(74, 7);  // written only when a plain family and an add-on are listed
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
        EXPECT_EQ(reports[1], c.report) << Describe(reports[1]);
        // Checked after the page has closed the scanner: close brings back only the two parameters
        // held at open, so what the list wrote is still there.
        for (const auto& [parameter, value] : c.parameters)
            EXPECT_EQ(Parameter(parameter), value) << "parameter " << parameter;
    }
}

// These pages have no 473 row, so the objects can be counted in the state the failure left. The
// third field of a report tells the command apart: -905 and -912 both come from setting (1.1410)
// and from getting (1.1411).
TEST_F(DecodeApiScannerClassTest, FailuresReportTheirCodeTextAndLocation)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
        int32_t objects;  // held after the rows
    };
    // A scanner that did not initialise stays until the close, which ends it.
    const std::vector<Case> cases = {
        {"the scanner does not initialise", [&] { sedapi.FailNext("init", 1); }, {{472, u""}},
         {u"-910", u"Error initializing Scanner API!", u"1.1404"}, 1},
        {"setting on an unknown reader", [&] { SetReader(7); }, {{472, u""}, {477, Fields(u"\"1\"")}},
         {u"-905", u"Unknown scanner type detected (7)!", u"1.1410"}, 2},
        {"getting on an unknown reader", [&] { SetReader(-3); },
         {{472, u""}, {478, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")}},
         {u"-905", u"Unknown scanner type detected (-3)!", u"1.1411"}, 2},
        // No member is called on the setup object the failed open did not make.
        {"setting symbologies without a setup object", [&] { sedapi.FailNext("init", 1); },
         {{472, u""}, {477, Fields(u"\"1\"")}}, {u"-912", u"API not initialized!", u"1.1410"}, 1},
        {"getting symbologies without a setup object", [&] { sedapi.FailNext("init", 1); },
         {{472, u""}, {478, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")}}, {u"-912", u"API not initialized!", u"1.1411"}, 1},
    };
    AddErrorCasePages(cases);
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSims();
        c.arrange();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        // Holds after a failed open too, so the Close below still goes through the class
        // interface.
        EXPECT_TRUE(Drivers().decodeApi.IsScannerClass());
        EXPECT_EQ(Objects(), c.objects);
        // Close comes before Unload, because the destructors of the remaining objects are code
        // inside the library.
        Drivers().decodeApi.Close();
        Drivers().decodeApi.Unload();
        EXPECT_EQ(Objects(), 0);
    }
}

TEST_F(DecodeApiScannerClassTest, EachMissingMemberNamesItself)
{
    // One page per export, in the order of the table: the count must match the table the second
    // loop walks, or a member would have no page to run.
    int pageId = 0;
    for (size_t i = 0; i < kSedApiExportCount; ++i)
        AddCasePage(++pageId, {{472, u""}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (const SedApiExport& member : kSedApiExports) {
        SCOPED_TRACE(member.member);
        // The export is hidden by its decorated name, the one the driver binds, while the message
        // gives the plain member name.
        platform::SetHiddenExports({member.decorated});
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports),
                  (std::vector<CString>{u"-804",
                                        u"Error loading DecodeAPI.DLL function " + CString::FromUtf8(member.member) + u"!",
                                        u"1.1403"}));
        // A library with a member missing is not kept half bound, so the next round loads it and
        // looks up the members again.
        EXPECT_FALSE(Drivers().decodeApi.IsLoaded());
    }
    // The hidden names belong to the platform, not to the fixture, and would make later tests fail
    // to load their libraries.
    platform::SetHiddenExports({});
}

}  // namespace
}  // namespace scanner_test
