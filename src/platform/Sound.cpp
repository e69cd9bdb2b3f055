// The record of sound requests, kept under a lock (drivers request sounds from their own
// threads).
#include "platform/Sound.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
std::vector<SoundRequest> g_requests;

}  // namespace

bool PlaySoundResource(uint32_t resourceId, bool asynchronous)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.push_back(SoundRequest{true, resourceId, CString(), asynchronous});
    return true;
}

bool PlaySoundFile(const CString& file, bool asynchronous)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.push_back(SoundRequest{false, 0, file, asynchronous});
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
