// Speech output through the speech library the build makes (QRV_TTS_DLL over espeak-ng):
// the engine's operations and the speech commands (86 speak, 263 repeat, 87 speed and
// volume, 264 language and voice) as a project runs them, each checked by what espeak-ng
// said and by the settings espeak-ng was left with.
#include "BuiltSpeech.h"

#include "support/SoundCapture.h"

#include <fstream>

namespace voice_test {
namespace {

// espeak-ng's pace at the program's speeds 1, 50 and 100 (words per minute), and its
// amplitude at the volumes 0, 50 and 100.
constexpr int kSlowestRate = 80;
constexpr int kNormalRate = 175;
constexpr int kFastestRate = 390;
constexpr int kSilentAmplitude = 0;
constexpr int kNormalAmplitude = 100;
constexpr int kLoudestAmplitude = 200;

// More than a tenth of a second at espeak-ng's 22050 samples a second, and not silence.
void ExpectSpeech(const SpokenSound& sound)
{
    EXPECT_GT(sound.samples, 2205u);
    EXPECT_GT(sound.peak, 100);
}

// The same text said again gives as much sound, within what ALSA's periods round off.
void ExpectAboutAsLong(size_t samples, size_t expected)
{
    EXPECT_LE(samples, expected + expected / 20) << samples << " against " << expected;
    EXPECT_GE(samples + expected / 20, expected) << samples << " against " << expected;
}

// The system's beep: 150 ms of 16-bit mono samples at 22050 Hz.
constexpr size_t kBeepBytes = 22050 * 150 / 1000 * 2;

// Speech plays on the [Sound] device, taken when the library loads (as the page opens:
// none is set, so ALSA's default, the speech files); the beeps after it are caught
// apart, in `played`, by a [Sound] device set once the library has loaded.
void CatchBeepsApart(const std::filesystem::path& played)
{
    testing_support::SoundCapture::Install(played.parent_path(), played, {}, true);
}

TEST_F(BuiltSpeechTest, TheEngineLoadsSpeaksAndSetsTheLibraryWithinItsRanges)
{
    voice::VoiceEngine& engine = Engine();
    EXPECT_EQ(engine.Speak(u"x", true), CString(u"TTS not initialized!"));
    EXPECT_EQ(engine.ErrorCode(), -1101);
    // Loaded with a speed and a volume out of their ranges: the library gets them clamped,
    // the engine keeps what it was given.
    engine.speed = 0;
    engine.volume = 150;
    ASSERT_TRUE(engine.LoadTtsLibrary(u"\\Work", u"GED", u"German", u"Voice").IsEmpty());
    EXPECT_TRUE(state.ttsLoaded);
    WaitUntilSaid();
    EspeakSettings settings = CurrentEspeakSettings();
    EXPECT_EQ(settings.rate, kSlowestRate);
    EXPECT_EQ(settings.amplitude, kLoudestAmplitude);
    EXPECT_EQ(settings.language, "de");
    EXPECT_EQ(engine.speed, 0);
    EXPECT_EQ(engine.volume, 150);

    // A waiting speak returns once the text has been said: all of it is there at once.
    EXPECT_TRUE(engine.Speak(u"Guten Tag", true).IsEmpty());
    ExpectSpeech(SpokenSinceForget());

    EXPECT_TRUE(engine.SetSpeed(250).IsEmpty());
    EXPECT_TRUE(engine.SetVolume(-5).IsEmpty());
    WaitUntilSaid();
    settings = CurrentEspeakSettings();
    EXPECT_EQ(settings.rate, kFastestRate);
    EXPECT_EQ(settings.amplitude, kSilentAmplitude);
    EXPECT_EQ(engine.speed, 250);
    EXPECT_EQ(engine.volume, -5);

    // A speak that does not wait, and an empty text: both succeed.
    ForgetSpoken();
    EXPECT_TRUE(engine.SetSpeed(50).IsEmpty());
    EXPECT_TRUE(engine.SetVolume(50).IsEmpty());
    EXPECT_TRUE(engine.Speak(u"EINS zwei drei", false).IsEmpty());
    EXPECT_TRUE(engine.Speak(u"", false).IsEmpty());
    WaitUntilSaid();
    settings = CurrentEspeakSettings();
    EXPECT_EQ(settings.rate, kNormalRate);
    EXPECT_EQ(settings.amplitude, kNormalAmplitude);
    ExpectSpeech(SpokenSinceForget());

    EXPECT_TRUE(engine.UninitializeTts().IsEmpty());
    EXPECT_FALSE(state.ttsLoaded);
    EXPECT_EQ(engine.SetVolume(50), CString(u"TTS not initialized!"));
}

// The built library without one of its exports is refused as a whole.
TEST_F(BuiltSpeechTest, ALibraryWithoutAnExportIsNotBound)
{
    platform::SetHiddenExports({"IStop"});
    EXPECT_EQ(Engine().LoadTtsLibrary(u"\\W", u"ENU", u"American English", u"V"),
              CString(u"Error loading QRV_TTS_DLL functions!"));
    EXPECT_EQ(Engine().ErrorCode(), -804);
    EXPECT_EQ(Engine().ErrorLocation(), CString(u"5.12"));
    EXPECT_FALSE(state.ttsLoaded);
    EXPECT_EQ(Engine().Speak(u"x", true), CString(u"TTS not initialized!"));
}

// Bookmark 0, which the speak command puts before a prompt's last character while
// recognition listens, raises the library signal once the speech reaches it; a text
// without it leaves the signal alone. Before, the mark's events were ignored.
TEST_F(BuiltSpeechTest, BookmarkZeroRaisesTheLibrarySignal)
{
    voice::VoiceEngine& engine = Engine();
    ASSERT_TRUE(engine.LoadTtsLibrary(u"\\Work", u"ENU", u"American English", u"Voice").IsEmpty());
    EXPECT_TRUE(engine.Speak(u"hello", true).IsEmpty());
    EXPECT_EQ(engine.LibrarySignal(), 0);
    EXPECT_TRUE(engine.Speak(u"hel\x1b\\Mrk=1\\lo", true).IsEmpty());
    EXPECT_EQ(engine.LibrarySignal(), 0) << "another bookmark";
    EXPECT_TRUE(engine.Speak(u"hell\x1b\\Mrk=0\\o", true).IsEmpty());
    EXPECT_EQ(engine.LibrarySignal(), 1);
    ExpectSpeech(SpokenSinceForget());
}

// A write failure of the output while a text is spoken without waiting is reported by the
// next speak, not by the speed or volume set in between. Before, the first of them
// reported it.
TEST_F(BuiltSpeechTest, AnOutputFailureLeftBehindIsTheNextSpeaksNotTheSettings)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
        << "[Sound]\r\nDevice=" << kFailingOutput << "\r\n";
    voice::VoiceEngine& engine = Engine();
    ASSERT_TRUE(engine.LoadTtsLibrary(u"\\Work", u"ENU", u"American English", u"Voice").IsEmpty());
    EXPECT_TRUE(engine.Speak(u"one two three four five six seven eight nine ten", false).IsEmpty());
    WaitUntilSaid();
    EXPECT_EQ(engine.SetSpeed(60), CString());
    EXPECT_EQ(engine.SetVolume(60), CString());
    const CString failure = engine.Speak(u"x", true);
    EXPECT_FALSE(failure.IsEmpty()) << "the failure the first text left";
    EXPECT_EQ(engine.ErrorCode(), -1102);
    EXPECT_TRUE(engine.UninitializeTts().IsEmpty());
}

// A project that speaks: the root page loads the library for its language, 86 speaks
// (spelled, with the project's character words, waiting or not, with a beep), 263 says
// the last text again, 87 sets speed and volume within their ranges, 93 plays sounds.
TEST_F(BuiltSpeechTest, SpeakCommandsSpeakRepeatSetAndBeep)
{
    project.SetParameter(u"Voice_TTS", u"1");
    project.SetParameter(u"VOICE_LANG_TTS", u"1");
    project.SetParameter(u"Voice", u"1");
    project.SetParameter(u"Voice_Chars", Fields(u".§dot¦x§"));
    SpokenSound spelled, repeated, waited;
    EspeakSettings atStart, after87;
    const std::filesystem::path played = project.DeviceRoot() / "played.raw";
    AddCasePage(1, {Check(u"start",
                          [&](CMyFormDlg&) {
                              WaitUntilSaid();
                              atStart = CurrentEspeakSettings();
                              CatchBeepsApart(played);
                          }),
                    {86, Fields(u"\"AB.1\"¤1¤1¤0¤1")},
                    Check(u"spelled",
                          [&](CMyFormDlg&) {
                              WaitUntilSaid();
                              spelled = SpokenSinceForget();
                              ForgetSpoken();
                          }),
                    {263, u""},
                    Check(u"repeated",
                          [&](CMyFormDlg&) {
                              WaitUntilSaid();
                              repeated = SpokenSinceForget();
                              ForgetSpoken();
                          }),
                    {86, Fields(u"\"Hi\"¤0¤1¤1¤1")},
                    // The waiting call: said in full when it returns.
                    Check(u"waited", [&](CMyFormDlg&) { waited = SpokenSinceForget(); }),
                    {87, Fields(u"0¤150")},
                    Check(u"87",
                          [&](CMyFormDlg&) {
                              WaitUntilSaid();
                              after87 = CurrentEspeakSettings();
                          }),
                    {93, Fields(u"\"\"¤\"\"¤2¤30")},
                    {93, Fields(u"\"missing.wav\"¤\"\\Shop\"¤1¤0")},
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    OpenProjectAndData();
    state.flags.ttsReady = true;
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[-509][Sound file not found!]");
    // The project's language and its speed and volume of 50.
    EXPECT_EQ(atStart.language, "en-us");
    EXPECT_EQ(atStart.rate, kNormalRate);
    EXPECT_EQ(atStart.amplitude, kNormalAmplitude);
    ExpectSpeech(spelled);
    ExpectSpeech(repeated);
    // 263 says the same text the same way.
    ExpectAboutAsLong(repeated.samples, spelled.samples);
    ExpectSpeech(waited);
    EXPECT_EQ(after87.rate, kSlowestRate);
    EXPECT_EQ(after87.amplitude, kLoudestAmplitude);
    EXPECT_EQ(state.lastSpeechCall, Fields(u"\"Hi\"¤0¤1¤1¤1"));
    EXPECT_FALSE(state.ttsLoaded) << "the root page unloads the library at its end";
    // The beep of the third call (mode set) and the two beeps of the empty file name, each
    // one ending the one before: whole beeps, the last heard to its end.
    const std::string beeps = testing_support::SoundCapture::Played(played);
    EXPECT_GE(beeps.size(), kBeepBytes);
    EXPECT_LE(beeps.size(), 3 * kBeepBytes);
    EXPECT_EQ(beeps.size() % kBeepBytes, 0u);
    testing_support::SoundCapture::Forget(played);
}

// Field 5 of 86 (and of the call 263 repeats) is evaluated whatever field 4 says: its
// division by zero shows its message each time; it beeps only with field 4 set. The text
// is said both times.
TEST_F(BuiltSpeechTest, SpeakEvaluatesItsBeepFieldWithoutTheModeFlag)
{
    project.SetParameter(u"Voice_TTS", u"1");
    project.SetParameter(u"VOICE_LANG_TTS", u"1");
    project.SetParameter(u"Voice", u"1");
    SpokenSound once, twice;
    const std::filesystem::path played = project.DeviceRoot() / "played.raw";
    AddCasePage(1, {Check(u"start", [&](CMyFormDlg&) { CatchBeepsApart(played); }),
                    {86, Fields(u"\"Hi\"¤0¤0¤0¤1°101/°1010")},
                    Check(u"once",
                          [&](CMyFormDlg&) {
                              WaitUntilSaid();
                              once = SpokenSinceForget();
                          }),
                    {263, u""},
                    Check(u"twice",
                          [&](CMyFormDlg&) {
                              WaitUntilSaid();
                              twice = SpokenSinceForget();
                          }),
                    Report({u"ERRORCODE"})});
    ui::ClearMessageBoxScript();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(0);
    ui::QueueMessageBoxAnswer(0);
    OpenProjectAndData();
    state.flags.ttsReady = true;
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[0]");
    const std::vector<ui::MessageBoxRecord> shown = ui::TakeMessageBoxLog();
    ui::ClearMessageBoxScript();
    EXPECT_EQ(shown.size(), 2u) << "field 5 of 86 and of its repetition ran";
    ExpectSpeech(once);
    ExpectAboutAsLong(twice.samples, 2 * once.samples);  // said again by 263
    EXPECT_TRUE(testing_support::SoundCapture::Played(played).empty()) << "no beep without field 4";
    testing_support::SoundCapture::Forget(played);
}

// 264: a language or voice the program does not know leaves the library unloaded with
// its error; a known one loads it again for that language, stores both in the project
// file, and the library speaks.
TEST_F(BuiltSpeechTest, SpeechLanguageCommandLoadsTheLibraryForTheLanguage)
{
    project.SetParameter(u"Voice_TTS", u"1");
    EspeakSettings loaded;
    SpokenSound said;
    AddCasePage(1, {{264, Fields(u"4¤1")},
                    Report({u"ERRORCODE", u"ERRORMSG"}),
                    Check(u"unloaded", [this](CMyFormDlg&) { EXPECT_FALSE(state.ttsLoaded); }),
                    {264, Fields(u"6¤2")},
                    Report({u"ERRORCODE", u"ERRORMSG"}),
                    {264, Fields(u"3¤1")},
                    Report({u"ERRORCODE"}),
                    {86, Fields(u"\"Guten Tag\"¤0¤0¤1¤0")},
                    Report({u"ERRORCODE"}),
                    Check(u"loaded",
                          [&](CMyFormDlg&) {
                              EXPECT_TRUE(state.ttsLoaded);
                              said = SpokenSinceForget();
                              WaitUntilSaid();
                              loaded = CurrentEspeakSettings();
                          })});
    OpenProjectAndData();
    state.flags.ttsReady = true;
    ui::QueueMessageBoxAnswer(1);  // the root page's set-up: no language stored yet
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(Describe(reports[0]), "[-1102][Invalid speech voice!]");
    EXPECT_EQ(Describe(reports[1]), "[-1102][Invalid speech voice!]");
    EXPECT_EQ(Describe(reports[2]), "[0]");
    EXPECT_EQ(Describe(reports[3]), "[0]");
    EXPECT_EQ(loaded.language, "de");
    ExpectSpeech(said);
    database.Close();
    state.projectDatabase = nullptr;
    std::string stored;
    for (const auto& row : project.QueryProject(
             u"select TERVAL from MFTER where TERPAR in ('VOICE_LANG_TTS','Voice') order by TERPAR"))
        stored += row[0].ToUtf8() + "\n";
    EXPECT_EQ(stored, "3\n1\n");
}

}  // namespace
}  // namespace voice_test
