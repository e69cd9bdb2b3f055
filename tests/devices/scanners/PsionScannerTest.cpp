// The Psion scanner (kind 3) against its simulated libraries, as a project runs it:
// commands 382 to 388 and the symbology commands as MFACT rows on fixture pages. The
// device offers the imager library, the SDK under either name, or both; scans come from
// the libraries' own threads and reach the page with message 1041 carrying them.
#include "ScannerSims.h"

#include "devices/scanners/PsionScanner.h"
#include "support/TempDir.h"

namespace scanner_test {
namespace {

// Fixture with the three simulated libraries the driver can choose from. A test offers some of
// them with Offer, which builds a folder of links and makes it the library path, and the driver's
// connect then picks its interface from what it finds there. The scan helpers are public because
// the case tables call them through a PsionScannerTest reference from classes derived from this
// one.
class PsionScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        imager.Reset();
        mdsdk.Reset();
        ptxsdk.Reset();
    }
    void TearDown() override
    {
        // Scans come from the libraries' own threads. They have to be finished before the base
        // fixture takes down the page they are delivered to, and the libraries are reset only
        // after that.
        imager.WaitIdle();
        mdsdk.WaitIdle();
        ptxsdk.WaitIdle();
        ScannerPageTest::TearDown();
        imager.Reset();
        mdsdk.Reset();
        ptxsdk.Reset();
    }
    // Only these simulated libraries are on the library path.
    void Offer(const std::vector<std::string>& files)
    {
        // The folder is a member because the links must exist for as long as the driver may load
        // from them. A second Offer in the same test replaces the folder, so nothing offered
        // earlier stays on the path.
        m_folder = std::make_unique<testing_support::TempDir>();
        const std::filesystem::path sims(testing_support::build_paths::qclient_scanner_sim_dir);
        for (const std::string& file : files)
            std::filesystem::create_symlink(sims / file, m_folder->Path() / file);
        // The path holds this one folder. With an empty list it is an empty folder, which is how
        // the case without a library is made.
        platform::SetLibraryPath({m_folder->Path()});
    }
    static std::vector<std::string> Lines(const SimLibrary& library, const char* prefix)
    {
        std::vector<std::string> lines;
        // rfind with position 0 can match at the start of the line only, so this is a test for the
        // prefix. The lines keep the order of the log.
        for (const std::string& line : library.CallLines())
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
public:
    // The page sees a scan only when result is 0. The symbology is the SDK's own number, which the
    // driver maps: 11 becomes 1 and 3 becomes 23.
    void SdkScan(int32_t result, const char16_t* text, int32_t symbology)
    {
        mdsdk.Get<void (*)(int32_t, const char16_t*, int32_t)>("Sim_Scan")(result, text, symbology);
    }
    // Prepares the outcome of the next soft scan: a text with its symbology, or a null text with
    // the failure number the library gives instead. Null and 0 together stand for no outcome at
    // all.
    void ArmSoftScan(const SimLibrary& sdk, const char16_t* text, int32_t symbology, int32_t failure)
    {
        sdk.Get<void (*)(const char16_t*, int32_t, int32_t)>("Sim_ArmSoftScan")(text, symbology, failure);
    }

    SimLibrary imager{u"PsionDLL.dll"};
    SimLibrary mdsdk{u"MdsdkCpp2005.dll"};
    SimLibrary ptxsdk{u"PtxSdkCpp.dll"};
    std::unique_ptr<testing_support::TempDir> m_folder;
};

TEST_F(PsionScannerTest, ScansFromTheLibrarysThreadAreStoredByThePageBeforeOnScanned)
{
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        std::function<void(PsionScannerTest&)> scan;
        std::vector<CString> report;
    };
    // The imager's code 7 is stored as it is, while the SDK's numbers are translated and an
    // unmapped 4 turns into -4. In the last case two scans are sent and the first has result 3, so
    // the one expected report carries the text of the second.
    const std::vector<Case> cases = {
        {"the imager's callback: the code unchanged", {"PsionDLL.so", "MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.imager.Get<void (*)(const char16_t*, int32_t)>("Sim_Scan")(u"IMG-1", 7); },
         {u"IMG-1", u"7", u"0"}},
        {"the SDK's receiver: the symbology mapped", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.SdkScan(0, u"4006381333931", 11); }, {u"4006381333931", u"1", u"0"}},
        {"an unknown SDK symbology becomes its negative", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.SdkScan(0, u"x", 4); }, {u"x", u"-4", u"0"}},
        {"a result other than 0 changes nothing", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) {
             t.SdkScan(3, u"not read", 11);
             t.SdkScan(0, u"read", 3);
         },
         {u"read", u"23", u"0"}},
    };
    // The check rows are built before the project opens and capture this pointer by reference. It
    // has to be set before each run, or the row would send the scan of another case.
    const Case* current = nullptr;
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddScanPage(pageId,
                    {{382, u""}, {384, Fields(u"LVAR(1)¤LVAR(2)")},
                     Check(u"scan " + IntToString(pageId), [&](CMyFormDlg&) { current->scan(*this); })},
                    {Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"}), {385, u""}, {383, u""}, {kCloseFormCode, u""}});
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver searches the library path during the connect, so the libraries are offered
        // before the page runs. The resets leave a log that belongs to this case alone.
        Offer(c.libraries);
        mdsdk.Reset();
        imager.Reset();
        current = &c;
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        // Only the first case offers both libraries, and there the imager has to win.
        if (c.libraries.size() == 2) {
            EXPECT_EQ(mdsdk.CallLog(), "") << "the imager is used; the SDK is never loaded";
        }
    }
}

TEST_F(PsionScannerTest, ASoftScanWritesItsTimeOutInWholeSecondsOnlyWhenItChanges)
{
    // One soft scan: the time-out asked for, what the library answers, the values the page then
    // reports, and the setting calls expected in the log.
    struct Step {
        const char* name;
        int32_t timeoutMs;
        const char16_t* text;  // the soft scan's data, or none
        int32_t failure;
        std::vector<CString> report;
        std::vector<std::string> settings;
    };
    // The time-out is rounded to the nearest second, with a half going up: 1500 gives 2, 1499
    // gives 1 and 400 gives 0. The driver compares the rounded value with the one it last wrote,
    // so 300 after 400 is 0 again and writes nothing. Failure 5 is reported as a time-out with
    // -916; failure 7 and a missing outcome give -903.
    const std::vector<Step> steps = {
        {"1500 ms is 2 s", 1500, u"A-1", 0, {u"A-1", u"23", u"0", u""},
         {"SetIntegerSetting(Scs\\Soft Scan Timeout,2)", "ApplySettingChanges()"}},
        {"the same time-out writes nothing", 1500, u"A-2", 0, {u"A-2", u"23", u"0", u""}, {}},
        {"1499 ms is 1 s", 1499, nullptr, 5, {u"", u"", u"-916", u"Timeout reading barcode!"},
         {"SetIntegerSetting(Scs\\Soft Scan Timeout,1)", "ApplySettingChanges()"}},
        {"400 ms is 0 s", 400, nullptr, 7, {u"", u"", u"-903", u"Unable to read barcode!"},
         {"SetIntegerSetting(Scs\\Soft Scan Timeout,0)", "ApplySettingChanges()"}},
        {"no outcome at all", 300, nullptr, 0, {u"", u"", u"-903", u"Unable to read barcode!"}, {}},
    };
    std::vector<Row> rows{{382, u""}};
    for (size_t i = 0; i < steps.size(); ++i) {
        // The checks below keep a reference to the element of steps, which is constant and lives
        // until the page has run.
        const Step& step = steps[i];
        rows.push_back(Check(u"arm " + IntToString(static_cast<int32_t>(i)), [this, &step](CMyFormDlg&) {
            mdsdk.ClearLog();
            ArmSoftScan(mdsdk, step.text, 3, step.failure);
        }));
        // Fresh references per read: a failed read stores nothing.
        const CString data = u"LVAR(" + IntToString(static_cast<int32_t>(11 + 2 * i)) + u")";
        // Step 0 uses LVAR(11) and LVAR(12), step 4 uses LVAR(19) and LVAR(20). None of them meets
        // the numbers 1, 2, 7 and 8 used after the loop.
        const CString type = u"LVAR(" + IntToString(static_cast<int32_t>(12 + 2 * i)) + u")";
        // The unit 2 separates the parameters here, as the sign ¤ does in the texts given to
        // Fields.
        rows.push_back({386, data + u'\x02' + type + u'\x02' + IntToString(step.timeoutMs) + Fields(u"¤0")});
        rows.push_back({kReportCode, data + u'\x02' + type + Fields(u"¤ERRORCODE¤ERRORMSG")});
        rows.push_back(Check(u"settings " + IntToString(static_cast<int32_t>(i)), [this, &step](CMyFormDlg&) {
            // The two kinds of call are gathered one after the other, so the list has the setting
            // before the apply whatever their order in the log.
            std::vector<std::string> settings = Lines(mdsdk, "SetIntegerSetting");
            for (const std::string& line : Lines(mdsdk, "ApplySettingChanges"))
                settings.push_back(line);
            EXPECT_EQ(settings, step.settings) << step.name;
            // This holds for the failed reads as well: the scanner is switched off again on the
            // way out of a time-out or an error.
            EXPECT_EQ(Lines(mdsdk, "SetScannerEnabled"),
                      (std::vector<std::string>{"SetScannerEnabled(1)", "SetScannerEnabled(0)"}))
                << step.name << ": a disabled scanner is on for the read only";
        }));
    }
    // An enabled scanner stays on after the read.
    rows.push_back({384, Fields(u"LVAR(7)¤LVAR(8)")});
    // The log is cleared after the enable, so its own SetScannerEnabled call cannot be mistaken
    // for one made by the read.
    rows.push_back(Check(u"enabled", [this](CMyFormDlg&) {
        mdsdk.ClearLog();
        ArmSoftScan(mdsdk, u"B-1", 11, 0);
    }));
    rows.push_back({386, Fields(u"LVAR(1)¤LVAR(2)¤1500¤0")});
    rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"}));
    rows.push_back(Check(u"still enabled", [this](CMyFormDlg&) { EXPECT_EQ(Lines(mdsdk, "SetScannerEnabled"), std::vector<std::string>{}); }));
    rows.push_back({383, u""});
    AddCasePage(1, rows);
    Offer({"MdsdkCpp2005.so"});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // One report for each step and one for the read on the enabled scanner. The check is fatal
    // because the loop below indexes the reports.
    ASSERT_EQ(reports.size(), steps.size() + 1);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(reports[i], steps[i].report) << steps[i].name << " " << Describe(reports[i]);
    EXPECT_EQ(reports.back(), (std::vector<CString>{u"B-1", u"1", u"0"}));
}

TEST_F(PsionScannerTest, IntegerSettingsAndSymbologiesFollowTheInterfaceInUse)
{
    // The report is the flat list of the values from all report rows of the page, in the order of
    // the rows.
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        std::vector<CString> report;
    };
    // The two SDK libraries must give the same results, although their setting names differ in
    // character width. They know integer settings but refuse the symbology commands, and the
    // imager does the opposite. Its list 1, 0, empty, 300, 5 comes back as 1;300;5 with the count
    // 3: zero and the empty entry are dropped, and 300 is kept.
    const std::vector<Case> cases = {
        {"the SDK with 16-bit setting names", {"MdsdkCpp2005.so"},
         {u"0", u"7", u"0", u"-905", u"Error reading property!", u"1.1420", u"-917", u"Function not supported!",
          u"1.1924", u"", u"0", u"0"}},
        {"the SDK with wchar_t setting names", {"PtxSdkCpp.so"},
         {u"0", u"7", u"0", u"-905", u"Error reading property!", u"1.1420", u"-917", u"Function not supported!",
          u"1.1924", u"", u"0", u"0"}},
        {"the imager", {"PsionDLL.so"},
         {u"-917", u"", u"-917", u"-917", u"Function not supported!", u"1.1420", u"0", u"", u"", u"1;300;5", u"3",
          u"0"}},
    };
    // Every case runs the same rows, and a refused command does not end the page, so one run shows
    // what the interface supports and what it refuses.
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddCasePage(pageId, {{382, u""},
                             {387, Fields(u"\"Scs\\Beep\"¤7¤1")},
                             Report({u"ERRORCODE"}),
                             {388, Fields(u"\"Scs\\Beep\"¤LVAR(1)")},
                             Report({u"LVAR(1)", u"ERRORCODE"}),
                             {388, Fields(u"\"No such\"¤LVAR(2)")},
                             ErrorReport(),
                             {414, Fields(u"\"1\r0\r\r300\r5\"")},
                             ErrorReport(),
                             {415, Fields(u"LVAR(3)¤LVAR(4)¤\";\"")},
                             Report({u"LVAR(3)", u"LVAR(4)", u"ERRORCODE"}),
                             {383, u""}});
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offer(c.libraries);
        mdsdk.Reset();
        ptxsdk.Reset();
        imager.Reset();
        // The generic symbology commands reach kind 3.
        Drivers().kind = scanners::kScannerPsion;
        const Reports reports = RunCase(++pageId);
        std::vector<CString> flat;
        // Joining the reports lets one comparison cover the number of values as well as the
        // values.
        for (const auto& report : reports)
            flat.insert(flat.end(), report.begin(), report.end());
        EXPECT_EQ(flat, c.report);
    }
}

// A driver that goes while its receiver is registered (the program's end without a
// close) takes the receiver back first, so the SDK's thread never calls into it again.
TEST_F(PsionScannerTest, ADriverDestroyedWhileOpenDeregistersItsReceiverFirst)
{
    Offer({"MdsdkCpp2005.so"});
    {
        scanners::PsionScanner driver;
        // The driver is used directly here, without a page, because its destructor is what the
        // test is about. The fatal checks stop the test when there is no registration to take
        // back.
        ASSERT_EQ(driver.LoadLibrary(false), 0) << driver.LastError().ToUtf8();
        // A null window will do: no scan is sent in this test, so nothing has to be delivered.
        ASSERT_EQ(driver.Open(ui::HWND()), 0) << driver.LastError().ToUtf8();
        // This clears the calls of load and open from the log while the receiver is still
        // registered. Whatever is logged afterwards comes from the destructor at the end of the
        // block.
        mdsdk.Reset();
    }
    EXPECT_EQ(Lines(mdsdk, "DeregisterWithScanner"), std::vector<std::string>{"DeregisterWithScanner()"});
}

TEST_F(PsionScannerTest, LoadAndOpenFailuresNameTheirStep)
{
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        std::function<void(PsionScannerTest&)> arm;
        std::vector<std::string> hidden;
        std::vector<CString> report;
    };
    // Location 1.1412 marks a failure to load and 1.1413 a failure to open. Two cases are no
    // failures for the page: an imager that does not initialise gives way to the SDK, and an
    // unreadable time-out setting does not stop the open. The missing function is reported under
    // PtxSdkCpp.dll even though MdsdkCpp2005 is the library on offer.
    const std::vector<Case> cases = {
        {"no library at all", {}, nullptr, {},
         {u"-801", u"Error Loading DLL!\r\nThe specified module could not be found.\r\n(126)", u"1.1412"}},
        {"the imager without an imager falls back to the SDK", {"PsionDLL.so", "MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.imager.FailNext("ImagerInitialize", 1); }, {}, {u"0", u"", u""}},
        {"a missing SDK function names PtxSdkCpp.dll", {"MdsdkCpp2005.so"}, nullptr, {kPsionSdkScan},
         {u"-804", u"Error loading PtxSdkCpp.dll function Scan!", u"1.1412"}},
        {"no scanner present", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.mdsdk.Get<void (*)(int32_t, int32_t, int32_t, int32_t)>("Sim_SetScanner")(1, 0, 0, 0); },
         {}, {u"-910", u"No scanner present!", u"1.1413"}},
        {"scanning not supported", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.mdsdk.Get<void (*)(int32_t, int32_t, int32_t, int32_t)>("Sim_SetScanner")(0, 1, 0, 0); },
         {}, {u"-910", u"Scanning not supported or no scanner present!", u"1.1413"}},
        {"the registration throws", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.mdsdk.FailNext("RegisterWithScanner", 1); }, {},
         {u"-910", u"Error registering scanner handler!", u"1.1413"}},
        {"the time-out setting cannot be read: open goes on", {"MdsdkCpp2005.so"},
         [](PsionScannerTest& t) { t.mdsdk.FailNext("GetIntegerSetting", 1); }, {}, {u"0", u"", u""}},
    };
    // The report stands before the close, so it shows the outcome of the connect and not that of a
    // close after a failed connect.
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId)
        AddCasePage(pageId, {{382, u""}, ErrorReport(), {383, u""}});
    OpenProjectAndData();
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offer(c.libraries);
        mdsdk.Reset();
        imager.Reset();
        // Cases with nothing to arm hold an empty function, and calling an empty std::function
        // throws.
        if (c.arm)
            c.arm(*this);
        platform::SetHiddenExports(c.hidden);
        const Reports reports = RunCase(++pageId);
        // Shown again straight after the run, before the fatal check can leave the test, so the
        // hidden names do not reach the tests that follow.
        platform::SetHiddenExports({});
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
    }
}

}  // namespace
}  // namespace scanner_test
