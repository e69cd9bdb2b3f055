// Reading a statement page by page (Query::ExecutePage) against running each page
// statement by itself: the same rows, the same errors, and a change to the database
// between pages seen by the next page as a statement of its own would see it.
#include "DatabaseTestSupport.h"

#include <functional>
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
                                 u"  Select K From T Where K > 100", u"With a(x) As (Select K From T) Select x From a",
                                 u"Select K From T Limit 3", u"Select Nothing From T", u"Select K From T;"}) {
        SCOPED_TRACE(CString(base).ToUtf8());
        EXPECT_EQ(ReadPages(base, true), ReadPages(base, false));
    }
}

TEST_F(QueryPagesTest, ChangesBetweenPagesShowInTheNextPage)
{
    Database other;
    ASSERT_TRUE(other.Open(u"\\pages.qdb", u"", kDatabaseBusyTimeoutMs, false));
    struct Case {
        const char* name;
        std::function<void(int32_t)> change;
    };
    const std::vector<Case> cases = {
        {"a row deleted on the same connection",
         [this](int32_t offset) {
             Run(m_database, u"Delete From T Where K = " + CString::Formatted(u"%d", offset + 1));
         }},
        {"a row inserted by another connection",
         [&other](int32_t offset) {
             Run(other, u"Insert Into T Values(" + CString::Formatted(u"%d", 100 + offset) + u", 'new')");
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
    other.Close();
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

TEST_F(QueryPagesTest, KeptReadingTellsItsRowCountUntilAPageRunsByItself)
{
    Query query(&m_database);
    const CString base = u"Select K From T Order By K";
    EXPECT_EQ(query.KeptPageRows(), -1);
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 0));
    EXPECT_EQ(query.GetRowCount(), kPageSize);
    EXPECT_EQ(query.KeptPageRows(), 12);
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 5), base, kPageSize, 5));
    EXPECT_EQ(query.KeptPageRows(), 12);
    ASSERT_TRUE(query.ExecutePage(PageOf(base, 0), base, kPageSize, 4));
    EXPECT_EQ(query.KeptPageRows(), -1);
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
    // The guard still refuses the page text.
    EXPECT_FALSE(query.ExecutePage(PageOf(base + u"; Delete From T", 0), base + u"; Delete From T", kPageSize, 0));
    EXPECT_EQ(query.errorText, CString(u"Unauthorized SQL Injection detected!"));
    EXPECT_EQ(Scalar(m_database, u"Select Count(*) From T"), CString(u"12"));
}

}  // namespace
