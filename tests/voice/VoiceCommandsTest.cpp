// The voice commands as a project runs them: a spoken word end to end (vocabulary,
// background listening, a phrase posted by the library's thread, the confirmation by
// voice, the value in VAR(n) and the page's word event), the recognizer configuration
// from the project and the recognition language change on the project file, also when it
// fails on its way (a refused release, memory that runs out).
#include "VoiceSims.h"

#include "platform/FileSystem.h"
#include "platform/Sound.h"
#include "runtime/Query.h"
#include "support/FailingAllocations.h"
#include "support/SoundCapture.h"
#include "support/Tools.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace voice_test {
namespace {

// A project that speaks loads the speech library the build makes.
class VoiceCommandsTest : public VoicePageTest {
protected:
    explicit VoiceCommandsTest(SpeechLibrary speech = SpeechLibrary::Built) : VoicePageTest(speech) {}
    // A project using recognition in language 1 with a confirmation dialogue.
    void AddRecognitionProject()
    {
        project.SetParameter(u"Voice_ASR", u"1");
        project.SetParameter(u"VOICE_LANG_ASR", u"1");
        project.SetParameter(u"Confidence_Tolerance", u"1000");
        project.SetParameter(u"Confidence_Sentence", u"50");
        project.SetParameter(u"Confidence_Conf_Word", u"51");
        project.SetParameter(u"Confidence_Canc_Word", u"52");
        AddWord(1, 50, 3, u"did you say [RECWORD]");
        AddWord(1, 51, 3, u"yes");
        AddWord(1, 52, 3, u"no");
        AddWord(1, 10, 1, u"apple");
        AddWord(2, 10, 1, u"pomme");
    }
    void Open()
    {
        OpenProjectAndData();
        state.flags.asrReady = true;
        // The run holds an exclusive transaction on the project database.
        Query query(&database);
        ASSERT_TRUE(query.BeginExclusiveTransaction());
    }
};

TEST_F(VoiceCommandsTest, OneSpokenWordEndToEnd)
{
    AddRecognitionProject();
    project.AddPage(1, u"Voice", true, {{u"PAGEVN", u"X13"}});
    int order = 0;
    auto add = [&](const CString& event, const Row& row) { project.AddAction(1, -2, event, ++order, row.code, row.parameter); };
    add(u"X13", {83, Fields(u"1§apple§1¤1¤1¤0¤0¤0¤0¤0¤0¤5000¤0")});
    add(u"X13", {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")});
    add(u"X13", Report({u"ERRORCODE"}));
    add(u"X13", Check(u"speak", [this](CMyFormDlg&) {
        QueueAnswer("yes", 9000);
        ASSERT_TRUE(DeliverPhrase("apple", 1200));
        ASSERT_TRUE(WaitIdle());
        ui::PumpMessages();
    }));
    add(u"X13", Report({u"VAR(3)", u"RECCONFIDENCE"}));
    add(u"X13", {kCloseFormCode, u""});
    add(u"V_apple", Report({u"\"V_apple\"", u"VAR(3)"}));
    Open();

    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
    EXPECT_EQ(Describe(reports[1]), "[V_apple][apple]");
    EXPECT_EQ(Describe(reports[2]), "[apple][1200]");
    // The library heard the phrase, the engine asked for confirmation with the confirm
    // and cancel words and listened in the background again afterwards.
    const std::vector<std::string> selections = asr.Calls("ISelectWords");
    ASSERT_GE(selections.size(), 3u);
    EXPECT_EQ(selections[0], "ISelectWords([apple/1/0/0/0/0/0/0]|1|4000)");
    EXPECT_EQ(selections[1], "ISelectWords([yes/1/0/0/0/0/0/0],[no/1/0/0/0/0/0/0]|2|5000)");
    EXPECT_EQ(selections[2], "ISelectWords([apple/1/0/0/0/0/0/0]|1|4000)");
    const std::vector<std::string> activations = asr.Calls("IActivateRecognizer");
    ASSERT_EQ(activations.size(), 3u);
    EXPECT_EQ(activations[0], "IActivateRecognizer(0|0|score|second|window|0|1|(null)|1)");
    EXPECT_EQ(activations[1], "IActivateRecognizer(1|10000|(null)|(null)|(null)|0|1|(null)|1)");
    EXPECT_EQ(activations[2], "IActivateRecognizer(0|0|score|second|window|0|1|(null)|1)");
}

// The accuracy the recognition library reports with a phrase reaches the page as
// RECACCURACY: before any result it is 0, after the phrase the library's value.
TEST_F(VoiceCommandsTest, RecognitionAccuracyReachesThePage)
{
    AddRecognitionProject();
    project.SetParameter(u"Accuracy", u"3");
    project.AddPage(1, u"Voice", true, {{u"PAGEVN", u"X13"}});
    int order = 0;
    auto add = [&](const CString& event, const Row& row) { project.AddAction(1, -2, event, ++order, row.code, row.parameter); };
    add(u"X13", {83, Fields(u"1§apple§1¤1¤1¤0¤0¤0¤0¤0¤0¤5000¤0")});
    add(u"X13", {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")});
    add(u"X13", Report({u"RECACCURACY"}));
    add(u"X13", Check(u"hear", [this](CMyFormDlg&) {
        asr.Get<void (*)(int32_t)>("Sim_SetAccuracy")(87);
        ASSERT_TRUE(DeliverPhrase("apple", 9000));
        ASSERT_TRUE(WaitIdle());
        ui::PumpMessages();
    }));
    add(u"X13", Report({u"VAR(3)", u"RECACCURACY"}));
    add(u"X13", {kCloseFormCode, u""});
    Open();

    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Describe(reports[0]), "[0]") << "no result yet";
    EXPECT_EQ(Describe(reports[1]), "[apple][87]");
    EXPECT_EQ(state.recognitionAccuracy.load(), 87);
}

TEST_F(VoiceCommandsTest, WordWithoutItsOwnEventRaisesTheGeneralWordEvent)
{
    AddRecognitionProject();
    project.AddPage(1, u"Voice", true, {{u"PAGEVN", u"X13"}});
    int order = 0;
    auto add = [&](const CString& event, const Row& row) { project.AddAction(1, -2, event, ++order, row.code, row.parameter); };
    add(u"X13", {83, Fields(u"1§pear§1¤1¤1¤0¤0¤0¤0¤0¤0¤5000¤0")});
    add(u"X13", {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")});
    add(u"X13", Check(u"speak", [this](CMyFormDlg&) {
        ASSERT_TRUE(DeliverPhrase("pear", 9000));
        ASSERT_TRUE(WaitIdle());
        ui::PumpMessages();
    }));
    add(u"X13", {kCloseFormCode, u""});
    add(u"V_(2)", Report({u"\"V_(2)\"", u"VAR(3)"}));
    Open();
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[V_(2)][pear]");
    EXPECT_EQ(asr.Calls("ISelectWords").size(), 1u);  // no confirmation dialogue
}

TEST_F(VoiceCommandsTest, RecognizerConfigurationFromTheProject)
{
    AddRecognitionProject();
    const std::pair<const char16_t*, const char16_t*> parameters[] = {
        {u"VOICE_ACOUSTIC_MODEL", u"1"}, {u"Voice_Dec_Reco", u"53"},      {u"Voice_Dec_Ret", u","},
        {u"Confirmation_Word", u"54"},   {u"VOICE_ACTIVATION_WORD", u"55"}, {u"VOICE_RECEXTRAEVENT", u"1"},
        {u"VOICE_THREAD_QUAN", u"2"},    {u"VOICE_THREAD_PRIO", u"3"},     {u"VOICE_INIT_BEAM_WIDTH", u"4"},
        {u"VOICE_FIRSTPASS_DISTANCE", u"5"}, {u"MaxNBest_SecondPass", u"6"}, {u"Accuracy", u"7"},
        {u"Trailing_Silence", u"8"}};
    for (const auto& [name, value] : parameters)
        project.SetParameter(name, value);
    AddWord(1, 53, 3, u"point");
    AddWord(1, 54, 3, u"done");
    AddWord(1, 55, 3, u"hey");
    AddWord(1, 11, 1, u"pear");
    AddWord(1, 60, 2, CString(u"A  ") + u'\x02' + u"alpha ");
    AddWord(1, 61, 2, u"B");
    AddCasePage(1, {});
    project.AddAction(1, -2, u"X99", 1, 83,
                      Fields(u"2\x07" u"1§pomme\x07" u"apple§1¦1§count§3§1§1§3§1§0§0¤2¤1¤0¤5¤9¤0¤0¤0¤5000¤1"));
    project.AddAction(1, -2, u"X99", 2, 83, Fields(u"1§apple§1"));
    project.AddAction(1, -2, u"X99", 3, 208, Fields(u"\"which\"¤ 1§pear ¤VAR(1)¤5¤0"));
    Open();
    RunCase(1);

    const CString folder = state.folders.workingFolder.IsEmpty() || state.folders.workingFolder.Right(1) != u"\\"
                               ? state.folders.workingFolder + u"\\"
                               : state.folders.workingFolder;
    const std::string base = (state.folders.applicationFolder + u"\\Shop.ENU").ToUtf8();
    const std::string expected =
        "IInitialize(0|\"" + folder.ToUtf8() + "\"|\"American English Full\"|"
        "[/2/0/0/0/0/0/0],[apple/1/0/0/0/0/0/0],[count/3/1/1/3/1/0/0],[pear/1/0/0/0/0/0/0],[yes/1/0/0/0/0/0/0],"
        "[no/1/0/0/0/0/0/0]|6|\"done\"|\"hey\"|\"\"A\" | \"B\"\"|\"\"alpha\" | \"B\"\"|\"point\"|8|7|6|5|4|3|2|1|"
        "signal|0|\"" + base + ".QCT\"|\"" + base + ".QTC\"|\"apple|pear\"|\"" + base + ".QCU\")";
    ASSERT_EQ(asr.Calls("IInitialize").size(), 1u);
    EXPECT_EQ(asr.Calls("IInitialize")[0], expected);
    voice::VoiceEngine& engine = Engine();
    EXPECT_EQ(engine.confirmationTimeout, 10);
    EXPECT_EQ(engine.confirmationSentence, CString(u"did you say [RECWORD]"));
    EXPECT_EQ(engine.decimalText, CString(u","));
    EXPECT_EQ(engine.recogniserOption, 1);
    EXPECT_EQ(engine.AcousticModel(), CString(u"Full"));
    // The root page's end unloads the library.
    EXPECT_FALSE(state.asrLoaded);
    EXPECT_EQ(asr.Calls("IUninitialize").size(), 1u);
}

TEST_F(VoiceCommandsTest, InvalidLanguageEndsTheRootPage)
{
    AddRecognitionProject();
    project.SetParameter(u"VOICE_LANG_ASR", u"8");
    AddCasePage(1, {Report({u"\"ran\""})});
    Open();
    ui::QueueMessageBoxAnswer(1);
    EXPECT_TRUE(RunCase(1).empty());
    EXPECT_TRUE(asr.Calls("IInitialize").empty());
}

// ---- Recognition signal, options and reload -----------------------------------------------

// The signal commands on a page of a project that recognises and speaks: the threshold
// and sensitivity (89) reach the library, the feedback options (107) take effect only
// for the text "1", the signal values (260) arrive in the references, and a refusal of
// the library is reported behind each command's own location, storing nothing.
TEST_F(VoiceCommandsTest, SignalAndOptionCommandsReachTheRecognizer)
{
    AddRecognitionProject();
    project.SetParameter(u"Voice_TTS", u"1");
    project.SetParameter(u"VOICE_LANG_TTS", u"1");
    project.SetParameter(u"Voice", u"1");
    auto fail = [this](const char* name) {
        return [this, name](CMyFormDlg&) { asr.Get<void (*)(const char*, int32_t)>("Sim_FailNext")(name, 7); };
    };
    const Row errors = Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
    AddCasePage(1, {{33, Fields(u"VAR(1)¤1¤\"-1500\"")},
                    {89, Fields(u"VAR(1)¤40")},
                    errors,
                    Check(u"strength", [this](CMyFormDlg&) {
                        EXPECT_EQ(Engine().SignalThreshold(), -1500);
                        EXPECT_EQ(Engine().SignalSensitivity(), 40);
                    }),
                    {107, Fields(u"1¤2")},
                    errors,
                    Check(u"options", [this](CMyFormDlg&) {
                        EXPECT_TRUE(Engine().SpeakResults());
                        asr.Get<void (*)(int32_t, int32_t)>("Sim_SetSignal")(-37, 12);
                    }),
                    {260, Fields(u"VAR(5)¤VAR(6)")},
                    Report({u"VAR(5)", u"VAR(6)", u"ERRORCODE"}),
                    {107, Fields(u"2¤1")},
                    Check(u"options off", [this](CMyFormDlg&) { EXPECT_FALSE(Engine().SpeakResults()); }),
                    Check(u"fail strength", fail("ISetSignalStrength")),
                    {89, Fields(u"10¤20")},
                    errors,
                    {33, Fields(u"VAR(7)¤1¤\"kept\"")},
                    Check(u"fail info", fail("IGetSignalInfo")),
                    {260, Fields(u"VAR(7)¤VAR(8)")},
                    Report({u"VAR(7)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"})});
    Open();
    state.flags.ttsReady = true;
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(Describe(reports[0]), "[0][][]");
    EXPECT_EQ(Describe(reports[1]), "[0][][]");
    EXPECT_EQ(Describe(reports[2]), "[-37][12][0]");
    EXPECT_EQ(Describe(reports[3]), "[-1104][1.374;5.105][ISetSignalStrength failed (7)]");
    EXPECT_EQ(Describe(reports[4]), "[kept][-1104][1.418;5.114][IGetSignalInfo failed (7)]");
    const std::vector<std::string> strengths = asr.Calls("ISetSignalStrength");
    ASSERT_GE(strengths.size(), 2u);
    EXPECT_EQ(strengths[strengths.size() - 2], "ISetSignalStrength(-1500|40)");
    EXPECT_EQ(strengths.back(), "ISetSignalStrength(10|20)");
}

// Without recognition the threshold and option commands only clear the error record
// (left set by the signal query before them) and call nothing; the signal query, which
// has no condition of its own, reports the unloaded recognizer.
TEST_F(VoiceCommandsTest, SignalCommandsWithoutRecognition)
{
    const Row errors = Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
    AddCasePage(1, {{33, Fields(u"VAR(5)¤1¤\"kept\"")},
                    {260, Fields(u"VAR(5)¤VAR(6)")},
                    Report({u"VAR(5)", u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"}),
                    {89, Fields(u"10¤20")},
                    errors,
                    {260, Fields(u"VAR(5)¤VAR(6)")},
                    {107, Fields(u"1¤1")},
                    errors});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(Describe(reports[0]), "[kept][-1103][1.418;5.113][ASR not initialized!]");
    EXPECT_EQ(Describe(reports[1]), "[0][][]");
    EXPECT_EQ(Describe(reports[2]), "[0][][]");
    EXPECT_TRUE(asr.Calls("ISetSignalStrength").empty());
    EXPECT_FALSE(Engine().SpeakResults());
}

// The reload (91) unloads the recognizer and configures it again from the project as it
// is now: a word added while the page runs is in the new word list. A language that no
// longer names one leaves the recognizer unloaded with the configuration's error.
TEST_F(VoiceCommandsTest, RecognitionReloadTakesTheProjectAsItIsNow)
{
    AddRecognitionProject();
    AddCasePage(1, {Check(u"add a word",
                          [this](CMyFormDlg&) {
                              Query query(&database);
                              ASSERT_TRUE(query.Execute(u"Insert Into MFMLV (MLVIDL, MLVIDR, MLVTYP, MLVVAL) "
                                                        u"Values (1, 11, 1, 'pear')"));
                          }),
                    {91, u""},
                    Report({u"ERRORCODE"}),
                    Check(u"loaded", [this](CMyFormDlg&) { EXPECT_TRUE(state.asrLoaded); }),
                    Check(u"no language",
                          [this](CMyFormDlg&) {
                              Query query(&database);
                              ASSERT_TRUE(query.Execute(u"Update MFTER Set TERVAL = '9' Where TERPAR = 'VOICE_LANG_ASR'"));
                          }),
                    {91, u""},
                    Report({u"ERRORCODE", u"ERRORMSG"}),
                    Check(u"unloaded", [this](CMyFormDlg&) { EXPECT_FALSE(state.asrLoaded); })});
    Open();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Describe(reports[0]), "[0]");
    EXPECT_EQ(Describe(reports[1]), "[-1106][Invalid voice recognition language!]");
    const std::vector<std::string> loads = asr.Calls("IInitialize");
    ASSERT_EQ(loads.size(), 2u);
    // The word events' words handed to the library: before and after the new word.
    EXPECT_NE(loads[0].find("|\"apple\"|"), std::string::npos) << loads[0];
    EXPECT_NE(loads[1].find("|\"apple|pear\"|"), std::string::npos) << loads[1];
    // Each reload unloaded the library first.
    EXPECT_GE(asr.Calls("IUninitialize").size(), 2u);
}

// ---- Speech output ------------------------------------------------------------------------

// What 86 and 263 hand the speech library: the text spelled with the project's character
// words, the repetition alike, the wait flag. The built library shows only that it spoke
// (BuiltSpeechTest), so the simulation records the calls.
// The simulated speech library, for the calls the engine makes.
class SimulatedSpeechCommandsTest : public VoiceCommandsTest {
protected:
    SimulatedSpeechCommandsTest() : VoiceCommandsTest(SpeechLibrary::Simulated) {}
};

TEST_F(SimulatedSpeechCommandsTest, SpeakCommandsHandTheLibraryTheMarkedUpText)
{
    project.SetParameter(u"Voice_TTS", u"1");
    project.SetParameter(u"VOICE_LANG_TTS", u"1");
    project.SetParameter(u"Voice", u"1");
    project.SetParameter(u"Voice_Chars", Fields(u".§dot¦x§"));
    AddCasePage(1, {{86, Fields(u"\"AB.1\"¤1¤1¤0¤0")},
                    {263, u""},
                    {86, Fields(u"\"Hi\"¤0¤1¤1¤0")},
                    {87, Fields(u"0¤150")},
                    Report({u"ERRORCODE"})});
    OpenProjectAndData();
    state.flags.ttsReady = true;
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[0]");
    const std::string spelled = "\x1b\\tn=spell\\ab\x1b\\tn=normal\\dot\x1b\\tn=spell\\1\x1b\\tn=normal\\";
    // The root page loaded the library for its language and voice and unloads it at its end.
    const CString folder = state.folders.workingFolder.IsEmpty() || state.folders.workingFolder.Right(1) != u"\\"
                               ? state.folders.workingFolder + u"\\"
                               : state.folders.workingFolder;
    EXPECT_EQ(tts->CallLines(), (std::vector<std::string>{"IInitialize(0|" + folder.ToUtf8() + "|American English|Jennifer|signal|50|50)",
                                                          "ISpeak(" + spelled + "|0)", "ISpeak(" + spelled + "|0)",
                                                          "ISpeak(hi|1)", "ISetSpeed(1)", "ISetVolume(100)",
                                                          "IUninitialize()"}));
}

// What 83, 84 and 208 hand the recognizer: fields taken as written where they are not
// expressions (a reference in 84's option field is no "1"), the request number held to
// 1..5, a pattern entry alone, and 208's list with no word in it refused before the engine.
TEST_F(SimulatedSpeechCommandsTest, RecognitionCommandsHandTheRecognizerTheirFields)
{
    AddRecognitionProject();
    project.SetParameter(u"Voice_TTS", u"1");
    project.SetParameter(u"VOICE_LANG_TTS", u"1");
    project.SetParameter(u"Voice", u"1");
    const Row errors = Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
    AddCasePage(1, {{83, Fields(u"¤1¤1")},
                    errors,
                    {83, Fields(u"¤2¤1¤0¤1¤3¤0¤0¤0¤5000¤0")},
                    errors,
                    {33, Fields(u"VAR(9)¤1¤\"1\"")},
                    {84, Fields(u"0¤0¤VAR(3)¤VAR(9)¤2¤\"req\"¤0")},
                    errors,
                    {84, Fields(u"0¤0¤VAR(3)¤1¤1¤\"req\"¤9")},
                    errors,
                    {208, Fields(u"\"Which\"¤ 1 ¦2 ¤VAR(4)¤2¤0")},
                    errors,
                    {33, Fields(u"VAR(4)¤1¤\"-\"")},
                    {208, Fields(u"\"Which\"¤1§yes¦1§¦1§no¤VAR(4)¤2¤0")},
                    Report({u"VAR(4)", u"ERRORCODE"})});
    Open();
    state.flags.ttsReady = true;
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(Describe(reports[0]), "[-1104][1.348;5.87][Nothing selected for recognition!]");
    EXPECT_EQ(Describe(reports[1]), "[0][][]");
    EXPECT_EQ(Describe(reports[2]), "[0][][]");
    EXPECT_EQ(Describe(reports[3]), "[0][][]");
    EXPECT_EQ(Describe(reports[4]), "[-1105][1.350][No words specified!]");
    // Nothing heard: the reference takes the empty word.
    EXPECT_EQ(Describe(reports[5]), "[][0]");
    const std::vector<std::string> selections = asr.Calls("ISelectWords");
    ASSERT_GE(selections.size(), 2u);
    EXPECT_EQ(selections[0], "ISelectWords([/2/0/1/3/0/0/0]|1|4000)");
    EXPECT_EQ(selections[1], "ISelectWords([yes/1/0/0/0/0/0/0],[no/1/0/0/0/0/0/0]|2|4000)");
    const std::vector<std::string> activations = asr.Calls("IActivateRecognizer");
    ASSERT_GE(activations.size(), 3u);
    EXPECT_EQ(activations[0], "IActivateRecognizer(0|0|score|second|window|0|0|\"req\"|1)");
    EXPECT_EQ(activations[1], "IActivateRecognizer(0|0|score|second|window|1|1|(null)|5)");
    EXPECT_EQ(activations[2], "IActivateRecognizer(1|2000|score|second|(null)|1|1|(null)|5)");
}

TEST_F(VoiceCommandsTest, SoundCommandPlaysOnlyWaveFiles)
{
    AddCasePage(1, {{93, Fields(u"\"ding.wav\"¤\"\\Sounds\"¤2¤0")},
                    Report({u"ERRORCODE"}),
                    {93, Fields(u"\"notes.wav\"¤\"\\Sounds\"¤1¤0")},
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    OpenProjectAndData();
    ASSERT_TRUE(platform::CreateDirectory(u"\\Sounds"));
    // A WAVE file, and a text file that only carries the extension.
    const std::string samples = testing_support::PatternBytes(1000, 4);
    FILE* file = platform::OpenFile(u"\\Sounds\\ding.wav", u"wb");
    ASSERT_NE(file, nullptr);
    const std::string wave = testing_support::MakeWaveFile(1, 8000, 16, samples);
    std::fwrite(wave.data(), 1, wave.size(), file);
    std::fclose(file);
    file = platform::OpenFile(u"\\Sounds\\notes.wav", u"wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a sound at all", file);
    std::fclose(file);
    const std::filesystem::path played = project.DeviceRoot() / "played.raw";
    testing_support::SoundCapture::Install(project.DeviceRoot(), played, {}, true);

    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Describe(reports[0]), "[0]");
    EXPECT_EQ(Describe(reports[1]), "[-1][Unable to play sound file!]");
    // The WAVE file's samples reach the audio library (the second play may end the first
    // before it sounds); the text file plays nothing, not even the default sound.
    const std::string heard = testing_support::SoundCapture::Played(played);
    EXPECT_TRUE(heard == samples || heard == samples + samples) << heard.size();
    testing_support::SoundCapture::Forget(played);
}

// The voice 264 names reaches the library by its name (which the built library, with
// one voice per language, does not show; BuiltSpeechTest has the rest of 264).
TEST_F(SimulatedSpeechCommandsTest, SpeechLanguageCommandNamesTheVoice)
{
    project.SetParameter(u"Voice_TTS", u"1");
    AddCasePage(1, {{264, Fields(u"1¤2")}, Report({u"ERRORCODE"})});
    OpenProjectAndData();
    state.flags.ttsReady = true;
    ui::QueueMessageBoxAnswer(1);  // the root page's set-up: no language stored yet
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[0]");
    ASSERT_EQ(tts->Calls("IInitialize").size(), 1u);
    EXPECT_NE(tts->Calls("IInitialize")[0].find("|American English|Tom|"), std::string::npos);
}

TEST_F(VoiceCommandsTest, VocabularyDescription)
{
    AddRecognitionProject();
    project.SetParameter(u"Voice_Dec_Reco", u"53");
    AddWord(1, 53, 3, u"point");
    AddCasePage(1, {{265, Fields(u"VAR(1)¤VAR(2)¤\"\"")},
                    Report({u"VAR(1)", u"VAR(2)"}),
                    {83, Fields(u"1§yes§1¦1§amount§5§0§0§0§0§0§1¦1§code§7§1§1§*§0§0§0¤4¤1¤1¤1¤3¤0¤0¤0¤5000¤0")},
                    {265, Fields(u"VAR(1)¤VAR(2)¤\"<44><32>\"")},
                    Report({u"VAR(1)", u"VAR(2)"})});
    Open();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Describe(reports[0]), "[][0]");
    EXPECT_EQ(Describe(reports[1]),
              "[Repeat(0..99, 1, 3), yes, amount 0..999 point 0..999, code Repeat(chars/allias/0..9, 1, *)][4]");
}

// ---- Voice profiles -----------------------------------------------------------------------

TEST_F(VoiceCommandsTest, ProfileCommandsOnRealFiles)
{
    AddRecognitionProject();
    // Profiles trained before (on this device or another and copied here): the input the
    // profile commands work on, which none of them makes.
    const std::filesystem::path folder = project.DeviceRoot() / project.Name().ToUtf8() / "VoiceProfiles";
    std::filesystem::create_directories(folder);
    for (const char* extension : {"QSA", "QEA", "QEF", "TXT"})
        std::ofstream(folder / (std::string("Anna.ENU.") + extension)) << "model";
    std::ofstream(folder / "Anna.ENU.QUD") << "apple\x04pear";
    std::ofstream(folder / "Bob.ENU.QUD") << "";
    asr.Get<void (*)(const char*)>("Sim_SetDeviceRoot")(project.DeviceRoot().string().c_str());
    AddCasePage(1, {{261, Fields(u"VPRF(Anna)¤VAR(1)¤VAR(2)¤\"<44>\"")},
                    Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)"}),
                    {262, Fields(u"VPRF(Anna)¤\"apple\"")},
                    {261, Fields(u"\"Anna\"¤VAR(1)¤VAR(2)¤\"\"")},
                    Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)"}),
                    {261, Fields(u"VPRF(Bob)¤VAR(1)¤VAR(2)¤\"\"")},
                    Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)"}),
                    {90, Fields(u"vprf(Anna)¤1¤VAR(3)¤1¤1")},
                    Report({u"ERRORCODE", u"VAR(3)"}),
                    {259, Fields(u"VPRF(Anna)¤1¤0")},
                    Report({u"ERRORCODE"}),
                    {259, Fields(u"VPRF(..\\Anna)¤1¤1")},
                    Report({u"ERRORCODE"}),
                    {90, Fields(u"VPRF(a/b)¤1¤VAR(3)¤0¤0")},
                    Report({u"ERRORCODE"}),
                    {258, Fields(u"0¤0")},
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    OpenProjectAndData();
    state.flags.asrReady = true;
    UseProjectFolder();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(Describe(reports[0]), "[0][apple,pear][2]");
    EXPECT_EQ(Describe(reports[1]), "[0][pear][1]");
    EXPECT_EQ(Describe(reports[2]), "[0][][0]");
    EXPECT_EQ(Describe(reports[3]), "[0][321]");
    EXPECT_EQ(Describe(reports[4]), "[0]");
    EXPECT_EQ(Describe(reports[5]), "[-1106]");
    EXPECT_EQ(Describe(reports[6]), "[-1106]");
    EXPECT_EQ(Describe(reports[7]), "[-1106][No option selected for reset!]");
    EXPECT_EQ(asr.Calls("IUSW_ApplyProfile"),
              std::vector<std::string>{"IUSW_ApplyProfile(\"\\Shop\\VoiceProfiles\\Anna.ENU.QUD\"|1)"});
    EXPECT_EQ(asr.Calls("ISPA_ApplyProfile"),
              std::vector<std::string>{"ISPA_ApplyProfile(\"\\Shop\\VoiceProfiles\\Anna.ENU.QSA\"|"
                                       "\"\\Shop\\VoiceProfiles\\Anna.ENU.QEA\"|\"\\Shop\\VoiceProfiles\\Anna.ENU.QEF\")"});
    for (const char* extension : {"QSA", "QEA", "QEF", "TXT"})
        EXPECT_FALSE(std::filesystem::exists(folder / (std::string("Anna.ENU.") + extension))) << extension;
    EXPECT_TRUE(std::filesystem::exists(folder / "Anna.ENU.QUD"));
}

// A profile name the host cannot hold as it is (a U+0000 anywhere in it) names no profile:
// every profile command refuses it, the library is never handed a path cut at the U+0000,
// and the profile named before it keeps its words and files. Before, 262 with
// "Anna" + CHARACT(0) + "x" removed a word from Anna's profile.
TEST_F(VoiceCommandsTest, ProfileNamesTheHostCannotHoldAreRefused)
{
    AddRecognitionProject();
    const std::filesystem::path folder = project.DeviceRoot() / project.Name().ToUtf8() / "VoiceProfiles";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Anna.ENU.QUD") << "apple\x04pear";
    for (const char* extension : {"QSA", "QEA", "QEF", "TXT"})
        std::ofstream(folder / (std::string("Anna.ENU.") + extension)) << "model";
    asr.Get<void (*)(const char*)>("Sim_SetDeviceRoot")(project.DeviceRoot().string().c_str());
    AddCasePage(1, {{262, Fields(u"\"Anna\"°101+°101CHARACT(0)°101+°101\"x\"¤\"apple\"")},
                    Report({u"ERRORCODE"}),
                    {262, Fields(u"CHARACT(0)°101+°101\"Anna\"¤\"apple\"")},
                    Report({u"ERRORCODE"}),
                    {261, Fields(u"\"Anna\"°101+°101CHARACT(0)¤VAR(1)¤VAR(2)¤\"\"")},
                    Report({u"ERRORCODE"}),
                    {90, Fields(u"\"Anna\"°101+°101CHARACT(0)¤1¤VAR(3)¤1¤1")},
                    Report({u"ERRORCODE"}),
                    {259, Fields(u"\"Anna\"°101+°101CHARACT(0)°101+°101\"x\"¤1¤1")},
                    Report({u"ERRORCODE"})});
    OpenProjectAndData();
    state.flags.asrReady = true;
    UseProjectFolder();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 5u);
    for (const auto& report : reports)
        EXPECT_EQ(Describe(report), "[-1106]");
    EXPECT_TRUE(asr.Calls("IUSW_RemoveWordFromStoredProfile").empty());
    EXPECT_TRUE(asr.Calls("IUSW_FetchTrainedWordsList").empty());
    EXPECT_TRUE(asr.Calls("IUSW_ApplyProfile").empty());
    std::ifstream words(folder / "Anna.ENU.QUD");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(words), {}), "apple\x04pear");
    for (const char* extension : {"QSA", "QEA", "QEF", "TXT"})
        EXPECT_TRUE(std::filesystem::exists(folder / (std::string("Anna.ENU.") + extension))) << extension;
    EXPECT_TRUE(asr.Calls("ISPA_ApplyProfile").empty());
}

TEST_F(VoiceCommandsTest, FileDeleteAndMove)
{
    const std::filesystem::path root = project.DeviceRoot();
    std::filesystem::create_directories(root / "Work" / "Empty");
    std::ofstream(root / "Work" / "a.txt") << "a";
    std::ofstream(root / "Work" / "b.txt") << "b";
    AddCasePage(1, {{106, Fields(u"\"\\Work\\a.txt\"¤\"\\Work\\c.txt\"")},
                    Report({u"ERRORCODE"}),
                    {106, Fields(u"\"\\Work\\c.txt\"¤\"\\Work\\b.txt\"")},
                    Report({u"ERRORCODE"}),
                    {105, u"\"\\Work\\b.txt\\\""},
                    Report({u"ERRORCODE"}),
                    {105, u"\"\\Work\\b.txt\""},
                    Report({u"ERRORCODE"}),
                    {105, u"\"\\Work\\b.txt\""},
                    Report({u"ERRORCODE"}),
                    {105, u"\"\\Work\\Empty\\\""},
                    Report({u"ERRORCODE"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    std::string all;
    for (const auto& report : reports)
        all += Describe(report);
    EXPECT_EQ(all, "[0][-514][-516][0][-513][0]");
    EXPECT_TRUE(std::filesystem::exists(root / "Work" / "c.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "Work" / "Empty"));
}

// ---- The recognition language change ------------------------------------------------------

class RecognitionLanguageTest : public VoiceCommandsTest {
protected:
    // The project file read anew after the run closed its connection: one line per row,
    // cells separated by "|".
    std::string FileRows(const CString& sql)
    {
        std::string text;
        for (const auto& row : project.QueryProject(sql)) {
            for (size_t i = 0; i < row.size(); ++i)
                text += (i ? "|" : "") + row[i].ToUtf8();
            text += "\n";
        }
        return text;
    }
};

TEST_F(RecognitionLanguageTest, RenamesWordEventsAndStoresTheLanguage)
{
    AddRecognitionProject();
    AddWord(1, 11, 1, u"o'clock");
    AddWord(2, 11, 1, u"heure");
    AddWord(1, 12, 1, u"lonely");  // no word in language 2: its events stay
    AddCasePage(1, {{95, u"2"}, Report({u"ERRORCODE", u"ERRORMSG"})});
    project.AddAction(1, -2, u"V_APPLE", 1, kReportCode, u"1");
    project.AddAction(1, -2, u"V_o'clock", 1, kReportCode, u"2");
    project.AddAction(1, -2, u"V_lonely", 1, kReportCode, u"3");
    Open();
    const auto reports = RunCase(1);
    EXPECT_EQ(Describe(LastReport(reports)), "[0][]");
    database.Close();
    state.projectDatabase = nullptr;
    EXPECT_EQ(FileRows(u"select ACTEVN from MFACT where ACTEVN like 'V_%' order by ACTEVN;"),
              "V_heure\nV_lonely\nV_pomme\n");
    EXPECT_EQ(FileRows(u"select TERVAL from MFTER where TERPAR='VOICE_LANG_ASR';"), "2\n");
    // The recognizer was configured again for the new language.
    EXPECT_EQ(asr.Calls("IInitialize").size(), 2u);
}

// Without a stored language there are no words of language 0 to rename: the new language
// is taken and the recognizer configured for it.
TEST_F(RecognitionLanguageTest, AProjectWithoutALanguageTakesTheNewOne)
{
    AddRecognitionProject();
    // The root page was set up in language 1; the stored language goes before the change.
    AddCasePage(1, {Check(u"forget",
                          [this](CMyFormDlg&) {
                              Query forget(&database);
                              ASSERT_TRUE(forget.Execute(u"Delete From MFTER Where TERPAR='VOICE_LANG_ASR'"));
                          }),
                    {95, u"2"},
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    project.AddAction(1, -2, u"V_apple", 1, kReportCode, u"1");
    Open();
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[0][]");
    database.Close();
    state.projectDatabase = nullptr;
    EXPECT_EQ(FileRows(u"select TERVAL from MFTER where TERPAR='VOICE_LANG_ASR';"), "2\n");
    EXPECT_EQ(FileRows(u"select ACTEVN from MFACT where ACTEVN like 'V_%';"), "V_apple\n");
    EXPECT_EQ(asr.Calls("IInitialize").size(), 2u);
}

TEST_F(RecognitionLanguageTest, FailureRollsEverythingBack)
{
    AddRecognitionProject();
    project.QueryProject(u"Create Trigger NoRename Before Update On MFACT "
                         u"Begin Select Raise(Abort, 'renaming refused'); End");
    AddCasePage(1, {{95, u"2"},
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    project.AddAction(1, -2, u"V_apple", 1, kReportCode, u"1");
    Open();
    const auto reports = RunCase(1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Describe(LastReport(reports)).substr(0, 40), "[-103][Error updating word events!\r\nrena");
    database.Close();
    state.projectDatabase = nullptr;
    EXPECT_EQ(FileRows(u"select ACTEVN from MFACT where ACTEVN like 'V_%';"), "V_apple\n");
    EXPECT_EQ(FileRows(u"select TERVAL from MFTER where TERPAR='VOICE_LANG_ASR';"), "1\n");
    EXPECT_FALSE(state.asrLoaded);
}

TEST_F(RecognitionLanguageTest, SameLanguageKeepsTheLibrary)
{
    AddRecognitionProject();
    AddCasePage(1, {{95, u" 01"}, Check(u"loaded", [this](CMyFormDlg&) { EXPECT_TRUE(state.asrLoaded); })});
    Open();
    RunCase(1);
    EXPECT_EQ(asr.Calls("IInitialize").size(), 1u);
}

// Every way out of the change ends its savepoint as its failures do: a release refused
// twice, and a translated word too big for the memory left (the run ends the action with
// -9995), both roll it back. The connection is never left inside the savepoint: a row
// written after it on the same connection is kept when the database closes, and nothing
// the change had written before it failed is.
class RecognitionLanguageWayOutTest : public RecognitionLanguageTest {
protected:
    static constexpr size_t kWordBytes = 2 * 1024 * 1024;

    // Releases of the change's savepoint that the connection refuses: the first two.
    static int RefuseTwoReleases(void* data, int action, const char* first, const char* second, const char*,
                                 const char*)
    {
        int& refused = *static_cast<int*>(data);
        if (action == SQLITE_SAVEPOINT && first != nullptr && std::string(first) == "RELEASE" && second != nullptr &&
            std::string(second) == "_ZQ_ASR_SetLanguage_QZ_" && refused < 2) {
            ++refused;
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    }

    void ChangeFailsAndTheRowAfterIsKept(bool outOfMemory, const std::string& error)
    {
        AddRecognitionProject();
        // "apple" is renamed first; the translation of "pear" then takes 4 MB as a text.
        AddWord(1, 13, 1, u"pear");
        AddWord(2, 13, 1, CString(std::u16string(kWordBytes, u'x')));
        project.AddAction(1, -2, u"V_apple", 1, kReportCode, u"1");
        project.AddAction(1, -2, u"V_pear", 1, kReportCode, u"2");
        int refused = 0;
        AddCasePage(1, {Check(u"arm",
                              [&](CMyFormDlg&) {
                                  if (outOfMemory)
                                      testing_support::FailAllocationsFrom(3 * kWordBytes / 2);
                                  else
                                      sqlite3_set_authorizer(database.Handle(), RefuseTwoReleases, &refused);
                              }),
                        {95, u"2"},
                        Check(u"after",
                              [&](CMyFormDlg&) {
                                  testing_support::FailAllocationsFrom(0);
                                  sqlite3_set_authorizer(database.Handle(), nullptr, nullptr);
                                  Query check(&database);
                                  EXPECT_FALSE(check.CommitTransaction(u"_ZQ_ASR_SetLanguage_QZ_"))
                                      << "the savepoint was left open";
                                  EXPECT_TRUE(check.Execute(u"Insert Into MFTER(TERPAR, TERVAL) Values('AFTER', 'kept')"))
                                      << check.errorText.ToUtf8();
                              }),
                        Report({u"ERRORCODE", u"IERRORCODE"})});
        Open();
        const auto reports = RunCase(1);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(Describe(LastReport(reports)), error);
        database.Close();
        state.projectDatabase = nullptr;
        EXPECT_EQ(FileRows(u"select TERVAL from MFTER where TERPAR='AFTER';"), "kept\n");
        EXPECT_EQ(FileRows(u"select ACTEVN from MFACT where ACTEVN like 'V_%' order by ACTEVN;"), "V_apple\nV_pear\n");
        EXPECT_EQ(FileRows(u"select TERVAL from MFTER where TERPAR='VOICE_LANG_ASR';"), "1\n");
    }
};

TEST_F(RecognitionLanguageWayOutTest, AReleaseRefusedTwiceRollsTheSavepointBack)
{
    ChangeFailsAndTheRowAfterIsKept(false, "[-106][1.382]");
}

TEST_F(RecognitionLanguageWayOutTest, RunningOutOfMemoryRollsTheSavepointBack)
{
    ChangeFailsAndTheRowAfterIsKept(true, "[-9995][1.9995]");
}

}  // namespace
}  // namespace voice_test
