// A stand-in for the Unitech libraries, built twice: as USI.DLL (registration, enable and
// the pending scan, which `Sim_Scan` makes on the library's own thread and announces by
// posting the registered message with first parameter 5) and, with SIM_SCANNER_CONTROL,
// as the scanner-specific library with its soft trigger. `Sim_` controls arm an export's
// next failure, make the length call overstate the data, and read the call log.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/USI.h"

#include <cstring>
#include <vector>

namespace {

sim::Library g_library;

}  // namespace

#ifdef SIM_SCANNER_CONTROL

SIM_EXPORT int32_t SetScannerOn(int32_t on)
{
    g_library.Log("SetScannerOn(" + std::to_string(on) + ")");
    return 1;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return 0;
}

#else

namespace {

std::mutex g_lock;
const SimHostCalls* g_host = nullptr;
uint64_t g_window = 0;
uint32_t g_message = 0;
std::vector<uint8_t> g_pending;
int32_t g_code = 0;
int32_t g_overstated = 0;
bool g_hasScan = false;
bool g_armed = false;
std::vector<uint8_t> g_armedBytes;
int32_t g_armedCode = 0;

// Makes the scan pending and announces it to the registered window.
void Announce(const std::vector<uint8_t>& bytes, int32_t code)
{
    uint64_t window = 0;
    uint32_t message = 0;
    const SimHostCalls* host = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_pending = bytes;
        g_code = code;
        g_hasScan = true;
        window = g_window;
        message = g_message;
        host = g_host;
    }
    if (host != nullptr && message != 0)
        host->post(window, message, USI_SCAN_PARAMETER, 0);
}

}  // namespace

SIM_EXPORT int32_t USI_Register(uintptr_t window, uint32_t message)
{
    g_library.Log("USI_Register(" + std::to_string(message) + ")");
    if (g_library.TakeFailure("USI_Register"))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = window;
    g_message = message;
    return 1;
}

SIM_EXPORT void USI_Unregister(void)
{
    g_library.Log("USI_Unregister()");
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = 0;
    g_message = 0;
}

SIM_EXPORT int32_t USI_EnableScan(int32_t enable)
{
    g_library.Log("USI_EnableScan(" + std::to_string(enable) + ")");
    if (g_library.TakeFailure("USI_EnableScan"))
        return 0;
    // A scan armed for the next enabling: the engine reads it as soon as it is on.
    std::vector<uint8_t> armed;
    int32_t code = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (enable == 0 || !g_armed)
            return 1;
        g_armed = false;
        armed.swap(g_armedBytes);
        code = g_armedCode;
    }
    Announce(armed, code);
    return 1;
}

SIM_EXPORT int32_t USI_GetDataLength(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_hasScan ? static_cast<int32_t>(g_pending.size()) + g_overstated : 0;
}

SIM_EXPORT int32_t USI_GetData(uint8_t* buffer, int32_t length, int32_t* code)
{
    g_library.Log("USI_GetData(" + std::to_string(length) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    // As the vendor's library: fills the length it is given, past its own data with zeros.
    for (int32_t i = 0; i < length; ++i)
        buffer[i] = static_cast<size_t>(i) < g_pending.size() ? g_pending[static_cast<size_t>(i)] : 0;
    *code = g_code;
    return 1;
}

SIM_EXPORT void USI_ReadOK(void)
{
    g_library.Log("USI_ReadOK()");
    std::lock_guard<std::mutex> guard(g_lock);
    g_hasScan = false;
    g_pending.clear();
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host;
}

// A scan of the bytes with the symbology code, announced from the library's thread.
SIM_EXPORT void Sim_Scan(const char* data, int32_t code)
{
    const std::string bytes(data);
    g_library.RunOnWorker([bytes, code] { Announce(std::vector<uint8_t>(bytes.begin(), bytes.end()), code); });
}

// A scan of the bytes that the next USI_EnableScan(1) makes pending and announces.
SIM_EXPORT void Sim_ScanOnEnable(const char* data, int32_t code)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_armedBytes.assign(data, data + std::strlen(data));
    g_armedCode = code;
    g_armed = true;
}

// The length call reports this many bytes more than the scan holds.
SIM_EXPORT void Sim_OverstateLength(int32_t extra)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_overstated = extra;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

#endif

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
#ifndef SIM_SCANNER_CONTROL
    std::lock_guard<std::mutex> guard(g_lock);
    g_pending.clear();
    g_hasScan = false;
    g_armed = false;
    g_overstated = 0;
    g_code = 0;
#endif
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
