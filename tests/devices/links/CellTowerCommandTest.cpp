// The phone radio's cell information command (294) as a project runs it, over the
// simulated "ril.dll" that answers from its own thread: the cell values by their flags,
// the operator's numeric name filling missing codes, each failure of the library with
// the radio handle closed again, and the time-outs on a virtual clock.
#include "NetCommandsTestSupport.h"

#include "platform/Clock.h"
#include "platform/Library.h"
#include "support/BuildPaths.h"

#include <memory>

namespace {

using namespace net_test;

// Steers a simulated radio library through its control exports and checks what one command stores,
// which error it records and whether it leaves a handle open. Check rows set the cell values,
// results or answer modes during the run, the command row follows, and report rows read the
// variables back. The simulation keeps its settings and counters between commands, so the fixture
// resets them and the tables of cases do so again for each entry. The command asks for the cell
// first, and for the operator only when a code is missing.
constexpr uint32_t kAllValues = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x4000 | 0x8000;
// These modes are passed as plain numbers to Sim_SetAnswers, cell first and operator second, so
// they must agree with the simulation's own.
constexpr int kWithData = 0;
constexpr int kWithoutData = 1;
constexpr int kNever = 2;
constexpr int kBeforeReturn = 3;

const CString kAllReferences = Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)¤LVAR(6)¤LVAR(7)");

class CellTowerTest : public NetCommandsTest {
protected:
    void SetUp() override
    {
        NetCommandsTest::SetUp();
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_links_sim_dir)});
        platform::SetHiddenExports({});
        library = platform::LoadLibrary(u"ril.dll");
        ASSERT_NE(library, nullptr);
        Sim<void (*)()>("Sim_Reset")();
    }
    void TearDown() override
    {
        // The real clock comes back first, before the library and the base fixture are taken down.
        clock.reset();
        Sim<void (*)()>("Sim_Reset")();
        platform::FreeLibrary(library);
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        NetCommandsTest::TearDown();
    }

    template <typename Function>
    Function Sim(const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(library, name));
    }
    // The params bits say which values are valid, in the order of kAllValues: 0x8 is the fourth
    // value and 0x4000 the sixth. The values go over as a bare pointer without a count, so pass
    // all seven.
    void SetCell(uint32_t params, std::vector<int32_t> values)
    {
        Sim<void (*)(uint32_t, const int32_t*)>("Sim_SetCell")(params, values.data());
    }
    void SetOperator(const char* numeric) { Sim<void (*)(const char*)>("Sim_SetOperator")(numeric); }
    void SetResults(int32_t initialize, int32_t cellCall, int32_t operatorCall, int32_t deinitialize)
    {
        Sim<void (*)(int32_t, int32_t, int32_t, int32_t)>("Sim_SetResults")(initialize, cellCall, operatorCall,
                                                                             deinitialize);
    }
    void SetAnswers(int32_t cell, int32_t operatorAnswer)
    {
        Sim<void (*)(int32_t, int32_t)>("Sim_SetAnswers")(cell, operatorAnswer);
    }
    int32_t OperatorRequests() { return Sim<int32_t (*)()>("Sim_OperatorRequests")(); }
    int32_t OpenHandles() { return Sim<int32_t (*)()>("Sim_OpenHandles")(); }

    Row Command(const CString& references = kAllReferences) { return {294, references}; }
    Row Values() { return Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)"}); }

    platform::ModuleHandle library = nullptr;
    std::vector<std::filesystem::path> previousPath;
    platform::VirtualClock virtualClock;
    // Declared after virtualClock, so it is destroyed first and cannot outlast the clock it was
    // given. Empty means real time.
    std::unique_ptr<platform::ScopedClock> clock;
};

TEST_F(CellTowerTest, CellValuesAndMissingCodesFromTheOperator)
{
    struct Case {
        uint32_t params;
        std::vector<int32_t> cell;
        const char* numeric;
        std::vector<CString> stored;
        int32_t operatorRequests;
    };
    // A code of 0 counts as missing. The first case has both codes, so the operator is not asked
    // and 99999 leaves no trace. The second keeps its network code 5 and takes only 268 from
    // 26801. The third takes both, split after three digits, and 01 keeps its leading zero. With
    // an empty operator text the zeros stay.
    const Case cases[] = {
        {kAllValues, {262, 1, 77, 4001, 12, 5001, 13}, "99999", {u"262", u"1", u"77", u"4001", u"12", u"5001", u"13"}, 0},
        {kAllValues, {0, 5, 77, 4001, 12, 5001, 13}, "26801", {u"268", u"5", u"77", u"4001", u"12", u"5001", u"13"}, 1},
        {kAllValues, {0, 0, 7, 8, 9, 10, 11}, "26801", {u"268", u"01", u"7", u"8", u"9", u"10", u"11"}, 1},
        {kAllValues, {0, 0, 7, 8, 9, 10, 11}, "", {u"0", u"0", u"7", u"8", u"9", u"10", u"11"}, 1},
        // Values the answer does not flag stay empty, the missing codes included.
        {0x8 | 0x4000, {262, 1, 77, 4001, 12, -5, 13}, "23415", {u"234", u"15", u"", u"4001", u"", u"-5", u""}, 1},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        rows.push_back(Check(u"radio" + IntToString(index++), [this, &c](CMyFormDlg&) {
            // Resets the request counter too, so the expected number is for this case alone: the
            // second and third each expect 1, not a running total.
            Sim<void (*)()>("Sim_Reset")();
            SetCell(c.params, c.cell);
            SetOperator(c.numeric);
        }));
        rows.push_back(Command());
        rows.push_back(Error());
        rows.push_back(Values());
        rows.push_back(Check(u"requests" + IntToString(index), [this, &c](CMyFormDlg&) {
            EXPECT_EQ(OperatorRequests(), c.operatorRequests);
            EXPECT_EQ(OpenHandles(), 0);
        }));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reports[i], cases[i].stored) << i;
        EXPECT_EQ(errors[i], Success()) << i;
    }
}

TEST_F(CellTowerTest, FewerReferencesStoreFewerValues)
{
    SetCell(kAllValues, {262, 1, 77, 4001, 12, 5001, 13});
    // The empty second field and the four references left out are skipped without an error, and
    // the third value still goes to the third reference.
    AddCasePage(1, {Command(Fields(u"LVAR(1)¤¤LVAR(3)")), Error(), Values()});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, std::vector<ErrorRow>{Success()});
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"262", u"", u"77", u"", u"", u"", u""}));
}

TEST_F(CellTowerTest, LibraryFailuresStoreNothingAndCloseTheRadio)
{
    struct Case {
        std::vector<int32_t> results;  // initialize, cell call, operator call, deinitialize
        ErrorRow expected;
    };
    // One stage fails in each case while the others answer 0. Initialisation tells 1 from the
    // other failure, 7. A failed operator call ends the command, unlike an empty operator text,
    // and a failed deinitialisation also keeps the values from being stored.
    const Case cases[] = {
        {{1, 0, 0, 0}, Expect(-1, u"The driver is waiting for radio presence!", u"1.980")},
        {{7, 0, 0, 0}, Expect(-1, u"Error initializing the driver!", u"1.981")},
        {{0, -1, 0, 0}, Expect(-1, u"Error making call to GetCellTowerInfo!", u"1.982")},
        {{0, 0, -2, 0}, Expect(-1, u"Error making call to FRIL_GetCurrentOperator!", u"1.983")},
        {{0, 0, 0, 5}, Expect(-1, u"Error deinitializing the driver!", u"1.984")},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        rows.push_back(Check(u"results" + IntToString(index++), [this, &c](CMyFormDlg&) {
            Sim<void (*)()>("Sim_Reset")();
            SetCell(kAllValues, {0, 1, 2, 3, 4, 5, 6});  // the country code is missing: the operator is asked
            SetOperator("26801");
            SetResults(c.results[0], c.results[1], c.results[2], c.results[3]);
        }));
        // Still there afterwards only if the failing command stores nothing.
        rows.push_back({33, Fields(u"LVAR(1)¤1¤\"x\"")});
        rows.push_back(Command());
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
        rows.push_back(Check(u"closed" + IntToString(index), [this, &c](CMyFormDlg&) {
            // A handle that was opened has been closed, whatever the close answered.
            EXPECT_EQ(OpenHandles(), 0);
        }));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[i], cases[i].expected) << i;
        EXPECT_EQ(reports[i], std::vector<CString>{u"x"}) << i;
    }
    // The one reference left is the fixture's own load.
    EXPECT_EQ(platform::GetLibraryReferences(library), 1);  // every run released its load
}

TEST_F(CellTowerTest, WithoutTheLibraryOrItsExports)
{
    // Hiding a single export is enough for the command to refuse the library.
    AddCasePage(1, {Check(u"hidden", [](CMyFormDlg&) { platform::SetHiddenExports({"RIL_GetCurrentOperator"}); }),
                    Command(), Error(),
                    Check(u"gone", [](CMyFormDlg&) {
                        // The hidden export is shown again first, so the second error has one
                        // cause, the empty search path. It occurs although the fixture still holds
                        // the library loaded.
                        platform::SetHiddenExports({});
                        platform::SetLibraryPath({});
                    }),
                    Command(), Error()});
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Expect(-804, u"Error loading rill.dll functions!", u"1.979"),
                                              Expect(-801, u"Error initializing ril.dll!", u"1.978")}));
}

TEST_F(CellTowerTest, AnAnswerThatNeverComesTimesOutOnlyForTheCell)
{
    // Installed just before the command and removed by realTime just after it, so the waiting
    // inside the command takes virtual time and the other rows run on the real clock.
    const auto virtualTime = [this](CMyFormDlg&) { clock = std::make_unique<platform::ScopedClock>(virtualClock); };
    const auto realTime = [this](CMyFormDlg&) { clock.reset(); };
    // An answer without data does not count for the cell: the command fails with 1.985 and leaves
    // the x. The operator only fills gaps, so its silence ends in success with the codes as the
    // cell gave them, 0 and 0.
    AddCasePage(1, {Check(u"silent cell",
                          [this, virtualTime](CMyFormDlg& page) {
                              SetCell(kAllValues, {262, 1, 77, 4001, 12, 5001, 13});
                              SetAnswers(kWithoutData, kWithData);
                              virtualTime(page);
                          }),
                    {33, Fields(u"LVAR(1)¤1¤\"x\"")}, Command(), Check(u"real1", realTime), Error(), Values(),
                    Check(u"silent operator",
                          [this, virtualTime](CMyFormDlg& page) {
                              SetCell(kAllValues, {0, 0, 7, 8, 9, 10, 11});
                              SetAnswers(kBeforeReturn, kNever);
                              virtualTime(page);
                          }),
                    Command(), Check(u"real2", realTime), Error(), Values()});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, (std::vector<ErrorRow>{
                          Expect(-1, u"Didn't receive information in a reasonable amount of time!", u"1.985"), Success()}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"x", u"", u"", u"", u"", u"", u""}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"0", u"7", u"8", u"9", u"10", u"11"}));
}

}  // namespace
