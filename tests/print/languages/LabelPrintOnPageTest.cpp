// Action 4 as a project runs it, on a page of a fixture project with printer profiles in
// MFPRT and a label template that queries the data database and loops over its rows: a
// ZPL job to a loopback TCP listener (socat), a CPCL job over a socat pty pair mapped as
// the profile's COM port, and a CPCL job to an output file; each equals its golden file,
// and a name that holds printer commands stays one field.
#include "print/PrintOnPage.h"

#include "LabelTestSupport.h"
#include "platform/SerialPort.h"
#include "support/LoopbackListener.h"
#include "support/PtyReader.h"
#include "support/SocatListener.h"
#include "support/SocatPair.h"
#include "support/Tools.h"

namespace on_page_test {
namespace {

using label_testing::ExpectGolden;
using label_testing::ReadBytes;
using testing_support::FreeLoopbackPort;
using testing_support::HasTool;
using testing_support::PtyReader;
using testing_support::SocatListener;

// The label: a title, one line per item (name and price) and a closing line, on a label
// whose length follows the content.
const char* const kTemplate =
    "<PR 8><PP 60 0 2 3 0 0><SQ 1>\"select NAME, PRICE from ITEMS order by PRICE\"</SQ>"
    "<CT L 0 0 50>Items</CT><LP 1 5><CA 1 0 T L 0 5 30 -1><CA 1 1 T R 30 -1 20 2></LP>"
    "<LN 0 -2 50 0 0.25><EF>";

// The print action's parameters for the template "<name>.txt" on printer 3, written to
// the output file \Shop\<name>.prn.
CString FilePrintParameters(const std::string& name)
{
    return CString(("PRT(3)¤\"" + name + ".txt\"¤¤¤¤¤¤1¤\"\\Shop\\" + name + ".prn\"¤¤").c_str());
}

class LabelPrintOnPageTest : public PrintOnPageTest {
protected:
    void SetUp() override
    {
        PrintOnPageTest::SetUp();
        AddItems({{u"apple", u"3"}, {u"^XZ^XA~JA", u"5.5"}, {u"pear_2", u"7"}});
        WriteTemplate("label.txt", kTemplate);
    }
};

TEST_F(LabelPrintOnPageTest, ZplJobReachesATcpPrinter)
{
    if (!HasTool("socat"))
        GTEST_SKIP() << "socat is not installed";
    const int port = FreeLoopbackPort();
    project.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Zebra"}, {u"PRTPRT", u"-4"}, {u"PRTCTP", u"4"},
                              {u"PRTSRV", u"127.0.0.1"}, {u"PRTCOM", CString(std::to_string(port))}});
    const std::filesystem::path received = project.DeviceRoot() / "received.zpl";
    SocatListener printer(port, received, project.DeviceRoot() / "socat.log");
    ASSERT_TRUE(printer.Listening()) << ReadBytes(project.DeviceRoot() / "socat.log");
    EXPECT_EQ(PrintOnPage(u"PRT(1)¤\"label.txt\"¤¤¤¤¤¤0¤¤¤"), (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(printer.Wait(), 0);
    const std::string bytes = ReadBytes(received);
    ExpectGolden("page-tcp.zpl", bytes);
    const label_testing::LabelStream stream = label_testing::ReadZpl(bytes);
    EXPECT_EQ(stream.texts, (std::vector<std::string>{"Items", "apple", "3.00", "^XZ^XA~JA", "5.50", "pear_2", "7.00"}));
    EXPECT_EQ(stream.starts, 1);
    EXPECT_EQ(stream.ends, 1);
}

// At 14400 baud, a speed without a constant of its own (a regression: that port never
// opened); the speed is read back from the pty through termios2.
TEST_F(LabelPrintOnPageTest, CpclJobReachesAComPortOverAPtyPair)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
        << "[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n";
    project.Insert(u"MFPRT", {{u"PRTNUM", u"2"}, {u"PRTNOM", u"Cpcl"}, {u"PRTPRT", u"-3"}, {u"PRTCTP", u"0"},
                              {u"PRTCOM", u"3"}, {u"PRTBDR", u"5"}, {u"PRTDTB", u"2"}, {u"PRTSTB", u"1"},
                              {u"PRTPAR", u"1"}});
    // Until the label's closing PRINT line (or nothing more comes).
    PtyReader reader(pair.Second(), [](const std::string& bytes) { return bytes.find("PRINT\r\n") != std::string::npos; });
    ASSERT_TRUE(reader.Open());
    const std::vector<CString> record = PrintOnPage(u"PRT(2)¤\"label.txt\"¤¤¤¤¤¤0¤¤¤");
    const std::string got = reader.Bytes();
    EXPECT_EQ(record, (std::vector<CString>{u"0", u""}));
    ExpectGolden("page-com.cpcl", got);
    const label_testing::LabelStream stream = label_testing::ReadCpcl(got);
    ASSERT_GT(stream.texts.size(), 3u);
    EXPECT_EQ(stream.texts[3], "^XZ^XA~JA");
    EXPECT_TRUE(stream.fieldsClosed);
    EXPECT_EQ(platform::SerialLineSpeedOf(pair.First()), 14400);
}

TEST_F(LabelPrintOnPageTest, JobToAnOutputFile)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"File"}, {u"PRTPRT", u"-5"}});
    std::ofstream(project.DeviceRoot() / "Shop" / "out.prn", std::ios::binary) << "old";
    EXPECT_EQ(PrintOnPage(u"PRT(3)¤\"label.txt\"¤¤¤¤¤¤1¤\"\\Shop\\out.prn\"¤¤"), (std::vector<CString>{u"0", u""}));
    ExpectGolden("page-file.cpcl", ReadBytes(project.DeviceRoot() / "Shop" / "out.prn"));
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot() / "Shop" / "out.prn.part"));
}

// CPCL fonts 1 and 6 keep one line height at every size, fractional and above 7 included:
// the second line lies that height below the first, and the label ends one millimetre
// below the second line.
TEST_F(LabelPrintOnPageTest, CpclFontsOneAndSixHaveOneLineHeightAtEverySize)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"File"}, {u"PRTPRT", u"-5"}});
    const struct {
        const char* font;
        const char* size;
        const char* written;  // the size in the TEXT command
        int dots;             // the line height
    } cases[] = {
        {"1", "1.5", "2", 48}, {"1", "7", "7", 48}, {"1", "8", "8", 48}, {"1", "9", "9", 48},
        {"6", "1.5", "2", 27}, {"6", "7", "7", 27}, {"6", "8", "8", 27}, {"6", "9", "9", 27},
    };
    std::vector<CString> parameters;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "font" + std::to_string(i);
        WriteTemplate((name + ".txt").c_str(), (std::string("<PR 8><PP 60 0 0 0 0 0><FN ") + cases[i].font +
                                               "><FS " + cases[i].size +
                                               "><CT L 0 0 50>A</CT><CT L 0 -2 50>B</CT><EF>")
                                                  .c_str());
        parameters.push_back(FilePrintParameters(name));
    }
    const std::vector<std::vector<CString>> records = PrintEachOnPage(parameters);
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.font) + " " + c.size);
        EXPECT_EQ(records[i], (std::vector<CString>{u"0", u""}));
        const std::string bytes = ReadBytes(project.DeviceRoot() / "Shop" / ("font" + std::to_string(i) + ".prn"));
        const std::string text = std::string("TEXT ") + c.font + " " + c.written + " 0 ";
        EXPECT_NE(bytes.find(text + "0 A\r\n"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(text + std::to_string(c.dots) + " B\r\n"), std::string::npos) << bytes;
        // Two lines and one millimetre at 8 dots per millimetre.
        EXPECT_EQ(bytes.rfind("! 0 200 200 " + std::to_string(2 * c.dots + 8) + " 1\r\n", 0), 0u) << bytes;
    }
}

// UN on a CPCL printer (type -3) to an output file: the command is the yes/no reading of
// the argument, the flag the number's. The page header switches underlining off and the
// second text breaks the label: the new label gets UNDERLINE ON again only where the
// flag was set ("1" and "2", not "Y").
TEST_F(LabelPrintOnPageTest, UnderlineCommandsAndTheStateAfterALabelBreak)
{
    project.Insert(u"MFPRT", {{u"PRTNUM", u"3"}, {u"PRTNOM", u"File"}, {u"PRTPRT", u"-3"}});
    const struct {
        const char* argument;
        std::vector<std::string> commands;  // the UNDERLINE lines after the header's first
    } cases[] = {
        {"Y", {"ON", "OFF"}},
        {"1", {"ON", "OFF", "ON"}},
        {"2", {"OFF", "OFF", "ON"}},
        {"0", {"OFF", "OFF"}},
    };
    std::vector<CString> parameters;
    for (const auto& c : cases) {
        const std::string name = std::string("un") + c.argument;
        WriteTemplate((name + ".txt").c_str(), (std::string("<PR 8><PP 60 20 0 0 0 0><PH><UN 0></PH><UN ") +
                                               c.argument + "><CT L 0 1 50>First</CT><CT L 0 17 50>Second</CT><EF>")
                                                  .c_str());
        parameters.push_back(FilePrintParameters(name));
    }
    const std::vector<std::vector<CString>> records = PrintEachOnPage(parameters);
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(records[i], (std::vector<CString>{u"0", u""}));
        const std::string bytes = ReadBytes(project.DeviceRoot() / "Shop" / (std::string("un") + c.argument + ".prn"));
        const size_t first = bytes.find("UNDERLINE OFF\r\n");
        ASSERT_NE(first, std::string::npos) << bytes;
        std::vector<std::string> commands;
        for (size_t at = bytes.find("UNDERLINE ", first + 1); at != std::string::npos;
             at = bytes.find("UNDERLINE ", at + 1))
            commands.push_back(bytes.substr(at + 10, bytes.find('\r', at) - at - 10));
        EXPECT_EQ(commands, c.commands) << bytes;
        EXPECT_EQ(label_testing::ReadCpcl(bytes).starts, 2) << "the second text is on a label of its own";
    }
}

}  // namespace
}  // namespace on_page_test
