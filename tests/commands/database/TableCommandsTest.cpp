// The table-handle commands on real files: handles built from the page's controls,
// queries with filters, the moves and their errors, record editing from bound controls
// (M_SYN, keys, duplicates, quoting, refused values) and the synchronisation marks, with
// the sqlite3 tool reading the data file independently.
#include "CommandTestSupport.h"

#include "commands/database/TableCommands.h"
#include "runtime/TableHandle.h"

namespace command_tests {
namespace {

// Each test starts from the same two databases: CLI with the rows A1 and B2, ITEMS with the rows 1
// and 2, and a page whose controls 1 to 3 are bound to CLI. Tests type texts through SetValues,
// run a command on m_page, then check the error record, the handle's current row and the data
// file.
class TableCommandsTest : public DatabaseCommandTest {
protected:
    void SetUp() override
    {
        // The flag at the end of CODE and ID marks the key column. BuildTableRecordSql puts those
        // columns into the key condition, and the duplicate check and the updates depend on it.
        m_fixture.AddDataTable(1, u"CLI", {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}, {u"QTY", 2}});
        m_fixture.AddDataTable(2, u"ITEMS", {{u"ID", 2, u"10", u"0", true}, {u"NOTE", 1}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"A1"}, {u"NAME", u"Ana"}, {u"QTY", u"3"}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"B2"}, {u"NAME", u"O'Brien"}, {u"QTY", u"5"}});
        m_fixture.InsertDataRow(u"ITEMS", {{u"ID", u"1"}, {u"NOTE", u"one"}});
        // Rows inserted without M_SYN read back as Y, so this row sets N itself. ITEMS then holds
        // one row of each mark, and a delete of N rows that reached this table by mistake would
        // show as a lost row.
        m_fixture.InsertDataRow(u"ITEMS", {{u"ID", u"2"}, {u"NOTE", u"two"}, {u"M_SYN", u"N"}});
        m_fixture.AddPage(1, u"Clients", true);
        Bind(1, u"Code", u"CLI", u"CODE");
        Bind(2, u"Name", u"CLI", u"NAME");
        Bind(3, u"Qty", u"CLI", u"QTY", 2);
        OpenDatabases();
        // The handles take their select lists from the controls, so the Bind calls have to come
        // before this one. The callback collects what the creation reports; the first test expects
        // it to stay silent.
        m_page.handles = CreateTableHandles(&m_host, u"1", u"", m_page.controls,
                                            [this](const CString& text) { m_page.messages.push_back(text); });
    }

    // An Input of page 1 that reads and writes one column.
    void Bind(int32_t id, const CString& name, const CString& table, const CString& column, int kind = 1)
    {
        // The binding is written twice, once as a project row and once as the in-memory control
        // the commands receive. A test that changes a BoundControl afterwards alters the second
        // copy alone.
        m_fixture.AddControl(1, id, testing_support::kInputControl, name,
                             {{u"PGDSID", table}, {u"PGDDFD", column}, {u"PGDTID", table}, {u"PGDTFD", column},
                              {u"PGDIPT", CString::Formatted(u"%d", kind)}});
        BoundControl& control = m_page.AddControl(id, name);
        control.sourceTable = table;
        control.dataField = column;
        control.saveTable = table;
        control.saveField = column;
        control.valueKind = kind;
    }

    // The three ids are those given by the Bind calls in SetUp. Values are passed as typed text,
    // even for the numeric QTY, because checking and converting them is part of what the commands
    // do.
    void SetValues(const CString& code, const CString& name, const CString& qty)
    {
        m_page.FindControl(1)->value = code;
        m_page.FindControl(2)->value = name;
        m_page.FindControl(3)->value = qty;
    }

    TableHandle& Handle() { return m_page.handles.at(0); }
    // Row -1 stands for the current row, so the result changes with each move. Columns count from
    // 0 in the order of the select list: 0 is CODE, 1 is NAME, 2 is QTY. With no rows the cell
    // reads as an empty text.
    CString Cell(int column) { return ResultGetCell(&Handle().rows, column, -1); }
};

TEST_F(TableCommandsTest, HandlesSelectTheBoundColumnsOfEachTable)
{
    // Creating a handle runs no query, which is why queried is still false below. ITEMS having no
    // handle matters to later tests too, since they use TBL(ITEMS) as a name that no handle
    // answers to.
    ASSERT_EQ(m_page.handles.size(), 1u) << "ITEMS has no reading control";
    EXPECT_EQ(Handle().name, CString(u"CLI"));
    EXPECT_EQ(Handle().baseSelect, CString(u"Select \"CLI\".\"CODE\", \"CLI\".\"NAME\", \"CLI\".\"QTY\" From \"CLI\""));
    EXPECT_FALSE(Handle().remote);
    EXPECT_FALSE(Handle().queried);
    EXPECT_TRUE(m_page.messages.empty());
}

TEST_F(TableCommandsTest, MovesWalkTheRowsAndReportTheEnds)
{
    struct Step {
        int32_t (*command)(ActionPage&, CommandArgs);
        const char16_t* code;    // the current row's CODE afterwards
        int32_t error;
        const char16_t* location;
    };
    // The steps share one handle, so each starts where the one before it stopped and their order
    // is part of the test. The error record is not cleared between them: the 0 after a -301 shows
    // that a successful move resets it.
    const Step steps[] = {
        {CmdTablePrevious, u"A1", -301, u"1.5"},  // right after the query: fails, lands on the first row
        {CmdTableNext, u"B2", 0, u""},
        {CmdTableNext, u"B2", -301, u"1.3"},      // past the end: stays on the last row
        {CmdTableFirst, u"A1", 0, u""},
        {CmdTableLast, u"B2", 0, u""},
        {CmdTablePrevious, u"A1", 0, u""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(CString(step.code).ToUtf8());
        // The argument is written in lower case on purpose: it still has to find the handle named
        // CLI.
        step.command(m_page, Args(u"tbl(cli)"));
        EXPECT_EQ(Cell(0), CString(step.code));
        EXPECT_EQ(Error().code, step.error);
        EXPECT_EQ(Error().location, CString(step.location));
    }
    EXPECT_EQ(m_page.recordCount, 2);
    EXPECT_EQ(Cell(1), CString(u"Ana"));

    // A table no handle names: nothing happens, the record keeps what it had.
    SetError(&m_page.errors, -5, u"kept", u"9.9", 1);
    CmdTableNext(m_page, Args(u"TBL(ITEMS)"));
    // The closing parenthesis is missing, so this text names no handle either, although CLI has
    // one.
    CmdTableNext(m_page, Args(u"TBL(CLI"));
    EXPECT_EQ(Error().code, -5);
    CmdTableRequery(m_page, Args(u"TBL(ITEMS)"));
    EXPECT_EQ(Error().code, 0) << "the re-query clears it";
}

TEST_F(TableCommandsTest, EmptyResultsFailEveryMove)
{
    // The rows go before the handle's first query, so the first move meets an empty result. The
    // handle still counts as queried then, and the error is cleared in each round so that every
    // -301 belongs to the command just run.
    Data(u"Delete From CLI");
    for (auto command : {CmdTableNext, CmdTablePrevious, CmdTableFirst, CmdTableLast}) {
        ClearError(&m_page.errors);
        command(m_page, Args(u"TBL(CLI)"));
        EXPECT_EQ(Error().code, -301);
        EXPECT_TRUE(Handle().queried);
        EXPECT_EQ(Cell(0), CString());
    }
    EXPECT_EQ(m_page.recordCount, 0);
}

TEST_F(TableCommandsTest, FiltersApplyAtTheNextQuery)
{
    CmdTableNext(m_page, Args(u"TBL(CLI)"));
    // Setting a filter stores the text in whereText and leaves the fetched rows alone. The SQL
    // form in whereSql is made by the re-query, which puts 1=1 before the text so that a bare
    // order clause is still valid after Where.
    CmdTableSetFilter(m_page, Args(Fields(u"2.4¤TBL(CLI)¤0¤order by CODE desc¤0¤")));
    EXPECT_EQ(Handle().whereText, CString(u"order by CODE desc"));
    CmdTableNext(m_page, Args(u"TBL(CLI)"));
    EXPECT_EQ(Cell(0), CString(u"B2")) << "the old rows until the next query";

    CmdTableRequery(m_page, Args(u"TBL(CLI)"));
    EXPECT_EQ(Handle().whereSql, CString(u" 1=1 order by CODE desc"));
    // A re-query keeps the row number, not the record. The cursor stood on the second row, B2; in
    // descending order the rows are B2, A1, so the second row is now A1.
    EXPECT_EQ(Cell(0), CString(u"A1")) << "row 1 of the new order";
    CmdTableFirst(m_page, Args(u"TBL(CLI)"));
    EXPECT_EQ(Cell(0), CString(u"B2"));

    CmdTableSetFilter(m_page, Args(Fields(u"2.4¤TBL(CLI)¤0¤NAME = 'O''Brien'¤0¤")));
    CmdTableRequery(m_page, Args(u"TBL(CLI)"));
    EXPECT_EQ(Error().code, 0) << Error().message;
    EXPECT_EQ(m_page.recordCount, 1);
    EXPECT_EQ(Cell(0), CString(u"B2"));

    // A column that does not exist makes the query itself fail. The handle falls back to not
    // queried, so its state does not claim a result that was not fetched.
    CmdTableSetFilter(m_page, Args(Fields(u"2.4¤TBL(CLI)¤0¤NOPE = 1¤0¤")));
    CmdTableRequery(m_page, Args(u"TBL(CLI)"));
    EXPECT_EQ(Error().code, -103);
    EXPECT_EQ(Error().location, CString(u"1.1178"));
    EXPECT_FALSE(Handle().queried);
}

TEST_F(TableCommandsTest, InsertWritesMSynAndQuotesTexts)
{
    // The number is typed without its leading zero and is stored as 0.25. The quote in the name
    // has to be doubled in the statement and come back single from the file. The new row gets the
    // mark N while the untouched rows keep Y.
    SetValues(u"C3", u"O'Neil", u".25");
    ASSERT_EQ(CmdTableInsert(m_page, Args(u"TBL(CLI)")), 1) << Error().message;
    EXPECT_EQ(Error().code, 0);
    ExpectDataFile("Select CODE, NAME, QTY, M_SYN From CLI Order By CODE;",
                   "A1|Ana|3|Y\nB2|O'Brien|5|Y\nC3|O'Neil|0.25|N\n");
    EXPECT_TRUE(Handle().queried) << "the handle is queried again after the write";

    // The same key again: refused by the duplicate check, nothing written.
    SetValues(u"C3", u"Other", u"1");
    EXPECT_EQ(CmdTableInsert(m_page, Args(u"TBL(CLI)")), 0);
    EXPECT_EQ(Error().code, -306);
    EXPECT_EQ(Error().location, CString(u"1.31"));
    EXPECT_EQ(Error().actionId, 77);

    // Insert-or-update with the same key updates, with O'Brien-style values.
    SetValues(u"C3", u"D'Arcy", u"");
    // The key C3 exists by now, so the update branch runs and the table keeps one C3 row. The
    // empty quantity is written as 0.
    ASSERT_EQ(CmdTableInsertOrUpdate(m_page, Args(u"TBL(CLI)")), 1) << Error().message;
    ExpectDataFile("Select CODE, NAME, QTY, M_SYN From CLI Where CODE = 'C3';", "C3|D'Arcy|0|N\n");
}

TEST_F(TableCommandsTest, UpdateAndDeleteByKeyKeepTheCursor)
{
    // The first move on a fresh handle runs the query and lands on A1; the second reaches B2.
    // Without both moves the check of the kept row number below would read the first row.
    CmdTableNext(m_page, Args(u"TBL(CLI)"));
    CmdTableNext(m_page, Args(u"TBL(CLI)"));
    SetValues(u"B2", u"Bea O'Hara", u"-7");
    ASSERT_EQ(CmdTableUpdate(m_page, Args(u"TBL(CLI)")), 1) << Error().message;
    EXPECT_EQ(Cell(1), CString(u"Bea O'Hara")) << "same row number after the re-query";
    ExpectDataFile("Select CODE, NAME, QTY, M_SYN From CLI Order By CODE;", "A1|Ana|3|Y\nB2|Bea O'Hara|-7|N\n");

    // The row to delete comes from the key control, which still holds B2, and not from the cursor.
    // One row is left afterwards, so row number 2 cannot be restored.
    ASSERT_EQ(CmdTableDelete(m_page, Args(u"TBL(CLI)")), 1) << Error().message;
    EXPECT_EQ(Cell(0), CString(u"A1")) << "the row is gone: the cursor goes to the first row";
    ExpectDataFile("Select CODE, M_SYN From CLI;", "A1|Y\n");
}

TEST_F(TableCommandsTest, RefusalsWriteNothing)
{
    struct Case {
        const char* name;
        int32_t (*command)(ActionPage&, CommandArgs);
        const char16_t* code;
        const char16_t* name_;
        const char16_t* qty;
        bool mandatoryName;
        int32_t error;
        const char16_t* location;
    };
    // Numbers stand unquoted in the statements, so a text that is no number is refused before any
    // SQL runs. Texts are quoted instead: the last key becomes one literal with doubled quotes,
    // matches no row and gives no error. The third case shows that a delete also checks mandatory
    // controls which are not part of the key.
    const Case cases[] = {
        {"a typed condition in a number", CmdTableUpdate, u"A1", u"x", u"0 Or 1=1", false, -310, u"1.17"},
        {"a statement in a number", CmdTableInsert, u"Z9", u"x", u"1); Delete From CLI; --", false, -310, u"1.17"},
        {"an empty mandatory text", CmdTableDelete, u"A1", u"", u"1", true, -302, u"1.15"},
        {"a key that matches no row is no error", CmdTableUpdate, u"0' Or '1'='1", u"x", u"1", false, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearError(&m_page.errors);
        SetValues(c.code, c.name_, c.qty);
        // The flag is set in every round, so the mandatory name of the third case does not carry
        // over to the fourth.
        m_page.FindControl(2)->mandatory = c.mandatoryName;
        c.command(m_page, Args(u"TBL(CLI)"));
        EXPECT_EQ(Error().code, c.error) << Error().message;
        EXPECT_EQ(Error().location, CString(c.location));
        ExpectDataFile("Select CODE, NAME, QTY, M_SYN From CLI Order By CODE;", "A1|Ana|3|Y\nB2|O'Brien|5|Y\n");
    }
    EXPECT_EQ(Data(u"Select Count(*) From CLI")[0][0], CString(u"2"));
}

TEST_F(TableCommandsTest, ANumericKeyTakesANumberOnly)
{
    // These controls have a save side and no source side, and ITEMS has no handle. The record
    // commands work from saveTable and saveField, so an update through them succeeds all the same.
    BoundControl& id = m_page.AddControl(10, u"Id");
    id.saveTable = u"ITEMS";
    id.saveField = u"ID";
    BoundControl& note = m_page.AddControl(11, u"Note", u"changed");
    note.saveTable = u"ITEMS";
    note.saveField = u"NOTE";

    m_page.FindControl(10)->value = u"0 Or 1=1";
    // In an unquoted key condition this text would read ID = 0 Or 1=1 and match both rows. The key
    // value is therefore checked as a number for the update and for the delete.
    EXPECT_EQ(CmdTableUpdate(m_page, Args(u"TBL(ITEMS)")), 0);
    EXPECT_EQ(Error().code, -310);
    EXPECT_EQ(Error().message, CString(u"The value of the control linked to the field ID of the table ITEMS is not a number!"));
    EXPECT_EQ(CmdTableDelete(m_page, Args(u"TBL(ITEMS)")), 0);
    ExpectDataFile("Select ID, NOTE, M_SYN From ITEMS Order By ID;", "1|one|Y\n2|two|N\n");

    m_page.FindControl(10)->value = u"2";
    ASSERT_EQ(CmdTableUpdate(m_page, Args(u"TBL(ITEMS)")), 1) << Error().message;
    ExpectDataFile("Select ID, NOTE, M_SYN From ITEMS Order By ID;", "1|one|Y\n2|changed|N\n");
}

TEST_F(TableCommandsTest, KeyRulesOfTheFourCommands)
{
    // Without the key control on the page.
    m_page.FindControl(1)->saveField.Empty();
    // With its saveField emptied, control 1 no longer supplies CODE. The three commands that need
    // a key stop with -7, each with its own location; a plain insert is not in the list because it
    // needs no key to find a row.
    SetValues(u"", u"Nameless", u"1");
    struct Case {
        int32_t (*command)(ActionPage&, CommandArgs);
        int32_t error;
        const char16_t* location;
    };
    for (const Case& c : {Case{CmdTableUpdate, -7, u"1.520"}, Case{CmdTableDelete, -7, u"1.522"},
                          Case{CmdTableInsertOrUpdate, -7, u"1.518"}}) {
        ClearError(&m_page.errors);
        c.command(m_page, Args(u"TBL(CLI)"));
        EXPECT_EQ(Error().code, c.error);
        EXPECT_EQ(Error().location, CString(c.location));
    }
    // An unknown field and a table with no bound control.
    m_page.FindControl(2)->saveField = u"NOPE";
    CmdTableInsert(m_page, Args(u"TBL(CLI)"));
    EXPECT_EQ(Error().code, -409);
    EXPECT_EQ(Error().message, CString(u"There is no field NOPE on the table CLI"));
    CmdTableUpdate(m_page, Args(u"TBL(ITEMS)"));
    EXPECT_EQ(Error().code, -303);
    EXPECT_EQ(Error().location, CString(u"1.77"));
    // The rows of CLI start with the mark Y and each write sets N, so a count of 0 proves that
    // none of the calls above changed or added a row.
    ExpectDataFile("Select Count(*) From CLI Where M_SYN = 'N';", "0\n");
}

TEST_F(TableCommandsTest, RecordPiecesAsTheStatementsNeedThem)
{
    SetValues(u"A1", u"It's", u".5");
    CString insert, values, update, key;
    int32_t fields = 0, keys = 0;
    // The insert and values parts are returned without their closing parentheses, so whoever joins
    // them has to add both. The counters tell how many columns were written and how many of them
    // are keys, here 3 and 1.
    ASSERT_TRUE(BuildTableRecordSql(m_page, Args(u""), u"", u"CLI", true, 1, true, &insert, &values, &update, &key,
                                    fields, keys));
    EXPECT_EQ(insert, CString(u"Insert Into \"CLI\" (M_SYN, \"CODE\", \"NAME\", \"QTY\""));
    EXPECT_EQ(values, CString(u" Values('N', 'A1', 'It''s', 0.5"));
    EXPECT_EQ(update, CString(u"Update \"CLI\" Set M_SYN = 'N', \"CODE\" = 'A1', \"NAME\" = 'It''s', \"QTY\" = 0.5"));
    EXPECT_EQ(key, CString(u" \"CODE\" = 'A1'"));
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(keys, 1);

    // A remote table without quoting: no M_SYN, no separator before the first field.
    ASSERT_TRUE(BuildTableRecordSql(m_page, Args(u""), u"dbo.", u"CLI", false, 2, false, &insert, &values, nullptr,
                                    nullptr, fields, keys));
    EXPECT_EQ(insert, CString(u"Insert Into dbo.CLI (CODE, NAME, QTY"));
    EXPECT_EQ(values, CString(u" Values('A1', 'It''s', 0.5"));
    EXPECT_EQ(keys, 1) << "key columns are counted without a key condition";
}

TEST_F(TableCommandsTest, SynchronisationMarks)
{
    // The third field chooses the mark: 0 writes N and 1 writes Y. All rows start as Y, so this
    // call without a condition turns both to N, and the next one brings B2 alone back to Y.
    ASSERT_EQ(CmdTableMarkSynchronised(m_page, Args(Fields(u"3.0¤TBL(CLI)¤0¤"))), 1) << Error().message;
    ExpectDataFile("Select CODE, M_SYN From CLI Order By CODE;", "A1|N\nB2|N\n");
    ASSERT_EQ(CmdTableMarkSynchronised(m_page, Args(Fields(u"2.4¤TBL(CLI)¤1¤ NAME = 'O''Brien' "))), 1)
        << Error().message;
    ExpectDataFile("Select CODE, M_SYN From CLI Order By CODE;", "A1|N\nB2|Y\n");

    // 2.4 with a condition that expands to nothing still writes " Where ".
    CmdTableMarkSynchronised(m_page, Args(Fields(u"2.4¤TBL(CLI)¤1¤\x05\x05")));
    EXPECT_EQ(Error().code, 0) << "'' is a condition";
    CmdTableMarkSynchronised(m_page, Args(Fields(u"2.4¤TBL(CLI)¤1¤ ")));
    EXPECT_EQ(Error().code, 0) << "a blank condition field is empty after trimming";
    ExpectDataFile("Select CODE, M_SYN From CLI Order By CODE;", "A1|Y\nB2|Y\n");

    Data(u"Update CLI Set M_SYN = 'N' Where CODE = 'A1'");
    CmdTableNext(m_page, Args(u"TBL(CLI)"));
    // With 3 in the third field the rows marked N are deleted. The update just before gave A1 that
    // mark, so A1 goes and B2 stays. The handle was queried before the delete, so its cursor has
    // to come back on a row that still exists.
    ASSERT_EQ(CmdTableDeleteSynchronized(m_page, Args(Fields(u"3.0¤TBL(CLI)¤3¤"))), 1) << Error().message;
    ExpectDataFile("Select CODE, M_SYN From CLI;", "B2|Y\n");
    EXPECT_EQ(Cell(0), CString(u"B2")) << "the handle is queried again";
    // A condition that matches no row is still a success: the call returns 1 and the row count
    // stays at 1.
    ASSERT_EQ(CmdTableDeleteSynchronized(m_page, Args(Fields(u"2.4¤TBL(CLI)¤2¤CODE = 'nothing'"))), 1);
    ExpectDataFile("Select Count(*) From CLI;", "1\n");
    ASSERT_EQ(CmdTableDeleteSynchronized(m_page, Args(Fields(u"2.4¤TBL(CLI)¤2¤"))), 1);
    ExpectDataFile("Select Count(*) From CLI;", "0\n");
}

// A table of an attached file: marks and deletes reach the file, never the data
// database's table of the same name (which once received them).
TEST_F(TableCommandsTest, MarksOfAnAttachedTableUseItsPrefix)
{
    {
        // The attached file is built over a connection of its own, closed before the commands use
        // the file. The block also ends the life of the query and the database together.
        Database extra;
        ASSERT_TRUE(extra.Open(u"\\Test\\Extra.db", u"", kDatabaseBusyTimeoutMs, false));
        Query query(&extra);
        ASSERT_TRUE(query.Execute(u"Create Table CLI(CODE Text, M_SYN Text)"));
        ASSERT_TRUE(query.Execute(u"Insert Into CLI Values('X', 'Y'), ('Z', 'N')"));
        extra.Close();
    }
    Query project(&m_project);
    ASSERT_TRUE(project.Execute(u"Insert Into MFODB(ODBIDP, ODBTYP, ODBDBN, ODBPTH) Values(5, 3, 'EXTRA', '\\Test\\Extra.db')"));
    ASSERT_TRUE(project.Execute(u"Insert Into MFTAB(TABIDO, TABTAB, TABIDP) Values(9, 'XCLI', 5)"));
    // This points the existing ITEMS definition at the new database entry 5. From here on
    // TBL(ITEMS) means the table in Extra.db, although the data database still has one of the same
    // name.
    ASSERT_TRUE(project.Execute(u"Update MFTAB Set TABIDP = 5 Where TABTAB = 'ITEMS'"));
    {
        Database extra;
        ASSERT_TRUE(extra.Open(u"\\Test\\Extra.db", u"", kDatabaseBusyTimeoutMs, false));
        Query query(&extra);
        ASSERT_TRUE(query.Execute(u"Create Table ITEMS(ID, NOTE, M_SYN)"));
        // The ids 7 and 8 do not occur in the data database's ITEMS, so any result shows which of
        // the two tables was read or changed.
        ASSERT_TRUE(query.Execute(u"Insert Into ITEMS Values(7, 'far', 'Y'), (8, 'near', 'Y')"));
        extra.Close();
    }
    // Marks never attach the file: before anything attached it the statement finds no
    // table there and fails, and the data database's table keeps its marks.
    EXPECT_EQ(CmdTableMarkSynchronised(m_page, Args(Fields(u"3.0¤TBL(ITEMS)¤0¤"))), 0);
    EXPECT_EQ(Error().code, -103);
    EXPECT_EQ(Error().location, CString(u"1.460"));
    EXPECT_FALSE(IsListedAsAttached(m_page.attachedDatabases, u"EXTRA"));
    // Both far rows are marked Y, so this delete of N rows removes nothing. It is run for its side
    // effect: it attaches the file, which the mark command two lines on needs in order to succeed.
    ASSERT_EQ(CmdTableDeleteSynchronized(m_page, Args(Fields(u"3.0¤TBL(ITEMS)¤3¤"))), 1) << Error().message;
    EXPECT_EQ(Data(u"Select ID, M_SYN From EXTRA.ITEMS Order By ID"), (Rows{{u"7", u"Y"}, {u"8", u"Y"}}));
    ASSERT_EQ(CmdTableMarkSynchronised(m_page, Args(Fields(u"3.0¤TBL(ITEMS)¤0¤ID = 7"))), 1) << Error().message;
    EXPECT_EQ(Data(u"Select ID, M_SYN From EXTRA.ITEMS Order By ID"), (Rows{{u"7", u"N"}, {u"8", u"Y"}}));
    ASSERT_EQ(CmdTableDeleteSynchronized(m_page, Args(Fields(u"3.0¤TBL(ITEMS)¤3¤"))), 1) << Error().message;
    EXPECT_EQ(Data(u"Select ID, M_SYN From EXTRA.ITEMS"), (Rows{{u"8", u"Y"}}));
    // Row 2 has carried the mark N since SetUp. Had one of the deletes gone to this table, that
    // row would be gone.
    ExpectDataFile("Select ID, M_SYN From ITEMS Order By ID;", "1|Y\n2|N\n");
    EXPECT_TRUE(IsListedAsAttached(m_page.attachedDatabases, u"EXTRA"));
}

}  // namespace
}  // namespace command_tests
