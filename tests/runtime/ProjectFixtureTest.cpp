// The test project fixture and the project-making tool: both make keyed projects that
// open only with their keys, hold every project table, store the data key scrambled as
// DB_ENCRYPT_KEY, and take rows by column name with names checked against the schema.
#include "support/BuildPaths.h"
#include "support/ProjectFixture.h"
#include "support/Tools.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/Settings.h"
#include "runtime/ProjectSchema.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::DataColumn;
using testing_support::ProjectFixture;
using testing_support::ReadDatabase;
using testing_support::Rows;

// The setting is read anew on each call and not kept, because the device root in force can change:
// KeyOfThisDevice calls this under a ScopedDeviceRoot to get the key belonging to the folder the
// tool wrote to.
CString ProjectKey()
{
    return platform::GetSecretSetting(platform::SecretSetting::ProjectKey);
}

// The first cell of a query on a keyed file, "<fails>" when the file does not open with
// that key or the query fails.
CString Cell(const std::filesystem::path& file, const CString& key, const CString& sql)
{
    // The two markers keep three results apart in one comparison: a file or query that fails, a
    // query without rows, and a real cell. A cell that is empty comes back as empty text, not as a
    // marker.
    Rows rows;
    if (!ReadDatabase(file, key, sql, rows))
        return u"<fails>";
    return rows.empty() || rows[0].empty() ? CString(u"<no row>") : rows[0][0];
}

TEST(ProjectFixture, ProjectAndDataFilesOpenOnlyWithTheirKeys)
{
    ProjectFixture fixture(u"Stock", u"data secret");
    fixture.AddDataTable(1, u"Items", {{u"CODE", 1, u"10", u"0", true}});
    // Cell reads through connections of its own, so the fixture lets go of both files before the
    // first query.
    fixture.Close();

    EXPECT_EQ(platform::ResolvePath(fixture.ProjectDevicePath()), fixture.ProjectFile());
    EXPECT_EQ(fixture.ProjectDevicePath(), u"\\Stock\\Stock.QPR");
    // The expected count comes from the schema, so adding a table to ProjectTables needs no change
    // here, while a table the fixture leaves out makes the counts differ.
    EXPECT_EQ(Cell(fixture.ProjectFile(), ProjectKey(), u"Select Count(*) From sqlite_master Where type='table'"),
              CString(std::to_string(ProjectTables().size())));
    EXPECT_EQ(Cell(fixture.ProjectFile(), u"", u"Select Count(*) From sqlite_master"), u"<fails>");
    // The data key must not open the project file, just as the project key must not open the data
    // file below: the two keys are not interchangeable.
    EXPECT_EQ(Cell(fixture.ProjectFile(), u"data secret", u"Select Count(*) From sqlite_master"), u"<fails>");

    // The row must differ from the plain key and still lead back to it. The first check alone
    // would pass on a damaged value, or on a marker from Cell; the unscrambling that follows rules
    // both out.
    const CString stored =
        Cell(fixture.ProjectFile(), ProjectKey(), u"Select TERVAL From MFTER Where TERPAR='DB_ENCRYPT_KEY'");
    EXPECT_NE(stored, u"data secret");
    EXPECT_EQ(UnscrambleText(stored, StoredPasswordKey()), u"data secret");

    // The table is empty, so "0" shows that the file opened and that Items exists; a wrong key or
    // an absent table would give "<fails>".
    EXPECT_EQ(Cell(fixture.DataFile(), u"data secret", u"Select Count(*) From Items"), u"0");
    EXPECT_EQ(Cell(fixture.DataFile(), u"", u"Select Count(*) From Items"), u"<fails>");
    EXPECT_EQ(Cell(fixture.DataFile(), ProjectKey(), u"Select Count(*) From Items"), u"<fails>");
}

TEST(ProjectFixture, RowsInsertedByNameReadBackWithDefaults)
{
    ProjectFixture fixture;
    // Names in any case; a value with quotes and a separator is stored as given.
    ASSERT_TRUE(fixture.Insert(u"mfpag", {{u"PAGIDJ", u"7"}, {u"pagtit", u"It's; \"odd\""}, {u"PAGFPG", u"1"}}));
    // PAGBCR and PAGWDT were not given, so their cells show the defaults, empty text and 0. The
    // typeof column shows that the text "7" was stored as an integer, which the cell's own text
    // could not tell.
    const Rows rows = fixture.QueryProject(u"Select PAGIDJ, PAGTIT, PAGFPG, PAGBCR, PAGWDT, typeof(PAGIDJ) From MFPAG");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<CString>{u"7", u"It's; \"odd\"", u"1", u"", u"0", u"integer"}));

    // An empty row takes every default.
    ASSERT_TRUE(fixture.Insert(u"MFPGD", {}));
    // Both defaults are tested in the Where clause, so the one row counts only if PGDSFD is empty
    // text and not null, and PGDSVR is -1.
    EXPECT_EQ(fixture.QueryProject(u"Select Count(*) From MFPGD Where PGDSFD = '' And PGDSVR = -1")[0][0], u"1");
}

// EXPECT_NONFATAL_FAILURE passes only when its statement reports exactly one non-fatal failure
// containing the given text. The inserts therefore have to report a wrong name once themselves;
// just returning false would not be enough.
TEST(ProjectFixture, UnknownNamesFailTheTest)
{
    ProjectFixture fixture;
    EXPECT_NONFATAL_FAILURE(fixture.Insert(u"MFXYZ", {{u"XYZABC", u"1"}}), "unknown project table MFXYZ");
    EXPECT_NONFATAL_FAILURE(fixture.Insert(u"MFPAG", {{u"PAGIDJ", u"1"}, {u"PAGNOPE", u"1"}}),
                            "unknown column PAGNOPE of MFPAG");
    // A name carrying SQL is a name like any other: unknown.
    EXPECT_NONFATAL_FAILURE(fixture.Insert(u"MFPAG", {{u"PAGIDJ) Values (1); Drop Table MFACT; --", u"1"}}),
                            "unknown column");
    EXPECT_NONFATAL_FAILURE(fixture.InsertDataRow(u"Nowhere", {{u"A", u"1"}}), "unknown data table Nowhere");
    // Data tables become known through AddDataTable, so the first insert fails on the table name
    // and the next one, with Items added, gets as far as the column name.
    fixture.AddDataTable(1, u"Items", {{u"CODE"}});
    EXPECT_NONFATAL_FAILURE(fixture.InsertDataRow(u"Items", {{u"PRICE", u"1"}}), "unknown column PRICE");
    // Nothing half-inserted, nothing dropped.
    EXPECT_EQ(fixture.QueryProject(u"Select Count(*) From MFPAG")[0][0], u"0");
    // MFACT is the table named in the Drop Table text above. It has no rows in any case, so what
    // matters is that it can still be queried.
    EXPECT_EQ(fixture.QueryProject(u"Select Count(*) From MFACT")[0][0], u"0");
    EXPECT_EQ(fixture.QueryData(u"Select Count(*) From Items")[0][0], u"0");
}

TEST(ProjectFixture, ConveniencesWriteWhatTheReadersSelect)
{
    ProjectFixture fixture;
    fixture.AddPage(1, u"Main", true);
    fixture.AddPage(2, u"Other");
    // The last argument overrides column defaults: PGDSVR reads back as 5 instead of its default
    // -1, while PGDSLV, which is not named, reads back as -1.
    fixture.AddControl(1, 3, testing_support::kInputControl, u"Code", {{u"PGDSVR", u"5"}});
    // The arguments after the page and control are event, order, action and parameter. The second
    // call reads back below as action 54, parameter 100, order 2, and its ACTIDA is 2 because it
    // is the second action added. The row for control -2 must stay out of that result, and the
    // event written as x1 must be found as X1.
    fixture.AddAction(1, -2, u"X4", 1, 157, u"");
    fixture.AddAction(1, 3, u"x1", 2, 54, u"100");
    fixture.SetParameter(u"DEF_LANG", u"1");
    // Setting the same name again replaces the value: the query below expects the single row "2",
    // not two rows.
    fixture.SetParameter(u"DEF_LANG", u"2");

    EXPECT_EQ(fixture.QueryProject(u"Select PAGIDJ, PAGTIT From MFPAG Where PAGFPG = 1"),
              (Rows{{u"1", u"Main"}}));
    EXPECT_EQ(fixture.QueryProject(u"Select PGDIDC, PGDTIP, PGDNOM, PGDHDD, PGDSVR, PGDSLV From MFPGD Where PGDIDJ = 1 "
                                   u"And PGDPID=0 Order By PGDFOR Asc"),
              (Rows{{u"3", u"2", u"Code", u"1", u"5", u"-1"}}));
    EXPECT_EQ(fixture.QueryProject(u"Select ACTACT, ACTPAR, ACTORD, ACTIDA From MFACT Where ACTIDJ = 1 And ACTIDC = 3 "
                                   u"And ACTEVN = 'X1' COLLATE NOCASE Order By ACTORD Asc"),
              (Rows{{u"54", u"100", u"2", u"2"}}));
    EXPECT_EQ(fixture.QueryProject(u"Select TERVAL From Main.MFTER Where TERPAR='DEF_LANG'"), (Rows{{u"2"}}));

    // Each column gives name, type, size, decimals and key. Type 1 becomes NVARCHAR(10) at size 10
    // but NTEXT at size 300, type 2 becomes INT, and type 3 with 10 and 2 becomes NUMERIC(10,2).
    // The fixture adds M_SYN by itself.
    fixture.AddDataTable(4, u"Items",
                         {{u"CODE", 1, u"10", u"0", true}, {u"QTY", 2}, {u"PRICE", 3, u"10", u"2"}, {u"NOTE", 1, u"300"}});
    // SQLite keeps the statement as written, with its first two words in upper case.
    EXPECT_EQ(fixture.QueryData(u"Select sql From sqlite_master Where name = 'Items'"),
              (Rows{{u"CREATE TABLE \"Items\" (\"CODE\" NVARCHAR(10), \"QTY\" INT, \"PRICE\" NUMERIC(10,2), \"NOTE\" "
                     u"NTEXT, M_SYN NVARCHAR(1),PRIMARY KEY (\"CODE\"))"}}));
    // Four rows and not five: M_SYN is in the data table but is not described in MFTBC. TBCORD
    // counts from 1 in the order the columns were given.
    EXPECT_EQ(fixture.QueryProject(u"Select TBCCOL, TBCTYP, TBCKEY, TBCORD From MFTBC, MFTAB Where TABTAB = 'Items' "
                                   u"And TBCIDO = TABIDO Order By TBCORD"),
              (Rows{{u"CODE", u"1", u"1", u"1"}, {u"QTY", u"2", u"0", u"2"}, {u"PRICE", u"3", u"0", u"3"},
                    {u"NOTE", u"1", u"0", u"4"}}));
    // The table is found whatever the case of its name. M_SYN is left out here and reads back as
    // "Y"; the created table has no default for it, so the insert has to fill it in. The second
    // row's own "N" is kept, and its missing QTY reads as empty text.
    ASSERT_TRUE(fixture.InsertDataRow(u"items", {{u"CODE", u"A1"}, {u"QTY", u"3"}}));
    ASSERT_TRUE(fixture.InsertDataRow(u"Items", {{u"CODE", u"A2"}, {u"M_SYN", u"N"}}));
    EXPECT_EQ(fixture.QueryData(u"Select CODE, QTY, M_SYN From Items Order By CODE"),
              (Rows{{u"A1", u"3", u"Y"}, {u"A2", u"", u"N"}}));
}

TEST(ProjectFixture, CloseHandsTheFilesOverAndReopensOnUse)
{
    ProjectFixture fixture;
    fixture.AddPage(1, u"Main", true);
    fixture.Close();
    // Another connection can take the exclusive lock the runtime takes at open.
    Rows rows;
    // An exclusive transaction cannot begin while another connection holds a lock on the file, so
    // success shows that Close really let go. The AddPage that follows writes to the same file and
    // needs this lock to be gone again.
    EXPECT_TRUE(ReadDatabase(fixture.ProjectFile(), ProjectKey(), u"Begin Exclusive Transaction", rows));
    fixture.AddPage(2, u"Second");
    // Two pages, not one: the fixture reopened the existing file and did not start a new one.
    EXPECT_EQ(fixture.QueryProject(u"Select Count(*) From MFPAG")[0][0], u"2");
}

#ifdef QCLIENT_MKPROJECT_PATH

using ToolRun = testing_support::ToolResult;
using Arguments = std::vector<std::string>;

// Runs the project maker with its messages (standard error too) in the output.
ToolRun RunTool(const Arguments& arguments)
{
    // The program's path comes first, then the arguments of the test.
    Arguments argv{QCLIENT_MKPROJECT_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::RunTool(argv, {}, testing_support::ToolErrors::kIntoOutput);
}

// Runs the real tool on scripts in a temporary folder and checks the files it leaves. Googletest
// makes a new object for each test, so each one starts without a Demo project; tests that need an
// old project run the tool twice.
class MakeProjectTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This script has no Create Table, so the tool must make MFPAG and MFTER before running
        // it. The data script differs: it creates Items itself.
        projectSql = dir.WriteFile("in/project.sql",
                                   "Insert Into MFPAG (PAGIDJ, PAGFPG, PAGTIT) Values (1, 1, 'Hello');\n"
                                   "Insert Into MFTER (TERPAR, TERVAL) Values ('DEF_LANG', '1');\n");
        dataSql = dir.WriteFile("in/data.sql", "Create Table Items (CODE NVARCHAR(10), M_SYN NVARCHAR(1));\n"
                                               "Insert Into Items Values ('A1', 'Y');\n");
        // Only the path is set; the folder is not created here, so the first run has to make it.
        root = dir.Path() / "device";
    }
    Arguments Make(const Arguments& extra = {}) const
    {
        // The options come before the files, and the project script before the data script. The
        // paths stay the same from call to call, so a test changes what the tool reads by
        // rewriting the scripts.
        Arguments arguments{"--device-root", root.string(), "--name", "Demo"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {projectSql.string(), dataSql.string()});
        return arguments;
    }
    std::filesystem::path ProjectFile() const { return root / "Demo" / "Demo.QPR"; }
    std::filesystem::path DataFile() const { return root / "Demo" / "Demo.QDB"; }
    CString KeyOfThisDevice()
    {
        // Without this scope the key would be read for whatever device root the test process has,
        // which need not be the one passed to the tool.
        platform::ScopedDeviceRoot scoped(root);
        return ProjectKey();
    }

    testing_support::TempDir dir;
    std::filesystem::path projectSql;
    std::filesystem::path dataSql;
    std::filesystem::path root;
};

TEST_F(MakeProjectTool, MakesAKeyedProjectWithItsDataFile)
{
    const ToolRun run = RunTool(Make({"--data-key", "my key"}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The tool reports the project by its device path, with backslashes, not by its path on the
    // host.
    EXPECT_NE(run.output.find("\\Demo\\Demo.QPR"), std::string::npos) << run.output;

    const CString key = KeyOfThisDevice();
    EXPECT_EQ(Cell(ProjectFile(), key, u"Select PAGTIT From MFPAG Where PAGFPG = 1"), u"Hello");
    EXPECT_EQ(Cell(ProjectFile(), key, u"Select Count(*) From sqlite_master Where type='table'"),
              CString(std::to_string(ProjectTables().size())));
    EXPECT_EQ(Cell(ProjectFile(), u"", u"Select Count(*) From sqlite_master"), u"<fails>");
    EXPECT_EQ(UnscrambleText(Cell(ProjectFile(), key, u"Select TERVAL From MFTER Where TERPAR='DB_ENCRYPT_KEY'"),
                             StoredPasswordKey()),
              u"my key");
    EXPECT_EQ(Cell(DataFile(), u"my key", u"Select CODE From Items Where M_SYN = 'Y'"), u"A1");
    EXPECT_EQ(Cell(DataFile(), u"", u"Select CODE From Items"), u"<fails>");
}

TEST_F(MakeProjectTool, RefusesToOverwriteWithoutForce)
{
    ASSERT_EQ(RunTool(Make()).exitCode, 0);
    // Read once and used again after the forced run, so the test also requires that making the
    // project anew keeps the device's key.
    const CString key = KeyOfThisDevice();
    // The temporary stream closes at the end of this statement, so the new script is completely
    // written before the tool starts.
    std::ofstream(projectSql) << "Insert Into MFPAG (PAGIDJ, PAGFPG, PAGTIT) Values (1, 1, 'Replaced');\n";

    const ToolRun refused = RunTool(Make());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
    // Still the first title: the refused run changed nothing, although its script was valid.
    EXPECT_EQ(Cell(ProjectFile(), key, u"Select PAGTIT From MFPAG"), u"Hello");

    const ToolRun forced = RunTool(Make({"--force"}));
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_EQ(Cell(ProjectFile(), key, u"Select PAGTIT From MFPAG"), u"Replaced");
    // One DB_ENCRYPT_KEY row, of the default data key the data file opens with.
    const CString stored = Cell(ProjectFile(), key, u"Select TERVAL From MFTER Where TERPAR='DB_ENCRYPT_KEY'");
    EXPECT_EQ(Cell(ProjectFile(), key, u"Select Count(*) From MFTER Where TERPAR='DB_ENCRYPT_KEY'"), u"1");
    // The count is 1 because the data file was made anew. The key comes from the stored row, so
    // the two files of the forced project must agree on it.
    EXPECT_EQ(Cell(DataFile(), UnscrambleText(stored, StoredPasswordKey()), u"Select Count(*) From Items"), u"1");
}

// --force replaces a project only with a whole one: the new files are made beside the old
// ones, which a failing project or data file leaves byte for byte, with nothing beside
// them. Before, the old files were deleted first, and a failing data file left an empty
// folder: the saved rows were gone.
TEST_F(MakeProjectTool, ForceKeepsTheOldProjectWhenTheNewOneFails)
{
    ASSERT_EQ(RunTool(Make()).exitCode, 0);
    const std::string oldProject = testing_support::ReadBytes(ProjectFile());
    const std::string oldData = testing_support::ReadBytes(DataFile());
    // Two failed reads would compare as equal, so the comparisons below mean something only if
    // this first read found bytes.
    ASSERT_FALSE(oldProject.empty());
    const std::string goodProject = testing_support::ReadBytes(projectSql);
    const std::string goodData = testing_support::ReadBytes(dataSql);
    // The data case puts its bad statement after all the good ones, so the tool fails late, with
    // the project script valid and the data script partly run. The other case fails on the first
    // statement of the project script.
    const struct {
        const char* name;
        std::string project;
        std::string data;
        const char* cause;
    } cases[] = {
        {"a failing data file", goodProject, goodData + "Insert Into Nowhere Values (1);\n", "Nowhere"},
        {"a failing project file", "Insert Into MFPAG (PAGNOPE) Values (1);\n", goodData, "PAGNOPE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(projectSql, std::ios::binary | std::ios::trunc) << c.project;
        std::ofstream(dataSql, std::ios::binary | std::ios::trunc) << c.data;
        const ToolRun run = RunTool(Make({"--force"}));
        EXPECT_NE(run.exitCode, 0);
        // The cause is the unknown name in the script, so an exit for some other reason does not
        // pass as the expected failure.
        EXPECT_NE(run.output.find(c.cause), std::string::npos) << run.output;
        // Compared inside EXPECT_TRUE so that a difference prints the message and not two binary
        // files.
        EXPECT_TRUE(testing_support::ReadBytes(ProjectFile()) == oldProject) << "the old project file is whole";
        EXPECT_TRUE(testing_support::ReadBytes(DataFile()) == oldData) << "the old data file is whole";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectFile().parent_path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted before the
        // comparison.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Demo.QDB", "Demo.QPR"})) << "nothing is left beside them";
    }
    // A project that is whole replaces the old one, its file still its owner's alone.
    std::ofstream(projectSql, std::ios::binary | std::ios::trunc)
        << "Insert Into MFPAG (PAGIDJ, PAGFPG, PAGTIT) Values (1, 1, 'Replaced');\n";
    // Written again so that this run does not depend on which failing case came last in the loop.
    std::ofstream(dataSql, std::ios::binary | std::ios::trunc) << goodData;
    ASSERT_EQ(RunTool(Make({"--force"})).exitCode, 0);
    EXPECT_EQ(Cell(ProjectFile(), KeyOfThisDevice(), u"Select PAGTIT From MFPAG"), u"Replaced");
    // The mask keeps the permission bits and drops the rest; read and write for the owner alone is
    // 0600.
    EXPECT_EQ(std::filesystem::status(ProjectFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(MakeProjectTool, RefusesBadNamesAndLeavesNothingAfterAFailure)
{
    struct Case {
        Arguments arguments;
        const char* why;
    };
    // Each case breaks one thing in the command line or its files. The name "../Escape" would lead
    // from the device folder to a folder beside it, which is why the loop looks for Escape in the
    // temporary folder itself.
    const Case cases[] = {
        {{"--device-root", root.string(), "--name", "../Escape", projectSql.string()}, "name"},
        {{"--device-root", root.string(), "--name", "a\\b", projectSql.string()}, "name"},
        {{"--device-root", root.string(), "--name", "Demo"}, "no project file"},
        {{"--name", "Demo", projectSql.string()}, "no device root"},
        {{"--device-root", root.string(), "--name", "Demo", "--bogus", projectSql.string()}, "option"},
        {{"--device-root", root.string(), "--name", "Demo", (dir.Path() / "none.sql").string()}, "missing file"},
    };
    for (const Case& test : cases) {
        EXPECT_NE(RunTool(test.arguments).exitCode, 0) << test.why;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Escape")) << test.why;
        EXPECT_FALSE(std::filesystem::exists(ProjectFile())) << test.why;
    }

    // Unlike the cases above, this command line is valid and the failure comes from inside the
    // script, after the tool has begun its work. With no old project to keep, neither file may
    // remain.
    std::ofstream(projectSql) << "Insert Into MFPAG (PAGNOPE) Values (1);\n";
    const ToolRun failed = RunTool(Make());
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.output.find("PAGNOPE"), std::string::npos) << failed.output;
    EXPECT_FALSE(std::filesystem::exists(ProjectFile()));
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
}

#ifdef QCLIENT_EXAMPLE_PROJECT_DIR
// The bundled example stays a project the tool can make, with the first page and the
// controls the run script shows.
TEST_F(MakeProjectTool, MakesTheBundledExample)
{
    const std::string folder = QCLIENT_EXAMPLE_PROJECT_DIR;
    const ToolRun run = RunTool({"--device-root", root.string(), "--name", "Example", folder + "/Example.sql",
                                 folder + "/Example-data.sql"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const CString key = KeyOfThisDevice();
    const std::filesystem::path project = root / "Example" / "Example.QPR";
    Rows rows;
    ASSERT_TRUE(ReadDatabase(project, key, u"Select PAGIDJ, PAGTIT From MFPAG Where PAGFPG = 1", rows));
    EXPECT_EQ(rows, (Rows{{u"1", u"Example"}}));
    // PGDFOR gives the order of the controls, so the types are compared as a sequence, and moving
    // a control in the example script changes this expectation.
    ASSERT_TRUE(ReadDatabase(project, key, u"Select PGDTIP From MFPGD Where PGDIDJ = 1 And PGDPID=0 Order By PGDFOR Asc",
                             rows));
    EXPECT_EQ(rows, (Rows{{u"1"}, {u"9"}, {u"5"}, {u"5"}, {u"5"}}));  // title, the list, New item, Refresh, Exit
    ASSERT_TRUE(ReadDatabase(project, key, u"Select PTDIDP, PTDSCI From MFPTD Where PTDIDC = 4 And PTDPAR=0 Order By PTDORD Asc",
                             rows));
    EXPECT_EQ(rows, (Rows{{u"Items", u"CODE"}, {u"Items", u"NAME"}, {u"Items", u"QTY"}}));
    // No data key is passed to the tool here, so the one it chose is taken from the project, as a
    // reader of the project would do.
    const CString dataKey =
        UnscrambleText(Cell(project, key, u"Select TERVAL From MFTER Where TERPAR='DB_ENCRYPT_KEY'"), StoredPasswordKey());
    EXPECT_EQ(Cell(root / "Example" / "Example.QDB", dataKey, u"Select Count(*) From Items Where M_SYN = 'Y'"), u"3");
}
#endif

#endif

}  // namespace
