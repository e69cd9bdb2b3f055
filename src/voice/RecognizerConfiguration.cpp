// The recognizer configuration: terminal parameters, substitution rows, the recognise
// actions' word lists and the word-event list, gathered and passed to LoadAsrLibrary.
#include "voice/RecognizerConfiguration.h"

#include "foundation/Tokenizer.h"
#include "platform/ui/MessageBox.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "runtime/Variables.h"
#include "voice/VoiceCommandSupport.h"
#include "voice/VoiceEngine.h"

#include <algorithm>

namespace voice {

namespace {

// Numbers fields from 1. A number of 0 or one past the end gives an empty string, so records with
// fewer fields can be read without checking their length first.
CString Field(const std::vector<CString>& fields, size_t number)
{
    return number >= 1 && number <= fields.size() ? fields[number - 1] : CString();
}

// The vector is read only when kind is above 1, and must then hold six elements: length check,
// minimum, maximum, confirmation flag, substitution mode and decimal flag. SixFrom always supplies
// that many.
WordEntry Collected(const CString& word, int32_t kind, const std::vector<CString>& six)
{
    WordEntry entry;
    entry.text = word;
    entry.kind = kind;
    if (kind > 1) {
        entry.lengthCheck = ToInt(six[0]);
        // When the length check is "0" the bounds are replaced by "0", so leftover limits do not
        // reach the entry: "0", "3", "5" is stored as 0, "0", "0".
        entry.minimumLength = six[0] == u"0" ? CString(u"0") : six[1];
        entry.maximumLength = six[0] == u"0" ? CString(u"0") : six[2];
        entry.needsConfirmationWord = six[3] == u"1";
        entry.substitutionMode = ToInt(six[4]);
        entry.decimalAllowed = six[5] == u"1";
    }
    return entry;
}

// Takes six consecutive fields starting at the 1-based position first. Fields beyond the end
// become empty strings, which keeps the fixed indexes in Collected valid.
std::vector<CString> SixFrom(const std::vector<CString>& fields, size_t first)
{
    std::vector<CString> six;
    for (size_t i = 0; i < 6; ++i)
        six.push_back(Field(fields, first + i));
    return six;
}

}  // namespace

// Only builds the names; whether the files exist is not checked. Folder "C:\App", project "Shop"
// and code "ENU" give "C:\App\Shop.ENU.QCT" and its two siblings.
VocabularyFiles VocabularyFilesOf(const AppState& state, const CString& code)
{
    const CString base = state.folders.applicationFolder + u"\\" + state.mainProjectName + u"." + code;
    return VocabularyFiles{base + u".QCT", base + u".QTC", base + u".QCU"};
}

// Gathers everything first and calls LoadAsrLibrary once at the end. Some values go directly into
// the engine's fields, the others into the settings. The direct ones are written before the action
// queries run, so a failure there returns false with those fields already changed.
bool ConfigureSpeechRecognizer(int32_t language, const CString& acousticModel, const VocabularyFiles& files,
                               bool showMessages, AppState& state, ErrorRecord* record, const CString& prefix)
{
    // This exit comes before the fail helper exists, so it sets no error record and shows no
    // message.
    if (!state.flags.asrReady)
        return false;
    VoiceEngine& engine = EngineOf(state);
    // Always returns false, so that an error exit can be written as a single return statement.
    auto fail = [&](int32_t code, const CString& message, const CString& location) {
        if (showMessages)
            ui::MessageBox(ui::HWND(), message, CString(), ui::MB_OK);
        SetError(record, code, message, location, 0);
        return false;
    };
    CString code, description;
    GetSpeechLanguage(language, acousticModel, &code, &description);
    if (code.IsEmpty())
        return fail(-1106, u"Invalid voice recognition language!", u"1.386");

    Query query(state.projectDatabase);
    const ShowMessageFunction show = [](const CString& text) { ui::MessageBox(ui::HWND(), text, CString(), ui::MB_OK); };
    // This helper and mlvWord both work through the shared query. They must not be called inside a
    // loop over that query's rows, which is why the action loops only set flags and the words are
    // looked up afterwards.
    auto parameter = [&](const char16_t* name) { return GetTerminalParameter(&query, name); };
    // The lookup has two steps: the terminal parameter holds an identifier, and the word is read
    // for that identifier in the requested language. An empty parameter gives an empty word
    // without a second read.
    auto mlvWord = [&](const char16_t* name) {
        const CString id = parameter(name);
        return id.IsEmpty() ? CString() : ReadMlvValue(show, query, language, id, CString(), prefix);
    };

    engine.confidenceTolerance = static_cast<uint32_t>(ToInt(parameter(u"Confidence_Tolerance")));
    if (engine.confidenceTolerance != 0) {
        engine.confirmationSentence = mlvWord(u"Confidence_Sentence");
        engine.confirmWord = mlvWord(u"Confidence_Conf_Word");
        engine.cancelWord = mlvWord(u"Confidence_Canc_Word");
        engine.confirmationTolerance = ToInt(parameter(u"Confirmat_Tolerance"));
        engine.confirmationTimeout = ToInt(parameter(u"Confirmat_Timeout"));
        // A timeout that converts to 0 is replaced by 10, so the engine does not receive 0 from
        // this block.
        if (engine.confirmationTimeout == 0)
            engine.confirmationTimeout = 10;
    }
    engine.decimalWord = mlvWord(u"Voice_Dec_Reco");
    engine.decimalText = parameter(u"Voice_Dec_Ret");
    engine.recogniserOption = 1;

    // Substitution list 1.
    engine.writtenForms.clear();
    engine.spokenForms.clear();
    CString writtenText, spokenText;
    bool anySpoken = false;
    {
        Query rows(state.projectDatabase);
        if (QueryMlvValues(show, rows, language, CString(), u"2", prefix)) {
            for (bool more = rows.MoveFirst(); more; more = rows.MoveNext()) {
                const CString value = rows.GetField(0);
                // A row holds the written and the spoken form separated by U+0002. Without the
                // separator the whole value is the written form and the spoken one is empty.
                const int split = value.Find(u'\x02');
                CString written = split >= 0 ? value.Left(split) : value;
                CString spoken = split >= 0 ? value.Mid(split + 1) : CString();
                written.TrimRight();
                spoken.TrimRight();
                // A missing spoken form is filled with the written one, so both lists keep the
                // same length and matching positions. anySpoken records whether any row had a
                // spoken form of its own.
                if (!spoken.IsEmpty())
                    anySpoken = true;
                else
                    spoken = written;
                // Each form is quoted and joined with a bar. The rows "km" with "kilometre" and
                // "OK" alone give "km" | "OK" as written text and "kilometre" | "OK" as spoken
                // text, quotes included.
                writtenText += (writtenText.IsEmpty() ? u"\"" : u" | \"") + written + u"\"";
                spokenText += (spokenText.IsEmpty() ? u"\"" : u" | \"") + spoken + u"\"";
                engine.writtenForms.push_back(written);
                engine.spokenForms.push_back(spoken);
            }
        }
    }
    // If no row had its own spoken form, the pairs would only map texts to themselves, so both
    // engine lists and the spoken text are dropped. The written text is kept and still goes into
    // the settings.
    if (!anySpoken) {
        engine.writtenForms.clear();
        engine.spokenForms.clear();
        spokenText.Empty();
    }

    // The words and patterns of the recognise actions.
    // differs: recognizer-entries-by-value
    // Entries are compared as the library reads them, so texts that convert alike ("" and
    // "0" for a flag, "02" and "2") give one entry.
    std::vector<WordEntry> collected;
    // Adds an entry only if an equal one is not there yet, so the first occurrence fixes its
    // position in the word list.
    auto collect = [&collected](const WordEntry& entry) {
        if (std::find(collected.begin(), collected.end(), entry) == collected.end())
            collected.push_back(entry);
    };
    bool activationNeeded = false;
    if (!query.Execute(u"Select ACTPAR, ACTIDJ, ACTIDC From " + prefix + u"MFACT Where ACTACT = 83"))
        return fail(-412, u"Error reading actions from project database!", u"1.388");
    for (bool more = query.MoveFirst(); more; more = query.MoveNext()) {
        // The action's parameters are separated by U+0002. Field 1 is the word list, 2 the kind, 4
        // to 9 the six pattern values, and 11 the activation flag; one action with that flag is
        // enough to request the activation word.
        const std::vector<CString> fields = Split(query.GetField(0), u'\x02');
        if (Field(fields, 11) == u"1")
            activationNeeded = true;
        const int32_t kind = ToInt(Field(fields, 2));
        // The action's own pattern has no text and is collected apart from the words in its list.
        if (kind > 1)
            collect(Collected(CString(), kind, SixFrom(fields, 4)));
        CString list = Field(fields, 1);
        list.TrimRight();
        // Items are separated by U+0004 and their parts by U+0005. The loop variable is a copy, so
        // it can be trimmed. An item may carry its own kind in part 3 and its pattern values in
        // parts 4 to 9.
        for (CString item : Split(list, u'\x04')) {
            item.TrimRight();
            if (item.IsEmpty())
                continue;
            const std::vector<CString> parts = Split(item, u'\x05');
            const CString word = PickWord(Field(parts, 1), Field(parts, 2), language);
            const int32_t itemKind = ToInt(Field(parts, 3));
            collect(itemKind > 1 ? Collected(word, itemKind, SixFrom(parts, 4)) : WordEntry::Plain(word));
        }
    }
    // Executing again replaces the first result set, so this has to follow the loop above. In
    // these actions the list is field 2 and its items give plain words only, without patterns.
    if (!query.Execute(u"Select ACTPAR, ACTIDJ, ACTIDC From " + prefix + u"MFACT Where ACTACT = 208"))
        return fail(-412, u"Error reading a set of actions!", u"1.389");
    for (bool more = query.MoveFirst(); more; more = query.MoveNext()) {
        CString list = Field(Split(query.GetField(0), u'\x02'), 2);
        list.Trim();
        for (const CString& item : Split(list, u'\x04')) {
            const std::vector<CString> parts = Split(item, u'\x05');
            CString word = PickWord(Field(parts, 1), Field(parts, 2), language);
            word.TrimRight();
            if (!word.IsEmpty())
                collect(WordEntry::Plain(word));
        }
    }
    // The confirm and cancel words join the same list as the actions' words; collect drops them if
    // an action already uses them.
    if (!engine.confirmWord.IsEmpty())
        collect(WordEntry::Plain(engine.confirmWord));
    if (!engine.cancelWord.IsEmpty())
        collect(WordEntry::Plain(engine.cancelWord));

    VoiceEngine::AsrSettings settings;
    // Must be evaluated before the list is moved into the settings on the next line, because the
    // moved-from vector no longer has dependable contents.
    const bool needsConfirmation = std::any_of(collected.begin(), collected.end(),
                                               [](const WordEntry& entry) { return entry.needsConfirmationWord; });
    settings.words = WordList(std::move(collected));
    settings.confirmationWord = needsConfirmation ? mlvWord(u"Confirmation_Word") : CString();
    settings.activationWord = activationNeeded ? mlvWord(u"VOICE_ACTIVATION_WORD") : CString();
    {
        Query rows(state.projectDatabase);
        // The word events are joined with "|" and no spaces; no rows, or a failed query, leave the
        // text empty.
        if (QueryMlvValues(show, rows, language, CString(), u"1", prefix))
            for (bool more = rows.MoveFirst(); more; more = rows.MoveNext())
                settings.wordEvents += (settings.wordEvents.IsEmpty() ? u"" : u"|") + rows.GetField(0);
    }
    settings.folder = state.folders.workingFolder;
    settings.languageDescription = description;
    settings.language = language;
    settings.acousticModel = acousticModel;
    settings.writtenForms = writtenText;
    settings.spokenForms = spokenText;
    settings.extraEvent = ToInt(parameter(u"VOICE_RECEXTRAEVENT"));
    settings.threadQuantum = ToInt(parameter(u"VOICE_THREAD_QUAN"));
    settings.threadPriority = ToInt(parameter(u"VOICE_THREAD_PRIO"));
    settings.initialBeamWidth = ToInt(parameter(u"VOICE_INIT_BEAM_WIDTH"));
    settings.firstPassDistance = ToInt(parameter(u"VOICE_FIRSTPASS_DISTANCE"));
    settings.maxNBestSecondPass = ToInt(parameter(u"MaxNBest_SecondPass"));
    settings.accuracy = ToInt(parameter(u"Accuracy"));
    settings.trailingSilence = ToInt(parameter(u"Trailing_Silence"));
    settings.qctPath = files.qct;
    settings.qtcPath = files.qtc;
    settings.qcuPath = files.qcu;
    // An empty result means success. Otherwise the record takes the engine's own code, and its
    // location is appended to "1.390;" so that both levels can be seen.
    const CString failure = engine.LoadAsrLibrary(settings);
    if (!failure.IsEmpty()) {
        if (showMessages)
            ui::MessageBox(ui::HWND(), failure, CString(), ui::MB_OK);
        SetError(record, engine.ErrorCode(), failure, u"1.390;" + engine.ErrorLocation(), 0);
        return false;
    }
    // Clears the record so that an error from an earlier call is not taken for the result of this
    // one.
    ClearError(record);
    return true;
}

}  // namespace voice
