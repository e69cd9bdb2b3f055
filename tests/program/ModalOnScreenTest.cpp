// Every dialog kind a project opens holds the pages behind it, in the program run in a
// window on a virtual X server of its own (RunOnXvfb.sh) and driven through XTest: the
// message box of each button set, the numeric keypad (also behind its own "Invalid
// value!" box), the date, the time, and the date and time dialogs, the on-screen keyboard,
// the file save and open dialogs, the voice training and the voice signal dialogs (over
// the voice tests' simulated recognition library), each opened by a Button of the page.
// The same table twice more, each in a program of its own: every dialog opened by a
// Button of a page of an asynchronous set (its own thread) in front of the first page,
// and every dialog opened by the first page while the set's page stands in front of it.
// Beside the table, in each of the three, the synchronisation's status windows while a
// server on 127.0.0.1 holds its last answer; and in the first, a set's box while a page
// the first page opened on its own thread stands in front.
// While a dialog shows, taps on the Add Button of each page behind it that shows beside
// it (whose X1 would write the row "page"), its right button (the pages' RClick would
// write "rclick"), a long press and a drag do nothing, and Tab, function keys and Alt
// neither reach a page nor end
// the dialog: the dialog is still in front, and Esc in one round, Enter in the next reach
// it; the list that opened it goes on with the dialog's result and writes its rows; no
// tap comes back after it closed. The faults: the input dialogs were made without an
// owner and the page stayed live behind them (a tap brought the page forward and ran its
// list, the dialog stayed open but hidden, and a tap during the keypad's "Invalid value!"
// box ran after the keypad closed); a dialog held only its own thread's windows and its
// owner, so a set's page in front of a box took the taps and the activation from it; and
// taps on a status window whose thread was busy in the synchronisation were handed, once
// it closed, to the page's Button standing there.
#include "ProgramOnScreen.h"
#include "ProgramProject.h"
#include "RunEndProject.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/ProjectFixture.h"
#include "support/SyncPeer.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using program_screen::Await;
using program_screen::SharedX;
using program_screen::XConnection;
using program_screen::XPerson;
using program_test::Join;
using program_test::Literal;
using program_test::Quoted;
using run_end::Action;
using run_end::Ended;
using testing_support::ChildProcess;
using testing_support::TempDir;

constexpr const char* kProjectName = "Modal";
constexpr const char* kDataKey = "modal-data-key";

constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kEnter = 0xff0d;
constexpr uint32_t kTab = 0xff09;
constexpr uint32_t kF1 = 0xffbe;
constexpr uint32_t kF2 = 0xffbf;
constexpr uint32_t kF10 = 0xffc7;
constexpr uint32_t kAlt = 0xffe9;
// Longer than the host's press-and-hold time (Qt's default is 800 ms): a press held so long
// is a long press, whatever the machine's load does to the events' delivery.
constexpr auto kLongPress = std::chrono::milliseconds(1200);

// The design: page 1 over the whole 240 x 320 panel, white, no title bar: its Add Button
// at the top left, the Buttons that open the dialogs in the bottom row. Page 2, the
// set's, light green, at the top right: its own Add, two rows of Buttons that open the
// dialogs (the table's again) and Close.
struct Place {
    int x;
    int y;
};
constexpr Place kAdd{20, 12};
constexpr Place kLowAdd{190, 215};
constexpr Place kSetAdd{150, 12};
constexpr Place kSetClose{210, 112};
// A place of the set's page where only its colour shows.
constexpr Place kSetProbe{230, 135};
constexpr int kOpenRowY = 262;
constexpr uint32_t kSetPageColour = 0xC8FFC8;

// One dialog kind of the table: the actions of its Button (without the rows written
// after it), the keys that make the Enter round's value, and the rows each round writes:
// ERRORCODE, then VAR(1).
struct DialogCase {
    const char* name;
    std::vector<Action> actions;
    std::vector<Place> behind;          // where the page shows beside the dialog
    std::vector<uint32_t> beforeEnter;  // keys typed into the dialog before Enter (keysyms)
    std::vector<std::string> escapeRows;
    std::vector<std::string> enterRows;
    uint32_t secondAnswer = kEnter;  // the key that answers the second round
    uint32_t firstAnswer = kEscape;  // the key that answers the first (Esc is tried anyway)
};

// VAR(n) := a text expression (33).
Action SetVariable(int number, const std::string& expression)
{
    return {33, {"VAR(" + std::to_string(number) + ")", "1", expression}};
}

// A row of MARKS whose NAME is the value of the expression (22).
Action Mark(const std::string& expression)
{
    return {22, {"3.0", "1", "TBL(MARKS)", Join({"COL(NAME)", "1", "", expression}, '\x05'), "0", "1"}};
}

// The input dialog (39) of a kind into VAR(1), at 60 % of its designed size, with a
// minimum, a maximum and a pattern.
Action InputDialog(int kind, const std::string& minimum, const std::string& maximum, const std::string& pattern,
                   const std::string& title)
{
    return {39, {std::to_string(kind), minimum, maximum, "", "VAR(1)", "0", "0", "0", "60", "60", "0", Quoted(pattern),
                 Quoted(title), "0"}};
}

std::vector<DialogCase> Cases()
{
    return {
        {"the message box", {SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Go on?"), "0", "3", "1", "VAR(1)"}}},
         {kAdd}, {}, {"0", "3"}, {"0", "1"}},
        // The other button sets, each with another icon: Esc answers Cancel, OK alone
        // or nothing (Abort/Retry/Ignore, Yes/No: Enter then takes the first button).
        {"the OK box", {SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Noted."), "1", "1", "1", "VAR(1)"}}},
         {kAdd}, {}, {"0", "1"}, {"0", "1"}},
        {"the Abort/Retry/Ignore box",
         {SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Failed."), "2", "2", "2", "VAR(1)"}}}, {kAdd}, {},
         {"0", "2"}, {"0", "2"}, kEnter, kEnter},
        {"the Retry/Cancel box",
         {SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Again?"), "3", "4", "6", "VAR(1)"}}}, {kAdd}, {},
         {"0", "3"}, {"0", "6"}},
        {"the Yes/No box", {SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Sure?"), "4", "5", "7", "VAR(1)"}}},
         {kAdd}, {}, {"0", "7"}, {"0", "7"}, kEnter, kEnter},
        {"the Yes/No/Cancel box",
         {SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Keep?"), "0", "6", "7", "VAR(1)"}}}, {kAdd}, {},
         {"0", "3"}, {"0", "7"}},
        {"the numeric keypad", {SetVariable(1, Quoted("7")), InputDialog(2, "1", "10", "", "Keypad")}, {kAdd}, {'3'},
         {"-8", "7"}, {"0", "3"}},
        {"the date dialog", {SetVariable(1, Quoted("20240315")), InputDialog(3, "", "", "YYYYMMDD", "Date")}, {kAdd}, {},
         {"-8", "20240315"}, {"0", "20240315"}},
        {"the time dialog", {SetVariable(1, Quoted("101500")), InputDialog(4, "", "", "HHMMSS", "Time")}, {kAdd}, {},
         {"-8", "101500"}, {"0", "101500"}},
        {"the date and time dialog",
         {SetVariable(1, Quoted("20240315101500")), InputDialog(5, "", "", "YYYYMMDDHHMISS", "Stamp")}, {kAdd}, {},
         {"-8", "20240315101500"}, {"0", "20240315101500"}},
        // The keyboard covers the whole panel, whatever size it is asked for: nothing of
        // the page is left to tap. It opens with its start text selected, so the typed
        // letter takes its place.
        {"the on-screen keyboard", {SetVariable(1, Quoted("ab")), InputDialog(1, "", "", "", "Keyboard")}, {},
         {'c'}, {"-8", "ab"}, {"0", "c"}},
        // The save dialog covers the whole page: nothing of the page is left to tap.
        {"the file dialog", {SetVariable(1, Quoted("")), {602, {"2", Quoted("saved.txt"), "VAR(1)"}}}, {}, {},
         {"-1", ""}, {"0", "\\saved.txt"}},
        // The open dialog too; the name typed in it is taken as it stands (the file need
        // not exist).
        {"the file open dialog", {SetVariable(1, Quoted("")), {602, {"1", "", "VAR(1)"}}}, {}, {'a'}, {"-1", ""},
         {"0", "\\a"}},
#ifdef QCLIENT_VOICE_SIM_DIR
        // Over the simulated recognition library: a new speaker's profile, the one word of
        // the project's language.
        {"the voice training dialog",
         {SetVariable(1, Quoted("")),
          {256, {"VPRF(Anna)", "0", "0", "0", Quoted("say [TRAIN WORD]"), Quoted("done"), Quoted("Training"),
                 Quoted("Save"), Quoted("Give up"), Quoted("Train"), Quoted("Stop"), Quoted("Accept"),
                 Quoted("Reject"), Quoted("Remove")}}},
         // Its caption's OK does nothing: Enter leaves it up, and Esc then gives up.
         {kAdd}, {kEnter}, {"-8", ""}, {"-8", ""}, kEscape},
        // The signal dialog of the same library: it answers nothing, and the list goes on
        // with the error record as the actions before it left it.
        {"the voice signal dialog",
         {SetVariable(1, Quoted("kept")),
          {316, {Quoted("Signal"), Quoted("Heard"), Quoted("Threshold"), Quoted("Sensitivity"), Quoted("Set"),
                 Quoted("Exit")}}},
         {kAdd}, {}, {"0", "kept"}, {"0", "kept"}},
#endif
    };
}

std::string Control(int page, int id, int type, const Place& at, int width, int height, const std::string& text,
                    const std::string& colour, int order)
{
    return "Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, "
           "PGDFNS, PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDEVN) Values (" +
           std::to_string(page) + ", " + std::to_string(id) + ", " + std::to_string(type) + ", " +
           std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(width) + ", " +
           std::to_string(height) + ", 1, 1, 'Tahoma', 8, '000000000', 0, 2, '" + colour + "', " +
           std::to_string(order) + ", '" + text + "', 'c" + std::to_string(page) + "_" + std::to_string(id) +
           "', 'X1');\n";
}

std::string ActionRows(int page, int control, const std::string& event, const std::vector<Action>& actions)
{
    std::string sql;
    for (size_t index = 0; index < actions.size(); ++index) {
        const std::string order = std::to_string(index + 1);
        sql += "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (" +
               std::to_string(page) + ", " + std::to_string(control) + ", '" + event + "', " + order + ", " +
               std::to_string(actions[index].code) + ", " + Literal(Join(actions[index].fields, '\x02')) + ", " +
               std::to_string(page * 10000 + control * 100 + static_cast<int>(index)) + ");\n";
    }
    return sql;
}

// After a dialog: ERRORCODE and VAR(1) as two rows.
std::vector<Action> WithResultRows(std::vector<Action> actions)
{
    actions.push_back(SetVariable(2, "ERRORCODE"));
    actions.push_back(Mark("VAR(2)"));
    actions.push_back(Mark("VAR(1)"));
    return actions;
}

// What stands behind a dialog of the table: page 1 alone, the dialog opened by it; the
// set's page (its own thread) and page 1, the dialog opened by the set's page; or page 1
// and the set's page standing in front of it, the dialog opened by page 1 after it
// started the set.
enum class Behind { kPage, kSetsPage, kSetsPageInFront };

constexpr int kSetButton = 90;
// The Button after the set's: a set's box while page 3, opened on page 1's thread, stands
// in front.
constexpr int kSetBoxButton = 92;
// A synchronisation in its status windows, against a server on 127.0.0.1 that holds its
// last answer until the person is done (the profile waits up to two minutes for it).
constexpr int kSyncButton = 93;
// The Buttons of the bottom row: the table's, the set's and the two above.
int OpenButtons(const std::vector<DialogCase>& cases)
{
    return static_cast<int>(cases.size()) + 3;
}

// The set's page opens the table's dialogs and the synchronisation by two rows of
// Buttons under its Add.
int SetRowLength(const std::vector<DialogCase>& cases)
{
    return (static_cast<int>(cases.size()) + 2) / 2;
}
constexpr int kSetRowY = 30;
constexpr int kSetRowHeight = 30;

// Where the Button that opens the table's dialog `index` is: on page 1's bottom row, or
// on the set's page (where the synchronisation's follows the table's).
Place OpenPlace(const std::vector<DialogCase>& cases, size_t index, bool onSetsPage)
{
    const int at = static_cast<int>(index);
    if (!onSetsPage) {
        const int width = 240 / OpenButtons(cases);
        return {at * width + width / 2, kOpenRowY};
    }
    const int width = 120 / SetRowLength(cases);
    return {120 + at % SetRowLength(cases) * width + width / 2,
            kSetRowY + at / SetRowLength(cases) * kSetRowHeight + 12};
}

constexpr char16_t kMakerPassword[] = u"m4ker-Secret";

std::string Scrambled(const char16_t* password)
{
    return ScrambleText(CString(password), StoredPasswordKey()).ToUtf8();
}

// VAR(n) := a number (33).
Action SetNumber(int number, int value)
{
    return {33, {"VAR(" + std::to_string(number) + ")", "2", std::to_string(value)}};
}

// WHILE VAR(n) <> 1: a pause of 50 ms with messages; it gives up after two minutes'
// worth of rounds (VAR(counter) counts them), so that a fault fails on the rows written.
std::vector<Action> WaitForVariable(int number, int counter)
{
    const std::string count = "VAR(" + std::to_string(counter) + ")";
    return {SetNumber(counter, 0),
            {75, {"VAR(" + std::to_string(number) + ")\x11" "301<>\x11" "3011"}},
            {54, {"50", "1"}},
            {33, {count, "2", count + "\x11" "101+\x11" "1011"}},
            {31, {count + "\x11" "301=\x11" "3012400"}},
            {72, {}},
            {32, {}},
            {76, {}}};
}

// The message box of the table's first case, with its result rows.
std::vector<Action> BoxWithResultRows()
{
    return WithResultRows({SetVariable(1, Quoted("")), {5, {Quoted("Box"), Quoted("Go on?"), "0", "3", "1", "VAR(1)"}}});
}

std::vector<Action> Then(std::vector<Action> first, const std::vector<Action>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string ProjectSql(const std::vector<DialogCase>& cases, int syncPort, Behind behind)
{
    std::string sql =
        "Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDWDT', '240');\n"
        "Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDHGT', '320');\n"
#ifdef QCLIENT_VOICE_SIM_DIR
        "Insert Into MFTER (TERPAR, TERVAL) Values ('Voice_ASR', '1');\n"
        "Insert Into MFTER (TERPAR, TERVAL) Values ('VOICE_LANG_ASR', '1');\n"
        "Insert Into MFMLV (MLVIDL, MLVIDR, MLVTYP, MLVVAL) Values (1, 10, 1, 'one');\n"
#endif
        "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGBCR, PAGHDD, PAGEVN)\n"
        "Values (1, 1, 240, 320, 1, 'Modal', '255255255', 1, 'X18');\n"
        "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD, "
        "PAGEVN)\n"
        "Values (2, 0, 120, 140, 0, 'Set', 0, 120, 0, '200255200', 1, 'X13' || char(2) || 'X18');\n"
        "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD, "
        "PAGEVN)\n"
        "Values (3, 0, 120, 140, 0, 'Front', 0, 0, 0, '200200255', 1, 'X13' || char(2) || 'X18');\n"
        "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'MARKS', 0, 'Y');\n"
        "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
        "Values (1, 'NAME', 1, '40', '0', 0, 1, 'Y');\n";
    for (int page = 1; page <= 3; ++page)
        sql += ActionRows(page, -2, "X18", {Mark(Quoted("rclick"))});
    sql += Control(1, 3, 5, {0, 0}, 40, 24, "Add", "192192192", 1);
    sql += ActionRows(1, 3, "X1", {Mark(Quoted("page"))});
    sql += Control(1, 4, 5, {150, 200}, 80, 30, "Add", "192192192", 30);
    sql += ActionRows(1, 4, "X1", {Mark(Quoted("page"))});
    const int width = 240 / OpenButtons(cases);
    // With the set's page in front: page 1's Button first starts the set and waits until
    // its page stands (VAR(5)).
    const std::vector<Action> first =
        behind == Behind::kSetsPageInFront
            ? Then({SetNumber(5, 0), {47, {"ASET(1)", "1", "", "", ""}}}, WaitForVariable(5, 96))
            : std::vector<Action>();
    for (size_t index = 0; index < cases.size(); ++index) {
        const int id = 10 + static_cast<int>(index);
        sql += Control(1, id, 5, {static_cast<int>(index) * width, 250}, width, 24, std::to_string(index + 1),
                       "192192192", 2 + static_cast<int>(index));
        sql += ActionRows(1, id, "X1", Then(first, WithResultRows(cases[index].actions)));
    }
    // The set: it opens page 2 on its own thread.
    sql += Control(1, kSetButton, 5, {static_cast<int>(cases.size()) * width, 250}, width, 24, "S", "192192192", 20);
    sql += ActionRows(1, kSetButton, "X1", {{47, {"ASET(1)", "1", "", "", ""}}});
    sql += ActionRows(1, -2, "P_1", {{1, {"FORM(2)", "", "", "", ""}}});
    sql += Control(2, 3, 5, {0, 0}, 40, 24, "Add", "192192192", 1);
    sql += ActionRows(2, 3, "X1", {Mark(Quoted("page"))});
    // The set's page opens the table's dialogs on the set's thread.
    const int setWidth = 120 / SetRowLength(cases);
    for (size_t index = 0; index < cases.size(); ++index) {
        const int id = 10 + static_cast<int>(index);
        const int at = static_cast<int>(index);
        sql += Control(2, id, 5,
                       {at % SetRowLength(cases) * setWidth, kSetRowY + at / SetRowLength(cases) * kSetRowHeight},
                       setWidth, 24, std::to_string(index + 1), "192192192", 4 + at);
        sql += ActionRows(2, id, "X1", WithResultRows(cases[index].actions));
    }
    sql += Control(2, 5, 5, {60, 100}, 50, 24, "Close", "192192192", 3);
    sql += ActionRows(2, 5, "X1", {{23, {}}});
    // The set's page tells when it stands (VAR(5)).
    sql += ActionRows(2, -2, "X13", {SetNumber(5, 1)});

    // A set's box while page 3 stands in front: page 1 starts set 2, which waits for
    // page 3 (VAR(6)) and asks; page 3, opened by page 1 on its own thread, has its Add
    // where page 1's is and closes itself once the set has written its rows (VAR(7)).
    const int setBox = static_cast<int>(cases.size()) + 1;
    sql += Control(1, kSetBoxButton, 5, {setBox * width, 250}, width, 24, "R", "192192192", 22);
    sql += ActionRows(1, kSetBoxButton, "X1",
                      {SetNumber(6, 0), SetNumber(7, 0), {47, {"ASET(2)", "1", "", "", ""}},
                       {1, {"FORM(3)", "", "", "", ""}}});
    sql += ActionRows(1, -2, "P_2", Then(Then(WaitForVariable(6, 95), BoxWithResultRows()), {SetNumber(7, 1)}));
    sql += Control(3, 3, 5, {0, 0}, 40, 24, "Add", "192192192", 1);
    sql += ActionRows(3, 3, "X1", {Mark(Quoted("page"))});
    sql += ActionRows(3, -2, "X13", Then(Then({SetNumber(6, 1)}, WaitForVariable(7, 94)), {{23, {}}}));

    const int sync = static_cast<int>(cases.size()) + 2;
    const std::vector<Action> synchronise =
        WithResultRows({SetVariable(1, Quoted("synced")), {3, {"1", "SYN(1)", "0", "", "", "", ""}}});
    sql += Control(1, kSyncButton, 5, {sync * width, 250}, width, 24, "Y", "192192192", 23);
    sql += ActionRows(1, kSyncButton, "X1", Then(first, synchronise));
    const int setSync = static_cast<int>(cases.size());
    sql += Control(2, kSyncButton, 5,
                   {setSync % SetRowLength(cases) * setWidth, kSetRowY + setSync / SetRowLength(cases) * kSetRowHeight},
                   setWidth, 24, "Y", "192192192", 4 + setSync);
    sql += ActionRows(2, kSyncButton, "X1", synchronise);
    sql += "Insert Into MFSYN (SYNNUM, SYNTIP, SYNPRT, SYNSRV, SYNTMO, SYNTNT, SYNMPW, SYNPWD) Values (1, 3, " +
           std::to_string(syncPort) + ", '127.0.0.1', 120, 0, " + Literal(Scrambled(kMakerPassword)) + ", " +
           Literal(Scrambled(u"d1al-Secret")) + ");\n";
    return sql;
}

testing::AssertionResult MakeDevice(const TempDir& work, const std::filesystem::path& root,
                                    const std::vector<DialogCase>& cases, int syncPort, Behind behind)
{
    const std::filesystem::path project = work.WriteFile("project.sql", ProjectSql(cases, syncPort, behind));
    const std::filesystem::path data =
        work.WriteFile("data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(40), M_SYN NVARCHAR(1));\n");
    const testing_support::ToolResult made =
        program_test::MakeProject(root, kProjectName, kDataKey, project, data);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    return testing::AssertionSuccess();
}

// The rows of MARKS so far; empty while the file cannot be read.
std::vector<std::string> Marks(const std::filesystem::path& root)
{
    testing_support::Rows rows;
    const std::filesystem::path file = root / kProjectName / (std::string(kProjectName) + ".QDB");
    std::vector<std::string> names;
    if (!testing_support::ReadDatabase(file, CString(kDataKey), u"Select NAME From MARKS Order By rowid", rows))
        return names;
    for (const std::vector<CString>& row : rows)
        names.push_back(row.empty() ? std::string() : row.front().ToUtf8());
    return names;
}

// How many pixels of the window's picture have the colour (0xRRGGBB): a dialog's caption
// bar (the pages here have none) shows as many of the caption colour.
int PixelsOf(const XPerson& person, uint32_t colour)
{
    const std::string pixels = person.Picture();
    int count = 0;
    for (size_t at = 0; at + 4 <= pixels.size(); at += 4) {
        const uint32_t pixel = static_cast<uint32_t>(static_cast<uint8_t>(pixels[at])) |
                               static_cast<uint32_t>(static_cast<uint8_t>(pixels[at + 1])) << 8 |
                               static_cast<uint32_t>(static_cast<uint8_t>(pixels[at + 2])) << 16;
        count += pixel == colour ? 1 : 0;
    }
    return count;
}

constexpr uint32_t kCaptionColour = 0x000080;
// A caption bar of the smallest dialog here is several thousand pixels of it.
constexpr int kCaptionShown = 1500;

// Whether a dialog shows whole: its caption has come and stays as it is over two looks (a
// slow machine paints a large dialog in more than one pass). Its pixels into `caption`.
bool CaptionSteady(const XPerson& person, int& caption)
{
    const int first = PixelsOf(person, kCaptionColour);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    caption = PixelsOf(person, kCaptionColour);
    return caption >= kCaptionShown && caption == first;
}

// What the person does while a dialog shows: a tap at a place, or a key.
struct Step {
    Place tap{-1, -1};
    uint32_t key = 0;
    uint32_t held = 0;  // a key held while `key` is pressed
};
Step Tap(const Place& at)
{
    return Step{at, 0};
}
Step Key(uint32_t keysym, uint32_t held = 0)
{
    return Step{{-1, -1}, keysym, held};
}

// The keys a person tries on a dialog before its Esc: Tab both ways, function keys and
// Alt, alone and with a letter. None of them may reach a page behind it or end it.
std::vector<Step> TriedKeys()
{
    return {Key(kTab), Key(kTab, 0xffe1), Key(kF1), Key(kF2), Key(kF10), Key(kAlt), Key('f', kAlt)};
}

class ModalOnScreen {
public:
    ModalOnScreen(const XConnection& x, xcb_window_t window, const std::filesystem::path& root)
        : person(x, window), m_root(root)
    {
    }

    // Opens a dialog by the tap at `open`, taps every page behind it (`behind`), then
    // takes the steps and answers it with the key `answer`; the rows written are then
    // `expected` after what was there, and nothing else.
    void Round(const Place& open, const std::vector<Place>& behind, const std::vector<Step>& steps, uint32_t answer,
               const std::vector<std::string>& expected)
    {
        const std::vector<std::string> before = Marks(m_root);
        ASSERT_TRUE(Await([&] { return PixelsOf(person, kCaptionColour) == 0; })) << "a dialog is still up";
        person.Tap(open.x, open.y);
        const int shownMs = FirstChangeMs([&] { return PixelsOf(person, kCaptionColour) >= kCaptionShown; });
        int caption = 0;
        ASSERT_TRUE(Await([&] { return CaptionSteady(person, caption); })) << "the dialog did not show";
        for (const Place& at : behind)
            person.Tap(at.x, at.y);
        // The other ways a person reaches for a page: the right button (the pages' RClick
        // would write "rclick"), a long press, and a drag away and back that ends where
        // it began (a click of Add, were the page live).
        for (const Place& at : behind) {
            person.Tap(at.x, at.y, 3);
            person.Press(at.x, at.y);
            std::this_thread::sleep_for(kLongPress);
            person.Release();
            person.Press(at.x, at.y);
            person.MoveTo(at.x + 40, at.y + 40);
            person.MoveTo(at.x, at.y);
            person.Release();
        }
        // Still in front and whole: the taps brought no page over it. (The keys that follow
        // reach it only while it is the active window.)
        EXPECT_EQ(PixelsOf(person, kCaptionColour), caption) << "the dialog is no longer in front";
        for (const Step& step : steps) {
            if (step.key != 0 && step.held != 0)
                person.KeyWith(step.held, step.key);
            else if (step.key != 0)
                person.Key(step.key);
            else
                person.Tap(step.tap.x, step.tap.y);
        }
        person.Key(answer);
        const int answeredMs = FirstChangeMs([&] { return PixelsOf(person, kCaptionColour) != caption; });
        // A figure of how soon the screen answers, printed, never asserted.
        std::printf("figure: round %d: the dialog showed %d ms after its tap, changed %d ms after its answer\n",
                    ++m_rounds, shownMs, answeredMs);
        std::vector<std::string> rows;
        std::vector<std::string> wanted = before;
        wanted.insert(wanted.end(), expected.begin(), expected.end());
        EXPECT_TRUE(Await([&] { return (rows = Marks(m_root)).size() >= wanted.size(); }))
            << "the list that opened the dialog did not go on: " << testing::PrintToString(rows);
        EXPECT_EQ(rows, wanted) << "written in the round: "
                                << testing::PrintToString(std::vector<std::string>(
                                       rows.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), rows.size())),
                                       rows.end()));
    }

    XPerson person;

private:
    // The milliseconds until `changed` holds, looked at about every millisecond; -1 when it
    // did not within the fail-safe (the round's own waits then report it).
    template <typename Changed>
    static int FirstChangeMs(Changed changed)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!changed()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    std::filesystem::path m_root;
    int m_rounds = 0;
};

// The program on the table's project in a window, with the server of its synchronisation,
// which holds its answer to the end of the session until the person lets go.
class ModalOnScreenTest : public testing::Test {
protected:
    void TearDown() override
    {
        syncReleased = true;
        if (program)
            program->Kill();
    }

    void Start(Behind behind)
    {
        const XConnection& x = SharedX();
        ASSERT_TRUE(x.Ready()) << "no X server";
        peer.SetPassword(kMakerPassword);
        peer.SetHandler("98", [this](testing_support::SyncPeerSession& session, const std::string&) {
            syncAtEnd = true;
            Await([this] { return syncReleased.load(); });
            return session.Send("98", "");
        });
        ASSERT_TRUE(peer.StartTcp());
        ASSERT_TRUE(MakeDevice(work, root, cases, peer.Port(), behind));
        program = std::make_unique<ChildProcess>(std::vector<std::string>{
            "sh", "-c", "exec \"$0\" \"$@\" 2>&1", QCLIENT_EXECUTABLE_PATH, "--device-root", root.string(), "--display",
            "window",
#ifdef QCLIENT_VOICE_SIM_DIR
            "--library-path", QCLIENT_VOICE_SIM_DIR,
#endif
            kProjectName});
        ASSERT_TRUE(program->Started());
        xcb_window_t window = 0;
        ASSERT_TRUE(Await([&] { return (window = x.WindowOf(static_cast<uint32_t>(program->Pid()))) != 0; }))
            << "the window never came up";
        screen = std::make_unique<ModalOnScreen>(x, window, root);
        XPerson& person = screen->person;
        ASSERT_TRUE(Await([&] { return person.PixelAt(120, 150) == 0xFFFFFFu; })) << "the page did not show";
        // The right button reaches a live page: its RClick writes "rclick".
        person.Tap(120, 150, 3);
        ASSERT_TRUE(Await([&] { return Marks(root) == std::vector<std::string>{"rclick"}; }))
            << testing::PrintToString(Marks(root));
    }

    bool SetsPageShows() { return screen->person.PixelAt(kSetProbe.x, kSetProbe.y) == kSetPageColour; }

    void OpenSetsPage()
    {
        const Place set = OpenPlace(cases, cases.size(), false);
        screen->person.Tap(set.x, set.y);
        ASSERT_TRUE(Await([&] { return SetsPageShows(); })) << "the set's page did not show";
    }

    void CloseSetsPage()
    {
        ASSERT_TRUE(Await([&] { return SetsPageShows(); })) << "the set's page is not back in front";
        screen->person.Tap(kSetClose.x, kSetClose.y);
        ASSERT_TRUE(Await([&] { return screen->person.PixelAt(kSetProbe.x, kSetProbe.y) == 0xFFFFFFu; }))
            << "the set's page did not close";
    }

    // Both rounds of every dialog of the table: the keys tried and Esc, then the keys
    // typed and Enter. With a set's page the taps behind reach for it and for page 1.
    void Table(Behind behind)
    {
        for (size_t index = 0; index < cases.size(); ++index) {
            const DialogCase& c = cases[index];
            SCOPED_TRACE(c.name);
            const Place open = OpenPlace(cases, index, behind == Behind::kSetsPage);
            // The set's Add beside page 1's place, unless the dialog covers the whole page.
            std::vector<Place> around = c.behind;
            if (behind != Behind::kPage && !around.empty())
                around.insert(around.begin(), kSetAdd);
            std::vector<Step> tried = TriedKeys();
            if (c.firstAnswer != kEscape)
                tried.push_back(Key(kEscape));  // which answers nothing on it
            std::vector<Step> typing;
            for (uint32_t key : c.beforeEnter)
                typing.push_back(Key(key));
            for (const bool byEnter : {false, true}) {
                screen->Round(open, around, byEnter ? typing : tried, byEnter ? c.secondAnswer : c.firstAnswer,
                              byEnter ? c.enterRows : c.escapeRows);
                if (behind == Behind::kSetsPage)
                    EXPECT_TRUE(Await([&] { return SetsPageShows(); })) << "the set's page is not back";
                else if (behind == Behind::kSetsPageInFront)
                    CloseSetsPage();
                if (HasFailure())
                    return;
            }
        }
    }

    // The synchronisation's status windows: the pages are held while the run waits for
    // the server, and the list goes on with the run's outcome once the server answers.
    void Synchronise(Behind behind)
    {
        SCOPED_TRACE("the synchronisation's status windows");
        XPerson& person = screen->person;
        const std::vector<std::string> before = Marks(root);
        const Place open = behind == Behind::kSetsPage ? OpenPlace(cases, cases.size(), true)
                                                       : OpenPlace(cases, cases.size() + 2, false);
        // The last dialog of the table is gone from the screen (a slow machine repaints what
        // it covered later) before the status windows come.
        ASSERT_TRUE(Await([&] { return PixelsOf(person, kCaptionColour) == 0; })) << "a dialog is still up";
        person.Tap(open.x, open.y);
        ASSERT_TRUE(Await([&] { return syncAtEnd.load(); })) << "the run never reached the server's end";
        int caption = 0;
        EXPECT_TRUE(Await([&] { return CaptionSteady(person, caption); })) << "no status window shows";
        std::vector<Place> around{kAdd, kLowAdd};
        if (behind != Behind::kPage)
            around.push_back(kSetAdd);
        for (const Place& at : around) {
            person.Tap(at.x, at.y);
            person.Tap(at.x, at.y, 3);
            person.Press(at.x, at.y);
            std::this_thread::sleep_for(kLongPress);
            person.Release();
        }
        EXPECT_EQ(PixelsOf(person, kCaptionColour), caption) << "the status window is no longer in front";
        syncReleased = true;
        std::vector<std::string> wanted = before;
        wanted.insert(wanted.end(), {"0", "synced"});
        std::vector<std::string> rows;
        EXPECT_TRUE(Await([&] { return (rows = Marks(root)).size() >= wanted.size(); })) << testing::PrintToString(rows);
        EXPECT_EQ(rows, wanted) << "after the run: "
                                << testing::PrintToString(std::vector<std::string>(
                                       rows.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), rows.size())),
                                       rows.end()));
        EXPECT_TRUE(Await([&] { return PixelsOf(person, kCaptionColour) == 0; })) << "a status window stayed";
        if (behind == Behind::kSetsPage)
            EXPECT_TRUE(Await([&] { return SetsPageShows(); })) << "the set's page is not back";
        else if (behind == Behind::kSetsPageInFront)
            CloseSetsPage();
    }

    // Nothing came back later: a last tap on an Add writes one "page" row, the last.
    void NothingReplayed(const Place& add)
    {
        const auto pages = [](const std::vector<std::string>& rows) {
            return std::count(rows.begin(), rows.end(), "page");
        };
        const std::ptrdiff_t before = pages(Marks(root));
        screen->person.Tap(add.x, add.y);
        std::vector<std::string> rows;
        EXPECT_TRUE(Await([&] {
            rows = Marks(root);
            return !rows.empty() && rows.back() == "page";
        })) << "the tap at " << add.x << "," << add.y << ": " << testing::PrintToString(rows);
        EXPECT_EQ(pages(rows), before + 1) << testing::PrintToString(rows);
    }

    const std::vector<DialogCase> cases = Cases();
    TempDir work;
    const std::filesystem::path root = work.Path() / "device";
    std::atomic<bool> syncAtEnd{false};
    std::atomic<bool> syncReleased{false};
    testing_support::SyncPeer peer;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<ModalOnScreen> screen;
};

TEST_F(ModalOnScreenTest, EveryDialogHoldsThePagesBehindItUntilItCloses)
{
    ASSERT_NO_FATAL_FAILURE(Start(Behind::kPage));
    XPerson& person = screen->person;
    ASSERT_NO_FATAL_FAILURE(Table(Behind::kPage));

    {
        // The keypad behind its own box: 725 is above the maximum 10. The tap during the
        // box does nothing, then or later; Enter answers the box and Esc the keypad.
        SCOPED_TRACE("the numeric keypad's Invalid value! box");
        const size_t keypad = static_cast<size_t>(std::find_if(cases.begin(), cases.end(), [](const DialogCase& c) {
                                                      return std::string(c.name) == "the numeric keypad";
                                                  }) - cases.begin());
        screen->Round(OpenPlace(cases, keypad, false), {kAdd},
                      {Key('2'), Key('5'), Key(kEnter), Tap(kAdd), Key(kEnter)}, kEscape, {"-8", "7"});
    }

    {
        // A set's box, on the set's thread, while page 3 (which page 1 opened on the main
        // thread, and which owns nothing of the box) stands in front.
        SCOPED_TRACE("a set's box while page 3 stands in front");
        const Place open = OpenPlace(cases, cases.size() + 1, false);
        for (const bool byEnter : {false, true}) {
            screen->Round(open, {kAdd}, byEnter ? std::vector<Step>() : TriedKeys(), byEnter ? kEnter : kEscape,
                          byEnter ? std::vector<std::string>{"0", "1"} : std::vector<std::string>{"0", "3"});
            ASSERT_TRUE(Await([&] { return person.PixelAt(60, 60) == 0xFFFFFFu; })) << "page 3 did not close";
        }
    }

    Synchronise(Behind::kPage);

    NothingReplayed(kAdd);
}

// The table again, each dialog opened by a Button of the set's page, on the set's thread:
// it holds the set's page and page 1 behind it.
TEST_F(ModalOnScreenTest, EveryDialogOfASetsPageHoldsItAndThePageBehindIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(Behind::kSetsPage));
    ASSERT_NO_FATAL_FAILURE(OpenSetsPage());
    ASSERT_NO_FATAL_FAILURE(Table(Behind::kSetsPage));
    ASSERT_NO_FATAL_FAILURE(Synchronise(Behind::kSetsPage));
    NothingReplayed(kSetAdd);
    ASSERT_NO_FATAL_FAILURE(CloseSetsPage());
    NothingReplayed(kAdd);
}

// The table again, each dialog opened by page 1 while the set's page, started by the same
// Button, stands in front of it on the set's thread: the dialog holds both pages.
TEST_F(ModalOnScreenTest, EveryDialogOfThePageHoldsASetsPageInFrontOfIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(Behind::kSetsPageInFront));
    ASSERT_NO_FATAL_FAILURE(Table(Behind::kSetsPageInFront));
    ASSERT_NO_FATAL_FAILURE(Synchronise(Behind::kSetsPageInFront));
    NothingReplayed(kAdd);
}

}  // namespace
