// A stand-in for ndsice.dll: one client whose data callback is called from the library's
// own thread for every injected scan, each export call logged. `Sim_` controls inject a
// scan, arm one for the next soft trigger, refuse the client or arm failures.
#include "SimSupport.h"

#include "devices/scanners/vendor/ndsice.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

sim::Library g_library;
std::mutex g_lock;
NdsiDataCallback g_callback = nullptr;
void* g_user = nullptr;
uint32_t g_client = 0;
bool g_refuseClient = false;
bool g_scanOnTrigger = false;
int32_t g_triggerCode = 0;
std::string g_triggerData;

constexpr uint32_t kClient = 0x5A;

std::string N(int64_t value)
{
    return std::to_string(value);
}

void Deliver(int32_t code, const std::string& data)
{
    g_library.RunOnWorker([code, data] {
        NdsiDataCallback callback = nullptr;
        void* user = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (g_client == 0)
                return;
            callback = g_callback;
            user = g_user;
        }
        callback(7, code, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()), user);
    });
}

}  // namespace

SIM_EXPORT uint32_t NDSI_InitClient(int32_t reserved, NdsiDataCallback callback, void* user)
{
    g_library.Log("NDSI_InitClient(" + N(reserved) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_refuseClient)
        return 0;
    g_callback = callback;
    g_user = user;
    g_client = kClient;
    return g_client;
}

SIM_EXPORT int32_t NDSI_CloseClient(uint32_t client)
{
    g_library.Log("NDSI_CloseClient(" + N(client) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    g_client = 0;
    return 0;
}

SIM_EXPORT int32_t NDSI_EnableRead(uint32_t client)
{
    g_library.Log("NDSI_EnableRead(" + N(client) + ")");
    return g_library.TakeFailure("NDSI_EnableRead");
}

SIM_EXPORT int32_t NDSI_DisableRead(uint32_t client)
{
    g_library.Log("NDSI_DisableRead(" + N(client) + ")");
    return g_library.TakeFailure("NDSI_DisableRead");
}

SIM_EXPORT int32_t NDSI_StartRead(uint32_t client)
{
    g_library.Log("NDSI_StartRead(" + N(client) + ")");
    if (g_scanOnTrigger) {
        g_scanOnTrigger = false;
        Deliver(g_triggerCode, g_triggerData);
        // The scan comes back before the trigger call returns, as a fast reader's does:
        // a driver that readies its read only after the trigger loses it.
        while (g_library.Pending() > 0)
            std::this_thread::yield();
    }
    return 0;
}

SIM_EXPORT int32_t NDSI_StopRead(uint32_t client)
{
    g_library.Log("NDSI_StopRead(" + N(client) + ")");
    return 0;
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_callback = nullptr;
    g_user = nullptr;
    g_client = 0;
    g_refuseClient = false;
    g_scanOnTrigger = false;
}

SIM_EXPORT void Sim_RefuseClient(int32_t refuse)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_refuseClient = refuse != 0;
}

// A scan from the library's thread now (bytes may hold zeros: `length` counts them).
SIM_EXPORT void Sim_Scan(int32_t code, const char* data, int32_t length)
{
    Deliver(code, std::string(data, static_cast<size_t>(length)));
}

// The scan the next soft trigger gives.
SIM_EXPORT void Sim_ScanOnTrigger(int32_t code, const char* data)
{
    g_scanOnTrigger = true;
    g_triggerCode = code;
    g_triggerData = data;
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    g_library.FailNext(exportName, code);
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}
