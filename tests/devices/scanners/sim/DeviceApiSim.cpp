// A stand-in for DeviceApi.DLL: the terminal's model (set by the test) and the trigger
// types the driver sets, logged.
#include "SimSupport.h"

#include <atomic>

namespace {

sim::Library g_library;
std::atomic<int32_t> g_model{1};

}  // namespace

SIM_EXPORT int32_t DeviceGetModel(void)
{
    return g_model.load();
}

SIM_EXPORT int32_t DeviceSetTriggerType(uint32_t mask, uint32_t type)
{
    g_library.Log("DeviceSetTriggerType(" + std::to_string(mask) + "," + std::to_string(type) + ")");
    return 1;
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    g_model = 1;
}

SIM_EXPORT void Sim_SetModel(int32_t model)
{
    g_model = model;
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}
