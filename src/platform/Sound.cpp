// The recorded sound requests.
#include "platform/Sound.h"

#include "platform/DevicePath.h"

#include <filesystem>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex g_lock;
std::vector<SoundRequest> g_requests;
}  // namespace

bool PlaySoundW(const CString& devicePath, uint32_t flags)
{
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(ResolvePath(devicePath), error);
    if (exists) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_requests.push_back(SoundRequest{devicePath, flags});
    }
    return exists;
}

void MessageBeep(uint32_t type)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.push_back(SoundRequest{CString(), type});
}

std::vector<SoundRequest> TakeSoundRequests()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return std::exchange(g_requests, {});
}

}  // namespace platform
