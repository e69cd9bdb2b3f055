// The drawing interface (GDI subset) over QPainter: device contexts for windows and
// memory, pens, brushes, fonts and bitmaps, shapes, blits and text. Outlines are drawn
// without smoothing and follow the device's edge rules: a shape covers its left and
// top edges but not its right and bottom ones, and LineTo stops before its end point,
// so pixel tests and flood fills behave as on the device.
// Device faces ("Tahoma", "Courier New", "System" ...) are replaced by fonts loaded
// from fixed files (DejaVu, Liberation), so every machine renders alike. Text needs the
// display's application object (StartDisplay in Display.h).
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class DeviceContext;
class GdiObject;
class Pen;
class Brush;
class Font;
class Bitmap;
using HDC = DeviceContext*;
using HGDIOBJ = GdiObject*;
using HPEN = Pen*;
using HBRUSH = Brush*;
using HFONT = Font*;
using HBITMAP = Bitmap*;

// ---- objects ----

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;
constexpr int BS_HATCHED = 2;
constexpr int BS_PATTERN = 3;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Font weights and the fields of a logical font.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;

struct LOGFONT {
    int lfHeight = 0;       // negative: character (em) height; positive: cell height; 0: default
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    CString lfFaceName;
};

class GdiObject {
public:
    virtual ~GdiObject() = default;
    // DCs that have it selected; such an object is not deleted. Stock objects and the
    // system font sit in DCs of every thread at once.
    std::atomic<int> selections{0};
    // One DC less has it selected (never fewer than none).
    void Unselect()
    {
        int held = selections.load();
        while (held > 0 && !selections.compare_exchange_weak(held, held - 1)) {
        }
    }
    bool stock = false;   // stock objects are never deleted
};

class Pen final : public GdiObject {
public:
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

class Bitmap final : public GdiObject {
public:
    struct Pixels;  // the picture itself (internal)
    Bitmap();
    ~Bitmap() override;
    std::unique_ptr<Pixels> pixels;
    bool monochrome = false;
};

class Brush final : public GdiObject {
public:
    Brush();
    ~Brush() override;
    int style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    std::unique_ptr<Bitmap::Pixels> pattern;  // a copy of the pattern bitmap
    bool monochromePattern = false;
};

class Font final : public GdiObject {
public:
    struct Face;  // the renderer's font (internal)
    Font();
    ~Font() override;
    LOGFONT logFont;
    std::unique_ptr<Face> face;
};

HGDIOBJ GetStockObject(int index);
HBRUSH GetSysColorBrush(int index);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// A brush tiled from a bitmap (8 x 8 on the device); a monochrome bitmap takes the
// DC's text colour for 0 bits and its background colour for 1 bits.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HFONT CreateFontIndirect(const LOGFONT* logFont);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const CString& face);
// A bitmap of the DC's kind, filled black. Width or height 0 gives a 1 x 1 bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A monochrome bitmap (CreateBitmap with one bit per pixel and no bits) is filled black;
// what is drawn on it keeps its colours until it is saved black and white.
// A bitmap from rows of bits: 1 bit per pixel (rows padded to 16 bits, 1 = white) or
// 32 bits per pixel (0x00RRGGBB).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap from 0x00RRGGBB pixels, row by row (for image code).
HBITMAP CreateBitmapFromPixels(int width, int height, const std::vector<uint32_t>& pixels);
SIZE GetBitmapSize(HBITMAP bitmap);
// Fails for stock objects and objects still selected into a DC.
BOOL DeleteObject(HGDIOBJ object);
// The logical font of a font object.
BOOL GetFontInfo(HFONT font, LOGFONT* logFont);
// The installed family a device face is drawn with.
CString SubstituteFontFace(const CString& face);

// ---- device contexts ----

// DCs of windows come from GetDC/BeginPaint (Paint.h). A memory DC draws into the bitmap
// selected into it.
HDC CreateCompatibleDC(HDC dc);
// A device context of a driver: "DISPLAY" (any case) gives one of the display, for
// measuring and for making memory DCs and bitmaps of its kind; other drivers give null.
HDC CreateDC(const CString& driver);
BOOL DeleteDC(HDC dc);
// Selects an object of its kind and returns the previous one (null on a wrong object).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
template <typename T>
T* SelectObject(HDC dc, T* object)
{
    return static_cast<T*>(SelectObject(dc, static_cast<HGDIOBJ>(object)));
}
HGDIOBJ GetCurrentObject(HDC dc, int kind);
constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_FONT = 6;
constexpr int OBJ_BITMAP = 7;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
// Text alignment of ExtTextOut.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
UINT SetTextAlign(HDC dc, UINT align);
// Clipping in logical coordinates, on top of the window's own clipping.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, RECT* rect);
// Replaces the DC's own clipping by one rectangle, or removes it (null).
int SelectClipRect(HDC dc, const RECT* rect);
// Moves the logical origin: logical (0, 0) is drawn at the given device point.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

// ---- drawing ----

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the DC
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// Edges of buttons and frames.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT BF_RECT = 0x000F;
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// Raster operations of the blits.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
// Copies like StretchBlt, leaving out the source pixels of the key colour.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, COLORREF transparent);
inline BOOL TransparentImage(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                             int sourceY, int sourceWidth, int sourceHeight, COLORREF transparent)
{
    return TransparentBlt(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                          transparent);
}

// ---- text ----

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
// Draws (or with DT_CALCRECT measures, widening or narrowing `rect`) text in a
// rectangle; returns the height of the text.
int DrawText(HDC dc, const CString& text, int count, RECT* rect, UINT format);

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const CString& text, const int* dx = nullptr);
BOOL TextOut(HDC dc, int x, int y, const CString& text);
BOOL GetTextExtentPoint32(HDC dc, const CString& text, int count, SIZE* size);
// How many units of the text fit in `maxExtent` pixels (fit), and the extent after each unit.
BOOL GetTextExtentExPoint(HDC dc, const CString& text, int count, int maxExtent, int* fit, int* extents,
                          SIZE* size);

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
};
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);

}  // namespace ui
