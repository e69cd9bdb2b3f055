// The label and plain-text printer languages as the print engine reaches them: the Zebra
// label back-end (ZPL for printer type -4, CPCL for -3 and -5) with its interpreter and
// label break, and the plain-text interpreter with its line and page mechanics. All of
// them work on the job's PrintContext and record their failures in its error text.
#pragma once

#include "print/engine/PrintContext.h"

// ---- Zebra labels -------------------------------------------------------------------
// Runs the job and its copies; the stream goes to the output file (written beside it and
// renamed into place) or, with an empty path, to the profile's port. 1 done, 0 after an
// error it recorded (the stream is then neither written nor sent).
int PrintZebraLabel(PrintContext& context, CString templatePath, CString outputPath);
// Reads the next tag and executes it. 1: go on; 0: end of the text being read, or an error
// was recorded.
int InterpretZplTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);
// Before an element at y (-1: the current line, -2: the next line) of the given height is
// placed on a label of fixed length: when it does not fit, the label is closed (footer,
// frame) and the next one opened (page header, font state restored). False when opening
// the next label failed. The page-header replay itself never breaks a label.
bool BreakZebraLabelIfNeeded(PrintContext& context, float y, float height);

// ---- Plain text -----------------------------------------------------------------------
// Reads the next tag and executes it into outputText. 1: go on; 0: end of the text being
// read, or an error was recorded.
int InterpretTextTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);
// Ends the current line; at the end of a page writes the footer, the break lines and the
// page header. 0 when the page-header replay failed.
int TextNewLine(PrintContext& context);
// Replays the PD block of a data slot through the text interpreter.
int ReplayTextBlock(PrintContext& context, int slot);
// The text back-end of printer types -1, -2 (throughAsciiCe) and -21: runs the job and its
// copies and delivers each copy's text to the output file when one is named, else to
// "PrinterDll.dll" (-21), the profile's socket, the AsciiCE component or its serial
// port. 1 when every copy was delivered, 0 after an error it recorded.
int RunTextReport(PrintContext& context, bool throughAsciiCe, CString templatePath, CString outputFile);

// ---- Page printers -------------------------------------------------------------------
// Each renders the report to page images in the job's temporary folder, sends every page
// as a transmission of its own through SendToPrinter and repeats the whole run for each
// further copy. 1 when every page of every copy was sent (or the run only counted pages),
// 0 after an error it recorded; pages already sent stay sent.
// TSPL label printer (-20): each page's PCX downloaded and printed.
int PrintTsplPages(PrintContext& context, CString templatePath);
// PCL page printer (-23): each page one raster graphic at 150 dots per inch.
int PrintPclPages(PrintContext& context, CString templatePath);
// ESC/P raster printers: ESC * bands (-24), ESC X or GS v 0 raster (-25, -29), ESC i raster
// lines (-27), ESC v blocks (-31).
int PrintEscBitImageReport(PrintContext& context, CString templatePath);
int PrintEscXRasterReport(PrintContext& context, CString templatePath);
int PrintEscIRasterReport(PrintContext& context, CString templatePath);
int PrintEscVRasterReport(PrintContext& context, CString templatePath);
// Zebra printers fed pictures: CPCL with a PCX (-15), ZPL ^GFB (-16), EPL graphic (-17).
int PrintZebraBitmap(PrintContext& context, CString templatePath);
// Appends a 1-bit BMP as a ZPL ^GFB graphic field (top row first); 0 after an error.
int WriteZplGraphic(PrintContext& context, CString path);
