// The synchronisation profile dialog run modally under the headless display with the
// settings of each launcher request: the launcher's button (waits for "Sync." and OK),
// mode words "2" and "5" and the project update of close codes 6 and 7 (run by
// themselves and close when nothing failed); the profile list from QClient.ini; and the
// launcher's hook, which installs the package and lets the project loop reopen it.
#include "SyncTestSupport.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"
#include "runtime/FirstPage.h"
#include "runtime/Database.h"
#include "runtime/Launcher.h"
#include "runtime/OpenProject.h"
#include "runtime/Query.h"
#include "sync/control/SyncProfileDialog.h"

#include <sqlite3.h>

#include <cstdlib>
#include <functional>

namespace sync_control_test {
namespace {

// Private message number shared by the two test windows below; each posts it to itself from
// OnInitDialog and catches it in its own WindowProc.
constexpr ui::UINT kScript = ui::WM_USER + 0x310;

// The dialog with a script run once it is up (the user's clicks).
class ScriptedDialog : public SyncProfileDialog {
public:
    std::function<void(ScriptedDialog&)> script;
    // Set even when no script was given, so a test can tell a dialog that came up from one that
    // ended during its start.
    bool scriptRan = false;

protected:
    // The message is posted, not sent, so the script runs from the modal loop after the whole
    // initialisation is through. If the dialog ends while initialising, the script does not run,
    // and the profile list test relies on that.
    ui::BOOL OnInitDialog() override
    {
        const ui::BOOL result = SyncProfileDialog::OnInitDialog();
        PostMessage(kScript);
        return result;
    }
    // Only the script message is swallowed here; everything else goes on to the real dialog, so
    // the clicks a script sends are handled by the production code.
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == kScript) {
            scriptRan = true;
            if (script)
                script(*this);
            return 0;
        }
        return SyncProfileDialog::WindowProc(message, wParam, lParam);
    }
};

// Gives every test a project with a table T, the working folder \QClient and an INI with one
// usable profile. Tests that need other profiles overwrite or delete the INI before they run the
// dialog.
class SyncProfileDialogTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        project.AddDataTable(1, u"T", {{u"A", 1, u"10", u"0", true}, {u"B", 2}});
        state.folders.workingFolder = u"\\QClient";
        state.folders.syncLogFile = u"\\QClient\\LogSinc.txt";
        state.mainProjectName = u"Shop";
        // The sections are counted up from 1 and the reading stops at the first gap: with no
        // [Sinc2], [Sinc3] is not listed, and the tests expect a single profile.
        WriteBytes(Host("QClient/QClient.ini"),
                   "[Sinc1]\r\nDescription=Office\r\nType=3\r\nServer=127.0.0.1\r\nPort=1\r\nPassword=as written\r\n"
                   "[Sinc3]\r\nDescription=Never read\r\n");
    }
    void TearDown() override
    {
        // Answers a test queued but did not use are dropped here, so they cannot answer a box of
        // the next test.
        ui::ClearMessageBoxScript();
        SyncPageTest::TearDown();
    }
    // The fixture's project as a package in the incoming folder.
    void MakePackage(const CString& dataKey)
    {
        // The key goes into the project in scrambled form before it is packed, and the installed
        // database is later expected to open with the plain key.
        project.SetParameter(u"DB_ENCRYPT_KEY", ScrambleText(dataKey, StoredPasswordKey()));
        // Closed before it is zipped, so that the archive is made from a file no longer open here.
        project.Close();
        // The zip is written by a small Python script. The second argument of z.write stores the
        // file as Shop.QPR at the archive's root, whatever folder it was read from.
        const std::string script = "import zipfile\nwith zipfile.ZipFile(r'" +
                                   Host("QClient/ToPDA/Shop.QZP").string() + "','w') as z:\n    z.write(r'" +
                                   project.ProjectFile().string() + "', 'Shop.QPR')\n";
        WriteBytes(Host("script.py"), script);
        ASSERT_EQ(std::system((testing_support::SystemPython() + " '" + Host("script.py").string() + "'").c_str()), 0);
    }
    // True only when the file exists, opens, takes the key and answers a query on T. The query is
    // the real test of the key: sqlite3_key does not check it, and a wrong one shows only when a
    // page is read. The handle is closed on every path, since a failed open can still leave one
    // behind, and closing a null handle does nothing.
    static bool Opens(const std::filesystem::path& file, const std::string& key)
    {
        sqlite3* database = nullptr;
        bool ok = std::filesystem::exists(file) &&
                  sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                  sqlite3_key(database, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
                  sqlite3_exec(database, "Select count(*) From T", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(database);
        return ok;
    }
};

TEST_F(SyncProfileDialogTest, RequestsAsTheLauncherMakesThem)
{
    // One launcher request with what must be true after the dialog closed. installed means the new
    // database opens with the package's key; packageKept means the package still lies in ToPDA.
    struct Case {
        const char* name;
        SyncDialogRequest request;
        bool clicks;               // the user presses "Sync." and then OK
        std::vector<int> answers;  // message boxes
        bool installed;
        bool packageKept;
        int existingMode;
    };
    // The requests build on each other by copying. The button asks only for the import, word 2
    // adds the local update and the import without a question, and the close codes name the
    // project instead. Words and codes come in pairs that differ only in updateMode, 1 or 2.
    SyncDialogRequest button;
    button.importData = true;
    SyncDialogRequest word2;
    word2.localUpdate = true;
    word2.importData = true;
    word2.importWithoutAsking = true;
    word2.updateMode = 1;
    SyncDialogRequest word5 = word2;
    word5.updateMode = 2;
    SyncDialogRequest code6;
    code6.updateMode = 1;
    code6.importData = true;
    code6.projectName = u"Shop";
    SyncDialogRequest code7 = code6;
    code7.updateMode = 2;
    // The package file is there in this case as well, because every case makes one. The flag alone
    // must keep the dialog from importing it, hence installed is false and packageKept is true.
    SyncDialogRequest code6Missing = code6;
    code6Missing.packageMissing = true;
    const std::vector<Case> cases = {
        {"launcher button", button, true, {}, true, false, 0},
        {"mode word 2", word2, false, {}, true, false, 1},
        {"mode word 5", word5, false, {}, true, false, 2},
        {"close code 6", code6, false, {}, true, false, 1},
        {"close code 7", code7, false, {}, true, false, 2},
        {"close code 6, no package: linked projects only", code6Missing, false, {}, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the database installed by the previous case would still open with the same
        // key and hide an import that did not happen.
        std::filesystem::remove_all(Host("QClient/Shop"));
        MakePackage(u"dialog-key");
        ScriptedDialog dialog;
        dialog.appState = &state;
        dialog.ApplyRequest(c.request);
        // The request's updateMode is carried over before the dialog runs: 1 for word 2 and code
        // 6, 2 for word 5 and code 7, and 0 for the button, which leaves it alone.
        EXPECT_EQ(dialog.existingProjectMode, c.existingMode);
        CString shownPassword;
        CString selected;
        dialog.script = [&](ScriptedDialog& d) {
            shownPassword = d.profile.password;
            if (c.clicks) {
                // SendMessage returns once the command has been handled, so OK is pressed only
                // after the button's handler is through.
                d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kSyncButtonId, 0);
                d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kExitButtonId, 0);
            } else {
                // A dialog that stayed open: closed by the user.
                d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kExitButtonId, 0);
            }
        };
        // The case's own answers are queued first and four spare OKs behind them, so a further box
        // is answered instead of waiting for a user. The texts are thrown away after the run; this
        // test judges by the dialog's state and the files.
        for (int answer : c.answers)
            ui::QueueMessageBoxAnswer(answer);
        for (int i = 0; i < 4; ++i)
            ui::QueueMessageBoxAnswer(ui::IDOK);
        EXPECT_EQ(dialog.DoModal(), 0);
        ui::TakeMessageBoxLog();
        ui::ClearMessageBoxScript();
        EXPECT_FALSE(dialog.errorFlag);
        // One INI profile: selected at once, its password as written.
        EXPECT_EQ(dialog.profileNumbers, std::vector<int32_t>{-1});
        EXPECT_EQ(dialog.profile.password, u"as written");
        // The section has no phone entry, and the field then holds two quote characters, not an
        // empty text.
        EXPECT_EQ(dialog.profile.phone, u"\"\"");
        EXPECT_EQ(dialog.profile.connectionManager, u"3");
        // Opening with "dialog-key" shows that the data key travelled from the package's parameter
        // into the installed database.
        EXPECT_EQ(Opens(Host("QClient/Shop/Shop.QDB"), "dialog-key"), c.installed);
        EXPECT_EQ(std::filesystem::exists(Host("QClient/ToPDA/Shop.QZP")), c.packageKept);
    }
}

TEST_F(SyncProfileDialogTest, LauncherButtonWithTwoProfilesDoesNothingUntilOneIsChosen)
{
    // Replaces the fixture's INI. Two numbered sections without a gap give two profiles, and with
    // more than one none is chosen in advance. The sections are spelled "Sync" here and "Sinc" in
    // the fixture, and the dialog must note which prefix it found.
    WriteBytes(Host("QClient/QClient.ini"), "[Sync1]\r\nDescription=One\r\n[Sync2]\r\nDescription=Two\r\nUser=u2\r\n");
    MakePackage(u"k");
    ScriptedDialog dialog;
    dialog.appState = &state;
    SyncDialogRequest button;
    button.importData = true;
    dialog.ApplyRequest(button);
    dialog.script = [&](ScriptedDialog& d) {
        // Pressed while no profile is chosen: the package must still be in its folder right after
        // the handler returns.
        d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kSyncButtonId, 0);
        EXPECT_TRUE(std::filesystem::exists(Host("QClient/ToPDA/Shop.QZP")));
        d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kExitButtonId, 0);
    };
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(dialog.scriptRan);
    EXPECT_EQ(dialog.profilePrefix, u"Sync");
    EXPECT_EQ(dialog.profileNumbers, (std::vector<int32_t>{-1, -2}));
    // The second section has a user "u2"; an empty user shows that neither profile was loaded.
    EXPECT_TRUE(dialog.profile.user.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(Host("QClient/Shop/Shop.QPR")));
}

}  // namespace
}  // namespace sync_control_test

namespace sync_control_test {
namespace {

// A first page that only notes what it found when the project loop opened it.
class NotingPage : public FirstPage {
public:
    CString EvaluateText(const CString& expression) override { return expression; }
    // Returns a normal close at once, so the project loop gets its page back without anyone having
    // to act.
    int RunModal() override { return kCloseNormal; }
};

// The launcher, ended once its start-up is through.
class EndingLauncher : public LauncherDialog {
protected:
    // Posted after the launcher's own initialisation, so the end request queues behind whatever
    // that start-up had posted.
    ui::BOOL OnInitDialog() override
    {
        const ui::BOOL result = LauncherDialog::OnInitDialog();
        PostMessage(kScript);
        return result;
    }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == kScript) {
            // Ends the launcher with 0, the value the test expects from DoModal.
            EndDialog(0);
            return 0;
        }
        return LauncherDialog::WindowProc(message, wParam, lParam);
    }
};

TEST_F(SyncProfileDialogTest, ModeWordTwoInstallsThePackageAndTheLoopOpensTheProject)
{
    // The launcher's working folder is the device root; one profile there.
    std::filesystem::create_directories(Host("ToPDA"));
    // This INI lies in the device root, unlike the fixture's in \QClient, and holds a single
    // profile, so the dialog can choose it without a user.
    WriteBytes(Host("QClient.ini"), "[Sinc1]\r\nDescription=Office\r\n");
    project.AddPage(1, u"Shop", true);
    // The package is the installed project itself (its data key unchanged) and a marker.
    project.Close();
    // Marker.txt exists only inside the archive. Finding it in the Shop folder later proves that
    // the package was unpacked, which the project file could not show because it equals the
    // installed one.
    const std::string script = "import zipfile\nwith zipfile.ZipFile(r'" + Host("ToPDA/Shop.QZP").string() +
                               "','w') as z:\n    z.write(r'" + project.ProjectFile().string() +
                               "', 'Shop.QPR')\n    z.writestr('Marker.txt', 'new')\n";
    WriteBytes(Host("script.py"), script);
    ASSERT_EQ(std::system((testing_support::SystemPython() + " '" + Host("script.py").string() + "'").c_str()), 0);
    std::vector<std::string> seen;
    // Called when the project loop wants the first page. It notes the project's name with "+" if
    // the marker is already there and "-" if not, so the entry also records whether the
    // installation came before the opening.
    SetFirstPageFactory([&](AppState& opened, const FirstPageSettings&) -> std::unique_ptr<FirstPage> {
        seen.push_back(opened.mainProjectName.ToUtf8() + (std::filesystem::exists(Host("Shop/Marker.txt")) ? "+" : "-"));
        return std::make_unique<NotingPage>();
    });
    EndingLauncher launcher;
    // The project's name followed by the mode word.
    launcher.commandLine = u"Shop 2";
    // The launcher reaches the profile dialog only through this hook, and the test gives it the
    // real function.
    launcher.syncDialog = RunSyncProfileDialog;
    // Spare answers that keep an unexpected box from blocking the run. None should be used: the
    // log is joined into one text, so a failure prints what the boxes said.
    for (int i = 0; i < 6; ++i)
        ui::QueueMessageBoxAnswer(ui::IDOK);
    EXPECT_EQ(launcher.DoModal(), 0);
    // The factory refers to the local list, so it has to be taken out before the test returns.
    SetFirstPageFactory(nullptr);
    std::string shown;
    for (const auto& box : ui::TakeMessageBoxLog())
        shown += box.text.ToUtf8() + "\n";
    EXPECT_EQ(shown, "");
    ui::ClearMessageBoxScript();
    // A single entry means the project was opened once; its "+" means that happened after the
    // package was installed.
    EXPECT_EQ(seen, std::vector<std::string>{"Shop+"});
    EXPECT_FALSE(std::filesystem::exists(Host("ToPDA/Shop.QZP")));
    EXPECT_TRUE(Opens(Host("Shop/Shop.QDB"), project.DataKey().ToUtf8()));
}

}  // namespace
}  // namespace sync_control_test

namespace sync_control_test {
namespace {

// The dialog as the device shows it: at the template's place on a 240 x 320 screen with
// the task bar left alone; maximised with its controls laid out again on a 240 x 240
// screen, the task bar hidden while it is up and shown again once it is gone. A picture
// of each is saved under the test output folder.
TEST_F(SyncProfileDialogTest, LayoutOnTallAndSquareScreens)
{
    // The screen profile is global, so it is kept here and put back at the end for the tests that
    // follow.
    const ui::ScreenProfile saved = ui::GetScreenProfile();
    // A plain window with the class name of the Windows CE task bar takes its place, a strip 26
    // high at the foot of the tall screen.
    ui::Window taskBar;
    ASSERT_TRUE(taskBar.Create(u"HHTaskBar", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 294, 240, 320},
                               ui::HWND(), 0));
    struct Case {
        const char* name;
        int height;
        bool maximised;
    };
    for (const Case& c : {Case{"240x320", 320, false}, Case{"240x240", 240, true}}) {
        SCOPED_TRACE(c.name);
        // Starts from the saved profile each time, so the cases differ only in the screen's
        // height.
        ui::ScreenProfile profile = saved;
        profile.width = 240;
        profile.height = c.height;
        ui::SetScreenProfile(profile);
        // Each case must begin with the bar visible, or the check while the dialog is up would
        // prove nothing.
        taskBar.ShowWindow(ui::SW_SHOW);
        bool barVisibleWhileUp = false;
        // Declared outside the dialog's block and filled by the script, because the windows can no
        // longer be measured once the dialog is gone.
        ui::RECT window{};
        ui::RECT client{};
        ui::RECT logList{};
        ui::RECT exitButton{};
        {
            // The inner block destroys the dialog before the task bar is checked, so the checks
            // below see the state after its whole lifetime.
            ScriptedDialog dialog;
            dialog.appState = &state;
            dialog.script = [&](ScriptedDialog& d) {
                barVisibleWhileUp = taskBar.IsWindowVisible() != 0;
                ui::GetWindowRect(d.GetSafeHwnd(), &window);
                client = d.GetClientRect();
                ui::GetWindowRect(d.GetDlgItem(SyncProfileDialog::kLogListId), &logList);
                ui::GetWindowRect(d.GetDlgItem(SyncProfileDialog::kExitButtonId), &exitButton);
                // Forces pending painting, so the pictures show the finished controls.
                d.UpdateWindow();
                EXPECT_TRUE(ui::SaveWindowScreenshot(d.GetSafeHwnd(),
                                                     TestOutputPath(std::string("sync-profile-dialog-") + c.name +
                                                                    ".png")));
                EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(std::string("sync-profile-screen-") + c.name + ".png")));
                d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kExitButtonId, 0);
            };
            EXPECT_EQ(dialog.DoModal(), 0);
            EXPECT_TRUE(dialog.scriptRan);
            // Still readable after DoModal: it tells whether this dialog was the one that hid the
            // bar.
            EXPECT_EQ(dialog.taskBarHidden, c.maximised);
        }
        EXPECT_EQ(barVisibleWhileUp, !c.maximised) << "hidden only while the maximised dialog is up";
        EXPECT_TRUE(taskBar.IsWindowVisible()) << "the task bar is back once the dialog is gone";
        // Visible is not enough; the bar must also take input again.
        EXPECT_TRUE(ui::IsWindowEnabled(taskBar.GetSafeHwnd()));
        if (c.maximised) {
            // The whole screen, the log list down to the buttons, the buttons on the last row.
            EXPECT_EQ(window.right - window.left, 240);
            // Only a lower limit: the window may cover the full 240 or stop short by the height of
            // the task bar.
            EXPECT_GE(window.bottom - window.top, 240 - profile.taskBarHeight);
            EXPECT_EQ(logList.bottom, exitButton.top) << "the log list reaches the buttons";
            EXPECT_EQ(exitButton.bottom - exitButton.top, 20);
            // The list is as wide as the client area less one 3D edge, which shows it was
            // stretched from its size in the template.
            EXPECT_EQ(logList.right - logList.left, client.right - ui::GetSystemMetrics(ui::SM_CXEDGE));
        } else {
            // The template's size, centred on the screen, its controls where the template puts them.
            EXPECT_LT(window.right - window.left, 240);
            EXPECT_LT(window.bottom - window.top, 320 - profile.taskBarHeight);
            // Centring uses the full screen, not the part above the task bar. A window 200 by 220,
            // for example, would have to stand at (240 - 200) / 2 = 20 and (320 - 220) / 2 = 50.
            EXPECT_EQ(window.left, (240 - (window.right - window.left)) / 2);
            EXPECT_EQ(window.top, (320 - (window.bottom - window.top)) / 2);
            EXPECT_EQ(logList.bottom, exitButton.top);
            // Narrower than the limit, so the list was not stretched as on the square screen.
            EXPECT_LT(logList.right - logList.left, 240 - ui::GetSystemMetrics(ui::SM_CXEDGE));
        }
    }
    ui::SetScreenProfile(saved);
    taskBar.DestroyWindow();
}


// Without profiles in QClient.ini the list comes from the terminal database's MFSYN in
// number order, behind the placeholder; choosing one reads its row. One row is chosen at
// once; no MFSYN table is an error box and the dialog ends.
TEST_F(SyncProfileDialogTest, ProfilesFromTheTerminalDatabase)
{
    // Profiles in the INI would be used first, so the file has to go before the table is looked
    // at.
    std::filesystem::remove(Host("QClient/QClient.ini"));
    // One database serves all cases; it is declared outside the loop, so it outlives the dialogs
    // that hold a pointer to it.
    Database terminal;
    ASSERT_TRUE(terminal.Open(u"\\QClient\\Quorvel.qdb", CString(), kDatabaseBusyTimeoutMs, false));
    struct Case {
        const char* name;
        // Flat list, four values to a row. An empty list means a table without rows; a single
        // nullptr means that the table is not created at all.
        std::vector<const char16_t*> rows;  // SYNNUM, SYNDSC, SYNSRV, SYNUSR per row
        // Counts the placeholder as index 0, so index 2 is the second profile.
        int choose;                         // list index picked by the user, 0 for none
        std::vector<std::string> items;
        std::vector<int32_t> numbers;
        std::string server;  // of the profile selected when the dialog ends
        std::string messages;
    };
    // The first case inserts 3 before 1, so "Office" ahead of "Warehouse" proves the sorting.
    // Picking index 2 then leads to numbers[1] = 3 and its server 10.0.0.3. Without rows not even
    // the placeholder is listed.
    const std::vector<Case> cases = {
        {"two rows, the second picked",
         {u"3", u"Warehouse", u"10.0.0.3", u"w", u"1", u"Office", u"10.0.0.1", u"o"},
         2,
         {"--- Sel. Comunic. ---", "Office", "Warehouse"},
         {1, 3},
         "10.0.0.3",
         ""},
        {"one row, chosen at once", {u"7", u"Only", u"10.0.0.7", u"x"}, 0, {"--- Sel. Comunic. ---", "Only"}, {7},
         "10.0.0.7", ""},
        {"no rows", {}, 0, {}, {}, "", ""},
        {"no table", {nullptr}, 0, {}, {}, "", "Error reading table MFSYN\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query sql(&terminal);
        // Removes the table left by the case before, which the "no table" case depends on.
        sql.Execute(u"Drop Table If Exists MFSYN");
        // empty() is asked first, so rows[0] is read only when there is one.
        if (c.rows.empty() || c.rows[0] != nullptr) {
            ASSERT_TRUE(sql.Execute(u"Create Table MFSYN(SYNNUM Integer, SYNDSC Text, SYNTIP Text, SYNPRT Text, "
                                    u"SYNBDR Text, SYNPAR Text, SYNDTB Text, SYNSTB Text, SYNFLX Text, SYNTMO Text, "
                                    u"SYNTNT Text, SYNTMW Text, SYNREC Text, SYNALT Text, SYNNOM Text, SYNSRV Text, "
                                    u"SYNTEL Text, SYNUSR Text, SYNPWD Text, SYNMPW Text, SYNCMG Text, SYNENC Text)"));
            // Steps through the flat list by four. Writing i + 3 < size avoids a subtraction,
            // which would wrap round for an empty list as size() is unsigned. Eight values give i
            // = 0 and 4.
            for (size_t i = 0; i + 3 < c.rows.size(); i += 4)
                ASSERT_TRUE(sql.ExecuteWithValues(u"Insert Into MFSYN(SYNNUM, SYNDSC, SYNTIP, SYNSRV, SYNUSR) "
                                                  u"Values(?, ?, '3', ?, ?)",
                                                  {c.rows[i], c.rows[i + 1], c.rows[i + 2], c.rows[i + 3]}));
        }
        ScriptedDialog dialog;
        dialog.appState = &state;
        dialog.terminalDatabase = &terminal;
        std::vector<std::string> items;
        dialog.script = [&](ScriptedDialog& d) {
            ui::Window* combo = ui::Window::FromHandle(d.GetDlgItem(SyncProfileDialog::kProfileListId));
            ASSERT_NE(combo, nullptr);
            const int count = static_cast<int>(combo->SendMessage(ui::CB_GETCOUNT));
            for (int i = 0; i < count; ++i) {
                char16_t buffer[100] = {};
                combo->SendMessage(ui::CB_GETLBTEXT, static_cast<ui::WPARAM>(i), reinterpret_cast<ui::LPARAM>(buffer));
                items.push_back(CString(buffer).ToUtf8());
            }
            if (c.choose > 0) {
                // CB_SETCURSEL moves the selection without notifying the parent, unlike a user's
                // click. The CBN_SELCHANGE command is therefore sent by hand, with the control's
                // id in the low word and the notification in the high word; without it the
                // profile's row would not be read.
                combo->SendMessage(ui::CB_SETCURSEL, static_cast<ui::WPARAM>(c.choose));
                d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kProfileListId | (ui::CBN_SELCHANGE << 16), 0);
            }
            d.SendMessage(ui::WM_COMMAND, SyncProfileDialog::kExitButtonId, 0);
        };
        // Meant for the error box of the "no table" case; in the others it stays unused and is
        // cleared after the run.
        ui::QueueMessageBoxAnswer(ui::IDOK);
        EXPECT_EQ(dialog.DoModal(), 0);
        std::string messages;
        for (const auto& box : ui::TakeMessageBoxLog())
            messages += box.text.ToUtf8() + "\n";
        ui::ClearMessageBoxScript();
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(dialog.scriptRan, c.messages.empty()) << "a failing list ends the dialog before it is up";
        EXPECT_EQ(items, c.items);
        // The numbers leave out the placeholder, so they are one shorter than the items whenever
        // there are profiles.
        EXPECT_EQ(dialog.profileNumbers, c.numbers);
        EXPECT_EQ(dialog.profile.server.ToUtf8(), c.server);
    }
    // Closed only after the last dialog using it has been destroyed.
    terminal.Close();
}

}  // namespace
}  // namespace sync_control_test
