// Sound as the device's drivers and commands ask for it: a WAVE resource of the program,
// a WAVE sound file or the system's beep, played through the host's audio library
// (ALSA). One player thread plays one sound at a time; a new request ends the sound
// that plays, as the device's sound calls do, so the player never holds more than the
// sound that plays and the one that waits. The output is the PCM device that the device
// settings name ([Sound] Device, "default" when missing, empty for none); a host
// without it plays nothing and says nothing.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// PlaySoundW flags.
constexpr uint32_t SND_SYNC = 0x0000;
constexpr uint32_t SND_ASYNC = 0x0001;
constexpr uint32_t SND_NODEFAULT = 0x0002;
constexpr uint32_t SND_FILENAME = 0x00020000;
// The sound the system plays in place of one it cannot play (unless SND_NODEFAULT).
constexpr uint32_t kDefaultSoundBeep = 0xFFFFFFFF;

// Plays the WAVE resource of that number from the program's own resources (type
// "WAVE"); a program without it plays the default sound. Asynchronous requests return
// at once, others when the sound has ended. True, as the device's call answers.
bool PlaySoundResource(uint32_t resourceId, bool asynchronous);
// The system's PlaySoundW for sound files (SND_FILENAME; module unused): the file must
// be a RIFF WAVE file of a format the player knows, else nothing is played and false is
// returned, after the default sound unless SND_NODEFAULT is set. A null or empty name
// stops the sound that plays and is true.
bool PlaySoundW(const CString& sound, void* module, uint32_t flags);
// The system's beep (MessageBeep): a short tone, played asynchronously.
void MessageBeep(uint32_t type);

// The PCM device sounds play on: [Sound] Device of the device settings, "default" when
// the setting is missing, empty for none. The speech library is handed the same.
std::string SoundOutputDevice();

// Stops the player's thread at the program's end, waiting for it a short while: false when
// it did not stop (held in the audio library by an output that takes nothing more), which
// leaves it running (platform/LeftThreads.h, ThreadsWereLeft). Once only; later calls give
// the first one's answer.
bool EndSoundPlayer();
// Waits until the player has nothing left to play (tests; the end of the program).
void WaitForSoundsToEnd();
// The requests the player holds now: the sound that plays and the one that waits.
size_t HeldSoundRequests();

// The layout of a RIFF WAVE file as the player reads it.
struct WaveLayout {
    uint16_t formatTag = 0;      // 1 integer PCM, 3 floating point (after the extensible form)
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;  // 8 (unsigned), 16, 24 or 32
    uint16_t blockAlign = 0;     // bytes of one frame
    uint64_t dataOffset = 0;     // where the samples begin
    uint64_t dataSize = 0;       // bytes of whole frames, within the file
};
// Reads the chunks of a WAVE file from its first bytes (`head`, at least up to the
// "data" chunk's header) and the file's whole size. Nothing for a file that is not a
// WAVE file or holds a format the player does not play.
std::optional<WaveLayout> ParseWaveHeader(std::span<const uint8_t> head, uint64_t fileSize);

}  // namespace platform
