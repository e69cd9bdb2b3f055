// Image lists and icons. Each image is kept as one picture with an alpha channel (the
// mask turned into transparency), so drawing is one masked blit onto the DC's target.
#include "platform/ui/ImageList.h"

#include "platform/ui/GdiInternal.h"
#include "platform/ui/Screen.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace ui {

// Turns bitmaps and masks into ARGB pictures once, when an icon is made or an image is added, so
// that drawing needs no separate mask. Bitmaps pass through Combine, and AddPieces cuts the result
// into cells of the list's size. A draw works on a copy of the stored picture, applies overlay,
// blend and background to it, and hands it to PaintOn. Icons and lists are plain heap objects that
// their creator releases with the matching destroy call; they hold no reference to the bitmaps
// they came from.
class Icon {
public:
    QImage image;  // ARGB32, transparent where the mask is white
};

// An image's index is its position in `images`, and the cell size stays as set at creation.
// Without `masked`, added bitmaps are stored opaque whatever mask or key colour comes with them.
class ImageList {
public:
    int cx = 0;
    int cy = 0;
    bool masked = false;
    COLORREF background = CLR_NONE;
    std::vector<QImage> images;  // ARGB32, cx x cy each
    // Indexed by overlay number; each entry is an index into `images`, or -1 for none. Slot 0
    // stays unused because 0 in a draw style means no overlay.
    int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

namespace {

// A picture with the mask applied: pixels whose mask is white, or whose colour is the
// key colour, become transparent.
QImage Combine(const QImage& colour, const QImage* mask, const COLORREF* key)
{
    QImage out = colour.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = key ? (detail::ToColor(*key).rgb() & 0x00FFFFFF) : 0;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            bool clear = false;
            // A mask smaller than the picture leaves the pixels beyond its edge opaque, unless the
            // key colour clears them.
            if (mask && x < mask->width() && y < mask->height())
                clear = (mask->pixel(x, y) & 0x00FFFFFF) == 0x00FFFFFF;
            if (key && (line[x] & 0x00FFFFFF) == keyRgb)
                clear = true;
            // Alpha ends up either 0 or 255: a kept pixel loses any partial alpha the bitmap
            // carried.
            line[x] = clear ? 0 : (line[x] | 0xFF000000u);
        }
    }
    return out;
}

// Cuts a bitmap into images of the list's size and appends them.
int AddPieces(HIMAGELIST list, HBITMAP image, HBITMAP mask, const COLORREF* key)
{
    if (!list || !image || image->pixels->image.isNull())
        return -1;
    const QImage& colour = image->pixels->image;
    const QImage* maskImage = mask && list->masked ? &mask->pixels->image : nullptr;
    const QImage combined = Combine(colour, maskImage, list->masked ? key : nullptr);
    const int first = static_cast<int>(list->images.size());
    // Columns left over on the right are dropped: a bitmap 70 wide in a list of width 16 gives 4
    // images and loses 6 columns. One 10 wide gives 0, raised to 1, and the rest of that cell
    // stays transparent.
    const int pieces = std::max(1, combined.width() / list->cx);
    for (int i = 0; i < pieces; ++i) {
        QImage piece(list->cx, list->cy, QImage::Format_ARGB32);
        piece.fill(0);
        QPainter painter(&piece);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, combined, i * list->cx, 0, list->cx, list->cy);
        painter.end();
        list->images.push_back(piece);
    }
    return first;
}

// Mixes each visible pixel with `colour` and keeps its alpha, so the picture's outline does not
// change. With 25 percent, a channel of 200 and a blend channel of 40 give (200 * 75 + 40 * 25) /
// 100 = 160.
QImage Blended(const QImage& image, COLORREF colour, int percent)
{
    QImage out = image;
    const QColor blend = detail::ToColor(colour);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            const auto mix = [&](int a, int b) { return (a * (100 - percent) + b * percent) / 100; };
            line[x] = qRgba(mix(qRed(line[x]), blend.red()), mix(qGreen(line[x]), blend.green()),
                            mix(qBlue(line[x]), blend.blue()), qAlpha(line[x]));
        }
    }
    return out;
}

bool PaintOn(HDC dc, const QRect& target, const QImage& picture)
{
    if (!dc || !dc->target || dc->target->isNull())
        return false;
    QPainter painter(dc->target);
    dc->Prepare(painter);
    // Set after Prepare, so this is the mode in force for the draw: transparent pixels leave the
    // destination as it is.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target, picture);
    return true;
}

}  // namespace

// Reads just the two bitmaps of `info`. A null mask gives an opaque icon.
HICON CreateIconIndirect(const ICONINFO* info)
{
    if (!info || !info->hbmColor || info->hbmColor->pixels->image.isNull())
        return nullptr;
    auto* icon = new Icon;
    icon->image = Combine(info->hbmColor->pixels->image, info->hbmMask ? &info->hbmMask->pixels->image : nullptr,
                          nullptr);
    return icon;
}

namespace detail {
// The returned QImage shares its pixels until one side writes, so changing it does not alter the
// icon.
QImage IconPicture(HICON icon)
{
    return icon != nullptr ? icon->image : QImage();
}
}  // namespace detail

HICON CreateIconFromPicture(int width, int height, const std::vector<uint32_t>& pixels)
{
    // Dividing instead of multiplying width by height avoids an overflow. For 4 x 3, 11 pixels
    // give 11 / 4 = 2, below 3, and are refused; 12 pass.
    if (width <= 0 || height <= 0 || pixels.size() / static_cast<size_t>(width) < static_cast<size_t>(height))
        return nullptr;
    auto* icon = new Icon;
    icon->image = QImage(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(icon->image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // 0x80FF0000 becomes the opaque 0xFFFF0000, while 0x7FFF0000 becomes 0.
            line[x] = (pixel >> 24) >= 128 ? (0xFF000000u | (pixel & 0x00FFFFFF)) : 0u;
        }
    }
    return icon;
}

// Lists keep their own picture of an icon, so it may be destroyed once it has been added.
BOOL DestroyIcon(HICON icon)
{
    if (!icon)
        return FALSE;
    delete icon;
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    if (!icon)
        return FALSE;
    return PaintOn(dc, QRect(x, y, icon->image.width(), icon->image.height()), icon->image) ? TRUE : FALSE;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int)
{
    // AddPieces divides by the width, so a list must not exist with a width of 0.
    if (cx < 1 || cy < 1)
        return nullptr;
    auto* list = new ImageList;
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    list->images.reserve(static_cast<size_t>(std::max(0, initial)));
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    if (!list)
        return FALSE;
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    return AddPieces(list, image, mask, nullptr);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor)
{
    return AddPieces(list, image, nullptr, &maskColor);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon)
{
    if (!list || !icon || index < -1 || index >= static_cast<int>(list->images.size()))
        return -1;
    // The scaling ignores the aspect ratio: a 32 x 16 icon is squeezed to fill a 16 x 16 cell.
    QImage picture = icon->image.scaled(list->cx, list->cy).convertToFormat(QImage::Format_ARGB32);
    // Pixels that were transparent hold 0 and so turn black here.
    if (!list->masked)
        picture = Combine(picture, nullptr, nullptr);  // opaque everywhere
    if (index == -1) {
        list->images.push_back(picture);
        return static_cast<int>(list->images.size()) - 1;
    }
    list->images[static_cast<size_t>(index)] = picture;
    return index;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask)
{
    if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    const size_t count = list->images.size();
    // The new pieces go to the end first, so a failure leaves the list untouched. With 5 images
    // and a bitmap of 3 pieces, images 5 to 7 are appended, 5 is copied to `index`, and the list
    // is cut back to 5.
    if (AddPieces(list, image, mask, nullptr) < 0)
        return FALSE;
    list->images[static_cast<size_t>(index)] = list->images[count];
    list->images.resize(count);
    return TRUE;
}

// Images behind the removed one move down by one, so indices held for them change.
BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    if (!list || index < -1 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    if (index == -1)
        list->images.clear();
    else
        list->images.erase(list->images.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    if (!list)
        return FALSE;
    if (cx)
        *cx = list->cx;
    if (cy)
        *cy = list->cy;
    return TRUE;
}

// Takes effect at the next draw, as the stored pictures never contain the background.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color)
{
    if (!list)
        return CLR_NONE;
    const COLORREF previous = list->background;
    list->background = color;
    return previous;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list)
{
    return list ? list->background : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay)
{
    // An image of -1 is accepted and clears the overlay, since drawing skips negative entries.
    if (!list || overlay < 1 || overlay > 15 || image < -1 || image >= static_cast<int>(list->images.size()))
        return FALSE;
    list->overlays[overlay] = image;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style)
{
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style)
{
    if (!list || !dc || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    const QRect target(x, y, dx > 0 ? dx : list->cx, dy > 0 ? dy : list->cy);
    // The steps below write to this copy; Qt separates its pixels at the first write, so the
    // list's image stays unchanged.
    QImage picture = list->images[static_cast<size_t>(index)];
    // The mask is drawn alone, without overlay, blend or background. Both colours are opaque, so
    // the whole target is covered.
    if (style & ILD_MASK) {
        for (int row = 0; row < picture.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
            for (int column = 0; column < picture.width(); ++column)
                line[column] = qAlpha(line[column]) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
        return PaintOn(dc, target, picture) ? TRUE : FALSE;
    }
    // A style with 0x0300 gives overlay 3; the four bits cannot exceed 15, the table's last slot.
    const int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
    // The list may have shrunk since the overlay was set, so its index is checked again.
    if (overlay > 0 && list->overlays[overlay] >= 0 && list->overlays[overlay] < static_cast<int>(list->images.size())) {
        QPainter painter(&picture);
        painter.drawImage(0, 0, list->images[static_cast<size_t>(list->overlays[overlay])]);
    }
    const COLORREF blendColour = foreground == CLR_DEFAULT || foreground == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT)
                                                                                      : foreground;
    // Blending follows the overlay, so the overlay is tinted too. With both blend bits set, the 50
    // percent one wins.
    if (style & ILD_BLEND50)
        picture = Blended(picture, blendColour, 50);
    else if (style & ILD_BLEND25)
        picture = Blended(picture, blendColour, 25);
    const COLORREF fill = background == CLR_DEFAULT ? list->background : background;
    // The background goes under the finished picture and is not blended. ILD_TRANSPARENT, CLR_NONE
    // or a list without masks skips it.
    if (!(style & ILD_TRANSPARENT) && fill != CLR_NONE && list->masked) {
        QImage under(picture.size(), QImage::Format_ARGB32);
        under.fill(detail::ToColor(fill));
        QPainter painter(&under);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = under;
    }
    return PaintOn(dc, target, picture) ? TRUE : FALSE;
}

}  // namespace ui
