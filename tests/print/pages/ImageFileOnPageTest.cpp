// Action 4 printing image files on a fixture project's page: a report of the project's
// data whose page is as long as its content, so that a measuring run comes before the
// drawing run. The query's prompt is asked once; the drawing run prints what was
// measured with the same answer.
#include "ActionRowsOnPage.h"

#include "PageTestSupport.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"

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
};

TEST_F(ImageFileOnPageTest, PromptIsAskedOnceForTheMeasuringAndTheDrawingRun)
{
    if (!page_testing::HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    // Typed ahead when the page is up: OK on the prompt's message box, the answer and
    // Enter in the keyboard dialog. A second asking would find nothing typed.
    const Row typeAhead = Check(u"type ahead", [](CMyFormDlg&) {
        ui::QueueMessageBoxAnswer(ui::IDOK);
        ui::TypeText(u"pear");
        ui::PressKey(ui::VK_RETURN);
    });
    AddCasePage(1, {typeAhead, {4, Fields(u"PRT(1)¤\"report.txt\"¤\"\\\\Shop\\\\items.bmp\"¤¤¤¤¤¤¤¤")},
                    Report(kErrorRecord)});
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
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
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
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

}  // namespace
}  // namespace on_page_test
