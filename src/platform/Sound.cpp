// The record of sound requests, kept under a lock (drivers request sounds from their own
// threads).
#include "platform/Sound.h"

#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
std::vector<SoundRequest> g_requests;

// A RIFF file of the WAVE form with its format chunk in front, as every WAV file has.
bool IsWaveFile(const CString& file)
{
    FILE* stream = OpenFile(file, u"rb");
    if (stream == nullptr)
        return false;
    unsigned char header[16] = {};
    const size_t read = std::fread(header, 1, sizeof header, stream);
    std::fclose(stream);
    return read == sizeof header && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVEfmt ", 8) == 0;
}

}  // namespace

bool PlaySoundResource(uint32_t resourceId, bool asynchronous)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.push_back(SoundRequest{true, resourceId, CString(), asynchronous});
    return true;
}

bool PlaySoundW(const CString& sound, void* /*module*/, uint32_t flags)
{
    if (sound.IsEmpty())
        return true;
    const bool playable = (flags & SND_FILENAME) != 0 && IsWaveFile(sound);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!playable) {
        if ((flags & SND_NODEFAULT) == 0) {
            SoundRequest beep;
            beep.beep = true;
            beep.beepType = kDefaultSoundBeep;
            beep.flags = flags;
            g_requests.push_back(beep);
        }
        return false;
    }
    SoundRequest request{false, 0, sound, (flags & SND_ASYNC) != 0};
    request.flags = flags;
    g_requests.push_back(request);
    return true;
}

void MessageBeep(uint32_t type)
{
    std::lock_guard<std::mutex> guard(g_lock);
    SoundRequest request;
    request.beep = true;
    request.beepType = type;
    g_requests.push_back(request);
}

std::vector<SoundRequest> TakeSoundRequests()
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<SoundRequest> taken;
    taken.swap(g_requests);
    return taken;
}

}  // namespace platform
