// The program's own road from the launcher to the root page and back, on a fixture
// project: the launcher's command line read as COMMANDLINE by the project's actions,
// the synchronisation dialog that the program does not have yet (the Sync. button, the
// mode words 2 and 5, close codes 6 and 7 each say so and go on), the databases'
// message box, the root page's tray icon whose tap raises OnSysTrayClick, and what the
// root page's close and end take down (tray icon, speech recognition, logging drivers).
#include "PageTestSupport.h"
#include "RecordingDrivers.h"

#include "expressions/EvaluateExpression.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/NotifyIcon.h"
#include "runtime/FirstPage.h"
#include "runtime/Launcher.h"

#include <functional>

namespace pages_test {
namespace {

constexpr int kCloseFormCode = 23;
constexpr ui::UINT kCheckLauncher = ui::WM_USER + 0x300;

CString Events(std::initializer_list<const char16_t*> codes)
{
    CString list;
    for (const char16_t* code : codes) {
        if (!list.IsEmpty())
            list += kSeparator;
        list += code;
    }
    return list;
}

// The launcher with a look at it once it stays up for the user.
class CheckedLauncher : public LauncherDialog {
public:
    std::function<void(CheckedLauncher&)> check;

    ui::BOOL OnInitDialog() override
    {
        const ui::BOOL result = LauncherDialog::OnInitDialog();
        PostMessage(kCheckLauncher);
        return result;
    }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == kCheckLauncher) {
            if (check)
                check(*this);
            EndDialog(0);
            return 0;
        }
        return LauncherDialog::WindowProc(message, wParam, lParam);
    }
};

// A voice engine whose recognition stop fails, as one whose recognizer never started.
class FailingRecognizer : public VoiceStops {
public:
    int recognitionStops = 0;
    CString StopSpeaking() override { return CString(); }
    CString StopRecognition() override
    {
        ++recognitionStops;
        return u"ASR not initialized!";
    }
    CString StopAudioRecording() override { return CString(); }
    int32_t ErrorCode() const override { return -1103; }
    CString ErrorLocation() const override { return u"5.101"; }
};

class StartUpTest : public PageProjectTest {
protected:
    // Runs the program's launcher on the fixture's device with the command line; the
    // project Shop lies in the device's root, the working folder.
    int RunLauncher(const CString& commandLine, std::function<void(CheckedLauncher&)> check = nullptr)
    {
        project.Close();
        CheckedLauncher launcher;
        launcher.commandLine = commandLine;
        launcher.check = std::move(check);
        launcher.syncDialog = syncDialog;
        return static_cast<int>(launcher.DoModal());
    }
    // The synchronisation dialog the launchers of RunLauncher get (none by default).
    std::function<void(LauncherDialog&, const SyncDialogRequest&)> syncDialog;
    // The texts of the message boxes shown since the last look.
    static std::vector<CString> MessagesShown()
    {
        std::vector<CString> texts;
        for (const ui::MessageBoxRecord& record : ui::TakeMessageBoxLog())
            texts.push_back(record.text);
        return texts;
    }
};

// Regression: COMMANDLINE was always empty; only the launcher had the command line.
TEST_F(StartUpTest, CommandLineIsTheLaunchersWholeCommandLine)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"read");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    const CString commandLines[] = {u"Shop", u"Shop?\\Shop\\Shop.QIM,-1000"};
    for (const CString& commandLine : commandLines) {
        SCOPED_TRACE(commandLine.ToUtf8());
        CString seen = u"(not run)";
        Probe(u"read", [&](CMyFormDlg& page) { seen = EvaluateExpression(page, u"COMMANDLINE", nullptr, 1, 1); });
        EXPECT_EQ(RunLauncher(commandLine), 0);
        EXPECT_EQ(seen, commandLine);
    }
}

// Regression: without the synchronisation dialog the Sync. button, the mode words and
// close codes 6 and 7 did nothing and said nothing. Each runs the launcher's dialog with
// its request, and the launcher goes on.
TEST_F(StartUpTest, TheSyncButtonModeWordsAndUpdateCloseCodesRunTheSynchronisationDialogAndGoOn)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"close");
    std::vector<SyncDialogRequest> requests;
    syncDialog = [&](LauncherDialog&, const SyncDialogRequest& request) { requests.push_back(request); };

    // Mode words 2 and 5: the dialog, then the project runs as after an update.
    for (const auto& [commandLine, updateMode] : {std::pair{u"Shop 2", 1}, std::pair{u"Shop 5", 2}}) {
        SCOPED_TRACE(CString(commandLine).ToUtf8());
        requests.clear();
        int runs = 0;
        Probe(u"close", [&](CMyFormDlg& page) {
            ++runs;
            page.EndDialog(0);
        });
        EXPECT_EQ(RunLauncher(commandLine), 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].updateMode, updateMode);
        EXPECT_TRUE(requests[0].localUpdate);
        EXPECT_EQ(runs, 1);
    }

    // Close codes 6 and 7: the dialog for the project, then the same project opens again.
    for (const auto& [closeCode, updateMode] : {std::pair{kCloseUpdateRepair, 1}, std::pair{kCloseUpdateReplace, 2}}) {
        SCOPED_TRACE(closeCode);
        requests.clear();
        int runs = 0;
        Probe(u"close", [&](CMyFormDlg& page) { page.EndDialog(++runs == 1 ? closeCode : 0); });
        EXPECT_EQ(RunLauncher(u"Shop"), 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].updateMode, updateMode);
        EXPECT_EQ(requests[0].projectName, CString(u"Shop"));
        EXPECT_EQ(runs, 2);
    }

    // The Sync. button of the launcher's list.
    requests.clear();
    bool checked = false;
    EXPECT_EQ(RunLauncher(u"",
                          [&](CheckedLauncher& launcher) {
                              checked = true;
                              launcher.SendMessage(ui::WM_COMMAND, LauncherDialog::kSyncId, 0);
                              EXPECT_EQ(requests.size(), 1u);
                              EXPECT_EQ(launcher.ProjectList()->GetCount(), 1) << "the list is filled again";
                          }),
              0);
    EXPECT_TRUE(checked);
}

// Regression: nobody installed the databases' message box, so what an open shows was
// dropped.
TEST_F(StartUpTest, TheDatabasesMessageIsAnApplicationMessageBoxWhileTheLauncherRuns)
{
    bool checked = false;
    ui::QueueMessageBoxAnswer(0);
    EXPECT_EQ(RunLauncher(u"",
                          [&](CheckedLauncher&) {
                              checked = true;
                              ShowDatabaseMessage(kFloatingPointCheckMessage);
                              const auto log = ui::TakeMessageBoxLog();
                              ASSERT_EQ(log.size(), 1u);
                              EXPECT_EQ(log[0].text, CString(kFloatingPointCheckMessage));
                              EXPECT_EQ(log[0].type, ui::MB_OK);
                          }),
              0);
    EXPECT_TRUE(checked);
    ShowDatabaseMessage(u"after the launcher");
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty()) << "the launcher takes its message box with it";
}

// Regression: the tray icon was never added, so OnSysTrayClick could never run.
TEST_F(StartUpTest, TheRootPagesTrayIconRaisesOnSysTrayClickAndGoesWithTheClose)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13", u"S_(2)"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"tap");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    project.AddAction(1, -2, u"S_(2)", 1, kProbeCode, u"tray");
    project.AddPage(2, u"Nested", false, {{u"PAGEVN", Events({u"X13", u"S_(2)"})}});
    project.AddAction(2, -2, u"X13", 1, kProbeCode, u"nested");
    project.AddAction(2, -2, u"X13", 2, kCloseFormCode, u"");
    project.AddAction(1, -2, u"X13", 0, 1, u"FORM(2)");  // the root page opens the nested page first

    int trayClicks = 0;
    ui::HWND rootWindow;
    Probe(u"tray", [&](CMyFormDlg&) { ++trayClicks; });
    Probe(u"nested", [&](CMyFormDlg&) {
        const auto icons = ui::GetNotifyIcons();
        EXPECT_EQ(icons.size(), 1u) << "a nested page adds no icon of its own";
    });
    Probe(u"tap", [&](CMyFormDlg& page) {
        rootWindow = page.GetSafeHwnd();
        const auto icons = ui::GetNotifyIcons();
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].window, rootWindow);
        EXPECT_EQ(icons[0].id, 1u);
        EXPECT_EQ(icons[0].callbackMessage, ui::WM_USER + 6);
        EXPECT_EQ(icons[0].tip, CString(u"Shop"));
        EXPECT_TRUE(page.HasTrayIcon());
        ASSERT_TRUE(ui::TapNotifyIcon(rootWindow, 1));
        ui::PumpMessages();
        EXPECT_EQ(trayClicks, 1) << "the press raises S_(2), the release nothing";
    });
    EXPECT_EQ(RunLauncher(u"Shop"), 0);
    EXPECT_EQ(trayClicks, 1);
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"nested", u"tap", u"tray"}));
    EXPECT_TRUE(ui::GetNotifyIcons().empty()) << "the close removed the icon";
    EXPECT_FALSE(ui::TapNotifyIcon(rootWindow, 1));
}

TEST_F(StartUpTest, ARootPageWithoutTrayActionsAddsNoIcon)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"look");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    bool looked = false;
    Probe(u"look", [&](CMyFormDlg& page) {
        looked = true;
        EXPECT_TRUE(ui::GetNotifyIcons().empty());
        EXPECT_FALSE(page.HasTrayIcon());
    });
    EXPECT_EQ(RunLauncher(u"Shop"), 0);
    EXPECT_TRUE(looked);
}

// Regression: the root page's close left speech recognition alone, and neither its end
// nor command 98 ever stopped the logging drivers.
TEST_F(StartUpTest, TheRootPagesCloseAndEndTakeDownRecognitionAndTheLoggingDrivers)
{
    project.AddPage(1, u"Main", true, {{u"PAGEVN", Events({u"X13"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"prepare");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    project.AddAction(1, 7, u"X1", 1, 97, u"");  // the project logs: the root page starts the drivers

    // Without the voice libraries the close clears the run's error record (as code 85
    // does); with a recognizer whose stop fails it records the engine's error.
    struct Case {
        bool recognizerLoaded;
        int32_t code;
        const char16_t* message;
    } cases[] = {
        {false, 0, u""},
        {true, -1103, u"ASR not initialized!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recognizerLoaded);
        RecordingDrivers drivers;
        FailingRecognizer voice;
        bool prepared = false;
        Probe(u"prepare", [&](CMyFormDlg& page) {
            prepared = true;
            page.appState->sharedError.code = -3;
            page.appState->sharedError.message = u"left by an earlier action";
            page.appState->voiceEngine = &voice;
            page.appState->asrLoaded = c.recognizerLoaded;
            EXPECT_EQ(drivers.calls, (std::vector<std::string>{"cxport:1000", "netlog:1", "netlog:101"}));
        });
        // The record is the launcher's: read it once the project has ended.
        project.Close();
        LauncherDialog launcher;
        launcher.commandLine = u"Shop";
        EXPECT_EQ(launcher.DoModal(), 0);
        const int32_t code = launcher.appState.sharedError.code;
        const CString message = launcher.appState.sharedError.message;
        launcher.appState.voiceEngine = nullptr;
        EXPECT_TRUE(prepared);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, CString(c.message));
        EXPECT_EQ(voice.recognitionStops, c.recognizerLoaded ? 1 : 0);
        EXPECT_EQ(drivers.calls, (std::vector<std::string>{"cxport:1000", "netlog:1", "netlog:101", "netlog:2",
                                                          "cxport:1001"}))
            << "the root page's end stops the logging driver, then the capture port";
    }
}

}  // namespace
}  // namespace pages_test
