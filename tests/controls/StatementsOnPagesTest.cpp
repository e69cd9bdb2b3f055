// Table fills and statements run by a real page's actions on a companion database
// profile (a native SQLite profile whose key is "BRQ:" + the companion's administrator
// password): the data source attaches the file with the companion key once the password
// matches its PWA parameter, and refuses it with the check's own text when it does not.
// And a statement of a kind the statement builder does not know: an empty statement that
// succeeds and changes nothing.
#include "DataPageSupport.h"

#include "controls/CMyListCtrl.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"

namespace data_pages_test {
namespace {

constexpr int kTableId = 10;
constexpr const char* kCompanionKey = "companion-key-of-the-test";
constexpr const char16_t* kCompanionFile = u"\\Shop\\Brq.db";

class StatementsOnPagesTest : public DataPageTest {
protected:
    // A page with a Table over the companion's BRDOC; its OpenForm actions fill the Table,
    // insert a document and note ERRORCODE and ERRORMSG after each (VAR(20) to VAR(23)).
    void MakeCompanionProject(const CString& password)
    {
        WriteDeviceSetting("Keys", "CompanionDatabaseKey", kCompanionKey);
        MakeSideDatabase(kCompanionFile, CString(kCompanionKey),
                         {u"Create Table BRTER(TERPAR Text, TERVAL Text)",
                          u"Insert Into BRTER Values('PWA', 'adm''in')",
                          u"Create Table BRDOC(DOC Text, QTY Integer)",
                          u"Insert Into BRDOC Values('D1', 2), ('D2', 5)"});
        project.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Brq"},
                                  {u"ODBPTH", kCompanionFile}, {u"ODBNUM", u"0"},
                                  {u"ODBOPW", ScrambleText(u"BRQ:" + password, StoredPasswordKey())}});
        project.Insert(u"MFTAB", {{u"TABTAB", u"BRDOC"}, {u"TABIDP", u"3"}});
        project.AddPage(1, u"Documents", true, {{u"PAGEVN", u"X13"}});
        AddTable(1, kTableId, u"DOC");
        AddColumn(kTableId, 1, u"BRDOC", u"DOC", {{u"PTDIPT", u"1"}, {u"PTDVAR", u"5"}});
        AddColumn(kTableId, 2, u"BRDOC", u"QTY", {{u"PTDIPT", u"2"}});
        int order = 0;
        const auto action = [&](int code, const CString& parameters) {
            project.AddAction(1, -2, u"X13", ++order, code, parameters);
        };
        action(21, Params({u"1", u"0", u"2"}));
        action(33, Capture(20, u"ERRORCODE"));
        action(33, Capture(21, u"ERRORMSG"));
        action(22, InsertStatement(u"BRDOC", {{u"DOC", u"1", u"\"D3\""}, {u"QTY", u"2", u"7"}}));
        action(33, Capture(22, u"ERRORCODE"));
        action(33, Capture(23, u"ERRORMSG"));
        action(kProbeCode, u"check");
        action(kCloseCurrentPageCode, u"");
        OpenDatabases();
    }

    // The documents of the companion file, read with the companion key.
    Rows CompanionDocuments()
    {
        Rows rows;
        EXPECT_TRUE(testing_support::ReadDatabase(project.DeviceRoot() / "Shop" / "Brq.db", CString(kCompanionKey),
                                                  u"Select DOC, QTY From BRDOC Order By DOC", rows));
        return rows;
    }
};

// The companion profile used to reach the attach with "BRQ:" + password as the file's
// key: the Table's fill and the statement both failed with -101.
TEST_F(StatementsOnPagesTest, ACompanionProfileServesTablesAndStatements)
{
    MakeCompanionProject(u"adm'in");
    std::vector<CString> shown;
    Probe(u"check", [&](CMyFormDlg& page) {
        auto* table = ControlOf<CMyListCtrl>(page, kTableId);
        ASSERT_NE(table, nullptr);
        for (int row = 0; row < table->GetRowCount(); ++row)
            shown.push_back(table->GetCellText(row, 0) + u"=" + table->GetCellText(row, 1));
    });
    RunRoot();
    EXPECT_EQ(Global(20), CString(u"0")) << Global(21).ToUtf8();
    EXPECT_EQ(shown, (std::vector<CString>{u"D1=2", u"D2=5"}));
    EXPECT_EQ(Global(22), CString(u"0")) << Global(23).ToUtf8();
    EXPECT_EQ(CompanionDocuments(), (Rows{{u"D1", u"2"}, {u"D2", u"5"}, {u"D3", u"7"}}));
    EXPECT_TRUE(state.IsDatabaseAttached(u"Brq"));
}

TEST_F(StatementsOnPagesTest, AWrongAdministratorPasswordAttachesNothing)
{
    MakeCompanionProject(u"guess");
    std::vector<CString> shown;
    Probe(u"check", [&](CMyFormDlg& page) {
        auto* table = ControlOf<CMyListCtrl>(page, kTableId);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetRowCount(), 0);
    });
    RunRoot();
    const CString refused = u"Error connecting to BRQ database! Invalid administrator password!";
    EXPECT_NE(Global(20), CString(u"0"));
    EXPECT_GE(Global(21).Find(refused), 0) << Global(21).ToUtf8();
    EXPECT_EQ(Global(22), CString(u"-101"));
    EXPECT_EQ(Global(23), u"Error connecting to SQLite Database\r\n" + refused);
    EXPECT_EQ(CompanionDocuments(), (Rows{{u"D1", u"2"}, {u"D2", u"5"}}));
    EXPECT_FALSE(state.IsDatabaseAttached(u"Brq"));
}

// A kind other than 1 to 4 used to fail with -103; it runs an empty statement, clears
// the error an earlier action left and changes no row.
TEST_F(StatementsOnPagesTest, AStatementOfAnotherKindRunsEmptyAndSucceeds)
{
    project.AddDataTable(1, u"CLI", {DataColumn{u"CODE", 1, u"10", u"0", true}});
    project.InsertDataRow(u"CLI", {{u"CODE", u"A1"}});
    project.AddPage(1, u"Clients", true, {{u"PAGEVN", u"X13"}});
    int order = 0;
    const auto action = [&](int code, const CString& parameters) {
        project.AddAction(1, -2, u"X13", ++order, code, parameters);
    };
    action(59, Params({u"DBPRF(0)", u"\"Delete From NoSuchTable\"", u"", u"0"}));
    action(33, Capture(20, u"ERRORCODE"));
    for (const char16_t* kind : {u"5", u"0"}) {
        action(22, Params({u"", kind, u"TBL(CLI)", u"", u"0"}));
        action(33, Capture(kind[0] == u'5' ? 21 : 22, u"ERRORCODE"));
    }
    action(kCloseCurrentPageCode, u"");
    OpenDatabases();
    RunRoot();
    EXPECT_EQ(Global(20), CString(u"-103")) << "the failing statement before";
    EXPECT_EQ(Global(21), CString(u"0"));
    EXPECT_EQ(Global(22), CString(u"0"));
    Query rows(&dataDatabase);
    ASSERT_TRUE(rows.Execute(u"Select CODE, M_SYN From CLI"));
    EXPECT_EQ(rows.GetRowCount(), 1);
    ASSERT_TRUE(rows.MoveFirst());
    EXPECT_EQ(rows.GetField(0) + rows.GetField(1), CString(u"A1Y"));
}

}  // namespace
}  // namespace data_pages_test
