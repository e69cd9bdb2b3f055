/* The interfaces of the printer libraries that the print engine binds by name: the
   print-engine library GT10DLL.DLL, the PRN printer library prnlib.dll, the printer
   exports of bbappapi.dll, tvout.dll (with its device "PNT1:") and HuWPTCPrinter.dll.
   Shared by the bindings and by any library that stands in for the vendor's. Texts are
   zero-terminated UTF-16; every entry point returns 0 on success unless its line says
   otherwise. */
#ifndef QCLIENT_VENDOR_PRINTER_LIBRARIES_H
#define QCLIENT_VENDOR_PRINTER_LIBRARIES_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- GT10DLL.DLL: the print-engine library ------------------------------------------
   Every entry point takes 0 first and the engine handle second, except IInitialize,
   which fills the engine handle through its address. */

/* One point of IPrintPolyLine. */
typedef struct PrintEnginePoint {
    int32_t x;
    int32_t y;
} PrintEnginePoint;

/* The box of IPrintText, in dots. */
typedef struct PrintEngineRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PrintEngineRect;

typedef int32_t (*IInitializeFunction)(int32_t zero, uint32_t* engine, int32_t a, int32_t b, int32_t c, int32_t d,
                                       int32_t e, int32_t f);
typedef int32_t (*IUninitializeFunction)(int32_t zero, uint32_t engine);
/* The face, then two 32-bit values, the size and bold, and three single bytes, italic,
   underline and strike-out (each 0 or 1). */
typedef int32_t (*ISetFontFunction)(int32_t zero, uint32_t engine, const char16_t* name, int32_t size, int32_t bold,
                                    uint8_t italic, uint8_t underline, uint8_t strikeout);
typedef int32_t (*IStartPageFunction)(int32_t zero, uint32_t engine);
typedef int32_t (*IEndPageFunction)(int32_t zero, uint32_t engine);
typedef int32_t (*IEndDocFunction)(int32_t zero, uint32_t engine);
typedef int32_t (*IAbortDocFunction)(int32_t zero, uint32_t engine);
/* The image file at (x, y); the height printed, in dots, through `height`. */
typedef int32_t (*IPrintImageFunction)(int32_t zero, uint32_t engine, const char16_t* file, int32_t x, int32_t y,
                                       int32_t* height);
typedef int32_t (*IPrintRectangleFunction)(int32_t zero, uint32_t engine, int32_t a, int32_t b, int32_t c,
                                           int32_t d);
typedef int32_t (*IPrintEllipseFunction)(int32_t zero, uint32_t engine, int32_t a, int32_t b, int32_t c, int32_t d);
typedef int32_t (*IPrintPolyLineFunction)(int32_t zero, uint32_t engine, const PrintEnginePoint* points,
                                          int32_t count);
/* The text in the box, aligned 0 left, 1 centre, 2 right; the height printed, in
   dots, through `height`. */
typedef int32_t (*IPrintTextFunction)(int32_t zero, uint32_t engine, const char16_t* text, const PrintEngineRect* box,
                                      int32_t alignment, int32_t* height);

/* ---- prnlib.dll: the PRN printer library --------------------------------------------- */

typedef int32_t (*PRNOpenFunction)(void);
typedef int32_t (*PRNCloseFunction)(void);
typedef int32_t (*PRNInitializePrinterFunction)(void);
/* The count of characters, then the text. */
typedef int32_t (*PRNTextOutFunction)(int32_t count, const char16_t* text);
typedef int32_t (*PRNBMPOutFunction)(const char16_t* file);
/* The library's last error code (not a result). */
typedef int32_t (*PRNGetLastErrorFunction)(void);
/* Fills the seven values; the seventh is the continuation status. */
typedef int32_t (*PRNGetPrinterPropertyFunction)(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                                 int32_t* value5, int32_t* value6, int32_t* value7);

/* ---- bbappapi.dll: the printer exports -------------------------------------------------- */

/* The printer handle; 0 when the printer cannot be opened. */
typedef uint32_t (*BBPrinterOpenFunction)(int32_t zero);
typedef int32_t (*BBPrinterInitFunction)(uint32_t printer);
typedef int32_t (*BBPrinterCloseFunction)(uint32_t printer);
typedef uint32_t (*BBPrinterWaitUntilPrintEndFunction)(uint32_t printer);
typedef int32_t (*BBPrinterPrintBitmapFunction)(uint32_t printer, const char16_t* file, int32_t zero);

/* ---- tvout.dll with the device "PNT1:" ------------------------------------------------- */

/* The handle of the opened device "PNT1:" and the width in dots (384); non-zero on
   success. */
typedef int32_t (*InitPrinterFunction)(uint32_t device, int32_t width);
/* A bitmap of the window layer (its handle) with its size in pixels; the result says
   nothing. */
typedef int32_t (*PrintImageFunction)(void* bitmap, int32_t width, int32_t height);
typedef void (*DeInitFunction)(void);

/* ---- HuWPTCPrinter.dll -------------------------------------------------------------------- */

/* Non-zero on success. */
typedef int32_t (*PrintBitmapFunction)(const char16_t* file, int32_t a, int32_t b);

#ifdef __cplusplus
}
#endif

#endif
