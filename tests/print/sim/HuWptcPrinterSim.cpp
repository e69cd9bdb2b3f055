// The simulated HuWPTCPrinter.dll: PrintBitmap with a call log, results armed per call
// and the bitmap files it receives. Built once whole and once without PrintBitmap.
#include "PrintSimSupport.h"

#include "VendorLayouts.h"

#include <string>
#include <type_traits>

namespace {

sim::PrinterLibrary g_library;

void ResetOwnState() {}

}  // namespace

SIM_PRINT_CONTROLS(g_library, ResetOwnState)

// ---- Entry points ----------------------------------------------------------------------
#ifndef SIM_WITHOUT_PrintBitmap
SIM_EXPORT int32_t PrintBitmap(const char16_t* file, int32_t a, int32_t b)
{
    g_library.Log("PrintBitmap(" + sim::LogText(file) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
    int32_t result = 0;
    if (g_library.Armed("PrintBitmap", result))
        return result;
    return g_library.ReceiveFile(file) ? 1 : 0;
}
static_assert(std::is_same_v<decltype(&PrintBitmap), vendor_layout::PrintBitmapFunction>);
#endif
