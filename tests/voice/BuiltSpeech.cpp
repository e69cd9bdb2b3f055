// What espeak-ng says, caught in a file of the test process; its settings read back.
#include "BuiltSpeech.h"

#include "support/TempDir.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>

namespace voice_test {
namespace {

// Set up before main: ALSA reads its configuration once per process, at its first use.
class SpeechOutputToFiles {
public:
    SpeechOutputToFiles()
    {
        const std::filesystem::path config = m_folder.Path() / "config";
        std::filesystem::create_directories(config / "alsa");
        std::filesystem::create_directories(Folder());
        // Plain files, written by the process itself as espeak-ng plays (a pipe would
        // deliver the sound later than espeak-ng reports it said). Not truncated: each
        // opening of the device makes a file of its own beside the first.
        std::ofstream(config / "alsa" / "asoundrc")
            << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << (Folder() / "spoken.raw").string()
            << "\"\n  truncate false\n  format \"raw\"\n}\n"
            // A device that takes the samples and fails to keep them: every write past its
            // first buffer fails (no space left).
            << "pcm.full {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/full\"\n  format \"raw\"\n}\n";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + (m_folder.Path() / "no-sound-server").string()).c_str(), 1);
        ::unsetenv("ALSA_CONFIG_PATH");
    }
    std::filesystem::path Folder() const { return m_folder.Path() / "spoken"; }

private:
    testing_support::TempDir m_folder;
};

const SpeechOutputToFiles g_output;
// How much of each file had been said at the last ForgetSpoken: the files only grow (the
// library may hold one open across texts).
std::map<std::filesystem::path, uintmax_t> g_forgotten;

}  // namespace

void WaitUntilSaid()
{
    espeak_Synchronize();
}

SpokenSound SpokenSinceForget()
{
    SpokenSound sound;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(g_output.Folder(), error)) {
        const std::string bytes = testing_support::ReadBytes(entry.path());
        const auto mark = g_forgotten.find(entry.path());
        const size_t from = mark == g_forgotten.end() ? 0 : std::min<size_t>(mark->second, bytes.size());
        sound.samples += (bytes.size() - from) / 2;
        for (size_t at = from; at + 1 < bytes.size(); at += 2) {
            const auto sample = static_cast<int16_t>(
                static_cast<uint8_t>(bytes[at]) | (static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 1])) << 8));
            sound.peak = std::max(sound.peak, std::abs(static_cast<int>(sample)));
        }
    }
    return sound;
}

void ForgetSpoken()
{
    g_forgotten.clear();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(g_output.Folder(), error))
        g_forgotten[entry.path()] = entry.file_size(error);
}

EspeakSettings CurrentEspeakSettings()
{
    EspeakSettings settings;
    settings.rate = espeak_GetParameter(espeakRATE, 1);
    settings.amplitude = espeak_GetParameter(espeakVOLUME, 1);
    // The languages: a priority byte, then the name.
    if (const espeak_VOICE* voice = espeak_GetCurrentVoice(); voice != nullptr && voice->languages != nullptr &&
                                                               voice->languages[0] != 0)
        settings.language = voice->languages + 1;
    return settings;
}

void BuiltSpeechTest::SetUp()
{
    VoicePageTest::SetUp();
    const std::filesystem::path library =
        std::filesystem::path(testing_support::build_paths::qclient_speech_library_dir) / "QRV_TTS_DLL.so";
    ASSERT_TRUE(std::filesystem::is_regular_file(library)) << library;
    ForgetSpoken();
}

void BuiltSpeechTest::TearDown()
{
    VoicePageTest::TearDown();
    ForgetSpoken();
}

}  // namespace voice_test
