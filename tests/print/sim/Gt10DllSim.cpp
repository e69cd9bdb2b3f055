// The simulated print-engine library GT10DLL.DLL: the twelve entry points with a call log
// of every argument, results armed per call, the engine handle it gives and the image
// files it receives. Built once whole and once per entry point without it
// (SIM_WITHOUT_<entry point>).
#include "PrintSimSupport.h"

#include "print/engine/vendor/PrinterLibraries.h"

#include <string>
#include <type_traits>

namespace {

sim::PrinterLibrary g_library;
constexpr uint32_t kEngine = 0x6710;

void ResetOwnState() {}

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

// The log line and result of an entry point taking only 0 and the engine.
int32_t EngineCall(const char* name, int32_t zero, uint32_t engine)
{
    g_library.Log(std::string(name) + "(" + Args({zero, engine}) + ")");
    return g_library.Call(name, 0);
}

}  // namespace

SIM_PRINT_CONTROLS(g_library, ResetOwnState)

// ---- Entry points ----------------------------------------------------------------------
#ifndef SIM_WITHOUT_IInitialize
SIM_EXPORT int32_t IInitialize(int32_t zero, uint32_t* engine, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                               int32_t f)
{
    g_library.Log("IInitialize(" + Args({zero, a, b, c, d, e, f}) + ")");
    *engine = kEngine;
    return g_library.Call("IInitialize", 0);
}
static_assert(std::is_same_v<decltype(&IInitialize), IInitializeFunction>);
#endif

#ifndef SIM_WITHOUT_IUninitialize
SIM_EXPORT int32_t IUninitialize(int32_t zero, uint32_t engine) { return EngineCall("IUninitialize", zero, engine); }
static_assert(std::is_same_v<decltype(&IUninitialize), IUninitializeFunction>);
#endif

#ifndef SIM_WITHOUT_ISetFont
SIM_EXPORT int32_t ISetFont(int32_t zero, uint32_t engine, const char16_t* name, int32_t a, int32_t b, uint8_t c,
                            uint8_t d, uint8_t e)
{
    g_library.Log("ISetFont(" + Args({zero, engine}) + "," + sim::LogText(name) + "," + Args({a, b, c, d, e}) + ")");
    return g_library.Call("ISetFont", 0);
}
static_assert(std::is_same_v<decltype(&ISetFont), ISetFontFunction>);
#endif

#ifndef SIM_WITHOUT_IStartPage
SIM_EXPORT int32_t IStartPage(int32_t zero, uint32_t engine) { return EngineCall("IStartPage", zero, engine); }
static_assert(std::is_same_v<decltype(&IStartPage), IStartPageFunction>);
#endif

#ifndef SIM_WITHOUT_IEndPage
SIM_EXPORT int32_t IEndPage(int32_t zero, uint32_t engine) { return EngineCall("IEndPage", zero, engine); }
static_assert(std::is_same_v<decltype(&IEndPage), IEndPageFunction>);
#endif

#ifndef SIM_WITHOUT_IEndDoc
SIM_EXPORT int32_t IEndDoc(int32_t zero, uint32_t engine) { return EngineCall("IEndDoc", zero, engine); }
static_assert(std::is_same_v<decltype(&IEndDoc), IEndDocFunction>);
#endif

#ifndef SIM_WITHOUT_IAbortDoc
SIM_EXPORT int32_t IAbortDoc(int32_t zero, uint32_t engine) { return EngineCall("IAbortDoc", zero, engine); }
static_assert(std::is_same_v<decltype(&IAbortDoc), IAbortDocFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintImage
SIM_EXPORT int32_t IPrintImage(int32_t zero, uint32_t engine, const char16_t* file, int32_t a, int32_t b, int32_t c)
{
    g_library.Log("IPrintImage(" + Args({zero, engine}) + "," + sim::LogText(file) + "," + Args({a, b, c}) + ")");
    int32_t result = 0;
    if (g_library.Armed("IPrintImage", result))
        return result;
    return g_library.ReceiveFile(file) ? 0 : 2;
}
static_assert(std::is_same_v<decltype(&IPrintImage), IPrintImageFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintRectangle
SIM_EXPORT int32_t IPrintRectangle(int32_t zero, uint32_t engine, int32_t a, int32_t b, int32_t c, int32_t d)
{
    g_library.Log("IPrintRectangle(" + Args({zero, engine, a, b, c, d}) + ")");
    return g_library.Call("IPrintRectangle", 0);
}
static_assert(std::is_same_v<decltype(&IPrintRectangle), IPrintRectangleFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintEllipse
SIM_EXPORT int32_t IPrintEllipse(int32_t zero, uint32_t engine, int32_t a, int32_t b, int32_t c, int32_t d)
{
    g_library.Log("IPrintEllipse(" + Args({zero, engine, a, b, c, d}) + ")");
    return g_library.Call("IPrintEllipse", 0);
}
static_assert(std::is_same_v<decltype(&IPrintEllipse), IPrintEllipseFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintPolyLine
SIM_EXPORT int32_t IPrintPolyLine(int32_t zero, uint32_t engine, const PrintEnginePoint* points, int32_t count)
{
    std::string text = "IPrintPolyLine(" + Args({zero, engine}) + ",";
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += Args({points[i].x, points[i].y});
    }
    g_library.Log(text + "," + std::to_string(count) + ")");
    return g_library.Call("IPrintPolyLine", 0);
}
static_assert(std::is_same_v<decltype(&IPrintPolyLine), IPrintPolyLineFunction>);
#endif

#ifndef SIM_WITHOUT_IPrintText
SIM_EXPORT int32_t IPrintText(int32_t zero, uint32_t engine, const char16_t* text, int32_t a, int32_t b, int32_t c)
{
    g_library.Log("IPrintText(" + Args({zero, engine}) + "," + sim::LogText(text) + "," + Args({a, b, c}) + ")");
    return g_library.Call("IPrintText", 0);
}
static_assert(std::is_same_v<decltype(&IPrintText), IPrintTextFunction>);
#endif
