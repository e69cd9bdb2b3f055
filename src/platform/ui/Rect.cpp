// Rectangle helpers: the small arithmetic on RECT that pages and controls use, and the
// cutting of a line to a box.
#include "platform/ui/Types.h"

#include <algorithm>

namespace ui {

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

// The overlap is built in a local before anything is written, so out may be the same rectangle as
// a or b.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b)
        return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that do not meet would give crossed edges (0..10 and 20..30 give left 20, right
    // 10), so out gets a default RECT instead. On a null argument out is left untouched.
    if (r.IsEmpty()) {
        *out = RECT{};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b)
        return FALSE;
    // An empty rectangle is skipped, so its coordinates cannot stretch the result towards them.
    // With both empty, out receives b and the return is FALSE.
    if (a->IsEmpty()) {
        *out = *b;
    } else if (b->IsEmpty()) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !out->IsEmpty();
}

BOOL PtInRect(const RECT* rect, POINT p)
{
    return rect && rect->Contains(p);
}

// A null pointer counts as empty here, while EqualRect finds two null pointers unequal.
BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || rect->IsEmpty();
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && *a == *b;
}

// Liang-Barsky clipping: the line is x1 + t * dx, y1 + t * dy, and each box edge narrows the range
// of t from enter to leave. For x from -10 to 30 and a box from 0 to 20, enter is 10/40 = 0.25 and
// leave 30/40 = 0.75, giving 0 and 20. When it returns false the end points are unchanged.
bool ClipLineToBox(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                   double bottom)
{
    double enter = 0.0;
    double leave = 1.0;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // A zero means the line runs parallel to this edge: dividing is impossible, and only a
        // start outside the edge rules the line out.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        // Equal values pass, so a line that only touches a corner is kept as a single point.
        if (enter > leave)
            return false;
    }
    // The new start waits in locals because the new end is still reckoned from the old x1 and y1.
    const double startX = x1 + enter * dx;
    const double startY = y1 + enter * dy;
    x2 = x1 + leave * dx;
    y2 = y1 + leave * dy;
    x1 = startX;
    y1 = startY;
    return true;
}

}  // namespace ui
