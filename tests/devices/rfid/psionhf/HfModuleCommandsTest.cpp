// The HF module commands (462 to 467, 481, 501) as a project runs them: MFACT rows of a
// fixture page drive the two HF module drivers against the simulated TagSys and WAP4
// libraries, whose call logs show what each command passed. Shown: the module choice of
// the connect command and the routing of every later command, the tag configuration rows,
// the tag list format, tag information, reading and writing with their codings, the
// command pass-through, and the sizes a library or a project cannot push past the buffers.
#include "ActionRowsOnPage.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/psionhf/HfModuleReaders.h"
#include "platform/Library.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

#include <string>

namespace {

using namespace on_page_test;

// One simulated library and the test's controls of it.
struct SimLibrary {
    // The fixture's own reference. The driver loads the same library by name and so shares this
    // instance, which is why settings made here affect its calls and its calls show up in this
    // log.
    platform::ModuleHandle handle = nullptr;

    template <typename Function>
    Function Get(const char* name) const
    {
        // The signature is given by the caller and is not checked against the library, so it must
        // match the export exactly.
        return reinterpret_cast<Function>(platform::GetProcAddress(handle, name));
    }
    // The text is copied into a std::string at once, so clearing the log later does not change
    // what a test has already taken.
    std::string Log() const { return Get<const char* (*)()>("Sim_Log")(); }
    void ClearLog() const { Get<void (*)()>("Sim_ClearLog")(); }
    void Reset() const { Get<void (*)()>("Sim_Reset")(); }
    void Fail(const char* name, const char* text) const
    {
        Get<void (*)(const char*, const char*)>("Sim_Fail")(name, text);
    }
    void AddTag(const char* hex) const { Get<void (*)(const char*)>("Sim_AddTag")(hex); }
    void SetReportedCount(int32_t count) const { Get<void (*)(int32_t)>("Sim_SetReportedCount")(count); }
    // The response and the length reported with it (by default its own).
    void SetResponse(const char* hex, int32_t reported = INT32_MIN) const
    {
        Get<void (*)(const char*, int32_t)>("Sim_SetResponse")(hex, reported);
    }
    void SetNumbers(int32_t x, int32_t y, int32_t z) const
    {
        Get<void (*)(int32_t, int32_t, int32_t)>("Sim_SetNumbers")(x, y, z);
    }
    void SetMemory(int32_t start, const char* hex) const
    {
        Get<void (*)(int32_t, const char*)>("Sim_SetMemory")(start, hex);
    }
    std::string Memory(int32_t start, int32_t length) const
    {
        return Get<const char* (*)(int32_t, int32_t)>("Sim_Memory")(start, length);
    }
    int32_t Connected() const { return Get<int32_t (*)()>("Sim_Connected")(); }
    // Counts the holders of the library. The fixture accounts for one, so 1 means no driver has it
    // loaded and 2 means one driver does.
    int References() const { return platform::GetLibraryReferences(handle); }
};

std::vector<CString> Expect(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}
// What the record holds before any failure and after a command that succeeded. A success therefore
// wipes the error of the command before it.
const std::vector<CString> kCleared = {u"0", u"", u""};

// A row whose parameter is built at run time ("¤" stands for the field separator).
Row Built(int code, const CString& text)
{
    return {code, Fields(text.GetString())};
}

// The field picks the module: 1 is TagSys and 2 is WAP4. The other values used in the connect
// test, 0, -3 and 7, try TagSys first and WAP4 if that fails.
const Row kConnectTagSys = {462, u"1"};
const Row kConnectWap4 = {462, u"2"};
const Row kDisconnect = {463, u""};

// Fixture for both drivers. A test builds a list of rows, and nothing in it happens until
// RunRows() plays them on the page. Do, Error and TakeLogs rows act between the commands and leave
// their findings in `errors` and `logs`, in row order, to be checked afterwards.
class HfModuleTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // The library path and the hidden exports are settings outside the fixture and would leak
        // into later tests, so TearDown puts back the old path and empties the hidden list.
        previousPath = platform::GetLibraryPath();
        // The path has to be set before the two loads below, or the simulated libraries would not
        // be the ones found.
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        platform::SetHiddenExports({});
        tagSys.handle = platform::LoadLibrary(u"PSION_HF_TagSys_Interface.dll");
        wap4.handle = platform::LoadLibrary(u"PSION_HF_WAP4_Interface.dll");
        ASSERT_NE(tagSys.handle, nullptr);
        ASSERT_NE(wap4.handle, nullptr);
        // Tags, failures and log lines that an earlier test left in the library must not reach
        // this one.
        tagSys.Reset();
        wap4.Reset();
    }
    void TearDown() override
    {
        // The drivers hold references of their own, so they are dropped before the fixture gives
        // up its handles.
        state.hfTagSysReader.reset();
        state.hfWap4Reader.reset();
        platform::SetHiddenExports({});
        for (SimLibrary* sim : {&tagSys, &wap4}) {
            // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so a handle may still
            // be null here.
            if (sim->handle != nullptr)
                platform::FreeLibrary(sim->handle);
        }
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    // The library of a module kind: WAP4 for 2, TagSys otherwise.
    const SimLibrary& Sim(int32_t kind) const { return kind == 2 ? wap4 : tagSys; }

    // A row that records the error record as code, message, location.
    Row Error()
    {
        // The error is read when the row runs, not when it is built, so the row belongs directly
        // after the command it checks.
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }
    Row Do(std::function<void()> action)
    {
        // The action is copied into the row because the row outlives this call. Actions that
        // capture test locals by reference rely on RunRows() finishing before the test body ends.
        return Check(u"do" + IntToString(++checks), [action](CMyFormDlg&) { action(); });
    }
    // Both logs at this point, then cleared.
    Row TakeLogs()
    {
        // Clearing both logs makes each entry hold only the calls since the previous TakeLogs row.
        // Tests often take one right after the connect to keep IConnect out of the entry they
        // compare.
        return Do([this] {
            logs.push_back({tagSys.Log(), wap4.Log()});
            tagSys.ClearLog();
            wap4.ClearLog();
        });
    }

    // Runs the rows on the root page; what its report rows read.
    std::vector<std::vector<CString>> RunRows(const std::vector<Row>& rows)
    {
        AddCasePage(1, rows);
        OpenProjectAndData();
        return RunCase(1);
    }

    SimLibrary tagSys;
    SimLibrary wap4;
    std::vector<std::filesystem::path> previousPath;
    std::vector<std::vector<CString>> errors;
    std::vector<std::pair<std::string, std::string>> logs;  // TagSys, WAP4
    int checks = 0;
};

// ---- Connect and disconnect ---------------------------------------------------------------

TEST_F(HfModuleTest, ConnectChoosesTheModuleThatAnswers)
{
    // Each case arms the libraries, connects once and states the module kind, the error and the
    // calls expected. Hiding an export makes the driver fail while binding, before IConnect;
    // Fail() lets it bind and then refuses IConnect. The log tells the two apart: empty for the
    // first, "IConnect" for the second.
    const struct {
        const char* name;
        const char16_t* module;
        std::function<void()> arm;
        int32_t kind;  // the kind after the connect (it starts at 0)
        std::vector<CString> error;
        std::string tagSysLog, wap4Log;
    } cases[] = {
        {"TagSys", u"1", nullptr, 1, kCleared, "IConnect\n", ""},
        {"WAP4", u"2", nullptr, 2, kCleared, "", "IConnect\n"},
        {"either, TagSys answers", u"0", nullptr, 1, kCleared, "IConnect\n", ""},
        {"either, only WAP4 answers", u"0", [this] { tagSys.Fail("IConnect", "No TagSys module"); },
         2, kCleared, "IConnect\n", "IConnect\n"},
        {"either, no TagSys library", u"-3",
         [] { platform::SetHiddenExports({"IGetTagListISO15693"}); }, 2, kCleared, "",
         "IConnect\n"},
        {"either, neither answers", u"7",
         [this] {
             // Both refusals end up in one message, TagSys first, joined with CR LF, and the kind
             // stays 0 because no module answered.
             tagSys.Fail("IConnect", "No TagSys module");
             wap4.Fail("IConnect", "No WAP4 module");
         },
         0,
         Expect(-910,
                u"Error connecting to reader!\r\nNo TagSys module\r\nError connecting to reader!\r\nNo WAP4 module",
                u"1.1629"),
         "IConnect\n", "IConnect\n"},
        {"TagSys refused", u"1", [this] { tagSys.Fail("IConnect", "Module off"); }, 0,
         Expect(-910, u"Error connecting to reader!\r\nModule off", u"1.1629"), "IConnect\n", ""},
        {"TagSys export missing", u"1", [] { platform::SetHiddenExports({"IWriteTagISO15693"}); }, 0,
         Expect(-910, u"Error loading IWriteTagISO15693 from PSION_HF_TagSys_Interface.dll!", u"1.1629"), "", ""},
        {"WAP4 export missing", u"2", [] { platform::SetHiddenExports({"IExecuteCommand"}); }, 0,
         Expect(-910, u"Error loading IExecuteCommand from PSION_HF_WAP4_Interface.dll!", u"1.1629"), "", ""},
        {"first WAP4 export missing", u"2", [] { platform::SetHiddenExports({"IConnect"}); }, 0,
         Expect(-910, u"Error loading IConnect from PSION_HF_WAP4_Interface.dll!", u"1.1629"), "", ""},
    };
    // All cases run as rows of a single page, so each one has to undo its effects before the next
    // begins.
    std::vector<Row> rows;
    std::vector<int32_t> kinds;
    std::vector<std::pair<int, int>> references;
    for (const auto& c : cases) {
        // The capture by reference reaches the element of `cases`, not a copy made for the loop,
        // and that array lives until the rows have run.
        rows.push_back(Do([&] {
            if (c.arm)
                c.arm();
        }));
        rows.push_back({462, c.module});
        rows.push_back(Error());
        rows.push_back(TakeLogs());
        // The kind and the reference counts are recorded before the clean-up below, which would
        // change both.
        rows.push_back(Do([&] {
            kinds.push_back(state.hfModuleKind);
            references.push_back({tagSys.References(), wap4.References()});
            // The next case starts from nothing chosen and nothing loaded.
            state.hfModuleKind = 0;
            state.hfTagSysReader.reset();
            state.hfWap4Reader.reset();
            platform::SetHiddenExports({});
            // Removes the failure armed for this case. Without it a refused TagSys would stay
            // refused in the cases that follow.
            tagSys.Reset();
            wap4.Reset();
        }));
    }
    RunRows(rows);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(errors[i], cases[i].error) << Describe(errors[i]);
        EXPECT_EQ(kinds[i], cases[i].kind);
        EXPECT_EQ(logs[i].first, cases[i].tagSysLog);
        EXPECT_EQ(logs[i].second, cases[i].wap4Log);
        // A library whose export is missing is released again; a refused connection keeps
        // the library loaded (the test's reference and the driver's).
        const bool tagSysLoaded = !cases[i].tagSysLog.empty();
        // IConnect is reached only when every export was found, so a non-empty log stands for a
        // library that stayed loaded. When only WAP4 answers, both were bound and the counts are 2
        // and 2; with the TagSys export hidden they are 1 and 2.
        const bool wap4Loaded = !cases[i].wap4Log.empty();
        EXPECT_EQ(references[i], std::make_pair(tagSysLoaded ? 2 : 1, wap4Loaded ? 2 : 1));
    }
}

TEST_F(HfModuleTest, AFailedConnectKeepsTheModuleChosenBefore)
{
    // TagSys is bound and refuses, but the choice moves only on success: the kind stays 2 and the
    // read that follows goes to WAP4. That read also clears the error left by the connect.
    RunRows({kConnectWap4, Do([&] { tagSys.Fail("IConnect", "Busy"); }), kConnectTagSys, Error(),
             Do([&] { EXPECT_EQ(state.hfModuleKind, 2); }), {465, Fields(u"0¤0¤2¤\"\"¤LVAR(1)")}, Error(),
             TakeLogs()});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Expect(-910, u"Error connecting to reader!\r\nBusy", u"1.1629"));
    EXPECT_EQ(errors[1], kCleared);
    EXPECT_EQ(logs[0].second, "IConnect\nIReadTag 0 2 id=null 0\n") << "the read still goes to WAP4";
}

TEST_F(HfModuleTest, DisconnectReleasesTheChosenModuleAndKeepsTheChoice)
{
    int wap4References = 0;
    // TakeLogs splits the run into four stretches: a disconnect with nothing connected, two
    // connects, the real disconnect, and a read afterwards.
    RunRows({kDisconnect, Error(), TakeLogs(),  // never connected: nothing is called
             kConnectWap4, kConnectWap4,       // a second connect binds afresh
             Do([&] { wap4References = wap4.References(); }), TakeLogs(), kDisconnect, Error(),
             Do([&] {
                 // The disconnect gives back the library but not the choice, so the later read is
                 // still handled by the WAP4 driver, which then reports that it is not connected.
                 EXPECT_EQ(state.hfModuleKind, 2);
                 EXPECT_EQ(wap4.References(), 1);
                 EXPECT_EQ(wap4.Connected(), 0);
             }),
             TakeLogs(), {465, Fields(u"0¤0¤2¤\"\"¤LVAR(1)")}, Error(), TakeLogs()});
    EXPECT_EQ(wap4References, 2) << "one reference however many connects";
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], kCleared);
    EXPECT_EQ(errors[1], kCleared);
    EXPECT_EQ(errors[2], Expect(-903, u"Error reading tag!\r\nReader not connected!", u"1.1632"));
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0], std::make_pair(std::string(), std::string()));
    // The second connect calls IConnect again without an IDisconnect in between.
    EXPECT_EQ(logs[1].second, "IConnect\nIConnect\n");
    EXPECT_EQ(logs[2], std::make_pair(std::string(), std::string("IDisconnect\n")));
    EXPECT_EQ(logs[3], std::make_pair(std::string(), std::string()));
}

TEST_F(HfModuleTest, TheEndOfTheRunFreesALoadedLibraryWithoutDisconnecting)
{
    RunRows({kConnectTagSys, Error()});
    EXPECT_EQ(tagSys.References(), 2);
    // Drops the IConnect line, so anything in the log from here on would come from destroying the
    // driver.
    tagSys.ClearLog();
    state.hfTagSysReader.reset();
    EXPECT_EQ(tagSys.References(), 1);
    // The log can still be read because the fixture's own reference keeps the library loaded after
    // the driver has let go.
    EXPECT_EQ(tagSys.Log(), "");
}

// ---- Every command finds the module the connect chose ------------------------------------

TEST_F(HfModuleTest, BeforeAnyConnectTheTagSysDriverAnswersNotConnected)
{
    // With the kind still 0 the commands go to the TagSys driver. Command 501 shows it: the answer
    // is that TagSys lacks the action, which also means this is decided before the connection is
    // looked at. A disconnect in this state is no error.
    const struct {
        Row row;
        std::vector<CString> error;
    } cases[] = {
        {{464, Fields(u"0¤0¤LVAR(1)¤LVAR(2)¤\",\"¤\"\"¤0")},
         Expect(-903, u"Error retrieving tag list from reader!\r\nReader not connected!", u"1.1631")},
        {{465, Fields(u"0¤0¤4¤\"\"¤LVAR(1)¤0")}, Expect(-903, u"Error reading tag!\r\nReader not connected!", u"1.1632")},
        {{466, Fields(u"0¤0¤\"AB\"¤\"\"¤0")}, Expect(-904, u"Error writing tag!\r\nReader not connected!", u"1.1633")},
        {{467, Fields(u"2¤0¤0¤0¤0¤0¤0¤0¤0¤0")},
         Expect(-905, u"Error retrieving tag list from reader!\r\nReader not connected!", u"1.1634")},
        {{481, Fields(u"0¤\"\"¤LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)")},
         Expect(-903, u"Error reading tag!\r\nReader not connected!", u"1.1767")},
        {{501, Fields(u"\"AB\"¤0¤LVAR(1)¤0")},
         Expect(-915, u"TagSys reader module does not support this action!", u"1.1918")},
        {kDisconnect, kCleared},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        rows.push_back(c.row);
        rows.push_back(Error());
    }
    rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
    rows.push_back(TakeLogs());
    const auto report = LastReport(RunRows(rows));
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], cases[i].error) << cases[i].row.code << Describe(errors[i]);
    EXPECT_EQ(report, (std::vector<CString>{u"", u""})) << "a failing command stores nothing";
    EXPECT_EQ(logs[0], std::make_pair(std::string(), std::string()));
    EXPECT_EQ(state.hfModuleKind, 0);
}

TEST_F(HfModuleTest, EachModuleRefusesTheOperationItLacksWithoutACall)
{
    // The logs are taken after each connect, so the second entry holds what 467 did on WAP4 plus
    // the TagSys connect, and the third holds only what 501 did.
    RunRows({kConnectWap4, TakeLogs(), {467, Fields(u"2¤1¤0¤0¤0¤0¤0¤0¤0¤0")}, Error(), kConnectTagSys, TakeLogs(),
             {501, Fields(u"\"AB\"¤0¤LVAR(1)¤0")}, Error(), TakeLogs()});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Expect(-905, u"PSION WAP4 HF module does not support this operation!", u"1.1917"));
    EXPECT_EQ(errors[1], Expect(-915, u"TagSys reader module does not support this action!", u"1.1918"));
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[1], std::make_pair(std::string("IConnect\n"), std::string())) << "nothing sent to WAP4";
    EXPECT_EQ(logs[2], std::make_pair(std::string(), std::string())) << "nothing sent to TagSys";
}

// ---- Tag configuration ----------------------------------------------------------------------

TEST_F(HfModuleTest, TagConfigurationSendsTheFixedRowOrTheCallersValues)
{
    // A preset of 1 or 2 decides the row whatever the type. With preset 0, types 2 to 8 send fixed
    // rows, and 3, 6 and 8 send the same one. Types 1 and 9 pass on the caller's eight values. The
    // filler 9 occurs in no fixed row, so a caller's value slipping into one would show.
    const struct {
        const char16_t* fields;  // tag type, preset, the eight values
        const char* sent;
    } cases[] = {
        {u"4¤1¤9¤9¤9¤9¤9¤1¤9¤9", "1 1 1 2 1 0 16 4"},  // the preset goes before the type
        {u"0¤1¤9¤9¤9¤9¤9¤1¤9¤9", "1 1 1 2 1 0 16 4"},
        {u"2¤0¤9¤9¤9¤9¤9¤0¤9¤9", "1 1 1 1 1 1 16 4"},
        {u"3¤0¤9¤9¤9¤9¤9¤0¤9¤9", "1 1 1 2 2 0 16 4"},
        {u"4¤2¤9¤9¤9¤9¤9¤0¤9¤9", "2 1 1 1 2 0 15 1"},
        {u"5¤0¤9¤9¤9¤9¤9¤0¤9¤9", "1 1 1 2 2 0 50 8"},
        {u"6¤0¤9¤9¤9¤9¤9¤0¤9¤9", "1 1 1 2 2 0 16 4"},
        {u"7¤0¤9¤9¤9¤9¤9¤0¤9¤9", "1 1 1 1 2 1 16 4"},
        {u"8¤0¤9¤9¤9¤9¤9¤0¤9¤9", "1 1 1 2 2 0 16 4"},
        {u"1¤0¤11¤12¤13¤14¤15¤1¤17¤18", "11 12 13 14 15 1 17 18"},
        {u"9¤0¤-1¤2¤3¤4¤5¤2¤7¤8", "-1 2 3 4 5 0 7 8"},  // only 1 is true
    };
    std::vector<Row> rows = {kConnectTagSys, TakeLogs()};
    for (const auto& c : cases) {
        rows.push_back({467, Fields(c.fields)});
        rows.push_back(Error());
    }
    // Taken before the failure is armed, so this entry holds one line for each case and not the
    // refused call.
    rows.push_back(TakeLogs());
    rows.push_back(Do([&] { tagSys.Fail("ISetTagISO15693", "Type not supported"); }));
    rows.push_back({467, Fields(u"2¤0¤0¤0¤0¤0¤0¤0¤0¤0")});
    rows.push_back(Error());
    RunRows(rows);
    std::string expected;
    // The expected log is joined in case order, so it checks the order of the calls as well as
    // their values.
    for (const auto& c : cases)
        expected += std::string("ISetTagISO15693 ") + c.sent + "\n";
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1].first, expected);
    ASSERT_EQ(errors.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], kCleared) << i;
    EXPECT_EQ(errors.back(), Expect(-905, u"Error setting tag configuration!\r\nType not supported", u"1.1634"));
}

// ---- Tag list ---------------------------------------------------------------------------------

class HfModuleTagListTest : public HfModuleTest, public testing::WithParamInterface<int32_t> {};

TEST_P(HfModuleTagListTest, JoinsSixteenDigitIdentifiersWithTheDecodedSeparator)
{
    // The same rows run against both modules. Only the export name and the log that receives the
    // calls depend on the kind; stored values and error texts have to be the same.
    const int32_t kind = GetParam();
    const SimLibrary& sim = Sim(kind);
    const std::string exportName = kind == 2 ? "IGetTagList" : "IGetTagListISO15693";
    // The start shared by every list command. read() adds the separator, a text and a number. The
    // last two go to the library unchanged, as the first logged call ends with "3 7 [AB]".
    const CString list = u"0¤3¤LVAR(1)¤LVAR(2)¤";
    auto read = [&](const char16_t* rest) { return Built(464, list + rest); };
    const Row report = Report({u"LVAR(1)", u"LVAR(2)"});
    const auto reports = RunRows({
        {462, IntToString(kind)},
        Do([&] {
            sim.AddTag("E004010203040506");
            sim.AddTag("e0040a0b0c0d0e0f");
            sim.AddTag("0000000000000001");
            // Leaves out the connect, so the entry taken further down starts with the first list
            // call.
            sim.ClearLog();
        }),
        read(u"\",\"¤\"AB\"¤7"), Error(), report,
        read(u"\"\"¤\"\"¤0"), report,
        read(u"\"<13><10>\"¤\"\"¤0"), report,
        read(u"\" - \"¤\"\"¤0"), report,
        TakeLogs(),
        // No tag: the count 0 and an empty list.
        Do([&] { sim.Reset(); }), read(u"\",\"¤\"\"¤0"), Error(), report,
        // A count beyond the 16 buffers lists 16; a negative one lists none.
        Do([&] {
            // Makes 18 tags with different endings. The index i gives a letter from i % 6 and a
            // digit from i % 10, so the 16th tag, i = 15, ends in D5.
            for (int i = 0; i < 18; ++i)
                sim.AddTag((std::string(14, '0') + char('A' + i % 6) + char('0' + i % 10)).c_str());
            sim.SetReportedCount(40);
        }),
        read(u"\",\"¤\"\"¤0"), report,
        Do([&] { sim.SetReportedCount(-5); }), read(u"\",\"¤\"\"¤0"), report,
        // A refusal stores nothing.
        {33, Fields(u"LVAR(1)¤1¤\"old\"")},
        Do([&] { sim.Fail(exportName.c_str(), "No field"); }), read(u"\",\"¤\"\"¤0"), Error(), report,
    });
    ASSERT_EQ(reports.size(), 8u);
    // Identifiers come out in upper case, also the second one, which was added in lower case.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"E004010203040506,E0040A0B0C0D0E0F,0000000000000001", u"3"}));
    // An empty separator field stands for a single CR.
    EXPECT_EQ(reports[1][0], CString(u"E004010203040506\rE0040A0B0C0D0E0F\r0000000000000001"));
    EXPECT_EQ(reports[2][0], CString(u"E004010203040506\r\nE0040A0B0C0D0E0F\r\n0000000000000001"));
    EXPECT_EQ(reports[3][0], CString(u"E004010203040506 - E0040A0B0C0D0E0F - 0000000000000001"));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"", u"0"}));
    EXPECT_EQ(reports[5][1], CString(u"16"));
    // 16 identifiers of 16 digits and 15 commas between them, 271 characters.
    EXPECT_EQ(reports[5][0].GetLength(), 16 * 16 + 15);
    EXPECT_EQ(reports[5][0].Right(16), CString(u"00000000000000D5")) << "the 16th tag ends the list";
    EXPECT_EQ(reports[6], (std::vector<CString>{u"", u"0"}));
    // The text set just before the refused call survives. The 0 is the count stored by the read
    // before it.
    EXPECT_EQ(reports[7], (std::vector<CString>{u"old", u"0"}));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], kCleared);
    EXPECT_EQ(errors[1], kCleared);
    EXPECT_EQ(errors[2], Expect(-903, u"Error retrieving tag list from reader!\r\nNo field", u"1.1631"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(kind == 2 ? logs[0].second : logs[0].first,
              exportName + " 3 7 [AB]\n" + exportName + " 3 0 []\n" + exportName + " 3 0 []\n" + exportName +
                  " 3 0 []\n");
}

INSTANTIATE_TEST_SUITE_P(Modules, HfModuleTagListTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == 2 ? "Wap4" : "TagSys";
                         });

// ---- Tag information ---------------------------------------------------------------------------

const CString kInfoTargets = u"¤LVAR(3)¤LVAR(4)¤LVAR(5)¤LVAR(6)¤LVAR(7)";
// Marks LVAR(7) before each TagSys call. The mark is still there afterwards, which shows that this
// driver never writes the fifth target.
const Row kKeepInfoTargets = {33, Fields(u"LVAR(7)¤1¤\"keep\"")};

TEST_F(HfModuleTest, TagSysTagInformationReadsTheSystemInformationAnswer)
{
    // 34 bytes of answer: the library reports 200, the buffer holds 32.
    const std::string kLongAnswer = "000F06050403020104E000001B03" + std::string(34, '0') + "FFEEDD";
    // The identifier is stored with its lowest byte first: 06 05 04 03 02 01 04 E0 reads
    // E004010203040506. In the whole answer the byte 1B, 27, gives the count 28 and the last byte
    // 03 gives the size 4, each one more than the byte. A part that the reported length cuts off
    // is stored as zeros or 0.
    const struct {
        const char* name;
        const char* response;
        int32_t reported;
        const char16_t* id;
        std::vector<CString> stored;  // fields 3 to 7 (7 keeps its value)
        const char* logId;
    } cases[] = {
        {"short answer", "000F0605040302010400", 9, u"\"\"",
         {u"000F06050403020104", u"0000000000000000", u"0", u"0", u"keep"}, "null"},
        {"whole answer", "000F06050403020104E000001B0300", 14, u"\"E0040102\"",
         {u"000F06050403020104E000001B03", u"E004010203040506", u"4", u"28", u"keep"}, "E004010200000000"},
        {"count without size", "000F06050403020104E000001B", INT32_MIN, u"\"0102030405060708\"",
         {u"000F06050403020104E000001B", u"E004010203040506", u"0", u"28", u"keep"}, "0102030405060708"},
        {"length beyond the buffer", kLongAnswer.c_str(), 200, u"\"\"",
         {CString::FromUtf8(kLongAnswer.substr(0, 64)), u"E004010203040506", u"4", u"28", u"keep"}, "null"},
        {"negative length", "000F06050403020104E000001B03", -7, u"\"\"",
         {u"", u"0000000000000000", u"0", u"0", u"keep"}, "null"},
    };
    std::vector<Row> rows = {kConnectTagSys, TakeLogs()};
    for (const auto& c : cases) {
        // The answer is armed by a row right before its command, because all cases share one run
        // and one library.
        rows.push_back(Do([&] { tagSys.SetResponse(c.response, c.reported); }));
        rows.push_back(kKeepInfoTargets);
        rows.push_back(Built(481, CString(u"0¤") + c.id + kInfoTargets));
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)"}));
    }
    rows.push_back(TakeLogs());
    rows.push_back(Do([&] { tagSys.Fail("IGetSystemInfoISO15693", "Tag gone"); }));
    rows.push_back(Built(481, CString(u"0¤\"\"") + kInfoTargets));
    rows.push_back(Error());
    const auto reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reports[i], cases[i].stored) << cases[i].name << Describe(reports[i]);
    // An identifier shorter than 8 bytes is filled up with zeros, so E0040102 is passed as
    // E004010200000000. An empty one is passed as a null pointer.
    std::string expected;
    for (const auto& c : cases)
        expected += std::string("IGetSystemInfoISO15693 id=") + c.logId + "\n";
    EXPECT_EQ(logs[1].first, expected);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], kCleared) << cases[i].name;
    EXPECT_EQ(errors.back(), Expect(-903, u"Error retrieving tag info!\r\nTag gone", u"1.1767"));
}

TEST_F(HfModuleTest, Wap4TagInformationAsksOnlyForTheNumbersGiven)
{
    // Unlike TagSys, this driver fills the last target and stores an empty text in the first one,
    // which replaces "old". A target field left empty is passed on as a null pointer, so the
    // library is not asked for that number.
    const auto reports = RunRows({
        kConnectWap4, TakeLogs(), Do([&] {
            wap4.SetResponse("0102A0FF");
            wap4.SetNumbers(5, -6, 7);
        }),
        {33, Fields(u"LVAR(3)¤1¤\"old\"")},
        Built(481, CString(u"0¤\"ABCDE\"") + kInfoTargets), Error(),
        Report({u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)"}),
        Built(481, u"0¤\"\"¤¤LVAR(4)¤¤LVAR(6)¤"), Error(),
        Do([&] { wap4.SetResponse("00", 99); }),
        Built(481, u"0¤\"E0040102\"¤¤LVAR(4)"), Error(), Report({u"LVAR(4)"}),
        TakeLogs(),
        Do([&] { wap4.Fail("IGetTagInfo", "Tag gone"); }), Built(481, CString(u"0¤\"\"") + kInfoTargets), Error(),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"", u"0102A0FF", u"5", u"-6", u"7"}));
    // The library claims 99 bytes; 32 are shown, at two digits each.
    EXPECT_EQ(reports[1][0].GetLength(), 64) << "a length beyond the 32-byte buffer is held to it";
    ASSERT_EQ(logs.size(), 2u);
    // ABCDE has an odd number of digits, so the last one becomes a byte of its own: AB CD 0E,
    // length 3. The response buffer is passed in each of the three calls.
    EXPECT_EQ(logs[1].second, "IGetTagInfo x=set y=set response=set id=ABCD0E 3 z=set\n"
                              "IGetTagInfo x=null y=set response=set id=null 0 z=null\n"
                              "IGetTagInfo x=null y=null response=set id=E0040102 4 z=null\n");
    EXPECT_EQ(logs[1].first, "");
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], kCleared);
    EXPECT_EQ(errors[3], Expect(-903, u"Error retrieving tag info from reader!\r\nTag gone", u"1.1767"));
}

// ---- Reading and writing tag memory ---------------------------------------------------------------

class HfModuleMemoryTest : public HfModuleTest, public testing::WithParamInterface<int32_t> {};

// The last field of each command is the coding. With 1, bytes such as CR and "<" are written as
// <13> and <60> and read back from that form; with 0 the text is taken character by character.
TEST_P(HfModuleMemoryTest, ReadsAndWritesWithTheirCodings)
{
    const int32_t kind = GetParam();
    const SimLibrary& sim = Sim(kind);
    const std::string readExport = kind == 2 ? "IReadTag" : "IReadTagISO15693";
    const std::string writeExport = kind == 2 ? "IWriteTag" : "IWriteTagISO15693";
    const auto reports = RunRows({
        {462, IntToString(kind)}, Do([&] {
            // The four bytes are A, CR, "<" and NUL, chosen because the two codings treat them
            // differently.
            sim.SetMemory(4, "410D3C00");
            sim.ClearLog();
        }),
        {465, Fields(u"0¤4¤3¤\"0102030405060708\"¤LVAR(1)¤1")}, Error(), Report({u"LVAR(1)"}),
        {465, Fields(u"0¤4¤4¤\"\"¤LVAR(1)¤0")}, Error(), Report({u"LVAR(1)"}),
        {466, Fields(u"0¤8¤\"A<13>\"¤\"\"¤1")}, Error(),
        {466, Fields(u"0¤10¤\"A<13>\"¤\"0A0B\"¤0")}, Error(),
        TakeLogs(),
        // Nothing to read or write: no call.
        {33, Fields(u"LVAR(1)¤1¤\"old\"")},
        {465, Fields(u"0¤4¤0¤\"\"¤LVAR(1)¤0")}, Error(), Report({u"LVAR(1)"}),
        {466, Fields(u"0¤8¤\"\"¤\"\"¤1")}, Error(),
        // A length the buffer cannot be made for is refused before any call.
        {33, Fields(u"LVAR(1)¤1¤\"old\"")},
        {465, Fields(u"0¤0¤-1¤\"\"¤LVAR(1)¤0")}, Error(),
        {465, Fields(u"0¤0¤8193¤\"\"¤LVAR(1)¤0")}, Error(), Report({u"LVAR(1)"}),
        TakeLogs(),
        {465, Fields(u"0¤0¤8192¤\"\"¤LVAR(1)¤0")}, Error(),
        Do([&] { sim.Fail(readExport.c_str(), "Read fault"); }), {465, Fields(u"0¤0¤2¤\"\"¤LVAR(1)¤0")}, Error(),
        Do([&] { sim.Fail(writeExport.c_str(), "Write fault"); }), {466, Fields(u"0¤0¤\"AB\"¤\"\"¤0")}, Error(),
        TakeLogs(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], CString(u"A<13><60>"));
    // The NUL is appended separately, since a string literal would end there. It has to arrive as
    // a real fourth character.
    EXPECT_EQ(reports[1][0], CString(u"A\r<", 3) + CString(u'\0'));
    // The variable held "old", so a read of 0 bytes does store its empty result, unlike the
    // refused reads below.
    EXPECT_EQ(reports[2][0], CString(u"")) << "a read of 0 bytes gives the empty text";
    EXPECT_EQ(reports[3][0], CString(u"old")) << "a refused read stores nothing";
    ASSERT_EQ(errors.size(), 11u);
    // These are the commands expected to succeed, including the read of 0 bytes, the empty write
    // and, at 8, the read of 8192 bytes, the largest length accepted.
    for (size_t i : {0, 1, 2, 3, 4, 5, 8})
        EXPECT_EQ(errors[i], kCleared) << i;
    EXPECT_EQ(errors[6], Expect(-903, u"Error reading tag!\r\nInvalid read length -1!", u"1.1632"));
    EXPECT_EQ(errors[7], Expect(-903, u"Error reading tag!\r\nInvalid read length 8193!", u"1.1632"));
    EXPECT_EQ(errors[9], Expect(-903, u"Error reading tag!\r\nRead fault", u"1.1632"));
    EXPECT_EQ(errors[10], Expect(-904, u"Error writing tag!\r\nWrite fault", u"1.1633"));
    ASSERT_EQ(logs.size(), 3u);
    // Picks the log of the module under test, so the checks on its calls can share an index.
    const auto& log = [&](size_t i) { return kind == 2 ? logs[i].second : logs[i].first; };
    if (kind == 2) {
        // "A<13>" is 2 bytes when decoded, 41 0D, and 5 bytes when taken literally, 41 3C 31 33
        // 3E. WAP4 gets the identifier with its own length, here 2.
        EXPECT_EQ(log(0), "IReadTag 4 3 id=0102030405060708 8\nIReadTag 4 4 id=null 0\n"
                          "IWriteTag 8 2 data=410D id=null 0\nIWriteTag 10 5 data=413C31333E id=0A0B 2\n");
        EXPECT_EQ(log(2), "IReadTag 0 8192 id=null 0\nIReadTag 0 2 id=null 0\nIWriteTag 0 2 data=4142 id=null 0\n");
    } else {
        // TagSys gets no identifier length; a short identifier is filled up to 8 bytes instead, so
        // 0A0B is followed by six zero bytes.
        EXPECT_EQ(log(0), "IReadTagISO15693 4 3 id=0102030405060708\nIReadTagISO15693 4 4 id=null\n"
                          "IWriteTagISO15693 8 2 data=410D id=null\n"
                          "IWriteTagISO15693 10 5 data=413C31333E id=0A0B000000000000\n");
        EXPECT_EQ(log(2), "IReadTagISO15693 0 8192 id=null\nIReadTagISO15693 0 2 id=null\n"
                          "IWriteTagISO15693 0 2 data=4142 id=null\n");
    }
    EXPECT_EQ(log(1), "") << "nothing to read or write, or a refused length: no call";
    // The two writes lie next to each other, 2 bytes at 8 and 5 bytes at 10, so one look at 7
    // bytes checks both.
    EXPECT_EQ(sim.Memory(8, 7), "410D413C31333E");
}

INSTANTIATE_TEST_SUITE_P(Modules, HfModuleMemoryTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == 2 ? "Wap4" : "TagSys";
                         });

TEST_F(HfModuleTest, ARefusedConnectionStillCountsAsConnected)
{
    // The refused connect sets no module kind, but kind 0 is routed to the TagSys driver as well.
    // That driver has the library bound and passes the read on, so the bytes 41 42 come back as
    // AB.
    const auto reports = RunRows({
        Do([&] {
            tagSys.Fail("IConnect", "No module");
            tagSys.SetMemory(0, "4142");
        }),
        kConnectTagSys, Error(), {465, Fields(u"0¤0¤2¤\"\"¤LVAR(1)¤0")}, Error(), Report({u"LVAR(1)"}), TakeLogs()});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Expect(-910, u"Error connecting to reader!\r\nNo module", u"1.1629"));
    EXPECT_EQ(errors[1], kCleared);
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"AB"}));
    EXPECT_EQ(logs[0].first, "IConnect\nIReadTagISO15693 0 2 id=null\n");
}

// ---- Command pass-through ----------------------------------------------------------------------

TEST_F(HfModuleTest, Wap4CommandPassThroughWithItsCodings)
{
    // The second field sets the coding of the command and the last one that of the response. With
    // 1 the command is the 3 bytes 41 42 0D; with 0 it is the 6 characters as typed.
    const auto reports = RunRows({
        kConnectWap4, TakeLogs(), Do([&] { wap4.SetResponse("410D3C"); }),
        {501, Fields(u"\"AB<13>\"¤1¤LVAR(1)¤1")}, Error(), Report({u"LVAR(1)"}),
        {501, Fields(u"\"AB<13>\"¤0¤LVAR(1)¤0")}, Error(), Report({u"LVAR(1)"}),
        // A length beyond the 512-byte buffer is held to it; a negative one gives nothing.
        Do([&] { wap4.SetResponse("41", 4000); }), {501, Fields(u"\"X\"¤0¤LVAR(1)¤0")}, Report({u"LEN(LVAR(1))"}),
        Do([&] { wap4.SetResponse("41", -4); }), {501, Fields(u"\"X\"¤0¤LVAR(1)¤0")}, Report({u"LVAR(1)"}),
        TakeLogs(),
        {501, Fields(u"\"\"¤0¤LVAR(1)¤0")}, Error(),
        Do([&] { wap4.Fail("IExecuteCommand", "Unknown command"); }), {501, Fields(u"\"X\"¤0¤LVAR(1)¤0")}, Error(),
        kDisconnect, {501, Fields(u"\"X\"¤0¤LVAR(1)¤0")}, Error(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], CString(u"A<13><60>"));
    EXPECT_EQ(reports[1][0], CString(u"A\r<"));
    EXPECT_EQ(reports[3][0], CString(u""));
    ASSERT_EQ(logs.size(), 2u);
    // Four calls, the last two for the responses with an impossible length. Those rows have no
    // Error() behind them, so the next record in `errors` belongs to the empty command.
    EXPECT_EQ(logs[1].second, "IExecuteCommand [41420D] 3 response=0\n"
                              "IExecuteCommand [41423C31333E] 6 response=0\n"
                              "IExecuteCommand [58] 1 response=0\n"
                              "IExecuteCommand [58] 1 response=0\n");
    ASSERT_EQ(errors.size(), 5u);
    // An empty command is refused by the program itself, with its own text and no line from the
    // library. These three failures share the location 1.1632 with command 465, so the code -915
    // is what tells them from a failed read.
    EXPECT_EQ(errors[2], Expect(-915, u"No command to execute!", u"1.1632"));
    EXPECT_EQ(errors[3], Expect(-915, u"Error executing command!\r\nUnknown command", u"1.1632"));
    EXPECT_EQ(errors[4], Expect(-915, u"Error executing command!\r\nReader not connected!", u"1.1632"));
}

}  // namespace
