// Event raising on a real project database: the rows of one page, control and event
// code run in ACTORD order, event codes match without regard to case, linked projects
// read their own MFACT, outside values cannot change the statement, and a failing read
// is shown in the message box. Action sets read every control's rows of a named event.
#include "actions/RaiseEvent.h"

#include "FakeActionPage.h"
#include "actions/Executor.h"
#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string g_log;
std::vector<CString> g_messages;

// Code 5 logs its parameter text; code 74 (STOP AND END) is the executor's own.
int32_t LoggingCommands(const CommandEntry& entry, CMyFormDlg*, CommandArgs args, const CommandCall&)
{
    if (!g_log.empty())
        g_log += ' ';
    g_log += std::to_string(entry.code) + ":" + args.parameters.ToUtf8() + "#" + std::to_string(args.actionId);
    return 0;
}

void RecordMessage(const CString& text)
{
    g_messages.push_back(text);
}

constexpr const char16_t* kCreateActions =
    u"Create Table %sMFACT (ACTIDJ INTEGER, ACTIDC INTEGER, ACTEVN TEXT, ACTORD INTEGER, ACTACT TEXT, "
    u"ACTPAR TEXT, ACTIDA TEXT)";

class RaiseEventTest : public ::testing::Test {
protected:
    RaiseEventTest()
    {
        EXPECT_TRUE(m_database.Open(u"\\Project.QPR", u"", kDatabaseBusyTimeoutMs, false));
        Run(CString::Formatted(kCreateActions, u""));
        m_page.environment.projectDatabase = &m_database;
        g_log.clear();
        g_messages.clear();
        SetCommandCaller(LoggingCommands);
        SetActionMessageBox(RecordMessage);
    }
    ~RaiseEventTest() override
    {
        SetCommandCaller(nullptr);
        SetActionMessageBox(nullptr);
    }

    void Run(const CString& sql)
    {
        Query query(&m_database);
        EXPECT_TRUE(query.Execute(sql)) << query.errorText.ToUtf8();
    }

    void AddAction(const CString& prefix, int page, int control, const CString& event, int order, const CString& code,
                   const CString& parameters, const CString& actionId)
    {
        Query query(&m_database);
        EXPECT_TRUE(query.ExecuteWithValues(u"Insert Into " + prefix + u"MFACT Values (?, ?, ?, ?, ?, ?, ?)",
                                            {CString::Formatted(u"%d", page), CString::Formatted(u"%d", control),
                                             event, CString::Formatted(u"%d", order), code, parameters, actionId}))
            << query.errorText.ToUtf8();
    }

    bool Raise(const CString& pageId, int32_t control, const CString& event, uint8_t* ended = nullptr)
    {
        g_log.clear();
        return RaiseEvent(m_page, pageId, control, event, u"Form::Click (P) <<", u"Form::Click (P) >>", ended, true);
    }

    testing_support::DeviceFolder m_temp;
    Database m_database;
    FakeActionPage m_page;
};

TEST_F(RaiseEventTest, RunsTheRowsOfOnePageControlAndEventInOrder)
{
    AddAction(u"", 7, -2, u"X1", 2, u"5", u"second", u"12");
    AddAction(u"", 7, -2, u"x1", 1, u"5", u"first", u"11");
    AddAction(u"", 7, -2, u"X1", 3, u"junk", u"code zero", u"no id");
    AddAction(u"", 7, 4, u"X1", 1, u"5", u"other control", u"13");
    AddAction(u"", 8, -2, u"X1", 1, u"5", u"other page", u"14");
    AddAction(u"", 7, -2, u"X13", 1, u"5", u"other event", u"15");
    AddAction(u"", 7, 4, u"S_(6)", 1, u"5", u"scanned", u"16");

    EXPECT_TRUE(Raise(u"7", -2, u"X1"));
    EXPECT_EQ(g_log, "5:first#11 5:second#12");
    EXPECT_TRUE(Raise(u"7", 4, u"s_(6)"));
    EXPECT_EQ(g_log, "5:scanned#16");
    // No rows: nothing runs, the idle timer is not touched.
    m_page.calls.clear();
    EXPECT_FALSE(Raise(u"7", -2, u"X7"));
    EXPECT_TRUE(m_page.calls.empty());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(RaiseEventTest, NothingRunsBeforeEventsAreEnabled)
{
    AddAction(u"", 7, -2, u"X4", 1, u"5", u"open", u"1");
    m_page.eventsEnabled = false;
    EXPECT_FALSE(Raise(u"7", -2, u"X4"));
    EXPECT_EQ(g_log, "");
}

TEST_F(RaiseEventTest, EndedFlagReachesTheCaller)
{
    AddAction(u"", 7, -2, u"X1", 1, u"74", u"", u"1");
    AddAction(u"", 7, -2, u"X1", 2, u"5", u"after", u"2");
    uint8_t ended = 0;
    EXPECT_TRUE(Raise(u"7", -2, u"X1", &ended));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g_log, "");
}

TEST_F(RaiseEventTest, LinkedProjectReadsItsOwnTable)
{
    const std::string linked = platform::ResolvePath(u"\\Sales.QPR").string();
    Run(u"Attach Database '" + CString(linked) + u"' As SALES");
    Run(CString::Formatted(kCreateActions, u"SALES."));
    AddAction(u"", 7, -2, u"X1", 1, u"5", u"main", u"1");
    AddAction(u"SALES.", 7, -2, u"X1", 1, u"5", u"linked", u"2");

    m_page.projectPrefix = u"SALES.";
    EXPECT_TRUE(Raise(u"7", -2, u"X1"));
    EXPECT_EQ(g_log, "5:linked#2");
}

// Outside values are bound, never spliced into the statement: a quote in the event code
// or SQL in the page id cannot change what runs.
TEST_F(RaiseEventTest, OutsideValuesCannotChangeTheStatement)
{
    AddAction(u"", 7, -2, u"X1", 1, u"5", u"page seven", u"1");
    AddAction(u"", 8, -2, u"X1", 1, u"5", u"page eight", u"2");

    EXPECT_FALSE(Raise(u"7", -2, u"X1' Or '1'='1"));
    EXPECT_EQ(g_log, "");
    EXPECT_TRUE(g_messages.empty());

    EXPECT_FALSE(Raise(u"7 Or 1=1", -2, u"X1"));
    EXPECT_EQ(g_log, "");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], u"Error reading the actions of the page!");

    m_page.projectPrefix = u"x; Drop Table MFACT; --";
    EXPECT_FALSE(Raise(u"7", -2, u"X1"));
    m_page.projectPrefix = u"";
    EXPECT_TRUE(Raise(u"7", -2, u"X1"));
    EXPECT_EQ(g_log, "5:page seven#1");
}

TEST_F(RaiseEventTest, FailingReadShowsTheMessage)
{
    Run(u"Drop Table MFACT");
    EXPECT_FALSE(Raise(u"7", -2, u"X1"));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], u"Error reading the actions of the page!");
}

TEST_F(RaiseEventTest, NamedEventsRunEveryControlsRowsInTheContextsProject)
{
    const std::string linked = platform::ResolvePath(u"\\Sales.QPR").string();
    Run(u"Attach Database '" + CString(linked) + u"' As SALES");
    Run(CString::Formatted(kCreateActions, u"SALES."));
    AddAction(u"", 7, 3, u"P_2", 2, u"5", u"b", u"2");
    AddAction(u"", 7, -2, u"p_2", 1, u"5", u"a", u"1");
    AddAction(u"", -1, -2, u"P_2", 1, u"5", u"global", u"3");
    AddAction(u"SALES.", -1, -2, u"P_2", 1, u"5", u"linked global", u"4");
    AddAction(u"", 7, -2, u"P_3", 1, u"74", u"", u"5");

    EXPECT_EQ(RunNamedEventActions(m_page, u"P_2", u"7", -2, nullptr, nullptr, false), 0);
    EXPECT_EQ(g_log, "5:a#1 5:b#2");
    g_log.clear();
    RunNamedEventActions(m_page, u"P_2", u"-1", -2, nullptr, nullptr, false);
    EXPECT_EQ(g_log, "5:global#3");
    g_log.clear();
    RunNamedEventActions(m_page, u"P_2", u"-1", -2, std::make_unique<ExecutionContext>(u"SALES.", nullptr), nullptr,
                         false);
    EXPECT_EQ(g_log, "5:linked global#4");

    EXPECT_EQ(RunNamedEventActions(m_page, u"P_3", u"7", -2, nullptr, nullptr, false), 1);
    EXPECT_EQ(RunNamedEventActions(m_page, u"P_9", u"7", -2, std::make_unique<ExecutionContext>(), nullptr, false), 0);
    EXPECT_TRUE(g_messages.empty());

    // (An unqualified name falls through to an attached database: drop both tables.)
    Run(u"Drop Table main.MFACT");
    Run(u"Drop Table SALES.MFACT");
    EXPECT_EQ(RunNamedEventActions(m_page, u"P_2", u"7", -2, nullptr, nullptr, false), 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], u"Error reading a set of actions!");
}

}  // namespace

namespace {

// An event raised again runs what the project database holds at that moment: every way
// the database can change in between is seen at the next raise.
TEST_F(RaiseEventTest, AnEventRaisedAgainSeesEveryChangeOfTheProjectDatabase)
{
    AddAction(u"", 7, 4, u"S_(6)", 1, u"5", u"first", u"1");
    struct Case {
        const char* name;
        std::function<void()> change;
        bool raised;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, true, "5:first#1"},
        {"a row added", [this] { AddAction(u"", 7, 4, u"S_(6)", 2, u"5", u"second", u"2"); }, true,
         "5:first#1 5:second#2"},
        {"a row changed inside a transaction",
         [this] {
             Run(u"Begin");
             Run(u"Update MFACT Set ACTPAR = 'changed' Where ACTIDA = '2'");
             Run(u"Commit");
         },
         true, "5:first#1 5:changed#2"},
        {"a row changed through a second connection",
         [] {
             Database other;
             ASSERT_TRUE(other.Open(u"\\Project.QPR", u"", kDatabaseBusyTimeoutMs, false));
             Query query(&other);
             ASSERT_TRUE(query.Execute(u"Delete From MFACT Where ACTIDA = '1'")) << query.errorText.ToUtf8();
         },
         true, "5:changed#2"},
        {"the table dropped and made again empty",
         [this] {
             Run(u"Drop Table MFACT");
             Run(CString::Formatted(kCreateActions, u""));
         },
         false, ""},
        {"the database closed and opened again with rows",
         [this] {
             AddAction(u"", 7, 4, u"S_(6)", 1, u"5", u"reopened", u"3");
             m_database.Close();
             ASSERT_TRUE(m_database.Open(u"\\Project.QPR", u"", kDatabaseBusyTimeoutMs, false));
         },
         true, "5:reopened#3"},
        {"the database re-keyed and stored plain again",
         [this] {
             ASSERT_TRUE(m_database.ChangeKey(u"key"));
             AddAction(u"", 7, 4, u"S_(6)", 2, u"5", u"re-keyed", u"4");
             ASSERT_TRUE(m_database.ChangeKey(u""));
         },
         true, "5:reopened#3 5:re-keyed#4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(Raise(u"7", 4, u"S_(6)"), c.raised);
        EXPECT_EQ(g_log, c.log);
        // Raised again unchanged: the same rows.
        EXPECT_EQ(Raise(u"7", 4, u"S_(6)"), c.raised);
        EXPECT_EQ(g_log, c.log);
    }
    // A read that fails is not kept: once the table is back its rows run.
    Run(u"Drop Table MFACT");
    EXPECT_FALSE(Raise(u"7", 4, u"S_(6)"));
    EXPECT_EQ(g_messages.size(), 1u);
}

// The program holds the project database in one exclusive transaction from open to
// close: a table dropped and made again inside it, never committed, is seen too.
TEST_F(RaiseEventTest, ChangesInsideTheTransactionHeldOpenAreSeen)
{
    AddAction(u"", 7, 4, u"S_(6)", 1, u"5", u"first", u"1");
    m_database.Close();
    ASSERT_TRUE(m_database.Open(u"\\Project.QPR", u"", kDatabaseBusyTimeoutMs, true));
    EXPECT_TRUE(Raise(u"7", 4, u"S_(6)"));
    EXPECT_EQ(g_log, "5:first#1");
    Run(u"Drop Table MFACT");
    Run(CString::Formatted(kCreateActions, u""));
    EXPECT_FALSE(Raise(u"7", 4, u"S_(6)"));
    EXPECT_EQ(g_log, "");
    AddAction(u"", 7, 4, u"S_(6)", 1, u"5", u"again", u"2");
    EXPECT_TRUE(Raise(u"7", 4, u"S_(6)"));
    EXPECT_EQ(g_log, "5:again#2");
}

// The rows of a page are read once and the event's rows picked in memory: for stored
// values of every kind the pick is what the event's own statement selects, in the same
// order.
TEST_F(RaiseEventTest, RowsPickedInMemoryAreThoseTheStatementSelects)
{
    const char* values[] = {
        "4, 'X1'", "'4', 'x1'", "4.0, 'X1'", "4.5, 'X1'", "'abc', 'X1'", "NULL, 'X1'", "-2, 'X1'",
        "4294967300, 'X1'", "4, 'É1'", "4, 'é1'", "4, ''", "4, NULL", "4, 13", "4, X'5831'",
        "4, 'a' || char(0) || 'b'", "4, 'A' || char(0) || 'c'", "-2, 'X1 '", "4, 'S_(6)'",
    };
    int order = 0;
    for (const char* value : values) {
        ++order;
        // Every other row before the ones ahead of it in ACTORD, to show the order is kept.
        const int position = order % 2 == 0 ? order : 100 - order;
        Run(CString::FromUtf8("Insert Into MFACT Select 7, " + std::string(value) + ", " + std::to_string(position) +
                              ", '5', 'row', '" + std::to_string(order) + "'"));
    }
    AddAction(u"", 8, 4, u"X1", 1, u"5", u"other page", u"99");
    const CString events[] = {u"X1", u"x1", u"É1", u"é1", u"", u"13", u"X", u"X1 ", CString(u"a\0b", 3),
                              CString(u"a\0z", 3), CString(u"a\0", 2), u"s_(6)"};
    const int32_t controls[] = {4, -2, 0, 5};
    for (const CString& event : events) {
        for (const int32_t* control : {&controls[0], &controls[1], &controls[2], &controls[3],
                                       static_cast<const int32_t*>(nullptr)}) {
            std::string expected;
            {
                std::string sql = "Select ACTIDA From MFACT Where ACTIDJ = CAST(? AS INTEGER)";
                std::vector<CString> bound{u"7"};
                if (control != nullptr) {
                    sql += " And ACTIDC = CAST(? AS INTEGER)";
                    bound.push_back(CString::Formatted(u"%d", *control));
                }
                sql += " And ACTEVN = ? COLLATE NOCASE Order By ACTORD Asc";
                bound.push_back(event);
                Database direct;
                ASSERT_TRUE(direct.Open(u"\\Project.QPR", u"", kDatabaseBusyTimeoutMs, false));
                ASSERT_TRUE(direct.RunKeptQuery(sql, bound, [&](std::span<const std::string_view> columns) {
                    expected += std::string(columns[0]) + " ";
                }));
            }
            ActionRows rows;
            ASSERT_TRUE(ReadEventActions(&m_database, u"", u"7", control, event, rows));
            std::string picked;
            for (const CommandArgs& args : rows.records)
                picked += std::to_string(args.actionId) + " ";
            EXPECT_EQ(picked, expected) << event.ToUtf8() << " control "
                                        << (control != nullptr ? std::to_string(*control) : "any");
        }
    }
}

}  // namespace

namespace {

// What the stand-in commands of the work test raise through: code 9 raises X1 of page 7
// again when it runs in an X1 raised from outside an X1 (one X1 inside each); code 8
// raises X1 g_raises times.
FakeActionPage* g_raisingPage = nullptr;
int g_x1Depth = 0;
int g_x1Runs = 0;
int g_raises = 0;

int32_t RaisingCommands(const CommandEntry& entry, CMyFormDlg*, CommandArgs, const CommandCall&)
{
    const auto raise = [] { RaiseEvent(*g_raisingPage, u"7", -2, u"X1", CString(), CString(), nullptr, false); };
    if (entry.code == 9) {
        ++g_x1Runs;
        if (g_x1Depth++ == 0)
            raise();
        --g_x1Depth;
    } else if (entry.code == 8) {
        for (int raised = 0; raised < g_raises; ++raised)
            raise();
    }
    return 0;
}

// The work of a chain is counted from its outermost list: events a user raises one after
// another each start a chain of their own, however many run inside themselves in all,
// while in one list the events raised inside themselves add up to the bound, and the
// chain's refusals show one box.
TEST_F(RaiseEventTest, EventsRaisedInsideThemselvesCountPerChain)
{
    AddAction(u"", 7, -2, u"X1", 1, u"9", u"", u"1");
    AddAction(u"", 7, -2, u"X2", 1, u"8", u"", u"2");
    g_raisingPage = &m_page;
    SetCommandCaller(RaisingCommands);
    constexpr int kRaises = static_cast<int>(kMaxRecursiveRuns) + 5;

    g_x1Runs = 0;
    for (int raised = 0; raised < kRaises; ++raised)
        Raise(u"7", -2, u"X1");
    EXPECT_EQ(g_x1Runs, 2 * kRaises) << "each raise from outside ran its X1 and the X1 inside it";
    EXPECT_TRUE(g_messages.empty());

    g_x1Runs = 0;
    g_raises = kRaises;
    Raise(u"7", -2, u"X2");
    EXPECT_EQ(g_x1Runs, kRaises + static_cast<int>(kMaxRecursiveRuns))
        << "every X1 of the list ran, and the X1s inside them up to the chain's work";
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], u"Too many events raised inside each other: the actions of X1 were not run!");

    // A new chain starts afresh.
    g_x1Runs = 0;
    Raise(u"7", -2, u"X1");
    EXPECT_EQ(g_x1Runs, 2);
    g_raisingPage = nullptr;
}

}  // namespace
