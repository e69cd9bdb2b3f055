// The voice engine: the two library bindings, speech, recognition, the phrase matcher
// with its confirmation dialogue and prompted recognition.
#include "voice/VoiceEngine.h"

#include "actions/RaiseEvent.h"
#include "actions/ReferenceAssignment.h"
#include "pages/CMyFormDlg.h"
#include "pages/PagesInternal.h"
#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/Sound.h"
#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Messages.h"

#include <algorithm>
#include <initializer_list>
#include <exception>
#include <memory>
#include <optional>
#include <cstring>

namespace voice {

namespace {

// Drives two libraries bound at run time, one that speaks and takes UTF-16 and one that recognises
// and takes UTF-8. A library call answers with an error text or null; Fail keeps the text with a
// code and location, and an empty return means success. Changes to a listening recogniser stop it,
// apply and start it again from the words, target and request kept in members. A heard phrase goes
// through HandleRecognitionResult, which matches, confirms, stores and reacts. The flags for busy,
// activating and handling keep a stop or an unload from falling into the middle of such work.
const QrvChar* Utf16(const std::u16string& text) { return reinterpret_cast<const QrvChar*>(text.c_str()); }
CString FromUtf16(const QrvChar* text) { return CString(reinterpret_cast<const char16_t*>(text)); }
CString FromUtf8(const char* text) { return CString::FromUtf8(text != nullptr ? text : ""); }
// A UTF-8 copy, or none for an empty text where the library takes null.
const char* Utf8OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Whether every path handed to the library is one the host holds as it is (HostBytes): a
// U+0000 would end the library's copy of the path early, at another file's name.
bool HostHoldsPaths(std::initializer_list<const CString*> paths)
{
    for (const CString* path : paths)
        if (!platform::HostBytes(*path))
            return false;
    return true;
}

// The location tells which export is missing, as a base plus the name's place in the list: the
// speech library's ISetSpeed, at index 2, gives 8 + 2 and so "5.10". Reordering a list changes
// these locations.
CString MissingLocation(int number) { return u"5." + CString(std::to_string(number)); }

// How often the page's thread, waiting for a text to be spoken, looks whether the run is
// ending; and how long the run's end gives the speech library to stop and end.
constexpr uint32_t kSpeakerLookMs = 50;
constexpr uint32_t kLibraryEndBoundMs = 300;

// Compares with case. An empty part matches nothing, otherwise an entry without a word would match
// every phrase.
bool StartsWith(const CString& text, const CString& part)
{
    return !part.IsEmpty() && text.GetLength() >= part.GetLength() && text.Left(part.GetLength()) == part;
}

// True when the phrase ends with the word (any case); the word and the blanks before it
// are removed.
bool StripConfirmationWord(CString& phrase, const CString& word)
{
    // "12 34 OKAY" with the word "okay" leaves "12 34". With no confirmation word configured this
    // returns false, so an entry that asks for one turns every phrase away.
    if (word.IsEmpty() || phrase.GetLength() < word.GetLength() ||
        phrase.Right(word.GetLength()).CompareNoCase(word) != 0)
        return false;
    phrase = phrase.Left(phrase.GetLength() - word.GetLength());
    phrase.TrimRight();
    return true;
}

int Number(const CString& text) { return std::atoi(text.ToUtf8().c_str()); }

// An empty minimum reads as 0 and sets no lower bound. An empty maximum reads as 0 too and allows
// only the empty value, so "*" is the one way to lift the upper bound.
bool LengthAllowed(int length, const CString& minimum, const CString& maximum)
{
    return length >= Number(minimum) && (maximum == u"*" || length <= Number(maximum));
}

// The length check of a free value: the whole value is at least the minimum; unless the
// maximum is "*", the parts before and after the first decimal text (decimals allowed)
// or else the whole value are at most the maximum.
bool FreeValueLengthAllowed(const CString& value, const WordEntry& entry, const CString& decimalText)
{
    if (value.GetLength() < Number(entry.minimumLength))
        return false;
    if (entry.maximumLength == u"*")
        return true;
    const int maximum = Number(entry.maximumLength);
    // For "123,45" with "," as the decimal text and a maximum of 3, the comma is at 3 and the
    // fraction has 6 - 3 - 1 = 2 characters, so the value passes although it is 6 long. Without
    // decimals allowed the whole length counts and it fails.
    const int at = entry.decimalAllowed && !decimalText.IsEmpty() ? value.Find(decimalText) : -1;
    if (at < 0)
        return value.GetLength() <= maximum;
    return at <= maximum && value.GetLength() - at - decimalText.GetLength() <= maximum;
}

}  // namespace

// ---- Word lists ---------------------------------------------------------------------------

WordEntry WordEntry::Plain(const CString& word)
{
    WordEntry entry;
    entry.text = word;
    return entry;
}

WordList::WordList(std::vector<WordEntry> entries) : m_entries(std::move(entries)) { Build(); }

// Copies the entries alone and builds the rest anew. The records hold pointers into their list's
// own texts, so copied records would point into the other list and dangle once it is gone.
WordList& WordList::operator=(const WordList& other)
{
    if (this != &other) {
        m_entries = other.m_entries;
        Build();
    }
    return *this;
}

void WordList::Build()
{
    m_texts.clear();
    m_records.clear();
    m_texts.reserve(m_entries.size() * 3);
    for (const WordEntry& entry : m_entries) {
        m_texts.push_back(entry.text.Str());
        m_texts.push_back(entry.minimumLength.Str());
        m_texts.push_back(entry.maximumLength.Str());
    }
    // A second loop, run when all texts are in place: adding a text can move the strings, and a
    // short string keeps its characters inside itself, so pointers taken earlier would dangle.
    // Entry i owns the texts 3i to 3i + 2; for entry 2 these are the word at 6, the minimum at 7
    // and the maximum at 8.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const WordEntry& entry = m_entries[i];
        RecognitionWord record{};
        record.text = reinterpret_cast<QrvChar*>(m_texts[i * 3].data());
        record.kind = entry.kind;
        record.lengthCheck = entry.lengthCheck;
        record.minimumLength = reinterpret_cast<QrvChar*>(m_texts[i * 3 + 1].data());
        record.maximumLength = reinterpret_cast<QrvChar*>(m_texts[i * 3 + 2].data());
        record.needsConfirmationWord = entry.needsConfirmationWord ? 1 : 0;
        record.substitutionMode = entry.substitutionMode;
        record.decimalAllowed = entry.decimalAllowed ? 1 : 0;
        m_records.push_back(record);
    }
}

void GetSpeechLanguage(int32_t language, const CString& suffix, CString* code, CString* description)
{
    static constexpr const char16_t* kCodes[] = {u"ENU", u"FRF", u"GED", u"JPJ", u"PTP", u"SPE", u"ITI"};
    static constexpr const char16_t* kNames[] = {u"American English ", u"French ", u"German Germany ",
                                                 u"Japanese ",         u"Portuguese ", u"European Spanish ",
                                                 u"Italian "};
    // A number outside 1 to 7 leaves both outputs as they were, so callers start with an empty
    // code and find it empty afterwards.
    if (language < 1 || language > 7)
        return;
    if (code != nullptr)
        *code = kCodes[language - 1];
    // The names end in a blank so that the suffix can follow directly.
    if (description != nullptr)
        *description = CString(kNames[language - 1]) + suffix;
}

// ---- Engine -------------------------------------------------------------------------------

VoiceEngine::VoiceEngine(AppState& state) : m_state(state) {}

VoiceEngine::~VoiceEngine()
{
    // Must stand before the unloads: waits can throw RunEnding when the run ends, and an exception
    // that leaves a destructor ends the program.
    const platform::RunEndNoUnwinding noUnwinding;
    UninitializeTts();
    UninitializeAsr();
}

// Returns the message so that a caller can fail in one return statement. ReportEngine later reads
// the code and location kept here. Outer calls put their own location in front, so "5.84;5.105"
// reads from the outer step to the inner one.
CString VoiceEngine::Fail(int32_t code, const CString& message, const CString& location)
{
    m_errorCode = code;
    m_errorMessage = message;
    m_errorLocation = location;
    return m_errorMessage;
}

CString VoiceEngine::RefusePath(const char16_t* location)
{
    platform::SetLastError(platform::kErrorInvalidName);
    return Fail(-1104, platform::GetSystemMessage(platform::kErrorInvalidName), location);
}

// Gives up after kWaitSteps pauses of kWaitStepMs and does not tell the caller, who goes on even
// if the flag is still set. Code after a wait must therefore cope with a flag that never cleared.
void VoiceEngine::WaitWhile(const std::atomic<uint8_t>& flag, bool untilRunEnd)
{
    // differs: voice-busy-not-waited-at-run-end
    // The run's end stops the recogniser without waiting for its busy flag: a library that
    // keeps it set would hold the end's steps (the root page's close) for 20 s.
    for (int step = 0; step < kWaitSteps && flag.load() != 0 && !(untilRunEnd && platform::RunEndRequested()); ++step)
        platform::Sleep(kWaitStepMs);
}

// Handle, exports and loaded flag change together, because the other methods take a handle that is
// not null as leave to call through the exports. It does not end the library: after an initialize
// the caller must call uninitialize first.
void VoiceEngine::FreeTts()
{
    if (m_tts != nullptr)
        platform::FreeLibrary(m_tts);
    m_tts = nullptr;
    m_ttsExports = TtsExports{};
    m_state.ttsLoaded = false;
}

// Drops m_listening as well, so that a later stop and restart does not try to resume a recogniser
// whose library is gone.
void VoiceEngine::FreeAsr()
{
    if (m_asr != nullptr)
        platform::FreeLibrary(m_asr);
    m_asr = nullptr;
    m_asrExports = AsrExports{};
    m_listening = false;
    m_state.asrLoaded = false;
}

// Ends the library loaded before, binds the exports, chooses the sound output and initialises with
// the current speed and volume. Each failure frees the library again, so on return either all of
// it works or none is loaded.
CString VoiceEngine::LoadTtsLibrary(const CString& folder, const CString& languageCode, const CString& languageName,
                                    const CString& voiceName)
{
    UninitializeTts();
    m_tts = platform::LoadLibrary(u"QRV_TTS_DLL.dll");
    if (m_tts == nullptr)
        return Fail(-801, u"Error loading QRV_TTS_DLL!", u"5.1");
    static constexpr const char* kNames[] = {"IInitialize", "ISpeak", "ISetSpeed", "ISetVolume", "IStop",
                                             "IUninitialize"};
    // The slots follow the order of kNames; a name and its slot must be moved together or one
    // export would be called as another.
    void** slots[] = {reinterpret_cast<void**>(&m_ttsExports.initialize), reinterpret_cast<void**>(&m_ttsExports.speak),
                      reinterpret_cast<void**>(&m_ttsExports.setSpeed), reinterpret_cast<void**>(&m_ttsExports.setVolume),
                      reinterpret_cast<void**>(&m_ttsExports.stop),
                      reinterpret_cast<void**>(&m_ttsExports.uninitialize)};
    for (int i = 0; i < 6; ++i) {
        *slots[i] = platform::GetProcAddress(m_tts, kNames[i]);
        if (*slots[i] == nullptr) {
            // A partly bound library is not kept: no unresolved export can be reached.
            FreeTts();
            return Fail(-804, u"Error loading QRV_TTS_DLL functions!", MissingLocation(8 + i));
        }
    }
    // differs: speech-sound-device
    // A library that can choose its output speaks on the device the other sounds use.
    if (auto setOutput = reinterpret_cast<QrvTtsSetAudioOutput>(platform::GetProcAddress(m_tts, "ISetAudioOutput"))) {
        // Chosen before initialize. This export may be absent, unlike the six above, but if it is
        // there and fails, the load fails.
        if (const QrvChar* error = setOutput(platform::SoundOutputDevice().c_str())) {
            const CString message = FromUtf16(error);
            FreeTts();
            return Fail(-1102, message, u"5.14");
        }
    }
    CString path = folder;
    if (path.IsEmpty() || path[path.GetLength() - 1] != u'\\')
        path += u'\\';
    // Utf16 returns a pointer into its argument, so the texts are held in named strings until
    // initialize has returned.
    const std::u16string folderText = path.Str(), languageText = languageName.Str(), voiceText = voiceName.Str();
    const QrvChar* error =
        m_ttsExports.initialize(0, Utf16(folderText), Utf16(languageText), Utf16(voiceText), &m_librarySignal,
                                std::clamp(speed, 1, 100), std::clamp(volume, 0, 100));
    // Set before the error is looked at, so the engine names the language and voice last asked for
    // even when their load fails.
    m_ttsLanguageCode = languageCode;
    m_ttsLanguageName = languageName;
    m_ttsVoiceName = voiceName;
    if (error != nullptr) {
        const CString message = FromUtf16(error);
        // The library is told to end even after a failed initialize, and before it is freed, while
        // its code can still be called.
        m_ttsExports.uninitialize();
        FreeTts();
        return Fail(-1102, message, u"5.14");
    }
    m_state.ttsLoaded = true;
    return CString();
}

// Loads the recogniser in order: end the old one, bind every export, copy the settings the engine
// needs later, initialise, then set a first signal strength. A missing export or a failed
// initialize leaves no library loaded.
CString VoiceEngine::LoadAsrLibrary(const AsrSettings& settings)
{
    UninitializeAsr();
    m_asr = platform::LoadLibrary(u"QRV_ASR_DLL.dll");
    if (m_asr == nullptr)
        return Fail(-801, u"Error loading QRV_ASR_DLL!", u"5.23");
    static constexpr const char* kNames[] = {
        "IInitialize",          "ISelectWords",          "IActivateRecognizer",
        "IStopRecognizer",      "IUninitialize",         "ISetSignalStrength",
        "ISetDinamicCharAllias", "IGetSignalInfo",       "IStartAudioRecording",
        "IStopAudioRecording",  "ISPA_ApplyProfile",     "ISPA_Initialize",
        "ISPA_Terminate",       "ISPA_LoadProfileForTraining", "ISPA_SaveProfile",
        "ISPA_TrainWord",       "ISPA_StopTrainWord",    "IUSW_ApplyProfile",
        "IUSW_Initialize",      "IUSW_Terminate",        "IUSW_LoadProfileForTraining",
        "IUSW_SaveProfile",     "IUSW_TrainWord",        "IUSW_StopTrainWord",
        "IUSW_AcceptTraining",  "IUSW_RejectTraining",   "IUSW_RemoveWord",
        "IUSW_RemoveWordFromStoredProfile", "IUSW_FetchTrainedWordsList", "IUSW_FreeTrainedWordsList"};
    // The export table is filled as a plain array of pointers, so the names must stand in the
    // order of the members of AsrExports. The assertion notices a member added or removed but not
    // two that changed places.
    static_assert(sizeof(AsrExports) == 30 * sizeof(void*));
    void** slots = reinterpret_cast<void**>(&m_asrExports);
    for (int i = 0; i < 30; ++i) {
        slots[i] = platform::GetProcAddress(m_asr, kNames[i]);
        if (slots[i] == nullptr) {
            FreeAsr();
            return Fail(-804, u"Error loading QRV_ASR_DLL functions!", MissingLocation(54 + i));
        }
    }
    // Spoken feedback and the demand for an activation word start switched off with each load, so
    // what SetResultOptions or SelectWords set before a reload is gone afterwards.
    m_speakResults = false;
    m_speakEveryResult = false;
    CString folder = settings.folder;
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != u'\\')
        folder += u'\\';
    m_language = settings.language;
    m_acousticModel = settings.acousticModel;
    m_confirmationWord = settings.confirmationWord;
    m_activationWord = settings.activationWord;
    m_activationRequired = false;
    // The library is given the address of this field and keeps its accuracy there, so the engine
    // must not go away before the library; the destructor unloads it first.
    m_accuracy = settings.accuracy;
    const std::string folderText = folder.ToUtf8(), description = settings.languageDescription.ToUtf8(),
                      confirmation = settings.confirmationWord.ToUtf8(), activation = settings.activationWord.ToUtf8(),
                      written = settings.writtenForms.ToUtf8(), spoken = settings.spokenForms.ToUtf8(),
                      decimal = decimalWord.ToUtf8(), qct = settings.qctPath.ToUtf8(),
                      qtc = settings.qtcPath.ToUtf8(), events = settings.wordEvents.ToUtf8(),
                      qcu = settings.qcuPath.ToUtf8();
    // The confirmation and activation words, both lists of forms and the decimal word go as null
    // when empty. The paths and the word events go as an empty text instead.
    const char* error = m_asrExports.initialize(
        0, folderText.c_str(), description.c_str(), settings.words.Records(), settings.words.Count(),
        Utf8OrNull(confirmation), Utf8OrNull(activation), Utf8OrNull(written), Utf8OrNull(spoken), Utf8OrNull(decimal),
        settings.trailingSilence, &m_accuracy, settings.maxNBestSecondPass, settings.firstPassDistance,
        settings.initialBeamWidth, settings.threadPriority, settings.threadQuantum, settings.extraEvent,
        &m_librarySignal, 0, qct.c_str(), qtc.c_str(), events.c_str(), qcu.c_str());
    if (error != nullptr) {
        const CString message = FromUtf8(error);
        m_asrExports.uninitialize();
        FreeAsr();
        return Fail(-1104, message, u"5.84");
    }
    m_state.asrLoaded = true;
    // Possible only now, since SetSignalStrength needs the bound and initialised library. A
    // failure here is returned with both locations, but the library stays loaded.
    if (!SetSignalStrength(-2500, 50).IsEmpty()) {
        m_errorLocation = u"5.84;" + m_errorLocation;
        return m_errorMessage;
    }
    return CString();
}

// Ends the library in one of two ways. During the run it does so on this thread and takes the time
// the library needs. At the run's end it uses a thread with a time limit and, if that passes,
// leaves the library loaded instead of freeing it.
CString VoiceEngine::UninitializeTts()
{
    if (m_tts == nullptr)
        return CString();
    if (!platform::RunEndRequested()) {
        m_ttsExports.uninitialize();
        FreeTts();
        return CString();
    }
    // The run's end stops the speech instead of waiting for it to be said (the output's
    // samples dropped, not played out), and gives the library a bounded time to end: an
    // output that takes nothing more holds the library's thread, which is left there. The
    // wait is the end's own (the engine ends from a destructor): it never unwinds.
    const platform::RunEndDutyScope duty;
    // The thread works on its own copy, because LeaveTts clears the member while the thread may
    // still be calling. The event is shared for the same reason: it must last until the slower
    // side is done with it.
    const TtsExports exports = m_ttsExports;
    auto ended = std::make_shared<platform::Event>(true, false);
    platform::Thread closer;
    if (!closer.Start([exports, ended](std::stop_token) {
            exports.stop();
            exports.uninitialize();
            ended->Set();
        })) {
        // Without a thread the wait could not be bounded, so the library is left without being
        // ended.
        LeaveTts();
        return CString();
    }
    if (platform::WaitForSingleObject(*ended, kLibraryEndBoundMs) != platform::kWaitObject0) {
        // The thread is still inside the library. Freeing it would take the code away under a
        // running thread, so both are left behind.
        closer.Detach();
        LeaveTts();
        return CString();
    }
    closer.Join();
    FreeTts();
    return CString();
}

// Forgets the library without freeing it, for when a thread may still be running in its code. From
// then on the speech calls answer "TTS not initialized!", and a later load starts from an empty
// handle.
void VoiceEngine::LeaveTts()
{
    m_tts = nullptr;
    m_ttsExports = TtsExports{};
    m_state.ttsLoaded = false;
}

// Waits for a result being handled, stops the recogniser, ends the library and frees it. The
// library is freed even when its own ending fails; that failure is still returned.
CString VoiceEngine::UninitializeAsr()
{
    // differs: voice-unload-wait-bounded
    // The matcher clears its flag before it raises events; a stuck flag is waited for no
    // longer than the recogniser's busy flag.
    for (int step = 0; step < kWaitSteps && m_handlingResult.load(); ++step)
        platform::Sleep(kWaitStepMs);
    m_errorMessage.Empty();
    if (m_asr != nullptr) {
        StopRecognizer();
        // A failed stop may have left its message here. It is dropped, since the library is ended
        // next anyway and only that outcome is the answer.
        m_errorMessage.Empty();
        if (const char* error = m_asrExports.uninitialize())
            Fail(-1104, FromUtf8(error), u"5.85");
        FreeAsr();
    }
    return m_errorMessage;
}

// ---- Speech -------------------------------------------------------------------------------

CString VoiceEngine::Speak(const CString& text, bool mode)
{
    if (m_tts == nullptr)
        return Fail(-1101, u"TTS not initialized!", u"5.15");
    // Done here for all callers, so a sentence or feedback with capitals reaches the library in
    // lower case.
    CString lower = text;
    lower.MakeLower();
    // What the speaking thread uses is its own: the page's thread may leave it behind.
    struct Speech {
        std::u16string buffer;
        QrvTtsSpeak speak = nullptr;
        bool mode = false;
        std::optional<CString> failure;
        void SpeakIt()
        {
            if (const QrvChar* error = speak(0, Utf16(buffer), mode ? 1 : 0))
                failure = FromUtf16(error);
        }
    };
    auto speech = std::make_shared<Speech>();
    speech->buffer = lower.Str();
    speech->speak = m_ttsExports.speak;
    speech->mode = mode;
    // A text spoken to its end waits in the library until it has been played: it is spoken
    // on a thread of its own, whose end the page's thread waits for through the serving
    // wait, so the page keeps taking a person's input and its handed work meanwhile. The
    // run's end ends that wait: the text is left to its thread, inside the library, which
    // is left loaded and no longer called; the command fails nothing.
    platform::Thread speaker;
    // With mode off, or when no thread can be started, the text is spoken from this thread in the
    // branch below, so a failed start costs the page its responsiveness but not the speech.
    if (mode && speaker.Start([speech](std::stop_token) { speech->SpeakIt(); })) {
        const auto leave = [&] {
            speaker.Detach();
            LeaveTts();
        };
        try {
            while (speaker.WaitForEnd(kSpeakerLookMs) == platform::kWaitTimeout) {
                if (platform::RunEndRequested()) {
                    leave();
                    return CString();
                }
            }
        } catch (const platform::RunEnding&) {
            // The run's end unwinds the command: the thread is left first.
            leave();
            throw;
        }
        // Joined before the failure is read: the thread writes it, and the join makes that write
        // complete and visible here.
        speaker.Join();
    } else {
        speech->SpeakIt();
    }
    if (speech->failure)
        return Fail(-1102, *speech->failure, u"5.16");
    return CString();
}

CString VoiceEngine::SetSpeed(int32_t value)
{
    if (m_tts == nullptr)
        return Fail(-1101, u"TTS not initialized!", u"5.17");
    if (const QrvChar* error = m_ttsExports.setSpeed(0, std::clamp(value, 1, 100)))
        return Fail(-1102, FromUtf16(error), u"5.18");
    // Kept as asked and only once the library has accepted it. A value of 150 is sent as 100 and
    // stays 150 here; LoadTtsLibrary limits it again when it hands it to a new library.
    speed = value;
    return CString();
}

CString VoiceEngine::SetVolume(int32_t value)
{
    if (m_tts == nullptr)
        return Fail(-1101, u"TTS not initialized!", u"5.19");
    if (const QrvChar* error = m_ttsExports.setVolume(0, std::clamp(value, 0, 100)))
        return Fail(-1102, FromUtf16(error), u"5.20");
    // Kept like the speed, though the limit starts at 0 here and at 1 there, so the sound can be
    // turned off altogether.
    volume = value;
    return CString();
}

CString VoiceEngine::Stop()
{
    if (m_tts == nullptr)
        return Fail(-1101, u"TTS not initialized!", u"5.21");
    if (const QrvChar* error = m_ttsExports.stop())
        return Fail(-1102, FromUtf16(error), u"5.22");
    return CString();
}

// ---- Recognition --------------------------------------------------------------------------

CString VoiceEngine::SelectWords(WordList words, int32_t resultMode, bool activationWordRequired, uint32_t threshold)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.86");
    if (words.Count() <= 0)
        return Fail(-1104, u"Nothing selected for recognition!", u"5.87");
    WaitForRecogniser();
    // Read before the stop, which clears it; afterwards nothing would tell that the recogniser has
    // to be started again.
    const bool wasListening = m_listening;
    m_activationRequired = activationWordRequired;
    m_threshold = threshold;
    if (wasListening)
        StopRecognizer();
    m_resultMode = resultMode;
    // Kept in the engine beyond the call, because HandleRecognitionResult compares each later
    // phrase with these entries and RestartRecognition selects them again.
    m_words = std::move(words);
    // The library listens below the wanted threshold by the tolerance, and weaker results reach
    // the engine, which can then ask for confirmation. A threshold of 50 with a tolerance of 20
    // gives 30; 10 with 20 gives 0, because the smaller of the two is taken off. Plain unsigned
    // subtraction would wrap round to a huge value.
    const char* error =
        m_asrExports.selectWords(0, m_words.Records(), m_words.Count(), threshold - std::min(threshold, confidenceTolerance));
    m_errorMessage.Empty();
    if (error != nullptr)
        return Fail(-1104, FromUtf8(error), u"5.88");
    if (wasListening) {
        // Resumes in the background with the kept target and request. The null scores do not clear
        // anything: ActivateRecognizer keeps the addresses it was given before.
        m_errorMessage = ActivateRecognizer(false, 0, m_target, nullptr, nullptr, m_requestNoText, m_requestText,
                                            m_requestNumber);
        if (!m_errorMessage.IsEmpty())
            m_errorLocation = u"5.89;" + m_errorLocation;
    }
    return m_errorMessage;
}

CString VoiceEngine::ActivateRecognizer(bool wait, int32_t timeoutSeconds, const CString& target, QrvScore* score,
                                        QrvScore* secondResult, bool noText, const CString& requestText,
                                        int32_t requestNumber)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.90");
    if (m_words.Count() == 0)
        return Fail(-1106, u"Nothing set for recognition!", u"5.158");
    // Marks the time in which the library is being started or waited for, so that StopRecognizer
    // does not stop it halfway. Each way out below must clear it, or a stop waits its full time
    // for nothing.
    m_activating = 1;
    // A wait the run's end unwinds leaves no activation behind for the end's stop to wait for.
    struct ActivatingUnwound {
        std::atomic<uint8_t>& flag;
        // The count is compared with the one at the start, so an activation made while another
        // exception is already unwinding is not mistaken for one that failed.
        const int unwinding = std::uncaught_exceptions();
        ~ActivatingUnwound()
        {
            if (std::uncaught_exceptions() > unwinding)
                flag = 0;
        }
    } activatingUnwound{m_activating};
    WaitForRecogniser();
    m_wait = wait;
    m_timeout = timeoutSeconds;
    m_target = target;
    m_librarySignal = 0;
    // Null means the address given earlier still holds, which lets the restarts pass none.
    if (score != nullptr)
        m_score = score;
    m_busy = 0;
    if (secondResult != nullptr)
        m_secondResult = secondResult;
    m_requestNoText = noText;
    m_requestText = requestText;
    m_requestNumber = requestNumber;
    const std::string request = !requestText.IsEmpty() && !noText ? requestText.ToUtf8() : std::string();
    // Emptied so that a phrase from the activation before is not read as the answer to this one.
    std::memset(m_resultBuffer, 0, sizeof m_resultBuffer);
    // The library gets the addresses of the buffer, the scores and the busy flag. In the
    // background it goes on using them after this call returns, which is why they are not local
    // variables. The timeout goes in milliseconds, 5 seconds as 5000.
    const char* error = m_asrExports.activate(0, wait ? 1 : 0, timeoutSeconds * 1000, m_resultBuffer, m_score,
                                              m_secondResult, &m_state.watchedPageWindow, recogniserOption, &m_busy,
                                              noText ? 1 : 0, Utf8OrNull(request), requestNumber);
    if (error != nullptr) {
        m_activating = 0;
        return Fail(-1104, FromUtf8(error), u"5.91");
    }
    // In the background the call ends here. What is heard later does not come back through this
    // return value.
    if (!wait) {
        m_listening = true;
        m_activating = 0;
        return CString();
    }
    const CString text = ResultText();
    m_activating = 0;
    if (text.IsEmpty())
        return u"Nothing recognized!";
    // Without a score address the result counts as exactly at the threshold. That is not below it,
    // so no confirmation is asked.
    const uint32_t heard = m_score != nullptr ? static_cast<uint32_t>(m_score->load()) : m_threshold;
    // Raises no events and is synchronous: the value is stored in the target, but nothing is typed
    // and the recogniser is not restarted after a confirmation, since the command that waited
    // carries on by itself.
    m_errorMessage = HandleRecognitionResult(text, heard, false, true);
    if (!m_errorMessage.IsEmpty())
        m_errorLocation = u"5.92;" + m_errorLocation;
    return m_errorMessage;
}

CString VoiceEngine::StopRecognizer()
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.101");
    // First lets the recogniser finish what it is busy with, then a starting activation. Both
    // waits are bounded, so the stop is called in the end even if a flag stays set.
    WaitForRecogniser();
    WaitWhile(m_activating);
    // Cleared before the library is asked, so the engine counts as not listening even when the
    // stop fails. Callers that mean to resume must read the flag before they call.
    m_listening = false;
    if (const char* error = m_asrExports.stop())
        return Fail(-1103, FromUtf8(error), u"5.102");
    m_busy = 0;
    return CString();
}

CString VoiceEngine::SetSignalStrength(int32_t threshold, int32_t sensitivity)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.105");
    WaitForRecogniser();
    const bool wasListening = m_listening;
    if (wasListening)
        StopRecognizer();
    if (const char* error = m_asrExports.setSignalStrength(0, threshold, sensitivity))
        return Fail(-1104, FromUtf8(error), u"5.105");
    // Remembered only after the library has taken the values.
    m_signalThreshold = threshold;
    m_signalSensitivity = sensitivity;
    // StopRecognizer's answer is not looked at above, so a message it may have left is removed
    // before this method's own outcome is returned.
    m_errorMessage.Empty();
    if (wasListening) {
        m_errorMessage = ActivateRecognizer(false, 0, m_target, nullptr, nullptr, m_requestNoText, m_requestText,
                                            m_requestNumber);
        if (!m_errorMessage.IsEmpty())
            m_errorLocation = u"5.106;" + m_errorLocation;
    }
    return m_errorMessage;
}

CString VoiceEngine::GetSignalInfo(int32_t* first, int32_t* second)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.113");
    if (const char* error = m_asrExports.getSignalInfo(0, first, second))
        return Fail(-1104, FromUtf8(error), u"5.114");
    return CString();
}

CString VoiceEngine::StartAudioRecording(const CString& path)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.115");
    // The library records by this name: one the host cannot hold (a U+0000, where the
    // library's text would end, or a surrogate without its pair) reaches it as no other name.
    // differs: host-bytes-only
    if (!platform::HostBytes(path)) {
        platform::SetLastError(platform::kErrorInvalidName);
        return Fail(-1104, platform::GetSystemMessage(platform::kErrorInvalidName), u"5.116");
    }
    const std::string text = path.ToUtf8();
    if (const char* error = m_asrExports.startRecording(0, text.c_str()))
        return Fail(-1104, FromUtf8(error), u"5.116");
    return CString();
}

CString VoiceEngine::StopAudioRecording()
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.117");
    if (const char* error = m_asrExports.stopRecording())
        return Fail(-1104, FromUtf8(error), u"5.118");
    return CString();
}

CString VoiceEngine::SetResultOptions(bool speakResults, bool speakEveryResult)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.109");
    // The second flag has an effect only together with the first. With the first alone, a matched
    // plain word is not repeated aloud, as its value is the phrase itself; free values and words
    // followed by a value are.
    m_speakResults = speakResults;
    m_speakEveryResult = speakEveryResult;
    return CString();
}

// Brings back listening after something else used the recogniser. The words are selected again
// first, because a confirmation or a prompt replaced them inside the library. Failures are shown
// in a box, as nothing is returned to the callers.
void VoiceEngine::RestartRecognition()
{
    const CString selected = SelectWords(m_words, m_resultMode, m_activationRequired, m_threshold);
    if (!selected.IsEmpty())
        ui::MessageBox(ui::HWND(), selected, CString(), ui::MB_OK);
    const CString activated = ActivateRecognizer(m_wait, m_timeout, m_target, nullptr, nullptr, m_requestNoText,
                                                 m_requestText, m_requestNumber);
    if (!activated.IsEmpty())
        ui::MessageBox(ui::HWND(), activated, CString(), ui::MB_OK);
}

CString VoiceEngine::ResultText() const
{
    // The library may fill the buffer to its last byte without a closing zero. The whole size is
    // taken then, instead of reading on past the end.
    const void* end = std::memchr(m_resultBuffer, 0, sizeof m_resultBuffer);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - m_resultBuffer)
                                         : sizeof m_resultBuffer;
    return CString::FromUtf8(std::string_view(m_resultBuffer, length));
}

// ---- Phrase matching ----------------------------------------------------------------------

CString VoiceEngine::SelectAnswerWords(const CString& first, const CString& second, uint32_t threshold)
{
    // Replaces the words in the library but leaves m_words alone, so the engine still knows the
    // real vocabulary while the library listens for two answers. Returns the plain message without
    // Fail, since its two callers report it under different codes and locations.
    WordList answers({WordEntry::Plain(first), WordEntry::Plain(second)});
    if (const char* error = m_asrExports.selectWords(0, answers.Records(), answers.Count(), threshold))
        return FromUtf8(error);
    return CString();
}

// Waits for a single answer in the caller's buffer, which must hold kResultBufferSize bytes. It
// touches neither m_listening nor the kept target, so a question can be asked in the middle of
// handling another result. The kept request goes along as in ActivateRecognizer.
CString VoiceEngine::ListenOnce(char* buffer, int32_t timeoutSeconds, QrvScore* score, QrvScore* secondResult)
{
    std::memset(buffer, 0, kResultBufferSize);
    const std::string request = !m_requestText.IsEmpty() && !m_requestNoText ? m_requestText.ToUtf8() : std::string();
    if (const char* error = m_asrExports.activate(0, 1, timeoutSeconds * 1000, buffer, score, secondResult, nullptr,
                                                  recogniserOption, &m_busy, m_requestNoText ? 1 : 0,
                                                  Utf8OrNull(request), m_requestNumber))
        return FromUtf8(error);
    return CString();
}

namespace {
// The same reading as ResultText, for an answer in a buffer of the caller; it looks through
// kResultBufferSize bytes, so a smaller one would be read past its end.
CString BufferText(const char* buffer)
{
    const void* end = std::memchr(buffer, 0, VoiceEngine::kResultBufferSize);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - buffer)
                                         : static_cast<size_t>(VoiceEngine::kResultBufferSize);
    return CString::FromUtf8(std::string_view(buffer, length));
}
}  // namespace

CMyFormDlg* VoiceEngine::CurrentPage() const { return GetCurrentPage(&m_state); }

// Raises the event on the page that is current now, which need not be the one that started
// recognition. Without a page, ran stays false, so a caller can tell that no event took place.
void VoiceEngine::RaiseVoiceEvent(const CString& code, bool& ran)
{
    ran = false;
    CMyFormDlg* page = CurrentPage();
    if (page == nullptr)
        return;
    ran = RaiseEvent(*page, page->pageId, -2, code, CString(), CString(), nullptr, true);
}

void VoiceEngine::StoreRecognitionResult(const CString& value)
{
    // Without a current page the value is dropped, as there is nothing to assign it on.
    if (CMyFormDlg* page = CurrentPage())
        AssignToReference(*page, m_target, value, true, true, nullptr);
}

void VoiceEngine::TypeRecognizedText(const CString& text, bool pressEnter)
{
    // The characters and shift states are parallel arrays with one entry for each UTF-16 unit, so
    // their lengths must agree with the count given to the call.
    const size_t length = static_cast<size_t>(text.GetLength());
    std::vector<ui::UINT> characters(length);
    for (size_t i = 0; i < length; ++i)
        characters[i] = text[static_cast<int>(i)];
    const std::vector<ui::UINT> shiftStates(length, 1);
    ui::PostKeybdMessage(ui::HWND_KEYBOARD_FOCUS, 0, ui::KeyStateToggledFlag, static_cast<ui::UINT>(length),
                         shiftStates.data(), characters.data());
    if (pressEnter) {
        // Press and release come as a pair; without the second call the key would count as held
        // down.
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_RETURN), 0, ui::KEYEVENTF_SILENT, 0);
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_RETURN), 0, ui::KEYEVENTF_SILENT | ui::KEYEVENTF_KEYUP, 0);
    }
}

// Takes a heard phrase from recognition to its effect. A phrase that fits nothing is ignored, and
// the empty return for that looks the same as success. m_handlingResult is set on entry and must
// be cleared on every way out, as UninitializeAsr waits for it.
CString VoiceEngine::HandleRecognitionResult(const CString& text, uint32_t score, bool raiseEvents, bool synchronous)
{
    m_handlingResult = true;
    // The accuracy the library keeps in the engine's field goes with each result to the
    // application state, where the page reads it.
    m_state.recognitionAccuracy = m_accuracy;
    auto ignore = [this] {
        m_handlingResult = false;
        return CString();
    };
    CString phrase = text;
    // 2. The activation word.
    if (!m_activationWord.IsEmpty()) {
        // With the activation word "computer", "computer lights on" becomes "lights on". A phrase
        // without the word goes on unchanged unless the word is required.
        if (StartsWith(phrase, m_activationWord)) {
            phrase = phrase.Mid(m_activationWord.GetLength());
            phrase.TrimLeft();
        } else if (m_activationRequired) {
            return ignore();
        }
    }
    const std::vector<WordEntry>& entries = m_words.Entries();
    // 3. The word case.
    const WordEntry* match = nullptr;
    // The first entry that begins the phrase wins, so the order of the vocabulary matters: with
    // "stop" listed before "stop all", the phrase "stop all" matches "stop".
    for (const WordEntry& entry : entries) {
        if (!entry.text.IsEmpty() && StartsWith(phrase, entry.text)) {
            match = &entry;
            break;
        }
    }
    bool decimalOn = false;
    CString spoken;
    CString value;
    CString eventWord;
    auto applySubstitutions = [this](CString& target) {
        // Forms pair up by position and the shorter list sets the end. The pairs are applied one
        // after another, so a later pair also works on what an earlier one has written.
        for (size_t i = 0; i < spokenForms.size() && i < writtenForms.size(); ++i)
            if (!spokenForms[i].IsEmpty())
                target.Replace(spokenForms[i], writtenForms[i]);
    };
    auto decimalSplitAllowed = [this](const CString& number, const WordEntry& entry, int fractionStart) {
        // Here each part must satisfy both bounds: with 1 to 2 characters allowed, "12,5" passes
        // as 2 and 1. FreeValueLengthAllowed differs in that it holds the minimum against the
        // whole value.
        const int at = decimalText.IsEmpty() ? -1 : number.Find(decimalText);
        if (entry.decimalAllowed && at >= 0) {
            const CString integer = number.Left(at), fraction = number.Mid(at + fractionStart);
            return LengthAllowed(integer.GetLength(), entry.minimumLength, entry.maximumLength) &&
                   LengthAllowed(fraction.GetLength(), entry.minimumLength, entry.maximumLength);
        }
        return LengthAllowed(number.GetLength(), entry.minimumLength, entry.maximumLength);
    };
    if (match != nullptr) {
        // For a plain word, of kind 1 or less, the confirmation word is not asked for even when
        // the entry sets it.
        if (match->kind > 1 && match->needsConfirmationWord && !StripConfirmationWord(phrase, m_confirmationWord))
            return ignore();
    } else if (!entries.empty()) {
        // No word began the phrase, so the front entry decides how it is read; this is why a
        // pattern without text has to come first in the list.
        const WordEntry& first = entries.front();
        const bool freeValue = first.text.IsEmpty() && first.kind >= 2 && first.kind <= 5;
        if (first.needsConfirmationWord && !StripConfirmationWord(phrase, m_confirmationWord))
            return ignore();
        if (freeValue) {
            if (first.decimalAllowed && !decimalWord.IsEmpty()) {
                // Replaced while the blanks are still there: "12 point 5" becomes "12 , 5" and
                // then, with the blanks removed, "12,5". The decimal text must be in place before
                // the lengths are checked, as they are measured around it.
                phrase.Replace(decimalWord, decimalText);
                decimalOn = true;
            }
            // Keeps the blanks for the question and the feedback, which are spoken; the value
            // loses them in the next step.
            spoken = phrase;
            phrase.Remove(u' ');
            // The whole phrase against the minimum; against the maximum each part around
            // the whole decimal text when there is one, else the whole phrase.
            if (first.lengthCheck > 0 && !FreeValueLengthAllowed(phrase, first, decimalText))
                return ignore();
        } else {
            // Taken before the substitutions, so the user hears the phrase as it was said while
            // the stored value gets the written forms.
            spoken = phrase;
            if (first.kind > 5 && (first.substitutionMode == 2 || first.substitutionMode == 3))
                applySubstitutions(phrase);
            phrase.Remove(u' ');
            if (first.lengthCheck > 0 && (first.kind == 2 || first.kind == 6 || first.kind == 7) &&
                !LengthAllowed(phrase.GetLength(), first.minimumLength, first.maximumLength))
                return ignore();
        }
        value = phrase;
    } else {
        return ignore();
    }
    // 5, 6. Confirmation of an uncertain result.
    m_errorMessage.Empty();
    bool confirmed = false;
    if (score < m_threshold && !acceptBelowThreshold) {
        // A weak result that may not be confirmed is reported as a failure, unlike a phrase that
        // merely fits no entry.
        m_handlingResult = false;
        return Fail(-1104, u"Invalid recognition!", u"5.97");
    }
    if (score < m_threshold) {
        confirmed = true;
        // The background recogniser must not take the user's answer as another phrase. In a
        // synchronous call the waiting activation has already returned, so there is nothing to
        // stop.
        if (!synchronous)
            StopRecognizer();
        const CString selectError =
            SelectAnswerWords(confirmWord, cancelWord, m_threshold - static_cast<uint32_t>(confirmationTolerance));
        if (!selectError.IsEmpty()) {
            m_handlingResult = false;
            return Fail(-1103, selectError, u"5.103");
        }
        // The answer is given without the activation word, so the demand is lifted for the
        // dialogue. It must be put back before RestartRecognition, which passes it on to
        // SelectWords.
        const bool required = m_activationRequired;
        m_activationRequired = false;
        CString sentence = confirmationSentence;
        sentence.Replace(u"[RECWORD]", match != nullptr ? phrase : spoken);
        // Turns the decimal text back into its word with blanks around it, so a "," in the value
        // is said as "point" in the question.
        if (decimalOn && !decimalText.IsEmpty())
            sentence.Replace(decimalText, u" " + decimalWord + u" ");
        Speak(sentence, false);
        char answer[kResultBufferSize];
        const CString listenError = ListenOnce(answer, confirmationTimeout, nullptr, nullptr);
        // Every way out after the question must run this, or the activation word would stay
        // switched off and a background recogniser would not come back.
        auto finish = [&] {
            m_activationRequired = required;
            if (!synchronous)
                RestartRecognition();
        };
        if (!listenError.IsEmpty()) {
            Fail(-1103, listenError, u"5.104");
            if (m_speakResults && m_speakEveryResult)
                Speak(cancelWord, false);
            finish();
            m_handlingResult = false;
            return m_errorMessage;
        }
        const CString heard = BufferText(answer);
        // Only the cancel word rejects the result. The confirming word, and also silence until the
        // timeout, let the handling go on.
        if (!heard.IsEmpty()) {
            if (m_speakResults && m_speakEveryResult)
                Speak(heard, false);
            if (heard == cancelWord) {
                finish();
                return ignore();
            }
        }
        finish();
    }
    // 7. The value of the word case.
    if (match != nullptr) {
        // A plain word has no separate value: the whole phrase, including anything said after the
        // word, is stored, spoken and used in the event's name.
        if (match->kind <= 1) {
            value = phrase;
            spoken = phrase;
            eventWord = phrase;
        } else {
            CString rest = phrase;
            if (match->decimalAllowed && !decimalWord.IsEmpty()) {
                rest.Replace(decimalWord, decimalText);
                decimalOn = true;
            }
            // Cuts the word and the blank after it: for the entry "weight" and the phrase "weight
            // 12 5", 6 + 1 characters go and "12 5" is left, later "125". If nothing follows the
            // word, the smaller length keeps the cut inside the phrase and the value is empty.
            value = rest.Mid(std::min(rest.GetLength(), match->text.GetLength() + 1));
            spoken = match->kind >= 3 && match->kind <= 5 ? match->text + u" " + value : rest;
            if (match->kind > 5 && (match->substitutionMode == 2 || match->substitutionMode == 3))
                applySubstitutions(value);
            value.Remove(u' ');
            // As the free-value case: the parts around the whole decimal text.
            if (match->lengthCheck > 0 && !decimalSplitAllowed(value, *match, decimalText.GetLength()))
                return ignore();
            // The event is named after the entry and not the phrase, so "weight 125" and "weight
            // 80" both raise the event for "weight".
            eventWord = match->text;
        }
    }
    // 8. Spoken feedback.
    if (!confirmed && m_speakResults && !(!m_speakEveryResult && match != nullptr && value == phrase)) {
        // Reached only without a confirmation, since the question has already said the phrase
        // aloud.
        CString feedback = spoken;
        if (decimalOn && !decimalText.IsEmpty())
            feedback.Replace(decimalText, u" " + decimalWord + u" ");
        Speak(feedback, false);
    }
    // 9. Store, 10. react.
    StoreRecognitionResult(value);
    // Cleared before the events. An action they run may unload the recogniser, and that unload
    // would wait for a flag which could not clear until the action itself had ended.
    m_handlingResult = false;
    if (match == nullptr) {
        // Result mode 1 raises an event for a free value, and the value is already stored for its
        // actions to read. Other modes type the value into the window with the focus, mode 2
        // without Enter after it.
        if (m_resultMode == 1) {
            if (raiseEvents) {
                bool ran = false;
                RaiseVoiceEvent(u"V_(1)", ran);
            }
        } else if (!synchronous) {
            TypeRecognizedText(value, m_resultMode != 2);
        }
    } else if (raiseEvents) {
        bool ran = false;
        RaiseVoiceEvent(u"V_" + eventWord, ran);
        // A word with no event of its own falls back to the general one.
        if (!ran)
            RaiseVoiceEvent(u"V_(2)", ran);
    }
    // The spoken sentence and feedback are not the phrase's outcome: a speech failure
    // there is not reported as a failure of the handling.
    return CString();
}

// ---- Speaker profiles ---------------------------------------------------------------------

CString VoiceEngine::SPA_ApplyProfile(const CString& qsa, const CString& qea, const CString& qef, int32_t* number)
{
    // Checked before the paths, so that without a library the caller learns that and not that a
    // name was invalid.
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.107");
    // differs: host-bytes-only
    if (!HostHoldsPaths({&qsa, &qea, &qef}))
        return RefusePath(u"5.108");
    const std::string a = qsa.ToUtf8(), b = qea.ToUtf8(), c = qef.ToUtf8();
    if (const char* error = m_asrExports.spaApply(nullptr, Utf8OrNull(a), Utf8OrNull(b), Utf8OrNull(c), number))
        return Fail(-1104, FromUtf8(error), u"5.108");
    return CString();
}

CString VoiceEngine::USW_ApplyProfile(const CString& path, uint8_t flag)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.153");
    // differs: host-bytes-only
    if (!HostHoldsPaths({&path}))
        return RefusePath(u"5.154");
    const std::string text = path.ToUtf8();
    if (const char* error = m_asrExports.uswApply(nullptr, Utf8OrNull(text), flag))
        return Fail(-1104, FromUtf8(error), u"5.154");
    return CString();
}

// Applies one or both kinds of profile to a stopped recogniser and then resumes it. The USW
// profile goes first, and if it fails the SPA profile is not tried. The location put in front,
// 5.156 or 5.157, tells which of the two failed.
CString VoiceEngine::ApplyVoiceProfile(bool applySpa, const CString& qsa, const CString& qea, const CString& qef,
                                       int32_t* number, bool applyUsw, const CString& qud, uint8_t flag)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.155");
    WaitForRecogniser();
    // Remembered before StopRecognizer clears the flag, so that only a recogniser that was
    // listening is started again.
    const bool wasListening = m_listening;
    if (wasListening)
        StopRecognizer();
    if (applyUsw && !USW_ApplyProfile(qud, flag).IsEmpty()) {
        m_errorLocation = u"5.156;" + m_errorLocation;
        return m_errorMessage;
    }
    if (applySpa && !SPA_ApplyProfile(qsa, qea, qef, number).IsEmpty()) {
        m_errorLocation = u"5.157;" + m_errorLocation;
        return m_errorMessage;
    }
    if (wasListening)
        RestartRecognition();
    return CString();
}

CString VoiceEngine::USW_FetchTrainedWordsList(const CString& path, CString& words)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.151");
    // differs: host-bytes-only
    if (!HostHoldsPaths({&path}))
        return RefusePath(u"5.152");
    const std::string text = path.ToUtf8();
    char* list = nullptr;
    const char* error = m_asrExports.uswFetchWords(nullptr, Utf8OrNull(text), &list);
    CString failure = error != nullptr ? FromUtf8(error) : CString();
    // The text is copied out while the list is still there; after a failed fetch the caller's
    // words stay as they were.
    if (error == nullptr)
        words = list != nullptr ? FromUtf8(list) : CString();
    // The list was made by the library, so it goes back through the library's own call and not
    // through free or delete.
    if (list != nullptr) {
        const char* freed = m_asrExports.uswFreeWords(nullptr, list);
        failure = freed != nullptr ? FromUtf8(freed) : CString();
    }
    if (!failure.IsEmpty())
        return Fail(-1104, failure, u"5.152");
    return CString();
}

CString VoiceEngine::USW_RemoveWordFromStoredProfile(const CString& path, const CString& word)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.149");
    // differs: host-bytes-only
    if (!HostHoldsPaths({&path}))
        return RefusePath(u"5.150");
    const std::string a = path.ToUtf8(), b = word.ToUtf8();
    if (const char* error = m_asrExports.uswRemoveStoredWord(nullptr, Utf8OrNull(a), Utf8OrNull(b)))
        return Fail(-1104, FromUtf8(error), u"5.150");
    return CString();
}

// Runs a library call only when the library is loaded. The callers pass the call as a lambda, so
// the export pointer, which is null without a library, is not touched before the check. The
// lambdas hold their texts by reference, which works because the call is over before this returns.
template <typename Call>
CString VoiceEngine::ProfileCall(const char16_t* notLoaded, const char16_t* failed, Call call)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", notLoaded);
    if (const char* error = call())
        return Fail(-1104, FromUtf8(error), failed);
    return CString();
}

namespace {
// The low byte of each unit, as the SPA training word goes to the library.
std::string Narrow8(const CString& text)
{
    // U+00E9 becomes the single byte E9, where UTF-8 would give the two bytes C3 A9. USW_TrainWord
    // sends UTF-8, so the two must not share this conversion.
    std::string out;
    for (char16_t unit : text.Str())
        out += static_cast<char>(unit & 0xFF);
    return out;
}
}  // namespace

// Opens a training session and stops a listening recogniser for it. Whether it was listening is
// kept for SPA_Terminate, so every start needs its end. USW_Initialize uses the same field:
// starting a second session before the first has ended finds the recogniser stopped and loses the
// restart.
CString VoiceEngine::SPA_Initialize(const CString& vocabulary, QrvScore* confidence)
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.119");
    WaitForRecogniser();
    m_wasActive = m_listening;
    if (m_wasActive)
        StopRecognizer();
    const std::string path = vocabulary.ToUtf8();
    return ProfileCall(u"5.119", u"5.120",
                       [&] { return m_asrExports.spaInitialize(nullptr, path.c_str(), confidence); });
}

CString VoiceEngine::SPA_LoadProfileForTraining(const CString& qsa, const CString& qea, const CString& qef,
                                                int32_t* number)
{
    // differs: host-bytes-only
    if (m_asr != nullptr && !HostHoldsPaths({&qsa, &qea, &qef}))
        return RefusePath(u"5.124");
    // Reached also without a library, where the path check is skipped so that ProfileCall can
    // report the missing library under its own location.
    const std::string a = qsa.ToUtf8(), b = qea.ToUtf8(), c = qef.ToUtf8();
    return ProfileCall(u"5.123", u"5.124", [&] {
        return m_asrExports.spaLoad(nullptr, Utf8OrNull(a), Utf8OrNull(b), Utf8OrNull(c), number);
    });
}

// Training writes into the same result buffer that recognition uses, so the recogniser must be
// stopped at this point, as SPA_Initialize sees to.
CString VoiceEngine::SPA_TrainWord(const CString& word, QrvWindow* window)
{
    const std::string text = Narrow8(word);
    std::memset(m_resultBuffer, 0, sizeof m_resultBuffer);
    return ProfileCall(u"5.127", u"5.128",
                       [&] { return m_asrExports.spaTrain(nullptr, Utf8OrNull(text), m_resultBuffer, window); });
}

CString VoiceEngine::SPA_StopTrainWord()
{
    return ProfileCall(u"5.129", u"5.130", [&] { return m_asrExports.spaStopTrain(); });
}

// The three paths are checked for names the host can hold. The text goes to the library unchecked
// because it is no path.
CString VoiceEngine::SPA_SaveProfile(const CString& qsa, const CString& qea, const CString& qef, const CString& text,
                                     int32_t* number)
{
    // differs: host-bytes-only
    if (m_asr != nullptr && !HostHoldsPaths({&qsa, &qea, &qef}))
        return RefusePath(u"5.126");
    const std::string a = qsa.ToUtf8(), b = qea.ToUtf8(), c = qef.ToUtf8(), d = text.ToUtf8();
    return ProfileCall(u"5.125", u"5.126", [&] {
        return m_asrExports.spaSave(nullptr, Utf8OrNull(a), Utf8OrNull(b), Utf8OrNull(c), Utf8OrNull(d), number);
    });
}

CString VoiceEngine::SPA_Terminate()
{
    // The result is taken first, but the restart does not depend on it: a recogniser that was
    // listening before the training comes back even if the session's end failed. Errors of the
    // restart show in their own boxes and do not change the returned message.
    const CString result = ProfileCall(u"5.121", u"5.122", [&] { return m_asrExports.spaTerminate(); });
    if (m_asr != nullptr && m_wasActive)
        RestartRecognition();
    return result;
}

// Opens the other kind of training session by the same steps as SPA_Initialize: wait, remember,
// stop, then call the library. USW_Terminate is its end and does the restart.
CString VoiceEngine::USW_Initialize()
{
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.131");
    WaitForRecogniser();
    m_wasActive = m_listening;
    if (m_wasActive)
        StopRecognizer();
    return ProfileCall(u"5.131", u"5.132", [&] { return m_asrExports.uswInitialize(); });
}

CString VoiceEngine::USW_LoadProfileForTraining(const CString& path)
{
    // differs: host-bytes-only
    if (m_asr != nullptr && !HostHoldsPaths({&path}))
        return RefusePath(u"5.136");
    const std::string text = path.ToUtf8();
    return ProfileCall(u"5.135", u"5.136", [&] { return m_asrExports.uswLoad(nullptr, Utf8OrNull(text)); });
}

CString VoiceEngine::USW_TrainWord(const CString& word, QrvWindow* window)
{
    const std::string text = word.ToUtf8();
    return ProfileCall(u"5.139", u"5.140", [&] { return m_asrExports.uswTrain(nullptr, Utf8OrNull(text), window); });
}

CString VoiceEngine::USW_StopTrainWord()
{
    return ProfileCall(u"5.141", u"5.142", [&] { return m_asrExports.uswStopTrain(); });
}

// Accepting names the word it is for, while USW_RejectTraining names none.
CString VoiceEngine::USW_AcceptTraining(const CString& word)
{
    const std::string text = word.ToUtf8();
    return ProfileCall(u"5.143", u"5.144", [&] { return m_asrExports.uswAccept(nullptr, Utf8OrNull(text)); });
}

CString VoiceEngine::USW_RejectTraining()
{
    return ProfileCall(u"5.145", u"5.146", [&] { return m_asrExports.uswReject(); });
}

// Works on the profile the library has in hand and takes no path; USW_RemoveWordFromStoredProfile
// is the call for a profile given by its path.
CString VoiceEngine::USW_RemoveWord(const CString& word)
{
    const std::string text = word.ToUtf8();
    return ProfileCall(u"5.147", u"5.148", [&] { return m_asrExports.uswRemoveWord(nullptr, Utf8OrNull(text)); });
}

CString VoiceEngine::USW_SaveProfile(const CString& path)
{
    // differs: host-bytes-only
    if (m_asr != nullptr && !HostHoldsPaths({&path}))
        return RefusePath(u"5.138");
    const std::string text = path.ToUtf8();
    return ProfileCall(u"5.137", u"5.138", [&] { return m_asrExports.uswSave(nullptr, Utf8OrNull(text)); });
}

// Mirrors SPA_Terminate: the restart follows whether or not the library ended the session without
// an error.
CString VoiceEngine::USW_Terminate()
{
    const CString result = ProfileCall(u"5.133", u"5.134", [&] { return m_asrExports.uswTerminate(); });
    if (m_asr != nullptr && m_wasActive)
        RestartRecognition();
    return result;
}

// ---- Prompted recognition -----------------------------------------------------------------

CString VoiceEngine::PromptAndRecognize(const CString& prompt, const CString& answers, CString& result,
                                        int32_t timeoutSeconds, bool promptFlag)
{
    // Emptied before the first check, so no earlier answer stays in it when a failure follows.
    result.Empty();
    if (m_asr == nullptr)
        return Fail(-1103, u"ASR not initialized!", u"5.93");
    if (m_tts == nullptr)
        return Fail(-1101, u"TTS not initialized!", u"5.94");
    WaitForRecogniser();
    const bool wasListening = m_listening;
    if (wasListening)
        StopRecognizer();
    std::vector<WordEntry> entries;
    int start = 0;
    // Runs up to and including the length, so that the piece after a last separator is looked at
    // as well. Empty pieces are left out: "yes", two separators and "no" give two entries. The
    // step past the end makes start exceed the length and ends the loop.
    while (start <= answers.GetLength()) {
        int end = answers.Find(u'\x04', start);
        if (end < 0)
            end = answers.GetLength();
        const CString word = answers.Mid(start, end - start);
        if (!word.IsEmpty())
            entries.push_back(WordEntry::Plain(word));
        start = end + 1;
    }
    WordList list(std::move(entries));
    if (const char* error =
            m_asrExports.selectWords(0, list.Records(), list.Count(), m_threshold - std::min(m_threshold, confidenceTolerance)))
        return Fail(-1104, FromUtf8(error), u"5.95");
    const bool required = m_activationRequired;
    // An answer to the prompt is given without the activation word; the old demand is put back at
    // the end.
    m_activationRequired = false;
    CString failure;
    // A failure to speak is not returned; the call goes on and listens. With promptFlag set the
    // prompt is said to its end first, so the beep after it tells the user when to answer.
    Speak(prompt, promptFlag);
    if (promptFlag)
        platform::MessageBeep(0xFFFFFFFF);
    char buffer[kResultBufferSize];
    // Uses the score addresses of an earlier ActivateRecognizer, which are null if none has been
    // given.
    const CString listenError = ListenOnce(buffer, timeoutSeconds, m_score, m_secondResult);
    bool confirmed = false;
    if (!listenError.IsEmpty()) {
        failure = Fail(-1104, listenError, u"5.96");
    } else if (!BufferText(buffer).IsEmpty() && m_score != nullptr &&
               static_cast<uint32_t>(m_score->load()) < m_threshold) {
        // Without a score pointer the answer is taken as certain.
        confirmed = true;
        // The library now knows just the two answer words. The heard answer stays in its own
        // buffer, so the question can be asked without losing it.
        const CString selectError =
            SelectAnswerWords(confirmWord, cancelWord, m_threshold - static_cast<uint32_t>(confirmationTolerance));
        if (!selectError.IsEmpty()) {
            failure = Fail(-1104, selectError, u"5.98");
        } else {
            // differs: prompt-confirmation-utf8
            // The library writes UTF-8: the sentence names the answer as it was heard.
            CString sentence = confirmationSentence;
            sentence.Replace(u"[RECWORD]", BufferText(buffer));
            Speak(sentence, false);
            char answer[kResultBufferSize];
            const CString answerError = ListenOnce(answer, confirmationTimeout, nullptr, nullptr);
            if (!answerError.IsEmpty()) {
                failure = Fail(-1104, answerError, u"5.99");
                if (m_speakResults && m_speakEveryResult)
                    Speak(cancelWord, false);
            } else if (const CString heard = BufferText(answer); !heard.IsEmpty()) {
                if (m_speakResults && m_speakEveryResult)
                    Speak(heard, false);
                // A cancelled answer is a failure here, because the waiting command must learn
                // that it got none. As in HandleRecognitionResult, silence counts as consent.
                if (heard == cancelWord)
                    failure = Fail(-1104, u"Invalid recognition!", u"5.100");
            }
        }
    }
    // Hearing nothing ends without a failure and leaves the result empty, so the caller has to
    // look at the text itself.
    if (failure.IsEmpty() && listenError.IsEmpty()) {
        const CString heard = BufferText(buffer);
        if (!heard.IsEmpty()) {
            result = heard;
            // Not repeated after a confirmation, where the question has already named it.
            if (m_speakResults && m_speakEveryResult && !confirmed)
                Speak(heard, false);
        }
    }
    // Put back before the restart, which passes it on to SelectWords. The restart also returns the
    // engine's vocabulary to the library in place of the words selected for this prompt.
    m_activationRequired = required;
    if (wasListening)
        RestartRecognition();
    return failure;
}

}  // namespace voice
