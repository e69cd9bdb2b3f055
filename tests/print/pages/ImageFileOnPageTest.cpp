// Action 4 printing image files on a fixture project's page: a report of the project's
// data whose page is as long as its content, so that a measuring run comes before the
// drawing run. The query's prompt is asked once; the drawing run prints what was
// measured with the same answer.
#include "ActionRowsOnPage.h"

#include "PageTestSupport.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "support/HostLocale.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace on_page_test {
namespace {

const std::initializer_list<const char16_t*> kErrorRecord = {u"ERRORCODE", u"ERRORMSG"};

class ImageFileOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        ui::TakeMessageBoxLog();
        state.messages.SetDefaultPrintMessages();
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"NAME", 1}});
        for (const char16_t* name : {u"apple", u"pear", u"plum"})
            ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", name}}));
        project.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Pages"}, {u"PRTPRT", u"-11"}});
        std::filesystem::create_directories(project.DeviceRoot() / "Shop");
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        std::ofstream(project.DeviceRoot() / "Shop" / "report.txt", std::ios::binary)
            << "<PR 8><PP 50 0 0 0 0 0><SQ 1>\"select NAME from ITEMS where NAME <> '[Leave out?]'\"</SQ>"
               "<LP 1 10><CA 1 0 T L 0 0 40 -1></LP><EF>";
    }

    // Typed ahead when the page is up: OK on the prompt's message box, the answer and
    // Enter in the keyboard dialog. A second asking would find nothing typed.
    Row TypeAhead()
    {
        return Check(u"type ahead", [](CMyFormDlg&) {
            ui::QueueMessageBoxAnswer(ui::IDOK);
            ui::TypeText(u"pear");
            ui::PressKey(ui::VK_RETURN);
        });
    }
    // Opens the project and its data with \Shop as the application folder.
    void OpenInShop()
    {
        OpenProjectAndData();
        state.folders.applicationFolder = u"\\Shop";
        state.folders.workingFolder = u"\\QClient";
    }
};

TEST_F(ImageFileOnPageTest, PromptIsAskedOnceForTheMeasuringAndTheDrawingRun)
{
    if (!page_testing::HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    AddCasePage(1, {TypeAhead(), {4, Fields(u"PRT(1)¤\"report.txt\"¤\"\\\\Shop\\\\items.bmp\"¤¤¤¤¤¤¤¤")},
                    Report(kErrorRecord)});
    OpenInShop();
    const std::vector<CString> record = LastReport(RunCase(1));
    EXPECT_EQ(record, (std::vector<CString>{u"0", u""})) << Describe(record);
    std::vector<CString> boxes;
    for (const ui::MessageBoxRecord& box : ui::TakeMessageBoxLog())
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, (std::vector<CString>{u"Leave out?"})) << "asked once";

    // Two rows 10 mm apart: the measured page ends at the second row's line.
    const page_testing::GreyPage page =
        page_testing::ReadPage(project.DeviceRoot() / "Shop" / "items_001.bmp", "bmptopnm");
    ASSERT_TRUE(page.Valid());
    EXPECT_EQ(page.width, 400);
    EXPECT_GT(page.height, 80);
    EXPECT_LT(page.height, 80 + 40);
    EXPECT_GT(page.DarkIn(0, 0, 400, 40), 0) << "apple";
    EXPECT_GT(page.DarkIn(0, 80, 400, page.height), 0) << "plum";
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "items_002.bmp"));
}

// A report that prints its page count runs a counting pass first. On a page as long as
// its content that pass reads nothing and the run after it asks; on a page of fixed
// length the pass asks and the run after it replays. Either way the prompt is shown once
// and the page leaves out what was typed.
TEST_F(ImageFileOnPageTest, PromptIsAskedOnceWhenThePageCountIsCountedFirst)
{
    if (!page_testing::HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    struct Case {
        const char* name;
        const char* pageSetUp;
    };
    const Case cases[] = {{"content", "<PP 50 0 0 0 0 0>"}, {"fixed", "<PP 50 60 0 0 0 0>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(project.DeviceRoot() / "Shop" / (std::string(c.name) + ".txt"), std::ios::binary)
            << "<PR 8>" << c.pageSetUp
            << "<SQ 1>\"select NAME from ITEMS where NAME <> '[Leave out?]'\"</SQ>"
               "<LP 1 10><CA 1 0 T L 0 0 40 -1></LP><PT L 0 0 20><EF>";
    }
    AddCasePage(1, {TypeAhead(), {4, Fields(u"PRT(1)¤\"content.txt\"¤\"\\\\Shop\\\\content.bmp\"¤¤¤¤¤¤¤¤")},
                    Report(kErrorRecord)});
    AddCasePage(2, {TypeAhead(), {4, Fields(u"PRT(1)¤\"fixed.txt\"¤\"\\\\Shop\\\\fixed.bmp\"¤¤¤¤¤¤¤¤")},
                    Report(kErrorRecord)});
    OpenInShop();
    for (int pageId : {1, 2}) {
        const Case& c = cases[pageId - 1];
        SCOPED_TRACE(c.name);
        const std::vector<CString> record = LastReport(RunCase(pageId));
        EXPECT_EQ(record, (std::vector<CString>{u"0", u""})) << Describe(record);
        std::vector<CString> boxes;
        for (const ui::MessageBoxRecord& box : ui::TakeMessageBoxLog())
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, (std::vector<CString>{u"Leave out?"})) << "asked once";
        // Two rows on one page: "pear" was left out.
        const page_testing::GreyPage page =
            page_testing::ReadPage(project.DeviceRoot() / "Shop" / (std::string(c.name) + "_001.bmp"), "bmptopnm");
        ASSERT_TRUE(page.Valid());
        EXPECT_GT(page.DarkIn(0, 80, 400, 120), 0) << "plum on the second row";
        EXPECT_EQ(page.DarkIn(0, 160, 400, 200), 0) << "no third row";
        EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Shop" / (std::string(c.name) + "_002.bmp")));
    }
}

// Barcode data as the symbols' own examples give it prints: Codabar "a123" is drawn as
// "Aa123B" (the lower-case letter draws nothing) and the run ends without error; Code 128
// data with a letter neither code set carries, in either case, ends the run refused.
TEST_F(ImageFileOnPageTest, BarcodeDataOfTheSymbolExamplesPrintsAndRefusedDataEndsTheRun)
{
    std::ofstream(project.DeviceRoot() / "Shop" / "codabar.txt", std::ios::binary)
        << "<PR 8><PP 100 40 0 0 0 0><IB 0 1 5 10 10 80 20 N 3 3 0 N 0 0><EF>";
    std::ofstream(project.DeviceRoot() / "Shop" / "code128.txt", std::ios::binary)
        << "<PR 8><PP 100 40 0 0 0 0><IB 0 1 1 10 10 80 20 N 3 3 0 N 0 0><EF>";
    struct Case {
        const char16_t* report;
        const char16_t* data;
        const char16_t* file;
        bool prints;
    };
    const Case cases[] = {
        {u"codabar.txt", u"a123", u"codabar", true},
        {u"code128.txt", u"caf\u00E9", u"lower", false},
        {u"code128.txt", u"CAF\u00C9", u"upper", false},
        {u"code128.txt", u"CAFE", u"plain", true},
    };
    std::vector<Row> rows;
    for (const Case& c : cases) {
        rows.push_back({4, Fields((u"PRT(1)¤\"" + CString(c.report) + u"\"¤\"\\\\Shop\\\\" + CString(c.file) +
                                   u".bmp\"¤RVAR(1)§1§\"" + CString(c.data) + u"\"¤¤¤¤¤¤¤")
                                      .GetString())});
        rows.push_back(Report(kErrorRecord));
    }
    AddCasePage(1, rows);
    OpenInShop();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(CString(c.data).ToUtf8());
        const std::filesystem::path page = project.DeviceRoot() / "Shop" / (CString(c.file).ToUtf8() + "_001.bmp");
        if (c.prints) {
            EXPECT_EQ(reports[i], (std::vector<CString>{u"0", u""})) << Describe(reports[i]);
            EXPECT_TRUE(std::filesystem::exists(page));
        } else {
            EXPECT_NE(reports[i][0], u"0");
            EXPECT_NE(reports[i][1].Find(u"Error generating barcode"), -1) << Describe(reports[i]);
            EXPECT_FALSE(std::filesystem::exists(page));
        }
    }
    if (testing_support::HasTool("ZXingReader")) {
        const auto read =
            testing_support::RunTool({"ZXingReader", "-1", (project.DeviceRoot() / "Shop" / "codabar_001.bmp").string()});
        EXPECT_NE(read.output.find("\"123\""), std::string::npos) << read.output;
    }
}

// The first row from the top with a dark dot between the columns left and right; -1
// when there is none.
int FirstDarkRow(const page_testing::GreyPage& page, int left, int right)
{
    for (int row = 0; row < page.height; ++row)
        if (page.DarkIn(left, row, right, row + 1) > 0)
            return row;
    return -1;
}

// A picture and a barcode at y = -1 after a text line stand on that line (a regression:
// both went to -1 mm, above the page, while the page check took -1 as the line), in the
// PDF and in the page image alike: read back from the PDF as poppler renders it and
// from the BMP's pixels at 8 dots a millimetre, the text's box from pdftotext.
TEST_F(ImageFileOnPageTest, PicturesAtMinusOneStandOnTheCursorLine)
{
    if (!page_testing::HasNetpbm() || !testing_support::HasTool("pdftoppm") || !testing_support::HasTool("pdftotext"))
        GTEST_SKIP() << "netpbm or poppler-utils is not installed";
    using testing_support::RunTool;
    project.Insert(u"MFPRT", {{u"PRTNUM", u"2"}, {u"PRTNOM", u"Pdf"}, {u"PRTPRT", u"-7"}});
    const std::string black =
        RunTool({"ppmtobmp", "-bpp=24"}, RunTool({"ppmmake", "rgb:00/00/00", "80", "40"}).output).output;
    std::ofstream(project.DeviceRoot() / "Shop" / "black.bmp", std::ios::binary) << black;
    // Millimetres in both: the PDF's own unit, and 8 dots a millimetre on the page image.
    const std::string body = "<PP 100 60 0 0 0 0><SQ 1>\"select 'AB12'\"</SQ><CT L 5 20 40>Line</CT>"
                             "<IM 50 -1 10 5 0>black.bmp</IM><IB 1 0 1 70 -1 25 10 N 2 3 0 N 0 0><EF>";
    std::ofstream(project.DeviceRoot() / "Shop" / "minuspdf.txt", std::ios::binary) << body;
    std::ofstream(project.DeviceRoot() / "Shop" / "minus.txt", std::ios::binary) << "<PR 8>" + body;
    AddCasePage(1, {{4, Fields(u"PRT(2)¤\"minuspdf.txt\"¤\"\\\\Shop\\\\minus.pdf\"¤¤¤¤¤¤¤¤")}, Report(kErrorRecord)});
    AddCasePage(2, {{4, Fields(u"PRT(1)¤\"minus.txt\"¤\"\\\\Shop\\\\minus.bmp\"¤¤¤¤¤¤¤¤")}, Report(kErrorRecord)});
    OpenInShop();
    for (int pageId : {1, 2}) {
        const std::vector<CString> record = LastReport(RunCase(pageId));
        EXPECT_EQ(record, (std::vector<CString>{u"0", u""})) << Describe(record);
    }
    const std::filesystem::path shop = project.DeviceRoot() / "Shop";
    testing_support::TempDir folder;
    const std::string stem = (folder.Path() / "page").string();
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "203.2", "-gray", "-singlefile", (shop / "minus.pdf").string(), stem}).exitCode,
              0);
    const page_testing::GreyPage fromPdf = page_testing::ReadPage(stem + ".pgm", "pamtopnm");
    const page_testing::GreyPage fromBmp = page_testing::ReadPage(shop / "minus_001.bmp", "bmptopnm");
    ASSERT_TRUE(fromPdf.Valid());
    ASSERT_TRUE(fromBmp.Valid());
    // The line's top is 20 mm: 160 dots. The picture spans x 50 to 60 mm, the barcode
    // starts at 70 mm.
    for (const page_testing::GreyPage* page : {&fromPdf, &fromBmp}) {
        SCOPED_TRACE(page == &fromPdf ? "PDF" : "page image");
        EXPECT_NEAR(FirstDarkRow(*page, 402, 478), 160, 2) << "the picture";
        EXPECT_NEAR(FirstDarkRow(*page, 562, 760), 160, 2) << "the barcode";
    }
    // The text lies on that line: its box starts below 20 mm and within a line of it.
    const std::string boxes = RunTool({"pdftotext", "-bbox", (shop / "minus.pdf").string(), "-"}).output;
    const size_t word = boxes.find(">Line<");
    ASSERT_NE(word, std::string::npos) << boxes;
    const size_t top = boxes.rfind("yMin=\"", word);
    ASSERT_NE(top, std::string::npos);
    const double yMin = testing_support::DoubleOf(boxes.c_str() + top + 6) * 25.4 / 72.0;
    EXPECT_GE(yMin, 20.0);
    EXPECT_LT(yMin, 25.0);
}

// An empty marker [] is a text prompt like any other: its (empty) message box comes
// before the keyboard (a regression: the box was left out).
TEST_F(ImageFileOnPageTest, EmptyMarkerShowsItsBoxBeforeTheKeyboard)
{
    std::ofstream(project.DeviceRoot() / "Shop" / "empty.txt", std::ios::binary)
        << "<PR 8><PP 50 0 0 0 0 0><SQ 1>\"select NAME from ITEMS where NAME = '[]'\"</SQ>"
           "<LP 1 10><CA 1 0 T L 0 0 40 -1></LP><EF>";
    AddCasePage(1, {TypeAhead(), {4, Fields(u"PRT(1)¤\"empty.txt\"¤\"\\\\Shop\\\\empty.bmp\"¤¤¤¤¤¤¤¤")},
                    Report(kErrorRecord)});
    OpenInShop();
    const std::vector<CString> record = LastReport(RunCase(1));
    EXPECT_EQ(record, (std::vector<CString>{u"0", u""})) << Describe(record);
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"");
    EXPECT_TRUE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "empty_001.bmp"));
}

}  // namespace
}  // namespace on_page_test
