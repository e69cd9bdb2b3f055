// The Analyse Voice Signal dialog of command 316 driven headless through its controls
// while it runs modally on a fixture page, with a picture of it.
#include "VoiceSims.h"

#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "voice/AnalyseVoiceSignalDialog.h"

#include <functional>

namespace voice_test {
namespace {

using voice::AnalyseVoiceSignalDialog;

// The steps a test runs inside a modal dialog's loop, one per timer tick.
// A step that returns false runs again at the next tick.
std::vector<std::function<bool(ui::HWND)>>& Steps()
{
    static std::vector<std::function<bool(ui::HWND)>> steps;
    return steps;
}

void RunStep(ui::HWND, ui::UINT, ui::UINT_PTR id, ui::DWORD)
{
    ui::KillTimer(ui::HWND(), id);
    if (Steps().empty())
        return;
    const auto step = Steps().front();
    if (step(ui::GetActiveWindow()) && !Steps().empty())
        Steps().erase(Steps().begin());
    ui::SetTimer(ui::HWND(), 0, 20, RunStep);
}

void Click(ui::HWND dialog, int id)
{
    ui::SendMessage(dialog, ui::WM_COMMAND, static_cast<ui::WPARAM>(id), 0);
}

CString TextOf(ui::HWND dialog, int id) { return ui::GetWindowText(ui::GetDlgItem(dialog, id)); }

// The level bar's position.
int32_t AnalyseVoiceSignalTestLevel(ui::HWND dialog)
{
    auto* window = dynamic_cast<AnalyseVoiceSignalDialog*>(ui::Window::FromHandle(dialog));
    return window != nullptr ? window->LevelBar().Position() : -1;
}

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
    AddCasePage(1, {{83, Fields(u"1§two words§1¤1¤1¤0¤0¤0¤0¤0¤0¤0¤0")},
                    {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")},
                    Check(u"script", [](CMyFormDlg&) { ui::SetTimer(ui::HWND(), 0, 20, RunStep); }),
                    {316, Fields(u"\"Signal\"¤\"Heard\"¤\"Threshold\"¤\"Sensitivity\"¤\"Apply\"¤\"Close\"")},
                    Report({u"\"closed\""})});
    bool sawDialog = false;
    Steps() = {
        [&](ui::HWND dialog) {
            sawDialog = ui::GetWindowText(dialog) == CString(u"Signal");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kRecognitionId), CString(u"Heard:"));
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"-2500"));
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSetSignalId)));
            ui::SetWindowText(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kThresholdId), u"2500");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"1800"));
            EXPECT_TRUE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSetSignalId)));
            ui::SetWindowText(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSensitivityId), u"150");
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kSensitivityId), CString(u"100"));
            Click(dialog, AnalyseVoiceSignalDialog::kSensitivityMinusId);
            Click(dialog, AnalyseVoiceSignalDialog::kThresholdMinusId);
            Click(dialog, AnalyseVoiceSignalDialog::kThresholdMinusId);
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kThresholdId), CString(u"800"));
            EXPECT_EQ(TextOf(dialog, AnalyseVoiceSignalDialog::kSensitivityId), CString(u"90"));
            asr.ClearLog();
            Click(dialog, AnalyseVoiceSignalDialog::kSetSignalId);
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, AnalyseVoiceSignalDialog::kSetSignalId)));
            // The recognizer listened in the background: stopped, set, listening again.
            EXPECT_EQ(asr.Calls("ISetSignalStrength"), std::vector<std::string>{"ISetSignalStrength(800|90)"});
            EXPECT_EQ(asr.Calls("IActivateRecognizer").size(), 1u);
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
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Describe(LastReport(reports)), "[closed]");
    EXPECT_EQ(Engine().SignalThreshold(), 800);
    EXPECT_EQ(Engine().SignalSensitivity(), 90);
    EXPECT_FALSE(asr.Calls("IGetSignalInfo").empty());
}

}  // namespace
}  // namespace voice_test
