// The voice commands over the run's VoiceEngine; each clears the context's error record
// or fills it with the engine's code and message at the command's location followed by
// the engine's.
#include "voice/VoiceCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CommandArgs.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Clock.h"
#include "platform/Sound.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/SavepointGuard.h"
#include "runtime/TerminalParameters.h"
#include "voice/RecognizerConfiguration.h"
#include "voice/VoiceCommandSupport.h"
#include "voice/VoiceEngine.h"

#include <algorithm>

namespace voice {

namespace {

// Carries out the voice actions: a command takes the run's state from its page, splits its
// parameters into fields, evaluates those that are expressions, calls the engine and reports the
// answer. ReadyState ends a command early, with a cleared error record, when an engine it needs is
// not ready, so the code after it may rely on that engine. Fields count from 1 and a missing one
// reads as the empty text, which ToInt turns into 0. CmdSpeak leaves its call in the state for
// CmdRepeatSpeech to run again.
struct Fields {
    std::vector<CString> values;
    explicit Fields(const CString& text) : values(Split(text, u'\x02')) {}
    CString operator()(size_t number) const { return number >= 1 && number <= values.size() ? values[number - 1] : CString(); }
};

using command_support::Errors;
using command_support::Fail;
using command_support::Succeed;

// Used directly by commands that must not end quietly on a ready flag: CmdPlaySound needs no voice
// library, and CmdVoiceRecognitionQuery leaves the check to the engine.
AppState* StateOf(CMyFormDlg* page) { return page != nullptr ? page->appState : nullptr; }

// The run's state when the engines the command needs are ready; otherwise the error
// record is cleared and the command does nothing.
AppState* ReadyState(CMyFormDlg* page, const CommandArgs& args, bool needsAsr, bool needsTts)
{
    AppState* state = StateOf(page);
    if (state == nullptr || (needsAsr && !state->flags.asrReady) || (needsTts && !state->flags.ttsReady)) {
        Succeed(args);
        return nullptr;
    }
    return state;
}

// The length and content checks of a word pattern, from the fields `part` gives by
// number: 4 length check, 5 and 6 minimum and maximum length, 7 confirmation word,
// 8 substitution mode, 9 decimal point allowed.
template <class Part>
void ReadWordChecks(WordEntry& entry, Part part)
{
    // Both callers number these alike, the fields of the command and the parts of a list item, so
    // moving a number here moves it in both parameter texts.
    entry.lengthCheck = ToInt(part(4));
    // The lengths stay texts because a maximum of "*" means no upper limit, which a number could
    // not say.
    entry.minimumLength = part(5);
    entry.maximumLength = part(6);
    entry.needsConfirmationWord = part(7) == u"1";
    entry.substitutionMode = ToInt(part(8));
    entry.decimalAllowed = part(9) == u"1";
}

// For fields that hold an expression. A field read with plain ToInt is taken literally:
// CmdSelectVocabulary does that with field 2 but evaluates field 10.
int Number(CMyFormDlg* page, const CommandArgs& args, const CString& expression)
{
    return ToInt(EvaluateNumericField(*page, expression, args.context));
}

}  // namespace

// Builds the vocabulary from an optional free pattern and the listed words. The pattern, made when
// field 2 is above 1, has no text and goes in first, because HandleRecognitionResult applies the
// front entry's rules to a phrase that matches no word.
int32_t CmdSelectVocabulary(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, false);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    CString list = fields(1);
    list.TrimRight();
    const int32_t kind = ToInt(fields(2));
    std::vector<WordEntry> entries;
    if (kind > 1) {
        WordEntry pattern;
        pattern.kind = kind;
        ReadWordChecks(pattern, fields);
        entries.push_back(pattern);
    }
    if (!list.IsEmpty()) {
        // Three levels of separators: U+0004 between items, U+0005 between the parts of an item
        // and U+0007 inside parts 1 and 2, where the language numbers and the words stand in the
        // same order.
        for (CString item : Split(list, u'\x04')) {
            item.TrimRight();
            if (item.IsEmpty())
                continue;
            const std::vector<CString> parts = Split(item, u'\x05');
            auto part = [&parts](size_t n) { return n >= 1 && n <= parts.size() ? parts[n - 1] : CString(); };
            WordEntry entry = WordEntry::Plain(PickWord(part(1), part(2), engine.RecognitionLanguage()));
            entry.kind = ToInt(part(3));
            if (entry.kind > 1)
                ReadWordChecks(entry, part);
            entries.push_back(entry);
        }
    }
    const uint32_t threshold = static_cast<uint32_t>(Number(page, args, fields(10)));
    // An empty vocabulary is not caught here; SelectWords refuses it with -1104.
    const CString message =
        engine.SelectWords(WordList(std::move(entries)), ToInt(fields(3)), fields(11) == u"1", threshold);
    ReportEngine(args, engine, message, u"1.348;");
    return 0;
}

// Needs a vocabulary in the engine, which otherwise answers "Nothing set for recognition!". With
// waiting on, the answer has been handled when this returns; without it the call returns at once
// and the recogniser goes on listening in the background.
int32_t CmdRecogniseWord(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, false);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    const bool wait = Number(page, args, fields(1)) == 1;
    const int32_t timeout = Number(page, args, fields(2));
    const CString target = fields(3);
    // Set before the activation, which hands the option to the library. CmdSpeak reads it later to
    // decide whether a text gets the mark.
    engine.recogniserOption = fields(4) == u"1" ? 1 : 0;
    const int32_t mode = Number(page, args, fields(5));
    const CString request = EvaluateTextField(*page, fields(6), args.context);
    // A 0 becomes 1 and a 9 becomes 5.
    const int32_t number = std::clamp(Number(page, args, fields(7)), 1, 5);
    // The engine keeps both addresses for later activations, so they must point at something that
    // outlives this call, as the run's state does. Mode 2 alone sends the request text; with
    // another mode the engine passes null in its place.
    const CString message = engine.ActivateRecognizer(wait, timeout, target, &state->recognitionConfidence,
                                                      &state->recognitionExtraEvent, mode != 2, request, number);
    ReportEngine(args, engine, message, u"1.349;");
    return 0;
}

namespace {

constexpr char16_t kEscape = 27;
// Sequences written into the spoken text itself. Spelling stays on from kSpell until kNormal, so
// whoever adds the one must add the other.
const CString kSpell = CString(kEscape) + u"\\tn=spell\\";
const CString kNormal = CString(kEscape) + u"\\tn=normal\\";
const CString kMark = CString(kEscape) + u"\\Mrk=0\\";

// The two passes of one character-name table over a lower-cased text.
void SubstituteNames(CString& text, const CString& table)
{
    std::vector<std::pair<CString, CString>> entries;
    for (const CString& entry : Split(table, u'\x04')) {
        const int split = entry.Find(u'\x05');
        if (split < 0)
            continue;
        CString character = entry.Left(split), name = entry.Mid(split + 1);
        // An entry with an empty name would make its character vanish from the speech.
        if (character.IsEmpty() || name.IsEmpty())
            continue;
        entries.emplace_back(character.MakeLower(), name.MakeLower());
    }
    // Every character is marked before a name goes in. Replacing at once would let a later entry
    // work on the letters of an earlier name: with a for alpha and l for lima, "al" would also
    // have the l inside "alpha" replaced.
    for (const auto& [character, name] : entries)
        text.Replace(character, CString(u'\x02') + character + u'\x03');
    // The surrounding text is being spelled, so a name leaves spelling to be said as a word and
    // turns it on again for what follows.
    for (const auto& [character, name] : entries)
        text.Replace(CString(u'\x02') + character + u'\x03', kNormal + name + kSpell);
}

}  // namespace

// Changes the text in a fixed order: character names, then the mark, then the spelling sequences
// around the whole. Wrapping first would put the closing backslash of kNormal at the end, and the
// check below would then leave the mark out.
int32_t CmdSpeak(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, false, true);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    const bool spell = Number(page, args, fields(2)) == 1;
    const bool names = Number(page, args, fields(3)) == 1;
    const bool mode = Number(page, args, fields(4)) == 1;
    // Field 5 is evaluated whatever field 4 says; it only counts with field 4 set.
    const bool beep = Number(page, args, fields(5)) == 1 && mode;
    CString text = EvaluateTextField(*page, fields(1), args.context);
    // Rebuilds a parameter text with the same field numbers: the evaluated text in quotes as field
    // 1, then fields 2 to 5 as they were given. A repeat therefore starts from the words of this
    // call but evaluates the options anew.
    state->lastSpeechCall = u"\"" + text + u"\"";
    for (size_t field = 2; field <= 5; ++field)
        state->lastSpeechCall += u'\x02' + fields(field);
    if (spell && names) {
        // SubstituteNames searches for lower-case characters, so a capital left in the text would
        // not be found.
        text.MakeLower();
        Query query(state->projectDatabase);
        SubstituteNames(text, GetTerminalParameter(&query, u"Voice_Chars"));
        SubstituteNames(text, GetTerminalParameter(&query, u"Voice_Chars_Dinamic"));
    }
    if (engine.Listening() && engine.recogniserOption != 0) {
        // The mark must not land inside an escape sequence, so a text that ends in a backslash or
        // has an escape among its last three characters stays as it is. Otherwise the mark goes
        // before the last character: "abc" becomes "ab", the mark, "c".
        const bool endsInBackslash = !text.IsEmpty() && text[text.GetLength() - 1] == u'\\';
        const bool escapeAtEnd = text.Right(3).Find(kEscape) >= 0;
        if (text.IsEmpty())
            text = kMark;
        else if (!endsInBackslash && !escapeAtEnd)
            text.Insert(text.GetLength() - 1, kMark);
    }
    if (spell)
        text = kSpell + text + kNormal;
    const CString message = engine.Speak(text, mode);
    // The beep needs field 4, and with it Speak returns once the text has been spoken, so the
    // sound follows the speech as a signal that it is over.
    if (message.IsEmpty() && beep)
        platform::MessageBeep(0xFFFFFFFF);
    ReportEngine(args, engine, message, u"1.344;");
    return 0;
}

// Puts the stored call in place of its own parameters and runs CmdSpeak, so a failure carries that
// command's location. With nothing spoken yet it succeeds and stays silent.
int32_t CmdRepeatSpeech(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr || !state->flags.ttsReady || state->lastSpeechCall.IsEmpty()) {
        Succeed(args);
        return 0;
    }
    args.parameters = state->lastSpeechCall;
    return CmdSpeak(page, std::move(args));
}

// An empty field leaves its setting alone, so speed and volume can be changed separately. Speed
// goes first: its failure ends the command before the volume is tried, while a failing volume
// leaves the new speed in force.
int32_t CmdSpeakControl(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, false, true);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    if (!fields(1).IsEmpty()) {
        const CString message = engine.SetSpeed(Number(page, args, fields(1)));
        if (!message.IsEmpty()) {
            ReportEngine(args, engine, message, u"1.345;");
            return 0;
        }
    }
    if (!fields(2).IsEmpty()) {
        const CString message = engine.SetVolume(Number(page, args, fields(2)));
        if (!message.IsEmpty()) {
            ReportEngine(args, engine, message, u"1.346;");
            return 0;
        }
    }
    Succeed(args);
    return 0;
}

int32_t CmdPlaySound(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    const Fields fields(args.parameters);
    const CString file = EvaluateTextField(*page, fields(1), args.context);
    CString folder = EvaluateTextField(*page, fields(2), args.context);
    const int32_t count = Number(page, args, fields(3));
    // Sounds are started with SND_ASYNC, which returns at once, so the pause runs from the start
    // of one sound and not from its end.
    const int32_t pause = Number(page, args, fields(4));
    CString path;
    if (!file.IsEmpty()) {
        if (folder.IsEmpty())
            folder = state->folders.applicationFolder;
        // Folder "\App" and file "a.wav" give "\App\a.wav"; a folder that already ends in a
        // backslash gets no second one. If the application folder is empty too, the path starts at
        // the root.
        if (folder.IsEmpty() || folder[folder.GetLength() - 1] != u'\\')
            folder += u'\\';
        path = folder + file;
        if (!FileExists(path)) {
            Fail(args, -509, u"Sound file not found!", u"1.353");
            return 0;
        }
    }
    // A count of 0 or less plays nothing and succeeds, though a sound file that does not exist has
    // already failed above.
    for (int32_t play = 0; play < count; ++play) {
        // differs: sound-pause-negative
        // A set whose page ends plays no more.
        if (play > 0 && platform::SleepUnlessThreadStopped(static_cast<uint32_t>(std::max(pause, 0))))
            break;
        if (path.IsEmpty()) {
            platform::MessageBeep(0xFFFFFFFF);
        } else if (!platform::PlaySoundW(path, nullptr,
                                         platform::SND_FILENAME | platform::SND_NODEFAULT | platform::SND_ASYNC)) {
            Fail(args, -1, u"Unable to play sound file!", u"1.354");
            return 0;
        }
    }
    Succeed(args);
    return 0;
}

// Can be used during background recognition, since SetSignalStrength stops a listening recogniser
// and starts it again around the change.
int32_t CmdRecognitionOption(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, false);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    const int32_t threshold = Number(page, args, fields(1));
    const int32_t sensitivity = Number(page, args, fields(2));
    ReportEngine(args, engine, engine.SetSignalStrength(threshold, sensitivity), u"1.374;");
    return 0;
}

// Needs both engines because it governs what the speech engine says about recognised results. The
// evaluated texts are compared with "1" itself, so a result of "01" counts as off.
int32_t CmdRecognitionSetting(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, true);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    const bool speakResults = EvaluateNumericField(*page, fields(1), args.context) == u"1";
    const bool speakEvery = EvaluateNumericField(*page, fields(2), args.context) == u"1";
    ReportEngine(args, engine, engine.SetResultOptions(speakResults, speakEvery), u"1.409;");
    return 0;
}

// Asks for no ready flag: without a loaded library GetSignalInfo answers -1103, so here an absent
// recogniser is a reported failure and not a quiet success. On failure neither reference is
// assigned.
int32_t CmdVoiceRecognitionQuery(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    int32_t first = 0, second = 0;
    const CString message = engine.GetSignalInfo(&first, &second);
    if (!message.IsEmpty()) {
        ReportEngine(args, engine, message, u"1.418;");
        return 0;
    }
    AssignToReference(*page, fields(1), CString(std::to_string(first)), true, false, args.context);
    AssignToReference(*page, fields(2), CString(std::to_string(second)), true, false, args.context);
    Succeed(args);
    return 0;
}

// Reduces the items to their words in the recogniser's language and has the engine ask for one of
// them, then assigns the answer to the reference in field 3. A failure leaves that reference as it
// was.
int32_t CmdRecogniseList(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, true);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const Fields fields(args.parameters);
    const CString prompt = EvaluateTextField(*page, fields(1), args.context);
    CString items = fields(2);
    items.Trim();
    const CString target = fields(3);
    const int32_t timeout = Number(page, args, fields(4));
    const bool promptFlag = Number(page, args, fields(5)) == 1;
    CString list;
    for (const CString& item : Split(items, u'\x04')) {
        const std::vector<CString> parts = Split(item, u'\x05');
        const CString word =
            parts.size() >= 2 ? PickWord(parts[0], parts[1], engine.RecognitionLanguage()) : CString();
        // The separator waits until something stands in the list, so items that give no word at
        // all leave it empty for the check below.
        if (!list.IsEmpty())
            list += u'\x04';
        list += word;
    }
    if (list.IsEmpty()) {
        Fail(args, -1105, u"No words specified!", u"1.350");
        return 0;
    }
    CString word;
    const CString message = engine.PromptAndRecognize(prompt, list, word, timeout, promptFlag);
    if (!message.IsEmpty()) {
        ReportEngine(args, engine, message, u"1.351;");
        return 0;
    }
    // Hearing nothing is no failure of the engine, so the empty text is assigned then.
    AssignToReference(*page, target, word, true, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdRecognitionReload(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, false);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    engine.UninitializeAsr();
    // Cleared before the configuration, which is handed the same error record; clearing it
    // afterwards would wipe what the configuration reports there.
    Succeed(args);
    Query query(state->projectDatabase);
    const int32_t language = ToInt(GetTerminalParameter(&query, u"VOICE_LANG_ASR"));
    CString code;
    GetSpeechLanguage(language, CString(), &code, nullptr);
    ConfigureSpeechRecognizer(language, engine.AcousticModel(), VocabularyFilesOf(*state, code), false, *state,
                              Errors(args), command_support::RunningPrefix(*page, args));
    return 0;
}

// Changes the stored recognition language and renames the events of spoken words to match, inside
// one savepoint. Words of the two languages belong together by MLVIDR. The recogniser is
// configured for the new language after the savepoint is released, the transaction committed and a
// new exclusive one begun.
int32_t CmdRecognitionLanguage(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = ReadyState(page, args, true, false);
    if (state == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*state);
    const CString prefix = command_support::RunningPrefix(*page, args);
    Query query(state->projectDatabase);
    const CString current = GetTerminalParameter(&query, u"VOICE_LANG_ASR");
    const CString next = EvaluateNumericField(*page, args.parameters, args.context);
    CString code;
    GetSpeechLanguage(ToInt(next), CString(), &code, nullptr);
    // Compared as numbers and before the unload, so choosing the current language again leaves a
    // working recogniser untouched.
    if (ToInt(current) == ToInt(next)) {
        Succeed(args);
        return 0;
    }
    engine.UninitializeAsr();
    static constexpr const char16_t* kSavepoint = u"_ZQ_ASR_SetLanguage_QZ_";
    // Everything or nothing: every way out before the release rolls the savepoint back,
    // also one that throws (out of memory).
    SavepointGuard<Query> savepoint(query, kSavepoint, SavepointUnwind::RollBack);
    if (!savepoint.Begin()) {
        Fail(args, -105, u"Error initializing transaction!\r\n" + query.errorText, u"1.377");
        return 0;
    }
    // The message is put together before this runs, so it still holds the error text of the failed
    // statement and not one from the rollback.
    auto rollBack = [&](int32_t errorCode, const CString& message, const char16_t* location) {
        savepoint.Rollback();
        Fail(args, errorCode, message, location);
        return 0;
    };
    if (!SetTerminalParameter(&query, u"VOICE_LANG_ASR", next, false))
        return rollBack(-108, u"Error modifying defalut ASR language!", u"1.378");
    // differs: recognition-language-values-bound
    // The language numbers, words and ids are bound as values, never put into the text.
    const CString currentNumber = CString(std::to_string(ToInt(current)));
    const CString nextNumber = CString(std::to_string(ToInt(next)));
    Query words(state->projectDatabase);
    if (!words.ExecuteWithValues(u"Select MLVVAL, MLVIDR From " + prefix +
                                     u"MFMLV Where MLVIDL=CAST(? AS INTEGER) And MLVTYP=1",
                                 {currentNumber}, true))
        return rollBack(-103, u"Error reading word list!\r\n" + words.errorText, u"1.379");
    // A second query, so that the walk over the old words keeps its rows while each of them is
    // looked up and updated.
    Query second(state->projectDatabase);
    for (bool more = words.MoveFirst(); more; more = words.MoveNext()) {
        const CString oldWord = words.GetField(0), id = words.GetField(1);
        if (!second.ExecuteWithValues(u"Select MLVVAL From " + prefix +
                                          u"MFMLV Where MLVIDL=CAST(? AS INTEGER) And MLVIDR=?",
                                      {nextNumber, id}, true))
            return rollBack(-103, u"Error reading word list!\r\n" + second.errorText, u"1.380");
        // A word without a translation keeps its events.
        if (!second.MoveFirst())
            continue;
        // Copied out first, since the same query object then runs the update.
        const CString newWord = second.GetField(0);
        // When "yes" becomes "oui", an action on V_yes moves to V_oui, the name
        // HandleRecognitionResult raises for that word. An event stored as V_YES is renamed too.
        if (!second.ExecuteWithValues(u"Update " + prefix + u"MFACT Set ACTEVN=? Where ACTEVN=?  COLLATE NOCASE",
                                      {u"V_" + newWord, u"V_" + oldWord}))
            return rollBack(-103, u"Error updating word events!\r\n" + second.errorText, u"1.381");
    }
    // differs: recognition-language-values-bound
    // A release that fails twice rolls the savepoint back: nothing is renamed.
    if (!savepoint.Release()) {
        Fail(args, -106, u"Error commiting transaction!\r\n" + query.errorText, u"1.382");
        return 0;
    }
    if (!query.Commit()) {
        Fail(args, -106, u"Error commiting transaction!\r\n" + query.errorText, u"1.383");
        return 0;
    }
    // The commit ended the transaction, so a new one is opened before the recogniser is
    // configured.
    if (!query.BeginExclusiveTransaction()) {
        Fail(args, -105, u"Error initializing exclusive transaction on project database!\r\n" + query.errorText,
             u"1.384");
        return 0;
    }
    Succeed(args);
    ConfigureSpeechRecognizer(ToInt(next), engine.AcousticModel(), VocabularyFilesOf(*state, code), false, *state,
                              Errors(args), prefix);
    return 0;
}

}  // namespace voice
