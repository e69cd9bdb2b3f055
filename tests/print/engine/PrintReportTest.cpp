// The print entry: the printer-type table (a type whose back-end this build lacks records
// one error naming it; a type without a row prints nothing), the pre-scan and counting
// pass before the back-end, image names with their markers, remote jobs and copies.
#include "print/engine/PrintReport.h"

#include "TemplateReaderSupport.h"
#include "foundation/TimeStamps.h"
#include "platform/ui/Display.h"
#include "runtime/AppState.h"

#include <gtest/gtest.h>

#include <filesystem>

using print_engine_testing::TemplateFolder;

namespace {

class PrintReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Image files draw their text through the window layer's display.
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        ASSERT_TRUE(ui::StartDisplay(options));
        state.messages.SetDefaultPrintMessages();
        context.appState = &state;
        folder.WriteFile("report.txt", "<PP 100 0 0 0 0 0><CT L 1 1 20>x</CT><EF>");
    }
    int Print(int type, const CString& file = u"\\report.txt", CString* imageName = nullptr)
    {
        state.currentPrinter.printerType = type;
        CString remote;
        return PrintReport(context, file, u"exr", u"tip", u"ser", u"num", imageName, &remote, CString(),
                           ui::HWND());
    }

    TemplateFolder folder;
    AppState state;
    PrintContext context{u"\\QClient", nullptr, nullptr};
};

TEST_F(PrintReportTest, WindowsPrintingWithoutTheComponentFails)
{
    SetPrinterCeFactory(nullptr);
    for (int type : {-10, 0, 7}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Print(type), 0);
        EXPECT_EQ(context.errorText.ToUtf8(), "552:Failed to init PrinterCE!");
    }
}

TEST_F(PrintReportTest, TypeWithoutARowPrintsNothing)
{
    for (int type : {-26, -40, -99}) {
        SCOPED_TRACE(type);
        context.errorText = u"from before";
        EXPECT_EQ(Print(type), 1);
        EXPECT_TRUE(context.errorText.IsEmpty());
    }
    EXPECT_EQ(context.reportText3, CString(u"ser"));
    EXPECT_EQ(context.templateFolder, CString());
}

TEST_F(PrintReportTest, FailingPrescanEndsTheJob)
{
    EXPECT_EQ(Print(-26, u"\\Shop\\none.txt"), 0);
    EXPECT_EQ(context.errorText, CString(u"697:Can't open file\"\\Shop\\none.txt\""));
    EXPECT_EQ(context.templateFolder, CString(u"\\Shop"));
}

TEST_F(PrintReportTest, PageCountRunsACountingPassFirst)
{
    folder.WriteFile("count.txt", "<PT 1 1><EF>");
    EXPECT_EQ(Print(-26, u"\\count.txt"), 1);
    EXPECT_TRUE(context.needsPageCount);
    EXPECT_FALSE(context.countingPass);
    EXPECT_EQ(context.totalPages, context.pageNumber);
    // A counting pass that fails ends the job with its errors: the PDF's PT takes four
    // values, and as the first tag it fails the reading of the set-up.
    EXPECT_EQ(Print(-7, u"\\count.txt"), 0);
    EXPECT_EQ(context.errorText.ToUtf8(), "882:Wrong Number of arguments for the function:PT\r\n"
                                          "306:Error reading printer layout.");
    EXPECT_FALSE(context.countingPass);
}

TEST_F(PrintReportTest, ImageFileNamesGetTheirMarkersReplaced)
{
    std::filesystem::create_directories(folder.Path() / "Shop");
    std::filesystem::create_directories(folder.Path() / "QClient");
    CString defaultName;
    EXPECT_EQ(Print(-13, u"\\report.txt", &defaultName), 1) << context.errorText.ToUtf8();
    EXPECT_EQ(context.imageFileName, CString(u"UNDEFINED.GIF"));
    EXPECT_EQ(defaultName, CString(u"UNDEFINED.GIF"));
    CString name = u"\\Shop\\R_[<SER>]_[<DATE>]_[<TIP>][<TPD>]_[<EXR>][<NUM>]_[<PRINTER_TYPE>].bmp";
    CString date;
    GetCurrentDateTime(&date, nullptr);
    EXPECT_EQ(Print(-11, u"\\report.txt", &name), 1) << context.errorText.ToUtf8();
    EXPECT_EQ(name, CString(u"\\Shop\\R_ser_") + date + u"_tiptip_exrnum_-11.bmp");
    EXPECT_EQ(context.imageFileName, name);
    // The one page of the job under its numbered name.
    EXPECT_EQ(context.pageImageNumber, 2);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Shop" / ("R_ser_" + date.ToUtf8() + "_tiptip_exrnum_-11_001.bmp")));
}

TEST_F(PrintReportTest, CopiesOfATypeThatSelectsNothingLoop)
{
    context.copiesLeft = 3;
    EXPECT_EQ(Print(-26), 1);
    EXPECT_EQ(context.copiesLeft, 0);
}

}  // namespace
