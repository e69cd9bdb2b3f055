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
};

// Records the request; true (the device would have started it).
bool PlaySoundResource(uint32_t resourceId, bool asynchronous);
bool PlaySoundFile(const CString& file, bool asynchronous);
// The system's beep (MessageBeep): recorded as a request of its own.
void MessageBeep(uint32_t type);
// The requests made since the last call, oldest first.
std::vector<SoundRequest> TakeSoundRequests();

}  // namespace platform
