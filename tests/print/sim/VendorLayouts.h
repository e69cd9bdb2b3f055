// The entry points of the vendors' printer libraries as the vendors lay them out, written
// down here for the simulated libraries on their own: a simulated library is checked
// against this table, never against the program's header, so a wrong argument type in
// the program's binding cannot be copied into the library that stands in for the
// vendor's. The bindings test compares the program's header with this table.
#pragma once

#include <cstdint>

namespace vendor_layout {

// ---- GT10DLL.DLL: 0 and the engine handle first (IInitialize: the handle's address) ----
struct Point {
    int32_t x;
    int32_t y;
};
struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
using IInitializeFunction = int32_t (*)(int32_t zero, uint32_t* engine, int32_t width, int32_t height, int32_t v3,
                                        int32_t v4, int32_t v5, int32_t v6);
using IUninitializeFunction = int32_t (*)(int32_t zero, uint32_t engine);
// The face, then two 32-bit values (the size and bold) and three single bytes (italic,
// underline and strike-out).
using ISetFontFunction = int32_t (*)(int32_t zero, uint32_t engine, const char16_t* name, int32_t size, int32_t bold,
                                     uint8_t italic, uint8_t underline, uint8_t strikeout);
using IStartPageFunction = int32_t (*)(int32_t zero, uint32_t engine);
using IEndPageFunction = int32_t (*)(int32_t zero, uint32_t engine);
using IEndDocFunction = int32_t (*)(int32_t zero, uint32_t engine);
using IAbortDocFunction = int32_t (*)(int32_t zero, uint32_t engine);
using IPrintImageFunction = int32_t (*)(int32_t zero, uint32_t engine, const char16_t* file, int32_t x, int32_t y,
                                        int32_t* height);
using IPrintRectangleFunction = int32_t (*)(int32_t zero, uint32_t engine, int32_t left, int32_t top, int32_t right,
                                            int32_t bottom);
using IPrintEllipseFunction = int32_t (*)(int32_t zero, uint32_t engine, int32_t left, int32_t top, int32_t right,
                                          int32_t bottom);
using IPrintPolyLineFunction = int32_t (*)(int32_t zero, uint32_t engine, const Point* points, int32_t count);
using IPrintTextFunction = int32_t (*)(int32_t zero, uint32_t engine, const char16_t* text, const Rect* box,
                                       int32_t alignment, int32_t* height);

// ---- prnlib.dll -------------------------------------------------------------------------
using PRNOpenFunction = int32_t (*)();
using PRNCloseFunction = int32_t (*)();
using PRNInitializePrinterFunction = int32_t (*)();
using PRNTextOutFunction = int32_t (*)(int32_t count, const char16_t* text);
using PRNBMPOutFunction = int32_t (*)(const char16_t* file);
using PRNGetLastErrorFunction = int32_t (*)();
using PRNGetPrinterPropertyFunction = int32_t (*)(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                                  int32_t* value5, int32_t* value6, int32_t* value7);

// ---- bbappapi.dll: the printer exports ----------------------------------------------------
using BBPrinterOpenFunction = uint32_t (*)(int32_t zero);
using BBPrinterInitFunction = int32_t (*)(uint32_t printer);
using BBPrinterCloseFunction = int32_t (*)(uint32_t printer);
using BBPrinterWaitUntilPrintEndFunction = uint32_t (*)(uint32_t printer);
using BBPrinterPrintBitmapFunction = int32_t (*)(uint32_t printer, const char16_t* file, int32_t zero);

// ---- tvout.dll and HuWPTCPrinter.dll -------------------------------------------------------
using InitPrinterFunction = int32_t (*)(uint32_t device, int32_t width);
using PrintImageFunction = int32_t (*)(void* bitmap, int32_t width, int32_t height);
using DeInitFunction = void (*)();
using PrintBitmapFunction = int32_t (*)(const char16_t* file, int32_t a, int32_t b);

}  // namespace vendor_layout
