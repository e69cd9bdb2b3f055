// Pictures a project saves, as the program saves them on the device layout users have:
// a device made by the project tool (the project's folder and nothing else), the qclient
// executable run headless on it, the drawing of a Draw control saved as JPEG, GIF and PCX
// and a chart saved to a folder that does not exist. The files are read back by file(1)
// and netpbm, the error variables by the project itself into a data table.
#include "FoundTable.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using program_test::Actions;
using program_test::NoteError;
using testing_support::HasTool;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

// The Draw control and the chart of page 1.
const char* const kControls =
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 1, 7, 10, 10, 100, 60, 1, 1, 'Tahoma', 9, '000000000', '255255255', 1, 'SIG');\n"
    "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,\n"
    "                   PGDFNC, PGDBCR, PGDFOR, PGDNOM)\n"
    "Values (1, 2, 12, 10, 100, 102, 62, 1, 1, 'Tahoma', 9, '000000000', '255255255', 2, 'CHART');\n";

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
        NoteError(actions, drawing.name);
    }
    actions.Add(532, {"CTRL(2)", "\"\\missing\\chart.jpg\"", "2"});
    NoteError(actions, "chart");
    actions.Add(16, {});
    const program_test::FoundProject project(device, "Pictures", "pictures-data-key", program_test::ErrorColumns(),
                                             kControls);
    ASSERT_TRUE(project.Make(actions));
    const std::filesystem::path& root = project.Root();

    const testing_support::Rows found = project.RunAndRead();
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
