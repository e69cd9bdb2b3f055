// The RFIDAPI32 reader driver over the simulated "RFIDAPI32.Dll", whose own thread
// signals the driver's events: the binding and the connection, the synchronous
// inventory, the asynchronous one whose tags reach OnRFIDTagFound of a real page (stored
// there into the data database), stops from inside that event, tag access with its
// bounded wait, the antenna settings and the GPI event thread through the redirector.
#include "ScannerSims.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/rfidapi32/RfidApi32Reader.h"
#include "devices/scanners/sim/SimHost.h"
#include "runtime/MessageRedirector.h"
#include "support/Tools.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace scanner_test;
using Reports = std::vector<std::vector<CString>>;
using rfid::RfidApi32Reader;

// The text that eight operations return while an inventory runs. The tests compare it whole, line
// break included.
const CString kRunning(u"Inventory is running!\r\nStop inventory first.");

// Each test gets a freshly reset simulated library and reaches the driver through the shared
// program state. Page actions and direct calls therefore work on the same reader, and a test may
// start something in one way and check or stop it in the other.
class RfidApi32ReaderTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the lines after it work on the state. The host table
        // is handed over last, after Reset, and stays in place until TearDown takes it back.
        ActionRowsPageTest::SetUp();
        state.StartRedirector();
        sim.Reset();
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(&kEventHost);
    }
    void TearDown() override
    {
        // Destroying the reader comes first, while the library can still call its host. WaitIdle
        // then lets the library's own thread finish before the host table is withdrawn, so that no
        // late event is raised through a null table.
        state.rfidApi32Reader.reset();
        EXPECT_TRUE(sim.WaitIdle());
        sim.Get<void (*)(const SimHostCalls*)>("Sim_SetHost")(nullptr);
        ActionRowsPageTest::TearDown();
    }

    // Looked up on every call instead of being kept in a member, so that no reference outlives the
    // reset in TearDown.
    RfidApi32Reader& Reader() { return rfid::GetRfidApi32Reader(state); }
    // ASSERT_EQ leaves just this helper when it fails. The calling test carries on, so a failed
    // connection shows up as further failures after this one.
    void Connect() { ASSERT_EQ(Reader().Connect(u"reader", 5084, &state), u""); }
    // Tags added here are found by the synchronous inventory and answer reads and writes. A null
    // id gives a record without identifier.
    void AddTag(const char* id, int32_t rssi = -40, int32_t antenna = 1)
    {
        sim.Get<void (*)(const char*, int32_t, int32_t)>("Sim_AddTag")(id, rssi, antenna);
    }
    // Serves a tag to an inventory that is already running, which is how the asynchronous tests
    // feed OnRFIDTagFound. The tests therefore call it after the start.
    void ServeTag(const char* id, int32_t rssi = -40, int32_t antenna = 1)
    {
        sim.Get<void (*)(const char*, int32_t, int32_t)>("Sim_ServeTag")(id, rssi, antenna);
    }
    // The length is passed along with the bytes, so contents with a zero byte in the middle arrive
    // complete.
    void SetBank(const char* id, uint32_t bank, const std::string& bytes)
    {
        sim.Get<void (*)(const char*, uint32_t, const char*, int32_t)>("Sim_SetBank")(
            id, bank, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Returns a tag's bank for comparison with what was written. The count is cut to 64 so that
    // the string is never built from beyond the buffer.
    std::string Bank(const char* id, uint32_t bank)
    {
        char buffer[64] = {};
        const int32_t count =
            sim.Get<int32_t (*)(const char*, uint32_t, char*, int32_t)>("Sim_GetBank")(id, bank, buffer, 64);
        return std::string(buffer, static_cast<size_t>(std::min(count, 64)));
    }
    // The number of tag records the driver has allocated and not yet given back. Tests expect 0
    // once an operation has ended, whether it succeeded or failed.
    int32_t Outstanding() { return sim.Get<int32_t (*)()>("Sim_Outstanding")(); }
    std::vector<std::string> Calls(const std::string& prefix) { return sim.CallsStartingWith(prefix); }
    // The empty string for "no such call" makes a comparison fail with a readable message, where
    // back() on an empty vector would be undefined.
    std::string LastCall(const std::string& prefix)
    {
        const std::vector<std::string> calls = Calls(prefix);
        return calls.empty() ? std::string() : calls.back();
    }
    // A page whose AfterOpenForm runs `rows` and whose OnRFIDTagFound runs `tagRows`.
    Reports RunTagPage(const std::vector<Row>& rows, const std::vector<Row>& tagRows, const CString& otherEvent = {})
    {
        const CString events = otherEvent.IsEmpty() ? Fields(u"X13¤S_(12)") : Fields(u"X13¤S_(12)¤") + otherEvent;
        // The page number must be the one given to AddAction and RunCase below, which is 1 in all
        // of them.
        project.AddPage(1, u"Tags", true, {{u"PAGEVN", events}});
        int order = 0;
        for (const Row& row : rows)
            project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
        // Rows are numbered from 1 within each event, so the count starts over for the second
        // event.
        order = 0;
        for (const Row& row : tagRows)
            project.AddAction(1, -2, u"S_(12)", ++order, row.code, row.parameter);
        OpenProjectAndData();
        return RunCase(1);
    }
    // Serves messages sent to this thread until the condition holds.
    static bool Until(const std::function<bool()>& done) { return ui::WaitServingSent(done, 10000); }

    // Declared before sim, so it is constructed first and destroyed last: the library path is in
    // force for the whole life of the simulated library.
    SimulatedLibraryPath m_path;
    SimLibrary sim{u"RFIDAPI32.Dll"};
};

// ---- Binding and connection ------------------------------------------------------------------

TEST_F(RfidApi32ReaderTest, BindingNamesTheMissingExportAndFreesTheLibrary)
{
    // Each export is hidden alone, and the message must name exactly that one. Hiding
    // RFID_GetReadTag, for example, has to give "Error loading RFID_GetReadTag from
    // RFIDAPI32.dll!".
    const char* const exports[] = {"RFID_GetLastErrorInfoW", "RFID_PerformInventory", "RFID_GetReadTag",
                                   "RFID_GetEventData"};
    for (const char* name : exports) {
        SCOPED_TRACE(name);
        platform::SetHiddenExports({name});
        // A local reader, not the shared one, so that every round starts unbound.
        RfidApi32Reader reader;
        EXPECT_EQ(reader.Connect(u"reader", 5084, &state),
                  CString(u"Error loading ") + CString::FromUtf8(name) + u" from RFIDAPI32.dll!");
        EXPECT_FALSE(reader.IsBound());
        EXPECT_FALSE(reader.IsConnected());
    }
    // The exports are shown again before the path is emptied. The last failure then comes from the
    // library not being found, which has a message of its own without an export name.
    platform::SetHiddenExports({});
    platform::SetLibraryPath({});
    RfidApi32Reader reader;
    EXPECT_EQ(reader.Connect(u"reader", 5084, &state), u"Error loading RFIDAPI32.Dll!");
    // None of the five failed attempts got as far as calling a function of the library.
    EXPECT_EQ(sim.CallLog(), "");
}

TEST_F(RfidApi32ReaderTest, ConnectResultsAndAnEmptyHost)
{
    // Two results have their own text. The third case, 5, stands for the remaining ones, which
    // share the general message.
    const struct {
        int32_t result;
        const char16_t* message;
    } cases[] = {{101, u"Another Connection exists"},
                 {102, u"Unable to resolve IP or Host Name"},
                 {5, u"Unable to open connection with reader"}};
    for (const auto& c : cases) {
        // The failure holds for one call, so it is armed anew for each case, and the connect after
        // the loop succeeds.
        sim.FailNext("RFID_ConnectW", c.result);
        EXPECT_EQ(Reader().Connect(u"reader", 5084, &state), c.message);
        EXPECT_FALSE(Reader().IsConnected());
        EXPECT_TRUE(Reader().IsBound()) << "a failed connect leaves the library bound";
    }
    // Drops the three failed attempts from the log, because the lines below are compared as a
    // whole.
    sim.ClearLog();
    EXPECT_EQ(Reader().Connect(u"", 5084, &state), u"");
    EXPECT_TRUE(Reader().IsConnected());
    // An empty host is passed on as a null pointer, not as an empty string. Events 1 and 7 are
    // registered right after the connection. Event 0 is missing here since it waits for the first
    // enabled GPI port.
    const std::vector<std::string> connected = {"RFID_ConnectW(null,5084,0)", "RFID_RegisterEventNotification(1)",
                                                "RFID_RegisterEventNotification(7)"};
    EXPECT_EQ(sim.CallLines(), connected);
    sim.ClearLog();
    EXPECT_EQ(Reader().Disconnect(), u"");
    // The events are deregistered before the connection is closed, in the order in which they were
    // registered.
    const std::vector<std::string> disconnected = {"RFID_DeregisterEventNotification(1)",
                                                   "RFID_DeregisterEventNotification(7)", "RFID_Disconnect(90)"};
    EXPECT_EQ(sim.CallLines(), disconnected);
    EXPECT_FALSE(Reader().IsConnected());
    // A disconnect also frees the library, unlike the failed connects above, which leave it bound.
    EXPECT_FALSE(Reader().IsBound());
    // A driver that never connected disconnects without a call.
    RfidApi32Reader idle;
    sim.ClearLog();
    EXPECT_EQ(idle.Disconnect(), u"");
    EXPECT_EQ(sim.CallLog(), "");
}

// ---- Synchronous inventory ----------------------------------------------------------------------

TEST_F(RfidApi32ReaderTest, SynchronousInventoryListsEveryRecordInOrder)
{
    Connect();
    AddTag("AB", -40, 1);
    AddTag("00AB", -52, 2);
    AddTag("AB", -41, 1);  // read twice
    AddTag(nullptr);        // a record without identifier
    // Two hexadecimal digits make one byte, so this identifier is exactly one byte over the limit.
    const std::string overlong(2 * (rfid::kMaximumTagIdBytes + 1), 'E');
    AddTag(overlong.c_str());  // no tag has an identifier that long
    // The old content and the count of -1 show that the results are replaced and not appended to.
    CString list = u"stale";
    CString rssis;
    CString antennas;
    int32_t count = -1;
    // Of the five records, the one without identifier and the overlong one are skipped and not
    // counted. The second "AB" stays, as this inventory does not remove duplicates. The three
    // lists keep the same order, so the entries at one position belong to one record.
    EXPECT_EQ(Reader().ReadTags(list, u",", count, false, u"", 0, 0, &rssis, &antennas), u"");
    EXPECT_EQ(list, u"AB,00AB,AB");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(rssis, u"-40,-52,-41");
    EXPECT_EQ(antennas, u"1,2,1");
    EXPECT_EQ(Outstanding(), 0);

    // A pattern of one hexadecimal digit is one byte; its bit length is at most 8 and the
    // offset counts from the identifier's start 32 bits in. Only "0030" has 0x03 at bit 4.
    AddTag("0030", -60, 3);
    sim.ClearLog();
    EXPECT_EQ(Reader().ReadTags(list, u"\r", count, true, u"3", 4, 16, nullptr, nullptr), u"");
    EXPECT_EQ(list, u"0030");
    EXPECT_EQ(count, 1);
    // The requested offset 4 becomes 4 + 32 = 36, and the 16 bits asked for are cut to the 8 that
    // "03" has. In "0030" the bits 4 to 11 are 0000 0011, which is the match; in "00AB" they are
    // 0000 1010.
    EXPECT_EQ(Calls("RFID_AddPreFilter"), std::vector<std::string>{"RFID_AddPreFilter(0,bank 1,03,bits 8,offset 36,2,2)"});
    // The filter is taken away after the inventory, so it cannot narrow the next one.
    EXPECT_EQ(Calls("RFID_DeletePreFilter"), std::vector<std::string>{"RFID_DeletePreFilter(0,1)"});

    // A failed library call is reported in three lines: what was being done, the function and its
    // code.
    sim.FailNext("RFID_AddPreFilter", 3);
    EXPECT_EQ(Reader().ReadTags(list, u"\r", count, true, u"3", 4, 16, nullptr, nullptr),
              u"Error setting filter!\r\nRFID_AddPreFilter failed\r\ncode 3");
    sim.FailNext("RFID_PerformInventory", 4);
    EXPECT_EQ(Reader().ReadTags(list, u"\r", count, false, u"", 0, 0, nullptr, nullptr),
              u"Error performing inventory!\r\nRFID_PerformInventory failed\r\ncode 4");
    // A failed allocation has just the one line, without a function name or code.
    sim.FailNext("RFID_AllocateTag", 1);
    EXPECT_EQ(Reader().ReadTags(list, u"\r", count, false, u"", 0, 0, nullptr, nullptr),
              u"Error allocating tag data structure!");
    EXPECT_EQ(list, u"0030") << "failures store nothing";
    EXPECT_EQ(Outstanding(), 0) << "the record is given back on every path";
}

TEST_F(RfidApi32ReaderTest, SynchronousInventoryWithoutTagsEndsEmptyAfterItsWait)
{
    Connect();
    CString list = u"stale";
    int32_t count = -1;
    // Finding nothing is a success with an empty list and a count of 0. Reads and writes without
    // an identifier differ: they answer "No tag found!".
    EXPECT_EQ(Reader().ReadTags(list, u"\r", count, false, u"", 0, 0, nullptr, nullptr), u"");
    EXPECT_EQ(list, u"");
    EXPECT_EQ(count, 0);
}

// ---- Asynchronous inventory through a page ---------------------------------------------------------

TEST_F(RfidApi32ReaderTest, TagsFromTheLibraryThreadAreStoredByOnRfidTagFoundIntoTheDataDatabase)
{
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    project.AddDataTable(1, u"TAGS", {{u"ID", 1, u"40", u"0", true}, {u"RSSI", 2, u"8"}, {u"ANT", 2, u"8"}});
    // Counts the runs of OnRFIDTagFound. The event's last row raises it, and the "wait" row of the
    // opening event watches it, both on the page's thread.
    int found = 0;
    // The opening event connects with action 482, starts the inventory with 510, waits for the
    // tags, stops with 510 again and closes the form. While it waits it serves sent messages, and
    // that is when the second list of rows runs, once for each reported tag.
    const Reports reports = RunTagPage(
        {{482, Fields(u"\"reader\"¤5084")},
         // Unique only: "00AB" and "AB" are different tags (a search for "AB;" in the text
         // of the tags seen, "00AB;", dropped the second); "AB" again is not.
         {510, Fields(u"1¤LVAR(1)¤0¤¤0¤0¤1¤LVAR(2)¤LVAR(3)")},
         Check(u"start",
               [&](CMyFormDlg&) {
                   EXPECT_TRUE(Reader().IsInventoryRunning());
                   // Five records are served and three must be reported. The second "AB" is
                   // dropped although its signal strength differs, since uniqueness goes by the
                   // identifier alone, and the record without identifier is dropped too.
                   ServeTag("00AB", -52, 2);
                   ServeTag("AB", -40, 1);
                   ServeTag("AB", -41, 1);
                   ServeTag(nullptr);
                   ServeTag("0102", -60, 3);
               }),
         Check(u"wait", [&](CMyFormDlg&) { EXPECT_TRUE(Until([&] { return found == 3; })); }),
         {510, Fields(u"2")},
         Check(u"stop",
               [&](CMyFormDlg&) {
                   // When the stop action returns, the thread is already joined, and another stop
                   // finds nothing to end.
                   EXPECT_FALSE(Reader().IsInventoryRunning());
                   EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u);
                   EXPECT_EQ(Reader().StopInventory(), u"No inventory running!");
               }),
         {kCloseFormCode, u""}},
        {{59, Fields(u"¤\"Insert Into TAGS(ID, RSSI, ANT, M_SYN) Values('\"°101+°101LVAR(1)°101+°101\"', "
                     u"\"°101+°101LVAR(2)°101+°101\", \"°101+°101LVAR(3)°101+°101\", 'N')\"¤VAR(1)¤0")},
         Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"ERRORCODE"}),
         Check(u"found", [&](CMyFormDlg&) { ++found; })});
    // "AB" appears with -40, the value of its first sighting. The last column is the error code
    // after the insert, so 0 confirms that each row was stored.
    const Reports expected = {{u"00AB", u"-52", u"2", u"0"}, {u"AB", u"-40", u"1", u"0"}, {u"0102", u"-60", u"3", u"0"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(Outstanding(), 0);
    data.Close();
    // The state must not go on pointing at a database that has been closed.
    state.dataDatabase = nullptr;

    // The data database is keyed: the shell reads a plain copy.
    const std::filesystem::path plain = project.DeviceRoot() / "Plain.db";
    project.QueryData(u"Attach Database ? As plain Key ''", {CString(plain.string())});
    project.QueryData(u"Create Table plain.TAGS As Select * From TAGS");
    project.QueryData(u"Detach Database plain");
    const testing_support::ToolResult shell =
        testing_support::RunTool({"sqlite3", plain.string(), "Select ID, RSSI, ANT, M_SYN From TAGS Order By RSSI Desc"});
    EXPECT_EQ(shell.exitCode, 0);
    // The descending order is numeric: -40 before -52 before -60. Compared as text, the three rows
    // would come out the other way round.
    EXPECT_EQ(shell.output, "AB|-40|1|N\n00AB|-52|2|N\n0102|-60|3|N\n");
}

TEST_F(RfidApi32ReaderTest, AStopFromInsideOnRfidTagFoundEndsTheRunAndANewRunReportsTagsAgain)
{
    int found = 0;
    const Reports reports = RunTagPage(
        {Check(u"start",
               [&](CMyFormDlg&) {
                   Connect();
                   EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", false, u"", 0, 0, true, u"", u""), u"");
                   // Four tags are served, but the event stops the run at the second, so "03" and
                   // "04" must never be reported.
                   for (const char* id : {"01", "02", "03", "04"})
                       ServeTag(id);
               }),
         // The stop runs on this page's thread while the inventory thread waits for it.
         Check(u"wait", [&](CMyFormDlg&) {
             // Both conditions are needed: the second event may have run while its inventory
             // thread is still on the way out.
             EXPECT_TRUE(Until([&] { return found == 2 && Reader().InventoryThreadsAlive() == 0; }));
             // The library has to be done with the first four tags before the next run begins.
             EXPECT_TRUE(sim.WaitIdle());
             EXPECT_FALSE(Reader().IsInventoryRunning());
         }),
         Check(u"again",
               [&](CMyFormDlg&) {
                   // Again for unique tags, and "01" was already reported in the first run. Its
                   // second report shows that the list of tags seen starts empty with each run.
                   EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", false, u"", 0, 0, true, u"", u""), u"");
                   ServeTag("01");
                   EXPECT_TRUE(Until([&] { return found == 3; }));
                   // Disconnects while the inventory still runs, so the disconnect itself has to
                   // end the run and its thread.
                   EXPECT_EQ(Reader().Disconnect(), u"");
                   EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u);
               }),
         {kCloseFormCode, u""}},
        {Report({u"LVAR(1)"}), Check(u"found", [&](CMyFormDlg&) {
             // The stop happens at the second tag alone. The third event, from the new run, passes
             // through. The Report row comes before this check, so "02" is still recorded.
             if (++found == 2) {
                 EXPECT_EQ(Reader().StopInventory(), u"");
             }
         })});
    const Reports expected = {{u"01"}, {u"02"}, {u"01"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(Outstanding(), 0) << "each thread gave its record back";
}

TEST_F(RfidApi32ReaderTest, ATagStillOnItsWayWhenTheInventoryStopsIsDropped)
{
    int found = 0;
    const Reports reports = RunTagPage(
        {Check(u"start and stop",
               [&](CMyFormDlg&) {
                   Connect();
                   EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", false, u"", 0, 0, false, u"", u""), u"");
                   ServeTag("01");
                   // The thread has sent the tag; this thread has not taken it yet.
                   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                   // This loop yields without serving messages. Until would take the tag and run
                   // the event, and the situation to be tested would be gone.
                   while (!Reader().IsDeliveringTag() && std::chrono::steady_clock::now() < deadline)
                       std::this_thread::yield();
                   // On failure this leaves the lambda, not the whole test.
                   ASSERT_TRUE(Reader().IsDeliveringTag());
                   // The inventory thread is blocked in a send to this very thread. The stop must
                   // serve that send while it joins, or the two would wait for each other forever.
                   EXPECT_EQ(Reader().StopInventory(), u"");
                   EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u) << "joined while its send was served";
               }),
         Report({u"LVAR(1)"}), {kCloseFormCode, u""}},
        {Check(u"found", [&](CMyFormDlg&) { ++found; })});
    EXPECT_EQ(found, 0) << "no OnRFIDTagFound after the stop";
    // The Report row runs after the stop, and LVAR(1) is still empty: the dropped tag did not
    // reach the variable either.
    EXPECT_EQ(reports, (Reports{{u""}})) << "nothing stored";
}

TEST_F(RfidApi32ReaderTest, StartingAgainRetiresTheRunningInventoryAndDisconnectStopsIt)
{
    Connect();
    EXPECT_EQ(Reader().StopInventory(), u"No inventory running!");
    // The first run has a filter, so the restart has one to delete.
    EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", true, u"E2", 0, 8, false, u"", u""), u"");
    sim.ClearLog();
    EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", false, u"", 0, 0, false, u"", u""), u"");
    // The first three calls retire the old run: stop, purge and delete its filter. The last two
    // begin the new one, which needs no filter.
    const std::vector<std::string> restart = {"RFID_StopInventory()",        "RFID_PurgeTags()",
                                              "RFID_DeletePreFilter(0,1)",   "RFID_PurgeTags()",
                                              "RFID_PerformInventory()"};
    std::vector<std::string> calls;
    // Each inventory thread handles its own tag record, so the place of these two calls among the
    // others is not fixed. They are left out of the comparison.
    for (const std::string& line : sim.CallLines())
        if (line != "RFID_DeallocateTag()" && line != "RFID_AllocateTag()")
            calls.push_back(line);
    EXPECT_EQ(calls, restart);
    // Exactly one: the thread of the first run is gone and that of the second is there.
    EXPECT_EQ(Reader().InventoryThreadsAlive(), 1u);

    // Everything but the GPI/GPO operations refuses while the inventory runs.
    CString text;
    int32_t number = 0;
    bool flag = false;
    EXPECT_EQ(Reader().ReadTags(text, u"\r", number, false, u"", 0, 0, nullptr, nullptr), kRunning);
    EXPECT_EQ(Reader().Read(u"AB", 1, 0, 2, text, u""), kRunning);
    EXPECT_EQ(Reader().Write(u"AB", 1, 0, u"x", u""), kRunning);
    EXPECT_EQ(Reader().WritePasswords(u"AB", u"", u"1", u""), kRunning);
    EXPECT_EQ(Reader().Lock(u"AB", u"", 1, 1, 1), kRunning);
    EXPECT_EQ(Reader().Kill(u"AB", u"1"), kRunning);
    EXPECT_EQ(Reader().GetAntennaConfig(nullptr, &number, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kRunning);
    EXPECT_EQ(Reader().SetAntennaConfig(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt), kRunning);
    // Reading an output port is let through while the inventory goes on.
    EXPECT_EQ(Reader().GetGpoState(1, flag), u"");

    sim.FailNext("RFID_StopInventory", 6);
    // The library's error is still reported to the caller, though the run is over on the driver's
    // side.
    EXPECT_EQ(Reader().StopInventory(), u"Error stopping inventory!\r\nRFID_StopInventory failed\r\ncode 6");
    EXPECT_FALSE(Reader().IsInventoryRunning()) << "the state is cleaned up all the same";
    EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u);

    // A new start works after the failed stop. This run is then left for Disconnect to end.
    EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", false, u"", 0, 0, false, u"", u""), u"");
    EXPECT_EQ(Reader().Disconnect(), u"");
    EXPECT_FALSE(Reader().IsInventoryRunning());
    EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u);
    EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_Connected")(), 0);
}

TEST_F(RfidApi32ReaderTest, AConnectDuringAnInventoryEndsItsRunAndJoinsItsThread)
{
    Connect();
    EXPECT_EQ(Reader().StartInventory(u"LVAR(1)", false, u"", 0, 0, false, u"", u""), u"");
    // A second connect on a connected driver succeeds. The run that belonged to the earlier
    // connection ends with it.
    Connect();
    EXPECT_FALSE(Reader().IsInventoryRunning());
    EXPECT_EQ(Reader().StopInventory(), u"No inventory running!");
    EXPECT_EQ(Reader().Disconnect(), u"");
    EXPECT_EQ(Reader().InventoryThreadsAlive(), 0u);
}

// ---- Tag access ------------------------------------------------------------------------------------

TEST_F(RfidApi32ReaderTest, ReadsTakeTheTagsDataByteByByte)
{
    Connect();
    AddTag("E201");
    AddTag("E202");
    // The explicit length keeps the zero byte, which would otherwise end the text after "A".
    SetBank("E201", 3, std::string("A\0B", 3));
    SetBank("E202", 3, "CD");
    CString data;
    // "E202" is not the first tag in the field, so the data must have been chosen by identifier.
    EXPECT_EQ(Reader().Read(u"E202", 3, 0, 2, data, u""), u"");
    EXPECT_EQ(data, u"CD");
    // Without an identifier the first tag that answers gives the data, the rest are dropped.
    EXPECT_EQ(Reader().Read(u"", 4, 0, 3, data, u"305419896"), u"");
    // Each byte becomes one character, and the zero byte in the middle counts like the others.
    // Bank 4 was asked for, yet the data come from bank 3.
    EXPECT_EQ(data, CString(std::u16string(u"A\0B", 3)));
    EXPECT_EQ(LastCall("RFID_Read"), "RFID_Read(null/0,bank 3,0,3,password 305419896)");
    // Here the lines for the function and the code are present but empty.
    EXPECT_EQ(Reader().Read(u"E299", 3, 0, 3, data, u""), u"Error reading tag!\r\n\r\n");
    EXPECT_EQ(data, CString(std::u16string(u"A\0B", 3))) << "a failure keeps the data";
    EXPECT_EQ(Outstanding(), 0);

    // 0, 1 and 2 are passed on unchanged and 10 means 2. Everything else tried here, -1 included,
    // ends up as 3.
    const struct {
        int32_t bank;
        uint32_t mapped;
    } banks[] = {{0, 0}, {1, 1}, {2, 2}, {10, 2}, {3, 3}, {4, 3}, {5, 3}, {-1, 3}};
    for (const auto& b : banks) {
        // The result is not looked at, because the bank number handed to the library is all that
        // matters here.
        Reader().Read(u"E201", b.bank, 1, 1, data, u"");
        EXPECT_EQ(LastCall("RFID_Read"), "RFID_Read(E201/2,bank " + std::to_string(b.mapped) + ",1,1,password 0)")
            << b.bank;
    }
}

TEST_F(RfidApi32ReaderTest, WritesSendTheLowByteOfEachCharacter)
{
    Connect();
    AddTag("E201");
    AddTag("E202");
    // U+0142 has the low byte 0x42, which is "B", so the two characters are sent as 41 42.
    EXPECT_EQ(Reader().Write(u"E201", 3, 1, CString(u"A\u0142"), u"7"), u"");
    EXPECT_EQ(LastCall("RFID_Write"), "RFID_Write(E201,bank 3,1,4142/2,password 7)");
    // The write began at offset 1 of an empty bank, so byte 0 is a zero.
    EXPECT_EQ(Bank("E201", 3), std::string("\0AB", 3));
    // Without an identifier the write goes to every tag in the field, and both tags now hold "Z".
    // A read without one takes a single tag's data.
    EXPECT_EQ(Reader().Write(u"", 1, 0, u"Z", u""), u"");
    EXPECT_EQ(Bank("E201", 1), "Z");
    EXPECT_EQ(Bank("E202", 1), "Z");
    // One character makes one byte, so 70000 characters are over the limit of 65535 and the write
    // is refused.
    EXPECT_EQ(Reader().Write(u"", 1, 0, CString(std::u16string(70000, u'x')), u""),
              u"Error writing tag!\r\nThe data are longer than 65535 bytes.");
}

TEST_F(RfidApi32ReaderTest, AnAccessWithoutIdentifierWaitsABoundedTime)
{
    const std::filesystem::path settings = project.DeviceRoot() / "Windows" / "qclient.ini";
    std::filesystem::create_directories(settings.parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the driver connects.
    std::ofstream(settings) << "[Rfid]\nRfidApi32AccessTimeout=200\n";
    Connect();
    CString data;
    // No tag has been added yet, so the access ends but nobody answered.
    EXPECT_EQ(Reader().Read(u"", 3, 0, 2, data, u""), u"No tag found!");
    EXPECT_EQ(Reader().Write(u"", 3, 0, u"x", u""), u"No tag found!");
    AddTag("E201");
    // Now a tag is there, but the library holds back the signal that ends the access. The bounded
    // wait has to run out, and the message differs from that of an empty field.
    sim.Get<void (*)(int32_t)>("Sim_WithholdAccessEnd")(1);
    EXPECT_EQ(Reader().Read(u"", 3, 0, 2, data, u""),
              u"Error getting read result!\r\nThe reader did not end the access in time.");
    EXPECT_EQ(Reader().Write(u"", 3, 0, u"x", u""),
              u"Error getting write result!\r\nThe reader did not end the access in time.");
    // The accesses that timed out gave their records back as well.
    EXPECT_EQ(Outstanding(), 0);
}

TEST_F(RfidApi32ReaderTest, PasswordsLockAndKill)
{
    Connect();
    sim.ClearLog();
    // Both new passwords are empty, which means "leave as it is", so the library is not called.
    // The access password 9 alone changes nothing.
    EXPECT_EQ(Reader().WritePasswords(u"E201", u"9", u"", u""), u"");
    EXPECT_EQ(sim.CallLog(), "") << "nothing to write";
    EXPECT_EQ(Reader().WritePasswords(u"E201", u"9", u"305419896", u"77"), u"");
    const std::vector<std::string> written = {"RFID_WriteAccessPassword(E201,new 305419896/4,password 9)",
                                              "RFID_WriteKillPassword(E201,new 77/4,password 9)"};
    EXPECT_EQ(sim.CallLines(), written);
    sim.FailNext("RFID_WriteAccessPassword", 2);
    sim.ClearLog();
    EXPECT_EQ(Reader().WritePasswords(u"E201", u"", u"1", u"2"),
              u"Error setting access password!\r\nRFID_WriteAccessPassword failed\r\ncode 2");
    EXPECT_EQ(Calls("RFID_WriteKillPassword").size(), 0u) << "the first failure ends it";

    // The target picks the digit: -1, -2, 1, 2, 3 are the first to the fifth. Kind and type give
    // its value: 1 and 1 make 4, 1 and 2 make 3, 2 and 1 make 1, 2 and 2 make 2, and kind 3 makes
    // 0. So target -2 with kind 1 and type 2 gives "03000".
    const struct {
        int32_t target, kind, type;
        const char* privileges;
    } locks[] = {{-1, 1, 1, "40000"}, {-2, 1, 2, "03000"}, {1, 2, 1, "00100"},
                 {2, 2, 2, "00020"},  {3, 1, 1, "00004"},  {3, 3, 1, "00000"}};
    for (const auto& l : locks) {
        EXPECT_EQ(Reader().Lock(u"E201", u"5", l.target, l.kind, l.type), u"");
        EXPECT_EQ(LastCall("RFID_Lock"), std::string("RFID_Lock(E201,") + l.privileges + ",password 5)");
    }
    sim.ClearLog();
    // 0 lies between the valid targets and 4 just beyond them. Both are refused before the library
    // is called.
    for (int32_t target : {0, 4})
        EXPECT_EQ(Reader().Lock(u"E201", u"5", target, 1, 1), u"Specifyed memory bank can't be locked or is invalid!");
    EXPECT_EQ(sim.CallLog(), "");
    // The largest unsigned 32-bit number, which a signed conversion of the text would not hold.
    EXPECT_EQ(Reader().Kill(u"E201", u"4294967295"), u"");
    EXPECT_EQ(LastCall("RFID_Kill"), "RFID_Kill(E201,password 4294967295)");
    sim.FailNext("RFID_Kill", 9);
    EXPECT_EQ(Reader().Kill(u"E201", u""), u"Error killing tag!\r\nRFID_Kill failed\r\ncode 9");
}

// ---- Antenna settings ------------------------------------------------------------------------------

TEST_F(RfidApi32ReaderTest, AntennaSettingsReadTheTablesAndWriteAntennaZero)
{
    Connect();
    const uint32_t receive[] = {1, 2, 3};
    const uint16_t transmit[] = {150, 300};
    const uint32_t frequencies[] = {902750, 903250, 915250};
    // Splits the three frequencies above into a table of two and a table of one.
    const int32_t tableCounts[] = {2, 1};
    const uint32_t fixed[] = {865700, 866300};
    auto setCaps = sim.Get<void (*)(const uint32_t*, int32_t, const uint16_t*, int32_t, int32_t, const uint32_t*,
                                    const int32_t*, int32_t, const uint32_t*, int32_t)>("Sim_SetCaps");
    // With the fifth argument 1 the frequency list comes from the tables, and with 0, as further
    // down, from the fixed list in the last two arguments.
    setCaps(receive, 3, transmit, 2, 1, frequencies, tableCounts, 2, fixed, 2);
    sim.Get<void (*)(uint32_t, uint16_t, uint16_t, uint16_t)>("Sim_SetAntenna")(1, 2, 1, 0);
    sim.Get<void (*)(uint32_t, uint32_t, uint16_t)>("Sim_SetSingulation")(1, 2, 16);
    CString receiveList, transmitList, frequencyList;
    int32_t receiveIndex = -1, transmitIndex = -1, frequencyIndex = -1, population = -1, session = -1;
    EXPECT_EQ(Reader().GetAntennaConfig(&receiveList, &receiveIndex, &transmitList, &transmitIndex, &frequencyList,
                                        &frequencyIndex, &population, &session),
              u"");
    EXPECT_EQ(receiveList, u"1\r2\r3");
    EXPECT_EQ(transmitList, u"150\r300");
    // A semicolon separates frequencies within a table and a carriage return separates the tables.
    // Fixed frequencies are separated by carriage returns alone.
    EXPECT_EQ(frequencyList, u"902750;903250\r915250");
    EXPECT_EQ(receiveIndex, 2);
    EXPECT_EQ(transmitIndex, 1);
    EXPECT_EQ(frequencyIndex, 0);
    EXPECT_EQ(population, 16);
    EXPECT_EQ(session, 2);
    setCaps(receive, 3, transmit, 2, 0, frequencies, tableCounts, 2, fixed, 2);
    sim.ClearLog();
    EXPECT_EQ(Reader().GetAntennaConfig(nullptr, nullptr, nullptr, nullptr, &frequencyList, nullptr, nullptr, nullptr),
              u"");
    EXPECT_EQ(frequencyList, u"865700\r866300");
    // The capabilities record is handed over with its size word 1900 and version 8; the
    // library writes all 1900 bytes of it.
    EXPECT_EQ(sim.CallLines(), std::vector<std::string>{"RFID_GetReaderCapsW(1900,8)"});

    // Only what is asked for is read.
    sim.ClearLog();
    // The indexes come from the antenna's configuration, so the capabilities are not fetched for
    // them.
    EXPECT_EQ(Reader().GetAntennaConfig(nullptr, nullptr, nullptr, &transmitIndex, nullptr, nullptr, nullptr, nullptr),
              u"");
    EXPECT_EQ(sim.CallLines(), std::vector<std::string>{"RFID_GetAntennaConfig(1)"});

    sim.ClearLog();
    // Just the transmit index 0 and the session 3 are given. The driver reads antenna 1 first and
    // writes its other values back unchanged, the receive index 2 and the population 16, but
    // addresses the write to antenna 0.
    EXPECT_EQ(Reader().SetAntennaConfig(std::nullopt, 0, std::nullopt, std::nullopt, 3), u"");
    const std::vector<std::string> set = {"RFID_GetAntennaConfig(1)", "RFID_SetAntennaConfig(0,2,0,0)",
                                          "RFID_GetSingulationControl(1)", "RFID_SetSingulationControl(0,3,16)"};
    EXPECT_EQ(sim.CallLines(), set);
    sim.ClearLog();
    // With nothing to change there is neither a read nor a write.
    EXPECT_EQ(Reader().SetAntennaConfig(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt), u"");
    EXPECT_EQ(sim.CallLog(), "");

    sim.FailNext("RFID_SetSingulationControl", 5);
    // The antenna configuration is written before the singulation control. When the second step
    // fails, the first is not undone.
    EXPECT_EQ(Reader().SetAntennaConfig(1, std::nullopt, std::nullopt, 32, std::nullopt),
              u"Error setting antenna singulation control configuration!\r\nRFID_SetSingulationControl failed\r\ncode 5");
    EXPECT_EQ(LastCall("RFID_SetAntennaConfig"), "RFID_SetAntennaConfig(0,1,1,0)") << "the step before stays done";
    sim.FailNext("RFID_GetReaderCapsW", 8);
    EXPECT_EQ(Reader().GetAntennaConfig(&receiveList, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              u"Error retrieving reader capabilies!\r\nRFID_GetReaderCapsW failed\r\ncode 8");
}

// ---- GPI and GPO -----------------------------------------------------------------------------------

TEST_F(RfidApi32ReaderTest, GpiEventsReachTheCurrentPageAsGpiEvent)
{
    project.AddPage(1, u"Gpi", true, {{u"PAGEVN", Fields(u"X13¤S_(11)")}});
    project.AddAction(1, -2, u"X13", 1, kCheckCode, u"enable");
    project.AddAction(1, -2, u"S_(11)", 1, kCheckCode, u"event");
    project.AddAction(1, -2, u"S_(11)", 2, Report({u"LVAR(1)", u"LVAR(2)"}).code, Report({u"LVAR(1)", u"LVAR(2)"}).parameter);
    project.AddAction(1, -2, u"S_(11)", 3, kCloseFormCode, u"");
    OpenProjectAndData();
    // The functions are looked up by the names used in the rows above, so they must be in place
    // before RunCase.
    CheckFunctions()[u"enable"] = [&](CMyFormDlg&) {
        Connect();
        // The GPI thread reports to this window, and the redirector passes the event on to
        // whichever page is current.
        const ui::HWND window = state.redirector->GetSafeHwnd();
        EXPECT_EQ(Reader().EnableGpiPort(1, true, window), u"");
        EXPECT_EQ(Reader().EnableGpiPort(2, true, window), u"");
        // Disabling a port leaves the event thread running, as the check below shows.
        EXPECT_EQ(Reader().EnableGpiPort(2, false, window), u"");
        EXPECT_TRUE(Reader().IsGpiThreadRunning());
        EXPECT_EQ(Calls("RFID_RegisterEventNotification(0)").size(), 1u) << "one registration, one thread";
        sim.Get<void (*)(uint16_t, uint8_t)>("Sim_GpiEvent")(3, 1);
    };
    CheckFunctions()[u"event"] = [&](CMyFormDlg& page) {
        int32_t port = 0;
        int32_t value = 0;
        // The event brings no values with it. The page fetches port and value from the reader and
        // puts them into the local variables that the Report row reads next.
        EXPECT_EQ(Reader().GetGpiEventData(port, value), u"");
        page.localVariables.Set(1, IntToString(port), false, 0);
        page.localVariables.Set(2, IntToString(value), false, 0);
    };
    const Reports reports = RunCase(1);
    EXPECT_EQ(reports, (Reports{{u"3", u"1"}}));

    // 5 is neither 0 nor 1: the port's state is handed through as a number and not reduced to on
    // or off.
    sim.Get<void (*)(uint32_t, uint32_t)>("Sim_SetGpiState")(1, 5);
    bool enabled = false;
    int32_t gpiState = 0;
    EXPECT_EQ(Reader().GetGpiState(1, enabled, gpiState), u"");
    // Port 1 is still enabled from the page's opening event, since closing the page does not
    // disconnect the reader.
    EXPECT_TRUE(enabled);
    EXPECT_EQ(gpiState, 5);
    bool on = false;
    EXPECT_EQ(Reader().SetGpoState(4, true), u"");
    EXPECT_EQ(Reader().GetGpoState(4, on), u"");
    EXPECT_TRUE(on);
    sim.FailNext("RFID_GetGPOState", 3);
    EXPECT_EQ(Reader().GetGpoState(4, on), u"Error reading GPO port state!\r\nRFID_GetGPOState failed\r\ncode 3");
    sim.FailNext("RFID_EnableGPIPort", 2);
    EXPECT_EQ(Reader().EnableGpiPort(1, false, ui::HWND()),
              u"Error disabling GPI port!\r\nRFID_EnableGPIPort failed\r\ncode 2");

    // Disconnect ends the GPI thread and takes back the registration of event 0 together with it.
    EXPECT_EQ(Reader().Disconnect(), u"");
    EXPECT_FALSE(Reader().IsGpiThreadRunning());
    EXPECT_EQ(sim.Get<int32_t (*)(uint32_t)>("Sim_Registered")(0), 0);
}

TEST_F(RfidApi32ReaderTest, AFailedGpiRegistrationIsNotRetriedBeforeDisconnect)
{
    Connect();
    // Armed after Connect, which makes registrations of its own and would otherwise use up the
    // failure.
    sim.FailNext("RFID_RegisterEventNotification", 4);
    EXPECT_EQ(Reader().EnableGpiPort(1, true, ui::HWND()),
              u"Error registering for GPI port event!\r\nRFID_RegisterEventNotification failed\r\ncode 4");
    EXPECT_FALSE(Reader().IsGpiThreadRunning());
    sim.ClearLog();
    // The second port is enabled without another attempt at registering, so the call succeeds
    // although no event thread exists.
    EXPECT_EQ(Reader().EnableGpiPort(2, true, ui::HWND()), u"");
    EXPECT_EQ(sim.CallLines(), std::vector<std::string>{"RFID_EnableGPIPort(2,1)"});
    EXPECT_FALSE(Reader().IsGpiThreadRunning());
    EXPECT_EQ(Reader().Disconnect(), u"");
    // A new connection follows the disconnect, which is what allows the registration to be tried
    // again.
    Connect();
    EXPECT_EQ(Reader().EnableGpiPort(1, true, ui::HWND()), u"");
    EXPECT_TRUE(Reader().IsGpiThreadRunning()) << "a new connection registers again";
}

}  // namespace
