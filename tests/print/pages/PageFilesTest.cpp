// Report templates rendered to page files and read back by netpbm: the page sizes of the
// printer types (A4 without PP, the widths of the raster line printers, the PCL margin
// move), texts, frames, circles and lines on their dots, a barcode read by zbarimg, the
// copies, and the page bitmaps that are refused before they are made.
#include "PageTestSupport.h"

#include "print/BarcodeReaders.h"

namespace page_testing {
namespace {

using testing_support::HasTool;

TEST_F(PageRunTest, PageFilesHaveTheSizesOfTheirPrinterTypes)
{
    if (!HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    // The body: one line, so that every run has a page to save.
    const std::string body = "<CT L 10 20 50>Size</CT><EF>";
    struct Case {
        const char* what;
        int type;
        std::string header;
        double dotsPerMm;
        const char* name;
        const char* reader;
        int width;   // the page file: the bitmap with the margins around it
        int height;
    };
    const double pcl = 150 * 0.03937007874;
    const std::vector<Case> cases = {
        // Without PP: A4 with 1 mm margins; the bitmap is 1664 x 2360 at 8 dots per mm and
        // the file adds the 8-dot margins.
        {"A4 without PP", -11, "<NI 1><NI 1>", 8.0, "a4.bmp", "bmptopnm", 1664 + 16, 2360 + 16},
        {"A4 without PP on a TSPL printer", -20, "<NI 1><NI 1>", 8.0, "tspl.pcx", "pcxtoppm", 1680, 2376},
        // Raster line printers take paper of 72 or 104 mm, the page centred on it.
        {"-27 with 80 mm", -27, "<PP 80 40 0 0 0 0>", 8.0, "w80.bmp", "bmptopnm", 104 * 8, 320},
        {"-27 with 60 mm", -27, "<PP 60 40 0 0 0 0>", 8.0, "w60.bmp", "bmptopnm", 72 * 8, 320},
        {"-27 with 120 mm", -27, "<PP 120 40 0 0 0 0>", 8.0, "w120.bmp", "bmptopnm", 104 * 8, 320},
        // PCL: 1 mm off the page and its top and left margins; margins of 0 stay.
        {"-23 with margins", -23, "<PP 210 297 5 5 5 5>", pcl, "pcl.pcx", "pcxtoppm",
         static_cast<int>((209 - 4 - 5) * pcl) + static_cast<int>(4 * pcl) + static_cast<int>(5 * pcl),
         static_cast<int>((296 - 4 - 5) * pcl) + static_cast<int>(4 * pcl) + static_cast<int>(5 * pcl)},
        {"-23 without margins", -23, "<PP 210 297 0 0 0 0>", pcl, "pcl0.pcx", "pcxtoppm",
         static_cast<int>(210 * pcl), static_cast<int>(297 * pcl)},
        {"PR sets the resolution", -11, "<PR 4><PP 50 30 0 0 0 0>", 8.0, "pr.bmp", "bmptopnm", 200, 120},
        // After PR only a PP in hand is the page set-up: an NI between them leaves A4.
        {"PR, NI, PP keeps A4", -11, "<PR 4><NI 1><PP 50 30 0 0 0 0>", 8.0, "prnipp.bmp", "bmptopnm", 210 * 4,
         297 * 4},
        {"a JPEG file", -12, "<PP 50 30 1 2 3 4>", 8.0, "page.jpg", "jpegtopnm", 400, 240},
        {"a GIF file", -13, "<PP 50 30 1 2 3 4>", 8.0, "page.gif", "giftopnm", 400, 240},
        {"a PCX file", -14, "<PP 50 30 1 2 3 4>", 8.0, "page.pcx", "pcxtoppm", 400, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Render(c.type, c.header + body, c.dotsPerMm, c.name)) << context.errorText.ToUtf8();
        ASSERT_EQ(SavedPageCount(context), 1);
        const std::string file = CString(c.name).ToUtf8();
        const std::string numbered = file.substr(0, file.find('.')) + "_001" + file.substr(file.find('.'));
        const GreyPage page = ReadPage(Host(numbered), c.reader);
        ASSERT_TRUE(page.Valid()) << numbered;
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_GT(page.DarkIn(0, 0, page.width, page.height), 0) << "the text is on the page";
    }
}

// A4 without PP at 8 dots per mm: the page bitmap is 1664 x 2360 dots, placed inside the
// 8-dot margins of the file; a frame around the whole printable area shows its edges.
TEST_F(PageRunTest, A4BitmapWithoutPageSetUp)
{
    if (!HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    ASSERT_TRUE(Render(-11, "<NI 1><NI 1><CX 0 0 208 295 0><EF>", 8.0)) << context.errorText.ToUtf8();
    const GreyPage page = ReadPage(Host("page_001.bmp"), "bmptopnm");
    ASSERT_EQ(page.width, 1680);
    ASSERT_EQ(page.height, 2376);
    for (const auto& [x, y] : {std::pair{8, 8}, {8 + 1663, 8}, {8, 8 + 2359}, {8 + 1663, 8 + 2359}})
        EXPECT_TRUE(page.Dark(x, y)) << x << "," << y;
    EXPECT_EQ(page.DarkIn(0, 0, 1680, 8), 0) << "the top margin";
    EXPECT_EQ(page.DarkIn(0, 0, 8, 2376), 0) << "the left margin";
    EXPECT_EQ(page.DarkIn(1672, 0, 1680, 2376), 0) << "the right margin";
    EXPECT_EQ(page.DarkIn(0, 2368, 1680, 2376), 0) << "the bottom margin";
}

// A page without margins at 8 dots per mm: every item lands on the dots the template
// gives it.
TEST_F(PageRunTest, ItemsLandOnTheirDots)
{
    if (!HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    ASSERT_TRUE(Render(-11,
                       "<PP 100 100 0 0 0 0>"
                       "<FS 10><CT L 10 20 50>MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM</CT>"
                       "<CX 10 40 30 50 0>"
                       "<CF 70 70 5 0>"
                       "<LN 10 80 10 95 0.5>"
                       "<LN 20 80 20 95 -0.5>"
                       "<LN 40 90 60 90 0>"
                       "<EF>",
                       8.0))
        << context.errorText.ToUtf8();
    const GreyPage page = ReadPage(Host("page_001.bmp"), "bmptopnm");
    ASSERT_TRUE(page.Valid());
    ASSERT_EQ(page.width, 800);
    // The text line: inside (80, 160)-(480, 160 + its height), cut at the box's right edge.
    EXPECT_GT(page.DarkIn(80, 160, 480, 200), 100);
    EXPECT_EQ(page.DarkIn(0, 150, 80, 210), 0) << "nothing left of the box";
    EXPECT_EQ(page.DarkIn(480, 150, 800, 210), 0) << "the line is cut at the box's right edge";
    // The frame: a one-dot outline of (80, 320)-(240, 400).
    EXPECT_TRUE(page.Dark(80, 320));
    EXPECT_TRUE(page.Dark(239, 399));
    EXPECT_TRUE(page.Dark(160, 320));
    EXPECT_FALSE(page.Dark(81, 321));
    EXPECT_FALSE(page.Dark(240, 400));
    EXPECT_EQ(page.DarkIn(82, 322, 238, 398), 0) << "inside the frame stays white";
    // The circle: radius 40 dots around (560, 560), white inside.
    EXPECT_GT(page.DarkIn(556, 518, 564, 523), 0) << "top of the circle";
    EXPECT_GT(page.DarkIn(518, 556, 523, 564), 0) << "left of the circle";
    EXPECT_EQ(page.DarkIn(540, 540, 580, 580), 0) << "the centre is white";
    // A vertical line 0.5 mm thick is a 4-dot pen centred on dot 82 (dots 80 to 83); with
    // the minus it ends at the next whole millimetre: centred on dot 86 (84 to 87).
    for (int x = 78; x < 90; ++x)
        EXPECT_EQ(page.Dark(x, 700), x >= 80 && x <= 83) << "x " << x;
    for (int x = 158; x < 170; ++x)
        EXPECT_EQ(page.Dark(x, 700), x >= 164 && x <= 167) << "x " << x;
    // A one-dot horizontal line from x 320 to 480 (its end left out).
    EXPECT_TRUE(page.Dark(320, 720));
    EXPECT_TRUE(page.Dark(479, 720));
    EXPECT_FALSE(page.Dark(480, 720));
    EXPECT_FALSE(page.Dark(400, 721));
}

// Pictures: at their own size, stretched to the box, or fitted keeping their shape;
// relative names are taken from the template's folder.
TEST_F(PageRunTest, PicturesLandAtTheirSizes)
{
    if (!HasNetpbm() || !HasTool("pbmmake") || !HasTool("ppmtobmp"))
        GTEST_SKIP() << "netpbm is not installed";
    const auto pbm = testing_support::RunTool({"pbmmake", "-black", "16", "8"});
    folder.WriteFile("pic.bmp", testing_support::RunTool({"ppmtobmp"}, pbm.output).output);
    context.templateFolder.Empty();
    struct Case {
        const char* what;
        const char* tag;
        int width;
        int height;
    };
    const std::vector<Case> cases = {
        {"own size (mode 1 without a size)", "<IM 10 10 0 0 1>pic.bmp</IM>", 16, 8},
        {"stretched to the box", "<IM 10 10 4 2 0>pic.bmp</IM>", 32, 16},
        {"fitted keeping its shape", "<IM 10 10 4 4 1>pic.bmp</IM>", 32, 16},
        {"one side given, the other free", "<IM 10 10 0 3 3>pic.bmp</IM>", 48, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Render(-11, std::string("<PP 50 50 0 0 0 0>") + c.tag + "<EF>", 8.0)) << context.errorText.ToUtf8();
        const GreyPage page = ReadPage(Host("page_001.bmp"), "bmptopnm");
        ASSERT_TRUE(page.Valid());
        EXPECT_EQ(page.DarkIn(80, 80, 80 + c.width, 80 + c.height), c.width * c.height);
        EXPECT_EQ(page.DarkIn(0, 0, page.width, page.height), c.width * c.height) << "nothing beyond it";
        EXPECT_TRUE(context.pageHasColor) << "a picture marks the page as coloured";
    }
}

// A page that sets a colour keeps it in an image file; one without colour, or on a
// printer that asks for black and white, is saved one bit deep.
TEST_F(PageRunTest, ColourPagesKeepTheirColour)
{
    if (!HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    const std::string body = "<CX 1 1 30 15 1><EF>";
    struct Case {
        const char* what;
        std::string colour;
        bool monochrome;
        const char* magic;
    };
    for (const Case& c : {Case{"red", "<FC 255000000>", false, "P6"}, Case{"no colour", "", false, "P4"},
                          Case{"red on a black-and-white printer", "<FC 255000000>", true, "P4"}}) {
        SCOPED_TRACE(c.what);
        state.currentPrinter.printerType = -11;
        context.imageFileName = folder.Device("colour.bmp");
        context.pageImageNumber = 1;
        const CString path = Template("<PP 40 20 0 0 0 0>" + c.colour + body);
        ASSERT_TRUE(context.ScanTemplate(path));
        ASSERT_TRUE(RenderToBitmap(context, path, false, true, c.monochrome, 8.0, false, CString()))
            << context.errorText.ToUtf8();
        const auto decoded = testing_support::RunTool({"bmptopnm", Host("colour_001.bmp").string()});
        ASSERT_EQ(decoded.output.substr(0, 2), c.magic);
        if (std::string(c.magic) == "P6") {
            // The frame's corner dot in red: 255, 0, 0.
            const size_t header = decoded.output.find("255\n") + 4;
            const size_t corner = header + 3 * (8 * 320 + 8);
            EXPECT_EQ(static_cast<unsigned char>(decoded.output[corner]), 255);
            EXPECT_EQ(static_cast<unsigned char>(decoded.output[corner + 1]), 0);
        }
    }
}

TEST_F(PageRunTest, BarcodeOnThePageReadsBack)
{
    if (!HasNetpbm() || !HasTool("zbarimg") || !HasTool("pnmtopng"))
        GTEST_SKIP() << "netpbm or zbarimg is not installed";
    context.memorySlotsInitial[1] = u"PAGE-42";
    ASSERT_TRUE(Render(-11,
                       "<PP 100 60 0 0 0 0><IB 0 1 1 10 10 60 20 N 3 3 0 N 0 0><EF>", 8.0))
        << context.errorText.ToUtf8();
    const std::string bmp = folder.ReadFile("page_001.bmp");
    const std::string png = print_testing::ToPng(folder, bmp, "bmp", "page.png");
    EXPECT_EQ(print_testing::ZbarRead(png), "PAGE-42");
    EXPECT_TRUE(std::filesystem::exists(Host("work/VUvuriri_Temp/VUvuriri_TempFile_0.bmp")));
}

TEST_F(PageRunTest, CopiesAreWholeRunsOneAfterTheOther)
{
    ASSERT_TRUE(Render(-11, "<NI 3><PP 50 30 0 0 0 0><CT L 1 1 20>x</CT><EP><CT L 1 1 20>y</CT><EF>", 8.0,
                       "copy.bmp", false))
        << context.errorText.ToUtf8();
    EXPECT_EQ(SavedPageCount(context), 6) << "three copies of two pages";
    for (int page = 1; page <= 6; ++page)
        EXPECT_TRUE(std::filesystem::exists(Host("copy_00" + std::to_string(page) + ".bmp"))) << page;
    EXPECT_EQ(context.copiesLeft, 0);
}

// Page sizes from template values or measured content that no image can have are
// refused with 563 before the bitmap is made.
TEST_F(PageRunTest, PagesBeyondTheImagingLimitsAreRefused)
{
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a huge width", "<PP 100000 100 0 0 0 0><CT L 1 1 20>x</CT><EF>"},
        {"a huge height", "<PP 100 5000 0 0 0 0><CT L 1 1 20>x</CT><EF>"},
        {"both within a side but too many dots", "<PP 4000 4000 0 0 0 0><CT L 1 1 20>x</CT><EF>"},
        {"content measured far down", "<PP 100 0 0 0 0 0><CT L 1 9000 20>x</CT><EF>"},
        {"an infinite width", "<PP 1e39 100 0 0 0 0><CT L 1 1 20>x</CT><EF>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Render(-11, c.text, 8.0));
        EXPECT_NE(context.errorText.Find(u"563:Error initializing printer!"), -1) << context.errorText.ToUtf8();
        EXPECT_EQ(SavedPageCount(context), 0);
    }
}

// Items far off the page, of absurd thickness or at absurd scales end at once: lines are
// cut to the page, rings and outlines are held to the page's size (each of these hung
// the page-printing fuzz target, stepping billions of dots).
TEST_F(PageRunTest, ItemsFarOffThePageEndAtOnce)
{
    const std::vector<std::string> bodies = {
        "<PR -1e9><PP 40 30 0 0 0 0><CF -2 -2.5 -2 -2><EF>",
        "<PP 40 30 0 0 0 0><LN 1 0 0 -1e9 0.5><EF>",
        "<PP 40 30 0 0 0 0><LN 0 0 1e9 1e9 1e9><EF>",
        "<PP 40 30 0 0 0 0><CF 20 15 1e9 0><CF 20 15 10 1e9><EF>",
        "<PP 40 30 0 0 0 0><CX 1 1 2000000000 1e9 100000><EF>",
        "<PR -2.5><PP 40 30 0 0 0 0><LN 300 inf 1e9 1 40000><CF 5 1e9 10 5><EF>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        Render(-11, body, 8.0);
    }
    // Lines cut to the page still land on the dots they cross there (a y between -1 and
    // 0 is used as written, without a page break).
    if (!HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed: the dots of the cut lines were not read back";
    ASSERT_TRUE(Render(-11, "<PP 40 30 0 0 0 0><LN 10 -0.5 10 100000 0><LN -0.5 -0.5 99999.5 99999.5 0><EF>", 8.0))
        << context.errorText.ToUtf8();
    const GreyPage page = ReadPage(Host("page_001.bmp"), "bmptopnm");
    ASSERT_TRUE(page.Valid());
    for (int dot : {0, 50, 200, 239}) {
        EXPECT_TRUE(page.Dark(80, dot)) << dot;
        EXPECT_TRUE(page.Dark(dot, dot)) << dot;
    }
}

// The failures of the page set-up and the body, with their codes.
TEST_F(PageRunTest, SetUpAndBodyFailuresHaveTheirCodes)
{
    struct Case {
        const char* what;
        std::string text;
        const char16_t* errors;
    };
    const std::vector<Case> cases = {
        {"a first tag that is no set-up tag", "<CT L 1 1 20>x</CT><EF>",
         u"572:Only \"NI\" or \"PR\" can be executed before the \"PP\"!\r\n556:Error reading printer layout."},
        // Conditions are no set-up tags: refused, never evaluated (a false IF would skip PP).
        {"an IF before PP", "<IF 0 1 G x><PP 50 30 0 0 0 0><EF>",
         u"572:Only \"NI\" or \"PR\" can be executed before the \"PP\"!\r\n556:Error reading printer layout."},
        {"an IA after NI", "<NI 1><IA 0 1 G x 0 1 G x><PP 50 30 0 0 0 0><EF>",
         u"572:Only \"NI\" or \"PR\" can be executed before the \"PP\"!\r\n558:Error reading printer layout."},
        {"an IO after PR", "<PR 8><IO 0 1 G x 0 1 H x><PP 50 30 0 0 0 0><EF>",
         u"572:Only \"NI\" or \"PR\" can be executed before the \"PP\"!\r\n559:Error reading printer layout."},
        {"NI with two values", "<NI 1 2><PP 50 30 0 0 0 0><EF>",
         u"557:Wrong Number of arguments for the function:NI"},
        {"PR without a value", "<PR><PP 50 30 0 0 0 0><EF>", u"599:Wrong Number of arguments for the function:PR"},
        {"PP with five values", "<PP 50 30 0 0 0><EF>", u"560:Wrong Number of arguments for the function:PP"},
        {"a body without EF", "<PP 50 30 0 0 0 0><CT L 1 1 20>x</CT>",
         u"571:Error reading printer layout or end of layout not found!"},
        {"a wrong count in the body", "<PP 50 30 0 0 0 0><CX 1 1 2><EF>",
         u"583:Wrong Number of arguments for the function:CX\r\n571:Error reading printer layout or end of layout "
         u"not found!"},
        {"a missing picture", "<PP 50 30 0 0 0 0><IM 1 1 10 10 0>\\none.bmp</IM><EF>",
         u"581:Unable to load image file!\r\n571:Error reading printer layout or end of layout not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Render(-11, c.text, 8.0));
        EXPECT_EQ(context.errorText, CString(c.errors));
    }
    // A missing picture with mode 2 is skipped.
    EXPECT_TRUE(Render(-11, "<PP 50 30 0 0 0 0><IM 1 1 10 10 2>\\none.bmp</IM><EF>", 8.0));
    // Windows printing without a server is refused before anything is made.
    state.currentPrinter.printerType = -18;
    context.errorText.Empty();
    EXPECT_FALSE(RenderToBitmap(context, Template("<PP 50 30 0 0 0 0><EF>"), false, true, false, 0, true, CString()));
    EXPECT_EQ(context.errorText, CString(u"713:Windows Printing not supported in this Quorvel Client!"));
}

// The page files as the raster back-ends name them: in the job's temporary folder, with
// the page number before the extension.
TEST_F(PageRunTest, PageFilesAreNamedInTheTemporaryFolder)
{
    state.currentPrinter.printerType = -20;
    PreparePageFiles(context, u"VUvuriri_ZEBRA", u"PCX");
    EXPECT_EQ(context.imageFileName, CString(u"\\work\\VUvuriri_Temp\\VUvuriri_ZEBRA.PCX"));
    const CString path = Template("<PP 40 20 0 0 0 0><CT L 1 1 20>one</CT><EP><CT L 1 1 20>two</CT><EF>");
    ASSERT_TRUE(RenderToBitmap(context, path, false, true, true, 8.0, false, CString())) << context.errorText.ToUtf8();
    ASSERT_EQ(SavedPageCount(context), 2);
    EXPECT_EQ(PageFileName(context, 2), CString(u"\\work\\VUvuriri_Temp\\VUvuriri_ZEBRA_002.PCX"));
    EXPECT_TRUE(std::filesystem::exists(Host("work/VUvuriri_Temp/VUvuriri_ZEBRA_001.PCX")));
    EXPECT_TRUE(std::filesystem::exists(Host("work/VUvuriri_Temp/VUvuriri_ZEBRA_002.PCX")));
}

// A PP that gives fewer values than the tag before it leaves no stale values behind:
// the reader empties the argument slots past the count.
TEST_F(PageRunTest, ShortTagsReadTheirMissingValuesAsEmpty)
{
    folder.WriteFile("short.txt", "<CX 1 2 3 4 5><PP 6 7 8>");
    ASSERT_EQ(context.OpenTemplate(folder.Device("short.txt")), 1);
    TagArguments arguments;
    CString name;
    CString body;
    int count = 0;
    ASSERT_EQ(context.ReadTag(name, arguments, count, body), 1);
    ASSERT_EQ(context.ReadTag(name, arguments, count, body), 1);
    EXPECT_EQ(name, CString(u"PP"));
    EXPECT_EQ(count, 3);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_TRUE(arguments[i].IsEmpty()) << i;
}

}  // namespace
}  // namespace page_testing
