// The simulated print-engine library GT10DLL.DLL: the twelve entry points with a call log
// of every argument, results armed per call, the engine handle it gives, the image files
// it receives and the printed heights it reports (a text's as the test sets it, an
// image's from its BMP header). Built once whole and once per entry point without it
// (SIM_WITHOUT_<entry point>).
#include "PrintSimSupport.h"

#include "VendorLayouts.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

sim::PrinterLibrary g_library;
constexpr uint32_t kEngine = 0x6710;
constexpr int32_t kTextHeight = 24;
constexpr int32_t kImageHeight = 50;
std::atomic<int32_t> g_textHeight{kTextHeight};
std::atomic<int32_t> g_imageHeight{kImageHeight};

void ResetOwnState()
{
    g_textHeight = kTextHeight;
    g_imageHeight = kImageHeight;
}

// The height of a received BMP file (its rows), or -1 when the bytes are no BMP.
[[maybe_unused]] int32_t BmpHeight(const std::string& bytes)
{
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return -1;
    int32_t height = 0;
    for (int i = 3; i >= 0; --i)
        height = static_cast<int32_t>((static_cast<uint32_t>(height) << 8) | static_cast<unsigned char>(bytes[22 + i]));
    return std::abs(height);
}

std::string Args(std::initializer_list<int64_t> values)
{
    std::string text;
    for (int64_t value : values) {
        if (!text.empty())
            text += ",";
        text += std::to_string(value);
    }
    return text;
}

// Logs "name(arguments)" and gives the entry point's result (0 unless one is armed).
int32_t LoggedCall(const char* name, const std::string& arguments)
{
    g_library.Log(std::string(name) + "(" + arguments + ")");
    return g_library.Call(name, 0);
}

// The log line and result of an entry point taking only 0 and the engine.
int32_t EngineCall(const char* name, int32_t zero, uint32_t engine)
{
    return LoggedCall(name, Args({zero, engine}));
}

}  // namespace

SIM_PRINT_CONTROLS(g_library, ResetOwnState)

// ---- Test-only controls of this library --------------------------------------------
// The height IPrintText reports for every text from now on (24 dots after a reset).
SIM_EXPORT void Sim_SetTextHeight(int32_t height) { g_textHeight = height; }
// The height IPrintImage reports for a file that is no BMP (50 dots after a reset); a BMP
// reports its own rows.
SIM_EXPORT void Sim_SetImageHeight(int32_t height) { g_imageHeight = height; }

// ---- Entry points ----------------------------------------------------------------------
#ifndef SIM_WITHOUT_IInitialize
SIM_EXPORT int32_t IInitialize(int32_t zero, uint32_t* engine, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                               int32_t f)
{
    *engine = kEngine;
    return LoggedCall("IInitialize", Args({zero, a, b, c, d, e, f}));
}
static_assert(std::is_same_v<decltype(&IInitialize), vendor_layout::IInitializeFunction>);
#endif

#ifndef SIM_WITHOUT_IUninitialize
SIM_EXPORT int32_t IUninitialize(int32_t zero, uint32_t engine) { return EngineCall("IUninitialize", zero, engine); }
static_assert(std::is_same_v<decltype(&IUninitialize), vendor_layout::IUninitializeFunction>);
#endif

#ifndef SIM_WITHOUT_ISetFont
SIM_EXPORT int32_t ISetFont(int32_t zero, uint32_t engine, const char16_t* name, int32_t size, int32_t bold,
                            uint8_t italic, uint8_t underline, uint8_t strikeout)
{
    return LoggedCall("ISetFont", Args({zero, engine}) + "," + sim::LogText(name) + "," +
                                      Args({size, bold, italic, underline, strikeout}));
}
static_assert(std::is_same_v<decltype(&ISetFont), vendor_layout::ISetFontFunction>);
#endif

#ifndef SIM_WITHOUT_IStartPage
SIM_EXPORT int32_t IStartPage(int32_t zero, uint32_t engine) { return EngineCall("IStartPage", zero, engine); }
static_assert(std::is_same_v<decltype(&IStartPage), vendor_layout::IStartPageFunction>);
#endif

#ifndef SIM_WITHOUT_IEndPage
SIM_EXPORT int32_t IEndPage(int32_t zero, uint32_t engine) { return EngineCall("IEndPage", zero, engine); }
static_assert(std::is_same_v<decltype(&IEndPage), vendor_layout::IEndPageFunction>);
#endif

#ifndef SIM_WITHOUT_IEndDoc
SIM_EXPORT int32_t IEndDoc(int32_t zero, uint32_t engine) { return EngineCall("IEndDoc", zero, engine); }
static_assert(std::is_same_v<decltype(&IEndDoc), vendor_layout::IEndDocFunction>);
#endif

#ifndef SIM_WITHOUT_IAbortDoc
SIM_EXPORT int32_t IAbortDoc(int32_t zero, uint32_t engine) { return EngineCall("IAbortDoc", zero, engine); }
static_assert(std::is_same_v<decltype(&IAbortDoc), vendor_layout::IAbortDocFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintImage
SIM_EXPORT int32_t IPrintImage(int32_t zero, uint32_t engine, const char16_t* file, int32_t x, int32_t y,
                               int32_t* height)
{
    g_library.Log("IPrintImage(" + Args({zero, engine}) + "," + sim::LogText(file) + "," + Args({x, y}) + ")");
    int32_t result = 0;
    if (g_library.Armed("IPrintImage", result))
        return result;
    if (!g_library.ReceiveFile(file))
        return 2;
    const int32_t rows = BmpHeight(g_library.LastPageBytes());
    *height = rows >= 0 ? rows : g_imageHeight.load();
    return 0;
}
static_assert(std::is_same_v<decltype(&IPrintImage), vendor_layout::IPrintImageFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintRectangle
SIM_EXPORT int32_t IPrintRectangle(int32_t zero, uint32_t engine, int32_t a, int32_t b, int32_t c, int32_t d)
{
    return LoggedCall("IPrintRectangle", Args({zero, engine, a, b, c, d}));
}
static_assert(std::is_same_v<decltype(&IPrintRectangle), vendor_layout::IPrintRectangleFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintEllipse
SIM_EXPORT int32_t IPrintEllipse(int32_t zero, uint32_t engine, int32_t a, int32_t b, int32_t c, int32_t d)
{
    return LoggedCall("IPrintEllipse", Args({zero, engine, a, b, c, d}));
}
static_assert(std::is_same_v<decltype(&IPrintEllipse), vendor_layout::IPrintEllipseFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintPolyLine
SIM_EXPORT int32_t IPrintPolyLine(int32_t zero, uint32_t engine, const vendor_layout::Point* points, int32_t count)
{
    std::string text = Args({zero, engine}) + ",";
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += Args({points[i].x, points[i].y});
    }
    return LoggedCall("IPrintPolyLine", text + "," + std::to_string(count));
}
static_assert(std::is_same_v<decltype(&IPrintPolyLine), vendor_layout::IPrintPolyLineFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintText
SIM_EXPORT int32_t IPrintText(int32_t zero, uint32_t engine, const char16_t* text, const vendor_layout::Rect* box,
                              int32_t alignment, int32_t* height)
{
    const int32_t result = LoggedCall("IPrintText", Args({zero, engine}) + "," + sim::LogText(text) + "," +
                                                        Args({box->left, box->top, box->right, box->bottom, alignment}));
    if (result == 0)
        *height = g_textHeight;
    return result;
}
static_assert(std::is_same_v<decltype(&IPrintText), vendor_layout::IPrintTextFunction>);
#endif
