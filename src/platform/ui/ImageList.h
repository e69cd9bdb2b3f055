// Image lists: a numbered set of pictures of one size, each with its mask, that the
// list view and the header draw beside their items (and that pages may draw with
// ImageList_Draw). Images come from bitmaps cut into pieces of the list's width, from
// bitmaps with a key colour, or from icons; drawing goes to any DC of the layer, masked,
// blended with the highlight colour for selected items, with an overlay on top.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

namespace ui {

class ImageList;
using HIMAGELIST = ImageList*;

// An icon: a colour bitmap and a mask (white where the icon is transparent).
class Icon;
using HICON = Icon*;
struct ICONINFO {
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    HBITMAP hbmMask = nullptr;   // may be null: the icon is opaque
    HBITMAP hbmColor = nullptr;
};

// An icon from copies of the bitmaps (the caller keeps and deletes its bitmaps).
HICON CreateIconIndirect(const ICONINFO* info);
// An icon of a decoded picture, rows of 0xAARRGGBB pixels: a pixel of alpha 128 or more
// is drawn, any other is transparent (as an icon's mask has it). Null for an empty or
// short picture.
HICON CreateIconFromPicture(int width, int height, const std::vector<uint32_t>& pixels);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ImageList_Create flags: with ILC_MASK each image has a mask; the colour depth flags
// are accepted and ignored (images keep the layer's colours).
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

// ImageList_Draw styles.
constexpr UINT ILD_NORMAL = 0x0000;       // the list's background colour under masked pixels, if it has one
constexpr UINT ILD_TRANSPARENT = 0x0001;  // masked pixels leave the destination as it is
constexpr UINT ILD_BLEND25 = 0x0002;      // a quarter of the highlight colour over the image
constexpr UINT ILD_BLEND50 = 0x0004;      // half of the highlight colour over the image
constexpr UINT ILD_MASK = 0x0010;         // the mask itself: black where opaque, white where transparent
constexpr UINT ILD_IMAGE = 0x0020;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_OVERLAYMASK = 0x0F00;  // overlay number (1 to 15) set with INDEXTOOVERLAYMASK
constexpr UINT INDEXTOOVERLAYMASK(int overlay) { return static_cast<UINT>(overlay) << 8; }

// A list of cx x cy images (initial and grow are room hints). Null for a size below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the images of a bitmap, cut from the left in pieces of the list's width (a
// narrower bitmap gives one image). `mask` (monochrome, white = transparent) may be
// null. Returns the index of the first new image, -1 on failure. The caller keeps the
// bitmaps.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The same, with the pixels of `maskColor` transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor);
// Replaces image `index` by the icon, scaled to the list's size; -1 appends. Returns the
// index, -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// Removes one image, or all of them with -1.
BOOL ImageList_Remove(HIMAGELIST list, int index);
inline BOOL ImageList_RemoveAll(HIMAGELIST list) { return ImageList_Remove(list, -1); }
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// The colour drawn under masked pixels by ILD_NORMAL; CLR_NONE (the default) for none.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Makes image `image` overlay number `overlay` (1 to 15).
BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// Draws at (x, y), stretched to dx x dy (0: the list's size). `background` replaces
// the list's background colour (CLR_DEFAULT keeps it, CLR_NONE draws none);
// `foreground` is the blend colour (CLR_DEFAULT: the highlight colour).
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style);

}  // namespace ui
