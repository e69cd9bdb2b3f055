// Queries on a real database: which texts run as queries, the row cursor, fields,
// detached results, error texts, savepoints and the injection guard.
#include "DatabaseTestSupport.h"

#include "foundation/SystemHelpers.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <sqlite3.h>

namespace {

class QueryTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Open(u"\\q.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Run(m_database, u"Create Table T(A Text, B Integer)");
        Run(m_database, u"Insert Into T Values('x', 1)");
        Run(m_database, u"Insert Into T Values(Null, 2)");
        Run(m_database, u"Insert Into T Values('\u00e9\u4e2d', 3)");
    }

    Database m_database;
};

TEST_F(QueryTest, CursorWalksRowsFromBeforeTheFirst)
{
    Query query(&m_database);
    ASSERT_TRUE(query.Execute(u"Select A, B From T Order By B"));
    EXPECT_EQ(query.GetRowCount(), 3);
    EXPECT_EQ(query.GetColumnCount(), 2);
    EXPECT_FALSE(query.IsEOF());
    EXPECT_EQ(query.GetField(0), CString()) << "no row is current before the first move";

    std::vector<CString> seen;
    while (query.MoveNext())
        seen.push_back(query.GetField(0) + u"|" + query.GetField(1));
    EXPECT_EQ(seen, (std::vector<CString>{u"x|1", u"|2", u"\u00e9\u4e2d|3"}));
    EXPECT_TRUE(query.IsEOF());
    EXPECT_EQ(query.GetField(1), CString());
    EXPECT_FALSE(query.MoveNext());

    ASSERT_TRUE(query.MoveFirst());
    EXPECT_FALSE(query.IsEOF());
    EXPECT_EQ(query.GetField(1), CString(u"1"));
    EXPECT_EQ(query.GetField(2), CString());
    EXPECT_EQ(query.GetField(-1), CString());
}

// Cells are kept with their lengths: a field must still end at a zero byte inside the
// text (as the C string of a detached table does), and neither a cell larger than one
// block of cell bytes nor thousands of rows may lose or shift a cell.
TEST_F(QueryTest, FieldsKeepTheirTextAtAnyLengthAndRowCount)
{
    Run(m_database, u"Create Table L(N Integer, V Text)");
    Run(m_database, u"Insert Into L Values(1, 'ab' || char(0) || 'cd')");
    Run(m_database, u"Insert Into L Values(2, printf('%.*c', 300000, 'z'))");
    Run(m_database, u"Insert Into L Values(3, '')");
    Run(m_database, u"With Recursive n(i) As (Select 4 Union All Select i + 1 From n Where i < 5003) "
                    u"Insert Into L Select i, 'row ' || i From n");
    Query query(&m_database);
    ASSERT_TRUE(query.Execute(u"Select N, V From L Order By N"));
    ASSERT_EQ(query.GetRowCount(), 5003);
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(1), CString(u"ab"));
    ASSERT_TRUE(query.MoveNext());
    EXPECT_EQ(query.GetField(1).GetLength(), 300000);
    ASSERT_TRUE(query.MoveNext());
    EXPECT_EQ(query.GetField(1), CString());
    int32_t row = 3;
    while (query.MoveNext()) {
        ++row;
        ASSERT_EQ(query.GetField(0), CString::Formatted(u"%d", row));
        ASSERT_EQ(query.GetField(1), u"row " + CString::Formatted(u"%d", row));
    }
    EXPECT_EQ(row, 5003);
    char** cells = query.DetachResult();
    ASSERT_NE(cells, nullptr);
    EXPECT_STREQ(cells[3], "ab");
    EXPECT_STREQ(cells[2 * 5003 + 1], "row 5003");
    FreeResultTable(cells);
}

TEST_F(QueryTest, EmptyResultIsAtEndAtOnce)
{
    Query query(&m_database);
    ASSERT_TRUE(query.Execute(u"Select A From T Where B > 9"));
    EXPECT_TRUE(query.IsEOF());
    EXPECT_EQ(query.GetRowCount(), 0);
    EXPECT_FALSE(query.MoveFirst());
    EXPECT_EQ(query.GetField(0), CString());
    EXPECT_EQ(query.DetachResult(), nullptr);
}

TEST_F(QueryTest, WhichTextsHoldRows)
{
    struct Case {
        const char16_t* sql;
        int rows;
    };
    const Case cases[] = {
        {u"   select 1", 1},
        {u"SELECT 1", 1},
        {u"\r\n\tPragma table_info(T)", 2},
        // A text that does not begin with "select" or "pragma" runs as a statement and
        // holds no rows, even where SQLite would give some. Before, they were kept.
        {u"With x As (Select 1 Union All Select 2) Select * From x", 0},
        {u"Values (1), (2), (3)", 0},
        {u"Update T Set B = B", 0},
        {u"Select * From (With x As (Select 1 Union All Select 2) Select * From x)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.sql).ToUtf8());
        Query query(&m_database);
        ASSERT_TRUE(query.Execute(c.sql)) << query.errorText;
        EXPECT_EQ(query.GetRowCount(), c.rows);
        int walked = 0;
        while (query.MoveNext())
            ++walked;
        EXPECT_EQ(walked, c.rows);
    }
}

// Statements of a query text whose rows have different columns fail with SQLite's own
// text for it, code 1:1, and the SQL.
TEST_F(QueryTest, QueriesOfDifferentColumnsInOneTextFailWithSqlitesText)
{
    m_database.SetInjectionGuard(false);
    Query query(&m_database);
    const CString sql = u"Select 1; Select 1, 2";
    EXPECT_FALSE(query.Execute(sql));
    EXPECT_EQ(query.errorText,
              u"sqlite3_get_table() called with two or more incompatible queries\n1:1\n" + sql);
    EXPECT_EQ(query.GetRowCount(), 0);
    ASSERT_TRUE(query.Execute(u"Select 1; Select 2"));
    EXPECT_EQ(query.GetRowCount(), 2) << "statements of the same columns add their rows";
}

TEST_F(QueryTest, AsQueryFlagKeepsRowsOfAnyStatement)
{
    Query query(&m_database);
    ASSERT_TRUE(query.Execute(u"Insert Into T Values('r', 9) Returning B", true));
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(0), CString(u"9"));
}

TEST_F(QueryTest, DetachedResultBelongsToTheCaller)
{
    Query query(&m_database);
    ASSERT_TRUE(query.Execute(u"Select B, A From T Order By B"));
    char** cells = query.DetachResult();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(query.DetachResult(), nullptr);
    EXPECT_FALSE(query.MoveFirst());

    ResultTable table;
    table.rowCount = 3;
    table.columnCount = 2;
    table.cells = cells;
    ASSERT_TRUE(ResultMoveLast(&table));
    EXPECT_EQ(ResultGetCell(&table, 1, -1), CString(u"\u00e9\u4e2d"));
    EXPECT_EQ(ResultGetCell(&table, 1, 1), CString());
    EXPECT_EQ(CString::FromUtf8(cells[0]), CString(u"B")) << "the names row comes first";
    FreeResultTable(cells);
    FreeResultTable(nullptr);
}

TEST_F(QueryTest, ErrorTextsSayWhy)
{
    Query query(&m_database);
    EXPECT_FALSE(query.Execute(u"  Select * From Missing"));
    EXPECT_EQ(query.errorText, CString(u"no such table: Missing\n1:1\nSelect * From Missing"));
    EXPECT_FALSE(query.Execute(u"Insert Into T(A) Values('a', 'b')"));
    EXPECT_NE(query.errorText.Find(u"\n1:1\nInsert Into T"), -1) << query.errorText;
    // A failure while stepping (not while preparing) reports the extended code too.
    Run(m_database, u"Create Table U(A Unique)");
    Run(m_database, u"Insert Into U Values(1)");
    EXPECT_FALSE(query.Execute(u"Insert Into U Values(1)"));
    EXPECT_EQ(query.errorText, CString(u"UNIQUE constraint failed: U.A\n19:2067\nInsert Into U Values(1)"));
    ASSERT_TRUE(query.Execute(u"Select 1"));
    EXPECT_TRUE(query.errorText.IsEmpty());

    Query orphan(nullptr);
    EXPECT_FALSE(orphan.Execute(u" Select 1"));
    EXPECT_EQ(orphan.errorText, CString(u"No connected to database!\r\n Select 1"));
}

TEST_F(QueryTest, InjectionGuard)
{
    struct Case {
        const char16_t* sql;
        bool passes;
    };
    const Case cases[] = {
        {u"Select * From T Where A = 'x;y'", true},
        {u"Insert Into T(A) Values ('a;b')", true},
        {u"Insert Into T(A) Values ('it''s;ok')", true},
        {u"Select 'a;b', 'c'", true},
        {u"Select 1;", false},
        {u"Update T Set B = 1; Delete From T", false},
        {u"Select 'a;b', 'c'; Drop Table T", false},
        // The quote count is fooled by a quote inside a comment; the text after the first
        // statement is refused all the same.
        {u"Select 1 --'\n; Drop Table T", false},
        {u"Select 1 /*'*/; Drop Table T", false},
        {u"Select 1 -- a comment at the end", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.sql).ToUtf8());
        Query query(&m_database);
        EXPECT_EQ(query.Execute(c.sql), c.passes) << query.errorText;
        if (!c.passes) {
            EXPECT_EQ(query.errorText, CString(u"Unauthorized SQL Injection detected!"));
        }
    }
    EXPECT_EQ(Scalar(m_database, u"Select Count(*) From T"), CString(u"5")) << "nothing dropped or deleted";
}

TEST_F(QueryTest, WithTheGuardOffEveryStatementRuns)
{
    m_database.SetInjectionGuard(false);
    Run(m_database, u"Create Table A(X); Create Table B(X)");
    Run(m_database, u"Insert Into A Values(1); Insert Into B Values(2);");
    Query query(&m_database);
    ASSERT_TRUE(query.Execute(u"Select X From A; Select X From B"));
    EXPECT_EQ(query.GetRowCount(), 2);
    Run(m_database, u"Delete From A; Delete From B");
    EXPECT_EQ(Scalar(m_database, u"Select (Select Count(*) From A) + (Select Count(*) From B)"), CString(u"0"));
}

TEST_F(QueryTest, ValuesArePassedAsParameters)
{
    const CString awkward = u"O'Brien'); Drop Table T; --";
    Query query(&m_database);
    ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into T(A, B) Values(?, 10)", {awkward}));
    ASSERT_TRUE(query.ExecuteWithValues(u"Select A From T Where A = ?", {awkward}));
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(0), awkward);
    EXPECT_FALSE(query.ExecuteWithValues(u"Select ? -- x\n; Select 2", {awkward}));
}

TEST_F(QueryTest, BoundStatementStaysPreparedAcrossRowsFailuresAndSchemaChanges)
{
    Run(m_database, u"Create Table K(A Text Primary Key, B Integer)");
    Query query(&m_database);
    const CString insert = u"Insert Into K(A, B) Values(?, ?)";
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"a", u"1"}));
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"b", u"2"}));
    // A failed row leaves the statement usable for the next one, with this row's error.
    EXPECT_FALSE(query.ExecuteWithValues(insert, {u"a", u"3"}));
    EXPECT_NE(query.errorText.Find(u"UNIQUE"), -1) << query.errorText.ToUtf8();
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"c", u"3"})) << query.errorText.ToUtf8();
    // Other statements in between, a schema change and another text.
    ASSERT_TRUE(query.Execute(u"Select Count(*) From K"));
    Run(m_database, u"Alter Table K Add Column C Text");
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"d", u"4"})) << query.errorText.ToUtf8();
    ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into K(A, C) Values(?, ?)", {u"e", u"it's"}));
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"f", u"6"}));
    EXPECT_EQ(Scalar(m_database, u"Select Group_Concat(A || B, ',') From K"), CString(u"a1,b2,c3,d4,f6"));
    // A statement with rows gives them when it runs as a query, and runs as a statement
    // otherwise.
    ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into K(A) Values(?) Returning A", {u"g"}, true));
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(0), CString(u"g"));
    ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into K(A) Values(?) Returning A", {u"h"}));
    EXPECT_FALSE(query.MoveFirst());
    EXPECT_EQ(Scalar(m_database, u"Select Count(*) From K Where A = 'h'"), CString(u"1"));
}

// A value the database refuses fails its statement with the database's own words, on
// the kept statement (ASCII and other values) and on the general path alike: it is never
// stored as a NULL with success, and the next value is bound as usual. The connection's
// length limit is lowered here to make 200 characters too many.
TEST_F(QueryTest, AValueTheDatabaseRefusesFailsItsStatement)
{
    sqlite3_limit(m_database.Handle(), SQLITE_LIMIT_LENGTH, 100);
    const CString ascii(std::u16string(200, u'a'));
    const CString accented(std::u16string(200, u'\u00e9'));
    Query query(&m_database);
    const CString insert = u"Insert Into T(A, B) Values(?, 9)";
    for (const CString& value : {ascii, accented}) {
        EXPECT_FALSE(query.ExecuteWithValues(insert, {value}));
        EXPECT_EQ(query.errorText.Find(u"string or blob too big"), 0) << query.errorText.ToUtf8();
        EXPECT_FALSE(query.ExecuteWithValues(u"Select ? || 'x'", {value}));
        EXPECT_EQ(query.errorText.Find(u"string or blob too big"), 0) << query.errorText.ToUtf8();
    }
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"short"})) << query.errorText.ToUtf8();
    EXPECT_EQ(Scalar(m_database, u"Select Group_Concat(Coalesce(A, 'NULL')) From T Where B = 9"), CString(u"short"));
}

// The length limit counts bytes; every text within the cap on texts is stored whole,
// also one of characters that take three bytes each in UTF-8. A value stored longer than
// the cap (SQL can make one) is not read into a text: the query fails as too big.
TEST_F(QueryTest, TextsUpToTheCapAreStoredWholeAndLongerValuesAreNotRead)
{
    const CString widest(std::u16string(kMaxTextLength, u'\u0939'));
    Query query(&m_database);
    ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into T(A, B) Values(?, 20)", {widest})) << query.errorText.ToUtf8();
    ASSERT_TRUE(query.Execute(u"Select A, Length(A) From T Where B = 20"));
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(1), CString::Formatted(u"%d", kMaxTextLength));
    EXPECT_TRUE(query.GetField(0) == widest);

    ASSERT_TRUE(query.Execute(u"Insert Into T(A, B) Values(printf('%.*c', 16777217, 'x'), 21)"));
    EXPECT_FALSE(query.Execute(u"Select A From T Where B = 21"));
    EXPECT_EQ(query.errorText.Find(u"string or blob too big"), 0) << query.errorText.ToUtf8().substr(0, 200);
    ASSERT_TRUE(query.Execute(u"Select Length(A) From T Where B = 21"));
    ASSERT_TRUE(query.MoveFirst());
    EXPECT_EQ(query.GetField(0), CString(u"16777217"));
}

// A text past the cap on texts reaches no row, as a bound value (on the kept statement
// and the general path) or as a literal of the statement: the statement fails with the
// cap's message before it runs, notes the refusal for the action, and the next statement
// runs as usual. Before, SQLite's byte limit let a value of 16,777,217 ASCII characters in.
TEST_F(QueryTest, TextsPastTheCapReachNoRow)
{
    const CString past(std::u16string(static_cast<size_t>(kMaxTextLength) + 1, u'x'));
    Query query(&m_database);
    const CString insert = u"Insert Into T(A, B) Values(?, 30)";
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"kept"}));
    EXPECT_FALSE(query.ExecuteWithValues(insert, {past}));
    EXPECT_EQ(query.errorText, CString(kTextTooLongMessage));
    EXPECT_TRUE(TakeTextTooLong());
    EXPECT_FALSE(query.ExecuteWithValues(u"Insert Into T(A, B) Values(?, 31)", {past}));
    EXPECT_TRUE(TakeTextTooLong());
    EXPECT_FALSE(query.Execute(u"Insert Into T(A, B) Values('" + past + u"', 32)"));
    EXPECT_EQ(query.errorText, CString(kTextTooLongMessage));
    EXPECT_TRUE(TakeTextTooLong());
    ASSERT_TRUE(query.ExecuteWithValues(insert, {u"after"})) << query.errorText.ToUtf8();
    EXPECT_FALSE(TakeTextTooLong());
    EXPECT_EQ(Scalar(m_database, u"Select Group_Concat(A || B, ',') From T Where B >= 30"), CString(u"kept30,after30"));
}

TEST_F(QueryTest, SavepointsNestInsideATransaction)
{
    Query query(&m_database);
    ASSERT_TRUE(query.BeginTransaction(u""));
    ASSERT_TRUE(query.BeginTransaction(u"outer \"quoted\" name"));
    Run(m_database, u"Insert Into T Values('gone', 20)");
    ASSERT_TRUE(query.RollbackTransaction(u"outer \"quoted\" name"));
    ASSERT_TRUE(query.BeginTransaction(u"kept"));
    Run(m_database, u"Insert Into T Values('kept', 21)");
    ASSERT_TRUE(query.CommitTransaction(u"kept"));
    EXPECT_FALSE(query.RollbackTransaction(u"never begun"));
    ASSERT_TRUE(query.CommitTransaction(u""));
    EXPECT_EQ(Scalar(m_database, u"Select Group_Concat(A) From T Where B >= 20"), CString(u"kept"));

    ASSERT_TRUE(query.BeginExclusiveTransaction());
    ASSERT_TRUE(query.Commit());
    EXPECT_FALSE(query.Commit());
}

// The run's end asked for while a statement works (a function of the statement asks for it
// at its first row): a write under way ends whole, and the open transaction keeps it and the
// row written before it; a read is interrupted at once and the transaction stands; a write
// far longer than the looks left to it is interrupted all the same (SQLite then rolls the
// transaction back: the bound's price).
TEST_F(QueryTest, TheRunsEndLetsAWriteUnderWayEndAndKeepsItsTransaction)
{
    ASSERT_EQ(sqlite3_create_function(
                  m_database.Handle(), "askend", 1, SQLITE_UTF8, nullptr,
                  [](sqlite3_context* context, int, sqlite3_value** values) {
                      if (sqlite3_value_int64(values[0]) == 1)
                          platform::RequestRunEnd();
                      sqlite3_result_int64(context, sqlite3_value_int64(values[0]));
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    const CString numbers = u"With Recursive C(N) As (Select 1 Union All Select N + 1 From C Where N < ";
    struct Row {
        const char* label;
        CString sql;
        bool ends;        // the statement runs to its end
        bool transaction; // the transaction stands afterwards
    };
    const Row rows[] = {
        {"a write of a thousand rows", u"Insert Into T (B) " + numbers + u"1000) Select askend(N) + 100 From C", true,
         true},
        {"a read", numbers + u"100000000) Select Sum(askend(N)) From C", false, true},
        {"a write of a hundred million rows", u"Insert Into T (B) " + numbers + u"100000000) Select askend(N) + 100 From C",
         false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(Run(m_database, u"Begin"));
        ASSERT_TRUE(Run(m_database, u"Insert Into T Values('before', 9)"));
        Query query(&m_database);
        EXPECT_EQ(query.Execute(row.sql, row.label == std::string("a read")), row.ends);
        platform::ClearRunEndRequest();
        EXPECT_EQ(sqlite3_get_autocommit(m_database.Handle()) == 0, row.transaction);
        if (row.transaction) {
            ASSERT_TRUE(Run(m_database, u"Commit"));
        }
        Query count(&m_database);
        ASSERT_TRUE(count.Execute(u"Select Count(*) From T Where A = 'before'", true));
        ASSERT_TRUE(count.MoveNext());
        EXPECT_EQ(count.GetField(0), row.transaction ? CString(u"1") : CString(u"0"));
        ASSERT_TRUE(count.Execute(u"Select Count(*) From T Where B > 100", true));
        ASSERT_TRUE(count.MoveNext());
        EXPECT_EQ(count.GetField(0), row.ends ? CString(u"1000") : CString(u"0"));
        ASSERT_TRUE(Run(m_database, u"Delete From T Where A = 'before' Or B > 100"));
    }
}

}  // namespace
