// Text fields of the Zebra label printers: the built-in ZPL fonts and CPCL line heights,
// field widths, line wrapping, one ZPL or CPCL text field per call, and how a field keeps
// data values from becoming printer commands.
#include "print/languages/LabelFields.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "print/engine/TagSubstitution.h"
#include "print/engine/TextFitting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Turns template text into ZPL or CPCL text fields, with lengths held in millimetres and scaled by
// dotsPerMm on output. WriteTextField does the work: it cuts or aligns the text, places it from
// the cursor state in the context, then writes the commands. LabelText carries one flag per
// character telling data from constant text, and only flagged characters are hex-escaped or
// blanked for being special. WriteZplFontCommand sets the fontSize and lineHeight that later field
// calls read, so it has to run before them.
struct ZplFont {
    char16_t letter;
    int baseWidth;      // dots
    float heightRatio;  // height per width
    int gap;            // dots between characters
    int cellWidth;      // dots, without a size
};

constexpr ZplFont kZplFonts[] = {
    {u'A', 5, 1.8f, 1, 6},       {u'B', 17, 0.647f, 2, 9}, {u'C', 10, 1.8f, 2, 12}, {u'D', 10, 1.8f, 2, 12},
    {u'E', 15, 1.86667f, 5, 20}, {u'F', 13, 2.0f, 3, 16}, {u'G', 40, 1.5f, 8, 48}, {u'H', 13, 1.615f, 6, 19},
};

// Returns null unless the name is exactly one letter of the table; callers then use fallbacks of
// their own.
const ZplFont* FindZplFont(const CString& name, bool ignoreCase)
{
    if (name.GetLength() != 1)
        return nullptr;
    const char16_t letter = ignoreCase ? ToUpperUnit(name.GetAt(0)) : name.GetAt(0);
    for (const ZplFont& font : kZplFonts)
        if (font.letter == letter)
            return &font;
    return nullptr;
}

// CPCL line heights in dots by font and size 0..7; a size past a row's end gives 450.
// Fonts 1 and 6 have one height for every size, fractional and above 7 included.
struct CpclFont {
    char16_t name;
    int heights[8];
    // Number of heights in use; the rest of the array is zero and must not be read.
    int count;
    bool everySize;
};

constexpr CpclFont kCpclFonts[] = {
    {u'0', {9, 9, 18, 18, 18, 36, 36, 450}, 8, false}, {u'1', {48}, 1, true},
    {u'2', {12, 24, 450}, 3, false},                   {u'4', {47, 94, 45, 90, 180, 270, 360, 450}, 8, false},
    {u'5', {28, 52, 46, 92, 450}, 5, false},           {u'6', {27}, 1, true},
    {u'7', {24, 48, 450}, 3, false},
};

bool IsControl(char16_t unit)
{
    // Only the low byte counts, so U+010D is treated like a carriage return, while bytes from 0x80
    // up pass as text.
    const unsigned byte = unit & 0xFF;
    return byte < 0x20 || byte == 0x7F;
}

// A character that a ZPL printer reads as a command prefix or not as text.
bool IsZplSpecial(char16_t unit)
{
    const unsigned byte = unit & 0xFF;
    return byte == u'^' || byte == u'~' || IsControl(unit);
}

CString Hex(char16_t unit)
{
    // '^' is 0x5E and becomes "_5E"; the high byte of the unit is dropped.
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    const unsigned byte = unit & 0xFF;
    CString text(u'_');
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    return text;
}

bool IsAlignment(const CString& alignment, char16_t letter)
{
    return alignment.CompareNoCase(CString(letter)) == 0;
}

// The width of a candidate line: millimetres of the CPCL font on type -3, else characters.
float LineWidth(const PrintContext& context, const CString& text)
{
    if (LabelPrinterType(context) == kTypeCpcl)
        return MeasureZebraText(context, text);
    return static_cast<float>(text.GetLength());
}

// Whether ZPL field data of the text needs ^FH: a data value holds a special character
// (a character without its flag is constant text).
bool NeedsFieldHex(const LabelText& text)
{
    const std::u16string_view units = text.text.View();
    // Bounded by both lengths, because the flags may be fewer than the characters.
    const size_t flagged = std::min(units.size(), text.fromData.size());
    for (size_t i = 0; i < flagged; ++i)
        if (text.fromData[i] && IsZplSpecial(units[i]))
            return true;
    return false;
}

// A value Number writes as a whole number: positions in dots mostly are.
bool IsWholeNumber(double value)
{
    // The limit keeps the cast to long long in range and the digits within the 24-character
    // buffers. Infinity fails it and NaN fails the equality, so both go to FormatNumber.
    constexpr double kLargestWhole = 1e12;
    return value == std::floor(value) && std::fabs(value) < kLargestWhole;
}

// Appends ASCII text as it stands.
void WriteAscii(PrintContext& context, std::string_view text)
{
    context.WriteBytes(text.data(), static_cast<int>(text.size()));
}

// Appends Number(value, decimals); whole numbers go straight to the output.
void WriteNumber(PrintContext& context, double value, int decimals)
{
    if (!IsWholeNumber(value)) {
        context.WriteText(FormatNumber(value, 12, decimals, false));
        return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value == 0.0 ? 0LL : static_cast<long long>(value));
    // to_chars adds no terminator, so the length comes from the end pointer.
    context.WriteBytes(digits, static_cast<int>(end.ptr - digits));
}

}  // namespace

LabelText LabelText::Constant(const CString& text)
{
    return LabelText{text, std::vector<bool>(static_cast<size_t>(text.GetLength()), false)};
}

LabelText LabelText::Data(const CString& text)
{
    return LabelText{text, std::vector<bool>(static_cast<size_t>(text.GetLength()), true)};
}

// Resizing leaves the existing flags alone and gives the new characters the flag passed in,
// keeping one flag per character.
void LabelText::Append(const CString& part, bool data)
{
    text += part;
    fromData.resize(static_cast<size_t>(text.GetLength()), data);
}

void LabelText::Append(const LabelText& part)
{
    text += part.text;
    fromData.insert(fromData.end(), part.fromData.begin(), part.fromData.end());
}

LabelText LabelText::Left(int count) const
{
    // The flags are copied whole and then resized to the shortened text. If there were fewer flags
    // than characters, the missing ones are filled with false, that is, as constant text.
    LabelText left{text.Left(count), fromData};
    left.fromData.resize(static_cast<size_t>(left.text.GetLength()));
    return left;
}

int LabelPrinterType(const PrintContext& context)
{
    return CurrentPrinterType(context);
}

CString Number(double value, int decimals)
{
    // Whole numbers (most positions in dots) are written as FormatNumber writes them,
    // without its general conversion.
    if (IsWholeNumber(value)) {
        if (value == 0.0)
            return CString(u"0");
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        return CString(std::u16string(digits, end.ptr));
    }
    return FormatNumber(value, 12, decimals, false);
}

// At 8 dots per millimetre "12.5" becomes "100".
CString ScaleNumberText(const PrintContext& context, const CString& millimetres)
{
    return Number(StringToDouble(millimetres) * context.dotsPerMm, 3);
}

// Reports through escaped whether the caller must write ^FH before the data. A data value "a^b"
// gives "a_5Eb", while a constant '^' stays a command prefix. Once escaping is needed, every
// character must have a flag, since the loop indexes them all.
CString ZplFieldData(const LabelText& text, bool& escaped)
{
    escaped = NeedsFieldHex(text);
    if (!escaped)
        return text.text;
    const int length = text.text.GetLength();
    CString data;
    for (int i = 0; i < length; ++i) {
        const char16_t unit = text.text.GetAt(i);
        // Under ^FH an underscore starts a hex code, so even a constant one has to be encoded or
        // the printer would misread the two characters after it.
        const bool underscore = (unit & 0xFF) == u'_';
        if (underscore || (text.fromData[static_cast<size_t>(i)] && IsZplSpecial(unit)))
            data += Hex(unit);
        else
            data += unit;
    }
    return data;
}

// A CPCL command ends with its line, so a line break inside a data value would start a new
// command. Each control character is replaced by one space, which keeps the length and the flag
// positions unchanged.
CString CpclLineText(const LabelText& text)
{
    CString line = text.text;
    for (int i = 0; i < line.GetLength(); ++i)
        if (text.fromData[static_cast<size_t>(i)] && IsControl(line.GetAt(i)))
            line.SetAt(i, u' ');
    return line;
}

int FitZplFieldLength(const PrintContext& context, const CString& text, float width)
{
    // Case matters here, unlike in WriteZplFontCommand: a font named "a" is not found and its text
    // is not cut.
    const ZplFont* font = FindZplFont(context.fontName, false);
    if (font == nullptr)
        return text.GetLength();
    // Width of one character in millimetres. For font A at 8 dots per millimetre, size 2 gives (16
    // + 1) / 8 = 2.125, and size 0 gives 6 / 8 = 0.75.
    const float cell = context.fontSize != 0.0f
                           ? (context.fontSize * context.dotsPerMm + static_cast<float>(font->gap)) / context.dotsPerMm
                           : static_cast<float>(font->cellWidth) / context.dotsPerMm;
    // Written as a negation so that NaN is caught along with zero and negative widths before the
    // division.
    if (!(cell > 0.0f))
        return text.GetLength();
    // A 20 mm field with 2.125 mm cells holds 9 cells, so 8 characters are kept.
    const double cells = std::floor(static_cast<double>(width / cell));
    // One cell stays free.
    const double keep = cells - 1.0;
    if (keep < 0.0)
        return 0;
    // Compared as doubles, so keep is cast to int only when it is below the text length.
    if (static_cast<double>(text.GetLength()) > keep)
        return static_cast<int>(keep);
    return text.GetLength();
}

CString FitZplFieldText(const PrintContext& context, const CString& text, float width)
{
    return text.Left(FitZplFieldLength(context, text, width));
}

// The width must be in the unit LineWidth measures: millimetres for CPCL, characters otherwise.
CString TakeWrappedLine(const PrintContext& context, TextRest& text, float width)
{
    return TakeWordLine(
        text, width, [&](const CString& part) { return LineWidth(context, part); },
        [&](const CString& part) { return FitTextLeft(context, part, width); });
}

// Rounds the size down to a multiple of the font's base width and stores the result back. Font A
// at 3 mm and 8 dots per millimetre wants 24 dots and gets 20, so fontSize becomes 2.5 and
// lineHeight 1.8 * 20 / 8 * 1.1 = 4.95. Unknown fonts use the measures of font A.
void WriteZplFontCommand(PrintContext& context)
{
    const double wanted = static_cast<double>(context.fontSize * context.dotsPerMm);
    const ZplFont* font = FindZplFont(context.fontName, true);
    const int base = font != nullptr ? font->baseWidth : 5;
    const float ratio = font != nullptr ? font->heightRatio : 1.8f;
    double snapped = std::floor(wanted / base) * base;
    // A size below one base width would snap to zero, so it is raised to one.
    if (snapped == 0.0)
        snapped = base;
    context.lineHeight = static_cast<float>((ratio * snapped / context.dotsPerMm) * 1.1);
    context.fontSize = static_cast<float>(snapped / context.dotsPerMm);
    context.WriteText(u"^CF" + context.fontName + u",," + Number(snapped, 0));
}

float GetBuiltinFontSize(const PrintContext& context)
{
    if (LabelPrinterType(context) == kTypeZpl)
        return -1.0f;
    const CString& name = context.fontName;
    for (const CpclFont& font : kCpclFonts) {
        if (name.GetLength() != 1 || name.GetAt(0) != font.name)
            continue;
        // Sizes match only when exactly equal to a whole number: font 7 at size 1 gives 48 dots,
        // at size 1.5 it gives 450.
        int dots = font.everySize ? font.heights[0] : 450;
        for (int size = 0; size < font.count && !font.everySize; ++size)
            if (context.fontSize == static_cast<float>(size))
                dots = font.heights[size];
        // Font 0 gets 8 extra dots: size 2 gives 18 + 8 = 26, or 3.25 mm at 8 dots per millimetre.
        if (font.name == u'0')
            dots += 8;
        return static_cast<float>(dots) / context.dotsPerMm;
    }
    // Any other font: one millimetre.
    return 1.0f;
}

// Width is read in millimetres for ZPL, but as a whole number of columns when CPCL text is fitted.
// A y of 0 or more is a position, -1 stays on the cursor's line, and any other negative value
// moves down by the height of the last element.
bool WriteTextField(PrintContext& context, const LabelText& text, const CString& alignment, const CString& x,
                    const CString& y, const CString& width)
{
    const int type = LabelPrinterType(context);
    const bool zpl = type == kTypeZpl;
    const double widthValue = StringToDouble(width);
    // The text itself when the field keeps all of it.
    LabelText fitted;
    const LabelText* field = &text;
    CString cpclText;
    if (zpl) {
        const int keep = FitZplFieldLength(context, text.text, static_cast<float>(widthValue));
        // A flag count that differs from the text length also takes this path, because Left brings
        // the two into step before ZplFieldData indexes them.
        if (keep < text.text.GetLength() || text.fromData.size() != static_cast<size_t>(text.text.GetLength())) {
            fitted = text.Left(keep);
            field = &fitted;
        }
    } else {
        const CString line = CpclLineText(text);
        const float columns = static_cast<float>(StringToInt(width));
        if (IsAlignment(alignment, u'R'))
            cpclText = FitTextRight(context, line, columns);
        else if (IsAlignment(alignment, u'C'))
            cpclText = FitTextCenter(context, line, columns);
        else
            cpclText = FitTextLeft(context, line, columns);
    }

    const int yi = StringToInt(y);
    // Runs before the first output of the field and before cursorY is read, so a label break
    // cannot fall between the field's own commands.
    BreakZebraLabelIfNeeded(context, static_cast<float>(StringToDouble(y)), context.lineHeight + 1.0f);

    const bool justified = type == kTypeCpcl && (IsAlignment(alignment, u'C') || IsAlignment(alignment, u'R'));
    if (justified) {
        // Right end of the area in dots: pageArg3 0, width 50 and x 10 at 8 dots per millimetre
        // give 480.
        const double end = ((static_cast<double>(context.pageArg3) + widthValue) + StringToDouble(x)) *
                           context.dotsPerMm;
        context.WriteText((IsAlignment(alignment, u'C') ? CString(u"CENTER ") : CString(u"RIGHT ")) + Number(end, 0) +
                          context.commandEndCr + context.commandEndLf);
    }

    float top = 0.0f;
    if (yi >= 0) {
        top = context.loopOffsetY + static_cast<float>(yi);
        context.cursorY = top;
    } else if (yi == -1) {
        top = context.cursorY;
    } else {
        // Uses the height left by the previous field, so lastElementHeight may be updated only at
        // the end of this method.
        context.cursorY += context.lastElementHeight;
        top = context.cursorY;
    }

    if (zpl) {
        // Written piece by piece into the output: this runs for every field of every label.
        const bool escaped = NeedsFieldHex(*field);
        WriteAscii(context, "^FO");
        WriteNumber(context, StringToDouble(x) * context.dotsPerMm, 3);
        WriteAscii(context, ",");
        WriteNumber(context, static_cast<double>(top * context.dotsPerMm), 0);
        WriteAscii(context, "^FB");
        WriteNumber(context, widthValue * context.dotsPerMm, 3);
        WriteAscii(context, ",1,0,");
        context.WriteText(alignment);
        // ^FH has to stand before ^FD to apply to this field's data.
        WriteAscii(context, escaped ? "^FH^FD" : "^FD");
        if (escaped) {
            bool ignored = false;
            context.WriteText(ZplFieldData(*field, ignored));
        } else {
            context.WriteText(field->text);
        }
        WriteAscii(context, "^FS");
    } else {
        context.WriteText(u"TEXT " + context.fontName + u" " + Number(context.fontSize, 0) + u" " +
                          ScaleNumberText(context, x) + u" " + ScaleNumberText(context, Number(top, 3)) + u" " +
                          cpclText + context.commandEndCr + context.commandEndLf);
    }
    // CPCL justification stays in force until changed, so it is reset here or the following fields
    // would be centred or right-aligned too.
    if (justified)
        context.WriteText(CString(u"LEFT") + context.commandEndCr + context.commandEndLf);
    context.lastElementHeight = context.lineHeight;
    return true;
}
