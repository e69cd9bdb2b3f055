// Update regions, WM_PAINT with WM_ERASEBKGND, window DCs, WM_CTLCOLOR* requests,
// ScrollWindowEx and the window scroll bars, and the drawing of window frames.
#include "platform/ui/Paint.h"
#include "platform/ui/PaintCount.h"

#include "platform/ui/GdiInternal.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ThreadCheck.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace detail {

// The caller holds the window lock. The region comes in r's client coordinates and is cut to the
// client area, so an oversized rectangle is a cheap way to say the whole client. Whatever has to
// reach the children is translated into their own coordinates, and the function calls itself for
// them.
void InvalidateRecord(WindowRecord& r, const QRegion& region, bool erase, bool children)
{
    const RECT client = ClientRectInWindow(r);
    // An empty area still goes on when the frame is dirty: BarChanged passes an empty region just
    // to have the pending paint noted and the queue woken.
    QRegion area = region & QRegion(0, 0, client.Width(), client.Height());
    if (area.isEmpty() && !r.frameDirty)
        return;
    r.invalid += area;
    if (r.invalid.rectCount() > MaxRegionRects()) {
        // Past so many pieces the region is its bounding rectangle (painting a little
        // more); the children share the whole of it.
        r.invalid = QRegion(r.invalid.boundingRect());
        // The children must see the same enlarged area as the parent, or the extra part would be
        // painted on the parent and left stale on them.
        area = r.invalid;
    }
    // The flag is only ever raised here. A later call without erase leaves an earlier request
    // standing until BeginPaint takes it or validation empties the region.
    if (erase && !area.isEmpty())
        r.erasePending = true;
    NotePaintPending(r);
    // Only transparent children share their parent's invalidation: without any, the
    // children are not walked (a Looper invalidates itself at every layout pass).
    if (!children && !r.mayHaveTransparentChild) {
        if (r.queue)
            r.queue->Wake();
        return;
    }
    const QRect bounds = area.boundingRect();
    // A child beside the area gets nothing (its frame was listed when it got dirty); the
    // parent's grid finds those near it.
    VisitChildrenNear(r, bounds, [&](WindowRecord& child) {
        WindowRecord* c = &child;
        if (!children && !(c->exStyle & WS_EX_TRANSPARENT))
            return true;
        // A child's rect is in the client coordinates of its parent, the same space as the area,
        // so the two compare directly.
        if (!QRect(c->rect.left, c->rect.top, c->rect.Width(), c->rect.Height()).intersects(bounds))
            return true;
        const RECT childClient = ClientRectInWindow(*c);
        // The part of the child's frame (border, scroll bars) in the area is drawn again
        // too: what lay over it (a closed list, a moved window) left it stale.
        const QRegion onChild = area.translated(-c->rect.left, -c->rect.top) &
                                QRegion(0, 0, c->rect.Width(), c->rect.Height());
        // What is left after taking the client rectangle away is frame. An area lying wholly
        // inside the child's client leaves the frame alone.
        if (!(onChild - QRegion(childClient.left, childClient.top, childClient.Width(), childClient.Height())).isEmpty())
            c->frameDirty = true;
        // Two steps lead into the child's client space: its place in the parent, then its client's
        // offset within it. For a child at (10, 20) with its client at (1, 1), the parent's point
        // (30, 40) becomes (19, 19).
        const QRegion inChild =
            area.translated(-(c->rect.left + childClient.left), -(c->rect.top + childClient.top));
        // The region may reach outside the child's client here; the nested call cuts it.
        InvalidateRecord(*c, inChild, erase, children);
        return true;
    });
    if (r.queue)
        r.queue->Wake();
}

// Builds a DC on the top-level window's surface and keeps that surface's mutex locked for as long
// as the DC lives. The mutex is taken before the window lock, so the surface is looked up first,
// the window lock dropped, and everything checked again once both are held. Returns null when the
// window or its surface is gone. A given limit narrows the clip further; BeginPaint passes the
// update region.
HDC MakeWindowDC(HWND hwnd, bool wholeWindow, const QRegion* limit)
{
    std::shared_ptr<Surface> surface;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return nullptr;
        WindowRecord* top = TopLevelOf(*r);
        if (!top || !top->surface)
            return nullptr;
        surface = top->surface;
    }
    auto* dc = new DeviceContext;
    dc->surface = surface;
    // The mutex is recursive, so a thread that already holds a DC on this surface can make
    // another, as a paint handler may. Other threads wait here until the DC is freed.
    dc->surfaceLock = std::unique_lock<std::recursive_mutex>(surface->mutex);
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        WindowRecord* top = r ? TopLevelOf(*r) : nullptr;
        // Between the two lookups the window may have been destroyed, or its top-level window may
        // have got another surface; the mutex held would then be the wrong one. Deleting the DC
        // lets it go.
        if (!r || !top || top->surface != surface) {
            delete dc;
            return nullptr;
        }
        EnsureSurfaceSize(*top);
        const POINT client = ClientOriginInSurface(*r);
        const RECT clientRect = ClientRectInWindow(*r);
        // A window that is hidden, itself or through a parent, still gets a DC, but with an empty
        // clip, so drawing on it leaves no trace.
        QRegion clip = VisibleChain(*r) ? PaintableRegion(*r, true, wholeWindow, limit) : QRegion();
        // For the whole window the origin goes back from the client to the window's corner: a
        // client at (50, 80) in the surface that lies at (1, 24) in its window gives (49, 56).
        if (wholeWindow)
            dc->origin = QPoint(client.x - clientRect.left, client.y - clientRect.top);
        else
            dc->origin = QPoint(client.x, client.y);
        dc->windowClip = clip;
        dc->hasWindowClip = true;
        dc->font = r->font ? r->font : SystemFont();
    }
    dc->target = &SurfaceImage(*surface);
    dc->hwnd = hwnd;
    dc->pen = static_cast<Pen*>(GetStockObject(BLACK_PEN));
    dc->brush = static_cast<Brush*>(GetStockObject(WHITE_BRUSH));
    // These three counts are paired with the Unselect calls in FreeWindowDC. They are raised only
    // after the last early return, so the failure path above has nothing to undo.
    ++dc->pen->selections;
    ++dc->brush->selections;
    ++dc->font->selections;
    return dc;
}

// The counterpart of MakeWindowDC. The objects are unselected while the DC can still be read;
// deleting it then releases the surface's mutex, and the change of the screen is announced after
// that.
void FreeWindowDC(HDC dc)
{
    if (!dc)
        return;
    for (GdiObject* object :
         {static_cast<GdiObject*>(dc->pen), static_cast<GdiObject*>(dc->brush), static_cast<GdiObject*>(dc->font)})
        if (object)
            object->Unselect();
    delete dc;
    ScreenChanged();
}

namespace {

// Where the thumb lies along the track (after the first arrow box): offset and length.
bool ThumbOf(const ScrollBarState& state, int track, int size, int* offset, int* length)
{
    // Both ends count, so 0 to 99 is a range of 100. With a track of 200, a page of 10 and a size
    // of 16, the thumb is 200 * 10 / 100 = 20 long, and position 45 puts it at (200 - 20) * 45 /
    // 90 = 90.
    const int range = state.max - state.min + 1;
    // There is no track once the two arrow boxes use up the bar's length. The outputs are then
    // left unset, so callers must look at the result first.
    if (track <= 0 || range <= 0)
        return false;
    // A page of 0 means that none was set and counts as one unit.
    const int page = state.page ? static_cast<int>(state.page) : 1;
    *length = std::clamp(track * page / std::max(range, 1), size / 2, track);
    // The number of steps the position can take. It is kept at 1 or more because it divides below,
    // even when the page covers the whole range.
    const int span = std::max(1, range - page);
    *offset = (track - *length) * std::clamp(state.pos - state.min, 0, span) / span;
    return true;
}

// The scroll bar of a window: track, two arrow boxes and the thumb.
void DrawScrollBar(QPainter& painter, const QRect& area, bool vertical, const ScrollBarState& state)
{
    // The bar's thickness is also the side of the square arrow boxes.
    const int size = vertical ? area.width() : area.height();
    painter.fillRect(area, ToColor(GetSysColor(COLOR_SCROLLBAR)));
    const QColor face = ToColor(GetSysColor(COLOR_BTNFACE));
    const QColor dark = ToColor(GetSysColor(COLOR_BTNSHADOW));
    QRect first = vertical ? QRect(area.left(), area.top(), size, size) : QRect(area.left(), area.top(), size, size);
    // Qt's bottom() and right() name the last pixel inside, hence the + 1: for a height of 100
    // from 0 and a size of 16, the box starts at 99 - 16 + 1 = 84 and ends at 99.
    QRect last = vertical ? QRect(area.left(), area.bottom() - size + 1, size, size)
                          : QRect(area.right() - size + 1, area.top(), size, size);
    const QColor ink = ToColor(GetSysColor(COLOR_BTNTEXT));
    bool firstBox = true;
    for (const QRect& box : {first, last}) {
        painter.fillRect(box, face);
        painter.setPen(dark);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, so the rectangle is shrunk to keep the outline inside the box.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        // The arrow: a solid triangle pointing away from the track.
        const int half = std::max(2, size / 4);
        const QPoint c = box.center();
        QPolygon arrow;
        if (vertical && firstBox)
            arrow << QPoint(c.x() - half, c.y() + half / 2) << QPoint(c.x() + half, c.y() + half / 2)
                  << QPoint(c.x(), c.y() - half / 2 - 1);
        else if (vertical)
            arrow << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
                  << QPoint(c.x(), c.y() + half / 2 + 1);
        else if (firstBox)
            arrow << QPoint(c.x() + half / 2, c.y() - half) << QPoint(c.x() + half / 2, c.y() + half)
                  << QPoint(c.x() - half / 2 - 1, c.y());
        else
            arrow << QPoint(c.x() - half / 2, c.y() - half) << QPoint(c.x() - half / 2, c.y() + half)
                  << QPoint(c.x() + half / 2 + 1, c.y());
        painter.setPen(ink);
        painter.setBrush(ink);
        painter.drawPolygon(arrow);
        // Without this the outline of the next box, and later that of the thumb, would be filled
        // with the arrow's ink.
        painter.setBrush(Qt::NoBrush);
        firstBox = false;
    }
    const int track = (vertical ? area.height() : area.width()) - 2 * size;
    int offset = 0;
    int thumb = 0;
    // A bar too short for a track ends with its two arrow boxes.
    if (!ThumbOf(state, track, size, &offset, &thumb))
        return;
    const QRect thumbBox = vertical ? QRect(area.left(), area.top() + size + offset, size, thumb)
                                    : QRect(area.left() + size + offset, area.top(), thumb, size);
    painter.fillRect(thumbBox, face);
    painter.setPen(dark);
    painter.drawRect(thumbBox.adjusted(0, 0, -1, -1));
}

}  // namespace

// Turns a point on the bar into the request a press there stands for, using the same sizes as
// DrawScrollBar so that the answer matches the picture. The bar must be SB_HORZ or SB_VERT, since
// it indexes the states directly. The position is written whenever the window exists, and
// SB_ENDSCROLL means there is nothing to do.
int ScrollBarRequest(HWND hwnd, int bar, POINT screen, int* position)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return SB_ENDSCROLL;
    const ScrollBarState& state = r->scroll[bar];
    *position = state.pos;
    const POINT origin = WindowOriginOnScreen(*r);
    const RECT client = ClientRectInWindow(*r);
    const int size = GetScreenProfile().scrollBarSize;
    const bool vertical = bar == SB_VERT;
    // Only the distance along the bar is measured; that the point lies on the bar at all is for
    // the caller to know.
    const int along = vertical ? screen.y - origin.y - client.top : screen.x - origin.x - client.left;
    const int length = vertical ? client.Height() : client.Width();
    // With a length of 200 and a size of 16, anything below 16 is the first arrow and anything
    // from 184 on is the last. Points beyond the ends count for the nearer arrow.
    if (along < size)
        return SB_LINEUP;
    if (along >= length - size)
        return SB_LINEDOWN;
    int offset = 0;
    int thumb = 0;
    if (!ThumbOf(state, length - 2 * size, size, &offset, &thumb))
        return SB_ENDSCROLL;
    const int inTrack = along - size;
    if (inTrack < offset)
        return SB_PAGEUP;
    // The thumb covers offset up to, but not including, offset + thumb, so the first pixel after
    // it already pages down.
    if (inTrack >= offset + thumb)
        return SB_PAGEDOWN;
    return SB_THUMBPOSITION;
}

// Takes a snapshot of the bar under the lock, so that a drag can be worked out later through
// PositionAt without the window. The track starts in screen coordinates. False for a bar without a
// track too; the thumb's fields are then not written.
bool GetScrollBarGeometry(HWND hwnd, int bar, ScrollBarGeometry* geometry)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r || (bar != SB_VERT && bar != SB_HORZ))
        return false;
    const ScrollBarState& state = r->scroll[bar];
    const POINT origin = WindowOriginOnScreen(*r);
    const RECT client = ClientRectInWindow(*r);
    const int size = GetScreenProfile().scrollBarSize;
    const bool vertical = bar == SB_VERT;
    const int length = vertical ? client.Height() : client.Width();
    geometry->trackStart = (vertical ? origin.y + client.top : origin.x + client.left) + size;
    geometry->track = length - 2 * size;
    geometry->min = state.min;
    geometry->max = state.max;
    geometry->page = state.page ? static_cast<int>(state.page) : 1;
    geometry->pos = state.pos;
    return ThumbOf(state, geometry->track, size, &geometry->thumbOffset, &geometry->thumbLength);
}

// The reverse of ThumbOf: from the thumb's offset in the track to a position, rounded to the
// nearest. With a track of 200, a thumb of 20, a range of 0 to 99 and a page of 10, offset 90
// gives (90 * 90 + 90) / 180 = 45, and the far end, 180, gives 90.
int ScrollBarGeometry::PositionAt(int offset) const
{
    const int span = std::max(1, max - min + 1 - page);
    // A thumb as long as its track cannot move, and the division below would be by zero, so the
    // answer is the minimum.
    const int free = track - thumbLength;
    if (free <= 0)
        return min;
    const int clamped = std::clamp(offset, 0, free);
    // The product is formed in 64 bits because a long range times the pixels can pass what an int
    // holds. Adding half the divisor does the rounding.
    return min + static_cast<int>((static_cast<int64_t>(clamped) * span + free / 2) / free);
}

// Keeps the full position of a thumb being dragged, because the scroll message has just 16 bits
// for it. ThumbPosition puts the two together again until EndScrollTrack.
void SetScrollTrackPosition(HWND hwnd, int bar, int position)
{
    Guard guard(WindowLock());
    if (WindowRecord* r = Find(hwnd); r && (bar == SB_VERT || bar == SB_HORZ)) {
        r->scroll[bar].trackPos = position;
        r->scroll[bar].tracking = true;
    }
}

// Clears only the flag. The last tracked position stays and is still what GetScrollInfo reports
// for SIF_TRACKPOS.
void EndScrollTrack(HWND hwnd, int bar)
{
    Guard guard(WindowLock());
    if (WindowRecord* r = Find(hwnd); r && (bar == SB_VERT || bar == SB_HORZ))
        r->scroll[bar].tracking = false;
}

// Recovers a thumb position beyond 16 bits. A drag to 70000 arrives in the message as 70000 -
// 65536 = 4464; that equals the low half of the tracked position, so 70000 is returned.
int ThumbPosition(HWND hwnd, int bar, WPARAM wParam)
{
    const int carried = HIWORD(wParam);
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r || (bar != SB_VERT && bar != SB_HORZ) || !r->scroll[bar].tracking)
        return carried;  // a program's own request
    const int tracked = r->scroll[bar].trackPos;
    // A mismatch means that the message does not belong to the tracked position, so the value it
    // carries counts.
    return (tracked & 0xFFFF) == carried ? tracked : carried;
}

// Draws border, edge, caption and scroll bars straight onto the surface. It takes the surface's
// mutex and then the window lock, in the same order as MakeWindowDC, so it must not be called with
// the window lock held. The window is looked up again after the first look, since the lock is let
// go in between.
void DrawNonClient(HWND hwnd)
{
    std::shared_ptr<Surface> surface;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        WindowRecord* top = r ? TopLevelOf(*r) : nullptr;
        if (!top || !top->surface)
            return;
        surface = top->surface;
    }
    std::lock_guard<std::recursive_mutex> surfaceGuard(surface->mutex);
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    WindowRecord* top = r ? TopLevelOf(*r) : nullptr;
    if (!r || !top || top->surface != surface)
        return;
    EnsureSurfaceSize(*top);
    // Cleared before the checks below, so that a window without a frame, or a hidden one, does not
    // keep asking for a frame to be drawn.
    r->frameDirty = false;
    const RECT client = ClientRectInWindow(*r);
    // Scroll bars lie to the right of and below the client and do not move its corner, so their
    // styles are checked separately.
    const bool hasFrame = client.left > 0 || client.top > 0 || (r->style & (WS_VSCROLL | WS_HSCROLL));
    if (!hasFrame || !VisibleChain(*r))
        return;
    const POINT clientOrigin = ClientOriginInSurface(*r);
    const QPoint origin(clientOrigin.x - client.left, clientOrigin.y - client.top);
    // The client area is cut out, so redrawing the frame does not touch the window's contents.
    const QRegion clip = PaintableRegion(*r, false, true) - QRegion(clientOrigin.x, clientOrigin.y, client.Width(), client.Height());
    const ScreenProfile& p = GetScreenProfile();
    QPainter painter(&SurfaceImage(*surface));
    // The clip is in surface coordinates and must be set before the translation; afterwards it
    // would be shifted by the origin. From there on the drawing is relative to the window's
    // corner.
    painter.setClipRegion(clip);
    painter.translate(origin);
    const int width = r->rect.Width();
    const int height = r->rect.Height();
    int inset = 0;
    if (r->style & (WS_BORDER | WS_DLGFRAME)) {
        painter.setPen(ToColor(GetSysColor(COLOR_WINDOWFRAME)));
        for (int i = 0; i < p.borderWidth; ++i)
            painter.drawRect(QRect(i, i, width - 2 * i - 1, height - 2 * i - 1));
        // The sunken edge and the caption begin inside the border.
        inset = p.borderWidth;
    }
    if (r->exStyle & WS_EX_CLIENTEDGE) {
        painter.setPen(ToColor(GetSysColor(COLOR_BTNSHADOW)));
        for (int i = 0; i < p.edgeWidth; ++i)
            painter.drawRect(QRect(inset + i, inset + i, width - 2 * (inset + i) - 1, height - 2 * (inset + i) - 1));
    }
    // WS_CAPTION is a combination of style bits, so the whole mask has to match; a plain border
    // alone gives no caption bar.
    if ((r->style & WS_CAPTION) == WS_CAPTION && IsTopLevel(*r)) {
        const QRect bar(inset, inset, width - 2 * inset, client.top - inset);
        painter.fillRect(bar, ToColor(GetSysColor(COLOR_ACTIVECAPTION)));
        painter.setPen(ToColor(GetSysColor(COLOR_CAPTIONTEXT)));
        // The caption's text grows with the screen's dots per inch, as its bar does.
        QFont captionFont = QtFont(SystemFont());
        // Qt reports -1 for a font sized in points, which is then left as it is. Otherwise the
        // size scales from 96 dots per inch: 12 pixels become 24 at 192.
        if (captionFont.pixelSize() > 0)
            captionFont.setPixelSize(std::max(1, captionFont.pixelSize() * p.dpi / 96));
        painter.setFont(captionFont);
        // The close box is as wide as the bar is high, and the text stops 4 pixels before it.
        const int closeWidth = (r->style & WS_SYSMENU) ? bar.height() : 0;
        painter.drawText(bar.adjusted(4, 0, -4 - closeWidth, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromUtf16(r->text.GetString(), r->text.GetLength()));
        if (closeWidth) {
            // The close box: a cross in a square at the right of the caption.
            const QRect box(bar.right() - closeWidth + 1 + 5, bar.top() + 5, closeWidth - 10, bar.height() - 10);
            QPen pen(ToColor(GetSysColor(COLOR_CAPTIONTEXT)), 2);
            painter.setPen(pen);
            painter.drawLine(box.topLeft(), box.bottomRight());
            painter.drawLine(box.topRight(), box.bottomLeft());
        }
    }
    if (r->style & WS_VSCROLL)
        DrawScrollBar(painter, QRect(client.right, client.top, p.scrollBarSize, client.Height()), true, r->scroll[SB_VERT]);
    if (r->style & WS_HSCROLL)
        DrawScrollBar(painter, QRect(client.left, client.bottom, client.Width(), p.scrollBarSize), false,
                      r->scroll[SB_HORZ]);
    // With both bars shown neither covers the square where they meet, so it is filled here.
    if ((r->style & WS_VSCROLL) && (r->style & WS_HSCROLL))
        painter.fillRect(QRect(client.right, client.bottom, p.scrollBarSize, p.scrollBarSize),
                         ToColor(GetSysColor(COLOR_BTNFACE)));
    ScreenChanged();
}

}  // namespace detail

using namespace detail;

// Takes over the pending update and hands out a DC clipped to it. The region is taken under the
// window lock, while drawing the frame, making the DC and sending WM_ERASEBKGND happen outside it,
// as they take locks or run the program's code. EndPaint must follow to free the DC and bring the
// caret back in step.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    CheckWindowThread(hwnd, "window drawing");
    if (!paint)
        return nullptr;
    CaretBeforePaint(hwnd);
    QRegion update;
    bool erase = false;
    bool frame = false;
    {
        Guard guard(WindowLock());
        // Exposed areas are flushed first, so that they are part of the region taken here.
        FlushAllExposed();
        WindowRecord* r = Find(hwnd);
        if (!r)
            return nullptr;
        update = r->invalid;
        erase = r->erasePending;
        frame = r->frameDirty;
        // Emptied before any painting, so that what the program invalidates while it paints stays
        // pending for the next WM_PAINT. The frame's flag is left for DrawNonClient to clear.
        r->invalid = QRegion();
        r->erasePending = false;
        ++r->paints;
    }
    if (frame)
        DrawNonClient(hwnd);
    HDC dc = MakeWindowDC(hwnd, false, &update);
    paint->hdc = dc;
    const QRect bounds = update.boundingRect();
    // Qt's rectangle is turned into one whose right and bottom lie just outside: left 10 with
    // width 5 gives right 15. An empty update gives an empty rectangle.
    paint->rcPaint = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    paint->fErase = FALSE;
    // A zero answer means the background was not erased; fErase then tells the program to do it.
    // Without a pending erase nothing is sent.
    if (dc && erase)
        paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    // BeginPaint may have failed to get a DC after it dealt with the caret, so the caret's second
    // half runs on this path as well.
    if (!paint || !paint->hdc) {
        CaretAfterPaint(hwnd);
        return FALSE;
    }
    FreeWindowDC(paint->hdc);
    CaretAfterPaint(hwnd);
    return TRUE;
}

// Not limited to the update region, which stays pending. The surface stays locked until ReleaseDC.
HDC GetDC(HWND hwnd)
{
    CheckWindowThread(hwnd, "window drawing");
    return MakeWindowDC(hwnd, false, nullptr);
}

HDC GetWindowDC(HWND hwnd)
{
    CheckWindowThread(hwnd, "window drawing");
    return MakeWindowDC(hwnd, true, nullptr);
}

int ReleaseDC(HWND, HDC dc)
{
    // Memory DCs were not made by MakeWindowDC and are refused. The window argument plays no part.
    if (!dc || dc->memory)
        return 0;
    FreeWindowDC(dc);
    return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return FALSE;
    // Without a rectangle a square of 1 << 20 pixels stands for everything; InvalidateRecord cuts
    // it to the client.
    const QRegion region = rect ? QRegion(rect->left, rect->top, rect->Width(), rect->Height())
                                : QRegion(0, 0, 1 << 20, 1 << 20);
    InvalidateRecord(*r, region, erase != FALSE, false);
    return TRUE;
}

// Counts the BeginPaint calls that found the window, even those with an empty update region; 0 for
// a window that is gone.
uint64_t PaintsOf(HWND hwnd)
{
    Guard guard(WindowLock());
    const WindowRecord* r = Find(hwnd);
    return r ? r->paints : 0;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    Guard guard(WindowLock());
    FlushAllExposed();
    WindowRecord* r = Find(hwnd);
    if (!r)
        return FALSE;
    if (rect)
        r->invalid -= QRegion(rect->left, rect->top, rect->Width(), rect->Height());
    else
        r->invalid = QRegion();
    // As long as some part is still invalid, a requested erase is kept for it.
    if (r->invalid.isEmpty())
        r->erasePending = false;
    return TRUE;
}

// Only reports: the region stays pending, and the third argument is ignored, so no erase is sent
// from here.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    Guard guard(WindowLock());
    FlushAllExposed();
    WindowRecord* r = Find(hwnd);
    if (!r)
        return FALSE;
    const QRect bounds = r->invalid.boundingRect();
    if (rect)
        *rect = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    return r->invalid.isEmpty() ? FALSE : TRUE;
}

// Paints the window and its descendants at once when they belong to the calling thread. For
// another thread's window it just wakes that thread and returns TRUE, possibly before anything is
// painted. Handles are collected under the lock and painted after it is released, because the
// handlers run program code.
BOOL UpdateWindow(HWND hwnd)
{
    std::shared_ptr<ThreadQueue> queue;
    std::vector<HWND> order;
    {
        Guard guard(WindowLock());
        FlushAllExposed();
        WindowRecord* r = Find(hwnd);
        if (!r)
            return FALSE;
        queue = r->queue;
        if (queue == CurrentQueue()) {
            std::vector<WindowRecord*> stack{r};
            while (!stack.empty()) {
                WindowRecord* current = stack.back();
                stack.pop_back();
                order.push_back(current->handle);
                // Pushed in reverse so that the first child is popped first. With children A and B
                // the order is the window, A, everything below A, then B; a parent thus paints
                // before what lies on it.
                for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
                    if (WindowRecord* c = Find(*it))
                        stack.push_back(c);
            }
        }
    }
    if (queue != CurrentQueue()) {
        if (queue)
            queue->Wake();  // the owner paints in its own loop
        return TRUE;
    }
    for (HWND window : order) {
        bool paint = false;
        bool frame = false;
        {
            Guard guard(WindowLock());
            // Looked up anew for each window: a handler that ran earlier in the loop may have
            // destroyed, hidden or already painted it.
            WindowRecord* r = Find(window);
            if (!r || !VisibleChain(*r))
                continue;
            paint = !r->invalid.isEmpty();
            frame = r->frameDirty;
        }
        // A window with just a dirty frame has it drawn here and gets no WM_PAINT.
        if (frame)
            DrawNonClient(window);
        if (paint)
            CallWindowProcedure(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, UINT flags)
{
    {
        Guard guard(WindowLock());
        FlushAllExposed();
        WindowRecord* r = Find(hwnd);
        if (!r)
            return FALSE;
        const QRegion region = rect ? QRegion(rect->left, rect->top, rect->Width(), rect->Height())
                                    : QRegion(0, 0, 1 << 20, 1 << 20);
        // Must come before the invalidation, which returns early for an empty area when the frame
        // is not dirty.
        if (flags & RDW_FRAME)
            MarkFrameDirty(*r);
        if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_FRAME))
            InvalidateRecord(*r, region, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
        // Applies after any invalidation from the same call and to this window alone; the children
        // keep their pending regions.
        if (flags & RDW_VALIDATE) {
            r->invalid -= region;
            if (r->invalid.isEmpty())
                r->erasePending = false;
        }
    }
    // Runs outside the lock because it calls window procedures. RDW_ERASENOW does the full
    // painting too, not just the erasing.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return TRUE;
}

// The parent chooses the colours by setting them on the DC and returning a brush. Without a
// parent, or when it answers 0, the control's default procedure decides.
HBRUSH GetControlColors(HWND control, HDC dc, UINT ctlColorMessage)
{
    HWND parent = GetParent(control);
    LRESULT answer = 0;
    if (parent)
        answer = SendMessage(parent, ctlColorMessage, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(control.Value()));
    if (!answer)
        answer = DefWindowProc(control, ctlColorMessage, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(control.Value()));
    return reinterpret_cast<HBRUSH>(answer);
}

// Moves pixels, pending updates and, if asked, children by (dx, dy), in three steps: the copy and
// the bookkeeping under both locks, the children's moves with no lock held, then the invalidation
// of what was uncovered. Each step looks the window up again. Returns the kind of the uncovered
// region, or 0 when the window or its surface is gone.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, RECT* updateRect,
                   UINT flags)
{
    std::shared_ptr<Surface> surface;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        WindowRecord* top = r ? TopLevelOf(*r) : nullptr;
        if (!top || !top->surface)
            return 0;
        surface = top->surface;
    }
    std::vector<std::pair<HWND, RECT>> moves;
    QRegion uncovered;
    {
        std::lock_guard<std::recursive_mutex> surfaceGuard(surface->mutex);
        Guard guard(WindowLock());
        FlushAllExposed();
        WindowRecord* r = Find(hwnd);
        WindowRecord* top = r ? TopLevelOf(*r) : nullptr;
        if (!r || !top || top->surface != surface)
            return 0;
        EnsureSurfaceSize(*top);
        const RECT client = ClientRectInWindow(*r);
        // The scrolled area in client coordinates: the client cut by both rectangles, where given.
        QRect area(0, 0, client.Width(), client.Height());
        if (scrollRect)
            area &= QRect(scrollRect->left, scrollRect->top, scrollRect->Width(), scrollRect->Height());
        if (clipRect)
            area &= QRect(clipRect->left, clipRect->top, clipRect->Width(), clipRect->Height());
        const POINT origin = ClientOriginInSurface(*r);
        const QPoint offset(origin.x, origin.y);
        // The pixels move within the area; with the children they move along.
        const QRegion visible = PaintableRegion(*r, (flags & SW_SCROLLCHILDREN) == 0).translated(-offset);
        const QRegion source = QRegion(area) & visible;
        // A pixel is copied only if it was visible before and lands on a visible spot inside the
        // area. For an area 100 high and dy = -10, rows 0 to 89 are filled and rows 90 to 99 are
        // uncovered.
        const QRegion destination = source.translated(dx, dy) & QRegion(area) & visible;
        if (VisibleChain(*r) && !destination.isEmpty()) {
            QImage& picture = SurfaceImage(*surface);
            // Source and destination overlap, so the pixels are read from a copy; otherwise rows
            // already moved could be moved again.
            const QImage copy = picture.copy();
            QPainter painter(&picture);
            painter.setClipRegion(destination.translated(offset));
            // Replaces the pixels, alpha included, instead of blending them over the old ones.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(offset + QPoint(dx, dy), copy, QRect(offset, picture.size()));
        }
        uncovered = QRegion(area) - destination;
        // Pending updates move with the contents.
        const QRegion pending = r->invalid & QRegion(area);
        // Updates pending outside the area stay where they are, those inside shift along, and what
        // would leave the area is dropped. Rows 20 to 29 waiting for paint become rows 10 to 19
        // for dy = -10.
        r->invalid = (r->invalid - QRegion(area)) + (pending.translated(dx, dy) & QRegion(area));
        NotePaintPending(*r);
        if (flags & SW_SCROLLCHILDREN) {
            for (HWND child : r->children) {
                WindowRecord* c = Find(child);
                if (!c)
                    continue;
                // Given a scroll rectangle, only the children touching it move; without one, all
                // of them do. The clip rectangle has no say in this.
                if (scrollRect && !QRect(scrollRect->left, scrollRect->top, scrollRect->Width(), scrollRect->Height())
                                       .intersects(QRect(c->rect.left, c->rect.top, c->rect.Width(), c->rect.Height())))
                    continue;
                RECT moved = c->rect;
                OffsetRect(&moved, dx, dy);
                moves.emplace_back(child, moved);
            }
        }
    }
    // The children's pixels have already been copied with the parent's, hence no redraw on the
    // move.
    for (const auto& [child, rect] : moves)
        SetWindowPos(child, HWND(), rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (r && (flags & (SW_INVALIDATE | SW_ERASE)))
            InvalidateRecord(*r, uncovered, (flags & SW_ERASE) != 0, true);
        // A moved child took its pixels along only where they were on the screen: the
        // part of it that came in from beyond the area (or from under a sibling) has none
        // yet and paints again, frame included, whatever the flags say.
        for (const auto& [child, rect] : moves) {
            // Both the parent and the child may have gone while the lock was released for the
            // moves.
            WindowRecord* c = r ? Find(child) : nullptr;
            if (!c || (uncovered & QRect(rect.left, rect.top, rect.Width(), rect.Height())).isEmpty())
                continue;
            const RECT childClient = ClientRectInWindow(*c);
            if (childClient.left > 0 || childClient.top > 0 || (c->style & (WS_VSCROLL | WS_HSCROLL)))
                MarkFrameDirty(*c);
            // The uncovered region is in the parent's client coordinates; the child's new place is
            // subtracted, not its old one.
            InvalidateRecord(*c, uncovered.translated(-(rect.left + childClient.left), -(rect.top + childClient.top)),
                             true, true);
        }
    }
    // Reported whether or not the flags asked for invalidation, so a caller can do its own
    // painting.
    if (updateRect) {
        const QRect bounds = uncovered.boundingRect();
        *updateRect = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    }
    ScreenChanged();
    return uncovered.isEmpty() ? NULLREGION : (uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

// ---- scroll bars ----

namespace {

// Covers a missing window and a wrong bar, SB_BOTH included, in one null, so callers can pass the
// result of Find unchecked. The pointer is good only while the window lock is held.
ScrollBarState* BarOf(WindowRecord* r, int bar)
{
    if (!r || (bar != SB_HORZ && bar != SB_VERT))
        return nullptr;
    return &r->scroll[bar];
}

void BarChanged(WindowRecord& r, BOOL redraw)
{
    if (redraw) {
        MarkFrameDirty(r);
        // The contents need no painting, so the region is empty; the frame marked dirty just
        // before is what gets the request through.
        InvalidateRecord(r, QRegion(), false, false);
        if (r.queue)
            r.queue->Wake();
    }
}

// Applies the fields of `info` to a bar; returns the position, kept inside the range.
int SetScrollState(WindowRecord& r, ScrollBarState& state, const SCROLLINFO& info, BOOL redraw)
{
    if (info.fMask & SIF_RANGE) {
        state.min = info.nMin;
        // A maximum below the minimum is raised to it, so the range holds at least one position.
        state.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE)
        state.page = info.nPage;
    if (info.fMask & SIF_POS)
        state.pos = info.nPos;
    // The position stays within min .. max - page + 1.
    const int highest = std::max(state.min, state.max - std::max<int>(0, static_cast<int>(state.page) - 1));
    // Runs even if only the range or the page was given, so shrinking them pulls the position in.
    // For 0 to 99 with a page of 10 the highest is 90, and 95 becomes 90; without a page it is 99.
    state.pos = std::clamp(state.pos, state.min, highest);
    BarChanged(r, redraw);
    return state.pos;
}

}  // namespace

// Stores the new state under the lock and decides there whether the bar must appear or vanish, but
// carries that out afterwards, since ShowScrollBar sends WM_SIZE. Returns the position actually
// set, which can differ from the one asked for.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    int visibility = 0;  // 1: the bar is to be shown, -1: hidden
    int position = 0;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        ScrollBarState* state = BarOf(r, bar);
        if (!state || !info)
            return 0;
        const ScrollBarState before = *state;
        position = SetScrollState(*r, *state, *info, redraw);
        // A range or page that leaves nothing to scroll hides the bar (SIF_DISABLENOSCROLL
        // keeps it); one that gives something to scroll shows it again.
        const bool changed = before.min != state->min || before.max != state->max || before.page != state->page;
        // Only a real change counts. A WM_SIZE handler that sets the same range and page again
        // therefore does not start another round of showing or hiding.
        if (changed && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
            // For 0 to 99 a page of 100 gives 99 - 99 = 0, so there is nothing to scroll; a page
            // of 99 gives 1, which leaves one step and shows the bar.
            const bool nothingToScroll = state->min >= state->max - std::max(0, static_cast<int>(state->page) - 1);
            const bool shown = (r->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
            if (nothingToScroll && shown && !(info->fMask & SIF_DISABLENOSCROLL))
                visibility = -1;
            else if (!nothingToScroll && !shown)
                visibility = 1;
        }
    }
    if (visibility)
        ShowScrollBar(hwnd, bar, visibility > 0 ? TRUE : FALSE);
    return position;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    Guard guard(WindowLock());
    ScrollBarState* state = BarOf(Find(hwnd), bar);
    if (!state || !info)
        return FALSE;
    // Fields not asked for in the mask keep what the caller had in them.
    if (info->fMask & SIF_RANGE) {
        info->nMin = state->min;
        info->nMax = state->max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = state->page;
    if (info->fMask & SIF_POS)
        info->nPos = state->pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = state->trackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    int previous;
    {
        Guard guard(WindowLock());
        ScrollBarState* state = BarOf(Find(hwnd), bar);
        if (!state)
            return 0;
        previous = state->pos;
    }
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    // With just the position in the mask the bar is neither shown nor hidden.
    SetScrollInfo(hwnd, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar)
{
    Guard guard(WindowLock());
    ScrollBarState* state = BarOf(Find(hwnd), bar);
    // 0 can be a real position as well as a missing window or bar; GetScrollInfo tells them apart.
    return state ? state->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw)
{
    SCROLLINFO info;
    // The page stays as it was, and the position is pulled into the new range; the bar may appear
    // or vanish as a result.
    info.fMask = SIF_RANGE;
    info.nMin = min;
    info.nMax = max;
    return SetScrollInfo(hwnd, bar, &info, redraw) >= 0 && IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max)
{
    Guard guard(WindowLock());
    ScrollBarState* state = BarOf(Find(hwnd), bar);
    if (!state)
        return FALSE;
    if (min)
        *min = state->min;
    if (max)
        *max = state->max;
    return TRUE;
}

// Changes the style bits and then sends WM_SIZE with the client size that results, so the program
// can lay out anew. The handler runs before this returns, so the caller must not hold the window
// lock.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)
        return FALSE;
    const DWORD bit = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (!IsWindow(hwnd))
        return FALSE;
    SetWindowLong(hwnd, GWL_STYLE, static_cast<intptr_t>(show ? (style | bit) : (style & ~bit)));
    RECT client;
    GetClientRect(hwnd, &client);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    return TRUE;
}

}  // namespace ui
