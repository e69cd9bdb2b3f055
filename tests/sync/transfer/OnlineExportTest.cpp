// The online export against the test server's SQLite database: inserts and updates by
// key, key-only tables, the conversions of numbers, dates and texts, the row marks, and
// the values that must never reach the remote SQL (checked before anything of the row
// is sent, the row left unsent).
#include "OnlineTestSupport.h"

namespace online_test {
namespace {

// CLI: ID (key, integer), NAME (text), BORN (date, written as "YYYY-MM-DD"), AMOUNT
// (decimal); on the server the same table holding ID 5.
class OnlineExportTest : public OnlineTest {
protected:
    // The exported statements name the server's columns by this definition, so both sides must
    // agree. ID 5 already stands on the server: a row with that key meets an existing record,
    // another ID a new one.
    void SetUp() override
    {
        OnlineTest::SetUp();
        AddSyncTable(20, u"CLI",
                     {{u"ID", 2, true},
                      {u"NAME", 1, false},
                      {u"BORN", 4, false, true, true, u"YYYY-MM-DD"},
                      {u"AMOUNT", 3, false}});
        peer->Query("CREATE TABLE CLI(ID INTEGER PRIMARY KEY, NAME TEXT, BORN TEXT, AMOUNT NUMERIC)");
        peer->Query("INSERT INTO CLI VALUES(5, 'old', '2000-01-01', 1)");
    }
};

TEST_F(OnlineExportTest, UpdateFlagUpdatesExistingKeysInsertsTheOthersAndMarksEveryRow)
{
    // 5 exists on the server and is updated, with 19800131 written by the mask as 1980-01-31.
    project.InsertDataRow(u"CLI", {{u"ID", u"5"}, {u"NAME", u"Ann"}, {u"BORN", u"19800131"}, {u"AMOUNT", u"2.5"},
                                   {u"M_SYN", u"N"}});
    // 6 is new and is inserted: the apostrophe is doubled, the empty date goes out as '' and .5 as
    // 0.5.
    project.InsertDataRow(u"CLI", {{u"ID", u"6"}, {u"NAME", u"O'Neil"}, {u"BORN", u""}, {u"AMOUNT", u".5"},
                                   {u"M_SYN", u"N"}});
    // Already marked Y, so no statement below mentions this row.
    project.InsertDataRow(u"CLI", {{u"ID", u"7"}, {u"NAME", u"sent before"}, {u"M_SYN", u"Y"}});

    const Outcome outcome = RunOnline(TableList({{u"CLI", u"1"}}), CString());
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    EXPECT_EQ(outcome.records, 0) << "the run sets the counter to 0 before its import loop";

    EXPECT_EQ(ServerRows("SELECT ID, NAME, BORN, AMOUNT FROM CLI ORDER BY ID"),
              "5|Ann|1980-01-31|2.5\n6|O'Neil||0.5\n");
    EXPECT_EQ(project.QueryData(u"Select ID, M_SYN From CLI Order By ID"),
              (Rows{{u"5", u"Y"}, {u"6", u"Y"}, {u"7", u"Y"}}));
    const auto statements = Statements();
    // With the update flag each row costs two statements: a Select by key, whose result decides
    // between Update and Insert. The Update leaves the key out of its Set list.
    EXPECT_EQ(statements, (std::vector<std::string>{
                              "Select ID From CLI Where ID=5",
                              "Update CLI Set NAME='Ann', BORN='1980-01-31', AMOUNT=2.5 Where ID=5",
                              "Select ID From CLI Where ID=6",
                              "Insert Into CLI(ID, NAME, BORN, AMOUNT) Values(6, 'O''Neil', '', 0.5)",
                          }));
}

TEST_F(OnlineExportTest, WithoutTheUpdateFlagEveryRowIsInsertedAndADuplicateFailsThatRowOnly)
{
    // The three rows stand around the failure: 4 goes in, 5 meets the server's primary key, and 8
    // shows that the run stops there instead of going on to the next row.
    project.InsertDataRow(u"CLI", {{u"ID", u"4"}, {u"NAME", u"new"}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"CLI", {{u"ID", u"5"}, {u"NAME", u"dup"}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"CLI", {{u"ID", u"8"}, {u"NAME", u"after"}, {u"M_SYN", u"N"}});

    // The import list is given so that the check at the end can show that the import is not
    // reached after a failed export.
    const Outcome outcome = RunOnline(TableList({{u"CLI", u"0"}}), TableList({{u"CLI"}}));
    EXPECT_EQ(outcome.code, -202);
    EXPECT_EQ(outcome.location, u"3.44");
    EXPECT_EQ(outcome.message.Left(70),
              CString(u"Error exporting table! Error inserting a record on the remote table CLI\nError executing")
                  .Left(70));
    EXPECT_NE(outcome.message.Find(u"UNIQUE"), -1) << outcome.message.ToUtf8();

    EXPECT_EQ(ServerRows("SELECT ID, NAME FROM CLI ORDER BY ID"), "4|new\n5|old\n");
    EXPECT_EQ(project.QueryData(u"Select ID, M_SYN From CLI Order By ID"),
              (Rows{{u"4", u"Y"}, {u"5", u"N"}, {u"8", u"N"}}))
        << "rows before the failure stay sent, the failing one and the rest stay unsent";
    // rfind with position 0 tests the beginning only. The import's Select names the columns one
    // after the other and would start with ID, NAME, while a lookup by key selects ID alone.
    for (const std::string& statement : Statements())
        EXPECT_EQ(statement.rfind("Select ID, NAME", 0), std::string::npos) << "no import ran after the failure";
}

TEST_F(OnlineExportTest, KeyOnlyTablesSendNothingForExistingKeysAndInsertTheOthers)
{
    // Both columns are keys, so for an existing record there is nothing an Update could set: the
    // lookup is enough and the row is marked Y. The lookup selects the first key column but
    // compares both.
    AddSyncTable(21, u"TAGS", {{u"CODE", 1, true}, {u"ID", 2, true}});
    peer->Query("CREATE TABLE TAGS(CODE TEXT, ID INTEGER, PRIMARY KEY(CODE, ID))");
    peer->Query("INSERT INTO TAGS VALUES('a', 1)");
    project.InsertDataRow(u"TAGS", {{u"CODE", u"a"}, {u"ID", u"1"}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"TAGS", {{u"CODE", u"b"}, {u"ID", u"2"}, {u"M_SYN", u"N"}});

    const Outcome outcome = RunOnline(TableList({{u"TAGS", u"1"}}), CString());
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    EXPECT_EQ(ServerRows("SELECT CODE, ID FROM TAGS ORDER BY CODE"), "a|1\nb|2\n");
    EXPECT_EQ(project.QueryData(u"Select CODE, M_SYN From TAGS Order By CODE"), (Rows{{u"a", u"Y"}, {u"b", u"Y"}}));
    EXPECT_EQ(Statements(), (std::vector<std::string>{
                                "Select CODE From TAGS Where CODE='a' And ID=1",
                                "Select CODE From TAGS Where CODE='b' And ID=2",
                                "Insert Into TAGS(CODE, ID) Values('b', 2)",
                            }));
}

TEST_F(OnlineExportTest, AKeyThatIsNotSentTakesPartInTheConditionsOnly)
{
    // SITE is a key whose fourth field, the export flag, is false. It serves in each Where, but is
    // in neither the Set list nor the Insert, which for south writes QTY alone.
    AddSyncTable(22, u"STOCK", {{u"SITE", 1, true, false}, {u"QTY", 2, false}});
    peer->Query("CREATE TABLE STOCK(SITE TEXT, QTY INTEGER)");
    peer->Query("INSERT INTO STOCK VALUES('north', 1)");
    // The empty integer is sent as 0, giving QTY=0.
    project.InsertDataRow(u"STOCK", {{u"SITE", u"north"}, {u"QTY", u""}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"STOCK", {{u"SITE", u"south"}, {u"QTY", u"9"}, {u"M_SYN", u"N"}});

    EXPECT_EQ(RunOnline(TableList({{u"STOCK", u"1"}}), CString()).code, 0);
    EXPECT_EQ(Statements(), (std::vector<std::string>{
                                "Select SITE From STOCK Where SITE='north'",
                                "Update STOCK Set QTY=0 Where SITE='north'",
                                "Select SITE From STOCK Where SITE='south'",
                                "Insert Into STOCK(QTY) Values(9)",
                            }));
}

TEST_F(OnlineExportTest, QuotedNamesAndTheNoLockHintInEveryRemoteStatement)
{
    // With this profile, names are quoted with inner quotation marks doubled, and the table gets
    // the prefix dbo. The hint (nolock) follows the table in the Selects, but not in Update or
    // Insert.
    AddSyncTable(23, u"ODD\"T", {{u"K\"EY", 2, true}, {u"VAL", 1, false}}, kQuotedProfile);
    peer->Query("CREATE TABLE dbo.\"ODD\"\"T\"(\"K\"\"EY\" INTEGER PRIMARY KEY, VAL TEXT)");
    peer->Query("INSERT INTO dbo.\"ODD\"\"T\" VALUES(1, 'x')");
    project.InsertDataRow(u"ODD\"T", {{u"K\"EY", u"1"}, {u"VAL", u"one"}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"ODD\"T", {{u"K\"EY", u"2"}, {u"VAL", u"two"}, {u"M_SYN", u"N"}});

    // The table stands in both lists, so that the import's Select is checked for quotes and hint
    // as well.
    const Outcome outcome = RunOnline(TableList({{u"ODD\"T", u"1"}}), TableList({{u"ODD\"T"}}));
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    EXPECT_EQ(QuotedServerRows("SELECT * FROM dbo.\"ODD\"\"T\" ORDER BY 1"), "1|one\n2|two\n");
    EXPECT_EQ(Statements(), (std::vector<std::string>{
                                "Select \"K\"\"EY\" From dbo.\"ODD\"\"T\"(nolock) Where \"K\"\"EY\"=1",
                                "Update dbo.\"ODD\"\"T\" Set \"VAL\"='one' Where \"K\"\"EY\"=1",
                                "Select \"K\"\"EY\" From dbo.\"ODD\"\"T\"(nolock) Where \"K\"\"EY\"=2",
                                "Insert Into dbo.\"ODD\"\"T\"(\"K\"\"EY\", \"VAL\") Values(2, 'two')",
                                "Select \"K\"\"EY\", \"VAL\" From dbo.\"ODD\"\"T\"(nolock)",
                            }));
}

TEST_F(OnlineExportTest, DateMasksWithParenthesesStandUnquoted)
{
    // The mask of AT has parentheses and is therefore sent as an expression, keeping only its own
    // quotes; the two plain masks get quotes around them. MM stands for the month in a date but
    // for minutes in HH:MM, so 0930 becomes 09:30.
    AddSyncTable(24, u"EVT",
                 {{u"ID", 2, true},
                  {u"AT", 6, false, true, true, u"datetime('YYYY-MM-DD HH:MI:SS')"},
                  {u"ON_DAY", 4, false, true, true, u"YYYYMMDD"},
                  {u"TIME_OF", 5, false, true, true, u"HH:MM"}});
    peer->Query("CREATE TABLE EVT(ID INTEGER, AT TEXT, ON_DAY TEXT, TIME_OF TEXT)");
    project.InsertDataRow(u"EVT", {{u"ID", u"1"}, {u"AT", u"20261214233000"}, {u"ON_DAY", u"20261214"},
                                   {u"TIME_OF", u"0930"}, {u"M_SYN", u"N"}});

    // No flag is given here, and the single Insert without a lookup shows that this counts as no
    // update.
    EXPECT_EQ(RunOnline(TableList({{u"EVT"}}), CString()).code, 0);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"Insert Into EVT(ID, AT, ON_DAY, TIME_OF) Values(1, "
                                                      "datetime('2026-12-14 23:30:00'), '20261214', '09:30')"}));
    EXPECT_EQ(ServerRows("SELECT AT FROM EVT"), "2026-12-14 23:30:00\n");
}

// Numbers that cannot be written safely fail the table's export before anything of their
// row is sent; the row stays unsent. Before the check, an integer column holding
// "1); Drop Table CLI; --" went into the insert as SQL.
TEST_F(OnlineExportTest, ValuesThatAreNoNumbersFailTheTableNamingTheColumn)
{
    struct Case {
        const char16_t* column;
        const char16_t* value;
        const char16_t* reason;
    };
    const Case cases[] = {
        {u"ID", u"1); Drop Table CLI; --", u"is not a number"},
        {u"AMOUNT", u"1 Or 1=1", u"is not a number"},
        {u"AMOUNT", u"0x10", u"is not a number"},
    };
    int id = 100;
    for (const Case& test : cases) {
        SCOPED_TRACE(CString(test.value).ToUtf8());
        // The row of the previous case is still unsent and would fail this run as well.
        project.QueryData(u"Delete From CLI");
        FieldValues row = {{u"ID", IntToString(++id)}, {u"NAME", u"n"}, {u"M_SYN", u"N"}};
        bool replaced = false;
        // A case for ID overwrites the value already in the row; one for AMOUNT is appended, so a
        // column is not listed twice.
        for (auto& [name, value] : row)
            if (name == CString(test.column)) {
                value = test.value;
                replaced = true;
            }
        if (!replaced)
            row.emplace_back(test.column, test.value);
        project.InsertDataRow(u"CLI", row);
        // The server's log runs on through the cases, so only statements from this index on belong
        // to this run.
        const size_t before = peer->Statements().size();

        const Outcome outcome = RunOnline(TableList({{u"CLI", u"1"}}), CString());
        EXPECT_EQ(outcome.code, -411);
        EXPECT_EQ(outcome.location, u"3.96");
        EXPECT_EQ(outcome.message,
                  CString(u"Error exporting table! The value of the column ") + test.column + u" of the table CLI " +
                      test.reason);
        // Even the lookup by key is missing, though the update flag is set: the values are checked
        // before the first statement.
        EXPECT_TRUE(Statements(before).empty()) << "nothing of the row was sent";
        EXPECT_EQ(project.QueryData(u"Select M_SYN From CLI"), (Rows{{u"N"}}));
        EXPECT_EQ(ServerRows("SELECT ID, NAME FROM CLI"), "5|old\n");
    }
}

// A date, time or date-time that is not in its stored digits travels as its mask writes
// it, its apostrophes doubled, and its row is marked sent: it neither blocks the table
// nor reaches the remote SQL as SQL, behind a plain mask or inside an expression mask.
// Before, such a value failed the table at every run until someone edited the data.
TEST_F(OnlineExportTest, DatesThatAreNotDigitsTravelQuotedAndTheRowIsSent)
{
    // The three columns cover the ways a value is written: inside an expression mask, through a
    // plain mask and with an empty mask.
    AddSyncTable(24, u"EVT",
                 {{u"ID", 2, true},
                  {u"AT", 6, false, true, true, u"upper('YYYYMMDDHHMISS')"},
                  {u"ON_DAY", 4, false, true, true, u"YYYYMMDD"},
                  {u"TIME_OF", 5, false, true, true, u""}});
    peer->Query("CREATE TABLE EVT(ID INTEGER PRIMARY KEY, AT TEXT, ON_DAY TEXT, TIME_OF TEXT)");
    // This row is there to be lost: if one of the Deletes in the values ran as SQL, the count of
    // 2, for ID 1 and the new row, would not come out.
    peer->Query("INSERT INTO EVT VALUES(1, 'kept', 'kept', 'kept')");
    struct Case {
        const char16_t* column;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"ON_DAY", u"2026'); Delete From EVT; --"},
        {u"ON_DAY", u"2026-12-14"},
        {u"AT", u"x'); Delete From EVT; --"},
        {u"AT", u"''''''''''''''''"},
        {u"TIME_OF", u"O'Clock"},
    };
    // Counted up before use, so the cases get the IDs 11 to 15, and the last check relies on
    // O'Clock having 15. A case added in front of it shifts that number.
    int id = 10;
    for (const Case& test : cases) {
        SCOPED_TRACE(CString(test.value).ToUtf8());
        project.QueryData(u"Delete From EVT");
        project.InsertDataRow(u"EVT", {{u"ID", IntToString(++id)}, {test.column, test.value}, {u"M_SYN", u"N"}});
        const Outcome outcome = RunOnline(TableList({{u"EVT", u"1"}}), CString());
        EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
        EXPECT_EQ(project.QueryData(u"Select M_SYN From EVT"), (Rows{{u"Y"}}));
        EXPECT_EQ(ServerRows("SELECT COUNT(*) FROM EVT WHERE ID = 1 OR ID = " + std::to_string(id)), "2\n")
            << "the row arrived and nothing else ran";
    }
    // Doubled in the statement, the apostrophe is stored once.
    EXPECT_EQ(ServerRows("SELECT TIME_OF FROM EVT WHERE ID = 15"), "O'Clock\n");
}

TEST_F(OnlineExportTest, TablesWithoutExportedColumnsOrUnsentRowsSendNothing)
{
    AddSyncTable(25, u"LOCALONLY", {{u"A", 1, false, false, true}});
    project.InsertDataRow(u"LOCALONLY", {{u"A", u"x"}, {u"M_SYN", u"N"}});
    project.InsertDataRow(u"CLI", {{u"ID", u"9"}, {u"M_SYN", u"Y"}});

    // The entries send nothing for different reasons: no column with its export flag set, no
    // unsent row, and an empty table name. The run still ends with 0, and the LOCALONLY row keeps
    // its N.
    const Outcome outcome = RunOnline(TableList({{u"LOCALONLY", u"1"}, {u"CLI", u"1"}, {u"", u"1"}}), CString());
    EXPECT_EQ(outcome.code, 0) << outcome.message.ToUtf8();
    EXPECT_TRUE(Statements().empty());
    EXPECT_EQ(project.QueryData(u"Select M_SYN From LOCALONLY"), (Rows{{u"N"}}));
}

}  // namespace
}  // namespace online_test
