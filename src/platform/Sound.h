// Sound requests as the device's drivers make them: a WAVE resource of the program or a
// sound file, played synchronously or not. The host plays no audio: every request is
// recorded in order, and tests take the record.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

struct SoundRequest {
    bool fromResource = false;  // a WAVE resource of the program, else a file
    uint32_t resourceId = 0;
    CString file;               // device path of the file
    bool asynchronous = false;
    bool beep = false;          // a MessageBeep of the type below, no sound at all
    uint32_t beepType = 0;
    uint32_t flags = 0;         // the SND_ flags of a PlaySoundW request
};

// PlaySoundW flags.
constexpr uint32_t SND_SYNC = 0x0000;
constexpr uint32_t SND_ASYNC = 0x0001;
constexpr uint32_t SND_NODEFAULT = 0x0002;
constexpr uint32_t SND_FILENAME = 0x00020000;
// The sound the system plays in place of one it cannot play (unless SND_NODEFAULT).
constexpr uint32_t kDefaultSoundBeep = 0xFFFFFFFF;

// Records the request; true (the device would have started it).
bool PlaySoundResource(uint32_t resourceId, bool asynchronous);
// The system's PlaySoundW for sound files (SND_FILENAME; module unused): the file must
// be a RIFF WAVE file, else nothing is played and false is returned, after the default
// sound (a beep request) unless SND_NODEFAULT is set. A null or empty name stops sounds
// and is true.
bool PlaySoundW(const CString& sound, void* module, uint32_t flags);
// The system's beep (MessageBeep): recorded as a request of its own.
void MessageBeep(uint32_t type);
// The requests made since the last call, oldest first.
std::vector<SoundRequest> TakeSoundRequests();

}  // namespace platform
