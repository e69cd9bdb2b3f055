// Sound output as the device offers it: a WAV file played asynchronously and the
// system's beeps. This host has no speaker of its own: each request is recorded (the
// recording is what tests and a headless run see) and a file request succeeds when the
// file exists.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace platform {

constexpr uint32_t SND_ASYNC = 0x0001;
constexpr uint32_t SND_NODEFAULT = 0x0002;
constexpr uint32_t SND_FILENAME = 0x20000;

struct SoundRequest {
    CString path;   // empty for a beep
    uint32_t flags = 0;  // the play flags, or the beep type
};

// True when the device path names an existing file.
bool PlaySoundW(const CString& devicePath, uint32_t flags);
void MessageBeep(uint32_t type);
// The requests since the last call, in order.
std::vector<SoundRequest> TakeSoundRequests();

}  // namespace platform
