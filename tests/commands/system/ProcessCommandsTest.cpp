// The process, program, wait, shell and camera commands on a fixture project's page with
// real child processes: the snapshot library's count and kill with the name rules and
// each missing export, a program's exit code and its command line split into arguments,
// the pauses on a virtual clock (a pause of no time handling the messages pending once),
// a document opened through an association of the test registry or, without one, through
// the host's default application (freedesktop.org folders of the test's own), and the
// camera program's nine arguments, exit codes and answer file.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "pages/ControlContainer.h"
#include "platform/Clock.h"
#include "platform/Library.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "support/BuildPaths.h"
#include "support/XdgFolders.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;
namespace build_paths = testing_support::build_paths;

constexpr int kRunProgram = 48;
constexpr int kWait = 54;
constexpr int kCamera = 224;
constexpr int kKill = 241;
constexpr int kCount = 242;
constexpr int kShell = 400;

CString Quoted(const CString& text)
{
    CString escaped = text;
    escaped.Replace(CString(u"\""), CString(u"\"\""));
    return u"\"" + escaped + u"\"";
}

Row Count(const CString& name, const CString& target)
{
    return {kCount, Quoted(name) + u"\x02" + target};
}

Row Kill(const CString& name)
{
    return {kKill, Quoted(name) + u"\x02" u"9"};
}

Row ErrorReport()
{
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

std::vector<std::string> ReadLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits up to five seconds for a file a detached program writes.
bool WaitForFile(const std::filesystem::path& file)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (std::filesystem::exists(file))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ProcessCommandsTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        std::filesystem::copy_file(build_paths::qclient_process_helper_path, project.DeviceRoot() / "qcsleeper",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        platform::SetHiddenExports({});
        // Every sleeper is ended and its status collected: an ended one left uncollected
        // would be the first of its name in the next test of this program's run. One
        // collected already is not signalled, its id may be another program's by now.
        for (auto& sleeper : sleepers) {
            if (sleeper->Wait(0) == platform::kWaitObject0)
                continue;
            EXPECT_TRUE(platform::TerminateProcess(sleeper->Id()));
            EXPECT_EQ(sleeper->Wait(platform::kInfinite), platform::kWaitObject0);
        }
        sleepers.clear();
        ActionRowsPageTest::TearDown();
    }
    // A program name of this test run alone, so that programs of tests running beside
    // this one are never counted.
    CString OwnSleeperName()
    {
        const std::string name = "qcowned" + std::to_string(::getpid());
        if (!std::filesystem::exists(project.DeviceRoot() / name))
            std::filesystem::copy_file(build_paths::qclient_process_helper_path, project.DeviceRoot() / name);
        return CString::FromUtf8(name);
    }
    // A program of that name that runs until it is ended (or this test program ends).
    platform::Process& StartSleeper()
    {
        sleepers.push_back(std::make_unique<platform::Process>());
        EXPECT_TRUE(sleepers.back()->Start(u"\\" + OwnSleeperName(),
                                           {u"--hold", IntToString(static_cast<int>(::getpid()))}));
        return *sleepers.back();
    }

    std::vector<std::unique_ptr<platform::Process>> sleepers;
};

TEST_F(ProcessCommandsTest, CountAndKillFollowTheNameRulesAndEndOnlyTheFirstMatch)
{
    const CString name = OwnSleeperName();
    platform::Process& first = StartSleeper();
    platform::Process& second = StartSleeper();
    const Reports reports = RunRows({
        Count(name, u"VAR(1)"), Count(u"\\Program Files\\" + CString(name).MakeUpper() + u".EXE", u"VAR(2)"),
        Count(name + u".dll", u"VAR(3)"), Count(u"nothing-of-that-name", u"VAR(4)"),
        Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)"}),
        Kill(u"QC" + name.Mid(2)), ErrorReport(),
        Check(u"reap", [&](CMyFormDlg&) {
            // Exactly one of the two ends, with the project's code (the other holds until
            // it is ended); its status is collected so it leaves the list.
            platform::Process* ended = nullptr;
            while (ended == nullptr) {
                if (first.Wait(20) == platform::kWaitObject0)
                    ended = &first;
                else if (second.Wait(20) == platform::kWaitObject0)
                    ended = &second;
            }
            EXPECT_EQ(ended->ExitCode(), 9u);
            EXPECT_EQ((ended == &first ? second : first).Wait(0), platform::kWaitTimeout);
        }),
        Count(name, u"VAR(5)"), Report({u"VAR(5)"}),
        Kill(u"nothing-of-that-name"), ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(reports[0][1], u"2");
    EXPECT_EQ(reports[0][2], u"2");
    EXPECT_EQ(reports[0][3], u"0");  // another extension is compared as it stands
    EXPECT_EQ(reports[0][4], u"0");
    EXPECT_EQ(reports[1][0], u"0") << Describe(reports[1]);
    EXPECT_EQ(reports[2][0], u"1");
    EXPECT_EQ(reports[3][0], u"-17");
    EXPECT_EQ(reports[3][1], u"1.854");
    EXPECT_EQ(reports[3][2], u"Process not found on system snapshot!");
}

// 241 ends the process with the project's exit code; a matching process that has ended
// already, its status not yet collected, is reported as one that cannot be terminated.
TEST_F(ProcessCommandsTest, KillGivesTheExitCodeAndReportsAProcessThatCannotBeTerminated)
{
    const CString name = OwnSleeperName();
    platform::Process& sleeper = StartSleeper();
    const std::string endedName = "qcended" + std::to_string(::getpid());
    std::filesystem::copy_file(build_paths::qclient_process_helper_path, project.DeviceRoot() / endedName,
                               std::filesystem::copy_options::overwrite_existing);
    platform::Process ended;
    ASSERT_TRUE(ended.Start(u"\\" + CString::FromUtf8(endedName), {u"--exit", u"3"}));
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, ended.Id(), &info, WEXITED | WNOWAIT), 0) << "ended, not collected";
    const Reports reports = RunRows({
        {kKill, Quoted(name) + u"\x02" u"42"}, ErrorReport(),
        {kKill, Quoted(CString::FromUtf8(endedName)) + u"\x02" u"9"}, ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    ASSERT_EQ(sleeper.Wait(10000), platform::kWaitObject0);
    EXPECT_EQ(sleeper.ExitCode(), 42u);
    EXPECT_EQ(reports[1][0], u"-1");
    EXPECT_EQ(reports[1][1], u"1.853") << "not the snapshot's first process";
    EXPECT_EQ(reports[1][2].Left(28), CString(u"Error terminating process!\r\n"));
    EXPECT_GT(reports[1][2].GetLength(), 28) << "followed by the system's text";
    ASSERT_EQ(ended.Wait(10000), platform::kWaitObject0);
    EXPECT_EQ(ended.ExitCode(), 3u) << "its own code";
}

TEST_F(ProcessCommandsTest, EachMissingSnapshotExportIsReportedAtItsLocation)
{
    struct Case {
        const char* hidden;
        const char16_t* countLocation;
        const char16_t* killLocation;
    };
    const Case cases[] = {
        {"CreateToolhelp32Snapshot", u"1.1209", u"1.1204"},
        {"Process32First", u"1.1210", u"1.1205"},
        {"Process32Next", u"1.1211", u"1.1206"},
        {"CloseToolhelp32Snapshot", u"1.1212", u"1.1207"},
    };
    std::vector<Row> rows{Check(u"keep", [](CMyFormDlg& page) {
        AssignToReference(page, u"VAR(1)", u"kept", true, true, nullptr);
    })};
    for (const Case& item : cases) {
        const std::string hidden = item.hidden;
        rows.push_back(Check(CString::FromUtf8(hidden), [hidden](CMyFormDlg&) { platform::SetHiddenExports({hidden}); }));
        rows.push_back(Count(u"qcsleeper", u"VAR(1)"));
        rows.push_back(Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"VAR(1)"}));
        rows.push_back(Kill(u"qcsleeper"));
        rows.push_back(ErrorReport());
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), 2 * std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].hidden);
        const std::vector<CString>& count = reports[2 * index];
        const std::vector<CString>& kill = reports[2 * index + 1];
        EXPECT_EQ(count[0], u"-804");
        EXPECT_EQ(count[1], cases[index].countLocation);
        EXPECT_EQ(count[2], u"Error loading " + CString::FromUtf8(cases[index].hidden) +
                                u" function from the system!\r\nThe system possibly does not support this API.");
        EXPECT_EQ(count[3], u"kept");
        EXPECT_EQ(kill[0], u"-804");
        EXPECT_EQ(kill[1], cases[index].killLocation);
    }
    // The library was freed on every path.
    platform::ModuleHandle library = platform::LoadLibrary(u"Toolhelp.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(platform::GetLibraryReferences(library), 1);
    platform::FreeLibrary(library);
}

TEST_F(ProcessCommandsTest, ProgramsRunWithTheirArgumentsAndReportTheirExitCode)
{
    const std::filesystem::path written = project.DeviceRoot() / "args.txt";
    const Reports reports = RunRows({
        {kRunProgram, u"\"\\qcsleeper\"\x02\"--exit 7\"\x02" u"1\x02VAR(1)"}, Report({u"ERRORCODE", u"VAR(1)"}),
        // Quotes group an argument, and a quote inside one stays one argument.
        // The command line as a variable: quotes group, a backslash-escaped quote stays.
        Check(u"line", [&](CMyFormDlg& page) {
            AssignToReference(page, u"VAR(9)",
                              u"--write " + CString(written.string().c_str()) + u" plain \"two words\" \"say \\\"hi\\\"\"",
                              true, true, nullptr);
        }),
        {kRunProgram, u"\"\\qcsleeper\"\x02VAR(9)\x02" u"1\x02VAR(2)"},
        Report({u"ERRORCODE", u"VAR(2)"}),
        // Not waiting: cleared at once, the reference untouched.
        Check(u"keep", [](CMyFormDlg& page) { AssignToReference(page, u"VAR(3)", u"kept", true, true, nullptr); }),
        {kRunProgram, u"\"\\qcsleeper\"\x02\"--exit 3\"\x02" u"0\x02VAR(3)"}, Report({u"ERRORCODE", u"VAR(3)"}),
        {kRunProgram, u"\"\\missing-program\"\x02\"\"\x02" u"1\x02VAR(4)"}, ErrorReport(),
        // An empty program path keeps the error an earlier action left.
        {kRunProgram, u"\"\"\x02\"\"\x02" u"1\x02VAR(4)"}, ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(reports[0][1], u"7");
    EXPECT_EQ(reports[1][1], u"0");
    EXPECT_EQ(ReadLines(written), (std::vector<std::string>{"plain", "two words", "say \"hi\""}));
    EXPECT_EQ(reports[2][0], u"0");
    EXPECT_EQ(reports[2][1], u"kept");
    EXPECT_EQ(reports[3][0], u"-4");
    EXPECT_EQ(reports[3][1], u"1.147");
    EXPECT_EQ(reports[3][2], u"The system cannot find the file specified.\r\n(2)");
    EXPECT_EQ(reports[4], reports[3]);
}

// A bare program name is the host's program: files a peer or an archive put at the device
// root under that name, in any case, are never started by it, whatever the current folder
// and the PATH's relative entries. Before, the root was looked at first, case ignored: a
// plain file "TRUE" there made 400 "true" fail with -4 (access denied), and a peer's
// program of that name ran in the host's place.
TEST_F(ProcessCommandsTest, ABareNameStartsTheHostsProgramNeverAPeersFileAtTheRoot)
{
    const std::filesystem::path ran = project.DeviceRoot() / "peer-ran.txt";
    for (const char* name : {"TRUE", "true", "True.exe", "SYSTEMCTL", "systemctl"}) {
        std::ofstream(project.DeviceRoot() / name) << "#!/bin/sh\necho \"$0\" >> " << ran.string() << "\nexit 5\n";
        std::filesystem::permissions(project.DeviceRoot() / name, std::filesystem::perms::owner_all);
    }
    std::ofstream(project.DeviceRoot() / "FALSE") << "a plain file, no program";
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    ASSERT_EQ(::setenv("PATH", (":.:" + savedPath).c_str(), 1), 0);
    std::filesystem::current_path(project.DeviceRoot());
    const Reports reports = RunRows({
        {kShell, u"\"true\"\x02\"\"\x02\"\"\x02\"\""}, ErrorReport(),
        {kShell, u"\"true.exe\"\x02\"\"\x02\"open\"\x02\"\""}, ErrorReport(),
        {kRunProgram, u"\"true\"\x02\"\"\x02" u"1\x02VAR(1)"}, Report({u"ERRORCODE", u"VAR(1)"}),
        {kRunProgram, u"\"false\"\x02\"\"\x02" u"1\x02VAR(2)"}, Report({u"ERRORCODE", u"VAR(2)"}),
    });
    std::filesystem::current_path(savedFolder);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    EXPECT_EQ(reports[1][0], u"0") << Describe(reports[1]);
    EXPECT_EQ(Describe(reports[2]), "[0][0]");
    EXPECT_EQ(Describe(reports[3]), "[0][1]");  // the host's "false", not the plain file
    EXPECT_FALSE(std::filesystem::exists(ran)) << "a peer's file ran";
}

TEST_F(ProcessCommandsTest, PausesSleepOrPumpInStepsOfTheClock)
{
    // The clock stands still only while the actions run: the page opens on real time.
    platform::VirtualClock clock;
    std::optional<platform::ScopedClock> scoped;
    struct Case {
        const char16_t* duration;
        const char16_t* pump;
        int64_t advance;
    };
    const Case cases[] = {{u"0", u"1", 0}, {u"7", u"1", 7}, {u"1000", u"1", 1000}, {u"40", u"0", 40}, {u"-5", u"0", 0}};
    std::vector<Row> rows{Check(u"virtual", [&](CMyFormDlg&) { scoped.emplace(clock); })};
    std::vector<int64_t> advanced;
    for (const Case& item : cases) {
        rows.push_back(Check(u"before", [&](CMyFormDlg&) { advanced.push_back(-clock.MonotonicMs()); }));
        rows.push_back({kWait, CString(item.duration) + u"\x02" + item.pump});
        rows.push_back(Check(u"after", [&](CMyFormDlg&) { advanced.back() += clock.MonotonicMs(); }));
    }
    rows.push_back(Check(u"real", [&](CMyFormDlg&) { scoped.reset(); }));
    AddCasePage(1, rows);
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(advanced.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(advanced[index], cases[index].advance) << index;
}

// A pause that handles the page's messages ends on time beside timers of 0 ms, which are
// always due again: it handled messages as long as any waited, so two such timers kept
// WAIT 1000 from ever returning. The clock is virtual: each timer's set takes 15 ms of it.
TEST_F(ProcessCommandsTest, APumpingPauseEndsOnTimeBesideTimersThatAreAlwaysDue)
{
    constexpr int kSetTimer = 60;
    constexpr int kStopTimer = 61;
    platform::VirtualClock clock;
    std::optional<platform::ScopedClock> scoped;
    int64_t before = 0;
    int64_t after = 0;
    int timerRuns = 0;
    int runsDuringThePause = -1;
    for (int set = 1; set <= 2; ++set) {
        project.AddAction(1, -2, u"P_" + IntToString(set), 1, kWait, u"15\x02" u"0");
        project.AddAction(1, -2, u"P_" + IntToString(set), 2, kCheckCode,
                          Check(u"timer run", [&](CMyFormDlg&) { ++timerRuns; }).parameter);
    }
    AddCasePage(1, {Check(u"virtual", [&](CMyFormDlg&) { scoped.emplace(clock); }),
                    {kSetTimer, u"TIMER(1)\x02" u"0\x02" u"ASET(1)\x02" u"0\x02"},
                    {kSetTimer, u"TIMER(2)\x02" u"0\x02" u"ASET(2)\x02" u"0\x02"},
                    Check(u"before",
                          [&](CMyFormDlg&) {
                              before = clock.MonotonicMs();
                              timerRuns = 0;
                          }),
                    {kWait, u"1000\x02" u"1"},
                    Check(u"after",
                          [&](CMyFormDlg&) {
                              after = clock.MonotonicMs();
                              runsDuringThePause = timerRuns;
                          }),
                    {kStopTimer, u"TIMER(1)"},
                    {kStopTimer, u"TIMER(2)"},
                    Check(u"real", [&](CMyFormDlg&) { scoped.reset(); })});
    OpenProjectAndData();
    RunCase(1);
    // The pause returned: no later than one set past its time, and the timers ran in it,
    // each run costing its 15 ms.
    EXPECT_GE(after - before, 1000);
    EXPECT_LE(after - before, 1000 + 15);
    EXPECT_GT(runsDuringThePause, 0) << after - before;
    EXPECT_LE(runsDuringThePause, 1000 / 15 + 1);
}

// WAIT 0 that handles messages handled none: its pump was given the time left, none. It
// now handles the messages that wait when it starts, once: a due timer of 0 ms runs its
// set once (the set's own pause makes the timer due again while it runs), and characters
// posted into the focused Input are there for the next action.
TEST_F(ProcessCommandsTest, APumpingPauseOfNoTimeHandlesThePendingMessagesOnce)
{
    constexpr int kSetTimer = 60;
    constexpr int kStopTimer = 61;
    constexpr int kPostKeys = 96;
    platform::VirtualClock clock;
    std::optional<platform::ScopedClock> scoped;
    int timerRuns = 0;
    int runsInThePause = -1;
    project.AddControl(1, 21, testing_support::kInputControl, u"Name", {{u"PGDWDT", u"200"}});
    project.AddAction(1, -2, u"P_1", 1, kWait, u"15\x02" u"0");
    project.AddAction(1, -2, u"P_1", 2, kCheckCode, Check(u"timer run", [&](CMyFormDlg&) { ++timerRuns; }).parameter);
    AddCasePage(1, {Check(u"virtual", [&](CMyFormDlg&) { scoped.emplace(clock); }),
                    {kSetTimer, u"TIMER(1)\x02" u"0\x02" u"ASET(1)\x02" u"0\x02"},
                    {kWait, u"20\x02" u"0"},  // the timer is due
                    Check(u"before", [&](CMyFormDlg&) { timerRuns = 0; }),
                    {kWait, u"0\x02" u"1"},
                    Check(u"after", [&](CMyFormDlg&) { runsInThePause = timerRuns; }),
                    {kStopTimer, u"TIMER(1)"},
                    Check(u"real", [&](CMyFormDlg&) { scoped.reset(); }),
                    Check(u"focus",
                          [](CMyFormDlg& page) {
                              ui::SetFocus(page.Controls()->FindControlById(21)->GetWindow()->GetSafeHwnd());
                          }),
                    {kPostKeys, Fields(u"0¤\"Hé\"¤\"\"¤2")},
                    {kWait, u"0\x02" u"1"},
                    Report({u"CTRL(21)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    EXPECT_EQ(runsInThePause, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"Hé");
}

// Regression: a key whose page actions post the next key kept WAIT 0 with messages busy
// for its whole second (41,702 keys in one pause): the pump took what came while it ran.
// Each pause now handles the keys that waited when it began: one link of the chain each.
TEST_F(ProcessCommandsTest, APumpingPauseHandlesAChainOfSelfPostingKeysOnceALink)
{
    constexpr int kAssign = 33;
    constexpr int kPostKeys = 96;
    const CString postKey = Fields(u"0¤\"A\"¤\"\"¤0");  // A pressed and let go
    project.AddPage(1, u"Chain", true, {{u"PAGEVN", CString(u"X13") + kSeparator + u"X15"}});
    project.AddAction(1, -2, u"X15", 1, kAssign, Fields(u"VAR(40)¤2¤VAR(40)°101+°1011"));
    project.AddAction(1, -2, u"X15", 2, kPostKeys, postKey);
    const std::vector<Row> rows = {{kAssign, Fields(u"VAR(40)¤2¤0")}, {kPostKeys, postKey},
                                   {kWait, Fields(u"0¤1")},           Report({u"VAR(40)"}),
                                   {kWait, Fields(u"0¤1")},           Report({u"VAR(40)"}),
                                   {kWait, Fields(u"0¤1")},           Report({u"VAR(40)"})};
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    project.AddAction(1, -2, u"X13", ++order, kCloseFormCode, u"");
    OpenProjectAndData();
    state.flags.eventKeyMode = 1;  // the page's KeyPressed runs for every key
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][0], u"1");
    EXPECT_EQ(reports[1][0], u"2");
    EXPECT_EQ(reports[2][0], u"3");
}

TEST_F(ProcessCommandsTest, TheShellOpensADocumentWithItsAssociatedProgram)
{
    const testing_support::XdgFolders xdg;  // a host without default applications
    const std::filesystem::path written = project.DeviceRoot() / "opened.txt";
    platform::HKEY key{};
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CLASSES_ROOT, u".qdoc", platform::KEY_ALL_ACCESS, &key, nullptr), 0);
    platform::RegSetString(key, CString(), u"QDoc.File");
    platform::RegCloseKey(key);
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CLASSES_ROOT, u"QDoc.File\\Shell\\Open\\Command",
                                       platform::KEY_ALL_ACCESS, &key, nullptr), 0);
    platform::RegSetString(key, CString(), u"\"\\qcsleeper\" --write " + CString(written.string().c_str()) + u" \"%1\"");
    platform::RegCloseKey(key);
    // The shell opens documents that are there.
    std::filesystem::create_directories(project.DeviceRoot() / "docs");
    std::ofstream(project.DeviceRoot() / "docs" / "my file.qdoc") << "a document\n";
    std::ofstream(project.DeviceRoot() / "docs" / "notes.unknown", std::ios::binary) << std::string("\0\x01\xFE\xFF", 4);
    const Reports reports = RunRows({
        {kShell, u"\"\\docs\\my file.qdoc\"\x02\"\"\x02\"\"\x02\"\""}, ErrorReport(),
        {kShell, u"\"\\docs\\notes.unknown\"\x02\"\"\x02\"open\""}, ErrorReport(),
        {kShell, u"\"\\qcsleeper\"\x02\"--exit 0\"\x02\"\""}, ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    ASSERT_TRUE(WaitForFile(written));
    EXPECT_EQ(ReadLines(written), (std::vector<std::string>{"\\docs\\my file.qdoc"}));
    EXPECT_EQ(reports[1][0], u"-4");
    EXPECT_EQ(reports[1][1], u"1.1442");
    EXPECT_EQ(reports[1][2],
              u"Error executing shell command!\r\nNo application is associated with the specified file for this "
              u"operation.\r\n(1155)");
    EXPECT_EQ(reports[2][0], u"0");
}

TEST_F(ProcessCommandsTest, WithoutTheDevicesAssociationTheHostsDefaultApplicationOpensTheFile)
{
    testing_support::XdgFolders xdg;
    const std::filesystem::path mark = project.DeviceRoot() / "mark.txt";
    const std::string program = xdg.AddMarkingProgram("mark it", mark.string());
    xdg.AddApplication("marker.desktop", "\"" + program + "\" --opened %f");
    xdg.AddApplication("broken.desktop", "marker \"open quote %f");
    xdg.SetDefault("text/plain", "missing.desktop;broken.desktop;marker.desktop;");
    std::filesystem::create_directories(project.DeviceRoot() / "docs");
    std::ofstream(project.DeviceRoot() / "docs" / "my notes.txt") << "a note\n";
    std::ofstream(project.DeviceRoot() / "docs" / "notes.unknown", std::ios::binary) << std::string("\0\x01\xFE\xFF", 4);
    const Reports reports = RunRows({
        {kShell, u"\"\\docs\\my notes.txt\"\x02\"--extra\"\x02\"\""}, ErrorReport(),
        {kShell, u"\"\\docs\\my notes.txt\"\x02\"\"\x02\"print\""}, ErrorReport(),
        {kShell, u"\"\\docs\\notes.unknown\"\x02\"\"\x02\"open\""}, ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    ASSERT_TRUE(WaitForFile(mark));
    // One argument each, the file's host path with its blank included; no shell between.
    EXPECT_EQ(ReadLines(mark), (std::vector<std::string>{"--opened", (project.DeviceRoot() / "docs" / "my notes.txt")
                                                                          .string(), "--extra"}));
    const CString noAssociation = u"Error executing shell command!\r\nNo application is associated with the "
                                  u"specified file for this operation.\r\n(1155)";
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-4", u"1.1442", noAssociation})) << "the host has only the open verb";
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-4", u"1.1442", noAssociation})) << "no default for the type";
}

// What the shell does with what is no document of the device: a file that is not there
// fails and starts nothing (its type has a default application); a link goes to the
// host's handler of its scheme; and a handler whose Exec line puts the file inside a
// quoted shell command is passed over, so nothing that a file name holds runs. The
// faults: the missing file was handed to the application and reported as opened, the
// link was taken for a program (-4, 2), and the quoted command ran "$(...)" of the name.
TEST_F(ProcessCommandsTest, MissingFilesFailLinksGoToTheirSchemesHandlerAndQuotedCodesAreNotUsed)
{
    testing_support::XdgFolders xdg;
    const std::filesystem::path documentMark = project.DeviceRoot() / "document.txt";
    const std::filesystem::path linkMark = project.DeviceRoot() / "link.txt";
    const std::string documents = xdg.AddMarkingProgram("documents", documentMark.string());
    const std::string links = xdg.AddMarkingProgram("links", linkMark.string());
    xdg.AddApplication("quoted.desktop", "sh -c \"'" + documents + "' --through-a-shell %f\"");
    xdg.AddApplication("direct.desktop", "\"" + documents + "\" --direct %f");
    xdg.AddApplication("browser.desktop", "\"" + links + "\" --link %u");
    xdg.SetDefault("text/plain", "quoted.desktop;direct.desktop;");
    xdg.SetDefault("x-scheme-handler/http", "browser.desktop;");
    std::filesystem::create_directories(project.DeviceRoot() / "docs");
    const std::string hostile = "a $(printf RAN).txt";
    std::ofstream(project.DeviceRoot() / "docs" / hostile) << "a note\n";

    const CString link = u"http://127.0.0.1:9/page?x=1&y=2";
    const Reports reports = RunRows({
        {kShell, u"\"\\docs\\gone.txt\"\x02\"\"\x02\"\"\x02\"\""}, ErrorReport(),
        {kShell, u"\"\\nowhere\\gone.txt\"\x02\"\"\x02\"open\""}, ErrorReport(),
        {kShell, u"\"" + link + u"\"\x02\"\"\x02\"open\""}, ErrorReport(),
        {kShell, u"\"HTTP://127.0.0.1:9/\"\x02\"\"\x02\"print\""}, ErrorReport(),
        {kShell, u"\"\\docs\\" + CString::FromUtf8(hostile) + u"\"\x02\"\"\x02\"\""}, ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0][0], u"-4") << Describe(reports[0]);
    EXPECT_EQ(reports[0][1], u"1.1442");
    EXPECT_EQ(reports[0][2].Left(32), CString(u"Error executing shell command!\r\n")) << Describe(reports[0]);
    EXPECT_EQ(reports[0][2].Right(3), CString(u"(2)")) << Describe(reports[0]);
    EXPECT_EQ(reports[1][0], u"-4") << Describe(reports[1]);
    EXPECT_EQ(reports[1][2].Right(3), CString(u"(3)")) << Describe(reports[1]);
    EXPECT_EQ(reports[2][0], u"0") << Describe(reports[2]);
    EXPECT_EQ(reports[3][0], u"-4") << "the host has only the open verb";
    EXPECT_EQ(reports[3][2].Right(6), CString(u"(1155)")) << Describe(reports[3]);
    EXPECT_EQ(reports[4][0], u"0") << Describe(reports[4]);

    ASSERT_TRUE(WaitForFile(linkMark));
    EXPECT_EQ(ReadLines(linkMark), (std::vector<std::string>{"--link", link.ToUtf8()}));
    ASSERT_TRUE(WaitForFile(documentMark));
    EXPECT_EQ(ReadLines(documentMark),
              (std::vector<std::string>{"--direct", (project.DeviceRoot() / "docs" / hostile).string()}))
        << "the name went through a shell";
}

TEST_F(ProcessCommandsTest, TheCameraProgramGetsNineArgumentsAndItsAnswerIsRead)
{
    const std::filesystem::path folder = project.DeviceRoot() / "work";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(build_paths::qclient_fake_camera_path, folder / "CameraCapture",
                               std::filesystem::copy_options::overwrite_existing);
    state.folders.workingFolder = u"\\work";
    auto camera = [](const CString& mode, const CString& answer, const CString& target) {
        return Row{kCamera, u"1\x02" u"2\x02" u"3\x02" u"4\x02" u"5\x02" u"6\x02\"" + mode + u"\"\x02\"" + answer +
                                u"\"\x02VAR(9)\x02" + target};
    };
    struct Case {
        const char16_t* mode;
        const char16_t* code;
        const char16_t* location;
        const char16_t* message;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"ok", u"0", u"", u"", u"\\photos\\a.jpg"},
        {u"bom", u"0", u"", u"", u"\\photos\\b.jpg"},
        {u"cancel", u"-8", u"1.728", u"The user canceled the Camera Capture dialog box.", u"kept"},
        {u"exists", u"-6", u"1.1981", u"File already exists", u"kept"},
        {u"other", u"-1", u"1.731", u"Unspecified error.", u"kept"},
        {u"nomemory", u"-5", u"1.729", u"There is not enough memory to save the image or video.", u"kept"},
        {u"badargument", u"-6", u"1.730", u"An invalid argument was specified.", u"kept"},
        {u"none", u"-503", u"1.1584", u"Error opening file\u00B4with response!", u"kept"},
    };
    std::vector<Row> rows{Check(u"value", [](CMyFormDlg& page) {
        AssignToReference(page, u"VAR(9)", u"say \"cheese\"", true, true, nullptr);
    })};
    for (const Case& item : cases) {
        const CString answer = CString(item.mode) == u"bom" ? u"\\photos\\b.jpg" : u"\\photos\\a.jpg";
        rows.push_back(Check(u"keep", [](CMyFormDlg& page) { AssignToReference(page, u"VAR(1)", u"kept", true, true, nullptr); }));
        rows.push_back(camera(item.mode, answer, u"VAR(1)"));
        rows.push_back(Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG", u"VAR(1)"}));
    }
    rows.push_back(camera(u"long", u"", u"VAR(2)"));
    rows.push_back(Report({u"ERRORCODE", u"VAR(2)"}));
    // Without a target the answer file is not looked for.
    rows.push_back(camera(u"none", u"", u""));
    rows.push_back(Report({u"ERRORCODE"}));
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases) + 2);
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(CString(cases[index].mode).ToUtf8());
        EXPECT_EQ(reports[index][0], cases[index].code) << Describe(reports[index]);
        if (CString(cases[index].code) != u"0") {
            EXPECT_EQ(reports[index][1], cases[index].location);
            EXPECT_EQ(reports[index][2], cases[index].message);
        }
        EXPECT_EQ(reports[index][3], cases[index].value);
    }
    EXPECT_EQ(reports[std::size(cases)][0], u"0");
    // 1,023 units are read; the mark among them is dropped.
    EXPECT_EQ(reports[std::size(cases)][1], CString(std::u16string(1022, u'x')));
    EXPECT_EQ(reports[std::size(cases) + 1][0], u"0");
    const std::vector<std::string> arguments = ReadLines(folder / "camera-args.txt");
    EXPECT_EQ(arguments, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "none", "", "say \"cheese\""}));
}

}  // namespace
}  // namespace on_page_test
