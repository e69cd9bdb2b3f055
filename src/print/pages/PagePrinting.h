// Page printing: reports drawn as pages with the window layer's GDI, on a page bitmap
// (image files and every printer that receives pictures) or through the remote drawing
// requests of a job printed on a printer of the PC. The raster back-ends call
// RenderToBitmap and then read the numbered page files it leaves; how they wrap those
// files in printer commands is theirs.
#pragma once

#include "print/engine/PageBreaks.h"
#include "print/engine/PrintContext.h"

// Reads the next tag and executes it on the page (or, in header mode, accepts only NI,
// PR and PP and leaves them to the caller). 1: go on; 0: the end of the text being read,
// or an error was recorded.
int InterpretGdiTag(PrintContext& context, CString& name, TagArguments& arguments, int& count,
                    const PageDrawing& drawing, bool headerMode);

// One run of the template as pages: the page set-up (NI, PR, PP), a measuring pass first
// when the page height follows the content, the body up to EF, each finished page saved
// through SavePageImage as imageFileName numbered from pageImageNumber (pages 1 to
// pageImageNumber - 1 exist afterwards), or drawn remotely when the context has remote
// drawing. dotsPerMm 0 takes the display's resolution; PR overrides it, and a remote
// printer's resolution overrides PR. Unless copiesByCaller, the run repeats for the
// further copies. True when done; false after an error recorded in errorText.
bool RenderToBitmap(PrintContext& context, const CString& templatePath, bool measuring, bool copiesByCaller,
                    bool monochrome, double dotsPerMm, bool windowsPrinting, const CString& documentName);

// ---- Page files of the raster back-ends ---------------------------------------------------
// Prepares a raster back-end's page files: creates "VUvuriri_Temp" under appFolder, sets
// imageFileName to "<appFolder>\VUvuriri_Temp\<prefix>.<extension>" (for example
// "VUvuriri_ZEBRA" and "PCX": pages "VUvuriri_ZEBRA_001.PCX" ...) and pageImageNumber
// to 1. The format of the files follows the printer type (SavePageImage).
void PreparePageFiles(PrintContext& context, const CString& prefix, const CString& extension);
// The file of page n (from 1) of the last run.
CString PageFileName(const PrintContext& context, int page);
// How many page files the last run saved.
int SavedPageCount(const PrintContext& context);

// ---- Printer libraries ---------------------------------------------------------------------
// The print-engine library GT10DLL.DLL (printer type -8): one run of the template as one
// page of the library. With `measuredHeight` the run measures: the page is 20000 dots
// high, the document is aborted at EF and the height the report used (dots) comes back;
// without it the page is `pageHeight` dots high, printed, and the run repeats for the
// further copies. 1 done; 0 after an error it recorded.
int PrintThroughPrintEngineDll(PrintContext& context, const CString& templatePath, int* measuredHeight,
                               int pageHeight);
// Reads the next tag and executes it through the print-engine library. 1: go on; 0: the
// end of the text being read, or the tag failed.
int InterpretPrintDllTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);

// The PRN printer library prnlib.dll (printer type -28): the report as lines of text and
// BMP pictures, the lines counted into pages when PP gives their number; one run per
// copy. 1 done; 0 after an error it recorded.
int PrintThroughPrnLibrary(PrintContext& context, const CString& templatePath);
// Reads the next tag and executes it through the PRN library. 1: go on; 0: the end of
// the text being read, or the tag failed.
int InterpretPrnDllTag(PrintContext& context, CString& name, TagArguments& arguments, int& count);
