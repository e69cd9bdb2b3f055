// Fitting texts into fixed-width report fields: cut when too wide, padded when too
// narrow, measured as the current printer measures them (characters, the CPCL resident
// font tables, the ESC/POS cell width, or the PrinterCE component's text width); and the
// word wrap of a text into lines with the measure of the caller.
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

// The next line of a text wrapped at blanks, taken off the front of the text: the part
// before a carriage return when it fits the width, else as many whole words as fit. A text
// without a blank, or a first word wider than the width, gives cut(that part).
// widthOf(part) measures a part in the width's unit.
template <typename Width, typename WidthOf, typename Cut>
CString TakeWordLine(CString& text, Width width, WidthOf&& widthOf, Cut&& cut)
{
    if (text.IsEmpty())
        return CString();
    const int carriageReturn = text.Find(u'\r');
    if (carriageReturn >= 0) {
        const CString part = text.Left(carriageReturn);
        if (widthOf(part) <= width) {
            text = text.Mid(carriageReturn + 1);
            return part;
        }
    }
    int blank = text.Find(u' ');
    if (blank < 0) {
        const CString line = cut(text);
        text.Empty();
        return line;
    }
    CString line = text.Left(blank);
    text = text.Mid(blank + 1);
    if (widthOf(line) > width)
        return cut(line);
    for (;;) {
        blank = text.Find(u' ');
        const CString candidate = line + u" " + (blank < 0 ? text : text.Left(blank));
        if (widthOf(candidate) > width)
            return line;
        line = candidate;
        if (blank < 0) {
            text.Empty();
            return line;
        }
        text = text.Mid(blank + 1);
    }
}
