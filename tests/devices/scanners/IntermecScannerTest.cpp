// The Intermec scanner (kind 2) against its simulated library, as a project runs it:
// commands 389 to 398 as MFACT rows on fixture pages. Background scans arrive in the
// driver's queue from the library's own thread with message 1036 to the page on top,
// which takes its entry and raises OnScanned; the simulated library writes the entries
// from its own table of the queue's layout. Reads, symbology and configuration commands
// report the library's positive codes; answers longer than the buffer the library was
// given are refused. The queue's own rules are tested with the foundation.
#include "ScannerSims.h"

#include "devices/scanners/IntermecScanner.h"
#include "sim/SimHost.h"

namespace scanner_test {
namespace {

// Runs project pages against the simulated Intermec library. Background scans are injected into
// the library and come back through the driver's queue and a posted message; a direct read takes
// the answer prepared with SetRead.
class IntermecScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
    }
    void TearDown() override
    {
        // The host is detached before the base tears the page down, the reverse of the order in
        // SetUp.
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        ScannerPageTest::TearDown();
    }

    // Delivers a background scan under a key, which the message carries so that the page can find
    // its entry in the queue. The text goes with its length in units, so it needs no terminating
    // zero.
    void Inject(uint32_t key, const char16_t* data, int32_t symbology)
    {
        const std::vector<uint16_t> units = Units(data);
        sim.Get<void (*)(uint32_t, const uint16_t*, uint32_t, int32_t)>("Sim_InjectScan")(
            key, units.data(), static_cast<uint32_t>(units.size()), symbology);
    }
    // Prepares the answer to a direct read. With an extraLength of 0 the stated length is that of
    // the text; the failure test passes 9000 to state more than the buffer holds.
    void SetRead(const char16_t* data, int32_t symbology, int32_t extraLength)
    {
        const std::vector<uint16_t> units = Units(data);
        sim.Get<void (*)(const uint16_t*, uint32_t, int32_t, int32_t)>("Sim_SetRead")(
            units.data(), static_cast<uint32_t>(units.size()), symbology, extraLength);
    }
    std::vector<std::string> Calls(const char* prefix) { return sim.CallsStartingWith(prefix); }

    SimLibrary sim{u"IntermecDLL.dll"};
};

// Follows a scan from the library's thread to the page's variables. Symbology 13 keeps its number.
// The unknown 80 becomes -80, read as 4294967296 - 80 = 4294967216.
TEST_F(IntermecScannerTest, BackgroundScansReachThePageOnTopAndRaiseOnScanned)
{
    struct Case {
        const char* name;
        const char16_t* data;
        int32_t symbology;
        std::vector<CString> report;
    } cases[] = {
        {"a known symbology keeps its number", u"ABC-123", 13, {u"ABC-123", u"13"}},
        {"a text longer than the string's own room", u"4006381333931-0042-LOT-77", 13,
         {u"4006381333931-0042-LOT-77", u"13"}},
        {"an unknown symbology arrives as the unsigned text of its negation", u"x", 80, {u"x", u"4294967216"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(std::size(cases)); ++pageId) {
        AddScanPage(pageId,
                    {{390, u""}, {392, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, u"inject"}},
                    {{kReportCode, Fields(u"LVAR(1)¤LVAR(2)")}, {391, u""}, {kCloseFormCode, u""}});
    }
    OpenProjectAndData();
    // The "inject" function is registered once for the three pages and reads the running case
    // through this pointer, so the loop sets it before RunCase.
    const Case* current = nullptr;
    CheckFunctions()[u"inject"] = [&](CMyFormDlg&) { Inject(7, current->data, current->symbology); };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        sim.ClearLog();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_EQ(Calls("IConnect"), std::vector<std::string>{"IConnect(1,0)"});
        // Both ends of the list must be null once the single entry is gone. A leftover "last"
        // would point at a freed entry.
        EXPECT_EQ(Drivers().intermec.Queue().first, nullptr) << "the entry was taken and freed";
        EXPECT_EQ(Drivers().intermec.Queue().last, nullptr);
    }
}

// The posted message names key 5 while the queue holds an entry for key 1. Looking for key 5 drops
// the older entry, finds no match, and stores no data with symbology 0. LVAR(1) is filled with
// "kept" beforehand to show that it is really overwritten.
TEST_F(IntermecScannerTest, AMessageWithoutItsRecordStoresEmptyDataAndStillRaisesOnScanned)
{
    AddScanPage(1,
                {
                    {390, u""},
                    {392, Fields(u"LVAR(1)¤LVAR(2)")},
                    {33, Fields(u"LVAR(1)¤1¤\"kept\"")},
                    {kCheckCode, u"post"},
                },
                {{kReportCode, Fields(u"LVAR(1)¤LVAR(2)")}, {391, u""}, {kCloseFormCode, u""}});
    OpenProjectAndData();
    CheckFunctions()[u"post"] = [&](CMyFormDlg& page) {
        // Appends straight to the queue and posts the message by hand, which leaves the library's
        // thread out and makes the mismatch of keys certain.
        Drivers().intermec.Queue().Append(1, u"older", 13);
        ui::PostMessage(page.GetSafeHwnd(), scanners::kIntermecScanMessage, 5, 0);
    };
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"", u"0"}));
    EXPECT_EQ(Drivers().intermec.Queue().first, nullptr) << "the older entry of another key was dropped";
}

TEST_F(IntermecScannerTest, CommandsCallTheLibraryAndStoreItsAnswers)
{
    // Walks one connection through the commands in order. Command 389 comes before the connect and
    // has to load the library for itself and release it again, which the "unloaded" check
    // confirms.
    const Reports reports = RunRows({
        {389, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤\"<59>\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
        Check(u"unloaded", [&](CMyFormDlg&) { EXPECT_FALSE(Drivers().intermec.IsLoaded()); }),
        {390, Fields(u"\"3\"")},
        Check(u"read", [&](CMyFormDlg&) { SetRead(u"0123", 108, 0); }),
        {394, Fields(u"LVAR(4)¤LVAR(5)¤2000¤1")},
        Report({u"ERRORCODE", u"LVAR(4)", u"LVAR(5)"}),
        {395, Fields(u"¤\"1\r\r108\r99\"")},
        {396, Fields(u"LVAR(6)¤LVAR(7)¤\"\"")},
        Report({u"ERRORCODE", u"LVAR(6)", u"LVAR(7)"}),
        Check(u"reply", [&](CMyFormDlg&) { sim.Get<void (*)(const char*, int32_t)>("Sim_SetReply")("OK\xE9", 0); }),
        {397, Fields(u"\"$SET\"")},
        {398, Fields(u"\"$GET\"¤LVAR(8)")},
        Report({u"ERRORCODE", u"LVAR(8)"}),
        {391, u""},
        Report({u"ERRORCODE"}),
    });
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"SR61;EA11", u"0;1", u"2"}));
    // A direct read stores the unknown 108 as the signed text -108, unlike a background scan,
    // where a negative number arrives as unsigned text.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"0123", u"-108"})) << "the library's numbers are not ours";
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0", u"1\r4\r99", u"3"}));
    // The reply's byte 0xE9 widens to the single unit U+00E9.
    EXPECT_EQ(reports[3], (std::vector<CString>{u"0", u"OK\u00E9"}));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"0"}));
    EXPECT_EQ(Calls("IConnect"), std::vector<std::string>{"IConnect(0,3)"});
    // The list "1, 108, 99" reaches the library as 1, 4 and -99 with a count of 3: 108 is
    // translated to 4, 99 has no translation and goes negated, and the blank entry between the two
    // returns is skipped. Reading turns them back into 1, 4 and 99.
    EXPECT_EQ(Calls("ISetEnabledSymbologies"), std::vector<std::string>{"ISetEnabledSymbologies(1,4,-99;3)"});
    EXPECT_EQ(Calls("IGetConfigurationCommand"), std::vector<std::string>{"IGetConfigurationCommand($GET,4,14)"});
    // The last two arguments are the 2000 and the 1 from the fields of command 394.
    EXPECT_EQ(Calls("IScanBarcode"), std::vector<std::string>{"IScanBarcode(8192,2000,1)"});
}

// Covers disabling in three states: working, refused by the library with code 6, and after the
// close, where the driver answers 1 by itself.
TEST_F(IntermecScannerTest, DisableStopsTheLibraryAndGetSymbologiesDecodesItsSeparatorOnce)
{
    const Reports reports = RunRows({
        {390, u""},
        {392, Fields(u"LVAR(1)¤LVAR(2)")},
        {393, u""},
        Report({u"ERRORCODE"}),
        {395, Fields(u"¤\"1\r\r108\r99\"")},
        // "<60>" is the code of "<": the separator is the text "<59>", not ";".
        {396, Fields(u"LVAR(3)¤LVAR(4)¤\"<60>59>\"")},
        Report({u"ERRORCODE", u"LVAR(3)", u"LVAR(4)"}),
        {396, Fields(u"LVAR(3)¤LVAR(4)¤\"<59>\"")},
        Report({u"LVAR(3)"}),
        Check(u"refuse disable", [&](CMyFormDlg&) { sim.FailNext("IDisable", 6); }),
        {393, u""},
        ErrorReport(),
        {391, u""},
        {393, u""},
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"1<59>4<59>99", u"3"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"1;4;99"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"6", u"Intermec failure", u"1.1426"}));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"1", u"Not initialized!", u"1.1426"}));
    // Two calls for three disable commands: the one after the close stops at the driver's own
    // check and does not reach the library.
    EXPECT_EQ(Calls("IDisable"), (std::vector<std::string>{"IDisable()", "IDisable()"}));
}

// A connect without a close loads and initialises the library again while the first
// context is enabled and the library's thread runs; that load of the library is kept, so
// the library stays mapped while the earlier context may still run (it was once freed,
// which only the test's own load of the library kept mapped).
TEST_F(IntermecScannerTest, ASecondConnectKeepsTheLibraryMappedForTheRunningContext)
{
    int referencesAfterSecond = 0;
    AddScanPage(1,
                {{390, u""},
                 {392, Fields(u"LVAR(1)¤LVAR(2)")},
                 {390, u""},
                 Report({u"ERRORCODE"}),
                 Check(u"second connect",
                       [&](CMyFormDlg&) {
                           // Counted after the second connect and before the close, while both
                           // loads are still held. The scan injected next must be delivered
                           // although no second enable has run.
                           referencesAfterSecond = platform::GetLibraryReferences(sim.Module());
                           Inject(4, u"FROM-THE-FIRST", 13);
                       })},
                {Report({u"LVAR(1)", u"LVAR(2)"}), {391, u""}, {kCloseFormCode, u""}});
    OpenProjectAndData();
    // Read before the page runs, so the difference below counts the driver's loads and leaves out
    // those that existed already.
    const int before = platform::GetLibraryReferences(sim.Module());
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"FROM-THE-FIRST", u"13"})) << "the first context still delivers";
    EXPECT_EQ(referencesAfterSecond - before, 2) << "one load per context that may run";
    EXPECT_EQ(Calls("IInitialize"), (std::vector<std::string>{"IInitialize()", "IInitialize()"}));
    EXPECT_FALSE(Drivers().intermec.IsLoaded());
}

TEST_F(IntermecScannerTest, FailuresReportPositiveCodes)
{
    struct Case {
        const char* name;
        // Prepares the simulated library for the case. It runs after the loop's Reset and before
        // the page.
        std::function<void()> arrange;
        std::vector<Row> rows;
        std::vector<CString> report;
    };
    const auto errorText = [this](const char16_t* text) {
        const std::vector<uint16_t> units = [&] {
            std::vector<uint16_t> u = Units(text);
            // Sim_SetErrorText receives a pointer without a length, so the text needs a
            // terminating zero here, unlike the texts passed by Inject and SetRead.
            u.push_back(0);
            return u;
        }();
        sim.Get<void (*)(const uint16_t*)>("Sim_SetErrorText")(units.data());
    };
    const std::vector<Case> cases = {
        {"enable before connect", [] {}, {{392, Fields(u"LVAR(1)¤LVAR(2)")}}, {u"1", u"Not initialized!", u"1.1425"}},
        {"read before connect", [] {}, {{394, Fields(u"LVAR(1)¤LVAR(2)¤10¤0")}}, {u"1", u"Not initialized!", u"1.1427"}},
        {"close before connect succeeds", [] {}, {{391, u""}}, {u"0", u"", u""}},
        {"a failing initialisation", [&] { sim.FailNext("IInitialize", 9); }, {{390, u""}},
         {u"9", u"Error initializing scanner API!", u"1.1421"}},
        {"a failing connect gives the library's text", [&] {
             errorText(u"No device");
             sim.FailNext("IConnect", 4);
         },
         {{390, u""}}, {u"4", u"No device", u"1.1422"}},
        {"a read longer than the buffer is refused", [&] { SetRead(u"12345", 13, 9000); },
         {{390, u""}, {394, Fields(u"LVAR(1)¤LVAR(2)¤10¤0")}}, {u"1016", u"Error reading barcode!", u"1.1427"}},
        {"a reply longer than the buffer is refused",
         [&] { sim.Get<void (*)(const char*, int32_t)>("Sim_SetReply")("0123456789AB", 1); },
         {{390, u""}, {398, Fields(u"\"$G\"¤LVAR(1)")}},
         {u"1016", u"Error reading configuration reply!", u"1.2023"}},
        {"a failing disconnect keeps the library", [&] { sim.FailNext("IDisconnect", 3); },
         {{390, u""}, {391, u""}}, {u"3", u"Intermec failure", u"1.1423"}},
    };
    AddErrorCasePages(cases);
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        c.arrange();
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        // Some cases connect without closing, and the failing disconnect leaves the library
        // loaded. Unloading here lets the next case start without a connection.
        Drivers().intermec.Unload();
    }
    // Just the first case runs command 392, and it fails because nothing is connected. The
    // reference it left behind shows that it is stored before that check.
    EXPECT_EQ(Drivers().intermecDataReference, CString(u"LVAR(1)")) << "enable replaces the references first";
}

TEST_F(IntermecScannerTest, EachMissingExportHasItsOwnCode)
{
    const char* exports[] = {"IFreeWCharP", "IFreeIntP", "IGetMsgLastErrorBuff", "IInitialize", "IUninitialize",
                             "IEnumDevices", "IConnect", "IDisconnect", "IEnable", "IDisable", "IScanBarcode",
                             "ISetEnabledSymbologies", "IGetEnabledSymbologies", "ISendConfigurationCommand",
                             "IGetConfigurationCommand"};
    int pageId = 0;
    // As many pages as exports, with the same rows on each; what differs is the set of hidden
    // names chosen in the run loop.
    for (size_t i = 0; i < std::size(exports); ++i)
        AddCasePage(++pageId, {{390, u""}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i) {
        SCOPED_TRACE(exports[i]);
        // Hides export i and those after it, so the loader gets as far as i and fails there. The
        // code is 1001 + i and the message leaves out the leading "I": for IConnect, i = 6 gives
        // 1007 and "Connect". The 15 exports take 1001 to 1015, and 1016 is the code of an answer
        // that is too long.
        platform::SetHiddenExports(std::vector<std::string>(exports + i, std::end(exports)));
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports),
                  (std::vector<CString>{IntToString(1001 + static_cast<int32_t>(i)),
                                        CString(u"Error loading function ") + CString::FromUtf8(exports[i] + 1) +
                                            u" from IntermecDLL.dll",
                                        u"1.1421"}));
        EXPECT_FALSE(Drivers().intermec.IsLoaded());
    }
    // Makes the exports visible again for the tests that follow, since the setting is not held by
    // the fixture.
    platform::SetHiddenExports({});
}

}  // namespace
}  // namespace scanner_test
