// The simulated PRN printer library prnlib.dll: the seven entry points with a call log,
// results armed per call, the continuation status and last-error code the test sets, and
// the bitmap files it receives. Built once whole and once per entry point without it
// (SIM_WITHOUT_<entry point>).
#include "PrintSimSupport.h"

#include "VendorLayouts.h"

#include <atomic>
#include <string>
#include <type_traits>

namespace {

sim::PrinterLibrary g_library;
std::atomic<int32_t> g_continuationStatus{0};
std::atomic<int32_t> g_lastError{0};

void ResetOwnState()
{
    g_continuationStatus = 0;
    g_lastError = 0;
}

}  // namespace

SIM_PRINT_CONTROLS(g_library, ResetOwnState)

// ---- Test-only controls of this library --------------------------------------------
SIM_EXPORT void Sim_SetContinuationStatus(int32_t status) { g_continuationStatus = status; }
SIM_EXPORT void Sim_SetLastError(int32_t code) { g_lastError = code; }

// ---- Entry points ----------------------------------------------------------------------
#ifndef SIM_WITHOUT_PRNOpen
SIM_EXPORT int32_t PRNOpen(void)
{
    g_library.Log("PRNOpen()");
    return g_library.Call("PRNOpen", 0);
}
static_assert(std::is_same_v<decltype(&PRNOpen), vendor_layout::PRNOpenFunction>);
#endif

#ifndef SIM_WITHOUT_PRNClose
SIM_EXPORT int32_t PRNClose(void)
{
    g_library.Log("PRNClose()");
    return g_library.Call("PRNClose", 0);
}
static_assert(std::is_same_v<decltype(&PRNClose), vendor_layout::PRNCloseFunction>);
#endif

#ifndef SIM_WITHOUT_PRNInitializePrinter
SIM_EXPORT int32_t PRNInitializePrinter(void)
{
    g_library.Log("PRNInitializePrinter()");
    return g_library.Call("PRNInitializePrinter", 0);
}
static_assert(std::is_same_v<decltype(&PRNInitializePrinter), vendor_layout::PRNInitializePrinterFunction>);
#endif

#ifndef SIM_WITHOUT_PRNTextOut
SIM_EXPORT int32_t PRNTextOut(int32_t count, const char16_t* text)
{
    g_library.Log("PRNTextOut(" + std::to_string(count) + "," + sim::LogText(text, count) + ")");
    return g_library.Call("PRNTextOut", 0);
}
static_assert(std::is_same_v<decltype(&PRNTextOut), vendor_layout::PRNTextOutFunction>);
#endif

#ifndef SIM_WITHOUT_PRNBMPOut
SIM_EXPORT int32_t PRNBMPOut(const char16_t* file)
{
    g_library.Log("PRNBMPOut(" + sim::LogText(file) + ")");
    int32_t result = 0;
    if (g_library.Armed("PRNBMPOut", result))
        return result;
    // The library reads the file itself; one it cannot read is its own error 2.
    return g_library.ReceiveFile(file) ? 0 : 2;
}
static_assert(std::is_same_v<decltype(&PRNBMPOut), vendor_layout::PRNBMPOutFunction>);
#endif

#ifndef SIM_WITHOUT_PRNGetLastError
SIM_EXPORT int32_t PRNGetLastError(void)
{
    g_library.Log("PRNGetLastError()");
    return g_library.Call("PRNGetLastError", g_lastError);
}
static_assert(std::is_same_v<decltype(&PRNGetLastError), vendor_layout::PRNGetLastErrorFunction>);
#endif

#ifndef SIM_WITHOUT_PRNGetPrinterProperty
SIM_EXPORT int32_t PRNGetPrinterProperty(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                         int32_t* value5, int32_t* value6, int32_t* value7)
{
    g_library.Log("PRNGetPrinterProperty()");
    int32_t* values[] = {value1, value2, value3, value4, value5, value6};
    for (int32_t i = 0; i < 6; ++i)
        *values[i] = 100 + i;
    *value7 = g_continuationStatus;
    return g_library.Call("PRNGetPrinterProperty", 0);
}
static_assert(std::is_same_v<decltype(&PRNGetPrinterProperty), vendor_layout::PRNGetPrinterPropertyFunction>);
#endif
