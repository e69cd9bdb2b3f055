// Label jobs of printer types -4 (ZPL), -3 and -5 (CPCL) written to an output file and
// compared byte for byte with golden files: frames, fonts, text fields, lines, boxes and
// circles, page headers, footers, PD blocks, nested loops, page breaks on fixed and
// automatic lengths, DN and copies; each stream also has as many label starts and ends
// as pages, and every field closed.
#include "LabelTestSupport.h"

#include "../engine/TagOperationsSupport.h"

namespace {

using namespace label_testing;
using print_engine_testing::FillSlot;

struct GoldenCase {
    const char* golden;
    int type;
    const char* text;
    int pages;
};

// Slot 1 holds three rows, slot 2 two rows; memory slot 5 a name.
void FillData(PrintContext& context)
{
    FillSlot(context, 0, {{u"A1", u"1.5"}, {u"A2", u"2.25"}, {u"A3", u"3"}});
    FillSlot(context, 1, {{u"B1"}, {u"B2"}});
    context.memorySlotsInitial[5] = u"Ann Smith";
    context.memorySlotsInitial[6] = u"l1\nl2\r\nl3\nl4";
}

TEST(LabelJobsTest, JobsEqualTheirGoldenFiles)
{
    const GoldenCase cases[] = {
        // The frame of the worked example with a centred field.
        {"frame.zpl", -4, "<PR 8><PP 60 40 2 3 0 0><CT C 10 5 50>Hello</CT><EF>", 1},
        {"frame.cpcl", -3, "<PR 8><PP 60 40 2 3 0 0><CT C 10 5 50>Hello</CT><EF>", 1},
        {"frame-plain.cpcl", -5, "<PR 8><PP 60 40 2 3 0 0><CT R 10 5 50>Hello</CT><EF>", 1},
        // Lines, boxes and circles.
        {"graphics.zpl", -4,
         "<PP 100 0 0 0 0 0><LN 10 5 60 10 0.5><LN 10 30 60 5 0.25><LN 10 40 10 60 -1.5><CX 10 -1 60 20 2>"
         "<CF 30 70 10 1><EF>",
         1},
        {"graphics.cpcl", -3,
         "<PP 100 0 0 0 0 0><LN 10 5 60 10 0.5><CX 10 20 60 30 0.5><CF 30 70 10 1><EF>", 1},
        // Fonts: FN and FS on ZPL (the size snaps to the font's base width) and CPCL.
        {"fonts.zpl", -4, "<PP 80 0 0 0 0 0><FN G><FS 12><CT L 0 0 70>Big</CT><FN A><FS 0><CT L 0 -2 6>ABCDEFGHIJ</CT><EF>",
         1},
        {"fonts.cpcl", -3,
         "<PP 80 0 0 0 0 0><FN 4><FS 1><CT L 0 0 70>Big</CT><UN Y><CT L 0 -2 70>Under</CT><UN 0>"
         "<CT R 10 -2 40>Right</CT><EF>",
         1},
        {"fonts-plain.cpcl", -5, "<PP 80 0 0 0 0 0><FN 7><FS 1><UN Y><CT C 10 0 40>Plain</CT><MD 9><EF>", 1},
        // A page header, a PD block, a loop with a nested loop, a page number and the
        // footer on an automatic length.
        {"sections.zpl", -4,
         "<PP 50 0 0 0 0 0><PH><CT L 0 0 40>Header</CT></PH><PD 1><CT L 0 -2 40>Block</CT></PD>"
         "<LP 1 5><CA 1 0 T L 0 10 20 -1><LP 2 3><CA 2 0 T L 25 10 20 -1></LP></LP>"
         "<PF 40><CT L 0 -2 40>Footer</CT></PF><PN L 30 -1 10><EF>",
         1},
        // Fixed length: the loop breaks the label; the footer recorded by the pre-scan
        // closes it, and the header and the loop's block are replayed on the new one,
        // where the template's own footer stands in the flow.
        {"breaks.zpl", -4,
         "<PP 50 30 0 0 0 0><PH><CT L 0 0 40>Header</CT></PH><PD 1><CT L 0 -2 40>Block</CT></PD>"
         "<LP 1 9><CA 1 0 T L 0 10 20 -1><CA 1 1 T R 25 -1 20 2></LP>"
         "<PF 25><CT L 0 -2 40>Footer</CT><PN L 30 -1 10></PF><EF>",
         2},
        {"breaks.cpcl", -3,
         "<PP 50 30 2 1 0 0><PH><CT L 0 0 40>Header</CT></PH>"
         "<LP 1 8><CA 1 0 T L 0 10 20 -1><BR 2></LP><TP><CT L 0 0 40>Last</CT><EF>",
         3},
        // AP with BR, CM lines, DN of the first copy, a memory slot.
        {"texts.zpl", -4,
         "<PP 60 0 0 0 0 0><AP><CT L 0 0 0>Dear </CT><CA 0 5 T L 0 0 0 -1><BR><PN L 0 0 0></AP L 0 0 40>"
         "<DN 1 L 0 0 40>copy one</DN><CM 0 5 T L 0 -2 30 -1 -1><CM 0 6 T L 0 -1 30 -1 5><MD 5><EF>",
         1},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.golden);
        LabelJob job(c.type);
        FillData(job.context);
        job.context.copiesLeft = -1;
        const std::string bytes = job.Run(c.text);
        EXPECT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
        EXPECT_TRUE(job.context.errorText.IsEmpty()) << job.context.errorText.ToUtf8();
        ExpectGolden(c.golden, bytes);
        const LabelStream stream = c.type == -4 ? ReadZpl(bytes) : ReadCpcl(bytes);
        EXPECT_EQ(stream.starts, c.pages);
        EXPECT_EQ(stream.ends, c.pages);
        EXPECT_EQ(job.context.pageNumber, c.pages);
        EXPECT_TRUE(stream.fieldsClosed);
        EXPECT_EQ(bytes.find("[PAPEL]"), std::string::npos);
    }
}

TEST(LabelJobsTest, CopiesAreSeparateRunsAndDnPrintsInItsCopy)
{
    // Three copies: each a complete run written on its own (the file holds the last one,
    // counted 1); slot 1 is walked by the first run, so the later runs find it at its end.
    LabelJob job(-4);
    FillData(job.context);
    const std::string bytes = job.Run("<NI 3><PP 50 0 0 0 0 0><DN 3 L 0 0 40>first</DN><DN 1 L 0 -2 40>last</DN>"
                                      "<LP 1 4><CA 1 0 T L 0 10 20 -1></LP><EF>");
    EXPECT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
    EXPECT_EQ(job.context.copiesLeft, 0);
    ExpectGolden("copies.zpl", bytes);
    EXPECT_EQ(ReadZpl(bytes).texts, (std::vector<std::string>{"last"}));
}

TEST(LabelJobsTest, LeadingTagsAndOutputFailures)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"<PP 50 0 0 0 0><EF>", "186:Wrong Number of arguments for the function:PP"},
        {"<NI><EF>", "182:Wrong Number of arguments for the function:NI"},
        {"<PR 8 9><EF>", "184:Wrong Number of arguments for the function:PR"},
        {"<PP 50 0 0 0 0 0><CT L 0 0 10>x</CT>", "194:Error reading printer layout or end of layout not found!"},
        {"<PP 50 0 0 0 0 0><EP 1><EF>",
         "667:Wrong Number of arguments for the function:EP\r\n187:Error reading printer layout."},
        {"<PP 50 0 0 0 0 0><CT L 0 0 9>a</CT><IM 1 2 0 0 0>missing.bmp</IM><EF>",
         "605:Error opening temporary image file for printing!\r\n"
         "194:Error reading printer layout or end of layout not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LabelJob job(-4);
        job.folder.WriteFile("out.prn", "old");
        job.folder.WriteFile("report.txt", c.text);
        EXPECT_EQ(PrintZebraLabel(job.context, job.folder.Device("report.txt"), job.folder.Device("out.prn")), 0);
        EXPECT_EQ(job.context.errorText.ToUtf8(), c.error);
        EXPECT_EQ(ReadBytes(job.folder.Path() / "out.prn"), "old") << "nothing written";
    }
    // A folder that does not exist: 715, and the old file elsewhere is untouched.
    LabelJob job(-4);
    job.folder.WriteFile("report.txt", "<PP 50 0 0 0 0 0><EF>");
    EXPECT_EQ(PrintZebraLabel(job.context, job.folder.Device("report.txt"), job.folder.Device("none/out.prn")), 0);
    EXPECT_EQ(job.context.errorText.ToUtf8(), "715:Unable to open output file!");
    // A template that is missing: 180 with the path in quotes.
    job.context.errorText.Empty();
    EXPECT_EQ(PrintZebraLabel(job.context, job.folder.Device("none.txt"), job.folder.Device("out.prn")), 0);
    EXPECT_EQ(job.context.errorText.ToUtf8(), "180:Can't open file\"\\none.txt\"");
}

TEST(LabelJobsTest, CountingPassWritesNothing)
{
    LabelJob job(-4);
    job.context.countingPass = true;
    job.folder.WriteFile("report.txt", "<PP 50 10 0 0 0 0><CT L 0 0 40>a</CT><CT L 0 8 40>b</CT><EF>");
    EXPECT_EQ(PrintZebraLabel(job.context, job.folder.Device("report.txt"), job.folder.Device("out.prn")), 1);
    EXPECT_FALSE(std::filesystem::exists(job.folder.Path() / "out.prn"));
    EXPECT_EQ(job.context.pageNumber, 2);
}

}  // namespace
