// The BHT scanner (kind 12) against its simulated library, as a project runs it:
// commands 523 to 529 as MFACT rows on fixture pages. The driver's decoding thread
// announces each barcode with message 1044, the page takes it from the driver and raises
// OnScanned; reads take the barcode themselves; symbology lists become the reader's
// configuration string; answers of the library that do not fit the driver's buffer are
// refused.
#include "ScannerSims.h"

#include "devices/scanners/BhtScanner.h"
#include "platform/Library.h"

#include <memory>

namespace scanner_test {
namespace {

std::vector<uint16_t> Units(const char16_t* text)
{
    std::vector<uint16_t> units;
    for (const char16_t* unit = text; *unit != 0; ++unit)
        units.push_back(*unit);
    return units;
}

// A barcode as the simulated library hands it over.
struct Bar {
    char letter;
    const char16_t* identifier;
    const char16_t* data;
};

class BhtScannerTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
    }

    // Queues a barcode; `extraLength` is added to the data length the record reports.
    void Queue(const Bar& bar, bool atNextEnable = false, uint32_t extraLength = 0, bool unterminated = false)
    {
        std::vector<uint16_t> identifier = Units(bar.identifier);
        // The identifier field has a fixed size. Zeros normally fill the rest; with unterminated
        // set the filler is 'x', so a short identifier has no zero anywhere in the field and its
        // reader has to stop at the bound.
        identifier.resize(BHT_IDENTIFIER_UNITS, unterminated ? 'x' : 0);
        const std::vector<uint16_t> data = Units(bar.data);
        // The function is found by name and cast to this signature, so the compiler cannot check
        // it against the library. The data size goes in twice: once as the characters really
        // passed, once plus extraLength as the length the record claims.
        sim.Get<void (*)(uint32_t, const uint16_t*, const uint16_t*, uint32_t, uint32_t, int32_t)>("Sim_QueueBar")(
            static_cast<uint32_t>(bar.letter), identifier.data(), data.data(), static_cast<uint32_t>(data.size()),
            static_cast<uint32_t>(data.size()) + extraLength, atNextEnable ? 1 : 0);
    }
    // Keeps the enable and disable calls in log order and cuts the four characters of the prefix,
    // so BHT_EnableBar(FB,M,I) becomes EnableBar(FB,M,I). With position 0, rfind can match only at
    // the start of the line.
    std::vector<std::string> ReaderCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& line : sim.CallLines())
            if (line.rfind("BHT_EnableBar", 0) == 0 || line.rfind("BHT_DisableBar", 0) == 0)
                calls.push_back(line.substr(4));
        return calls;
    }

public:
    // Public because the case table holds callbacks that take a BhtScannerTest reference: C++ lets
    // a derived test class reach protected members only through its own type, so test.sim would
    // not compile.
    SimLibrary sim{u"BHTLib.dll"};
};

// Each case has its own page, which connects with 523, enables with 525 and then queues the
// barcode from a check. The report comes from the actions of OnScanned, which also close the
// scanner and the form.
TEST_F(BhtScannerTest, BarcodesOfTheDecodingThreadFillTheReferencesAndRaiseOnScanned)
{
    struct Case {
        const char* name;
        Bar bar;
        std::function<void(BhtScannerTest&)> arrange;
        // The data, the barcode type number and ERRORCODE, in that order. When the bar information
        // call fails, the event is still raised and ERRORCODE stays 0; the failure shows in the
        // text and the -1 stored in the references.
        std::vector<CString> report;
    };
    const std::vector<Case> cases = {
        {"EAN-13 with a 2-digit add-on", {'A', u"]E3", u"400638133393112"}, nullptr,
         {u"400638133393112", u"5", u"0"}},
        {"QR code by its identifier", {'Q', u"Q(*2)", u"https://x"}, nullptr, {u"https://x", u"107", u"0"}},
        {"QR code with a ]Q identifier", {'Q', u"]Q1", u"Q"}, nullptr, {u"Q", u"41", u"0"}},
        {"an unknown letter gives 0", {'S', u"", u"stacked"}, nullptr, {u"stacked", u"0", u"0"}},
        {"no data characters give empty data", {'M', u"]A0", u""}, nullptr, {u"", u"13", u"0"}},
        {"a failing bar information call stores the failure text",
         {'M', u"]A0", u"lost"},
         [](BhtScannerTest& test) { test.sim.FailNext("BHT_GetBarInfo", 5); },
         {u"Unable to get barcode data!", u"-1", u"0"}},
    };
    for (int pageId = 1; pageId <= static_cast<int>(cases.size()); ++pageId) {
        AddScanPage(pageId,
                    {{523, u""}, {525, Fields(u"CTRL(10)¤LVAR(2)")}, {kCheckCode, u"queue"}},
                    {
                        {kReportCode, Fields(u"CTRL(10)¤LVAR(2)¤ERRORCODE")},
                        // The scanner closes from OnScanned's own actions.
                        {524, u""},
                        {kCloseFormCode, u""},
                    }, true);
    }
    OpenProjectAndData();
    // One check named queue serves all pages, so it finds its case through this pointer, which
    // must be set before RunCase starts the page.
    const Case* current = nullptr;
    CheckFunctions()[u"queue"] = [&](CMyFormDlg&) {
        // The failure is armed before the barcode is queued, because the decoding thread may fetch
        // it at once.
        if (current->arrange)
            current->arrange(*this);
        Queue(current->bar);
    };
    int pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "OnScanned once";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_FALSE(Drivers().bht.IsDecoding()) << "the close ended the decoding thread";
        EXPECT_FALSE(Drivers().bht.IsLoaded());
    }
}

TEST_F(BhtScannerTest, AnswersThatDoNotFitTheDriversBufferAreRefused)
{
    struct Case {
        const char* name;
        uint32_t extraLength;
        uint32_t overstated;
        bool unterminated;
    } cases[] = {
        {"more characters delivered than the buffer holds", 0, 5, false},
        {"an identifier without its end", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        sim.Get<void (*)(uint32_t)>("Sim_OverstateDelivered")(c.overstated);
        scanners::BhtScanner driver;
        ASSERT_EQ(driver.LoadLibrary(), 0);
        ui::Window window;
        ASSERT_TRUE(window.Create(u"Probe", u"", ui::WS_POPUP, ui::RECT{0, 0, 10, 10}, ui::HWND(), 0));
        // No thread: the message window is only given for the reads' sake.
        Queue({'A', u"]E0", u"12345"}, false, c.extraLength, c.unterminated);
        uint32_t event = 0;
        auto wait = sim.Get<BhtWaitEventFunction>("BHT_WaitEvent");
        // Repeats until the wait returns 0, so the barcode is present before ReadScanData is
        // called; there is no decoding thread here to do this waiting.
        while (wait(1, 8, 2000, &event) != 0) {
        }
        EXPECT_EQ(driver.ReadScanData(), -903);
        EXPECT_EQ(driver.LastError(), CString(u"Unable to get barcode data!"));
        EXPECT_EQ(driver.Unload(), 0);
    }
}

// A read enables the reader in its own mode, FB for a last field of 0 and CB for 1, and puts back
// the state it found. A reader already enabled with FB therefore goes through four calls for a CB
// read: off, on with CB, off, on with FB. A disabled one needs two.
TEST_F(BhtScannerTest, ReadsTakeTheBarcodeThemselvesAndRestoreTheReader)
{
    struct Case {
        const char* name;
        std::vector<Row> before;
        const char16_t* readFields;
        bool barcode;
        std::vector<CString> report;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"a read of a disabled reader enables with FB and disables again", {}, u"LVAR(1)¤LVAR(2)¤3000¤0", true,
         {u"4006381333931", u"1", u"0", u""},
         {"EnableBar(FB,A:S,M,I,N,K,L,R)", "DisableBar()"}},
        {"a CB read of an enabled reader disables, enables with CB and returns to FB",
         {{525, Fields(u"LVAR(5)¤LVAR(6)")}}, u"LVAR(1)¤LVAR(2)¤3000¤1", true,
         {u"4006381333931", u"1", u"0", u""},
         {"DisableBar()", "EnableBar(CB,A:S,M,I,N,K,L,R)", "DisableBar()", "EnableBar(FB,A:S,M,I,N,K,L,R)"}},
        {"a CB read of a disabled reader ends with the reader disabled", {}, u"LVAR(1)¤LVAR(2)¤3000¤1", true,
         {u"4006381333931", u"1", u"0", u""},
         {"EnableBar(CB,A:S,M,I,N,K,L,R)", "DisableBar()"}},
        {"time-out 0 looks once and reports the time-out", {}, u"LVAR(1)¤LVAR(2)¤0¤0", false,
         {u"", u"", u"-916", u"1.2004"},
         {"EnableBar(FB,A:S,M,I,N,K,L,R)", "DisableBar()"}},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        std::vector<Row> rows{{523, u""}};
        rows.insert(rows.end(), c.before.begin(), c.before.end());
        // The rows run in the second loop, after this iteration has ended, so the lambda owns a
        // copy of the flag. The page number in the name keeps the checks of the pages apart.
        rows.push_back(Check(u"queue " + IntToString(pageId + 1), [this, barcode = c.barcode](CMyFormDlg&) {
            sim.ClearLog();
            // The barcode is held back until the next enable. If it came at once, the decoding
            // thread could take it from an already enabled reader before the read starts.
            if (barcode)
                Queue({'A', u"]E0", u"4006381333931"}, true);
        }));
        rows.push_back({527, Fields(c.readFields)});
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE", u"IERRORCODE"}));
        rows.push_back(Check(u"calls " + IntToString(pageId + 1), [this, calls = c.calls](CMyFormDlg&) {
            EXPECT_EQ(ReaderCalls(), calls);
        }));
        rows.push_back({524, u""});
        AddCasePage(++pageId, rows, u"X13", {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        // OnScanned would run this action and add a second report, which is how the single-report
        // assertion below shows that the event stayed away.
        project.AddAction(pageId, -2, u"S_(6)", 1, kReportCode, Fields(u"\"raised\""));
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Reset();
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u) << "a barcode taken by a read raises no OnScanned";
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
    }
}

// Calls the builder directly, without a reader. Numbers that together fill a group shrink to one
// shorter entry: 37 and 38 give R:S,R:L, and adding 39 gives just R. Likewise 1 to 8 give A:S2,
// while a 9 on top fills no group and adds A:AS5. Some numbers change nothing: 1, 2, 4 give the
// same string with or without 3.
TEST_F(BhtScannerTest, SymbologyListsBecomeConfigurationStrings)
{
    struct Case {
        std::vector<int32_t> list;
        const char16_t* configuration;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 19, 23, 25, 37, 38, 39}, u"A:S,M,I,N,K,L,R"},
        {{1, 2, 4}, u"A:A,A:B,A:C"},
        {{1, 2, 3, 4}, u"A:A,A:B,A:C"},
        {{5}, u"A:ASO2"},
        {{1, 5, 9}, u"A:AS"},
        {{9, 11, 1}, u"A:AS5"},
        {{6, 10}, u"A:BSO"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, u"A:S2"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, u"A:S2,A:AS5"},
        {{1, 2, 3, 4, 9, 10, 11, 12}, u"A:S5"},
        {{1, 2, 3, 4, 9, 10, 11, 12, 8}, u"A:S5,A:CS2"},
        {{1, 2, 3, 4, 5}, u"A:AS2,A:B,A:C"},
        {{1, 2, 3, 4, 12, 6}, u"A:BS2,A:CS5,A:A"},
        {{37, 38}, u"R:S,R:L"},
        {{39, 38, 37}, u"R"},
        {{41}, u"Q:M,Q:L,G"},
        {{107}, u"Q:S"},
        {{107, 41}, u"Q,G"},
        {{35, 104, 40, 42, 55, 0, 14, 34}, u"K,Y,Z,X,V"},
        {{}, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanners::BuildBhtConfiguration(c.list), CString(c.configuration))
            << CString(c.configuration).ToUtf8();
}

// A new list is tried on the reader at once. A reader that was off is enabled with the new string
// and switched off again; one that was on gets its previous string back when the new one is
// refused, and the list that 529 returns stays the previous one too.
TEST_F(BhtScannerTest, SettingSymbologiesTriesTheStringAndKeepsTheList)
{
    // 528 splits its list at carriage returns and skips the empty entry between two of them. 529
    // joins with the given separator, here character 59, the semicolon; an empty separator gives a
    // carriage return, as the last report shows.
    const Reports reports = RunRows({
        {523, u""},
        Check(u"clear", [&](CMyFormDlg&) { sim.ClearLog(); }),
        {528, Fields(u"¤\"0\r13\r\r15\"")},
        {529, Fields(u"LVAR(1)¤LVAR(2)¤\"<59>\"")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {525, Fields(u"LVAR(5)¤LVAR(6)")},
        // A string the reader refuses: the previous one is restored and kept.
        Check(u"refuse", [&](CMyFormDlg&) {
            sim.FailNext("BHT_EnableBar", 7);
            // The first two calls are the trial by 528 on the disabled reader, the third is the
            // enable by 525.
            EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"EnableBar(FB,M,I)", "DisableBar()",
                                                               "EnableBar(FB,M,I)"}));
            sim.ClearLog();
        }),
        {528, Fields(u"¤\"40\"")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        Check(u"restored", [&](CMyFormDlg&) {
            // The enable with Z is the refused one, logged all the same; the call after it
            // restores the earlier string.
            EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"DisableBar()", "EnableBar(FB,Z)", "EnableBar(FB,M,I)"}));
            EXPECT_EQ(Drivers().bht.Configuration(), CString(u"M,I"));
        }),
        {529, Fields(u"LVAR(1)¤LVAR(2)¤\"\"")},
        Report({u"LVAR(1)", u"LVAR(2)"}),
        {524, u""},
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"13;15", u"2"})) << "the 0 is kept but not joined";
    EXPECT_EQ(reports[1][0], CString(u"-905"));
    EXPECT_EQ(reports[1][1], CString(u"1.2005"));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"13\r15", u"2"}));
}

TEST_F(BhtScannerTest, FailuresReportTheirCodeTextAndLocation)
{
    // The order must be the one in which the driver looks the functions up. Entry i hides itself
    // and those after it, and the expected error names the first one missing: with i = 0 all five
    // are hidden and BHT_EnableBar is reported, with i = 4 only BHT_GetBarInfo is.
    const char* exports[] = {"BHT_EnableBar", "BHT_DisableBar", "BHT_WaitEvent", "BHT_ReadBar", "BHT_GetBarInfo"};
    int pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i)
        AddCasePage(++pageId, {{523, u""}, ErrorReport()});
    // This page never connects, so both the enable and the close meet a driver without its
    // library. They share code and text and differ in the location, 1.2002 and 1.2000.
    AddCasePage(++pageId, {{525, Fields(u"LVAR(1)¤LVAR(2)")}, ErrorReport(),
                           {524, u""}, ErrorReport()});
    OpenProjectAndData();
    pageId = 0;
    for (size_t i = 0; i < std::size(exports); ++i) {
        SCOPED_TRACE(exports[i]);
        platform::SetHiddenExports(std::vector<std::string>(exports + i, std::end(exports)));
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports),
                  (std::vector<CString>{u"-804",
                                        CString(u"Error loading BHTLib.dll function ") +
                                            CString::FromUtf8(exports[i]) + u"!",
                                        u"1.1998"}));
        EXPECT_FALSE(Drivers().bht.IsLoaded());
    }
    platform::SetHiddenExports({});
    const Reports reports = RunCase(++pageId);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-912", u"API not initialized!", u"1.2002"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-912", u"API not initialized!", u"1.2000"}));
}

TEST_F(BhtScannerTest, DisableSwitchesTheReaderOffOrReportsTheLibrarysRefusal)
{
    std::vector<bool> enabled;
    const auto note = [&](const char16_t* name) {
        return Check(name, [&](CMyFormDlg&) { enabled.push_back(Drivers().bht.IsEnabled()); });
    };
    const Reports reports = RunRows({
        {523, u""},
        {525, Fields(u"LVAR(1)¤LVAR(2)")},
        note(u"enabled"),
        {526, u""},
        Report({u"ERRORCODE"}),
        note(u"disabled"),
        {525, Fields(u"LVAR(1)¤LVAR(2)")},
        Check(u"refuse", [&](CMyFormDlg&) { sim.FailNext("BHT_DisableBar", 6); }),
        {526, u""},
        ErrorReport(),
        note(u"refused"),
        {524, u""},
    });
    // The last value matters most: after a refused disable the driver must still report the reader
    // as enabled.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    ASSERT_EQ(reports[1].size(), 3u);
    EXPECT_EQ(reports[1][0], CString(u"-905"));
    // Only the end of the text is compared, where the library's error code, the 6 set through
    // FailNext, appears in brackets.
    EXPECT_EQ(reports[1][1].Right(3), CString(u"(6)")) << reports[1][1].ToUtf8();
    EXPECT_EQ(reports[1][2], CString(u"1.2003"));
    EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"EnableBar(FB,A:S,M,I,N,K,L,R)", "DisableBar()",
                                                       "EnableBar(FB,A:S,M,I,N,K,L,R)", "DisableBar()"}));
}

// A second 523 without a 524 between them must not stack connections: one 524 afterwards has to be
// enough to end the decoding.
TEST_F(BhtScannerTest, ConnectingAgainClosesTheOpenConnectionFirst)
{
    RunRows({
        {523, u""},
        {523, u""},
        Report({u"ERRORCODE"}),
        Check(u"one thread", [&](CMyFormDlg&) {
            EXPECT_TRUE(Drivers().bht.IsDecoding());
            EXPECT_TRUE(Drivers().bht.IsLoaded());
        }),
        {524, u""},
        Check(u"closed", [&](CMyFormDlg&) { EXPECT_FALSE(Drivers().bht.IsDecoding()); }),
    });
}

// A library whose event wait ignores its limit holds the decoding thread: the driver's
// stop waits its 5 s, then leaves the thread to end on its own, and the driver is gone
// before the wait returns. The thread then reads only what it owns (its state, its own
// reference of the library); under AddressSanitizer a read of the driver would show. The
// fault: the stop joined without a limit, so the close hung as long as the library.
TEST_F(BhtScannerTest, AThreadTheLibraryHoldsIsLeftToEndOnItsOwn)
{
    const auto hold = sim.Get<void (*)(int32_t)>("Sim_HoldWaits");
    const auto awaitHeld = sim.Get<int32_t (*)(int32_t, int32_t)>("Sim_AwaitWaitsHeld");
    const auto guardEnded = sim.Get<int32_t (*)()>("Sim_HoldGuardEnded");
    hold(1);
    auto driver = std::make_unique<scanners::BhtScanner>();
    ASSERT_EQ(driver->LoadLibrary(), 0);
    // The test takes a reference of its own, which keeps the library loaded after the driver is
    // gone, so its references can still be counted.
    platform::ModuleHandle library = platform::LoadLibrary(u"BHTLib.dll");
    ASSERT_NE(library, nullptr);
    // This baseline already includes the references of the driver and the test. Open adds the
    // thread's, giving one more; destroying the driver takes one away, so the count is back at the
    // baseline with the thread's reference still in it.
    const int references = platform::GetLibraryReferences(library);
    ASSERT_EQ(driver->Open(ui::HWND(), scanners::kBhtScanMessage), 0);
    EXPECT_EQ(platform::GetLibraryReferences(library), references + 1) << "the thread's own reference";
    // The thread must be inside the library's wait before Close is called; otherwise it could see
    // the stop early and end promptly, and the limit of the stop would go untested.
    ASSERT_EQ(awaitHeld(1, 60000), 1) << "the thread waits in the library";
    EXPECT_EQ(driver->Close(), 0);
    EXPECT_FALSE(driver->IsDecoding());
    driver.reset();  // unloads the library and goes while the thread still waits
    // Zero means the hold has not run out by itself, so the driver went away while the wait was
    // still held.
    EXPECT_EQ(guardEnded(), 0) << "the close waited until the library's wait ended";
    EXPECT_EQ(platform::GetLibraryReferences(library), references) << "the driver's reference is freed";
    hold(0);
    EXPECT_EQ(awaitHeld(0, 60000), 1) << "the thread left the library";
    EXPECT_EQ(guardEnded(), 0);
    platform::FreeLibrary(library);
}

}  // namespace
}  // namespace scanner_test
