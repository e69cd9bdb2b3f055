// Action 4 as a project runs it, on a page of a fixture project with printer profiles in
// MFPRT: a TSPL report whose PCX pages reach a loopback TCP printer, a PCL report to the
// same printer, a plain-text report of the data database's rows to an output file and,
// on printer type -2, through the runtime's own AsciiCE component to a socat pty; a PDF
// that meets values out of the library's range, and square symbols in a box that is not.
#include "print/PrintOnPage.h"

#include "../BarcodeReaders.h"
#include "LabelTestSupport.h"
#include "PrinterPeers.h"
#include "print/engine/PdfLibrary.h"
#include "print/engine/PrinterComponents.h"
#include "support/SocatPair.h"
#include "support/Tools.h"
#include "support/HostLocale.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace on_page_test {
namespace {

using label_testing::ReadBytes;
using printer_peers::LoopbackPrinter;
using testing_support::HasTool;

// Two pages of 40 x 20 mm, one item name on each.
const char* const kPagesTemplate =
    "<PP 40 20 1 1 1 1><SQ 1>\"select NAME from ITEMS order by NAME\"</SQ><FS 14>"
    "<CA 1 0 T L 2 2 30 -1><EP><CX 1 1 30 10 0.5><EF>";

// One line per item, a closing line; a page of 8 lines with one top line.
const char* const kTextTemplate =
    "<PP 30 8 2 1 0 0><SQ 1>\"select NAME, PRICE from ITEMS order by NAME\"</SQ>"
    "<LP 1 1><CA 1 0 T L 0 -2 10 -1><CA 1 1 T R 10 -1 6 2></LP><CT L 0 -2 5>Done.</CT><EF>";

class PagePrintOnPageTest : public PrintOnPageTest {
protected:
    void SetUp() override
    {
        PrintOnPageTest::SetUp();
        AddItems({{u"apple", u"3"}, {u"pear", u"7"}});
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        WriteTemplate("pages.txt", kPagesTemplate);
        WriteTemplate("text.txt", kTextTemplate);
    }

    void AddNetworkPrinter(int number, int type, int port)
    {
        project.Insert(u"MFPRT", {{u"PRTNUM", CString(std::to_string(number))}, {u"PRTNOM", u"Page"},
                                  {u"PRTPRT", CString(std::to_string(type))}, {u"PRTCTP", u"4"},
                                  {u"PRTSRV", u"127.0.0.1"}, {u"PRTCOM", CString(std::to_string(port))},
                                  {u"PRTTMW", u"1"}});
    }
};

TEST_F(PagePrintOnPageTest, TsplPagesReachATcpPrinter)
{
    if (!HasTool("pcxtoppm"))
        GTEST_SKIP() << "netpbm is not installed";
    LoopbackPrinter printer;
    AddNetworkPrinter(1, -20, printer.Port());
    EXPECT_EQ(PrintOnPage(u"PRT(1)¤\"pages.txt\"¤¤¤¤¤¤0¤¤¤"), (std::vector<CString>{u"0", u""}));
    const std::vector<std::string> got = printer.Transmissions(2);
    ASSERT_EQ(got.size(), 2u);
    for (const std::string& transmission : got) {
        ASSERT_EQ(transmission.rfind("DOWNLOAD F,\"QuorvelT.PCX\",", 0), 0u);
        EXPECT_NE(transmission.find("SIZE 40 mm,20 mm\r\nCLS\r\nPUTPCX 0,0,\"QuorvelT.PCX\"\r\nPRINT 1,1\r\n"),
                  std::string::npos);
        const size_t comma = transmission.find(',', 26);
        const size_t length = std::stoul(transmission.substr(26, comma - 26));
        const auto decoded = testing_support::RunTool({"pcxtoppm"}, transmission.substr(comma + 1, length));
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.output.rfind("P6\n320 160\n", 0), 0u) << "40 x 20 mm at 8 dots per mm";
    }
    EXPECT_NE(got[0], got[1]);
}

TEST_F(PagePrintOnPageTest, PclPagesReachATcpPrinter)
{
    LoopbackPrinter printer;
    AddNetworkPrinter(2, -23, printer.Port());
    EXPECT_EQ(PrintOnPage(u"PRT(2)¤\"pages.txt\"¤¤¤¤¤¤0¤¤¤"), (std::vector<CString>{u"0", u""}));
    const std::vector<std::string> got = printer.Transmissions(2);
    ASSERT_EQ(got.size(), 2u);
    for (const std::string& transmission : got) {
        EXPECT_EQ(transmission.rfind("\x1b" "E\x1b&l0O", 0), 0u);
        EXPECT_NE(transmission.find("\x1b*t150R"), std::string::npos);
        EXPECT_NE(transmission.find("\x1b*b1m"), std::string::npos) << "rows with dots";
    }
}

TEST_F(PagePrintOnPageTest, TextReportToAFile)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"Text"}, {u"PRTPRT", u"-1"}});
    EXPECT_EQ(PrintOnPage(u"PRT(3)¤\"text.txt\"¤¤¤¤¤¤1¤\"\\Shop\\out.txt\"¤¤"), (std::vector<CString>{u"0", u""}));
    // One top line, two spaces of left margin; the page of 8 lines filled to 8 - 1.
    EXPECT_EQ(ReadBytes(project.DeviceRoot() / "Shop" / "out.txt"),
              " \r\n  \r\n  apple       3.00\r\n  pear        7.00\r\n  Done.\r\n\r\n\r\n");
}

TEST_F(PagePrintOnPageTest, TextReportThroughTheOwnAsciiCeComponent)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
        << "[SerialPorts]\r\nCOM6:=" + pair.First() + "\r\n";
    InstallHostAsciiCe();
    project.Insert(u"MFPRT", {{u"PRTNUM", u"4"}, {u"PRTNOM", u"Serial"}, {u"PRTPRT", u"-2"}, {u"PRTCTP", u"0"},
                              {u"PRTCOM", u"6"}, {u"PRTBDR", u"9"}, {u"PRTTMW", u"1"}});
    const std::string expected = " \r\n  \r\n  apple       3.00\r\n  pear        7.00\r\n  Done.\r\n\r\n\r\n";
    printer_peers::PtyReader reader(pair.Second(), expected.size());
    ASSERT_TRUE(reader.Open());
    const std::vector<CString> record = PrintOnPage(u"PRT(4)¤\"text.txt\"¤¤¤¤¤¤0¤¤¤");
    SetAsciiCeFactory({});
    EXPECT_EQ(record, (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(reader.Bytes(), expected);
}

// Refusals that reach the action's error record: a condition before PP on a page printer
// (an image-file printer, type -13) is refused with 572, not evaluated; a query with an
// unmatched "[" on the text printer fails with the plain invalid-query message.
TEST_F(PagePrintOnPageTest, ConditionsBeforeThePageAndUnmatchedBracketsAreRefused)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"6"}, {u"PRTNOM", u"Files"}, {u"PRTPRT", u"-13"}});
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"Text"}, {u"PRTPRT", u"-1"}});
    WriteTemplate("early.txt", "<IF 0 1 G x><PP 40 20 0 0 0 0><CT L 1 1 30>x</CT><EF>");
    WriteTemplate("bracket.txt", "<PP 30 8 2 1 0 0><SQ 1>\"select NAME from ITEMS where NAME = '[<MM5>'\"</SQ><EF>");
    const std::vector<std::vector<CString>> records =
        PrintEachOnPage({u"PRT(6)¤\"early.txt\"¤\"\\Shop\\early.gif\"¤¤¤¤¤0¤¤¤",
                         u"PRT(3)¤\"bracket.txt\"¤¤¤¤¤¤1¤\"\\Shop\\bracket.out\"¤¤"});
    const CString failed = u"Error printing!\r\nPrint engine message:\r\n";
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<CString>{u"-3", failed + u"572:Only \"NI\" or \"PR\" can be executed before the "
                                                             u"\"PP\"!\r\n556:Error reading printer layout."}));
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "early_001.gif"));
    ASSERT_EQ(records[1].size(), 2u);
    EXPECT_EQ(records[1][0], CString(u"-3"));
    EXPECT_EQ(records[1][1].Find(failed + u"44:Invalid SQL Function!"), 0) << records[1][1].ToUtf8();
    EXPECT_EQ(records[1][1].Find(u"]"), -1) << "no text of its own about the bracket";
}

// A value the PDF library does not take (a colour component above 255 or below 0, a font
// size above its largest or below 0, a negative line width of a box or circle) costs that
// element at most: the file is written, passes qpdf's check and keeps the text of the
// pages around it, as the raster back-ends keep it.
TEST_F(PagePrintOnPageTest, PdfKeepsTheDocumentPastValuesOutOfRange)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"5"}, {u"PRTNOM", u"Pdf"}, {u"PRTPRT", u"-7"}});
    const char* const tags[] = {"<FC 256000000>", "<FC -10-10-10>",       "<FS 700>",
                                "<FS -5>",        "<CX 10 -2 50 20 -3>", "<CF 30 -2 5 -1>"};
    std::vector<CString> parameters;
    for (size_t i = 0; i < std::size(tags); ++i) {
        const std::string name = "range" + std::to_string(i);
        WriteTemplate((name + ".txt").c_str(),
                      (std::string("<PP 100 60 0 0 0 0><CT L 5 5 80>Page one</CT><EP>") + tags[i] +
                       "<CT L 5 -2 80>Middle</CT><FS 10><FC 000000000><EP><CT L 5 5 80>Page three</CT><EF>")
                          .c_str());
        parameters.push_back(
            CString(("PRT(5)¤\"" + name + ".txt\"¤\"\\Shop\\" + name + ".pdf\"¤RVAR(0)§1§\"b\"¤0¤¤¤0¤¤¤").c_str()));
    }
    const std::vector<std::vector<CString>> records = PrintEachOnPage(parameters);
    ASSERT_EQ(records.size(), std::size(tags));
    const bool checkers = HasTool("qpdf") && HasTool("pdftotext");
    for (size_t i = 0; i < std::size(tags); ++i) {
        SCOPED_TRACE(tags[i]);
        EXPECT_EQ(records[i], (std::vector<CString>{u"0", u""}));
        const std::string pdf = (project.DeviceRoot() / "Shop" / ("range" + std::to_string(i) + ".pdf")).string();
        ASSERT_TRUE(std::filesystem::exists(pdf));
        if (!checkers)
            continue;
        EXPECT_EQ(testing_support::RunTool({"qpdf", "--check", pdf}).exitCode, 0);
        const std::string text = testing_support::RunTool({"pdftotext", pdf, "-"}).output;
        EXPECT_NE(text.find("Page one"), std::string::npos) << text;
        EXPECT_NE(text.find("Page three"), std::string::npos) << text;
        EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 3);
    }
    if (!checkers)
        GTEST_SKIP() << "qpdf or poppler-utils is not installed: the documents' checks were not run";
}

// The words of a PDF's pages with their boxes in points from the top left (pdftotext
// -bbox): page number, top, bottom, text.
struct PdfWord {
    int page = 0;
    double yMin = 0;
    double yMax = 0;
    std::string text;
};

std::vector<PdfWord> PdfWords(const std::string& pdf)
{
    std::vector<PdfWord> words;
    const std::string xml = testing_support::RunTool({"pdftotext", "-bbox", pdf, "-"}).output;
    const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    std::istringstream lines(xml);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<page ") != std::string::npos)
            ++page;
        std::smatch m;
        if (std::regex_search(line, m, word))
            words.push_back({page, testing_support::DoubleOf(m[1]), testing_support::DoubleOf(m[2]), m[3]});
    }
    return words;
}

// After a loop's page break on a page without a header, the first element placed on the
// new page takes its own y off the band, whatever its sign: an element with a negative y
// (beside or below the last element) moves the band down by as much, and the row's later
// elements with it. Before, such an element left the band where it was. The pages are
// 100 x 100 mm without margins, the rows 30 mm apart; each row's name stands at y 5 of
// its band, in Times-Roman of 10 points (a line 4.057 mm high, the baseline 1.5 points
// above its bottom), so the first name of page 2 stands at 5 mm plus the shift.
TEST_F(PagePrintOnPageTest, PdfLoopRowAfterABreakMovesItsBandByTheFirstElementsY)
{
    if (!HasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"5"}, {u"PRTNOM", u"Pdf"}, {u"PRTPRT", u"-7"}});
    for (int row = 1; row <= 8; ++row)
        ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", CString("row" + std::to_string(row))}, {u"PRICE", u"1"}}));
    struct Case {
        const char* first;
        double shift;  // mm the band moves down
    };
    const Case cases[] = {
        {"<CT L 60 5 30>pos</CT>", -5.0},  // a y of 5 pulls the band up by 5
        {"<CT L 60 -1 30>neg</CT>", 1.0},
        {"<CT L 60 -7 30>neg</CT>", 7.0},
        {"<CX 60 -1 90 2 0.2>", 1.0},   // the upper of its two y values
        {"<CF 70 -3 1 0.2>", 4.0},      // its centre less its radius
        {"<LN 60 -2 90 -2 0.2>", 2.0},
        {"<IM 60 -2 10 5 2>missing.jpg</IM>", 2.0},  // a picture left out still moves the band
    };
    std::vector<CString> parameters;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "pull" + std::to_string(i);
        WriteTemplate((name + ".txt").c_str(),
                      ("<PP 100 100 0 0 0 0><SQ 1>\"select NAME from ITEMS where NAME like 'row%' order by NAME\"</SQ>"
                       "<LP 1 30>" + std::string(cases[i].first) + "<CA 1 0 T L 5 5 40 -1></LP><EF>")
                          .c_str());
        parameters.push_back(
            CString(("PRT(5)¤\"" + name + ".txt\"¤\"\\Shop\\" + name + ".pdf\"¤RVAR(0)§1§\"b\"¤0¤¤¤0¤¤¤").c_str()));
    }
    const std::vector<std::vector<CString>> records = PrintEachOnPage(parameters);
    ASSERT_EQ(records.size(), std::size(cases));
    constexpr double k = 72.0 / 25.4;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(records[i], (std::vector<CString>{u"0", u""}));
        const std::string pdf = (project.DeviceRoot() / "Shop" / ("pull" + std::to_string(i) + ".pdf")).string();
        const std::vector<PdfWord> words = PdfWords(pdf);
        const PdfWord* top = nullptr;
        for (const PdfWord& word : words)
            if (word.page == 2 && word.text.rfind("row", 0) == 0 && (top == nullptr || word.yMax < top->yMax))
                top = &word;
        ASSERT_NE(top, nullptr);
        // The band's y 5 lies at 5 + shift mm; the first row in the band is pulled up to
        // the page's top when the element's y is positive.
        const double t = cases[i].shift < 0 ? 0.0 : 5.0 + cases[i].shift;
        const double baseline = (t + 4.057) * k - 1.5;
        EXPECT_NEAR(top->yMax, baseline + 2.17, 0.2) << top->text;
    }
}

// A barcode picture the PDF library cannot load is left out: nothing is drawn, no error
// is recorded and the report goes on, as with a picture (it ended the whole document with
// error 694 before). The library is made to fail on the barcode's picture as it fails on
// data it cannot read: it is handed the picture's first two bytes alone (the template
// draws no other picture).
TEST_F(PagePrintOnPageTest, PdfBarcodePictureThatCannotBeLoadedIsLeftOut)
{
    if (!HasTool("pdftotext") || !HasTool("pdfimages"))
        GTEST_SKIP() << "poppler-utils is not installed";
    if (Pdf() == nullptr)
        GTEST_SKIP() << "libhpdf is not installed";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"5"}, {u"PRTNOM", u"Pdf"}, {u"PRTPRT", u"-7"}});
    WriteTemplate("barcode.txt", "<PP 100 60 0 0 0 0><SQ 1>\"select 'CODE-1'\"</SQ><CT L 5 5 80>Before</CT>"
                                 "<IB 1 0 1 5 15 40 10 N 2 3 0 N 0 0><CT L 5 -2 80>After</CT>"
                                 "<EP><CT L 5 5 80>Next</CT><EF>");
    static decltype(PdfLibrary::HPDF_LoadJpegImageFromMem) real = nullptr;
    PdfLibrary& library = const_cast<PdfLibrary&>(*Pdf());
    real = library.HPDF_LoadJpegImageFromMem;
    library.HPDF_LoadJpegImageFromMem = [](HPDF_Doc document, const HPDF_BYTE* bytes, HPDF_UINT) -> HPDF_Image {
        return real(document, bytes, 2);
    };
    const std::vector<std::vector<CString>> records =
        PrintEachOnPage({CString(u"PRT(5)¤\"barcode.txt\"¤\"\\Shop\\barcode.pdf\"¤RVAR(0)§1§\"b\"¤0¤¤¤0¤¤¤")});
    library.HPDF_LoadJpegImageFromMem = real;
    EXPECT_EQ(records, (std::vector<std::vector<CString>>{{u"0", u""}}));
    const std::string pdf = (project.DeviceRoot() / "Shop" / "barcode.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = testing_support::RunTool({"pdftotext", pdf, "-"}).output;
    for (const char* word : {"Before", "After", "Next"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    const std::string images = testing_support::RunTool({"pdfimages", "-list", pdf}).output;
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << "no picture: " << images;
}

// The blanks in front of the first drawn text that ends in `word` (the uncompressed content
// streams of the PDF); -1 when no such text is drawn.
int BlanksBefore(const std::string& pdf, const std::string& folder, const std::string& word)
{
    const std::string plain = folder + "/plain.pdf";
    testing_support::RunTool({"qpdf", "--qdf", "--object-streams=disable", pdf, plain});
    const std::string content = ReadBytes(plain);
    const size_t end = content.find(word + ") Tj");
    if (end == std::string::npos)
        return -1;
    const size_t open = content.rfind('(', end);
    const std::string before = content.substr(open + 1, end - open - 1);
    return before.find_first_not_of(' ') == std::string::npos ? static_cast<int>(before.size()) : -2;
}

// Right and centred texts in PDF fields end however wide the field and whatever the scale:
// without a PR value, or with PR 0, every text is wider than any field (its width in
// template units is its width in points divided by 0) and is cut to nothing; a field of
// 20000 mm or 1e7 mm is padded up to 10000 mm, the page bitmaps' bound, less the last
// blank (or pair). Times-Roman at 10 points: a blank is 2.5 points, "Twenty" 30.55 and
// "Mid" 16.67. Every file passes qpdf's check.
TEST_F(PagePrintOnPageTest, PdfFittingEndsForEveryWidthAndScale)
{
    if (!HasTool("qpdf") || !HasTool("pdftotext"))
        GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"5"}, {u"PRTNOM", u"Pdf"}, {u"PRTPRT", u"-7"}});
    constexpr double kLimit = 10000.0 * 72.0 / 25.4;
    const int right = static_cast<int>((kLimit - 30.55) / 2.5);
    const int centre = static_cast<int>((kLimit - 16.67) / 5.0);
    const std::string left = "<CT L 0 -2 80>Left</CT>";
    const std::string texts = "<CT R 0 5 80>Twenty</CT><CT C 0 -2 80>Mid</CT>" + left;
    const struct {
        const char* what;
        std::string text;
        int rightBlanks;   // -1: the text is not drawn
        int centreBlanks;  // on each side
        bool left;         // the left-aligned text is drawn
    } cases[] = {
        {"PR without a value", "<PR><PP 100 60 0 0 0 0>" + texts, -1, -1, false},
        {"PR 0", "<PR 0><PP 100 60 0 0 0 0>" + texts, -1, -1, false},
        {"PR 0 on a page as long as its content", "<PR 0><PP 100 0 0 0 0 0>" + texts, -1, -1, false},
        {"fields of 20000 mm", "<PP 100 60 0 0 0 0><CT R 0 5 20000>Twenty</CT><CT C 0 -2 20000>Mid</CT>" + left, right,
         centre, true},
        {"fields of 1e7 mm", "<PP 100 60 0 0 0 0><CT R 0 5 1e7>Twenty</CT><CT C 0 -2 1e7>Mid</CT>" + left, right,
         centre, true},
        {"fields of 1e7 mm at one point a millimetre",
         "<PR 1><PP 100 60 0 0 0 0><CT R 0 5 1e7>Twenty</CT><CT C 0 -2 1e7>Mid</CT>" + left,
         static_cast<int>((10000.0 - 30.55) / 2.5), static_cast<int>((10000.0 - 16.67) / 5.0), true},
    };
    std::vector<CString> parameters;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "fit" + std::to_string(i);
        WriteTemplate((name + ".txt").c_str(), (cases[i].text + "<EF>").c_str());
        parameters.push_back(
            CString(("PRT(5)¤\"" + name + ".txt\"¤\"\\Shop\\" + name + ".pdf\"¤RVAR(0)§1§\"b\"¤0¤¤¤0¤¤¤").c_str()));
    }
    const std::vector<std::vector<CString>> records = PrintEachOnPage(parameters);
    ASSERT_EQ(records.size(), std::size(cases));
    const std::string shop = (project.DeviceRoot() / "Shop").string();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(records[i], (std::vector<CString>{u"0", u""}));
        const std::string pdf = shop + "/fit" + std::to_string(i) + ".pdf";
        ASSERT_TRUE(std::filesystem::exists(pdf));
        EXPECT_EQ(testing_support::RunTool({"qpdf", "--check", pdf}).exitCode, 0);
        EXPECT_EQ(BlanksBefore(pdf, shop, "Twenty"), c.rightBlanks);
        if (c.centreBlanks < 0) {
            EXPECT_EQ(BlanksBefore(pdf, shop, "Mid"), -1);
        } else {
            EXPECT_EQ(BlanksBefore(pdf, shop, "Mid" + std::string(static_cast<size_t>(c.centreBlanks), ' ')),
                      c.centreBlanks);
        }
        EXPECT_EQ(testing_support::RunTool({"pdftotext", pdf, "-"}).output.find("Left") != std::string::npos,
                  c.left);
    }
}

// QR Code and Data Matrix with the size flag in a box of 30 x 20 mm on a raster page (an
// image file): the symbol keeps its proportions (20 x 20 mm), the rest of the box stays
// white, and a decoder reads the page. A PDF417 with the size flag and a width or height
// of 0 takes the symbol's own size on that side.
TEST_F(PagePrintOnPageTest, SquareSymbolsInABoxThatIsNotSquare)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"6"}, {u"PRTNOM", u"Bitmap"}, {u"PRTPRT", u"-11"}});
    WriteTemplate("symbols.txt",
                  "<PR 8><PP 80 140 0 0 0 0><SQ 1>\"select 'QC-42 box', 'DM-7 box', 'PDF-417 box'\"</SQ>"
                  "<IB 1 0 8 5 5 30 20 Y 0 3 0 0 1 0><IB 1 1 7 5 45 30 20 Y 0 3 0 0 1 0>"
                  "<IB 1 2 6 5 85 0 15 Y 0 3 0 0 2 0><IB 1 2 6 5 105 60 0 Y 0 3 0 0 2 0><EF>");
    EXPECT_EQ(PrintEachOnPage({CString(u"PRT(6)¤\"symbols.txt\"¤\"\\Shop\\symbols.bmp\"¤RVAR(0)§1§\"b\"¤0¤¤¤0¤¤¤")}),
              (std::vector<std::vector<CString>>{{u"0", u""}}));
    const std::filesystem::path page = project.DeviceRoot() / "Shop" / "symbols_001.bmp";
    ASSERT_TRUE(std::filesystem::exists(page));
    if (!print_testing::HasReaders() || !HasTool("pamcut") || !HasTool("pamsumm"))
        GTEST_SKIP() << "netpbm or the barcode readers are not installed";
    using testing_support::RunTool;
    const std::string pnm = RunTool({"bmptopnm"}, ReadBytes(page)).output;
    // The part of a page (dots at 8 per mm) as its own picture.
    const auto cut = [&](int left, int top, int width, int height) {
        return RunTool({"pamcut", "-left", std::to_string(left), "-top", std::to_string(top), "-width",
                        std::to_string(width), "-height", std::to_string(height)},
                       pnm)
            .output;
    };
    const auto darkest = [](const std::string& picture) {
        return RunTool({"pamsumm", "-min", "-normalize", "-brief"}, picture).output;
    };
    testing_support::TempDir folder;
    // QR Code at (5, 5): the symbol in 160 x 160 dots, the box's last 10 mm white.
    EXPECT_EQ(print_testing::ZbarRead(print_testing::ToPng(folder, cut(0, 0, 320, 280), "pnm", "qr.png")),
              "QC-42 box");
    EXPECT_EQ(darkest(cut(200, 40, 80, 160)).substr(0, 1), "1") << "no black block beside the QR Code";
    EXPECT_NE(darkest(cut(40, 40, 160, 160)).substr(0, 1), "1") << "the QR Code itself";
    // Data Matrix at (5, 45).
    EXPECT_EQ(print_testing::DmtxRead(print_testing::ToPng(folder, cut(0, 320, 320, 280), "pnm", "dm.png")),
              "DM-7 box");
    EXPECT_EQ(darkest(cut(200, 360, 80, 160)).substr(0, 1), "1") << "no black block beside the Data Matrix";
    // The PDF417 of its own width reads back; the one of its own height is drawn.
    EXPECT_EQ(print_testing::ZxingField(print_testing::ToPng(folder, cut(0, 640, 640, 160), "pnm", "p1.png"), "Text"),
              "PDF-417 box");
    EXPECT_NE(darkest(cut(40, 840, 400, 8)).substr(0, 1), "1") << "the PDF417 of its own height";
}

}  // namespace
}  // namespace on_page_test
