// The binding of the print-engine library GT10DLL.DLL (printer type -8): the module, its
// twelve entry points and the engine handle that IInitialize fills. The owner unloads it
// (destroying it leaves the library loaded); results are the library's, 0 for success.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "print/engine/vendor/PrinterLibraries.h"

#include <cstdint>

class PrintEngineDll {
public:
    PrintEngineDll() = default;
    virtual ~PrintEngineDll() = default;
    PrintEngineDll(const PrintEngineDll&) = delete;
    PrintEngineDll& operator=(const PrintEngineDll&) = delete;

    // Loads the library named by the path's file name from the library path, resolves the
    // entry points and initialises the engine with the six values: 1 library not loaded;
    // 2 .. 13 the first missing entry point (IInitialize ... IPrintText, the library freed
    // again); otherwise IInitialize's result, the library freed again (without
    // IUninitialize) when it is not 0.
    int Load(const CString& path, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    // IUninitialize, then the library is freed.
    int Unload();
    // Every operation below returns 1 without calling anything when nothing is loaded.
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    int SetFont(const CString& name, int32_t size, bool bold, bool italic, bool underline, bool strikeout);
    // The image at (x, y); `height` receives the printed height in dots.
    int PrintImage(const CString& file, int32_t x, int32_t y, int32_t& height);
    // The text in the box, aligned 0 left, 1 centre, 2 right; `height` receives the
    // printed height in dots.
    int PrintText(const CString& text, const PrintEngineRect& box, int32_t alignment, int32_t& height);
    int PrintRectangle(int32_t a, int32_t b, int32_t c, int32_t d);
    int PrintEllipse(int32_t a, int32_t b, int32_t c, int32_t d);
    int PrintPolyLine(const PrintEnginePoint* points, int32_t count);

    bool IsLoaded() const { return m_module != nullptr; }
    uint32_t Engine() const { return m_engine; }

private:
    IInitializeFunction m_initialize = nullptr;
    IUninitializeFunction m_uninitialize = nullptr;
    ISetFontFunction m_setFont = nullptr;
    IStartPageFunction m_startPage = nullptr;
    IEndPageFunction m_endPage = nullptr;
    IEndDocFunction m_endDoc = nullptr;
    IAbortDocFunction m_abortDoc = nullptr;
    IPrintImageFunction m_printImage = nullptr;
    IPrintRectangleFunction m_printRectangle = nullptr;
    IPrintEllipseFunction m_printEllipse = nullptr;
    IPrintPolyLineFunction m_printPolyLine = nullptr;
    IPrintTextFunction m_printText = nullptr;
    platform::ModuleHandle m_module = nullptr;
    uint32_t m_engine = 0;
};
