// The barcode commands of the label printers: ZPL ^BY/^Bx fields and CPCL B, PDF-417 and
// QR blocks built from the report's barcode arguments, with the full-ASCII rewriting of
// Code 39 and Code 93 data for ZPL.
#include "print/languages/LabelImages.h"

#include "foundation/Conversions.h"
#include "print/engine/PageImages.h"
#include "print/languages/LabelFields.h"
#include "symbols/Code39Symbol.h"
#include "symbols/Code93Symbol.h"

#include <cmath>

namespace {

// Barcode data are data values: ZPL ^FH escapes and CPCL blanks keep them field data.
CString ZplData(const CString& data, bool& escaped)
{
    return ZplFieldData(LabelText::Data(data), escaped);
}

CString CpclData(const CString& data)
{
    return CpclLineText(LabelText::Data(data));
}

// Both builders use this for positions and heights: 10 mm at 8 dots per mm becomes the text 80.
// Module widths skip it because they go into the commands unscaled.
CString Dots(int millimetres, float dotsPerMm)
{
    return IntToString(TruncateToInt(static_cast<float>(millimetres) * dotsPerMm));
}

CString ZplRatio(float ratio)
{
    // Written as a negated comparison so that a NaN also becomes 2 and never reaches the cast to
    // int.
    if (!(ratio >= 2.0f))
        ratio = 2.0f;
    if (ratio > 3.0f)
        ratio = 3.0f;
    return IntToString(static_cast<int>(ratio));
}

// The five exact ratios have codes of their own and must be tested before the range below, which
// would otherwise turn 2.5 into 25 instead of 2.
CString CpclRatio(float ratio)
{
    if (ratio == 1.5f)
        return u"0";
    if (ratio == 2.0f)
        return u"1";
    if (ratio == 2.5f)
        return u"2";
    if (ratio == 3.0f)
        return u"3";
    if (ratio == 3.5f)
        return u"4";
    // Other ratios in this range are sent as tenths, cut to a whole number: 2.25 gives 22.
    // Whatever is left, such as 1.0 or 4.0, gets code 3, the code of ratio 3.0.
    if (ratio >= 2.0f && ratio <= 3.0f)
        return IntToString(static_cast<int>(ratio * 10.0f));
    return u"3";
}

// A negative level stands for the default 4, and levels above 8 are held at 8.
int SecurityLevel(int level)
{
    return level < 0 ? 4 : (level > 8 ? 8 : level);
}

// Level 1 and every value outside 0..3 give M.
CString QrLevel(int level)
{
    switch (level) {
    case 0:
        return u"L";
    case 2:
        return u"Q";
    case 3:
        return u"H";
    default:
        return u"M";
    }
}

// Upper case only: a lower-case a to d does not count as a start or stop character.
bool IsCodabarEnd(char16_t unit)
{
    return unit == u'A' || unit == u'B' || unit == u'C' || unit == u'D';
}

// Returns one complete field from ^FO to ^FS, or an empty text for a type without a command. The
// data are changed in the caller's string: types 2 and 3 leave their expanded form there, type 8
// its prefixed form.
CString BuildZpl(PrintContext& context, CString& data, int type, int x, int y, int height, int moduleWidth,
                 float ratio, int rotation, bool checkDigit, int level)
{
    const float dpmm = context.dotsPerMm;
    const CString h = Dots(height, dpmm);
    const CString w = IntToString(moduleWidth);
    const CString e = checkDigit ? u"Y" : u"N";
    // An angle other than 90, 180 or 270 prints unrotated. The QR command below does not use this
    // letter.
    const CString o = rotation == 90 ? u"R" : rotation == 180 ? u"I" : rotation == 270 ? u"B" : u"N";
    const CString defaults = u"^BY" + w + u"," + ZplRatio(ratio) + u"," + h;
    CString command;
    CString prefix;  // constant text before the data inside ^FD
    switch (type) {
    case 1:
        command = defaults + u"^BC" + o + u"," + h + u",N,N," + e + u",A";
        break;
    case 2:
        data = ExpandFullAscii(2, data);
        command = defaults + u"^B3" + o + u"," + e + u"," + h + u",N,N";
        break;
    case 3:
        data = ExpandFullAscii(3, data);
        command = defaults + u"^BA" + o + u"," + h + u",N,N," + e;
        break;
    case 4:
        command = defaults + u"^B2" + o + u"," + h + u",N,N," + e;
        break;
    case 5:
        command = defaults + u"^BK" + o + u"," + e + u"," + h + u",N,N";
        break;
    case 6:
        command = defaults + u"^B7" + o + u",," + IntToString(SecurityLevel(level)) + u",,,";
        break;
    case 7:
    case 10:
        command = defaults + u"^BX" + o + u"," + w + u",200,,,,";
        break;
    case 8:
        command = u"^BQ,2," + w;
        prefix = QrLevel(level) + u"A,";
        break;
    case 9:
        data = ExpandFullAscii(9, data);
        command = defaults + u"^BE" + o + u"," + h + u",N,N";
        break;
    default:
        return CString();
    }
    // The printer decodes hex escapes only in a field that has ^FH before its ^FD, so the data are
    // converted first and the flag then picks the opening.
    bool escaped = false;
    const CString fieldData = ZplData(data, escaped);
    // Must follow the making of fieldData: the command adds the prefix itself, and would otherwise
    // carry it twice.
    if (type == 8)
        data = prefix + data;
    return u"^FO" + Dots(x, dpmm) + u"," + Dots(y, dpmm) + command + (escaped ? u"^FH^FD" : u"^FD") + prefix +
           fieldData + u"^FS";
}

CString BuildCpcl(PrintContext& context, CString& data, int type, int x, int y, int height, int moduleWidth,
                  float ratio, int rotation, bool checkDigit, int level)
{
    const float dpmm = context.dotsPerMm;
    const CString px = Dots(x, dpmm);
    const CString py = Dots(y, dpmm);
    const CString w = IntToString(moduleWidth);
    const CString lineEnd = context.commandEndCr + context.commandEndLf;
    CString name;
    switch (type) {
    case 1:
        name = u"128";
        break;
    case 2:
        name = checkDigit ? u"F39C" : u"F39";
        break;
    case 3:
        name = u"93";
        break;
    case 4:
        name = u"I2OF5";
        break;
    case 5:
        name = checkDigit ? u"CODABAR16" : u"CODABAR";
        // The empty test guards data[0]. Since an A is put in front of empty data, the look at the
        // last character below always has one to read. 12345 becomes A12345B, also in the caller's
        // string.
        if (data.IsEmpty() || !IsCodabarEnd(data[0]))
            data = u"A" + data;
        if (!IsCodabarEnd(data[data.GetLength() - 1]))
            data += u"B";
        break;
    case 9:
        name = u"EAN13";
        break;
    default:
        break;
    }
    // A name marks a linear code, written on a single line. The PDF-417 and QR blocks span several
    // lines with a fixed CR LF inside, and only the end of the whole command comes from the
    // context.
    CString command;
    if (!name.IsEmpty())
        command = u"B " + name + u" " + w + u" " + CpclRatio(ratio) + u" " + Dots(height, dpmm) + u" " + px + u" " +
                  py + u" " + CpclData(data);
    else if (type == 6)
        command = u"B PDF-417 " + px + u" " + py + u" " + w + u" " + w + u" 3 " + IntToString(SecurityLevel(level)) +
                  u" \r\n" + CpclData(data) + u"\r\nENDPDF";
    else if (type == 8)
        command = u"B QR " + px + u" " + py + u" 2 " + w + u" \r\n" + QrLevel(level) + u"A," + CpclData(data) +
                  u"\r\nENDQR";
    else
        return CString();
    // Turns the leading B into VB. CPCL has just this one vertical form here, so 90 and 270 print
    // alike, and 180 prints like 0.
    if (rotation == 90 || rotation == 270)
        command = u"V" + command;
    return command + lineEnd;
}

}  // namespace

// Rewrites characters outside the basic set as pairs from it; in full-ASCII Code 39 a lower-case a
// is the pair +A. Types other than 2 and 3 come back unchanged.
CString ExpandFullAscii(int type, CString data)
{
    if (type != 2 && type != 3)
        return data;
    CString out;
    for (int i = 0; i < data.GetLength(); ++i) {
        const char16_t unit = data[i];
        // As a signed byte, a low byte of 0x80 or more is negative; it skips the tables and the
        // unit is copied as it is.
        const int8_t low = static_cast<int8_t>(unit & 0xFF);
        int32_t first = -1;
        int32_t second = -1;
        if (low >= 0) {
            if (type == 2)
                MapCode39FullAscii(static_cast<uint32_t>(low), first, second);
            else
                MapCode93FullAscii(static_cast<uint32_t>(low), first, second);
        }
        if (first == -1) {
            out += unit;
            continue;
        }
        out += static_cast<char16_t>(first);
        if (second != -1)
            out += static_cast<char16_t>(second);
    }
    return out;
}

// Every printer type other than ZPL gets the CPCL form. Pass a fresh copy of the data for each
// call: a second ZPL QR call with the same string would put the level prefix into the data again.
CString BuildBarcodeCommand(PrintContext& context, CString& data, int type, int x, int y, int /*width*/, int height,
                            bool /*fit*/, int moduleWidth, float ratio, int rotation, bool checkDigit, int level)
{
    if (LabelPrinterType(context) == kTypeZpl)
        return BuildZpl(context, data, type, x, y, height, moduleWidth, ratio, rotation, checkDigit, level);
    return BuildCpcl(context, data, type, x, y, height, moduleWidth, ratio, rotation, checkDigit, level);
}
