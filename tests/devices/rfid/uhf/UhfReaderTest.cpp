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
const std::vector<CString> kCleared = {u"0", u"", u""};

std::vector<CString> Expect(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

// A row whose parameter is built at run time ("¤" stands for the field separator).
Row Built(int code, const CString& text)
{
    return {code, Fields(text.GetString())};
}

class UhfReaderTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_uhf_sim_dir)});
        platform::SetHiddenExports({});
        rfidSim = platform::LoadLibrary(kRfid);
        skyeSim = platform::LoadLibrary(kSkye);
        ASSERT_NE(rfidSim, nullptr);
        ASSERT_NE(skyeSim, nullptr);
        Sim<void (*)()>(rfidSim, "Sim_Reset")();
        Sim<void (*)()>(skyeSim, "Sim_Reset")();
    }
    void TearDown() override
    {
        if (state.uhfReaderLibrary != nullptr)
            platform::FreeLibrary(state.uhfReaderLibrary);
        state.uhfReaderLibrary = nullptr;
        platform::SetHiddenExports({});
        for (platform::ModuleHandle sim : {rfidSim, skyeSim})
            if (sim != nullptr)
                platform::FreeLibrary(sim);
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    template <typename Function>
    Function Sim(platform::ModuleHandle sim, const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(sim, name));
    }
    std::string Log(platform::ModuleHandle sim) { return Sim<const char* (*)()>(sim, "Sim_Log")(); }
    // Both logs, the RFID18K6C library's first, then both cleared.
    std::string TakeLogs()
    {
        std::string logs = Log(rfidSim) + "|" + Log(skyeSim);
        Sim<void (*)()>(rfidSim, "Sim_ClearLog")();
        Sim<void (*)()>(skyeSim, "Sim_ClearLog")();
        return logs;
    }
    void SetResult(platform::ModuleHandle sim, const char* name, int32_t value)
    {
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
    int Held(platform::ModuleHandle sim) { return platform::GetLibraryReferences(sim); }

    // A row that records the error record as code, message, location.
    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }
    // A row that stores a text into a reference of the page.
    Row Set(const CString& reference, const CString& value)
    {
        return Check(u"set" + IntToString(++checks), [reference, value](CMyFormDlg& page) {
            AssignToReference(page, reference, value, true, true, nullptr);
        });
    }
    Row Do(std::function<void()> action)
    {
        return Check(u"do" + IntToString(++checks), [action](CMyFormDlg&) { action(); });
    }
    // Runs the rows on a page of the fixture project.
    std::vector<std::vector<CString>> Run(const std::vector<Row>& rows)
    {
        AddCasePage(1, rows);
        OpenProjectAndData();
        return RunCase(1);
    }

    static CString Scrambled(const CString& expression)
    {
        return ScrambleText(expression, StoredPasswordKey(), true);
    }

    platform::ModuleHandle rfidSim = nullptr;
    platform::ModuleHandle skyeSim = nullptr;
    std::vector<std::filesystem::path> previousPath;
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

const Row kOpenRfid = {321, Fields(u"0¤0¤1¤0¤2")};
const Row kOpenSkye = {321, Fields(u"1¤7¤1¤0¤1")};
const Row kOpenSkyeHex = {321, Fields(u"1¤7¤2¤0¤1")};
const Row kInventory = {323, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤\",\"¤0")};

// ---- Open (321) ----------------------------------------------------------------------------

TEST_F(UhfReaderTest, OpenChoosesSkyeForEveryLibraryFieldBut2AndTheRateByItsCode)
{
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
        rows.push_back(Do([this] { state.uhfAccessPassword = 77; }));
        rows.push_back({321, Fields(c.fields)});
        rows.push_back(Error());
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
    const std::string calls = "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\n|";
    EXPECT_EQ(logs, (std::vector<std::string>{calls, calls}));
}

TEST_F(UhfReaderTest, EachOpenFailureIsReportedAndOnlyAMissingExportFreesTheLibrary)
{
    const struct {
        const char* name;
        Row open;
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
    for (const auto& c : cases) {
        rows.push_back(Do(c.arm));
        rows.push_back(c.open);
        rows.push_back(Error());
        rows.push_back(Do([&] {
            loaded.push_back(state.uhfReaderLibrary != nullptr);
            platform::SetHiddenExports({});
            platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_uhf_sim_dir)});
            TakeLogs();
        }));
        // A tag command then reaches the library, or finds none.
        rows.push_back(kInventory);
        rows.push_back(Error());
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
    ASSERT_EQ(errors.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& error = errors[2 * i];
        EXPECT_EQ(error[0], IntToString(cases[i].code)) << cases[i].name;
        EXPECT_EQ(error[2], CString(cases[i].location)) << cases[i].name;
        EXPECT_EQ(error[1].Left(cases[i].message.GetLength()), cases[i].message) << cases[i].name;
        if (cases[i].code == -910)
            EXPECT_EQ(error[1], cases[i].message) << cases[i].name;
        else
            EXPECT_GT(error[1].GetLength(), cases[i].message.GetLength()) << "the system's text follows";
        EXPECT_EQ(loaded[i], cases[i].loaded) << cases[i].name;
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
    const Row record = Do([&] { loaded.push_back(state.uhfReaderLibrary != nullptr); });
    Run({kOpenSkye, Error(), kOpenRfid, Error(), record, kOpenRfid, Error(), record, kOpenSkye, Error(), record,
         kOpenSkye, Error(), record, Do([&] {
             EXPECT_EQ(TakeLogs(), "RFIDCreate buffer\nRFIDOpen 0\nRFIDSetOperationMode 1\n|OpenPort 1 9600\n"
                                   "OpenPort 1 9600\n");
         })});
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
        AppState ending;
        ending.uhfReaderLibrary = platform::LoadLibrary(kRfid);
        ending.uhfReaderKind = 2;
        ASSERT_EQ(Held(rfidSim), 2);
    }
    EXPECT_EQ(Held(rfidSim), 1);
    EXPECT_EQ(TakeLogs(), "|");
}

// ---- Inventory (323) -----------------------------------------------------------------------

// ---- Inventory (323) -----------------------------------------------------------------------

const CString kTargets = u"LVAR(1)¤LVAR(2)¤LVAR(3)¤";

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
                 Sim<void (*)(int32_t, int32_t)>(rfidSim, "Sim_SetAntennaTagCount")(2, 2);
                 TakeLogs();
             }),
             Set(u"LVAR(2)", u"kept"), Built(323, kTargets + u"\"F\"¤0"), Error(),
             Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}), Do([&] { log = TakeLogs(); }),
             Built(323, kTargets + u"\"\"¤0"), Report({u"LVAR(1)"}),
             Built(323, kTargets + u"\"<13><10>\"¤1"), Report({u"LVAR(1)"})});
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{kCleared}));
    EXPECT_EQ(reports[0], (std::vector<CString>{u"E2001111F3000AABBF1111F111F30F2000", u"kept", u"5"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"E2001111\r3000AABB\r1111\r111F30\r2000"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"E2001111\r\n3000AABB\r\n1111\r\n111F30\r\n2000"}));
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
    EXPECT_EQ(errors, (std::vector<std::vector<CString>>{Expect(-903, u"Error reading tags or no tag found!", u"1.1780"),
                                                         Expect(-903, u"Error reading tags or no tag found!", u"1.1780")}));
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"old"}));
}

TEST_F(UhfReaderTest, SkyeInventoryListsIdsAndTypesByFilterAndIdFormat)
{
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
    std::vector<Row> rows = {Do([&] {
        AddTag("41424344", 5);
        AddTag("0D41", 3);
        AddTag("41424344", 5);
        AddTag("4A", 7);
    })};
    for (const auto& c : cases) {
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
    EXPECT_EQ(reports[0], (std::vector<CString>{u"", u"", u"0"}));
    EXPECT_EQ(logs[0], "|InventoryTag\n") << "no records asked for";
    EXPECT_EQ(errors[1], kCleared);
    EXPECT_EQ(reports[1], (std::vector<CString>{CString(std::u16string(52, u'3').c_str()), u"1"}));
    EXPECT_EQ(errors[2], Expect(-907, u"Invalid tag count from reader!", u"1.1122"));
    EXPECT_EQ(errors[3], Expect(-907, u"Invalid tag count from reader!", u"1.1122"));
    EXPECT_EQ(logs[1], "|InventoryTag\nInventoryTag\n") << "no records for a count out of range";
    EXPECT_EQ(errors[4], Expect(-915, u"Error reading tags or no tag found!", u"1.1133"));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"1"}));
}

// ---- Missing exports of the tag and settings commands -------------------------------------------

TEST_F(UhfReaderTest, AMissingExportIsReportedWithItsLocationAndFreesTheLibrary)
{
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
        rows.push_back(Do([hidden = c.hidden] {
            platform::SetHiddenExports(hidden != nullptr ? std::vector<std::string>{hidden}
                                                         : std::vector<std::string>{});
        }));
        rows.push_back(c.command);
        rows.push_back(Error());
        rows.push_back(Do([&] {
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
        const CString exportName = cases[i].hidden != nullptr ? CString(cases[i].hidden)
                                   : i + 1 == std::size(cases) ? CString(u"SetFrequency")
                                                               : CString(u"GetPowerLevel");
        const CString start =
            u"Error loading " + exportName + u" function from " + cases[i].library + u"!\r\n";
        EXPECT_EQ(errors[i][1].Find(start), 0) << name << " " << errors[i][1].ToUtf8();
        EXPECT_FALSE(loaded[i]) << name;
    }
    EXPECT_EQ(Held(rfidSim), 1);
    EXPECT_EQ(Held(skyeSim), 1);
}

TEST_F(UhfReaderTest, TagAndSettingsCommandsWithoutALibraryReportTheirOwnLocation)
{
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

}  // namespace
