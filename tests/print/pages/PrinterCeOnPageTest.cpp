// Action 4 as a project runs it, on a page of a fixture project whose printer profile in
// MFPRT is a Windows printer: a report of the data database's items (page header, loop
// over a query, total) printed to an output file through the recording PrinterCE
// component, whose file holds the calls it received; and the same report through the
// runtime's own component to a file while no print server answers, checked with qpdf and
// pdftotext.
#include "print/PrintOnPage.h"
#include "PrinterCeRecorder.h"

#include "print/engine/PrinterComponents.h"
#include "support/LoopbackListener.h"
#include "support/Tools.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace on_page_test {
namespace {

const char* const kReportTemplate =
    "<PP 210 297 10 10 10 10><SQ 1>\"select NAME, PRICE from ITEMS order by NAME\"</SQ>"
    "<PH><BD 1><CT C 0 0 190>Price list</CT><BD 0></PH>"
    "<LP 1 6><CA 1 0 T L 0 10 100 -1><CA 1 1 T R 100 -1 50 2></LP><EF>";

class PrinterCeOnPageTest : public PrintOnPageTest {
protected:
    void SetUp() override
    {
        PrintOnPageTest::SetUp();
        AddItems({{u"apple", u"3"}, {u"pear", u"7"}});
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        WriteTemplate("prices.txt", kReportTemplate);
    }

    printerce_testing::ScopedRecordingPrinterCe component;
};

TEST_F(PrinterCeOnPageTest, AWindowsPrinterReportToAFile)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"Office"}, {u"PRTPRT", u"9"}, {u"PRTCTP", u"0"},
                              {u"PRTCOM", u"2"}, {u"PRTBDR", u"8"}});
    std::ofstream(project.DeviceRoot() / "Shop" / "out.prn") << "yesterday's list";
    EXPECT_EQ(PrintOnPage(u"PRT(3)¤\"prices.txt\"¤¤¤¤¤¤1¤\"\\Shop\\out.prn\"¤¤"), (std::vector<CString>{u"0", u""}));
    std::ifstream in(project.DeviceRoot() / "Shop" / "out.prn", std::ios::binary);
    const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected = "SelectSwitch(1)\nSelect(9,8,4)\nSelectSwitch(0)\nMeasure(6)\n"
                                 "PageSize(5,1,210,297,10,10,10,10)\nPaper(1,0,2,2,0,1,0,0)\nLineWidth(210)\n";
    EXPECT_NE(calls.find(expected), std::string::npos) << calls;
    const std::string rows = "SetBold(1)\nSetPosY(0)\nSetPosY(0)\nSetAlignment(2)\nSetPosX(95)\nPrintText(Price list)\n"
                             "SetBold(0)\nSetPosY(10)\nSetPosY(10)\nSetAlignment(0)\nSetPosX(0)\nPrintText(apple)\n"
                             "SetPosY(10)\nSetAlignment(1)\nSetPosX(150)\nPrintText(3.00)\n"
                             "SetPosY(16)\nSetPosY(16)\nSetAlignment(0)\nSetPosX(0)\nPrintText(pear)\n"
                             "SetPosY(16)\nSetAlignment(1)\nSetPosX(150)\nPrintText(7.00)\nNewPage\nEndJob\n";
    EXPECT_NE(calls.find(rows), std::string::npos) << calls;
}

// Empty texts at y = -1 on a Windows printer: the empty DN and /AP still print but stay
// where the component stands; PN moves to the cursor line; an empty CT does neither.
TEST_F(PrinterCeOnPageTest, EmptyTextsOnTheCursorLine)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"Office"}, {u"PRTPRT", u"9"}, {u"PRTCTP", u"0"},
                              {u"PRTCOM", u"2"}, {u"PRTBDR", u"8"}});
    // TP first: the job reads the first tag after PP before it sets the first position.
    WriteTemplate("empty.txt", "<NI 1><PP 210 297 10 10 10 10><TP><CT L 0 20 50>a</CT><DN 1 L 0 -1 20></DN>"
                               "<AP></AP R 0 -1 20><CT L 0 -1 20></CT><PN L 5 -1 20><EF>");
    EXPECT_EQ(PrintOnPage(u"PRT(3)¤\"empty.txt\"¤¤¤¤¤¤1¤\"\\Shop\\empty.prn\"¤¤"), (std::vector<CString>{u"0", u""}));
    std::ifstream in(project.DeviceRoot() / "Shop" / "empty.prn", std::ios::binary);
    const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected = "LineWidth(210)\nSetPosY(0)\n"
                                 "SetPosY(20)\nSetPosY(20)\nSetAlignment(0)\nSetPosX(0)\nPrintText(a)\n"
                                 "SetAlignment(0)\nSetPosX(0)\nPrintText()\n"
                                 "SetAlignment(1)\nSetPosX(20)\nPrintText()\n"
                                 "SetAlignment(0)\nSetPosX(0)\n"
                                 "SetPosY(20)\nSetAlignment(0)\nSetPosX(5)\nPrintText(1)\nNewPage\n";
    EXPECT_NE(calls.find(expected), std::string::npos) << calls;
}

class HostPrinterCeOnPageTest : public PrintOnPageTest {
protected:
    void SetUp() override
    {
        PrintOnPageTest::SetUp();
        AddItems({{u"apple", u"3"}, {u"pear", u"7"}});
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
        WriteTemplate("prices.txt", kReportTemplate);
        if (const char* old = std::getenv("CUPS_SERVER"))
            m_oldServer = old;
        // A loopback port nobody listens on: no print server answers.
        const std::string server = "127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort());
        ::setenv("CUPS_SERVER", server.c_str(), 1);
        InstallHostPrinterCe();
    }
    void TearDown() override
    {
        SetPrinterCeFactory(nullptr);
        if (m_oldServer)
            ::setenv("CUPS_SERVER", m_oldServer->c_str(), 1);
        else
            ::unsetenv("CUPS_SERVER");
        PrintOnPageTest::TearDown();
    }

    std::optional<std::string> m_oldServer;
};

TEST_F(HostPrinterCeOnPageTest, AReportToAFileNeedsNoPrintServer)
{
    using testing_support::HasTool;
    using testing_support::RunTool;
    if (!HasTool("qpdf") || !HasTool("pdftotext"))
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"Office"}, {u"PRTPRT", u"9"}, {u"PRTCTP", u"0"},
                              {u"PRTCOM", u"2"}, {u"PRTBDR", u"8"}});
    EXPECT_EQ(PrintOnPage(u"PRT(3)¤\"prices.txt\"¤¤¤¤¤¤1¤\"\\Shop\\prices.pdf\"¤¤"), (std::vector<CString>{u"0", u""}));
    const std::string file = (project.DeviceRoot() / "Shop" / "prices.pdf").string();
    const auto check = RunTool({"qpdf", "--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto text = RunTool({"pdftotext", "-layout", file, "-"});
    EXPECT_NE(text.output.find("Price list"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("apple"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("7.00"), std::string::npos) << text.output;
}

// A field value of 70,000 characters, past the 65,535 bytes the PDF library takes in one
// call, on a Windows printer: cut to a narrow field, drawn whole (in pieces) in a wide
// one, the document valid, and the row the page writes after the print is there.
TEST_F(HostPrinterCeOnPageTest, AFieldPastTheLibrarysTextLimitPrintsAndTheNextRowIsWritten)
{
    using testing_support::HasTool;
    using testing_support::RunTool;
    if (!HasTool("qpdf") || !HasTool("pdftotext"))
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"Office"}, {u"PRTPRT", u"9"}, {u"PRTCTP", u"0"},
                              {u"PRTCOM", u"2"}, {u"PRTBDR", u"8"}});
    const CString longName(u'Z', 70000);
    ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", longName}, {u"PRICE", u"5"}}));
    // Each name in a field of 60 mm, then the long one alone in a field of 100 m.
    WriteTemplate("long.txt", "<PP 210 297 10 10 10 10><SQ 1>\"select NAME, PRICE from ITEMS order by NAME\"</SQ>"
                              "<LP 1 6><CA 1 0 T L 0 10 60 -1><CA 1 1 T R 100 -1 50 2></LP>"
                              "<SQ 2>\"select NAME from ITEMS where length(NAME) > 1000\"</SQ>"
                              "<LP 2 6><FS 4><CA 2 0 T L 0 40 100000 -1></LP><EF>");
    AddCasePage(1, {{4, Fields(u"PRT(3)¤\"long.txt\"¤¤¤¤¤¤1¤\"\\Shop\\long.pdf\"¤¤")},
                    Report({u"ERRORCODE", u"ERRORMSG"}),
                    {59, Fields(u"DBPRF(0)¤\"Insert Into ITEMS(NAME, PRICE) Values('after', 1)\"¤VAR(1)¤0")},
                    Report({u"ERRORCODE"})});
    OpenProjectAndData();
    state.folders.applicationFolder = u"\\Shop";
    state.folders.workingFolder = u"\\QClient";
    EXPECT_EQ(RunCase(1), (Reports{{u"0", u""}, {u"0"}}));
    EXPECT_EQ(project.QueryData(u"select count(*) from ITEMS where NAME = 'after'"), (Rows{{u"1"}}));

    const std::string file = (project.DeviceRoot() / "Shop" / "long.pdf").string();
    const auto check = RunTool({"qpdf", "--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto text = RunTool({"pdftotext", "-layout", file, "-"});
    EXPECT_NE(text.output.find("apple"), std::string::npos) << text.output.substr(0, 2000);
    EXPECT_NE(text.output.find("5.00"), std::string::npos);
    EXPECT_NE(text.output.find("7.00"), std::string::npos);
    // A Z of 10-point Helvetica is 0.611 x 10 points (2.155 mm) wide: 27 of them fit in
    // 60 mm, and the name's line holds no more.
    const size_t first = text.output.find('Z');
    ASSERT_NE(first, std::string::npos) << text.output.substr(0, 2000);
    EXPECT_EQ(text.output.find_first_not_of('Z', first) - first, 27u) << text.output.substr(0, 2000);
    // The wide field holds the whole name: every Z is in the page's text.
    const std::string plain = (project.DeviceRoot() / "Shop" / "plain.pdf").string();
    ASSERT_EQ(RunTool({"qpdf", "--qdf", "--object-streams=disable", file, plain}).exitCode, 0);
    std::ifstream in(plain, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(std::count(content.begin(), content.end(), 'Z'), 70000 + 27);
}

}  // namespace
}  // namespace on_page_test
