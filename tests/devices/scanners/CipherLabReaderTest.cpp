// The CipherLab reader (kind 4) against its simulated library in both interface
// generations, as a project runs it: initialisation, close, selection, reader type,
// reset and the synchronous read as MFACT rows on fixture pages, read back from the
// library's call log and the reader record; "WM_DECODEDATA" delivered on the page.
#include "ScannerSims.h"

#include "devices/scanners/CipherLabReader.h"
#include "platform/ui/Messages.h"

namespace scanner_test {
namespace {

using Lines = std::vector<std::string>;

// The barcode reader and the RFID reader each have their own selection export, and both names are
// hidden together: with neither found, codes 358 and 446 both go through SetActiveDevice, which is
// what the generation 1 cases expect in the log.
const std::vector<std::string> kPerReaderSelection = {"SetActiveBcReader", "SetActiveRFIDReader"};

// Tests put MFACT rows on fixture pages, run them and then compare the reports, the library's call
// log or the reader record with what they expect. Rows run later than they are written, so in
// tests with several cases the changes between cases are made inside Check rows and not in the
// test body.
class CipherLabReaderTest : public ScannerPageTest {
protected:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
    }
    // Generation 1: the per-reader selection exports are missing.
    void UseGeneration(int generation)
    {
        // A call replaces the whole list of hidden names, so the empty list for generation 2 also
        // brings back an export that an earlier case hid, such as GetBcReaderType.
        platform::SetHiddenExports(generation == 1 ? kPerReaderSelection : std::vector<std::string>{});
    }
    // Generation 1 detects the type through GetReaderType and gets the first value; generation 2
    // asks GetBcReaderType and gets the second.
    void SetTypes(int32_t readerType, int32_t bcReaderType)
    {
        sim.Get<void (*)(int32_t, int32_t)>("Sim_SetReaderTypes")(readerType, bcReaderType);
    }
    // Sets what the library hands out from now on, both to a synchronous read and to a decode
    // message. The data stay until the next call, so two reads in a row get the same barcode. The
    // uid is of use for tags and stays empty for barcodes.
    void SetDecoded(int32_t type, const char* data, const char* uid = "")
    {
        sim.Get<void (*)(int32_t, const char*, const char*)>("Sim_SetDecoded")(type, data, uid);
    }
    // Fetched anew in each row that needs it, because the arrange rows reset state.scannerDevices
    // between cases.
    scanners::CipherLabReaderState& Reader() { return Drivers().cipherLab; }
    // The calls of the log other than the data-output settings.
    Lines ReaderCalls()
    {
        Lines calls;
        // rfind with position 0 can match at the start of the line and nowhere else, so this tests
        // for a prefix and keeps the lines that lack it.
        for (const std::string& line : sim.CallLines())
            if (line.rfind("DataOutputSettings", 0) != 0)
                calls.push_back(line);
        return calls;
    }

public:
    // Public because the case lambdas reach it through a CipherLabReaderTest reference: TEST_F
    // derives a class for each test, and a derived class may not use a protected member through a
    // reference to its base.
    SimLibrary sim{u"ReaderDll_CE.dll"};
};

// Each case gets a page of its own: arrange, the initialisation, the error report, then a look at
// the reader record. The pages are all built before the project is opened, and the second loop
// runs them one by one.
TEST_F(CipherLabReaderTest, InitialisationBindsEitherGenerationAndDetectsTheReaderType)
{
    struct Case {
        const char* name;
        int generation;
        int32_t code;
        const char16_t* fields;
        int32_t readerType;
        int32_t bcReaderType;
        // Runs after the generation and the types are set, so that it can override them: one case
        // hides GetBcReaderType on top of generation 2. Null where nothing has to be prepared.
        std::function<void(CipherLabReaderTest&)> arrange;
        // The exact sequence without the data-output lines. It also shows where a failure stops:
        // after a refused InitReader nothing is selected, and with an invalid RFID length the list
        // is empty.
        Lines calls;
        std::vector<CString> error;
        // Compared for code 358 alone. The RFID cases carry 0 here, since their logs show no
        // question for the type.
        int32_t storedType;  // readerType afterwards when the call succeeded
    };
    // Generation 1 looks for known bits: 0x41 is stored as 1 and 0x300, which is 0x100 plus 0x200,
    // as 512, while 0x100 alone fails. Generation 2 first maps the answer, 3 to 13 and 4 to 1024.
    // 13 contains bit 0x1 as well and still stays 13, so the exact value has to win over the bit;
    // 5 becomes 15, which has no such exception and ends as 1; 6 becomes 16 and fails. For 446,
    // fields 4 and 5 travel as the fourth and fifth RfidSettings arguments.
    const std::vector<Case> cases = {
        {"generation 1, bit 0x1 wins over 0x40", 1, 358, u"", 0x41, 0, nullptr,
         {"InitReader()", "SetActiveDevice(7)", "GetReaderType()"}, {u"0", u"", u""}, 1},
        {"generation 1, 0x300 falls to the 512 bit", 1, 358, u"", 0x300, 0, nullptr,
         {"InitReader()", "SetActiveDevice(7)", "GetReaderType()"}, {u"0", u"", u""}, 512},
        {"generation 1, 0x100 is no reader type", 1, 358, u"", 0x100, 0, nullptr,
         {"InitReader()", "SetActiveDevice(7)", "GetReaderType()"},
         {u"-908", u"Error detecting device type (256)!", u"1.1288"}, 0},
        {"generation 1, selection not initialised", 1, 358, u"", 1, 0,
         [](CipherLabReaderTest& t) { t.sim.FailNext("SetActiveDevice", -101); },
         {"InitReader()", "SetActiveDevice(7)"},
         {u"-908", u"Error selecting device(-101)! Reader not initialized", u"1.1286"}, 0},
        {"generation 2, 3 gives 13", 2, 358, u"", 0, 3, nullptr,
         {"InitReader()", "SetActiveBcReader(1)", "GetBcReaderType()"}, {u"0", u"", u""}, 13},
        {"generation 2, 4 gives 1024", 2, 358, u"", 0, 4, nullptr,
         {"InitReader()", "SetActiveBcReader(1)", "GetBcReaderType()"}, {u"0", u"", u""}, 1024},
        {"generation 2, 5 gives 15 whose bit 0x1 makes 1", 2, 358, u"", 0, 5, nullptr,
         {"InitReader()", "SetActiveBcReader(1)", "GetBcReaderType()"}, {u"0", u"", u""}, 1},
        {"generation 2, 6 gives 16 which fails", 2, 358, u"", 0, 6, nullptr,
         {"InitReader()", "SetActiveBcReader(1)", "GetBcReaderType()"},
         {u"-908", u"Error detecting device type (16)!", u"1.1288"}, 0},
        {"generation 2, enabling fails", 2, 358, u"", 0, 1,
         [](CipherLabReaderTest& t) { t.sim.FailNext("SetActiveBcReader", 7); },
         {"InitReader()", "SetActiveBcReader(1)"}, {u"-908", u"Error enabling device (7)!", u"1.1831"}, 0},
        {"no reader installed", 2, 358, u"", 0, 1, [](CipherLabReaderTest& t) { t.sim.FailNext("InitReader", -103); },
         {"InitReader()"}, {u"-908", u"Error initializing reader (-103)! No reader installed!", u"1.1282"}, 0},
        {"another initialisation failure", 2, 358, u"", 0, 1,
         [](CipherLabReaderTest& t) { t.sim.FailNext("InitReader", -7); },
         {"InitReader()"}, {u"-908", u"Error initializing reader (-7)!", u"1.1285"}, 0},
        {"generation 2 without GetBcReaderType", 2, 358, u"", 0, 1,
         [](CipherLabReaderTest&) { platform::SetHiddenExports({"GetBcReaderType"}); }, {},
         {u"-804", u"Error loading GetReaderType function from ReaderDll_CE.dll!", u"1.1838"}, 0},
        {"RFID reader, generation 1, data and UID output on", 1, 446,
         u"\"x\"¤LVAR(1)¤LVAR(2)¤3¤16¤LVAR(3)", 1, 0, nullptr,
         {"InitReader()", "SetActiveDevice(32)", "RfidSettings(119,1,1,3,16,0,5,null,0)"}, {u"0", u"", u""}, 0},
        {"RFID reader, generation 2, outputs off", 2, 446, u"¤LVAR(1)¤¤0¤8¤", 0, 1, nullptr,
         {"InitReader()", "SetActiveRFIDReader(1)", "RfidSettings(119,0,0,0,8,0,5,null,0)"}, {u"0", u"", u""}, 0},
        {"RFID reader of the wrong type", 2, 446, u"", 0, 1,
         [](CipherLabReaderTest& t) { t.sim.FailNext("RfidSettings", -253); },
         {"InitReader()", "SetActiveRFIDReader(1)", "RfidSettings(119,0,0,0,0,0,5,null,0)"},
         {u"-908", u"Error configuring device(-253)! Wrong reader type", u"1.1562"}, 0},
        {"RFID data length above 65,535 is refused before anything", 2, 446, u"¤¤LVAR(2)¤0¤65536", 0, 1, nullptr, {},
         {u"-905", u"Invalid RFID data length (65536)!", u"1.2760"}, 0},
        {"RFID data length below 0 is refused", 1, 446, u"¤¤LVAR(2)¤0¤-1", 0, 1, nullptr, {},
         {u"-905", u"Invalid RFID data length (-1)!", u"1.2760"}, 0},
    };
    // The row lambdas are created before any case runs, so they read the case through this
    // pointer, which the second loop sets just before RunCase.
    const Case* current = nullptr;
    // Copied out of the reader record by the state row while the page runs, because the arrange
    // row of the next case drops the record.
    bool loaded = false;
    int32_t readerType = -1;
    int pageId = 0;
    // Page numbers come from counting in both loops, so page n belongs to case n as long as the
    // two loops walk the cases in the same order.
    for (const Case& c : cases)
        AddCasePage(++pageId, {Check(u"arrange " + IntToString(pageId),
                                     [&](CMyFormDlg&) {
                                         // The order matters: the devices go first, so that calls
                                         // made in dropping them fall before the log is reset, and
                                         // the generation and types are set after the reset, so
                                         // that it cannot undo them.
                                         state.scannerDevices.reset();
                                         sim.Reset();
                                         UseGeneration(current->generation);
                                         SetTypes(current->readerType, current->bcReaderType);
                                         if (current->arrange)
                                             current->arrange(*this);
                                     }),
                               {c.code, Fields(c.fields)},
                               ErrorReport(),
                               Check(u"state " + IntToString(pageId), [&](CMyFormDlg&) {
                                   // The handle tells whether the library is still held after the
                                   // command; the type is read at the same moment.
                                   loaded = Reader().library != nullptr;
                                   readerType = Reader().readerType;
                               })});
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        const Reports reports = RunCase(++pageId);
        // Asserted and not merely expected, since the next line indexes the first report.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.error) << Describe(reports[0]);
        EXPECT_EQ(ReaderCalls(), c.calls);
        // The first of the three error values is the code, and "0" is success; the other two are
        // then empty.
        const bool succeeded = c.error[0] == u"0";
        // Also holds for the refused RFID lengths, where no library call is made at all.
        EXPECT_EQ(loaded, succeeded) << "a failure frees the library";
        if (succeeded && c.code == 358) {
            EXPECT_EQ(readerType, c.storedType);
        }
    }
    // The hidden names are kept by the platform layer and not by the fixture, so they would
    // otherwise carry over into the next test.
    platform::SetHiddenExports({});
}

TEST_F(CipherLabReaderTest, WithoutAnyOfTheThreeLibrariesTheInitialisationNamesTheLast)
{
    // The only search directory does not exist, so none of the library names can be found, and the
    // message keeps the name of the last one tried.
    platform::SetLibraryPath({std::filesystem::temp_directory_path() / "no-cipherlab-here"});
    const Reports reports = RunRows({{358, u""}, ErrorReport()});
    EXPECT_EQ(LastReport(reports),
              (std::vector<CString>{u"-801", u"Error loading CipherLab9xxxReaderDll_CE.dll!", u"1.1277"}));
}

// The log helper leaves the DataOutputSettings lines out, so this test asks the simulation
// directly for the first output setting, once while the reader is open and once after the close.
TEST_F(CipherLabReaderTest, DataOutputIsSwitchedOffAtInitialisationAndRestoredAtClose)
{
    UseGeneration(2);
    // -1 is neither of the two values expected, so a Check row that did not run shows up as a
    // failure.
    int32_t duringOpen = -1;
    bool switchedOff = false;
    RunRows({{358, u""},
             Check(u"open", [&](CMyFormDlg&) {
                 duringOpen = sim.Get<int32_t (*)()>("Sim_FirstDataOutput")();
                 switchedOff = Reader().dataOutputSwitchedOff;
             }),
             {359, u""}});
    // The setting reads 0 while the reader is open and 1 again after code 359;
    // dataOutputSwitchedOff in the record notes in between that there is something to restore.
    EXPECT_EQ(duringOpen, 0);
    EXPECT_TRUE(switchedOff);
    EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_FirstDataOutput")(), 1);
    // The close deselects the barcode reader before it shuts the library down, because
    // DeInitReader is the last call.
    EXPECT_EQ(ReaderCalls(), (Lines{"InitReader()", "SetActiveBcReader(1)", "GetBcReaderType()",
                                    "SetActiveBcReader(0)", "DeInitReader()"}));
    platform::SetHiddenExports({});
}

// Generation 1 has no call that closes one reader: closing one selects the other, 32 when RFID
// stays and 7 when barcode stays, and closing the last one makes no call and frees the library.
// Generation 2 deselects by reader and adds DeInitReader when the barcode reader was the last; the
// RFID reader closed last gets DeInitReader alone.
TEST_F(CipherLabReaderTest, TheCloseMatrixOfBothGenerations)
{
    struct Case {
        const char* name;
        int generation;
        // Empty in the cases without a library. There the close reports the missing entry point
        // with -804, and the library name in the message is the last of the names the driver
        // knows.
        std::vector<int32_t> opened;  // initialisations before the closes
        const char* failing;         // the export whose next call fails with -5, or null
        // Run in order with one error report after the last, so calls of an earlier close stay in
        // the log but its error is not seen.
        std::vector<int32_t> closes;
        Lines closeCalls;
        bool loaded;
        bool barcodeOpen;
        bool rfidOpen;
        std::vector<CString> error;
    };
    // With {358, 446} opened and {359, 447} closed in generation 1, the first close logs
    // SetActiveDevice(32) and the second adds nothing, so one line is expected for two closes.
    const std::vector<Case> cases = {
        {"gen 1: barcode closed while the RFID reader is open", 1, {358, 446}, nullptr, {359},
         {"SetActiveDevice(32)"}, true, false, true, {u"0", u"", u""}},
        {"gen 1: then the RFID reader alone frees the library", 1, {358, 446}, nullptr, {359, 447},
         {"SetActiveDevice(32)"}, false, false, false, {u"0", u"", u""}},
        {"gen 1: RFID closed while the barcode reader is open", 1, {358, 446}, nullptr, {447},
         {"SetActiveDevice(7)"}, true, true, false, {u"0", u"", u""}},
        {"gen 1: barcode reader alone", 1, {358}, nullptr, {359}, {}, false, false, false, {u"0", u"", u""}},
        {"gen 2: barcode reader alone", 2, {358}, nullptr, {359}, {"SetActiveBcReader(0)", "DeInitReader()"}, false,
         false, false, {u"0", u"", u""}},
        {"gen 2: barcode reader with the RFID reader open", 2, {358, 446}, nullptr, {359},
         {"SetActiveBcReader(0)"}, true, false, true, {u"0", u"", u""}},
        {"gen 2: RFID reader with the barcode reader open", 2, {358, 446}, nullptr, {447},
         {"SetActiveRFIDReader(0)"}, true, true, false, {u"0", u"", u""}},
        {"gen 2: RFID reader alone", 2, {446}, nullptr, {447}, {"DeInitReader()"}, false, false, false,
         {u"0", u"", u""}},
        {"gen 1: a failing selection frees the library and clears both", 1, {358, 446}, "SetActiveDevice", {359},
         {"SetActiveDevice(32)"}, false, false, false, {u"-908", u"Error selecting device (-5)!", u"1.1556"}},
        {"gen 2: a failing deselection clears only its reader", 2, {358, 446}, "SetActiveBcReader", {359},
         {"SetActiveBcReader(0)"}, false, false, true, {u"-908", u"Error disabling device (-5)!", u"1.1833"}},
        {"no library, generation 2: the missing entry point", 2, {}, nullptr, {359}, {}, false, false, false,
         {u"-804", u"Error loading SetActiveBcReader function from CipherLab9xxxReaderDll_CE.dll!", u"1.1840"}},
        {"no library, generation 2, RFID", 2, {}, nullptr, {447}, {}, false, false, false,
         {u"-804", u"Error loading SetActiveRFIDReader function from CipherLab9xxxReaderDll_CE.dll!", u"1.1839"}},
    };
    const Case* current = nullptr;
    bool loaded = false;
    bool barcodeOpen = false;
    bool rfidOpen = false;
    int pageId = 0;
    for (const Case& c : cases) {
        ++pageId;
        // Rows are collected one at a time here, because the number of initialisations and closes
        // differs from case to case.
        std::vector<Row> rows = {Check(u"arrange " + IntToString(pageId), [&](CMyFormDlg&) {
            state.scannerDevices.reset();
            sim.Reset();
            UseGeneration(current->generation);
        })};
        for (int32_t code : c.opened)
            rows.push_back({code, u""});
        // Stands between the initialisations and the closes for two reasons. The log then holds
        // the calls of the closes alone, and the failure is armed late enough: the initialisation
        // calls SetActiveDevice or SetActiveBcReader itself and would use it up.
        rows.push_back(Check(u"opened " + IntToString(pageId), [&](CMyFormDlg&) {
            sim.ClearLog();
            if (current->failing != nullptr)
                sim.FailNext(current->failing, -5);
        }));
        for (int32_t code : c.closes)
            rows.push_back({code, u""});
        rows.push_back(ErrorReport());
        // The library handle and the two open flags are read separately, since a close can clear
        // one reader's flag and leave the other reader and the library in place.
        rows.push_back(Check(u"state " + IntToString(pageId), [&](CMyFormDlg&) {
            loaded = Reader().library != nullptr;
            barcodeOpen = Reader().barcodeReaderOpen;
            rfidOpen = Reader().rfidReaderOpen;
        }));
        AddCasePage(pageId, rows);
    }
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        const Reports reports = RunCase(++pageId);
        EXPECT_EQ(LastReport(reports), c.error) << Describe(LastReport(reports));
        EXPECT_EQ(ReaderCalls(), c.closeCalls);
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(barcodeOpen, c.barcodeOpen);
        EXPECT_EQ(rfidOpen, c.rfidOpen);
    }
    platform::SetHiddenExports({});
}

// One page runs the whole life of a generation 1 reader, so the rows depend on each other: code
// 360 comes once before the initialisation, to fail, and once after it. Type 0x200, kept as 512 in
// the record, is reported to the project as 6.
TEST_F(CipherLabReaderTest, ReaderTypeResetAndReadStoreAndReport)
{
    UseGeneration(1);
    SetTypes(0x200, 0);
    // The failure of ResetReaderToDefault is armed after a successful 361 and 448, so those two
    // leave their calls for the log check. Code 413 is the generic read and needs the current
    // scanner kind set first, while 362 addresses this reader directly. Both reads take the same
    // barcode, since nothing replaces it in between.
    const Reports reports = RunRows({
        {360, u"LVAR(1)"},
        ErrorReport(),
        {358, u""},
        {360, u"LVAR(1)"},
        Report({u"ERRORCODE", u"LVAR(1)"}),
        {361, u""},
        {448, u""},
        Check(u"reset fails", [&](CMyFormDlg&) { sim.FailNext("ResetReaderToDefault", -111); }),
        {361, u""},
        ErrorReport(),
        Check(u"barcode", [&](CMyFormDlg&) { SetDecoded(27, "AB-12"); }),
        {362, Fields(u"LVAR(2)¤LVAR(3)")},
        Report({u"ERRORCODE", u"LVAR(2)", u"LVAR(3)"}),
        Check(u"kind", [&](CMyFormDlg&) { Drivers().kind = scanners::kScannerCipherLab; }),
        {413, Fields(u"LVAR(4)¤LVAR(5)")},
        Report({u"ERRORCODE", u"LVAR(4)", u"LVAR(5)"}),
        Check(u"empty", [&](CMyFormDlg&) { SetDecoded(27, ""); }),
        {362, Fields(u"LVAR(6)¤LVAR(7)")},
        ErrorReport(),
        {359, u""},
    });
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-912", u"Not connected to scanner!", u"1.1290"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"6"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-905", u"Error reseting scanner (-111)! BC reset failed", u"1.1295"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"0", u"27", u"AB-12"})) << "type first for 362";
    EXPECT_EQ(reports[4], (std::vector<CString>{u"0", u"AB-12", u"27"})) << "data first for the generic read";
    // An empty barcode counts as a failed read, although the library's own result, shown in
    // brackets, is 0.
    EXPECT_EQ(reports[5], (std::vector<CString>{u"-903", u"Error reading barcode (0)!", u"1.1300"}));
    const Lines calls = ReaderCalls();
    // Looked up one by one, because the log of this long page also holds the calls of the
    // initialisation and the close. Code 361 resets with 7 and code 448 with 32, the same numbers
    // that select the two readers.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ResetReaderToDefault(7)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ResetReaderToDefault(32)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ReadBarcodeData(255,0)"), calls.end());
    platform::SetHiddenExports({});
}

TEST_F(CipherLabReaderTest, TheReadIsNotOfferedInGenerationTwo)
{
    UseGeneration(2);
    // The reader is initialised first, so the refusal comes from the generation and not from a
    // missing connection.
    const Reports reports = RunRows({{358, u""}, {362, Fields(u"LVAR(1)¤LVAR(2)")}, ErrorReport(), {359, u""}});
    EXPECT_EQ(LastReport(reports),
              (std::vector<CString>{u"-804", u"Function not supported by this reader API version!", u"1.1298"}));
}

// Decoded barcodes reach the current page as "WM_DECODEDATA" and raise OnScanned; the
// one a synchronous read already took is dropped; byte counts beyond the buffer are cut.
// Enable selects the barcode reader and names the references that a decoded barcode
// fills; disable deselects it; a refused selection frees the library.
TEST_F(CipherLabReaderTest, EnableAndDisableSelectTheBarcodeReaderOfEitherGeneration)
{
    struct Case {
        const char* name;
        int generation;
        // The selections made by 470 and 471 alone: the log is cleared after the initialisation,
        // which selects the reader too.
        Lines selections;
    };
    const std::vector<Case> cases = {
        {"generation 1", 1, {"SetActiveDevice(7)", "SetActiveDevice(0)"}},
        {"generation 2", 2, {"SetActiveBcReader(1)", "SetActiveBcReader(0)"}},
    };
    const Case* current = nullptr;
    Lines selections;
    int pageId = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        pageId = static_cast<int>(i) + 1;
        // Built by hand and not through AddCasePage, because the page needs two lists of actions:
        // those of X13 open and enable the reader, those of S_(6) run once a barcode has arrived.
        project.AddPage(pageId, u"Scan", pageId == 1, {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        const std::vector<Row> rows = {
            Check(u"generation " + IntToString(pageId),
                  [&](CMyFormDlg&) {
                      state.scannerDevices.reset();
                      sim.Reset();
                      UseGeneration(current->generation);
                  }),
            {358, Fields(u"¤LVAR(8)¤LVAR(9)")},
            Check(u"opened " + IntToString(pageId), [&](CMyFormDlg&) { sim.ClearLog(); }),
            {470, Fields(u"LVAR(1)¤LVAR(2)")},
            Report({u"ERRORCODE"}),
            Check(u"decoded " + IntToString(pageId),
                  [&](CMyFormDlg& page) {
                      SetDecoded(5, "4006381333931");
                      // Posted and not sent, so the message waits in the queue until this row is
                      // done. 7 marks a barcode; a tag would come with 32.
                      ui::PostMessage(page.GetSafeHwnd(), Reader().decodeMessage, 7, 0);
                  })};
        // Numbering starts again at 1 for each of the two action lists.
        int order = 0;
        for (const Row& row : rows)
            project.AddAction(pageId, -2, u"X13", ++order, row.code, row.parameter);
        // LVAR(8) was named by the initialisation and is reported to show that it stays empty: the
        // references of code 470 take the place of those given to 358.
        const std::vector<Row> onScanned = {
            Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(8)"}),
            {471, Fields(u"LVAR(3)¤LVAR(4)")},
            Report({u"ERRORCODE"}),
            Check(u"selections " + IntToString(pageId),
                  [&](CMyFormDlg&) { selections = sim.CallsStartingWith("SetActive"); }),
            {kCloseFormCode, u""}};
        order = 0;
        for (const Row& row : onScanned)
            project.AddAction(pageId, -2, u"S_(6)", ++order, row.code, row.parameter);
    }
    // A refused selection and a refused deselection, each freeing the library.
    std::vector<bool> freed;
    // Both halves arm the failure after code 358, whose own SetActiveDevice call would otherwise
    // meet it. The first refusal frees the library, so 358 runs again before the deselection is
    // tried.
    AddCasePage(++pageId, {Check(u"refusing", [&](CMyFormDlg&) {
                               state.scannerDevices.reset();
                               sim.Reset();
                               UseGeneration(1);
                           }),
                           {358, Fields(u"¤LVAR(8)¤LVAR(9)")},
                           Check(u"refuse select", [&](CMyFormDlg&) { sim.FailNext("SetActiveDevice", -101); }),
                           {470, Fields(u"LVAR(1)¤LVAR(2)")},
                           ErrorReport(),
                           Check(u"freed 1", [&](CMyFormDlg&) { freed.push_back(Reader().library == nullptr); }),
                           {358, Fields(u"¤LVAR(8)¤LVAR(9)")},
                           Check(u"refuse deselect", [&](CMyFormDlg&) { sim.FailNext("SetActiveDevice", -5); }),
                           {471, u""},
                           ErrorReport(),
                           Check(u"freed 2", [&](CMyFormDlg&) { freed.push_back(Reader().library == nullptr); })});
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        const Reports reports = RunCase(++pageId);
        // One report for 470, one for the delivered barcode and one for 471; a message that was
        // not delivered would leave a single report.
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
        // Code 470 takes the data reference first and the type second, the reverse of code 358.
        EXPECT_EQ(reports[1], (std::vector<CString>{u"4006381333931", u"5", u""})) << Describe(reports[1]);
        EXPECT_EQ(reports[2], (std::vector<CString>{u"0"}));
        EXPECT_EQ(selections, c.selections);
    }
    const Reports refused = RunCase(++pageId);
    const Reports expected = {{u"-908", u"Error selecting device(-101)! Reader not initialized", u"1.1730"},
                              {u"-908", u"Error selecting device (-5)!", u"1.1737"}};
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(freed, (std::vector<bool>{true, true}));
    platform::SetHiddenExports({});
}

// The reader's message is the reader's alone once it is there to take it (its library
// loaded, the page current): the page's filter consumes it whatever it brought, and lets
// it take its normal course otherwise. The fault: every such message went on to the
// page's own filter and window after the reader had taken it.
TEST_F(CipherLabReaderTest, ThePagesFilterConsumesTheReadersMessage)
{
    UseGeneration(1);
    struct Case {
        const char* name;
        std::function<void()> before;
        ui::WPARAM kind;
        bool consumed;
    };
    platform::ModuleHandle library = nullptr;
    // The order is fixed: the last case takes the library handle out of the record, and it is put
    // back after the loop, so a case added behind it would run without a library.
    const std::vector<Case> cases = {
        {"a barcode a read took before", [&] { Reader().skipNextDecodeMessage = true; }, 7, true},
        {"a kind the reader does not send", [] {}, 99, true},
        {"the reader's library gone", [&] { std::swap(library, Reader().library); }, 7, false},
    };
    std::vector<std::string> wrong;
    // The message is built by hand and given straight to PreTranslateMessage, whose result says
    // whether the page consumed it; no message queue is involved.
    RunRows({{358, u""}, Check(u"filter", [&](CMyFormDlg& page) {
                 for (const Case& c : cases) {
                     c.before();
                     ui::MSG msg{};
                     msg.hwnd = page.GetSafeHwnd();
                     msg.message = Reader().decodeMessage;
                     msg.wParam = c.kind;
                     if (page.PreTranslateMessage(&msg) != c.consumed)
                         wrong.push_back(c.name);
                 }
                 // The second swap returns the handle to the record, so that the closing 359 finds
                 // the library it has to free.
                 std::swap(library, Reader().library);
             }),
             {359, u""}});
    EXPECT_EQ(wrong, std::vector<std::string>{});
    platform::SetHiddenExports({});
}

// Page 1 opens both readers, and page 2 relies on them still being open, since nothing resets the
// devices in between. Codes 358 and 446 store the type first and the data second; for a tag the
// sixth field receives the UID.
TEST_F(CipherLabReaderTest, DecodedBarcodesAndTagsAreDeliveredToTheCurrentPage)
{
    UseGeneration(1);
    for (int pageId : {1, 2}) {
        project.AddPage(pageId, u"Scan", pageId == 1, {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        if (pageId == 1) {
            project.AddAction(1, -2, u"X13", 1, 358, Fields(u"¤LVAR(1)¤LVAR(2)"));
            project.AddAction(1, -2, u"X13", 2, 446, Fields(u"¤LVAR(3)¤LVAR(4)¤0¤4¤LVAR(5)"));
        }
        // Position 3 on both pages, after the two initialisations on page 1. The name given here
        // is looked up in CheckFunctions, which is filled further down before either page runs.
        project.AddAction(pageId, -2, u"X13", 3, kCheckCode, pageId == 1 ? u"barcodes" : u"tag");
        project.AddAction(pageId, -2, u"S_(6)", 1, kReportCode, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)"));
        project.AddAction(pageId, -2, u"S_(6)", 2, kCloseFormCode, u"");
    }
    OpenProjectAndData();
    const auto post = [&](CMyFormDlg& page, ui::WPARAM kind) {
        ui::PostMessage(page.GetSafeHwnd(), Reader().decodeMessage, kind, 0);
    };
    CheckFunctions()[u"barcodes"] = [&](CMyFormDlg& page) {
        // A read took the first barcode: its own message is dropped.
        Reader().skipNextDecodeMessage = true;
        SetDecoded(5, "first");
        post(page, 7);
        post(page, 7);
        // The second message delivers what the library holds then.
        SetDecoded(9, "second");
    };
    CheckFunctions()[u"tag"] = [&](CMyFormDlg& page) {
        // From here on the library claims 1000 bytes whatever it has written, which tests the
        // limits of the buffers and not the library's honesty.
        sim.Get<void (*)(int32_t)>("Sim_OverstateCounts")(1000);
        SetDecoded(3, "TAGDATA", "UID1");
        post(page, 32);
    };
    const Reports barcode = RunCase(1);
    ASSERT_EQ(barcode.size(), 1u);
    EXPECT_EQ(barcode[0], (std::vector<CString>{u"9", u"second", u"", u"", u""})) << Describe(barcode[0]);
    const Reports tag = RunCase(2);
    ASSERT_EQ(tag.size(), 1u);
    // The tag data buffer holds the 4 bytes asked for and one more; counts beyond the
    // buffers stop at their ends.
    EXPECT_EQ(tag[0][2], u"3");
    // Code 446 asked for 4 bytes, so 4 + 1 = 5 characters of TAGDATA arrive.
    EXPECT_EQ(tag[0][3], u"TAGDA");
    EXPECT_EQ(tag[0][4].Left(4), u"UID1");
    // The claimed 1000 is cut to 255, so the text is longer than the UID itself, and only its
    // first four characters are compared by value.
    EXPECT_EQ(tag[0][4].GetLength(), 255);
    platform::SetHiddenExports({});
}

}  // namespace
}  // namespace scanner_test
