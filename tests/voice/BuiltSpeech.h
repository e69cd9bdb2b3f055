// The speech library the build makes (QRV_TTS_DLL over espeak-ng), loaded by the engine
// from the library path as the program loads it from its own folder. What espeak-ng says
// lands in files: for the whole test process its sound server is unreachable and its
// ALSA "default" device writes into files of a folder of the process (set before main,
// before anything of the process opens ALSA). espeak-ng's settings are read back from the
// instance the library drives (the process holds one libespeak-ng).
#pragma once

#include "VoiceSims.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace voice_test {

struct SpokenSound {
    size_t samples = 0;  // 16-bit samples espeak-ng handed to ALSA
    int peak = 0;        // their largest magnitude
};

// Waits until espeak-ng has said everything it was given (the speech of a speak call
// that does not wait) and taken every setting. Only while the library is loaded: once
// it has ended espeak-ng, espeak-ng would wait for ever.
void WaitUntilSaid();
// What espeak-ng said since the last ForgetSpoken, as far as it has said it (all of it
// after WaitUntilSaid, or once the library has ended espeak-ng).
SpokenSound SpokenSinceForget();
// Empties the file of what espeak-ng said.
void ForgetSpoken();

// espeak-ng's settings (after WaitUntilSaid): words per minute, amplitude (0..200) and
// the language of the voice ("en-us", "de"...; empty without a voice).
struct EspeakSettings {
    int rate = 0;
    int amplitude = 0;
    std::string language;
};
EspeakSettings CurrentEspeakSettings();

// The ALSA device of the process that takes samples and fails to keep them (a write
// fails once its first buffer is full).
inline constexpr const char* kFailingOutput = "full";

// A page test whose engine loads the built speech library; the sound of a test starts
// empty.
class BuiltSpeechTest : public VoicePageTest {
protected:
    BuiltSpeechTest() : VoicePageTest(SpeechLibrary::Built) {}
    void SetUp() override;
    void TearDown() override;
};

}  // namespace voice_test
