// Saving the picture of a Draw control to an image file: BMP straight from the drawing
// (1 bit per pixel when it holds only black and white), JPEG, GIF and PCX through a
// temporary BMP file that the imaging kit loads, converts and saves.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

#include <cstdint>

class CMyFormDlg;
struct ErrorRecord;

// What a drawing control offers the save: its window (for the size), the memory DC that
// holds the drawing (null before it has one) and whether only black and white ever went
// into it.
class DrawingCanvas {
public:
    virtual ~DrawingCanvas() = default;
    virtual ui::Window* CanvasWindow() = 0;
    virtual ui::HDC CanvasDc() const = 0;
    virtual bool IsBlackAndWhiteOnly() const = 0;
};

// Format codes of the save.
constexpr int32_t kDrawingFormatBmp = 1;
constexpr int32_t kDrawingFormatJpeg = 2;
constexpr int32_t kDrawingFormatGif = 3;
constexpr int32_t kDrawingFormatPcx = 4;

// Writes the drawing to `path` (a device path) in the format of the code (any other code:
// BMP through the kit). True on success; otherwise false with code, message and location
// in `error`: -1 "Error saving file!\r\n" + the writer's text at "1.138", -505 "Error
// reading temporary image file!" at "1.140", -506 "Error saving image to file!\r\n" + the
// kit's text at "1.141". The temporary file (unique per save, in the working folder) is
// deleted on every path.
bool SaveDrawingToFile(CMyFormDlg* page, const CString& path, int32_t format, DrawingCanvas& drawing,
                       ErrorRecord& error);

// A temporary BMP name no other save uses at the same time, in the working folder of the
// page's application state (the folder the program always writes in: the program folder
// when it holds the terminal database, else the root), for the picture saves that convert
// through the imaging kit.
CString TemporaryBitmapPath(const CMyFormDlg* page);
