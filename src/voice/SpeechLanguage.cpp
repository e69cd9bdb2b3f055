// The speech language and voice: VOICE_LANG_TTS and Voice turned into the speech
// library's language and voice, loaded at the root page's set-up and by command 264.
#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CommandArgs.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "voice/VoiceCommands.h"
#include "voice/VoiceCommandSupport.h"
#include "voice/VoiceEngine.h"

namespace voice {

namespace {

// Turns two stored terminal parameters, a language number and a voice number, into the names the
// speech library is loaded with. SetSpeechLanguageAndVoice reads both numbers, checks them against
// the table and loads the engine. CmdTtsLanguage unloads the engine, stores new numbers and then
// calls that same function, so the numbers must be stored before the load reads them back.
struct SpeechLanguage {
    const char16_t* name;
    const char16_t* voices[2];  // by voice number; null where the number is not valid
    const char16_t* invalidVoiceLocation;
};

// The row's place is the language number less one, in step with the codes of GetSpeechLanguage:
// number 3 is German here and GED there. Moving a row would pair its name with another language's
// code.
constexpr SpeechLanguage kLanguages[] = {
    {u"American English", {u"Jennifer", u"Tom"}, u"1.1192"},
    {u"French", {u"Virginie", u"Thomas"}, u"1.1193"},
    {u"German", {u"Anna", u"Markus"}, u"1.1194"},
    {u"Japanese", {nullptr, nullptr}, u"1.1195"},
    {u"Portuguese", {u"Catarina", nullptr}, u"1.1196"},
    {u"Spanish", {u"Monica", nullptr}, u"1.1197"},
    {u"Italian", {u"Alice", u"Luca"}, u"1.2378"},
};

}  // namespace

CString SetSpeechLanguageAndVoice(AppState& state, bool showMessages)
{
    if (!state.flags.ttsReady)
        return CString();
    VoiceEngine& engine = EngineOf(state);
    Query query(state.projectDatabase);
    const int language = ToInt(GetTerminalParameter(&query, u"VOICE_LANG_TTS"));
    const int voice = ToInt(GetTerminalParameter(&query, u"Voice"));
    CString message, location;
    if (language < 1 || language > 7) {
        message = u"Invalid speech language!";
        location = u"1.1198";
    } else {
        const SpeechLanguage& row = kLanguages[language - 1];
        // Portuguese with voice 2 finds the null in its row and fails just as voice 3 does, which
        // is stopped before it can index past the two names.
        const char16_t* voiceName = voice >= 1 && voice <= 2 ? row.voices[voice - 1] : nullptr;
        if (voiceName == nullptr) {
            message = u"Invalid speech voice!";
            location = row.invalidVoiceLocation;
        } else {
            CString code;
            GetSpeechLanguage(language, CString(), &code, nullptr);
            message = engine.LoadTtsLibrary(state.folders.workingFolder, code, row.name, voiceName);
            location = u"1.1201";
        }
    }
    if (message.IsEmpty())
        return CString();
    // The two checks above fail without reaching the engine, so the failure is put into it here;
    // ReportEngine takes code and location from there.
    engine.SetError(-1102, message, location);
    if (showMessages)
        ui::MessageBox(ui::HWND(), message, CString(), ui::MB_OK);
    return message;
}

int32_t CmdTtsLanguage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr || !page->appState->flags.ttsReady) {
        command_support::Succeed(args);
        return 0;
    }
    AppState& state = *page->appState;
    VoiceEngine& engine = EngineOf(state);
    const CString language = EvaluateNumericField(*page, Field(args.parameters, 1), args.context);
    const CString voice = EvaluateNumericField(*page, Field(args.parameters, 2), args.context);
    // Unloaded before the new numbers are checked: with an invalid number the load is not reached
    // and speech stays unloaded.
    engine.UninitializeTts();
    Query query(state.projectDatabase);
    SetTerminalParameter(&query, u"VOICE_LANG_TTS", language, true);
    SetTerminalParameter(&query, u"Voice", voice, true);
    const CString message = SetSpeechLanguageAndVoice(state, false);
    ReportEngine(args, engine, message, u"1.343;");
    return 0;
}

}  // namespace voice
