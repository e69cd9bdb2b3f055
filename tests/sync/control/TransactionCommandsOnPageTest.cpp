// The transaction commands (211 begin, 212 commit, 213 roll back) on real pages: plain
// transactions and named savepoints on the data database, rows changed by the SQL
// command (59) on the same connection and read back through the raw library, and the
// refusals with the database's own text.
#include "LocalCommandsTestSupport.h"

namespace sync_control_test {
namespace {

// Runs transaction rows through page execution and checks two things: the error record that
// ReportError() captures after a command, and the contents of ITEMS read by QueryData over a
// separate connection. That connection sees committed rows alone, so a query made while a
// transaction is open shows the old state. The builders below turn short arguments into rows,
// RunOne puts a row list on one page, and RunEach gives each list its own page. The fixture seeds
// A = 1, and the tests compare against that row.
constexpr const char16_t* kItems = u"Select COD, QTY From ITEMS Order By COD";

// The statement travels as a quoted literal in the second field, so it must hold no double quote
// of its own; SQL strings in the tests use single quotes.
Row Sql(const char16_t* statement) { return {59, Fields((CString(u"¤\"") + statement + u"\"¤¤0").GetString())}; }
// The name is an expression that the command evaluates, so a literal needs its own inner quotes.
// An empty text selects the plain transaction instead of a savepoint, here and in the two builders
// below.
Row Begin(const char16_t* name) { return {211, Fields(name)}; }
Row Commit(const char16_t* name) { return {212, Fields(name)}; }
Row Rollback(const char16_t* name) { return {213, Fields(name)}; }

class TransactionCommandsTest : public LocalCommandsTest {
protected:
    void SetUp() override
    {
        LocalCommandsTest::SetUp();
        // The inserts in the tests also fill M_SYN, a column that isn't in this list.
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"COD", 1, u"10", u"0", true}, DataColumn{u"QTY", 2}});
        // A fatal failure here makes the framework skip the test body, so no test runs without its
        // starting row.
        ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"COD", u"A"}, {u"QTY", u"1"}}));
    }
};

// In SQLite, rolling back to a savepoint leaves it on the stack. The second rollback to "first"
// must therefore fail, which shows that the command released the savepoint as well as undoing B
// and the change of A to 10.
TEST_F(TransactionCommandsTest, RollbackToANamedSavepointUndoesItsRowsAndEndsIt)
{
    const PageReports reports = RunOne({
        Begin(u"\"first\""),
        Sql(u"Insert Into ITEMS(COD, QTY, M_SYN) Values('B', 2, 'N')"),
        Sql(u"Update ITEMS Set QTY = 10 Where COD = 'A'"),
        Rollback(u"\"first\""),
        ReportError(),
        Rollback(u"\"first\""),
        ReportError(),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], kNoError);
    EXPECT_EQ(reports[1][0], CString(u"-107"));
    // Find() == 0 compares the beginning only, so text after the database's message doesn't
    // matter.
    EXPECT_EQ(reports[1][1].Find(CString(u"Error in rollback transaction!\nno such savepoint: first")), 0)
        << reports[1][1].ToUtf8();
    EXPECT_EQ(reports[1][2], CString(u"1.777"));
    EXPECT_EQ(project.QueryData(kItems), (Rows{{u"A", u"1"}}));
}

// The inner name is begun as "in" + "ner" and committed as "inner", so the commit succeeds only if
// the expression was evaluated to the same name. The last plain commit must also report no error:
// rolling back to "outer" has to leave the surrounding transaction open, or B would be lost.
TEST_F(TransactionCommandsTest, NestedSavepointsInsideAPlainTransaction)
{
    const PageReports reports = RunOne({
        Begin(u""),
        Sql(u"Insert Into ITEMS(COD, QTY, M_SYN) Values('B', 2, 'N')"),
        Begin(u"\"outer\""),
        Sql(u"Insert Into ITEMS(COD, QTY, M_SYN) Values('C', 3, 'N')"),
        Begin(u"\"in\"°101+°101\"ner\""),
        Sql(u"Insert Into ITEMS(COD, QTY, M_SYN) Values('D', 4, 'N')"),
        Commit(u"\"inner\""),
        ReportError(),
        Sql(u"Insert Into ITEMS(COD, QTY, M_SYN) Values('E', 5, 'N')"),
        Rollback(u"\"outer\""),
        ReportError(),
        Commit(u""),
        ReportError(),
    });
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports)
        EXPECT_EQ(report, kNoError) << Describe(report);
    // Releasing "inner" kept D inside "outer"; rolling back to "outer" took C, D and E.
    EXPECT_EQ(project.QueryData(kItems), (Rows{{u"A", u"1"}, {u"B", u"2"}}));
}

// The first page leaves its transaction open on purpose. The check has to run before the rollback,
// since afterwards the table would look the same either way. The rollback's clean error record
// proves that the transaction outlived the page change: with none active it would report -107.
TEST_F(TransactionCommandsTest, AnOpenTransactionSpansPagesUntilACommandEndsIt)
{
    const std::vector<PageReports> pages = RunEach({
        {Begin(u""), Sql(u"Insert Into ITEMS(COD, QTY, M_SYN) Values('B', 2, 'N')"), ReportError()},
        {Check(u"uncommitted", [this](CMyFormDlg&) {
             // Another connection does not see the open transaction's row yet.
             EXPECT_EQ(project.QueryData(kItems), (Rows{{u"A", u"1"}}));
         }),
         Rollback(u""), ReportError()},
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(LastReport(pages[0]), kNoError);
    EXPECT_EQ(LastReport(pages[1]), kNoError);
    EXPECT_EQ(project.QueryData(kItems), (Rows{{u"A", u"1"}}));
}

TEST_F(TransactionCommandsTest, RefusalsCarryTheCommandsErrorAndTheDatabasesText)
{
    struct Case {
        Row row;
        const char16_t* code;
        const char16_t* message;  // the beginning of the message
        const char16_t* location;
    };
    const Case cases[] = {
        {Commit(u""), u"-106", u"Error in commit transaction!\ncannot commit - no transaction is active", u"1.776"},
        {Rollback(u""), u"-107", u"Error in rollback transaction!\ncannot rollback - no transaction is active",
         u"1.777"},
        {Commit(u"\"nowhere\""), u"-106", u"Error in commit transaction!\nno such savepoint: nowhere", u"1.776"},
        // A name with a double quote never reaches SQL.
        {Begin(u"\"a\"°101+°101DQUOTE°101+°101\"; Drop Table ITEMS; --\""), u"-105",
         u"Error in begin transaction!\nInvalid savepoint name! A savepoint name can't hold a double quote.",
         u"1.775"},
        {Rollback(u"\"x\"°101+°101DQUOTE"), u"-107",
         u"Error in rollback transaction!\nInvalid savepoint name! A savepoint name can't hold a double quote.",
         u"1.777"},
    };
    // Each refusal gets its own page and leaves no transaction open, so one case can't change the
    // outcome of the next.
    std::vector<std::vector<Row>> pages;
    for (const Case& c : cases)
        pages.push_back({c.row, ReportError()});
    // A second plain begin inside an open one, then the transaction ended.
    pages.push_back({Begin(u""), Begin(u""), ReportError(), Rollback(u"")});
    const std::vector<PageReports> results = RunEach(pages);
    // The extra page is the nested begin, which is why it is read with results.back() and not in
    // the loop.
    ASSERT_EQ(results.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::vector<CString> report = LastReport(results[i]);
        // Stops before the three indexed reads below if a report is shorter than code, message and
        // location.
        ASSERT_EQ(report.size(), 3u);
        EXPECT_EQ(report[0], CString(cases[i].code));
        EXPECT_EQ(report[1].Find(CString(cases[i].message)), 0) << report[1].ToUtf8();
        EXPECT_EQ(report[2], CString(cases[i].location));
    }
    const std::vector<CString> nested = LastReport(results.back());
    EXPECT_EQ(nested[0], CString(u"-105"));
    EXPECT_EQ(nested[1].Find(CString(u"Error in begin transaction!\ncannot start a transaction within a transaction")),
              0)
        << nested[1].ToUtf8();
    EXPECT_EQ(project.QueryData(kItems), (Rows{{u"A", u"1"}})) << "the table is still there";
}

}  // namespace
}  // namespace sync_control_test
