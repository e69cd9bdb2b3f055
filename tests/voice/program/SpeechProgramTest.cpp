// The program itself speaks: qclient run as a person runs it, on a device made with the
// project tool, loads the speech library built beside it (QRV_TTS_DLL over espeak-ng)
// for a project with Voice_TTS=1, sets the speed and volume (command 87) or the language
// (command 264) and speaks (command 86). Each command's ERRORCODE and ERRORMSG come back as message boxes on
// standard error; the speech comes out of espeak-ng's audio output, which is pointed at
// ALSA's file output for the run (its sound server made unreachable, its ALSA "default"
// device a file), so what was said is read back as samples.
#include "support/BuildPaths.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

constexpr const char* kRunLimitSeconds = "60";
constexpr int kTimedOut = 124;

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
};

// One run of the program on a fresh device whose project runs these steps.
SpeechRun RunSteps(const std::vector<Step>& steps)
{
    TempDir device;
    const std::filesystem::path sql = device.Path() / "speech.sql";
    std::ofstream(sql) << ProjectSql(steps);
    SpeechRun result;
    const ToolResult made = RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", (device.Path() / "root").string(),
                                     "--name", "Speech", sql.string()},
                                    {}, ToolErrors::kIntoOutput);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    // ALSA's "default" device of this run appends what it is given to a file (the user's
    // own ALSA files are read before this one, which replaces their "default"). Appended
    // through a pipe: espeak-ng opens its output again as it ends, which would empty a
    // plain file.
    const std::filesystem::path config = device.Path() / "config";
    const std::filesystem::path sound = device.Path() / "speech.raw";
    std::filesystem::create_directories(config / "alsa");
    std::ofstream(config / "alsa" / "asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"|cat >>'"
                                                << sound.string() << "'\"\n  format \"raw\"\n}\n";
    // The program's own folder is its library path, as it is for a user: the library it
    // loads is the one built beside it.
    result.run = RunTool({"env", "-u", "QCLIENT_LIBRARY_PATH", "-u", "ALSA_CONFIG_PATH",
                          "XDG_CONFIG_HOME=" + config.string(),
                          "PULSE_SERVER=unix:" + (device.Path() / "no-sound-server").string(), "timeout",
                          kRunLimitSeconds, QCLIENT_EXECUTABLE_PATH, "--device-root", (device.Path() / "root").string(),
                          "--display", "headless", "Speech"},
                         {}, ToolErrors::kSeparate);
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

}  // namespace
