// Action 4 as a project runs it, on a page of a fixture project with printer profiles in
// MFPRT: a TSPL report whose PCX pages reach a loopback TCP printer, a PCL report to the
// same printer, a plain-text report of the data database's rows to an output file and,
// on printer type -2, through the runtime's own AsciiCE component to a socat pty.
#include "print/PrintOnPage.h"

#include "LabelTestSupport.h"
#include "PrinterPeers.h"
#include "print/engine/PrinterComponents.h"
#include "support/SocatPair.h"
#include "support/Tools.h"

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

}  // namespace
}  // namespace on_page_test
