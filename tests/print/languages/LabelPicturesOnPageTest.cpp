// Action 4 on a page of a fixture project prints a ZPL label to a file whose barcodes come
// from the data database: one drawn by the printer (its data a ^FH field, printer commands
// in it escaped) and one rendered to a picture, which zbarimg reads back from the stream.
#include "ActionRowsOnPage.h"

#include "LabelTestSupport.h"
#include "RasterDecoders.h"
#include "print/BarcodeReaders.h"

namespace on_page_test {
namespace {

using label_testing::ReadBytes;

const std::initializer_list<const char16_t*> kErrorRecord = {u"ERRORCODE", u"ERRORMSG"};

const char* const kTemplate =
    "<PR 8><PP 80 0 0 0 0 0><SQ 1>\"select CODE from ITEMS where CODE like 'A%'\"</SQ>"
    "<SQ 2>\"select CODE from ITEMS where CODE like 'B%'\"</SQ>"
    "<IB 1 0 1 2 2 0 10 0 2 3 0 0 0 Y><IB 2 0 8 2 20 0 0 0 4 3 0 0 1 N><EF>";

class LabelPicturesOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.messages.SetDefaultPrintMessages();
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"CODE", 1}});
        for (const char16_t* code : {u"A^XZ~1", u"B-QR code 2"})
            ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"CODE", code}}));
        std::filesystem::create_directories(project.DeviceRoot() / "Shop");
        // The runtime folder, under which the job keeps its temporary pictures.
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
    }
};

TEST_F(LabelPicturesOnPageTest, BarcodesFromTheDataDatabaseOnAZplLabel)
{
    if (!print_testing::HasReaders())
        GTEST_SKIP() << "the barcode readers are not installed";
    std::ofstream(project.DeviceRoot() / "Shop" / "codes.txt", std::ios::binary) << kTemplate;
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"File"}, {u"PRTPRT", u"-4"}});
    AddCasePage(1, {{4, Fields(u"PRT(3)¤\"codes.txt\"¤¤¤¤¤¤1¤\"\\Shop\\out.prn\"¤¤")}, Report(kErrorRecord)});
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
    EXPECT_EQ(LastReport(RunCase(1)), (std::vector<CString>{u"0", u""}));

    const std::string bytes = ReadBytes(project.DeviceRoot() / "Shop" / "out.prn");
    // The printer draws the first: its data escaped, so the label is not ended inside it.
    EXPECT_NE(bytes.find("^FO16,16^BY2,3,80^BCN,80,N,N,N,A^FH^FDA_5EXZ_7E1^FS"), std::string::npos) << bytes;
    const label_testing::LabelStream stream = label_testing::ReadZpl(bytes);
    EXPECT_EQ(stream.ends, 1);
    // The second row's QR Code is a picture on the label.
    const raster_testing::Decoded graphic = raster_testing::DecodeZplGraphic(bytes);
    ASSERT_EQ(graphic.error, "");
    const testing_support::TempDir folder;
    const std::string png =
        print_testing::ToPng(folder, raster_testing::WritePbm(graphic.image), "pnm", "qr.png");
    EXPECT_EQ(print_testing::ZbarRead(png), "B-QR code 2");
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "QClient" / "VUvuriri_Temp"))
        << "the job's temporary pictures go with the job";
}

}  // namespace
}  // namespace on_page_test
