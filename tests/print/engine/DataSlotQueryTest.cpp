// SQ on the data database of a fixture project, read through the template reader and the
// common tags, its rows compared with the sqlite3 tool's. Marker values never add to the
// designer's SQL: inside a quoted literal they select only the literal's rows, outside
// quotes memory slots and typed answers are SQL unless they could add a statement or hide
// what follows, and the designer's own statements run as written. ITEMS keeps its rows
// (row count and integrity by the sqlite3 tool).
#include "TagOperationsSupport.h"

#include "print/engine/CommonTags.h"
#include "print/engine/ReportConditions.h"

#include "platform/Settings.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "support/ProjectFixture.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::DataColumn;
using testing_support::ProjectFixture;

const char* const kNames[] = {"' OR 1=1 --", "[x]", "apple", "pear", "O'Brien"};

class DataSlotQueryTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_fixture.AddDataTable(1, u"ITEMS", {DataColumn{u"NAME", 1}, DataColumn{u"PRICE", 2}});
        m_fixture.AddDataTable(2, u"PRINTLOG", {DataColumn{u"NAME", 1}});
        int price = 1;
        for (const char* name : kNames)
            ASSERT_TRUE(m_fixture.InsertDataRow(u"ITEMS", {{u"NAME", CString(name)}, {u"PRICE", IntText(price++)}}));
        m_fixture.Close();
        ASSERT_TRUE(m_project.Open(m_fixture.ProjectDevicePath(),
                                   platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                   kDatabaseBusyTimeoutMs, false));
        ASSERT_TRUE(m_data.Open(m_fixture.DataDevicePath(), u"", kDatabaseBusyTimeoutMs, false));
        m_state.projectDatabase = &m_project;
        m_state.dataDatabase = &m_data;
        m_state.mainProjectName = u"Shop";
        m_state.messages.SetDefaultPrintMessages();
        m_context.appState = &m_state;
        m_context.SetDataSlotCount(20);
    }
    void TearDown() override
    {
        m_state.projectDatabase = nullptr;
        m_state.dataDatabase = nullptr;
        m_data.Close();
        m_project.Close();
        // Nothing a template did changed the data file.
        ExpectDataFileUnchanged();
    }

    static CString IntText(int value) { return CString(std::to_string(value)); }

    // Runs a template through the reader and the common tags until it ends or fails;
    // 1 when every tag went through.
    int RunTemplate(const std::string& text)
    {
        const std::filesystem::path file = m_fixture.DeviceRoot() / "report.txt";
        std::ofstream(file, std::ios::binary) << text;
        if (m_context.OpenTemplate(u"\\report.txt") != 1)
            return -1;
        CString name;
        TagArguments arguments;
        int count = 0;
        CString body;
        while (m_context.ReadTag(name, arguments, count, body) == 1) {
            if (RouteTag(m_context, name, arguments, count, body, false) == TagRoute::Failed)
                return 0;
            body.Empty();
        }
        return 1;
    }

    // The rows of a data slot (counted from 1) as the sqlite3 tool prints them.
    std::string SlotRows(int slot)
    {
        const ResultTable* table = &m_context.dataSlotResult[static_cast<size_t>(slot - 1)];
        std::string rows;
        for (int row = 0; table && row < table->rowCount; ++row) {
            for (int column = 0; column < table->columnCount; ++column)
                rows += (column ? "|" : "") + ResultGetCell(table, column, row).ToUtf8();
            rows += "\n";
        }
        return rows;
    }

    std::string Sqlite(const std::string& sql)
    {
        return testing_support::RunTool({"sqlite3", "-batch", m_fixture.DataFile().string(), sql}, {},
                                        testing_support::ToolErrors::kIntoOutput)
            .output;
    }

    static std::string Literal(std::string text)
    {
        for (size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += 2)
            text.insert(at, "'");
        return "'" + text + "'";
    }

    void ExpectDataFileUnchanged()
    {
        if (!testing_support::HasTool("sqlite3"))
            GTEST_SKIP() << "sqlite3 is not installed: the check of the data file was not run";
        EXPECT_EQ(Sqlite("select count(*) from ITEMS;"), std::to_string(std::size(kNames)) + "\n");
        EXPECT_EQ(Sqlite("PRAGMA integrity_check;"), "ok\n");
    }

    ProjectFixture m_fixture{u"Shop", u""};
    Database m_project;
    Database m_data;
    AppState m_state;
    PrintContext m_context;
};

TEST_F(DataSlotQueryTest, QuotedMarkersSelectOnlyTheLiteralsRows)
{
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    for (const char* value : kNames) {
        SCOPED_TRACE(value);
        m_context.errorText.Empty();
        m_context.memorySlots[1] = CString(value);
        ASSERT_EQ(RunTemplate("<SQ 1>\"select NAME, PRICE from ITEMS where NAME = '[<MM1>]' order by NAME\"</SQ><EF>"), 1)
            << m_context.errorText.ToUtf8();
        const std::string expected =
            Sqlite("select NAME, PRICE from ITEMS where NAME = " + Literal(value) + " order by NAME;");
        EXPECT_EQ(SlotRows(1), expected);
        EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1) << "exactly the literal's row";
        EXPECT_EQ(m_context.dataSlotResult[0].currentRow, 0) << "the slot stands on its first row";
    }
    // The RVAR forms of a quoted marker read the same slot.
    m_context.memorySlots[4] = u"[x]";
    ASSERT_EQ(RunTemplate("<SQ 2>\"select PRICE from ITEMS where NAME = '[<RVAR(4)>]'\"</SQ><EF>"), 1);
    EXPECT_EQ(SlotRows(2), "2\n");
}

// Outside quotes a memory slot is SQL (a number, a name, an IN list) unless it could add
// a statement or hide what follows: then it is a quoted text, and selects only a row
// holding that text. The data file keeps its rows (TearDown).
TEST_F(DataSlotQueryTest, MemorySlotsOutsideQuotesStandAsSqlUnlessTheyCouldAddAStatement)
{
    const struct {
        const char* value;
        const char* rows;
    } cases[] = {
        {"1,3", "' OR 1=1 --\napple\n"},
        {"PRICE", "' OR 1=1 --\n[x]\napple\npear\nO'Brien\n"},
        {"' OR 1=1 --", ""},
        {"1); delete from ITEMS; select (1", ""},
        {"1) or 1=1 --", ""},
        {"1) /* the rest", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        m_context.errorText.Empty();
        m_context.memorySlots[1] = CString(c.value);
        EXPECT_EQ(RunTemplate("<SQ 1>\"select NAME from ITEMS where PRICE in ([<MM1>]) order by PRICE\"</SQ><EF>"),
                  1)
            << m_context.errorText.ToUtf8();
        EXPECT_EQ(SlotRows(1), c.rows);
    }
}

// A typed answer follows the same rule: an IN list or an order stays SQL, a text that
// would end the literal or add a statement is a quoted text. Replayed here; the dialogs
// are driven in the page tests.
TEST_F(DataSlotQueryTest, PromptAnswersFollowTheSamePlacement)
{
    const struct {
        const char* query;
        const char16_t* answer;
        const char* rows;
    } cases[] = {
        {"select NAME from ITEMS where PRICE in ([Prices?]) order by PRICE", u"2,4", "[x]\npear\n"},
        {"select NAME from ITEMS order by [Order?] limit 2", u"PRICE desc", "O'Brien\npear\n"},
        {"select PRICE from ITEMS where NAME = [Name?]", u"' OR 1=1 --", "1\n"},
        {"select PRICE from ITEMS where NAME = '[Name?]'", u"[x]", "2\n"},
        {"select PRICE from ITEMS where NAME = '[Name?]'", u"O'Brien", "5\n"},
        {"select PRICE from ITEMS where PRICE = [Price?]", u"1; delete from ITEMS", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        m_context.errorText.Empty();
        m_context.promptAnswers = {c.answer};
        m_context.promptAnswersGiven = 1;
        m_context.promptAnswerCount = 0;
        m_context.replayAnswers = true;
        EXPECT_EQ(RunTemplate(std::string("<SQ 1>\"") + c.query + "\"</SQ><EF>"), 1) << m_context.errorText.ToUtf8();
        EXPECT_EQ(SlotRows(1), c.rows);
    }
    // A further run has no answer left: the query is refused.
    EXPECT_EQ(RunTemplate("<SQ 1>\"select PRICE from ITEMS where NAME = [Name?]\"</SQ><EF>"), 0);
    EXPECT_EQ(m_context.errorText, CString(u"44:Invalid SQL Function!\r\nNo recorded answer for [Name?]!"));
}

// The designer's own SQL runs as written: an INSERT ... SELECT that logs what is printed,
// and, where the project turned the database's guard off, statements chained behind the
// reading one (with the guard on the database refuses them). A text without SELECT is
// still no query.
TEST_F(DataSlotQueryTest, TheDesignersSqlRunsAsWritten)
{
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    const std::string chained = "<SQ 1>\"select NAME from PRINTLOG order by NAME; "
                                "insert into PRINTLOG(NAME) values('printed')\"</SQ><EF>";
    ASSERT_EQ(RunTemplate("<SQ 2>\"insert into PRINTLOG(NAME) select NAME from ITEMS where PRICE > 3\"</SQ><EF>"), 1)
        << m_context.errorText.ToUtf8();
    EXPECT_TRUE(print_engine_testing::SlotIsEmpty(m_context, 1)) << "the insert yields no rows";
    EXPECT_EQ(RunTemplate(chained), 0);
    EXPECT_EQ(m_context.errorText.ToUtf8().rfind("46:Error executing N1 SQL function!", 0), 0u);
    m_data.SetInjectionGuard(false);
    m_context.errorText.Empty();
    ASSERT_EQ(RunTemplate(chained), 1) << m_context.errorText.ToUtf8();
    EXPECT_EQ(SlotRows(1), "O'Brien\npear\n");
    EXPECT_EQ(Sqlite("select NAME from PRINTLOG order by NAME;"), "O'Brien\npear\nprinted\n");

    m_context.errorText.Empty();
    EXPECT_EQ(RunTemplate("<SQ 1>\"delete from ITEMS\"</SQ><EF>"), 0);
    EXPECT_EQ(m_context.errorText, CString(u"44:Invalid SQL Function!"));
    // An unmatched "[" refuses the query with the same plain message.
    m_context.errorText.Empty();
    EXPECT_EQ(RunTemplate("<SQ 1>\"select NAME from ITEMS where NAME = '[<MM5>'\"</SQ><EF>"), 0);
    EXPECT_EQ(m_context.errorText, CString(u"44:Invalid SQL Function!"));
}

TEST_F(DataSlotQueryTest, SlotsProfilesAndFailures)
{
    ASSERT_EQ(RunTemplate("<SQ 0>\"select 'zero'\"</SQ><sq 1 -1>\"select 'one'\"</SQ><SQ 150 0>\"select 'last'\"</SQ>"
                          "<S2 \"select NAME from ITEMS where PRICE < 3 order by PRICE\"><MM 3 2 0><MM 4 100 0><EF>"),
              1)
        << m_context.errorText.ToUtf8();
    EXPECT_EQ(SlotRows(1), "one\n");
    EXPECT_EQ(m_context.dataSlotCount, 100);
    EXPECT_EQ(SlotRows(100), "last\n");
    EXPECT_EQ(SlotRows(2), "' OR 1=1 --\n[x]\n");
    EXPECT_EQ(m_context.memorySlots[3], CString(u"' OR 1=1 --"));
    EXPECT_EQ(m_context.memorySlots[4], CString(u"last"));

    // A query the database refuses: 46 with the query and the database's reason.
    EXPECT_EQ(RunTemplate("<SQ 3>\"select * from MISSING\"</SQ><EF>"), 0);
    const std::string error = m_context.errorText.ToUtf8();
    EXPECT_EQ(error.rfind("46:Error executing N1 SQL function!\r\nselect * from MISSING\r\n", 0), 0u) << error;
    EXPECT_NE(error.find("no such table: MISSING"), std::string::npos) << error;
}

// SQ 1 5 reads database profile 5: here a native SQLite database that the data source
// attaches; its rows are compared with the sqlite3 tool's on that file.
TEST_F(DataSlotQueryTest, DatabaseProfileOfTheProject)
{
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    const std::filesystem::path stock = m_fixture.DeviceRoot() / "Stock.db";
    testing_support::RunTool({"sqlite3", stock.string(),
                              "create table STOCK(NAME text, QTY integer); insert into STOCK values('bolt', 7), "
                              "('nut', 9), ('it''s', 1);"});
    m_project.Close();
    ASSERT_TRUE(m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"5"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"STK"},
                                           {u"ODBPTH", u"\\Stock.db"}, {u"ODBNUM", u"0"}}));
    m_fixture.Close();
    ASSERT_TRUE(m_project.Open(m_fixture.ProjectDevicePath(),
                               platform::GetSecretSetting(platform::SecretSetting::ProjectKey), kDatabaseBusyTimeoutMs,
                               false));
    m_context.memorySlots[2] = u"it's";
    ASSERT_EQ(RunTemplate("<SQ 1 5>\"select NAME, QTY from STOCK order by NAME\"</SQ>"
                          "<SQ 2 5>\"select QTY from STOCK where NAME = '[<MM2>]'\"</SQ><EF>"),
              1)
        << m_context.errorText.ToUtf8();
    const auto tool = [&](const std::string& sql) {
        return testing_support::RunTool({"sqlite3", "-batch", stock.string(), sql}).output;
    };
    EXPECT_EQ(SlotRows(1), tool("select NAME, QTY from STOCK order by NAME;"));
    EXPECT_EQ(SlotRows(2), "1\n");
    // A value that would add a statement is one quoted text: no row holds it.
    m_context.memorySlots[2] = u"1; drop table STOCK";
    EXPECT_EQ(RunTemplate("<SQ 2 5>\"select NAME from STOCK where QTY = [<MM2>]\"</SQ><EF>"), 1)
        << m_context.errorText.ToUtf8();
    EXPECT_EQ(SlotRows(2), "");
    EXPECT_EQ(tool("select count(*) from STOCK;"), "3\n");
    EXPECT_EQ(tool("PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
