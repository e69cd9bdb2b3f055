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
#include "sync/link/ServerConnectionPool.h"

#include <fstream>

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

TEST_F(ServerPoolOnPageTest, ClosingAllConnectionsWhileATableFills)
{
    std::string values;
    for (int i = 0; i < 2000; ++i)
        values += (i ? ",('" : "('") + std::to_string(100000 + i) + "','row')";
    peer->Query("INSERT INTO dbo.REMOTE VALUES" + values);
    AddRemoteTable();
    bool ran = false;
    AddCasePage(1, {Check(u"fill", [&](CMyFormDlg& page) {
                        CMyListCtrl* table = TableOf(page);
                        ASSERT_NE(table, nullptr);
                        table->FillRows(kFillInBackground);
                        state.serverPool->CloseAll();
                        table->WaitFillingEnd();
                        ui::PumpMessages();
                        ran = true;
                    })});
    OpenProjectAndData();
    RunCase(1);
    EXPECT_TRUE(ran);
    auto* pool = state.serverPool.get();
    for (int32_t slot = 0; slot < synclink::kPoolSlotCount; ++slot)
        EXPECT_EQ(pool->GetRowCount(slot), synclink::kPoolEmptySlot) << "every slot is empty after the close";
}

}  // namespace
}  // namespace on_page_test
