// Sound that the runtime plays, caught at the audio library: the device settings name
// ALSA's file output (over its null device) as the PCM, so every sound the player hands
// to ALSA lands as raw samples in a file of the test's folder. A later sound replaces
// the file's content, as it replaces the sound on the device; or, appending, each sound
// that reached ALSA is added to the file (through a pipe), so sounds can be counted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

class SoundCapture {
public:
    // The PCM that writes into `output`: the value of the device setting [Sound] Device.
    static std::string DeviceFor(const std::filesystem::path& output, bool append = false);
    // Writes "\Windows\qclient.ini" below the device root with the [Sound] section that
    // sends sound to `output`, after `otherSettings` (other sections, or nothing).
    static void Install(const std::filesystem::path& deviceRoot, const std::filesystem::path& output,
                        const std::string& otherSettings = {}, bool append = false);
    // Gives the running program the WAVE resource `id` (as the executable's own resources,
    // appended to a copy kept in `folder`); undone by platform::SetExecutableFile({}).
    static void InstallWaveResource(const std::filesystem::path& folder, uint16_t id, const std::string& wave);
    // The samples ALSA received, once the player has nothing left to play; empty when
    // no sound was played since the file was last removed.
    static std::string Played(const std::filesystem::path& output);
    // Waits for the player to end and removes the file.
    static void Forget(const std::filesystem::path& output);
};

// A RIFF WAVE file of integer samples (bits 8, 16, 24 or 32) around `samples`.
std::string MakeWaveFile(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, const std::string& samples);
// `count` bytes of a pattern that tells every position apart from its neighbours.
std::string PatternBytes(size_t count, uint8_t seed = 1);

}  // namespace testing_support
