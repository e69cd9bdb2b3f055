// What the interpreters of the printer libraries share: the replays of loop bodies, page
// headers and PD blocks through the print-engine library's and the PRN library's
// interpreters, and the word wrap that counts characters. The interpreters themselves
// are in the page printing folder.
#pragma once

#include "print/engine/PrintContext.h"

// Wraps the text at the last blank within each `maximum` characters (a word longer than
// that is cut), the lines joined by "\r\n". A maximum below 1 returns the text unwrapped.
CString WrapText(const CString& text, int maximum);

// Replays the slot's LP body through the print-engine library's interpreter once per
// row, from the row the result stands at; loopOffsetY grows by the row advance per row
// and loses one advance at the end. 1.
int ReplayPrintDllLoop(PrintContext& context, int slot);

// The same through the PRN library's interpreter.
int ReplayPrnLoop(PrintContext& context, int slot);
// The recorded page header, then the PD block of every slot whose loop is replaying,
// through the PRN library's interpreter. 1, or 0 when a block replay failed.
int ReplayPrnDllPageHeader(PrintContext& context);
// The slot's recorded PD block once through the PRN library's interpreter. 1.
int ReplayPrnDllBlock(PrintContext& context, int slot);
