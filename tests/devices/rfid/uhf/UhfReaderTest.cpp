// The UHF reader commands (321, 323 to 328) as a project runs them: MFACT rows of a fixture
// page against the simulated "RFID18K6CReader.dll" and "SkyeDll.dll", whose call logs show
// what each command passed. Shown: the library and baud rate choice of the open command
// and each of its failures, the id formats and lists of the inventories (duplicates by
// whole id), the Gen2 address texts, the odd-byte read-modify-write, the access password
// forms and the settings tables; a missing export frees the library.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/uhf/UhfReader.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

#include <memory>
#include <string>

namespace {

using namespace on_page_test;

constexpr const char16_t* kRfid = u"RFID18K6CReader.dll";
constexpr const char16_t* kSkye = u"SkyeDll.dll";
// The error record as a successful command leaves it: code 0 with no message and no location, in
// the same three-part form that Expect and the Error() rows produce.
const std::vector<CString> kCleared = {u"0", u"", u""};

// Gives the code as text, because the Error() rows store the record as three strings and the
// vectors are compared whole.
std::vector<CString> Expect(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

// A row whose parameter is built at run time ("¤" stands for the field separator).
Row Built(int code, const CString& text)
{
    // Fields works on a raw character pointer, so a CString joined at run time has to be unwrapped
    // here. Literal rows call Fields directly.
    return {code, Fields(text.GetString())};
}

// A test first builds a list of rows and then lets Run execute them in order on a fixture page.
// Nothing in a row happens while the list is being built: commands, Do actions and Error() records
// all take effect inside Run. Locals that a row captures by reference must therefore live until
// Run returns, and expectations on errors, logs or reports come after it, or inside a Do row when
// they concern a moment in the middle.
class UhfReaderTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // Saved before the path is replaced, so that TearDown can put back what was there for the
        // tests that follow.
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_uhf_sim_dir)});
        platform::SetHiddenExports({});
        // The fixture holds its own reference to both libraries. That keeps the Sim_ controls and
        // the logs reachable after a command frees its library, and it is why Held gives 1 when no
        // reader is loaded and 2 when one is.
        rfidSim = platform::LoadLibrary(kRfid);
        skyeSim = platform::LoadLibrary(kSkye);
        ASSERT_NE(rfidSim, nullptr);
        ASSERT_NE(skyeSim, nullptr);
        // Drops results, tags and memory armed earlier. The open failure test relies on the same
        // call between its cases: without it the failing RFIDCreate of one case would hide the
        // failing RFIDOpen of the next.
        Sim<void (*)()>(rfidSim, "Sim_Reset")();
        Sim<void (*)()>(skyeSim, "Sim_Reset")();
    }
    void TearDown() override
    {
        // Frees what a test left open, then clears the member. The end of an AppState frees a
        // library it still holds, so a handle left here would be freed twice.
        if (state.uhfReaderLibrary != nullptr)
            platform::FreeLibrary(state.uhfReaderLibrary);
        state.uhfReaderLibrary = nullptr;
        platform::SetHiddenExports({});
        // Google Test runs TearDown even when an assertion in SetUp has failed, so either handle
        // can be null here. This loop gives back just the fixture's own references.
        for (platform::ModuleHandle sim : {rfidSim, skyeSim})
            if (sim != nullptr)
                platform::FreeLibrary(sim);
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    template <typename Function>
    Function Sim(platform::ModuleHandle sim, const char* name)
    {
        // The caller names the function's whole signature and the cast accepts whatever is given.
        // A type that differs from the simulator's export compiles and then makes a wrong call, so
        // the two must be changed together.
        return reinterpret_cast<Function>(platform::GetProcAddress(sim, name));
    }
    // The returned text is copied into a std::string, so clearing the log afterwards cannot change
    // what the caller got.
    std::string Log(platform::ModuleHandle sim) { return Sim<const char* (*)()>(sim, "Sim_Log")(); }
    // Both logs, the RFID18K6C library's first, then both cleared.
    std::string TakeLogs()
    {
        // The bar separates the two libraries: "|" alone means that neither was called, and
        // "|InventoryTag\n" means one call, to the Skye library. Because both logs are emptied,
        // each TakeLogs covers just the calls since the one before it.
        std::string logs = Log(rfidSim) + "|" + Log(skyeSim);
        Sim<void (*)()>(rfidSim, "Sim_ClearLog")();
        Sim<void (*)()>(skyeSim, "Sim_ClearLog")();
        return logs;
    }
    void SetResult(platform::ModuleHandle sim, const char* name, int32_t value)
    {
        // A set result stays until ClearResult or Sim_Reset removes it. What counts as failure
        // differs by library: the RFID18K6C calls fail on a value other than 0, the Skye calls on
        // 0. A new case needs the value that suits its library.
        Sim<void (*)(const char*, int32_t)>(sim, "Sim_SetResult")(name, value);
    }
    void ClearResult(platform::ModuleHandle sim, const char* name)
    {
        Sim<void (*)(const char*)>(sim, "Sim_ClearResult")(name);
    }
    void SetMemory(platform::ModuleHandle sim, int32_t bank, const char* hex)
    {
        Sim<void (*)(int32_t, const char*)>(sim, "Sim_SetMemory")(bank, hex);
    }
    std::string Memory(platform::ModuleHandle sim, int32_t bank, int32_t count)
    {
        return Sim<const char* (*)(int32_t, int32_t)>(sim, "Sim_Memory")(bank, count);
    }
    void AddAntennaTag(int32_t antenna, const char* epc, int32_t length = -1)
    {
        Sim<void (*)(int32_t, const char*, int32_t)>(rfidSim, "Sim_AddAntennaTag")(antenna, epc, length);
    }
    void AddTag(const char* id, int32_t type, bool unterminated = false)
    {
        // The export takes a 32-bit integer for the flag, so the bool is turned into 1 or 0 rather
        // than passed on as it is.
        Sim<void (*)(const char*, int32_t, int32_t)>(skyeSim, "Sim_AddTag")(id, type, unterminated ? 1 : 0);
    }
    void SetText(const char* name, const char* text)
    {
        Sim<void (*)(const char*, const char*)>(skyeSim, "Sim_SetText")(name, text);
    }
    void SetNumber(const char* name, int32_t value)
    {
        Sim<void (*)(const char*, int32_t)>(skyeSim, "Sim_SetNumber")(name, value);
    }
    // Counts references, not open commands: ten opens in a row on a loaded library still give 2,
    // one for the fixture and one for the reader.
    int Held(platform::ModuleHandle sim) { return platform::GetLibraryReferences(sim); }

    // A row that records the error record as code, message, location.
    Row Error()
    {
        // The counter makes every check name on the page different. The record is read when the
        // row runs, because the next command overwrites the shared one. errors grows by one entry
        // per Error() row, not per command, so an index into it counts Error() rows.
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }
    // A row that stores a text into a reference of the page.
    Row Set(const CString& reference, const CString& value)
    {
        // Both texts are captured by value, since the row runs long after the arguments of Set are
        // gone. Tests use this to put a known value into a target and later show that a failed
        // command left it alone.
        return Check(u"set" + IntToString(++checks), [reference, value](CMyFormDlg& page) {
            AssignToReference(page, reference, value, true, true, nullptr);
        });
    }
    Row Do(std::function<void()> action)
    {
        // The action is copied into the row and runs between the commands around it. It is the way
        // to arm the simulators, take logs or look at the state at an exact point of the sequence.
        return Check(u"do" + IntToString(++checks), [action](CMyFormDlg&) { action(); });
    }
    // Runs the rows on a page of the fixture project.
    std::vector<std::vector<CString>> Run(const std::vector<Row>& rows)
    {
        // The rows become case page 1, then the project is opened and that page is run. The result
        // has one list for each Report row, in row order, which is what the tests index as
        // reports[0], reports[1] and so on.
        AddCasePage(1, rows);
        OpenProjectAndData();
        return RunCase(1);
    }

    static CString Scrambled(const CString& expression)
    {
        // Uses the stored password key, so that the access password command can unscramble the
        // field again. The command gets an expression, not a finished password: a literal needs
        // its quotation marks inside the scrambled text.
        return ScrambleText(expression, StoredPasswordKey(), true);
    }

    platform::ModuleHandle rfidSim = nullptr;
    platform::ModuleHandle skyeSim = nullptr;
    // Restored in TearDown. Several tests replace the search path, and one empties it to make
    // loading fail.
    std::vector<std::filesystem::path> previousPath;
    // One entry of code, message and location for each Error() row that has run.
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

// The fields are port, baud rate code, id format, tag type filter and library. Library 2 selects
// RFID18K6CReader.dll, which does not use the first two.
const Row kOpenRfid = {321, Fields(u"0¤0¤1¤0¤2")};
// Port 1 with rate code 7, which is 9600 baud, so a successful open logs "OpenPort 1 9600". Id
// format 1 gives ids and data as characters.
const Row kOpenSkye = {321, Fields(u"1¤7¤1¤0¤1")};
// The same reader with id format 2, where ids, data and passwords are hexadecimal text.
const Row kOpenSkyeHex = {321, Fields(u"1¤7¤2¤0¤1")};
// The targets receive the ids, the tag types and the count, in that order. Then come the separator
// and the flag that turns character codes such as <13> on.
const Row kInventory = {323, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤\",\"¤0")};

// ---- Open (321) ----------------------------------------------------------------------------

TEST_F(UhfReaderTest, OpenChoosesSkyeForEveryLibraryFieldBut2AndTheRateByItsCode)
{
    // The rate is chosen by its code: 1 gives 110, 10 gives 38400, 13 gives 115200 and 15 gives
    // 256000. Codes 0, 12 and 16 all end at 57600, so 0 and a code past the list act like 12. The
    // last field of the rows is 7, 0, empty, 1, -2 and 3, and each of them leads to SkyeDll.dll.
    const struct {
        const char16_t* fields;
        int32_t idFormat;
        int32_t filter;
        const char* log;
    } cases[] = {
        {u"3¤12¤2¤5¤7", 2, 5, "|OpenPort 3 57600\n"},   {u"3¤0¤1¤0¤0", 1, 0, "|OpenPort 3 57600\n"},
        {u"4¤16¤1¤9¤", 1, 9, "|OpenPort 4 57600\n"},    {u"1¤11¤0¤0¤1", 0, 0, "|OpenPort 1 56000\n"},
        {u"1¤13¤1¤0¤1", 1, 0, "|OpenPort 1 115200\n"},  {u"1¤1¤1¤0¤1", 1, 0, "|OpenPort 1 110\n"},
        {u"1¤15¤1¤0¤1", 1, 0, "|OpenPort 1 256000\n"},  {u"1¤10¤1¤0¤1", 1, 0, "|OpenPort 1 38400\n"},
        {u"2¤6¤1¤0¤-2", 1, 0, "|OpenPort 2 4800\n"},    {u"2¤14¤1¤0¤3", 1, 0, "|OpenPort 2 128000\n"},
    };
    std::vector<std::string> logs;
    std::vector<std::vector<int64_t>> members;
    std::vector<Row> rows;
    for (const auto& c : cases) {
        // The password starts from 77, so the 0 expected afterwards can only come from the open
        // itself.
        rows.push_back(Do([this] { state.uhfAccessPassword = 77; }));
        rows.push_back({321, Fields(c.fields)});
        rows.push_back(Error());
        // Runs right after the open of its case. The library stays loaded from one case to the
        // next, so from the second case on these are repeated opens, and the reference count must
        // stay at 2.
        rows.push_back(Do([&] {
            logs.push_back(TakeLogs());
            members.push_back({state.uhfReaderKind, state.uhfIdFormat, state.uhfTagTypeFilter, state.uhfAccessPassword,
                               Held(skyeSim)});
        }));
    }
    Run(rows);
    ASSERT_EQ(logs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], kCleared) << i;
        EXPECT_EQ(logs[i], cases[i].log) << i;
        // Kind 1, the two options, the password reset, the library loaded once and reused.
        EXPECT_EQ(members[i], (std::vector<int64_t>{1, cases[i].idFormat, cases[i].filter, 0, 2})) << i;
    }
}

// The two opens differ in port (9 and 1) and rate code (13 and 1), yet both must log the same
// three calls. The second one runs on a library that is already loaded: it creates, opens and sets
// the mode again without loading or closing anything first.
TEST_F(UhfReaderTest, OpenOfRfid18K6CIgnoresPortAndRateAndRepeatsItsCallsOnTheSameLibrary)
{
    std::vector<std::string> logs;
    Run({{321, Fields(u"9¤13¤2¤4¤2")}, Error(), Do([&] {
             logs.push_back(TakeLogs());
             EXPECT_EQ(state.uhfReaderKind, 2);
             EXPECT_EQ(state.uhfIdFormat, 2);
             EXPECT_EQ(state.uhfTagTypeFilter, 4);
             EXPECT_EQ(Held(rfidSim), 2);
         }),
         {321, Fields(u"1¤1¤1¤0¤2")}, Error(), Do([&] {
             logs.push_back(TakeLogs());
             EXPECT_EQ(Held(rfidSim), 2) << "the loaded library is used again";
         })});
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{kCleared, kCleared}));
    // The bar at the end, with nothing behind it, shows that the Skye library was not touched.
    const std::string calls = "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\n|";
    EXPECT_EQ(logs, (std::vector<std::string>{calls, calls}));
}

TEST_F(UhfReaderTest, EachOpenFailureIsReportedAndOnlyAMissingExportFreesTheLibrary)
{
    // Three groups of failure are covered. A call that returns a failure gives -910 and keeps the
    // library, a missing export gives -804 and frees it, and a library that cannot be found gives
    // -801 and was never loaded. The location tells the steps apart, so each row has its own.
    const struct {
        const char* name;
        Row open;
        // Runs as a row of its own directly before the open. Calling it while the rows are built
        // would leave just the last case armed.
        std::function<void()> arm;
        int code;
        CString message;  // the start of the message
        const char16_t* location;
        bool loaded;  // the library stays loaded
    } cases[] = {
        {"create", kOpenRfid, [&] { SetResult(rfidSim, "RFIDCreate", 3); }, -910, u"Error initializing reader!",
         u"1.1771", true},
        {"open", kOpenRfid, [&] { SetResult(rfidSim, "RFIDOpen", -1); }, -910, u"Error opening reader port!",
         u"1.1772", true},
        {"mode", kOpenRfid, [&] { SetResult(rfidSim, "RFIDSetOperationMode", 1); }, -910,
         u"Error configuring reader!", u"1.1808", true},
        {"port", kOpenSkye, [&] { SetResult(skyeSim, "OpenPort", 0); }, -910, u"Error opening reader port!", u"1.1127",
         true},
        {"no create", kOpenRfid, [] { platform::SetHiddenExports({"RFIDCreate"}); }, -804,
         u"Error loading RFIDCreate function from RFID18K6CReader.dll!\r\n", u"1.1769", false},
        {"no open", kOpenRfid, [] { platform::SetHiddenExports({"RFIDOpen"}); }, -804,
         u"Error loading RFIDOpen function from RFID18K6CReader.dll!\r\n", u"1.1770", false},
        {"no mode", kOpenRfid, [] { platform::SetHiddenExports({"RFIDSetOperationMode"}); }, -804,
         u"Error loading RFIDSetOperationMode function from RFID18K6CReader.dll!\r\n", u"1.1807", false},
        {"no port", kOpenSkye, [] { platform::SetHiddenExports({"OpenPort"}); }, -804,
         u"Error loading OpenPort function from SkyeDll.dll!\r\n", u"1.1126", false},
        {"no rfid library", kOpenRfid, [] { platform::SetLibraryPath({}); }, -801,
         u"Error loading RFID18K6CReader.dll!\r\n", u"1.1768", false},
        {"no skye library", kOpenSkye, [] { platform::SetLibraryPath({}); }, -801, u"Error loading SkyeDll.dll!\r\n",
         u"1.1125", false},
    };
    std::vector<Row> rows;
    std::vector<bool> loaded;
    std::vector<std::string> logs;
    // c refers to an element of cases, which lives until the test ends. That is what makes it
    // possible to use the case's data in rows that run later.
    for (const auto& c : cases) {
        rows.push_back(Do(c.arm));
        rows.push_back(c.open);
        rows.push_back(Error());
        // The loaded flag is taken first. Then the exports and the search path are made whole
        // again, so that the inventory that follows depends on one thing only: whether the open
        // left a library behind. The log is emptied to keep the open's calls out of the
        // inventory's.
        rows.push_back(Do([&] {
            loaded.push_back(state.uhfReaderLibrary != nullptr);
            platform::SetHiddenExports({});
            platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_uhf_sim_dir)});
            TakeLogs();
        }));
        // A tag command then reaches the library, or finds none.
        rows.push_back(kInventory);
        rows.push_back(Error());
        // The log is taken before the resets. Freeing the library and resetting both simulators
        // gives the next case a fresh load and no armed result from this one.
        rows.push_back(Do([&] {
            logs.push_back(TakeLogs());
            if (state.uhfReaderLibrary != nullptr)
                platform::FreeLibrary(state.uhfReaderLibrary);
            state.uhfReaderLibrary = nullptr;
            Sim<void (*)()>(rfidSim, "Sim_Reset")();
            Sim<void (*)()>(skyeSim, "Sim_Reset")();
        }));
    }
    Run(rows);
    // Each case has two Error() rows, so the open of case i is at 2 * i and its inventory at 2 * i
    // + 1.
    ASSERT_EQ(errors.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& error = errors[2 * i];
        EXPECT_EQ(error[0], IntToString(cases[i].code)) << cases[i].name;
        EXPECT_EQ(error[2], CString(cases[i].location)) << cases[i].name;
        // Only the start is compared for all cases, because -801 and -804 messages go on with a
        // text from the system. The -910 messages have nothing after them and are compared whole
        // below.
        EXPECT_EQ(error[1].Left(cases[i].message.GetLength()), cases[i].message) << cases[i].name;
        if (cases[i].code == -910)
            EXPECT_EQ(error[1], cases[i].message) << cases[i].name;
        else
            EXPECT_GT(error[1].GetLength(), cases[i].message.GetLength()) << "the system's text follows";
        EXPECT_EQ(loaded[i], cases[i].loaded) << cases[i].name;
        // With a library loaded the inventory must get past the reader check. It may still fail in
        // another way after a half-finished open, so the test asks only that the error is a
        // different one.
        if (cases[i].loaded)
            EXPECT_NE(errors[2 * i + 1], Expect(-912, u"Reader not initialized!", u"1.1130")) << cases[i].name;
        else
            EXPECT_EQ(errors[2 * i + 1], Expect(-912, u"Reader not initialized!", u"1.1130")) << cases[i].name;
    }
    // After the failed port open the inventory reached the library.
    EXPECT_EQ(logs[3], "|InventoryTag\n");
}

TEST_F(UhfReaderTest, AnOpenOfTheOtherLibraryLooksInTheLoadedOneFreesItAndTheNextOpenLoadsTheOther)
{
    std::vector<bool> loaded;
    // One row used four times in the list below, so loaded gets four values, the first of them
    // after the second open.
    const Row record = Do([&] { loaded.push_back(state.uhfReaderLibrary != nullptr); });
    // An open looks its exports up in whatever library is loaded. Opening RFID18K6C while SkyeDll
    // is loaded finds no RFIDCreate, reports -804 and frees SkyeDll (false). The same open again
    // loads the right library (true). The way back to Skye goes the same way: OpenPort is missing
    // (false), and the repeated open works (true).
    Run({kOpenSkye, Error(), kOpenRfid, Error(), record, kOpenRfid, Error(), record, kOpenSkye, Error(), record,
         kOpenSkye, Error(), record, Do([&] {
             EXPECT_EQ(TakeLogs(), "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\n|OpenPort 1 9600\n"
                                   "OpenPort 1 9600\n");
         })});
    // Five Error() rows: the opens at 0, 2 and 4 succeed, and those at 1 and 3 fail on the first
    // export they look up.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], kCleared);
    EXPECT_EQ(errors[1][0], u"-804");
    EXPECT_EQ(errors[1][2], u"1.1769");
    EXPECT_EQ(errors[1][1].Find(u"Error loading RFIDCreate function from RFID18K6CReader.dll!\r\n"), 0);
    EXPECT_EQ(errors[2], kCleared);
    EXPECT_EQ(errors[3][0], u"-804");
    EXPECT_EQ(errors[3][2], u"1.1126");
    EXPECT_EQ(errors[3][1].Find(u"Error loading OpenPort function from SkyeDll.dll!\r\n"), 0);
    EXPECT_EQ(errors[4], kCleared);
    EXPECT_EQ(loaded, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(state.uhfReaderKind, 1);
}

TEST_F(UhfReaderTest, TheEndOfTheRunFreesALoadedLibraryWithoutClosingTheReader)
{
    {
        // The inner block ends the AppState's life, and with it the run. The library is loaded
        // directly and the kind set by hand, so no open puts calls into the log. An empty log
        // after the block then means that neither RFIDClose nor RFIDDestroy was called.
        AppState ending;
        ending.uhfReaderLibrary = platform::LoadLibrary(kRfid);
        ending.uhfReaderKind = 2;
        ASSERT_EQ(Held(rfidSim), 2);
    }
    EXPECT_EQ(Held(rfidSim), 1);
    EXPECT_EQ(TakeLogs(), "|");
}

// Regression: the root page's end left the library loaded, so the next project of the run
// passed the reader check without an open, and its open of the other kind looked the
// exports up in the old library (-804 at 1.1769).
TEST_F(UhfReaderTest, TheNextProjectOfTheRunOpensTheOtherReaderLibrary)
{
    // Each row of the two projects records the run's error record, and the libraries held.
    std::vector<std::vector<CString>> seen;
    // Reads the state through the page that is running, because the rows belong to two projects
    // that are run one after the other by the launcher.
    auto record = [&](const CString& name) {
        return Check(name, [&](CMyFormDlg& page) {
            const ErrorRecord& error = page.appState->sharedError;
            // Six values: code, message and location, then 1 or 0 for a loaded library, then the
            // reference counts of the RFID18K6C and the Skye simulator.
            seen.push_back({IntToString(error.code), error.message, error.location,
                            IntToString(page.appState->uhfReaderLibrary != nullptr), IntToString(Held(rfidSim)),
                            IntToString(Held(skyeSim))});
        });
    };
    // Shop opens the SkyeDll reader, leaves it open and hands over to Other, which opens
    // the RFID18K6CReader reader, takes an inventory and ends the run.
    AddFirstPageRows(project, {kOpenSkye, record(u"shop"), {17, Fields(u"\"Other\"¤0¤0")}});
    // The second project has to exist beside the first before the launcher starts, since the last
    // row of Shop hands over to it by name.
    testing_support::AddProjectBeside(project.DeviceRoot(), u"Other", [&](testing_support::ProjectFixture& other) {
        AddFirstPageRows(other, {record(u"before"), kOpenRfid, record(u"open"),
                                 Do([&] { AddAntennaTag(0, "E2001234"); }), kInventory, record(u"inventory"),
                                 Report({u"LVAR(1)", u"LVAR(3)"}), {kCloseFormCode, u""}});
    });
    const Reports reports = RunLauncher(u"Shop");
    // Read the last two columns as counts above the fixture's own reference. Shop's open raises
    // the Skye count to 2, the handover brings it back to 1, and the open in Other raises the
    // RFID18K6C count to 2, where the inventory leaves it.
    EXPECT_EQ(seen, (std::vector<std::vector<CString>>{
                        {u"0", u"", u"", u"1", u"1", u"2"},  // Shop's open holds SkyeDll
                        {u"0", u"", u"", u"0", u"1", u"1"},  // freed with Shop's root page
                        {u"0", u"", u"", u"1", u"2", u"1"},
                        {u"0", u"", u"", u"1", u"2", u"1"},
                    }));
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"E2001234", u"1"}));
    // The Skye log has its OpenPort and no ClosePort: the end of the root page gives the library
    // back without the calls of the close command.
    EXPECT_EQ(TakeLogs(), "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\n"
                          "RFIDInventory 0 0 0 cleared 1 3000\nRFIDCancelOperation\n"
                          "RFIDGetAntennaStatus 0\nRFIDGetAccessData 0 0\n|OpenPort 1 9600\n");
}

TEST_F(UhfReaderTest, AnOpenedReaderWorksUntilTheCloseCommandFreesTheLibrary)
{
    // The row with code 322 and no fields closes the reader. It is run once for each library, and
    // between the two an inventory without a reader shows that the close took effect.
    const auto reports =
        Run({kOpenRfid, Do([&] { AddAntennaTag(0, "E2001234"); }), kInventory, Error(), {322, u""}, Error(),
             Do([&] {
                 EXPECT_EQ(state.uhfReaderLibrary, nullptr);
                 EXPECT_EQ(Held(rfidSim), 1);
             }),
             kInventory, Error(), Report({u"LVAR(1)", u"LVAR(3)"}), kOpenSkye, {322, u""}, Error(), Do([&] {
                 // For RFID18K6C the close command calls RFIDClose and then RFIDDestroy. For Skye
                 // it is ClosePort alone. The refused inventory in between adds nothing to either
                 // log.
                 EXPECT_EQ(TakeLogs(), "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\n"
                                       "RFIDInventory 0 0 0 cleared 1 3000\nRFIDCancelOperation\n"
                                       "RFIDGetAntennaStatus 0\nRFIDGetAccessData 0 0\nRFIDClose 0\nRFIDDestroy 0\n"
                                       "|OpenPort 1 9600\nClosePort\n");
             })});
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{kCleared, kCleared,
                                                         Expect(-912, u"Reader not initialized!", u"1.1130"),
                                                         kCleared}));
    // The id and the count come from the first inventory. The second one failed with -912 and left
    // both targets as they were.
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"E2001234", u"1"}));
    EXPECT_EQ(state.uhfReaderLibrary, nullptr);
}

// ---- Inventory (323) -----------------------------------------------------------------------

// ---- Inventory (323) -----------------------------------------------------------------------

const CString kTargets = u"LVAR(1)¤LVAR(2)¤LVAR(3)¤";

// With "F" as the separator the first two ids give "E2001111F3000AABB". That text already contains
// "1111" and also "111F30", which starts in the first id and ends in the second. Both are ids of
// their own and must be listed, while the repeated E2001111 and 3000AABB must not. With 2000 that
// makes five.
TEST_F(UhfReaderTest, Rfid18K6CInventoryListsEachWholeIdOnceOverAllAntennas)
{
    // Two antennas: a repeat across antennas, an id inside a listed id, an id that reads
    // across the separator "F" of two listed ids, records whose length lies outside the
    // record or leaves no EPC, and a third antenna that reports tags it does not give.
    std::string log;
    const auto reports =
        Run({kOpenRfid, Do([&] {
                 AddAntennaTag(0, "E2001111");
                 AddAntennaTag(0, "3000AABB");
                 AddAntennaTag(1, "E2001111");
                 AddAntennaTag(1, "1111");
                 AddAntennaTag(1, "111F30");
                 AddAntennaTag(1, "0102", 400);
                 AddAntennaTag(1, "0103", 4);
                 AddAntennaTag(1, "3000AABB");
                 AddAntennaTag(1, "2000");
                 // Antenna 2 claims two tags although none was added to it. Both are asked for, as
                 // the log shows, but neither adds an id or raises the count.
                 Sim<void (*)(int32_t, int32_t)>(rfidSim, "Sim_SetAntennaTagCount")(2, 2);
                 TakeLogs();
             }),
             Set(u"LVAR(2)", u"kept"), Built(323, kTargets + u"\"F\"¤0"), Error(),
             Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}), Do([&] { log = TakeLogs(); }),
             Built(323, kTargets + u"\"\"¤0"), Report({u"LVAR(1)"}),
             Built(323, kTargets + u"\"<13><10>\"¤1"), Report({u"LVAR(1)"})});
    // Three inventories but a single Error() row, so errors has one entry, from the inventory with
    // "F".
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{kCleared}));
    // LVAR(2), the target for tag types, keeps the text set before the command: this library's
    // inventory does not write it.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"E2001111F3000AABBF1111F111F30F2000", u"kept", u"5"}));
    // An empty separator field falls back to a carriage return.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"E2001111\r3000AABB\r1111\r111F30\r2000"}));
    // The codes flag is 1 in this row, so "<13><10>" is taken as carriage return and line feed
    // rather than as eight characters.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"E2001111\r\n3000AABB\r\n1111\r\n111F30\r\n2000"}));
    // The order matters for the reader: the inventory is cancelled before its results are read,
    // then each antenna is asked for its status and its records in turn. Records with a bad length
    // or a repeated id are still fetched and are dropped afterwards.
    EXPECT_EQ(log, "RFIDInventory 0 0 0 cleared 1 3000\nRFIDCancelOperation\nRFIDGetAntennaStatus 0\n"
                   "RFIDGetAccessData 0 0\nRFIDGetAccessData 0 1\nRFIDGetAntennaStatus 1\n"
                   "RFIDGetAccessData 1 0\nRFIDGetAccessData 1 1\nRFIDGetAccessData 1 2\nRFIDGetAccessData 1 3\n"
                   "RFIDGetAccessData 1 4\nRFIDGetAccessData 1 5\nRFIDGetAccessData 1 6\nRFIDGetAntennaStatus 2\n"
                   "RFIDGetAccessData 2 0\nRFIDGetAccessData 2 1\n|");
}

TEST_F(UhfReaderTest, TheDuplicateTestComparesWholeIdsNotTheListText)
{
    // The ids the substring search over the list text dropped: one inside a listed id,
    // and one that reads across the separator between two listed ids.
    const struct {
        // These cases call the list class directly, without a page. In the third, "AB" and "CD"
        // joined by "A" give "ABACD", which contains "BACD", yet "BACD" is added and the text
        // becomes "ABACDABACD". The fourth shows that upper and lower case are different ids, the
        // fifth that an empty id is skipped and leaves no separator behind.
        std::vector<const char16_t*> ids;
        const char16_t* separator;
        const char16_t* listed;
    } cases[] = {
        {{u"E2001111", u"1111"}, u",", u"E2001111,1111"},
        {{u"AB12", u"12CD", u"B1"}, u",", u"AB12,12CD,B1"},
        {{u"AB", u"CD", u"BACD"}, u"A", u"ABACDABACD"},
        {{u"AB", u"AB", u"ab"}, u",", u"AB,ab"},
        {{u"", u"01", u""}, u",", u"01"},
    };
    for (const auto& c : cases) {
        rfid::uhf::TagIdList list{CString(c.separator)};
        for (const char16_t* id : c.ids)
            list.AddUnique(id);
        EXPECT_EQ(list.Text(), CString(c.listed)) << CString(c.listed).ToUtf8();
    }
}

// The inventory has two status words, and either one being other than 0 is a failure: the test
// sets 0 and 5, then 2 and 0. It stops right after RFIDInventory, with no cancel and no antenna
// query, and a tag that is present is not reported.
TEST_F(UhfReaderTest, Rfid18K6CInventoryFailsOnAStatusWordAndStoresNothing)
{
    const auto reports = Run({kOpenRfid, Do([&] {
                                  AddAntennaTag(0, "E200");
                                  Sim<void (*)(uint32_t, uint32_t)>(rfidSim, "Sim_SetInventoryStatus")(0, 5);
                                  TakeLogs();
                              }),
                              Set(u"LVAR(1)", u"old"), kInventory, Error(), Report({u"LVAR(1)"}),
                              Do([&] { EXPECT_EQ(TakeLogs(), "RFIDInventory 0 0 0 cleared 1 3000\n|"); }),
                              Do([&] { Sim<void (*)(uint32_t, uint32_t)>(rfidSim, "Sim_SetInventoryStatus")(2, 0); }),
                              kInventory, Error()});
    const std::vector<CString> failed = Expect(-903, u"Error reading tags or no tag found!", u"1.1780");
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{failed, failed}));
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"old"}));
}

TEST_F(UhfReaderTest, SkyeInventoryListsIdsAndTypesByFilterAndIdFormat)
{
    // Unlike the RFID18K6C list, this one keeps repeats, because each id has its type at the same
    // place in the second target. The tag 41424344 was added twice, so without a filter there are
    // four entries with types 5,3,5,7, and with filter 5 there are two. In character format 0D41
    // becomes a carriage return and "A", shown as "<13>A" when the codes flag is on.
    const struct {
        const char* name;
        const char16_t* open;  // fields of the open command
        const char16_t* flags; // separator and codes flag
        std::vector<CString> listed;
    } cases[] = {
        {"every tag, hexadecimal", u"1¤7¤2¤0¤1", u"\",\"¤0", {u"41424344,0D41,41424344,4A", u"5,3,5,7", u"4"}},
        {"type 5", u"1¤7¤2¤5¤1", u"\",\"¤0", {u"41424344,41424344", u"5,5", u"2"}},
        {"characters", u"1¤7¤1¤0¤1", u"\";\"¤0", {u"ABCD;\rA;ABCD;J", u"5;3;5;7", u"4"}},
        {"characters with codes", u"1¤7¤1¤3¤1", u"\"\"¤1", {u"<13>A", u"3", u"1"}},
        {"no type 9", u"1¤7¤1¤9¤1", u"\",\"¤0", {u"", u"", u"0"}},
    };
    // The tags are added once and stay for all cases. Only the open and the inventory are
    // repeated.
    std::vector<Row> rows = {Do([&] {
        AddTag("41424344", 5);
        AddTag("0D41", 3);
        AddTag("41424344", 5);
        AddTag("4A", 7);
    })};
    for (const auto& c : cases) {
        // Id format and type filter belong to the open command, so a case that changes them has to
        // open the reader again.
        rows.push_back({321, Fields(c.open)});
        rows.push_back(Built(323, kTargets + c.flags));
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}));
    }
    const auto reports = Run(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], kCleared) << cases[i].name;
        EXPECT_EQ(reports[i], cases[i].listed) << cases[i].name << " " << Describe(reports[i]);
    }
}

TEST_F(UhfReaderTest, SkyeInventoryOfNoTagSucceedsAndBadCountsAreRefused)
{
    // Takes the Skye inventory through its odd counts: no tag at all, one tag whose id has no end
    // mark, a count of -4, a count of 1048576 and last a failing call. The count is checked after
    // InventoryTag and before any record is asked for.
    std::vector<std::string> logs;
    const auto reports = Run(
        {kOpenSkyeHex, Do([&] { TakeLogs(); }), Set(u"LVAR(2)", u"x"), kInventory, Error(),
         Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}), Do([&] { logs.push_back(TakeLogs()); }),
         // A record whose id fills its whole area is read no further than the area.
         Do([&] { AddTag("3", 1, true); }), kInventory, Error(), Report({u"LVAR(1)", u"LVAR(3)"}),
         Do([&] {
             TakeLogs();
             Sim<void (*)(int32_t)>(skyeSim, "Sim_SetReportedCount")(-4);
         }),
         kInventory, Error(), Do([&] { Sim<void (*)(int32_t)>(skyeSim, "Sim_SetReportedCount")(1 << 20); }), kInventory,
         Error(), Do([&] { logs.push_back(TakeLogs()); }), Do([&] { SetResult(skyeSim, "InventoryTag", 0); }),
         kInventory, Error(), Report({u"LVAR(3)"})});
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], kCleared);
    // No tag is a success: the ids and types are emptied, so the "x" put into LVAR(2) is gone, and
    // the count is 0.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"", u"", u"0"}));
    EXPECT_EQ(logs[0], "|InventoryTag\n") << "no records asked for";
    EXPECT_EQ(errors[1], kCleared);
    // The id area holds 52 characters, and with no zero byte in it all 52 belong to the id.
    // Reading on past the area would make the text longer.
    EXPECT_EQ(reports[1], (std::vector<CString>{CString(std::u16string(52, u'3').c_str()), u"1"}));
    EXPECT_EQ(errors[2], Expect(-907, u"Invalid tag count from reader!", u"1.1213"));
    EXPECT_EQ(errors[3], Expect(-907, u"Invalid tag count from reader!", u"1.1213"));
    EXPECT_EQ(logs[1], "|InventoryTag\nInventoryTag\n") << "no records for a count out of range";
    EXPECT_EQ(errors[4], Expect(-915, u"Error reading tags or no tag found!", u"1.1133"));
    // Still the count of the earlier inventory that found one tag. The three failures since then
    // did not store anything.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"1"}));
}

// ---- Missing exports of the tag and settings commands -------------------------------------------

TEST_F(UhfReaderTest, AMissingExportIsReportedWithItsLocationAndFreesTheLibrary)
{
    // In the RFID18K6C inventory two exports share location 1.1779, so the name in the message is
    // what tells them apart. The Gen2 write rows use "ab", two bytes that need no read, and a
    // hidden ReadGen2Block still fails them: both exports are looked up before the length decides
    // which are called.
    const struct {
        Row open;
        Row command;
        const char* hidden;
        const char16_t* library;
        const char16_t* location;
    } cases[] = {
        {kOpenRfid, kInventory, "RFIDInventory", kRfid, u"1.1777"},
        {kOpenRfid, kInventory, "RFIDGetAntennaStatus", kRfid, u"1.1778"},
        {kOpenRfid, kInventory, "RFIDGetAccessData", kRfid, u"1.1779"},
        {kOpenRfid, kInventory, "RFIDCancelOperation", kRfid, u"1.1779"},
        {kOpenSkye, kInventory, "InventoryTag", kSkye, u"1.1131"},
        {kOpenSkye, kInventory, "GetTags", kSkye, u"1.1132"},
        {kOpenRfid, {324, Fields(u"1¤1¤\"E2\"¤0¤1¤LVAR(1)¤0")}, "RFIDSelectEPC", kRfid, u"1.1781"},
        {kOpenRfid, {324, Fields(u"1¤1¤\"E2\"¤0¤1¤LVAR(1)¤0")}, "RFIDDeselectEPC", kRfid, u"1.1782"},
        {kOpenRfid, {324, Fields(u"1¤1¤\"E2\"¤0¤1¤LVAR(1)¤0")}, "RFIDTagReadFile", kRfid, u"1.1783"},
        {kOpenSkye, {324, Fields(u"3¤1¤\"E2\"¤0¤1¤LVAR(1)¤0")}, "ReadISO180006BBlock", kSkye, u"1.1135"},
        {kOpenSkye, {324, Fields(u"1¤1¤\"E2\"¤0¤1¤LVAR(1)¤0")}, "ReadGen2Block", kSkye, u"1.1137"},
        {kOpenRfid, {325, Fields(u"1¤1¤\"E2\"¤0¤\"ab\"¤0")}, "RFIDSelectEPC", kRfid, u"1.1786"},
        {kOpenRfid, {325, Fields(u"1¤1¤\"E2\"¤0¤\"ab\"¤0")}, "RFIDDeselectEPC", kRfid, u"1.1787"},
        {kOpenRfid, {325, Fields(u"1¤1¤\"E2\"¤0¤\"ab\"¤0")}, "RFIDTagBlockWrite", kRfid, u"1.1788"},
        {kOpenSkye, {325, Fields(u"3¤1¤\"E2\"¤0¤\"ab\"¤0")}, "WriteISO180006BBlock", kSkye, u"1.1140"},
        {kOpenSkye, {325, Fields(u"1¤1¤\"E2\"¤0¤\"ab\"¤0")}, "ReadGen2Block", kSkye, u"1.1141"},
        {kOpenSkye, {325, Fields(u"1¤1¤\"E2\"¤0¤\"ab\"¤0")}, "WriteGen2Block", kSkye, u"1.1142"},
        {kOpenSkye, {326, u""}, "SendAccessPass", kSkye, u"1.1147"},
        {kOpenSkye, {327, Fields(u"1¤LVAR(1)")}, "GetPowerLevel", kSkye, u"1.1150"},
        {kOpenSkye, {327, Fields(u"2¤LVAR(1)")}, "GetFrequency", kSkye, u"1.1152"},
        {kOpenSkye, {327, Fields(u"3¤LVAR(1)")}, "GetFrequency", kSkye, u"1.1152"},
        {kOpenSkye, {327, Fields(u"4¤LVAR(1)")}, "GetHopChannelSpacing", kSkye, u"1.1154"},
        {kOpenSkye, {327, Fields(u"5¤LVAR(1)")}, "GetListenBeforeTalk", kSkye, u"1.1156"},
        {kOpenSkye, {327, Fields(u"6¤LVAR(1)")}, "GetLibraryVersion", kSkye, u"1.1158"},
        {kOpenSkye, {327, Fields(u"0¤LVAR(1)")}, "GetFWVersion", kSkye, u"1.1159"},
        {kOpenSkye, {328, Fields(u"1¤5¤0")}, "SetPowerLevel", kSkye, u"1.1162"},
        {kOpenSkye, {328, Fields(u"3¤5¤0")}, "SetFrequency", kSkye, u"1.1164"},
        {kOpenSkye, {328, Fields(u"4¤5¤0")}, "SetHopChannelSpacing", kSkye, u"1.1166"},
        {kOpenSkye, {328, Fields(u"9¤5¤0")}, "SetListenBeforeTalk", kSkye, u"1.1168"},
        // The settings commands use the "SkyeDll.dll" exports whichever library is loaded.
        {kOpenRfid, {327, Fields(u"1¤LVAR(1)")}, nullptr, kSkye, u"1.1150"},
        {kOpenRfid, {328, Fields(u"2¤5¤0")}, nullptr, kSkye, u"1.1164"},
    };
    std::vector<Row> rows;
    std::vector<bool> loaded;
    for (const auto& c : cases) {
        rows.push_back(c.open);
        // Hidden only after the open, which needs its own exports. The name is captured by value.
        // A null name hides nothing, and the failure then comes from the loaded library not having
        // the export.
        rows.push_back(Do([hidden = c.hidden] {
            platform::SetHiddenExports(hidden != nullptr ? std::vector<std::string>{hidden}
                                                         : std::vector<std::string>{});
        }));
        rows.push_back(c.command);
        rows.push_back(Error());
        rows.push_back(Do([&] {
            // The missing export must have freed the library. The next case depends on it, because
            // its open may be for the other library and would otherwise look in the wrong one.
            loaded.push_back(state.uhfReaderLibrary != nullptr);
            platform::SetHiddenExports({});
        }));
    }
    Run(rows);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const char* name = cases[i].hidden != nullptr ? cases[i].hidden : "settings";
        EXPECT_EQ(errors[i][0], u"-804") << name;
        EXPECT_EQ(errors[i][2], CString(cases[i].location)) << name;
        // The two rows without a hidden name are told apart by position: the last one sets a
        // frequency and the one before it reads the power level. A new row must not be added at
        // the end of the table without changing this.
        const CString exportName = cases[i].hidden != nullptr ? CString(cases[i].hidden)
                                   : i + 1 == std::size(cases) ? CString(u"SetFrequency")
                                                               : CString(u"GetPowerLevel");
        // The library in the message is the one the command expects. For the last two rows that is
        // SkyeDll.dll, although RFID18K6CReader.dll is the one loaded.
        const CString start =
            u"Error loading " + exportName + u" function from " + cases[i].library + u"!\r\n";
        EXPECT_EQ(errors[i][1].Find(start), 0) << name << " " << errors[i][1].ToUtf8();
        EXPECT_FALSE(loaded[i]) << name;
    }
    // After all cases only the fixture's references are left, so no failure path kept one or
    // released one too many.
    EXPECT_EQ(Held(rfidSim), 1);
    EXPECT_EQ(Held(skyeSim), 1);
}

TEST_F(UhfReaderTest, TagAndSettingsCommandsWithoutALibraryReportTheirOwnLocation)
{
    // No open comes first, so each command must stop at its reader check. The close command, 322,
    // is among them: closing without a reader is an error too, not a silent success.
    const struct {
        Row command;
        const char16_t* location;
    } cases[] = {
        {kInventory, u"1.1130"},
        {{324, Fields(u"1¤1¤\"\"¤0¤1¤LVAR(1)¤0")}, u"1.1134"},
        {{325, Fields(u"1¤1¤\"\"¤0¤\"\"¤0")}, u"1.1139"},
        {{326, u""}, u"1.1146"},
        {{327, Fields(u"1¤LVAR(1)")}, u"1.1149"},
        {{328, Fields(u"1¤1¤0")}, u"1.1161"},
        {{322, u""}, u"1.1128"},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        rows.push_back(c.command);
        rows.push_back(Error());
    }
    Run(rows);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], Expect(-912, u"Reader not initialized!", cases[i].location)) << i;
    EXPECT_EQ(TakeLogs(), "|");
}

// ---- Read (324) and write (325) -----------------------------------------------------------

TEST_F(UhfReaderTest, Rfid18K6CReadTakesBytesOfTheMappedBankAndDeselectsTheTag)
{
    // Bank 2 holds 41 00 42 3C 22 from byte 6 on. Start word 3 is byte 6, so two words give 41 00
    // 42 3C and three words give six bytes, the last one a zero past the data that was set. Tag
    // type 3 in the first row and type 1 in the second lead to the same call: this library's read
    // does not depend on the type.
    const auto reports = Run(
        {kOpenRfid, Do([&] {
             SetMemory(rfidSim, 2, "0000000000004100423C22");
             SetMemory(rfidSim, 3, "5A5A");
             TakeLogs();
         }),
         // Bank 10 is bank 2; start word 3 is byte 6; two words are four bytes.
         Built(324, u"3¤10¤\"E2001234\"¤3¤2¤LVAR(1)¤0"), Error(), Do([&] {
             EXPECT_EQ(TakeLogs(), "RFIDSelectEPC E2001234\nRFIDTagReadFile 2 6 4 0\nRFIDDeselectEPC\n|");
         }),
         Report({u"LVAR(1)"}), Built(324, u"1¤10¤\"\"¤3¤3¤LVAR(1)¤1"), Error(), Report({u"LVAR(1)"}),
         Built(324, u"1¤11¤\"\"¤0¤1¤LVAR(1)¤1"), Error(), Report({u"LVAR(1)"}), Do([&] {
             EXPECT_EQ(TakeLogs(), "RFIDTagReadFile 2 6 6 0\nRFIDTagReadFile 3 0 2 0\n|") << "no EPC, no selection";
         }),
         Do([&] { SetResult(rfidSim, "RFIDSelectEPC", 1); }), Built(324, u"1¤1¤\"E2\"¤0¤1¤LVAR(1)¤0"), Error(),
         Do([&] {
             EXPECT_EQ(TakeLogs(), "RFIDSelectEPC E2\n|") << "nothing to deselect";
             ClearResult(rfidSim, "RFIDSelectEPC");
             SetResult(rfidSim, "RFIDTagReadFile", 3);
         }),
         Built(324, u"1¤1¤\"E2\"¤0¤2¤LVAR(1)¤0"), Error(), Report({u"LVAR(1)"}),
         Do([&] { EXPECT_EQ(TakeLogs(), "RFIDSelectEPC E2\nRFIDTagReadFile 1 0 4 0\nRFIDDeselectEPC\n|"); }),
         Built(324, u"1¤1¤\"E2\"¤0¤-1¤LVAR(1)¤0"), Error(),
         Built(324, u"1¤1¤\"E2\"¤0¤100000¤LVAR(1)¤0"), Error(), Do([&] { EXPECT_EQ(TakeLogs(), "|"); })});
    // The order is three good reads, a failed selection, a failed read and two refused word
    // counts. -1 and 100000 words are refused before the tag is selected, so the log stays empty.
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_EQ(errors[0], kCleared);
    // The length is given because the second character is zero. Without it the expected text would
    // end after "A".
    EXPECT_EQ(reports[0], (std::vector<CString>{CString(u"A\0B<", 4)}));
    // With the codes flag on, the zero byte, "<" and the quotation mark are written as codes,
    // while "A" and "B" stay as they are.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"A<0>B<60><34><0>"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"ZZ"}));
    EXPECT_EQ(errors[3], Expect(-903, u"Error selecting tag!", u"1.1784"));
    // The failed read is still followed by RFIDDeselectEPC in the log. Only a failed selection
    // skips it.
    EXPECT_EQ(errors[4], Expect(-903, u"Error reading tags or no tag found!", u"1.1785"));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"ZZ"})) << "a failed read stores nothing";
    EXPECT_EQ(errors[5], Expect(-903, u"Invalid word count!", u"1.1214"));
    EXPECT_EQ(errors[6], Expect(-903, u"Invalid word count!", u"1.1214"));
}

// Bank 3 with start 120 gives "3120", and bank 2 with start 7 gives "2007". The bank is written as
// it stands: 11 gives "11999", whereas the RFID18K6C commands turn bank 11 into 3.
TEST_F(UhfReaderTest, SkyeGen2AddressesAreTheBankAndTheStartWordInThreeDigits)
{
    const struct {
        int32_t bank;
        int32_t start;
        const char16_t* address;
    } cases[] = {{1, 2, u"1002"}, {3, 120, u"3120"}, {0, 0, u"0000"}, {2, 7, u"2007"}, {11, 999, u"11999"}};
    for (const auto& c : cases)
        EXPECT_EQ(rfid::uhf::Gen2Address(c.bank, c.start), CString(c.address)) << c.bank << " " << c.start;

    // The same cases once more through the read command, to show that the text passed to
    // ReadGen2Block is built in the same way.
    std::vector<Row> rows = {kOpenSkyeHex, Do([&] { TakeLogs(); })};
    for (const auto& c : cases)
        rows.push_back(
            Built(324, u"1¤" + IntToString(c.bank) + u"¤\"\"¤" + IntToString(c.start) + u"¤1¤LVAR(1)¤0"));
    std::string log;
    rows.push_back(Do([&] { log = TakeLogs(); }));
    Run(rows);
    EXPECT_EQ(log, "|ReadGen2Block 1002 1\nReadGen2Block 3120 1\nReadGen2Block 0000 1\nReadGen2Block 2007 1\n"
                   "ReadGen2Block 11999 1\n");
}

TEST_F(UhfReaderTest, AGen2StartBeyondThreeDigitsIsRefusedNotCut)
{
    // The address text holds three digits of the start word: word 1200 would be word 200.
    Run({kOpenSkye, Do([&] { TakeLogs(); }), Built(324, u"1¤3¤\"\"¤1200¤1¤LVAR(1)¤0"), Error(),
         Built(324, u"1¤3¤\"\"¤-1¤1¤LVAR(1)¤0"), Error(), Built(325, u"1¤3¤\"\"¤1200¤\"ab\"¤0"), Error(),
         Built(325, u"1¤3¤\"\"¤-5¤\"abc\"¤0"), Error(), Built(324, u"3¤3¤\"\"¤1200¤1¤LVAR(1)¤0"), Error(),
         Do([&] { EXPECT_EQ(TakeLogs(), "|ReadISO180006BBlock 1200 1 \n") << "nothing else reached the reader"; })});
    // Reads and writes refuse the address with different codes and locations, and both do so
    // before any call, the read that an odd write needs included. The limit belongs to the Gen2
    // address text. Tag type 3 passes the start as a number, so 1200 is accepted there and is the
    // one call in the log.
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{
                          Expect(-903, u"Invalid start address!", u"1.1199"),
                          Expect(-903, u"Invalid start address!", u"1.1199"),
                          Expect(-904, u"Invalid start address!", u"1.1200"),
                          Expect(-904, u"Invalid start address!", u"1.1200"), kCleared}));
}

// Gen2 reads count in words and ISO 18000-6B reads in bytes. Start 1 with count 2 skips two bytes
// of bank 1 and gives 41 42 0D 3C. Start 1 with count 3 skips one byte of the second memory and
// gives 61 62 63. The id format of the last open decides whether this is stored as "616263" or as
// "abc".
TEST_F(UhfReaderTest, SkyeReadsGiveHexadecimalOrCharactersByTheIdFormat)
{
    const auto reports = Run(
        {Do([&] {
             SetMemory(skyeSim, 1, "000041420D3C");
             SetMemory(skyeSim, 6, "00616263");
         }),
         kOpenSkyeHex, Built(324, u"1¤1¤\"\"¤1¤2¤LVAR(1)¤0"), Error(), Report({u"LVAR(1)"}),
         Built(324, u"3¤1¤\"E2001234\"¤1¤3¤LVAR(1)¤0"), Error(), Report({u"LVAR(1)"}), kOpenSkye,
         Built(324, u"1¤1¤\"\"¤1¤2¤LVAR(1)¤1"), Error(), Report({u"LVAR(1)"}),
         Built(324, u"3¤0¤\"a<13>\"¤1¤3¤LVAR(1)¤1"), Error(), Report({u"LVAR(1)"}), Do([&] {
             // The tag id follows the id format as well: hexadecimal text is passed as it is, and
             // in character format "a<13>" with the codes flag becomes 610D.
             EXPECT_EQ(TakeLogs(), "|OpenPort 1 9600\nReadGen2Block 1001 2\nReadISO180006BBlock 1 3 E2001234\n"
                                   "OpenPort 1 9600\nReadGen2Block 1001 2\nReadISO180006BBlock 1 3 610D\n");
             SetResult(skyeSim, "ReadGen2Block", 0);
             SetResult(skyeSim, "ReadISO180006BBlock", 0);
         }),
         Built(324, u"1¤1¤\"\"¤1¤2¤LVAR(1)¤0"), Error(), Built(324, u"3¤1¤\"\"¤1¤2¤LVAR(1)¤0"), Error(),
         Report({u"LVAR(1)"}), Do([&] {
             ClearResult(skyeSim, "ReadISO180006BBlock");
             Sim<void (*)(int32_t)>(skyeSim, "Sim_SetUnterminatedTexts")(1);
         }),
         // A buffer the library fills without a zero byte is read to its end only.
         kOpenSkyeHex, Built(324, u"3¤1¤\"\"¤1¤2¤LVAR(1)¤0"), Error(), Report({u"LVAR(1)"})});
    ASSERT_EQ(errors.size(), 7u);
    // Entries 4 and 5 are the two reads with a failing export, first Gen2 and then ISO 18000-6B.
    // They have different locations and are checked below.
    for (size_t i : {0, 1, 2, 3, 6})
        EXPECT_EQ(errors[i], kCleared) << i;
    EXPECT_EQ(reports[0], (std::vector<CString>{u"41420D3C"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"616263"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"AB<13><60>"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"abc"}));
    EXPECT_EQ(errors[4], Expect(-903, u"Error reading data from TAG!", u"1.1138"));
    EXPECT_EQ(errors[5], Expect(-903, u"Error reading data from TAG!", u"1.1136"));
    // Both failed reads left the text of the last good one in place.
    EXPECT_EQ(reports[4], (std::vector<CString>{u"abc"}));
    // The simulator fills all 512 characters and leaves no zero byte, so the text must end where
    // the buffer does.
    EXPECT_EQ(reports[5], (std::vector<CString>{CString(std::u16string(512, u'A').c_str())}));
}

// The reader writes whole words, so an odd number of bytes needs the byte that completes the last
// word. "abc" at word 1 covers two words holding 33 44 55 66. They are read, the first three bytes
// are replaced, and 61 62 63 66 is written back. An even count is written without a read.
TEST_F(UhfReaderTest, SkyeWritesAnOddByteCountOverTheWordsReadFirst)
{
    const struct {
        const char* name;
        Row open;
        // The start is in words here too: "<13>" at word 3 touches bytes 6 and 7, so 77 88 becomes
        // 0D 88. The ISO 18000-6B row is the exception. It writes three bytes from byte 5 with no
        // read, and bank 1 stays as it was.
        const char16_t* fields;  // tag type, bank, tag id, start, data, codes
        const char* log;
        const char* memory;  // bank 1 afterwards, the first 8 bytes
    } cases[] = {
        {"characters, odd", kOpenSkye, u"1¤1¤\"\"¤1¤\"abc\"¤0",
         "ReadGen2Block 1001 2\nWriteGen2Block 1001 2 61626366\n", "1122616263667788"},
        {"hexadecimal, even", kOpenSkyeHex, u"1¤1¤\"\"¤2¤\"ABCD\"¤0", "WriteGen2Block 1002 1 ABCD\n",
         "11223344ABCD7788"},
        {"hexadecimal, odd digits", kOpenSkyeHex, u"1¤1¤\"\"¤0¤\"ABC\"¤0", "WriteGen2Block 1000 1 ABC\n",
         "AB22334455667788"},
        {"hexadecimal, three bytes", kOpenSkyeHex, u"1¤1¤\"\"¤0¤\"0A0B0C\"¤0",
         "ReadGen2Block 1000 2\nWriteGen2Block 1000 2 0A0B0C44\n", "0A0B0C4455667788"},
        {"codes", kOpenSkye, u"1¤1¤\"\"¤3¤\"<13>\"¤1", "ReadGen2Block 1003 1\nWriteGen2Block 1003 1 0D88\n",
         "112233445566" "0D88"},
        {"empty", kOpenSkye, u"1¤1¤\"\"¤0¤\"\"¤0", "", "1122334455667788"},
        {"ISO 18000-6B", kOpenSkye, u"3¤1¤\"ab\"¤5¤\"xyz\"¤0", "WriteISO180006BBlock 5 3 6162 78797A\n",
         "1122334455667788"},
    };
    std::vector<Row> rows;
    std::vector<std::string> logs;
    std::vector<std::string> memories;
    for (const auto& c : cases) {
        rows.push_back(c.open);
        // Every case starts from the same eight bytes, so a write of an earlier case cannot show
        // up in a later one. Both exports are hidden first and given back to all cases but
        // "empty", whose success then proves that the lookup was not reached.
        rows.push_back(Do([&] {
            SetMemory(skyeSim, 1, "1122334455667788");
            TakeLogs();
            // An empty write looks nothing up.
            platform::SetHiddenExports({"ReadGen2Block", "WriteGen2Block"});
            if (std::string(c.name) != "empty")
                platform::SetHiddenExports({});
        }));
        rows.push_back(Built(325, c.fields));
        rows.push_back(Error());
        // The exports are restored before the next open. Log and memory are both kept: the log
        // shows what was passed, the memory which bytes of the tag it changed.
        rows.push_back(Do([&] {
            platform::SetHiddenExports({});
            logs.push_back(TakeLogs());
            memories.push_back(Memory(skyeSim, 1, 8));
        }));
    }
    Run(rows);
    ASSERT_EQ(logs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], kCleared) << cases[i].name;
        EXPECT_EQ(logs[i], "|" + std::string(cases[i].log)) << cases[i].name;
        EXPECT_EQ(memories[i], cases[i].memory) << cases[i].name;
    }
}

// An odd write can fail at three points: the read fails, the read succeeds but gives too little to
// complete the word, or the write fails. Each has its own location. In the first two the write
// must not be attempted, since the missing byte would have to be made up.
TEST_F(UhfReaderTest, SkyeWriteFailuresAndAShortReadLeaveTheTagAlone)
{
    const struct {
        const char* name;
        const char* failing;  // the export that returns 0
        const char16_t* fields;
        std::vector<CString> error;
    } cases[] = {
        {"odd read", "ReadGen2Block", u"1¤1¤\"\"¤0¤\"abc\"¤0",
         Expect(-903, u"Error reading data from TAG!", u"1.1143")},
        {"odd write", "WriteGen2Block", u"1¤1¤\"\"¤0¤\"abc\"¤0",
         Expect(-904, u"Error writing data to TAG!", u"1.1144")},
        {"even write", "WriteGen2Block", u"1¤1¤\"\"¤0¤\"ab\"¤0",
         Expect(-904, u"Error writing data to TAG!", u"1.1145")},
        {"ISO write", "WriteISO180006BBlock", u"3¤1¤\"\"¤0¤\"ab\"¤0",
         Expect(-903, u"Error writing data to TAG!", u"1.1140")},
        {"short read", nullptr, u"1¤1¤\"\"¤0¤\"abc\"¤0", Expect(-903, u"Error reading data from TAG!", u"1.1215")},
    };
    // One open serves all cases, so each case also depends on the failure before it having kept
    // the library.
    std::vector<Row> rows = {kOpenSkye};
    std::vector<bool> loaded;
    for (const auto& c : cases) {
        rows.push_back(Do([&] {
            // The short read has no failing export. The call reports success and only its text is
            // too short, which is why it is set up in another way and comes last, where nothing
            // has to undo it.
            if (c.failing != nullptr)
                SetResult(skyeSim, c.failing, 0);
            else
                Sim<void (*)(int32_t)>(skyeSim, "Sim_SetShortRead")(6);
        }));
        rows.push_back(Built(325, c.fields));
        rows.push_back(Error());
        rows.push_back(Do([&] {
            loaded.push_back(state.uhfReaderLibrary != nullptr);
            if (c.failing != nullptr)
                ClearResult(skyeSim, c.failing);
        }));
    }
    // Bank 1 was never set in this test, so four zero bytes mean that nothing of "abc" or "ab"
    // arrived.
    rows.push_back(Do([&] { EXPECT_EQ(Memory(skyeSim, 1, 4), "00000000") << "nothing written"; }));
    Run(rows);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], cases[i].error) << cases[i].name;
        EXPECT_TRUE(loaded[i]) << cases[i].name << ": a failed call keeps the library";
    }
}

// Data goes out as hexadecimal text together with its number of digits: "ab<0>" is 616200 with 6,
// and "Z" is 5A with 2. One byte is written as it is, without the read that an odd count needs on
// the Skye reader. The 0 after the bank is the access password, which no command has set here.
TEST_F(UhfReaderTest, Rfid18K6CWritesHexadecimalWithTheAccessPasswordAndChecksTheByteCount)
{
    Run({kOpenRfid, Do([&] { TakeLogs(); }),
         Built(325, u"7¤11¤\"E200\"¤3¤\"ab<0>\"¤1"), Error(),
         Built(325, u"1¤1¤\"\"¤65537¤\"Z\"¤0"), Error(), Do([&] {
             // Bank 11 becomes 3, and start 65537 reaches the library as 1. With an empty tag id
             // there is neither a selection nor a deselection around the write.
             EXPECT_EQ(TakeLogs(), "RFIDSelectEPC E200\nRFIDTagBlockWrite 3 0 3 6 616200\nRFIDDeselectEPC\n"
                                   "RFIDTagBlockWrite 1 0 1 2 5A\n|");
             // Start word 3 is byte 6, so six zero bytes come before the data.
             EXPECT_EQ(Memory(rfidSim, 3, 9), "000000000000616200");
             SetResult(rfidSim, "RFIDTagBlockWrite", 1);
         }),
         Built(325, u"1¤1¤\"E200\"¤0¤\"ab\"¤0"), Error(), Do([&] {
             EXPECT_EQ(TakeLogs(), "RFIDSelectEPC E200\nRFIDTagBlockWrite 1 0 0 4 6162\nRFIDDeselectEPC\n|");
             SetResult(rfidSim, "RFIDSelectEPC", 2);
         }),
         Built(325, u"1¤1¤\"E200\"¤0¤\"ab\"¤0"), Error(),
         Do([&] { EXPECT_EQ(TakeLogs(), "RFIDSelectEPC E200\n|"); })});
    // As with reads, a failed write still deselects the tag, and a failed selection ends the
    // command before the write. The two have different codes, -904 and -903.
    EXPECT_EQ(errors,
              (std::vector<std::vector<CString>>{kCleared, kCleared,
                                                 Expect(-904, u"Error writing tags or no tag found!", u"1.1790"),
                                                 Expect(-903, u"Error selecting tag!", u"1.1789")}));
}

// ---- Access password (326) -----------------------------------------------------------------

// Every field is evaluated before the reader is looked at: the password expression runs
// (its string subtraction shows its message) and then the missing reader is reported.
TEST_F(UhfReaderTest, TheAccessPasswordIsEvaluatedBeforeTheReaderIsLookedAt)
{
    // Leftover answers and records of earlier tests would change the count below, so both are
    // emptied before the one answer for the expected message is queued.
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(0);
    // The first field is scrambled by itself, with the separator and the codes flag joined on
    // behind it. The separator must stay readable for the row to be split before the password is
    // unscrambled.
    Run({{326, Scrambled(Fields(u"\"12\"°101-°101\"34\"")) + u'\x02' + u"0"}, Error()});
    const std::vector<ui::MessageBoxRecord> shown = ui::TakeMessageBoxLog();
    ui::ClearMessageBoxScript();
    ASSERT_EQ(shown.size(), 1u) << "the password expression ran";
    EXPECT_EQ(shown[0].text.Find(u"Invalid string operation detected ("), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Expect(-912, u"Reader not initialized!", u"1.1146"));
    EXPECT_EQ(TakeLogs(), "|");
}

// The other commands of the family do the same: a text field of each with a string
// subtraction, or a number field with a division by zero, shows its message before the
// missing reader is reported.
TEST_F(UhfReaderTest, EveryCommandEvaluatesItsFieldsBeforeTheReaderIsLookedAt)
{
    const CString bad = u"\"12\"°101-°101\"34\"";
    const CString badNumber = u"1°101/°1010";
    // Each row has exactly one field that shows a message when it is evaluated. The locations are
    // those of the missing reader, so one message together with that location proves both that the
    // field was evaluated and that the command then stopped.
    const struct {
        int code;
        CString fields;
        const char16_t* location;
    } cases[] = {
        {323, u"VAR(1)¤VAR(2)¤VAR(3)¤" + bad + u"¤0", u"1.1130"},
        {324, u"1¤3¤" + bad + u"¤0¤1¤VAR(1)¤0", u"1.1134"},
        {325, u"1¤3¤\"\"¤0¤" + bad + u"¤0", u"1.1139"},
        {327, badNumber + u"¤VAR(1)", u"1.1149"},
        {328, u"1¤" + badNumber + u"¤0", u"1.1161"},
    };
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
    std::vector<Row> rows;
    std::vector<size_t> shown;
    for (const auto& c : cases) {
        // One answer per case, queued just before its command. The record is taken just after it,
        // so a message shown by one command cannot be counted for another.
        rows.push_back(Do([] { ui::QueueMessageBoxAnswer(0); }));
        rows.push_back(Built(c.code, c.fields));
        rows.push_back(Error());
        rows.push_back(Do([&shown] { shown.push_back(ui::TakeMessageBoxLog().size()); }));
    }
    Run(rows);
    ui::ClearMessageBoxScript();
    ASSERT_EQ(errors.size(), std::size(cases));
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(shown[i], 1u) << cases[i].code << ": the field's expression ran";
        EXPECT_EQ(errors[i], Expect(-912, u"Reader not initialized!", cases[i].location)) << cases[i].code;
    }
}

TEST_F(UhfReaderTest, TheAccessPasswordIsUnscrambledMadeEightCharactersAndSentOrKept)
{
    // The library gets eight hexadecimal digits. A shorter password is filled with zeros on the
    // right, so "1234" becomes 12340000. A longer one is cut, so "123456789" becomes 12345678. An
    // empty field gives eight zeros. In character format the text is turned into hexadecimal
    // first: "ab" is 6162 and then 61620000, while "4321" fills all eight digits as 34333231.
    const struct {
        Row open;
        const char16_t* password;  // the expression, scrambled into the row
        const char16_t* codes;
        const char* sent;  // SkyeDll.dll's log
    } skyeCases[] = {
        {kOpenSkyeHex, u"\"1234\"", u"0", "SendAccessPass 12340000\n"},
        {kOpenSkyeHex, u"\"123456789\"", u"0", "SendAccessPass 12345678\n"},
        {kOpenSkyeHex, nullptr, u"0", "SendAccessPass 00000000\n"},
        {kOpenSkyeHex, u"\"ABCDEF01\"", u"0", "SendAccessPass ABCDEF01\n"},
        {kOpenSkye, u"\"ab\"", u"0", "SendAccessPass 61620000\n"},
        {kOpenSkye, u"\"<13>\"", u"1", "SendAccessPass 0D000000\n"},
        {kOpenSkye, u"LVAR(5)", u"0", "SendAccessPass 34333231\n"},
    };
    // Set before the first command, for the case whose password is an expression reading LVAR(5)
    // rather than a literal.
    std::vector<Row> rows = {Set(u"LVAR(5)", u"4321")};
    std::vector<std::string> logs;
    for (const auto& c : skyeCases) {
        rows.push_back(c.open);
        rows.push_back(Do([&] { TakeLogs(); }));
        // A null password stands for a field that is really empty, not for an empty text that has
        // been scrambled.
        const CString field = c.password != nullptr ? Scrambled(c.password) : CString();
        rows.push_back({326, field + u'\x02' + c.codes});
        rows.push_back(Error());
        rows.push_back(Do([&] { logs.push_back(TakeLogs()); }));
    }
    // With RFID18K6CReader.dll the password is kept for the reads and writes, never sent.
    rows.push_back(Do([&] {
        // Freed by hand because an open for RFID18K6C while SkyeDll.dll is loaded would fail with
        // -804. The member is cleared so that the next open loads its own library.
        platform::FreeLibrary(state.uhfReaderLibrary);
        state.uhfReaderLibrary = nullptr;
    }));
    rows.push_back({321, Fields(u"0¤0¤2¤0¤2")});
    rows.push_back({326, Scrambled(u"\"C0FFEE\"") + u'\x02' + u"0"});
    rows.push_back(Error());
    rows.push_back(Built(324, u"1¤3¤\"\"¤0¤1¤LVAR(1)¤0"));
    rows.push_back(Built(325, u"1¤3¤\"\"¤0¤\"ab\"¤0"));
    rows.push_back(Do([&] {
        // "C0FFEE" is filled up to "C0FFEE00" and kept as a number. It is above the largest signed
        // 32-bit value, so it has to stay unsigned. In decimal it is 3237998080, the figure in the
        // expected log.
        EXPECT_EQ(state.uhfAccessPassword, 0xC0FFEE00u);
        logs.push_back(TakeLogs());
    }));
    // The same open once more. The library stays loaded, so the password is cleared by the open
    // command and not by a new load.
    rows.push_back({321, Fields(u"0¤0¤2¤0¤2")});
    rows.push_back(Do([&] { EXPECT_EQ(state.uhfAccessPassword, 0u) << "an open forgets it"; }));
    Run(rows);
    ASSERT_EQ(logs.size(), std::size(skyeCases) + 1);
    for (size_t i = 0; i < std::size(skyeCases); ++i) {
        EXPECT_EQ(errors[i], kCleared) << i;
        EXPECT_EQ(logs[i], "|" + std::string(skyeCases[i].sent)) << i;
    }
    EXPECT_EQ(errors.back(), kCleared);
    // The read passes the password as its last argument and the write passes it right after the
    // bank. No call of its own appears for the password command.
    EXPECT_EQ(logs.back(), "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\nRFIDTagReadFile 3 0 2 3237998080\n"
                           "RFIDTagBlockWrite 3 3237998080 0 4 6162\n|");
}

TEST_F(UhfReaderTest, ARefusedPasswordIsReportedWithoutThePassword)
{
    Run({kOpenSkyeHex, Do([&] { SetResult(skyeSim, "SendAccessPass", 0); }),
         {326, Scrambled(u"\"5EC2E7AA\"") + u'\x02' + u"0"}, Error()});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Expect(-915, u"Error sending password!", u"1.1148"));
    // Reads the one log directly, so there is no bar in the text. The password is in hexadecimal
    // format and eight digits long, so it is neither converted nor filled up.
    EXPECT_EQ(Log(skyeSim), "OpenPort 1 9600\nSendAccessPass 5EC2E7AA\n") << "the plain password reaches the library";
    // The message is a fixed text. Looking for the first digits of the password also catches a
    // message that would contain only part of it.
    EXPECT_EQ(state.sharedError.message.Find(u"5EC2"), -1);
}

// ---- Settings (327, 328) -------------------------------------------------------------------

TEST_F(UhfReaderTest, GetSettingsReadsEachSettingByItsNumber)
{
    // Settings 2 and 3 use the same export with 1 or 2 as its argument. 7, 0 and -1 all read the
    // firmware version, the choice left when the number is not 1 to 6. In texts a tab, "<" and the
    // quotation mark are stored as <9>, <60> and <34>.
    const struct {
        const char16_t* setting;
        const char* call;
        const char16_t* value;
    } cases[] = {
        {u"1", "GetPowerLevel", u"-27"},        {u"2", "GetFrequency 1", u"865.7"},
        {u"3", "GetFrequency 2", u"915"},       {u"4", "GetHopChannelSpacing", u"200 kHz"},
        {u"5", "GetListenBeforeTalk", u"1"},    {u"6", "GetLibraryVersion", u"Lib<9>2.1 <60><34>x<34>"},
        {u"7", "GetFWVersion", u"FW 4.0"},      {u"0", "GetFWVersion", u"FW 4.0"},
        {u"-1", "GetFWVersion", u"FW 4.0"},
    };
    std::vector<Row> rows = {kOpenSkye, Do([&] {
                                 SetNumber("GetPowerLevel", -27);
                                 SetNumber("GetListenBeforeTalk", 1);
                                 // The simulator keeps a separate text for each argument of
                                 // GetFrequency, so a mix-up of settings 2 and 3 shows in the
                                 // value as well as in the log.
                                 SetText("GetFrequency1", "865.7");
                                 SetText("GetFrequency2", "915");
                                 SetText("GetHopChannelSpacing", "200 kHz");
                                 SetText("GetLibraryVersion", "Lib\t2.1 <\"x\"");
                                 SetText("GetFWVersion", "FW 4.0");
                                 TakeLogs();
                             })};
    std::vector<std::string> logs;
    for (const auto& c : cases) {
        rows.push_back(Built(327, CString(c.setting) + u"¤LVAR(1)"));
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
        rows.push_back(Do([&] { logs.push_back(TakeLogs()); }));
    }
    const auto reports = Run(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], kCleared) << i;
        EXPECT_EQ(logs[i], "|" + std::string(cases[i].call) + "\n") << i;
        EXPECT_EQ(reports[i], (std::vector<CString>{cases[i].value})) << i;
    }
}

// Every read except number 6 treats a result of 0 as a failure and leaves the target alone. For
// the library version the result is ignored and the text is stored in any case, so "v9" arrives
// although the export returned 0.
TEST_F(UhfReaderTest, GetSettingsFailuresStoreNothingButTheLibraryVersionIsNotChecked)
{
    const struct {
        const char16_t* setting;
        const char* failing;
        std::vector<CString> error;
    } cases[] = {
        {u"1", "GetPowerLevel", Expect(-915, u"Error reading power level!", u"1.1151")},
        {u"2", "GetFrequency", Expect(-915, u"Error reading frequency!", u"1.1153")},
        {u"3", "GetFrequency", Expect(-915, u"Error reading frequency!", u"1.1153")},
        {u"4", "GetHopChannelSpacing", Expect(-915, u"Error reading Hop Channel Spacing!", u"1.1155")},
        {u"5", "GetListenBeforeTalk", Expect(-915, u"Error reading listen before talk!", u"1.1157")},
        {u"8", "GetFWVersion", Expect(-915, u"Error reading library version!", u"1.1160")},
        {u"6", "GetLibraryVersion", kCleared},
    };
    std::vector<Row> rows = {kOpenSkye, Do([&] { SetText("GetLibraryVersion", "v9"); })};
    for (const auto& c : cases) {
        // Set again for each case, so that "before" in the report belongs to this command and was
        // not left by an earlier one.
        rows.push_back(Set(u"LVAR(1)", u"before"));
        rows.push_back(Do([&] { SetResult(skyeSim, c.failing, 0); }));
        rows.push_back(Built(327, CString(c.setting) + u"¤LVAR(1)"));
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
        rows.push_back(Do([&] { ClearResult(skyeSim, c.failing); }));
    }
    const auto reports = Run(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], cases[i].error) << i;
        // The library version is the last row of the table, and the comparison depends on that
        // position. New failing settings go in front of it.
        EXPECT_EQ(reports[i], (std::vector<CString>{i + 1 == std::size(cases) ? u"v9" : u"before"})) << i;
    }
}

TEST_F(UhfReaderTest, SettingTextsFillingTheWholeBufferAreReadToItsEnd)
{
    // The frequency goes to LVAR(1) and the firmware version to LVAR(2). Both calls fill their
    // buffer without a zero byte, and each text must stop at 512 characters. The one Error() row
    // follows the second command.
    const auto reports = Run({kOpenSkye, Do([&] { Sim<void (*)(int32_t)>(skyeSim, "Sim_SetUnterminatedTexts")(1); }),
                              Built(327, u"2¤LVAR(1)"), Built(327, u"7¤LVAR(2)"), Error(),
                              Report({u"LVAR(1)", u"LVAR(2)"})});
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{kCleared}));
    const CString filled(std::u16string(512, u'A').c_str());
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{filled, filled}));
}

TEST_F(UhfReaderTest, SetSettingsPassesTheValueAsTextOrNumberAndTheFlag)
{
    const struct {
        const char16_t* fields;
        const char* call;
    } cases[] = {
        {u"1¤2.5¤1", "SetPowerLevel 2 1"},
        {u"2¤865.7¤1", "SetFrequency 1 865.7 1"},
        {u"3¤7.5¤2", "SetFrequency 2 7.5 0"},
        {u"4¤200¤0", "SetHopChannelSpacing 200 0"},
        {u"4¤0.25¤1", "SetHopChannelSpacing 0.25 1"},
        {u"0¤3.9¤1", "SetListenBeforeTalk 3 1"},
        {u"5¤1¤1", "SetListenBeforeTalk 1 1"},
        {u"6¤0¤", "SetListenBeforeTalk 0 0"},
    };
    std::vector<Row> rows = {kOpenSkye, Do([&] { TakeLogs(); })};
    std::vector<std::string> logs;
    for (const auto& c : cases) {
        rows.push_back({328, Fields(c.fields)});
        rows.push_back(Error());
        rows.push_back(Do([&] { logs.push_back(TakeLogs()); }));
    }
    Run(rows);
    ASSERT_EQ(logs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], kCleared) << i;
        EXPECT_EQ(logs[i], "|" + std::string(cases[i].call) + "\n") << i;
    }
}

TEST_F(UhfReaderTest, SetSettingsFailuresHaveTheirTexts)
{
    // Settings 2 and 3 share one export and also one message and location. Setting 7 stands for
    // the numbers without an entry of their own, which end at listen before talk.
    const struct {
        const char16_t* setting;
        const char* failing;
        std::vector<CString> error;
    } cases[] = {
        {u"1", "SetPowerLevel", Expect(-915, u"Error setting power level!", u"1.1163")},
        {u"2", "SetFrequency", Expect(-915, u"Error setting frequency!", u"1.1165")},
        {u"3", "SetFrequency", Expect(-915, u"Error setting frequency!", u"1.1165")},
        {u"4", "SetHopChannelSpacing", Expect(-915, u"Error setting Hop Channel Spacing!", u"1.1167")},
        {u"7", "SetListenBeforeTalk", Expect(-915, u"Error setting listen before talk!", u"1.1169")},
    };
    std::vector<Row> rows = {kOpenSkye};
    for (const auto& c : cases) {
        rows.push_back(Do([&] { SetResult(skyeSim, c.failing, 0); }));
        rows.push_back(Built(328, CString(c.setting) + u"¤1¤0"));
        rows.push_back(Error());
        // Takes the failure back before the next case arms its own export.
        rows.push_back(Do([&] { ClearResult(skyeSim, c.failing); }));
    }
    // The failures keep the library (the root page's end frees it).
    bool kept = false;
    // Has to be read while the page is still running. After Run the member would be null whether
    // or not the failures had kept the library.
    rows.push_back(Do([&] { kept = state.uhfReaderLibrary != nullptr; }));
    Run(rows);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], cases[i].error) << i;
    EXPECT_TRUE(kept);
}

}  // namespace
