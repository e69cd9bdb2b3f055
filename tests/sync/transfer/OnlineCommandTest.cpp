// The online run as a project starts it: command 3 with run mode 2 as an MFACT row of a
// real page, silent and in its status window, its outcome in the error record under the
// command's location; and the status lines that a shown run writes.
#include "OnlineTestSupport.h"

#include "platform/ui/MessageQueue.h"
#include "runtime/TextLimits.h"
#include "runtime/Variables.h"

namespace online_test {
namespace {

class OnlineCommandTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        AddSyncTable(50, u"ORDERS", {{u"NR", 2, true}, {u"CUSTOMER", 1, false, true, false}});
        AddSyncTable(51, u"PRICES", {{u"CODE", 1, true, false}, {u"PRICE", 3, false, false}});
        peer->Query("CREATE TABLE ORDERS(NR INTEGER PRIMARY KEY, CUSTOMER TEXT)");
        peer->Query("CREATE TABLE PRICES(CODE TEXT, PRICE TEXT)");
        peer->Query("INSERT INTO PRICES VALUES('A', '1.5'), ('B''s', '.25'), ('C', '')");
        project.InsertDataRow(u"ORDERS", {{u"NR", u"1"}, {u"CUSTOMER", u"Smith & O'Hara"}, {u"M_SYN", u"N"}});
        project.InsertDataRow(u"ORDERS", {{u"NR", u"2"}, {u"CUSTOMER", u"Lee"}, {u"M_SYN", u"N"}});
        project.InsertDataRow(u"PRICES", {{u"CODE", u"OLD"}, {u"PRICE", u"9"}});
    }

    // Command 3 with run mode 2 on page 1, then a report of the error record.
    std::vector<CString> RunCommand(const CString& silent)
    {
        const CString parameter = CString(u"2") + kSeparator + u"SYN(3)" + kSeparator + silent + kSeparator +
                                  TableList({{u"ORDERS", u"1"}}) + kSeparator + TableList({{u"PRICES", u"1", u"0"}}) +
                                  kSeparator + kSeparator;
        AddCasePage(1, {{3, parameter}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})});
        OpenProjectAndData();
        return LastReport(RunCase(1));
    }

    Rows DataRows(const CString& sql)
    {
        Rows rows;
        EXPECT_TRUE(testing_support::ReadDatabase(project.DataFile(), project.DataKey(), sql, rows)) << sql.ToUtf8();
        return rows;
    }
};

TEST_F(OnlineCommandTest, SilentCommandExportsAndImportsThroughTheServer)
{
    const auto report = RunCommand(u"1");
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], u"0") << report[1].ToUtf8();
    EXPECT_EQ(report[2], CString());

    EXPECT_EQ(ServerRows("SELECT NR, CUSTOMER FROM ORDERS ORDER BY NR"), "1|Smith & O'Hara\n2|Lee\n");
    EXPECT_EQ(DataRows(u"Select NR, M_SYN From ORDERS Order By NR"), (Rows{{u"1", u"Y"}, {u"2", u"Y"}}))
        << "read with the data key through the plain library";
    EXPECT_EQ(DataRows(u"Select CODE, PRICE, M_SYN From PRICES Order By CODE"),
              (Rows{{u"A", u"1.5", u"Y"}, {u"B's", u"0.25", u"Y"}, {u"C", u"0", u"Y"}}))
        << "the clear flag removed OLD";
    EXPECT_EQ(Statements(), (std::vector<std::string>{
                                "Select NR From ORDERS Where NR=1",
                                "Insert Into ORDERS(NR, CUSTOMER) Values(1, 'Smith & O''Hara')",
                                "Select NR From ORDERS Where NR=2",
                                "Insert Into ORDERS(NR, CUSTOMER) Values(2, 'Lee')",
                                "Select CODE, PRICE From PRICES",
                            }));
}

TEST_F(OnlineCommandTest, ShownCommandRunsInTheStatusWindowAndReportsUnderItsLocation)
{
    peer->Query("INSERT INTO ORDERS VALUES(2, 'taken')");
    project.QueryData(u"Update ORDERS Set M_SYN = 'N'");
    // Without the update flag the second order collides with the server's row.
    const CString parameter = CString(u"2") + kSeparator + u"SYN(3)" + kSeparator + u"0" + kSeparator +
                              TableList({{u"ORDERS", u"0"}}) + kSeparator + TableList({{u"PRICES", u"1"}}) +
                              kSeparator + kSeparator;
    AddCasePage(1, {{3, parameter}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})});
    OpenProjectAndData();
    const auto report = LastReport(RunCase(1));
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], u"-202");
    EXPECT_EQ(report[2], u"1.117;3.44");
    EXPECT_EQ(report[1].Left(70), CString(u"Error exporting table! Error inserting a record on the remote table ORDERS"
                                          u"\n")
                                      .Left(70));
    EXPECT_EQ(DataRows(u"Select NR, M_SYN From ORDERS Order By NR"), (Rows{{u"1", u"Y"}, {u"2", u"N"}}));
    EXPECT_EQ(DataRows(u"Select CODE From PRICES"), (Rows{{u"OLD"}})) << "no import after the failed export";
}

// Regression: the status window's timer runs the synchronisation apart from the command
// that showed the window, where an import filter whose value was refused past the cap on
// texts was expanded to nothing and the whole remote table came in. The run now fails with
// the refusal before the import's Select, and a good value filters again.
TEST_F(OnlineCommandTest, ARefusedFilterInTheStatusWindowFailsTheRunBeforeItsImport)
{
    project.QueryProject(u"Update MFTAB Set TABFLT = ?, TABFVR = ? Where TABTAB = 'PRICES'",
                         {u"CODE = VAR(5)", u"2.4"});
    const CString parameter = CString(u"2") + kSeparator + u"SYN(3)" + kSeparator + u"0" + kSeparator +
                              TableList({{u"ORDERS", u"1"}}) + kSeparator +
                              TableList({{u"PRICES", u"1", u"1"}}) + kSeparator + kSeparator;
    const std::vector<Row> actions = {{3, parameter}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})};
    AddCasePage(1, actions);
    OpenProjectAndData();
    const auto importsOfPrices = [this] {
        int count = 0;
        for (const std::string& statement : Statements())
            count += statement.rfind("Select CODE, PRICE From PRICES", 0) == 0 ? 1 : 0;
        return count;
    };

    // A value that fits the cap, whose quoted form in the filter does not.
    ASSERT_TRUE(state.globals.MainTable().Set(5, CString(std::u16string(kMaxTextLength, u'x')), true, kVariableText));
    const auto report = LastReport(RunCase(1));
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], IntToString(kTextTooLongError));
    EXPECT_EQ(report[1], CString(kTextTooLongMessage));
    EXPECT_EQ(report[2], CString(kTextTooLongLocation)) << "as a text past the cap fails every action";
    EXPECT_EQ(importsOfPrices(), 0) << "no statement ran without its filter";
    EXPECT_EQ(DataRows(u"Select CODE From PRICES"), (Rows{{u"OLD"}}));

    ASSERT_TRUE(state.globals.MainTable().Set(5, u"A", true, kVariableText));
    AddCasePage(2, actions);
    const auto again = LastReport(RunCase(2));
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0], u"0") << again[1].ToUtf8();
    EXPECT_EQ(importsOfPrices(), 1);
    EXPECT_EQ(DataRows(u"Select CODE From PRICES"), (Rows{{u"A"}}));
}

// The status lines of a shown run: the table, then the record count; a silent run
// leaves them alone.
TEST_F(OnlineCommandTest, AShownRunWritesItsStatusLinesAndASilentOneDoesNot)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "shown");
        project.QueryData(u"Update ORDERS Set M_SYN = 'N'");
        peer->Query("DELETE FROM ORDERS");
        CString line1;
        CString line2;
        RunOnline(TableList({{u"ORDERS", u"0"}}), TableList({{u"PRICES", u"0"}}), u"3",
                  [&](SynchronizationDialog& holder) {
                      ASSERT_TRUE(holder.CreateModeless());
                      ui::KillTimer(holder.GetSafeHwnd(), holder.timerId);
                      holder.SetDlgItemText(SynchronizationDialog::kStatusLine1, u"before");
                      holder.SetDlgItemText(SynchronizationDialog::kStatusLine2, u"before");
                      holder.silent = silent;
                  },
                  [&](SynchronizationDialog& holder) {
                      line1 = holder.GetDlgItemText(SynchronizationDialog::kStatusLine1);
                      line2 = holder.GetDlgItemText(SynchronizationDialog::kStatusLine2);
                  });
        EXPECT_EQ(line1, silent ? u"before" : u"Importing PRICES");
        EXPECT_EQ(line2, silent ? u"before" : u"N\u00BA of records: 3 / 3");
    }
}

}  // namespace
}  // namespace online_test
