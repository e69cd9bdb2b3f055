// The ESC/POS command builders of the receipt interpreter: the print mode of the current
// font, its line height, the native barcode command (GS k with a counted length, so data
// can never run into the following commands) and word-wrapping to a width.
#include "print/languages/RasterImages.h"

#include "print/engine/PageImages.h"
#include "print/engine/TextFitting.h"

#include <cmath>

namespace {

// The font code (bits 0-1 of ESC !) and base character height in dots of a font name.
struct EscPosFont {
    int code;
    int baseHeight;
};

EscPosFont FontOf(const CString& name)
{
    const char16_t first = name.IsEmpty() ? u'\0' : name[0];
    if (first == u'1' || first == u'b' || first == u'B')
        return {1, 17};
    if (first == u'2')
        return {2, 24};
    if (first == u'3')
        return {3, 17};
    return {0, 24};
}

// fontSize below 1 or above 8 becomes 1, then it is rounded down.
int NormaliseFontSize(PrintContext& context)
{
    if (!(context.fontSize >= 1.0f && context.fontSize <= 8.0f))
        context.fontSize = 1.0f;
    context.fontSize = std::floor(context.fontSize);
    return static_cast<int>(context.fontSize);
}

// GS k function B: the symbology numbers (m) that need their data prepared, and the
// most data bytes the count n can give.
constexpr int kEscPosCode128 = 0x49;
constexpr int kEscPosItf = 0x46;
constexpr int kEscPosDataMax = 255;

// GS k function B symbology numbers (m) of the report barcode types; 0 when none.
int EscPosSymbology(int type)
{
    switch (type) {
    case 1:
        return kEscPosCode128;
    case 2:
        return 0x45;  // CODE39
    case 3:
        return 0x48;  // CODE93
    case 4:
        return kEscPosItf;
    case 5:
        return 0x47;  // CODABAR
    case 9:
        return 0x43;  // EAN13
    default:
        return 0;
    }
}

CString Byte(int value)
{
    return CString(static_cast<char16_t>(value & 0xFF));
}

// The data of GS k as the symbology needs it, at most 255 bytes. CODE128 data begins with
// its code set: "{A" when it holds control characters and no lower case, else "{B", and
// a "{" of the data is written "{{" (data that already begins with "{A", "{B" or "{C"
// goes as written). ITF encodes digit pairs: an odd count gets a leading zero.
// differs: escpos-barcode-data-prepared
CString EscPosBarcodeData(const CString& data, int m)
{
    if (m == kEscPosCode128) {
        const CString head = data.Left(2);
        if (head == u"{A" || head == u"{B" || head == u"{C")
            return data.Left(kEscPosDataMax);
        bool control = false;
        bool lowerCase = false;
        for (char16_t unit : data.View()) {
            const int byte = unit & 0xFF;
            control = control || byte < 0x20;
            lowerCase = lowerCase || (byte >= 0x60 && byte < 0x80);
        }
        CString text = control && !lowerCase ? CString(u"{A") : CString(u"{B");
        for (char16_t unit : data.View()) {
            const bool brace = (unit & 0xFF) == u'{';
            if (text.GetLength() + (brace ? 2 : 1) > kEscPosDataMax)
                break;
            text += brace ? CString(u"{{") : CString(unit);
        }
        return text;
    }
    CString text = data;
    if (m == kEscPosItf && text.GetLength() % 2 == 1)
        text = u"0" + text;
    return text.Left(kEscPosDataMax);
}

}  // namespace

void WriteEscPosPrintMode(PrintContext& context)
{
    int mode = FontOf(context.fontName).code;
    if (context.fontBold)
        mode += 0x08;
    if (context.fontUnderline)
        mode += 0x80;
    const int size = NormaliseFontSize(context);
    if (size == 2)
        mode += 0x30;
    context.WriteText(u"\x1B!" + Byte(mode));
    if (size > 2)
        context.WriteText(u"\x1D!" + Byte(0x11 * (size - 1)));
}

// A text line's height in units: the font's dots times its size, plus a quarter unit of
// spacing between lines.
float GetEscPosLineHeight(PrintContext& context)
{
    const int size = NormaliseFontSize(context);
    return static_cast<float>(static_cast<double>(FontOf(context.fontName).baseHeight) * size / context.dotsPerMm + 0.25);
}

CString BuildEscPosBarcode(PrintContext& context, const CString& data, int type, double x, int barHeight,
                           int moduleWidth)
{
    context.WriteText(u"\x1B$" + EncodeWordLE(TruncateToInt(x * context.dotsPerMm)));
    int h = TruncateToInt(static_cast<float>(barHeight) * context.dotsPerMm);
    if (h < 0)
        h = 1;
    if (h > 255)
        h = 255;
    const int w = moduleWidth < 1 ? 1 : (moduleWidth > 255 ? 255 : moduleWidth);
    const int m = EscPosSymbology(type);
    if (m == 0)
        return CString();
    const CString text = EscPosBarcodeData(data, m);
    return u"\x1Dh" + Byte(h) + u"\x1Dw" + Byte(w) + u"\x1Dk" + Byte(m) + Byte(text.GetLength()) + text;
}

CString TakeFittingLine(PrintContext& context, TextRest& rest, float width)
{
    const CString& text = rest.text;
    const int start = rest.from;
    const int length = text.GetLength();
    if (start >= length)
        return CString();
    // Measured by length alone, so that no part is copied to be measured.
    auto fits = [&](int count) { return MeasureEscPosLength(context, count) <= width; };
    const int carriageReturn = rest.NextCarriageReturn();
    if (carriageReturn >= 0 && fits(carriageReturn - start)) {
        rest.from = carriageReturn + 1;
        return text.Mid(start, carriageReturn - start);
    }
    int blank = text.Find(u' ', start);
    if (blank < 0) {
        rest.from = length;
        return FitTextLeft(context, text.Mid(start), width);
    }
    rest.from = blank + 1;
    if (!fits(blank - start))
        return FitTextLeft(context, text.Mid(start, blank - start), width);
    // The line runs from the start to `end`; the next word joins it with its blank.
    int end = blank;
    while (rest.from < length) {
        blank = text.Find(u' ', rest.from);
        const int wordEnd = blank < 0 ? length : blank;
        if (!fits(wordEnd - start))
            break;
        end = wordEnd;
        rest.from = blank < 0 ? length : blank + 1;
    }
    return text.Mid(start, end - start);
}
