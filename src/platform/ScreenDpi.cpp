// The settable screen resolution.
#include "platform/ScreenDpi.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> g_screenDpi{96};

}  // namespace

int GetScreenDpi()
{
    return g_screenDpi.load();
}

void SetScreenDpi(int dpi)
{
    g_screenDpi.store(dpi > 0 ? dpi : 96);
}

}  // namespace platform
