// The label break before an element: the room test with and without a page footer, the
// closed label's frame (ZPL and CPCL, whole and fractional offsets), the page header on
// the new label and the font state restored after it; a label without a fixed length
// never breaks.
#include "LabelTestSupport.h"

#include "print/languages/LabelFields.h"

#include "../engine/TagOperationsSupport.h"

namespace {

using namespace label_testing;

std::string Output(const PrintContext& context)
{
    return std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                       static_cast<size_t>(context.outputLength));
}

struct BreakCase {
    const char* name;
    int type;
    float pageHeight, left, top, bottom;
    double footer;
    float y, height;
    bool breaks;
    const char* closed;  // the output after the break up to the new placeholder
};

TEST(LabelBreakTest, RoomTestAndClosedLabel)
{
    const BreakCase cases[] = {
        {"96 of 96.1 fits", -4, 100, 0, 2, 2, 0, 90, 6, false, ""},
        {"96.2 breaks", -4, 100, 0, 2, 2, 0, 90, 6.2f, true, "^XZ^XA^MNN^MUD^PON^LL800^LH0,16"},
        {"label home", -4, 100, 2, 3, 0, 0, 90, 9, true, "^XZ^XA^MNN^MUD^PON^LL800^LH16,24"},
        {"CPCL offset 16.5", -3, 100, 2.0625f, 0, 0, 0, 99, 2, true, "PRINT\r\n! 16.5 200 200 800 1\r\n"},
        {"CPCL offset 16", -5, 100, 2, 0, 0, 0, 99, 2, true, "PRINT\r\n! 16 200 200 800 1\r\n"},
        {"footer at 30 fits", -4, 100, 0, 0, 0, 30, 20, 10.05f, false, ""},
        {"footer at 30 breaks", -4, 100, 0, 0, 0, 30, 20, 10.15f, true, "^XZ^XA^MNN^MUD^PON^LL800^LH0,0"},
        {"no fixed length", -4, 0, 0, 0, 0, 0, 1000, 1000, false, ""},
        {"at the cursor", -4, 50, 0, 0, 0, 0, -1, 11, true, "^XZ^XA^MNN^MUD^PON^LL400^LH0,0"},
        {"next line", -4, 50, 0, 0, 0, 0, -2, 6, true, "^XZ^XA^MNN^MUD^PON^LL400^LH0,0"},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        LabelJob job(c.type);
        PrintContext& context = job.context;
        context.pageHeight = c.pageHeight;
        context.pageArg3 = c.left;
        context.pageArg4 = c.top;
        context.pageArg6 = c.bottom;
        context.footerHeight = c.footer;
        context.cursorY = 40;
        context.lastElementHeight = 5;
        WriteFramePlaceholder(context);
        context.WriteText(u"body");
        EXPECT_TRUE(BreakZebraLabelIfNeeded(context, c.y, c.height));
        const std::string output = Output(context);
        if (!c.breaks) {
            EXPECT_EQ(output, "[PAPEL]body");
            EXPECT_EQ(context.pageNumber, 1);
            continue;
        }
        const std::string closed = std::string(c.closed);
        const std::string frame = closed.substr(closed.find(c.type == -4 ? "^XA" : "!"));
        EXPECT_EQ(output, frame + "body" + closed.substr(0, closed.find(frame)) + "[PAPEL]");
        EXPECT_EQ(context.pageNumber, 2);
        EXPECT_EQ(context.cursorY, 0.0f);
        EXPECT_EQ(context.loopOffsetY, c.type == -4 ? 0.0f : c.top);
        EXPECT_EQ(context.labelFramePos, static_cast<int>(output.size()) - 7);
    }
}

TEST(LabelBreakTest, PageHeaderAndFontStateOnTheNewLabel)
{
    // CPCL: the header switches underlining off and changes the font; the element that
    // broke the label is drawn underlined in its own font again.
    LabelJob cpcl(-3);
    PrintContext& context = cpcl.context;
    context.pageHeight = 20;
    context.pageHeaderText = u"<UN 0><FN 7><CT L 0 0 20>Head</CT>";
    context.fontName = u"4";
    context.fontSize = 1;
    context.fontUnderline = true;
    WriteFramePlaceholder(context);
    ASSERT_TRUE(BreakZebraLabelIfNeeded(context, 18, 5));
    EXPECT_EQ(Output(context), "! 0 200 200 160 1\r\nPRINT\r\n[PAPEL]UNDERLINE OFF\r\nTEXT 7 1 0 0 Head\r\n"
                               "UNDERLINE ON\r\n");
    EXPECT_TRUE(context.fontUnderline);
    EXPECT_EQ(context.fontName, CString(u"4"));
    EXPECT_FLOAT_EQ(context.lineHeight, 94.0f / 8.0f);

    // ZPL: the header's font command is followed by the one of the font in force.
    LabelJob zpl(-4);
    PrintContext& label = zpl.context;
    label.pageHeight = 20;
    label.pageHeaderText = u"<FN G><FS 5><CT L 0 0 40>Head</CT>";
    label.fontName = u"D";
    label.fontSize = 1.25f;
    WriteFramePlaceholder(label);
    ASSERT_TRUE(BreakZebraLabelIfNeeded(label, 18, 5));
    EXPECT_EQ(Output(label), "^XA^MNN^MUD^PON^LL160^LH0,0^XZ[PAPEL]^CFG,,40^CFG,,40^FO0,0^FB320,1,0,L^FDHead^FS^CFD,,10");

    // A header taller than the label is placed whole on the new label, without breaking
    // it again.
    LabelJob tall(-4);
    tall.context.pageHeight = 10;
    tall.context.pageHeaderText = u"<CT L 0 0 20>a</CT><CT L 0 8 20>b</CT><CT L 0 16 20>c</CT>";
    WriteFramePlaceholder(tall.context);
    ASSERT_TRUE(BreakZebraLabelIfNeeded(tall.context, 9, 5));
    EXPECT_EQ(tall.context.pageNumber, 2);
    EXPECT_EQ(ReadZpl(Output(tall.context)).texts, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LabelBreakTest, ABlockTallerThanTheLabelIsPlacedWhole)
{
    // The PD block breaks the first label where it stands; replayed under the header of
    // a later label it is taller than that label, is written whole and breaks nothing again.
    LabelJob job(-4);
    print_engine_testing::FillSlot(job.context, 0, {{u"r1"}, {u"r2"}, {u"r3"}});
    const std::string bytes = job.Run("<PP 50 10 0 0 0 0><PD 1><CT L 0 0 20>b1</CT><CT L 0 -2 20>b2</CT>"
                                      "<CT L 0 -2 20>b3</CT><CT L 0 -2 20>b4</CT></PD>"
                                      "<LP 1 6><CA 1 0 T L 0 0 20 -1></LP><EF>");
    ASSERT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
    const LabelStream stream = ReadZpl(bytes);
    EXPECT_EQ(stream.starts, 3);
    EXPECT_EQ(stream.ends, 3);
    EXPECT_EQ(stream.texts,
              (std::vector<std::string>{"b1", "b2", "b3", "b4", "r1", "r2", "b1", "b2", "b3", "b4", "r3"}));
}

TEST(LabelBreakTest, ReplaceInOutputReplacesEveryOccurrence)
{
    LabelJob job(-4);
    job.context.WriteText(u"ab[X]cd[X]");
    ReplaceInOutput(job.context, u"[X]", u"long text");
    EXPECT_EQ(Output(job.context), "ablong textcdlong text");
    ReplaceInOutput(job.context, u"long text", u"-");
    EXPECT_EQ(Output(job.context), "ab-cd-");
    ReplaceInOutput(job.context, u"none", u"x");
    EXPECT_EQ(Output(job.context), "ab-cd-");
}

}  // namespace
