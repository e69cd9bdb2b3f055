// Variable tables: the store operation's precedence and ranges, the global tables of
// linked projects, stores from several threads at once, and the multi-language readers
// over a real project database.
#include "runtime/Variables.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ---- Store operation ------------------------------------------------------------------------

TEST(VariablesTest, StoreGoesToPageThenRunThenGlobalTable)
{
    struct Case {
        bool page;
        bool run;
        int index;
        const char* target;  // "page", "run", "global" or "none"
    };
    const Case cases[] = {
        {true, true, 5, "page"},
        {true, false, 99, "page"},
        {true, true, 100, "none"},  // a page table takes 0 to 99 only, and the store stops there
        {true, false, -1, "none"},
        {false, true, 0, "run"},
        {false, true, 100, "none"},
        {false, false, 100, "global"},
        {false, false, 999, "global"},
        {false, false, 1000, "none"},
        {false, false, -1, "none"},
        {false, false, INT_MIN, "none"},
        {false, false, INT_MAX, "none"},
    };
    for (const Case& c : cases) {
        GlobalVariables globals;
        VariableTable page(kLocalVariableCount);
        VariableTable run(kLocalVariableCount);
        const bool stored = SetVariable(globals, c.page ? &page : nullptr, c.run ? &run : nullptr, c.index, u"v",
                                        true, kVariableNumber, CString());
        const std::string target = c.target;
        EXPECT_EQ(stored, target != "none") << c.index;
        EXPECT_EQ(page.GetValue(c.index) == u"v", target == "page") << c.index;
        EXPECT_EQ(run.GetValue(c.index) == u"v", target == "run") << c.index;
        EXPECT_EQ(globals.MainTable().GetValue(c.index) == u"v", target == "global") << c.index;
        if (target == "global") {
            EXPECT_EQ(globals.MainTable().GetFlag(c.index), kVariableNumber);
        }
    }
}

TEST(VariablesTest, FlagIsKeptUnlessSetAndResetsWriteEmptyText)
{
    GlobalVariables globals;
    SetVariable(globals, nullptr, nullptr, 7, u"12", true, kVariableNumber, CString());
    SetVariable(globals, nullptr, nullptr, 7, u"abc", false, kVariableText, CString());
    CString value;
    uint8_t flag = 0xFF;
    ASSERT_TRUE(globals.MainTable().Get(7, value, flag));
    EXPECT_EQ(value, CString(u"abc"));
    EXPECT_EQ(flag, kVariableNumber);

    globals.ResetMainTable();
    ASSERT_TRUE(globals.MainTable().Get(7, value, flag));
    EXPECT_EQ(value, CString());
    EXPECT_EQ(flag, kVariableText);

    VariableTable page(kLocalVariableCount);  // pages and contexts start as text slots
    EXPECT_EQ(page.GetFlag(0), kVariableText);
    EXPECT_EQ(page.GetFlag(99), kVariableText);
    EXPECT_FALSE(page.Get(100, value, flag));
    EXPECT_EQ(page.GetValue(-1), CString());
}

// A text read without a copy is the slot's text as it was: a later store, a reset or a
// copy of the table leaves it as read, and a read outside the table is the empty text.
TEST(VariablesTest, ASharedReadKeepsItsTextWhateverTheSlotDoesNext)
{
    VariableTable table(kLocalVariableCount);
    table.Set(4, u"first", true, kVariableText);
    const std::shared_ptr<const CString> first = table.GetShared(4);
    table.Set(4, u"second", true, kVariableText);
    const std::shared_ptr<const CString> second = table.GetShared(4);
    VariableTable copy(table);
    table.Reset();
    EXPECT_EQ(*first, u"first");
    EXPECT_EQ(*second, u"second");
    EXPECT_EQ(*table.GetShared(4), CString());
    EXPECT_EQ(*copy.GetShared(4), u"second");
    copy.Set(4, u"", true, kVariableText);
    EXPECT_EQ(*copy.GetShared(4), CString());
    EXPECT_EQ(*second, u"second");
    for (const int outside : {-1, kLocalVariableCount, INT_MIN})
        EXPECT_EQ(*table.GetShared(outside), CString()) << outside;
}

TEST(VariablesTest, AStoreOverAShortTextNeverReachesATextSomeoneHolds)
{
    // A counter stepped in place: every reader's text stays the one it read, a table
    // copied from it keeps its own values, and a long text between short ones is whole.
    VariableTable table(kLocalVariableCount);
    const CString longText(u'x', 100);
    struct Step {
        const char16_t* value;  // null: the long text
        bool hold;              // a reader keeps a shared read of the slot after this store
    };
    const Step steps[] = {{u"1", true},   {u"2", false}, {u"3", false},  {nullptr, true},
                          {u"12345678901234567890", true}, {u"4", false}, {u"", true}, {u"5", false}};
    std::vector<std::pair<std::shared_ptr<const CString>, CString>> held;
    for (const Step& step : steps) {
        const CString value = step.value != nullptr ? CString(step.value) : longText;
        ASSERT_TRUE(table.Set(7, value, true, kVariableNumber));
        ASSERT_EQ(table.GetValue(7), value);
        if (step.hold)
            held.emplace_back(table.GetShared(7), value);
    }
    VariableTable copy(table);
    table.Set(7, u"6", true, kVariableNumber);
    copy.Set(8, u"7", true, kVariableNumber);
    EXPECT_EQ(copy.GetValue(7), u"5");
    EXPECT_EQ(table.GetValue(7), u"6");
    EXPECT_EQ(table.GetValue(8), CString());
    for (const auto& [read, value] : held)
        EXPECT_EQ(*read, value);
}

// ---- Linked projects -------------------------------------------------------------------------

TEST(VariablesTest, ProjectNamesResolveToTheirGlobalTables)
{
    GlobalVariables globals;
    globals.SetLinkedProjects(u";SALES;;STOCK");
    EXPECT_EQ(globals.GetLinkedProjectCount(), 2);
    const auto sales = ResolveVariableTable(globals, u"SALES");
    const auto stock = ResolveVariableTable(globals, u"STOCK");
    ASSERT_TRUE(sales && stock);
    EXPECT_NE(sales, stock);

    struct Case {
        const char16_t* name;
        const VariableTable* expected;
    };
    const Case cases[] = {
        {u"", &globals.MainTable()},
        {u"SALES", sales.get()},
        {u"SALES.Form3", sales.get()},  // only the part before the point counts
        {u"STOCK", stock.get()},         // position 1: empty names do not count
        {u"sales", &globals.MainTable()},  // names compare exactly
        {u"OTHER", &globals.MainTable()},
        {u".SALES", &globals.MainTable()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveVariableTable(globals, c.name).get(), c.expected) << CString(c.name);

    SetVariable(globals, nullptr, nullptr, 3, u"s", true, kVariableNumber, u"SALES.Form3");
    SetVariable(globals, nullptr, nullptr, 3, u"o", true, kVariableNumber, u"OTHER");
    EXPECT_EQ(sales->GetValue(3), CString(u"s"));
    EXPECT_EQ(stock->GetValue(3), CString());
    EXPECT_EQ(globals.MainTable().GetValue(3), CString(u"o"));
}

TEST(VariablesTest, LinkedTablesAreBuiltAfterAttachingAndOutliveAClose)
{
    GlobalVariables globals;
    globals.AddLinkedProject(u"A");
    globals.AddLinkedProject(u"B");
    EXPECT_EQ(globals.GetLinkedProjects(), CString(u"A;B"));
    EXPECT_EQ(globals.GetLinkedProjectCount(), 2);

    // Listed but not built yet: refused, never another project's table.
    EXPECT_EQ(ResolveVariableTable(globals, u"B"), nullptr);
    EXPECT_FALSE(SetVariable(globals, nullptr, nullptr, 1, u"x", true, kVariableText, u"B"));
    EXPECT_EQ(globals.MainTable().GetValue(1), CString());

    globals.BuildLinkedTables();
    const auto b = ResolveVariableTable(globals, u"B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSize(), kGlobalVariableCount);
    EXPECT_EQ(b->GetFlag(999), kVariableText);

    // A worker that still holds the table may finish its store after the project closed.
    globals.ClearLinkedProjects();
    EXPECT_TRUE(b->Set(1, u"late", true, kVariableText));
    EXPECT_EQ(globals.GetLinkedProjectCount(), 0);
    EXPECT_EQ(ResolveVariableTable(globals, u"B").get(), &globals.MainTable());
}

// Table fillers and asynchronous action sets store from their own threads while the
// page thread reads: each slot's value and flag must stay a pair, and no store may be
// lost or land outside the table.
TEST(VariablesTest, ConcurrentStoresKeepEachSlotConsistent)
{
    GlobalVariables globals;
    globals.SetLinkedProjects(u"LINKED");
    VariableTable page(kLocalVariableCount);
    constexpr int kWriters = 4;
    constexpr int kRounds = 300;
    std::atomic<bool> inconsistent{false};
    std::atomic<int> writersDone{0};
    std::latch start(kWriters + 1);  // every thread begins at once, so the stores overlap

    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([&, writer] {
            const uint8_t flag = writer % 2 == 0 ? kVariableNumber : kVariableText;
            const CString project = writer < 2 ? CString() : CString(u"LINKED");
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const CString value = CString::Formatted(u"%d:%d", writer, round);
                SetVariable(globals, nullptr, nullptr, 0, value, true, flag, project);     // shared slot
                SetVariable(globals, nullptr, nullptr, 10 + writer, value, true, flag, project);  // own slot
                SetVariable(globals, &page, nullptr, writer, value, true, flag, CString());
                SetVariable(globals, nullptr, nullptr, -1 - round, value, true, flag, project);  // refused
                SetVariable(globals, nullptr, nullptr, 1000 + round, value, true, flag, project);
            }
            ++writersDone;
        });
    }
    threads.emplace_back([&] {
        const auto linked = ResolveVariableTable(globals, u"LINKED");
        start.arrive_and_wait();
        while (writersDone.load() < kWriters) {
            for (const VariableTable* table : {&globals.MainTable(), linked.get()}) {
                // A shared read taken while the writers store is one whole stored text,
                // and stays that text while they go on.
                const std::shared_ptr<const CString> shared = table->GetShared(10);
                const CString copy = *shared;
                if (!copy.IsEmpty() && copy.Find(u':') != 1)
                    inconsistent = true;
                CString value;
                uint8_t flag = 0;
                table->Get(0, value, flag);
                if (!value.IsEmpty()) {
                    const int writer = value[0] - u'0';
                    if (flag != (writer % 2 == 0 ? kVariableNumber : kVariableText))
                        inconsistent = true;
                }
                if (*shared != copy)
                    inconsistent = true;
            }
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(inconsistent.load());
    const auto linked = ResolveVariableTable(globals, u"LINKED");
    for (int writer = 0; writer < kWriters; ++writer) {
        const VariableTable& table = writer < 2 ? globals.MainTable() : *linked;
        const CString last = CString::Formatted(u"%d:%d", writer, kRounds - 1);
        EXPECT_EQ(table.GetValue(10 + writer), last);
        EXPECT_EQ(page.GetValue(writer), last);
    }
    // The shared slot holds the last store of one of the writers that share its table.
    const CString mainLast = globals.MainTable().GetValue(0);
    EXPECT_TRUE(mainLast == CString::Formatted(u"0:%d", kRounds - 1) ||
                mainLast == CString::Formatted(u"1:%d", kRounds - 1))
        << mainLast;
    EXPECT_EQ(globals.MainTable().GetValue(12), CString());  // linked writers never reach the main table
}

// ---- Multi-language values -------------------------------------------------------------------

// A project database with multi-language rows, and a linked project's table attached
// under the schema name L1.
class MlvTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Open(u"\\P.QPR", u"project key", kDatabaseBusyTimeoutMs, false));
        Run(m_database, u"Create Table MFMLV (MLVIDL Integer, MLVIDR Text, MLVTYP Integer, MLVVAL Text)");
        Run(m_database, u"Insert Into MFMLV Values (1, '10', 1, 'yes'), (2, '10', 1, 'sim'), (1, '11', 1, 'no'),"
                        u" (1, 'GO', 2, 'go on'), (1, '12', 2, 'it''s')");
        Run(m_database, u"Attach ':memory:' As L1");
        Run(m_database, u"Create Table L1.MFMLV (MLVIDL Integer, MLVIDR Text, MLVTYP Integer, MLVVAL Text)");
        Run(m_database, u"Insert Into L1.MFMLV Values (1, '10', 1, 'linked yes')");
    }

    ShowMessageFunction Recorder()
    {
        return [this](const CString& text) { shown.push_back(text); };
    }

    Database m_database;
    std::vector<CString> shown;
};

TEST_F(MlvTest, StatementsAreBuiltByReferenceThenType)
{
    EXPECT_EQ(BuildMlvStatement(1, u"10", u"2", CString()),
              CString(u"Select MLVVAL From MFMLV Where MLVIDL=1 And MLVIDR=10"));
    EXPECT_EQ(BuildMlvStatement(-3, CString(), u"'2'", u"L1."),
              CString(u"Select MLVVAL From L1.MFMLV Where MLVIDL=-3 And MLVTYP='2'"));
    EXPECT_EQ(BuildMlvStatement(1, CString(), CString(), CString()),
              CString(u"Select MLVVAL From MFMLV Where 1=2"));
}

TEST_F(MlvTest, ReadMlvValueGivesTheFirstMatchingRow)
{
    Query query(&m_database);
    struct Case {
        int language;
        const char16_t* reference;
        const char16_t* type;
        const char16_t* prefix;
        const char16_t* expected;
    };
    const Case cases[] = {
        {1, u"10", u"", u"", u"yes"},
        {2, u"'10'", u"", u"", u"sim"},
        {1, u"'GO'", u"1", u"", u"go on"},  // the reference wins over the type
        {1, u"", u"2", u"", u"go on"},
        {1, u"10", u"", u"L1.", u"linked yes"},
        {3, u"10", u"", u"", u""},  // no row
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadMlvValue(Recorder(), query, c.language, c.reference, c.type, c.prefix), CString(c.expected))
            << CString(c.reference) << "/" << CString(c.type);
    EXPECT_TRUE(shown.empty());

    // Both empty: nothing is run (a query without a database would fail and show the message).
    Query unconnected(nullptr);
    EXPECT_EQ(ReadMlvValue(Recorder(), unconnected, 1, CString(), CString(), CString()), CString());
    EXPECT_TRUE(shown.empty());
}

TEST_F(MlvTest, QueryMlvValuesLeavesTheRowsToTheCaller)
{
    Query query(&m_database);
    ASSERT_TRUE(QueryMlvValues(Recorder(), query, 1, CString(), u"1", CString()));
    std::vector<CString> values;
    while (query.MoveNext())
        values.push_back(query.GetField(0));
    EXPECT_EQ(values, (std::vector<CString>{u"yes", u"no"}));

    ASSERT_TRUE(QueryMlvValues(Recorder(), query, 1, CString(), CString(), CString()));
    EXPECT_TRUE(query.IsEOF());  // "Where 1=2": an empty result
    EXPECT_FALSE(query.MoveNext());
    EXPECT_TRUE(shown.empty());
}

TEST_F(MlvTest, FailingOrRefusedStatementsShowTheMessage)
{
    Query query(&m_database);
    EXPECT_EQ(ReadMlvValue(Recorder(), query, 1, u"10", CString(), u"MISSING."), CString());
    EXPECT_FALSE(QueryMlvValues(Recorder(), query, 1, CString(), u"1", u"MISSING."));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], CString(u"Error reading the configuration from the Data Base terminal!"));

    // A reference that is not one literal would change the statement (run, this one would
    // give the first row, "yes"): refused.
    shown.clear();
    EXPECT_EQ(ReadMlvValue(Recorder(), query, 1, u"0 Or 1=1", CString(), CString()), CString());
    EXPECT_FALSE(QueryMlvValues(Recorder(), query, 1, CString(), u"1 Or 1=1", CString()));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(ReadMlvValue(Recorder(), query, 1, u"'12'", CString(), CString()), CString(u"it's"));
}

TEST(MlvLiteralTest, OnlyOneNumberOrQuotedTextIsALiteral)
{
    struct Case {
        const char16_t* text;
        bool literal;
    };
    const Case cases[] = {
        {u"10", true},         {u" -3 ", true},      {u"2.5", true},           {u"'WORD'", true},
        {u"'it''s'", true},    {u"''", true},        {u"", false},             {u"-", false},
        {u"1.", true},         {u".", false},        {u"10 Or 1=1", false},    {u"'a' Or 'b'='b'", false},
        {u"'unclosed", false}, {u"'a''", false},     {u"MLVIDR", false},       {u"1;", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSqlLiteral(c.text), c.literal) << CString(c.text);
}

}  // namespace
