// Inside the ESC/POS receipt language (printer type -30): the text field that most text
// tags end in, the paper feed, the page end and the page-room check of a barcode, the
// replays of headers, footers, blocks and loops, the picture and barcode tags, and the
// removal of control bytes from data values. The back-end and interpreter entries are in
// PrinterLanguages.h.
#pragma once

#include "print/languages/PrinterLanguages.h"

// Writes one positioned text: cut to the width, aligned, fed to y (y + loopOffsetY) or
// on the current (-1) or next (other negative y) line, placed with ESC $. Returns 1.
int WriteEscPosTextField(PrintContext& context, const CString& text, const CString& align, const CString& x,
                         const CString& y, const CString& width);
// Feeds the paper forward by whole units (truncated), in ESC 3 steps of at most 255
// dots, then ESC 2 when it moved; cursorY grows by what was fed. Nothing for less than
// one unit: the paper never moves back.
void FeedEscPos(PrintContext& context, double units);
// Feeds the paper to the target (units from the page start), when it lies ahead.
void FeedEscPosTo(PrintContext& context, double target);

// Ends the page (the recorded footer first when `footer` is set and it is due), writes LF,
// counts the page and replays the page header. 0 when the header replay failed.
int EndEscPosPage(PrintContext& context, bool footer);
// Before a barcode at y (-1: the current line, -2: the next line) of the given height on a
// page of fixed height: when it does not fit, the page ends as EP ends it and the font of
// before the break is restored. False when starting the new page failed.
bool EnsureEscPosPageRoom(PrintContext& context, float y, float height);

int ReplayEscPosPageHeader(PrintContext& context);
int RunEscPosFooter(PrintContext& context);
int ReplayEscPosLoop(PrintContext& context, int slot);
int ReplayEscPosBlock(PrintContext& context, int slot);

// IM and IB, after their argument counts were checked: 1 go on, 0 after an error.
int ExecuteEscPosImageTag(PrintContext& context, const TagArguments& arguments, const CString& body);
int ExecuteEscPosBarcodeTag(PrintContext& context, const TagArguments& arguments);

// A data value without its control bytes (below 32, and 127), so that no value can cut
// the paper, open the drawer or change the printer's settings; with `keepLineBreaks` CR
// and LF stay (a memo field splits its lines at them).
CString RemoveControlBytes(const CString& value, bool keepLineBreaks);
