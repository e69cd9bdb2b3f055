// The online import from the test server's SQLite database: Insert Or Replace with the
// rows marked 'Y', the clear flag, both kinds of table filter, the conversions, and the
// one savepoint per table that a failing row rolls back (that table only), remote
// values bound so that SQL in a value never runs.
#include "OnlineTestSupport.h"

#include "runtime/Query.h"

namespace online_test {
namespace {

// ART: CODE (key, text), QTY (integer), PRICE (decimal), SOLD (date delivered as
// "DD/MM/YYYY"); the server holds three rows.
class OnlineImportTest : public OnlineTest {
protected:
    // Builds ART on both sides: AddSyncTable creates the local table with its exchange settings,
    // and peer->Query creates the table in the server's own SQLite file. The base SetUp has to run
    // first, because it starts the peer and inserts the connection profiles.
    void SetUp() override
    {
        OnlineTest::SetUp();
        // The stored filter joins the text "QTY > " with variable 1, but it takes effect only for
        // a list entry whose third field is 1. SOLD needs its mask so that the server's text can
        // be turned into the stored digits.
        AddSyncTable(30, u"ART",
                     {{u"CODE", 1, true},
                      {u"QTY", 2, false},
                      {u"PRICE", 3, false},
                      {u"SOLD", 4, false, true, true, CString(), u"DD/MM/YYYY"}},
                     kPlainProfile,
                     {{u"TABFLT", Concatenation({Text(u"QTY > "), u"VAR(1)"})}, {u"TABFVR", u"3.0"}});
        peer->Query("CREATE TABLE ART(CODE TEXT, QTY INTEGER, PRICE TEXT, SOLD TEXT)");
        // The rows carry the edge cases of the conversion: a decimal without its leading zero, an
        // apostrophe in a key, a NULL quantity and an empty date. The text '30' becomes the
        // integer 30 through the column's affinity.
        peer->Query("INSERT INTO ART VALUES('A', 1, '.5', '31/01/2026'), ('B''s', NULL, '2', ''), "
                    "('C', '30', '7.25', '01/12/2025')");
    }
};

TEST_F(OnlineImportTest, RowsAreInsertedOrReplacedAndMarkedWithTheirValuesConverted)
{
    // This row shares its key with the server's row A, so the import must overwrite both the 99
    // and the N mark. LOCAL has no counterpart on the server and must keep its values.
    project.InsertDataRow(u"ART", {{u"CODE", u"A"}, {u"QTY", u"99"}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"ART", {{u"CODE", u"LOCAL"}, {u"QTY", u"4"}, {u"M_SYN", u"N"}});

    // The fields of an entry are the table name, the clear flag and the filter flag.
    const Outcome outcome = RunOnline(CString(), TableList({{u"ART", u"0", u"0"}}));
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Select CODE, QTY, PRICE, SOLD From ART"}))
        << "a filter flag other than 1 reads the whole table although TABFLT is set";
    // A NULL quantity is stored as 0, '.5' as 0.5 and '31/01/2026' as 20260131, while an empty
    // date stays empty.
    EXPECT_EQ(project.QueryData(u"Select CODE, QTY, PRICE, SOLD, M_SYN From ART Order By CODE"),
              (Rows{{u"A", u"1", u"0.5", u"20260131", u"Y"},
                    {u"B's", u"0", u"2", u"", u"Y"},
                    {u"C", u"30", u"7.25", u"20251201", u"Y"},
                    {u"LOCAL", u"4", u"", u"", u"N"}}))
        << "the unsent local row A was replaced, LOCAL stays";
}

TEST_F(OnlineImportTest, TheClearFlagEmptiesTheTableFirst)
{
    project.InsertDataRow(u"ART", {{u"CODE", u"LOCAL"}, {u"QTY", u"4"}, {u"M_SYN", u"N"}});
    peer->Query("DELETE FROM ART WHERE CODE <> 'C'");

    // Insert Or Replace alone would leave LOCAL beside C, so a single remaining row proves that
    // the clearing took place.
    EXPECT_EQ(RunOnline(CString(), TableList({{u"ART", u"1"}})).code, 0);
    EXPECT_EQ(project.QueryData(u"Select CODE From ART"), (Rows{{u"C"}}));

    // With no remote rows left, the two runs below differ only in the clear flag: 0 keeps C, 1
    // removes it.
    peer->Query("DELETE FROM ART");
    EXPECT_EQ(RunOnline(CString(), TableList({{u"ART", u"0"}})).code, 0);
    EXPECT_EQ(project.QueryData(u"Select CODE From ART"), (Rows{{u"C"}})) << "an empty result changes nothing";
    EXPECT_EQ(RunOnline(CString(), TableList({{u"ART", u"1"}})).code, 0);
    EXPECT_TRUE(project.QueryData(u"Select CODE From ART").empty()) << "with the clear flag it empties the table";
}

TEST_F(OnlineImportTest, BothFilterKindsRestrictTheRemoteRows)
{
    struct Case {
        const char16_t* version;
        CString filter;
        const char* statement;
        Rows codes;
    };
    // With version 3.0 the filter is a stored expression whose result becomes the condition. With
    // 2.4 it is the condition text itself, with VAR(2) replaced by a quoted value and its parts
    // set apart by spaces. The server's quantities are 1, NULL and 30, so QTY > 5 leaves C, and
    // QTY = '1' without C leaves A. An empty filter adds no Where, even with the filter flag set.
    const Case cases[] = {
        {u"3.0", Concatenation({Text(u"QTY > "), u"VAR(1)"}), "Select CODE, QTY, PRICE, SOLD From ART Where QTY > 5",
         {{u"C"}}},
        {u"2.4", u"CODE <> 'C' And QTY = VAR(2)", "Select CODE, QTY, PRICE, SOLD From ART Where  CODE  <>  'C'  And  QTY "
                                                  " =  '1' ",
         {{u"A"}}},
        // A value that would add a statement lands as a quoted text.
        {u"3.0", Concatenation({Text(u"CODE = "), u"VAR(3)"}),
         "Select CODE, QTY, PRICE, SOLD From ART Where CODE = '1; Drop Table ART'",
         {}},
        {u"3.0", CString(), "Select CODE, QTY, PRICE, SOLD From ART", {{u"A"}, {u"B's"}, {u"C"}}},
    };
    // Variable 1 is set with 0 as its last argument and lands bare in the condition, as 5;
    // variables 2 and 3 are set with 1 and land in quotes.
    state.globals.MainTable().Set(1, u"5", true, 0);
    state.globals.MainTable().Set(2, u"1", true, 1);
    state.globals.MainTable().Set(3, u"1; Drop Table ART", true, 1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.statement);
        project.QueryProject(u"Update MFTAB Set TABFLT = ?, TABFVR = ? Where TABTAB = 'ART'", {test.filter, test.version});
        // The peer keeps the statements of all runs, so the count taken here separates this case's
        // statement from the earlier ones.
        const size_t before = peer->Statements().size();
        // The clear flag keeps rows of the previous case out of the comparison; the third case,
        // which matches nothing, must leave the table empty.
        const Outcome outcome = RunOnline(CString(), TableList({{u"ART", u"1", u"1"}}));
        EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
        EXPECT_EQ(Statements(before), (std::vector<std::string>{test.statement}));
        EXPECT_EQ(project.QueryData(u"Select CODE From ART Order By CODE"), test.codes);
    }
}

// Before the values were bound, a remote row with SQL in a numeric column became part of
// the local insert.
TEST_F(OnlineImportTest, ARemoteRowWithSqlInANumericColumnFailsAndChangesNothing)
{
    project.InsertDataRow(u"ART", {{u"CODE", u"KEEP"}, {u"QTY", u"4"}});
    // SQLite keeps a text that is no number unchanged in an INTEGER column, so this value reaches
    // the import exactly as written here.
    peer->Query("INSERT INTO ART VALUES('D', '1, ''Y''); Drop Table ART; --', '1', '')");

    // The clear flag removes KEEP, and A, B's and C go in before D fails, so the rollback has to
    // undo a delete as well as three inserts.
    const Outcome outcome = RunOnline(CString(), TableList({{u"ART", u"1"}}));
    EXPECT_EQ(outcome.code, -103);
    EXPECT_EQ(outcome.location, u"3.54");
    EXPECT_EQ(outcome.message,
              u"Error importing table! Error inserting a record on the local table ART\nThe value of the column QTY is "
              u"not a number");
    EXPECT_EQ(project.QueryData(u"Select CODE, QTY, M_SYN From ART"), (Rows{{u"KEEP", u"4", u"Y"}}))
        << "the cleared and inserted rows are rolled back";
}

// A failing insert in the middle of a table rolls back that table (its clearing too);
// the table imported before it stays committed, and no later table is read.
TEST_F(OnlineImportTest, AFailingInsertRollsBackItsTableOnly)
{
    AddSyncTable(31, u"FIRST", {{u"ID", 2, true}});
    AddSyncTable(32, u"SECOND", {{u"ID", 2, true}, {u"NAME", 1, false}});
    // Raise(Abort) undoes only the refused insert and leaves the surrounding transaction open. The
    // clearing and the row 'good' therefore disappear only if the import rolls back its savepoint
    // itself.
    project.QueryData(u"Create Trigger REFUSE Before Insert On \"SECOND\" When NEW.NAME = 'bad' "
                      u"Begin Select Raise(Abort, 'refused by the table'); End");
    // The server has no row 50, so finding it after the run shows that the clearing was undone.
    project.InsertDataRow(u"SECOND", {{u"ID", u"50"}, {u"NAME", u"kept"}});
    peer->Query("CREATE TABLE FIRST(ID INTEGER)");
    peer->Query("INSERT INTO FIRST VALUES(1), (2)");
    peer->Query("CREATE TABLE SECOND(ID INTEGER, NAME TEXT)");
    peer->Query("INSERT INTO SECOND VALUES(1, 'good'), (2, 'bad'), (3, 'never')");

    const Outcome outcome =
        RunOnline(CString(), TableList({{u"FIRST", u"1"}, {u"SECOND", u"1"}, {u"ART", u"1"}}));
    EXPECT_EQ(outcome.code, -103);
    EXPECT_EQ(outcome.location, u"3.54");
    // The import's own text and the database's reason are searched for separately, so the wording
    // between them is left open.
    EXPECT_NE(outcome.message.Find(u"Error importing table! Error inserting a record on the local table SECOND\n"), -1);
    EXPECT_NE(outcome.message.Find(u"refused by the table"), -1) << outcome.message.ToUtf8();

    EXPECT_EQ(project.QueryData(u"Select ID, M_SYN From FIRST Order By ID"), (Rows{{u"1", u"Y"}, {u"2", u"Y"}}));
    EXPECT_EQ(project.QueryData(u"Select ID, NAME From SECOND"), (Rows{{u"50", u"kept"}}));
    for (const std::string& statement : Statements())
        EXPECT_EQ(statement.find("From ART"), std::string::npos) << "no table after the failure is read";
}

TEST_F(OnlineImportTest, RemoteFailuresAndTablesWithoutReceivedColumns)
{
    AddSyncTable(33, u"NOREMOTE", {{u"ID", 2, false}});  // not on the server
    // The last two flags mean sent but not received, which leaves the import no column to select.
    AddSyncTable(34, u"SENTONLY", {{u"ID", 2, false, true, false}});
    project.InsertDataRow(u"SENTONLY", {{u"ID", u"1"}});

    // SENTONLY does not exist on the server either, so a remote Select would fail as it does for
    // NOREMOTE below; code 0 shows that the table is skipped.
    Outcome outcome = RunOnline(CString(), TableList({{u"SENTONLY", u"1"}}));
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    EXPECT_EQ(project.QueryData(u"Select ID From SENTONLY"), (Rows{{u"1"}})) << "untouched, also with the clear flag";

    outcome = RunOnline(CString(), TableList({{u"NOREMOTE", u"0"}}));
    EXPECT_EQ(outcome.code, -408);
    EXPECT_EQ(outcome.location, u"3.51");
    // Both sides are cut to 97 characters, so the comparison ends after "Error executing an SQL
    // query" and ignores the rest.
    EXPECT_EQ(outcome.message.Left(97),
              CString(u"Error importing table! Error reading data from remote table NOREMOTE\nError executing an SQL "
                      u"query in a remote database!\r\n")
                  .Left(97));
}

// A release that keeps failing is tried once more, then rolled back: the savepoint
// never stays open on the data database.
TEST_F(OnlineImportTest, AFailedReleaseRollsTheTableBackAndLeavesNoSavepointOpen)
{
    project.InsertDataRow(u"ART", {{u"CODE", u"KEEP"}});
    const Outcome first = RunOnline(CString(), TableList({{u"ART", u"0"}}));  // opens the project
    ASSERT_EQ(first.code, 0) << first.message.ToUtf8();
    // Removes the rows of the first run, so that any row besides KEEP at the end must come from
    // the run that failed.
    project.QueryData(u"Delete From ART Where CODE <> 'KEEP'");

    // Another connection reads the data database inside a transaction, so the commit
    // cannot take its lock.
    project.QueryData(u"Begin");
    // A plain Begin takes no lock in SQLite; this read takes the shared lock, which lasts until
    // the Commit below.
    project.QueryData(u"Select count(*) From ART");
    const Outcome outcome = RunOnline(CString(), TableList({{u"ART", u"0"}}));
    project.QueryData(u"Commit");

    EXPECT_EQ(outcome.code, -106);
    EXPECT_EQ(outcome.location, u"3.55");
    // The 51 characters cover the fixed text exactly; the database's reason follows it and is
    // checked by its word "locked".
    EXPECT_EQ(outcome.message.Left(51), CString(u"Error importing table! Error in commit transaction!"));
    EXPECT_NE(outcome.message.Find(u"locked"), -1) << outcome.message.ToUtf8();
    EXPECT_EQ(project.QueryData(u"Select CODE From ART"), (Rows{{u"KEEP"}}));
    // SQLite refuses to begin a transaction inside another, so a savepoint left open on this
    // connection would make BeginTransaction fail.
    Query check(&data);
    EXPECT_TRUE(check.BeginTransaction(CString())) << "no transaction is left open: " << check.errorText.ToUtf8();
    EXPECT_TRUE(check.CommitTransaction(CString()));
}

}  // namespace
}  // namespace online_test

namespace online_test {
namespace {

TEST_F(OnlineImportTest, DatesAndTimesAreReadByTheirMasksToTheStoredDigits)
{
    // Minutes are MI in the date and time mask, where MM is the month, but MM in the time mask.
    // HH.MM has no seconds, so '09.45' is stored as 094500 with zeros filled in.
    AddSyncTable(35, u"EVTIN",
                 {{u"ID", 2, true},
                  {u"AT", 6, false, true, true, CString(), u"YYYY-MM-DD HH:MI:SS"},
                  {u"TIME_OF", 5, false, true, true, CString(), u"HH.MM"}});
    peer->Query("CREATE TABLE EVTIN(ID INTEGER, AT TEXT, TIME_OF TEXT)");
    peer->Query("INSERT INTO EVTIN VALUES(1, '2026-12-14 23:30:05', '09.45'), (2, '', '')");

    // The entry holds the table name alone, so this run also covers a list without clear and
    // filter flags.
    EXPECT_EQ(RunOnline(CString(), TableList({{u"EVTIN"}})).code, 0);
    EXPECT_EQ(project.QueryData(u"Select ID, AT, TIME_OF From EVTIN Order By ID"),
              (Rows{{u"1", u"20261214233005", u"094500"}, {u"2", u"", u""}}));
}

}  // namespace
}  // namespace online_test
