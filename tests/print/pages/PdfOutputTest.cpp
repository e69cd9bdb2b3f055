// The PDF output of printer type -7, checked with independent PDF tools: qpdf for the
// file's structure, pdfinfo for the page size, pdffonts for the fonts chosen and embedded,
// pdftotext -bbox for where each text landed, pdftoppm with zbarimg for the barcodes,
// pdfimages for the pictures, and the uncompressed content streams (qpdf --qdf) for the
// strokes of lines, boxes and circles.
#include "PageTestSupport.h"

#include "../BarcodeReaders.h"
#include "print/engine/PdfOutput.h"
#include "print/engine/PrintReport.h"
#include "support/HostLocale.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace page_testing {
namespace {

using testing_support::HasTool;
using testing_support::RunTool;

constexpr double kK = 72.0 / 25.4;

struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

bool HasPdfTools()
{
    return HasTool("qpdf") && HasTool("pdftotext") && HasTool("pdffonts") && HasTool("pdfinfo") &&
           HasTool("pdfimages") && HasTool("pdftoppm");
}

std::filesystem::path FontFile(const std::string& name)
{
    for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2",
                               "/usr/share/fonts/truetype/liberation"}) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        if (std::filesystem::exists(path))
            return path;
    }
    return {};
}

class PdfRun : public PageRunTest {
protected:
    void SetUp() override
    {
        PageRunTest::SetUp();
        if (!HasPdfTools())
            GTEST_SKIP() << "qpdf or poppler-utils is not installed";
        state.currentPrinter.printerType = -7;
    }
    // One job to "out.pdf" (or the name); the final name comes back in `name`.
    bool Pdf(const std::string& text, CString name = u"\\out.pdf")
    {
        const CString path = Template(text);
        context.errorText.Empty();
        if (context.ScanTemplate(path) == 0)
            return false;
        savedName = name;
        return PrintToPdf(context, path, &savedName) == 1;
    }
    std::string File() const { return (folder.Path() / "out.pdf").string(); }
    std::vector<Word> Words(const std::string& file)
    {
        std::vector<Word> words;
        const auto result = RunTool({"pdftotext", "-bbox", file, "-"});
        const std::regex page("<page ");
        const std::regex word(
            R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
        int pageNumber = 0;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_search(line, page))
                ++pageNumber;
            std::smatch m;
            if (std::regex_search(line, m, word))
                words.push_back({pageNumber, testing_support::DoubleOf(m[1]), testing_support::DoubleOf(m[2]), testing_support::DoubleOf(m[3]), testing_support::DoubleOf(m[4]),
                                 m[5]});
        }
        return words;
    }
    std::vector<Word> Find(const std::string& file, const std::string& text)
    {
        std::vector<Word> found;
        for (const Word& w : Words(file))
            if (w.text == text)
                found.push_back(w);
        return found;
    }
    // The content streams of every page, uncompressed.
    std::string Content(const std::string& file)
    {
        const std::string plain = (folder.Path() / "plain.pdf").string();
        RunTool({"qpdf", "--qdf", "--object-streams=disable", file, plain});
        std::ifstream in(plain, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int PageCount(const std::string& file)
    {
        const std::string info = RunTool({"pdfinfo", file}).output;
        std::smatch m;
        return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
    }
    CString savedName;
};

// Templates with texts beyond ASCII are written as UTF-8 with its byte-order mark.
const std::string kUtf8 = "\xEF\xBB\xBF";

// The baseline of a text line placed with its top t below the top margin, on the page.
double BaselineFromTop(double top, double margin, double size)
{
    const double height = std::round(size / kK * 1.15 * 1000.0) / 1000.0;
    return (margin + top + height) * kK - 0.15 * size;
}

TEST_F(PdfRun, DefaultDocumentIsCleanA4InTimesRoman)
{
    ASSERT_TRUE(Pdf("<CT L 10 20 100>Hello</CT><EF>")) << context.errorText.ToUtf8();
    const auto check = RunTool({"qpdf", "--check", File()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
    const std::string info = RunTool({"pdfinfo", File()}).output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595.276 x 841.89 pts \\(A4\\)"))) << info;
    EXPECT_EQ(PageCount(File()), 1);
    const std::string fonts = RunTool({"pdffonts", File()}).output;
    EXPECT_NE(fonts.find("Times-Roman"), std::string::npos) << fonts;
    const auto hello = Find(File(), "Hello");
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_NEAR(hello[0].xMin, 10 * kK, 0.01);
    // The baseline lies between the word's top and bottom, nearer the bottom.
    const double baseline = BaselineFromTop(20, 0, 10);
    EXPECT_LT(hello[0].yMin, baseline);
    EXPECT_GT(hello[0].yMax, baseline);
    EXPECT_NEAR(hello[0].yMax - baseline, 2.17, 0.1) << "Times' descent at 10 points";
}

TEST_F(PdfRun, MarginsAndResolutionPlaceTextsOnThePage)
{
    ASSERT_TRUE(Pdf("<PP 100 50 5 7 0 3><FS 12><CT L 10 4 80>Moved</CT><CT R 10 -2 40>12</CT><EF>"))
        << context.errorText.ToUtf8();
    const std::string info = RunTool({"pdfinfo", File()}).output;
    EXPECT_NE(info.find("283.465 x 141.732 pts"), std::string::npos) << info;
    const auto moved = Find(File(), "Moved");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(moved[0].xMin, 15 * kK, 0.01);
    // Right alignment pads with spaces: the number ends just short of x + width.
    const auto number = Find(File(), "12");
    ASSERT_EQ(number.size(), 1u);
    EXPECT_LE(number[0].xMax, 55 * kK + 0.01);
    EXPECT_GT(number[0].xMax, 55 * kK - 3.1) << "less than one space short";
    // The second line lies one line height (12 / k x 1.15 mm) below the first.
    EXPECT_NEAR(number[0].yMax - moved[0].yMax, std::round(12 / kK * 1.15 * 1000) / 1000 * kK, 0.01);

    // PR 1: a template unit is one point.
    ASSERT_TRUE(Pdf("<PR 1><PP 200 100 0 0 0 0><CT L 20 30 100>Points</CT><EF>")) << context.errorText.ToUtf8();
    EXPECT_NE(RunTool({"pdfinfo", File()}).output.find("200 x 100 pts"), std::string::npos);
    const auto points = Find(File(), "Points");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].xMin, 20.0, 0.01);
}

// Standard faces by the words of the name; a TrueType file of the device's font folder
// is embedded once, however often it is chosen, and writes UTF-8.
TEST_F(PdfRun, FontsAreStandardFacesOrOneEmbeddedTrueTypeFile)
{
    const std::filesystem::path dejavu = FontFile("DejaVuSans.ttf");
    if (dejavu.empty())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::filesystem::create_directories(folder.Path() / "Windows" / "Fonts");
    std::filesystem::copy_file(dejavu, folder.Path() / "Windows" / "Fonts" / "DejaVuSans.ttf");
    ASSERT_TRUE(Pdf(kUtf8 + "<FN Arial><BD 1><CT L 0 0 100>bold</CT><BD 0>"
                    "<FN TimesNewRoman><BD 1><IT 1><CT L 0 10 100>both</CT><BD 0><IT 0>"
                    "<FN Courier><CT L 0 20 100>mono</CT>"
                    "<FN DejaVuSans><CT L 0 30 100>Żółw</CT><FN Helvetica><EP>"
                    "<FN DejaVuSans><CT L 0 0 100>again</CT><EF>"))
        << context.errorText.ToUtf8();
    const std::string fonts = RunTool({"pdffonts", File()}).output;
    EXPECT_NE(fonts.find("Helvetica-Bold "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Times-BoldItalic "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Courier "), std::string::npos) << fonts;
    const std::regex subset("[A-Z]{6}\\+DejaVuSans[^ ]* +CID TrueType +Identity-H +yes +yes");
    const auto first = std::sregex_iterator(fonts.begin(), fonts.end(), subset);
    EXPECT_EQ(std::distance(first, std::sregex_iterator()), 1) << fonts;
    EXPECT_EQ(Find(File(), "Żółw").size(), 1u) << "UTF-8 text of the TrueType font reads back";
    EXPECT_EQ(Find(File(), "again").size(), 1u);
    EXPECT_EQ(RunTool({"qpdf", "--check", File()}).exitCode, 0);
}

// Widths are measured on the bytes drawn: a UTF-8 text right-aligned in a TrueType font
// ends at the field's edge, as a plain one does.
TEST_F(PdfRun, WidthsOfTrueTypeTextsAreThoseOfTheDrawnBytes)
{
    const std::filesystem::path liberation = FontFile("LiberationSans-Regular.ttf");
    if (liberation.empty())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    std::filesystem::create_directories(folder.Path() / "Windows" / "Fonts");
    std::filesystem::copy_file(liberation, folder.Path() / "Windows" / "Fonts" / "liberation.ttf");
    ASSERT_TRUE(Pdf(kUtf8 + "<FN liberation><CT R 0 0 60>ĄĆĘŁŃ</CT><CT R 0 10 60>ACELN</CT><EF>"))
        << context.errorText.ToUtf8();
    const auto accented = Find(File(), "ĄĆĘŁŃ");
    const auto plain = Find(File(), "ACELN");
    ASSERT_EQ(accented.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(accented[0].xMax, plain[0].xMax, 3.0) << "both end within a space of 60 mm";
    EXPECT_LE(accented[0].xMax, 60 * kK + 0.01);
}

// A font name cannot climb out of the device's font folders: "../x" names no file, and
// the text falls back to Times-Roman.
TEST_F(PdfRun, FontNamesStayInsideTheFontFolders)
{
    const std::filesystem::path dejavu = FontFile("DejaVuSans.ttf");
    if (dejavu.empty())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::filesystem::create_directories(folder.Path() / "Windows" / "Fonts");
    std::filesystem::copy_file(dejavu, folder.Path() / "Windows" / "x.ttf");
    std::filesystem::copy_file(dejavu, folder.Path() / "Windows" / "arial.ttf");
    ASSERT_TRUE(Pdf("<FN ../x><CT L 0 0 100>fallback</CT><BD 1><FN ../arial><CT L 0 5 100>helvetica</CT><EF>"))
        << context.errorText.ToUtf8();
    const std::string fonts = RunTool({"pdffonts", File()}).output;
    EXPECT_EQ(fonts.find("DejaVu"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Times-Roman"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos) << "an Arial that names no file" << fonts;
}

// The body breaks where the next item would pass the page height less the margins plus
// 0.1 mm (277.1 mm here); the header repeats on every page.
TEST_F(PdfRun, PageBreakAtTheBottomMarginWithTolerance)
{
    ASSERT_TRUE(Pdf("<PP 210 297 0 10 0 10><PH><CT L 0 0 100>HEAD</CT></PH>"
                    "<CT L 0 20 100>first</CT><CT L 0 273 100>fits</CT><CT L 0 273.1 100>breaks</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(PageCount(File()), 2);
    EXPECT_EQ(Find(File(), "HEAD").size(), 2u);
    const auto fits = Find(File(), "fits");
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].page, 1);
    EXPECT_EQ(Find(File(), "breaks")[0].page, 2);
    // 273 mm below a top margin of 10 mm: the line box ends at 287.057 mm from the top.
    EXPECT_NEAR(fits[0].yMax, BaselineFromTop(273, 10, 10) + 2.17, 0.1);
}

// With a footer the body ends where the footer begins; header and footer on every page.
TEST_F(PdfRun, HeaderAndFooterOnEveryPage)
{
    ASSERT_TRUE(Pdf("<PP 210 297 0 10 0 10><PH><CT L 0 0 100>HEAD</CT></PH>"
                    "<CT L 0 200 100>one</CT><CT L 0 247 100>two</CT><CT L 0 247 100>three</CT>"
                    "<PF 250><CT L 0 250 100>FOOT</CT></PF><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(PageCount(File()), 3);
    const auto heads = Find(File(), "HEAD");
    const auto feet = Find(File(), "FOOT");
    ASSERT_EQ(heads.size(), 3u);
    ASSERT_EQ(feet.size(), 3u);
    for (size_t page = 0; page < 3; ++page) {
        EXPECT_EQ(heads[page].page, static_cast<int>(page) + 1);
        EXPECT_EQ(feet[page].page, static_cast<int>(page) + 1);
        EXPECT_NEAR(heads[page].yMax, BaselineFromTop(0, 10, 10) + 2.17, 0.1);
        EXPECT_NEAR(feet[page].yMax, BaselineFromTop(250, 10, 10) + 2.17, 0.1);
    }
    EXPECT_EQ(Find(File(), "two")[0].page, 2);
    EXPECT_EQ(Find(File(), "three")[0].page, 3);
}

// A page end inside the header ends the page where the header stands in the template,
// but not the page that a replay of the header opens (that would open pages without end).
TEST_F(PdfRun, PageEndInsideTheHeaderOpensOnePage)
{
    ASSERT_TRUE(Pdf("<PP 210 297 0 10 0 10><PH><CT L 0 0 100>HEAD</CT><EP></PH><CT L 0 5 100>body</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(PageCount(File()), 2);
    EXPECT_EQ(Find(File(), "HEAD").size(), 2u);
    ASSERT_EQ(Find(File(), "body").size(), 1u);
    EXPECT_EQ(Find(File(), "body")[0].page, 2);
}

// A loop without a page header: after a break the next row's first element is pulled up
// to the top of the new page; every element kind uses the pull-up once.
TEST_F(PdfRun, LoopBreakWithoutHeaderPullsTheRowUp)
{
    std::vector<std::string> rows;
    for (int i = 1; i <= 30; ++i)
        rows.push_back("row" + std::to_string(i));
    context.GetDataSlot(0);
    ResultTable& table = context.dataSlotResult[0];
    table.rowCount = static_cast<int32_t>(rows.size());
    table.columnCount = 1;
    table.textRows = true;
    table.rowTexts = new CString[rows.size()];
    for (size_t i = 0; i < rows.size(); ++i)
        table.rowTexts[i] = CString(rows[i]);
    table.currentRow = 0;
    table.atEnd = false;
    ASSERT_TRUE(Pdf("<PP 100 100 0 0 0 0><LP 1 10><CA 1 0 T L 0 5 50 -1></LP><EF>")) << context.errorText.ToUtf8();
    const auto words = Words(File());
    std::vector<const Word*> secondPage;
    for (const Word& w : words)
        if (w.page == 2)
            secondPage.push_back(&w);
    ASSERT_FALSE(secondPage.empty());
    // The first row of page 2 stands at the top margin, not 5 mm below it.
    EXPECT_LT(secondPage[0]->yMin, 5 * kK - 2.0) << secondPage[0]->text;
    EXPECT_EQ(context.loopBreakWithoutHeader, false) << "consumed and cleared after the loop";
}

// The pull-up puts each kind of element's top at the top of the new page: a circle by
// its centre less its radius, even when that lies above the band.
TEST_F(PdfRun, PullUpPlacesEveryElementKindAtThePageTop)
{
    struct Case {
        const char* name;
        std::string body;
        std::string secondPage;  // the first drawing of page 2 in its content stream
    };
    const std::vector<Case> cases = {
        {"a circle reaching above its band", "<CF 20 5 10 0>", "28.34646 255.1181 m\n28.34646 270.76535 41.04567 283.46457 56.69291 283.46457 c"},
        {"a box", "<CX 10 5 60 25 0>", "28.34646 226.77165 141.73228 56.69291 re"},
        {"a line", "<LN 10 8 60 8 0>", "28.34646 283.46356 m"},
    };
    context.GetDataSlot(0);
    ResultTable& table = context.dataSlotResult[0];
    table.rowCount = 6;
    table.columnCount = 1;
    table.textRows = true;
    table.rowTexts = new CString[6];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.currentRow = 0;
        table.atEnd = false;
        ASSERT_TRUE(Pdf("<PP 100 100 0 0 0 0><LP 1 30>" + c.body + "</LP><EF>")) << context.errorText.ToUtf8();
        const std::string content = Content(File());
        const size_t page2 = content.find("%% Contents for page 2");
        ASSERT_NE(page2, std::string::npos);
        const size_t stream = content.find("stream", page2);
        EXPECT_NE(content.find(c.secondPage, stream), std::string::npos)
            << content.substr(stream, 300);
    }
}

// Every barcode of the document reads back from the rendered pages, each picture is
// counted by pdfimages, and each run's pictures have names of their own.
TEST_F(PdfRun, BarcodesAndPicturesReadBack)
{
    if (!HasTool("zbarimg") || !HasTool("pnmtopng"))
        GTEST_SKIP() << "zbarimg or netpbm is not installed";
    context.memorySlotsInitial[1] = u"PDF-1234";
    context.memorySlotsInitial[2] = u"https://example.com/q";
    // A 24-bit BMP picture, converted to JPEG for the document.
    const auto convert = RunTool({"ppmmake", "rgb:ff/00/00", "40", "20"});
    ASSERT_EQ(convert.exitCode, 0);
    const auto bmp = RunTool({"ppmtobmp", "-bpp=24"}, convert.output);
    folder.WriteFile("red.bmp", bmp.output);
    const std::string text = "<PP 150 120 10 10 0 10><IB 0 1 1 0 0 80 20 N 3 3 0 N 0 0>"
                             "<IB 0 2 8 0 30 40 40 N 3 3 0 N 0 0><IM 90 30 20 10 0>red.bmp</IM><EF>";
    ASSERT_TRUE(Pdf(text)) << context.errorText.ToUtf8();
    const std::string list = RunTool({"pdfimages", "-list", File()}).output;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2 + 3) << list;
    const std::string stem = (folder.Path() / "page").string();
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "300", "-gray", File(), stem}).exitCode, 0);
    std::string page;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".pgm")
            page = entry.path().string();
    ASSERT_FALSE(page.empty());
    const auto png = RunTool({"pnmtopng", page});
    folder.WriteFile("page.png", png.output);
    const std::string read =
        RunTool({"zbarimg", "--raw", "-q", (folder.Path() / "page.png").string()}).output;
    EXPECT_NE(read.find("PDF-1234"), std::string::npos) << read;
    EXPECT_NE(read.find("https://example.com/q"), std::string::npos) << read;

    // A second run leaves pictures under names of its own beside the first run's.
    ASSERT_TRUE(Pdf(text)) << context.errorText.ToUtf8();
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Host("work/VUvuriri_Temp")))
        pictures += entry.path().extension() == ".jpg" ? 1 : 0;
    EXPECT_EQ(pictures, 6) << "two barcodes and one converted picture per run";
}

// A barcode's size flag is yes only as "1" or "Y": with it the symbol fills its box (80
// units at four pixels a point), without it the symbol keeps its own width. The fault: a
// lower-case "y" counted as yes.
TEST_F(PdfRun, BarcodeSizeFlagIsYesOnlyInCapitals)
{
    context.memorySlotsInitial[1] = u"PDF-1234";
    auto widthWith = [&](const char* flag) {
        EXPECT_TRUE(Pdf(std::string("<PP 150 120 10 10 0 10><IB 0 1 1 0 0 80 20 ") + flag + " 3 3 0 N 0 0><EF>"))
            << context.errorText.ToUtf8();
        // pdfimages -list: two header lines, then "page num type width height ...".
        std::istringstream list(RunTool({"pdfimages", "-list", File()}).output);
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        std::getline(list, line);
        std::istringstream row(line);
        std::string page, number, type;
        int width = 0;
        row >> page >> number >> type >> width;
        return width;
    };
    const int filled = widthWith("Y");
    EXPECT_EQ(filled, static_cast<int>(80 * kK * 4));
    EXPECT_EQ(widthWith("1"), filled);
    const int own = widthWith("N");
    EXPECT_NE(own, filled);
    EXPECT_EQ(widthWith("y"), own);
}

// The fault: a JPEG whose header claimed 65535 x 65535 pixels over no scan data, or one
// cut short, was embedded as it stood and the print reported success (viewers show an
// error or grey). A picture that cannot be loaded is left out: nothing drawn, no error,
// the rest of the page printed. pdfimages counts the pictures the document holds.
TEST_F(PdfRun, DamagedJpegPicturesAreLeftOut)
{
    if (!HasTool("pnmtojpeg"))
        GTEST_SKIP() << "netpbm is not installed";
    const auto ppm = RunTool({"ppmmake", "rgb:00/80/ff", "40", "20"});
    ASSERT_EQ(ppm.exitCode, 0);
    const std::string good = RunTool({"pnmtojpeg"}, ppm.output).output;
    ASSERT_GT(good.size(), 100u);
    // The segments before the first scan, the frame's size set to 65535 x 65535.
    size_t scan = 2;
    while (scan + 4 <= good.size() && static_cast<uint8_t>(good[scan + 1]) != 0xDA)
        scan += 2 + (static_cast<size_t>(static_cast<uint8_t>(good[scan + 2])) << 8 |
                     static_cast<uint8_t>(good[scan + 3]));
    std::string claiming = good.substr(0, scan);
    for (size_t at = 2; at + 9 < claiming.size();
         at += 2 + (static_cast<size_t>(static_cast<uint8_t>(claiming[at + 2])) << 8 | static_cast<uint8_t>(claiming[at + 3])))
        if (static_cast<uint8_t>(claiming[at + 1]) == 0xC0)
            claiming.replace(at + 5, 4, "\xFF\xFF\xFF\xFF");
    folder.WriteFile("good.jpg", good);
    folder.WriteFile("huge.jpg", claiming + "\xFF\xD9");
    folder.WriteFile("cut.jpg", good.substr(0, good.size() - 20));
    folder.WriteFile("empty.jpg", "");
    struct Case {
        const char* name;
        const char* picture;
        int pictures;
    } cases[] = {
        {"a whole picture", "good.jpg", 1},
        {"a header claiming 65535 x 65535 and no scan data", "huge.jpg", 0},
        {"a picture cut short", "cut.jpg", 0},
        {"an empty file", "empty.jpg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("<PP 150 120 10 10 0 10><IM 10 10 20 10 0>") + c.picture +
                                 "</IM><CT L 10 40 80>after</CT><EF>";
        ASSERT_TRUE(Pdf(text)) << context.errorText.ToUtf8();
        EXPECT_TRUE(context.errorText.IsEmpty()) << context.errorText.ToUtf8();
        const std::string list = RunTool({"pdfimages", "-list", File()}).output;
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2 + c.pictures) << list;
        EXPECT_EQ(Find(File(), "after").size(), 1u) << "the page goes on after the picture";
        EXPECT_EQ(RunTool({"qpdf", "--check", File()}).exitCode, 0);
    }
}

// The tags' own cases: a field width of 0, DN per copy, CM lines, circles and lines, each
// seen in the text or the strokes of the page.
TEST_F(PdfRun, TagCases)
{
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> texts;    // words that must be there
        std::vector<std::string> absent;   // words that must not
        std::vector<std::string> strokes;  // content stream fragments
    };
    const std::vector<Case> cases = {
        {"a field width of 0 prints nothing", "<CT L 0 0 0>zero</CT><CT L 0 5 -3>negative</CT><CT L 0 10 50>shown</CT>",
         {"shown"}, {"zero", "negative"}, {}},
        {"CM flowing lines: two carriage returns make three lines",
         "<CM 0 5 T L 0 0 80 -1 -1><CT L 0 -2 50>after</CT>",
         {"one", "two", "three", "after"}, {}, {}},
        {"CM box: the library wraps the words into the rectangle",
         "<CM 0 6 T L 0 0 20 -1 30>", {"alpha", "delta"}, {}, {}},
        {"a circle of radius 10 at (50, 50)", "<CF 50 50 10 0.5>", {}, {},
         {"1.41732 w\n113.38583 700.15747 m", "141.73228 728.50391 c", "S"}},
        {"a horizontal line 1 mm thick lies below its y", "<LN 10 20 60 20 1>", {}, {},
         {"2.83465 w\n28.34646 783.77954 m\n170.07874 783.77954 l\nS"}},
        {"a line of width 0", "<LN 10 20 10 40 0>", {}, {}, {"0 w\n28.34746 785.19684 m\n28.34746 728.50397 l\nS"}},
        {"a box", "<CX 10 20 60 40 0>", {}, {}, {"0 w\n28.34646 728.50397 141.73228 56.69291 re\nS"}},
    };
    context.memorySlotsInitial[5] = u"one\r\ntwo\rthree";
    context.memorySlotsInitial[6] = u"alpha beta gamma delta";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Pdf(c.body + "<EF>")) << context.errorText.ToUtf8();
        for (const std::string& text : c.texts)
            EXPECT_FALSE(Find(File(), text).empty()) << text;
        for (const std::string& text : c.absent)
            EXPECT_TRUE(Find(File(), text).empty()) << text;
        const std::string content = Content(File());
        for (const std::string& stroke : c.strokes)
            EXPECT_NE(content.find(stroke), std::string::npos) << stroke << "\n" << content.substr(content.find("stream"), 400);
    }

    // CM lines follow each other by one line height; the text after them comes next.
    ASSERT_TRUE(Pdf("<CM 0 5 T L 0 0 80 -1 -1><EF>"));
    const double line = std::round(10 / kK * 1.15 * 1000) / 1000 * kK;
    EXPECT_NEAR(Find(File(), "two")[0].yMax - Find(File(), "one")[0].yMax, line, 0.01);
    EXPECT_NEAR(Find(File(), "three")[0].yMax - Find(File(), "two")[0].yMax, line, 0.01);

    // DN: each copy prints its own number's text; the file of the last copy (number 1)
    // stays under the name.
    context.copiesLeft = -1;
    ASSERT_TRUE(Pdf("<NI 2><DN 2 L 0 0 50>second</DN><DN 1 L 0 5 50>first</DN><EF>")) << context.errorText.ToUtf8();
    EXPECT_EQ(context.copiesLeft, 0) << "two copies ran";
    EXPECT_EQ(Find(File(), "first").size(), 1u);
    EXPECT_TRUE(Find(File(), "second").empty());
}

// A field's box takes its alignment by the exact letter: "R" right, "C" centre, anything
// else left. The fault: "r" and "c" aligned as well.
TEST_F(PdfRun, ABoxAlignsOnlyByTheCapitalLetters)
{
    enum class Side { kLeft, kRight, kCentre };
    struct Case {
        const char* alignment;
        Side side;
    };
    context.memorySlotsInitial[6] = u"word";
    context.memorySlots[6] = u"word";
    for (const Case& c : {Case{"R", Side::kRight}, Case{"r", Side::kLeft}, Case{"C", Side::kCentre},
                          Case{"c", Side::kLeft}, Case{"L", Side::kLeft}, Case{"X", Side::kLeft}}) {
        SCOPED_TRACE(c.alignment);
        ASSERT_TRUE(Pdf(std::string("<CM 0 6 T ") + c.alignment + " 10 0 80 -1 30><EF>"))
            << context.errorText.ToUtf8();
        const auto words = Find(File(), "word");
        ASSERT_EQ(words.size(), 1u) << RunTool({"pdftotext", "-bbox", File(), "-"}).output;
        switch (c.side) {
        case Side::kLeft:
            EXPECT_NEAR(words[0].xMin, 10 * kK, 1.0);
            break;
        case Side::kRight:
            EXPECT_NEAR(words[0].xMax, 90 * kK, 1.0);
            break;
        case Side::kCentre:
            EXPECT_NEAR((words[0].xMin + words[0].xMax) / 2, 50 * kK, 1.0);
            break;
        }
    }
}

TEST_F(PdfRun, FileNameMarkersAndFailures)
{
    context.reportText1 = u"R1";
    ASSERT_TRUE(Pdf("<CT L 0 0 50>x</CT><EF>", u"\\doc_[<EXR>]_[<PRINTER_TYPE>].pdf"));
    EXPECT_EQ(savedName, CString(u"\\doc_R1_-7.pdf"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "doc_R1_-7.pdf"));

    struct Failure {
        const char* name;
        std::string text;
        std::string error;
    };
    const std::vector<Failure> failures = {
        {"no EF", "<CT L 0 0 50>x</CT>", "318:Error reading printer layout or end of layout not found!"},
        {"PP with five values", "<PP 1 2 3 4 5><EF>", "310:Wrong Number of arguments for the function:PP"},
        {"NI with two values", "<NI 1 2><EF>", "307:Wrong Number of arguments for the function:NI"},
        {"CT with three values", "<CT L 0 0>x</CT><EF>", "339:Wrong Number of arguments for the function:CT"},
        {"IB with too few values", "<IB 0 1 1 0 0><EF>", "693:Wrong Number of arguments for the function:IB"},
        {"a barcode the renderer refuses", "<IB 0 1 6 0 0 60 20 N 3 3 0 N 0 0><EF>",
         "694:Error generating barcode image!\r\n"},
    };
    context.memorySlotsInitial[1] = CString(std::string(3000, 'Q'));
    // A name in a folder that does not exist: nothing is left behind.
    EXPECT_FALSE(Pdf("<CT L 0 0 50>x</CT><EF>", u"\\missing\\doc.pdf"));
    EXPECT_EQ(context.errorText, CString(u"319:Error creating PDF file!"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::filesystem::remove(folder.Path() / "out.pdf");
        EXPECT_FALSE(Pdf(f.text));
        EXPECT_NE(context.errorText.ToUtf8().find(f.error), std::string::npos) << context.errorText.ToUtf8();
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.pdf")) << "no file after an error";
    }
}

}  // namespace
}  // namespace page_testing

namespace page_testing {
namespace {

// PT shows the page count that a counting pass found; that pass writes no file.
TEST_F(PdfRun, PageTotalFromTheCountingPass)
{
    const CString path = Template("<PT L 0 0 50><EP><PN L 0 0 50><EP><PT L 0 10 50><EF>");
    CString name = u"\\counted.pdf";
    ASSERT_EQ(PrintReport(context, path, CString(), CString(), CString(), CString(), &name, nullptr, CString(),
                          nullptr),
              1)
        << context.errorText.ToUtf8();
    const std::string file = (folder.Path() / "counted.pdf").string();
    EXPECT_EQ(PageCount(file), 3);
    const auto threes = Find(file, "3");
    ASSERT_EQ(threes.size(), 2u) << "the total on pages 1 and 3";
    EXPECT_EQ(threes[0].page, 1);
    EXPECT_EQ(threes[1].page, 3);
    EXPECT_EQ(Find(file, "2").size(), 1u) << "the number of page 2";
}

// Texts past the 65,535 bytes the library takes in one call: cut to a narrow field by
// their real width, drawn whole (in pieces) in a wide one and in a box, also in a
// TrueType font, and the tags after them still print.
TEST_F(PdfRun, TextsPastTheLibrarysLimitAreCutAndDrawnWhole)
{
    const std::string ws(70000, 'W');
    const std::string qs(70000, 'Q');
    ASSERT_TRUE(Pdf("<CT L 0 0 100>" + ws + "</CT><FS 2><CT L 0 10 100000>" + qs +
                    "</CT><FS 10><CT L 0 20 100>after</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(RunTool({"qpdf", "--check", File()}).exitCode, 0);
    EXPECT_EQ(Find(File(), "after").size(), 1u);
    // Times' W is 0.944 em: 100 mm (283.46 points) of 10-point W's hold 30 of them.
    const auto cut = Find(File(), std::string(30, 'W'));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(cut[0].xMax, 100 * kK + 0.01);
    const std::string content = Content(File());
    EXPECT_GE(std::count(content.begin(), content.end(), 'Q'), 70000);

    // A box of 84,000 bytes drew only its first 65,535 and said nothing: every word is
    // drawn, and the second piece goes on on the line below the first one's last line.
    // (pdftotext reads at most 50,000 characters of a page: the lines are read from the
    // content stream, their baselines followed through the text operators.)
    std::u16string words;
    for (int index = 1; index <= 12000; ++index)
        words += CString::Formatted(u"w%05d ", index).Str();
    context.memorySlotsInitial[7] = CString(words);
    ASSERT_TRUE(Pdf("<FS 1><CM 0 7 T L 10 10 180 -1 270><EF>")) << context.errorText.ToUtf8();
    EXPECT_EQ(RunTool({"qpdf", "--check", File()}).exitCode, 0);
    struct Line {
        double baseline;
        std::string text;
    };
    std::vector<Line> lines;
    {
        std::istringstream stream(Content(File()));
        double baseline = 0;
        double leading = 0;
        const std::regex move(R"(^(-?[0-9.]+) (-?[0-9.]+) Td$)");
        const std::regex shown(R"(^\((.*)\) '$)");
        for (std::string operation; std::getline(stream, operation);) {
            std::smatch m;
            if (operation.size() > 3 && operation.compare(operation.size() - 3, 3, " TL") == 0)
                leading = testing_support::DoubleOf(operation);
            else if (std::regex_match(operation, m, move))
                baseline += testing_support::DoubleOf(m[2]);
            else if (std::regex_match(operation, m, shown))
                lines.push_back({baseline -= leading, m[1]});
        }
    }
    std::string joined;
    for (const Line& line : lines)
        joined += line.text + " ";
    std::string expected;
    for (int index = 1; index <= 12000; ++index)
        expected += CString::Formatted(u"w%05d ", index).ToUtf8();
    EXPECT_EQ(joined, expected) << "every word, in order";
    for (size_t index = 1; index < lines.size(); ++index)
        EXPECT_NEAR(lines[index - 1].baseline - lines[index].baseline, 1.116, 0.001)
            << "line " << index << " follows the one before by one leading: " << lines[index].text.substr(0, 20);
    const auto second = std::find_if(lines.begin(), lines.end(),
                                     [](const Line& line) { return line.text.rfind("w09363", 0) == 0; });
    EXPECT_NE(second, lines.end()) << "the second piece begins a line";

    const std::filesystem::path dejavu = FontFile("DejaVuSans.ttf");
    if (dejavu.empty())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::filesystem::create_directories(folder.Path() / "Windows" / "Fonts");
    std::filesystem::copy_file(dejavu, folder.Path() / "Windows" / "Fonts" / "DejaVuSans.ttf");
    // Two bytes a character in UTF-8: 40,000 of them are 80,000 bytes.
    std::string wide;
    for (int i = 0; i < 40000; ++i)
        wide += "\xC5\x81";  // Ł
    ASSERT_TRUE(Pdf(kUtf8 + "<FN DejaVuSans><FS 2><CT L 0 0 100000>" + wide + "</CT><CT L 0 10 100>after</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(RunTool({"qpdf", "--check", File()}).exitCode, 0);
    EXPECT_EQ(Find(File(), "after").size(), 1u);
}

}  // namespace

// A font file that is no file (a pipe nobody writes into) or a sparse file of 1 TiB: the
// text falls back to a standard face at once. Before, the PDF library opened the pipe by
// its name and waited for a writer for ever.
TEST_F(PdfRun, AFontThatIsNoFileOrHugeFallsBackAtOnce)
{
    std::filesystem::create_directories(folder.Path() / "Windows" / "Fonts");
    ASSERT_EQ(::mkfifo((folder.Path() / "Windows" / "Fonts" / "pipe.ttf").c_str(), 0600), 0);
    {
        std::ofstream huge(folder.Path() / "Windows" / "Fonts" / "huge.ttf", std::ios::binary);
        huge << std::string("\0\1\0\0", 4);
    }
    std::filesystem::resize_file(folder.Path() / "Windows" / "Fonts" / "huge.ttf", uint64_t{1} << 40);
    ASSERT_TRUE(Pdf("<FN pipe><CT L 0 0 100>piped</CT><FN huge><CT L 0 5 100>huge</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(Find(File(), "piped").size(), 1u);
    EXPECT_EQ(Find(File(), "huge").size(), 1u);
}

}  // namespace page_testing
