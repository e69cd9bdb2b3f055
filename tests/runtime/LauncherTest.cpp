// The launcher on a temporary device under the headless display: which project the
// start-up runs (embedded, command line, StartProject, the user's pick), the update
// dialog of mode words 2 and 5, the project list, the terminal database held by
// another connection, the shortcut text, and screenshots of the example project's
// start, of the launcher's list and of a splash.
#include "runtime/Launcher.h"

#include "WindowDisplay.h"

#include "platform/Processes.h"
#include "platform/Resources.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/EmbeddedProject.h"
#include "runtime/FirstPage.h"
#include "runtime/SplashDialog.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/ProjectFixture.h"
#include "support/Tools.h"

#include "foundation/Conversions.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Screen.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_support::ProjectFixture;

// Posted to the launcher itself at the end of OnInitDialog, so the check runs from the message
// loop after initialisation is complete and not in the middle of it.
constexpr ui::UINT kCheck = ui::WM_USER + 0x300;

// A first page that only records which project ran.
class RecordedPage : public FirstPage {
public:
    // The expression comes back unchanged, so a text that the launcher evaluates through this page
    // keeps its raw form.
    CString EvaluateText(const CString& expression) override { return expression; }
    // Returns at once instead of waiting for input, so a SendMessage that opens a project comes
    // back to the test with the run already finished.
    int RunModal() override { return kCloseNormal; }
};

// The launcher with a look at it once it stays up for the user.
class CheckedLauncher : public LauncherDialog {
public:
    // Runs once per launcher, from the kCheck message. When it is empty the launcher ends itself
    // with 0; a check that is set has to end the dialog on its own, by a command or a posted
    // message.
    std::function<void(CheckedLauncher&)> check;
    // Handed to the splash dialog that RunSplash creates and called while that dialog is on the
    // screen. It may stay empty.
    std::function<void(SplashDialog&)> splashShown;

    ui::BOOL OnInitDialog() override
    {
        // The base class fills the dialog first; the message is posted afterwards whatever the
        // base returned, and that result is passed on unchanged.
        const ui::BOOL result = LauncherDialog::OnInitDialog();
        PostMessage(kCheck);
        return result;
    }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == kCheck) {
            // Painting and the messages still waiting are dealt with before the check, which reads
            // screen pixels and saves screenshots and would otherwise see a half drawn window.
            UpdateWindow();
            ui::PumpMessages();
            // Nobody presses a button in a run without a check, so a launcher that stays up, as
            // for the line "  Beta ?x", would wait for ever if it did not close here.
            if (check)
                check(*this);
            else
                EndDialog(0);
            return 0;
        }
        return LauncherDialog::WindowProc(message, wParam, lParam);
    }
    // Shows the splash through a subclass whose only addition is the hook. The settings are passed
    // on as the launcher read them, so the dialog under test is the real one.
    void RunSplash(const SplashSettings& splash) override
    {
        class Shown : public SplashDialog {
        public:
            // The hook is taken by value and moved into the member, so the dialog keeps its own
            // copy while splashShown stays usable in the launcher.
            Shown(AppState& state, const SplashSettings& settings, std::function<void(SplashDialog&)> hook)
                : SplashDialog(state, settings), m_hook(std::move(hook))
            {
            }
            void OnShown() override
            {
                if (m_hook)
                    m_hook(*this);
            }

        private:
            std::function<void(SplashDialog&)> m_hook;
        };
        Shown dialog(appState, splash, splashShown);
        dialog.DoModal();
    }
};

// Shared ground for the launcher tests: a device with the projects Alpha and Beta, and a first
// page factory that notes each start instead of showing a page. A launcher is made anew for each
// run, but the device folder keeps its files between the runs of one test.
class LauncherTest : public runtime_test::WindowLayerTest {
protected:
    void SetUp() override
    {
        // The scripted answers and the message box log live outside the fixture, so what an
        // earlier test left behind is dropped before this one counts its own.
        ui::ClearMessageBoxScript();
        ui::TakeMessageBoxLog();
        // The name and the terminal code are noted when the page is created, before RunModal. The
        // lambda holds this fixture's pointer, which is why TearDown has to take the factory away
        // again.
        SetFirstPageFactory([this](AppState& state, const FirstPageSettings&) -> std::unique_ptr<FirstPage> {
            ran.push_back(state.mainProjectName);
            terminalCodes.push_back(state.terminalCode);
            return std::make_unique<RecordedPage>();
        });
        // Alpha is the fixture's own project; Beta lies beside it; two folders that
        // are no projects do not count.
        alpha.AddPage(1, u"Alpha", true);
        // Beta is added while alpha is still open; alpha is closed before its own project file is
        // copied below, so that the copy is made from a finished file.
        AddProject(u"Beta");
        std::filesystem::create_directories(alpha.DeviceRoot() / "Empty");
        alpha.Close();
        std::filesystem::create_directories(alpha.DeviceRoot() / "Other");
        // The file's name differs from its folder's, so "Other" is no project although a valid
        // project file lies in it. The list test relies on this when it expects two rows.
        std::filesystem::copy_file(alpha.ProjectFile(), alpha.DeviceRoot() / "Other" / "Wrong.QPR");
    }
    void TearDown() override
    {
        // The factory captured this fixture and the executable path may point into its device
        // folder. Both are set outside the fixture and would be stale for the next test.
        SetFirstPageFactory(nullptr);
        platform::SetExecutableFile({});
        ui::ClearMessageBoxScript();
    }

    // Builds the project in a fixture of its own, closes it and copies both files to
    // <device>/<name>/<name>.QPR and .QDB. A name can be added once per test, because copy_file
    // fails when the target exists.
    void AddProject(const CString& name)
    {
        const std::filesystem::path target = alpha.DeviceRoot() / name.ToUtf8();
        ProjectFixture other(name);
        other.AddPage(1, name, true);
        other.Close();
        std::filesystem::create_directories(target);
        std::filesystem::copy_file(other.ProjectFile(), target / (name.ToUtf8() + ".QPR"));
        std::filesystem::copy_file(other.DataFile(), target / (name.ToUtf8() + ".QDB"));
    }
    void WriteIni(const std::string& content)
    {
        // Binary mode keeps the \r\n of the content as written. Opening truncates the file, so
        // each call replaces the settings of the one before, and an empty content leaves an empty
        // file.
        std::ofstream(alpha.DeviceRoot() / "QClient.ini", std::ios::binary) << content;
    }
    // Runs one launcher from start to end and returns the result of its DoModal. The callbacks run
    // inside that call, so they may capture the caller's locals by reference.
    int Run(const CString& commandLine, std::function<void(CheckedLauncher&)> check = nullptr,
            std::function<void(LauncherDialog&, const SyncDialogRequest&)> sync = nullptr)
    {
        CheckedLauncher launcher;
        launcher.commandLine = commandLine;
        launcher.check = std::move(check);
        launcher.syncDialog = std::move(sync);
        return static_cast<int>(launcher.DoModal());
    }

    // Owns the device root that the other helpers write to. It is constructed before SetUp runs.
    ProjectFixture alpha{u"Alpha"};
    // Project names in the order they were started. A test with several runs clears it in between;
    // terminalCodes is filled alongside but is not cleared with it.
    std::vector<CString> ran;
    std::vector<CString> terminalCodes;
};

TEST_F(LauncherTest, TheCommandLineAndStartProjectChooseTheProject)
{
    struct Case {
        const char* ini;
        const char16_t* commandLine;
        std::vector<CString> ran;
        const char16_t* message;  // shown, or null
    };
    // A name on the command line wins over StartProject, and "?" ends the name as in the
    // shortcut's line. "Alpha 3" does not start Alpha: without StartProject the message quotes the
    // whole line, and with StartProject=Beta Beta runs and no message appears.
    const Case cases[] = {
        {"", u"Alpha", {u"Alpha"}, nullptr},
        {"[ROzedor]\r\nStartProject=Beta\r\n", u"", {u"Beta"}, nullptr},
        {"[ROzedor]\r\nStartProject=Beta\r\n", u"Alpha", {u"Alpha"}, nullptr},
        {"", u"Alpha?\\Alpha\\Alpha.QIM,-1000", {u"Alpha"}, nullptr},
        {"", u"Alpha 3", {}, u"The specified project was not found!\r\nProject: Alpha 3"},
        {"[ROzedor]\r\nStartProject=Beta\r\n", u"Alpha 3", {u"Beta"}, nullptr},
        {"", u"  Beta ?x", {}, nullptr},  // empty first word: the whole line trimmed, "Beta "
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.commandLine).ToUtf8());
        WriteIni(c.ini);
        ran.clear();
        if (c.message)
            ui::QueueMessageBoxAnswer(0);
        // A row that starts nothing and names no message still has an answer ready in case a box
        // comes up. The log is not compared for such a row.
        if (c.ran.empty() && !c.message)
            ui::QueueMessageBoxAnswer(0);
        EXPECT_EQ(Run(c.commandLine), 0);
        EXPECT_EQ(ran, c.ran);
        // Taking the log also empties it: the row after the "not found" message expects no entries
        // at all.
        const auto log = ui::TakeMessageBoxLog();
        if (c.message) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].text, CString(c.message));
        } else if (!c.ran.empty()) {
            EXPECT_TRUE(log.empty());
        }
        // An answer that no box used must not be left to answer a box of the next row.
        ui::ClearMessageBoxScript();
    }
}

TEST_F(LauncherTest, ModeWordsRunTheUpdateDialogFirst)
{
    WriteIni("[ROzedor]\r\nTerminal=7\r\n");
    // The word on the command line is not the mode the dialog gets: "2" asks for update mode 1 and
    // "5" for update mode 2. The other flags of the request are the same for both.
    for (const auto& [mode, updateMode] : {std::pair{u"2", 1}, std::pair{u"5", 2}}) {
        ran.clear();
        std::vector<SyncDialogRequest> requests;
        EXPECT_EQ(Run(CString(u"Alpha ") + mode, nullptr,
                      [&](LauncherDialog& launcher, const SyncDialogRequest& request) {
                          EXPECT_TRUE(ran.empty()) << "the update runs before the project";
                          // The terminal number of the settings file is already in the state when
                          // the update is asked for, not only when the project starts.
                          EXPECT_EQ(launcher.appState.terminalCode, CString(u"7"));
                          requests.push_back(request);
                      }),
                  0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].updateMode, updateMode);
        EXPECT_TRUE(requests[0].localUpdate);
        EXPECT_TRUE(requests[0].importData);
        EXPECT_TRUE(requests[0].importWithoutAsking);
        EXPECT_EQ(ran, std::vector<CString>{u"Alpha"});
    }
}

TEST_F(LauncherTest, TheTerminalIdentificationIsReadFromTheTerminalDatabase)
{
    {
        Database terminal;
        ASSERT_TRUE(terminal.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Query query(&terminal);
        query.Execute(u"Create Table If Not Exists MFTER (TERPAR Text, TERVAL Text, TERSYN Text)");
        ASSERT_TRUE(SetTerminalParameter(&query, u"QRV-CBD", u"CBD-0042", false));
        // Closed before the launcher starts, since a terminal database that another connection
        // holds can end the launcher before it reaches the update.
        ASSERT_TRUE(terminal.Close());
    }
    CString identification;
    EXPECT_EQ(Run(u"Alpha 2", nullptr,
                  [&](LauncherDialog& launcher, const SyncDialogRequest&) {
                      // Copied out inside the callback because the launcher is a local of Run and
                      // is gone when Run returns. Mode word 2 is there to get this callback
                      // called.
                      identification = launcher.appState.terminalIdentification;
                  }),
              0);
    EXPECT_EQ(identification, CString(u"CBD-0042"));
}

// The fault: a terminal database the program made on a bare device had no tables, so
// the update dialog failed with "Error reading table MFSYN" and nothing installed.
TEST_F(LauncherTest, TheTerminalDatabaseHoldsTheTablesItsReadersUse)
{
    const struct {
        const char* device;
        bool prepared;  // a database there before, with MFTER and one parameter only
    } cases[] = {{"bare", false}, {"delivered without MFSYN", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // The first pass leaves a database with its tables behind; without the removal the second
        // pass would fail to create MFTER. Removing a file that does not exist is no error here.
        std::filesystem::remove(alpha.DeviceRoot() / "Quorvel.qdb");
        if (c.prepared) {
            Database terminal;
            ASSERT_TRUE(terminal.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, false));
            Query query(&terminal);
            ASSERT_TRUE(query.Execute(u"Create Table MFTER (TERPAR Text, TERVAL Text, TERSYN Text)"));
            ASSERT_TRUE(SetTerminalParameter(&query, u"COD", u"17", false));
            ASSERT_TRUE(terminal.Close());
        }
        // These start out false, so a callback that was never called fails the test as surely as a
        // failed query does.
        bool profilesRead = false;
        bool parameterWritten = false;
        CString code;
        EXPECT_EQ(Run(u"Alpha 2", nullptr,
                      [&](LauncherDialog& launcher, const SyncDialogRequest&) {
                          // Uses the connection the launcher itself holds open, which is the one
                          // the update dialog would read through.
                          Query query(&launcher.TerminalDatabase());
                          profilesRead = query.Execute(u"Select SYNNUM, SYNDSC From MFSYN Order By SYNNUM", true);
                          code = GetTerminalParameter(&query, u"COD");
                          parameterWritten = SetTerminalParameter(&query, u"QRV-CBD", u"x", true);
                      }),
                  0);
        EXPECT_TRUE(profilesRead);
        EXPECT_TRUE(parameterWritten);
        // The prepared database must keep its row when the missing table is added, so COD is still
        // 17 there. On the bare device the parameter does not exist and reads as empty.
        EXPECT_EQ(code, CString(c.prepared ? u"17" : u""));
        // The tables reached the file: another connection sees them.
        Database again;
        ASSERT_TRUE(again.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, false));
        Query query(&again);
        // The count may well be 0: the query succeeds as soon as the table exists, and that is
        // what is tested.
        EXPECT_TRUE(query.Execute(u"Select Count(*) From MFSYN", true)) << query.errorText.ToUtf8();
        EXPECT_EQ(GetTerminalParameter(&query, u"QRV-CBD"), CString(u"x"));
        ASSERT_TRUE(again.Close());
    }
}

TEST_F(LauncherTest, AnEmbeddedProjectComesBeforeTheCommandLine)
{
    const std::filesystem::path program = alpha.DeviceRoot() / "host-qclient";
    // Any file will do as the program, since it is never run here. The resources are appended to
    // it and then looked up in it.
    std::ofstream(program, std::ios::binary) << "stand-in";
    platform::ResourceWriter resources;
    const std::string name = "Beta";
    const std::string stamp = "0000000000000001";
    // An embedded project consists of three resources: its name, a stamp that tells one package
    // from another, and the package's bytes. The update callback plays the part of the installer,
    // so the package is never unpacked.
    resources.AddRcData(kEmbeddedNameResource, std::vector<uint8_t>(name.begin(), name.end()));
    resources.AddRcData(kEmbeddedStampResource, std::vector<uint8_t>(stamp.begin(), stamp.end()));
    const std::string package = "PK\x03\x04 package";
    resources.AddRcData(kEmbeddedPackageResource, std::vector<uint8_t>(package.begin(), package.end()));
    ASSERT_TRUE(platform::AppendResources(program, resources));
    // Set after the resources were appended, so that the launcher finds them when it looks into
    // its own program file.
    platform::SetExecutableFile(program);

    // The first start, on a device without the program's folder, installs it there and
    // runs the update, which finds the package in the \ToPDA of the device's working
    // folder (the root: the terminal database is there). An update that leaves the package
    // (it failed) records no stamp: the next start installs and updates again.
    const std::filesystem::path stampFile = alpha.DeviceRoot() / "Program Files" / "Quorvel" / "Beta" / "Beta.QPT";
    // The package's presence here is the signal between update and launcher: gone after the
    // callback means installed, still there means failed.
    const std::filesystem::path waiting = alpha.DeviceRoot() / "ToPDA" / "Beta.QZP";
    int synced = 0;
    bool packageWaited = false;
    // This callback leaves the package where it is, which counts as a failed update. So no stamp
    // file may exist afterwards, and the second start must call the callback again.
    Run(u"Alpha", nullptr, [&](LauncherDialog&, const SyncDialogRequest&) {
        ++synced;
        packageWaited = std::filesystem::exists(waiting);
    });
    EXPECT_EQ(synced, 1);
    EXPECT_TRUE(packageWaited);
    EXPECT_FALSE(std::filesystem::exists(stampFile));
    ran.clear();
    Run(u"Alpha", nullptr, [&](LauncherDialog&, const SyncDialogRequest&) {
        ++synced;
        std::filesystem::remove(waiting);  // installed
    });
    EXPECT_EQ(synced, 2);
    std::ifstream recorded(stampFile, std::ios::binary);
    // The file holds the bare stamp, without a line end or anything else around it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recorded), {}), stamp);

    // Installed before: the project runs without an update.
    ran.clear();
    // The recorded stamp now equals the embedded one, so synced stays at 2. Beta runs although the
    // command line names Alpha.
    EXPECT_EQ(Run(u"Alpha", nullptr, [&](LauncherDialog&, const SyncDialogRequest&) { ++synced; }), 0);
    EXPECT_EQ(synced, 2);
    EXPECT_EQ(ran, std::vector<CString>{u"Beta"});
}

TEST_F(LauncherTest, WithNothingChosenTheUserPicksFromTheList)
{
    WriteIni("[ROzedor]\r\nTerminal=\r\n");
    bool checked = false;
    EXPECT_EQ(Run(u"",
                  [&](CheckedLauncher& launcher) {
                      checked = true;
                      ProjectListControl* list = launcher.ProjectList();
                      // Four folders were made, but "Empty" has no project file and "Other" has
                      // one of another name, which leaves Alpha and Beta.
                      ASSERT_EQ(list->GetCount(), 2);
                      EXPECT_EQ(list->GetItemText(0), CString(u"Alpha"));
                      EXPECT_EQ(list->GetItemText(1), CString(u"Beta"));
                      EXPECT_TRUE(ui::IsWindowVisible(launcher));
                      EXPECT_EQ(launcher.GetDlgItemText(LauncherDialog::kOpenId), CString(u"Open"));
                      ASSERT_TRUE(ui::SaveWindowScreenshot(launcher, runtime_test::TestOutputPath("launcher.png")));
                      EXPECT_EQ(ui::GetScreenPixel(5, 5), ui::RGB(192, 192, 192)) << "the strip";

                      // Enter with nothing selected opens nothing and keeps the launcher.
                      launcher.SendMessage(ui::WM_COMMAND, ui::IDOK, 0);
                      EXPECT_TRUE(ran.empty());
                      // Pick Beta, then open it: afterwards the launcher is back.
                      list->SetSelection(1);
                      // The page returns at once, so by the time this call is back the project has
                      // run and the launcher must be visible again.
                      launcher.SendMessage(ui::WM_COMMAND, LauncherDialog::kOpenId, 0);
                      EXPECT_EQ(ran, std::vector<CString>{u"Beta"});
                      EXPECT_TRUE(ui::IsWindowVisible(launcher));
                      // A double tap on a row opens it too.
                      ui::RECT listRect{};
                      ui::GetWindowRect(list->Handle(), &listRect);
                      // The point lies 50 to the right of and 10 below the list's corner, inside
                      // row 0, which is Alpha. Two taps on the same point make the double tap;
                      // they take effect when the messages are pumped.
                      ui::TapAt(ui::POINT{listRect.left + 50, listRect.top + 10});
                      ui::TapAt(ui::POINT{listRect.left + 50, listRect.top + 10});
                      ui::PumpMessages();
                      EXPECT_EQ(ran, (std::vector<CString>{u"Beta", u"Alpha"}));
                      // One tap on Beta's cell only picks it; Enter then opens it.
                      ui::RECT beta{ui::LVIR_BOUNDS, 0, 0, 0};
                      ASSERT_TRUE(ui::SendMessage(list->Handle(), ui::LVM_GETITEMRECT, 1,
                                                  reinterpret_cast<ui::LPARAM>(&beta)));
                      ui::POINT betaPoint{(beta.left + beta.right) / 2, beta.top + 10};
                      // The item rectangle is relative to the list, while TapAt takes screen
                      // coordinates.
                      ui::ClientToScreen(list->Handle(), &betaPoint);
                      ui::TapAt(betaPoint);
                      ui::PumpMessages();
                      EXPECT_EQ(list->GetSelection(), 1);
                      EXPECT_EQ(ran.size(), 2u) << "a single tap opens nothing";
                      // Unlike the WM_COMMAND sent above, this goes through the keyboard, so it
                      // also covers the way from the key to the launcher's default command.
                      ui::PressKey(ui::VK_RETURN);
                      ui::PumpMessages();
                      EXPECT_EQ(ran, (std::vector<CString>{u"Beta", u"Alpha", u"Beta"}));
                      // A tap beside the cells clears the pick, and a double tap there opens nothing.
                      ui::RECT listClient{};
                      ui::GetClientRect(list->Handle(), &listClient);
                      // The two cells start at the top left of the list, so a point 10 inside the
                      // bottom right corner lies on neither.
                      ui::POINT empty{listClient.right - 10, listClient.bottom - 10};
                      ui::ClientToScreen(list->Handle(), &empty);
                      ui::TapAt(empty);
                      ui::TapAt(empty);
                      ui::PumpMessages();
                      // The cleared selection matters for the double tap as well: with Beta still
                      // picked, it could have opened Beta and made a fourth entry of the three in
                      // ran.
                      EXPECT_EQ(list->GetSelection(), -1);
                      EXPECT_EQ(ran.size(), 3u);
                      // Posted, so the dialog closes after this check has returned and not
                      // underneath it. IDCANCEL then becomes the result of DoModal.
                      launcher.PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
                  }),
              ui::IDCANCEL);
    EXPECT_TRUE(checked);
    EXPECT_EQ(terminalCodes.size(), 3u);
}

TEST_F(LauncherTest, ShortcutAndExitAskFirst)
{
    EXPECT_EQ(Run(u"",
                  [&](CheckedLauncher& launcher) {
                      launcher.ProjectList()->SetSelection(0);
                      // Answers are used in the order they are queued. The first shortcut command
                      // takes IDNO and must write no file; the second takes IDYES for the question
                      // and 0 for the message that follows it.
                      ui::QueueMessageBoxAnswer(ui::IDNO);
                      launcher.SendMessage(ui::WM_COMMAND, LauncherDialog::kShortcutId, 0);
                      EXPECT_FALSE(std::filesystem::exists(alpha.DeviceRoot() / "Windows" / "Programs" / "Alpha.lnk"));
                      ui::QueueMessageBoxAnswer(ui::IDYES);
                      ui::QueueMessageBoxAnswer(0);
                      launcher.SendMessage(ui::WM_COMMAND, LauncherDialog::kShortcutId, 0);
                      // "No" keeps the launcher open, or the second exit command would have no one
                      // to ask. "Yes" then ends it with 0.
                      ui::QueueMessageBoxAnswer(ui::IDNO);
                      launcher.SendMessage(ui::WM_COMMAND, LauncherDialog::kExitId, 0);
                      ui::QueueMessageBoxAnswer(ui::IDYES);
                      launcher.SendMessage(ui::WM_COMMAND, LauncherDialog::kExitId, 0);
                  }),
              0);
    const auto log = ui::TakeMessageBoxLog();
    // The five boxes in order: shortcut refused, shortcut accepted, shortcut created, exit
    // refused, exit accepted. Entries 0, 2 and 4 below follow from that.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].text, CString(kShortcutQuestion) + u"Alpha");
    EXPECT_EQ(log[2].text, CString(kShortcutCreated));
    EXPECT_EQ(log[4].text, CString(kExitQuestion));
    std::ifstream file(alpha.DeviceRoot() / "Windows" / "Programs" / "Alpha.lnk", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The number is the length of the text after "#": 14 for the quoted program, 1 for the space,
    // 5 for the name, 1 for "?", 16 for the path and 6 for ",-1000" make 43.
    EXPECT_EQ(text, "43#\"\\QClient.exe\" Alpha?\\Alpha\\Alpha.QIM,-1000");
    EXPECT_TRUE(ran.empty());
}

// The database is held by this test's own process, not by a QClient: the launcher shows
// its message. A QClient running on another device root (a test beside this one) holds
// another terminal database and never counts as the instance in the way.
TEST_F(LauncherTest, ATerminalDatabaseHeldElsewhereEndsTheLauncher)
{
    Database holder;
    // The last argument is true here and false in the other openings of this file: this connection
    // keeps the database to itself. It stays open until the test ends and so covers the whole run.
    ASSERT_TRUE(holder.Open(u"\\Quorvel.qdb", u"", kDatabaseBusyTimeoutMs, true));
    ui::QueueMessageBoxAnswer(0);
    EXPECT_EQ(Run(u"Alpha"), 0);
    EXPECT_TRUE(ran.empty());
    const auto log = ui::TakeMessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, CString(kTerminalDatabaseError));
}

TEST(LauncherTextTest, CommandLineWordsAndShortcutText)
{
    // The mode is what stands between the first and the second space. "Sales  5" therefore has an
    // empty mode, and the "more" of "Sales 5 more" is ignored. A "?" ends the name and leaves no
    // mode.
    struct Case {
        const char16_t* line;
        const char16_t* name;
        const char16_t* mode;
    } cases[] = {
        {u"Sales", u"Sales", u""},         {u"Sales 2", u"Sales", u"2"},   {u"Sales?x y", u"Sales", u""},
        {u"Sales  5", u"Sales", u""},       {u"Sales 5 more", u"Sales", u"5"}, {u"", u"", u""},
    };
    for (const Case& c : cases) {
        CString name, mode;
        SplitCommandLine(c.line, name, mode);
        EXPECT_EQ(name, CString(c.name)) << CString(c.line).ToUtf8();
        EXPECT_EQ(mode, CString(c.mode)) << CString(c.line).ToUtf8();
    }
    const CString command = u"\"\\QClient.exe\" N?\\N\\N.QIM,-1000";
    // The length is computed from the expected command, not written out; for the name N it is 31,
    // so the text begins with "31#".
    EXPECT_EQ(BuildShortcutText(u"", u"N"), IntToString(command.GetLength()) + u"#" + command);
}

#ifdef QCLIENT_MKPROJECT_PATH
// The example project as scripts/run.sh makes it: the launcher starts it through
// StartProject and its first page comes up.
TEST(ExampleStartTest, TheExampleProjectReachesItsFirstPage)
{
    // This test has no fixture behind it, so it brings up the display itself and has to reset the
    // factory itself at the end.
    ASSERT_TRUE(runtime_test::EnsureHeadlessDisplay());
    DeviceFolder device;
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    std::filesystem::copy_file(examples.parent_path() / "device" / "QClient.ini", device.Path() / "QClient.ini");
    const auto made = testing_support::RunTool(
        {QCLIENT_MKPROJECT_PATH, "--device-root", device.Path().string(), "--name", "Example",
         (examples / "Example.sql").string(), (examples / "Example-data.sql").string()});
    ASSERT_EQ(made.exitCode, 0);

    // Static, because the member functions of a local class cannot use the automatic variables of
    // the function around it.
    static bool shown = false;
    class PicturedPage : public CaptionPageDialog {
    public:
        using CaptionPageDialog::CaptionPageDialog;
        void OnShown() override
        {
            shown = true;
            EXPECT_TRUE(ui::SaveScreenshot(runtime_test::TestOutputPath("example-start.png")));
            EXPECT_EQ(GetWindowText(), CString(u"Example"));
            // Posted from inside OnShown, so the page finishes coming up first and then closes;
            // the launcher's DoModal can return without any input.
            PostMessage(kCloseMessage, kCloseAllPages);
        }
    };
    SetFirstPageFactory([](AppState& state, const FirstPageSettings& settings) -> std::unique_ptr<FirstPage> {
        // Checked when the first page is created: the number format and the screen scaling have to
        // be loaded by then.
        EXPECT_EQ(state.numbers.currencySymbol, CString(u"$"));
        EXPECT_EQ(state.scaling.designWidth, 240);
        return std::make_unique<CaptionFirstPage>(std::make_unique<PicturedPage>(state, settings));
    });
    LauncherDialog launcher;
    EXPECT_EQ(launcher.DoModal(), 0);
    SetFirstPageFactory(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(launcher.appState.terminalCode, CString(u"1"));
}
#endif

TEST_F(LauncherTest, TheSplashShowsItsPictureAndTextBeforeTheFirstPage)
{
    // A 120 x 60 blue picture as a BMP file.
    const int width = 120;
    const int height = 60;
    // The colour is 0xRRGGBB, so each pixel is red 0x00, green 0x40 and blue 0xC0, the same three
    // values the screen pixel is compared with below.
    const std::string bmp = runtime_test::MakeBmpFile(width, height, [](int, int) { return 0x0040C0u; });
    std::ofstream(alpha.DeviceRoot() / "splash.bmp", std::ios::binary) << bmp;
    {
        ProjectFixture splashProject(u"Splashy");
        splashProject.AddPage(1, u"Splashy", true);
        // Device paths start at the device root, so this names the splash.bmp written there just
        // above.
        splashProject.SetParameter(u"PRJ_SPLASH", u"\\splash.bmp");
        splashProject.SetParameter(u"PRJ_SPLASH_DUR", u"0");
        splashProject.SetParameter(u"PRJ_SPLASH_TEXT", u"Loading");
        // Three decimal digits for each of red, green and blue: 255, 255, 255 is the white that
        // the scan below looks for.
        splashProject.SetParameter(u"PRJ_SPLASH_FCOLOR", u"255255255");
        splashProject.SetParameter(u"PRJ_SPLASH_TEXT_BCOLOR", u"-1");
        splashProject.SetParameter(u"PRJ_SPLASH_FSIZE", u"10");
        splashProject.Close();
        std::filesystem::create_directories(alpha.DeviceRoot() / "Splashy");
        std::filesystem::copy_file(splashProject.ProjectFile(), alpha.DeviceRoot() / "Splashy" / "Splashy.QPR");
        std::filesystem::copy_file(splashProject.DataFile(), alpha.DeviceRoot() / "Splashy" / "Splashy.QDB");
    }
    // Built here and not through Run, which offers no way to set splashShown. With no check set,
    // the launcher would close itself if it stayed up.
    CheckedLauncher launcher;
    launcher.commandLine = u"Splashy";
    bool shown = false;
    launcher.splashShown = [&](SplashDialog& splash) {
        shown = true;
        EXPECT_TRUE(splash.HasPicture());
        EXPECT_FALSE(splash.IsTransparent());
        ASSERT_TRUE(ui::SaveScreenshot(runtime_test::TestOutputPath("splash.png")));
        const ui::RECT rect = splash.GetWindowRect();
        EXPECT_EQ(rect.Width(), width);
        EXPECT_EQ(rect.Height(), height);
        // The dialog takes the picture's size and is centred across the screen: on a screen 240
        // wide its left edge would be at (240 - 120) / 2 = 60.
        EXPECT_EQ(rect.left, (ui::GetSystemMetrics(ui::SM_CXSCREEN) - width) / 2);
        EXPECT_EQ(ui::GetScreenPixel(rect.left + 2, rect.top + 2), ui::RGB(0x00, 0x40, 0xC0));
        // Counts pure white pixels along the row at half height, 30 below the top. The picture has
        // no white of its own, so a single one shows that text was drawn there.
        int white = 0;
        for (int x = rect.left; x < rect.right; ++x)
            white += ui::GetScreenPixel(x, rect.top + height / 2) == ui::RGB(255, 255, 255);
        EXPECT_GT(white, 0) << "the text is drawn over the picture";
    };
    EXPECT_EQ(launcher.DoModal(), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ran, std::vector<CString>{u"Splashy"});
}

}  // namespace
