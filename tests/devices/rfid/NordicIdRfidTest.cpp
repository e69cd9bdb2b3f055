// The Nordic ID RFID reader commands (338, 339, 342 to 344) as a project runs them, over
// the simulated "NordicIDDLL.dll": the binding's life from initialise to release, the
// library's codes appended to the failures, the refusals before an initialise, and the
// tag lists with their separator.
#include "NordicIdSims.h"

namespace {

using namespace scanner_test;
// Adds the library's own count of open contexts to the Nordic ID base. A binding can be gone from
// the state and still be open in the library, so the tests compare this count as well as the
// pointer from FindNordicIdRfidApi.
class NordicIdRfidTest : public NordicIdPageTest {
protected:
    int32_t OpenContexts() const { return sim.Get<int32_t (*)()>("Sim_OpenContexts")(); }
};

TEST_F(NordicIdRfidTest, TheBindingLivesFromInitialiseToRelease)
{
    const Reports reports = RunRows({
        {339, u""}, Error(),
        {338, Fields(u"¤\"RFID\"")}, Error(),
        Check(u"one context", [this](CMyFormDlg&) {
            EXPECT_NE(rfid::FindNordicIdRfidApi(state), nullptr);
            EXPECT_EQ(OpenContexts(), 1);
        }),
        // A second initialise releases the first binding before it makes its own.
        {338, Fields(u"¤\"RFID\"")}, Error(),
        Check(u"still one", [this](CMyFormDlg&) { EXPECT_EQ(OpenContexts(), 1); }),
        {339, u""}, Error(),
        {339, u""}, Error(),
    });
    // One entry for each Error() row, in row order: the release before an initialise is refused,
    // both initialises and the first release succeed, and the second release is refused again.
    const std::vector<std::vector<CString>> expected = {
        Expect(-912, u"Not connected!", u"1.1219"), Success(), Success(), Success(),
        Expect(-912, u"Not connected!", u"1.1219")};
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(rfid::FindNordicIdRfidApi(state), nullptr);
    EXPECT_EQ(OpenContexts(), 0);
    // The refused releases add no line, so two initialises and two releases make four. The
    // IUninitialize between the two IInitialize lines proves that the old binding goes before the
    // new one is made.
    const std::vector<std::string> lines = sim.CallLines();
    const std::vector<std::string> expectedLines = {"IInitialize(RFID)", "IUninitialize(RFID)", "IInitialize(RFID)",
                                                    "IUninitialize(RFID)"};
    EXPECT_EQ(lines, expectedLines);
}

TEST_F(NordicIdRfidTest, AFailedInitialiseLeavesNoBindingAndNamesTheCode)
{
    // hidden lists the exports to leave out, failing names a library call to refuse with code 9
    // (null for none), and error is the record that command 338 must leave.
    struct Case {
        const char* name;
        std::vector<std::string> hidden;
        const char* failing;
        std::vector<CString> error;
    };
    // The number after the line break tells the causes apart: it differs with the export that is
    // missing, and for a refusing library it is the 9 armed below, passed on unchanged.
    const std::vector<Case> cases = {
        {"a missing export", {"IExecute"}, nullptr, Expect(-908, u"Error initializing API!\r\n21", u"1.1218")},
        {"the first export missing", {"IInitialize"}, nullptr,
         Expect(-908, u"Error initializing API!\r\n2", u"1.1218")},
        {"the library refuses the module", {}, "IInitialize", Expect(-908, u"Error initializing API!\r\n9", u"1.1218")},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        // The row runs only inside RunRows, long after this loop. Holding c by reference works
        // because cases lives until the end of the test. The index keeps the row names of the
        // cases apart.
        rows.push_back(Check(u"arm " + IntToString(++index), [this, &c](CMyFormDlg&) {
            platform::SetHiddenExports(c.hidden);
            if (c.failing != nullptr)
                sim.FailNext(c.failing, 9);
        }));
        rows.push_back({338, Fields(u"¤\"RFID\"")});
        rows.push_back(Error());
        // Shows every export again, so that the next case starts from a complete library.
        rows.push_back(Check(u"none " + IntToString(index), [this](CMyFormDlg&) {
            platform::SetHiddenExports({});
            EXPECT_EQ(rfid::FindNordicIdRfidApi(state), nullptr);
            // Before, a refused initialise left the library loaded for good.
            EXPECT_EQ(platform::GetLibraryReferences(sim.Module()), 1) << "only the test's own reference";
        }));
        // The commands that need the binding refuse until an initialise succeeds.
        rows.push_back({342, Fields(u"¤\"RFID.Reset\"")});
        rows.push_back(Error());
    }
    RunRows(rows);
    // Each case adds two Error() rows, one after 338 and one after 342, so case i owns errors 2i
    // and 2i+1; case 1, for example, owns errors 2 and 3.
    ASSERT_EQ(errors.size(), 2 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(errors[2 * i], cases[i].error) << cases[i].name;
        EXPECT_EQ(errors[2 * i + 1], Expect(-912, u"Not connected!", u"1.1224")) << cases[i].name;
    }
    // The refused initialise was closed with Uninitialize, which freed the library; a
    // missing export had freed it already.
    EXPECT_EQ(sim.Calls("IUninitialize").size(), 1u);
}

TEST_F(NordicIdRfidTest, WithoutALibraryTheInitialiseReportsCodeOne)
{
    // An empty path leaves nothing to load, so the failure comes before any export is looked up.
    platform::SetLibraryPath({});
    RunRows({{338, Fields(u"¤\"RFID\"")}, Error()});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Expect(-908, u"Error initializing API!\r\n1", u"1.1218"));
    EXPECT_EQ(rfid::FindNordicIdRfidApi(state), nullptr);
}

TEST_F(NordicIdRfidTest, CommandsBeforeTheInitialiseRefuseAtTheirOwnLocations)
{
    RunRows({{342, Fields(u"¤\"RFID.Reset\"")}, Error(), {343, Fields(u"¤\"ISO15693\"")}, Error(),
             {344, Fields(u"¤LVAR(1)¤LVAR(2)¤LVAR(3)¤")}, Error()});
    const std::vector<std::vector<CString>> expected = {Expect(-912, u"Not connected!", u"1.1224"),
                                                        Expect(-912, u"Not connected!", u"1.1226"),
                                                        Expect(-912, u"Not connected!", u"1.1228")};
    EXPECT_EQ(errors, expected);
    // An empty log shows that the refusals are decided before the library is called.
    EXPECT_EQ(sim.CallLog(), "");
}

TEST_F(NordicIdRfidTest, ExecuteAndTagTypeReachTheLibraryAndReportItsCode)
{
    // The first 342 gives its text as an expression of two joined parts, which must reach the
    // library as the single name RFID.Reset.
    const Reports reports = RunRows({
        {338, Fields(u"¤\"RFID\"")},
        {342, Fields(u"¤\"RFID.\"°101+°101\"Reset\"")}, Error(),
        {343, Fields(u"¤\"ISO15693\"")}, Error(),
        Check(u"arm", [this](CMyFormDlg&) {
            // Armed in a row of its own, because rows run in order and the commands above must
            // succeed first.
            sim.FailNext("IExecute", 4);
            sim.FailNext("IRFIDSelectTagType", 6);
        }),
        {342, Fields(u"¤\"RFID.Reset\"")}, Error(),
        {343, Fields(u"¤\"ISO14443A\"")}, Error(),
    });
    // The two failures have different result codes, -1 for the command and -915 for the tag type,
    // but both end with the library's number.
    const std::vector<std::vector<CString>> expected = {
        Success(), Success(), Expect(-1, u"Error executing command!\r\n4", u"1.1225"),
        Expect(-915, u"Error setting tag type!\r\n6", u"1.1227")};
    EXPECT_EQ(errors, expected);
    const std::vector<std::string> lines = sim.CallLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "IExecute(RFID,RFID.Reset)");
    EXPECT_EQ(lines[2], "IRFIDSelectTagType(RFID,,ISO15693)");
}

TEST_F(NordicIdRfidTest, TagListsTakeTheSeparatorInPlaceOfTheLibrarysLineEnds)
{
    // The library parts its entries with a carriage return and gives the number of tags
    // separately.
    sim.Get<void (*)(const char16_t*, const char16_t*, int32_t)>("Sim_SetTagList")(u"E200A1\rE200A2\rE200A3",
                                                                                 u"1\r2\r3", 3);
    const Reports reports = RunRows({
        {338, Fields(u"¤\"RFID\"")},
        {344, Fields(u"¤LVAR(1)¤LVAR(2)¤LVAR(3)¤")}, Error(),
        Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
        {344, Fields(u"¤LVAR(4)¤LVAR(5)¤LVAR(6)¤\",\"")}, Error(),
        Report({u"LVAR(4)", u"LVAR(5)", u"LVAR(6)"}),
        // "<59>" is decoded; empty references store nothing.
        {344, Fields(u"¤LVAR(7)¤¤¤\"<59>\"")}, Error(),
        Report({u"LVAR(7)", u"LVAR(8)"}),
        Check(u"fail", [this](CMyFormDlg&) { sim.FailNext("IRFIDGetTagIDList", 8); }),
        {344, Fields(u"¤LVAR(9)¤LVAR(10)¤LVAR(11)¤")}, Error(),
        Report({u"LVAR(9)", u"LVAR(10)", u"LVAR(11)"}),
        {339, u""},
    });
    ASSERT_EQ(reports.size(), 4u);
    // With an empty separator field the library's carriage returns stay in both lists.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"E200A1\rE200A2\rE200A3", u"1\r2\r3", u"3"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"E200A1,E200A2,E200A3", u"1,2,3", u"3"}));
    // Code 59 is the semicolon. LVAR(8) is named by no command and must still be empty.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"E200A1;E200A2;E200A3", u""}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"", u"", u""})) << "a failed read stores nothing";
    const std::vector<std::vector<CString>> expected = {Success(), Success(), Success(),
                                                        Expect(-915, u"Error reading tags!\r\n8", u"1.1229")};
    EXPECT_EQ(errors, expected);
    // The count covers the failed read too, so nothing may be left outstanding on that path
    // either.
    EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_Outstanding")(), 0) << "the lists are given back to the library";
}

TEST_F(NordicIdRfidTest, TheApplicationStateReleasesABindingLeftOpen)
{
    // No 339 row follows, so the context is still open when the rows end and only the reset of the
    // owning pointer can close it.
    RunRows({{338, Fields(u"¤\"RFID\"")}});
    EXPECT_EQ(OpenContexts(), 1);
    state.nordicIdApi.reset();
    EXPECT_EQ(OpenContexts(), 0);
}

}  // namespace
