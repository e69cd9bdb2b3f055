// Pictures and barcodes on ZPL and CPCL labels: the IM, IB and BC tags, the bitmap
// graphic they send (ZPL ^GFB or CPCL CG with the raw rows of a 1-bit BMP), and the
// barcode commands that the label printers draw themselves (ZPL fields, CPCL B blocks).
#pragma once

#include "print/engine/PrintContext.h"

// The printer's own command for a barcode: a ZPL field on printer type -4, a CPCL command
// on the others; empty when the language has none for the type (the caller then renders
// the barcode as an image). The data (a data value, never template text) is rewritten for
// Code 39 and Code 93 and escaped so that it stays field data: ZPL ^FH with _XX for
// carets, tildes, control characters and underscores; CPCL control characters as blanks.
CString BuildBarcodeCommand(PrintContext& context, CString& data, int type, int x, int y, int width, int height,
                            bool fit, int moduleWidth, float ratio, int rotation, bool checkDigit, int level);
// The ZPL full-ASCII form of Code 39 (type 2) and Code 93 (type 3) data; other types copy.
CString ExpandFullAscii(int type, CString data);

// Appends one byte per pair of hexadecimal digits to the output buffer.
void WriteHexBytes(PrintContext& context, const CString& hexText);

// The three tags, after their argument counts were checked: 1 go on, 0 after an error.
int ExecuteImageTag(PrintContext& context, const TagArguments& arguments, const CString& body);
int ExecuteBarcodeImageTag(PrintContext& context, const TagArguments& arguments);
int ExecuteCpclBarcodeTag(PrintContext& context, const TagArguments& arguments);
