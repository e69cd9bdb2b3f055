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

}  // namespace
}  // namespace on_page_test
