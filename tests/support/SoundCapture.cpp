// Sound caught in ALSA's file output, and WAVE files for the tests to play.
#include "support/SoundCapture.h"

#include "platform/Resources.h"
#include "platform/Sound.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>

namespace testing_support {
namespace {

// Points ALSA's file output at a test's file through the settings file and reads back what was
// played; it also builds WAVE data and installs it as a program resource. Played and Forget first
// wait for the player to finish, so the file is not read or removed while a sound is still
// running. The integer writers emit the low byte first, as RIFF needs on a host of either byte
// order.
void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string SoundCapture::DeviceFor(const std::filesystem::path& output, bool append)
{
    // ALSA's file output starts a command when the name begins with a pipe sign; cat with >> then
    // adds each sound to what is there.
    if (append)
        return "file:FILE=\"|cat >>'" + output.string() + "'\",FORMAT=raw";
    return "file:FILE=\"" + output.string() + "\",FORMAT=raw";
}

void SoundCapture::Install(const std::filesystem::path& deviceRoot, const std::filesystem::path& output,
                           const std::string& otherSettings, bool append)
{
    std::filesystem::create_directories(deviceRoot / "Windows");
    std::ofstream settings(deviceRoot / "Windows" / "qclient.ini", std::ios::binary | std::ios::trunc);
    settings << otherSettings << "\n[Sound]\nDevice=" << DeviceFor(output, append) << "\n";
}

void SoundCapture::InstallWaveResource(const std::filesystem::path& folder, uint16_t id, const std::string& wave)
{
    platform::ResourceWriter resources;
    // The span only points into wave, which outlives the AppendResources call below.
    resources.Add(platform::ResourceId(u"WAVE"), id,
                  std::span(reinterpret_cast<const uint8_t*>(wave.data()), wave.size()));
    const std::filesystem::path program = folder / "program-with-sounds";
    std::ofstream(program, std::ios::binary | std::ios::trunc) << "program";
    ASSERT_TRUE(platform::AppendResources(program, resources));
    platform::SetExecutableFile(program);
}

std::string SoundCapture::Played(const std::filesystem::path& output)
{
    platform::WaitForSoundsToEnd();
    return ReadBytes(output);
}

void SoundCapture::Forget(const std::filesystem::path& output)
{
    platform::WaitForSoundsToEnd();
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
}

std::string MakeWaveFile(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, const std::string& samples)
{
    // Bytes per sample frame: 2 channels of 16 bits give 4, and at 44100 Hz 176400 bytes per
    // second.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
    std::string wave = "RIFF";
    // The RIFF size leaves out its own 8-byte head: 4 for "WAVE", 8 + 16 for the format chunk and
    // 8 for the data head make 36.
    Put32(wave, static_cast<uint32_t>(36 + samples.size()));
    wave += "WAVEfmt ";
    Put32(wave, 16);
    Put16(wave, 1);
    Put16(wave, channels);
    Put32(wave, sampleRate);
    Put32(wave, sampleRate * blockAlign);
    Put16(wave, blockAlign);
    Put16(wave, bitsPerSample);
    wave += "data";
    Put32(wave, static_cast<uint32_t>(samples.size()));
    return wave + samples;
}

std::string PatternBytes(size_t count, uint8_t seed)
{
    std::string bytes(count, '\0');
    uint32_t state = seed;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps, so a seed yields the same bytes on each run; seed 1 starts
        // with 0xC6.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

}  // namespace testing_support
