// The program itself speaks: qclient run as a person runs it, on a device made with the
// project tool, loads the speech library built beside it (QRV_TTS_DLL over espeak-ng)
// for a project with Voice_TTS=1, sets the speed and volume (command 87) or the language
// (command 264) and speaks (command 86). Each command's ERRORCODE and ERRORMSG come back as
// message boxes on standard error; the speech goes to the PCM device of the [Sound]
// settings ("default" without them), pointed at ALSA's file output for the run (the sound
// server made unreachable), so what was said is read back as samples. Outputs that cannot
// open make speech fail with the engine's error.
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunLimitSeconds;
using testing_support::kTimedOut;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

// A run that hangs ends after RunLimitSeconds() and fails with kTimedOut
// (support/ProgramRun.h).

// One command of the first page's OpenForm, after which two message boxes report its
// ERRORCODE and ERRORMSG under its label.
struct Step {
    int code;
    std::vector<std::string> fields;  // SQL text literals, each field one expression
    std::string label;
};

// A speak command (86) with the mode flag set: the call returns once the text has been said.
Step Speak(const std::string& text, const std::string& label)
{
    return {86, {"\"" + text + "\"", "0", "0", "1", "0"}, label};
}

// The project: a first page whose OpenForm runs the steps, each reported, then closes the
// page, which ends the run. Fields are separated by U+0002.
std::string ProjectSql(const std::vector<Step>& steps)
{
    std::ostringstream sql;
    sql << "Insert Into MFTER (TERPAR, TERVAL) Values ('QVERSION', '4.1.0.0'), ('DEF_LANG', '1'),\n"
           "  ('LINKED_PROJECTS', ''), ('TER_TEDWDT', '240'), ('TER_TEDHGT', '320'), ('APP_RESIZE', '3'),\n"
           "  ('Voice_TTS', '1'), ('VOICE_LANG_TTS', '1'), ('Voice', '1');\n"
           "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD,\n"
           "                   PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR)\n"
           "Values (1, 1, 240, 294, 1, 'Speech', 0, 0, 0, '255255255', 1, 'X4', 0, 0, 320, 214, 0, 0, 1, 0);\n"
           "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values\n";
    int order = 0;
    const auto row = [&](int code, const std::vector<std::string>& fields) {
        ++order;
        sql << "  (1, -2, 'X4', " << order << ", " << code << ", ''";
        for (size_t i = 0; i < fields.size(); ++i)
            sql << (i > 0 ? " || char(2)" : "") << " || '" << fields[i] << "'";
        sql << ", " << order << "),\n";
    };
    for (const Step& step : steps) {
        row(step.code, step.fields);
        // Message box (5): caption, text, icon, buttons, default button, target.
        row(5, {"\"" + step.label + "\"", "ERRORCODE", "0", "0", "0", ""});
        row(5, {"\"" + step.label + " message\"", "ERRORMSG", "0", "0", "0", ""});
    }
    sql << "  (1, -2, 'X4', " << order + 1 << ", 23, '', " << order + 1 << ");\n";
    return sql.str();
}

// What the boxes say when every step succeeded.
std::vector<std::string> Successes(const std::vector<Step>& steps)
{
    std::vector<std::string> boxes;
    for (const Step& step : steps) {
        boxes.push_back(step.label + ":0");
        boxes.push_back(step.label + " message:");
    }
    return boxes;
}

// The message boxes a headless run tells of on standard error: each as its caption, ":"
// and its first line of text.
std::vector<std::string> MessageBoxes(const std::string& errors)
{
    std::vector<std::string> boxes;
    std::istringstream lines(errors);
    std::string line;
    const std::string start = "message box \"";
    while (std::getline(lines, line)) {
        if (line.rfind(start, 0) != 0)
            continue;
        std::string box = line.substr(start.size(), line.size() - start.size() - 1) + ":";
        if (std::getline(lines, line) && line.rfind("  buttons:", 0) != 0)
            box += line.substr(std::min<size_t>(2, line.size()));
        boxes.push_back(box);
    }
    return boxes;
}

struct Speech {
    size_t samples = 0;  // 16-bit samples espeak-ng handed to ALSA
    int peak = 0;        // their largest magnitude
};

Speech ReadSpeech(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Speech speech;
    speech.samples = bytes.size() / 2;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                                 (static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 1])) << 8));
        speech.peak = std::max(speech.peak, std::abs(static_cast<int>(sample)));
    }
    return speech;
}

struct SpeechRun {
    ToolResult run;
    Speech speech;
    std::chrono::steady_clock::duration took{};
};

// ALSA's PCM that appends what it is given to a file. Appended through a pipe: an output
// opened again (the library loaded again for another language) would empty a plain file.
std::string FilePcm(const std::string& name, const std::filesystem::path& file)
{
    return "pcm." + name + " {\n  type file\n  slave.pcm \"null\"\n  file \"|cat >>'" + file.string() +
           "'\"\n  format \"raw\"\n}\n";
}

// Where the speech goes: the ALSA configuration of the run (its PCMs; the user's own ALSA
// files are read before it, and it replaces their "default") and the device's [Sound]
// settings. By default ALSA's "default" device is the file the speech is read from.
struct Output {
    std::string alsa;      // "" for the file as "default"
    std::string settings;  // the device settings file, "" for none
};

// One run of the program on a fresh device whose project runs these steps.
SpeechRun RunSteps(const std::vector<Step>& steps, const Output& output = {})
{
    TempDir device;
    const std::filesystem::path sql = device.Path() / "speech.sql";
    std::ofstream(sql) << ProjectSql(steps);
    SpeechRun result;
    const std::filesystem::path root = device.Path() / "root";
    const ToolResult made = RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", "Speech",
                                     sql.string()},
                                    {}, ToolErrors::kIntoOutput);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    const std::filesystem::path config = device.Path() / "config";
    const std::filesystem::path sound = device.Path() / "speech.raw";
    std::filesystem::create_directories(config / "alsa");
    std::string alsa = output.alsa.empty() ? FilePcm("!default", sound) : output.alsa;
    const std::string placeholder = "@SOUND@";
    for (size_t at = alsa.find(placeholder); at != std::string::npos; at = alsa.find(placeholder))
        alsa.replace(at, placeholder.size(), sound.string());
    std::ofstream(config / "alsa" / "asoundrc") << alsa;
    if (!output.settings.empty()) {
        std::filesystem::create_directories(root / "Windows");
        std::ofstream(root / "Windows" / "qclient.ini", std::ios::binary) << output.settings;
    }
    // The program's own folder is its library path, as it is for a user: the library it
    // loads is the one built beside it.
    const auto start = std::chrono::steady_clock::now();
    result.run = RunTool({"env", "-u", "QCLIENT_LIBRARY_PATH", "-u", "ALSA_CONFIG_PATH",
                          "XDG_CONFIG_HOME=" + config.string(),
                          "PULSE_SERVER=unix:" + (device.Path() / "no-sound-server").string(), "timeout",
                          RunLimitSeconds(), QCLIENT_EXECUTABLE_PATH, "--device-root", root.string(), "--display",
                          "headless", "Speech"},
                         {}, ToolErrors::kSeparate);
    result.took = std::chrono::steady_clock::now() - start;
    result.speech = ReadSpeech(sound);
    return result;
}

TEST(SpeechProgramTest, TheProgramSpeaksThroughTheSpeechLibraryBuiltBesideIt)
{
    const std::filesystem::path library = std::filesystem::path(QCLIENT_EXECUTABLE_PATH).parent_path() / "QRV_TTS_DLL.so";
    ASSERT_TRUE(std::filesystem::is_regular_file(library)) << library << " was not built (espeak-ng's development files)";
    struct Case {
        int speed;
        int volume;
    } cases[] = {{50, 50}, {100, 50}, {50, 10}};
    std::vector<Speech> spoken;
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", volume " + std::to_string(c.volume));
        const std::vector<Step> steps = {
            {87, {std::to_string(c.speed), std::to_string(c.volume)}, "87"},
            Speak("Hello from the handheld, one two three", "86"),
        };
        const SpeechRun result = RunSteps(steps);
        ASSERT_NE(result.run.exitCode, kTimedOut) << result.run.errors;
        EXPECT_EQ(result.run.exitCode, 0) << result.run.errors;
        // No "Error loading QRV_TTS_DLL!" at the page's set-up; both commands succeed.
        EXPECT_EQ(MessageBoxes(result.run.errors), Successes(steps)) << result.run.errors;
        // More than a tenth of a second of sound at espeak-ng's 22050 samples a second, and
        // not silence.
        EXPECT_GT(result.speech.samples, 2205u);
        EXPECT_GT(result.speech.peak, 100);
        spoken.push_back(result.speech);
    }
    ASSERT_EQ(spoken.size(), std::size(cases));
    // Command 87 reaches espeak-ng: twice the speed says the same words in clearly fewer
    // samples, a fifth of the volume at clearly less amplitude.
    EXPECT_LT(spoken[1].samples * 4, spoken[0].samples * 3) << spoken[1].samples << " against " << spoken[0].samples;
    EXPECT_LT(spoken[2].peak * 2, spoken[0].peak) << spoken[2].peak << " against " << spoken[0].peak;
}

// Command 264 unloads the library and loads it again for another language (German, its
// first voice); the library that was ended starts again and speaks.
TEST(SpeechProgramTest, ALanguageChangeLoadsTheLibraryAgainAndItSpeaks)
{
    const std::vector<Step> steps = {
        {264, {"3", "1"}, "264"},
        Speak("Guten Tag, eins zwei drei", "86"),
    };
    const SpeechRun result = RunSteps(steps);
    ASSERT_NE(result.run.exitCode, kTimedOut) << result.run.errors;
    EXPECT_EQ(result.run.exitCode, 0) << result.run.errors;
    EXPECT_EQ(MessageBoxes(result.run.errors), Successes(steps)) << result.run.errors;
    EXPECT_GT(result.speech.samples, 2205u);
    EXPECT_GT(result.speech.peak, 100);
}

// The fault: with no audio output the library reported success and nothing was heard.
// An output that cannot be opened (a device ALSA does not know, none set, a "default"
// without a sound card) makes the library fail to start: the load tells why, and 86 in
// both modes, 263 and 87 fail with the engine's error.
TEST(SpeechProgramTest, WithoutAWorkingOutputSpeechFailsWithTheEnginesError)
{
    const struct {
        const char* name;
        Output output;
        const char* reason;  // the start of the load's message
    } cases[] = {
        {"a [Sound] device ALSA does not know", {"", "[Sound]\r\nDevice=no_such_pcm\r\n"},
         "The audio output \"no_such_pcm\" cannot be opened: "},
        {"no [Sound] device", {"", "[Sound]\r\nDevice=\r\n"}, "No audio output is set for speech"},
        {"a default without a sound card", {"pcm.!default {\n  type hw\n  card 31\n}\n", ""},
         "The audio output \"default\" cannot be opened: "},
    };
    const std::vector<Step> steps = {
        {86, {"\"Hello\"", "0", "0", "0", "0"}, "86 mode 0"},
        Speak("Hello", "86 mode 1"),
        {263, {}, "263"},
        {87, {"50", "50"}, "87"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeechRun result = RunSteps(steps, c.output);
        ASSERT_NE(result.run.exitCode, kTimedOut) << result.run.errors;
        EXPECT_EQ(result.run.exitCode, 0) << result.run.errors;
        std::vector<std::string> expected = {std::string(":") + c.reason};
        for (const Step& step : steps) {
            expected.push_back(step.label + ":-1101");
            expected.push_back(step.label + " message:TTS not initialized!");
        }
        std::vector<std::string> boxes = MessageBoxes(result.run.errors);
        // The load's message goes on with the system's reason.
        if (!boxes.empty() && boxes[0].rfind(expected[0], 0) == 0)
            boxes[0] = expected[0];
        EXPECT_EQ(boxes, expected) << result.run.errors;
        EXPECT_EQ(result.speech.samples, 0u);
    }
}

// The speech plays on the PCM device the [Sound] settings name, as the other sounds do,
// not on ALSA's "default" (here one that cannot open); a speak call with the mode flag
// returns once its samples have been played, so the run lasts at least as long as they.
TEST(SpeechProgramTest, SpeechPlaysOnTheSoundSettingsDeviceAndModeOneWaitsForIt)
{
    const Output output = {"pcm.!default {\n  type hw\n  card 31\n}\n" + FilePcm("speech", "@SOUND@"),
                           "[Sound]\r\nDevice=speech\r\n"};
    const std::vector<Step> steps = {Speak("Hello from the handheld, one two three four five", "86")};
    const SpeechRun result = RunSteps(steps, output);
    ASSERT_NE(result.run.exitCode, kTimedOut) << result.run.errors;
    EXPECT_EQ(result.run.exitCode, 0) << result.run.errors;
    EXPECT_EQ(MessageBoxes(result.run.errors), Successes(steps)) << result.run.errors;
    EXPECT_GT(result.speech.samples, 22050u) << "more than a second of speech";
    EXPECT_GT(result.speech.peak, 100);
    // espeak-ng speaks 22050 samples a second: the run lasts at least that long (a lower
    // bound only, with a margin for the output's own latency).
    const auto played = std::chrono::milliseconds(result.speech.samples * 1000 / 22050);
    EXPECT_GE(result.took, played - std::chrono::milliseconds(250))
        << "the run took " << std::chrono::duration_cast<std::chrono::milliseconds>(result.took).count()
        << " ms for " << played.count() << " ms of speech";
}

}  // namespace
