// GDI objects, device contexts, shapes and blits over QPainter. Outlines of one pixel
// are stepped pixel by pixel (Bresenham) so they land exactly where the device puts
// them; fills use QPainter without smoothing. Text lives in Text.cpp.
#include "platform/ui/GdiInternal.h"

#include "platform/ui/Screen.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {

// A Bitmap owns a Pixels object from birth, so the code below reads `pixels->image` without a null
// check on `pixels`. The image itself has to be put in by whoever creates the bitmap.
Bitmap::Bitmap() : pixels(std::make_unique<Pixels>()) {}
Bitmap::~Bitmap() = default;
Brush::Brush() = default;
Brush::~Brush() = default;
Font::Font() : face(std::make_unique<Face>()) {}
Font::~Font() = default;

// The result is in device coordinates. The window clip, when there is one, takes the place of the
// target's rectangle as the starting area, and the user clip can only narrow it. With neither a
// window clip nor a target the region is empty.
QRegion DeviceContext::Clip() const
{
    QRegion clip = hasWindowClip ? windowClip : QRegion(target ? target->rect() : QRect());
    if (hasUserClip)
        clip &= userClip;
    return clip;
}

void DeviceContext::Prepare(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The clip goes in before the translation: the region is already in device coordinates, and
    // QPainter would shift it by the offset if the transform were set first.
    if (Clipped())
        painter.setClipRegion(Clip());
    painter.translate(Offset());
}

namespace detail {

QColor ToColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF FromColor(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

}  // namespace detail

using namespace detail;

namespace {

// The `stock` mark makes DeleteObject refuse the brush, so one instance can be shared by every
// caller for the life of the program.
Brush* MakeStockBrush(COLORREF color, int style = BS_SOLID)
{
    auto* brush = new Brush;
    brush->style = style;
    brush->color = color;
    brush->stock = true;
    return brush;
}

Pen* MakeStockPen(COLORREF color, int style = PS_SOLID)
{
    auto* pen = new Pen;
    pen->style = style;
    pen->color = color;
    pen->stock = true;
    return pen;
}

// The 1 x 1 black picture that a memory DC holds until a real bitmap is selected. It gives such a
// DC a non-null target, and all memory DCs share this one object.
Bitmap* StockBitmap()
{
    static Bitmap* bitmap = [] {
        auto* b = new Bitmap;
        b->pixels->image = QImage(1, 1, QImage::Format_RGB32);
        b->pixels->image.fill(Qt::black);
        b->stock = true;
        return b;
    }();
    return bitmap;
}

// The QBrush of a GDI brush for this DC (patterns follow the brush origin).
QBrush ToQBrush(const DeviceContext& dc, const Brush& brush)
{
    switch (brush.style) {
    case BS_NULL: return QBrush(Qt::NoBrush);
    case BS_HATCHED: {
        static const Qt::BrushStyle styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::BDiagPattern,
                                                Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch number is stored unchecked by CreateHatchBrush, so it is brought into the
        // table's range here: 9 becomes 5, the diagonal cross.
        return QBrush(ToColor(brush.color), styles[std::clamp(brush.hatch, 0, 5)]);
    }
    case BS_PATTERN: {
        if (!brush.pattern)
            return QBrush(Qt::NoBrush);
        // This is a cheap shared copy of the QImage. Writing through `scanLine` below detaches it,
        // so the brush keeps its black and white original and can be coloured afresh for another
        // DC or after a colour change.
        QImage tile = brush.pattern->image;
        if (brush.monochromePattern) {
            // The loop reads each row as an array of QRgb, which holds only for a 32-bit format.
            tile = tile.convertToFormat(QImage::Format_RGB32);
            const QRgb fore = ToColor(dc.textColor).rgb();
            const QRgb back = ToColor(dc.bkColor).rgb();
            for (int y = 0; y < tile.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
                // Black pixels take the text colour and the others the background colour. Testing
                // red alone is enough because a one-bit bitmap starts out with pure black and pure
                // white only.
                for (int x = 0; x < tile.width(); ++x)
                    line[x] = (qRed(line[x]) == 0) ? fore : back;
            }
        }
        return QBrush(tile);
    }
    default: return QBrush(ToColor(brush.color));
    }
}

// Runs a drawing operation with a painter prepared for the DC.
template <typename Operation>
bool Paint(HDC dc, Operation operation)
{
    // The operations passed in dereference `dc` freely; this test is what lets callers such as
    // Rectangle and Ellipse skip their own null check. A false result means that nothing was
    // drawn.
    if (!dc || !dc->target || dc->target->isNull())
        return false;
    // The painter lives only inside this call and the operation runs before it returns, so lambdas
    // may capture their caller's locals by reference.
    QPainter painter(dc->target);
    dc->Prepare(painter);
    painter.setBrushOrigin(QPointF(dc->brushOrigin.x, dc->brushOrigin.y));
    operation(painter);
    return true;
}

// The DC's picture in its logical coordinates, one pixel wider on every side: the only
// place where pixels of a line or frame can show.
QRect LogicalPicture(const DeviceContext& dc)
{
    // For an offset of (10, 5) and a 100 x 50 picture the box runs from (-11, -6) to (90, 45),
    // both corners included.
    if (!dc.target)
        return QRect();
    return QRect(-dc.Offset(), dc.target->size()).adjusted(-1, -1, 1, 1);
}

// Cuts the segment a-b to the box (its edge pixels included), rounding the cut ends to
// the nearest pixel; false when no part of it lies inside.
bool ClipSegment(const QRect& box, QPoint& a, QPoint& b)
{
    // Doubles hold every int exactly, so far end points lose nothing before the cut. `a` and `b`
    // are left untouched when the segment misses the box.
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    if (!ClipLineToBox(x0, y0, x1, y1, box.left(), box.top(), box.right(), box.bottom()))
        return false;
    a = QPoint(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)));
    b = QPoint(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
    return true;
}

// The number of pixels StepPixels visits from a to b, which is the longer of the two axis
// distances: (0, 0) to (10, 4) takes 10 steps. The subtraction is done in 64 bits because two int
// coordinates can lie further apart than an int can hold.
int64_t StepCount(QPoint a, QPoint b)
{
    return std::max(std::abs(int64_t{b.x()} - a.x()), std::abs(int64_t{b.y()} - a.y()));
}

// Pixels of a one-pixel line from a to b, b left out; styled pens skip the gaps of
// their pattern (the pattern runs on across the segments of one call).
void StepPixels(std::vector<QPoint>& out, QPoint a, QPoint b, int style, int& patternStep);

// StepPixels for the part of the line inside `visible`, so far end points cost nothing;
// the pattern goes on as if the whole line had been stepped (its period divides 24).
void StepLine(std::vector<QPoint>& out, QPoint a, QPoint b, int style, int& patternStep, const QRect& visible)
{
    // The common case: with both ends in the box nothing needs cutting, and StepPixels moves
    // `patternStep` on by itself.
    if (visible.contains(a) && visible.contains(b)) {
        StepPixels(out, a, b, style, patternStep);
        return;
    }
    // The phase after the whole line is worked out from the original end points, before any
    // cutting, so the next segment continues correctly even if this one is not visible at all.
    const int after = static_cast<int>((patternStep + StepCount(a, b)) % 24);
    QPoint from = a;
    QPoint to = b;
    // If b was cut off, `to` lies on the box's edge, in the one-pixel margin around the picture.
    // StepPixels leaves its end point out, and thanks to the margin that costs no visible pixel.
    if (ClipSegment(visible, from, to)) {
        // The phase at the cut start. A line from (-100, 0) to (50, 0) with the box beginning at x
        // = -1 and phase 0 skips 99 steps, so drawing starts at 99 % 24 = 3, while the phase left
        // for the next segment is 150 % 24 = 6. The local `step` keeps StepPixels from advancing
        // the shared counter as well.
        int step = static_cast<int>((patternStep + StepCount(a, from)) % 24);
        StepPixels(out, from, to, style, step);
    }
    patternStep = after;
}

// StepLine is the caller and hands over only points inside the visible box, so plain int
// arithmetic is enough here. With a equal to b no pixel is produced.
void StepPixels(std::vector<QPoint>& out, QPoint a, QPoint b, int style, int& patternStep)
{
    int x = a.x();
    int y = a.y();
    // `dx` is kept positive and `dy` negative, so a single error term serves all eight directions.
    // From (0, 0) to (3, 1): dx = 3, dy = -1, error = 2, and the pixels are (0, 0), (1, 0) and (2,
    // 1).
    const int dx = std::abs(b.x() - x);
    const int dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1;
    const int sy = y < b.y() ? 1 : -1;
    int error = dx + dy;
    while (x != b.x() || y != b.y()) {
        bool on = true;
        // A dash is 18 pixels on and 6 off, a dot 3 on and 3 off. Both periods must divide the 24
        // that StepLine reduces the phase by; a new pattern with another period would jump
        // wherever a line is cut.
        if (style == PS_DASH)
            on = (patternStep % 24) < 18;
        else if (style == PS_DOT)
            on = (patternStep % 6) < 3;
        // Counted for gaps as well as drawn pixels, since the phase measures distance along the
        // line.
        ++patternStep;
        if (on)
            out.emplace_back(x, y);
        // Taken once, before either update, so that both tests below see the same error. When both
        // hold, x and y move together and the step is diagonal.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Thin pens go through the pixel stepper, wider ones through QPainter's own strokes. A missing pen
// counts as not thin, so callers test for it separately.
bool ThinPen(const Pen* pen)
{
    return pen && pen->width <= 1;
}

// Draws the open or closed outline through the points with the DC's pen.
void Outline(QPainter& painter, const DeviceContext& dc, const std::vector<QPoint>& points, bool closed)
{
    const Pen* pen = dc.pen;
    if (!pen || pen->style == PS_NULL || points.size() < 2)
        return;
    if (ThinPen(pen)) {
        // Each segment omits its end point, which the next one draws as its start, so a shared
        // corner is stepped once. An open outline therefore lacks its very last pixel, while the
        // closing segment of a closed one supplies it. `step` carries the dash phase round all the
        // corners.
        std::vector<QPoint> pixels;
        int step = 0;
        const QRect visible = LogicalPicture(dc);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            StepLine(pixels, points[i], points[i + 1], pen->style, step, visible);
        if (closed)
            StepLine(pixels, points.back(), points.front(), pen->style, step, visible);
        painter.setPen(QPen(ToColor(pen->color), 1));
        painter.drawPoints(pixels.data(), static_cast<int>(pixels.size()));
        return;
    }
    // Solid is right for every pen that gets here: CreatePen turns wide styled pens into solid
    // ones.
    QPen wide(ToColor(pen->color), pen->width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(wide);
    // drawPolygon would otherwise fill the shape with whatever brush the painter has and cover an
    // interior the caller has already drawn.
    painter.setBrush(Qt::NoBrush);
    if (closed)
        painter.drawPolygon(points.data(), static_cast<int>(points.size()));
    else
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

// Maps the raster operations that combine source and destination. Those that need no source are
// dealt with in BitBlt before this is asked. For an unknown code the returned mode is a mere
// filler, and callers must look at `supported`.
QPainter::CompositionMode CompositionOf(DWORD rop, bool* supported)
{
    *supported = true;
    switch (rop) {
    case SRCCOPY: return QPainter::CompositionMode_Source;
    case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
    case SRCAND: return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
    case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
    default: *supported = false; return QPainter::CompositionMode_Source;
    }
}

// The source pixels of a blit in the source DC's device coordinates.
QImage SourcePixels(HDC source, int x, int y, int width, int height)
{
    // QImage::copy makes a picture of its own, so a blit may read from and draw to the same DC
    // with overlapping areas. Parts of the rectangle outside the source picture come back as zero
    // pixels.
    const QPoint offset = source->Offset();
    return source->target->copy(x + offset.x(), y + offset.y(), width, height);
}

// The rectangles of a block transfer, sizes made positive: the source in the source DC's
// logical coordinates, the target in the destination's.
struct BlitAreas {
    QRect source;
    QRectF target;
};

BlitAreas NormalBlitAreas(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                          int sourceHeight)
{
    // A negative size means the area extends to the left of or above the given point: x = 10 with
    // width -4 gives left 6 and length 4. The 64-bit type matters for the most negative int, whose
    // absolute value does not fit an int.
    const auto low = [](int at, int size) { return size < 0 ? int64_t{at} + size : int64_t{at}; };
    const auto length = [](int size) { return std::abs(int64_t{size}); };
    BlitAreas areas;
    areas.source = QRect(ui::ClampCoordinate(low(sourceX, sourceWidth)), ui::ClampCoordinate(low(sourceY, sourceHeight)),
                         ui::ClampCoordinate(length(sourceWidth)), ui::ClampCoordinate(length(sourceHeight)));
    areas.target = QRectF(static_cast<double>(low(x, width)), static_cast<double>(low(y, height)),
                          static_cast<double>(length(width)), static_cast<double>(length(height)));
    return areas;
}

// A source larger than any picture is cut to the source's picture (nothing lies beyond
// it) and the target to the part that this piece maps to, so that no copy larger than
// a picture is ever made. Other sources stay as they are. False when nothing is left.
bool FitSourceToPicture(const DeviceContext& source, BlitAreas& areas, bool mirrorX, bool mirrorY)
{
    // Kept aside because `areas.source` is overwritten at the end, while the scale and the cut-off
    // distances refer to the full rectangle.
    const QRect wanted = areas.source;
    if (int64_t{wanted.width()} * wanted.height() <= detail::kMaxSurfacePixels)
        return true;
    const QRect picture(-source.Offset(), source.target->size());
    const QRect kept = wanted & picture;
    if (kept.isEmpty())
        return false;
    // Target units per source pixel. If a source starting at x = -100 and 1000 wide goes to a
    // target 500 wide, the scale is 0.5; cut to a 200 pixel wide picture starting at 0, the target
    // moves right by 100 * 0.5 = 50 and becomes 100 wide.
    const double scaleX = areas.target.width() / wanted.width();
    const double scaleY = areas.target.height() / wanted.height();
    // When mirrored, the source's right edge lands on the target's left, so the part cut off on
    // the right is what shifts the target. The same goes for bottom and top.
    const double before = mirrorX ? wanted.right() - kept.right() : kept.left() - wanted.left();
    const double above = mirrorY ? wanted.bottom() - kept.bottom() : kept.top() - wanted.top();
    areas.target = QRectF(areas.target.left() + before * scaleX, areas.target.top() + above * scaleY,
                          kept.width() * scaleX, kept.height() * scaleY);
    areas.source = kept;
    return true;
}

}  // namespace

// ---- objects ----

HGDIOBJ GetStockObject(int index)
{
    // Made once, on the first call, and shared from then on. They carry the stock mark, so passing
    // one to DeleteObject merely returns FALSE.
    static Brush* white = MakeStockBrush(RGB(255, 255, 255));
    static Brush* lightGray = MakeStockBrush(RGB(192, 192, 192));
    static Brush* gray = MakeStockBrush(RGB(128, 128, 128));
    static Brush* darkGray = MakeStockBrush(RGB(64, 64, 64));
    static Brush* black = MakeStockBrush(RGB(0, 0, 0));
    static Brush* hollow = MakeStockBrush(0, BS_NULL);
    static Pen* whitePen = MakeStockPen(RGB(255, 255, 255));
    static Pen* blackPen = MakeStockPen(RGB(0, 0, 0));
    static Pen* nullPen = MakeStockPen(0, PS_NULL);
    switch (index) {
    case WHITE_BRUSH: return white;
    case LTGRAY_BRUSH: return lightGray;
    case GRAY_BRUSH: return gray;
    case DKGRAY_BRUSH: return darkGray;
    case BLACK_BRUSH: return black;
    case NULL_BRUSH: return hollow;
    case WHITE_PEN: return whitePen;
    case BLACK_PEN: return blackPen;
    case NULL_PEN: return nullPen;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: return SystemFont();
    default: return nullptr;
    }
}

HBRUSH GetSysColorBrush(int index)
{
    // Brushes are made on first request and kept, with the colour read at that moment. The lock
    // stops two threads from creating the same entry twice.
    static std::mutex mutex;
    static Brush* brushes[kSystemColorCount] = {};
    // The flag is removed before the range test, so a flagged and a plain index lead to the same
    // brush.
    index &= ~SYS_COLOR_INDEX_FLAG;
    if (index < 0 || index >= kSystemColorCount)
        return nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (!brushes[index])
        brushes[index] = MakeStockBrush(GetSysColor(index));
    return brushes[index];
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    auto* pen = new Pen;
    // Styles other than dash, dot and null become solid. Together with the width rules below, a
    // dash pen of width 3 comes out solid and 3 wide, and a width of 0 becomes 1.
    pen->style = (style == PS_DASH || style == PS_DOT || style == PS_NULL) ? style : PS_SOLID;
    pen->width = std::max(1, width);
    if (pen->width > 1 && pen->style != PS_NULL)
        pen->style = PS_SOLID;  // styled pens are one pixel wide; wider ones draw solid
    pen->color = color;
    return pen;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* brush = new Brush;
    brush->color = color;
    return brush;
}

// Any hatch number is accepted here; ToQBrush limits it to the known patterns when the brush is
// used.
HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    auto* brush = new Brush;
    brush->style = BS_HATCHED;
    brush->hatch = hatch;
    brush->color = color;
    return brush;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    if (!bitmap)
        return nullptr;
    auto* brush = new Brush;
    brush->style = BS_PATTERN;
    // The brush gets its own Pixels, so the bitmap may be redrawn or deleted afterwards without
    // changing the brush.
    brush->pattern = std::make_unique<Bitmap::Pixels>(*bitmap->pixels);
    // Remembered because a one-bit pattern has no colours of its own: ToQBrush fills them in from
    // the DC at each use.
    brush->monochromePattern = bitmap->monochrome;
    return brush;
}

// Returns a bitmap for any size: if either side is zero or negative the result is 1 x 1. The size
// can also be cut down, so callers that depend on it should ask GetBitmapSize.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    auto* bitmap = new Bitmap;
    if (width <= 0 || height <= 0)
        width = height = 1;
    // A picture larger than any surface is cut like one; one that cannot be had is 1 x 1.
    bitmap->pixels->image = QImage(detail::CappedPictureSize(width, height), QImage::Format_RGB32);
    if (bitmap->pixels->image.isNull())
        bitmap->pixels->image = QImage(1, 1, QImage::Format_RGB32);
    bitmap->pixels->image.fill(Qt::black);
    return bitmap;
}

// Accepts one-bit and 32-bit pixels only, rows from the top down. Without `bits` the picture stays
// black.
HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 32))
        return nullptr;
    auto* bitmap = new Bitmap;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (bits) {
        const auto* bytes = static_cast<const uint8_t*>(bits);
        if (bitsPerPixel == 1) {
            // One-bit rows are padded to whole 16-bit words: a width of 8 takes 2 bytes and a
            // width of 17 takes 4.
            const int stride = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1
                    // of the row, shifted right by 5; a set bit is white.
                    const bool white = (bytes[y * stride + x / 8] >> (7 - x % 8)) & 1;
                    image.setPixel(x, y, white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
                }
        } else {
            // 32-bit rows follow each other without padding. The top byte of each value is ignored
            // and replaced by full opacity.
            const auto* pixels = static_cast<const uint32_t*>(bits);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.setPixel(x, y, 0xFF000000u | pixels[y * width + x]);
        }
    }
    bitmap->pixels->image = image;
    bitmap->monochrome = bitsPerPixel == 1;
    return bitmap;
}

HBITMAP CreateBitmapFromPixels(int width, int height, const std::vector<uint32_t>& pixels)
{
    // Makes sure CreateBitmap cannot read past the end of the vector. A zero width or height
    // passes this test and is turned away by CreateBitmap itself.
    if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    return CreateBitmap(width, height, 1, 32, pixels.data());
}

SIZE GetBitmapSize(HBITMAP bitmap)
{
    if (!bitmap)
        return SIZE{};
    return SIZE{bitmap->pixels->image.width(), bitmap->pixels->image.height()};
}

BOOL DeleteObject(HGDIOBJ object)
{
    // A DC keeps plain pointers to what is selected into it, so a selected object must not go
    // away. Callers first select something else, usually the object SelectObject returned earlier,
    // and then delete.
    if (!object || object->stock || object->selections > 0)
        return FALSE;
    delete object;
    return TRUE;
}

// ---- DCs ----

HDC CreateCompatibleDC(HDC)
{
    // All four slots start out filled, so the first SelectObject of each kind has a previous
    // object to return. Until a bitmap is selected, drawing lands on the shared 1 x 1 picture.
    auto* dc = new DeviceContext;
    dc->memory = true;
    dc->bitmap = StockBitmap();
    dc->target = &dc->bitmap->pixels->image;
    dc->pen = static_cast<Pen*>(GetStockObject(BLACK_PEN));
    dc->brush = static_cast<Brush*>(GetStockObject(WHITE_BRUSH));
    dc->font = SystemFont();
    return dc;
}

HDC CreateDC(const CString& driver)
{
    if (driver.CompareNoCase(u"DISPLAY") != 0)
        return nullptr;
    return CreateCompatibleDC(nullptr);
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE;
    // Window DCs are not freed here but handed back through FreeWindowDC.
    if (!dc->memory) {
        FreeWindowDC(dc);
        return TRUE;
    }
    // The DC gives up its hold on the four objects, matching the count that SelectObject raised.
    // The objects themselves are not deleted and remain the caller's business.
    for (GdiObject* object : {static_cast<GdiObject*>(dc->pen), static_cast<GdiObject*>(dc->brush),
                              static_cast<GdiObject*>(dc->font), static_cast<GdiObject*>(dc->bitmap)})
        if (object)
            object->Unselect();
    delete dc;
    return TRUE;
}

// The slot is chosen by the object's real type. The previous object is returned so that the caller
// can put it back later; null means that nothing was changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    // The old object is released before the new one is counted, so selecting the same object again
    // leaves its count balanced.
    auto swap = [&](auto*& slot, auto* incoming) -> HGDIOBJ {
        auto* previous = slot;
        if (previous)
            previous->Unselect();
        slot = incoming;
        ++incoming->selections;
        return previous;
    };
    if (auto* pen = dynamic_cast<Pen*>(object))
        return swap(dc->pen, pen);
    if (auto* brush = dynamic_cast<Brush*>(object))
        return swap(dc->brush, brush);
    if (auto* font = dynamic_cast<Font*>(object))
        return swap(dc->font, font);
    if (auto* bitmap = dynamic_cast<Bitmap*>(object)) {
        if (!dc->memory)
            return nullptr;
        if (bitmap->selections > 0 && bitmap != dc->bitmap)
            return nullptr;  // a bitmap sits in one memory DC at a time
        HGDIOBJ previous = swap(dc->bitmap, bitmap);
        // Drawing goes through `target`, not `bitmap`, so the two must change together or output
        // would still go to the old picture.
        dc->target = &bitmap->pixels->image;
        return previous;
    }
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, int kind)
{
    if (!dc)
        return nullptr;
    switch (kind) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
    }
}

// Returns the former colour for the caller to restore. Besides text, this colour also replaces the
// black pixels of one-bit pattern brushes.
COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->textColor, color);
}

COLORREF GetTextColor(HDC dc)
{
    return dc ? dc->textColor : CLR_INVALID;
}

// Returns the former colour. It also replaces the white pixels of one-bit pattern brushes.
COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->bkColor, color);
}

COLORREF GetBkColor(HDC dc)
{
    return dc ? dc->bkColor : CLR_INVALID;
}

// An unknown mode returns 0 and leaves the current one in force.
int SetBkMode(HDC dc, int mode)
{
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->bkMode, mode);
}

int GetBkMode(HDC dc)
{
    return dc ? dc->bkMode : 0;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous)
{
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->brushOrigin;
    // Only stored here; Paint passes it to each new painter, so it affects the drawing calls that
    // follow.
    dc->brushOrigin = POINT{x, y};
    return TRUE;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc)
        return 0;
    return std::exchange(dc->textAlign, align);
}

namespace {

int RegionKind(const QRegion& region)
{
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// The rectangle is turned into device coordinates with the offset of this moment, so the clip
// stays put if the offset changes later. The first call sets the user clip, later ones can only
// shrink it. A rectangle without width or height leaves an empty clip, reported as NULLREGION.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return 0;
    const QPoint offset = dc->Offset();
    const QRegion area(left + offset.x(), top + offset.y(), right - left, bottom - top);
    dc->userClip = dc->hasUserClip ? (dc->userClip & area) : area;
    dc->hasUserClip = true;
    return RegionKind(dc->Clip());
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return 0;
    const QPoint offset = dc->Offset();
    const QRegion area(left + offset.x(), top + offset.y(), right - left, bottom - top);
    // Without a user clip there is nothing to subtract from, so the DC's present clip serves as
    // the start. Cutting (0, 0)-(50, 50) out of an otherwise unclipped 100 x 100 picture leaves an
    // L shape and reports COMPLEXREGION.
    dc->userClip = (dc->hasUserClip ? dc->userClip : dc->Clip()) - area;
    dc->hasUserClip = true;
    return RegionKind(dc->Clip());
}

int SelectClipRect(HDC dc, const RECT* rect)
{
    if (!dc)
        return 0;
    // Unlike IntersectClipRect this replaces the user clip, and a null rectangle removes it. The
    // window clip is not touched.
    dc->hasUserClip = rect != nullptr;
    dc->userClip = QRegion();
    if (rect) {
        const QPoint offset = dc->Offset();
        dc->userClip = QRegion(rect->left + offset.x(), rect->top + offset.y(), rect->Width(), rect->Height());
    }
    return RegionKind(dc->Clip());
}

int GetClipBox(HDC dc, RECT* rect)
{
    if (!dc || !rect)
        return 0;
    // Translated back to logical coordinates, the reverse of what the clip setters do. The RECT is
    // built from left plus width because QRect::right() names the last pixel inside, one less than
    // the edge a RECT stores.
    const QRect box = dc->Clip().boundingRect().translated(-dc->Offset());
    *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return RegionKind(dc->Clip());
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous)
{
    if (!dc)
        return FALSE;
    if (previous)
        *previous = POINT{dc->viewport.x(), dc->viewport.y()};
    // The user clip is kept in device coordinates and is not recalculated, so a clip set earlier
    // does not move with the new origin.
    dc->viewport = QPoint(x, y);
    return TRUE;
}

int GetDeviceCaps(HDC, int index)
{
    // The DC is ignored: size and resolution come from the screen profile, whether the DC belongs
    // to a window or to memory. The colour depth is reported as 16 although the bitmaps created
    // here hold 32 bits per pixel.
    const ScreenProfile& p = GetScreenProfile();
    switch (index) {
    case HORZRES: return p.width;
    case VERTRES: return p.height;
    case BITSPIXEL: return 16;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return p.dpi;
    default: return 0;
    }
}

// ---- shapes ----

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (!dc || !rect || !brush)
        return 0;
    return Paint(dc, [&](QPainter& painter) {
        painter.fillRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), ToQBrush(*dc, *brush));
    }) ? 1 : 0;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (!dc || !rect || !brush || rect->IsEmpty())
        return 0;
    return Paint(dc, [&](QPainter& painter) {
        const QBrush fill = ToQBrush(*dc, *brush);
        const int w = rect->Width();
        const int h = rect->Height();
        // Four strips, each one pixel thick and lying inside the rectangle. For (0, 0)-(5, 4) the
        // bottom strip is row 3 and the right one column 4, as a RECT's right and bottom edges are
        // not part of it.
        painter.fillRect(QRect(rect->left, rect->top, w, 1), fill);
        painter.fillRect(QRect(rect->left, rect->bottom - 1, w, 1), fill);
        painter.fillRect(QRect(rect->left, rect->top, 1, h), fill);
        painter.fillRect(QRect(rect->right - 1, rect->top, 1, h), fill);
    }) ? 1 : 0;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    // The corners may come in any order; the sizes worked out below rely on left <= right and top
    // <= bottom.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    return Paint(dc, [&](QPainter& painter) {
        const bool outline = dc->pen && dc->pen->style != PS_NULL;
        // With a pen the figure covers left..right-1; the outline is its border pixels.
        // Without one the interior alone is filled, one pixel smaller, as on the device.
        if (dc->brush && dc->brush->style != BS_NULL) {
            // For (0, 0)-(10, 10) the outline takes pixels 0 to 9 and the interior 1 to 8; without
            // a pen the fill covers 0 to 8.
            const QRect interior = outline ? QRect(left + 1, top + 1, right - left - 2, bottom - top - 2)
                                           : QRect(left, top, right - left - 1, bottom - top - 1);
            // A figure one or two pixels wide or high has no interior, and its rectangle is not
            // valid.
            if (interior.isValid())
                painter.fillRect(interior, ToQBrush(*dc, *dc->brush));
        }
        if (outline && right - left >= 1 && bottom - top >= 1) {
            Outline(painter, *dc,
                    {QPoint(left, top), QPoint(right - 1, top), QPoint(right - 1, bottom - 1), QPoint(left, bottom - 1)},
                    true);
            // For a 1 x 1 figure all four corners coincide, and Outline steps no pixels because
            // each segment leaves out its end. This line puts the pixel there.
            if (ThinPen(dc->pen) && (right - left == 1 || bottom - top == 1)) {
                painter.setPen(QPen(ToColor(dc->pen->color), 1));
                painter.drawLine(left, top, right - 1, bottom - 1);
            }
        }
    }) ? TRUE : FALSE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height)
{
    return Paint(dc, [&](QPainter& painter) {
        // One less than the given size, because the one-pixel outline adds a pixel on the right
        // and at the bottom.
        const QRectF box(left, top, right - left - 1, bottom - top - 1);
        painter.setBrush(dc->brush ? ToQBrush(*dc, *dc->brush) : QBrush(Qt::NoBrush));
        // A fresh QPainter already has a black pen, so the case without a pen must be set
        // explicitly. A pen width of 0 is Qt's cosmetic pen, always one device pixel wide.
        if (dc->pen && dc->pen->style != PS_NULL)
            painter.setPen(QPen(ToColor(dc->pen->color), ThinPen(dc->pen) ? 0 : dc->pen->width));
        else
            painter.setPen(Qt::NoPen);
        // The arguments are the full width and height of the corner ellipse while Qt wants radii,
        // hence the halves: 8 gives a radius of 4.
        painter.drawRoundedRect(box, width / 2.0, height / 2.0);
    }) ? TRUE : FALSE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    return Paint(dc, [&](QPainter& painter) {
        // A cosmetic pen on the box (left, top)..(right-1, bottom-1) covers exactly the
        // device's bounding box.
        const QRect box(left, top, right - left - 1, bottom - top - 1);
        painter.setBrush(dc->brush ? ToQBrush(*dc, *dc->brush) : QBrush(Qt::NoBrush));
        if (dc->pen && dc->pen->style != PS_NULL)
            painter.setPen(QPen(ToColor(dc->pen->color), ThinPen(dc->pen) ? 0 : dc->pen->width));
        else
            painter.setPen(Qt::NoPen);
        painter.drawEllipse(box);
    }) ? TRUE : FALSE;
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    // Two points are accepted and enclose no area; the outline then runs there and back.
    if (!points || count < 2)
        return FALSE;
    std::vector<QPoint> list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(points[i].x, points[i].y);
    return Paint(dc, [&](QPainter& painter) {
        if (dc->brush && dc->brush->style != BS_NULL) {
            // The fill is drawn without a pen and first, so that Outline alone decides the border
            // pixels and lies on top.
            painter.setPen(Qt::NoPen);
            painter.setBrush(ToQBrush(*dc, *dc->brush));
            painter.drawPolygon(list.data(), count);
        }
        Outline(painter, *dc, list, true);
    }) ? TRUE : FALSE;
}

BOOL Polyline(HDC dc, const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    std::vector<QPoint> list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(points[i].x, points[i].y);
    // With a thin pen the last point itself is not drawn, as with LineTo.
    return Paint(dc, [&](QPainter& painter) { Outline(painter, *dc, list, false); }) ? TRUE : FALSE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->current;
    dc->current = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    if (!dc)
        return FALSE;
    // The position moves on even when nothing can be drawn, so a chain of LineTo calls stays
    // connected. With a thin pen the end pixel is left to the next call: from (0, 0), LineTo(3, 0)
    // sets x = 0 to 2. The dash pattern starts anew with each call.
    const POINT from = dc->current;
    dc->current = POINT{x, y};
    return Paint(dc, [&](QPainter& painter) {
        Outline(painter, *dc, {QPoint(from.x, from.y), QPoint(x, y)}, false);
    }) ? TRUE : FALSE;
}

namespace {

// Whether a target point is inside the DC's picture and clipping. Tested region by region
// rather than on their intersection: flood fills ask this for every pixel.
bool PixelVisible(const DeviceContext& dc, const QPoint& at)
{
    return dc.target->rect().contains(at) && (!dc.hasWindowClip || dc.windowClip.contains(at)) &&
           (!dc.hasUserClip || dc.userClip.contains(at));
}

}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    if (!dc || !dc->target)
        return CLR_INVALID;
    // The pixel is written straight into the image, past QPainter, so offset and clipping have to
    // be applied by hand.
    const QPoint at = QPoint(x, y) + dc->Offset();
    if (!PixelVisible(*dc, at))
        return CLR_INVALID;
    dc->target->setPixel(at, ToColor(color).rgb());
    return color;
}

// A point outside the picture or the clip gives CLR_INVALID, the same answer as for a missing DC.
COLORREF GetPixel(HDC dc, int x, int y)
{
    if (!dc || !dc->target)
        return CLR_INVALID;
    const QPoint at = QPoint(x, y) + dc->Offset();
    if (!PixelVisible(*dc, at))
        return CLR_INVALID;
    return FromColor(dc->target->pixel(at));
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    if (!dc || !rect || rect->IsEmpty())
        return FALSE;
    // Every other pixel of the border is inverted, so a second call removes it. Only the
    // stretch of each side that lies on the picture is walked.
    const QRect visible = LogicalPicture(*dc);
    // The last column and row inside the rectangle, in 64 bits so that neither the subtraction nor
    // the sums in the parity tests can overflow.
    const int64_t left = rect->left, top = rect->top, right = int64_t{rect->right} - 1, bottom = int64_t{rect->bottom} - 1;
    const auto odd = [](int64_t value) { return (value & 1) != 0; };
    std::vector<QPoint> pixels;
    const int64_t fromX = std::max<int64_t>(left, visible.left());
    const int64_t toX = std::min<int64_t>(right, visible.right());
    for (int64_t x = fromX; x <= toX; ++x) {
        // A pixel is taken when x + y is even, which makes the dots run evenly round the corners.
        // For (0, 0)-(5, 4) the top row gets x = 0, 2, 4, the bottom row x = 1, 3, and each side
        // only y = 2.
        if (!odd(x + top) && visible.top() <= top && top <= visible.bottom())
            pixels.emplace_back(static_cast<int>(x), static_cast<int>(top));
        // A pixel listed twice would be inverted twice and vanish, so a rectangle one row high
        // skips its bottom side. The sides below leave out the corner rows, and one of a single
        // column skips its right side, for the same reason.
        if (!odd(x + bottom) && bottom != top && visible.top() <= bottom && bottom <= visible.bottom())
            pixels.emplace_back(static_cast<int>(x), static_cast<int>(bottom));
    }
    const int64_t fromY = std::max<int64_t>(top + 1, visible.top());
    const int64_t toY = std::min<int64_t>(bottom - 1, visible.bottom());
    for (int64_t y = fromY; y <= toY; ++y) {
        if (!odd(left + y) && visible.left() <= left && left <= visible.right())
            pixels.emplace_back(static_cast<int>(left), static_cast<int>(y));
        if (!odd(right + y) && right != left && visible.left() <= right && right <= visible.right())
            pixels.emplace_back(static_cast<int>(right), static_cast<int>(y));
    }
    return Paint(dc, [&](QPainter& painter) {
        // XOR with white flips every colour bit. Removing the mark therefore takes the same
        // rectangle and the same offset as drawing it.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawPoints(pixels.data(), static_cast<int>(pixels.size()));
    }) ? TRUE : FALSE;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT)
{
    if (!dc || !rect)
        return FALSE;
    // Either raised bit gives light on the top left and shadow on the bottom right; any other
    // value gives the sunken look. The last parameter is not used.
    const bool raised = (edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) != 0;
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF topLeft = raised ? light : dark;
    const COLORREF bottomRight = raised ? dark : light;
    const RECT r = *rect;
    Paint(dc, [&](QPainter& painter) {
        painter.fillRect(QRect(r.left, r.top, r.Width(), 1), ToColor(topLeft));
        painter.fillRect(QRect(r.left, r.top, 1, r.Height()), ToColor(topLeft));
        // Drawn after the light side, so the top right and bottom left corners take the
        // bottom-right colour.
        painter.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), ToColor(bottomRight));
        painter.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), ToColor(bottomRight));
    });
    // The caller's rectangle becomes the area inside the edge, so calls can be nested. This
    // happens even if there was no picture to paint on.
    InflateRect(rect, -1, -1);
    return TRUE;
}

// ---- blits ----

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    if (!dest)
        return FALSE;
    // These operations need no source, so `source` may be null for them. The rest go to StretchBlt
    // with equal sizes, where a negative size has the same sign on both sides and does not mirror.
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) {
        return Paint(dest, [&](QPainter& painter) {
            const QRect area(x, y, width, height);
            if (rop == BLACKNESS)
                painter.fillRect(area, Qt::black);
            else if (rop == WHITENESS)
                painter.fillRect(area, Qt::white);
            else if (rop == DSTINVERT) {
                // This mode inverts what is already there and ignores the source colour, so the
                // black below has no effect on the result.
                painter.setCompositionMode(QPainter::RasterOp_NotDestination);
                painter.fillRect(area, Qt::black);
            } else if (dest->brush)
                painter.fillRect(area, ToQBrush(*dest, *dest->brush));
        }) ? TRUE : FALSE;
    }
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop)
{
    bool supported = false;
    const QPainter::CompositionMode mode = CompositionOf(rop, &supported);
    if (!dest || !source || !source->target || !supported || width == 0 || height == 0 || sourceWidth == 0 ||
        sourceHeight == 0)
        return FALSE;
    // Negative sizes mirror the picture, as on the device.
    const bool mirrorX = (width < 0) != (sourceWidth < 0);
    const bool mirrorY = (height < 0) != (sourceHeight < 0);
    BlitAreas areas = NormalBlitAreas(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
    // Nothing of the source lies on its picture, so there is nothing to draw; that counts as
    // success.
    if (!FitSourceToPicture(*source, areas, mirrorX, mirrorY))
        return TRUE;
    QImage pixels = SourcePixels(source, areas.source.x(), areas.source.y(), areas.source.width(),
                                 areas.source.height());
    // The copy is flipped before drawing because the target rectangle has already been given a
    // positive size. Scaling is left to drawImage, without smoothing, as Prepare has set.
    if (mirrorX || mirrorY)
        pixels = pixels.mirrored(mirrorX, mirrorY);
    return Paint(dest, [&](QPainter& painter) {
        painter.setCompositionMode(mode);
        painter.drawImage(areas.target, pixels);
    }) ? TRUE : FALSE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, COLORREF transparent)
{
    // Unlike StretchBlt this takes positive sizes only, hence no mirroring further down.
    if (!dest || !source || !source->target || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return FALSE;
    BlitAreas areas = NormalBlitAreas(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
    if (!FitSourceToPicture(*source, areas, false, false))
        return TRUE;
    // The conversion to ARGB32 gives the copy an alpha channel to mark the left-out pixels with;
    // the source picture stays as it is.
    QImage pixels = SourcePixels(source, areas.source.x(), areas.source.y(), areas.source.width(),
                                 areas.source.height())
                        .convertToFormat(QImage::Format_ARGB32);
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the key goes through
    // ToColor first: RGB(255, 0, 0) is compared as 0xFF0000. Alpha is masked off on both sides.
    const QRgb key = ToColor(transparent).rgb() & 0x00FFFFFF;
    for (int row = 0; row < pixels.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(row));
        for (int column = 0; column < pixels.width(); ++column)
            if ((line[column] & 0x00FFFFFF) == key)
                line[column] = 0;
    }
    return Paint(dest, [&](QPainter& painter) {
        // The mode that respects alpha: pixels set to 0 leave the destination as it was. Source
        // mode would copy them over as black.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(areas.target, pixels);
    }) ? TRUE : FALSE;
}

}  // namespace ui
