// Opening host system libraries on first use and finding their functions (dlopen, dlsym),
// and the libraries tests make count as missing.
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace platform {
namespace {

// Read on every call of a bound library's table: false while no library is refused, so
// that the lock is only taken in the tests that refuse one.
std::atomic<bool> g_anyRefused{false};
std::mutex g_refusedLock;
std::set<std::string> g_refused;

}  // namespace

void RefuseSystemLibraryForTests(const char* fileName, bool refused)
{
    std::lock_guard lock(g_refusedLock);
    if (refused)
        g_refused.insert(fileName);
    else
        g_refused.erase(fileName);
    g_anyRefused = !g_refused.empty();
}

bool IsSystemLibraryRefused(const char* fileName)
{
    if (!g_anyRefused.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(g_refusedLock);
    return g_refused.count(fileName) != 0;
}

void* OpenSystemLibrary(const char* fileName)
{
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* SystemLibraryFunction(void* library, const char* name)
{
    return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace platform
