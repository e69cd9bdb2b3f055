// Fitting texts into fixed-width report fields: cut when too wide, padded when too
// narrow, measured as the current printer measures them (characters, the CPCL resident
// font tables, the ESC/POS cell width, or the PrinterCE component's text width).
#pragma once

#include "print/engine/PrintContext.h"

CString FitTextLeft(const PrintContext& context, CString text, float width);
// Cuts the end of a text that is too wide, like the other two.
CString FitTextRight(const PrintContext& context, CString text, float width);
CString FitTextCenter(const PrintContext& context, CString text, float width);
// Width in millimetres of a text in the current CPCL resident font (type -3).
float MeasureZebraText(const PrintContext& context, const CString& text);
// Width in dots of one character of the current CPCL resident font.
float ZebraCharWidth(const PrintContext& context, char16_t character);
// Width in millimetres of a text on an ESC/POS printer (type -30).
float MeasureEscPosText(const PrintContext& context, const CString& text);
