// The Unitech scanner (kind 5) against its simulated libraries, as a project runs it:
// commands 417 to 421 as MFACT rows on fixture pages. The scanner-specific library is
// found through the registry; scans arrive from the library's own thread as message 1037
// to the redirector, which completes a waiting read or hands the scan to the page for
// OnScanned. The read's event is named: another program of the device (a real child
// process) completes a read through it, and a name it holds otherwise refuses the connect.
#include "ScannerSims.h"

#include "devices/scanners/UnitechScanner.h"
#include "platform/DevicePath.h"
#include "platform/Registry.h"
#include "sim/SimHost.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"

namespace scanner_test {
namespace {

// SetLibraryName and the wrong-type case in the failures test both write under this key, and the
// connect takes the name of the scanner-specific library from it.
constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Unitech America Inc.\\Scanner\\Settings";

// Writes the name of the scanner-specific library with the given registry type, or removes the
// value when name is null. The key is created if needed and stays in place after a removal. A
// failed ASSERT leaves only this helper, not the test that called it.
void SetLibraryName(const CString* name, uint32_t type = platform::REG_SZ)
{
    platform::HKEY key{};
    uint32_t disposition = 0;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, platform::KEY_WRITE, &key,
                                       &disposition),
              0);
    if (name != nullptr)
        EXPECT_EQ(platform::RegSetString(key, u"DLLSCANNERCONTROL", *name, type), 0);
    else
        platform::RegDeleteValue(key, u"DLLSCANNERCONTROL");
    platform::RegCloseKey(key);
}

// Runs the driver against both simulated libraries. Each test starts with both reset, the posting
// host installed and a valid library name in the registry, so a test may break any of these
// without restoring it.
class UnitechScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        usi.Reset();
        control.Reset();
        usi.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostHost);
        const CString name = u"UScanCtl.dll";
        SetLibraryName(&name);
    }
    void TearDown() override
    {
        // The host goes before the base class takes the page environment down, so that a late scan
        // is not posted into it. The simulation itself is reset last.
        usi.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        ScannerPageTest::TearDown();
        usi.Get<void (*)()>("Sim_Reset")();
    }

    // Data is a zero-terminated byte string. Code is the library's own number for the symbology,
    // which the driver translates: 11 is reported as 1, 3 as 23 and 1 as 13.
    void Scan(const char* data, int32_t code) { usi.Get<void (*)(const char*, int32_t)>("Sim_Scan")(data, code); }
    // The enable and trigger calls of both libraries, in the order of each library.
    std::vector<std::string> Calls(const SimLibrary& library, const char* prefix)
    {
        return library.CallsStartingWith(prefix);
    }

public:
    SimLibrary usi{u"USI.DLL"};
    SimLibrary control{u"UScanCtl.dll"};
};

// Each page connects, enables and scans. Its OnScanned rows then report the two references,
// disconnect and close the form, which ends RunCase. A scan that never raised OnScanned would
// leave no report.
TEST_F(UnitechScannerTest, ScansWhileEnabledFillTheReferencesAndRaiseOnScanned)
{
    struct Case {
        const char* name;
        const char* data;
        int32_t code;
        std::vector<CString> report;
    };
    // The report holds the data, the translated code and ERRORCODE. The unknown code 5 becomes -5,
    // which printed as unsigned 32-bit text is 4294967296 - 5 = 4294967291.
    const std::vector<Case> cases = {
        {"Code 128", "ABC-123", 3, {u"ABC-123", u"23", u"0"}},
        {"EAN-13", "4006381333931", 11, {u"4006381333931", u"1", u"0"}},
        {"an unknown code gives its negative as unsigned text", "x", 5, {u"x", u"4294967291", u"0"}},
        {"bytes above 127 are widened one to one", "caf\xe9", 0, {u"caf\u00e9", u"0", u"0"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId) {
        AddScanPage(pageId,
                    {{417, u""}, {419, Fields(u"CTRL(10)¤LVAR(2)")}, {kCheckCode, u"scan"}},
                    {{kReportCode, Fields(u"CTRL(10)¤LVAR(2)¤ERRORCODE")}, {418, u""}, {kCloseFormCode, u""}}, true);
    }
    OpenProjectAndData();
    // One check function serves all the pages, so it reads the running case through this pointer,
    // which must be set before each RunCase.
    const Case* current = nullptr;
    CheckFunctions()[u"scan"] = [&](CMyFormDlg&) {
        // 1037 with any first parameter but 5 is none of the scanner's: nothing stored, no OnScanned.
        ui::PostMessage(state.redirector->GetSafeHwnd(), scanners::kUnitechScanMessage, 4, 0);
        Scan(current->data, current->code);
    };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_FALSE(Drivers().unitech.IsLoaded());
    }
    // The log outlives the driver's unloading and adds up over the pages: four cases give four
    // registrations, one for each connect.
    EXPECT_EQ(Calls(usi, "USI_Register"), (std::vector<std::string>(cases.size(), "USI_Register(1037)")));
}

// A read (421) names the references for data and type, the time-out in milliseconds and whether to
// press the soft trigger. Each page also has an OnScanned action that reports "raised", so a scan
// that reached the page as well as the read would show up as a second report.
TEST_F(UnitechScannerTest, ReadsTakeTheScanThemselvesAndRestoreTheScanner)
{
    struct Case {
        const char* name;
        // These rows run between the connect and the clearing of the logs, so an enable made here
        // is not counted in enableCalls.
        std::vector<Row> before;
        const char16_t* readFields;
        bool scan;
        std::vector<CString> report;
        std::vector<std::string> enableCalls;
        std::vector<std::string> triggerCalls;
    };
    // The calls come in pairs even when the read fails: with a time-out of 50 the scanner is still
    // enabled and disabled and the trigger pressed and released. Only the scanner that was enabled
    // beforehand sees no enable calls, as the read leaves it as it found it.
    const std::vector<Case> cases = {
        {"a disabled scanner is enabled for the read and disabled again", {}, u"LVAR(1)¤LVAR(2)¤3000¤0", true,
         {u"4006381333931", u"1", u"0", u""},
         {"USI_EnableScan(1)", "USI_EnableScan(0)"},
         {}},
        {"an enabled scanner stays enabled; the soft trigger is pressed and released",
         {{419, Fields(u"LVAR(5)¤LVAR(6)")}}, u"LVAR(1)¤LVAR(2)¤3000¤1", true,
         {u"4006381333931", u"1", u"0", u""},
         {},
         {"SetScannerOn(1)", "SetScannerOn(0)"}},
        {"a time-out below 100 ms fails at once", {}, u"LVAR(1)¤LVAR(2)¤50¤1", false,
         {u"", u"", u"-903", u"1.1474"},
         {"USI_EnableScan(1)", "USI_EnableScan(0)"},
         {"SetScannerOn(1)", "SetScannerOn(0)"}},
        {"no scan within the time-out", {}, u"LVAR(1)¤LVAR(2)¤300¤0", false,
         {u"", u"", u"-903", u"1.1474"},
         {"USI_EnableScan(1)", "USI_EnableScan(0)"},
         {}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        std::vector<Row> rows{{417, u""}};
        rows.insert(rows.end(), c.before.begin(), c.before.end());
        // The logs are cleared here because the connect itself calls USI_EnableScan(0). The check
        // names carry the page number, pageId + 1 as the counter moves only in AddCasePage, so
        // that each page keeps its own function.
        rows.push_back(Check(u"arm " + IntToString(pageId + 1), [this, scan = c.scan](CMyFormDlg&) {
            usi.ClearLog();
            control.ClearLog();
            if (scan)
                Scan("4006381333931", 11);
        }));
        rows.push_back({421, Fields(c.readFields)});
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"IERRORCODE"}));
        // Runs before the disconnect, so the logs hold the calls of the read alone. The reference
        // to c stays valid because cases outlives the second loop, where the pages actually run.
        rows.push_back(Check(u"calls " + IntToString(pageId + 1), [this, &c](CMyFormDlg&) {
            EXPECT_EQ(Calls(usi, "USI_EnableScan"), c.enableCalls);
            EXPECT_EQ(Calls(control, "SetScannerOn"), c.triggerCalls);
            EXPECT_EQ(state.redirector->awaitedMessage, 0u) << "no request is left pending";
        }));
        rows.push_back({418, u""});
        AddCasePage(++pageId, rows, u"X13", {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        project.AddAction(pageId, -2, u"S_(6)", 1, kReportCode, Fields(u"\"raised\""));
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "a scan taken by a read raises no OnScanned";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
    }
}

// Of the two disables the first succeeds and the second is made to fail once. The refused call is
// logged too, which is why five calls are expected: off at the connect, then on, off, on and the
// refused off.
TEST_F(UnitechScannerTest, DisableSwitchesTheScannerOffOrReportsItsRefusal)
{
    const Reports reports = RunRows({
        {417, u""},
        {419, Fields(u"LVAR(1)¤LVAR(2)")},
        {420, u""},
        Report({u"ERRORCODE"}),
        {419, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"refuse", [&](CMyFormDlg&) { usi.FailNext("USI_EnableScan", 1); }),
        {420, u""},
        ErrorReport(),
        {418, u""},
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-915", u"Error connecting to scanner device!", u"1.1473"}));
    // The connect switches the scanner off first.
    EXPECT_EQ(Calls(usi, "USI_EnableScan"),
              (std::vector<std::string>{"USI_EnableScan(0)", "USI_EnableScan(1)", "USI_EnableScan(0)",
                                        "USI_EnableScan(1)", "USI_EnableScan(0)"}));
}

// Every failure has a page of its own, since the pages must exist before the project is opened.
// The second half walks through them in the same order, so a case added to one half needs its
// counterpart at the same place in the other.
TEST_F(UnitechScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    const char* exports[] = {"USI_Register", "USI_Unregister", "USI_EnableScan",
                             "USI_GetData",  "USI_GetDataLength", "USI_ReadOK"};
    const std::vector<Row> connect{{417, u""}, ErrorReport()};
    int pageId = 0;
    // The bound is inclusive on purpose: six pages for the exports above and a seventh for
    // SetScannerOn, which belongs to the other library and has its own error text.
    for (size_t i = 0; i <= std::size(exports); ++i)
        AddCasePage(++pageId, connect);
    AddCasePage(++pageId, connect);  // registry value missing
    AddCasePage(++pageId, connect);  // registry value of another type
    AddCasePage(++pageId, connect);  // registration refused
    // The first 418 succeeds and the second finds nothing connected. The enable after it fails
    // with the same code and text, so only the location tells the two reports apart.
    AddCasePage(++pageId, {{417, u""}, {418, u""}, {418, u""}, ErrorReport(),
                           {419, Fields(u"LVAR(1)¤LVAR(2)")}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i) {
        SCOPED_TRACE(exports[i]);
        // One export is hidden at a time, so the error text has to name exactly that function.
        platform::SetHiddenExports({exports[i]});
        EXPECT_EQ(LastReport(RunCase(++pageId)),
                  (std::vector<CString>{u"-804",
                                        CString(u"Error loading USI.dll function ") + CString::FromUtf8(exports[i]) +
                                            u"!",
                                        u"1.1468"}));
        EXPECT_FALSE(Drivers().unitech.IsLoaded());
    }
    platform::SetHiddenExports({"SetScannerOn"});
    EXPECT_EQ(LastReport(RunCase(++pageId)),
              (std::vector<CString>{u"-804", u"Error loading UScanCtl.dll function SetScannerOn!", u"1.1468"}));
    // Exports must be visible again from here on. With SetScannerOn still hidden, the later pages
    // would fail while loading and never reach the refused registration.
    platform::SetHiddenExports({});

    SetLibraryName(nullptr);
    EXPECT_EQ(LastReport(RunCase(++pageId)),
              (std::vector<CString>{u"-801", u"Error retrieving scanner specific DLL name from registry!", u"1.1468"}));
    EXPECT_FALSE(Drivers().unitech.IsLoaded());
    {
        // Opening is enough here, as the call before removed only the value and not the key. A
        // number in place of a string gives the same error as a missing value.
        platform::HKEY key{};
        ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, platform::KEY_WRITE, &key), 0);
        EXPECT_EQ(platform::RegSetDword(key, u"DLLSCANNERCONTROL", 7), 0);
        platform::RegCloseKey(key);
    }
    EXPECT_EQ(LastReport(RunCase(++pageId)),
              (std::vector<CString>{u"-801", u"Error retrieving scanner specific DLL name from registry!", u"1.1468"}));
    // An expandable string is accepted like a plain one: the next page gets past the registry
    // lookup and fails only at the registration, with -910 instead of -801.
    const CString expandable = u"UScanCtl.dll";
    SetLibraryName(&expandable, platform::REG_EXPAND_SZ);

    // Only the next registration is refused, so the last page connects normally.
    usi.FailNext("USI_Register", 1);
    EXPECT_EQ(LastReport(RunCase(++pageId)),
              (std::vector<CString>{u"-910", u"Error connecting to scanner device!", u"1.1469"}));
    EXPECT_FALSE(Drivers().unitech.IsLoaded()) << "a refused connect unloads";

    const Reports reports = RunCase(++pageId);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1470"})) << "closed twice";
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1472"}));
}

// The program that stands for another user of the scan event; the library's scan
// announcement (a post) is handed to it instead of the redirector.
testing_support::ChildProcess* g_announcedTo = nullptr;
// Returns 1 if the peer was given the line and 0 if there is no peer or the write failed. The
// message's own arguments are dropped, so the redirector never hears of the scan.
int32_t AnnounceToPeer(uint64_t, uint32_t, uint64_t, int64_t)
{
    return g_announcedTo != nullptr && g_announcedTo->WriteLine("scanned") ? 1 : 0;
}
constexpr SimHostCalls kPeerHost{AnnounceToPeer, nullptr, nullptr, nullptr};

// The read enables the scanner, which sets off the prepared scan. Its announcement goes to the
// peer as the line "scanned", the peer sets the named event, and the waiting read wakes and
// fetches the data from the library itself.
TEST_F(UnitechScannerTest, AnotherProgramCompletesAReadThroughTheNamedEvent)
{
    const std::string name = "Quorvel_Unitech_BlockingScanRequest";
    // The peer gets this process's device root and works through its words in order: it says
    // "ready", waits for a line, sets the event, says "signalled" and then waits for another line.
    testing_support::ChildProcess peer({QCLIENT_DEVICE_PEER_PATH, "--root", platform::GetDeviceRoot().string(), "event",
                                        name, "say", "ready", "read", "set", name, "say", "signalled", "read"});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.ReadLine(), "ready");
    AddCasePage(1, {{417, u""},
                    Check(u"arm", [this, &peer](CMyFormDlg&) {
                        // The page has no 419 row, so the scanner is still off here and the scan
                        // is released only when the read switches it on.
                        g_announcedTo = &peer;
                        usi.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPeerHost);
                        usi.Get<void (*)(const char*, int32_t)>("Sim_ScanOnEnable")("PEER-0042", 11);
                    }),
                    // Without limit in effect: only the other program can end this read.
                    {421, Fields(u"LVAR(1)¤LVAR(2)¤600000¤0")},
                    Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"}),
                    {418, u""}},
                u"X13", {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
    project.AddAction(1, -2, u"S_(6)", 1, kReportCode, Fields(u"\"raised\""));
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // The peer is a local and is destroyed before TearDown removes the host, so the global pointer
    // must not outlast the test body.
    g_announcedTo = nullptr;
    EXPECT_EQ(peer.ReadLine(), "signalled");
    ASSERT_EQ(reports.size(), 1u) << "the read took the scan; OnScanned is not raised";
    EXPECT_EQ(reports[0], (std::vector<CString>{u"PEER-0042", u"1", u"0"})) << Describe(reports[0]);
    EXPECT_EQ(state.redirector->awaitedMessage, 0u);
}

TEST_F(UnitechScannerTest, AMutexOfTheEventsNameRefusesTheConnect)
{
    // Another program holds the name as a mutex: the event cannot be made.
    testing_support::ChildProcess peer({QCLIENT_DEVICE_PEER_PATH, "--root", platform::GetDeviceRoot().string(),
                                        "mutex", "Quorvel_Unitech_BlockingScanRequest", "0", "read"});
    // The page may run only after this answer; otherwise the connect could take the name before
    // the peer does.
    ASSERT_EQ(peer.ReadLine(), "took Quorvel_Unitech_BlockingScanRequest");
    AddCasePage(1, {{417, u""}, ErrorReport(), {421, Fields(u"LVAR(1)¤LVAR(2)¤200¤0")}, ErrorReport()});
    OpenProjectAndData();
    usi.ClearLog();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-910", u"Error creating event for scan signalling!", u"1.1469"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-912", u"API not initialized!", u"1.1474"}));
    // The prefix matches every call of the library, so the comparison also shows that the scanner
    // was never switched on or off before the connect was given up.
    EXPECT_EQ(Calls(usi, "USI_"), (std::vector<std::string>{"USI_Register(1037)", "USI_Unregister()"}))
        << "the registration is undone";
    EXPECT_FALSE(Drivers().unitech.IsLoaded()) << "a refused connect unloads";
}

// Uses the driver directly, without a page. The scan has five characters, and the library adds the
// overstated amount to the length it gives: 5 + 3 asks for 8, while 5 + 0x7FFFFFF0 still fits a
// signed 32-bit number and is cut to 65535.
TEST_F(UnitechScannerTest, AScanIsTakenOnlyWithinTheLengthTheLibraryGives)
{
    struct Case {
        const char* name;
        int32_t overstated;
        std::string lengthCall;
        size_t units;
    } cases[] = {
        {"the length as given", 0, "USI_GetData(5)", 5},
        {"a longer length is read as far as the library fills it", 3, "USI_GetData(8)", 8},
        {"an absurd length is bounded", 0x7FFFFFF0, "USI_GetData(65535)", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usi.Reset();
        usi.Get<void (*)(int32_t)>("Sim_OverstateLength")(c.overstated);
        scanners::UnitechScanner driver;
        ASSERT_EQ(driver.LoadLibrary(), 0);
        Scan("12345", 1);
        // The library handles a scan on its own thread, so the read has to wait until that is
        // done.
        ASSERT_TRUE(usi.WaitIdle());
        EXPECT_EQ(driver.ReadScanData(), 0);
        // The bracket in the prefix keeps calls of USI_GetDataLength out of the list.
        EXPECT_EQ(Calls(usi, "USI_GetData("), std::vector<std::string>{c.lengthCall});
        EXPECT_EQ(static_cast<size_t>(driver.ScanData().GetLength()), c.units);
        EXPECT_EQ(driver.ScanType(), 13);
        // Without this the library would go on giving a length above zero although the scan has
        // been taken. With a length of zero the second read succeeds and keeps the earlier data.
        usi.Get<void (*)(int32_t)>("Sim_OverstateLength")(0);
        EXPECT_EQ(driver.ReadScanData(), 0) << "no scan pending: nothing changes";
        EXPECT_EQ(static_cast<size_t>(driver.ScanData().GetLength()), c.units);
    }
}

}  // namespace
}  // namespace scanner_test
