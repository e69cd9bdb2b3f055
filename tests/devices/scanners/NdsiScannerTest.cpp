// The NDSI scanner (kind 16) against its simulated library: connect, enable, disable and
// close as MFACT rows on fixture pages read back from the library's call log; reads that
// the soft trigger completes or that time out; scans from the library's own thread sent
// as message 1048 and stored by the page before OnScanned; the failures with their
// codes, texts and locations.
#include "ScannerSims.h"

#include "devices/scanners/NdsiScanner.h"

namespace scanner_test {
namespace {

using Lines = std::vector<std::string>;

// The members are public because the failure cases are given a NdsiScannerTest& and use its sim.
// Each test is a class derived from this one, and protected members could not be reached through
// such a reference.
class NdsiScannerTest : public ScannerPageTest {
public:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
    }
    // The size travels with the data, so a zero byte inside a barcode does not end it.
    void Scan(int32_t code, const std::string& data)
    {
        sim.Get<void (*)(int32_t, const char*, int32_t)>("Sim_Scan")(code, data.data(),
                                                                     static_cast<int32_t>(data.size()));
    }

    SimLibrary sim{u"ndsice.dll"};
};

TEST_F(NdsiScannerTest, ScansOutsideAReadAreSentToThePageAndRaiseOnScanned)
{
    AddScanPage(1,
                {{588, u""}, {590, Fields(u"LVAR(1)¤LVAR(2)")}, {kCheckCode, u"scan"}},
                {{kReportCode, Fields(u"LVAR(1)¤LVAR(2)¤ERRORCODE")}, {589, u""}, {kCloseFormCode, u""}});
    // The explicit 4 keeps the zero byte and the 0xE9 after it; built from the literal alone, the
    // string would stop at "ND".
    CheckFunctions()[u"scan"] = [&](CMyFormDlg&) { Scan(-42, std::string("ND\0\xE9", 4)); };
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    // Each byte one character; the library's own code, signed, as the type.
    EXPECT_EQ(reports[0], (std::vector<CString>{CString(std::u16string(u"ND\0\u00E9", 4)), u"-42", u"0"}))
        << Describe(reports[0]);
    EXPECT_TRUE(sim.WaitIdle());
    // The log is complete only once the library is idle. It shows that connecting switches reading
    // off until 590 enables it, and that 589 closes the client without a disable before it.
    EXPECT_EQ(sim.CallLines(), (Lines{"NDSI_InitClient(0)", "NDSI_DisableRead(90)", "NDSI_EnableRead(90)",
                                      "NDSI_EnableRead(90)", "NDSI_CloseClient(90)"}));
    EXPECT_FALSE(Drivers().ndsi.IsLoaded());
}

TEST_F(NdsiScannerTest, ReadsWaitForTheCallbackOrTimeOutAfterStoppingTheRead)
{
    const Reports reports = RunRows({
        {588, u""},
        Check(u"armed", [&](CMyFormDlg&) {
            // Armed before the read, so that the NDSI_StartRead sent by 592 itself brings the
            // scan. Clearing the log drops the calls made by the connect.
            sim.Get<void (*)(int32_t, const char*)>("Sim_ScanOnTrigger")(17, "READ-1");
            sim.ClearLog();
        }),
        {592, Fields(u"LVAR(1)¤LVAR(2)¤3000¤1")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        Check(u"first", [&](CMyFormDlg&) {
            EXPECT_EQ(sim.CallLines(), (Lines{"NDSI_EnableRead(90)", "NDSI_StartRead(90)", "NDSI_DisableRead(90)"}))
                << "a disabled scanner is enabled for the read only";
            sim.ClearLog();
        }),
        {592, Fields(u"LVAR(3)¤LVAR(4)¤250¤0")},
        ErrorReport(),
        Check(u"timeout", [&](CMyFormDlg&) {
            // The last field was 0, so no NDSI_StartRead appears, but the timeout still stops the
            // read. The scanner had been disabled before, so it is disabled again first.
            EXPECT_EQ(sim.CallLines(), (Lines{"NDSI_EnableRead(90)", "NDSI_DisableRead(90)", "NDSI_StopRead(90)"}));
            sim.ClearLog();
        }),
        {590, Fields(u"LVAR(5)¤LVAR(6)")},
        {592, Fields(u"LVAR(3)¤LVAR(4)¤50¤0")},
        Check(u"enabled", [&](CMyFormDlg&) {
            // The one NDSI_EnableRead belongs to 590, as the log was cleared before it. The 592
            // that follows adds only the stop.
            EXPECT_EQ(sim.CallLines(), (Lines{"NDSI_EnableRead(90)", "NDSI_StopRead(90)"}))
                << "an enabled scanner stays enabled";
        }),
        {589, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"READ-1", u"17"})) << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-903", u"Timeout waiting for scan!", u"1.2229"}));
}

TEST_F(NdsiScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    using Case = FailureCase<NdsiScannerTest>;
    // Each case gives a preparation, the rows to run, the expected code, text and location, and
    // whether the library is still loaded afterwards. The cases for 593 show the order of its
    // checks: without a client it reports -912, with one -917, both at 1.2230.
    const std::vector<Case> cases = {
        {"an export missing", [](NdsiScannerTest&) { platform::SetHiddenExports({"NDSI_StartRead"}); },
         {{588, u""}}, {u"-804", u"Error loading ndsice.dll function NDSI_StartRead!", u"1.2223"}, false},
        {"the client refused: the library goes again",
         [](NdsiScannerTest& t) { t.sim.Get<void (*)(int32_t)>("Sim_RefuseClient")(1); }, {{588, u""}},
         {u"-910", u"Error initializing NDSI API!", u"1.2224"}, false},
        {"symbologies before the connect", nullptr, {{593, Fields(u"¤1")}},
         {u"-912", u"API not initialized!", u"1.2230"}, false},
        {"symbologies with a client", nullptr, {{588, u""}, {594, Fields(u"LVAR(1)¤LVAR(2)¤")}},
         {u"-917", u"Function not supported by this API!", u"1.2231"}, true},
        {"set symbologies with a client", nullptr, {{588, u""}, {593, Fields(u"¤1")}},
         {u"-917", u"Function not supported by this API!", u"1.2230"}, true},
        {"a second close", nullptr, {{588, u""}, {589, u""}, {589, u""}},
         {u"-912", u"API not initialized!", u"1.2225"}, false},
        {"enabling refused", [](NdsiScannerTest& t) { t.sim.FailNext("NDSI_EnableRead", 3); },
         {{588, u""}, {590, Fields(u"LVAR(7)¤LVAR(8)")}}, {u"-905", u"Error enabling scanner!", u"1.2227"}, true},
        {"disabling refused", nullptr,
         {{588, u""}, Row{kCheckCode, u"fail disable"}, {591, u""}},
         {u"-905", u"Error disabling scanner!", u"1.2228"}, true},
        {"a read before the connect", nullptr, {{592, Fields(u"LVAR(1)¤LVAR(2)¤100¤0")}},
         {u"-912", u"API not initialized!", u"1.2229"}, false},
    };
    // Set from a row after 588 and not in the preparation, because connecting calls
    // NDSI_DisableRead itself and would use up the failure meant for 591.
    CheckFunctions()[u"fail disable"] = [&](CMyFormDlg&) { sim.FailNext("NDSI_DisableRead", 1); };
    RunFailureCases<NdsiScannerTest>(sim, cases, [&] { return Drivers().ndsi.IsLoaded(); });
    EXPECT_EQ(Drivers().ndsi.DataReference(), CString()) << "each case starts with new drivers";
}

TEST_F(NdsiScannerTest, TheEnableKeepsItsReferencesEvenWhenEnablingFails)
{
    // The reports are not needed here: the expectations are checked in the row between the failed
    // 590 and the close, while the driver still holds its state.
    RunRows({{588, u""},
             Check(u"fail", [&](CMyFormDlg&) { sim.FailNext("NDSI_EnableRead", 1); }),
             {590, Fields(u"LVAR(7)¤LVAR(8)")},
             Check(u"kept", [&](CMyFormDlg&) {
                 EXPECT_EQ(Drivers().ndsi.DataReference(), CString(u"LVAR(7)"));
                 EXPECT_EQ(Drivers().ndsi.TypeReference(), CString(u"LVAR(8)"));
                 EXPECT_FALSE(Drivers().ndsi.IsEnabled());
             }),
             {589, u""}});
}

// A driver that goes with its client open (the application state ends without 589)
// closes the client first, so the library's thread calls back into no freed driver.
TEST_F(NdsiScannerTest, ADriverThatGoesClosesItsOpenClient)
{
    // No 589 follows, so the client is still open when the rows end. The log is then cleared,
    // which leaves the close made by the departing driver as the only call to be seen.
    RunRows({{588, u""}, {590, Fields(u"LVAR(1)¤LVAR(2)")}});
    sim.ClearLog();
    state.scannerDevices.reset();
    EXPECT_EQ(sim.CallLines(), (Lines{"NDSI_CloseClient(90)"}));
    Scan(1, "late");
    EXPECT_TRUE(sim.WaitIdle()) << "a scan after the close reaches no one";
}

TEST_F(NdsiScannerTest, WithoutTheLibraryTheConnectReportsTheSystemText)
{
    platform::SetLibraryPath({std::filesystem::temp_directory_path() / "no-ndsi-here"});
    const Reports reports = RunRows({{588, u""}, ErrorReport()});
    // Stops the test before the report is indexed, since without a report the lines below would
    // read past the end.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"-801");
    // Only the first 27 characters are compared, the fixed sentence of 25 and its line break. What
    // follows is the system's own wording, which can differ between machines.
    EXPECT_EQ(reports[0][1].Left(27), CString(u"Error Loading ndsice.dll!\r\n"));
    EXPECT_EQ(reports[0][2], u"1.2223");
}

}  // namespace
}  // namespace scanner_test
