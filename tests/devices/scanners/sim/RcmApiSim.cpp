// A stand-in for RCMAPI32.DLL: open, close, the trigger message registration and its
// removal (vendor/ScnApi.h). `Sim_PullTrigger` posts the registered message from the
// library's own thread through the host table (pressed: first parameter above the
// second); `Sim_` controls also arm an export's next failure and read the call log.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/ScnApi.h"

namespace {

sim::Library g_library;
std::mutex g_lock;
SimHostCalls g_host{};
uint64_t g_window = 0;
uint32_t g_message = 0;
uint32_t g_trigger = 0;

uint32_t Call(const char* name, const std::string& arguments)
{
    g_library.Log(std::string(name) + "(" + arguments + ")");
    return static_cast<uint32_t>(g_library.TakeFailure(name));
}

}  // namespace

SIM_EXPORT uint32_t RCM_Open(void)
{
    return Call("RCM_Open", "");
}

SIM_EXPORT uint32_t RCM_Close(void)
{
    return Call("RCM_Close", "");
}

SIM_EXPORT uint32_t RCM_RegisterTriggerMessage(uint32_t triggers, uint32_t flags, uint64_t window, uint32_t message,
                                               uint32_t* trigger)
{
    if (const uint32_t code = Call("RCM_RegisterTriggerMessage",
                                   std::to_string(triggers) + "," + std::to_string(flags) + "," +
                                       std::to_string(message)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = window;
    g_message = message;
    g_trigger = 7;
    *trigger = g_trigger;
    return 0;
}

SIM_EXPORT uint32_t RCM_DeregisterTrigger(uint32_t trigger)
{
    if (const uint32_t code = Call("RCM_DeregisterTrigger", std::to_string(trigger)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    if (trigger == g_trigger)
        g_trigger = 0;
    return 0;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = 0;
    g_message = 0;
    g_trigger = 0;
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host != nullptr ? *host : SimHostCalls{};
}

// The trigger pressed (1) or released (0), posted while a trigger is registered.
SIM_EXPORT void Sim_PullTrigger(int32_t pressed)
{
    g_library.RunOnWorker([pressed] {
        SimHostCalls host;
        uint64_t window;
        uint32_t message;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (g_trigger == 0 || g_host.post == nullptr)
                return;
            host = g_host;
            window = g_window;
            message = g_message;
        }
        host.post(window, message, pressed != 0 ? 1 : 0, pressed != 0 ? 0 : 1);
    });
}

SIM_EXPORT int32_t Sim_Registered(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_trigger != 0 ? 1 : 0;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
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
