// Reading a statement page by page (Query::ExecutePage) against running each page
// statement by itself: the same rows, the same errors, and a change to the database
// between pages seen by the next page as a statement of its own would see it.
#include "DatabaseTestSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kPageSize = 5;

class QueryPagesTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Open(u"\\pages.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Run(m_database, u"Create Table T(K Integer Primary Key, V Text)");
        Run(m_database, u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 12) "
                        u"Insert Into T Select i, 'v' || i From n");
    }

    static CString PageOf(const CString& base, int32_t offset)
    {
        return base + CString::Formatted(u"\nLIMIT %d OFFSET %d", kPageSize, offset);
    }

    // Every row of the current result, cells joined by "|", rows by ";".
    static CString Rows(Query& query)
    {
        CString rows;
        while (query.MoveNext()) {
            for (int32_t c = 0; c < query.GetColumnCount(); ++c)
                rows += (c ? u"|" : u"") + query.GetField(c);
            rows += u";";
        }
        return rows;
    }

    // Runs the pages of `base` from offset 0 while they are full, calling `between`
    // after each page; the rows and the error texts of every page.
    std::vector<CString> ReadPages(const CString& base, bool paged,
                                   const std::function<void(int32_t)>& between = {})
    {
        std::vector<CString> pages;
        Query query(&m_database);
        for (int32_t offset = 0;; offset += kPageSize) {
            const CString sql = PageOf(base, offset);
            const bool done = paged ? query.ExecutePage(sql, base, kPageSize, offset) : query.Execute(sql);
            const int32_t rows = query.GetRowCount();
            pages.push_back((done ? u"ok " : u"failed ") + query.errorText + u" " + Rows(query));
            if (!done || rows < kPageSize)
                break;
            if (between)
                between(offset);
        }
        return pages;
    }

    Database m_database;
};

TEST_F(QueryPagesTest, PagesAreThoseOfThePageStatements)
{
    for (const char16_t* base : {u"Select K, V From T", u"Select V, K * 2 From T Where K > 3 Order By K Desc",
                                 u"  Select K From T Where K > 100", u"Select x From (With a(x) As (Select K From T) Select x From a)",
                                 u"Select K From T Limit 3", u"Select Nothing From T", u"Select K From T;"}) {
        SCOPED_TRACE(CString(base).ToUtf8());
        EXPECT_EQ(ReadPages(base, true), ReadPages(base, false));
    }
}

TEST_F(QueryPagesTest, ChangesBetweenPagesShowInTheNextPage)
{
    struct Case {
        const char* name;
        std::function<void(int32_t)> change;
    };
    const std::vector<Case> cases = {
        {"a row deleted on the same connection",
         [this](int32_t offset) {
             Run(m_database, u"Delete From T Where K = " + CString::Formatted(u"%d", offset + 1));
         }},
        {"a table dropped and made again with other rows",
         [this](int32_t offset) {
             if (offset == 0) {
                 Run(m_database, u"Drop Table T");
                 Run(m_database, u"Create Table T(K Integer Primary Key, V Text)");
                 Run(m_database, u"Insert Into T Values(7, 'again')");
             }
         }},
        {"a column renamed on the same connection (no row changes)",
         [this](int32_t offset) {
             if (offset == 0)
                 Run(m_database, u"Alter Table T Rename Column V To W");
         }},
        {"a transaction rolled back",
         [this](int32_t offset) {
             if (offset == 0) {
                 Run(m_database, u"Begin Transaction");
                 Run(m_database, u"Delete From T");
                 Run(m_database, u"Rollback Transaction");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(m_database, u"Drop Table If Exists T");
        Run(m_database, u"Create Table T(K Integer Primary Key, V Text)");
        Run(m_database, u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 12) "
                        u"Insert Into T Select i, 'v' || i From n");
        const std::vector<CString> paged = ReadPages(u"Select K, V From T Order By K", true, c.change);
        Run(m_database, u"Drop Table T");
        Run(m_database, u"Create Table T(K Integer Primary Key, V Text)");
        Run(m_database, u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 12) "
                        u"Insert Into T Select i, 'v' || i From n");
        EXPECT_EQ(paged, ReadPages(u"Select K, V From T Order By K", false, c.change));
    }
}

// Another file in place of the one read: attached under the same name, or opened by the
// same database object. Both files are made alike, so that only the file tells them apart.
TEST_F(QueryPagesTest, AnotherFileUnderTheSameNameOrConnectionGivesItsOwnRows)
{
    for (const char16_t* name : {u"\\first.qdb", u"\\second.qdb"}) {
        Database file;
        ASSERT_TRUE(file.Open(name, u"", kDatabaseBusyTimeoutMs, false));
        Run(file, u"Create Table T(K Integer Primary Key, V Text)");
        Run(file, u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 12) "
                  u"Insert Into T Select i, '" + CString(name).Mid(1) + u"' || i From n");
    }
    const CString first = platform::ResolvePath(u"\\first.qdb").string().c_str();
    const CString second = platform::ResolvePath(u"\\second.qdb").string().c_str();
    Run(m_database, u"Attach Database '" + first + u"' As X");
    const std::vector<CString> reattached =
        ReadPages(u"Select K, V From X.T Order By K", true, [&](int32_t offset) {
            if (offset == 0) {
                Run(m_database, u"Detach Database X");
                Run(m_database, u"Attach Database '" + second + u"' As X");
            }
        });
    ASSERT_EQ(reattached.size(), 3u);
    EXPECT_EQ(reattached[1], CString(u"ok  6|second.qdb6;7|second.qdb7;8|second.qdb8;9|second.qdb9;10|second.qdb10;"));
    Run(m_database, u"Detach Database X");

    Database reopened;
    ASSERT_TRUE(reopened.Open(u"\\first.qdb", u"", kDatabaseBusyTimeoutMs, false));
    Query query(&reopened);
    const CString base = u"Select V From T Order By K";
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    EXPECT_EQ(Rows(query), CString(u"first.qdb1;first.qdb2;first.qdb3;first.qdb4;first.qdb5;"));
    reopened.Close();
    ASSERT_TRUE(reopened.Open(u"\\second.qdb", u"", kDatabaseBusyTimeoutMs, false));
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 5), base, kPageSize, 5));
    EXPECT_EQ(Rows(query), CString(u"second.qdb6;second.qdb7;second.qdb8;second.qdb9;second.qdb10;"));
}

// The statement of the pages stays open between them, as any statement that is being
// stepped: another connection commits once the reading has ended (its last, short page,
// or EndPages), not while it is open.
TEST_F(QueryPagesTest, AnotherConnectionWritesOnceTheReadingHasEnded)
{
    Database other;
    ASSERT_TRUE(other.Open(u"\\pages.qdb", u"", 0, false));
    Query insert(&other);
    const CString base = u"Select K From T Order By K";
    Query query(&m_database);
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    EXPECT_FALSE(insert.Execute(u"Insert Into T Values(100, 'while read')"));
    query.EndPages();
    EXPECT_TRUE(insert.Execute(u"Insert Into T Values(100, 'after the end')")) << insert.errorText;

    const std::vector<CString> pages = ReadPages(base, true);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2], CString(u"ok  11;12;100;"));
    EXPECT_TRUE(insert.Execute(u"Insert Into T Values(101, 'after the last page')")) << insert.errorText;
}

// Inside an open transaction every page runs its own statement: the rows read at once
// could not tell a rollback to a savepoint.
TEST_F(QueryPagesTest, RollbackToASavepointInsideATransaction)
{
    Run(m_database, u"Begin Transaction");
    Run(m_database, u"Savepoint S");
    Run(m_database, u"Insert Into T Values(50, 'kept until the rollback')");
    const std::vector<CString> pages = ReadPages(u"Select K From T Order By K Desc", true, [this](int32_t offset) {
        if (offset == 0)
            Run(m_database, u"Rollback To Savepoint S");
    });
    Run(m_database, u"Rollback Transaction");
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[1], CString(u"ok  7;6;5;4;3;"));
}

// Rows counted as the statement steps them (counted(K) gives K), and the count (stepped()).
std::atomic<int> g_stepped{0};

void CountedFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    g_stepped.fetch_add(1);
    sqlite3_result_value(context, values[0]);
}

void SteppedFunction(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, g_stepped.load()); }

// Each page steps the one statement on by a page, and no further: the rows read ahead
// are one page. Between pages the connection is free: another thread's reading runs and
// the statement goes on where it was; another thread's write ends the reading, and the
// pages after it are those of their own statements.
TEST_F(QueryPagesTest, EachPageStepsTheStatementOnByOnePage)
{
    ASSERT_EQ(sqlite3_create_function(m_database.Handle(), "counted", 1, SQLITE_UTF8, nullptr, CountedFunction,
                                      nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function(m_database.Handle(), "stepped", 0, SQLITE_UTF8, nullptr, SteppedFunction,
                                      nullptr, nullptr),
              SQLITE_OK);
    auto fromAnotherThread = [this](const CString& sql) {
        CString answer;
        std::thread([&] { answer = Scalar(m_database, sql); }).join();
        return answer;
    };
    const CString base = u"Select counted(K) From T";
    g_stepped = 0;
    Query query(&m_database);
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    EXPECT_EQ(g_stepped.load(), 5);
    EXPECT_EQ(fromAnotherThread(u"Select stepped()"), CString(u"5"));
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 5), base, kPageSize, 5));
    EXPECT_EQ(Rows(query), CString(u"6;7;8;9;10;"));
    EXPECT_EQ(g_stepped.load(), 10);
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 10), base, kPageSize, 10));
    EXPECT_EQ(Rows(query), CString(u"11;12;"));
    EXPECT_EQ(g_stepped.load(), 12);

    g_stepped = 0;
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    EXPECT_EQ(fromAnotherThread(u"Delete From T Where K = 7"), CString(u""));
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 5), base, kPageSize, 5));
    EXPECT_EQ(Rows(query), CString(u"6;8;9;10;11;"));
}

TEST_F(QueryPagesTest, PagesOutOfOrderRunTheirOwnStatement)
{
    Query query(&m_database);
    const CString base = u"Select K From T Order By K";
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 10), base, kPageSize, 10));
    EXPECT_EQ(Rows(query), CString(u"11;12;"));
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 5), base, kPageSize, 5));
    EXPECT_EQ(Rows(query), CString(u"6;7;8;9;10;"));
    // The next page of another statement, or in pages of another size, is its own.
    const CString other = u"Select K * 100 From T Order By K";
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    ASSERT_TRUE(query.ExecutePage(PageOf(other, 5), other, kPageSize, 5));
    EXPECT_EQ(Rows(query), CString(u"600;700;800;900;1000;"));
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    const CString shorter = base + u"\nLIMIT 2 OFFSET 5";
    ASSERT_TRUE(query.ExecutePage(shorter, base, 2, 5));
    EXPECT_EQ(Rows(query), CString(u"6;7;"));
    // The guard still refuses the page text.
    EXPECT_FALSE(query.ExecutePage(PageOf(base + u"; Delete From T", 0), base + u"; Delete From T", kPageSize, 0));
    EXPECT_EQ(query.errorText, CString(u"Unauthorized SQL Injection detected!"));
    EXPECT_EQ(Scalar(m_database, u"Select Count(*) From T"), CString(u"12"));
}

}  // namespace
