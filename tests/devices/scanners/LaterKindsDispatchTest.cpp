// The bbappapi, PM decode and NDSI kinds in the generic commands: the auto-connection
// finds each among the other kinds in its place of the order, the generic read 413
// dispatches on every kind to that kind's read command (seen by the location it reports
// with no library loaded), and a scanner found by 409 is driven end to end through the
// generic enable and read on a fixture page.
#include "ScannerSims.h"
#include "sim/SimHost.h"

#include "support/TempDir.h"

namespace scanner_test {
namespace {

// The page fixture plus one control: which simulated libraries a connect can find. A test offers a
// set of files and then runs 409 or 413 on a page, so the outcome depends on the folder's content
// and on the kind held by the drivers.
class LaterKindsDispatchTest : public ScannerPageTest {
protected:
    // Only these simulated libraries are on the library path.
    void OfferLibraries(const std::vector<std::string>& files)
    {
        // Each call gets a folder of its own, so links made by an earlier call cannot be found
        // through the new path.
        m_folder = std::make_unique<testing_support::TempDir>();
        const std::filesystem::path sims(testing_support::build_paths::qclient_scanner_sim_dir);
        for (const std::string& file : files)
            std::filesystem::create_symlink(sims / file, m_folder->Path() / file);
        platform::SetLibraryPath({m_folder->Path()});
    }

    // Held by the fixture because the library path still points into the folder after
    // OfferLibraries returns.
    std::unique_ptr<testing_support::TempDir> m_folder;
};

TEST_F(LaterKindsDispatchTest, TheAutoConnectionFindsEachKindInItsPlaceOfTheOrder)
{
    // In each case with several libraries the expected winner is listed last, so the order in
    // which files are offered cannot explain the result. With bbappapi.so before ReaderAPI.so, for
    // instance, the CipherLab kind is still expected.
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        int32_t kind;
    } cases[] = {
        {"only bbappapi", {"bbappapi.so"}, scanners::kScannerBB},
        {"bbappapi comes before DecodeAPI's libraries and ScanAPI", {"DeviceApi.so", "ScanAPI.so", "bbappapi.so"},
         scanners::kScannerBB},
        {"the CipherLab reader comes before bbappapi", {"bbappapi.so", "ReaderAPI.so"}, scanners::kScannerCipherLab},
        {"only the PM decode library", {"PM_DecodeApi.so"}, scanners::kScannerPM},
        {"ScanAPI comes before the PM decode library", {"PM_DecodeApi.so", "ScanAPI.so"}, scanners::kScannerScanApi},
        {"only ndsice", {"ndsice.so"}, scanners::kScannerNdsi},
        {"the PM decode library comes before ndsice", {"ndsice.so", "PM_DecodeApi.so"}, scanners::kScannerPM},
    };
    int pageId = 0;
    int32_t observed = -1;
    // The pages are identical and only their number depends on the cases, which is why c goes
    // unused. They must all exist before the project is opened.
    for (const Case& c : cases) {
        (void)c;
        // The kind is taken between 409 and 410, while the connection still stands. The last row
        // drops the drivers, so the next case does not inherit this one's.
        AddCasePage(++pageId, {{409, u""},
                               ErrorReport(),
                               Check(u"kind", [&](CMyFormDlg&) { observed = Drivers().kind; }),
                               {410, u""},
                               Check(u"closed", [&](CMyFormDlg&) { state.scannerDevices.reset(); })});
    }
    OpenProjectAndData();
    // Counting starts again so that case n runs on the n-th page added above.
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferLibraries(c.libraries);
        // Set back for each case: if the kind check did not run, the comparison would see -1 and
        // not the previous case's kind.
        observed = -1;
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"", u""})) << "no earlier try's error left behind";
        EXPECT_EQ(observed, c.kind);
    }
}

TEST_F(LaterKindsDispatchTest, TheGenericReadReachesTheReadCommandOfEveryKind)
{
    // An empty folder is the whole library path, so a read has to stop at its own driver's check,
    // and the reported location shows which driver that was.
    OfferLibraries({});
    struct Case {
        int32_t kind;
        std::vector<CString> error;
    };
    const CString notInitialized = u"API not initialized!";
    // The location does not separate every kind: 1, 7 and 9 share 1.1409, while 0, 8 and the
    // unknown 99 share 1.1461. Codes differ too: kind 2 reports 1 and kind 14 reports -917, where
    // the others report -912.
    const std::vector<Case> cases = {
        {0, {u"-912", u"Not connected!", u"1.1461"}},
        {1, {u"-912", notInitialized, u"1.1409"}},
        {2, {u"1", u"Not initialized!", u"1.1427"}},
        {4, {u"-912", u"Not connected to scanner!", u"1.1297"}},
        {5, {u"-912", notInitialized, u"1.1474"}},
        {7, {u"-912", notInitialized, u"1.1409"}},
        {8, {u"-912", u"Not connected!", u"1.1461"}},
        {9, {u"-912", notInitialized, u"1.1409"}},
        {12, {u"-912", notInitialized, u"1.2004"}},
        {13, {u"-912", notInitialized, u"1.2126"}},
        {14, {u"-917", u"This function is not supported in Serial Barcode!", u"1.2178"}},
        {15, {u"-912", notInitialized, u"1.2194"}},
        {16, {u"-912", notInitialized, u"1.2229"}},
        {99, {u"-912", u"Not connected!", u"1.1461"}},
    };
    std::vector<Row> rows;
    for (const Case& c : cases) {
        // The row's function runs only in RunCase, after this loop has ended, so it captures a
        // copy of the kind. A reference to this local would dangle by then.
        const int32_t kind = c.kind;
        rows.push_back(Check(u"kind " + IntToString(kind), [this, kind](CMyFormDlg&) { Drivers().kind = kind; }));
        rows.push_back({413, Fields(u"LVAR(1)¤LVAR(2)¤0¤0")});
        rows.push_back(ErrorReport());
    }
    // The last case leaves 99 behind, so the page puts back 0, the value the kind also has after a
    // close by 410.
    rows.push_back(Check(u"none", [this](CMyFormDlg&) { Drivers().kind = 0; }));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), cases.size());
    // Every case adds exactly one error report, so report i belongs to case i.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reports[i], cases[i].error) << "kind " << cases[i].kind << " " << Describe(reports[i]);
}

// A bbappapi scanner found by 409 scans through the generic enable, a PM decode scanner
// reads through the generic read.
TEST_F(LaterKindsDispatchTest, ScannersFoundByTheAutoConnectionWorkThroughTheGenericCommands)
{
    SimLibrary bb{u"bbappapi.dll"};
    SimLibrary pm{u"PM_DecodeApi.dll"};
    bb.Reset();
    pm.Reset();
    // Both libraries need the host calls before the page runs, since both are used by that one
    // page. They are taken back at the end of the test.
    bb.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
    pm.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
    // The first list connects bbappapi and enables it, and the simulated scan then raises
    // OnScanned. The second list runs from there: it reports the scan, swaps the library on offer,
    // connects again without a 410 in between, and reads a label through 413.
    AddScanPage(1,
                {{kCheckCode, u"bbappapi only"}, {409, u"0"}, {411, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, u"scan"}},
                {
                    {kReportCode, Fields(u"LVAR(1)¤LVAR(2)")},
                    {kCheckCode, u"pm only"},
                    {409, u""},
                    {kCheckCode, u"label"},
                    {413, Fields(u"LVAR(3)¤LVAR(4)¤2000¤0")},
                    {kReportCode, Fields(u"ERRORCODE¤LVAR(3)¤LVAR(4)")},
                    {410, u""},
                    {kCloseFormCode, u""},
                });
    // These functions run when the page reaches the row of that name, not here. That places each
    // library swap directly before the 409 that has to find the new library.
    CheckFunctions()[u"bbappapi only"] = [&](CMyFormDlg&) { OfferLibraries({"bbappapi.so"}); };
    CheckFunctions()[u"scan"] = [&](CMyFormDlg&) { bb.Get<void (*)(int32_t, const char*)>("Sim_Scan")(21, "GENERIC"); };
    CheckFunctions()[u"pm only"] = [&](CMyFormDlg&) { OfferLibraries({"PM_DecodeApi.so"}); };
    CheckFunctions()[u"label"] = [&](CMyFormDlg&) {
        pm.Get<void (*)(int32_t, const char*, int32_t, int64_t)>("Sim_Label")(26, "LABEL", 1, 0);
    };
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    // The type is not the raw number given to the simulation: 21 arrives as 1 here, and the PM
    // label's 26 arrives as 2 below.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"GENERIC", u"1"})) << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"LABEL", u"2"})) << Describe(reports[1]);
    EXPECT_EQ(Drivers().kind, 0);
    bb.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
    pm.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
}

// Message 1041 (a Psion scan the driver has already stored) raises OnScanned on the
// page the redirector hands it to; the references keep what the driver stored.
TEST_F(LaterKindsDispatchTest, APsionScanMessageRaisesOnScannedOnThePage)
{
    AddScanPage(1,
                {{kCheckCode, u"stored"}},
                {{kReportCode, Fields(u"LVAR(1)")}, {kCloseFormCode, u""}});
    // This row plays the driver's part: it stores the text first and posts the message second,
    // because the message carries no data (both parameters are 0) and OnScanned reads the
    // variable.
    CheckFunctions()[u"stored"] = [&](CMyFormDlg& page) {
        page.localVariables.Set(1, u"PSION-1", true, kVariableText);
        ui::PostMessage(state.redirector->GetSafeHwnd(), 1041, 0, 0);
    };
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    EXPECT_EQ(reports, (Reports{{u"PSION-1"}}));
}

}  // namespace
}  // namespace scanner_test
