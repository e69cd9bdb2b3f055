// Text fitting on each kind of printer: characters (cut and padded), CPCL (-3) and
// ESC/POS (-30) in millimetres (only cut), ZPL (-4) never, and the PrinterCE component's
// measure for the other types, which without a component are not fitted.
#include "print/engine/TextFitting.h"

#include "print/engine/PrinterComponents.h"
#include "print/engine/TagSubstitution.h"
#include "runtime/AppState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
        // A text that was cut gains no blank, though its cut is narrower than the width.
        {Left, u"abcdefghijklm", 10.5f, u"abcdefghij"},
        {Right, u"abcdefghijklm", 10.5f, u"abcdefghij"},
        {Center, u"abcdefghijklm", 10.5f, u"abcdefghij"},
        {Left, u"abcdefghij", 10.5f, u"abcdefghij "},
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

// Fitting as it was first written: one character off the end and one blank on at a
// time, each step measured again. The fitting of today must give what this gives.
CString OneStepFit(const PrintContext& context, Align align, CString text, float width)
{
    if (width < 0.0f)
        width = 0.0f;
    const int type = CurrentPrinterType(context);
    if (type == -4)
        return text;
    const bool characters = type == -1 || type == -2 || type == -9 || type == -19 || type == -21 || type == -22 ||
                            type == -28;
    const bool throughComponent = !characters && type != -3 && type != -30;
    if (throughComponent && !context.printerCe)
        return text;
    if (type == -3 || type == -30)
        align = Left;
    const std::function<float(const CString&)> measure = [&](const CString& part) {
        if (part.IsEmpty())
            return 0.0f;
        if (characters)
            return static_cast<float>(part.GetLength());
        if (type == -3)
            return MeasureZebraText(context, part);
        if (type == -30)
            return MeasureEscPosText(context, part);
        float measured = 0.0f;
        context.printerCe->PrinterCeTextWidth(part, measured);
        return measured;
    };
    float measured = measure(text);
    bool cut = false;
    while (measured > width && !text.IsEmpty()) {
        text = text.Left(text.GetLength() - 1);
        measured = measure(text);
        cut = true;
    }
    const bool pad = !cut && (align == Left ? characters && measured < width : measured < width);
    if (!pad)
        return text;
    const float limit = std::min(width, 10000.0f);
    while (measured < limit) {
        const float before = measured;
        if (align != Left)
            text = u" " + text;
        if (align != Right)
            text += u" ";
        measured = measure(text);
        if (measured <= before)
            break;
    }
    if (align == Right && throughComponent && text.Left(1) == u" ")
        text = text.Mid(1);
    if (align == Center && measured > width) {
        text = text.Left(text.GetLength() - 1);
        if (measure(text) > width)
            text = text.Mid(1);
    }
    return text;
}

// A printer of each way of measuring: its type, and the font and component it uses.
struct PrinterSetup {
    const char* name;
    int type;
    const char16_t* font;
    float size;
    bool hostComponent;
    bool twoUnitComponent;
};

const PrinterSetup kSetups[] = {
    {"characters", -1, u"", 0, false, false},
    {"CPCL font 1", -3, u"1", 0, false, false},
    {"CPCL font 4 small", -3, u"4", 0, false, false},
    {"CPCL font 4 large", -3, u"4", 3, false, false},
    {"CPCL font 5", -3, u"5", 1, false, false},
    {"CPCL font 7", -3, u"7", 0, false, false},
    {"CPCL unknown font", -3, u"9", 0, false, false},
    {"ESC/POS A", -30, u"A", 1, false, false},
    {"ESC/POS B double", -30, u"B", 2, false, false},
    {"component, each start measured", 3, u"", 0, false, true},
    {"host component", 3, u"Times New Roman", -9, true, false},
    {"host component bold", -10, u"Courier", -12, true, false},
};

void Prepare(Printer& printer, const PrinterSetup& setup)
{
    printer.SetType(setup.type);
    printer.context.fontName = setup.font;
    printer.context.fontSize = setup.size;
    printer.context.dotsPerMm = 8.0f;
    if (setup.twoUnitComponent)
        printer.context.printerCe = std::make_unique<TwoUnitCharacters>();
    if (setup.hostComponent) {
        printer.context.printerCe = CreateHostPrinterCe();
        printer.context.printerCe->PrinterCeSetFontName(setup.font);
        printer.context.printerCe->PrinterCeSetFontSize(static_cast<int>(setup.size));
        printer.context.printerCe->PrinterCeSetBold(setup.type == -10);
    }
}

// A text of many kinds of characters: narrow and wide letters, blanks, digits, signs,
// letters beyond ASCII and one the code page does not have.
CString MixedText(int length)
{
    const std::u16string pattern = u"Wi lj MMM 0.5% @|\"\u00C4\u00DF\u20AC\u4E2D x  ";
    std::u16string text;
    while (static_cast<int>(text.size()) < length)
        text += pattern;
    text.resize(static_cast<size_t>(length));
    return CString(text);
}

TEST(TextFitting, CutsAndPadsAsOneStepAtATimeDoes)
{
    const CString texts[] = {u"", u"a", u"hello world", u"WWWWWWWWWWWW", u"iiiiiiiiiiiiiiiiiiii", MixedText(37),
                             MixedText(300)};
    const float widths[] = {0.0f, 0.4f, 1.0f, 3.0f, 7.25f, 10.0f, 22.5f, 40.0f, 150.0f, 1000.0f};
    for (const PrinterSetup& setup : kSetups) {
        Printer printer;
        Prepare(printer, setup);
        for (const CString& text : texts)
            for (const float width : widths)
                for (const Align align : {Left, Right, Center})
                    EXPECT_EQ(Fit(printer.context, align, text, width), OneStepFit(printer.context, align, text, width))
                        << setup.name << " align " << align << " width " << width << " text " << text.ToUtf8();
    }
}

// A text of a million characters (far beyond the 65,535 bytes the PDF library measures
// in one call) is fitted as the start that holds the answer is: the cut depends only on
// that start.
TEST(TextFitting, AMillionCharactersAreFittedLikeTheirStart)
{
    const CString whole = MixedText(1000000);
    const CString start = whole.Left(600);
    for (const PrinterSetup& setup : kSetups) {
        if (setup.twoUnitComponent)
            continue;  // measures each start on its own: a test of its own below
        Printer printer;
        Prepare(printer, setup);
        for (const float width : {0.0f, 25.0f, 150.0f})
            for (const Align align : {Left, Right, Center}) {
                const CString fitted = Fit(printer.context, align, whole, width);
                EXPECT_EQ(fitted, OneStepFit(printer.context, align, start, width))
                    << setup.name << " align " << align << " width " << width;
                EXPECT_LT(fitted.GetLength(), 600) << setup.name;
            }
    }
}

// The component's widths of every start, summed in one pass by the host component, are
// what it measures for each start; texts past the library's 65,535 bytes are measured
// whole, in pieces.
TEST(TextFitting, HostComponentMeasuresEveryStartAsEachAlone)
{
    std::unique_ptr<PrinterCeComponent> host = CreateHostPrinterCe();
    host->PrinterCeSetFontName(u"Arial");
    host->PrinterCeSetFontSize(-11);
    const CString text = MixedText(400);
    std::vector<float> starts;
    host->PrinterCeStartWidths(text, starts);
    ASSERT_EQ(starts.size(), 401u);
    for (int k = 0; k <= text.GetLength(); ++k) {
        float alone = -1.0f;
        host->PrinterCeTextWidth(text.Left(k), alone);
        EXPECT_EQ(starts[static_cast<size_t>(k)], alone) << k;
    }
    // The default form of a component measures each start itself.
    TwoUnitCharacters two;
    two.PrinterCeStartWidths(u"a b", starts);
    EXPECT_EQ(starts, (std::vector<float>{0.0f, 2.0f, 3.0f, 5.0f}));

    float one = 0.0f;
    host->PrinterCeTextWidth(u"W", one);
    ASSERT_GT(one, 0.0f);
    for (const int length : {65535, 65536, 200000}) {
        float width = 0.0f;
        host->PrinterCeTextWidth(CString(u'W', length), width);
        EXPECT_FLOAT_EQ(width, one * static_cast<float>(length)) << length;
    }
    host->PrinterCeStartWidths(CString(u'W', 70000), starts);
    ASSERT_EQ(starts.size(), 70001u);
    EXPECT_FLOAT_EQ(starts.back(), one * 70000.0f);
}

// The word wrap as it was first written, taking the rest of the text off word by word.
template <typename WidthOf, typename Cut>
CString WordByWordLine(CString& text, float width, WidthOf&& widthOf, Cut&& cut)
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

std::vector<CString> WrapAll(const CString& text, float width, bool wordByWord)
{
    const auto widthOf = [](const CString& part) { return static_cast<float>(part.GetLength()); };
    const auto cut = [&](const CString& part) { return part.Left(static_cast<int>(width)); };
    std::vector<CString> lines;
    if (wordByWord) {
        CString rest = text;
        while (!rest.IsEmpty())
            lines.push_back(WordByWordLine(rest, width, widthOf, cut));
        return lines;
    }
    TextRest rest(text);
    while (!rest.IsEmpty())
        lines.push_back(TakeWordLine(rest, width, widthOf, cut));
    return lines;
}

TEST(TextFitting, WordWrapTakesTheLinesWordByWordWrappingTakes)
{
    const CString texts[] = {
        u"",
        u"one",
        u"one two three four five",
        u"one\rtwo three\rfour",
        u"a long\rline before its carriage return",
        u"nospacesatall",
        u"no\rspaces\rbut\rreturns",
        u"  leading and trailing  ",
        u"word\r\r\rwith several returns and words",
        u"supercalifragilistic word and more",
        u"a b c d e f g h i j k l m n o p",
        u"tail without return\r",
    };
    for (const CString& text : texts)
        for (const float width : {0.0f, 1.0f, 3.0f, 5.0f, 8.0f, 12.5f, 100.0f})
            EXPECT_EQ(WrapAll(text, width, false), WrapAll(text, width, true))
                << text.ToUtf8() << " width " << width;
}

// A million characters of words (and one far carriage return) wrap into their lines in
// one pass over the text: every line as wide as the words allow, nothing lost.
TEST(TextFitting, AMillionCharactersOfWordsWrap)
{
    std::u16string words;
    while (words.size() < 1000000)
        words += u"alpha be gamma ";
    words += u"\rend";
    const std::vector<CString> lines = WrapAll(CString(words), 20.0f, false);
    ASSERT_GT(lines.size(), 50000u);
    // Only blanks and the carriage return go between lines; the letters come back in order.
    const auto letters = [](std::u16string_view text) {
        std::u16string kept;
        for (const char16_t c : text)
            if (c != u' ' && c != u'\r')
                kept += c;
        return kept;
    };
    std::u16string joined;
    for (const CString& line : lines) {
        EXPECT_LE(line.GetLength(), 20) << line.ToUtf8();
        joined += letters(line.View());
    }
    EXPECT_EQ(joined, letters(words));
    EXPECT_EQ(lines.front(), CString(u"alpha be gamma alpha"));
    EXPECT_EQ(lines.back(), CString(u"end"));
}

}  // namespace
