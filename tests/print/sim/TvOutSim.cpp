// The simulated tvout.dll: InitPrinter, PrintImage and DeInit with a call log and
// results armed per call. It drives the device handle it is given: the width, each
// image as a PBM raster and the end go to "PNT1:" as control calls through the host, and
// each image is kept as a page (a binary PBM). Built once whole and once per entry point
// without it (SIM_WITHOUT_<entry point>).
#include "PrintSimSupport.h"

#include "VendorLayouts.h"

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

namespace {

sim::PrinterLibrary g_library;
std::atomic<uint32_t> g_device{0};

void ResetOwnState()
{
    g_device = 0;
}

// The image as a binary PBM: a dark pixel (luminance below half) is a 1 bit.
[[maybe_unused]] std::string ToPbm(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        std::string row(rowBytes, '\0');
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const uint32_t pixel = pixels[at];
            const uint32_t red = (pixel >> 16) & 0xFF;
            const uint32_t green = (pixel >> 8) & 0xFF;
            const uint32_t blue = pixel & 0xFF;
            if ((red * 299 + green * 587 + blue * 114) / 1000 < 128) {
                char& bits = row[static_cast<size_t>(x) / 8];
                bits = static_cast<char>(bits | (0x80 >> (x % 8)));
            }
        }
        pbm += row;
    }
    return pbm;
}

}  // namespace

SIM_PRINT_CONTROLS(g_library, ResetOwnState)

// ---- Entry points ----------------------------------------------------------------------
#ifndef SIM_WITHOUT_InitPrinter
SIM_EXPORT int32_t InitPrinter(uint32_t device, int32_t width)
{
    g_library.Log("InitPrinter(" + std::string(device != 0 ? "device" : "0") + "," + std::to_string(width) + ")");
    int32_t result = 0;
    if (g_library.Armed("InitPrinter", result))
        return result;
    const PrintSimHostCalls host = g_library.Host();
    if (host.deviceIoControl == nullptr || host.deviceIoControl(device, PRINT_SIM_PNT_INIT, &width, sizeof width) == 0)
        return 0;
    g_device = device;
    return 1;
}
static_assert(std::is_same_v<decltype(&InitPrinter), vendor_layout::InitPrinterFunction>);
#endif

#ifndef SIM_WITHOUT_PrintImage
SIM_EXPORT int32_t PrintImage(void* bitmap, int32_t width, int32_t height)
{
    g_library.Log("PrintImage(" + std::to_string(width) + "," + std::to_string(height) + ")");
    int32_t result = 0;
    if (g_library.Armed("PrintImage", result))
        return result;
    const PrintSimHostCalls host = g_library.Host();
    int32_t w = 0;
    int32_t h = 0;
    if (host.bitmapPixels == nullptr || host.bitmapPixels(bitmap, &w, &h, nullptr, 0) == 0 || w != width ||
        h != height || w <= 0 || h <= 0)
        return 0;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    host.bitmapPixels(bitmap, &w, &h, pixels.data(), static_cast<int32_t>(pixels.size()));
    const std::string pbm = ToPbm(w, h, pixels);
    std::string message(8, '\0');
    std::memcpy(message.data(), &w, 4);
    std::memcpy(message.data() + 4, &h, 4);
    message += pbm.substr(pbm.size() - static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h));
    const int32_t sent = host.deviceIoControl != nullptr &&
                         host.deviceIoControl(g_device, PRINT_SIM_PNT_IMAGE, message.data(),
                                              static_cast<uint32_t>(message.size())) != 0;
    g_library.AddPage("image " + std::to_string(g_library.PageCount() + 1), pbm);
    return sent;
}
static_assert(std::is_same_v<decltype(&PrintImage), vendor_layout::PrintImageFunction>);
#endif

#ifndef SIM_WITHOUT_DeInit
SIM_EXPORT void DeInit(void)
{
    g_library.Log("DeInit()");
    int32_t result = 0;
    g_library.Armed("DeInit", result);
    const PrintSimHostCalls host = g_library.Host();
    if (host.deviceIoControl != nullptr && g_device != 0)
        host.deviceIoControl(g_device, PRINT_SIM_PNT_DEINIT, nullptr, 0);
    g_device = 0;
}
static_assert(std::is_same_v<decltype(&DeInit), vendor_layout::DeInitFunction>);
#endif
