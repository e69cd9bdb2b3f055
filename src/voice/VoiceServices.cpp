// The engine of a run and the page's voice services: the recognition message (1028)
// handed to the phrase matcher, the root page's recognizer and speech set-up when it
// opens and the unloading of both libraries when it is destroyed.
#include "pages/CMyFormDlg.h"
#include "pages/SystemNotifications.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "voice/RecognizerConfiguration.h"
#include "voice/VoiceCommands.h"
#include "voice/VoiceEngine.h"

namespace voice {

VoiceEngine& EngineOf(AppState& state)
{
    if (state.voiceEngineOwner == nullptr) {
        state.voiceEngineOwner = std::make_unique<VoiceEngine>(state);
        state.voiceEngine = state.voiceEngineOwner.get();
    }
    return static_cast<VoiceEngine&>(*state.voiceEngineOwner);
}

namespace {

void RecognitionResult(CMyFormDlg& page)
{
    if (page.appState == nullptr || page.appState->voiceEngineOwner == nullptr)
        return;
    VoiceEngine& engine = EngineOf(*page.appState);
    engine.HandleRecognitionResult(engine.ResultText(),
                                   static_cast<uint32_t>(page.appState->recognitionConfidence.load()), true, false);
}

bool RootPageOpened(CMyFormDlg& page)
{
    AppState& state = *page.appState;
    if (!state.flags.asrReady) {
        SetSpeechLanguageAndVoice(state, true);
        return true;
    }
    Query query(state.projectDatabase);
    const int32_t language = std::atoi(GetTerminalParameter(&query, u"VOICE_LANG_ASR").ToUtf8().c_str());
    const CString model =
        std::atoi(GetTerminalParameter(&query, u"VOICE_ACOUSTIC_MODEL").ToUtf8().c_str()) == 1 ? u"Full" : u"Compact";
    CString code;
    GetSpeechLanguage(language, CString(), &code, nullptr);
    if (!ConfigureSpeechRecognizer(language, model, VocabularyFilesOf(state, code), true, state, nullptr,
                                   page.projectPrefix))
        return false;
    // Speech output goes on whatever its set-up gives.
    SetSpeechLanguageAndVoice(state, true);
    return true;
}

void RootPageClosed(CMyFormDlg& page)
{
    if (page.appState == nullptr || page.appState->voiceEngineOwner == nullptr)
        return;
    VoiceEngine& engine = EngineOf(*page.appState);
    engine.UninitializeAsr();
    engine.UninitializeTts();
}

}  // namespace

void InstallVoiceServices()
{
    SetVoiceServices(VoiceServices{RootPageOpened, RootPageClosed, RecognitionResult});
}

}  // namespace voice
