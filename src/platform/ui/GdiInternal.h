// Internals of the drawing interface shared by its files: the device context record,
// the pictures behind bitmaps and the renderer's fonts.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/WindowInternal.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <mutex>
#include <string>
#include <vector>

namespace ui {

struct Bitmap::Pixels {
    QImage image;
};

struct Font::Face {
    QFont font;
};

class DeviceContext {
public:
    QImage* target = nullptr;
    std::shared_ptr<detail::Surface> surface;  // window DCs: held locked while the DC lives
    std::unique_lock<std::recursive_mutex> surfaceLock;
    QImage ownImage;          // memory DCs without a selected bitmap draw into this 1 x 1 picture
    QPoint origin;            // target point of logical (0, 0) before the viewport origin
    QPoint viewport;          // SetViewportOrgEx
    QRegion windowClip;       // the window's visible area (window DCs), target coordinates
    bool hasWindowClip = false;
    QRegion userClip;         // IntersectClipRect / ExcludeClipRect, target coordinates
    bool hasUserClip = false;
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    Bitmap* bitmap = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0x00FFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    POINT current;
    POINT brushOrigin;
    HWND hwnd;
    bool memory = false;

    QPoint Offset() const { return origin + viewport; }
    QRegion Clip() const;             // in target coordinates; empty region = nothing visible
    bool Clipped() const { return hasWindowClip || hasUserClip; }
    void Prepare(QPainter& painter) const;  // clip, translation, no smoothing
};

// The height DT_CALCRECT gives a text of these DrawText flags in a box of this width,
// but found only as far as `limit`: the lines past it are not laid out, and any result
// of at least `limit` means the text does not fit (limit negative: no limit).
int TextHeightWithin(HDC dc, const CString& text, UINT format, int width, int limit);

namespace detail {

// A DC for a window's client (or whole window): locks the top-level surface for its life.
// `limit` (client coordinates) narrows the clipping (the update region of BeginPaint).
HDC MakeWindowDC(HWND hwnd, bool wholeWindow, const QRegion* limit);
void FreeWindowDC(HDC dc);
QColor ToColor(COLORREF color);
COLORREF FromColor(QRgb rgb);
// Makes the font list the renderer matches in the program's own: the folders of the
// font files it draws with, none of the host's other fonts or rules. Text is only ever
// drawn with those families, so the host's whole font configuration is never read (most
// of the time a start-up spent on text), and text looks the same whatever rules the host
// has. Called before the renderer starts; where the list cannot be made the host's stays.
void UseOwnFontList();
// Makes the font list the one of `folders` and nothing else, never brought up to date
// from the files; false, and the list in use stays, when it cannot be made, holds no
// font at all or lacks one of `files`.
bool UseFontList(const std::vector<std::string>& folders, const std::vector<std::string>& files);
// The renderer's font of a font object, with the fonts files loaded on first use.
const QFont& QtFont(HFONT font);
HFONT SystemFont();
// The picture of an icon (ARGB, transparent where its mask is white); null for none.
QImage IconPicture(HICON icon);

}  // namespace detail
}  // namespace ui
