// Page breaks of the page interpreter and the passes it replays at them: the test
// whether an item fits the page (ending it with footer, page image or remote new page,
// and opening the next with header and the blocks of running loops, the font and colour
// carried over), the header, footer and slot-block passes, the row-by-row replay of an
// LP loop, and one line of a text that fits a width. Drawing the tags is the page
// interpreter's (print/pages).
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/TextFitting.h"

// The interpreter's drawing flags, handed through every pass unchanged: nothing is
// output while measuring; page images are saved black and white when monochrome; the
// printer-device flag marks a printer's device context (only remote jobs have one).
struct PageDrawing {
    ui::HDC dc = nullptr;
    bool measureOnly = false;
    bool monochrome = false;
    bool printerDevice = false;
};

// The font and colour of the body, kept over a page break whose header changes them.
struct FontState {
    CString name;
    float size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool inverse = false;
    uint32_t colour = 0;
};

FontState SaveFont(const PrintContext& context);

// Whether an item at y (-1: the previous item's line, -2: the next line) of the height
// fits above the footer (when one is still due) or the page's bottom margin. A page of
// no height always fits, and so does the page header with its blocks while it replays:
// a header taller than the page would otherwise open pages without end.
bool ItemFitsPage(const PrintContext& context, float y, float height);

// Whether an item at y (-1: the previous item's line, -2: the next line) of the height
// fits the page; when not, ends the page and opens the next. 1 fits or broken; 0 after
// an error was recorded.
int CheckPageBreak(PrintContext& context, float y, float height, const PageDrawing& drawing);
// The passes; each runs the interpreter over the recorded text until it returns 0.
int RunPageHeader(PrintContext& context, const PageDrawing& drawing);
int RunPageFooter(PrintContext& context, const PageDrawing& drawing);
int RunSlotBlock(PrintContext& context, int slot, const PageDrawing& drawing);
// Replays the LP body of a data slot once per row of its result.
int ReplayLoop(PrintContext& context, int slot, const PageDrawing& drawing);
// Takes the next line of `text` that fits `width` millimetres (a word wider than the
// width alone); `text` keeps the rest.
CString TakeLine(PrintContext& context, bool remote, ui::HDC dc, TextRest& text, double width);
// The width in millimetres of the text as one line; 0 when a remote request fails.
double MeasureTextWidth(PrintContext& context, bool remote, ui::HDC dc, const CString& text);
// The colour as the nine digits RRRGGGBBB of the remote colour request.
CString ColourDigits(uint32_t colour);
