// The program itself speaks: qclient run as a person runs it, on a device made with the
// project tool, loads the speech library built beside it (QRV_TTS_DLL over espeak-ng)
// for a project with Voice_TTS=1, sets the speed and volume (command 87) and speaks
// (command 86). Each command's ERRORCODE and ERRORMSG come back as message boxes on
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

// The project: a first page whose OpenForm sets speed and volume, reports, speaks with
// the mode flag set (the call returns once the text has been said) and reports again,
// then closes the page, which ends the run. Fields are separated by U+0002.
std::string ProjectSql(int speed, int volume)
{
    const std::string box = "' || char(2) || 'ERRORCODE' || char(2) || '0' || char(2) || '0' || char(2) || '0' || "
                            "char(2) || ''";
    const std::string messageBox = "' || char(2) || 'ERRORMSG' || char(2) || '0' || char(2) || '0' || char(2) || '0' || "
                                   "char(2) || ''";
    std::ostringstream sql;
    sql << "Insert Into MFTER (TERPAR, TERVAL) Values ('QVERSION', '4.1.0.0'), ('DEF_LANG', '1'),\n"
           "  ('LINKED_PROJECTS', ''), ('TER_TEDWDT', '240'), ('TER_TEDHGT', '320'), ('APP_RESIZE', '3'),\n"
           "  ('Voice_TTS', '1'), ('VOICE_LANG_TTS', '1'), ('Voice', '1');\n"
           "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD,\n"
           "                   PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR)\n"
           "Values (1, 1, 240, 294, 1, 'Speech', 0, 0, 0, '255255255', 1, 'X4', 0, 0, 320, 214, 0, 0, 1, 0);\n"
           "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values\n"
        << "  (1, -2, 'X4', 1, 87, '" << speed << "' || char(2) || '" << volume << "', 1),\n"
        << "  (1, -2, 'X4', 2, 5, '\"87\"" << box << ", 2),\n"
        << "  (1, -2, 'X4', 3, 5, '\"87 message\"" << messageBox << ", 3),\n"
        << "  (1, -2, 'X4', 4, 86, '\"Hello from the handheld, one two three\"' || char(2) || '0' || char(2) || '0' || "
           "char(2) || '1' || char(2) || '0', 4),\n"
        << "  (1, -2, 'X4', 5, 5, '\"86\"" << box << ", 5),\n"
        << "  (1, -2, 'X4', 6, 5, '\"86 message\"" << messageBox << ", 6),\n"
        << "  (1, -2, 'X4', 7, 23, '', 7);\n";
    return sql.str();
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

// One run of the program on a fresh device whose project speaks at this speed and volume.
SpeechRun SpeakWith(int speed, int volume)
{
    TempDir device;
    const std::filesystem::path sql = device.Path() / "speech.sql";
    std::ofstream(sql) << ProjectSql(speed, volume);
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
        const SpeechRun result = SpeakWith(c.speed, c.volume);
        ASSERT_NE(result.run.exitCode, kTimedOut) << result.run.errors;
        EXPECT_EQ(result.run.exitCode, 0) << result.run.errors;
        // No "Error loading QRV_TTS_DLL!" at the page's set-up; both commands succeed.
        EXPECT_EQ(MessageBoxes(result.run.errors),
                  (std::vector<std::string>{"87:0", "87 message:", "86:0", "86 message:"}))
            << result.run.errors;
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

}  // namespace
