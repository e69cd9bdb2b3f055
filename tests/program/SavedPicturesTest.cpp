// Pictures a project saves, as the program saves them on the device layout users have:
// a device made by the project tool (the project's folder and nothing else), the qclient
// executable run headless on it, the drawing of a Draw control saved as JPEG, GIF and PCX
// and a chart saved to a folder that does not exist. The files are read back by file(1)
// and netpbm, the error variables by the project itself into a data table.
#include "ProgramProject.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using testing_support::HasTool;
using testing_support::kTimedOut;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr const char* kDataKey = "pictures-data-key";

// The opening actions, the SQL literals, the project tool and the headless run are the
// program tests' own (ProgramProject.h, support/ProgramRun.h).

// The error code and location of the action before into the table FOUND, under `name`.
void Note(Actions& actions, const std::string& name)
{
    actions.Add(33, {"TVAR(1)", "1", "ERRORCODE"});
    actions.Add(33, {"TVAR(2)", "1", "IERRORCODE"});
    program_test::AddRow(actions, "FOUND", {{"NAME", "\"" + name + "\""}, {"CODE", "TVAR(1)"}, {"PLACE", "TVAR(2)"}});
}

const char* const kPageAndControls =
    "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
    "Values (1, 1, 240, 320, 1, 'Pictures', 1, '255255255', 'X13');\n"
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 1, 7, 10, 10, 100, 60, 1, 1, 'Tahoma', 9, '000000000', '255255255', 1, 'SIG');\n"
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 2, 12, 10, 100, 102, 62, 1, 1, 'Tahoma', 9, '000000000', '255255255', 2, 'CHART');\n"
    "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'FOUND', 0, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'NAME', 1, '20', '0', 0, 1, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'CODE', 1, '20', '0', 0, 2, 'Y');\n"
    "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
    "Values (1, 'PLACE', 1, '40', '0', 0, 3, 'Y');\n";

const char* const kData =
    "Create Table \"FOUND\" (\"NAME\" NVARCHAR(20), \"CODE\" NVARCHAR(20), \"PLACE\" NVARCHAR(40), "
    "M_SYN NVARCHAR(1));\n";

// The fault: the drawing's temporary picture went to the program's folder, which this
// layout does not hold, so JPEG, GIF and PCX failed with -1 at 1.136;1.138; a chart saved
// to a missing folder failed with -1 at 1.2026 before its picture was drawn.
TEST(SavedPicturesTest, DrawingsAndChartsAreSavedOnTheLayoutTheProjectToolMakes)
{
    for (const char* tool : {"file", "jpegtopnm", "giftopnm", "pcxtoppm"})
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is missing";
    TempDir device;
    Actions actions;
    actions.Add(334, {"CTRL(1)", "0", "10", "60", "10", "\"000000000\"", "1", "1"});
    actions.Add(334, {"CTRL(1)", "0", "30", "60", "30", "\"255000000\"", "1", "1"});
    const struct {
        const char* name;
        const char* format;
    } drawings[] = {{"drawing.jpg", "2"}, {"drawing.gif", "3"}, {"drawing.pcx", "4"}};
    for (const auto& drawing : drawings) {
        actions.Add(15, {"CTRL(1)", std::string("\"\\") + drawing.name + "\"", drawing.format});
        Note(actions, drawing.name);
    }
    actions.Add(532, {"CTRL(2)", "\"\\missing\\chart.jpg\"", "2"});
    Note(actions, "chart");
    actions.Add(16, {});
    const std::filesystem::path project = device.WriteFile("project.sql", kPageAndControls + actions.Sql());
    const std::filesystem::path data = device.WriteFile("data.sql", kData);
    const std::filesystem::path root = device.Path() / "device";
    const ToolResult made = program_test::MakeProject(root, "Pictures", kDataKey, project, data);
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const ToolResult run = testing_support::RunHeadless(root, "Pictures");
    ASSERT_NE(run.exitCode, kTimedOut) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;

    testing_support::Rows found;
    ASSERT_TRUE(testing_support::ReadDatabase(root / "Pictures" / "Pictures.QDB", CString(kDataKey),
                                              u"Select NAME, CODE, PLACE From FOUND Order By rowid", found));
    const testing_support::Rows expected = {
        {u"drawing.jpg", u"0", u""},
        {u"drawing.gif", u"0", u""},
        {u"drawing.pcx", u"0", u""},
        {u"chart", u"-506", u"1.2028"},
    };
    EXPECT_EQ(found, expected);

    // What other readers make of the files: a colour JPEG, GIF and PCX of the drawing's size.
    const struct {
        const char* name;
        const char* fileSays;
        const char* decoder;
    } readers[] = {
        {"drawing.jpg", "JPEG image data", "jpegtopnm"},
        {"drawing.gif", "GIF image data", "giftopnm"},
        {"drawing.pcx", "PCX", "pcxtoppm"},
    };
    for (const auto& reader : readers) {
        const std::filesystem::path file = root / reader.name;
        const std::string says = RunTool({"file", "-b", file.string()}).output;
        EXPECT_NE(says.find(reader.fileSays), std::string::npos) << reader.name << ": " << says;
        const ToolResult pnm = RunTool({reader.decoder, file.string()});
        EXPECT_EQ(pnm.exitCode, 0) << reader.name;
        EXPECT_EQ(pnm.output.rfind("P6\n", 0), 0u) << reader.name << ": a colour picture";
    }
    EXPECT_FALSE(std::filesystem::exists(root / "missing"));
    // What the program makes itself on this layout: its terminal database and exchange
    // folders in the working folder, the root, and the folders of the files it keeps (its
    // settings, registry and records, the navigation program's folder), empty of any
    // program; no temporary picture.
    for (const char* made : {"Quorvel.qdb", "ToPDA", "ToPC"})
        EXPECT_TRUE(std::filesystem::exists(root / made)) << made;
    for (const char* folder : {"Windows", "Windows/WholeFileParts", "Program Files/SatNav"})
        EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(root / "Program Files/SatNav"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().filename().string().rfind("tempBMP", 0), 0u) << "left behind: " << entry.path();
}

}  // namespace
