// The Voice Training dialog of command 256: the training words in a list, a spoken
// prompt, one utterance at a time accepted or rejected, the live signal on two bars, and
// Save (SPA: the work copies replace the profile all-or-nothing) or Cancel (also the
// Escape key). Every outcome goes to the action's error record.
#pragma once

#include "controls/PercentProgressBar.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListBox.h"

#include <array>
#include <cstdint>

class AppState;
class CMyFormDlg;
struct CommandArgs;
struct ErrorRecord;

namespace voice {

class VoiceTrainingDialog : public ui::Dialog {
public:
    static constexpr int kSaveId = 1010;
    static constexpr int kCancelId = 1011;
    static constexpr int kTrainId = 1012;
    static constexpr int kStopId = 1013;
    static constexpr int kAcceptId = 1014;
    static constexpr int kRejectId = 1015;
    static constexpr int kListId = 1046;
    static constexpr int kStatusId = 1047;

    enum Path { QSA, TSA, QEA, TEA, QEF, TEF, TXT, TMP, QUD };

    VoiceTrainingDialog(ui::HWND parent, ErrorRecord* record);

    AppState* state = nullptr;
    int32_t actionId = 0;
    CString caption;
    CString languageCode;
    std::array<CString, 6> buttonTexts;
    CString randomNumbersText;
    CString removeText;
    CString prompt;
    CString endPrompt;
    std::array<CString, 9> paths;
    bool uswMode = false;
    int32_t numberLevel = 0;
    int32_t characterLevel = 0;
    int32_t* spaResult = nullptr;
    int32_t threshold = 0;

    int TrainingState() const { return m_trainingState; }
    ui::ListBoxControl& List() { return m_list; }

    static bool IsWordTrained(const CString& word, const CString& trainedWords);

    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnCancel() override;
    void OnOK() override {}
    bool PreTranslateMessage(ui::MSG* msg) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    bool FillWordList();
    void AddEntry(const CString& word, const CString& trainedWords);
    CString SelectedWord();
    void SetTrainingState(int state);
    void TerminateAndReport(const CString& message, const CString& first, const CString& second,
                            const char16_t* firstLocation, const char16_t* secondLocation);
    void DeleteWorkCopies();
    CString Terminate();
    void Finish(int32_t code, const CString& message, const CString& location);
    void ShowSpaResult();
    void OnTrain();
    void OnStopWord();
    void OnAccept();
    void OnReject();
    void OnWordDoubleClick();
    void OnSave();
    void OnCancelDialog();
    void ReadSignal();

    ErrorRecord* m_record;
    ui::ListBoxControl m_list;
    PercentProgressBar m_levelBar;
    PercentProgressBar m_secondBar;
    int32_t m_level = -7200;
    int32_t m_second = -7200;
    ui::UINT_PTR m_timer = 0;
    int m_trainingState = 0;
    bool m_accepted = false;
    bool m_ended = false;
};

int32_t CmdVoiceTraining(CMyFormDlg* page, CommandArgs args);  // 256

}  // namespace voice
