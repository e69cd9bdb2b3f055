// Text fitting on each kind of printer: characters (cut and padded), CPCL (-3) and
// ESC/POS (-30) in millimetres (only cut), ZPL (-4) never, and the PrinterCE component's
// measure for the other types, which without a component are not fitted.
#include "print/engine/TextFitting.h"

#include "runtime/AppState.h"

#include <gtest/gtest.h>

namespace {

// The component as fitting sees it: every character 2 units wide, the blank 1; the
// other operations do nothing here.
class TwoUnitCharacters : public PrinterCeComponent {
public:
    void PrinterCeTextWidth(const CString& text, float& width) override
    {
        ++calls;
        width = 0.0f;
        for (char16_t c : text.View())
            width += c == u' ' ? 1.0f : 2.0f;
    }
    int calls = 0;

    void PrinterCeSelectSwitch(int) override {}
    void PrinterCeChoose(int) override {}
    void PrinterCeSelect(int, int, int, int&) override {}
    void PrinterCeSetAddress(const CString&, int&) override {}
    void PrinterCeMeasure(int) override {}
    void PrinterCePageSize(int, int, float, float, float, float, float, float, int&) override {}
    void PrinterCePaper(int, int, int, int, int, int, int, int, int&) override {}
    void PrinterCeLineWidth(float) override {}
    void PrinterCeVerticalPosition(float) override {}
    void PrinterCeReadVerticalPosition(float&) override {}
    void PrinterCeNewPage() override {}
    bool PrinterCeEndJob(CString&) override { return true; }
    void PrinterCeDiscard() override {}
    void PrinterCeSetBold(bool) override {}
    void PrinterCeSetItalic(bool) override {}
    void PrinterCeSetUnderline(bool) override {}
    void PrinterCeSetInverse(bool) override {}
    void PrinterCeSetFontName(const CString&) override {}
    void PrinterCeSetFontSize(int) override {}
    void PrinterCeSetTextColor(int) override {}
    void PrinterCeRelease() override {}
    void PrinterCeDrawLine(float, float, float, float) override {}
    void PrinterCeDrawCircle(float, float, float) override {}
    void PrinterCeDrawRectangle(float, float, float, float) override {}
    void PrinterCePrintText(const CString&) override {}
    void PrinterCeTextHeight(const CString&, float&) override {}
    void PrinterCeSetAlignment(int) override {}
    void PrinterCeHorizontalPosition(float) override {}
    void PrinterCeSetFillMode(int) override {}
    void PrinterCeSetFillColor(int) override {}
    void PrinterCeDrawPicture(const CString&, float, float, float, float, bool) override {}
    void PrinterCePictureHeight(const CString&, float&) override {}
    void PrinterCeConvertUnits(float, int, int, float&) override {}
};

// A context whose current printer profile has a type that the test sets.
struct Printer {
    Printer() { context.appState = &state; }
    void SetType(int type) { state.currentPrinter.printerType = type; }
    AppState state;
    PrintContext context;
};

enum Align { Left, Right, Center };

CString Fit(const PrintContext& context, Align align, const CString& text, float width)
{
    switch (align) {
    case Left: return FitTextLeft(context, text, width);
    case Right: return FitTextRight(context, text, width);
    default: return FitTextCenter(context, text, width);
    }
}

TEST(TextFitting, CharacterPrinters)
{
    const struct {
        Align align;
        const char16_t* text;
        float width;
        const char16_t* expected;
    } cases[] = {
        {Left, u"abcdefg", 5, u"abcde"},   {Right, u"abcdefg", 5, u"abcde"}, {Center, u"abcdefg", 5, u"abcde"},
        {Left, u"ab", 5, u"ab   "},        {Right, u"ab", 5, u"   ab"},     {Center, u"ab", 5, u"  ab "},
        {Left, u"ab", 0, u""},             {Right, u"ab", -3, u""},          {Center, u"ab", 0, u""},
        {Left, u"", 3, u"   "},            {Left, u"ab", 10.5f, u"ab         "},
        {Center, u"abc", 6, u"  abc "},    {Center, u"abc", 5, u" abc "},
    };
    // A mistyped huge width pads to 10,000 characters at most instead of filling the
    // memory; cutting still applies.
    {
        Printer printer;
        printer.SetType(-1);
        EXPECT_EQ(FitTextLeft(printer.context, u"ab", 2e9f).GetLength(), 10000);
        EXPECT_EQ(FitTextCenter(printer.context, u"ab", 2e9f).GetLength(), 10000);
        EXPECT_EQ(FitTextRight(printer.context, u"ab", 2e9f).GetLength(), 10000);
    }
    for (const int type : {-1, -2, -9, -19, -21, -22, -28}) {
        Printer printer;
        printer.SetType(type);
        const PrintContext& context = printer.context;
        for (const auto& c : cases)
            EXPECT_EQ(Fit(context, c.align, c.text, c.width), CString(c.expected))
                << type << " " << c.align << " " << CString(c.text).ToUtf8() << " " << c.width;
    }
}

TEST(TextFitting, LabelAndReceiptPrintersCutOnly)
{
    Printer printer;
    PrintContext& context = printer.context;
    printer.SetType(-3);
    context.fontName = u"7";  // 12 dots a character
    context.dotsPerMm = 8.0f;
    for (const Align align : {Left, Right, Center}) {
        EXPECT_EQ(Fit(context, align, u"abcdef", 4.5f), CString(u"abc")) << align;  // 3 x 1.5 mm
        EXPECT_EQ(Fit(context, align, u"ab", 10.0f), CString(u"ab")) << align;
        EXPECT_EQ(Fit(context, align, u"ab", -1.0f), CString(u"")) << align;
    }
    printer.SetType(-30);
    context.fontName = u"B";  // 9 dots a cell
    context.fontSize = 2.0f;
    EXPECT_FLOAT_EQ(MeasureEscPosText(context, u"abcd"), 4 * 9 / 8.0f * 2);
    EXPECT_EQ(FitTextRight(context, u"abcdef", 9.0f), CString(u"abcd"));
    EXPECT_EQ(FitTextCenter(context, u"ab", 9.0f), CString(u"ab"));
    context.fontName = u"A";
    EXPECT_FLOAT_EQ(MeasureEscPosText(context, u"abcd"), 4 * 12 / 8.0f * 2);

    printer.SetType(-4);
    EXPECT_EQ(FitTextLeft(context, u"far too long", 1.0f), CString(u"far too long"));
    EXPECT_EQ(FitTextCenter(context, u"x", 10.0f), CString(u"x"));
}

TEST(TextFitting, ResidentCpclFontWidths)
{
    PrintContext context;
    const struct {
        const char16_t* font;
        float size;
        char16_t character;
        float dots;
    } cases[] = {
        {u"0", 0, u'W', 8},   {u"0", 1, u'W', 16},  {u"0", 4, u'i', 32},  {u"0", 6, u'i', 32},  {u"0", 9, u'i', 8},
        {u"1", 0, u':', 8},   {u"1", 0, u'\'', 10}, {u"1", 0, u'|', 14},  {u"1", 0, 0x9B, 14},  {u"1", 0, u'`', 29},
        {u"1", 0, u'@', 22},  {u"1", 0, u'\\', 26}, {u"1", 0, u'"', 19},  {u"1", 0, u',', 10},  {u"1", 0, u'~', 13},
        {u"1", 0, u'_', 24},  {u"1", 0, 0x9C, 24},  {u"1", 0, 0x1F, 24},  {u"2", 0, u'W', 20},  {u"6", 0, u'W', 28},
        {u"7", 0, u'W', 12},  {u"4", 0, u'@', 43},  {u"4", 1, u'W', 39},  {u"4", 1, u'#', 23},  {u"4", 2, u'%', 82},
        {u"4", 2, u'$', 40},  {u"4", 2, 0x9B, 40},  {u"4", 3, u'W', 51},  {u"5", 0, u'|', 5},   {u"5", 1, u'9', 12},
        {u"5", 0, u'_', 12},  {u"5", 0, u'W', 24},  {u"5", 0, u'L', 16},  {u"5", 2, u'W', 40},  {u"5", 2, u'@', 39},
        {u"5", 2, u'H', 31},  {u"5", 2, u'#', 21},  {u"9", 0, u'W', 8},   {u"", 0, u'W', 8},    {u"11", 0, u'W', 8},
    };
    for (const auto& c : cases) {
        context.fontName = c.font;
        context.fontSize = c.size;
        EXPECT_FLOAT_EQ(ZebraCharWidth(context, c.character), c.dots)
            << CString(c.font).ToUtf8() << " size " << c.size << " code " << static_cast<int>(c.character);
    }
    context.fontName = u"1";
    context.fontSize = 0;
    EXPECT_FLOAT_EQ(MeasureZebraText(context, u"Mi"), (28 + 9) / 8.0f);
    context.fontName = u"2";
    EXPECT_FLOAT_EQ(MeasureZebraText(context, u"Mi!"), 3 / 8.0f * 20);
}

TEST(TextFitting, PrinterCeTypesMeasureThroughTheComponent)
{
    Printer printer;
    PrintContext& context = printer.context;
    printer.SetType(0);
    // No component: the text is not fitted at all.
    EXPECT_EQ(FitTextLeft(context, u"abcdef", 2.0f), CString(u"abcdef"));
    EXPECT_EQ(FitTextRight(context, u"ab", 20.0f), CString(u"ab"));

    auto owned = std::make_unique<TwoUnitCharacters>();
    TwoUnitCharacters& component = *owned;
    context.printerCe = std::move(owned);
    for (const int type : {0, 3, -5, -10}) {
        printer.SetType(type);
        EXPECT_EQ(FitTextLeft(context, u"abcdef", 7.0f), CString(u"abc")) << type;
        EXPECT_EQ(FitTextLeft(context, u"ab", 8.0f), CString(u"ab")) << type;   // not padded
        EXPECT_EQ(FitTextRight(context, u"abcdef", 7.0f), CString(u"abc")) << type;
        // Blanks in front until 8 units are reached (4 blanks), then one taken back.
        EXPECT_EQ(FitTextRight(context, u"ab", 8.0f), CString(u"   ab")) << type;
        // " ab " is 6, "  ab  " 8: as wide as asked.
        EXPECT_EQ(FitTextCenter(context, u"ab", 8.0f), CString(u"  ab  ")) << type;
        // "  ab  " is 8 > 7: the last blank goes, 7 is not more than 7.
        EXPECT_EQ(FitTextCenter(context, u"ab", 7.0f), CString(u"  ab ")) << type;
        EXPECT_EQ(FitTextCenter(context, u"ab", 0.0f), CString(u"")) << type;
    }
    EXPECT_GT(component.calls, 0);
}

}  // namespace
