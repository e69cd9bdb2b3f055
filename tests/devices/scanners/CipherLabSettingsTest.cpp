// The CipherLab reader's settings and tag commands against the simulated reader library,
// as MFACT rows on fixture pages: the symbology configuration (365) and the user
// preferences (363) read back from the library's call log (which entry points, which
// values at which positions, which results fail), and the RFID tag commands (449 to
// 451) with their control-code forms and the length the project gives.
#include "ScannerSims.h"

#include "devices/scanners/CipherLabReader.h"

namespace scanner_test {
namespace {

using Lines = std::vector<std::string>;

// A case that hides a further export in generation 1 has to name these two again, because setting
// the hidden names replaces the earlier list.
const std::vector<std::string> kPerReaderSelection = {"SetActiveBcReader", "SetActiveRFIDReader"};

// The members are public so that the arrange lambdas can call the helpers through a reference to
// the fixture.
class CipherLabSettingsTest : public ScannerPageTest {
public:
    void SetUp() override
    {
        ScannerPageTest::SetUp();
        sim.Reset();
    }
    // Restoring the exports here lets a case hide what it likes without clearing up, even when an
    // assertion ends the test early.
    void TearDown() override
    {
        platform::SetHiddenExports({});
        ScannerPageTest::TearDown();
    }
    // Sets what a read of this entry point returns at one position, counted from 1. A position
    // that is not set reads as 100 plus its number, so 103 in an expected write means that
    // position 3 went back as it was read.
    void SetValue(const char* entry, int32_t position, int32_t value)
    {
        sim.Get<void (*)(const char*, int32_t, int32_t)>("Sim_SetSettingValue")(entry, position, value);
    }
    // The two results are separate because a settings command first reads an entry point's values
    // and then writes them back, and either call can fail.
    void SetResults(const char* entry, int32_t read, int32_t write)
    {
        sim.Get<void (*)(const char*, int32_t, int32_t)>("Sim_SetSettingResults")(entry, read, write);
    }
    // The size is passed along with the bytes, so control characters and zero bytes in the tag do
    // not end it.
    void SetTag(const std::string& bytes)
    {
        sim.Get<void (*)(const char*, int32_t)>("Sim_SetTag")(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    scanners::CipherLabReaderState& Reader() { return Drivers().cipherLab; }

    // One case of a settings command: the reader opened in the generation (0: no
    // library at all), its type replaced, the library's log cleared, then the command.
    struct SettingsCase {
        const char* name;
        int generation;
        // Put in place of the type the initialisation detected, so a case can name a reader family
        // without having to make the simulation report it.
        int32_t readerType;
        int32_t code;
        // In the 365 cases field 1 is the group number, so the settings are counted from field 2.
        const char16_t* fields;
        // Runs after the initialisation and after the log is cleared. An export hidden here is
        // therefore missing for the command under test but was no obstacle to opening the reader.
        std::function<void(CipherLabSettingsTest&)> arrange;
        // The complete log of the command in order, including the empty list where no library call
        // may happen.
        Lines calls;
        std::vector<CString> error;
    };
    // Builds one page for each case, opens the project and then runs the pages in the same order.
    // A page resets the devices, initialises the reader, replaces its type, runs the command and
    // reports the error, so the cases do not depend on each other.
    void RunSettingsCases(const std::vector<SettingsCase>& cases)
    {
        // Set before each run and read by the row lambdas, which exist long before their case is
        // due.
        const SettingsCase* current = nullptr;
        int pageId = 0;
        for (const SettingsCase& c : cases) {
            std::vector<Row> rows = {Check(u"arrange " + IntToString(++pageId), [&](CMyFormDlg&) {
                state.scannerDevices.reset();
                sim.Reset();
                platform::SetHiddenExports(current->generation == 1 ? kPerReaderSelection
                                                                    : std::vector<std::string>{});
            })};
            // Without this row the record has no library, which is how the "not connected" and
            // "before any initialisation" cases come about.
            if (c.generation != 0)
                rows.push_back({358, u""});
            // Has to follow the initialisation, which stores a type of its own and fills the log
            // with its calls.
            rows.push_back(Check(u"type " + IntToString(pageId), [&](CMyFormDlg&) {
                Reader().readerType = current->readerType;
                sim.ClearLog();
                if (current->arrange)
                    current->arrange(*this);
            }));
            rows.push_back({c.code, Fields(c.fields)});
            rows.push_back(ErrorReport());
            AddCasePage(pageId, rows);
        }
        OpenProjectAndData();
        pageId = 0;
        for (const SettingsCase& c : cases) {
            SCOPED_TRACE(c.name);
            current = &c;
            const Reports reports = RunCase(++pageId);
            // The last report is the one of the command; the arrange row and the initialisation
            // produce none.
            EXPECT_EQ(LastReport(reports), c.error) << Describe(LastReport(reports));
            EXPECT_EQ(sim.CallLines(), c.calls);
        }
    }

    SimLibrary sim{u"ReaderDll_CE.dll"};
};

// Error code 0 with an empty message and an empty place, as ErrorReport gives it after a success.
const std::vector<CString> kSuccess = {u"0", u"", u""};

// In the log (r) is a read and (w,...) a write with its values by position. The command reads the
// present values, replaces those whose field is given and writes the whole record back. Where a
// group has several entry points, all are read before the first write, and a missing one stops the
// command before any call.
TEST_F(CipherLabSettingsTest, SymbologyGroupsReachTheEntryPointsOfTheReaderFamily)
{
    // Fields do not map to positions one to one. In group 5, fields 2 to 8 hold 1 to 7 and are
    // written as 1,4,5,7,7,2,3: field 8 fills positions 4 and 5, and field 7 goes nowhere. As
    // those two positions share a variable, reading 104 and then 105 leaves 105 in both.
    // Generation 2 negates a positive result, so 101 is reported as -101 with its text, while in
    // generation 1 a positive result passes. Groups 0 and 18 succeed without a call.
    const std::vector<SettingsCase> cases = {
        {"group 1, basic: field 5 feeds both entry points twice, field 13 only UpcE_1D", 1, 1, 365,
         u"1¤¤¤¤55¤6¤77¤¤9¤¤¤¤13¤14¤15¤16¤17", nullptr,
         {"Ean13UpcA_1D(r)", "UpcE_1D(r)", "Ean13UpcA_1D(w,101,55,55,104,105,106,107,77,109)",
          "UpcE_1D(w,101,55,55,104,13,106,107,108)"},
         kSuccess},
        {"group 1, basic: a failing first read calls no more and writes nothing", 1, 1, 365, u"1¤1",
         [](CipherLabSettingsTest& t) { t.SetResults("Ean13UpcA_1D", -2, 0); }, {"Ean13UpcA_1D(r)"},
         {u"-905", u"Error setting configurations(-2)!", u"1.1354"}},
        {"group 1, generation 2: between the calls only the sign counts", 2, 1, 365, u"1",
         [](CipherLabSettingsTest& t) { t.SetResults("Ean13UpcA_1D", 3, 3); },
         {"Ean13UpcA_1D(r)", "UpcE_1D(r)", "Ean13UpcA_1D(w,101,102,103,104,105,106,107,108,109)",
          "UpcE_1D(w,101,102,103,104,105,106,107,108)"},
         kSuccess},
        {"group 1, SE4500 family: the engine's own entry point", 2, 13, 365, u"1¤1¤2",
         nullptr, {"Upc_2D_SE4500(r)", "Upc_2D_SE4500(w,1,2,103,104,105,106,107,108,109,110,111,112,113,114)"},
         kSuccess},
        {"group 2, basic: field 10 reaches both entry points", 1, 1, 365, u"2¤8¤3¤¤¤¤¤¤¤10",
         nullptr,
         {"Ean8_1D(r)", "Ean13UpcA_1D(r)", "Ean8_1D(w,8,102,103,10,105)",
          "Ean13UpcA_1D(w,3,102,103,104,105,10,107,108,109)"},
         kSuccess},
        {"group 2, basic: a missing second entry point stops before any call", 1, 1, 365, u"2¤8",
         [](CipherLabSettingsTest&) { platform::SetHiddenExports({"SetActiveBcReader", "SetActiveRFIDReader",
                                                                  "Ean13UpcA_1D"}); },
         {}, {u"-804", u"Error loading Ean13UpcA_1D function from CipherLab9xxxReaderDll_CE.dll!", u"1.1327"}},
        {"group 5, basic: positions 4 and 5 are one variable, fed by field 8", 1, 1, 365,
         u"5¤1¤2¤3¤4¤5¤6¤7", nullptr,
         {"Interleaved25_1D(r)", "Interleaved25_1D(w,1,4,5,7,7,2,3)"}, kSuccess},
        {"group 5, basic: the shared variable keeps the last value read", 1, 1, 365, u"5¤1", nullptr,
         {"Interleaved25_1D(r)", "Interleaved25_1D(w,1,102,103,105,105,106,107)"}, kSuccess},
        {"group 6, basic: field 4's setting above field 3's gives the flag 0 for a larger field 3", 1, 1, 365,
         u"6¤¤12",
         [](CipherLabSettingsTest& t) {
             // Positions 6 and 7 read 4 and 10. Field 3 puts 12 in position 6, and since 12 is
             // above the 10 that stays in position 7, the flag in position 5 is written as 0.
             t.SetValue("Industrial25_1D", 6, 4);
             t.SetValue("Industrial25_1D", 7, 10);
         },
         {"Industrial25_1D(r)", "Industrial25_1D(w,101,102,103,104,0,12,10)"}, kSuccess},
        {"group 6, basic: a smaller field 3 gives the flag 1", 1, 1, 365, u"6¤¤6",
         [](CipherLabSettingsTest& t) {
             // The same stored values with 6 in field 3: 6 is below 10, so the flag becomes 1.
             // Groups 9 and 17 agree, with 1 and 2 giving 1, and 9 and 1 giving 0.
             t.SetValue("Industrial25_1D", 6, 4);
             t.SetValue("Industrial25_1D", 7, 10);
         },
         {"Industrial25_1D(r)", "Industrial25_1D(w,101,102,103,104,1,6,10)"}, kSuccess},
        {"group 6, basic: fields 3 and 4 empty keep the flag as read", 1, 1, 365, u"6¤1",
         nullptr, {"Industrial25_1D(r)", "Industrial25_1D(w,1,102,103,104,105,106,107)"}, kSuccess},
        {"group 9, basic: the flag of Msi_1D", 1, 1, 365, u"9¤¤1¤2", nullptr,
         {"Msi_1D(r)", "Msi_1D(w,101,102,103,1,1,2)"}, kSuccess},
        {"group 17, basic: the flag of Matrix25_1D; field 5 reaches nothing", 1, 1, 365, u"17¤¤9¤1¤55", nullptr,
         {"Matrix25_1D(r)", "Matrix25_1D(w,101,102,103,104,0,9,1)"}, kSuccess},
        {"group 17, 4507: position 4 is written as read", 2, 64, 365, u"17¤1¤2¤3¤4¤5¤6", nullptr,
         {"Matrix2Of5_2D_4507(r)", "Matrix2Of5_2D_4507(w,1,2,3,104,5,6)"}, kSuccess},
        {"group 7, SM1 family: the SE955 entry point", 2, 1024, 365, u"7¤1", nullptr,
         {"Chinese2OF5_1D_SE955(r)", "Chinese2OF5_1D_SE955(w,1)"}, kSuccess},
        {"group 12, basic: the SE955 entry point", 1, 1, 365, u"12", nullptr,
         {"Code11_1D_SE955(r)", "Code11_1D_SE955(w,101,102,103,104,105)"}, kSuccess},
        {"group 11, basic: three entry points, a null address in the third", 1, 1, 365, u"11¤2¤3¤4¤¤¤7", nullptr,
         {"Code128_1D(r)", "Isbt128_1D(r)", "GS1_128_1D(r)", "Code128_1D(w,2)", "Isbt128_1D(w,4)",
          "GS1_128_1D(w,3,7,null)"},
         kSuccess},
        {"group 13 on the SE955 family: nothing is sent", 2, 11, 365, u"13¤1¤2¤3¤4¤5¤6¤7¤8", nullptr, {}, kSuccess},
        {"group 16, generation 2: a positive write result is success", 2, 64, 365, u"16",
         [](CipherLabSettingsTest& t) { t.SetResults("MacroPDF_2D_4507", 0, 1); },
         {"MacroPDF_2D_4507(r)", "MacroPDF_2D_4507(w,101,102,103)"}, kSuccess},
        {"group 3, generation 2: a positive write result fails, negated", 2, 64, 365, u"3",
         [](CipherLabSettingsTest& t) { t.SetResults("Code39_2D_4507", 0, 1); },
         {"Code39_2D_4507(r)", "Code39_2D_4507(w,101,102,103,104,105,106,107,108,109)"},
         {u"-905", u"Error setting configurations(-1)!", u"1.1354"}},
        {"group 3, generation 1: a positive write result is success", 1, 64, 365, u"3",
         [](CipherLabSettingsTest& t) { t.SetResults("Code39_2D_4507", 0, 1); },
         {"Code39_2D_4507(r)", "Code39_2D_4507(w,101,102,103,104,105,106,107,108,109)"}, kSuccess},
        {"generation 2: a read result of 101 is reported as -101", 2, 1024, 365, u"4",
         [](CipherLabSettingsTest& t) { t.SetResults("Code93_1D_SM1", 101, 0); }, {"Code93_1D_SM1(r)"},
         {u"-905", u"Error setting configurations(-101)! Reader not initialized!", u"1.1352"}},
        {"a write of the wrong reader type", 1, 128, 365, u"4",
         [](CipherLabSettingsTest& t) { t.SetResults("Code93_1D_SE955", 0, -253); },
         {"Code93_1D_SE955(r)", "Code93_1D_SE955(w,101,102,103)"},
         {u"-905", u"Error setting configurations(-253)! Wrong reader type!", u"1.1353"}},
        {"missing Upc_2D_SE4500", 2, 13, 365, u"1",
         [](CipherLabSettingsTest&) { platform::SetHiddenExports({"Upc_2D_SE4500"}); }, {},
         {u"-804", u"Error loading Upc_2D_SE4500 function from CipherLab9xxxReaderDll_CE.dll!", u"1.1844"}},
        {"missing Code93_1D_SM1", 2, 1024, 365, u"4",
         [](CipherLabSettingsTest&) { platform::SetHiddenExports({"Code93_1D_SM1"}); }, {},
         {u"-804", u"Error loading Code93_1D_SM1 function from CipherLab9xxxReaderDll_CE.dll!", u"1.1877"}},
        {"missing Upc_1D_SM1: the message's own spelling", 2, 1024, 365, u"1",
         [](CipherLabSettingsTest&) { platform::SetHiddenExports({"Upc_1D_SM1"}); }, {},
         {u"-804", u"Error loading UPC_1D_SM1 function from CipherLab9xxxReaderDll_CE.dll!", u"1.1874"}},
        {"missing GS1_DataBar_1D_SE955: the message's own spelling", 2, 12, 365, u"10",
         [](CipherLabSettingsTest&) { platform::SetHiddenExports({"GS1_DataBar_1D_SE955"}); }, {},
         {u"-804", u"Error loading IGS1_DataBar_1D_SE955 function from CipherLab9xxxReaderDll_CE.dll!",
          u"1.1342"}},
        {"group 0: nothing", 2, 1, 365, u"0¤1", nullptr, {}, kSuccess},
        {"group 18: nothing", 2, 1, 365, u"18¤1", nullptr, {}, kSuccess},
        {"no library", 0, 1, 365, u"", nullptr, {}, {u"-912", u"Not connected to scanner!", u"1.1323"}},
    };
    RunSettingsCases(cases);
}

// The reader type decides which record is used and which fields count. A record is read and
// written when at least one of its fields is given, so a field outside the record, such as field 2
// for type 1024, causes no call. The connection is tested before that, so a missing library is an
// error even with all fields empty.
TEST_F(CipherLabSettingsTest, UserPreferencesWriteTheGivenFieldsIntoTheEngineRecord)
{
    // Type 64 spreads its fields over two records: 1, 3 and 5 go to UserPreferences_2D_4507, and
    // 4, 6 and 7 to SymbologySecurityLevel_2D_4507. The row 1,-,3,4,5,6,2 is thus written as 1,3,5
    // and then 4,6,10, the last value being the mapped 2. Some values are translated in the 1D
    // records too: field 2 becomes 5 or 6 in the SE955 record, and field 5 becomes 1 or 6 in the
    // plain one. A text that is no number counts as given and writes 0.
    const std::vector<SettingsCase> cases = {
        {"all fields empty: no call", 2, 64, 363, u"", nullptr, {}, kSuccess},
        {"no library, even with every field empty", 0, 64, 363, u"", nullptr, {},
         {u"-912", u"Not connected to scanner!", u"1.1301"}},
        {"type 64, field 6 alone: the security level record only", 2, 64, 363, u"¤¤¤¤¤9", nullptr,
         {"SymbologySecurityLevel_2D_4507(r)", "SymbologySecurityLevel_2D_4507(w,101,9,103)"}, kSuccess},
        {"type 64, field 7 2 maps to 10, others to 6", 2, 64, 363, u"1¤¤3¤4¤5¤6¤2", nullptr,
         {"UserPreferences_2D_4507(r)", "UserPreferences_2D_4507(w,1,3,5)", "SymbologySecurityLevel_2D_4507(r)",
          "SymbologySecurityLevel_2D_4507(w,4,6,10)"},
         kSuccess},
        {"type 64, the first write failing: the second record is not touched", 2, 64, 363, u"1¤¤¤¤¤6",
         [](CipherLabSettingsTest& t) { t.SetResults("UserPreferences_2D_4507", 0, -253); },
         {"UserPreferences_2D_4507(r)", "UserPreferences_2D_4507(w,1,102,103)"},
         {u"-905", u"Error writing preferences(-253)! Wrong reader type!", u"1.1307"}},
        {"type 128, field 2 1 gives 5", 2, 128, 363, u"¤1", nullptr,
         {"UserPreferences_1D_SE955(r)", "UserPreferences_1D_SE955(w,101,5,103,104,105,106,107)"}, kSuccess},
        {"type 11, field 2 0 gives 6", 2, 11, 363, u"1¤0¤3¤4¤5", nullptr,
         {"UserPreferences_1D_SE955(r)", "UserPreferences_1D_SE955(w,1,6,3,4,105,106,5)"}, kSuccess},
        {"type 13: the plain 1D record, field 5 4 gives 1", 2, 13, 363, u"1¤2¤3¤¤4¤6¤7", nullptr,
         {"UserPreferences_1D(r)", "UserPreferences_1D(w,1,102,103)"}, kSuccess},
        {"type 512: field 5 8 gives 6, field 4 as given", 2, 512, 363, u"¤¤¤7¤8", nullptr,
         {"UserPreferences_1D(r)", "UserPreferences_1D(w,6,7,103)"}, kSuccess},
        {"type 1024 with field 2 alone: nothing to do", 2, 1024, 363, u"¤5", nullptr, {}, kSuccess},
        {"type 1024: the SM1 record", 2, 1024, 363, u"1¤¤3¤4¤5", nullptr,
         {"USERPREFERENCES_1D_SM1(r)", "USERPREFERENCES_1D_SM1(w,1,3,4,5)"}, kSuccess},
        {"a text that is no number writes 0", 2, 1024, 363, u"\"abc\"", nullptr,
         {"USERPREFERENCES_1D_SM1(r)", "USERPREFERENCES_1D_SM1(w,0,102,103,104)"}, kSuccess},
        {"a failing read of the plain record", 2, 1, 363, u"¤¤¤1",
         [](CipherLabSettingsTest& t) { t.SetResults("UserPreferences_1D", -101, 0); }, {"UserPreferences_1D(r)"},
         {u"-905", u"Error reading preferences(-101)! Reader not initialized!", u"1.1317"}},
        {"a failing write of the SE955 record", 2, 12, 363, u"1",
         [](CipherLabSettingsTest& t) { t.SetResults("UserPreferences_1D_SE955", 0, -9); },
         {"UserPreferences_1D_SE955(r)", "UserPreferences_1D_SE955(w,1,102,103,104,105,106,107)"},
         {u"-905", u"Error writing preferences(-9)!", u"1.1322"}},
        {"missing SM1 entry point", 2, 1024, 363, u"1",
         [](CipherLabSettingsTest&) { platform::SetHiddenExports({"USERPREFERENCES_1D_SM1"}); }, {},
         {u"-804", u"Error loading USERPREFERENCES_1D_SM1 function from CipherLab9xxxReaderDll_CE.dll!",
          u"1.1867"}},
    };
    RunSettingsCases(cases);
}

// The failures of the three tag commands. Without a library they report a missing entry point with
// -804, unlike the settings commands, which report -912; 450 names ReadRfidData because it reads
// through the same export as 449.
TEST_F(CipherLabSettingsTest, TagCommandsReadAndWriteWithControlCodesAndTheGivenLength)
{
    // Code 449 asks for a fixed 128 bytes with no identifier. Code 450 asks for the length in its
    // third field and gives the buffer one byte more, so length 4 is logged as 5 and 4. The
    // identifier is filled up with zeros to 12 characters, "A" becoming A00000000000. Lengths
    // below 0 or above 65,535 are refused with an empty log, before a buffer of that size is
    // needed.
    const std::vector<SettingsCase> cases = {
        {"449 before any initialisation: the missing entry point", 0, 0, 449, u"1¤LVAR(1)", nullptr, {},
         {u"-804", u"Error loading ReadRfidData function from CipherLab9xxxReaderDll_CE.dll!", u"1.1564"}},
        {"450 before any initialisation", 0, 0, 450, u"", nullptr, {},
         {u"-804", u"Error loading ReadRfidData function from CipherLab9xxxReaderDll_CE.dll!", u"1.1564"}},
        {"451 before any initialisation", 0, 0, 451, u"", nullptr, {},
         {u"-804", u"Error loading WriteRfidData function from CipherLab9xxxReaderDll_CE.dll!", u"1.1573"}},
        {"449 read errors", 2, 0, 449, u"0¤LVAR(1)",
         [](CipherLabSettingsTest& t) { t.sim.FailNext("ReadRfidData", -281); },
         {"ReadRfidData(1,128,0,128,5,null,0)"}, {u"-903", u"Error reading tag(-281)! Read timeout", u"1.1571"}},
        {"450 another read error", 2, 0, 450, u"0¤0¤4¤LVAR(1)¤LVAR(2)¤\"A\"¤0",
         [](CipherLabSettingsTest& t) { t.sim.FailNext("ReadRfidData", -5); },
         {"ReadRfidData(2,5,0,4,5,A00000000000,0)"}, {u"-903", u"Error reading tag (-5)!", u"1.1572"}},
        {"450 with a length above 65,535: refused before any buffer or call", 2, 0, 450,
         u"0¤0¤65536¤LVAR(1)¤LVAR(2)¤\"A\"¤0", nullptr, {},
         {u"-903", u"Invalid RFID data length (65536)!", u"1.2761"}},
        {"450 with a negative length", 2, 0, 450, u"0¤0¤-1¤LVAR(1)¤LVAR(2)¤\"A\"¤0", nullptr, {},
         {u"-903", u"Invalid RFID data length (-1)!", u"1.2761"}},
        {"451 write errors", 2, 0, 451, u"0¤0¤\"AB\"¤\"T\"¤0¤LVAR(1)",
         [](CipherLabSettingsTest& t) { t.sim.FailNext("WriteRfidData", -278); },
         {"WriteRfidData(AB,0,2,5,0,T00000000000,0)"}, {u"-903", u"Error reading tag(-278)! No tag", u"1.1589"}},
        {"451 another write error", 2, 0, 451, u"0¤0¤\"AB\"¤\"T\"¤0¤LVAR(1)",
         [](CipherLabSettingsTest& t) { t.sim.FailNext("WriteRfidData", -7); },
         {"WriteRfidData(AB,0,2,5,0,T00000000000,0)"}, {u"-903", u"Error reading tag (-7)!", u"1.1582"}},
    };
    RunSettingsCases(cases);
}

// The stored texts of the tag commands: the control-code form on reading and writing,
// the identifier padded or cut to 12 characters, counts from the library kept within the
// buffer.
TEST_F(CipherLabSettingsTest, TagDataPassTheControlCodeFormAndStayWithinTheirBuffers)
{
    // With nothing hidden the reader opens as generation 2.
    platform::SetHiddenExports({});
    // One page runs all the tag commands in turn, so later rows see what earlier ones left: code
    // 451 changes the simulated tag, and the 449 after it reads the new content back. The
    // overstated counts come last, because they would distort the reports before them.
    const Reports reports = RunRows({
        {358, u""},
        {446, Fields(u"¤¤¤0¤8")},
        Check(u"tag", [&](CMyFormDlg&) {
            // Five bytes chosen for the control-code form: a carriage return, a quotation mark and
            // the "<" that opens a code and so has to be written as a code itself.
            SetTag(std::string("A\rB<\"", 5));
            // Drops the calls of the two initialisations, so the log checked at the end starts
            // with the tag commands.
            sim.ClearLog();
        }),
        {449, Fields(u"1¤LVAR(1)")},
        {449, Fields(u"0¤LVAR(2)")},
        Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)"}),
        {450, Fields(u"3¤1¤4¤LVAR(3)¤LVAR(4)¤\"ABCD\"¤9")},
        {450, Fields(u"0¤0¤0¤LVAR(5)¤LVAR(6)¤\"0123456789ABCDEF\"¤0")},
        Report({u"ERRORCODE", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)"}),
        {451, Fields(u"2¤1¤\"AB<13>\"¤\"XY\"¤7¤LVAR(7)")},
        {449, Fields(u"0¤LVAR(8)")},
        Report({u"ERRORCODE", u"LVAR(7)", u"LVAR(8)"}),
        Check(u"overstated", [&](CMyFormDlg&) {
            // The tag is longer than either read asks for, and the claimed 5000 is longer than the
            // tag, so the lengths reported can come from the buffers alone.
            SetTag(std::string(300, 'x'));
            sim.Get<void (*)(int32_t)>("Sim_OverstateCounts")(5000);
        }),
        {449, Fields(u"0¤LVAR(9)")},
        {450, Fields(u"0¤0¤2¤LVAR(10)¤LVAR(11)¤\"\"¤0")},
        Report({u"ERRORCODE", u"LVAR(9)", u"LVAR(10)", u"LVAR(11)"}),
    });
    ASSERT_EQ(reports.size(), 4u);
    // Field 1 of code 449 chooses the form: with 1 the bytes 13, 60 and 34 are stored as codes,
    // with 0 the text is stored as read.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"A<13>B<60><34>", CString(u"A\rB<\"")})) << Describe(reports[0]);
    // Length 4 cuts the tag before the quotation mark, and the count is 4 bytes although the coded
    // text is longer. Length 0 gives an empty text and the count 0.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"A<13>B<60>", u"4", u"", u"0"})) << Describe(reports[1]);
    // The count stored by 451 is 3, because "AB<13>" stands for three bytes; the raw read returns
    // them with a real carriage return.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0", u"3", CString(u"AB\r")})) << Describe(reports[2]);
    // Length 2 has a buffer of 3 bytes, so the cut count takes in the zero byte behind the two
    // read. The expected text is built with its length, as the literal would otherwise end at that
    // zero.
    EXPECT_EQ(reports[3], (std::vector<CString>{u"0", CString(std::u16string(128, u'x')), CString(std::u16string(u"xx\0", 3)), u"3"}))
        << "the 128 bytes asked for; of the 2 asked for the buffer's 3 bytes";
    const Lines calls = sim.CallLines();
    // Searches the log for a whole line, so each argument has to match, but the order of the calls
    // is not checked.
    const auto has = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
    // The simulation returns the tag from its first byte whatever the 3 in field 1 says, so the
    // log is where that value can be checked.
    EXPECT_TRUE(has("ReadRfidData(2,5,3,4,5,ABCD00000000,9)"));
    // An identifier that is too long keeps its first 12 characters, and the zero fill is not used.
    EXPECT_TRUE(has("ReadRfidData(2,1,0,0,5,0123456789AB,0)")) << "length 0: a one-byte buffer";
    EXPECT_TRUE(has("WriteRfidData(AB<13>,2,3,5,0,XY0000000000,7)")) << "the length after decoding";
}

}  // namespace
}  // namespace scanner_test
