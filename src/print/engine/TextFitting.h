// Fitting texts into fixed-width report fields: cut when too wide, padded when too
// narrow, measured as the current printer measures them (characters, the CPCL resident
// font tables, the ESC/POS cell width, or the PrinterCE component's text width); and the
// word wrap of a text into lines with the measure of the caller.
#pragma once

#include "print/engine/PrintContext.h"

#include <utility>

CString FitTextLeft(const PrintContext& context, CString text, float width);
// Cuts the end of a text that is too wide, like the other two.
CString FitTextRight(const PrintContext& context, CString text, float width);
CString FitTextCenter(const PrintContext& context, CString text, float width);
// Width in millimetres of a text in the current CPCL resident font (type -3).
float MeasureZebraText(const PrintContext& context, const CString& text);
// Width in dots of one character of the current CPCL resident font.
float ZebraCharWidth(const PrintContext& context, char16_t character);
// Width in millimetres of a text on an ESC/POS printer (type -30); every character is as
// wide as the others, so the width of a text is that of its length.
float MeasureEscPosText(const PrintContext& context, const CString& text);
float MeasureEscPosLength(const PrintContext& context, int length);

// A text taken off line by line from its front: what is left is the text from `from` on.
struct TextRest {
    TextRest() = default;
    TextRest(CString whole) : text(std::move(whole)) {}

    bool IsEmpty() const { return from >= text.GetLength(); }
    // The first carriage return from `from` on (-1 when none), found once for many lines.
    int NextCarriageReturn()
    {
        if (m_carriageReturn != -1 && m_carriageReturn < from)
            m_carriageReturn = -2;
        if (m_carriageReturn == -2)
            m_carriageReturn = text.Find(u'\r', from);
        return m_carriageReturn;
    }

    CString text;
    int from = 0;

private:
    int m_carriageReturn = -2;  // -2: not looked for yet
};

// The next line of a text wrapped at blanks, taken off the front of the text: the part
// before a carriage return when it fits the width, else as many whole words as fit. A text
// without a blank, or a first word wider than the width, gives cut(that part).
// widthOf(part) measures a part in the width's unit. A start of a text is never wider than
// the text, so a part that holds a start too wide is not measured again: each line costs
// what it takes off and the word after it, whatever is left behind them.
template <typename Width, typename WidthOf, typename Cut>
CString TakeWordLine(TextRest& rest, Width width, WidthOf&& widthOf, Cut&& cut)
{
    const CString& text = rest.text;
    const int start = rest.from;
    if (start >= text.GetLength())
        return CString();
    const int carriageReturn = rest.NextCarriageReturn();
    // The part before the carriage return when it fits, once a start that holds it is known.
    const auto takeCarriagePart = [&](int knownEnd, CString& line) {
        if (carriageReturn < 0 || carriageReturn >= knownEnd)
            return false;
        CString part = text.Mid(start, carriageReturn - start);
        if (!(widthOf(part) <= width))
            return false;
        rest.from = carriageReturn + 1;
        line = std::move(part);
        return true;
    };
    CString line;
    int blank = text.Find(u' ', start);
    if (blank < 0) {
        if (takeCarriagePart(text.GetLength(), line))
            return line;
        line = cut(text.Mid(start));
        rest.from = text.GetLength();
        return line;
    }
    if (takeCarriagePart(blank, line))
        return line;
    line = text.Mid(start, blank - start);
    rest.from = blank + 1;
    if (widthOf(line) > width)
        return cut(line);
    for (;;) {
        blank = text.Find(u' ', rest.from);
        const int end = blank < 0 ? text.GetLength() : blank;
        CString candidate;
        if (takeCarriagePart(end, candidate))
            return candidate;
        if (carriageReturn >= start && carriageReturn < end)
            return line;  // holds the part before the carriage return, which is too wide
        candidate = text.Mid(start, end - start);
        if (widthOf(candidate) > width)
            return line;
        line = std::move(candidate);
        rest.from = blank < 0 ? text.GetLength() : blank + 1;
        if (blank < 0)
            return line;
    }
}
