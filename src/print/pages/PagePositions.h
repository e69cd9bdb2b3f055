// The vertical placement rules of the page interpreters (GDI and PDF): where a text, a
// shape or a picture goes for the y of its tag, and how the cursor moves. A y of 0 or more
// is below the loop row's top; -1 stays on the cursor's line; what counts as the next line
// differs by kind of element. The GDI pages place in float, the PDF pages in double.
#pragma once

#include "print/engine/PrintContext.h"

// Text tags: every negative y but -1 is the next line.
inline float ResolveTextY(PrintContext& context, float y)
{
    if (y >= 0.0f) {
        context.cursorY = context.loopOffsetY + y;
        return context.cursorY;
    }
    if (y == -1.0f)
        return context.cursorY;
    context.cursorY += context.lastElementHeight;
    return context.cursorY;
}

// Frames, boxes, circles and lines: below -1 the next line; between -1 and 0 as written.
template <typename Y>
Y ResolveShapeY(PrintContext& context, Y y)
{
    if (y >= Y(0)) {
        context.cursorY = context.loopOffsetY + static_cast<float>(y);
        return context.cursorY;
    }
    if (y == Y(-1))
        return context.cursorY;
    if (y < Y(-1)) {
        context.cursorY += context.lastElementHeight;
        return context.cursorY;
    }
    return y;
}

// Pictures and barcodes: -1 stays on the cursor's line, -2 is the next line; other
// negative values as written.
template <typename Y>
Y ResolvePictureY(PrintContext& context, Y y)
{
    if (y >= Y(0)) {
        context.cursorY = context.loopOffsetY + static_cast<float>(y);
        return context.cursorY;
    }
    if (y == Y(-1))
        return context.cursorY;
    if (y == Y(-2)) {
        context.cursorY += context.lastElementHeight;
        return context.cursorY;
    }
    return y;
}
