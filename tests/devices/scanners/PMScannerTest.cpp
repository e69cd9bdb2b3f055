// The PM decode scanner (kind 15) against its simulated PM_DecodeApi library: the engine
// settings saved, changed and restored, labels posted as the result message and stored
// by the page (or taken by a waiting read), the label text bounded by the result record,
// the symbology index tables and the module types' support, and the failures with their
// codes, texts and locations, as MFACT rows on fixture pages.
#include "ScannerSims.h"
#include "sim/SimHost.h"

#include "devices/scanners/PMScanner.h"

namespace scanner_test {
namespace {

using Lines = std::vector<std::string>;

// Fixture for one simulated library, reached through its exported Sim_ functions, which are looked
// up by name on each call. SetUp gives the library the host calls it posts its results with, and
// TearDown withdraws them. The members are public because the case tables hold lambdas that work
// through a PMScannerTest reference; the test classes derive from this one and could not use
// protected members that way.
class PMScannerTest : public ScannerPageTest {
public:
    void SetUp() override
    {
        // The base fixture comes first and the host calls last. The label test resets the library
        // again for each page without setting them anew, so it relies on Reset leaving them in
        // place.
        ScannerPageTest::SetUp();
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
    }
    void TearDown() override
    {
        // The host calls go before the base fixture takes the page down, the reverse of the order
        // in SetUp.
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        ScannerPageTest::TearDown();
    }
    // lParam becomes the second parameter of the posted message, and the driver takes a label only
    // when it is 0. With terminated false the text is handed over without a closing zero unit.
    void Label(int32_t index, const char* text, bool terminated = true, int64_t lParam = 0)
    {
        sim.Get<void (*)(int32_t, const char*, int32_t, int64_t)>("Sim_Label")(index, text, terminated ? 1 : 0,
                                                                               lParam);
    }
    void SetSymbology(int32_t index, int32_t enabled)
    {
        sim.Get<void (*)(int32_t, int32_t)>("Sim_SetSymbology")(index, enabled);
    }
    int32_t Symbology(int32_t index) { return sim.Get<int32_t (*)(int32_t)>("Sim_Symbology")(index); }
    // The key is the call followed by the property or symbology index it concerns, such as
    // "Set0x30003" or "GetSym16". The failure holds from this call on, so the moment of arming
    // decides which command meets it.
    void FailFromNow(const char* key) { sim.Get<void (*)(const char*)>("Sim_Fail")(key); }

    SimLibrary sim{u"PM_DecodeApi.dll"};
};

TEST(PMScannerTables, SymbologyIndicesAndTheModuleTypesSupport)
{
    struct Index {
        int32_t index;
        int32_t programType;
    };
    // Three outcomes: a mapped number (25 gives 1), the negated index for a symbology without a
    // number (9 gives -9), and 0 outside the table. Index 68 still maps, while 69, 0 and -1 give
    // 0.
    for (const Index& c : {Index{25, 1}, Index{16, 13}, Index{68, 75}, Index{3, 74}, Index{9, -9}, Index{65, -65},
                           Index{0, 0}, Index{69, 0}, Index{-1, 0}}) {
        EXPECT_EQ(scanners::PMScanner::SymbologyToProgramType(c.index), c.programType) << c.index;
    }
    struct Support {
        int32_t moduleType;
        int32_t index;
        bool supported;
    };
    // Several indices appear under more than one module type to pin down where the support
    // differs: 9 is refused by type 4 and taken by 7 and 8, 43 is refused by 8 and taken by 10,
    // and 20 and 36 are refused by 13 and taken by 14.
    const Support cases[] = {
        {4, 65, true},  {5, 3, true},   {4, 66, false}, {4, 9, false},  {7, 9, true},   {9, 58, true},
        {7, 45, false}, {8, 9, true},   {8, 43, false}, {8, 61, true},  {10, 43, true}, {10, 58, false},
        {11, 64, true}, {12, 63, false}, {13, 20, false}, {14, 20, true}, {14, 36, true}, {13, 36, false},
        {15, 68, true}, {15, 5, false}, {15, 51, true}, {99, 44, true}, {6, 1, true},
    };
    for (const Support& c : cases) {
        EXPECT_EQ(scanners::PMScanner::ModuleSupports(c.moduleType, c.index), c.supported)
            << "module " << c.moduleType << " index " << c.index;
    }
}

TEST_F(PMScannerTest, TheConnectSavesTheSettingsItChangesAndTheCloseRestoresThem)
{
    const Reports reports = RunRows({
        {581, u""},
        Check(u"connected", [&](CMyFormDlg& page) {
            EXPECT_EQ(Drivers().pm.ResultMessage(), 31607u);
            EXPECT_EQ(Drivers().pm.ModuleType(), 7);
            // A property that the close puts back is read before it is written, otherwise the old
            // value would be lost. 0x20001 is read for the module type and not written; 0x30004,
            // the result target, is written without being read and so has no value to restore.
            EXPECT_EQ(sim.CallLines(),
                      (Lines{"DecodeApiInit()", "DecodeApiGet(0x20001)", "DecodeApiGet(0x30003)", "DecodeApiSet(0x30003,0)",
                             "DecodeApiSet(0x30004,window)", "DecodeApiGet(0x30005)", "DecodeApiSet(0x30005,0)",
                             "DecodeApiGet(0x3000D)", "DecodeApiSet(0x3000D,0)", "DecodeApiGet(0x3001C)",
                             "DecodeApiSet(0x3001C,1)"}));
            // The simulated property holds 32 bits, so the window handle is cut to the same width
            // before the two are compared.
            EXPECT_EQ(sim.Get<int32_t (*)(uint32_t)>("Sim_Property")(0x30004),
                      static_cast<int32_t>(page.appState->redirector->GetSafeHwnd().Value()))
                << "the results go to the redirector";
            // Emptied here so that the check after the close sees the calls of the close alone.
            sim.ClearLog();
        }),
        {582, u""},
        ErrorReport(),
        Check(u"closed", [&](CMyFormDlg& page) {
            // The last arguments are the values read at the connect, not fixed defaults. The order
            // is not the mirror of the connect's, but the deinitialisation has to stay last,
            // because the property calls need a running library.
            EXPECT_EQ(sim.CallLines(), (Lines{"DecodeApiSet(0x3000D,3)", "DecodeApiSet(0x30005,2)",
                                              "DecodeApiSet(0x3001C,0)", "DecodeApiSet(0x30003,1)", "DecodeApiDeinit()"}));
            // With the message number back at 0 the page no longer matches 31607 to this driver,
            // which is what the late message below depends on.
            EXPECT_EQ(Drivers().pm.ResultMessage(), 0u);
            EXPECT_FALSE(Drivers().pm.IsLoaded());
            sim.ClearLog();
            // A late result message is none of the driver's now.
            EXPECT_FALSE(page.DispatchSystemMessage(31607, 0, 0));
            EXPECT_TRUE(sim.CallLines().empty());
        }),
    });
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0", u"", u""}));
}

TEST_F(PMScannerTest, LabelsReachThePageAsTheResultMessageOnlyWithASecondParameterOfZero)
{
    // The function sends the labels from a check row of the page, and the stored values are what
    // OnScanned then finds in LVAR(1) and LVAR(2).
    struct Case {
        std::function<void(PMScannerTest&)> labels;
        std::vector<CString> stored;
    };
    // In the last case "Q" comes without a zero unit and 3902 letters are expected: the text is
    // read up to the end of the record's text field and no further. Index 9 has no barcode type
    // number, so its negative is stored.
    const std::vector<Case> cases = {
        {[](PMScannerTest& t) {
             t.Label(25, "IGNORED", true, 1);
             t.Label(25, "PM-1");
         },
         {u"PM-1", u"1"}},
        {[](PMScannerTest& t) { t.Label(9, "NINE"); }, {u"NINE", u"-9"}},
        {[](PMScannerTest& t) { t.Label(16, "Q", false); }, {CString(std::u16string(3902, u'Q')), u"13"}},
    };
    int pageId = 0;
    // The pages have to be in the project before it is opened, so one loop builds them and a
    // second one runs them. Both count from 1, which keeps page and case together.
    for (const Case& c : cases) {
        ++pageId;
        AddScanPage(pageId,
                    {{581, u""}, {583, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, u"label " + IntToString(pageId)}},
                    {{kReportCode, Fields(u"LVAR(1)¤LVAR(2)")}, {582, u""}, {kCloseFormCode, u""}});
        // The pointer is captured by value and points into cases, which is not changed and
        // outlives the runs below.
        const Case* self = &c;
        CheckFunctions()[u"label " + IntToString(pageId)] = [this, self](CMyFormDlg&) { self->labels(*this); };
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(pageId + 1);
        sim.Reset();
        const Reports reports = RunCase(++pageId);
        // A second report would mean that the label with second parameter 1 had raised OnScanned
        // too. The check is fatal because reports[0] is used next.
        ASSERT_EQ(reports.size(), 1u);
        // Compared on its own so that a wrong cut shows as a number and not just as two very long
        // strings.
        EXPECT_EQ(reports[0][0].GetLength(), c.stored[0].GetLength());
        EXPECT_EQ(reports[0], c.stored) << "the label text ends at the record's end when it has no zero unit";
    }
}

TEST_F(PMScannerTest, AReadTakesTheLabelItselfAndRestoresTheScannerState)
{
    const Reports reports = RunRows({
        {581, u""},
        {583, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"label", [&](CMyFormDlg&) {
            Label(18, "READ-ME");
            // The library posts from its own side, so the read may start only when the label's
            // message has been posted. The page has not handled it by then, which lets the read
            // take it first.
            ASSERT_TRUE(sim.WaitIdle());
            sim.ClearLog();
        }),
        {585, Fields(u"LVAR(3)¤LVAR(4)¤3000¤0")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(3)", u"LVAR(4)"}),
        Check(u"enabled", [&](CMyFormDlg&) {
            // A single call fetches the waiting result. No property is set, so the scanner was
            // neither switched nor triggered for this read.
            EXPECT_EQ(sim.CallLines(), (Lines{"DecodeApiGet(0x30007,8860)"})) << "an enabled scanner stays enabled";
            sim.ClearLog();
        }),
        {584, u""},
        Check(u"disabled", [&](CMyFormDlg&) { sim.ClearLog(); }),
        {585, Fields(u"LVAR(3)¤LVAR(4)¤50¤1")},
        ErrorReport(),
        Check(u"timed out", [&](CMyFormDlg&) {
            // The disabled scanner is enabled, 0x3000F is set to 0 and then to 1 for the soft
            // trigger, and after 50 ms the scanner is disabled again before 0x3000F returns to 0.
            // There is no DecodeApiGet because no result arrived.
            EXPECT_EQ(sim.CallLines(), (Lines{"DecodeApiSet(0x30003,1)", "DecodeApiSet(0x3000F,0)",
                                              "DecodeApiSet(0x3000F,1)", "DecodeApiSet(0x30003,0)",
                                              "DecodeApiSet(0x3000F,0)"}))
                << "below 100 ms no pass at all; the trigger let go after the time-out";
        }),
        {582, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"", u"READ-ME", u"25"}))
        << "the label went to the read, not to OnScanned; " << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-903", u"Timeout waiting for scan!", u"1.2194"}));
}

TEST_F(PMScannerTest, SymbologiesFollowTheModuleTypesSupport)
{
    const Reports reports = RunRows({
        Check(u"states", [&](CMyFormDlg&) {
            // The states are set before the connect, one for each way a symbology can be treated
            // when the list is written and read back.
            SetSymbology(16, 1);  // Code 39: on, not listed
            SetSymbology(45, 1);  // PDF417: on, not supported by module type 7
            SetSymbology(25, 0);  // EAN-13: off, listed
            SetSymbology(9, 1);   // an index without a barcode type number
        }),
        {581, u""},
        {587, Fields(u"LVAR(1)¤LVAR(2)¤")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        Check(u"clear", [&](CMyFormDlg&) { sim.ClearLog(); }),
        {586, Fields(u"¤1\r\r33")},
        ErrorReport(),
        Check(u"set", [&](CMyFormDlg&) {
            // The wanted symbology is switched on before the unwanted one goes off, although index
            // 16 comes before 25. Calls are made only where the state changes. Index 9 is on and
            // not listed either, yet it gets no call, and the empty entry between the two
            // separators is skipped.
            EXPECT_EQ(sim.CallLines(), (Lines{"aDecodeSetSymProp(25,2,1)", "aDecodeSetSymProp(16,2,0)"}));
            EXPECT_EQ(Symbology(45), 1) << "33 is not supported by module type 7: nothing changes";
        }),
        {587, Fields(u"LVAR(1)¤LVAR(2)¤\";\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {582, u""},
    });
    ASSERT_EQ(reports.size(), 3u);
    // 33 is reported although module type 7 does not support index 45: reading goes by the
    // library's state and does not ask for the module's support.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"13\r33", u"2"})) << "in index order; -9 not reported";
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"", u""}));
    // 13 is gone and 1 has come in. The order follows the indices, 25 before 45.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0", u"1;33", u"2"})) << Describe(reports[2]);
}

TEST_F(PMScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    using Case = FailureCase<PMScannerTest>;
    // The returned function keeps just the pointer, which is enough because the keys are string
    // literals.
    const auto fail = [](const char* key) { return [key](PMScannerTest& t) { t.FailFromNow(key); }; };
    // Each case gives what to arm before the page runs, the rows, the expected code, text and
    // location, and whether the library is still loaded afterwards. Failures during the connect
    // unload it again; failures of later commands keep it.
    const std::vector<Case> cases = {
        {"an entry point missing", [](PMScannerTest&) { platform::SetHiddenExports({"aDecodeSetSymProp"}); },
         {{581, u""}}, {u"-804", u"Error loading PM_DecodeApi.dll function aDecodeSetSymProp!", u"1.2188"}, false},
        {"the library refuses", fail("Init"), {{581, u""}}, {u"-910", u"Error initializing decode API!", u"1.2189"},
         false},
        {"no module type", [](PMScannerTest& t) { t.sim.Get<void (*)(uint32_t, int32_t)>("Sim_SetProperty")(0x20001, 0); },
         {{581, u""}}, {u"-905", u"No scanner module type available!", u"1.2189"}, false},
        {"the module type unreadable", fail("Get0x20001"), {{581, u""}},
         {u"-905", u"Error getting module type!", u"1.2189"}, false},
        {"the result target refused", fail("Set0x30004"), {{581, u""}},
         {u"-905", u"Error setting result target!", u"1.2189"}, false},
        {"the beep state refused", fail("Set0x3001C"), {{581, u""}},
         {u"-905", u"Error setting beep state!", u"1.2189"}, false},
        {"the end refused: the library stays", nullptr, {{581, u""}, Row{kCheckCode, u"fail deinit"}, {582, u""}},
         {u"-911", u"Error deinitializing decode API!", u"1.2190"}, true},
        {"enable before the connect", nullptr, {{583, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-912", u"API not initialized!", u"1.2192"}, false},
        {"enabling refused", nullptr, {{581, u""}, Row{kCheckCode, u"fail state"}, {583, Fields(u"LVAR(1)¤LVAR(2)")}},
         {u"-905", u"Error enabling scanner!", u"1.2192"}, true},
        {"disabling refused", nullptr, {{581, u""}, Row{kCheckCode, u"fail state"}, {584, u""}},
         {u"-905", u"Error disabling scanner!", u"1.2193"}, true},
        {"a symbology unreadable", fail("GetSym16"), {{581, u""}, {587, Fields(u"LVAR(1)¤LVAR(2)¤")}},
         {u"-905", u"Error getting symbology (13) enabled state!", u"1.2196"}, true},
        {"a symbology refused", fail("SetSym25"), {{581, u""}, {586, Fields(u"¤1")}},
         {u"-905", u"Error enabling symbology (1)!", u"1.2195"}, true},
    };
    // These two failures are armed by a row in the middle of a page. The connect itself sets
    // 0x30003 to 0, so a lasting failure of that call armed beforehand would stop the connect and
    // the enable or disable under test would not be reached.
    CheckFunctions()[u"fail deinit"] = [&](CMyFormDlg&) { FailFromNow("Deinit"); };
    CheckFunctions()[u"fail state"] = [&](CMyFormDlg&) { FailFromNow("Set0x30003"); };
    // The function lets the shared runner ask this driver for its loaded state, the last value of
    // a case.
    RunFailureCases<PMScannerTest>(sim, cases, [&] { return Drivers().pm.IsLoaded(); });
}

}  // namespace
}  // namespace scanner_test
