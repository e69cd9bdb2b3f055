// The Analyse Voice Signal dialog of command 316 driven headless through its controls
// while it runs modally on a fixture page, with a picture of it.
#include "VoiceSims.h"

#include "platform/Notifications.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Static.h"
#include "platform/ui/Window.h"
#include "controls/NumericKeypadDialog.h"
#include "platform/ui/Gdi.h"
#include "voice/AnalyseVoiceSignalDialog.h"
#include "support/TimeBounds.h"
#include "voice/VoiceTrainingDialog.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace voice_test {
namespace {

using voice::AnalyseVoiceSignalDialog;

// The steps a test runs inside a modal dialog's loop, one per timer tick.
// A step that returns false runs again at the next tick.
std::vector<std::function<bool(ui::HWND)>>& Steps()
{
    // One queue is shared by all the tests here. It outlives each test, so both fixtures empty it
    // in TearDown.
    static std::vector<std::function<bool(ui::HWND)>> steps;
    return steps;
}

// The steps form a chain of one-shot timers: each tick runs the front step, drops it if it
// returned true, and arms the next tick. A step that returns false stays at the front, which is
// how the tests wait for a window or a result without blocking the modal loop.
void RunStep(ui::HWND, ui::UINT, ui::UINT_PTR id, ui::DWORD)
{
    // The timer is killed before the step runs, so a step that pumps messages itself cannot be
    // entered a second time by its own timer.
    ui::KillTimer(ui::HWND(), id);
    // An empty queue ends the chain: nothing is armed again, so later tests get no stray ticks
    // from it.
    if (Steps().empty())
        return;
    // The step is copied because it may change the queue while it runs, which would destroy the
    // function object being executed.
    const auto step = Steps().front();
    // The step gets whichever window is active at this tick, which may be the page, the dialog or
    // a keypad. Steps that depend on one of them must check it first. The second test for
    // emptiness guards the erase in case the step cleared the queue.
    if (step(ui::GetActiveWindow()) && !Steps().empty())
        Steps().erase(Steps().begin());
    ui::SetTimer(ui::HWND(), 0, 20, RunStep);
}

// The message is sent, not posted, so the dialog has handled the click when this returns and the
// next line can check its effect. The high word is 0, which is the notification code of a button
// click.
void Click(ui::HWND dialog, int id)
{
    ui::SendMessage(dialog, ui::WM_COMMAND, static_cast<ui::WPARAM>(id), 0);
}

CString TextOf(ui::HWND dialog, int id) { return ui::GetWindowText(ui::GetDlgItem(dialog, id)); }

// The level bar's position.
int32_t AnalyseVoiceSignalTestLevel(ui::HWND dialog)
{
    // A handle that belongs to no window object or to another class gives a null pointer here and
    // so a level of -1, which fails the comparison in the test without a crash.
    auto* window = dynamic_cast<AnalyseVoiceSignalDialog*>(ui::Window::FromHandle(dialog));
    return window != nullptr ? window->LevelBar().Position() : -1;
}

// Steps capture locals of their test by reference. Any left over after a failed test would refer
// to dead variables when the next test's timer ran them, so they are dropped before the base class
// tears down.
class AnalyseVoiceSignalTest : public VoicePageTest {
protected:
    void TearDown() override
    {
        Steps().clear();
        VoicePageTest::TearDown();
    }
};

TEST_F(AnalyseVoiceSignalTest, DrivenThroughItsControls)
{
    project.SetParameter(u"Voice_ASR", u"1");
    project.SetParameter(u"VOICE_LANG_ASR", u"1");
    // The script row arms the step timer just before row 316 opens the dialog. The report row
    // comes after it, so "[closed]" shows that the case went on once the dialog had returned.
    AddCasePage(1, {{83, Fields(u"1§two words§1¤1¤1¤0¤0¤0¤0¤0¤0¤0¤0")},
                    {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")},
                    Check(u"script", [](CMyFormDlg&) { ui::SetTimer(ui::HWND(), 0, 20, RunStep); }),
                    {316, Fields(u"\"Signal\"¤\"Heard\"¤\"Threshold\"¤\"Sensitivity\"¤\"Apply\"¤\"Close\"")},
                    Report({u"\"closed\""})});
    bool sawDialog = false;
    Steps() = {
        [&](ui::HWND dialog) {
            // The result is kept in a local and checked after the run, because the expectations
            // inside a step prove nothing if the step never ran.
            sawDialog = ui::GetWindowText(dialog) == CString(u"Signal");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kRecognitionId), CString(u"Heard:"));
            // The starting value of -2500 is shown as it is, while a value typed later is limited
            // at once: 2500 becomes 1800.
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"-2500"));
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSetSignalId)));
            ui::SetWindowText(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kThresholdId), u"2500");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"1800"));
            // The apply button follows unsaved changes: it is disabled at the start, enabled by
            // the first edit, and disabled again after the values are applied.
            EXPECT_TRUE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSetSignalId)));
            ui::SetWindowText(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSensitivityId), u"150");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kSensitivityId), CString(u"100"));
            Click(dialog, AnalyseVoiceSignalDialog::kSensitivityMinusId);
            Click(dialog, AnalyseVoiceSignalDialog::kThresholdMinusId);
            Click(dialog, AnalyseVoiceSignalDialog::kThresholdMinusId);
            // The buttons start from the clamped values: two clicks on the threshold's minus take
            // 1800 down to 800, and one on the sensitivity's takes 100 down to 90.
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"800"));
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kSensitivityId), CString(u"90"));
            // The log is emptied so that the calls counted below come from applying the values and
            // not from opening the dialog.
            asr.ClearLog();
            Click(dialog, AnalyseVoiceSignalDialog::kSetSignalId);
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSetSignalId)));
            // The recognizer listened in the background: stopped, set, listening again.
            EXPECT_EQ(asr.Calls("ISetSignalStrength"), std::vector<std::string>{"ISetSignalStrength(800|90)"});
            EXPECT_EQ(asr.Calls("IActivateRecognizer").size(), 1u);
            // The simulated signal must be set before the dialog's next reading. Its first number,
            // 1200, is what the level bar shows in the last step.
            asr.Get<void (*)(int32_t, int32_t)>("Sim_SetSignal")(1200, 4000);
            EXPECT_TRUE(DeliverPhrase("two words", 77));
            EXPECT_TRUE(WaitIdle());
            return true;
        },
        // The phrase and a quarter-second reading of the signal arrive.
        [&](ui::HWND) { return !asr.Calls("IGetSignalInfo").empty(); },
        [&](ui::HWND dialog) {
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kRecognitionId), CString(u"Heard: twowords (77)"));
            EXPECT_EQ(AnalyseVoiceSignalTestLevel(dialog), 1200);
            EXPECT_TRUE(ui::SaveWindowScreenshot(dialog, TestOutputPath("analyse_voice_signal.png")));
            Click(dialog, AnalyseVoiceSignalDialog::kExitId);
            return true;
        },
    };
    OpenProjectAndData();
    state.flags.asrReady = true;
    const auto reports = RunCase(1);
    EXPECT_TRUE(sawDialog);
    // An empty queue means that each step returned true. A step still waiting would have stayed in
    // it.
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Describe(LastReport(reports)), "[closed]");
    // The applied values outlive the dialog: the engine still holds 800 and 90 after it has
    // closed.
    EXPECT_EQ(Engine().SignalThreshold(), 800);
    EXPECT_EQ(Engine().SignalSensitivity(), 90);
    EXPECT_FALSE(asr.Calls("IGetSignalInfo").empty());
}

// While the dialog is open it is the window the recognition library and the system's
// watcher reach, yet it takes only the recognition results: a network connection
// reported meanwhile still raises the page's OnNetConnect (S_(3)), and the dialog stays
// open. Before, the dialog swallowed the notice and the page never heard of it.
TEST_F(AnalyseVoiceSignalTest, ANetworkEventReachesThePageWhileTheDialogIsOpen)
{
    project.SetParameter(u"Voice_ASR", u"1");
    project.SetParameter(u"VOICE_LANG_ASR", u"1");
    // The page's event list names two events with a \x02 between them: X13, which holds the rows
    // of the case, and S_(3), which the network notice raises.
    project.AddPage(1, u"Case 1", true, {{u"PAGEVN", CString(u"X13") + u'\x02' + u"S_(3)"}});
    const Row rows[] = {Check(u"script", [](CMyFormDlg&) { ui::SetTimer(ui::HWND(), 0, 20, RunStep); }),
                        {316, Fields(u"\"Signal\"¤\"Heard\"¤\"Threshold\"¤\"Sensitivity\"¤\"Apply\"¤\"Close\"")},
                        Report({u"\"closed\""}), {kCloseFormCode, u""}};
    int order = 0;
    // The rows are numbered 1 to 4 under X13, so the timer is armed first, the dialog opens
    // second, and the report and the closing of the form wait for the dialog to end.
    for (const Row& row : rows)
        project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    int connected = 0;
    const Row heard = Check(u"connected", [&](CMyFormDlg&) { ++connected; });
    project.AddAction(1, -2, u"S_(3)", 1, heard.code, heard.parameter);
    bool dialogWatched = false;
    int ticks = 0;
    Steps() = {
        [&](ui::HWND dialog) {
            // The first ticks may come before the dialog is the active window, so the step is
            // tried again until the title matches.
            if (ui::GetWindowText(dialog) != CString(u"Signal"))
                return false;
            // The watched window is read while the dialog is open, since the value is only of
            // interest during that time, and it is checked after the run.
            dialogWatched = state.watchedPageWindow.load() == dialog.Value();
            EXPECT_EQ(platform::RaiseSystemEvent(platform::kNotificationEventNetConnect), 1u);
            return true;
        },
        // The watcher's thread posts the notice; a bound on the ticks only ends a hang.
        [&](ui::HWND) { return connected > 0 || ++ticks > testing_support::TimeBound(500); },
        [&](ui::HWND dialog) {
            EXPECT_EQ(ui::GetWindowText(dialog), CString(u"Signal")) << "the dialog is still open";
            Click(dialog, AnalyseVoiceSignalDialog::kExitId);
            return true;
        },
    };
    OpenProjectAndData();
    state.flags.asrReady = true;
    const auto reports = RunCase(1);
    EXPECT_TRUE(dialogWatched) << "the recognition results go to the dialog";
    // Exactly one is expected, so the test fails both when the notice is lost and when it reaches
    // the page twice.
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Describe(LastReport(reports)), "[closed]");
}

// A value past the integers is above the limit, not 0; the keypads of the two values
// wear the project's keyboard look.
TEST_F(AnalyseVoiceSignalTest, ValuesPastTheIntegersAreClampedAndTheKeypadsWearTheProjectsLook)
{
    project.SetParameter(u"Voice_ASR", u"1");
    project.SetParameter(u"VOICE_LANG_ASR", u"1");
    AddCasePage(1, {Check(u"script", [](CMyFormDlg&) { ui::SetTimer(ui::HWND(), 0, 20, RunStep); }),
                    {316, Fields(u"\"Signal\"¤\"Heard\"¤\"Threshold\"¤\"Sensitivity\"¤\"Apply\"¤\"Close\"")},
                    Report({u"\"closed\""})});
    // These three are filled by the steps and outlive the dialogs. The stored handle lets the
    // later steps tell the signal dialog from the keypad.
    ui::HWND signalDialog;
    CString keypadTitle;
    ui::LOGFONT keyFont;
    Steps() = {
        [&](ui::HWND dialog) {
            if (ui::GetWindowText(dialog) != CString(u"Signal"))
                return false;
            signalDialog = dialog;
            // 4294967296 is 2 to the power of 32, so cutting it to 32 bits would give 0. The
            // expected 1800 shows that the size is judged before any such cut. The negative
            // counterpart ends at the sensitivity's lower limit, 0.
            ui::SetWindowText(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kThresholdId), u"4294967296");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"1800"));
            ui::SetWindowText(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSensitivityId), u"-4294967296");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kSensitivityId), CString(u"0"));
            // The label's click opens the threshold's keypad.
            ui::PostMessage(dialog, ui::WM_COMMAND,
                            ui::MAKEWPARAM(AnalyseVoiceSignalDialog::kThresholdLabelId, ui::STN_CLICKED),
                            static_cast<ui::LPARAM>(
                                ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kThresholdLabelId).Value()));
            // The click was posted, so this step returns and RunStep arms the next tick. If it
            // were sent, the keypad could run its own loop inside the call while the timer is
            // killed, and no step would come to close it.
            return true;
        },
        [&](ui::HWND keypad) {
            // There may be no active window for a moment while the keypad opens, so a null handle
            // is waited out just like the signal dialog itself.
            if (keypad == signalDialog || !keypad)
                return false;
            keypadTitle = ui::GetWindowText(keypad);
            const ui::HWND key = ui::GetDlgItem(keypad, NumericKeypadDialog::DigitKeyId(7));
            const auto font = reinterpret_cast<ui::HFONT>(ui::SendMessage(key, ui::WM_GETFONT, 0, 0));
            // The font's description is copied out now because the keypad and its keys are gone by
            // the time the test compares the face name.
            EXPECT_TRUE(ui::GetFontInfo(font, &keyFont));
            const ui::HWND cancel = ui::GetDlgItem(keypad, NumericKeypadDialog::kCancelId);
            ui::SendMessage(keypad, ui::WM_COMMAND, ui::MAKEWPARAM(NumericKeypadDialog::kCancelId, ui::BN_CLICKED),
                            static_cast<ui::LPARAM>(cancel.Value()));
            return true;
        },
        [&](ui::HWND dialog) {
            // The exit click must wait until the keypad has closed and the signal dialog is active
            // again, as a click sent to any other window would not end it.
            if (dialog != signalDialog)
                return false;
            Click(dialog, AnalyseVoiceSignalDialog::kExitId);
            return true;
        },
    };
    OpenProjectAndData();
    state.flags.asrReady = true;
    // The keyboard look has to be in place before RunCase, because the dialog and its keypad open
    // during that call.
    state.keyboard.keyFont = u"Courier New";
    state.keyboard.keyFontSize = 17;
    const auto reports = RunCase(1);
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(keypadTitle, CString(u"Threshold"));
    EXPECT_EQ(keyFont.lfFaceName, CString(u"Courier New")) << "the keypad wears the project's key font";
    EXPECT_EQ(Describe(LastReport(reports)), "[closed]");
}

}  // namespace
}  // namespace voice_test

namespace voice_test {
namespace {

using voice::VoiceTrainingDialog;

// Gives null for any window that is not a training dialog. The runs below use this to wait until
// the dialog is up.
VoiceTrainingDialog* Training(ui::HWND dialog)
{
    return dynamic_cast<VoiceTrainingDialog*>(ui::Window::FromHandle(dialog));
}

// The list's rows as shown, marks included: "x " stands before a trained word and two blanks
// before an untrained one. Without a training dialog the result is empty.
std::vector<std::string> Entries(ui::HWND dialog)
{
    std::vector<std::string> entries;
    VoiceTrainingDialog* training = Training(dialog);
    for (int i = 0; training != nullptr && i < training->List().GetCount(); ++i)
        entries.push_back(training->List().GetItemText(i).ToUtf8());
    return entries;
}

// Prepares a project with two user words and runs command 256 on it. A test queues its steps first
// and then calls Run, and may queue more and call RunAgain to open the dialog a second time on the
// same files.
class VoiceTrainingTest : public VoicePageTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the lines below already use the project.
        VoicePageTest::SetUp();
        project.SetParameter(u"Voice_ASR", u"1");
        project.SetParameter(u"VOICE_LANG_ASR", u"1");
        AddWord(1, 10, 1, u"one");
        AddWord(1, 11, 1, u"two");
        // Where the program keeps the project's voice profiles; the command makes it.
        folder = project.DeviceRoot() / project.Name().ToUtf8() / "VoiceProfiles";
        // The simulated library gets the same device root as the project, so the files it writes
        // and the files the tests read lie in one place.
        asr.Get<void (*)(const char*)>("Sim_SetDeviceRoot")(project.DeviceRoot().string().c_str());
    }
    void TearDown() override
    {
        Steps().clear();
        VoicePageTest::TearDown();
    }
    std::vector<std::vector<CString>> Run(const CString& parameter)
    {
        // The report's four fields give the order of the strings compared below: error code, error
        // text, VAR(5) and the inner error code. A plain success therefore reads "[0][][][]".
        AddCasePage(1, {Check(u"script", [](CMyFormDlg&) { ui::SetTimer(ui::HWND(), 0, 20, RunStep); }),
                        {256, Fields(parameter.GetString())},
                        Report({u"ERRORCODE", u"ERRORMSG", u"VAR(5)", u"IERRORCODE"})});
        // The dialog is up before the test's steps run.
        Steps().insert(Steps().begin(), [](ui::HWND dialog) { return Training(dialog) != nullptr; });
        OpenProjectAndData();
        state.flags.asrReady = true;
        UseProjectFolder();
        return RunCase(1);
    }
    // The command once more on the page that Run made, with the steps queued since.
    std::vector<std::vector<CString>> RunAgain()
    {
        // The wait goes in front of the steps already queued, because those use the training
        // dialog's pointer without checking it.
        Steps().insert(Steps().begin(), [](ui::HWND dialog) { return Training(dialog) != nullptr; });
        // RunStep stops arming timers once it finds the queue empty, so the new steps cannot rely
        // on one from the first run.
        ui::SetTimer(ui::HWND(), 0, 20, RunStep);
        // Reports of the first run are dropped, so the result holds only those of the second.
        ReportsRead().clear();
        RunRoot(1);
        return ReportsRead();
    }
    // A profile trained before this test (on this device or another): input the user has.
    void PriorProfileFile(const std::string& name, const std::string& content)
    {
        // Opening a stream does not create missing folders, so the folder is made first; it does
        // no harm if it exists already.
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    std::string FileText(const std::string& name)
    {
        // A file that is missing or cannot be opened reads as an empty string, so comparing with
        // the expected content also proves that the file exists.
        std::ifstream file(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // Train the selected entry and accept it once the library took the utterance.
    void TrainAndAccept()
    {
        // Nothing is trained during this call; it only appends three steps. Its place among the
        // test's other pushes therefore decides when the training happens.
        Steps().push_back([](ui::HWND dialog) {
            Click(dialog, VoiceTrainingDialog::kTrainId);
            return true;
        });
        // Accepting has to wait for state 3, which the dialog reaches some ticks after the click
        // on the train button.
        Steps().push_back([](ui::HWND dialog) { return Training(dialog)->TrainingState() == 3; });
        Steps().push_back([](ui::HWND dialog) {
            Click(dialog, VoiceTrainingDialog::kAcceptId);
            return true;
        });
    }

    std::filesystem::path folder;
};

// Character rows at level 4: the character, then its alias unless it is the same text
// (compared with case); the alias is the row's second field only.
TEST_F(VoiceTrainingTest, CharacterRowsGiveTheCharacterAndItsAlias)
{
    // The three rows cover the cases of an alias: "alpha" is added while the third field "more" is
    // ignored, "b" equals its character and is listed once, and "C" differs from "c" in case and
    // is listed too.
    AddWord(1, 20, 2, CString(u"a") + u'\x02' + u"alpha" + u'\x02' + u"more");
    AddWord(1, 21, 2, CString(u"b") + u'\x02' + u"b");
    AddWord(1, 22, 2, CString(u"c") + u'\x02' + u"C");
    Steps().push_back([](ui::HWND dialog) {
        EXPECT_EQ(Entries(dialog),
                  (std::vector<std::string>{"  one", "  two", "  a", "  alpha", "  b", "  c", "  C"}));
        Click(dialog, VoiceTrainingDialog::kCancelId);
        return true;
    });
    const auto reports = Run(u"VPRF(Anna)¤0¤0¤4¤\"\"¤\"\"¤\"Training\"¤\"Save\"¤\"Cancel\"¤\"Train\"¤\"Stop\"¤"
                             u"\"Accept\"¤\"Reject\"¤\"Remove\"");
    ASSERT_FALSE(reports.empty());
    // Only the code is compared; -8 is the result of a training that the user cancelled.
    EXPECT_EQ(Describe(LastReport(reports)).substr(0, 4), "[-8]");
}

// A new speaker on a device without any profile: the first training makes the profile
// folder and saves the profile, the next one starts from it.
TEST_F(VoiceTrainingTest, UserWordsTrainedAcceptedAndSaved)
{
    // The test is about a device without profiles, so a folder left from elsewhere would make its
    // result worthless.
    ASSERT_FALSE(std::filesystem::exists(folder));
    const CString parameter =
        u"VPRF(Anna)¤0¤0¤0¤\"say [TRAIN WORD]\"¤\"done\"¤\"Training\"¤\"Save\"¤\"Cancel\"¤\"Train\"¤\"Stop\"¤"
        u"\"Accept\"¤\"Reject\"¤\"Remove\"";
    Steps().push_back([](ui::HWND dialog) {
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"  one", "  two"}));
        // Selecting the second word makes "two" the one trained, which the mark in the list and
        // the saved file then confirm.
        Training(dialog)->List().SetCurSel(1);
        return true;
    });
    TrainAndAccept();
    Steps().push_back([](ui::HWND dialog) {
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"  one", "x two"}));
        Click(dialog, VoiceTrainingDialog::kSaveId);
        return true;
    });
    auto reports = Run(parameter);
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Describe(LastReport(reports)), "[0][][][]");
    // The simulated library writes the trained words as the file's content, so the file shows
    // directly which words the profile holds.
    EXPECT_EQ(FileText("Anna.ENU.QUD"), "two");
    // The calls of the first run are forgotten, so the counts at the end of the test belong to the
    // second run alone.
    asr.ClearLog();

    Steps().push_back([](ui::HWND dialog) {
        EXPECT_EQ(ui::GetWindowText(dialog), CString(u"Training"));
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"  one", "x two"}));
        // The dialog opens in state 1 with the saved mark on "two". The test selects nothing this
        // time, and the log later shows that "one" was trained.
        EXPECT_EQ(Training(dialog)->TrainingState(), 1);
        return true;
    });
    TrainAndAccept();
    Steps().push_back([this](ui::HWND dialog) {
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"x one", "x two"}));
        // Accepting the first word moved the selection on to the second.
        EXPECT_EQ(Training(dialog)->List().GetCurSel(), 1);
        // A double click on a trained word offers its removal: dismissed, then chosen.
        ui::QueueMenuAnswer(0);
        ui::SendMessage(dialog, ui::WM_COMMAND, (static_cast<ui::WPARAM>(ui::LBN_DBLCLK) << 16) | VoiceTrainingDialog::kListId, 0);
        EXPECT_EQ(Entries(dialog)[1], "x two");
        ui::QueueMenuAnswer(1);
        ui::SendMessage(dialog, ui::WM_COMMAND, (static_cast<ui::WPARAM>(ui::LBN_DBLCLK) << 16) | VoiceTrainingDialog::kListId, 0);
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"x one", "  two"}));
        EXPECT_TRUE(ui::SaveWindowScreenshot(dialog, TestOutputPath("voice_training.png")));
        Click(dialog, VoiceTrainingDialog::kSaveId);
        return true;
    });
    reports = RunAgain();
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Describe(LastReport(reports)), "[0][][][]");
    // The removal is saved along with the new training: the file held "two" before and now holds
    // only "one".
    EXPECT_EQ(FileText("Anna.ENU.QUD"), "one");
    EXPECT_EQ(asr.Calls("IUSW_TrainWord"), std::vector<std::string>{"IUSW_TrainWord(\"one\")"});
    // The library is closed once per run, however the dialog ended; the cancelled training below
    // expects the same.
    EXPECT_EQ(asr.Calls("IUSW_Terminate").size(), 1u);
}

// Escape reaches a dialog as the command IDCANCEL, so sending that command stands for the key
// press. The parameter here stops after its third field, which also shows that the dialog opens
// without the texts.
TEST_F(VoiceTrainingTest, EscapeCancelsTheTraining)
{
    Steps().push_back([](ui::HWND dialog) {
        ui::SendMessage(dialog, ui::WM_COMMAND, static_cast<ui::WPARAM>(ui::IDCANCEL), 0);
        return true;
    });
    const auto reports = Run(u"VPRF(Anna)¤0¤2");
    EXPECT_EQ(Describe(LastReport(reports)), "[-8][Operation cancelled by the user!][][2.21]");
    EXPECT_EQ(asr.Calls("IUSW_Terminate").size(), 1u);
    // The command made the profile folder before the dialog; the cancelled training saved
    // no profile in it.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(folder / "Anna.ENU.QUD"));
}

// Saving in this mode must replace two files together. A first run is made to fail on the second
// file and must leave the old pair untouched; a second run without the obstacle must replace both.
TEST_F(VoiceTrainingTest, SpaSaveReplacesTheProfileOnlyAsAWhole)
{
    // Both old files hold "model" and the library writes "trained", so one look at the content
    // tells whether a file was replaced.
    PriorProfileFile("Anna.ENU.QSA", "model");
    PriorProfileFile("Anna.ENU.TXT", "model");
    // The text file's copy cannot be made: the profile stays as it was.
    std::filesystem::create_directories(folder / "Anna.ENU.TXT.new");
    const CString parameter = u"VPRF(Anna)¤1¤0¤0¤0¤\"\"¤\"\"¤VAR(5)¤\"T\"¤\"S\"¤\"C\"¤\"T\"¤\"St\"¤\"A\"¤\"R\"¤\"random\"";
    Steps().push_back([](ui::HWND dialog) {
        // In this mode the entries carry no trained mark, and a row of digits and the parameter's
        // last text follow the user words.
        EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"one", "two", "1 2 3 4 5 6 7 8 9 0", "random"}));
        return true;
    });
    TrainAndAccept();
    Steps().push_back([](ui::HWND dialog) {
        Click(dialog, VoiceTrainingDialog::kSaveId);
        return true;
    });
    auto reports = Run(parameter);
    // The first 28 characters are the code, the fixed text and the line break; what follows in the
    // message is not compared.
    EXPECT_EQ(Describe(LastReport(reports)).substr(0, 28), "[-501][Error copying file:\r\n");
    EXPECT_EQ(LastReport(reports).back(), CString(u"2.18"));
    EXPECT_EQ(FileText("Anna.ENU.QSA"), "model");
    EXPECT_EQ(FileText("Anna.ENU.TXT"), "model");
    // The failed save also has to clear away its own working files, so that only the old profile
    // and the obstacle remain.
    EXPECT_FALSE(std::filesystem::exists(folder / "Anna.ENU.QSA.new"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Anna.ENU.TSA"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Anna.ENU.TMP"));

    // Without the obstacle the trained files replace the profile and VAR(5) takes the
    // library's number.
    std::filesystem::remove(folder / "Anna.ENU.TXT.new");
    // The first run used up its steps, so the training and the save are queued again for the
    // second one.
    TrainAndAccept();
    Steps().push_back([](ui::HWND dialog) {
        Click(dialog, VoiceTrainingDialog::kSaveId);
        return true;
    });
    EXPECT_EQ(Describe(LastReport(RunAgain())), "[0][][654][]");
    EXPECT_EQ(FileText("Anna.ENU.QSA"), "trained");
    EXPECT_EQ(FileText("Anna.ENU.TXT"), "trained");
    // After a successful exchange no set-aside copy of the old profile may remain.
    EXPECT_FALSE(std::filesystem::exists(folder / "Anna.ENU.QSA.old"));
}

}  // namespace
}  // namespace voice_test
