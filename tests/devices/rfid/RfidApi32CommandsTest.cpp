// The RFIDAPI32 reader commands as a project runs them: MFACT rows on a real fixture page
// against the simulated "RFIDAPI32.Dll", whose call log shows what reached the reader.
// The connection test of each command, connect and close, the tag lists, the 1-based
// antenna indexes, the GPI/GPO operations, scrambled passwords, the refused lock and kill
// without a tag, and the asynchronous inventory started and stopped by its command.
#include "ScannerSims.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/rfidapi32/RfidApi32Reader.h"
#include "devices/scanners/sim/SimHost.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "runtime/MessageRedirector.h"

namespace {

using namespace scanner_test;
using Reports = std::vector<std::vector<CString>>;
using rfid::RfidApi32Reader;

// Reads the three error values after a command. The report expected after a success is {"0", "",
// ""}; a failure gives its code, its text and a location such as "1.1793".
const Row kErrors = Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"});

// A row of command `code` whose parameter is written with the test-text marks.
Row Command(int code, const char16_t* parameter)
{
    return {code, Fields(parameter)};
}

// A password field as a project stores it: scrambled with the stored-password key.
CString Scrambled(const char16_t* plain)
{
    return ScrambleText(plain, StoredPasswordKey(), true);
}

// Each test writes its commands as action rows, runs them as a page and compares two results: the
// reports the rows gave, in order, and the calls the simulated library logged. Values set on the
// library before Run are what the commands find when the page runs; anything that must change
// between two commands goes into a Check row.
class RfidApi32CommandsTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.StartRedirector();
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostAndEventHost);
    }
    void TearDown() override
    {
        // The reader goes first, while the library is still loaded and has its host calls. Those
        // calls are taken away only after the library has gone idle, so work still under way does
        // not lose them halfway.
        state.rfidApi32Reader.reset();
        EXPECT_TRUE(sim.WaitIdle());
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        ActionRowsPageTest::TearDown();
    }

    RfidApi32Reader& Reader() { return rfid::GetRfidApi32Reader(state); }
    // Runs the rows as case page 1 and returns one entry for each report row. With `connected`
    // set, a connect is put in front. It has no report row of its own, so the reports still match
    // the caller's rows one for one.
    Reports Run(std::vector<Row> rows, bool connected = true)
    {
        if (connected) {
            // Both inserts go to the front, so the one written last runs first: connect, then
            // clear the log, then the caller's rows. A log checked afterwards therefore starts
            // with the first call of the caller's own rows.
            rows.insert(rows.begin(), Check(u"forget the connect", [&](CMyFormDlg&) { sim.ClearLog(); }));
            rows.insert(rows.begin(), Command(482, u"\"reader\"¤5084"));
        }
        AddCasePage(1, rows);
        OpenProjectAndData();
        return RunCase(1);
    }
    void AddTag(const char* id, int32_t rssi = -40, int32_t antenna = 1)
    {
        sim.Get<void (*)(const char*, int32_t, int32_t)>("Sim_AddTag")(id, rssi, antenna);
    }
    // Returns the bytes the simulated tag holds in one memory bank. The string is built from a
    // length, not up to a terminator, so zero bytes inside the bank survive; the length is capped
    // at the 64 bytes of the buffer.
    std::string Bank(const char* id, uint32_t bank)
    {
        char buffer[64] = {};
        const int32_t count =
            sim.Get<int32_t (*)(const char*, uint32_t, char*, int32_t)>("Sim_GetBank")(id, bank, buffer, 64);
        return std::string(buffer, static_cast<size_t>(std::min(count, 64)));
    }
    // Matches the start of the logged line, so a bare function name also picks up longer names
    // that begin with it. Add the opening parenthesis where only the exact function is meant.
    std::vector<std::string> Calls(const std::string& prefix) { return sim.CallsStartingWith(prefix); }

    // Members are constructed in the order they are declared and destroyed in reverse, so this one
    // is in place before `sim` is constructed and outlives it. Keep the two in this order.
    SimulatedLibraryPath m_path;
    SimLibrary sim{u"RFIDAPI32.Dll"};
};

// ---- Connection ------------------------------------------------------------------------------------

TEST_F(RfidApi32CommandsTest, EveryCommandButConnectAndCloseNeedsTheConnectionAndSaysWhere)
{
    // The parameters are filled in far enough that the missing connection is what gets reported.
    // The lock and kill rows, for instance, carry the tag ID E201, since without one those
    // commands have a refusal of their own.
    const struct {
        int code;
        const char16_t* parameter;
        const char16_t* location;
    } cases[] = {{484, u"LVAR(1)¤LVAR(2)", u"1.1795"},
                 {510, u"1¤LVAR(1)", u"1.1982"},
                 {485, u"3¤E201¤0¤2¤LVAR(1)", u"1.1797"},
                 {486, u"3¤E201¤0¤\"x\"", u"1.1799"},
                 {487, u"E201", u"1.1801"},
                 {488, u"E201¤¤1¤1¤1", u"1.1803"},
                 {489, u"E201", u"1.1805"},
                 {492, u"LVAR(1)", u"1.1905"},
                 {493, u"1", u"1.1907"},
                 {509, u"6", u"1.1951"}};
    // Two rows per case but only one report, so report i belongs to case i, and the close adds the
    // last one: ten cases give eleven reports.
    std::vector<Row> rows;
    for (const auto& c : cases)
        rows.insert(rows.end(), {Command(c.code, c.parameter), kErrors});
    // Closing a reader that never connected is no failure.
    rows.insert(rows.end(), {Command(483, u""), kErrors});
    // Passing false leaves out the connect that Run would otherwise put in front.
    const Reports reports = Run(rows, false);
    // An assertion that ends the test, because the loop below indexes the reports by case.
    ASSERT_EQ(reports.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(reports[i], (std::vector<CString>{u"-912", u"Reader not initialized!", cases[i].location}));
    }
    // Only the error code of the close is compared here. The empty call log below also covers the
    // close: without a connection it makes no library call.
    EXPECT_EQ(reports.back()[0], u"0");
    EXPECT_EQ(sim.CallLog(), "") << "nothing reached the library";
}

TEST_F(RfidApi32CommandsTest, ConnectReportsTheDriversTextAndCloseDisconnects)
{
    // The failure is armed for one call, so the same connect command is refused the first time and
    // succeeds the second. The second report also shows that a success clears the code, text and
    // location left by the first.
    const Reports reports = Run(
        {Check(u"refuse", [&](CMyFormDlg&) { sim.FailNext("RFID_ConnectW", 102); }),
         Command(482, u"\"reader\"¤5084"), kErrors,
         Command(482, u"\"reader\"¤5084"), kErrors,
         Check(u"connected", [&](CMyFormDlg&) { EXPECT_TRUE(Reader().IsConnected()); }),
         Command(483, u""), kErrors},
        false);
    const Reports expected = {{u"-910", u"Unable to resolve IP or Host Name", u"1.1793"},
                              {u"0", u"", u""},
                              {u"0", u"", u""}};
    EXPECT_EQ(reports, expected);
    // A refused call is logged too, hence two connects for one connection. The single disconnect
    // comes from the close command, as the log is read before TearDown releases the reader.
    EXPECT_EQ(Calls("RFID_ConnectW"), (std::vector<std::string>{"RFID_ConnectW(reader,5084,0)",
                                                                "RFID_ConnectW(reader,5084,0)"}));
    EXPECT_EQ(Calls("RFID_Disconnect"), std::vector<std::string>{"RFID_Disconnect(90)"});
    EXPECT_FALSE(Reader().IsConnected());
}

// The reader refuses the connection, and still the trigger must be registered and its press and
// release must reach the page's S_(9) and S_(10) actions. The page is built by hand instead of
// through Run, because it needs those two event actions beside X13.
TEST_F(RfidApi32CommandsTest, ConnectRegistersTheScanTriggerWhetherOrNotTheReaderAnswers)
{
    // The path has to name both simulator directories before `rcm` is constructed, as this test
    // uses two simulated libraries at once.
    platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir),
                              std::filesystem::path(testing_support::build_paths::qclient_rcm_sim_dir)});
    SimLibrary rcm{u"RCMAPI32.DLL"};
    rcm.Reset();
    rcm.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kPostAndEventHost);
    // Armed before the page opens, so it hits the connect in the first X13 row.
    sim.FailNext("RFID_ConnectW", 5);
    project.AddPage(1, u"Trigger", true, {{u"PAGEVN", Fields(u"X13¤S_(9)¤S_(10)")}});
    project.AddAction(1, -2, u"X13", 1, 482, Fields(u"\"reader\"¤5084"));
    project.AddAction(1, -2, u"X13", 2, kErrors.code, kErrors.parameter);
    project.AddAction(1, -2, u"X13", 3, kCheckCode, u"pull");
    project.AddAction(1, -2, u"S_(9)", 1, kReportCode, Fields(u"\"pressed\""));
    project.AddAction(1, -2, u"S_(10)", 1, kReportCode, Fields(u"\"released\""));
    // The form is closed by the release action, not by X13, so the run lasts until both trigger
    // events have been handled.
    project.AddAction(1, -2, u"S_(10)", 2, kCloseFormCode, u"");
    OpenProjectAndData();
    // The action row holds only the name "pull", so the function can be registered after the row
    // was added, as long as it is there before RunCase.
    CheckFunctions()[u"pull"] = [&](CMyFormDlg&) {
        rcm.Get<void (*)(int32_t)>("Sim_PullTrigger")(1);
        rcm.Get<void (*)(int32_t)>("Sim_PullTrigger")(0);
    };
    const Reports reports = RunCase(1);
    const Reports expected = {{u"-910", u"Unable to open connection with reader", u"1.1793"}, {u"pressed"}, {u"released"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(rcm.CallLines(), (std::vector<std::string>{"RCM_Open()", "RCM_RegisterTriggerMessage(65535,0,1040)"}));
    // `rcm` is a local and is destroyed before TearDown runs. The scanner devices are therefore
    // released here, while the library is still loaded, and only then are its host calls removed.
    state.scannerDevices.reset();
    rcm.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
}

// ---- Synchronous inventory --------------------------------------------------------------------------

TEST_F(RfidApi32CommandsTest, ReadTagsJoinsTheListsWithItsSeparatorAndStoresOnlyWhatIsAskedFor)
{
    // The two tags differ in ID, RSSI and antenna, so a list that is swapped or out of step with
    // the others shows up in the reports.
    AddTag("E201", -40, 1);
    AddTag("00AB", -52, 2);
    const Row list = Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"ERRORCODE"});
    // The four reads share their target variables, so each report also shows what the command
    // before it left behind. The inventory started by 510 has to be running when the last read is
    // tried, and the final 510 stops it again.
    const Reports reports = Run({Command(484, u"LVAR(1)¤LVAR(2)¤¤0¤¤0¤0¤LVAR(3)¤LVAR(4)"), list,
                                 Command(484, u"LVAR(1)¤LVAR(2)¤\"<44>\"¤0¤¤0¤0¤LVAR(3)¤LVAR(4)"), list,
                                 // No RSSI or antenna targets: those keep their values.
                                 Command(484, u"LVAR(1)¤LVAR(2)¤\"+\""), list,
                                 Command(510, u"1¤LVAR(7)"),
                                 Command(484, u"LVAR(1)¤LVAR(2)¤\";\""), kErrors, list,
                                 Command(510, u"2")});
    // An empty separator gives a carriage return and "<44>" gives a comma. The third read joins
    // the IDs with "+", yet RSSI and antenna still read "-40,-52" and "1,2" from the second. The
    // refused fourth read asks for ";" but leaves "E201+00AB" in place.
    const Reports expected = {{u"E201\r00AB", u"2", u"-40\r-52", u"1\r2", u"0"},
                              {u"E201,00AB", u"2", u"-40,-52", u"1,2", u"0"},
                              {u"E201+00AB", u"2", u"-40,-52", u"1,2", u"0"},
                              {u"-903", u"Inventory is running!\r\nStop inventory first.", u"1.1796"},
                              {u"E201+00AB", u"2", u"-40,-52", u"1,2", u"-903"}};
    EXPECT_EQ(reports, expected);
}

// ---- Antenna settings --------------------------------------------------------------------------------

TEST_F(RfidApi32CommandsTest, AntennaIndexesCountFromOne)
{
    const uint32_t receive[] = {1, 2, 3};
    const uint16_t transmit[] = {150, 300};
    const uint32_t frequencies[] = {902750, 903250, 915250};
    // Splits the flat frequency list into hop tables: the first two entries form table 1 and the
    // third forms table 2. The read gives "902750;903250\r915250", with a semicolon inside a table
    // and a carriage return between tables. The fixed frequencies are not part of that result.
    const int32_t tableCounts[] = {2, 1};
    const uint32_t fixed[] = {865700, 866300};
    sim.Get<void (*)(const uint32_t*, int32_t, const uint16_t*, int32_t, int32_t, const uint32_t*, const int32_t*,
                     int32_t, const uint32_t*, int32_t)>("Sim_SetCaps")(receive, 3, transmit, 2, 1, frequencies,
                                                                        tableCounts, 2, fixed, 2);
    // These are the driver's own indexes, counted from 0. Receive 2, transmit 1 and frequency 0
    // are therefore reported as 3, 2 and 1 by the read command.
    sim.Get<void (*)(uint32_t, uint16_t, uint16_t, uint16_t)>("Sim_SetAntenna")(1, 2, 1, 0);
    sim.Get<void (*)(uint32_t, uint32_t, uint16_t)>("Sim_SetSingulation")(1, 2, 16);
    const Row all = Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)",
                            u"LVAR(8)", u"ERRORCODE"});
    // A set takes entry n as the driver's n - 1, the first entry for 0 and below; an empty
    // field keeps its setting (receive 2, transmit 1, frequency 0, session 2, population
    // 16: the driver reads antenna 1 and writes antenna 0, so each case starts from these).
    const struct {
        // The fields are receive, transmit, frequency, population and session. For "3¤¤2", receive
        // 3 becomes 2, the empty transmit stays 1 and frequency 2 becomes 1, which gives
        // RFID_SetAntennaConfig(0,2,1,1). Population and session are not indexes and go through
        // unchanged. A group whose fields are all empty is not written, so the empty parameter
        // makes no call.
        const char16_t* parameter;
        std::vector<std::string> calls;
    } sets[] = {{u"¤1", {"RFID_SetAntennaConfig(0,2,0,0)"}},
                {u"¤0", {"RFID_SetAntennaConfig(0,2,0,0)"}},
                {u"¤-3", {"RFID_SetAntennaConfig(0,2,0,0)"}},
                {u"¤2", {"RFID_SetAntennaConfig(0,2,1,0)"}},
                {u"3¤¤2", {"RFID_SetAntennaConfig(0,2,1,1)"}},
                {u"¤¤¤32", {"RFID_SetSingulationControl(0,2,32)"}},
                {u"¤¤¤¤1", {"RFID_SetSingulationControl(0,1,16)"}},
                {u"", {}}};
    std::vector<Row> rows = {Command(492, u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)¤LVAR(6)¤LVAR(7)¤LVAR(8)"), all,
                             Check(u"only one", [&](CMyFormDlg&) { sim.ClearLog(); }),
                             Command(492, u"¤¤¤LVAR(9)"), Report({u"LVAR(9)"}),
                             Check(u"asked", [&](CMyFormDlg&) {
                                 // With only the transmit index asked for, the command makes one
                                 // driver call and leaves out the capabilities and the singulation
                                 // settings.
                                 EXPECT_EQ(sim.CallLines(), std::vector<std::string>{"RFID_GetAntennaConfig(1)"});
                             })};
    // Given its full size before the rows are built, as the checks fill it by index while the page
    // runs.
    std::vector<std::vector<std::string>> writes(std::size(sets));
    for (size_t i = 0; i < std::size(sets); ++i) {
        // The index in the name keeps the check rows of the cases apart. Clearing the log here
        // limits what the "after" check sees to this one set command.
        rows.push_back(Check(u"before " + IntToString(static_cast<int32_t>(i)), [&](CMyFormDlg&) { sim.ClearLog(); }));
        rows.insert(rows.end(), {Command(493, sets[i].parameter), kErrors});
        // The loop has ended by the time the check runs, so `i` is captured by value; `writes` and
        // the fixture outlive the run and can be captured by reference.
        rows.push_back(Check(u"after " + IntToString(static_cast<int32_t>(i)), [&, i](CMyFormDlg&) {
            // The antenna writes come first and the singulation writes after them, whatever order
            // they were called in.
            writes[i] = Calls("RFID_SetAntennaConfig");
            for (const std::string& line : Calls("RFID_SetSingulationControl"))
                writes[i].push_back(line);
        }));
    }
    const Reports reports = Run(rows);
    Reports expected = {{u"1\r2\r3", u"3", u"150\r300", u"2", u"902750;903250\r915250", u"1", u"16", u"2", u"0"},
                        {u"2"}};
    // Each set command adds one success report after the two reports of the reads.
    expected.resize(expected.size() + std::size(sets), {u"0", u"", u""});
    EXPECT_EQ(reports, expected);
    for (size_t i = 0; i < std::size(sets); ++i)
        EXPECT_EQ(writes[i], sets[i].calls) << CString(sets[i].parameter).ToUtf8();
}

// ---- GPI and GPO -----------------------------------------------------------------------------------

TEST_F(RfidApi32CommandsTest, GpioOperationsAndTheirFailures)
{
    // Gives port 1 the state 5. Enabling and disabling the port below changes only the first value
    // read; the 5 stays.
    sim.Get<void (*)(uint32_t, uint32_t)>("Sim_SetGpiState")(1, 5);
    const Row values = Report({u"LVAR(1)", u"LVAR(2)", u"ERRORCODE"});
    std::vector<Row> rows = {
        Command(509, u"1¤1¤1"), kErrors,
        Command(509, u"2¤1¤LVAR(1)¤LVAR(2)"), values,
        Command(509, u"1¤1¤0"),
        Command(509, u"2¤1¤LVAR(1)¤LVAR(2)"), values,
        Check(u"event", [&](CMyFormDlg&) { sim.Get<void (*)(uint16_t, uint8_t)>("Sim_GpiEvent")(3, 1); }),
        Command(509, u"3¤LVAR(1)¤LVAR(2)"), values,
        Command(509, u"4¤4¤7"),
        Command(509, u"5¤4¤LVAR(1)"), values,
        Command(509, u"4¤4¤0"),
        Command(509, u"5¤4¤LVAR(1)"), values,
        Command(509, u"6¤4¤1"), kErrors,
        Command(509, u"0"), kErrors};
    // Each operation's library failure at its own location; the targets keep their values.
    const struct {
        // Each entry makes one operation fail and gives two reports: the error, then the
        // variables. Those still hold 0 and 1 from the successful operations before, which shows
        // that a failed read does not write its targets.
        const char* export_;
        const char16_t* parameter;
    } failures[] = {{"RFID_EnableGPIPort", u"1¤1¤1"},
                    {"RFID_GetGPIState", u"2¤1¤LVAR(1)¤LVAR(2)"},
                    {"RFID_GetEventData", u"3¤LVAR(1)¤LVAR(2)"},
                    {"RFID_SetGPOState", u"4¤4¤1"},
                    {"RFID_GetGPOState", u"5¤4¤LVAR(1)"}};
    for (const auto& failure : failures) {
        // `name` copies the pointer to a string literal, which stays valid when the check runs
        // later, after the loop variable is gone.
        rows.push_back(Check(CString::FromUtf8(failure.export_),
                             [this, name = failure.export_](CMyFormDlg&) { sim.FailNext(name, 3); }));
        rows.insert(rows.end(), {Command(509, failure.parameter), kErrors, values});
    }
    const Reports reports = Run(rows);
    const CString failed = u"failed\r\ncode 3";
    // The first eight reports belong to the working operations and the two invalid types. The GPO
    // write with 7 reads back as 1, and the second variable keeps the 1 from the GPI event because
    // operation 5 fills only one target.
    const Reports expected = {
        {u"0", u"", u""},
        {u"1", u"5", u"0"},
        {u"0", u"5", u"0"},
        {u"3", u"1", u"0"},
        {u"1", u"1", u"0"},
        {u"0", u"1", u"0"},
        {u"-915", u"Invalid operation type (6) specifyed!", u"1.1957"},
        {u"-915", u"Invalid operation type (0) specifyed!", u"1.1957"},
        {u"-915", u"Error enabling GPI port!\r\nRFID_EnableGPIPort " + failed, u"1.1952"},
        {u"0", u"1", u"-915"},
        {u"-915", u"Error reading GPI port state!\r\nRFID_GetGPIState " + failed, u"1.1953"},
        {u"0", u"1", u"-915"},
        {u"-915", u"Error reading GPI event data!\r\nRFID_GetEventData " + failed, u"1.1954"},
        {u"0", u"1", u"-915"},
        {u"-915", u"Error setting GPO port state!\r\nRFID_SetGPOState " + failed, u"1.1955"},
        {u"0", u"1", u"-915"},
        {u"-915", u"Error reading GPO port state!\r\nRFID_GetGPOState " + failed, u"1.1956"},
        {u"0", u"1", u"-915"}};
    EXPECT_EQ(reports, expected);
    // The last entry is the call that was made to fail; it is logged like the others. In the GPO
    // list below, the 7 from the command reaches the library as 1.
    const std::vector<std::string> ports = {"RFID_EnableGPIPort(1,1)", "RFID_EnableGPIPort(1,0)",
                                            "RFID_EnableGPIPort(1,1)"};
    EXPECT_EQ(Calls("RFID_EnableGPIPort"), ports);
    EXPECT_EQ(Calls("RFID_SetGPOState"),
              (std::vector<std::string>{"RFID_SetGPOState(4,1)", "RFID_SetGPOState(4,0)", "RFID_SetGPOState(4,1)"}));
}

// ---- Tag access, passwords, lock and kill -------------------------------------------------------------

TEST_F(RfidApi32CommandsTest, TagAccessUnscramblesItsPasswordsJustForTheCall)
{
    AddTag("E201");
    AddTag("E202");
    // The bank holds a control character and a "<", the two kinds of character that the marked
    // form of a read has to write as numbers.
    sim.Get<void (*)(const char*, uint32_t, const char*, int32_t)>("Sim_SetBank")("E202", 3, "\x01<B", 3);
    // Bank 3 of tag E202, offset 0, length 3, into LVAR(1). The commands add the flag for the
    // marked form and the password.
    const CString read = CString(u"3¤\"E202\"¤0¤3¤LVAR(1)¤");
    // The same flag works in both directions. Reading with 1 turns the bytes into "<1><60>B", with
    // 0 they come back as they are. Writing "A<60>B" with 1 stores the three characters A, < and
    // B, while writing "A<60>" with 0 stores those five characters literally. An empty password
    // reaches the reader as 0.
    const Reports reports = Run({
        Command(485, (read + u"0¤" + Scrambled(u"305419896")).GetString()), Report({u"LVAR(1)", u"ERRORCODE"}),
        Command(485, (read + u"1¤").GetString()), Report({u"LVAR(1)", u"ERRORCODE"}),
        Command(486, u"3¤\"E201\"¤1¤\"A<60>B\"¤1"), kErrors,
        Command(486, u"1¤\"E201\"¤0¤\"A<60>\"¤0"), kErrors,
        Command(487, (CString(u"\"E201\"¤") + Scrambled(u"9") + u"¤" + Scrambled(u"305419896") + u"¤" +
                      Scrambled(u"77")).GetString()), kErrors,
        Command(488, (CString(u"\"E201\"¤") + Scrambled(u"5") + u"¤1¤2¤1").GetString()), kErrors,
        Command(489, (CString(u"\"E201\"¤") + Scrambled(u"4294967295")).GetString()), kErrors,
        Command(485, u"3¤\"E299\"¤0¤3¤LVAR(1)"), kErrors, Report({u"LVAR(1)"}),
        Check(u"kill fails", [&](CMyFormDlg&) { sim.FailNext("RFID_Kill", 9); }),
        Command(489, (CString(u"\"E201\"¤") + Scrambled(u"4294967295")).GetString()), kErrors});
    // The read of E299, a tag that is not there, fails without any driver text and leaves the
    // marked text of the read before it in LVAR(1).
    const Reports expected = {
        {CString(std::u16string(u"\x01<B", 3)), u"0"},
        {u"<1><60>B", u"0"},
        {u"0", u"", u""},
        {u"0", u"", u""},
        {u"0", u"", u""},
        {u"0", u"", u""},
        {u"0", u"", u""},
        {u"-903", u"Error reading tag!\r\n\r\n", u"1.1798"},
        {u"<1><60>B"},
        {u"-904", u"Error killing tag!\r\nRFID_Kill failed\r\ncode 9", u"1.1806"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(Calls("RFID_Read"), (std::vector<std::string>{"RFID_Read(E202/2,bank 3,0,3,password 305419896)",
                                                            "RFID_Read(E202/2,bank 3,0,3,password 0)",
                                                            "RFID_Read(E299/2,bank 3,0,3,password 0)"}));
    // The write began at offset 1, so byte 0 is still zero. The explicit length 4 is needed, since
    // a plain literal would end at that zero.
    EXPECT_EQ(Bank("E201", 3), std::string("\0A<B", 4));
    EXPECT_EQ(Bank("E201", 1), "A<60>");
    // The passwords arrive as plain numbers. Both password writes use the current password 9, and
    // 4294967295, the largest unsigned 32-bit value, comes through without a sign or overflow. The
    // second kill is the one that was made to fail.
    const std::vector<std::string> secured = {"RFID_WriteAccessPassword(E201,new 305419896/4,password 9)",
                                              "RFID_WriteKillPassword(E201,new 77/4,password 9)",
                                              "RFID_Lock(E201,00100,password 5)",
                                              "RFID_Kill(E201,password 4294967295)",
                                              "RFID_Kill(E201,password 4294967295)"};
    std::vector<std::string> calls;
    // Keeps the password writes, locks and kills in the order they were called. Lines starting
    // with "RFID_Write(" are the ordinary bank writes and are left out; rfind with position 0
    // tests only the start of the line.
    for (const std::string& line : sim.CallLines())
        if (line.rfind("RFID_Write", 0) == 0 && line.rfind("RFID_Write(", 0) != 0)
            calls.push_back(line);
        else if (line.rfind("RFID_Lock", 0) == 0 || line.rfind("RFID_Kill", 0) == 0)
            calls.push_back(line);
    EXPECT_EQ(calls, secured);
}

// A tag is present and the reader is connected, so the missing ID is the only thing that stops the
// command. LVAR(9) is never set in these rows and gives the empty text. Run clears the log after
// connecting, so an empty log means that none of the four commands made a library call.
TEST_F(RfidApi32CommandsTest, LockAndKillWithoutATagIdAreRefusedAndNothingIsSent)
{
    AddTag("E201");
    const CString lockMessage = u"No tag ID specified!\r\nA tag is locked only by its ID.";
    const CString killMessage = u"No tag ID specified!\r\nA tag is killed only by its ID.";
    const Reports reports = Run({
        Command(488, (CString(u"¤") + Scrambled(u"5") + u"¤1¤2¤1").GetString()), kErrors,
        // An identifier whose expression gives the empty text is no identifier either.
        Command(488, u"LVAR(9)¤¤-1¤1¤1"), kErrors,
        Command(489, (CString(u"¤") + Scrambled(u"4294967295")).GetString()), kErrors,
        Command(489, u"LVAR(9)"), kErrors});
    const Reports expected = {{u"-904", lockMessage, u"1.1811"},
                              {u"-904", lockMessage, u"1.1811"},
                              {u"-904", killMessage, u"1.1813"},
                              {u"-904", killMessage, u"1.1813"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(Calls("RFID_Lock"), std::vector<std::string>{});
    EXPECT_EQ(Calls("RFID_Kill"), std::vector<std::string>{});
    EXPECT_EQ(sim.CallLog(), "") << "the reader heard nothing";
}

// ---- The asynchronous inventory through its command -----------------------------------------------------

TEST_F(RfidApi32CommandsTest, TheInventoryCommandStartsTagsToOnRfidTagFoundAndStopsThem)
{
    project.AddDataTable(1, u"TAGS", {{u"ID", 1, u"40", u"0", true}, {u"RSSI", 2, u"8"}, {u"ANT", 2, u"8"}});
    // Counted in the last S_(12) row, after the insert, so a count of 3 means the actions of three
    // tags have run through to their end.
    int found = 0;
    project.AddPage(1, u"Tags", true, {{u"PAGEVN", Fields(u"X13¤S_(12)")}});
    // Built without Run, because the page also needs its S_(12) actions. The rows therefore
    // connect, close the reader and close the form themselves. The wait has to come before the
    // stop, or tags could still be on their way when the inventory ends.
    const std::vector<Row> rows = {
        Command(482, u"\"reader\"¤5084"),
        // Unique only, with the identifier, RSSI and antenna targets.
        Command(510, u"1¤LVAR(1)¤0¤¤0¤0¤1¤LVAR(2)¤LVAR(3)"), kErrors,
        Check(u"the reader sees tags",
              [&](CMyFormDlg&) {
                  // Four reads of three tags: AB is served twice, and the unique inventory passes
                  // on only the first. Only the first element names std::tuple, which is enough
                  // for the element type of the list to be deduced.
                  for (const auto& [id, rssi, antenna] : {std::tuple{"00AB", -52, 2}, {"AB", -40, 1},
                                                          {"AB", -41, 1}, {"0102", -60, 3}})
                      sim.Get<void (*)(const char*, int32_t, int32_t)>("Sim_ServeTag")(id, rssi, antenna);
              }),
        Check(u"wait", [&](CMyFormDlg&) { EXPECT_TRUE(ui::WaitServingSent([&] { return found == 3; }, 10000)); }),
        Command(510, u"2"), kErrors,
        Check(u"stopped", [&](CMyFormDlg&) { EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u); }),
        Command(510, u"2"), kErrors,
        Command(483, u""), kErrors,
        {kCloseFormCode, u""}};
    const std::vector<Row> tagRows = {
        {59, Fields(u"¤\"Insert Into TAGS(ID, RSSI, ANT, M_SYN) Values('\"°101+°101LVAR(1)°101+°101\"', "
                    u"\"°101+°101LVAR(2)°101+°101\", \"°101+°101LVAR(3)°101+°101\", 'N')\"¤VAR(1)¤0")},
        Check(u"found", [&](CMyFormDlg&) { ++found; })};
    // Action rows are numbered from 1 within their event, so the counter starts again for S_(12).
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    order = 0;
    for (const Row& row : tagRows)
        project.AddAction(1, -2, u"S_(12)", ++order, row.code, row.parameter);
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // The reports of start, stop, second stop and close. Stopping when nothing runs is an error,
    // and the close after it still succeeds and resets the code.
    const Reports expected = {{u"0", u"", u""},
                              {u"0", u"", u""},
                              {u"-915", u"No inventory running!", u"1.1983"},
                              {u"0", u"", u""}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(found, 3);
    // The data connection is closed and taken out of the state before the project opens the stored
    // table for its own query.
    data.Close();
    state.dataDatabase = nullptr;
    const Rows stored = project.QueryData(u"Select ID, RSSI, ANT From TAGS Order By RSSI Desc");
    // AB is stored once, with -40 from its first read and not -41 from the repeat. The descending
    // order by RSSI makes the row order fixed: -40, -52, -60.
    EXPECT_EQ(stored, (Rows{{u"AB", u"-40", u"1"}, {u"00AB", u"-52", u"2"}, {u"0102", u"-60", u"3"}}));
    EXPECT_FALSE(Reader().IsConnected());
}

}  // namespace
