// Text fitting for the fixed-width fields of the report tags. Character printers count
// characters and pad with blanks; CPCL (-3) and ESC/POS (-30) measure millimetres and
// only cut, ZPL (-4) fields are fitted by the ZPL text fields themselves, and every other
// type asks the PrinterCE component; without one such a type is not fitted at all.
#include "print/engine/TextFitting.h"

#include "print/engine/TagSubstitution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kTypeZebraCpcl = -3;
constexpr int kTypeZebraZpl = -4;
constexpr int kTypeEscPos = -30;

// Padding stops at this width: a field of two billion characters (a mistyped width)
// would otherwise fill the memory with blanks. Cutting is not limited.
// differs: print-padding-bounded
constexpr float kMaxPaddedWidth = 10000.0f;

// The character codes that the resident font tables cover.
constexpr int kFirstTableCode = 32;
constexpr int kLastTableCode = 155;

struct WidthRow {
    int width;
    const char16_t* characters;
};

// A per-character width table: the listed characters, every other code the default.
class FontTable {
public:
    FontTable(int defaultWidth, std::initializer_list<WidthRow> rows)
    {
        m_widths.fill(defaultWidth);
        for (const WidthRow& row : rows)
            for (const char16_t* c = row.characters; *c; ++c)
                m_widths[static_cast<size_t>(*c - kFirstTableCode)] = row.width;
        m_default = defaultWidth;
    }
    int Width(char16_t character) const
    {
        if (character < kFirstTableCode || character > kLastTableCode)
            return m_default;
        return m_widths[static_cast<size_t>(character - kFirstTableCode)];
    }

private:
    std::array<int, kLastTableCode - kFirstTableCode + 1> m_widths{};
    int m_default = 0;
};

const FontTable& Font1()
{
    static const FontTable table(24, {{8, u":j"}, {9, u"i"}, {10, u"',."}, {11, u"lr"}, {12, u"]ft"}, {13, u";{}~"},
                                      {14, u"(e|\x9B"}, {15, u" copq"}, {16, u"1I[bhksvx"}, {17, u"!*/Lagnz"},
                                      {18, u"+>Guy"}, {19, u"\")09<?d"}, {20, u"-34CFY"}, {21, u"#$68=J"},
                                      {22, u"7@E"}, {23, u"%&25HOSVw"}, {25, u"DUXZ"}, {26, u"ABNPQR\\m"},
                                      {27, u"^"}, {28, u"MTW"}, {29, u"`"}});
    return table;
}

const FontTable& Font4Small()
{
    static const FontTable table(23, {{8, u"'"}, {10, u"ijl"}, {11, u",.:;"}, {12, u" /I[\\]|"}, {13, u"!ft"},
                                      {14, u"()-`{}"}, {15, u"\"r"}, {17, u"*"}, {20, u"z"}, {21, u"J^dsvxy"},
                                      {22, u"ck"}, {24, u"?abgopq"}, {25, u"+<=>Z~"}, {26, u"FT"}, {27, u"SVX"},
                                      {28, u"&AEKPY"}, {29, u"BU"}, {30, u"CDHRw"}, {31, u"N"}, {32, u"GOQ"},
                                      {35, u"Mm"}, {37, u"%"}, {39, u"W"}, {43, u"@"}});
    return table;
}

const FontTable& Font4Large()
{
    static const FontTable table(51, {{22, u"'"}, {26, u" ,./|"}, {31, u"!()-:;`"}, {36, u"*"}, {40, u"$\x9B"},
                                      {44, u"\""}, {54, u"+<=>"}, {56, u"?"}, {82, u"%"}});
    return table;
}

const FontTable& Font5Small()
{
    static const FontTable table(16, {{5, u"|"}, {6, u" "}, {7, u"'/\\ijl"}, {8, u"!():;[]`ft"}, {10, u",.I^s{}"},
                                      {11, u"cerz"}, {12, u"\"$0123456789?J_agvxy"}, {13, u"#*bo"},
                                      {14, u"+<=>Sdhnpqu\x9B"}, {15, u"FPk"}, {17, u"EZ"}, {18, u"ACDNRUVXYw"},
                                      {19, u"%GHKOQ"}, {20, u"~"}, {21, u"&m"}, {23, u"@"}, {24, u"MW"}});
    return table;
}

const FontTable& Font5Large()
{
    static const FontTable table(21, {{8, u"|"}, {10, u"'"}, {11, u",.l"}, {12, u" /:;\\ij"}, {13, u"t"},
                                      {14, u"!()-[]`f"}, {15, u"Ir"}, {16, u"s"}, {17, u"\"J"}, {18, u"cz"},
                                      {19, u"?e"}, {20, u"^ag{}"}, {22, u"bdhnpqu~"}, {23, u"FPS"}, {24, u"+<=>"},
                                      {25, u"T"}, {26, u"ELZ"}, {28, u"BCR"}, {30, u"ADGKNOQUVXYw"}, {31, u"H"},
                                      {33, u"&m"}, {35, u"%"}, {37, u"M"}, {39, u"@"}, {40, u"W"}});
    return table;
}

// The CPCL fonts whose characters are all as wide as the blank.
bool IsFixedZebraFont(const CString& font)
{
    return font == u"0" || font == u"2" || font == u"6" || font == u"7";
}

float FixedZebraWidth(const PrintContext& context, int length)
{
    return static_cast<float>(length) / context.dotsPerMm * ZebraCharWidth(context, u' ');
}

// The dots of each character of the current CPCL font; for a long text the codes below
// 256 are looked up once instead of once per character.
class ZebraWidths {
public:
    ZebraWidths(const PrintContext& context, int textLength) : m_context(context)
    {
        m_tabled = textLength > static_cast<int>(m_table.size());
        if (m_tabled)
            for (size_t code = 0; code < m_table.size(); ++code)
                m_table[code] = ZebraCharWidth(context, static_cast<char16_t>(code));
    }
    float operator()(char16_t character) const
    {
        return m_tabled && character < m_table.size() ? m_table[character] : ZebraCharWidth(m_context, character);
    }

private:
    const PrintContext& m_context;
    std::array<float, 256> m_table{};
    bool m_tabled = false;
};

bool IsCharacterMeasured(int type)
{
    return type == -1 || type == -2 || type == -9 || type == -19 || type == -21 || type == -22 || type == -28;
}

// Measures as the current printer does; false when the type cannot measure here (a
// PrinterCE-measured type without the component).
class Measure {
public:
    explicit Measure(const PrintContext& context) : m_context(context), m_type(CurrentPrinterType(context))
    {
        if (m_type == kTypeZebraCpcl && IsFixedZebraFont(context.fontName))
            m_fixedDots = ZebraCharWidth(context, u' ');
    }

    bool CharacterMeasured() const { return IsCharacterMeasured(m_type); }
    bool ThroughPrinterCe() const
    {
        return !CharacterMeasured() && m_type != kTypeZebraCpcl && m_type != kTypeEscPos && m_type != kTypeZebraZpl;
    }
    bool Available() const { return !ThroughPrinterCe() || m_context.printerCe != nullptr; }

    bool Width(const CString& text, float& width) const
    {
        if (text.IsEmpty()) {
            width = 0.0f;
            return true;
        }
        if (CharacterMeasured())
            width = static_cast<float>(text.GetLength());
        else if (m_type == kTypeZebraCpcl)
            width = MeasureZebraText(m_context, text);
        else if (m_type == kTypeEscPos)
            width = MeasureEscPosText(m_context, text);
        else if (m_context.printerCe) {
            width = 0.0f;
            m_context.printerCe->PrinterCeTextWidth(text, width);
        }
        else
            return false;
        return true;
    }

    // Whether a text's width follows from its length alone; then the width of that length.
    bool ByLength() const
    {
        return CharacterMeasured() || m_type == kTypeEscPos ||
               (m_type == kTypeZebraCpcl && IsFixedZebraFont(m_context.fontName));
    }
    float WidthOfLength(int length) const
    {
        if (length == 0)
            return 0.0f;
        if (CharacterMeasured())
            return static_cast<float>(length);
        if (m_type == kTypeEscPos)
            return MeasureEscPosLength(m_context, length);
        return static_cast<float>(length) / m_context.dotsPerMm * m_fixedDots;  // as FixedZebraWidth
    }

    // The width of every start of the text in one pass: starts[k] is what Width gives for
    // its first k characters (for the measures that need more than the length).
    bool StartWidths(const CString& text, std::vector<float>& starts) const
    {
        const int length = text.GetLength();
        starts.assign(static_cast<size_t>(length) + 1, 0.0f);
        if (m_type == kTypeZebraCpcl) {
            // The running sum of MeasureZebraText, so that every start gets its value.
            const ZebraWidths widthOf(m_context, length);
            float dots = 0.0f;
            for (int k = 1; k <= length; ++k) {
                dots += widthOf(text.GetAt(k - 1));
                starts[static_cast<size_t>(k)] = dots / m_context.dotsPerMm;
            }
        } else if (m_context.printerCe) {
            m_context.printerCe->PrinterCeStartWidths(text, starts);
            if (starts.size() != static_cast<size_t>(length) + 1)
                return false;
            starts[0] = 0.0f;  // an empty text is not measured
        } else {
            return false;
        }
        return true;
    }

private:
    const PrintContext& m_context;
    int m_type;
    float m_fixedDots = 0.0f;
};

// Removes the last character while the text is wider than the width. False when the
// text could not be measured; the text is then as it was. A text that is too wide is cut
// at the longest start that fits counting down from its end, as taking off one character
// at a time does, with the widths of all its starts measured in one pass.
bool CutEnd(const Measure& measure, CString& text, float width, float& measured)
{
    if (!measure.Width(text, measured))
        return false;
    if (!(measured > width) || text.IsEmpty())
        return true;
    int keep = text.GetLength() - 1;
    if (measure.ByLength()) {
        while (keep > 0 && measure.WidthOfLength(keep) > width)
            --keep;
        measured = measure.WidthOfLength(keep);
    } else {
        std::vector<float> starts;
        if (!measure.StartWidths(text, starts))
            return false;
        while (keep > 0 && starts[static_cast<size_t>(keep)] > width)
            --keep;
        measured = starts[static_cast<size_t>(keep)];
    }
    text = text.Left(keep);
    return true;
}

// differs: print-padding-bounded
// Adds blanks (in front, at the end or both) until the text is as wide as the width; a
// blank that adds no width ends the padding. The blanks that certainly keep the text
// narrower than the width go in at once; only the last few are measured one by one.
bool Pad(const Measure& measure, CString& text, float width, float& measured, bool front, bool end)
{
    width = std::min(width, kMaxPaddedWidth);
    const int perStep = (front ? 1 : 0) + (end ? 1 : 0);
    float step = 0.0f;
    if (perStep > 0 && measured < width && !measure.Width(CString(u' ', perStep), step))
        return false;
    if (step > 0.0f) {
        const float room = std::floor((width - measured) / step) - 2.0f;
        if (room >= 1.0f) {
            const CString blanks(u' ', static_cast<int>(room));
            text = (front ? blanks : CString()) + text + (end ? blanks : CString());
            if (!measure.Width(text, measured))
                return false;
        }
    }
    while (measured < width) {
        const float before = measured;
        if (front)
            text = u" " + text;
        if (end)
            text += u" ";
        if (!measure.Width(text, measured))
            return false;
        if (measured <= before)
            break;
    }
    return true;
}

}  // namespace

CString FitTextLeft(const PrintContext& context, CString text, float width)
{
    if (width < 0.0f)
        width = 0.0f;
    const Measure measure(context);
    if (CurrentPrinterType(context) == kTypeZebraZpl || !measure.Available())
        return text;
    float measured = 0.0f;
    const int length = text.GetLength();
    if (!CutEnd(measure, text, width, measured))
        return text;
    // A text that was cut is as wide as the field allows: it gains no blank.
    const bool cut = text.GetLength() < length;
    if (!cut && measured < width && measure.CharacterMeasured())
        Pad(measure, text, width, measured, false, true);
    return text;
}

namespace {

// Right-aligned (blanks in front) or centred (blanks on both sides, the overshoot of the
// last pair taken off again) in the width; the Zebra and ESC/POS printers align left.
CString FitTextPadded(const PrintContext& context, CString text, float width, bool centre)
{
    if (width < 0.0f)
        width = 0.0f;
    const int type = CurrentPrinterType(context);
    if (type == kTypeZebraZpl)
        return text;
    if (type == kTypeZebraCpcl || type == kTypeEscPos)
        return FitTextLeft(context, text, width);
    const Measure measure(context);
    if (!measure.Available())
        return text;
    const CString original = text;
    float measured = 0.0f;
    if (!CutEnd(measure, text, width, measured))
        return original;
    if (text.GetLength() == original.GetLength() && measured < width) {
        if (!Pad(measure, text, width, measured, true, centre))
            return original;
        if (!centre) {
            if (measure.ThroughPrinterCe() && text.Left(1) == u" ")
                text = text.Mid(1);
        } else if (measured > width) {
            text = text.Left(text.GetLength() - 1);
            if (!measure.Width(text, measured))
                return original;
            if (measured > width)
                text = text.Mid(1);
        }
    }
    return text;
}

}  // namespace

CString FitTextRight(const PrintContext& context, CString text, float width)
{
    return FitTextPadded(context, std::move(text), width, false);
}

CString FitTextCenter(const PrintContext& context, CString text, float width)
{
    return FitTextPadded(context, std::move(text), width, true);
}

float MeasureZebraText(const PrintContext& context, const CString& text)
{
    if (IsFixedZebraFont(context.fontName))
        return FixedZebraWidth(context, text.GetLength());
    const ZebraWidths widthOf(context, text.GetLength());
    float dots = 0.0f;
    for (char16_t c : text.View())
        dots += widthOf(c);
    return dots / context.dotsPerMm;
}

float ZebraCharWidth(const PrintContext& context, char16_t character)
{
    const CString& font = context.fontName;
    const int size = static_cast<int>(context.fontSize);
    const bool small = size == 0 || size == 1;
    if (font == u"0") {
        static const int kBySize[] = {8, 16, 8, 16, 32, 16, 32};
        return static_cast<float>(size >= 0 && size <= 6 ? kBySize[size] : 8);
    }
    if (font == u"1")
        return static_cast<float>(Font1().Width(character));
    if (font == u"2")
        return 20.0f;
    if (font == u"4")
        return static_cast<float>((small ? Font4Small() : Font4Large()).Width(character));
    if (font == u"5")
        return static_cast<float>((small ? Font5Small() : Font5Large()).Width(character));
    if (font == u"6")
        return 28.0f;
    if (font == u"7")
        return 12.0f;
    return context.dotsPerMm;
}

float MeasureEscPosLength(const PrintContext& context, int length)
{
    const char16_t first = context.fontName.IsEmpty() ? 0 : context.fontName.GetAt(0);
    const float cell = (first == u'1' || first == u'b' || first == u'B') ? 9.0f : 12.0f;
    return static_cast<float>(length) * cell / context.dotsPerMm * context.fontSize;
}

float MeasureEscPosText(const PrintContext& context, const CString& text)
{
    return MeasureEscPosLength(context, text.GetLength());
}
