// The Analyse Voice Signal dialog of command 316: the library's two signal values read
// four times a second on two bars, the recognizer's threshold and sensitivity edited
// (typed, stepped or through the keypad) and applied with "Set Signal", and each word
// the recognizer reports while the dialog is open.
#pragma once

#include "controls/PercentProgressBar.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <cstdint>
#include <memory>

class AppState;
class CMyFormDlg;
struct CommandArgs;

namespace voice {

class AnalyseVoiceSignalDialog : public ui::Dialog {
public:
    static constexpr int kSetSignalId = 1052;
    static constexpr int kExitId = 1053;
    static constexpr int kThresholdId = 1051;
    static constexpr int kSensitivityId = 1054;
    static constexpr int kRecognitionId = 1055;
    static constexpr int kThresholdLabelId = 1056;
    static constexpr int kSensitivityLabelId = 1057;
    static constexpr int kThresholdPlusId = 1010;
    static constexpr int kThresholdMinusId = 1011;
    static constexpr int kSensitivityPlusId = 1012;
    static constexpr int kSensitivityMinusId = 1013;
    static constexpr int kLevelBarId = 1001;
    static constexpr int kSecondBarId = 1002;
    static constexpr ui::UINT_PTR kTimerId = 1;

    explicit AnalyseVoiceSignalDialog(AppState& state);

    // Window title, recognition label, threshold label, sensitivity label, "Set Signal"
    // and "Exit" captions.
    std::array<CString, 6> captions;
    CString threshold;
    CString sensitivity;
    // The page that opened the dialog: the notices of the system and of device drivers
    // that reach the dialog while it takes the recognition results go on to it.
    void SetPage(CMyFormDlg* page);

    const PercentProgressBar& LevelBar() const { return m_levelBar; }
    const PercentProgressBar& SecondBar() const { return m_secondBar; }

    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    void DoDataExchange(ui::DataExchange* exchange) override;
    bool PreTranslateMessage(ui::MSG* msg) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void ReadSignal();
    void ThresholdChanged();
    void SensitivityChanged();
    void Step(bool thresholdField, int32_t step);
    void Keypad(bool thresholdField);
    void SetSignal();
    void EnableSetSignal(bool enable);

    AppState& m_state;
    PercentProgressBar m_levelBar;
    PercentProgressBar m_secondBar;
    int32_t m_level = -7200;
    int32_t m_second = -7200;
    ui::UINT_PTR m_timer = 0;
    bool m_updating = false;
    CMyFormDlg* m_page = nullptr;
    std::weak_ptr<const void> m_pageLifetime;
};

int32_t CmdAnalyseVoiceSignal(CMyFormDlg* page, CommandArgs args);  // 316

}  // namespace voice
