// The raster image writers and the ESC/POS command builders: a 1-bit page image (a BMP
// file) becomes ESC * 24-dot bands, GS v 0 or ESC X3/X2 blocks, ESC i raster lines or
// ESC v blocks in the job's output buffer; the ESC/POS builders give the print mode, the
// line height, the native barcode command and word-wrapped lines of the current font.
// The back-ends around them write their own set-up and trailer commands and send.
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/TextFitting.h"

// ---- Raster writers: 1 after the image was appended; 0 after an error was recorded ----
// ESC * 24-dot bands (printer types -24 and -30), each at the horizontal position x (dots).
int WriteBitmapEscRaster(PrintContext& context, CString path, float x);
// GS v 0 blocks (the profile's PRTQRV sets the block size), or ESC X3/X2 compressed
// blocks for printer type -29 (page images stored top row first).
int WriteBitmapGsRaster(PrintContext& context, CString path);
// ESC i print information, then one PackBits raster line per row (type -27).
int WriteBitmapLineRaster(PrintContext& context, CString path);
// ESC v blocks of up to 255 rows, compressed as one stream per block (type -31).
int WriteBitmapEscVRaster(PrintContext& context, CString path);

// The low byte, then the high byte of a value 0..65535 (clamped to that range).
CString EncodeWordLE(int value);

// ---- ESC/POS builders (printer type -30) -----------------------------------------------
// Normalises fontSize and appends ESC ! n (and GS ! s for sizes above 2).
void WriteEscPosPrintMode(PrintContext& context);
// The height of one text line of the current font in millimetres.
float GetEscPosLineHeight(PrintContext& context);
// Appends ESC $ for x (millimetres, left margin included; scaled before it is cut to
// whole dots) and returns GS h, GS w and GS k for the type, or the empty text when the
// type has no native command. Code 128 data gets its code set, odd interleaved 2 of 5
// data a leading zero.
CString BuildEscPosBarcode(PrintContext& context, const CString& data, int type, double x, int barHeight,
                           int moduleWidth);
// Takes the next line that fits the width (millimetres) off the front of the text.
CString TakeFittingLine(PrintContext& context, TextRest& text, float width);
