// Terminal and project parameters in MFTER: reads, writes, awkward names and values,
// attached projects and the commit that keeps the exclusive lock.
#include "DatabaseTestSupport.h"

#include "runtime/TerminalParameters.h"

namespace {

class TerminalParametersTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true));
        Run(m_database, u"Create Table MFTER(TERPAR Text, TERVAL Text, TERSYN Text Default 'S')");
    }

    Database m_database;
};

TEST_F(TerminalParametersTest, MissingAndEmptyReadAlike)
{
    Query query(&m_database);
    bool failed = true;
    EXPECT_EQ(GetTerminalParameter(&query, u"COD", &failed), CString());
    EXPECT_FALSE(failed);
    ASSERT_TRUE(SetTerminalParameter(&query, u"COD", u"", false));
    EXPECT_EQ(GetTerminalParameter(&query, u"COD", &failed), CString());
    EXPECT_FALSE(failed);
    EXPECT_EQ(GetTerminalParameter(&query, u"COD"), CString());
}

TEST_F(TerminalParametersTest, WithoutATableTheReadFails)
{
    Database plain;
    ASSERT_TRUE(plain.Open(u"\\empty.qdb", u"", kDatabaseBusyTimeoutMs, false));
    Query query(&plain);
    bool failed = false;
    EXPECT_EQ(GetTerminalParameter(&query, u"COD", &failed), CString());
    EXPECT_TRUE(failed);
    EXPECT_NE(query.errorText.Find(u"no such table"), -1);
    EXPECT_FALSE(SetTerminalParameter(&query, u"COD", u"1", false));
}

TEST_F(TerminalParametersTest, AwkwardNamesAndValuesAreStoredAsGiven)
{
    const std::pair<const char16_t*, const char16_t*> pairs[] = {
        {u"COD", u"17"},
        {u"IT'S", u"O'Brien"},
        {u"A;B", u"x; Drop Table MFTER; --"},
        {u"X' OR '1'='1", u"inject"},
        {u"\u00c9T\u00c9", u"\u4e2d\u6587 'quoted' \"double\""},
    };
    Query query(&m_database);
    for (const auto& [name, value] : pairs)
        ASSERT_TRUE(SetTerminalParameter(&query, name, value, false)) << query.errorText;
    for (const auto& [name, value] : pairs) {
        bool failed = true;
        EXPECT_EQ(GetTerminalParameter(&query, name, &failed), CString(value));
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(GetTerminalParameter(&query, u"X"), CString());
    EXPECT_EQ(Scalar(m_database, u"Select Count(*) From MFTER"), CString(u"5"));
    EXPECT_EQ(Scalar(m_database, u"Select TERVAL From MFTER Where TERPAR = 'A;B'"),
              CString(u"x; Drop Table MFTER; --"));
}

TEST_F(TerminalParametersTest, WritingAgainUpdatesTheSameRow)
{
    Query query(&m_database);
    ASSERT_TRUE(SetTerminalParameter(&query, u"DEF_LANG", u"EN", false));
    ASSERT_TRUE(SetTerminalParameter(&query, u"DEF_LANG", u"PT", false));
    EXPECT_EQ(GetTerminalParameter(&query, u"DEF_LANG"), CString(u"PT"));
    EXPECT_EQ(Scalar(m_database, u"Select Count(*) || TERSYN From MFTER"), CString(u"1S"));
}

TEST_F(TerminalParametersTest, CommitPutsTheValueInTheFileAndKeepsTheLock)
{
    Query query(&m_database);
    ASSERT_TRUE(SetTerminalParameter(&query, u"COD", u"Marker-Uncommitted", false));
    EXPECT_EQ(HostBytes(u"\\Quorvel.qdb").find("Marker-Uncommitted"), std::string::npos);
    ASSERT_TRUE(SetTerminalParameter(&query, u"TTS_LANG", u"Marker-Committed", true));
    const std::string bytes = HostBytes(u"\\Quorvel.qdb");
    EXPECT_NE(bytes.find("Marker-Uncommitted"), std::string::npos);
    EXPECT_NE(bytes.find("Marker-Committed"), std::string::npos);
    EXPECT_FALSE(Database().Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true)) << "lock held again";
}

// The reads of the main table share a statement kept between them: each read must still
// give what the table holds at that moment, however it changed, fail while there is no
// table (saying why), and leave no read open once it has its value.
TEST_F(TerminalParametersTest, EachReadSeesTheTableAsItIsThen)
{
    Query query(&m_database);
    ASSERT_TRUE(SetTerminalParameter(&query, u"COD", u"1", false));
    EXPECT_EQ(GetTerminalParameter(&query, u"COD"), CString(u"1"));
    struct Step {
        const char16_t* sql;
        const char16_t* value;  // what the read gives afterwards
        bool fails;
    };
    const Step steps[] = {
        {u"Update MFTER Set TERVAL = '2' Where TERPAR = 'COD'", u"2", false},
        {u"Drop Table MFTER", u"", true},
        // Made again with its columns in another order.
        {u"Create Table MFTER(TERVAL Text, TERSYN Text, TERPAR Text)", u"", false},
        {u"Insert Into MFTER(TERPAR, TERVAL) Values('COD', '3')", u"3", false},
        // A name stored twice: the first row holds its value.
        {u"Insert Into MFTER(TERPAR, TERVAL) Values('COD', '4')", u"3", false},
        {u"Delete From MFTER Where TERVAL = '3'", u"4", false},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(Run(m_database, step.sql));
        bool failed = !step.fails;
        EXPECT_EQ(GetTerminalParameter(&query, u"COD", &failed), CString(step.value)) << CString(step.sql).ToUtf8();
        EXPECT_EQ(failed, step.fails) << CString(step.sql).ToUtf8();
        if (step.fails) {
            EXPECT_NE(query.errorText.Find(u"no such table"), -1) << query.errorText.ToUtf8();
        }
    }
    // Closed and opened again: the statements kept for the first connection went with it.
    ASSERT_TRUE(m_database.Close());
    ASSERT_TRUE(m_database.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true));
    EXPECT_EQ(GetTerminalParameter(&query, u"COD"), CString(u"4"));
}

// A database shared with another connection: what the other writes is read at once, and
// a read holds nothing that keeps the other from writing (it fails at once when busy).
TEST_F(TerminalParametersTest, ReadsLeaveTheDatabaseFreeForOthers)
{
    Database shared;
    ASSERT_TRUE(shared.Open(u"\\Shared.qdb", u"", kDatabaseBusyTimeoutMs, false));
    ASSERT_TRUE(Run(shared, u"Create Table MFTER(TERPAR Text, TERVAL Text, TERSYN Text)"));
    Database other;
    ASSERT_TRUE(other.Open(u"\\Shared.qdb", u"", 0, false));
    Query reads(&shared);
    Query writes(&other);
    for (const char16_t* value : {u"first", u"second", u"third"}) {
        ASSERT_TRUE(writes.ExecuteWithValues(u"Delete From MFTER Where TERPAR = ?", {u"COD"})) << writes.errorText;
        ASSERT_TRUE(writes.ExecuteWithValues(u"Insert Into MFTER(TERPAR, TERVAL) Values(?, ?)", {u"COD", value}))
            << writes.errorText;
        EXPECT_EQ(GetTerminalParameter(&reads, u"COD"), CString(value));
    }
}

TEST_F(TerminalParametersTest, ReadsFromAnAttachedProject)
{
    {
        Database linked;
        ASSERT_TRUE(linked.Open(u"\\Linked.QPR", u"", kDatabaseBusyTimeoutMs, false));
        Run(linked, u"Create Table MFTER(TERPAR Text, TERVAL Text, TERSYN Text)");
        Run(linked, u"Insert Into MFTER(TERPAR, TERVAL) Values('PRJ_IDLE_TIME', '30')");
    }
    Query query(&m_database);
    ASSERT_TRUE(SetTerminalParameter(&query, u"PRJ_IDLE_TIME", u"5", false));
    const std::string path = platform::ResolvePath(u"\\Linked.QPR").string();
    ASSERT_TRUE(query.ExecuteWithValues(u"Attach Database ? As \"Linked Project\"", {CString(path)}))
        << query.errorText;

    bool failed = true;
    EXPECT_EQ(GetTerminalParameterFrom(&query, u"PRJ_IDLE_TIME", u"Linked Project.", &failed), CString(u"30"));
    EXPECT_FALSE(failed);
    EXPECT_EQ(GetTerminalParameterFrom(&query, u"PRJ_IDLE_TIME", u""), CString(u"5"));
    EXPECT_EQ(GetTerminalParameter(&query, u"PRJ_IDLE_TIME"), CString(u"5")) << "never redirected";
    EXPECT_EQ(GetTerminalParameterFrom(&query, u"PRJ_IDLE_TIME", u"Missing.", &failed), CString());
    EXPECT_TRUE(failed);
}

}  // namespace
