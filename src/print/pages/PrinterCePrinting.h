// Windows printing through the PrinterCE component (printer types -10 and 0 and above):
// the job that creates the component, selects the printer and sets the page up, the
// interpreter that turns each template tag into component calls, and its page functions
// (page-room check, footer, header, block and loop replays, width-measured lines).
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/TextFitting.h"

// Error codes of our own for Windows printing (none of the engine's reporting sites).
constexpr int kErrorPrinterCeOutputMove = 714;   // the component's output not moved to the file
constexpr int kErrorPrinterCeNotPrinted = 1971;  // the component could not hand the document on

// One run of the job (the caller loops the copies). 1 done (also when the component
// could not be created: errorText then holds 552), 0 stopped at an error it recorded.
int PrintThroughPrinterCe(PrintContext& context, const CString& templatePath, const CString& outputFile);

// Creates the component into printerCe unless it exists; 1 ready, 0 after error 552.
int InitPrinterCe(PrintContext& context);
// Releases the component (printerCeReady cleared).
void ReleasePrinterCe(PrintContext& context);

// Reads the next tag and executes it on the component. 1: go on; 0: the end of the text
// being read, or an error was recorded.
int InterpretPrinterCeTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);

// Before an item at y of the given height (millimetres): when it reaches below the usable
// page, the footer is replayed, a new page begun and its header replayed. 1 fits or new
// page begun; 0 a replay failed.
int EnsurePrinterCePageRoom(PrintContext& context, float y, float height);
int RunPrinterCeFooter(PrintContext& context);
int ReplayPrinterCePageHeader(PrintContext& context);
int ReplayPrinterCeBlock(PrintContext& context, int slot);
int ReplayPrinterCeLoop(PrintContext& context, int slot);
// Takes the next line of at most `width` (as the component measures) from the front of
// the text: up to a carriage return, else whole words; a word too wide alone is cut.
CString TakePrinterCeLine(PrintContext& context, TextRest& text, float width);
