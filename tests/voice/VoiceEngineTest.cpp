// The voice engine against the simulated libraries: binding (missing library, missing
// exports, failed initialisation), recognition requests and the phrase matcher's cases on
// a real page; of speech output only what the built speech library cannot show (its
// refusals on purpose, the exact texts it is handed), the rest is BuiltSpeechTest.
#include "VoiceSims.h"

#include "actions/ReferenceAssignment.h"
#include "expressions/EvaluateExpression.h"
#include "platform/Clock.h"
#include "platform/LastError.h"

namespace voice_test {
namespace {

using voice::WordEntry;
using voice::WordList;

// Every field has a usable value, so a test changes only what it is about. The words are taken by
// value and moved into the list, so a caller that selects the same words again afterwards still
// has its own vector.
voice::VoiceEngine::AsrSettings Settings(std::vector<WordEntry> words = {WordEntry::Plain(u"apple")})
{
    voice::VoiceEngine::AsrSettings settings;
    settings.folder = u"\\Work";
    settings.languageDescription = u"American English Full";
    settings.language = 1;
    settings.acousticModel = u"Full";
    settings.words = WordList(std::move(words));
    return settings;
}

// Adds nothing to the page fixture; it only gives these tests a suite of their own.
class VoiceEngineTest : public VoicePageTest {};

TEST_F(VoiceEngineTest, MissingLibraryIsReportedAndRecognitionRefused)
{
    // The path has to be emptied before the load calls below, as both libraries are then looked
    // for in vain.
    platform::SetLibraryPath({});
    voice::VoiceEngine& engine = Engine();
    EXPECT_EQ(engine.LoadAsrLibrary(Settings()), CString(u"Error loading QRV_ASR_DLL!"));
    EXPECT_EQ(engine.ErrorCode(), -801);
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.23"));
    // A refused request replaces the error of the failed load: -801 stands for the library that
    // could not be loaded, -1103 for a recognition call made without one.
    EXPECT_EQ(engine.SelectWords(WordList({WordEntry::Plain(u"a")}), 1, false, 5000), CString(u"ASR not initialized!"));
    EXPECT_EQ(engine.ErrorCode(), -1103);
    EXPECT_EQ(engine.LoadTtsLibrary(u"\\Work", u"ENU", u"English", u"Voice"), CString(u"Error loading QRV_TTS_DLL!"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.1"));
}

TEST_F(VoiceEngineTest, MissingExportLeavesNoPartlyBoundLibrary)
{
    // Each case hides a single export and expects the location belonging to that export, so the
    // location tells a maintainer which function could not be bound although the message is the
    // same for all three.
    const struct {
        const char* name;
        const char16_t* location;
    } cases[] = {{"IUSW_FreeTrainedWordsList", u"5.83"}, {"ISetDinamicCharAllias", u"5.60"}, {"IInitialize", u"5.54"}};
    for (const auto& c : cases) {
        platform::SetHiddenExports({c.name});
        voice::VoiceEngine& engine = Engine();
        EXPECT_EQ(engine.LoadAsrLibrary(Settings()), CString(u"Error loading QRV_ASR_DLL functions!")) << c.name;
        EXPECT_EQ(engine.ErrorCode(), -804);
        EXPECT_EQ(engine.ErrorLocation(), CString(c.location));
        // Both the engine's own answer and the shared state must say "not loaded"; a half-bound
        // library reported as loaded would let later calls go through function pointers that were
        // never filled.
        EXPECT_FALSE(engine.AsrLoaded());
        EXPECT_FALSE(state.asrLoaded);
        // Nothing of the library is called afterwards, the destructor included.
        EXPECT_EQ(engine.StopRecognizer(), CString(u"ASR not initialized!"));
        // Uninitialising with nothing loaded counts as success, unlike StopRecognizer, which
        // refuses. Cleanup code can therefore call it without asking first.
        EXPECT_TRUE(engine.UninitializeAsr().IsEmpty());
        EXPECT_TRUE(asr.Calls("IUninitialize").empty()) << c.name;
    }
}

TEST_F(VoiceEngineTest, FailedInitialisationFreesTheLibrary)
{
    // The refusal is queued before the engine loads the library, because initialisation is part of
    // LoadAsrLibrary. The library's own code, 7, shows up only in the returned text; ErrorCode
    // holds the engine's -1104.
    asr.FailNext("IInitialize", 7);
    voice::VoiceEngine& engine = Engine();
    EXPECT_EQ(engine.LoadAsrLibrary(Settings()), CString(u"IInitialize failed (7)"));
    EXPECT_EQ(engine.ErrorCode(), -1104);
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.84"));
    // The library is uninitialised exactly once even though its initialisation failed, and the
    // engine then counts as not loaded.
    EXPECT_EQ(asr.Calls("IUninitialize").size(), 1u);
    EXPECT_FALSE(state.asrLoaded);
    // No words were selected either, yet the answer is about initialisation: that check comes
    // before the one for an empty selection, which a loaded engine answers with "Nothing set for
    // recognition!".
    EXPECT_EQ(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1),
              CString(u"ASR not initialized!"));

    // The built speech library fails its initialisation only without audio output: the
    // simulation refuses it on purpose.
    tts->FailNext("IInitialize", 3);
    EXPECT_EQ(engine.LoadTtsLibrary(u"\\W", u"ENU", u"E", u"V"), CString(u"IInitialize failed (3)"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.14"));
    EXPECT_EQ(engine.Speak(u"x", false), CString(u"TTS not initialized!"));
}

// The folder and voice name reach the speech library as the engine makes them (the
// built library ignores both, so only the simulation's record shows them).
TEST_F(VoiceEngineTest, LoadsWithClampedSpeechValuesAndDefaultSignalStrength)
{
    voice::VoiceEngine& engine = Engine();
    // Both values lie outside what the library is given: speed 0 is raised to 1 and volume 150 is
    // lowered to 100, as the last two arguments of the recorded call show.
    engine.speed = 0;
    engine.volume = 150;
    ASSERT_TRUE(engine.LoadTtsLibrary(u"\\Work", u"ENU", u"English", u"Voice").IsEmpty());
    // The folder was passed without a trailing backslash and arrives with one.
    EXPECT_EQ(tts->Calls("IInitialize"), std::vector<std::string>{"IInitialize(0|\\Work\\|English|Voice|signal|1|100)"});
    ASSERT_TRUE(engine.LoadAsrLibrary(Settings()).IsEmpty());
    // Nothing set these two values: they are the engine's defaults, and loading hands them to the
    // library in one call of its own after the export binding.
    EXPECT_EQ(engine.SignalThreshold(), -2500);
    EXPECT_EQ(engine.SignalSensitivity(), 50);
    EXPECT_EQ(asr.Calls("ISetSignalStrength"), std::vector<std::string>{"ISetSignalStrength(-2500|50)"});
    EXPECT_TRUE(state.asrLoaded);
    EXPECT_TRUE(engine.UninitializeAsr().IsEmpty());
    EXPECT_FALSE(state.asrLoaded);
}

// The texts the library is handed (lower case, with the wait flag) and a refusal of the
// library: the simulation records the one and makes the other on purpose.
TEST_F(VoiceEngineTest, SpeechOperationsLowerCaseAndClamp)
{
    voice::VoiceEngine& engine = Engine();
    EXPECT_EQ(engine.SetSpeed(3), CString(u"TTS not initialized!"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.17"));
    ASSERT_TRUE(engine.LoadTtsLibrary(u"\\Work\\", u"ENU", u"English", u"Voice").IsEmpty());
    // Drops the initialisation from the record, so that the list at the end can be compared as a
    // whole, including the order of the calls.
    tts->ClearLog();
    EXPECT_TRUE(engine.Speak(u"HELLO World", true).IsEmpty());
    // An empty text is not filtered out: it reaches the library as an empty ISpeak.
    EXPECT_TRUE(engine.Speak(u"", false).IsEmpty());
    EXPECT_TRUE(engine.SetSpeed(0).IsEmpty());
    EXPECT_TRUE(engine.SetSpeed(250).IsEmpty());
    EXPECT_TRUE(engine.SetVolume(-5).IsEmpty());
    // The field keeps the value as it was requested, 250, while the library was handed 100.
    // Clamping happens on the way to the library and does not change what the engine remembers.
    EXPECT_EQ(engine.speed, 250);
    // Queued after SetVolume(-5) has succeeded, so it strikes the next volume call, the one with
    // 70.
    tts->FailNext("ISetVolume", 2);
    EXPECT_EQ(engine.SetVolume(70), CString(u"ISetVolume failed (2)"));
    EXPECT_EQ(engine.ErrorCode(), -1102);
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.20"));
    // A refused call leaves the field alone: it still holds -5, the last accepted request,
    // although 70 was already handed to the library and is in the record.
    EXPECT_EQ(engine.volume, -5);
    EXPECT_EQ(tts->CallLines(), (std::vector<std::string>{"ISpeak(hello world|1)", "ISpeak(|0)", "ISetSpeed(1)",
                                                         "ISetSpeed(100)", "ISetVolume(0)", "ISetVolume(70)"}));
}

TEST_F(VoiceEngineTest, RecognitionRequestsReachTheLibrary)
{
    voice::VoiceEngine& engine = Engine();
    ASSERT_TRUE(engine.LoadAsrLibrary(Settings()).IsEmpty());
    // The library is loaded but no word list has been selected yet, which is an error of its own
    // (-1106) and not the one for a missing library.
    EXPECT_EQ(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1),
              CString(u"Nothing set for recognition!"));
    EXPECT_EQ(engine.ErrorCode(), -1106);
    // An empty list is refused by SelectWords itself, before any activation.
    EXPECT_EQ(engine.SelectWords(WordList(), 1, false, 5000), CString(u"Nothing selected for recognition!"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.87"));
    asr.ClearLog();
    // The tolerance is taken off the threshold given to the library, with zero as the floor: 5000
    // - 1000 gives 4000, and 5000 - 6000 would be -1000 and gives 0. The library thus also reports
    // results somewhat below the real threshold, which the engine can then have confirmed.
    engine.confidenceTolerance = 1000;
    EXPECT_TRUE(engine.SelectWords(WordList({WordEntry::Plain(u"a")}), 1, false, 5000).IsEmpty());
    engine.confidenceTolerance = 6000;
    EXPECT_TRUE(engine.SelectWords(WordList({WordEntry::Plain(u"a")}), 1, false, 5000).IsEmpty());
    EXPECT_EQ(asr.Calls("ISelectWords"), (std::vector<std::string>{"ISelectWords([a/1/0/0/0/0/0/0]|1|4000)",
                                                                     "ISelectWords([a/1/0/0/0/0/0/0]|1|0)"}));
    // A waiting activation that hears nothing: "Nothing recognized!" without touching the
    // engine's error.
    const int32_t code = engine.ErrorCode();
    // The timeout is given in seconds and reaches the library in milliseconds, 5 as 5000. With the
    // sixth argument true the library gets a null request, even though "req" was passed; with
    // false, as in the next activation, it gets the text.
    EXPECT_EQ(engine.ActivateRecognizer(true, 5, u"VAR(1)", nullptr, nullptr, true, u"req", 9),
              CString(u"Nothing recognized!"));
    EXPECT_EQ(engine.ErrorCode(), code);
    EXPECT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, false, u"req", 2).IsEmpty());
    EXPECT_TRUE(engine.Listening());
    EXPECT_EQ(asr.Calls("IActivateRecognizer"),
              (std::vector<std::string>{"IActivateRecognizer(1|5000|(null)|(null)|window|0|1|(null)|9)",
                                        "IActivateRecognizer(0|0|(null)|(null)|window|0|0|\"req\"|2)"}));
    // The signal strength while listening: stop, set, listen again as before.
    asr.ClearLog();
    // The replayed activation must carry the same request and number as the one before it. If the
    // engine did not keep them, a change of signal strength would silently turn the listening into
    // a different request.
    EXPECT_TRUE(engine.SetSignalStrength(-100, 20).IsEmpty());
    EXPECT_EQ(asr.CallLines(), (std::vector<std::string>{"IStopRecognizer()", "ISetSignalStrength(-100|20)",
                                                         "IActivateRecognizer(0|0|(null)|(null)|window|0|0|\"req\"|2)"}));
}

// The recording's name reaches the library as the host holds it, or not at all: a name
// holding a U+0000 (where the library's text would end, naming the file before it) or a
// surrogate without its pair fails as a name that cannot be created, and the library is
// not called; U+FFFF is part of the name.
TEST_F(VoiceEngineTest, ARecordingNameTheHostCannotHoldNeverReachesTheLibrary)
{
    voice::VoiceEngine& engine = Engine();
    ASSERT_TRUE(engine.LoadAsrLibrary(Settings()).IsEmpty());
    asr.ClearLog();
    // The three names cover an embedded U+0000, a high surrogate followed by an ordinary character
    // and a low surrogate with nothing before it to pair with.
    for (const CString& name : {CString(u"\\Windows\\registry.dat") + CString(u'\0') + CString(u"x"),
                                CString(u"\\Rec\\a") + CString(u'\xD800') + CString(u".wav"),
                                CString(u"\\Rec\\a") + CString(u'\xDC00') + CString(u".wav")}) {
        // The text is the system's message for an invalid name, not the "... failed (n)" form used
        // when the library itself refuses, since the library was never asked.
        EXPECT_EQ(engine.StartAudioRecording(name), platform::GetSystemMessage(platform::kErrorInvalidName));
        EXPECT_EQ(engine.ErrorCode(), -1104);
        EXPECT_EQ(engine.ErrorLocation(), CString(u"5.116"));
    }
    EXPECT_TRUE(asr.Calls("IStartAudioRecording").empty());
    // U+FFFF is no surrogate and needs no partner, so a check that rejects more than unpaired
    // surrogates and U+0000 would fail here.
    EXPECT_TRUE(engine.StartAudioRecording(CString(u"\\Rec\\a") + CString(u'\xFFFF') + CString(u".wav")).IsEmpty());
    EXPECT_EQ(asr.Calls("IStartAudioRecording").size(), 1u);
}

TEST_F(VoiceEngineTest, StopWaitsForABusyLibraryAtMostTwentySeconds)
{
    // The wait is measured on a virtual clock, so the twenty seconds need not pass in real time.
    // The clock is declared before the object that installs it and so outlives it when the test
    // ends.
    platform::VirtualClock virtualClock;
    platform::ScopedClock scoped(virtualClock);
    voice::VoiceEngine& engine = Engine();
    ASSERT_TRUE(engine.LoadAsrLibrary(Settings()).IsEmpty());
    ASSERT_TRUE(engine.SelectWords(WordList({WordEntry::Plain(u"a")}), 1, false, 5000).IsEmpty());
    // A function of the simulation itself, not one the engine binds. The library stays busy until
    // it is called with 0, so the wait can end only by running into its limit.
    asr.Get<void (*)(int32_t)>("Sim_HoldBusy")(1);
    // Taken before the activation, so the exact 20000 below also shows that activating adds no
    // wait of its own.
    const int64_t start = virtualClock.MonotonicMs();
    EXPECT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1).IsEmpty());
    // Running into the limit is not an error: the stop returns an empty text, and the library gets
    // one stop call.
    EXPECT_TRUE(engine.StopRecognizer().IsEmpty());
    EXPECT_EQ(virtualClock.MonotonicMs() - start, 20000);
    EXPECT_EQ(asr.Calls("IStopRecognizer").size(), 1u);
    // Releases the simulation, so nothing after this point meets a library still held busy.
    asr.Get<void (*)(int32_t)>("Sim_HoldBusy")(0);
}

// Prompted recognition (208) listens once for its own answer words, confirms an uncertain
// answer by voice and takes the engine's own listening up again, whatever happened.
TEST_F(VoiceEngineTest, PromptedRecognitionConfirmsAnUncertainAnswerAndListensAgain)
{
    voice::VoiceEngine& engine = Engine();
    // Starts as "-" so that the check after the refusal proves the result is emptied and not
    // merely left untouched.
    CString result = u"-";
    EXPECT_EQ(engine.PromptAndRecognize(u"Which", u"yes", result, 8, false), CString(u"ASR not initialized!"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.93"));
    EXPECT_TRUE(result.IsEmpty());
    ASSERT_TRUE(engine.LoadAsrLibrary(Settings()).IsEmpty());
    // With recognition loaded, the missing speech library is found next. Its error has a code and
    // a location of its own, -1101 at 5.94.
    EXPECT_EQ(engine.PromptAndRecognize(u"Which", u"yes", result, 8, false), CString(u"TTS not initialized!"));
    EXPECT_EQ(engine.ErrorCode(), -1101);
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.94"));
    ASSERT_TRUE(engine.LoadTtsLibrary(u"\\Work", u"ENU", u"English", u"Voice").IsEmpty());
    engine.confirmWord = u"sure";
    engine.cancelWord = u"cancel";
    // The placeholder is replaced by the word that was heard: "no" gives "Did you say no", which
    // is spoken in lower case.
    engine.confirmationSentence = u"Did you say [RECWORD]";
    engine.confirmationTimeout = 3;
    engine.confidenceTolerance = 1000;
    // The confirmation has a tolerance of its own: its list goes out with 5000 - 500 = 4500, while
    // the answer words use 5000 - 1000 = 4000.
    engine.confirmationTolerance = 500;
    // The engine listens in the background with its own list, request and score pointer.
    QrvScore score{0}, second{0};
    ASSERT_TRUE(engine.SelectWords(WordList({WordEntry::Plain(u"apple")}), 1, false, 5000).IsEmpty());
    ASSERT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", &score, &second, false, u"req", 2).IsEmpty());

    // Both prompted activations wait and name no window. The one for the answer fills the score
    // pointers of the background activation, while the confirmation passes null for them, so the
    // score of a "sure" cannot overwrite the score of the answer.
    const std::string listen = "IActivateRecognizer(1|8000|score|second|(null)|0|0|\"req\"|2)";
    const std::string confirm = "IActivateRecognizer(1|3000|(null)|(null)|(null)|0|0|\"req\"|2)";
    const std::string answers = "ISelectWords([yes/1/0/0/0/0/0/0],[no/1/0/0/0/0/0/0]|2|4000)";
    const std::string confirmation = "ISelectWords([sure/1/0/0/0/0/0/0],[cancel/1/0/0/0/0/0/0]|2|4500)";
    // What must follow in every case, failures included: the engine's own list with its lowered
    // threshold, then the non-waiting activation with its original pointers, request and number.
    const std::vector<std::string> again = {"ISelectWords([apple/1/0/0/0/0/0/0]|1|4000)",
                                            "IActivateRecognizer(0|0|score|second|window|0|0|\"req\"|2)"};
    // The answers 5000 and 4999 lie on either side of the threshold: the first is taken at once,
    // the second leads to the confirmation. An empty queue means silence, which confirms an
    // uncertain answer but leaves a first question without a result.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> heard;  // the library's answers, in turn
        const char* failing;                                  // an export that fails once
        const char16_t* returned;
        // Null where the call succeeds; the error code and location are then not compared, because
        // they may still come from an earlier case.
        const char16_t* location;
        const char16_t* stored;
        std::vector<std::string> asked;   // of the library, before it listens again
        std::vector<std::string> spoken;
    } cases[] = {
        {"certain", {{"no", 5000}}, nullptr, u"", nullptr, u"no", {answers, listen}, {"ISpeak(which|0)"}},
        {"nothing heard", {}, nullptr, u"", nullptr, u"", {answers, listen}, {"ISpeak(which|0)"}},
        {"uncertain, silence confirms",
         {{"no", 4999}},
         nullptr,
         u"",
         nullptr,
         u"no",
         {answers, listen, confirmation, confirm},
         {"ISpeak(which|0)", "ISpeak(did you say no|0)"}},
        {"uncertain, cancelled",
         {{"no", 4999}, {"cancel", 9000}},
         nullptr,
         u"Invalid recognition!",
         u"5.100",
         u"",
         {answers, listen, confirmation, confirm},
         {"ISpeak(which|0)", "ISpeak(did you say no|0)"}},
        // One letter outside ASCII: the sentence holds one character for it (the speech
        // simulation writes it "?"), not the bytes of its UTF-8 form.
        {"uncertain, not ASCII",
         {{"caf\xC3\xA9", 10}},
         nullptr,
         u"",
         nullptr,
         u"caf\u00E9",
         {answers, listen, confirmation, confirm},
         {"ISpeak(which|0)", "ISpeak(did you say caf?|0)"}},
        {"listening fails", {}, "IActivateRecognizer", u"IActivateRecognizer failed (4)", u"5.96", u"",
         {answers, listen}, {"ISpeak(which|0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asr.ClearLog();
        tts->ClearLog();
        for (const auto& [text, answerScore] : c.heard)
            QueueAnswer(text, answerScore);
        // The failure strikes one call only: the prompted activation fails with 4, and the
        // activation that takes up the background listening right after it succeeds.
        if (c.failing != nullptr)
            asr.FailNext(c.failing, 4);
        result = u"-";
        // An empty word between separators and one at the end are no answers.
        EXPECT_EQ(engine.PromptAndRecognize(u"Which", u"yes\x04\x04no\x04", result, 8, false), CString(c.returned));
        if (c.location != nullptr) {
            EXPECT_EQ(engine.ErrorCode(), -1104);
            EXPECT_EQ(engine.ErrorLocation(), CString(c.location));
        }
        EXPECT_EQ(result, CString(c.stored));
        std::vector<std::string> expected = c.asked;
        expected.insert(expected.end(), again.begin(), again.end());
        // Only selections and activations are compared. Other calls in the record are left out, so
        // this test does not fix when the recognizer is stopped.
        std::vector<std::string> calls;
        for (const std::string& line : asr.CallLines())
            if (line.rfind("ISelectWords(", 0) == 0 || line.rfind("IActivateRecognizer(", 0) == 0)
                calls.push_back(line);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(tts->Calls("ISpeak"), c.spoken);
        EXPECT_TRUE(engine.Listening());
    }
}

// Profile applies and training runs take an active recognizer out of the way and give it
// back; a failed USW apply stops before the SPA apply and leaves the recognizer stopped.
TEST_F(VoiceEngineTest, ProfileOperationsStopAndRestartAnActiveRecognizer)
{
    voice::VoiceEngine& engine = Engine();
    int32_t number = 0;
    // All operations are requested, yet the missing library is reported before any of them is
    // tried.
    EXPECT_EQ(engine.ApplyVoiceProfile(true, u"a", u"b", u"c", &number, true, u"d", 1), CString(u"ASR not initialized!"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.155"));
    EXPECT_EQ(engine.SPA_Initialize(u"", nullptr), CString(u"ASR not initialized!"));
    EXPECT_EQ(engine.ErrorCode(), -1103);
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.119"));
    ASSERT_TRUE(engine.LoadAsrLibrary(Settings()).IsEmpty());
    ASSERT_TRUE(engine.SelectWords(WordList({WordEntry::Plain(u"apple")}), 1, false, 5000).IsEmpty());
    // Starts background listening and then clears the record, so each expected list begins with
    // the stop made by the operation under test. A failed assertion in here leaves only this
    // lambda, not the test.
    const auto listen = [&] {
        ASSERT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1).IsEmpty());
        asr.ClearLog();
    };
    // The threshold arrives unchanged as 5000, since this test sets no tolerance.
    const std::vector<std::string> again = {"ISelectWords([apple/1/0/0/0/0/0/0]|1|5000)",
                                            "IActivateRecognizer(0|0|(null)|(null)|window|0|1|(null)|1)"};
    // The first list is taken by value because it is extended in place; the shared list of restart
    // calls stays as it is for the next comparison.
    auto with = [](std::vector<std::string> first, const std::vector<std::string>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };

    listen();
    // With both flags false no profile is applied, yet the recognizer is still stopped and
    // restarted.
    EXPECT_TRUE(engine.ApplyVoiceProfile(false, u"", u"", u"", &number, false, u"", 0).IsEmpty());
    EXPECT_EQ(asr.CallLines(), with({"IStopRecognizer()"}, again));
    EXPECT_TRUE(engine.Listening());

    listen();
    asr.FailNext("IUSW_ApplyProfile", 5);
    EXPECT_EQ(engine.ApplyVoiceProfile(true, u"a", u"b", u"c", &number, true, u"", 1),
              CString(u"IUSW_ApplyProfile failed (5)"));
    EXPECT_EQ(engine.ErrorCode(), -1104);
    // Two locations joined by a semicolon, which a reader of the error must expect here in place
    // of a single one.
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.156;5.154"));
    EXPECT_EQ(asr.CallLines(), (std::vector<std::string>{"IStopRecognizer()", "IUSW_ApplyProfile((null)|1)"}));
    EXPECT_FALSE(engine.Listening());

    // A training run: the vocabulary path goes as an empty text, not null; a terminate
    // that fails restarts the recognizer all the same.
    listen();
    // The stop belongs to SPA_Initialize and the restart to SPA_Terminate, so the recognizer stays
    // off for the whole run. A run that is never terminated would not give it back.
    EXPECT_TRUE(engine.SPA_Initialize(u"", nullptr).IsEmpty());
    asr.FailNext("ISPA_Terminate", 6);
    EXPECT_EQ(engine.SPA_Terminate(), CString(u"ISPA_Terminate failed (6)"));
    EXPECT_EQ(engine.ErrorLocation(), CString(u"5.122"));
    EXPECT_EQ(asr.CallLines(), with({"IStopRecognizer()", "ISPA_Initialize(\"\")", "ISPA_Terminate()"}, again));
    EXPECT_TRUE(engine.Listening());
}

// ---- The phrase matcher -------------------------------------------------------------------

WordEntry Pattern(const CString& text, int32_t kind, int32_t check, const CString& minimum, const CString& maximum,
                  bool confirmation = false, int32_t substitution = 0, bool decimal = false)
{
    // The lengths are texts because the maximum may also be "*", which sets no upper limit. With a
    // length check of 0 they are not applied: "1 2 3" is stored as 123 although both lengths are
    // "0".
    WordEntry entry;
    entry.text = text;
    entry.kind = kind;
    entry.lengthCheck = check;
    entry.minimumLength = minimum;
    entry.maximumLength = maximum;
    entry.needsConfirmationWord = confirmation;
    entry.substitutionMode = substitution;
    entry.decimalAllowed = decimal;
    return entry;
}

TEST_F(VoiceEngineTest, PhraseMatcherCases)
{
    const WordEntry apple = WordEntry::Plain(u"apple");
    // Allows one to three characters after the word. "count 4 2" loses its spaces and gives 42,
    // while "count 1 2 3 4" has four and is dropped.
    const WordEntry count = Pattern(u"count", 3, 1, u"1", u"3");
    const struct Case {
        const char* name;
        CString activation;
        bool required;
        std::vector<WordEntry> words;
        CString phrase;
        uint32_t score;
        // Null means that no dialogue may be opened, an empty text that one is opened and nobody
        // answers, and any other text is the word heard in it.
        const char* answer;  // of a confirmation dialogue
        CString stored;      // "-" when ignored
    } cases[] = {
        {"plain word", {}, false, {apple, count}, u"apple", 9000, nullptr, u"apple"},
        {"word and value", {}, false, {apple, count}, u"count 4 2", 9000, nullptr, u"42"},
        {"value too long", {}, false, {apple, count}, u"count 1 2 3 4", 9000, nullptr, u"-"},
        {"activation word stripped", u"computer", false, {apple}, u"computer  apple", 9000, nullptr, u"apple"},
        {"activation word not said", u"computer", false, {apple}, u"apple", 9000, nullptr, u"apple"},
        {"activation word required", u"computer", true, {apple}, u"apple", 9000, nullptr, u"-"},
        {"confirmation word", {}, false, {Pattern(u"qty", 2, 0, u"0", u"0", true)}, u"qty 7 OK", 9000, nullptr, u"7"},
        {"confirmation word missing", {}, false, {Pattern(u"qty", 2, 0, u"0", u"0", true)}, u"qty 7", 9000, nullptr,
         u"-"},
        {"free value", {}, false, {Pattern(u"", 2, 0, u"0", u"0")}, u"1 2 3", 9000, nullptr, u"123"},
        {"free decimal", {}, false, {Pattern(u"", 4, 1, u"1", u"2", false, 0, true)}, u"1 2 point 5", 9000, nullptr,
         u"12.5"},
        {"free decimal too long", {}, false, {Pattern(u"", 4, 1, u"1", u"2", false, 0, true)}, u"1 2 3 point 5", 9000,
         nullptr, u"-"},
        {"word decimal", {}, false, {Pattern(u"weight", 4, 1, u"1", u"2", false, 0, true)}, u"weight 3 point 2 5",
         9000, nullptr, u"3.25"},
        {"substitution", {}, false, {Pattern(u"", 6, 0, u"0", u"0", false, 2)}, u"alpha bravo", 9000, nullptr,
         u"AB"},
        {"score at threshold", {}, false, {apple}, u"apple", 5000, nullptr, u"apple"},
        {"confirmed", {}, false, {apple}, u"apple", 4999, "yes", u"apple"},
        {"silent confirmation keeps it", {}, false, {apple}, u"apple", 4999, "", u"apple"},
        {"cancelled", {}, false, {apple}, u"apple", 4999, "no", u"-"},
    };
    // The check only runs inside RunCase below. It may capture the cases by reference because this
    // function is still active then.
    AddCasePage(1, {Check(u"matcher", [&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            voice::VoiceEngine& engine = Engine();
            voice::VoiceEngine::AsrSettings settings = Settings(c.words);
            settings.activationWord = c.activation;
            // Set for every case, but it matters only for entries that ask for it. It is matched
            // regardless of case, as "qty 7 OK" shows.
            settings.confirmationWord = u"ok";
            engine.decimalWord = u"point";
            engine.decimalText = u".";
            // Written and spoken forms belong together by position: "alpha" stands for A and
            // "bravo" for B, so "alpha bravo" is stored as AB. Changing one list without the other
            // would shift the pairs.
            engine.writtenForms = {u"A", u"B"};
            engine.spokenForms = {u"alpha", u"bravo"};
            engine.confirmWord = u"yes";
            engine.cancelWord = u"no";
            engine.confirmationTimeout = 3;
            ASSERT_TRUE(engine.LoadAsrLibrary(settings).IsEmpty()) << c.name;
            ASSERT_TRUE(engine.SelectWords(WordList(c.words), 1, c.required, 5000).IsEmpty()) << c.name;
            ASSERT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1).IsEmpty());
            // Puts a known value into the variable, so a phrase that is dropped can be told from
            // one that is stored, and nothing is carried over from the case before.
            AssignToReference(page, u"VAR(1)", u"-", true, true, nullptr);
            if (c.answer != nullptr && *c.answer != 0)
                QueueAnswer(c.answer, 9000);
            // Removes the selection made during the setup; the count below is then that of the
            // confirmation dialogue alone.
            asr.ClearLog();
            // The return value is empty for every case, the dropped and the cancelled ones
            // included. Only the variable shows whether the phrase was accepted.
            EXPECT_TRUE(engine.HandleRecognitionResult(c.phrase, c.score, false, true).IsEmpty()) << c.name;
            EXPECT_EQ(EvaluateExpression(page.Expressions(), u"VAR(1)", nullptr, 1, 1), c.stored) << c.name;
            EXPECT_EQ(asr.Calls("ISelectWords").size(), c.answer != nullptr ? 1u : 0u) << c.name;
            // The mark for a result in progress must be gone however the phrase ended.
            EXPECT_FALSE(engine.HandlingResult());
        }
    })});
    // The page is added first, then the project is opened and the case run; the expectations in
    // the check are evaluated in that last step.
    OpenProjectAndData();
    RunCase(1);
}

// The length check of a free value with decimals: the whole value against the minimum,
// each part around the decimal text against the maximum ("-" when the phrase is dropped).
TEST_F(VoiceEngineTest, FreeValueLengthsAreCheckedWholeAgainstTheMinimumAndByPartAgainstTheMaximum)
{
    // The parts around the decimal word have lengths 2 and 1, 1 and 2, 1 alone, 4 and 1, and 3
    // alone. With limits 2 and 3, "5" fails the minimum and "1 2 3 4 point 5" the maximum, because
    // its first part has four digits.
    const std::vector<CString> phrases = {u"1 2 point 5", u"1 point 2 3", u"5", u"1 2 3 4 point 5", u"1 2 3"};
    const struct Case {
        const char16_t* minimum;
        const char16_t* maximum;
        // Follows the order of the phrases above; a phrase added there needs a value in every row
        // here.
        std::vector<CString> stored;  // one per phrase
    } cases[] = {
        {u"2", u"3", {u"12.5", u"1.23", u"-", u"-", u"123"}},
        {u"1", u"2", {u"12.5", u"1.23", u"5", u"-", u"-"}},
        {u"3", u"*", {u"12.5", u"1.23", u"-", u"1234.5", u"123"}},
    };
    AddCasePage(1, {Check(u"free values", [&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            const std::vector<WordEntry> words = {Pattern(u"", 4, 1, c.minimum, c.maximum, false, 0, true)};
            voice::VoiceEngine& engine = Engine();
            engine.decimalWord = u"point";
            engine.decimalText = u".";
            ASSERT_TRUE(engine.LoadAsrLibrary(Settings(words)).IsEmpty());
            ASSERT_TRUE(engine.SelectWords(WordList(words), 1, false, 5000).IsEmpty());
            ASSERT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1).IsEmpty());
            // One activation serves all the phrases: a dropped phrase must not keep the next one
            // from being handled.
            for (size_t i = 0; i < phrases.size(); ++i) {
                AssignToReference(page, u"VAR(1)", u"-", true, true, nullptr);
                EXPECT_TRUE(engine.HandleRecognitionResult(phrases[i], 9000, false, true).IsEmpty());
                EXPECT_EQ(EvaluateExpression(page.Expressions(), u"VAR(1)", nullptr, 1, 1), c.stored[i])
                    << "(" << CString(c.minimum).ToUtf8() << "," << CString(c.maximum).ToUtf8() << ") "
                    << phrases[i].ToUtf8();
            }
        }
    })});
    OpenProjectAndData();
    RunCase(1);
}

// With the runtime flag cleared, a result below the threshold fails at once as an invalid
// recognition: no confirmation is asked and nothing is stored.
TEST_F(VoiceEngineTest, BelowThresholdFailsWhileTheRuntimeFlagIsClear)
{
    const WordEntry apple = WordEntry::Plain(u"apple");
    AddCasePage(1, {Check(u"flag", [&](CMyFormDlg& page) {
        voice::VoiceEngine& engine = Engine();
        EXPECT_TRUE(engine.acceptBelowThreshold) << "set when the engine is made";
        ASSERT_TRUE(engine.LoadAsrLibrary(Settings({apple})).IsEmpty());
        ASSERT_TRUE(engine.SelectWords(WordList({apple}), 1, false, 5000).IsEmpty());
        ASSERT_TRUE(engine.ActivateRecognizer(false, 0, u"VAR(1)", nullptr, nullptr, true, {}, 1).IsEmpty());
        // Cleared only after the activation, which shows that the flag is read when a result is
        // handled and not when listening starts.
        engine.acceptBelowThreshold = false;
        // The accepted score comes second on purpose of order: 4999 must fail without leaving
        // anything behind that would stop 5000, which is exactly at the threshold, from being
        // stored.
        for (uint32_t score : {4999u, 5000u}) {
            AssignToReference(page, u"VAR(1)", u"-", true, true, nullptr);
            asr.ClearLog();
            const CString result = engine.HandleRecognitionResult(u"apple", score, false, true);
            if (score < 5000) {
                EXPECT_EQ(result, u"Invalid recognition!");
                EXPECT_EQ(engine.ErrorCode(), -1104);
                EXPECT_EQ(engine.ErrorLocation(), u"5.97");
                EXPECT_EQ(EvaluateExpression(page.Expressions(), u"VAR(1)", nullptr, 1, 1), u"-");
            } else {
                EXPECT_TRUE(result.IsEmpty());
                EXPECT_EQ(EvaluateExpression(page.Expressions(), u"VAR(1)", nullptr, 1, 1), u"apple");
            }
            // Holds for both scores: the low one is refused without a question, and the other
            // needs none.
            EXPECT_TRUE(asr.Calls("ISelectWords").empty());
            EXPECT_FALSE(engine.HandlingResult());
        }
        engine.acceptBelowThreshold = true;
    })});
    OpenProjectAndData();
    RunCase(1);
}

}  // namespace
}  // namespace voice_test
