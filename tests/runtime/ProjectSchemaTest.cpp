// The project schema: its create statements run on SQLite, give the columns in the
// order the readers select them, and an untouched row reads as an empty row should.
#include "runtime/ProjectSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Owns one private in-memory SQLite connection, so every object starts as an empty database that
// vanishes when it is destroyed. Pass it by reference, as ColumnNames does: a copy would share the
// handle and close it twice.
class MemoryDatabase {
public:
    MemoryDatabase() { sqlite3_open(":memory:", &m_db); }
    // sqlite3_close refuses to close while a prepared statement is still open, which is why
    // Columns and Row finalize theirs before they return.
    ~MemoryDatabase() { sqlite3_close(m_db); }
    // Returns the SQLite result code and drops any rows, so a Select run through here proves only
    // that its tables and columns exist and that it runs. The UTF-8 temporary lives until the call
    // returns.
    int Exec(const CString& sql) { return sqlite3_exec(m_db, sql.ToUtf8().c_str(), nullptr, nullptr, nullptr); }
    // Column names and declared types of a table, in table order.
    std::vector<std::pair<std::string, std::string>> Columns(const std::string& table)
    {
        std::vector<std::pair<std::string, std::string>> columns;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Field 0 of table_info is the column's position; 1 is its name and 2 its declared
            // type. The strings copy the texts at once, because the next step invalidates SQLite's
            // pointers.
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
        }
        sqlite3_finalize(statement);
        return columns;
    }
    // The first row of a query as texts ("<null>" for NULL), empty when it fails.
    std::vector<std::string> Row(const std::string& sql)
    {
        std::vector<std::string> row;
        sqlite3_stmt* statement = nullptr;
        // The step runs only after a successful prepare, and only once, so later rows are ignored.
        // A query that matches nothing gives the same empty vector as one that fails.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = sqlite3_column_text(statement, column);
                // SQLite hands back a null pointer for NULL but a valid one for an empty text, so
                // the marker keeps the two apart. Numbers arrive converted to text: 0 reads as
                // "0".
                row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
        }
        // Also reached when the prepare failed; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        return row;
    }

private:
    sqlite3* m_db = nullptr;
};

// Cuts a comma-separated list into names without their surrounding spaces. "PGDIDC, PGDTIP" is cut
// at index 6, then from 7 to the end as " PGDTIP", and gives two clean names. An empty list gives
// no names, and a comma at the very end adds no empty one.
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        // The last name has no comma after it, so it runs to the end of the list; the new start
        // then lies past the end and stops the loop.
        if (end == std::string::npos)
            end = list.size();
        std::string name = list.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        // For a piece made only of spaces the line above has already erased everything; the search
        // then returns npos, and npos + 1 wraps to 0, which is a valid position in an empty
        // string.
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
        start = end + 1;
    }
    return names;
}

// Keeps the table's own column order, which the comparisons below depend on, and drops the
// declared types.
std::vector<std::string> ColumnNames(MemoryDatabase& db, const std::string& table)
{
    std::vector<std::string> names;
    for (const auto& column : db.Columns(table))
        names.push_back(column.first);
    return names;
}

// The control definition row exactly as the control loader selects it.
const char* const kControlRow =
    "PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDIM1, PGDFNT, PGDFNS, PGDFNC, PGDFNP, "
    "PGDJTF, PGDFCR, PGDBCR, PGDSTP, PGDMSK, PGDDFV, PGDMNL, PGDMXL, PGDMNV, PGDMXV, PGDLHG, PGDIPT, PGDMND, "
    "PGDFOR, PGDTXT, PGDDSC, PGDFCE, PGDSVR, PGDSID, PGDSFD, PGDDFD, PGDTID, PGDTFD, PGDPTH, PGDPLN, PGDNOM, "
    "PGDSHD, PGDDEC, PGDSLV, PGDEVN, PGDTOS, PGDSQA, PGDOPT, PGDCTB, PGDCCL, PGDORB, PGDFLT, PGDLEP, PGDIDP, "
    "PGDBDR, PGDBDE, PGDTPM, PGDIM2, PGDTPC, PGDLNS, PGDIMX, PGDIMY, PGDXP2, PGDYP2, PGDWD2, PGDHG2, PGDANE, "
    "PGDATF, PGDMKV, PGDFVR, PGDSGL, PGDADS, PGDRHT, PGDTPB, PGDORC, PGDERC, PGDSRB, PGDSLT, PGDDET, PGDLCR, "
    "PGDSTC, PGDELH, PGDIMW, PGDIMH, PGDITX, PGDITY, PGDITW, PGDITH, PGDRDC, PGDCRP, PGDCRL, PGDPID, PGDLOP, "
    "PGDLOL, PGDCWP, PGDCWL, PGDCHP, PGDCHL, PGDSFS, PGDDBP, PGDTX1, PGDTX0, PGDBDC, PGDBSH, PGDNCP, PGDNCL, "
    "PGDHTX, PGDFS2, PGDWRP, PGDSFC, PGDSFP, PGDSBC, PGDACL";

// The columns of MFPAG in table order. The page reader's own statement has an empty literal after
// PAGIDJ, which is no column and so is not listed here.
const char* const kPageRow =
    "PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGDSC, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGSQL, PAGIMG, "
    "PAGPTH, PAGBIX, PAGBIY, PAGBIW, PAGBIH, PAGHDD, PAGBIM, PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, "
    "PAGHSC, PAGTBR, PAGSBR";

// GoogleTest builds a new fixture for each test, so each one gets freshly created, empty tables
// and rows inserted by one test never reach another.
class ProjectSchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a broken create statement
        // is reported here once and not as a string of missing tables.
        for (const CString& statement : ProjectCreateStatements())
            ASSERT_EQ(db.Exec(statement), SQLITE_OK) << statement;
    }
    MemoryDatabase db;
};

TEST_F(ProjectSchemaTest, CreatesEveryProjectTable)
{
    const std::set<std::string> expected = {"MFACT", "MFPAG", "MFPGD", "MFPGR", "MFPLN", "MFPTD", "MFLBL",
                                            "MFMLV", "MFVAR", "MFLVR", "MFTAB", "MFTBC", "MFIND", "MFODB",
                                            "MFSPH", "MFSYN", "MFPRT", "MFTER", "MFPRJ"};
    std::set<std::string> created;
    for (const ProjectTable& table : ProjectTables()) {
        created.insert(CString(table.name).ToUtf8());
        // SetUp has already run the create statements, so an empty column list means that the
        // table is listed but none of them made it.
        EXPECT_FALSE(db.Columns(CString(table.name).ToUtf8()).empty()) << CString(table.name);
    }
    EXPECT_EQ(created, expected);
    // The set hides duplicates: a twentieth entry that repeated MFACT would still leave 19 names
    // and pass the comparison above. The count catches it.
    EXPECT_EQ(ProjectTables().size(), expected.size());
}

TEST_F(ProjectSchemaTest, ControlRowHasTheLoadersColumnsInOrder)
{
    const std::vector<std::string> row = Split(kControlRow);
    ASSERT_EQ(row.size(), 111u);
    std::vector<std::string> columns = ColumnNames(db, "MFPGD");
    // The table holds the 111 selected columns plus PGDIDJ in front, which the loader uses only in
    // its Where clause. Stopping here on a wrong count also keeps front and erase below from
    // touching an empty vector.
    ASSERT_EQ(columns.size(), 112u);
    EXPECT_EQ(columns.front(), "PGDIDJ");
    columns.erase(columns.begin());
    EXPECT_EQ(columns, row);
    // The loader's statement itself runs on an empty page.
    EXPECT_EQ(db.Exec(CString("Select ") + kControlRow + " From MFPGD Where PGDIDJ = 1 And PGDPID=0 Order By PGDFOR Asc"),
              SQLITE_OK);
}

// Each reader's statement, as the runtime writes it, runs on the created tables; the
// tables whose rows are read by position list their columns in the same order.
TEST_F(ProjectSchemaTest, ReadersStatementsRun)
{
    // The tables are empty, so these check names and syntax, not results. A renamed or missing
    // column makes SQLite refuse the statement when it is prepared. The one insert leaves a row in
    // MFTER, which does not matter below, where only column names are read.
    const char* const statements[] = {
        "Select ACTACT, ACTPAR, ACTORD, ACTIDA From MFACT Where ACTIDJ = 1 And ACTIDC = -2 And ACTEVN = 'X4' "
        "COLLATE NOCASE Order By ACTORD Asc",
        "Select ACTEVN, ACTACT, ACTPAR, ACTORD, ACTIDA From MFACT Where ACTIDJ = 1 And ACTIDC = -2 And ACTEVN Not "
        "Like 'X%' COLLATE NOCASE Order By ACTORD Asc",
        "Select PAGIDJ,     '', PAGFSC, PAGWDT, PAGHGT, PAGDSC, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, "
        "PAGSQL, PAGIMG, PAGPTH, PAGBIX, PAGBIY, PAGBIW, PAGBIH, PAGHDD, PAGBIM, PAGEVN, PAGXP2, PAGYP2, PAGWD2, "
        "PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR From MFPAG Where PAGFPG = 1",
        "Select PGRRSP, PGRSCR, PGRPOS From MFPGR Where PGRIDJ = 1 And PGRIDC = 2 Order By PGRPOS",
        "Select PLNTIT From MFPLN Where PLNIDV=1 And PLNIDJ = 1",
        "Select PTDLBL, PTDWDT, PTDORD, PTDVAR, '1', PTDALI, PTDRND, PTDTXT, PTDCAL, PTDCAT, PTDLVR, PTDIND, "
        "PTDIPT, PTDMXL, PTDMSK, PTDMKV, PTDMLT, PTDVSB, PTDSGN, PTDTSP, PTDDSP, PTDRZS, PTDSFX From MFPTD Where "
        "PTDIDC = 3 And PTDPAR=0 Order By PTDORD Asc",
        "Select PTDIDP, PTDSCI, PTDPAR, PTDORD From MFPTD Where PTDIDC = 3 And PTDPAR > 0 Order By PTDPAR, PTDORD",
        "Select PTDTCT, PTDTPR, PTDIND From MFPTD Where PTDIDC = 3 And PTDPAR = 0 Order By PTDORD Asc",
        "Select LBLVAL, LBLFLD, LBLIDJ, LBLIDC, LBLPTD From MFLBL Where LBLIDL=1 And LBLIDJ>0 And LBLIDC>0 And "
        "LBLPTD>0 And LBLPGR<=0",
        "Select LBLVAL, LBLFLD, LBLIDJ, LBLPLN From MFLBL Where LBLIDL=1 And LBLIDJ>0 And LBLPLN>=0",
        "Select MLVVAL, MLVIDR From MFMLV Where MLVIDL=1 And MLVTYP=1",
        "Select VARIDV From MFVAR Where VARNOM='a'",
        "Select LVRIDV From MFLVR Where LVRIDJ=1 And LVRNOM='a'",
        "Select TABIDO, '', TABTAB, TABIDP, ODBNUM, ODBTYP From MFTAB Left Join MFODB On (TABIDP=ODBIDP)",
        "Select TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD From MFTBC Where TBCIDO = 1 Order By TBCORD",
        "Select TBCTYP, TBCORD, TBCCOL, TBCKEY, TBCIMK, TBCTPC From MFTBC, MFTAB Where TABTAB = 'T' And TBCIDO = "
        "TABIDO And (TBCTPC=1 Or TBCKEY=1) Order By TBCORD Asc",
        "Select TBCTYP, TBCCOL, TBCKEY, TBCORD, TBCMSK From MFTBC, MFTAB Where TABTAB = 'T' And TBCIDO = TABIDO And "
        "TBCTPD=1 Order By TBCORD Asc",
        "Select INDIDI, INDTBL, INDCOL, INDWAY, INDORD From MFIND Where INDIDI = 1 Order By INDORD",
        "Select ODBTYP, ODBODB, ODBDBN, ODBOUS, ODBOPW, ODBOLP, ODBPRT, ODBCST, ODBNUM, ODBLTM, ODBRTM, ODBUAQ, "
        "ODBNLO, ODBPRF, ODBPTH, TABFLT, TABFVR From MFTAB, MFODB Where TABTAB = 'T' And TABIDP = ODBIDP",
        "Select ODBTYP, ODBODB, ODBDBN, ODBOUS, ODBOPW, ODBOLP, ODBPRT, ODBCST, ODBNUM, ODBLTM, ODBRTM, ODBUAQ, "
        "ODBNLO, ODBPRF, SPHNOM, SYNSRV, SYNPRT, SYNTMO, SYNTNT, SYNTMW, SYNMPW, SYNENC From MFSPH, MFODB, MFSYN "
        "Where SPHIDS = 1 And SPHIDP = ODBIDP And ODBNUM = SYNNUM",
        "Select SYNTIP, SYNPRT, SYNBDR, SYNPAR, SYNDTB, SYNSTB, SYNFLX, SYNTMO, SYNTNT, SYNTMW, SYNREC, SYNALT, "
        "SYNNOM, SYNSRV, SYNTEL, SYNUSR, SYNPWD, SYNMPW, SYNCMG, SYNENC From MFSYN Where SYNNUM = 1",
        "Select SYNDSC, SYNTIP From MFSYN Where SYNNUM = 1",
        "Select ODBNOM, ODBPTH From MFODB Where ODBIDP = 1",
        "Select PRTPRT, PRTCTP, PRTCOM, PRTBDR, PRTDTB, PRTSTB, PRTPAR, PRTSRV, PRTTMW, PRTQRV, PRTACL From MFPRT "
        "Where PRTNUM = 1",
        "Select PRTNOM From MFPRT Where PRTNUM = 1",
        "Select TERVAL From Main.MFTER Where TERPAR='DB_ENCRYPT_KEY'",
        "Insert Into Main.MFTER(TERPAR, TERVAL) Values('DEF_LANG', '1')",
        "Update MFTAB Set TABSYN = 'Y'",
        "Update MFTBC Set TBCSYN = 'Y'",
    };
    // EXPECT rather than ASSERT, so one run reports every statement that fails.
    for (const char* statement : statements)
        EXPECT_EQ(db.Exec(statement), SQLITE_OK) << statement;

    // Tables read by position keep the readers' column order.
    std::vector<std::string> action = ColumnNames(db, "MFACT");
    // This is the order of the table itself; the selects above name their columns and take them in
    // another order, starting with ACTACT or ACTEVN.
    EXPECT_EQ(action, (std::vector<std::string>{"ACTIDJ", "ACTIDC", "ACTEVN", "ACTORD", "ACTACT", "ACTPAR", "ACTIDA"}));
    EXPECT_EQ(ColumnNames(db, "MFPAG"), Split(kPageRow));
    const std::vector<std::string> sync = ColumnNames(db, "MFSYN");
    // Two leading columns plus the 20 that the long MFSYN select above names in this order. The
    // check also makes begin() + 2 below a valid position.
    ASSERT_EQ(sync.size(), 22u);
    EXPECT_EQ(std::vector<std::string>(sync.begin() + 2, sync.end()),
              Split("SYNTIP, SYNPRT, SYNBDR, SYNPAR, SYNDTB, SYNSTB, SYNFLX, SYNTMO, SYNTNT, SYNTMW, SYNREC, "
                    "SYNALT, SYNNOM, SYNSRV, SYNTEL, SYNUSR, SYNPWD, SYNMPW, SYNCMG, SYNENC"));
    EXPECT_EQ(ColumnNames(db, "MFTER"), (std::vector<std::string>{"TERPAR", "TERVAL", "TERSYN"}));
}

// A row with only its key columns set reads as the readers expect of an empty row: no
// NULLs (a NULL would fail "PGDSFD = ''"), numbers 0, texts empty, no bound variable,
// not a plane title.
TEST_F(ProjectSchemaTest, UntouchedColumnsReadAsAnEmptyRow)
{
    for (const ProjectTable& table : ProjectTables()) {
        const std::string name = CString(table.name).ToUtf8();
        // Default Values fills each column from its declared default, and a column without one
        // becomes NULL, which the loop below reports by name. The row stays in the table for the
        // cases further down.
        ASSERT_EQ(db.Exec(CString(u"Insert Into ") + table.name + u" Default Values"), SQLITE_OK) << name;
        const std::vector<std::string> row = db.Row("Select * From " + name);
        // Ties the schema's column list to the table SQLite made, so that one index can be used
        // for both the value and its column name in the loop.
        ASSERT_EQ(row.size(), table.columns.size()) << name;
        for (size_t index = 0; index < row.size(); ++index)
            EXPECT_NE(row[index], "<null>") << name << "." << CString(table.columns[index].name);
    }
    struct Case {
        const char* sql;
        std::vector<std::string> expected;
    };
    // Defaults that carry meaning are pinned one by one, since empty, 0 and -1 are not
    // interchangeable: PGDMXL is empty while PTDMXL is -1. LBLPLN must be -1, because the reader's
    // condition LBLPLN>=0 would take a row holding 0 for a plane title.
    const Case cases[] = {
        {"Select PGDSVR, PGDSLV, PGDSFD, PGDSID, PGDHDD, PGDPID, PGDMXL From MFPGD", {"-1", "-1", "", "", "0", "0", ""}},
        {"Select PTDVAR, PTDLVR, PTDIDP, PTDMXL From MFPTD", {"-1", "-1", "", "-1"}},
        {"Select LBLPLN, LBLIDC From MFLBL", {"-1", "0"}},
        {"Select TBCTYP, TBCSIZ, TBCKEY From MFTBC", {"1", "0", "0"}},
        {"Select ACTIDJ, ACTEVN, ACTACT From MFACT", {"0", "", "0"}},
    };
    // Each table holds just the one row inserted above, so the first row that Row returns is the
    // untouched one.
    for (const Case& test : cases)
        EXPECT_EQ(db.Row(test.sql), test.expected) << test.sql;
}

// Colours and patterns must read back exactly as stored (a nine-digit colour with
// leading zeros would lose them in a numeric column); ids compare as numbers.
TEST_F(ProjectSchemaTest, AffinitiesKeepStoredForms)
{
    ASSERT_EQ(db.Exec("Insert Into MFPGD (PGDIDJ, PGDIDC, PGDFNC, PGDBCR, PGDFOR) Values ('10', '2', '000128255', "
                      "'000000000', '10')"),
              SQLITE_OK);
    // Inserted second but with the lower focus order, so neither insertion order nor text order,
    // where '10' comes before '9', would put it first.
    ASSERT_EQ(db.Exec("Insert Into MFPGD (PGDIDJ, PGDIDC, PGDFOR) Values ('10', '3', '9')"), SQLITE_OK);
    // The size is given as text with a leading zero; a numeric column would turn '010' into 10.
    ASSERT_EQ(db.Exec("Insert Into MFTBC (TBCIDO, TBCSIZ) Values (1, '010')"), SQLITE_OK);
    EXPECT_EQ(db.Row("Select PGDFNC, PGDBCR From MFPGD Where PGDIDC = 2"),
              (std::vector<std::string>{"000128255", "000000000"}));
    // Focus order sorts numerically: 9 before 10.
    EXPECT_EQ(db.Row("Select PGDIDC From MFPGD Where PGDIDJ = 10 Order By PGDFOR Asc"),
              (std::vector<std::string>{"3"}));
    // The stored form survives, although an untouched TBCSIZ reads as "0" in the test above.
    EXPECT_EQ(db.Row("Select TBCSIZ From MFTBC"), (std::vector<std::string>{"010"}));
}

// Needs no database: the lookups work on the schema's own list, so this is a plain TEST without
// the fixture.
TEST(ProjectSchema, LookupIgnoresCaseAndRefusesUnknownNames)
{
    const ProjectTable* page = FindProjectTable(u"mfpag");
    ASSERT_NE(page, nullptr);
    // The table found carries the schema's own upper-case spelling, not the one asked for.
    EXPECT_EQ(CString(page->name), u"MFPAG");
    // The index counts from 0: PAGIDJ is 0 and PAGFPG, the sixth name in kPageRow, is 5.
    EXPECT_EQ(ProjectColumnIndex(*page, u"pagfpg"), 5);
    EXPECT_EQ(FindProjectColumn(*page, u"PAGXYZ"), nullptr);
    // The whole name has to match; a known table name with more text behind it is not found.
    EXPECT_EQ(FindProjectTable(u"MFPAG; Drop Table MFACT"), nullptr);
    // sqlite_master exists in every SQLite database but is not a project table, so the lookup does
    // not know it.
    EXPECT_EQ(FindProjectTable(u"sqlite_master"), nullptr);
    const std::vector<const ProjectTable*> terminal = TerminalTables();
    // The count must hold before the two entries are indexed; their order, MFTER and then MFSYN,
    // is part of what is checked.
    ASSERT_EQ(terminal.size(), 2u);
    EXPECT_EQ(CString(terminal[0]->name), u"MFTER");
    EXPECT_EQ(CString(terminal[1]->name), u"MFSYN");
}

}  // namespace
