// The database commands as a project runs them: MFACT rows of a fixture project's page,
// run by the real executor on the real page window, whose Inputs are bound to a table of
// the data database. Each case reads its effect back through report rows (controls,
// variables, RECORDCOUNT, the error record through ERRORCODE, ERRORMSG and IERRORCODE)
// and through plain SQL on the data and project files.
#include "ActionRowsOnPage.h"

#include "commands/database/AttachedDatabases.h"
#include "controls/CMyListCtrl.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "pages/ControlContainer.h"
#include "platform/Settings.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/DatabaseAttach.h"
#include "runtime/Query.h"
#include "support/TempDir.h"

#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

// M_SYN is read along with the values, so a case also sees which rows a command marked. The order
// by CODE makes the comparison independent of where a row is stored.
constexpr const char16_t* kClientRows = u"Select CODE, NAME, QTY, M_SYN From CLI Order By CODE";

// The expected reports hold one inner list per Report row that runs, in the order of running: a
// Report in a loop body adds one per turn, and one that is skipped adds none. Because empty
// clients stand for the unchanged table, a case that expects CLI to end up with no rows cannot be
// written with this type.
struct DataCase {
    const char* name;
    std::vector<Row> rows;
    Reports reports;
    // The client table afterwards (kClientRows); empty: as it started.
    Rows clients = {};
};

// Fills a control before a record command reads it. The expression is evaluated, so a text carries
// its own quotes: Set(1, u"1", u"\"C3\"") stores C3, while Set(3, u"2", u"7") stores the number 7.
Row Set(int controlId, const char16_t* type, const char16_t* expression)
{
    return {33, CString(u"CTRL(") + IntToString(controlId) + u")" + u'\x02' + type + u'\x02' + expression};
}

// Rows that report "number" when a comparison reads the variable as a number (9 < 10000)
// and "text" when it reads it as a text ("9..." > "10000").
std::vector<Row> IsNumber(const char16_t* variable)
{
    // One of the two reports runs, so a use of this adds exactly one entry to the expected
    // reports. The probe tells the readings apart when the value is below 10000 and its first
    // digit is above 1: 9263 is less than 10000 as a number but greater as a text, whereas 1 would
    // be less in both.
    const CString condition = CString(variable) + Fields(u"°301<°30110000");
    return {{31, condition}, Report({u"\"number\""}), {25, u""}, Report({u"\"text\""}), {32, u""}};
}

// IsNumber gives five rows, which cannot stand as one element in a braced list of rows. Join
// flattens such groups and keeps their order, so the probe sits at its place inside a loop body or
// between two commands.
std::vector<Row> Join(std::initializer_list<std::vector<Row>> parts)
{
    // The parts are copied, because the elements of an initializer list are const and cannot be
    // moved from.
    std::vector<Row> rows;
    for (const std::vector<Row>& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// Gives the cases a project with the table CLI, two known client rows and a runner. A test first
// writes its extra profile, table or parameter rows into the project, then calls RunCases, which
// opens the project and the data.
class DatabaseCommandsOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the next line already writes into the project.
        ActionRowsPageTest::SetUp();
        // CODE is the column with the closing true, and the record commands below treat it as the
        // key: 7 refuses a second A1, 6 turns into an update for it, and 8 and 9 find their row by
        // it.
        project.AddDataTable(1, u"CLI", {{u"CODE", 1, u"10", u"0", true}, {u"NAME", 1}, {u"QTY", 2, u"8"}});
    }

    // Opens the project database again as a project run holds it: in its exclusive
    // transaction.
    void HoldProjectExclusively()
    {
        // The same Database object is opened a second time, so the ordinary connection has to be
        // given up first. It also could not stay beside an exclusive transaction on the same file.
        database.Close();
        // A failed assertion leaves this helper but not its caller. The caller then goes on with a
        // closed project database, so later failures of such a run follow from this one.
        ASSERT_TRUE(database.Open(project.ProjectDevicePath(),
                                  platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                  kDatabaseBusyTimeoutMs, true));
    }

    // The two client rows every case starts from.
    void ResetClients()
    {
        // The cases of a test share one data file, so what the case before inserted, changed or
        // deleted is cleared here before the two rows go in again.
        project.QueryData(u"Delete From CLI");
        // M_SYN is not given, yet the rows read back with Y. A later N therefore shows that a
        // command marked the row.
        project.InsertDataRow(u"CLI", {{u"CODE", u"A1"}, {u"NAME", u"Ana"}, {u"QTY", u"3"}});
        // The apostrophe would end an SQL literal early if a command put the name into a statement
        // without doubling it, so a case that touches this row also checks the quoting.
        project.InsertDataRow(u"CLI", {{u"CODE", u"B2"}, {u"NAME", u"O'Brien"}, {u"QTY", u"5"}});
    }
    // Has to agree with ResetClients row by row and with the column order of kClientRows, as it is
    // the expected result of the cases that leave the table alone.
    Rows StartingClients() const { return {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"5", u"Y"}}; }

    // Inputs 1 to 3 read and write CLI's columns: the page keeps a handle of CLI.
    void AddClientInputs(int pageId)
    {
        // The numbers start again at 1 for each page, so CTRL(1), CTRL(2) and CTRL(3) mean CODE,
        // NAME and QTY in each case of RunCases.
        int id = 0;
        for (const char16_t* column : {u"CODE", u"NAME", u"QTY"}) {
            ++id;
            // Both column pairs name the same CLI column, one pair for reading and one for
            // writing. QTY alone gets the input type 2. The vertical positions come out as 40, 70
            // and 100, so the Inputs do not lie on top of each other.
            project.AddControl(pageId, id, testing_support::kInputControl, column,
                               {{u"PGDSID", u"CLI"}, {u"PGDDFD", column}, {u"PGDTID", u"CLI"}, {u"PGDTFD", column},
                                {u"PGDIPT", id == 3 ? u"2" : u"1"}, {u"PGDYPS", IntToString(10 + 30 * id)}});
        }
    }

    // Works in two passes: one page per case goes into the project, then the project is opened
    // once and the pages run in turn. Between cases only the rows of CLI are reset. Profiles,
    // parameters and files keep what an earlier case did to them, so the order of the cases can
    // matter.
    void RunCases(const std::vector<DataCase>& cases, bool exclusiveProject = false)
    {
        int pageId = 0;
        for (const DataCase& c : cases) {
            // Pages are numbered from 1 in the order of the cases. The second loop counts in the
            // same way, which is what pairs a case with its page.
            AddCasePage(++pageId, c.rows);
            AddClientInputs(pageId);
        }
        // Comes after the first loop, so that the pages and controls are already in the project
        // file when it is opened.
        OpenProjectAndData();
        // Has to follow the opening, which would otherwise set up an ordinary connection, and come
        // before the first page runs.
        if (exclusiveProject)
            HoldProjectExclusively();
        pageId = 0;
        for (const DataCase& c : cases) {
            // Puts the name of the case into the message of a failure inside this turn of the
            // loop.
            SCOPED_TRACE(c.name);
            // Runs before the page does, so that the page's handle of CLI finds both client rows
            // when it is queried.
            ResetClients();
            const Reports reports = RunCase(++pageId);
            // The loop below indexes both lists with one counter, so unequal lengths must stop
            // here. The assertion returns from RunCases, and the cases after the failing one do
            // not run.
            ASSERT_EQ(reports.size(), c.reports.size());
            for (size_t index = 0; index < reports.size(); ++index)
                EXPECT_EQ(reports[index], c.reports[index]) << Describe(reports[index]);
            // The table is read with plain SQL and not through the page's handle, so a change that
            // only the controls show would not pass. Cases without expected clients check here
            // that nothing was written.
            EXPECT_EQ(project.QueryData(kClientRows), c.clients.empty() ? StartingClients() : c.clients);
        }
    }
};

// Follows the position of the page's handle on CLI. A move changes the current record, and row 21
// then copies that record into the Inputs, where CTRL( reads it.
TEST_F(DatabaseCommandsOnPageTest, TableHandlesMoveFilterAndFindRecords)
{
    // Has to stand between a move and the report of the controls, because the report reads what
    // the controls show and not the record the handle stands on.
    const Row refresh{21, Fields(u"0¤1¤0")};
    auto on = [](int code) { return Row{code, u"TBL(CLI)"}; };
    // With two rows, 13 lands on B2, so a following 10 has nowhere to go: it reports -301 and the
    // controls still show B2. In the 231 case the first report is still A1, although the
    // descending order is already set. The order counts from 44, after which 12 finds B2 first. A
    // filter on a column that does not exist likewise shows its error once 44 runs the query. The
    // last case names a table without a handle and leaves the error code at 0.
    RunCases({
        {"10 after the query lands on the first row; 21 shows it",
         {on(10), Report({u"ERRORCODE"}), refresh, Report({u"CTRL(1)", u"CTRL(2)", u"CTRL(3)"})},
         {{u"0"}, {u"A1", u"Ana", u"3"}}},
        {"11 right after the query fails and stands on the first row",
         {on(11), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}), refresh, Report({u"CTRL(1)"})},
         {{u"-301", u"Record not found or was already on first record!", u"1.5"}, {u"A1"}}},
        {"13 then 10 past the end stays on the last row",
         {on(13), on(10), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}), refresh,
          Report({u"CTRL(1)", u"CTRL(2)"})},
         {{u"-301", u"Record not found or reached end of records!", u"1.3"}, {u"B2", u"O'Brien"}}},
        {"12 goes back to the first row",
         {on(13), on(12), Report({u"ERRORCODE"}), refresh, Report({u"CTRL(1)"})},
         {{u"0"}, {u"A1"}}},
        {"231 orders the rows from the next 44 on",
         {on(10), {231, Fields(u"2.4¤TBL(CLI)¤0¤order by CODE desc¤0¤")}, on(12), refresh, Report({u"CTRL(1)"}),
          on(44), on(12), refresh, Report({u"CTRL(1)", u"ERRORCODE"})},
         {{u"A1"}, {u"B2", u"0"}}},
        {"44 with a filter the database refuses reports the query's error",
         {{231, Fields(u"2.4¤TBL(CLI)¤0¤NOPE = 1¤0¤")}, on(44), Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-103", u"1.1178"}}},
        {"431 finds the record by a column",
         {{431, Fields(u"TBL(CLI)¤NAME§1§\"O'Brien\"")}, Report({u"ERRORCODE"}), refresh, Report({u"CTRL(1)"})},
         {{u"0"}, {u"B2"}}},
        {"431 without a match reports it",
         {{431, Fields(u"TBL(CLI)¤NAME§1§\"nobody\"")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-301", u"1.1493"}}},
        {"a table no handle names: the moves do nothing",
         {{10, u"TBL(ITEMS)"}, Report({u"ERRORCODE"})},
         {{u"0"}}},
    });
}

// The Set rows stand in for a user's typing: 6, 7, 8 and 9 take their values and the key from the
// Inputs and not from their own parameter, which names just the table.
TEST_F(DatabaseCommandsOnPageTest, RecordsAreWrittenFromTheBoundControls)
{
    // A written row turns to N while its neighbour keeps Y, so the expected clients show both the
    // values and which row was touched. The refused cases give no clients and so check that the
    // table is unchanged: a text such as 0 Or 1=1 in QTY ends with -310 before it can widen the
    // condition of the update. In the 136 case both rows become N, and the second command sets B2
    // alone back to Y. In the case with 20 and 3, A1 is first made unsent, so it is the one row
    // deleted.
    RunCases({
        {"7 inserts the controls' values, marked unsent",
         {Set(1, u"1", u"\"C3\""), Set(2, u"1", u"\"O'Neil\""), Set(3, u"2", u"7"), {7, u"TBL(CLI)"},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"5", u"Y"}, {u"C3", u"O'Neil", u"7", u"N"}}},
        {"7 refuses a key that exists",
         {Set(1, u"1", u"\"A1\""), Set(2, u"1", u"\"x\""), Set(3, u"2", u"1"), {7, u"TBL(CLI)"},
          Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-306", u"1.31"}}},
        {"6 updates the row of an existing key",
         {Set(1, u"1", u"\"A1\""), Set(2, u"1", u"\"Anna\""), Set(3, u"2", u"4"), {6, u"TBL(CLI)"},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Anna", u"4", u"N"}, {u"B2", u"O'Brien", u"5", u"Y"}}},
        {"8 updates by the key control",
         {Set(1, u"1", u"\"B2\""), Set(2, u"1", u"\"Bea O'Hara\""), Set(3, u"2", u"12"), {8, u"TBL(CLI)"},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"Bea O'Hara", u"12", u"N"}}},
        {"8 refuses a condition in a number",
         {Set(1, u"1", u"\"A1\""), Set(2, u"1", u"\"x\""), Set(3, u"1", u"\"0 Or 1=1\""), {8, u"TBL(CLI)"},
          Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-310", u"1.17"}}},
        {"9 deletes by the key control",
         {Set(1, u"1", u"\"B2\""), Set(2, u"1", u"\"O'Brien\""), Set(3, u"2", u"5"), {9, u"TBL(CLI)"},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}}},
        {"136 marks every row unsent, then one row sent by a condition",
         {{136, Fields(u"3.0¤TBL(CLI)¤0¤")}, {136, Fields(u"2.4¤TBL(CLI)¤1¤ CODE = 'B2' ")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"N"}, {u"B2", u"O'Brien", u"5", u"Y"}}},
        {"136 on a table the data database lacks",
         {{136, Fields(u"3.0¤TBL(NOPE)¤1¤")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-103", u"1.460"}}},
        {"20 deletes only the unsent rows",
         {{136, Fields(u"2.4¤TBL(CLI)¤0¤CODE = 'A1'")}, {20, Fields(u"3.0¤TBL(CLI)¤3¤")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"B2", u"O'Brien", u"5", u"Y"}}},
        {"20 with a condition and only the sent rows",
         {{20, Fields(u"2.4¤TBL(CLI)¤2¤CODE = 'B2'")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}}},
        {"20 on a table the data database lacks",
         {{20, Fields(u"3.0¤TBL(NOPE)¤0¤")}, Report({u"IERRORCODE"})},
         {{u"1.115"}}},
    });
}

// Covers statements given as a text (59), built from parts (22), sent to a procedure (41) and
// looped over (70 to 71).
TEST_F(DatabaseCommandsOnPageTest, StatementsProceduresAndLoopsOverQueries)
{
    // A stored procedure of a remote database reached through synchronisation profile 4.
    project.Insert(u"MFSYN", {{u"SYNNUM", u"4"}, {u"SYNSRV", u"127.0.0.1"}, {u"SYNPRT", u"9263"}});
    // The procedure is found through a chain of rows: SPRC(2) is the MFSPH row below, its SPHIDP 6
    // names this profile, and ODBNUM 4 here names the synchronisation row above. The case of the
    // unreachable server needs that no program on this machine listens on the port of that row.
    project.Insert(u"MFODB", {{u"ODBIDP", u"6"}, {u"ODBTYP", u"1"}, {u"ODBODB", u"dsn"}, {u"ODBNUM", u"4"},
                              {u"ODBPRF", u"dbo"}});
    // Procedure 2 is the one procedure in the project, so SPRC(7) below finds none and ends with
    // -410 instead of a connection error.
    project.Insert(u"MFSPH", {{u"SPHIDS", u"2"}, {u"SPHIDP", u"6"}, {u"SPHNOM", u"sp_Totals"}});
    // 59 fills its targets by position: the first column goes to VAR(1), the second to CTRL(2),
    // the third to TVAR(4). It runs its text as given, so that insert names M_SYN itself, whereas
    // 22 marks the rows it inserts or updates without being told. The second statement behind a
    // semicolon is a delete, and the unchanged table shows that it never ran. The typed loop gives
    // two reports per turn, one from the probe and one with the values, hence four for two rows.
    // The failing loop would add a "body" report if it made a turn.
    RunCases({
        {"59 copies the first row into a variable, a control and a temporary",
         {{59, Fields(u"¤\"Select CODE, NAME, QTY From CLI Where NAME = 'O''Brien'\"¤VAR(1)¦CTRL(2)¦TVAR(4)¤0")},
          Report({u"VAR(1)", u"CTRL(2)", u"TVAR(4)", u"RECORDCOUNT", u"ERRORCODE"})},
         {{u"B2", u"O'Brien", u"5", u"1", u"0"}}},
        {"59 runs a statement that changes rows",
         {{59, Fields(u"DBPRF(0)¤\"Insert Into CLI(CODE, NAME, QTY, M_SYN) Values('C3', 'D''Arcy', 1, 'N')\"¤VAR(1)¤0")},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"5", u"Y"}, {u"C3", u"D'Arcy", u"1", u"N"}}},
        // Only a text that begins with "select" or "pragma" holds rows: a "With ... Select"
        // runs as a statement. Before, its row was stored as a query's would be.
        {"59 runs a With ... Select as a statement and stores no row",
         {{33, Fields(u"VAR(1)¤1¤\"kept\"")}, {59, Fields(u"¤\"With x As (Select 5) Select * From x\"¤VAR(1)¤0")},
          Report({u"VAR(1)", u"RECORDCOUNT", u"ERRORCODE"})},
         {{u"kept", u"0", u"0"}}},
        {"59 refuses a second statement behind the first",
         {{33, Fields(u"VAR(1)¤1¤\"kept\"")}, {59, Fields(u"¤\"Select CODE From CLI; Delete From CLI\"¤VAR(1)¤1")},
          Report({u"VAR(1)", u"ERRORCODE", u"IERRORCODE"})},
         {{u"kept", u"-103", u"1.174"}}},
        {"22 inserts from column items",
         {{22, Fields(u"3.0¤1¤TBL(CLI)¤COL(CODE)§1§§\"Z9\"¦COL(NAME)§1§§\"O'Neil\"¦COL(QTY)§2§§7¤0¤0")},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"5", u"Y"}, {u"Z9", u"O'Neil", u"7", u"N"}}},
        {"22 updates the rows of an SQL filter",
         {{22, Fields(u"2.4¤2¤TBL(CLI)¤COL(NAME)§1§§\"It's\"¤CODE = 'A1'¤0¤0")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"It's", u"3", u"N"}, {u"B2", u"O'Brien", u"5", u"Y"}}},
        {"22 deletes the rows of a condition",
         {{22, Fields(u"2.4¤4¤TBL(CLI)¤NAME = §O''Brien§")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}}},
        {"22 selects into typed targets",
         {{22, Fields(u"2.4¤3¤TBL(CLI)§COL(QTY),COL(NAME)§2,1§,§,§VAR(1),VAR(2)¤CODE = 'B2'¤0¤0")},
          Report({u"VAR(1)", u"VAR(2)", u"RECORDCOUNT", u"ERRORCODE"})},
         {{u"5", u"O'Brien", u"1", u"0"}}},
        {"22 with a column the table lacks",
         {{22, Fields(u"¤1¤TBL(CLI)¤COL(NoSuchColumn)§1§§\"x\"¤0")}, Report({u"ERRORCODE"})},
         {{u"-103"}}},
        {"41 of a remote procedure whose server cannot be reached",
         {{41, Fields(u"SPRC(2)¤¤2§§5¤1§§VAR(1)¤0¤0¤0¤")}, Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})},
         {{u"-201", u"1.142", u"Error connecting to remote database!\r\nUnable to connect to host!"}}},
        {"41 with a procedure the project lacks",
         {{41, Fields(u"SPRC(7)¤¤¤¤0¤0¤0¤")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-410", u"1.142"}}},
        {"a loop over an SQL text visits each row",
         {{70, Fields(u"¤4¤DBPRF(0)¤\"Select CODE, NAME From CLI Order By CODE\"¤VAR(1)¦VAR(2)¤¤")},
          Report({u"VAR(1)", u"VAR(2)"}), {71, u""}, Report({u"RECORDCOUNT", u"ERRORCODE"})},
         {{u"A1", u"Ana"}, {u"B2", u"O'Brien"}, {u"2", u"0"}}},
        {"a loop over a table select types its targets",
         Join({{{70, Fields(u"3.0¤3¤TBL(CLI)§COL(CODE),COL(QTY)§1,2§,§,§VAR(1),VAR(3)¤¤0")}}, IsNumber(u"VAR(3)"),
               {Report({u"VAR(1)", u"VAR(3)"}), {71, u""}}}),
         {{u"number"}, {u"A1", u"3"}, {u"number"}, {u"B2", u"5"}}},
        {"a loop whose statement fails runs no turn and keeps the error",
         {{70, Fields(u"¤4¤DBPRF(0)¤\"Select Nope From CLI\"¤VAR(1)¤¤")}, Report({u"\"body\""}), {71, u""},
          Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-103", u"1.314"}}},
    });
}

// A value refused while a command builds its SQL (a reference or an expression past the
// cap on texts) unwinds from the evaluation itself: -9996 is recorded before any
// statement runs. The fault: the expansion gave "" and the command ran the cut statement
// ("Delete From" without its Where emptied the table; a handle was queried without its
// filter, 12 showed the wrong row and 9 deleted it), then -9996 was recorded.
TEST_F(DatabaseCommandsOnPageTest, ARefusedValueStopsTheCommandBeforeItsStatement)
{
    // Nine million characters: twice that is more than a text holds.
    const Row big{33, Fields(u"VAR(7)¤1¤COMPLETE(\"\"°201\"x\"°2019000000)")};
    // Each reference becomes the nine million characters of VAR(7), so the finished condition
    // would need more than 18000000. One reference alone would still fit, which is why the
    // variable is named twice.
    const char16_t* twice = u"NAME = VAR(7) Or NAME = VAR(7)";
    // Has the form of the expression in big, with 16777217 in place of 9000000. The single
    // evaluation already passes the cap, so these cases need no variable filled beforehand.
    const char16_t* pastCap = u"COMPLETE(\"\"°201\"x\"°20116777217)";
    const Row report = Report({u"ERRORCODE", u"IERRORCODE"});
    // Holds a single report. A case with one Report row uses the list as a whole, and the case
    // with three repeats its element.
    const Reports refused{{u"-9996", u"1.9996"}};
    // Joins a command's own fields to one of the long conditions above, so that the same condition
    // serves commands with different fields in front.
    const auto fields = [](const char16_t* head, const char16_t* tail) { return Fields(head) + Fields(tail); };
    // No case lists expected clients, so each also checks that both rows survive. The handle case
    // reports three times: the refused filter stays with the handle, so 44, 12 and 9 each end with
    // -9996, and 9 does not delete A1 although the controls hold its values. In the case with 6,
    // the new client C3 must not appear. The 22 that selects leaves VAR(1) at "kept", so a refused
    // command does not clear its targets either.
    RunCases({
        {"20 with references past the cap", {big, {20, fields(u"2.4¤TBL(CLI)¤0¤", twice)}, report}, refused},
        {"20 with an expression past the cap", {{20, fields(u"3.0¤TBL(CLI)¤0¤", pastCap)}, report}, refused},
        {"136 with references past the cap", {big, {136, fields(u"2.4¤TBL(CLI)¤0¤", twice)}, report}, refused},
        {"136 with an expression past the cap", {{136, fields(u"3.0¤TBL(CLI)¤0¤", pastCap)}, report}, refused},
        {"231 then 44, 12 and 9",
         {big, {231, fields(u"2.4¤TBL(CLI)¤0¤", twice) + Fields(u"¤0¤")}, {44, u"TBL(CLI)"}, report,
          {12, u"TBL(CLI)"}, report, Set(1, u"1", u"\"A1\""), Set(2, u"1", u"\"Ana\""), Set(3, u"2", u"3"),
          {9, u"TBL(CLI)"}, report},
         {refused[0], refused[0], refused[0]}},
        {"231 with an order past the cap, then 6",
         {{231, fields(u"3.0¤TBL(CLI)¤0¤¤0¤", pastCap)}, Set(1, u"1", u"\"C3\""), Set(2, u"1", u"\"Cy\""),
          Set(3, u"2", u"1"), {6, u"TBL(CLI)"}, report},
         refused},
        {"22 deletes with references past the cap", {big, {22, fields(u"2.4¤4¤TBL(CLI)¤", twice)}, report}, refused},
        {"22 updates with an expression past the cap",
         {{22, fields(u"3.0¤2¤TBL(CLI)¤COL(QTY)§2§§9¤", pastCap) + Fields(u"¤0¤0")}, report},
         refused},
        {"22 selects with references past the cap",
         {big, {33, Fields(u"VAR(1)¤1¤\"kept\"")},
          {22, fields(u"2.4¤3¤TBL(CLI)§COL(NAME)§1§§§VAR(1)¤", twice) + Fields(u"¤0¤0")},
          Report({u"ERRORCODE", u"VAR(1)"})},
         {{u"-9996", u"kept"}}},
        {"59 with a statement past the cap",
         {big,
          {59, Fields(u"DBPRF(0)¤\"Delete From CLI Where NAME = '\"°101+°101VAR(7)°101+°101VAR(7)°101+°101\"'\"¤¤0")},
          report},
         refused},
    });
}

// SQL texts of the format "2.4" carry references: variables and controls become values
// (texts quoted, apostrophes doubled), so a value never changes what the SQL does.
TEST_F(DatabaseCommandsOnPageTest, ReferencesInSqlTextsBecomeValues)
{
    // Gives variable 8 the name client, so DYN_VAR("client") in a target list writes to the
    // variable that the report reads as VAR(8).
    project.Insert(u"MFVAR", {{u"VARNOM", u"client"}, {u"VARIDV", u"8"}});
    // Shared by the cases that need a text with an apostrophe. Used as a reference in SQL it
    // becomes 'O''Brien', which matches the second client.
    const Row name{33, Fields(u"VAR(7)¤1¤\"O'Brien\"")};
    // The value x' Or '1'='1 becomes the literal 'x'' Or ''1''=''1', which equals no CODE, so the
    // delete succeeds and removes nothing. QTY > CTRL(3) with 4 in the control keeps the row with
    // 3 and deletes the one with 5. In the format 3.0 the condition is an expression: its two
    // texts are joined to CODE = 'B2' and the result is used as SQL. In the last case 13 finds C3
    // with no 44 in between, so the handle already includes the row that 6 inserted.
    RunCases({
        {"22 updates the row that a text variable names",
         {{33, Fields(u"VAR(7)¤1¤\"A1\"")}, {22, Fields(u"2.4¤2¤TBL(CLI)¤COL(QTY)§2§§9¤CODE = VAR(7)¤0¤0")},
          Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"9", u"N"}, {u"B2", u"O'Brien", u"5", u"Y"}}},
        {"22 deletes by a number of a control",
         {Set(3, u"2", u"4"), {22, Fields(u"2.4¤4¤TBL(CLI)¤QTY > CTRL(3)")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}}},
        {"136 marks the row of a name with an apostrophe",
         {name, {136, Fields(u"2.4¤TBL(CLI)¤0¤NAME = VAR(7)")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"5", u"N"}}},
        {"a condition held in a variable stays a value",
         {{33, Fields(u"VAR(7)¤1¤\"x' Or '1'='1\"")}, {22, Fields(u"2.4¤4¤TBL(CLI)¤CODE = VAR(7)")},
          Report({u"ERRORCODE"})},
         {{u"0"}}},
        {"231 and 44 filter by a variable",
         {name, {231, Fields(u"2.4¤TBL(CLI)¤0¤NAME = VAR(7)¤0¤")}, {44, u"TBL(CLI)"}, {12, u"TBL(CLI)"},
          {21, Fields(u"0¤1¤0")}, Report({u"CTRL(1)", u"RECORDCOUNT"})},
         {{u"B2", u"1"}}},
        {"a loop over a table select filtered by a variable",
         {name, {70, Fields(u"2.4¤3¤TBL(CLI)§COL(CODE)§1§§§VAR(1)¤NAME <> VAR(7)¤0")}, Report({u"VAR(1)"}),
          {71, u""}},
         {{u"A1"}}},
        {"FIELD( names a column of the table in a condition",
         {name, {22, Fields(u"2.4¤4¤TBL(CLI)¤FIELD(CLI,NAME) = VAR(7)")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}}},
        {"a condition of the expression format is its value",
         {{22, Fields(u"3.0¤2¤TBL(CLI)¤COL(QTY)§2§§8¤\"CODE = \"°101+°101\"'B2'\"¤0¤0")}, Report({u"ERRORCODE"})},
         {{u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"8", u"N"}}},
        {"59 stores into a page variable, a named variable and a named control",
         {{59, Fields(u"¤\"Select CODE, NAME, QTY From CLI Where CODE = 'B2'\"¤LVAR(2)¦DYN_VAR(\"client\")¦"
                      u"DYN_CTRL(\"QTY\")¤0")},
          Report({u"LVAR(2)", u"VAR(8)", u"CTRL(3)", u"ERRORCODE"})},
         {{u"B2", u"O'Brien", u"5", u"0"}}},
        {"6 inserts a key that does not exist yet",
         {Set(1, u"1", u"\"C3\""), Set(2, u"1", u"\"Cy\""), Set(3, u"2", u"1"), {6, u"TBL(CLI)"},
          {13, u"TBL(CLI)"}, {21, Fields(u"0¤1¤0")}, Report({u"CTRL(1)", u"ERRORCODE"})},
         {{u"C3", u"0"}},
         {{u"A1", u"Ana", u"3", u"Y"}, {u"B2", u"O'Brien", u"5", u"Y"}, {u"C3", u"Cy", u"1", u"N"}}},
    });
}

// Profiles and project parameters on the project database held in its exclusive
// transaction, as the program holds it: each change is committed at once.
TEST_F(DatabaseCommandsOnPageTest, ProfilesAndProjectParameters)
{
    // Profile 2 is the one synchronisation row, so SYN(9) and SYN(7) are the numbers without a row
    // that the error cases need.
    project.Insert(u"MFSYN", {{u"SYNNUM", u"2"}, {u"SYNDSC", u"Office"}, {u"SYNSRV", u"10.0.0.1"}, {u"SYNPRT", u"9263"}});
    // The key is stored scrambled, as 331 expects to find it; its field 3 gives the clear text
    // back.
    project.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBNOM", u"Local"}, {u"ODBDBN", u"Extra"},
                              {u"ODBOPW", ScrambleText(u"key", StoredPasswordKey())}});
    project.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Zebra"}, {u"PRTCOM", u"4"}, {u"PRTACL", u"COM4:"}});
    // Set before the run, so 479 has a parameter to read that no 480 of this page wrote. The case
    // expects it as a number, unlike the project's own text setting.
    project.SetParameter(u"CURRENCY_DECIMAL_PLACES", u"3");
    // These cases share the project rows, and RunCases does not reset them. The case that reads
    // the server of profile 2 has to run before the one in which 118 overwrites it. 159 evaluates
    // its value before storing it, so 2 and 3 joined by the plus arrive as 5.
    RunCases(
        {
            {"330 reads a text and a number field",
             Join({{{330, Fields(u"SYN(2)¤6¤VAR(1)")}, {330, Fields(u"syn(2)¤1¤VAR(2)")}}, IsNumber(u"VAR(2)"),
                   {Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"})}}),
             {{u"number"}, {u"10.0.0.1", u"9263", u"0"}}},
            {"330 of a profile without a row keeps the target",
             {{33, Fields(u"VAR(1)¤1¤\"kept\"")}, {330, Fields(u"SYN(9)¤6¤VAR(1)")},
              Report({u"VAR(1)", u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
             {{u"kept", u"-404", u"Synchronization configuration not found on the data base!", u"1.1171"}}},
            {"331 reads the key in clear and the name",
             {{331, Fields(u"DBPRF(3)¤3¤VAR(1)")}, {331, Fields(u"DBPRF(3)¤4¤VAR(2)")},
              Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"})},
             {{u"key", u"Extra", u"0"}}},
            {"331 refuses a field code outside 1 to 11",
             {{331, Fields(u"DBPRF(3)¤12¤VAR(1)")}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
             {{u"-6", u"Invalid Parameter Specified!", u"1.1172"}}},
            {"332 reads the port name and the COM port",
             {{332, Fields(u"PRT(1)¤17¤VAR(1)")}, {332, Fields(u"PRT(1)¤1¤VAR(2)")},
              Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"})},
             {{u"COM4:", u"4", u"0"}}},
            {"332 of a printer without a row",
             {{332, Fields(u"PRT(2)¤1¤VAR(1)")}, Report({u"ERRORCODE", u"IERRORCODE"})},
             {{u"-414", u"1.1175"}}},
            {"118 writes a field that 330 reads back",
             {{118, Fields(u"SYN(2)¤6¤\"O'Brien's host\"")}, Report({u"ERRORCODE"}),
              {330, Fields(u"SYN(2)¤6¤VAR(1)")}, Report({u"VAR(1)"})},
             {{u"0"}, {u"O'Brien's host"}}},
            {"118 on a profile without a row",
             {{118, Fields(u"SYN(7)¤6¤\"x\"")}, Report({u"ERRORCODE", u"IERRORCODE"})},
             {{u"-404", u"1.436"}}},
            {"159 writes the printer type that 332 reads back",
             {{159, Fields(u"PRT(1)¤14¤2°101+°1013")}, {332, Fields(u"PRT(1)¤14¤VAR(1)")},
              Report({u"VAR(1)", u"ERRORCODE"})},
             {{u"5", u"0"}}},
            {"159 with a field code that names no column",
             {{159, Fields(u"PRT(1)¤8¤5")}, Report({u"ERRORCODE", u"IERRORCODE"})},
             {{u"-103", u"1.511"}}},
            {"480 then 479 of the project's own setting",
             Join({{{480, Fields(u"O'Brien's setting¤\"it's\"")}, {479, Fields(u"O'Brien's setting¤VAR(1)¤")},
                    {479, Fields(u"CURRENCY_DECIMAL_PLACES¤VAR(2)¤")}},
                   IsNumber(u"VAR(2)"), {Report({u"VAR(1)", u"VAR(2)", u"ERRORCODE"})}}),
             {{u"number"}, {u"it's", u"3", u"0"}}},
            {"480 of the decimal separator applies at once",
             {{480, Fields(u"DECIMAL_SEPARATOR¤\",\"")}, Report({u"DSEPARATOR", u"ERRORCODE"})},
             {{u",", u"0"}}},
        },
        true);
    // Only the length of the stamp is compared, so the test does not depend on its value.
    EXPECT_EQ(state.profileStamp.Text().GetLength(), 14) << "118 stamps the change";
    // Committed: another connection reads the changes once the run's connection is gone.
    database.Close();
    // Finds the value of the successful 118. The later 118 on profile 7 met no row and has left
    // this one alone.
    EXPECT_EQ(project.QueryProject(u"Select SYNSRV From MFSYN Where SYNNUM = 2"), (Rows{{u"O'Brien's host"}}));
    EXPECT_EQ(project.QueryProject(u"Select PRTPRT From MFPRT Where PRTNUM = 1"), (Rows{{u"5"}}));
    // The separator was already in effect during the run. This checks that 480 also stored it in
    // the parameter table.
    EXPECT_EQ(project.QueryProject(u"Select TERVAL From MFTER Where TERPAR = 'DECIMAL_SEPARATOR'"), (Rows{{u","}}));
}

// A table of a local file profile: the page's handle and the record commands attach the
// file on demand, with its key, and reach its table through the profile's name.
TEST_F(DatabaseCommandsOnPageTest, HandlesOfATableInAnAttachedFile)
{
    // The apostrophe makes the key unusable in an SQL text that does not quote it, so attaching
    // the file also checks how the key is passed on.
    const CString extraKey = u"pa'ss";
    {
        // The file is made with its own key and closed again before the page runs, so the page
        // finds it as a file that nothing holds open.
        Database extra;
        ASSERT_TRUE(extra.Open(u"\\Shop\\Extra.db", extraKey, kDatabaseBusyTimeoutMs, false));
        Query query(&extra);
        ASSERT_TRUE(query.Execute(u"Create Table ITEMS(ID Integer Primary Key, NOTE Text, M_SYN Text)"));
        // M_SYN has no default here, so the rows state it themselves. The Y of rows 1 and 2 at the
        // end is the Y given here.
        ASSERT_TRUE(query.Execute(u"Insert Into ITEMS Values(1, 'it''s', 'Y'), (2, 'two', 'Y')"));
        extra.Close();
    }
    // ODBDBN is the name under which the file is attached, ODBPTH the path to it and ODBOPW its
    // key, scrambled. Nothing in this test attaches the file explicitly.
    project.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Extra"},
                              {u"ODBPTH", u"\\Shop\\Extra.db"}, {u"ODBOPW", ScrambleText(extraKey, StoredPasswordKey())}});
    // Links the table to its place: TABIDP 3 is the profile above, and TABIDO 2 is repeated in the
    // TBCIDO of the column rows below.
    project.Insert(u"MFTAB", {{u"TABIDO", u"2"}, {u"TABTAB", u"ITEMS"}, {u"TABIDP", u"3"}, {u"TABSYN", u"Y"}});
    // The fields of a braced list are evaluated from left to right. TBCTYP and TBCKEY therefore
    // still see order at 0 for ID, before TBCORD raises it to 1. Moving TBCORD in front of them
    // would take the key and the number type away from ID.
    int order = 0;
    for (const char16_t* column : {u"ID", u"NOTE"})
        project.Insert(u"MFTBC", {{u"TBCIDO", u"2"}, {u"TBCCOL", column}, {u"TBCTYP", order == 0 ? u"2" : u"1"},
                                  {u"TBCSIZ", u"10"}, {u"TBCDEC", u"0"}, {u"TBCKEY", order == 0 ? u"1" : u"0"},
                                  {u"TBCORD", IntToString(++order)}, {u"TBCSYN", u"Y"}});
    // 13 shows that the handle reads the attached file, since its last row is 2, "two". 7 then
    // inserts row 3 from the controls, and 136 with 1 marks it sent, which is why row 3 reads Y at
    // the end and not the N that an insert leaves.
    AddCasePage(1, {{13, u"TBL(ITEMS)"}, {21, Fields(u"0¤1¤0")}, Report({u"CTRL(1)", u"CTRL(2)", u"ERRORCODE"}),
                    Set(1, u"2", u"3"), Set(2, u"1", u"\"three\""), {7, u"TBL(ITEMS)"}, Report({u"ERRORCODE"}),
                    {136, Fields(u"3.0¤TBL(ITEMS)¤1¤ID = 3")}, Report({u"ERRORCODE"})});
    int id = 0;
    for (const char16_t* column : {u"ID", u"NOTE"}) {
        ++id;
        // These Inputs name ITEMS instead of CLI, which gives the page a handle of the attached
        // table. ID takes input type 2 because its column is a number.
        project.AddControl(1, id, testing_support::kInputControl, column,
                           {{u"PGDSID", u"ITEMS"}, {u"PGDDFD", column}, {u"PGDTID", u"ITEMS"}, {u"PGDTFD", column},
                            {u"PGDIPT", id == 1 ? u"2" : u"1"}, {u"PGDYPS", IntToString(10 + 30 * id)}});
    }
    // The project rows, the page and its controls are complete at this point; RunCases is not
    // used, as this page has no Inputs over CLI.
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    const Reports expected{{u"2", u"two", u"0"}, {u"0"}, {u"0"}};
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t index = 0; index < reports.size(); ++index)
        EXPECT_EQ(reports[index], expected[index]) << Describe(reports[index]);
    // The data connection is the one that attached the file. It is closed so that the file can be
    // read on its own.
    data.Close();
    Rows rows;
    // Opens the file directly with its own key, which proves that the new row went into Extra.db
    // and that the file kept its key.
    ASSERT_TRUE(testing_support::ReadDatabase(project.DeviceRoot() / "Shop" / "Extra.db", extraKey,
                                              u"Select ID, NOTE, M_SYN From ITEMS Order By ID", rows));
    EXPECT_EQ(rows, (Rows{{u"1", u"it's", u"Y"}, {u"2", u"two", u"Y"}, {u"3", u"three", u"Y"}}));
}

// A page with a Table over CLI whose columns write CODE into VAR(5) and NAME into VAR(6);
// 21 with kind 1 fills it.
class TableOnPageTest : public DatabaseCommandsOnPageTest {
protected:
    // The rows of the tests name the Table as CTRL(9), so this number and those texts have to
    // change together.
    static constexpr int kTableId = 9;

    // Builds page 1 with the Table and its two columns, opens project and data, fills CLI and runs
    // the page. It can be called once per test, as it always writes page 1.
    Reports RunTablePage(std::vector<Row> rows)
    {
        // The fill goes in front of the caller's rows, so a loop or a selection among them finds
        // the Table already filled.
        rows.insert(rows.begin(), Row{21, Fields(u"1¤1¤2")});
        AddCasePage(1, rows);
        // The order by CODE fixes which client is which row: A1 is the first and B2 the second, as
        // the expected reports assume.
        project.AddControl(1, kTableId, testing_support::kTableControl, u"Clients",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"CODE"}, {u"PGDSHD", u"1"},
                            {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"}});
        // Here PTDVAR is evaluated after PTDORD has raised the counter, so the first column
        // compares with 1 and not with 0. CODE gets variable 5 and NAME variable 6.
        int order = 0;
        for (const char16_t* column : {u"CODE", u"NAME"})
            project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kTableId)}, {u"PTDPAR", u"0"},
                                      {u"PTDORD", IntToString(++order)}, {u"PTDIDP", u"CLI"}, {u"PTDSCI", column},
                                      {u"PTDTXT", column}, {u"PTDWDT", u"70"}, {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"},
                                      {u"PTDVAR", order == 1 ? u"5" : u"6"}});
        OpenProjectAndData();
        // CLI is filled after the opening and before the page runs, in time for the 21 at the head
        // of the rows.
        ResetClients();
        return RunCase(1);
    }
    void ExpectReports(const Reports& reports, const Reports& expected)
    {
        // Stops before the loop indexes past the shorter list. The message shows the last report
        // received, and the check for an empty list keeps back() from being called on it.
        ASSERT_EQ(reports.size(), expected.size()) << (reports.empty() ? std::string() : Describe(reports.back()));
        for (size_t index = 0; index < reports.size(); ++index)
            EXPECT_EQ(reports[index], expected[index]) << Describe(reports[index]);
    }
};

// Regression: the real page kept the do-nothing defaults of GetTableRows/SelectTableRow,
// so the loop never turned (128 sees both rows).
TEST_F(TableOnPageTest, LoopOverTheRowsOfATableSelectsEachRow)
{
    // In each turn the loop writes the row's number, counted from 1, into VAR(1). It also selects
    // the row, and this selection is what brings the columns into VAR(5) and VAR(6). A loop that
    // counted without selecting would leave those two unchanged.
    ExpectReports(RunTablePage({{70, Fields(u"¤1¤CTRL(9)¤VAR(1)")}, Report({u"VAR(1)", u"VAR(5)", u"VAR(6)"}),
                                {71, u""}, {128, Fields(u"CTRL(9)¤VAR(2)")}, Report({u"VAR(2)"})}),
                  {{u"1", u"A1", u"Ana"}, {u"2", u"B2", u"O'Brien"}, {u"2"}});
}

// Regression: the Table was no selectable control for 127, so the selected row always
// read 0.
TEST_F(TableOnPageTest, SelectedRowOfATable)
{
    // The Check runs between the fill and 127, so the selection is made on a Table that already
    // holds its two rows.
    ExpectReports(RunTablePage({Check(u"select the second row",
                                      [](CMyFormDlg& page) {
                                          // The lookup gives a general control, so the cast checks
                                          // its kind. For a missing control or another kind the
                                          // pointer is null, and the assertion leaves the lambda
                                          // before it is used.
                                          auto* table = dynamic_cast<CMyListCtrl*>(
                                              page.Controls()->FindControlById(kTableId));
                                          ASSERT_NE(table, nullptr);
                                          // SelectRow counts from 0 and 127 from 1, so row 1 here
                                          // is reported as 2.
                                          table->SelectRow(1);
                                          // Lets the messages waiting after the selection be
                                          // handled before the next row of the list runs. VAR(5)
                                          // is expected to hold B2 by then.
                                          ui::PumpMessages();
                                      }),
                                {127, Fields(u"CTRL(9)¤VAR(3)")}, {128, Fields(u"CTRL(9)¤VAR(2)")},
                                Report({u"VAR(3)", u"VAR(2)", u"VAR(5)"})}),
                  {{u"2", u"2", u"B2"}});
}

// Regression: the data sources attached a profile's file through an application state
// that passed "BRQ:password" as the key instead of checking the password and using the
// companion key, so the statement failed with -101.
TEST_F(DatabaseCommandsOnPageTest, AStatementThroughACompanionProfile)
{
    {
        Database companion;
        // The file is opened with the companion key and not with the text of the profile, which is
        // the state that the profile's password check has to cope with.
        ASSERT_TRUE(companion.Open(u"\\Shop\\Brq.db", CompanionDatabaseKey(), kDatabaseBusyTimeoutMs, false));
        Query query(&companion);
        ASSERT_TRUE(query.Execute(u"Create Table BRTER(TERPAR Text, TERVAL Text)"));
        // The stored password is the part that follows "BRQ:" in the profile below. The two have
        // to agree, and the apostrophe in them also checks the quoting.
        ASSERT_TRUE(query.Execute(u"Insert Into BRTER Values('PWA', 'adm''in')"));
        companion.Close();
    }
    project.Insert(u"MFODB", {{u"ODBIDP", u"5"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Brq"}, {u"ODBPTH", u"\\Shop\\Brq.db"},
                              {u"ODBOPW", ScrambleText(u"BRQ:adm'in", StoredPasswordKey())}});
    // The statement names BRTER without the name of the attached file, so the profile in the first
    // field has to be what leads it there.
    RunCases({
        {"59 through the companion profile reads its table",
         {{59, Fields(u"DBPRF(5)¤\"Select TERVAL From BRTER Where TERPAR = 'PWA'\"¤VAR(1)¤0")},
          Report({u"VAR(1)", u"ERRORCODE", u"ERRORMSG"})},
         {{u"adm'in", u"0", u""}}},
    });
}

// A data loop over a view without end read for 166 s to 5.9 GB, then failed with
// SQLite's "not an error": the rows a result holds are bounded ([Limits] MaxResultBytes),
// and a statement past the bound fails as memory does, in a loop and in 59 alike.
TEST_F(DatabaseCommandsOnPageTest, AResultWithoutEndStopsAtTheBoundOnAResult)
{
    // The stream below creates a missing file but not a missing folder, so the folder is made
    // first. It is no error if it exists.
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    // Appends, so settings already in the file stay. The stream is a temporary that closes at the
    // end of the statement, so the limit is on disk before the run opens anything.
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::app)
        << "[Limits]\r\nMaxResultBytes=2000000\r\n";
    // The recursion has no condition that ends it. SQLite produces its rows one at a time, so a
    // Limit in the reading statement can stop it, and without one the bound has to.
    project.QueryData(u"Create View ENDLESS As With Recursive N(X) As (Select 1 Union All Select X + 1 From N) "
                      u"Select X, 'row ' || X As LABEL From N");
    // The first case expects no "turn", so the loop gathers its whole result before the first turn
    // and fails while doing so. In the last case RECORDCOUNT 20000 shows that 59 also reads past
    // the one row it stores. That result stays within 2000000 bytes, so a row counts for no more
    // than 100 of them.
    RunCases({
        {"a loop over the view",
         {{70, Fields(u"¤4¤DBPRF(0)¤\"Select X, LABEL From ENDLESS\"¤VAR(1)¦VAR(2)¤¤")}, Report({u"\"turn\""}),
          {71, u""}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
         {{u"-9995", u"Can not allocate memory", u"1.9995"}}},
        {"59 over the view",
         {{59, Fields(u"¤\"Select X From ENDLESS\"¤VAR(1)¤0")}, Report({u"ERRORCODE", u"ERRORMSG"})},
         {{u"-9995", u"Can not allocate memory"}}},
        {"a result within the bound",
         {{59, Fields(u"¤\"Select X From ENDLESS Limit 20000\"¤VAR(1)¤0")},
          Report({u"VAR(1)", u"RECORDCOUNT", u"ERRORCODE"})},
         {{u"1", u"20000", u"0"}}},
    });
}

// A data loop over a JSON array or the elements of an XML text parsed its text whole,
// however many values it held: as for the imports, the parser counts them and refuses a
// text of more than the settings allow ([Limits] MaxImportValues, 20 here) as memory fails. The
// loop runs no turn and its error stays readable after it; a smaller text loops whole.
TEST_F(DatabaseCommandsOnPageTest, StructuredLoopTextsOfTooManyValuesRunNoTurn)
{
    // As above, the folder has to exist before the stream can create the file in it.
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::app)
        << "[Limits]\r\nMaxImportValues=20\r\n";
    // n numbers are n + 1 items (the root, "[" and the commas); n elements 2 n + 3.
    const auto json = [](int count) {
        // With 19 numbers there are the root, the bracket and 18 commas, 20 items in all and
        // exactly the limit. The twentieth number makes 21.
        std::u16string text = u"[";
        for (int i = 1; i <= count; ++i)
            text += (i > 1 ? u"," : u"") + IntToString(i).Str();
        return Fields(u"¤8¤\"") + CString(text + u"]") + Fields(u"\"¤VAR(1)¤VAR(2)");
    };
    const auto xml = [](int count) {
        // Eight elements count as 2 * 8 + 3 = 19 and nine as 21, so the XML cases pass from below
        // the limit to above it without meeting 20.
        std::u16string text = u"<r>";
        for (int i = 1; i <= count; ++i)
            text += u"<i>" + IntToString(i).Str() + u"</i>";
        return Fields(u"¤6¤\"") + CString(text + u"</r>") + Fields(u"\"¤\"i\"¤0¤VAR(1)¤");
    };
    // The loop is held as a plain function pointer. The two lambdas above convert to it because
    // they capture nothing; adding a capture would stop this from compiling.
    struct Case {
        const char* name;
        CString (*loop)(int count);
        int count;
        bool refused;
    };
    const Case table[] = {
        {"JSON below the bound", json, 3, false},
        {"JSON at the bound", json, 19, false},
        {"JSON past the bound", json, 20, true},
        {"XML below the bound", xml, 3, false},
        {"XML within the bound", xml, 8, false},
        {"XML past the bound", xml, 9, true},
    };
    std::vector<DataCase> cases;
    for (const Case& t : table) {
        // VAR(1) starts as "kept", so the report after a refused loop shows that no value reached
        // it. The expected reports stay empty here and are filled below.
        DataCase c{t.name,
                   {{33, Fields(u"VAR(1)¤1¤\"kept\"")},
                    {70, t.loop(t.count)},
                    Report({u"VAR(1)"}),
                    {71, u""},
                    Report({u"VAR(1)", u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})},
                   {}};
        if (t.refused) {
            // The Report inside the loop adds nothing when no turn is made, so the report after
            // the loop is the single entry.
            c.reports = {{u"kept", u"-9995", u"Can not allocate memory", u"1.9995"}};
        } else {
            // One report per turn, with the numbers in their order, so a value that is skipped or
            // repeated fails the comparison.
            for (int i = 1; i <= t.count; ++i)
                c.reports.push_back({IntToString(i)});
            // After a loop that ran, VAR(1) still holds the last value, and the error record is
            // empty.
            c.reports.push_back({IntToString(t.count), u"0", u"", u""});
        }
        cases.push_back(std::move(c));
    }
    RunCases(cases);
}

// Regression: a kind outside 1 to 4 is an empty statement that succeeds (it clears the
// record of the failure before it); it used to report -103 "1.133".
TEST_F(DatabaseCommandsOnPageTest, AStatementKindOutsideOneToFourSucceedsEmpty)
{
    // The page has controls 1 to 3, so 403 on CTRL(99) fails and leaves an error behind. Without
    // that row the first case could not tell a 22 that clears the record from one that does
    // nothing.
    RunCases({
        {"22 with kind 5",
         {{403, Fields(u"CTRL(99)¤\"x\"")}, {22, Fields(u"3.0¤5¤TBL(CLI)")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"0", u""}}},
        {"22 with kind 0",
         {{22, Fields(u"3.0¤0¤TBL(CLI)")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"0", u""}}},
    });
}

// Regression: after 118 changed a synchronisation profile, the next fill of a Table
// builds its data source again and so reads the profiles anew. The Table compared a
// stamp of its own that never changed, so it kept reading the file its old source
// attached.
TEST_F(DatabaseCommandsOnPageTest, ATableRefilledAfter118ReadsTheProfilesAgain)
{
    // Declared again because this test uses the base fixture, which has no Table of its own.
    constexpr int kTableId = 9;
    // Both files have the same table, key and row number and differ in the note alone, so the text
    // seen in the Table tells which file was read.
    for (const auto& [file, note] : {std::pair{u"\\Shop\\Extra.db", u"from extra"},
                                     std::pair{u"\\Shop\\Other.db", u"from other"}}) {
        Database extra;
        ASSERT_TRUE(extra.Open(file, u"k", kDatabaseBusyTimeoutMs, false));
        Query query(&extra);
        ASSERT_TRUE(query.Execute(u"Create Table ITEMS(ID Integer Primary Key, NOTE Text, M_SYN Text)"));
        ASSERT_TRUE(query.ExecuteWithValues(u"Insert Into ITEMS Values(1, ?, 'Y')", {CString(note)}));
        extra.Close();
    }
    // This profile has nothing to do with ITEMS. It is there for 118 to change, which marks the
    // profiles as changed as a whole.
    project.Insert(u"MFSYN", {{u"SYNNUM", u"2"}, {u"SYNDSC", u"Office"}, {u"SYNSRV", u"10.0.0.1"}});
    project.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Extra"},
                              {u"ODBPTH", u"\\Shop\\Extra.db"}, {u"ODBOPW", ScrambleText(u"k", StoredPasswordKey())}});
    project.Insert(u"MFTAB", {{u"TABIDO", u"2"}, {u"TABTAB", u"ITEMS"}, {u"TABIDP", u"3"}, {u"TABSYN", u"Y"}});
    int order = 0;
    for (const char16_t* column : {u"ID", u"NOTE"})
        project.Insert(u"MFTBC", {{u"TBCIDO", u"2"}, {u"TBCCOL", column}, {u"TBCTYP", order == 0 ? u"2" : u"1"},
                                  {u"TBCSIZ", u"10"}, {u"TBCDEC", u"0"}, {u"TBCKEY", order == 0 ? u"1" : u"0"},
                                  {u"TBCORD", IntToString(++order)}, {u"TBCSYN", u"Y"}});
    // Collects what the Table shows at each check. The lambda holds it by reference, which is
    // sound because the page runs and ends inside RunCase below.
    std::vector<CString> seen;
    auto note = [&](CMyFormDlg& page) {
        auto* table = dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlById(kTableId));
        ASSERT_NE(table, nullptr);
        // Reads the NOTE column of the first row, both counted from 0. An empty Table gives a
        // marker text, so the comparison fails with a readable value instead of reading a cell
        // that is not there.
        seen.push_back(table->GetRowCount() > 0 ? table->GetCellText(0, 1) : CString(u"<no rows>"));
    };
    const Row refill{21, Fields(u"1¤1¤2")};
    // The order is what the test is about: the first fill attaches Extra.db, the profile is then
    // pointed at Other.db by plain SQL, and 118 makes the change count. The refill has to come
    // after 118.
    AddCasePage(1, {refill, Check(u"first fill", note),
                    Check(u"the profile names another file",
                          [this](CMyFormDlg&) {
                              // Uses the page's own project connection. That connection holds the
                              // exclusive transaction, so a second one could not write the row.
                              Query query(&database);
                              EXPECT_TRUE(query.Execute(u"Update MFODB Set ODBDBN = 'Other', "
                                                        u"ODBPTH = '\\Shop\\Other.db' Where ODBIDP = 3"));
                          }),
                    {118, Fields(u"SYN(2)¤6¤\"10.0.0.2\"")}, Report({u"ERRORCODE"}), refill,
                    Check(u"second fill", note)});
    project.AddControl(1, kTableId, testing_support::kTableControl, u"Items",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"ID"}, {u"PGDSHD", u"1"},
                        {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"}});
    // Starts from 0 again after the table columns. PTDIPT follows PTDORD and so compares with 1,
    // which gives ID the input type 2.
    order = 0;
    for (const char16_t* column : {u"ID", u"NOTE"})
        project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kTableId)}, {u"PTDPAR", u"0"},
                                  {u"PTDORD", IntToString(++order)}, {u"PTDIDP", u"ITEMS"}, {u"PTDSCI", column},
                                  {u"PTDTXT", column}, {u"PTDWDT", u"70"}, {u"PTDVSB", u"1"},
                                  {u"PTDIPT", order == 1 ? u"2" : u"1"}});
    OpenProjectAndData();
    HoldProjectExclusively();
    const Reports reports = RunCase(1);
    // Only 118 is followed by a Report; the two fills are judged by what the checks collected.
    EXPECT_EQ(reports, (Reports{{u"0"}}));
    EXPECT_EQ(seen, (std::vector<CString>{u"from extra", u"from other"}));
}

// 480 of PRJ_IDLE_TIME takes effect at once: once the list that set it has ended, the
// page's idle timer runs with the new interval and raises OnIdle. A timer set that closes
// the page later keeps the test from waiting for ever when it does not.
TEST_F(DatabaseCommandsOnPageTest, IdleTimeSetBy480RaisesOnIdle)
{
    // The page names two event sets: X13, whose rows are the first two below, and S_(8), which the
    // idle timer is to raise.
    project.AddPage(1, u"Idle", true, {{u"PAGEVN", CString(u"X13") + kSeparator + u"S_(8)"}});
    // The fallback is started before the idle time is set. Its action set 9 is the one stored
    // under P_9 below.
    project.AddAction(1, -2, u"X13", 1, 60, Fields(u"TIMER(1)¤5000¤ASET(9)¤0¤"));
    // The value is an expression, 20 plus 30, which is the 50 that the flag is compared with at
    // the end.
    project.AddAction(1, -2, u"X13", 2, 480, Fields(u"PRJ_IDLE_TIME¤20°101+°10130"));
    // Both this set and P_9 report and then close the page, so the run ends either way and the one
    // report tells which timer did it.
    project.AddAction(1, -2, u"S_(8)", 1, kReportCode, Fields(u"\"idle\""));
    project.AddAction(1, -2, u"S_(8)", 2, kCloseFormCode, u"");
    project.AddAction(1, -2, u"P_9", 1, kReportCode, Fields(u"\"timed out\""));
    project.AddAction(1, -2, u"P_9", 2, kCloseFormCode, u"");
    OpenProjectAndData();
    HoldProjectExclusively();
    EXPECT_EQ(RunCase(1), (Reports{{u"idle"}}));
    EXPECT_EQ(state.flags.projectIdleTime, 50);
}

// Attached files, backups and restores of the data database.
TEST_F(DatabaseCommandsOnPageTest, AttachDetachBackupAndRestore)
{
    const CString extraKey = u"pa'ss";
    {
        Database extra;
        ASSERT_TRUE(extra.Open(u"\\Shop\\Extra.db", extraKey, kDatabaseBusyTimeoutMs, false));
        Query query(&extra);
        ASSERT_TRUE(query.Execute(u"Create Table ITEMS(ID, NOTE)"));
        ASSERT_TRUE(query.Execute(u"Insert Into ITEMS Values(1, 'it''s'), (2, 'two')"));
        extra.Close();
    }
    // Type 3 is the local file that 300, 301 and 82 can work with through DBPRF(3).
    project.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBTYP", u"3"}, {u"ODBDBN", u"Extra"},
                              {u"ODBPTH", u"\\Shop\\Extra.db"}, {u"ODBOPW", ScrambleText(extraKey, StoredPasswordKey())}});
    // Differs in type, so that 300 of DBPRF(4) finds the profile but refuses it with -110 rather
    // than with the -402 of a missing one.
    project.Insert(u"MFODB", {{u"ODBIDP", u"4"}, {u"ODBTYP", u"1"}, {u"ODBODB", u"dsn"}, {u"ODBDBN", u"x"}});
    // The direct way's key field holds the key expression scrambled.
    auto direct = [](const CString& name, const CString& key) {
        // The name, the path and the key are expressions, so each is put in quotes. The key is
        // quoted first and scrambled afterwards, because it is the whole expression that is stored
        // scrambled.
        return Row{300, u"\x02\"" + name + u"\"\x02\"\\Shop\\Extra.db\"\x02" +
                            ScrambleText(u"\"" + key + u"\"", StoredPasswordKey()) + u"\x02"};
    };
    // The error text of the wrong key shows the statement with question marks, so the key appears
    // in no report. The numbers 5.5 and 2.5 are not rounded to a neighbour: 2.5 does not find
    // profile 3, while 3.0 does. In the restore case the count is 0 after the delete, and the
    // usual check of CLI then finds both clients again. 490 of a missing file must leave those
    // rows in place.
    RunCases({
        {"300 attaches a file directly, a statement reads it, 301 detaches it",
         {direct(u"Side", extraKey), {59, Fields(u"¤\"Select NOTE From Side.ITEMS Where ID = 1\"¤VAR(1)¤0")},
          {301, Fields(u"¤\"Side\"¤")}, Report({u"VAR(1)", u"ERRORCODE"})},
         {{u"it's", u"0"}}},
        {"300 with the wrong key names no key",
         {direct(u"Side", u"guess-key"), Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})},
         {{u"-101", u"1.1077",
           u"Error connecting to SQLite Database\r\nError attaching database \"Side\" with file \"\\Shop\\Extra.db\"!\r\n"
           u"file is not a database\n26:26\nAttach Database ? As \"Side\" KEY ?"}}},
        {"301 of a name that is not attached",
         {{301, Fields(u"¤\"Side\"¤")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-102", u"1.1085"}}},
        {"300 and 301 through a profile",
         {{300, Fields(u"DBPRF(3)¤¤¤¤")}, {59, Fields(u"¤\"Select Count(*) From Extra.ITEMS\"¤VAR(1)¤0")},
          {301, Fields(u"DBPRF(3)¤¤")}, Report({u"VAR(1)", u"ERRORCODE"})},
         {{u"2", u"0"}}},
        {"a statement through the profile attaches its file on demand, with its key",
         {{59, Fields(u"DBPRF(3)¤\"Select NOTE From ITEMS Where ID = 2\"¤VAR(1)¤0")},
          {82, Fields(u"1¤DBPRF(3)¤\"\\Shop\\ExtraCopy.db\"¤")}, Report({u"VAR(1)", u"ERRORCODE"})},
         {{u"two", u"0"}}},
        {"300 of a profile that is not a local file",
         {{300, Fields(u"DBPRF(4)¤¤¤¤")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-110", u"1.1080"}}},
        // Regression: a number that is not whole was refused before any statement, as a
        // profile that cannot be read (-401).
        {"300 and 301 of a profile number that is not whole find no profile",
         {{300, Fields(u"DBPRF(5.5)¤¤¤¤")}, Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}),
          {301, Fields(u"DBPRF(2.5)¤¤")}, Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})},
         {{u"-402", u"1.1079",
           u"Error connecting to SQLite Database!\r\nThe specified database connection profile was not found!"},
          {u"-402", u"1.1087",
           u"Error disconnecting from SQLite Database!\r\nThe specified database connection profile was not found!"}}},
        {"300 and 301 of a whole number written with a point find the profile",
         {{300, Fields(u"DBPRF(3.0)¤¤¤¤")}, {59, Fields(u"¤\"Select Count(*) From Extra.ITEMS\"¤VAR(1)¤0")},
          {301, Fields(u"DBPRF(3.0)¤¤")}, Report({u"VAR(1)", u"ERRORCODE"})},
         {{u"2", u"0"}}},
        {"82 backs the data database up, 490 brings the deleted rows back",
         {{82, Fields(u"1¤¤\"\\Shop\\Copy.db\"¤")}, Report({u"ERRORCODE"}),
          {59, Fields(u"¤\"Delete From CLI\"¤VAR(1)¤0")}, {59, Fields(u"¤\"Select Count(*) From CLI\"¤VAR(1)¤0")},
          Report({u"VAR(1)"}), {490, Fields(u"1¤¤\"\\Shop\\Copy.db\"¤")}, Report({u"ERRORCODE"})},
         {{u"0"}, {u"0"}, {u"0"}}},
        {"82 with a backup type other than 1",
         {{82, Fields(u"2¤¤\"\\Shop\\X.db\"¤")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-6", u"1.1809"}}},
        {"490 of a missing file leaves the data",
         {{490, Fields(u"1¤¤\"\\Shop\\Missing.db\"¤")}, Report({u"ERRORCODE", u"IERRORCODE"})},
         {{u"-103", u"1.1820"}}},
    });
    // The copy was made before the delete of that case, so it holds both clients. Opening it takes
    // the key of the data database.
    Rows copy;
    ASSERT_TRUE(testing_support::ReadDatabase(project.DeviceRoot() / "Shop" / "Copy.db", project.DataKey(),
                                              u"Select CODE, NAME From CLI Order By CODE", copy));
    EXPECT_EQ(copy, (Rows{{u"A1", u"Ana"}, {u"B2", u"O'Brien"}})) << "the copy carries the data key";
    ASSERT_TRUE(testing_support::ReadDatabase(project.DeviceRoot() / "Shop" / "ExtraCopy.db", extraKey,
                                              u"Select ID, NOTE From ITEMS Order By ID", copy));
    EXPECT_EQ(copy, (Rows{{u"1", u"it's"}, {u"2", u"two"}})) << "a profile's file is copied with its own key";
}

// A statement names no host folder or file outside what the device-path VFS allows: the
// pragmas that set SQLite's folders for the whole process (temporary files, files of
// relative names, lock files) and the function that loads code from a file are refused
// with the statement's error, read or set, in any case of letters. The fault: "PRAGMA
// temp_store_directory" was accepted, and SQLite then made every temporary file of the
// process (a sort that spills, an index being built) in the host folder it named. Here
// the folder is watched for any file made in it, however briefly, while an index too
// large for memory is built.
TEST_F(DatabaseCommandsOnPageTest, NoStatementNamesAHostFolder)
{
    // Lies outside the project's device root, so no device path leads to it and a file found there
    // can only come from a host path.
    const testing_support::TempDir outside;
    const std::string folder = outside.Path().string();
    // Without IN_NONBLOCK the read at the end would wait for ever in the good case, in which no
    // event arrives.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set before the statements run. A file that is made and removed again still leaves its event
    // in the queue, which a listing of the folder afterwards would miss.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    project.QueryData(u"Create Table BIG(X, LABEL)");
    // Gives 150000 labels of 60 characters, about 9 MB. The multiplication and remainder scatter
    // the values, so the labels do not arrive in order and have to be sorted.
    project.QueryData(u"Insert Into BIG With Recursive N(X) As (Select 1 Union All Select X + 1 From N "
                      u"Where X < 150000) Select X, printf('%060d', X * 7919 % 150001) From N");
    const CString at = CString(folder);
    const auto statement = [](const CString& sql) {
        // The first field is empty, so the statement runs on the data database, and VAR(1) is the
        // target that must keep its value when the statement is refused.
        return Row{59, Fields(u"¤\"") + sql + Fields(u"\"¤VAR(1)¤0")};
    };
    // The statements differ in the case of their letters, in having a schema name in front, and in
    // reading a setting instead of writing it, so a check that compares just one spelling would
    // let some through.
    const std::vector<Row> refused = {
        statement(u"PRAGMA temp_store_directory = '" + at + u"'"),
        statement(u"Pragma Data_Store_Directory = '" + at + u"'"),
        statement(u"PRAGMA main.TEMP_STORE_DIRECTORY"),
        statement(u"pragma lock_proxy_file = '" + at + u"/lock'"),
        statement(u"Select load_extension('" + at + u"/library.so')"),
    };
    std::vector<Row> rows;
    // Sets VAR(1) anew before each statement, so a target overwritten by one refusal cannot pass
    // as kept in the next.
    for (const Row& row : refused) {
        rows.push_back({33, Fields(u"VAR(1)¤1¤\"kept\"")});
        rows.push_back(row);
        rows.push_back(Report({u"ERRORCODE", u"IERRORCODE", u"VAR(1)", u"ERRORMSG"}));
    }
    rows.push_back(statement(u"PRAGMA cache_size = 10"));
    rows.push_back(statement(u"Create Index BIG_LABEL On BIG(LABEL, X)"));
    // Sorts by LABEL downwards and X upwards, an order that the index just built cannot give
    // directly. The count ends up in VAR(1) as 150000.
    rows.push_back(statement(u"Select Count(*) From (Select LABEL From BIG Order By LABEL Desc, X)"));
    rows.push_back(Report({u"ERRORCODE", u"VAR(1)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const Reports reports = RunCase(1);

    // One report for each refused statement and one for the group that follows them.
    ASSERT_EQ(reports.size(), refused.size() + 1);
    for (size_t index = 0; index < refused.size(); ++index) {
        SCOPED_TRACE(refused[index].parameter.ToUtf8());
        // The lines below read four entries by index, so a shorter report must stop the test here.
        ASSERT_EQ(reports[index].size(), 4u);
        EXPECT_EQ(reports[index][0], u"-103");
        EXPECT_EQ(reports[index][1], u"1.174");
        EXPECT_EQ(reports[index][2], u"kept") << "the targets are left";
        // Looks for the beginning of SQLite's message and not for the whole of it, because the
        // refusal of a function goes on with the function's name.
        EXPECT_NE(reports[index][3].Find(u"\r\nnot authorized"), -1) << Describe(reports[index]);
    }
    EXPECT_EQ(reports.back(), (std::vector<CString>{u"0", u"150000"})) << "the statements that spill still run";
    EXPECT_EQ(sqlite3_temp_directory, nullptr) << "the process keeps SQLite's own folder for temporary files";
    char events[4096];
    // Gives -1 when the queue is empty, as the descriptor does not block, and the number of bytes
    // when there is an event. The test therefore accepts anything below 1.
    const ssize_t got = ::read(watch, events, sizeof events);
    EXPECT_LT(got, 1) << "a file was made in the host folder";
    ::close(watch);
}

}  // namespace
}  // namespace on_page_test
