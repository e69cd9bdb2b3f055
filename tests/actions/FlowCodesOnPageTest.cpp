// The sixteen flow codes as a project runs them: MFACT rows of a page's event run by the
// real executor on the real page window, conditions read by the real evaluator, loops
// opened by the loop commands the program installs, action sets read from MFACT. Report
// rows trace which branch ran and what the variables held.
#include "ActionRowsOnPage.h"

#include "platform/ui/MessageQueue.h"
#include "support/FailingAllocations.h"

namespace on_page_test {
namespace {

Row Flow(int code, const char16_t* parameter = u"")
{
    return {code, Fields(parameter)};
}

Row Trace(const char16_t* word)
{
    return {kReportCode, CString(u"\"") + word + u"\""};
}

Row Read(const char16_t* expression)
{
    return {kReportCode, Fields(expression)};
}

using Reports = std::vector<std::vector<CString>>;

struct FlowCase {
    const char* name;
    std::vector<Row> rows;
    Reports expected;
    const char16_t* event = u"X13";
};

class FlowCodesOnPageTest : public ActionRowsPageTest {};

TEST_F(FlowCodesOnPageTest, BlocksLoopsAndStopsFollowTheRows)
{
    const Row increment = Flow(33, u"VAR(1)¤2¤VAR(1)°101+°1011");
    const FlowCase cases[] = {
        {"IF true runs its branch, ELSE is skipped",
         {Flow(31, u"1°301=°3011"), Trace(u"then"), Flow(25), Trace(u"else"), Flow(32), Trace(u"after")},
         {{u"then"}, {u"after"}}},
        {"IF false goes to ELSE",
         {Flow(31, u"1°301=°3012"), Trace(u"then"), Flow(25), Trace(u"else"), Flow(32), Trace(u"after")},
         {{u"else"}, {u"after"}}},
        {"ELSE IF runs the first true branch only; 369 ends the block",
         {Flow(31, u"1°301=°3012"), Trace(u"a"), Flow(235, u"2°301=°3012"), Trace(u"b"), Flow(235, u"3°301=°3013"),
          Trace(u"c"), Flow(25), Trace(u"d"), Flow(369), Trace(u"after")},
         {{u"b"}, {u"after"}}},
        {"a nested IF inside a skipped branch keeps its END IF",
         {Flow(31, u"1°301=°3012"), Flow(31, u"1°301=°3011"), Trace(u"inner"), Flow(32), Trace(u"skipped"), Flow(25),
          Trace(u"else"), Flow(32), Trace(u"after")},
         {{u"else"}, {u"after"}}},
        {"IF ERROR after a failing command reads the error",
         {{403, Fields(u"CTRL(99)¤\"x\"")}, Flow(368), Read(u"ERRORCODE¤ERRORMSG"), Flow(369), Trace(u"after")},
         {{u"-17", u"Control \"CTRL(99)\"not found!"}, {u"after"}}},
        {"IF ERROR without an error is skipped",
         {Flow(368), Trace(u"error"), Flow(25), Trace(u"clean"), Flow(369)},
         {{u"clean"}}},
        {"WHILE repeats while its condition holds",
         {Flow(33, u"VAR(1)¤2¤0"), Flow(75, u"VAR(1)°301<°3013"), increment, Read(u"VAR(1)"), Flow(76),
          Trace(u"done")},
         {{u"1"}, {u"2"}, {u"3"}, {u"done"}}},
        {"WHILE false at entry skips to END WHILE",
         {Flow(33, u"VAR(1)¤2¤5"), Flow(75, u"VAR(1)°301<°3013"), Trace(u"body"), Flow(76), Trace(u"done")},
         {{u"done"}}},
        {"BREAK inside an IF leaves the WHILE",
         {Flow(33, u"VAR(1)¤2¤0"), Flow(75, u"1°301=°3011"), increment, Flow(31, u"VAR(1)°301=°3012"), Flow(72),
          Flow(32), Read(u"VAR(1)"), Flow(76), Read(u"\"after \"°101+°101VAR(1)")},
         {{u"1"}, {u"after 2"}}},
        {"CONTINUE tests the WHILE condition again",
         {Flow(33, u"VAR(1)¤2¤0"), Flow(75, u"VAR(1)°301<°3013"), increment, Flow(31, u"VAR(1)°301=°3012"),
          Flow(73), Flow(32), Read(u"VAR(1)"), Flow(76), Trace(u"done")},
         {{u"1"}, {u"3"}, {u"done"}}},
        {"LOOP over the pieces of a text",
         {Flow(70, u"¤5¤\"a,b\"¤\",\"¤VAR(2)"), Read(u"VAR(2)"), Flow(71), Trace(u"done")},
         {{u"a"}, {u"b"}, {u"done"}}},
        {"LOOP over an empty text gives one empty piece",
         {Flow(33, u"VAR(2)¤1¤\"x\""), Flow(70, u"¤5¤\"\"¤\",\"¤VAR(2)"), Read(u"\"[\"°101+°101VAR(2)°101+°101\"]\""),
          Flow(71)},
         {{u"[]"}}},
        {"LOOP of an unknown source kind opens without error and runs no turn",
         {Flow(70, u"¤9¤x"), Trace(u"body"), Flow(71), Read(u"ERRORCODE")},
         {{u"0"}}},
        {"a counter LOOP in text mode",
         {Flow(70, u"¤7¤1¤VAR(4)¤\"a\"¤VAR(4)°301<>°301\"aaa\"¤VAR(4)°101+°101\"a\""), Read(u"VAR(4)"), Flow(71)},
         {{u"a"}, {u"aa"}}},
        {"CONTINUE and BREAK in a counter LOOP",
         {Flow(70, u"¤7¤2¤VAR(3)¤1¤VAR(3)°301<=°3015¤VAR(3)°101+°1011"), Flow(31, u"VAR(3)°301=°3012"), Flow(73),
          Flow(32), Flow(31, u"VAR(3)°301=°3014"), Flow(72), Flow(32), Read(u"VAR(3)"), Flow(71),
          Read(u"\"after \"°101+°101VAR(3)")},
         {{u"1"}, {u"3"}, {u"after 4"}}},
        {"LOOP inside a WHILE opens its source at every turn",
         {Flow(33, u"VAR(1)¤2¤0"), Flow(75, u"VAR(1)°301<°3012"), increment, Flow(70, u"¤5¤\"x;y\"¤\";\"¤VAR(2)"),
          Read(u"VAR(1)°101+°101VAR(2)"), Flow(71), Flow(76)},
         {{u"1x"}, {u"1y"}, {u"2x"}, {u"2y"}}},
        {"LOOP over the elements of a JSON array gives their texts and kinds",
         {Flow(70, u"¤8¤\"[1,true,null,{},[2]]\"¤VAR(2)¤VAR(3)"), Read(u"VAR(2)¤VAR(3)"), Flow(71)},
         {{u"1", u"2"}, {u"1", u"5"}, {u"", u"6"}, {u"{}", u"3"}, {u"[2]", u"4"}}},
        {"LOOP over a JSON object reports it and runs no turn",
         {Flow(70, u"¤8¤\"{}\"¤VAR(2)¤VAR(3)"), Trace(u"body"), Flow(71), Read(u"ERRORCODE¤IERRORCODE")},
         {{u"-2003", u"1.2042"}}},
        {"LOOP over XML elements with a bound attribute",
         {Flow(70, u"¤6¤\"<r><item id='a'>one</item><Item>two</Item></r>\"¤\"item\"¤0¤VAR(2)¤\"id\"§VAR(3)"),
          Read(u"VAR(2)¤VAR(3)"), Flow(71)},
         {{u"one", u"a"}, {u"two", u""}}},
        {"STOP skips the rest of the list", {Trace(u"a"), Flow(38), Trace(u"b")}, {{u"a"}}, u"X4"},
        {"STOP inside open blocks skips the rest",
         {Flow(75, u"1°301=°3011"), Flow(31, u"1°301=°3011"), Trace(u"a"), Flow(38), Trace(u"b"), Flow(32), Flow(76),
          Trace(u"c")},
         {{u"a"}}, u"X4"},
        {"STOP AND END skips the rest of the list", {Trace(u"a"), Flow(74), Trace(u"b")}, {{u"a"}}, u"X4"},
    };
    int pageId = 0;
    for (const FlowCase& c : cases)
        AddCasePage(++pageId, c.rows, c.event);
    OpenProject();
    pageId = 0;
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), c.expected.size());
        for (size_t index = 0; index < reports.size(); ++index)
            EXPECT_EQ(reports[index], c.expected[index]) << Describe(reports[index]);
    }
}

// Action sets: ASET(n) are rows of the page with event P_n, GASET(n) rows of page -1.
TEST_F(FlowCodesOnPageTest, ActionSetsTakeInputsAndGiveBackValues)
{
    // Page 1 calls its own set 1 and the global set 2.
    AddCasePage(1, {Flow(33, u"VAR(7)¤1¤\"old\""),
                    Flow(47, u"ASET(1)¤0¤TVAR(0)§1§\"in\"¦TVAR(1)§2§2°101*°1014¤VAR(5)¦VAR(6)¦VAR(7)¤"),
                    Read(u"VAR(5)¤VAR(6)¤VAR(7)¤TVAR(0)"),
                    Flow(226, u"GASET(2)¤0¤TVAR(3)§1§\"global\"¤VAR(8)¤"),
                    Read(u"VAR(8)"),
                    // The wrong form for the kind of call runs nothing.
                    Flow(47, u"GASET(2)¤0¤¤VAR(9)¤"),
                    Read(u"VAR(9)")});
    project.AddAction(1, -2, u"P_1", 1, kReportCode, Fields(u"TVAR(0)¤TVAR(1)"));
    project.AddAction(1, -2, u"P_1", 2, 491, Fields(u"1§\"out\"¦2§TVAR(1)°101+°1011"));
    project.AddAction(-1, -2, u"P_2", 1, kReportCode, Fields(u"TVAR(3)"));
    project.AddAction(-1, -2, u"P_2", 2, 491, Fields(u"1§TVAR(3)°101+°101\"!\""));

    // Page 3: an asynchronous set runs beside the list, which goes on at once without
    // its outputs; the set's own assignment arrives when its thread has run.
    AddCasePage(3, {Flow(33, u"VAR(21)¤1¤\"before\""), Flow(47, u"ASET(5)¤1¤¤VAR(21)¤"), Read(u"VAR(21)"),
                    Check(u"wait for the set",
                          [this](CMyFormDlg&) {
                              for (int i = 0; i < 5000 && state.globals.MainTable().GetValue(20) != u"async"; ++i)
                                  ui::SleepServingSent(1);
                          }),
                    Read(u"VAR(20)")});
    project.AddAction(3, -2, u"P_5", 1, 33, Fields(u"VAR(20)¤1¤\"async\""));

    // Page 4: STOP inside a set ends the set's list only; its caller goes on. The error
    // of a command in the set reaches the caller with the set row's action id.
    AddCasePage(4, {Flow(47, u"ASET(6)¤0¤¤¤"), Read(u"\"caller goes on\"¤ERRORCODE¤ERRORACTIONID")});
    project.AddAction(4, -2, u"P_6", 1, 403, Fields(u"CTRL(99)¤\"x\""));
    project.AddAction(4, -2, u"P_6", 2, 38, u"");
    project.AddAction(4, -2, u"P_6", 3, kReportCode, Fields(u"\"after stop\""));

    // Page 5: a set that closes its page stops the calling list; nothing runs on the
    // closed page.
    AddCasePage(5, {Trace(u"before"), Flow(47, u"ASET(7)¤0¤¤¤"), Trace(u"not reached")}, u"X4");
    project.AddAction(5, -2, u"P_7", 1, kCloseFormCode, u"");

    // Page 2: a set that ends with STOP AND END stops its caller's list as well.
    AddCasePage(2, {Trace(u"before"), Flow(47, u"ASET(3)¤0¤¤¤"), Trace(u"not reached")}, u"X4");
    project.AddAction(2, -2, u"P_3", 1, kReportCode, Fields(u"\"in set\""));
    project.AddAction(2, -2, u"P_3", 2, 74, u"");
    project.AddAction(2, -2, u"P_3", 3, kReportCode, Fields(u"\"after end\""));
    OpenProject();

    const Reports reports = RunCase(1);
    const Reports expected = {{u"in", u"8"}, {u"out", u"9", u"", u""}, {u"global"}, {u"global!"}, {u""}};
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t index = 0; index < reports.size(); ++index)
        EXPECT_EQ(reports[index], expected[index]) << Describe(reports[index]);

    const Reports async = RunCase(3);
    ASSERT_EQ(async.size(), 2u);
    EXPECT_EQ(async[0], std::vector<CString>{u"before"}) << "the outputs of an asynchronous call stay";
    EXPECT_EQ(async[1], std::vector<CString>{u"async"});

    const Reports stopping = RunCase(4);
    const testing_support::Rows setRow =
        project.QueryProject(u"Select ACTIDA From MFACT Where ACTIDJ = 4 And ACTEVN = 'P_6' And ACTORD = 1");
    ASSERT_EQ(setRow.size(), 1u);
    ASSERT_EQ(stopping.size(), 1u);
    EXPECT_EQ(stopping[0], (std::vector<CString>{u"caller goes on", u"-17", setRow[0][0]}));

    const Reports closed = RunCase(5);
    EXPECT_EQ(closed, (Reports{{u"before"}}));

    const Reports stopped = RunCase(2);
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0], std::vector<CString>{u"before"});
    EXPECT_EQ(stopped[1], std::vector<CString>{u"in set"});
}

// Memory that runs out while IF, WHILE or a data loop opens ends its block as a refused
// value does: no branch and no turn run, and the error stays readable after the block.
// The fault: the body ran once with unset targets and END LOOP cleared the error. Ten
// million characters take 20 MB; while the case runs, no allocation of 16 MB succeeds.
TEST_F(FlowCodesOnPageTest, OutOfMemoryWhereABlockOpensRunsNoTurnAndKeepsTheError)
{
    const char16_t* large = u"COMPLETE(\"\"°201\"x\"°20110000000)";
    const char16_t* condition = u"LENGTH(COMPLETE(\"\"°202\"x\"°20210000000))°301>°3010";
    const Row readError = Read(u"ERRORCODE¤IERRORCODE");
    const Reports outOfMemory{{u"-9995", u"1.9995"}};
    const FlowCase cases[] = {
        {"IF",
         {Flow(31, condition), Trace(u"then"), Flow(25),
          Trace(u"else"), Flow(32), readError},
         outOfMemory},
        {"ELSE IF",
         {Flow(31, u"1°301=°3012"), Trace(u"then"),
          Flow(235, condition), Trace(u"else if"), Flow(25),
          Trace(u"else"), Flow(32), readError},
         outOfMemory},
        {"WHILE",
         {Flow(75, condition), Trace(u"body"), Flow(76), readError},
         outOfMemory},
        {"LOOP over the pieces of a text",
         {Flow(70, (CString(u"¤5¤") + large + u"¤\",\"¤VAR(2)").GetString()), Trace(u"body"), Flow(71), readError},
         outOfMemory},
    };
    int pageId = 0;
    for (const FlowCase& c : cases)
        AddCasePage(++pageId, c.rows, c.event);
    OpenProject();
    pageId = 0;
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FailAllocationsFrom(16 * 1024 * 1024);
        const Reports reports = RunCase(++pageId);
        testing_support::FailAllocationsFrom(0);
        EXPECT_EQ(reports, c.expected);
    }
}

}  // namespace
}  // namespace on_page_test
