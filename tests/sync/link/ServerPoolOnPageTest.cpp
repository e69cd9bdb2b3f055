// The server connection pool as a project reaches it: a fixture project whose table
// REMOTE lives behind the synchronisation server (MFTAB, MFODB, MFSYN), the text import
// (action 245) filling it through the application state's pool on a real page, a Table
// showing the rows it reads back, the test server's database holding them; action 299
// and the end of a project closing the sessions; and the close of all connections while
// a Table fills in the background.
#include "ActionRowsOnPage.h"

#include "controls/CMyListCtrl.h"
#include "pages/ControlContainer.h"
#include "platform/ui/MessageQueue.h"
#include "support/RemoteSqlPeer.h"
#include "support/TimeBounds.h"
#include "runtime/Query.h"
#include "runtime/TextLimits.h"
#include "sync/link/ServerConnectionPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace on_page_test {
namespace {

using testing_support::kTableControl;
using testing_support::RemoteSqlPeer;

constexpr char kFieldKey[] = "Qm7Tz2Lr9VkX4pWc8NbY3HsJ6FdG1aKe5RtU0yPiOoQlZxMnBvCw2E";
constexpr int kTableId = 10;

class ServerPoolOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini")
            << "[Keys]\r\nSyncRequestFieldKey=" << kFieldKey << "\r\n";
        peer = std::make_unique<RemoteSqlPeer>(project.DeviceRoot() / "server.db");
        peer->SetRequestFieldKey(CString(kFieldKey));
        ASSERT_TRUE(peer->Start());
        const std::string schema = (project.DeviceRoot() / "dbo.db").string();
        peer->Query("ATTACH DATABASE '" + schema + "' AS dbo");
        peer->Query("CREATE TABLE dbo.REMOTE(CODE TEXT, NAME TEXT)");

        project.Insert(u"MFTAB", {{u"TABIDO", u"9"}, {u"TABTAB", u"REMOTE"}, {u"TABIDP", u"7"}, {u"TABSYN", u"N"}});
        project.Insert(u"MFODB", {{u"ODBIDP", u"7"}, {u"ODBTYP", u"1"}, {u"ODBNUM", u"3"}, {u"ODBUAQ", u"0"},
                                  {u"ODBPRF", u"dbo"}, {u"ODBODB", u"Shop"}, {u"ODBDBN", u"ShopDb"}});
        project.Insert(u"MFSYN", {{u"SYNNUM", u"3"}, {u"SYNSRV", u"127.0.0.1"},
                                  {u"SYNPRT", CString::FromUtf8(std::to_string(peer->Port()))}, {u"SYNTMO", u"5"},
                                  {u"SYNTNT", u"0"}});
    }
    void TearDown() override
    {
        state.serverPool->CloseAll();
        peer.reset();
        ActionRowsPageTest::TearDown();
    }

    // A Table over REMOTE with its columns CODE and NAME.
    void AddRemoteTable()
    {
        project.AddControl(1, kTableId, kTableControl, u"Remote",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"CODE"}, {u"PGDSHD", u"1"},
                            {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"}, {u"PGDFNC", u"000000000"},
                            {u"PGDBCR", u"255255255"}});
        int order = 0;
        for (const char16_t* column : {u"CODE", u"NAME"}) {
            ++order;
            project.Insert(u"MFPTD", {{u"PTDIDC", CString::Formatted(u"%d", kTableId)}, {u"PTDPAR", u"0"},
                                      {u"PTDORD", CString::Formatted(u"%d", order)}, {u"PTDIDP", u"REMOTE"},
                                      {u"PTDWDT", u"90"}, {u"PTDVSB", u"1"}, {u"PTDCAL", u"0"}, {u"PTDSCI", column},
                                      {u"PTDTXT", column}, {u"PTDIPT", u"1"}});
        }
    }

    static CMyListCtrl* TableOf(CMyFormDlg& page)
    {
        return dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlByIdAndType(kTableId, kTableControl));
    }

    static CString Shown(CMyListCtrl& table, int row, int column)
    {
        char16_t buffer[128] = {};
        ui::LVITEM item;
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 128;
        table.SendMessage(ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&item));
        return CString(buffer);
    }

    int Count(const std::string& code) const
    {
        const auto codes = peer->Codes();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    std::unique_ptr<RemoteSqlPeer> peer;
};

Row ImportIntoRemote(const char16_t* file)
{
    return {245, Fields(u"\"") + file +
                     Fields(u"\"¤TBL(REMOTE)¤¤\"<13><10>\"¤\";\"¤\",\"¤0¤1¤COL(CODE)§1§-1§0§0§1§¦COL(NAME)§1§-1§0§0§1§¤¤0¤0")};
}

TEST_F(ServerPoolOnPageTest, TextImportFillsARemoteTableThatATableShows)
{
    std::ofstream(project.DeviceRoot() / "Shop" / "in.csv", std::ios::binary)
        << "A1;Apples\r\nB2;it's pears\r\nC3;Plums\r\n";
    AddRemoteTable();
    std::vector<std::vector<CString>> shown;
    AddCasePage(1, {ImportIntoRemote(u"\\Shop\\in.csv"), Report({u"ERRORCODE", u"ERRORMSG", u"RECORDCOUNT"}),
                    Check(u"table", [&](CMyFormDlg& page) {
                        CMyListCtrl* table = TableOf(page);
                        ASSERT_NE(table, nullptr);
                        ASSERT_EQ(table->FillRows(kFillInline), CString());
                        ui::PumpMessages();
                        for (int row = 0; row < table->GetRowCount(); ++row)
                            shown.push_back({Shown(*table, row, 0), Shown(*table, row, 1)});
                    })});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"0") << reports[0][1].ToUtf8();
    EXPECT_EQ(reports[0][2], u"3");

    EXPECT_EQ(peer->Query("SELECT CODE, NAME FROM dbo.REMOTE ORDER BY CODE"),
              (std::vector<std::vector<std::string>>{{"A1", "Apples"}, {"B2", "it's pears"}, {"C3", "Plums"}}))
        << "the server's database holds the imported rows";
    EXPECT_EQ(shown, (std::vector<std::vector<CString>>{{u"A1", u"Apples"}, {u"B2", u"it's pears"}, {u"C3", u"Plums"}}))
        << "the Table reads them back through the pool";
    EXPECT_EQ(peer->Identifications().front().clientId, u"0636");
    EXPECT_EQ(peer->Connections(), 1) << "the import and the Table share one idle session";
}

TEST_F(ServerPoolOnPageTest, Action299AndTheEndOfTheProjectEndTheSessions)
{
    std::ofstream(project.DeviceRoot() / "Shop" / "in.csv", std::ios::binary) << "A1;Apples\r\n";
    AddCasePage(1, {ImportIntoRemote(u"\\Shop\\in.csv"), {299, u""}, ImportIntoRemote(u"\\Shop\\in.csv"),
                    Report({u"ERRORCODE"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(Count("90"), 1) << "action 299 ended the first session";
    EXPECT_EQ(peer->Connections(), 2) << "the pool opened a new one afterwards";
    EXPECT_EQ(peer->Query("SELECT COUNT(*) FROM dbo.REMOTE"), (std::vector<std::vector<std::string>>{{"2"}}));
}

// The application's pool, which stops the Table's filler on the k-th field it reads
// until the test has closed every connection: the close then always comes in the middle
// of the fill.
class PausingPool : public synclink::ServerConnectionPool {
public:
    CString GetField(int32_t slot, int32_t column) override
    {
        {
            std::unique_lock lock(m_lock);
            if (++m_reads == m_pauseAt) {
                m_paused = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_resumed; });
            }
        }
        return ServerConnectionPool::GetField(slot, column);
    }
    void PauseAt(int read)
    {
        std::lock_guard lock(m_lock);
        m_reads = 0;
        m_pauseAt = read;
        m_paused = false;
        m_resumed = false;
    }
    // Waits until the filler stands at its pause (a generous fail-safe only).
    bool WaitPaused()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_paused; });
    }
    void Resume()
    {
        std::lock_guard lock(m_lock);
        m_resumed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_reads = 0;
    int m_pauseAt = -1;
    bool m_paused = false;
    bool m_resumed = false;
};

// The close of all connections (the end of a project, action 299) while a Table fills
// from a remote table ends that fill, at whatever row it comes, a hundred times in a
// row. Before, the emptied slot answered "not at end" for ever to the filler that still
// held it, and the filler spun.
TEST_F(ServerPoolOnPageTest, ClosingAllConnectionsWhileATableFillsEndsTheFill)
{
    constexpr int kRows = 150;  // one page of the fill
    std::string values;
    for (int i = 0; i < kRows; ++i)
        values += (i ? ",('" : "('") + std::to_string(100000 + i) + "','row')";
    peer->Query("INSERT INTO dbo.REMOTE VALUES" + values);
    AddRemoteTable();
    state.serverLinks.reset();  // it would reach the pool it was made with
    state.serverPool = std::make_unique<PausingPool>();
    auto& pool = static_cast<PausingPool&>(*state.serverPool);
    int ended = 0;
    AddCasePage(1, {Check(u"fill", [&](CMyFormDlg& page) {
                        CMyListCtrl* table = TableOf(page);
                        ASSERT_NE(table, nullptr);
                        for (int round = 0; round < 100; ++round) {
                            SCOPED_TRACE("round " + std::to_string(round));
                            // Two fields a row: the pause falls on every part of the fill.
                            pool.PauseAt(1 + (round * 37) % (2 * kRows - 1));
                            table->FillRows(kFillInBackground);
                            ASSERT_TRUE(pool.WaitPaused()) << "the fill never read its rows";
                            pool.CloseAll();
                            pool.Resume();
                            table->WaitFillingEnd();
                            ui::PumpMessages();
                            ++ended;
                            for (int32_t slot = 0; slot < synclink::kPoolSlotCount; ++slot)
                                ASSERT_FALSE(pool.InUse(slot)) << "the filler released its slot";
                        }
                    })});
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(ended, 100);
    for (int32_t slot = 0; slot < synclink::kPoolSlotCount; ++slot)
        EXPECT_EQ(pool.GetRowCount(slot), synclink::kPoolEmptySlot) << "every slot is empty after the close";
}

// LOOKUP( on the remote table, whose profile does not quote names: the word operator
// LIKE stands apart from the column (it was joined to it, "CODELIKE'A%'", and the lookup
// failed), and the statement selects the first condition's column.
TEST_F(ServerPoolOnPageTest, LookupWithLikeOnARemoteTable)
{
    peer->Query("INSERT INTO dbo.REMOTE VALUES('A1', 'Apples'), ('B2', 'Pears')");
    AddCasePage(1, {Report({u"LOOKUP(TBL(REMOTE)°201COL(CODE)°201LIKE°201\"A%\")",
                            u"LOOKUP(TBL(REMOTE)°201COL(CODE)°201LIKE°201\"C%\")",
                            u"LOOKUP(TBL(REMOTE)°201COL(NAME)°201=°201\"Pears\"°201COL(CODE)°201LIKE°201\"B_\")"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"1", u"0", u"1"})) << Describe(reports[0]);
    const std::vector<CString> statements = peer->Statements();
    EXPECT_NE(std::find(statements.begin(), statements.end(),
                        CString(u"Select CODE From dbo.REMOTE  Where  CODE LIKE 'A%' ")),
              statements.end());
    EXPECT_NE(std::find(statements.begin(), statements.end(),
                        CString(u"Select NAME From dbo.REMOTE  Where  NAME = 'Pears'  And CODE LIKE 'B_' ")),
              statements.end());
}

// The statement builder (22) on a table behind the server whose profile names it bare
// with the schema prefix "dbo.": no M_SYN column, a date laid out by a pattern that holds
// parentheses goes in bare (and an empty one as null), an apostrophe doubled; the filter
// of an update or delete, and its refusal online when the project asks for it (-204),
// which offline's parameter does not touch.
TEST_F(ServerPoolOnPageTest, ComposedStatementsTakeTheShapeOfTheRemoteDatabase)
{
    peer->Query("CREATE TABLE dbo.DATED(CODE TEXT, DAY TEXT)");
    peer->Query("CREATE TABLE dbo.HINTED(CODE TEXT)");
    peer->Query("INSERT INTO dbo.HINTED VALUES('H1')");
    peer->SetNoLockHintAccepted(true);
    project.Insert(u"MFTAB", {{u"TABIDO", u"10"}, {u"TABTAB", u"DATED"}, {u"TABIDP", u"7"}, {u"TABSYN", u"N"}});
    // A second profile on the same server quotes its names and asks for the hint.
    project.Insert(u"MFTAB", {{u"TABIDO", u"11"}, {u"TABTAB", u"HINTED"}, {u"TABIDP", u"8"}, {u"TABSYN", u"N"}});
    project.Insert(u"MFODB", {{u"ODBIDP", u"8"}, {u"ODBTYP", u"1"}, {u"ODBNUM", u"3"}, {u"ODBUAQ", u"1"},
                              {u"ODBNLO", u"1"}, {u"ODBPRF", u"dbo"}, {u"ODBODB", u"Shop"}, {u"ODBDBN", u"ShopDb"}});
    const std::vector<Row> rows = {
        {22, Fields(u"3.0¤1¤TBL(DATED)¤COL(CODE)§1§§\"A1\"¦COL(DAY)§3§DATE('YYYY-MM-DD')§\"20240131\"¤0¤0")},
        Report({u"ERRORCODE", u"ERRORMSG"}),
        {22, Fields(u"3.0¤1¤TBL(DATED)¤COL(CODE)§1§§\"B'2\"¦COL(DAY)§3§DATE('YYYY-MM-DD')§\"\"¤0¤0")},
        Report({u"ERRORCODE", u"ERRORMSG"}),
        {22, Fields(u"3.0¤2¤TBL(DATED)¤COL(DAY)§3§YYYY/MM/DD§\"20240201\"¤\"CODE='A1'\"¤0¤0")},
        Report({u"ERRORCODE", u"ERRORMSG"}),
        {22, Fields(u"3.0¤3¤TBL(DATED)§COL(DAY)§3§YYYY/MM/DD§§VAR(1)¤\"CODE='A1'\"¤0¤0")},
        Report({u"ERRORCODE", u"VAR(1)", u"RECORDCOUNT"}),
        {22, Fields(u"3.0¤4¤TBL(DATED)¤")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        {22, Fields(u"3.0¤2¤TBL(DATED)¤COL(DAY)§1§§\"x\"¤¤0¤0")},
        Report({u"ERRORCODE", u"IERRORCODE"}),
        {22, Fields(u"3.0¤3¤TBL(HINTED)§COL(CODE)§1§§§VAR(2)¤¤0¤0")},
        Report({u"ERRORCODE", u"VAR(2)"}),
    };
    AddCasePage(1, rows);
    AddCasePage(2, rows);
    OpenProjectAndData();
    const auto open = RunCase(1);
    ASSERT_EQ(open.size(), 7u);
    EXPECT_EQ(open[0], (std::vector<CString>{u"0", u""})) << Describe(open[0]);
    EXPECT_EQ(open[1], (std::vector<CString>{u"0", u""})) << Describe(open[1]);
    EXPECT_EQ(open[2], (std::vector<CString>{u"0", u""})) << Describe(open[2]);
    EXPECT_EQ(open[3], (std::vector<CString>{u"0", u"20240201", u"1"})) << Describe(open[3]);
    EXPECT_EQ(open[4], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(open[5], (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(open[6], (std::vector<CString>{u"0", u"H1"})) << Describe(open[6]);
    const std::vector<CString> statements = peer->Statements();
    for (const CString& expected :
         {CString(u"Insert Into dbo.DATED (CODE, DAY) Values('A1', DATE('2024-01-31'))"),
          CString(u"Insert Into dbo.DATED (CODE, DAY) Values('B''2', null)"),
          CString(u"Update  dbo.DATED  Set DAY = '2024/02/01' Where CODE='A1'"),
          CString(u"Delete From  dbo.DATED "), CString(u"Update  dbo.DATED  Set DAY = 'x'"),
          CString(u"Select dbo.\"HINTED\".\"CODE\" From dbo.\"HINTED\"(nolock)")})
        EXPECT_NE(std::find(statements.begin(), statements.end(), expected), statements.end()) << expected.ToUtf8();

    // Online refusals: the update and the delete without a filter send nothing.
    state.flags.blockDeleteUpdateNoWhereOn = true;
    state.flags.blockDeleteUpdateNoWhereOff = false;
    const size_t sent = peer->Statements().size();
    const auto refused = RunCase(2);
    ASSERT_EQ(refused.size(), 7u);
    EXPECT_EQ(refused[4], (std::vector<CString>{u"-204", u"1.132"}));
    EXPECT_EQ(refused[5], (std::vector<CString>{u"-204", u"1.130"}));
    EXPECT_EQ(peer->Statements().size(), sent + 5) << "the two refused statements never reach the server";
}

// A page's table handle on a table behind the server (an Input bound to REMOTE): its
// query runs on the server, the rows come back as text rows that the moves and the record
// lookup (431) walk, RECORDCOUNT holds their count, and a filter the server refuses is
// -202 at "1.1180" with the server's text and the statement.
TEST_F(ServerPoolOnPageTest, APageTableHandleQueriesARemoteTable)
{
    peer->Query("INSERT INTO dbo.REMOTE VALUES('A1', 'Apples'), ('B2', 'Pears'), ('C3', 'Plums')");
    project.AddControl(1, 2, testing_support::kInputControl, u"Name",
                       {{u"PGDSID", u"REMOTE"}, {u"PGDDFD", u"NAME"}, {u"PGDSFD", u""}, {u"PGDIPT", u"1"}});
    project.AddControl(1, 3, testing_support::kInputControl, u"Code",
                       {{u"PGDSID", u"REMOTE"}, {u"PGDDFD", u"CODE"}, {u"PGDSFD", u""}, {u"PGDIPT", u"1"},
                        {u"PGDYPS", u"40"}});
    AddCasePage(1, {{12, Fields(u"TBL(remote)")},
                    Report({u"ERRORCODE", u"RECORDCOUNT"}),
                    {431, Fields(u"TBL(REMOTE)¤CODE§1§\"B2\"¦NAME§1§\"Pears\"")},
                    Report({u"ERRORCODE"}),
                    {10, Fields(u"TBL(REMOTE)")},
                    Report({u"ERRORCODE"}),
                    {10, Fields(u"TBL(REMOTE)")},
                    Report({u"ERRORCODE", u"IERRORCODE"}),
                    {431, Fields(u"TBL(REMOTE)¤CODE§1§\"b2\"")},
                    Report({u"ERRORCODE", u"IERRORCODE"}),
                    {231, Fields(u"2.4¤TBL(REMOTE)¤0¤NOSUCH = 1¤0¤")},
                    {44, Fields(u"TBL(REMOTE)")},
                    Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"3"})) << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0"})) << "the second row holds B2 and Pears";
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0"})) << "the move goes on from the row found";
    EXPECT_EQ(reports[3], (std::vector<CString>{u"-301", u"1.3"})) << "no row after the third";
    EXPECT_EQ(reports[4], (std::vector<CString>{u"-301", u"1.1493"})) << "texts are compared with their case";
    ASSERT_EQ(reports[5].size(), 3u);
    EXPECT_EQ(reports[5][0], u"-202");
    EXPECT_EQ(reports[5][1], u"1.1180");
    const CString& message = reports[5][2];
    EXPECT_EQ(
        message.Find(u"Error executing query on table! Error executing an SQL query in a remote database!\r\n"), 0)
        << message.ToUtf8();
    EXPECT_GE(message.Find(u"Select dbo.REMOTE.NAME, dbo.REMOTE.CODE From dbo.REMOTE Where "), 0) << message.ToUtf8();
    const std::vector<CString> statements = peer->Statements();
    EXPECT_NE(std::find(statements.begin(), statements.end(),
                        CString(u"Select dbo.REMOTE.NAME, dbo.REMOTE.CODE From dbo.REMOTE")),
              statements.end())
        << "the handle's base Select, bare names with the schema";
}

// A remote row whose second cell is past the cap on texts: the data loop stores no cell
// of it (its first target keeps what it held), runs no turn and records the cap's error.
// Before, the cell was stored (20,000,000 characters).
TEST_F(ServerPoolOnPageTest, ADataLoopStoresNoCellOfARemoteRowPastTheCap)
{
    peer->Query("INSERT INTO dbo.REMOTE VALUES('A1', printf('%.*c', 20000000, 'n'))");
    // A row of 20,000,000 characters takes the peer and the link far longer than the
    // profile's five seconds on a loaded machine: the link waits as long as only a hang
    // takes, so the test ends on the cap, not on the link's time-out (-201).
    project.QueryProject(
        CString::Formatted(u"Update MFSYN Set SYNTMO = %d Where SYNNUM = 3", testing_support::LongLinkSeconds()));
    AddCasePage(1, {{33, Fields(u"VAR(1)¤1¤\"old\"")},
                    {33, Fields(u"VAR(2)¤1¤\"old\"")},
                    {70, Fields(u"3.0¤3¤TBL(REMOTE)§COL(CODE),COL(NAME)§1,1§,§,§VAR(1),VAR(2)¤¤0")},
                    Report({u"\"turn\""}),
                    {71, u""},
                    Report({u"VAR(1)", u"LENGTH(VAR(2))", u"ERRORCODE", u"IERRORCODE"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"old", u"3", u"-9996", u"1.9996"})) << Describe(reports[0]);
}

// Command 136 marks the rows of the data database's table whatever its profile says: on
// the remote table it runs at once, and the server never sees a connection (it opened a
// server session to learn an attached file's prefix).
TEST_F(ServerPoolOnPageTest, MarksOfARemoteTableStayLocal)
{
    AddCasePage(1, {{136, Fields(u"3.0¤TBL(REMOTE)¤1¤")}, Report({u"ERRORCODE", u"ERRORMSG"}),
                    {136, Fields(u"2.4¤TBL(REMOTE)¤0¤CODE = 'B2'")}, Report({u"ERRORCODE"})});
    OpenProjectAndData();
    Query create(&data);
    ASSERT_TRUE(create.Execute(u"Create Table REMOTE(CODE Text, NAME Text, M_SYN Text)"));
    ASSERT_TRUE(create.Execute(u"Insert Into REMOTE Values('A1', 'x', 'N'), ('B2', 'y', 'N')"));
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    EXPECT_EQ(reports[1][0], u"0");
    Query marks(&data);
    ASSERT_TRUE(marks.Execute(u"Select CODE || M_SYN From REMOTE Order By CODE"));
    std::vector<CString> rows;
    for (bool more = marks.MoveFirst(); more; more = marks.MoveNext())
        rows.push_back(marks.GetField(0));
    EXPECT_EQ(rows, (std::vector<CString>{u"A1Y", u"B2N"}));
    EXPECT_EQ(peer->Connections(), 0) << "no connection to the server";
}

// A server that announced two billion rows and sent rows without end filled memory until
// the process died (5 to 8 GB): the rows the server announces take their places against
// the bound on a result at once, and the rows that arrive, kept or dropped past the count,
// are counted against it as well; past it the link closes and the loop fails as memory
// does.
TEST_F(ServerPoolOnPageTest, ALoopOverAServerThatNeverEndsItsRowsEndsAtTheBound)
{
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::app)
        << "[Limits]\r\nMaxResultBytes=2000000\r\n";
    const struct Case {
        const char* announced;
        bool rowsArrive;  // whether the bound is reached by the rows that come
    } cases[] = {{"2000000000", false}, {"100", true}};
    for (int page = 1; page <= static_cast<int>(std::size(cases)); ++page)
        AddCasePage(page, {{70, Fields(u"3.0¤3¤TBL(REMOTE)§COL(CODE)§1§§§VAR(1)¤¤0")}, Report({u"\"turn\""}),
                           {71, u""}, Report({u"ERRORCODE", u"ERRORMSG"})});
    OpenProjectAndData();
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.announced);
        peer->SetEndlessRows(c.announced);
        const auto reports = RunCase(static_cast<int>(index) + 1);
        ASSERT_EQ(reports.size(), 1u) << "no turn of the loop";
        EXPECT_EQ(reports[0][0], u"-9995") << Describe(reports[0]);
        EXPECT_NE(reports[0][1].Find(u"Can not allocate memory"), -1) << Describe(reports[0]);
        if (c.rowsArrive) {
            EXPECT_GT(peer->EndlessRowsSent(), 1000) << "the rows arrived up to the bound";
        }
    }
}

// The server's answers to a remote statement past their bound are refused as they arrive
// (the server stalls soon after the byte that passes it) and are never quoted whole: a
// refusal past the cap records the cap's error, a header past the bound on a result the
// memory error, and a refusal within the cap, which the message around it takes past the
// cap, is kept as its first characters. The loop runs no turn and stores nothing, and
// ERRORMSG stays within the cap. Before, a refusal of 200,000,000 characters became
// ERRORMSG whole, and a header past the bound was kept and the loop ran.
TEST_F(ServerPoolOnPageTest, AnswersPastTheirBoundAreRefusedAsTheyArriveAndNeverQuotedWhole)
{
    // Only a hang waits this long.
    project.QueryProject(CString::Formatted(u"Update MFSYN Set SYNTMO = %d", testing_support::LongLinkSeconds()));
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::app)
        << "[Limits]\r\nMaxResultBytes=1000000\r\n";
    using Frames = std::vector<RemoteSqlPeer::AnswerFrame>;
    const std::string big(20000000, 'r');
    const struct Case {
        const char* name;
        Frames answer;
        size_t stallAfter;  // 0: the whole answer is sent
        const char16_t* code;
        const char16_t* message;  // the end of ERRORMSG
        int maxLength;
    } cases[] = {
        {"refusal past the cap", {{"15", "NOTOK" + big}}, size_t{kMaxTextLength} + 100, u"-9996",
         kTextTooLongMessage, 200},
        {"header past the bound", {{"15", "OK1"}, {"14", big}, {"14", "A1"}, {"17", ""}}, 600000, u"-9995",
         kOutOfMemoryMessage, 200},
        {"refusal within the cap", {{"15", "NOTOK" + std::string(size_t{kMaxTextLength} - 10, 'r')}}, 0, u"-202",
         u"rrr...", 1024 + 3},
    };
    std::atomic<size_t> current{0};
    peer->SetRequestHandler("13", [&cases, &current](const std::string&) { return cases[current.load()].answer; });
    for (int page = 1; page <= static_cast<int>(std::size(cases)); ++page)
        AddCasePage(page, {{33, Fields(u"VAR(1)¤1¤\"old\"")},
                           {70, Fields(u"3.0¤3¤TBL(REMOTE)§COL(CODE)§1§§§VAR(1)¤¤0")},
                           Report({u"\"turn\""}),
                           {71, u""},
                           Report({u"VAR(1)", u"ERRORCODE", u"LENGTH(ERRORMSG)", u"ERRORMSG"})});
    OpenProjectAndData();
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        current = index;
        const int stalledBefore = peer->FramesStalled();
        if (c.stallAfter != 0)
            peer->StallNextFrameLongerThan(c.stallAfter);
        const auto reports = RunCase(static_cast<int>(index) + 1);
        ASSERT_EQ(reports.size(), 1u) << "no turn of the loop";
        ASSERT_EQ(reports[0].size(), 4u);
        EXPECT_EQ(reports[0][0], u"old");
        EXPECT_EQ(reports[0][1], c.code);
        EXPECT_LE(StringToInt(reports[0][2]), c.maxLength);
        const CString end(c.message);
        EXPECT_EQ(reports[0][3].Right(end.GetLength()), end);
        if (c.stallAfter != 0) {
            EXPECT_EQ(peer->FramesStalled(), stalledBefore + 1) << "refused before the frame's end came";
        }
    }
}

}  // namespace
}  // namespace on_page_test
