// The speech object of a run: binds QRV_TTS_DLL and QRV_ASR_DLL by name, speaks, selects
// word lists and listens, matches recognised phrases against the word list (storing the
// value and raising the page's voice events) and asks prompted questions. Every
// operation returns the empty text on success, otherwise the engine's message, with its
// code and location ("5." and a number) kept until the next failure.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "runtime/AppState.h"
#include "voice/VoiceLibraries.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CMyFormDlg;

namespace voice {

// One word-list entry as the engine keeps it; `Native` gives the library's record.
struct WordEntry {
    CString text;
    int32_t kind = 1;
    int32_t lengthCheck = 0;
    CString minimumLength = u"0";
    CString maximumLength = u"0";
    bool needsConfirmationWord = false;
    int32_t substitutionMode = 0;
    bool decimalAllowed = false;

    static WordEntry Plain(const CString& word);
    bool operator==(const WordEntry&) const = default;
};

// A word list with the records the library reads (their texts point into the entries).
class WordList {
public:
    WordList() = default;
    explicit WordList(std::vector<WordEntry> entries);
    WordList(const WordList& other) : WordList(other.m_entries) {}
    WordList& operator=(const WordList& other);
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    const std::vector<WordEntry>& Entries() const { return m_entries; }
    const RecognitionWord* Records() const { return m_records.empty() ? nullptr : m_records.data(); }

private:
    void Build();
    std::vector<WordEntry> m_entries;
    std::vector<std::u16string> m_texts;  // three per entry
    std::vector<RecognitionWord> m_records;
};

// `GetSpeechLanguage`: language number 1 to 7 to its code and description (+ suffix);
// other numbers leave both outputs unchanged.
void GetSpeechLanguage(int32_t language, const CString& suffix, CString* code, CString* description);

class VoiceEngine final : public VoiceStops {
public:
    explicit VoiceEngine(AppState& state);
    ~VoiceEngine() override;
    VoiceEngine(const VoiceEngine&) = delete;
    VoiceEngine& operator=(const VoiceEngine&) = delete;

    // VoiceStops.
    CString StopSpeaking() override { return Stop(); }
    CString StopRecognition() override { return StopRecognizer(); }
    CString StopAudioRecording() override;
    int32_t ErrorCode() const override { return m_errorCode; }
    CString ErrorLocation() const override { return m_errorLocation; }
    CString ErrorMessage() const { return m_errorMessage; }
    // Callers that report on the engine's behalf (the speech language) set its error.
    void SetError(int32_t code, const CString& message, const CString& location) { Fail(code, message, location); }

    // ---- Library binding ----------------------------------------------------------------
    CString LoadTtsLibrary(const CString& folder, const CString& languageCode, const CString& languageName,
                           const CString& voiceName);
    struct AsrSettings {
        CString folder, languageDescription;
        int32_t language = 0;
        CString acousticModel;
        WordList words;
        CString confirmationWord, activationWord, writtenForms, spokenForms;
        int32_t trailingSilence = 0, accuracy = 0, maxNBestSecondPass = 0, firstPassDistance = 0,
                initialBeamWidth = 0, threadPriority = 0, threadQuantum = 0, extraEvent = 0;
        CString qctPath, qtcPath, wordEvents, qcuPath;
    };
    CString LoadAsrLibrary(const AsrSettings& settings);
    CString UninitializeTts();
    CString UninitializeAsr();
    bool TtsLoaded() const { return m_tts != nullptr; }
    bool AsrLoaded() const { return m_asr != nullptr; }

    // ---- Speech -------------------------------------------------------------------------
    CString Speak(const CString& text, bool mode);
    CString SetSpeed(int32_t speed);
    CString SetVolume(int32_t volume);
    CString Stop();

    // ---- Recognition --------------------------------------------------------------------
    CString SelectWords(WordList words, int32_t resultMode, bool activationWordRequired, uint32_t threshold);
    CString ActivateRecognizer(bool wait, int32_t timeoutSeconds, const CString& target, QrvScore* score,
                               QrvScore* secondResult, bool noText, const CString& requestText, int32_t requestNumber);
    CString StopRecognizer();
    CString SetSignalStrength(int32_t threshold, int32_t sensitivity);
    CString GetSignalInfo(int32_t* first, int32_t* second);
    CString StartAudioRecording(const CString& path);
    CString SetResultOptions(bool speakResults, bool speakEveryResult);
    void RestartRecognition();

    // ---- Results ------------------------------------------------------------------------
    CString HandleRecognitionResult(const CString& phrase, uint32_t score, bool raiseEvents, bool synchronous);
    void StoreRecognitionResult(const CString& value);
    void TypeRecognizedText(const CString& text, bool pressEnter);
    // The result buffer as text, read up to its first zero and never past its end.
    CString ResultText() const;
    // ---- Speaker profiles ---------------------------------------------------------------
    CString SPA_ApplyProfile(const CString& qsa, const CString& qea, const CString& qef, int32_t* number);
    CString USW_ApplyProfile(const CString& path, uint8_t flag);
    CString ApplyVoiceProfile(bool applySpa, const CString& qsa, const CString& qea, const CString& qef,
                              int32_t* number, bool applyUsw, const CString& qud, uint8_t flag);
    CString USW_FetchTrainedWordsList(const CString& path, CString& words);
    CString USW_RemoveWordFromStoredProfile(const CString& path, const CString& word);
    // Training runs: initialise, load, train words, save, terminate (the terminate
    // operations restart recognition when it ran at the initialise).
    CString SPA_Initialize(const CString& vocabulary, QrvScore* confidence);
    CString SPA_LoadProfileForTraining(const CString& qsa, const CString& qea, const CString& qef, int32_t* number);
    CString SPA_TrainWord(const CString& word, QrvWindow* window);
    CString SPA_StopTrainWord();
    CString SPA_SaveProfile(const CString& qsa, const CString& qea, const CString& qef, const CString& text,
                            int32_t* number);
    CString SPA_Terminate();
    CString USW_Initialize();
    CString USW_LoadProfileForTraining(const CString& path);
    CString USW_TrainWord(const CString& word, QrvWindow* window);
    CString USW_StopTrainWord();
    CString USW_AcceptTraining(const CString& word);
    CString USW_RejectTraining();
    CString USW_RemoveWord(const CString& word);
    CString USW_SaveProfile(const CString& path);
    CString USW_Terminate();

    CString PromptAndRecognize(const CString& prompt, const CString& answers, CString& result, int32_t timeoutSeconds,
                               bool promptFlag);

    // ---- Settings the recognizer configuration writes -----------------------------------
    uint32_t confidenceTolerance = 0;
    int32_t confirmationTolerance = 0;
    int32_t confirmationTimeout = 0;
    CString confirmWord, cancelWord, confirmationSentence;
    CString decimalWord, decimalText;
    std::vector<CString> writtenForms, spokenForms;  // the substitution list
    uint8_t recogniserOption = 0;
    // Lets a result whose score is below the threshold through to its confirmation; while
    // clear, such a result fails as an invalid recognition (the runtime-flag command sets it).
    bool acceptBelowThreshold = true;
    int32_t speed = 50;
    int32_t volume = 50;

    // What the engine keeps of the last loads and selections.
    int32_t RecognitionLanguage() const { return m_language; }
    const CString& AcousticModel() const { return m_acousticModel; }
    const CString& SpeechLanguageCode() const { return m_ttsLanguageCode; }
    const WordList& Words() const { return m_words; }
    int32_t ResultMode() const { return m_resultMode; }
    uint32_t AcceptanceThreshold() const { return m_threshold; }
    bool Listening() const { return m_listening; }
    bool ActivationWordRequired() const { return m_activationRequired; }
    const CString& ConfirmationWord() const { return m_confirmationWord; }
    const CString& ActivationWord() const { return m_activationWord; }
    int32_t SignalThreshold() const { return m_signalThreshold; }
    int32_t SignalSensitivity() const { return m_signalSensitivity; }
    bool SpeakResults() const { return m_speakResults; }
    bool SpeakEveryResult() const { return m_speakEveryResult; }
    bool HandlingResult() const { return m_handlingResult.load(); }
    // The flag both libraries were handed to signal on (the speech library when it reaches
    // bookmark 0); cleared before every activation, never acted on by the engine.
    uint8_t LibrarySignal() const { return m_librarySignal.load(); }

    // Result buffer size and the longest waits for the library's flags.
    static constexpr int kResultBufferSize = 1000;
    static constexpr int kWaitStepMs = 100;
    static constexpr int kWaitSteps = 200;

private:
    CString Fail(int32_t code, const CString& message, const CString& location);
    // The failure of a call whose path the host cannot hold (last error 123), at the
    // location where the library's own failure would stand.
    CString RefusePath(const char16_t* location);
    // Waits while the flag is set, at most kWaitSteps steps; `untilRunEnd` also ends the
    // wait once the run's end is asked for.
    void WaitWhile(const std::atomic<uint8_t>& flag, bool untilRunEnd = false);
    // The library's busy flag; not waited for once the run ends.
    void WaitForRecogniser() { WaitWhile(m_busy, true); }
    CString SelectAnswerWords(const CString& first, const CString& second, uint32_t threshold);
    CString ListenOnce(char* buffer, int32_t timeoutSeconds, QrvScore* score, QrvScore* secondResult);
    CMyFormDlg* CurrentPage() const;
    // The library check, the call and the error of one profile export.
    template <typename Call>
    CString ProfileCall(const char16_t* notLoaded, const char16_t* failed, Call call);
    bool m_wasActive = false;
    void RaiseVoiceEvent(const CString& code, bool& ran);
    void FreeTts();
    // Forgets the speech library without calling or unloading it: a thread the run's end
    // left inside it (a text not yet played, an end that did not end) still runs its code.
    void LeaveTts();
    void FreeAsr();

    AppState& m_state;
    int32_t m_errorCode = 0;
    CString m_errorMessage, m_errorLocation;
    bool m_listening = false;
    int32_t m_resultMode = 1;
    char m_resultBuffer[kResultBufferSize] = {};
    QrvScore* m_score = nullptr;
    QrvScore* m_secondResult = nullptr;
    int32_t m_signalThreshold = 0, m_signalSensitivity = 0;
    std::atomic<bool> m_handlingResult{false};
    std::atomic<uint8_t> m_activating{0};
    int32_t m_accuracy = 0;
    bool m_requestNoText = false;
    CString m_requestText;
    int32_t m_requestNumber = 0;
    QrvFlag m_busy{0};
    QrvFlag m_librarySignal{0};
    bool m_speakResults = false, m_speakEveryResult = false;
    CString m_target;
    bool m_wait = false;
    int32_t m_timeout = 0;
    platform::ModuleHandle m_tts = nullptr;
    platform::ModuleHandle m_asr = nullptr;
    struct TtsExports {
        QrvTtsInitialize initialize = nullptr;
        QrvTtsSpeak speak = nullptr;
        QrvTtsSetSpeed setSpeed = nullptr;
        QrvTtsSetVolume setVolume = nullptr;
        QrvTtsStop stop = nullptr;
        QrvTtsUninitialize uninitialize = nullptr;
    } m_ttsExports;
public:
    // The thirty recognition exports, in the order of resolution.
    struct AsrExports {
        QrvAsrInitialize initialize = nullptr;
        QrvAsrSelectWords selectWords = nullptr;
        QrvAsrActivateRecognizer activate = nullptr;
        QrvAsrStopRecognizer stop = nullptr;
        QrvAsrUninitialize uninitialize = nullptr;
        QrvAsrSetSignalStrength setSignalStrength = nullptr;
        QrvAsrSetDinamicCharAllias setCharAlias = nullptr;
        QrvAsrGetSignalInfo getSignalInfo = nullptr;
        QrvAsrStartAudioRecording startRecording = nullptr;
        QrvAsrStopAudioRecording stopRecording = nullptr;
        QrvSpaApplyProfile spaApply = nullptr;
        QrvSpaInitialize spaInitialize = nullptr;
        QrvSpaTerminate spaTerminate = nullptr;
        QrvSpaLoadProfile spaLoad = nullptr;
        QrvSpaSaveProfile spaSave = nullptr;
        QrvSpaTrainWord spaTrain = nullptr;
        QrvSpaStopTrainWord spaStopTrain = nullptr;
        QrvUswApplyProfile uswApply = nullptr;
        QrvUswInitialize uswInitialize = nullptr;
        QrvUswTerminate uswTerminate = nullptr;
        QrvUswLoadProfile uswLoad = nullptr;
        QrvUswSaveProfile uswSave = nullptr;
        QrvUswTrainWord uswTrain = nullptr;
        QrvUswStopTrainWord uswStopTrain = nullptr;
        QrvUswAcceptTraining uswAccept = nullptr;
        QrvUswRejectTraining uswReject = nullptr;
        QrvUswRemoveWord uswRemoveWord = nullptr;
        QrvUswRemoveStoredWord uswRemoveStoredWord = nullptr;
        QrvUswFetchTrainedWords uswFetchWords = nullptr;
        QrvUswFreeTrainedWords uswFreeWords = nullptr;
    };
    const AsrExports& Asr() const { return m_asrExports; }

private:
    AsrExports m_asrExports;
    WordList m_words;
    bool m_activationRequired = false;
    uint32_t m_threshold = 5000;
    CString m_ttsLanguageCode, m_ttsLanguageName, m_ttsVoiceName;
    int32_t m_language = 0;
    CString m_acousticModel;
    CString m_confirmationWord, m_activationWord;
};

// The run's engine: made on first use and owned by the application state.
VoiceEngine& EngineOf(AppState& state);

// The program's voice services: the page's recognition message, the root page's set-up
// and end, and the engine of each run. Called once at start-up.
void InstallVoiceServices();

}  // namespace voice
