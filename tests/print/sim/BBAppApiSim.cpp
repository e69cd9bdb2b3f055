// The simulated bbappapi.dll. One source for every export of the library, in sections:
// the printer exports below (with the bitmap files they receive) and, when the scanner
// driver's tests need them, the scanner exports in a section of their own. Built once
// whole and once per printer entry point without it (SIM_WITHOUT_<entry point>).
#include "PrintSimSupport.h"

#include "VendorLayouts.h"

#include <atomic>
#include <string>
#include <type_traits>

namespace {

sim::PrinterLibrary g_library;
// The handle BBPrinterOpen gives (0: the printer cannot be opened).
std::atomic<uint32_t> g_printerHandle{0x4242};
std::atomic<uint32_t> g_waitResult{0};

void ResetOwnState()
{
    g_printerHandle = 0x4242;
    g_waitResult = 0;
}

std::string Handle(uint32_t printer)
{
    return std::to_string(printer);
}

}  // namespace

SIM_PRINT_CONTROLS(g_library, ResetOwnState)

// ---- Test-only controls of the printer exports ----------------------------------------
SIM_EXPORT void Sim_SetPrinterHandle(uint32_t handle) { g_printerHandle = handle; }
SIM_EXPORT void Sim_SetWaitResult(uint32_t result) { g_waitResult = result; }

// ---- Printer exports -----------------------------------------------------------------------
#ifndef SIM_WITHOUT_BBPrinterOpen
SIM_EXPORT uint32_t BBPrinterOpen(int32_t zero)
{
    g_library.Log("BBPrinterOpen(" + std::to_string(zero) + ")");
    int32_t armed = 0;
    if (g_library.Armed("BBPrinterOpen", armed))
        return static_cast<uint32_t>(armed);
    return g_printerHandle;
}
static_assert(std::is_same_v<decltype(&BBPrinterOpen), vendor_layout::BBPrinterOpenFunction>);
#endif

#ifndef SIM_WITHOUT_BBPrinterInit
SIM_EXPORT int32_t BBPrinterInit(uint32_t printer)
{
    g_library.Log("BBPrinterInit(" + Handle(printer) + ")");
    return g_library.Call("BBPrinterInit", 0);
}
static_assert(std::is_same_v<decltype(&BBPrinterInit), vendor_layout::BBPrinterInitFunction>);
#endif

#ifndef SIM_WITHOUT_BBPrinterClose
SIM_EXPORT int32_t BBPrinterClose(uint32_t printer)
{
    g_library.Log("BBPrinterClose(" + Handle(printer) + ")");
    return g_library.Call("BBPrinterClose", 0);
}
static_assert(std::is_same_v<decltype(&BBPrinterClose), vendor_layout::BBPrinterCloseFunction>);
#endif

#ifndef SIM_WITHOUT_BBPrinterWaitUntilPrintEnd
SIM_EXPORT uint32_t BBPrinterWaitUntilPrintEnd(uint32_t printer)
{
    g_library.Log("BBPrinterWaitUntilPrintEnd(" + Handle(printer) + ")");
    const int32_t normal = static_cast<int32_t>(g_waitResult.load());
    return static_cast<uint32_t>(g_library.Call("BBPrinterWaitUntilPrintEnd", normal));
}
static_assert(std::is_same_v<decltype(&BBPrinterWaitUntilPrintEnd), vendor_layout::BBPrinterWaitUntilPrintEndFunction>);
#endif

#ifndef SIM_WITHOUT_BBPrinterPrintBitmap
SIM_EXPORT int32_t BBPrinterPrintBitmap(uint32_t printer, const char16_t* file, int32_t zero)
{
    g_library.Log("BBPrinterPrintBitmap(" + Handle(printer) + "," + sim::LogText(file) + "," + std::to_string(zero) +
                  ")");
    int32_t result = 0;
    if (g_library.Armed("BBPrinterPrintBitmap", result))
        return result;
    return g_library.ReceiveFile(file) ? 0 : 1;
}
static_assert(std::is_same_v<decltype(&BBPrinterPrintBitmap), vendor_layout::BBPrinterPrintBitmapFunction>);
#endif

// ---- Scanner exports -----------------------------------------------------------------------
// (none yet: the scanner driver's tests add theirs here)
