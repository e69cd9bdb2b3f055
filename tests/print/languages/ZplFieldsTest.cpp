// The pieces of a label one tag at a time: the built-in ZPL fonts and CPCL line heights,
// field widths, line wrapping, the text field's placement, and single tags of the
// interpreter (case of names, unknown tags, counts, AP and DN, CM with a height limit,
// lines with thickness 0, EP with its footer).
#include "LabelTestSupport.h"

#include "print/languages/LabelFields.h"

namespace {

using namespace label_testing;

std::string Output(const PrintContext& context)
{
    return std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                       static_cast<size_t>(context.outputLength));
}

TEST(ZplFieldsTest, FontCommandSnapsTheWidth)
{
    struct Case {
        const char* font;
        float size;
        const char* command;
        float fontSize;
        float lineHeight;
    };
    const Case cases[] = {
        {"D", 1.25f, "^CFD,,10", 1.25f, 2.475f},
        {"D", 2.0f, "^CFD,,10", 1.25f, 2.475f},
        {"d", 0.5f, "^CFd,,10", 1.25f, 2.475f},
        {"G", 12.0f, "^CFG,,80", 10.0f, 16.5f},
        {"Q", 1.0f, "^CFQ,,5", 0.625f, 1.2375f},  // outside the table: base 5, 1.8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        LabelJob job(-4);
        job.context.fontName = c.font;
        job.context.fontSize = c.size;
        WriteZplFontCommand(job.context);
        EXPECT_EQ(Output(job.context), c.command);
        EXPECT_FLOAT_EQ(job.context.fontSize, c.fontSize);
        EXPECT_FLOAT_EQ(job.context.lineHeight, c.lineHeight);
    }
}

TEST(ZplFieldsTest, CpclLineHeights)
{
    struct Case {
        const char* font;
        float size;
        float millimetres;
    };
    for (const Case& c : {Case{"0", 3, 26 / 8.0f}, Case{"0", 9, 458 / 8.0f}, Case{"4", 7, 450 / 8.0f},
                          Case{"2", 2, 450 / 8.0f}, Case{"3", 0, 1.0f}, Case{"6", 5, 27 / 8.0f},
                          // Fonts 1 and 6 have one height for every size.
                          Case{"1", 1.5f, 48 / 8.0f}, Case{"1", 7, 48 / 8.0f}, Case{"1", 8, 48 / 8.0f},
                          Case{"1", 9, 48 / 8.0f}, Case{"6", 1.5f, 27 / 8.0f}, Case{"6", 7, 27 / 8.0f},
                          Case{"6", 8, 27 / 8.0f}, Case{"6", 9, 27 / 8.0f}, Case{"0", 1.5f, 458 / 8.0f}}) {
        SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.size));
        LabelJob job(-3);
        job.context.fontName = c.font;
        job.context.fontSize = c.size;
        EXPECT_FLOAT_EQ(GetBuiltinFontSize(job.context), c.millimetres);
    }
    LabelJob zpl(-4);
    EXPECT_EQ(GetBuiltinFontSize(zpl.context), -1.0f);
}

TEST(ZplFieldsTest, FieldWidthsAndWrapping)
{
    LabelJob job(-4);
    job.context.fontName = u"A";
    job.context.fontSize = 0;
    // Cells of 0.75 mm: 8 in 6 mm, one stays free.
    EXPECT_EQ(FitZplFieldText(job.context, u"ABCDEFGHIJ", 6.0f), CString(u"ABCDEFG"));
    EXPECT_EQ(FitZplFieldText(job.context, u"ABC", 6.0f), CString(u"ABC"));
    job.context.fontName = u"a";  // compared with case here: no cells, the text whole
    EXPECT_EQ(FitZplFieldText(job.context, u"ABCDEFGHIJ", 6.0f), CString(u"ABCDEFGHIJ"));

    TextRest text(u"one two three");
    EXPECT_EQ(TakeWrappedLine(job.context, text, 7.0f), CString(u"one two"));
    EXPECT_EQ(TakeWrappedLine(job.context, text, 7.0f), CString(u"three"));
    EXPECT_EQ(TakeWrappedLine(job.context, text, 7.0f), CString());
    text = TextRest(u"ab\rcdef gh");
    EXPECT_EQ(TakeWrappedLine(job.context, text, 7.0f), CString(u"ab"));
    EXPECT_EQ(TakeWrappedLine(job.context, text, 7.0f), CString(u"cdef gh"));
}

TEST(ZplFieldsTest, TextFieldPlacement)
{
    struct Case {
        const char* y;
        const char* field;
        float cursor;
    };
    // The cursor stands at 10 mm, the last element was 4 mm high, the loop offset is 2.
    for (const Case& c : {Case{"5", "^FO80,56^FB400,1,0,C^FDx^FS", 7.0f}, Case{"5.7", "^FO80,56^FB400,1,0,C^FDx^FS", 7.0f},
                          Case{"-1", "^FO80,80^FB400,1,0,C^FDx^FS", 10.0f},
                          Case{"-2", "^FO80,112^FB400,1,0,C^FDx^FS", 14.0f}}) {
        SCOPED_TRACE(c.y);
        LabelJob job(-4);
        job.context.fontName = u"D";
        job.context.fontSize = 1.25f;
        job.context.lineHeight = 2.475f;
        job.context.cursorY = 10;
        job.context.lastElementHeight = 4;
        job.context.loopOffsetY = 2;
        ASSERT_TRUE(WriteTextField(job.context, LabelText::Constant(u"x"), u"C", u"10", CString(c.y), u"50"));
        EXPECT_EQ(Output(job.context), c.field);
        EXPECT_FLOAT_EQ(job.context.cursorY, c.cursor);
        EXPECT_FLOAT_EQ(job.context.lastElementHeight, 2.475f);
    }
}

// The label frame: products in single precision, ZPL rounded to whole dots, CPCL to three
// decimals; an automatic length reaches the bottom of the current line plus one dot (ZPL,
// with the top margin) or one millimetre (CPCL, without it).
TEST(ZplFieldsTest, LabelFrames)
{
    struct Case {
        int type;
        float dots;
        float height;
        float left;
        float top;
        const char* frame;
    };
    const Case cases[] = {
        {-4, 12, 30, 1, 1, "^XA^MNN^MUD^PON^LL360^LH12,12"},
        {-3, 12, 30, 1, 1, "! 12 200 200 360 1\r\n"},
        {-4, 8, 40, 2, 3, "^XA^MNN^MUD^PON^LL320^LH16,24"},
        {-5, 8, 40, 2, 3, "! 16 200 200 320 1\r\n"},
        {-4, 8, 12.35f, 0, 0, "^XA^MNN^MUD^PON^LL99^LH0,0"},
        {-3, 8, 12.35f, 0, 0, "! 0 200 200 98.8 1\r\n"},
        // Automatic length: cursor 5, line height 2.25, top margin 3.
        {-4, 8, 0, 0, 3, "^XA^MNN^MUD^PON^LL83^LH0,24"},
        {-3, 8, 0, 0, 3, "! 0 200 200 66 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        LabelJob job(c.type);
        job.context.dotsPerMm = c.dots;
        job.context.pageHeight = c.height;
        job.context.pageArg3 = c.left;
        job.context.pageArg4 = c.top;
        job.context.cursorY = 5;
        job.context.lineHeight = 2.25f;
        EXPECT_EQ(BuildLabelFrame(job.context), CString::FromUtf8(c.frame));
    }
}

// Single tags on a label of automatic length (the frame and the default font left out).
struct TagCase {
    const char* name;
    int type;
    const char* tags;
    const char* body;  // the output between the font command (ZPL) or frame (CPCL) and the end
    const char* error;
};

std::string Body(int type, const std::string& bytes)
{
    const size_t start = type == -4 ? bytes.find("^CFD,,10") + 8 : bytes.find("\r\n") + 2;
    const size_t end = type == -4 ? bytes.rfind("^XZ") : bytes.rfind("PRINT\r\n");
    return start <= end && end != std::string::npos ? bytes.substr(start, end - start) : bytes;
}

TEST(ZplFieldsTest, SingleTags)
{
    const TagCase cases[] = {
        {"lower-case names", -4, "<ct l 0 0 20>a</CT><md 0>", "^FO0,0^FB160,1,0,l^FDa^FS^MD-60^MD30", ""},
        {"an unknown tag changes nothing", -4, "<ZZ 1 2><CT L 0 0 20>a</CT>", "^FO0,0^FB160,1,0,L^FDa^FS", ""},
        {"MD on CPCL writes nothing", -3, "<MD 4>", "", ""},
        {"LN of thickness 0 is one dot", -4, "<LN 0 0 10 0 0>", "^FO0,0^GD80,0,1,B,L^FS", ""},
        {"CX on CPCL", -3, "<CX 1 2 11 12 0.5>", "BOX 8 16 88 96 4\r\n", ""},
        {"CF on CPCL writes nothing", -3, "<CF 5 -2 3 0>", "", ""},
        {"AP inside AP starts again", -4, "<AP><CT L 0 0 0>lost</CT><AP><CT L 0 0 0>kept</CT></AP L 0 0 20>",
         "^FO0,0^FB160,1,0,L^FDkept^FS", ""},
        {"DN of another copy adds nothing to AP", -4,
         "<AP><CT L 0 0 0>a</CT><DN 2 L 0 0 0>b</DN></AP L 0 0 20>", "^FO0,0^FB160,1,0,L^FDa^FS", ""},
        {"CM stops under its height", -4, "<CM 0 5 T L 0 0 30 -1 4.9>",
         "^FO0,0^FB240,1,0,L^FDl1^FS^FO0,20^FB240,1,0,L^FDl2^FS", ""},
        {"CM without a limit at an absolute y", -4, "<CM 0 5 T L 0 0 30 -1 -1>",
         "^FO0,0^FB240,1,0,L^FDl1^FS^FO0,20^FB240,1,0,L^FDl2^FS^FO0,40^FB240,1,0,L^FDl3^FS", ""},
        {"EP count", -4, "<CT L 0 0 9>a</CT><EP 1>", "", "667:Wrong Number of arguments for the function:EP"},
        {"CF count", -4, "<CT L 0 0 9>a</CT><CF 1 2 3>", "", "210:Wrong Number of arguments for the function:CF"},
        {"PT count", -4, "<CT L 0 0 9>a</CT><PT 1 2 3>", "", "879:Wrong Number of arguments for the function:PT"},
        {"LP count", -4, "<CT L 0 0 9>a</CT><LP 1>", "", "177:Wrong Number of arguments for the function:LP"},
        {"IM missing file", -4, "<CT L 0 0 9>a</CT><IM 1 2 3 4 5>x</IM>", "",
         "605:Error opening temporary image file for printing!"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        LabelJob job(c.type);
        job.context.memorySlotsInitial[5] = u"l1\rl2\rl3";
        const std::string bytes = job.Run(std::string("<PP 60 0 0 0 0 0>") + c.tags + "<EF>");
        if (*c.error == 0) {
            EXPECT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
            EXPECT_EQ(Body(c.type, bytes), c.body);
        } else {
            EXPECT_EQ(job.result, 0);
            EXPECT_EQ(job.context.errorText.ToUtf8().substr(0, std::string(c.error).size()), c.error);
        }
    }
}

TEST(ZplFieldsTest, EpPlacesTheRecordedFooterOnce)
{
    // The footer recorded by the pre-scan closes the first label; the template's own PF
    // on the second keeps EP from adding it again.
    LabelJob job(-4);
    const std::string bytes = job.Run("<PP 60 0 0 0 0 0><CT L 0 0 20>one</CT><EP><CT L 0 0 20>two</CT>"
                                      "<PF 30><CT L 0 -2 20>foot</CT></PF><EP><EF>");
    ASSERT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
    EXPECT_EQ(ReadZpl(bytes).texts, (std::vector<std::string>{"one", "foot", "two", "foot"}));
    EXPECT_EQ(ReadZpl(bytes).starts, 3);
}

}  // namespace
