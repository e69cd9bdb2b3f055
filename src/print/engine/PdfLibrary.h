// libHaru, the PDF library, bound when the first PDF document is made (PDF reports and the
// PrinterCE component's pages): the program starts without it. Every other call of it
// takes a document, so only the places that make one ask whether the library is there.
// Its file writer is bound apart, beside the one place that saves a document.
#pragma once

#include "platform/SystemLibrary.h"

#include <hpdf.h>

#define QCLIENT_HARU_FUNCTIONS(F)                                                                                      \
    F(HPDF_New) F(HPDF_Free) F(HPDF_GetError) F(HPDF_ResetError) F(HPDF_SetCompressionMode)                            \
    F(HPDF_UseUTFEncodings) F(HPDF_AddPage) F(HPDF_GetCurrentPage) F(HPDF_GetFont) F(HPDF_LoadTTFontFromFile)          \
    F(HPDF_LoadJpegImageFromMem) F(HPDF_LoadRawImageFromMem) F(HPDF_SaveToStream)                                      \
    F(HPDF_GetStreamSize) F(HPDF_ReadFromStream) F(HPDF_Font_GetAscent) F(HPDF_Font_GetBBox)                           \
    F(HPDF_Font_TextWidth) F(HPDF_Image_GetHeight) F(HPDF_Image_GetWidth) F(HPDF_Page_BeginText)                       \
    F(HPDF_Page_EndText) F(HPDF_Page_Circle) F(HPDF_Page_DrawImage) F(HPDF_Page_Fill) F(HPDF_Page_Stroke)              \
    F(HPDF_Page_GetCurrentFont) F(HPDF_Page_GetCurrentFontSize) F(HPDF_Page_GetCurrentTextPos)                         \
    F(HPDF_Page_GetTextLeading) F(HPDF_Page_LineTo) F(HPDF_Page_MoveTo) F(HPDF_Page_Rectangle)                         \
    F(HPDF_Page_SetFontAndSize) F(HPDF_Page_SetHeight) F(HPDF_Page_SetWidth) F(HPDF_Page_SetLineWidth)                 \
    F(HPDF_Page_SetRGBFill) F(HPDF_Page_SetRGBStroke) F(HPDF_Page_ShowText) F(HPDF_Page_TextOut)                       \
    F(HPDF_Page_TextRect) F(HPDF_Page_TextWidth)

struct PdfLibrary {
    QCLIENT_HARU_FUNCTIONS(QCLIENT_SYSTEM_FUNCTION_MEMBER)
};

// libHaru's functions; null when the library or one of them is missing.
const PdfLibrary* Pdf();
