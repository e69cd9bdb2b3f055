// Commands 59 (free SQL), 22 (statement builder) and 41 (stored procedures) on real
// files (and a recording server pool for the remote side): targets, RECORDCOUNT,
// M_SYN, filters and their refusal, values with apostrophes, and the error sites.
#include "CommandTestSupport.h"

#include "commands/database/SqlCommands.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"

namespace command_tests {
namespace {

// A server pool that records the statements and answers one row.
class RecordingPool : public RemoteConnectionPool {
public:
    // Reports success with slot 3 without connecting. The other methods ignore the slot they are
    // given.
    int Open(int32_t& slot, const RemoteConnectionProfile&, CString&) override
    {
        slot = 3;
        return 0;
    }
    int Execute(int32_t, const CString& sql) override
    {
        executed.push_back(sql);
        return 0;
    }
    void ReleaseSlot(int32_t) override {}
    CString GetLastError(int32_t) override { return u"link error"; }
    // With MoveNext returning 0 at all times, a caller can step to one row at most, whatever
    // number rows holds.
    int MoveFirst(int32_t) override { return rows > 0; }
    int MoveNext(int32_t) override { return 0; }
    int IsEOF(int32_t) override { return rows == 0; }
    int32_t GetRowCount(int32_t) override { return rows; }
    int32_t GetColumnCount(int32_t) override { return 2; }
    // Column 0 is a date in digits and column 1 a name with an apostrophe. Any further column is
    // empty, which is what a third output receives.
    CString GetField(int32_t, int32_t column) override
    {
        if (rows == 0 || column > 1)
            return CString();
        return column == 0 ? CString(u"20240131") : CString(u"O'Brien");
    }
    DetachedResult DetachResult(int32_t) override { return DetachedResult(); }

    // A test sets this to 0 to get a call that succeeds but returns no row.
    int32_t rows = 1;
    // Statements in the order they were run, kept as the exact text sent. An empty list proves
    // that nothing went to the remote side.
    std::vector<CString> executed;
};

// Gives the tests a local table CLI of two rows, a control 5 that holds "old", and a remote
// database profile whose traffic ends in m_pool. The host only points to the pool, which lives as
// long as the fixture.
class SqlCommandsTest : public DatabaseCommandTest {
protected:
    void SetUp() override
    {
        m_fixture.AddDataTable(1, u"CLI", {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}, {u"QTY", 2}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"A1"}, {u"NAME", u"Ana"}, {u"QTY", u"3"}});
        m_fixture.InsertDataRow(u"CLI", {{u"CODE", u"B2"}, {u"NAME", u"O'Brien"}, {u"QTY", u"5"}});
        m_fixture.Insert(u"MFSYN", {{u"SYNNUM", u"4"}, {u"SYNSRV", u"127.0.0.1"}, {u"SYNPRT", u"9263"}});
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"6"}, {u"ODBTYP", u"1"}, {u"ODBODB", u"dsn"}, {u"ODBNUM", u"4"},
                                    {u"ODBUAQ", u"1"}, {u"ODBPRF", u"dbo"}});
        // Procedure 2 leads to database profile 6 through SPHIDP, and that profile leads to
        // synchronization profile 4 through ODBNUM. The owner dbo and the name sp_Totals meet in
        // the call as dbo."sp_Totals".
        m_fixture.Insert(u"MFSPH", {{u"SPHIDS", u"2"}, {u"SPHIDP", u"6"}, {u"SPHNOM", u"sp_Totals"}});
        OpenDatabases();
        m_page.AddControl(5, u"Five", u"old");
        m_host.pool = &m_pool;
    }

    CString Var(int index) { return m_page.globals.MainTable().GetValue(index); }
    uint8_t VarFlag(int index) { return m_page.globals.MainTable().GetFlag(index); }

    RecordingPool m_pool;
};

TEST_F(SqlCommandsTest, ExecuteSqlCopiesTheFirstRowIntoItsTargets)
{
    // The empty first field selects the data database, and blanks and a line break may stand
    // before the Select. CODE goes to VAR(1), NAME to VAR(2), QTY to control 5, and TVAR(4) is
    // left without a column.
    ASSERT_EQ(CmdExecuteSql(m_page, Args(Fields(u"¤\"  \r\nSelect CODE, NAME, QTY From CLI Where NAME = 'O''Brien'\"¤"
                                               u"VAR(1)¦¦VAR(2)¦CTRL(5)§2¦TVAR(4)¤0¤"))),
              1)
        << Error().message;
    EXPECT_EQ(Var(1), CString(u"B2"));
    EXPECT_EQ(Var(2), CString(u"O'Brien")) << "the empty entry takes no column";
    EXPECT_EQ(m_page.ControlValue(5), CString(u"5"));
    EXPECT_EQ(m_context->GetTemporary(4), CString()) << "more targets than columns: empty";
    EXPECT_EQ(m_page.recordCount, 1);
    EXPECT_EQ(Error().code, 0);
}

TEST_F(SqlCommandsTest, ExecuteSqlWithoutRowsAssignsOnlyWithTheFlag)
{
    m_page.globals.MainTable().Set(1, u"kept", true, kVariableText);
    // An empty flag counts as 0: the target keeps its value, yet the record count still drops to
    // 0.
    for (const char16_t* flag : {u"0", u""}) {
        CmdExecuteSql(m_page, Args(Fields(u"DBPRF(0)¤\"Select CODE From CLI Where 1=2\"¤VAR(1)¤") + flag));
        EXPECT_EQ(Var(1), CString(u"kept"));
        EXPECT_EQ(m_page.recordCount, 0);
    }
    CmdExecuteSql(m_page, Args(Fields(u"DBPRF(-1)¤\"Select CODE From CLI Where 1=2\"¤VAR(1)¤1")));
    EXPECT_EQ(Var(1), CString());

    // Statements that change rows run as well, on the data database for "DBPRF(1".
    ASSERT_EQ(CmdExecuteSql(m_page, Args(Fields(u"DBPRF(1¤\"Insert Into CLI(CODE, NAME, M_SYN) Values('C3', 'D''Arcy', 'N')\"¤VAR(1)¤0"))), 1)
        << Error().message;
    // The file's content is compared as text, with a bar between columns and a line break after
    // each row.
    ExpectDataFile("Select CODE, NAME, M_SYN From CLI Where CODE = 'C3';", "C3|D'Arcy|N\n");
}

TEST_F(SqlCommandsTest, ExecuteSqlFailures)
{
    m_page.globals.MainTable().Set(1, u"kept", true, kVariableText);
    // The whole text is refused, not just its second statement: both rows remain, and VAR(1) keeps
    // its value although the last field is 1.
    CmdExecuteSql(m_page, Args(Fields(u"¤\"Select CODE From CLI; Delete From CLI\"¤VAR(1)¤1"), 12));
    EXPECT_EQ(Error().code, -103);
    EXPECT_EQ(Error().location, CString(u"1.174"));
    EXPECT_EQ(Error().actionId, 12);
    EXPECT_TRUE(Error().message.Right(36) == CString(u"Unauthorized SQL Injection detected!")) << Error().message;
    EXPECT_EQ(Var(1), CString(u"kept"));
    ExpectDataFile("Select Count(*) From CLI;", "2\n");

    // The host and the page's environment each hold a pointer to the data database, so both are
    // cleared.
    m_host.data = nullptr;
    m_page.environment.dataDatabase = nullptr;
    CmdExecuteSql(m_page, Args(Fields(u"¤\"Select 1\"¤VAR(1)¤1")));
    EXPECT_EQ(Error().code, -103) << "no data database";
}

TEST_F(SqlCommandsTest, StatementBuilderInsertUpdateDelete)
{
    // Kind 1 inserts. The second NAME, behind the empty entry, must not replace O'Neil.
    ASSERT_EQ(CmdSqlStatement(m_page, Args(Fields(u"3.0¤1¤TBL(CLI)¤COL(CODE)§1§§\"Z9\"¦COL(NAME)§1§§\"O'Neil\"¦"
                                                 u"COL(QTY)§2§§7¦¦COL(NAME)§1§§\"ignored\"¤0¤0"))),
              1)
        << Error().message;
    // M_SYN is N although no column entry names it: the builder adds it to the insert.
    ExpectDataFile("Select CODE, NAME, QTY, M_SYN From CLI Where CODE = 'Z9';", "Z9|O'Neil|7|N\n");

    ASSERT_EQ(CmdSqlStatement(m_page, Args(Fields(u"3.0¤2¤TBL(CLI)¤COL(NAME)§1§§\"It's\"¤CODE = 'A1'¤0¤0"))), 1)
        << Error().message;
    // Only the updated row A1 turns to N. B2 still has the Y that the seeded rows start with.
    ExpectDataFile("Select CODE, NAME, M_SYN From CLI Order By CODE;", "A1|It's|N\nB2|O'Brien|Y\nZ9|O'Neil|N\n");

    // Kind 4 deletes, here in the shorter 2.4 layout that ends with the filter. The character 5
    // stands where SQL needs the quote around a text, while the apostrophe inside the value is
    // doubled as usual.
    ASSERT_EQ(CmdSqlStatement(m_page, Args(Fields(u"2.4¤4¤TBL(CLI)¤NAME = \x05O''Neil\x05"))), 1) << Error().message;
    ExpectDataFile("Select CODE From CLI Order By CODE;", "A1\nB2\n");
    EXPECT_EQ(m_page.recordCount, 0) << "only a select sets RECORDCOUNT";
}

TEST_F(SqlCommandsTest, UnfilteredUpdatesAndDeletesAreRefusedWhenAsked)
{
    m_page.flags.blockDeleteUpdateNoWhereOff = true;
    CmdSqlStatement(m_page, Args(Fields(u"3.0¤2¤TBL(CLI)¤COL(NAME)§1§§\"all\"¤¤0¤0")));
    EXPECT_EQ(Error().code, -104);
    EXPECT_EQ(Error().location, CString(u"1.129"));
    // A filter of blanks counts as no filter. A refused delete reports 1.131 where the update
    // reported 1.129.
    CmdSqlStatement(m_page, Args(Fields(u"2.4¤4¤TBL(CLI)¤   ")));
    EXPECT_EQ(Error().code, -104);
    EXPECT_EQ(Error().location, CString(u"1.131"));
    ExpectDataFile("Select CODE, NAME From CLI Order By CODE;", "A1|Ana\nB2|O'Brien\n");

    m_page.flags.blockDeleteUpdateNoWhereOff = false;
    m_page.flags.blockDeleteUpdateNoWhereOn = true;  // no effect on a local table
    ASSERT_EQ(CmdSqlStatement(m_page, Args(Fields(u"3.0¤2¤TBL(CLI)¤COL(NAME)§1§§\"all\"¤¤0¤0"))), 1);
    ExpectDataFile("Select CODE, NAME, M_SYN From CLI Order By CODE;", "A1|all|N\nB2|all|N\n");
}

TEST_F(SqlCommandsTest, StatementBuilderSelectReadsTypedTargets)
{
    m_page.globals.MainTable().Set(3, u"", true, kVariableText);
    // The lists run in parallel by position: QTY has type 2 and goes to VAR(1), NAME has type 1
    // and goes to VAR(2), CODE has type 0 and goes to VAR(3). Type 2 leaves its variable flagged
    // as a number.
    ASSERT_EQ(CmdSqlStatement(m_page, Args(Fields(u"3.0¤3¤TBL(CLI)§COL(QTY),COL(NAME),COL(CODE)§2,1,0§,,§,,§"
                                                 u"VAR(1),VAR(2),VAR(3)¤NAME = 'O''Brien'¤0¤0"))),
              1)
        << Error().message;
    EXPECT_EQ(Var(1), CString(u"5"));
    EXPECT_EQ(VarFlag(1), kVariableNumber);
    EXPECT_EQ(Var(2), CString(u"O'Brien"));
    EXPECT_EQ(VarFlag(2), kVariableText);
    EXPECT_EQ(Var(3), CString(u"B2"));
    EXPECT_EQ(m_page.recordCount, 1);

    // With Count as the column's function and no filter, the target gets the number of rows, 2.
    ASSERT_EQ(CmdSqlStatement(m_page, Args(Fields(u"3.0¤3¤TBL(CLI)§COL(CODE)§1§§Count§TVAR(2)¤¤0¤0"))), 1);
    EXPECT_EQ(m_context->GetTemporary(2), CString(u"2"));

    m_page.globals.MainTable().Set(1, u"kept", true, kVariableText);
    CmdSqlStatement(m_page, Args(Fields(u"3.0¤3¤TBL(CLI)§COL(CODE)§1§§§VAR(1)¤CODE = 'none'¤0¤0")));
    EXPECT_EQ(Var(1), CString(u"kept"));
    // The last field decides what an empty result does: 0 above kept the old value, while 1 here
    // clears the target.
    CmdSqlStatement(m_page, Args(Fields(u"3.0¤3¤TBL(CLI)§COL(CODE)§1§§§VAR(1)¤CODE = 'none'¤0¤1")));
    EXPECT_EQ(Var(1), CString());
    EXPECT_EQ(m_page.recordCount, 0);
}

// A kind other than 1 to 4 composes an empty statement: it runs, changes nothing and the
// command succeeds (it used to report -103).
TEST_F(SqlCommandsTest, AnUnknownStatementKindRunsAnEmptyStatement)
{
    m_page.recordCount = 7;
    for (const char16_t* kind : {u"0", u"5", u""}) {
        // A leftover error is planted so that the check for code 0 shows that the command clears
        // it. The record count of 7 serves the same way to show that it is not touched.
        SetError(&m_page.errors, -99, u"stale", u"0.0", 1);
        EXPECT_EQ(CmdSqlStatement(m_page, Args(Fields(u"3.0¤") + kind + Fields(u"¤TBL(CLI)"))), 1) << Error().message;
        EXPECT_EQ(Error().code, 0);
        EXPECT_EQ(m_page.recordCount, 7);
    }
    ExpectDataFile("Select CODE, NAME, QTY, M_SYN From CLI Order By CODE;", "A1|Ana|3|Y\nB2|O'Brien|5|Y\n");
    EXPECT_TRUE(m_pool.executed.empty());
}

// A date laid out into an SQL pattern (one holding parentheses) stands bare in the
// statement: only digits may go there; an empty value is null.
TEST_F(SqlCommandsTest, ADateBareInAnSqlPatternMustBeDigits)
{
    const CString pattern = u"TO_DATE('YYYYMMDD')";
    CString literal;
    CString error;
    ASSERT_TRUE(RenderSqlValue(m_page, nullptr, u"3", pattern, u"\"20240105\"", false, literal, error));
    EXPECT_EQ(literal, CString(u"TO_DATE('20240105')"));
    // The null replaces the whole pattern, with no TO_DATE around it.
    ASSERT_TRUE(RenderSqlValue(m_page, nullptr, u"3", pattern, u"\"\"", false, literal, error));
    EXPECT_EQ(literal, CString(u"null"));
    // Laid out as it stands, this value would close the text and the parenthesis and add a
    // condition of its own.
    EXPECT_FALSE(RenderSqlValue(m_page, nullptr, u"3", pattern, u"\"1') Or (1=1\"", false, literal, error));
    EXPECT_NE(error.Find(u"is not a valid date or time!"), -1) << error.ToUtf8();
    // Without parentheses the laid-out value is a quoted text, whatever it holds.
    ASSERT_TRUE(RenderSqlValue(m_page, nullptr, u"3", u"YYYY-MM-DD", u"\"x'y\"", false, literal, error));
    EXPECT_EQ(literal.Left(1), CString(u"'"));
}

TEST_F(SqlCommandsTest, ProceduresRenderTheirInputsAndReadTheFirstRow)
{
    // Each input is a type, a pattern and an expression. Type 2 gives a bare 5, type 1 a quoted
    // text with its apostrophe doubled, and type 3 lays 20240131 out by its pattern as
    // '2024-01-31'. Outputs have the same three parts, with the target last.
    ASSERT_EQ(CmdCallProcedure(m_page, Args(Fields(u"SPRC(2)¤¤2§§5¦1§§\"O'Brien\"¦3§YYYY-MM-DD§\"20240131\"¤"
                                                   u"3§YYYYMMDD§VAR(1)¦1§§VAR(2)¦2§§VAR(3)¤0¤0¤0¤"))),
              1)
        << Error().message;
    ASSERT_EQ(m_pool.executed.size(), 1u);
    EXPECT_EQ(m_pool.executed[0], CString(u"{CALL dbo.\"sp_Totals\" (5, 'O''Brien', '2024-01-31')}"));
    EXPECT_EQ(Var(1), CString(u"20240131"));
    EXPECT_EQ(Var(2), CString(u"O'Brien"));
    EXPECT_EQ(Var(3), CString()) << "more outputs than columns";
    EXPECT_EQ(m_page.recordCount, 1);

    m_pool.rows = 0;
    m_page.globals.MainTable().Set(2, u"kept", true, kVariableText);
    ASSERT_EQ(CmdCallProcedure(m_page, Args(Fields(u"SPRC(2)¤¤¤1§§VAR(2)¤0¤0¤0¤"))), 1);
    // Without inputs the call has no parentheses at all, not an empty pair.
    EXPECT_EQ(m_pool.executed.back(), CString(u"{CALL dbo.\"sp_Totals\" }"));
    EXPECT_EQ(Var(2), CString(u"kept"));
    // The third of the closing flags is now 1, so a call without rows clears its targets.
    ASSERT_EQ(CmdCallProcedure(m_page, Args(Fields(u"SPRC(2)¤¤¤1§§VAR(2)¤0¤0¤1¤"))), 1);
    EXPECT_EQ(Var(2), CString());

    // A bare date pattern takes digits only.
    CmdCallProcedure(m_page, Args(Fields(u"SPRC(2)¤¤3§CONVERT(date,'YYYY-MM-DD')§\"1') Drop Table X --\"¤¤0¤0¤0¤")));
    EXPECT_EQ(Error().code, -203);
    EXPECT_EQ(Error().location, CString(u"1.145"));
    // MFSPH holds only procedure 2, so number 7 is reported as missing with -410.
    CmdCallProcedure(m_page, Args(Fields(u"SPRC(7)¤¤¤¤0¤0¤0¤")));
    EXPECT_EQ(Error().code, -410);
    EXPECT_EQ(Error().location, CString(u"1.142"));
}

}  // namespace
}  // namespace command_tests
