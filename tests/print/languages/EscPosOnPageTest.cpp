// Action 4 as a project runs it, on a page of a fixture project with an ESC/POS printer
// profile in MFPRT: a receipt of the data database's items (header, loop over a query,
// a rendered barcode, footer) in two copies to a loopback TCP printer, each copy a whole
// receipt whose barcode bands zbarimg reads; the same receipt to an output file; and the
// printer's own barcode commands.
#include "print/PrintOnPage.h"

#include "../BarcodeReaders.h"
#include "LabelTestSupport.h"
#include "PrinterPeers.h"
#include "RasterDecoders.h"

namespace on_page_test {
namespace {

using label_testing::ReadBytes;
using printer_peers::LoopbackPrinter;

const char* const kReceiptTemplate =
    "<NI 2><PP 80 0 2 0 0 0><SQ 1>\"select NAME, PRICE from ITEMS order by NAME\"</SQ>"
    "<SQ 2>\"select 'QC-' || NAME from ITEMS where NAME = 'pear'\"</SQ>"
    "<PH><BD 1><CT C 0 0 40>SHOP</CT><BD 0></PH>"
    "<LP 1 5><CA 1 0 T L 0 5 20 -1><CA 1 1 T R 20 -1 10 2></LP>"
    "<IB 2 0 1 2 -2 50 10 0 2 3 0 0 0 0>"
    "<PF 1><CT L 0 -2 40>Thank you</CT></PF><EF>";

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

class EscPosOnPageTest : public PrintOnPageTest {
protected:
    void SetUp() override
    {
        PrintOnPageTest::SetUp();
        AddItems({{u"apple", u"3"}, {u"pear", u"7"}});
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        WriteTemplate("receipt.txt", kReceiptTemplate);
    }

    // One copy as the printer must receive it, the bit image of the barcode aside; the
    // barcode's bands come back through `bands`.
    static void ExpectReceipt(const std::string& copy, std::string& bands)
    {
        const auto at = [](int dots) { return Bytes({0x1B, 0x24, dots & 0xFF, dots >> 8}); };
        const std::string row = Bytes({0x1B, 0x33, 40, 0, 0x0A, 0x1B, 0x32}) + at(16);
        const std::string head = Bytes({0x1B, 0x40, 0x1B, 0x21, 0x08}) + at(16 + 136) + "SHOP" +
                                 Bytes({0x1B, 0x21, 0x00}) + row + "apple" + at(16 + 192) + "3.00" + row + "pear" +
                                 at(16 + 192) + "7.00" + "\n" + Bytes({0x1B, 0x33, 0x18});
        const std::string tail = Bytes({0x1B, 0x32}) + "\n" + at(16) + "Thank you" + "\n";
        ASSERT_GT(copy.size(), head.size() + tail.size());
        EXPECT_EQ(copy.substr(0, head.size()), head);
        EXPECT_EQ(copy.substr(copy.size() - tail.size()), tail);
        bands = copy.substr(head.size(), copy.size() - head.size() - tail.size());
    }

    void ExpectBarcode(const std::string& bands)
    {
        const raster_testing::Decoded decoded = raster_testing::DecodeEscBands(bands);
        ASSERT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.consumed, bands.size());
        EXPECT_EQ(bands.substr(0, 4), Bytes({0x1B, 0x24, 32, 0})) << "at x 2 + the left margin 2";
        if (!print_testing::HasReaders())
            GTEST_SKIP() << "the barcode readers are not installed: the symbol was not read back";
        const std::string png =
            print_testing::ToPng(folder, raster_testing::WritePbm(decoded.image), "pnm", "receipt.png");
        EXPECT_EQ(print_testing::ZbarRead(png), "QC-pear");
    }

    testing_support::TempDir folder;
};

TEST_F(EscPosOnPageTest, ReceiptCopiesReachATcpPrinter)
{
    LoopbackPrinter printer;
    project.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Receipt"}, {u"PRTPRT", u"-30"}, {u"PRTCTP", u"4"},
                              {u"PRTSRV", u"127.0.0.1"}, {u"PRTCOM", CString(std::to_string(printer.Port()))},
                              {u"PRTTMW", u"1"}});
    EXPECT_EQ(PrintOnPage(u"PRT(1)¤\"receipt.txt\"¤¤¤¤¤¤0¤¤¤"), (std::vector<CString>{u"0", u""}));
    const std::vector<std::string> got = printer.Transmissions(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]) << "each copy runs its queries again and is a whole receipt";
    std::string bands;
    ExpectReceipt(got[0], bands);
    ExpectBarcode(bands);
}

TEST_F(EscPosOnPageTest, ReceiptToAFile)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"2"}, {u"PRTNOM", u"Receipt"}, {u"PRTPRT", u"-30"}});
    EXPECT_EQ(PrintOnPage(u"PRT(2)¤\"receipt.txt\"¤¤¤¤¤¤1¤\"\\Shop\\out.prn\"¤¤"), (std::vector<CString>{u"0", u""}));
    std::string bands;
    ExpectReceipt(ReadBytes(project.DeviceRoot() / "Shop" / "out.prn"), bands);
    ExpectBarcode(bands);
}

// The printer's own barcode commands (native flag set), to an output file: x 10 with the
// left margin 2.5 is placed at (10 + 2.5) x 8 = 100 dots, as the picture path places it;
// Code 128 data gets the code set that GS k needs ("{" written "{{"), data that names its
// own code set goes as written; odd interleaved 2 of 5 data gets a leading zero.
TEST_F(EscPosOnPageTest, NativeBarcodeCommandsToAFile)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"2"}, {u"PRTNOM", u"Receipt"}, {u"PRTPRT", u"-30"}});
    WriteTemplate("native.txt",
                  "<PP 80 0 2.5 0 0 0><SQ 1>\"select 'QC-{7}', '12345', '1234', '{C1234', 'ab'\"</SQ>"
                  "<IB 1 0 1 10 -1 10 10 0 2 3 0 0 0 1><IB 1 1 4 10 -2 10 10 0 2 3 0 0 0 1>"
                  "<IB 1 2 4 10 -2 10 10 0 2 3 0 0 0 1><IB 1 3 1 10 -2 10 10 0 2 3 0 0 0 1>"
                  "<IB 1 4 1 10 -2 10 10 0 2 3 0 0 0 1><EF>");
    EXPECT_EQ(PrintOnPage(u"PRT(2)¤\"native.txt\"¤¤¤¤¤¤1¤\"\\Shop\\native.prn\"¤¤"),
              (std::vector<CString>{u"0", u""}));
    const std::string position = Bytes({0x1B, 0x24, 100, 0});
    const std::string size = Bytes({0x1D, 0x68, 80, 0x1D, 0x77, 2, 0x1D, 0x6B});
    const std::string expected = Bytes({0x1B, 0x40}) + position + size + Bytes({73, 9}) + "{BQC-{{7}" + "\n" +
                                 position + size + Bytes({70, 6}) + "012345" + "\n" + position + size +
                                 Bytes({70, 4}) + "1234" + "\n" + position + size + Bytes({73, 6}) + "{C1234" +
                                 "\n" + position + size + Bytes({73, 4}) + "{Bab" + "\n";
    EXPECT_EQ(ReadBytes(project.DeviceRoot() / "Shop" / "native.prn"), expected);
}

}  // namespace
}  // namespace on_page_test
