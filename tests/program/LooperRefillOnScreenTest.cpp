// The qclient executable in a window on a virtual X server of its own (RunOnXvfb.sh), on a
// project the project tool makes: a search Input whose change event refreshes a list of
// visits out of 20,000 rows: a Looper (four Labels and an Image an item), a Table (four
// columns), a List or a Combo. Twenty characters typed through XTest as fast as the
// server takes them, while the list refills at each one, all reach the Input in the order
// typed, and the list ends filtered by the whole text: the page's "Done" button writes the
// Input's text and the list's count into a table and ends the program. Each key narrows
// the list (fewer visits begin with each longer text), so the count tells a list refilled
// after the last key from one that stopped refilling at an earlier key. The Looper and the
// Table both in the page's thread (fill option 0) and on the fill thread (1).
#include "ProgramOnScreen.h"
#include "ProgramProject.h"

#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace program_screen;
using program_test::Join;
using program_test::Literal;
using run_end::Ended;
using testing_support::ChildProcess;
using testing_support::TempDir;

constexpr const char* kProjectName = "Visits";
constexpr int kRows = 20000;
// One row in 133 is a visit whose name begins with the whole text typed: 150 of them.
constexpr int kEvery = 133;
constexpr const char* kTyped = "abcdefghij klmnopqrs";
constexpr int kTypedLength = static_cast<int>(std::char_traits<char>::length(kTyped));
// Beside them, for each shorter beginning of the text (1 to 19 letters), five visits whose
// names begin with it and go on otherwise: the list holds 150 + 5 * (20 - n) visits after
// n keys, from 245 after the first to 150 after the last.
constexpr int kPerBeginning = 5;
constexpr int kFull = kRows / kEvery;

// How many visits the list holds once filtered by the first `typed` keys.
constexpr int CountAfter(int typed)
{
    return kFull + kPerBeginning * (kTypedLength - typed);
}

// A 24-bit BMP of 32 x 32 pixels in one colour.
void WritePicture(const std::filesystem::path& file, uint8_t red, uint8_t green, uint8_t blue)
{
    constexpr int kSide = 32;
    const uint32_t pixels = kSide * kSide * 3;
    std::vector<uint8_t> bytes(54 + pixels, 0);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, pixels);
    for (uint32_t at = 54; at < bytes.size(); at += 3) {
        bytes[at] = blue;
        bytes[at + 1] = green;
        bytes[at + 2] = red;
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// The kinds of list the Input refreshes, by their control type.
constexpr int kLooper = 13;
constexpr int kTable = 9;
constexpr int kList = 8;
constexpr int kCombo = 6;

std::string KindName(int kind)
{
    return kind == kLooper ? "the Looper" : kind == kTable ? "the Table" : kind == kList ? "the List" : "the Combo";
}

// The project: page 1 with the search Input (2) on top, the list (20) of visits under it,
// and the "Done" Button (30). A Looper has cells of 240 x 44 with the Image (21) and the
// Labels code (22), name (23), town (24) and hour (25); a Table the columns code, name,
// town and hour; a List or a Combo the names. The list's filter takes the visits whose
// name begins with the Input's text; the Input's X6 refreshes the list (command 24) with
// the fill option; "Done" counts the list's entries into VAR(1) (command 128), writes the
// Input's text and the count into RESULT (command 22) and closes the page.
std::string ProjectSql(int kind, int fillOption)
{
    std::string sql =
        "Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDWDT', '240'), ('TER_TEDHGT', '320'), "
        "('TER_TEDUPB', '26'), ('TER_TEDLOB', '26'), ('ROT_MOD', '2'), ('APP_RESIZE', '3'), "
        "('APP_RESIZE_FONT', '2'), ('DEF_LANG', '1');\n"
        "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD, "
        "PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR) "
        "Values (1, 1, 240, 294, 1, 'Visits', 0, 0, 0, '255255255', 1, '', 0, 0, 320, 214, 0, 0, 1, 0);\n";
    const std::string columns =
        "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDPID, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, "
        "PGDFNS, PGDFNC, PGDBCR, PGDFOR, PGDNOM, PGDTXT, PGDEVN, PGDBDR, PGDTOS, PGDFVR, PGDFLT, PGDORB, PGDCWP, "
        "PGDCHP, PGDNCP, PGDLOP, PGDSTP, PGDCTB, PGDCCL) Values ";
    auto control = [&](int id, int type, int parent, int x, int y, int width, int height, const std::string& name,
                       const std::string& text, const std::string& events, int border, const std::string& looper) {
        sql += columns + "(1, " + std::to_string(id) + ", " + std::to_string(type) + ", " + std::to_string(parent) +
               ", " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
               std::to_string(height) + ", 1, 1, 'Tahoma', 9, '000000000', '255255255', " + std::to_string(id) +
               ", '" + name + "', " + Literal(text) + ", '" + events + "', " + std::to_string(border) + ", " +
               (looper.empty() ? "0, '', '', '', 0, 0, 0, 0, " + std::string(type == 11 ? "2" : "0") + ", '', ''"
                               : looper) +
               ");\n";
    };
    control(2, 2, 0, 8, 4, 224, 22, "txtSearch", "", "X6", 1, "");
    const std::string filter = "2, '2.4', " + Literal("NAME Like CTRL(2) || '%'") + ", 'CODE', ";
    if (kind == kLooper)
        control(20, 13, 0, 0, 30, 240, 216, "lopVisits", "", "", 1, filter + "240, 44, 1, 1, 0, '', ''");
    else
        control(20, kind, 0, 0, 30, 240, kind == kCombo ? 24 : 216, "lstVisits", "", "", 1,
                filter + "0, 0, 0, 0, 0, 'VIS', 'NAME'");
    control(30, 5, 0, 8, 252, 224, 30, "btnDone", "Done", "X1", 1, "");
    if (kind == kLooper) {
        control(21, 11, 20, 2, 2, 40, 40, "imgVisit", "", "", 0, "");
        control(22, 1, 20, 46, 2, 60, 20, "lblCode", "", "", 0, "");
        control(23, 1, 20, 46, 22, 190, 20, "lblName", "", "", 0, "");
        control(24, 1, 20, 108, 2, 80, 20, "lblTown", "", "", 0, "");
        control(25, 1, 20, 190, 2, 46, 20, "lblHour", "", "", 0, "");
    }
    int order = 0;
    if (kind == kLooper) {
        for (const auto& [id, column] : std::vector<std::pair<int, std::string>>{
                 {21, "PIC"}, {22, "CODE"}, {23, "NAME"}, {24, "TOWN"}, {25, "HOUR"}}) {
            sql += "Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTCT, PTDTPR) Values (20, 0, " +
                   std::to_string(++order) + ", 'VIS', '" + column + "', 'CTRL(" + std::to_string(id) + ")', 0);\n";
        }
    } else if (kind == kTable) {
        for (const std::string column : {"CODE", "NAME", "TOWN", "HOUR"}) {
            sql += "Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDVSB, PTDIPT) "
                   "Values (20, 0, " +
                   std::to_string(++order) + ", 'VIS', '" + column + "', '" + column + "', 60, 1, 1);\n";
        }
    }
    auto action = [&](int controlId, const std::string& event, int order, int code, const std::string& parameter) {
        static int id = 0;
        sql += "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, " +
               std::to_string(controlId) + ", '" + event + "', " + std::to_string(order) + ", " +
               std::to_string(code) + ", " + Literal(parameter) + ", " + std::to_string(++id) + ");\n";
    };
    action(2, "X6", 1, 24, Join({"CTRL(20)", "1", "0", std::to_string(fillOption), "0", "0"}, '\x02'));
    action(30, "X1", 1, 128, Join({"CTRL(20)", "VAR(1)"}, '\x02'));
    action(30, "X1", 2, 22,
           Join({"", "1", "TBL(RESULT)",
                 Join({Join({"COL(TEXT)", "1", "", "CTRL(2)"}, '\x05'), Join({"COL(ITEMS)", "2", "", "VAR(1)"}, '\x05')},
                      '\x04'),
                 "0"},
                '\x02'));
    action(30, "X1", 3, 23, "");
    // The data tables, local.
    sql += "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'VIS', 0, 'Y'), (2, 'RESULT', 0, 'Y');\n"
           "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values "
           "(1, 'CODE', 1, '10', '0', 1, 1, 'Y'), (1, 'NAME', 1, '60', '0', 0, 2, 'Y'), "
           "(1, 'TOWN', 1, '30', '0', 0, 3, 'Y'), (1, 'HOUR', 1, '10', '0', 0, 4, 'Y'), "
           "(1, 'PIC', 1, '30', '0', 0, 5, 'Y'), (2, 'TEXT', 1, '60', '0', 0, 1, 'Y'), "
           "(2, 'ITEMS', 2, '0', '0', 0, 2, 'Y');\n";
    return sql;
}

std::string DataSql()
{
    return "Create Table \"VIS\" (\"CODE\" NVARCHAR(10), \"NAME\" NVARCHAR(60), \"TOWN\" NVARCHAR(30), "
           "\"HOUR\" NVARCHAR(10), \"PIC\" NVARCHAR(30), M_SYN NVARCHAR(1), PRIMARY KEY (\"CODE\"));\n"
           "Create Table \"RESULT\" (\"TEXT\" NVARCHAR(60), \"ITEMS\" INT, M_SYN NVARCHAR(1));\n"
           "With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
           std::to_string(kRows) +
           ") Insert Into \"VIS\" Select printf('V%05d', i), Case When i % " + std::to_string(kEvery) +
           " = 0 Then '" + std::string(kTyped) + ".' || i When i % " + std::to_string(kEvery) + " = 1 And i / " +
           std::to_string(kEvery) + " < " + std::to_string(kPerBeginning * (kTypedLength - 1)) + " Then substr('" +
           std::string(kTyped) + "', 1, 1 + (i / " + std::to_string(kEvery) + ") % " +
           std::to_string(kTypedLength - 1) +
           ") || '.' || i Else 'zz ' || i End, 'Town ' || (i % 37), printf('%02d:%02d', i % 24, i % 60), "
           "'\\Pics\\p' || (i % 4) || '.bmp', 'Y' From n;\n";
}

// A device root with the project and its four pictures; the tool's output on failure.
testing::AssertionResult MakeDevice(const TempDir& device, int kind, int fillOption)
{
    const std::filesystem::path sources = device.Path() / "sources";
    std::filesystem::create_directories(sources);
    std::filesystem::create_directories(device.Path() / "Pics");
    for (int index = 0; index < 4; ++index)
        WritePicture(device.Path() / "Pics" / ("p" + std::to_string(index) + ".bmp"),
                     static_cast<uint8_t>(60 * index), 120, static_cast<uint8_t>(255 - 60 * index));
    std::ofstream(sources / "project.sql") << ProjectSql(kind, fillOption);
    std::ofstream(sources / "data.sql") << DataSql();
    const testing_support::ToolResult made =
        program_test::MakeProject(device.Path(), kProjectName, "", sources / "project.sql", sources / "data.sql");
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    return testing::AssertionSuccess();
}

// The rows of RESULT: the text and the item count of each "Done".
std::vector<std::pair<std::string, int>> Results(const TempDir& device)
{
    std::vector<std::pair<std::string, int>> rows;
    sqlite3* database = nullptr;
    const std::string file = (device.Path() / kProjectName / (std::string(kProjectName) + ".QDB")).string();
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "Select TEXT, ITEMS From RESULT", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                                  sqlite3_column_int(statement, 1));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return rows;
}

// Runs the project with the list of `kind`: types the twenty keys into the Input while the
// list refills after each, and taps "Done".
void TypeWhileItRefills(int kind, int fillOption)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    TempDir device;
    ASSERT_TRUE(MakeDevice(device, kind, fillOption));
    ChildProcess program({QCLIENT_EXECUTABLE_PATH, "--device-root", device.Path().string(), "--display", "window",
                          kProjectName});
    ASSERT_TRUE(program.Started());
    xcb_window_t window = 0;
    ASSERT_TRUE(Await([&] { return (window = x.WindowOf(static_cast<uint32_t>(program.Pid()))) != 0; }))
        << "the window never came up";
    ASSERT_TRUE(Await([&] { return x.Focus() == window; })) << "the window never took the keyboard";
    XPerson person(x, window);
    // The pages' title bar is 26 pixels high; the page shows once the Input's frame
    // stands on its white.
    constexpr int kCaption = 26;
    auto pageShows = [&] { return person.DarkPixelsIn(8, kCaption + 4, 232, kCaption + 26) > 100; };
    ASSERT_TRUE(Await(pageShows)) << "the page did not show";

    person.Tap(120, kCaption + 15);  // the Input
    // The twenty keys, each press and release queued as the server takes them; the page
    // reads them while it refills the list after each.
    person.Type(kTyped);
    person.Tap(120, kCaption + 267);  // Done
    ASSERT_TRUE(Await([&] { return Ended(program.Pid()); })) << "Done did not end the program";
    EXPECT_EQ(program.Wait(), 0);
    const std::vector<std::pair<std::string, int>> results = Results(device);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, kTyped) << "every key, in the order typed";
    EXPECT_EQ(results[0].second, CountAfter(kTypedLength))
        << "the list filtered by the whole text (" << CountAfter(1) << " after the first key alone)";
}

TEST(LooperRefillOnScreenTest, KeysTypedWhileTheLooperRefillsAllReachTheInputInOrder)
{
    for (const int fillOption : {0, 1}) {
        SCOPED_TRACE("fill option " + std::to_string(fillOption));
        TypeWhileItRefills(kLooper, fillOption);
    }
}

TEST(LooperRefillOnScreenTest, KeysTypedWhileATableAListOrAComboRefillsAllReachTheInputInOrder)
{
    for (const auto& [kind, fillOption] :
         std::vector<std::pair<int, int>>{{kTable, 0}, {kTable, 1}, {kList, 0}, {kCombo, 0}}) {
        SCOPED_TRACE(KindName(kind) + ", fill option " + std::to_string(fillOption));
        TypeWhileItRefills(kind, fillOption);
    }
}

}  // namespace
