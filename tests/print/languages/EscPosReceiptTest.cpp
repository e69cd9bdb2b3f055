// ESC/POS receipts (printer type -30) through the print entry, byte for byte: the empty
// receipt, feeds in steps of at most 255 dots (also at resolutions above 255 dots per
// unit and to positions far away), text fields with their alignment, fitting and
// placement, the font commands, BR, LN, NC, memo fields, copies with DN, the page header,
// footer and loops, a barcode that does not fit its page, control bytes of data values,
// the argument-count and template errors, and receipts sent to a loopback printer.
#include "LabelTestSupport.h"
#include "PrinterPeers.h"
#include "support/FileSizeLimit.h"

#include "../engine/TagOperationsSupport.h"

namespace {

using label_testing::LabelJob;
using label_testing::ReadBytes;
using print_engine_testing::FillSlot;
using printer_peers::LoopbackPrinter;

constexpr int kEscPos = -30;

// Bytes written as text: "\x1b" sequences and the rest.
std::string B(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

const std::string kInit = B({0x1B, 0x40});
const std::string kDefaultSpacing = B({0x1B, 0x32});

std::string Step(int dots)
{
    return B({0x1B, 0x33, dots, 0x00, 0x0A});
}

std::string At(int dots)
{
    return B({0x1B, 0x24, dots & 0xFF, dots >> 8});
}

std::string Mode(int n)
{
    return B({0x1B, 0x21, n});
}

std::string Receipt(const std::string& body)
{
    return kInit + body + "\n";
}

class EscPosJob : public LabelJob {
public:
    EscPosJob() : LabelJob(kEscPos) { context.appFolder = folder.Device("app"); }
    std::string Errors() const { return context.errorText.ToUtf8(); }
    // A report variable: the run starts from the initial memory slots.
    void SetMemory(int slot, const CString& value)
    {
        context.memorySlots[static_cast<size_t>(slot)] = value;
        context.memorySlotsInitial[static_cast<size_t>(slot)] = value;
    }
};

struct BytesCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(EscPosReceipt, TagsGiveTheirExactBytes)
{
    const std::string feed100 = Step(248) + Step(248) + Step(248) + Step(56) + kDefaultSpacing;
    const BytesCase cases[] = {
        {"only EF", "<EF>", Receipt("")},
        {"feed of 100 units", "<CT L 0 100 5>ab</CT><EF>", Receipt(feed100 + At(0) + "ab")},
        {"NI, PR and PP before the body", "<NI 1><PR 8><PP 80 0 0 0 0 0><CT L 0 100 5>ab</CT><EF>",
         Receipt(feed100 + At(0) + "ab")},
        {"the paper never moves back", "<BR 45><CT L 0 40 5>ab</CT><EF>",
         Receipt(Step(248) + Step(112) + kDefaultSpacing + At(0) + "ab")},
        {"BR 2.7, BR -1, BR", "<BR 2.7><BR -1><BR><EF>", Receipt(Step(16) + kDefaultSpacing + "\n")},
        {"two texts on one line", "<CT L 0 -1 5>ab</CT><CT L 10 -1 5>cd</CT><EF>",
         Receipt(At(0) + "ab" + At(80) + "cd")},
        {"a y below -1 starts a line", "<CT L 0 -2 5>ab</CT><EF>", Receipt("\n" + At(0) + "ab")},
        {"width 0 still positions", "<CT L 7 -1 0>ab</CT><EF>", Receipt(At(56))},
        {"cut to the width", "<CT L 0 -1 4>abcdef</CT><EF>", Receipt(At(0) + "ab")},
        {"right and centre", "<CT R 10 -1 20>abc</CT><CT C 10 -1 20>abc</CT><CT r 10 -1 20>abc</CT><EF>",
         Receipt(At(204) + "abc" + At(142) + "abc" + At(204) + "abc")},
        {"left margin", "<PP 80 0 5 0 0 0><CT L 10 -1 5>ab</CT><EF>", Receipt(At(120) + "ab")},
        {"lower-case tag names", "<ct L 0 -1 5>ab</CT><Ef>", Receipt(At(0) + "ab")},
        {"font sizes", "<FS 2><FS 4><FS 9><FS 0.5><FS 2.9><EF>",
         Receipt(Mode(0x30) + Mode(0x00) + B({0x1D, 0x21, 0x33}) + Mode(0) + Mode(0) + Mode(0x30))},
        {"font B bold underlined", "<FN B><BD 1><UN 1><BD 0><EF>",
         Receipt(Mode(0x01) + Mode(0x09) + Mode(0x89) + Mode(0x81))},
        {"size 3 of font A", "<FS 3><EF>", Receipt(Mode(0) + B({0x1D, 0x21, 0x22}))},
        {"a horizontal line", "<LN 10 20 60 20 0.3><EF>",
         Receipt(Step(160) + kDefaultSpacing + At(80) + std::string(33, '-'))},
        {"a line that is not horizontal", "<LN 10 20 60 25 0.3><EF>", Receipt("")},
        {"a line below the last item", "<LN 0 -1 3 0 1><EF>", Receipt(At(0) + "--")},
        {"NC bodies byte for byte", "<FS 2><NC>\x1b" "i\x1d" "VA\x03" "</NC><EF>",
         Receipt(Mode(0x30) + B({0x1B, 'i', 0x1D, 'V', 'A', 0x03}))},
        {"AP collects, BR adds LF", "<AP><CT L 0 0 0>ab</CT><BR><CT L 0 0 0>cd</CT></AP L 0 -1 30><EF>",
         Receipt(At(0) + "ab\ncd")},
        {"/AP empties nothing, AP does", "<AP><CT L 0 0 0>ab</CT></AP L 0 -1 9><AP></AP L 0 -1 9><EF>",
         Receipt(At(0) + "ab" + At(0))},
        {"a /LP without an open loop", "</LP><CT L 0 -1 5>ab</CT><EF>", Receipt(At(0) + "ab")},
        {"a /PD without an open block", "</PD><CT L 0 -1 5>ab</CT><EF>", Receipt(At(0) + "ab")},
        {"unknown tags are ignored", "<ZZ 1 2><CT L 0 -1 5>ab</CT><EF>", Receipt(At(0) + "ab")},
        {"a skipped branch", "<IF 0 9 G x><CT L 0 -1 5>no</CT><EL><CT L 0 -1 5>yes</CT></IF><EF>",
         Receipt(At(0) + "yes")},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EscPosJob job;
        const std::string bytes = job.Run(c.text);
        EXPECT_EQ(job.result, 1) << job.Errors();
        EXPECT_EQ(bytes, c.expected);
    }
}

// A resolution above 255 dots per unit has no whole unit per step: the feed goes in steps
// of 255 dots (the plain rule makes steps of 0 units and never ends).
TEST(EscPosReceipt, EveryFeedMovesForwardAndEnds)
{
    EscPosJob high;
    EXPECT_EQ(high.Run("<PR 300><CT L 0 2 0>a</CT><EF>"),
              Receipt(Step(255) + Step(255) + Step(90) + kDefaultSpacing + At(0)));
    EXPECT_FLOAT_EQ(high.context.cursorY, 2.0f);

    // A position billions of units away ends after a bounded number of steps.
    EscPosJob far;
    const std::string bytes = far.Run("<CT L 0 2000000000 0>a</CT><EF>");
    ASSERT_EQ(far.result, 1) << far.Errors();
    EXPECT_LE(bytes.size(), 65536u * 5 + 100);
    EXPECT_EQ(bytes.substr(bytes.size() - 7), kDefaultSpacing + At(0) + "\n");

    // Resolution 0 and a negative one: nothing loops.
    for (const char* text : {"<PR 0><CT L 0 9 0>a</CT><BR 5><EF>", "<PR -8><CT L 0 9 0>a</CT><BR 5><EF>"}) {
        SCOPED_TRACE(text);
        EscPosJob odd;
        odd.Run(text);
        EXPECT_EQ(odd.result, 1) << odd.Errors();
    }
}

TEST(EscPosReceipt, MemoFieldsWrapAndMoveTheBand)
{
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    // A continuation line of font A at size 1 moves the band by 24 / 8 + 0.25 = 3.25
    // units: the lines land at 3.25, 6.5, 9.75 and 13, and the paper, fed in whole units
    // from where it is, moves 3, 3, 3 and then 4 units (24, 24, 24 and 32 dots). Font B
    // moves by 17 / 8 + 0.25 = 2.375: lines at 2.375 and 4.75 feed 2 units each.
    const std::string feed3 = Step(24) + kDefaultSpacing;
    const std::string feed2 = Step(16) + kDefaultSpacing;
    const Case cases[] = {
        {"no limit, y 0", "<CM 0 8 T L 0 0 10 -1 -1><EF>",
         Receipt(At(0) + "one" + feed3 + At(0) + "two" + feed3 + At(0) + "three" + feed3 + At(0) + "four" +
                 Step(32) + kDefaultSpacing + At(0) + "five")},
        {"the band moves by the memo's lines", "<CM 0 8 T L 0 0 10 -1 -1><CT L 0 20 5>x</CT><EF>",
         Receipt(At(0) + "one" + feed3 + At(0) + "two" + feed3 + At(0) + "three" + feed3 + At(0) + "four" +
                 Step(32) + kDefaultSpacing + At(0) + "five" + Step(160) + kDefaultSpacing + At(0) +
                 "x")},
        {"font B, y 0", "<FN B><CM 0 5 T L 0 0 10 -1 -1><EF>",
         Receipt(Mode(0x01) + At(0) + "one two" + feed2 + At(0) + "three" + feed2 + At(0) + "four")},
        {"no limit, y -1", "<CM 0 5 T L 0 -1 10 -1 -1><EF>",
         Receipt(At(0) + "one" + "\n" + At(0) + "two" + "\n" + At(0) + "three" + "\n" + At(0) + "four")},
        // A limit of 8 units holds two lines of 3.75.
        {"limit of two lines", "<CM 0 5 T L 0 -1 10 -1 8><EF>", Receipt(At(0) + "one" + "\n" + At(0) + "two")},
        {"limit below one line", "<CM 0 5 T L 0 -1 10 -1 3><EF>", Receipt(At(0))},
        {"line breaks of the value", "<CM 0 6 T L 0 -1 30 -1 -1><EF>",
         Receipt(At(0) + "ab" + "\n" + At(0) + "cd")},
        {"collected whole", "<AP><CM 0 6 T L 0 -1 30 -1 -1></AP L 0 -1 30><EF>", Receipt(At(0) + "abcd")},
        {"a word wider than the field", "<CM 0 7 T L 0 -1 3 -1 -1><EF>", Receipt(At(0) + "ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EscPosJob job;
        job.SetMemory(5, u"one two three four");
        job.SetMemory(6, u"ab\r\ncd");
        job.SetMemory(7, u"abcdefgh");
        job.SetMemory(8, u"one two three four five");
        EXPECT_EQ(job.Run(c.text), c.expected);
        EXPECT_EQ(job.result, 1) << job.Errors();
    }
}

// Data values (CA, CM and what AP gathers) lose their control bytes: no value can cut the
// paper, open the drawer or change a setting. The template's own text, NC bodies and the
// designer's character map stay as written.
TEST(EscPosReceipt, ControlBytesOfDataNeverReachThePrinter)
{
    const CString hostile = CString(u"a\x1d" u"V\x01" u"b\x1b" u"p\x7f" u"c\x1b@#");
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"CA", "<CA 0 5 T L 0 -1 30 -1><EF>", Receipt(At(0) + "aVbpc@#")},
        {"CM", "<CM 0 5 T L 0 -1 30 -1 -1><EF>", Receipt(At(0) + "aVbpc@#")},
        {"AP", "<AP><CA 0 5 T L 0 0 0 -1><BR></AP L 0 -1 30><EF>", Receipt(At(0) + "aVbpc@#\n")},
        {"the character map", "<CR 35 7><CA 0 5 T L 0 -1 30 -1><EF>", Receipt(At(0) + "aVbpc@\x07")},
        {"the character map in a memo", "<CR 35 7><CM 0 5 T L 0 -1 30 -1 -1><EF>", Receipt(At(0) + "aVbpc@\x07")},
        {"constant text", "<CT L 0 -1 30>x\x07y</CT><EF>", Receipt(At(0) + "x\x07y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EscPosJob job;
        job.SetMemory(5, hostile);
        EXPECT_EQ(job.Run(c.text), c.expected);
        EXPECT_EQ(job.result, 1) << job.Errors();
    }
}

TEST(EscPosReceipt, HeaderLoopAndFooter)
{
    EscPosJob job;
    FillSlot(job.context, 0, {{u"apple", u"3"}, {u"pear", u"7"}});
    const std::string bytes =
        job.Run("<PP 80 0 2 0 0 0><PH><BD 1><CT C 0 0 40>SHOP</CT><BD 0></PH>"
                "<LP 1 5><CA 1 0 T L 0 5 20 -1><CA 1 1 T R 20 -1 10 2></LP>"
                "<PF 1><CT L 0 -2 40>Thank you</CT></PF><EF>");
    ASSERT_EQ(job.result, 1) << job.Errors();
    const std::string row = Step(40) + kDefaultSpacing + At(16);
    EXPECT_EQ(bytes, Receipt(Mode(0x08) + At(16 + 136) + "SHOP" + Mode(0) + row + "apple" + At(16 + 192) + "3.00" +
                             row + "pear" + At(16 + 192) + "7.00" + "\n" + At(16) + "Thank you"));
}

// EP plays the recorded footer (the template places it later), then the header of the
// new page; TP the header alone; a header that holds EP never breaks the page it opens.
TEST(EscPosReceipt, PagesReplayFooterAndHeader)
{
    const BytesCase cases[] = {
        {"EP", "<PH><CT L 0 -1 9>Head</CT></PH><CT L 0 -2 9>a</CT><EP><CT L 0 -2 9>b</CT>"
               "<PF 1><CT L 0 -2 9>Foot</CT></PF><EF>",
         Receipt(At(0) + "Head" + "\n" + At(0) + "a" + "\n" + At(0) + "Foot" + "\n" + At(0) + "Head" + "\n" +
                 At(0) + "b" + "\n" + At(0) + "Foot")},
        {"TP", "<PH><CT L 0 -1 9>Head</CT></PH><TP><PF 1><CT L 0 -2 9>Foot</CT></PF><EF>",
         Receipt(At(0) + "Head" + "\n" + At(0) + "Head" + "\n" + At(0) + "Foot")},
        // The header's EP ends the page once where it stands; replayed, it ends none.
        {"EP inside the header", "<PH><CT L 0 -1 9>Head</CT><EP></PH><EF>",
         Receipt(At(0) + "Head" + "\n" + At(0) + "Head")},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EscPosJob job;
        EXPECT_EQ(job.Run(c.text), c.expected);
        EXPECT_EQ(job.result, 1) << job.Errors();
        EXPECT_EQ(job.context.pageNumber, 2);
    }
}

// A detail block under the header is replayed on the next page of a running loop.
TEST(EscPosReceipt, BlocksRepeatUnderTheHeaderOfALoop)
{
    EscPosJob job;
    FillSlot(job.context, 0, {{u"r1"}, {u"r2"}});
    const std::string bytes = job.Run("<PH><CT L 0 -1 9>H</CT></PH><PD 1><CT L 0 -2 9>Items</CT></PD>"
                                      "<LP 1 0><CA 1 0 T L 0 -2 9 -1><TP></LP><EF>");
    ASSERT_EQ(job.result, 1) << job.Errors();
    const std::string head = At(0) + "H" + "\n" + At(0) + "Items";
    EXPECT_EQ(bytes, Receipt(head + "\n" + At(0) + "r1" + "\n" + head + "\n" + At(0) + "r2" + "\n" + head));
}

// A barcode that does not fit a page of fixed height starts a new page as EP does: footer,
// LF, header, the font of before the break. No label commands enter the receipt.
TEST(EscPosReceipt, ABarcodeThatDoesNotFitStartsANewPage)
{
    EscPosJob job;
    job.SetMemory(5, u"ABC");
    const std::string bytes = job.Run(
        "<PP 80 30 0 0 0 0><PH><FS 1><CT L 0 -1 9>Head</CT></PH><FS 2><CT L 0 20 9>a</CT>"
        "<IB 0 5 2 0 -2 30 15 0 2 3 0 0 0 1><PF 1><CT L 0 -2 20>Foot</CT></PF><EF>");
    ASSERT_EQ(job.result, 1) << job.Errors();
    EXPECT_EQ(job.context.pageNumber, 2);
    const std::string barcode = B({0x1B, 0x24, 0, 0, 0x1D, 0x68, 120, 0x1D, 0x77, 2, 0x1D, 0x6B, 0x45, 3}) + "ABC";
    const std::string header = Mode(0) + At(0) + "Head";
    EXPECT_EQ(bytes, Receipt(header + Mode(0x30) + Step(160) + kDefaultSpacing + At(0) + "a" + "\n" + At(0) + "Foot" +
                             "\n" + header + Mode(0x30) + "\n" + barcode + "\n" + At(0) + "Foot"));
    EXPECT_EQ(bytes.find("^XZ"), std::string::npos);
    EXPECT_EQ(bytes.find("PRINT"), std::string::npos);
}

TEST(EscPosReceipt, ErrorsOfTheTemplateAndItsTags)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "939:Error reading printer layout."},
        {"<NI 1 2><EF>", "940:Wrong Number of arguments for the function:NI"},
        {"<NI 1>", "941:Error reading printer layout."},
        {"<PR 8 1><EF>", "942:Wrong Number of arguments for the function:PR"},
        {"<PR 8>", "943:Error reading printer layout."},
        {"<PP 1 2 3><EF>", "944:Wrong Number of arguments for the function:PP"},
        {"<PP 1 2 3 4 5 6>", "945:Error reading printer layout."},
        {"<CT L 0 0 2>ab</CT>", "947:Error reading printer layout or end of layout not found!"},
        {"<IF 0 9 G x><CT L 0 0 2>ab</CT>", "946:Error reading printer layout or end of layout not found!"},
        {"<BR><EP 1><EF>", "956:Wrong Number of arguments for the function:EP\r\n"
                       "947:Error reading printer layout or end of layout not found!"},
        {"<BR><bd><EF>", "957:Wrong Number of arguments for the function:BD\r\n"
                     "947:Error reading printer layout or end of layout not found!"},
        {"<BR><LN 1 2 3 4><EF>", "1008:Wrong Number of arguments for the function:LN\r\n"
                             "947:Error reading printer layout or end of layout not found!"},
        {"<BR><IB 1><EF>", "962:Wrong Number of arguments for the function:IB\r\n"
                       "947:Error reading printer layout or end of layout not found!"},
        {"<BR><BR 1 2><EF>", "973:Wrong Number of arguments for the function:BR\r\n"
                         "947:Error reading printer layout or end of layout not found!"},
        {"<BR><TP 1><EF>", "980:Wrong Number of arguments for the function:TP\r\n"
                       "947:Error reading printer layout or end of layout not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EscPosJob job;
        EXPECT_EQ(job.Run(c.text), "") << "nothing is written";
        EXPECT_EQ(job.result, 0);
        EXPECT_EQ(job.Errors(), c.error);
    }
    // The back-end on its own finds a missing template.
    EscPosJob missing;
    EXPECT_EQ(PrintEscPosReport(missing.context, missing.folder.Device("none.txt"), CString()), 0);
    EXPECT_EQ(missing.Errors().substr(0, 4), "938:");
}

// The output file holds one copy, written beside the target and renamed into place: a
// write that fails keeps the file that was there.
TEST(EscPosReceipt, OutputFileHoldsOneCopyAndFailuresKeepTheOldFile)
{
    EscPosJob job;
    EXPECT_EQ(job.Run("<NI 2><DN 2 L 0 -1 9>two</DN><DN 1 L 0 -1 9>one</DN><EF>"), Receipt(At(0) + "one"));

    job.context.copiesLeft = -1;
    std::ofstream(job.folder.Path() / "out.prn", std::ios::binary) << "old";
    CString remote;
    {
        // No file may grow past four bytes: the receipt's write fails half-way.
        testing_support::FileSizeLimit limit;
        ASSERT_TRUE(limit.Set(4));
        EXPECT_EQ(PrintReport(job.context, job.folder.Device("report.txt"), CString(), CString(), CString(), CString(),
                              nullptr, &remote, job.folder.Device("out.prn"), ui::HWND()),
                  0);
    }
    EXPECT_EQ(job.Errors(), "954:Unable to write to output file!");
    EXPECT_EQ(ReadBytes(job.folder.Path() / "out.prn"), "old");
    for (const auto& entry : std::filesystem::directory_iterator(job.folder.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "out.prn" || name.rfind("out.prn", 0) != 0) << name << ": no part beside it";
    }
}

// In the page-counting pass the template runs and nothing is written; PT then prints the
// count.
TEST(EscPosReceipt, PageCountPassWritesNothing)
{
    EscPosJob job;
    EXPECT_EQ(job.Run("<PT L 0 -1 9><TP><PN L 0 -1 9><EF>"),
              Receipt(At(0) + "2" + "\n" + At(0) + "2"));
    EXPECT_EQ(job.result, 1) << job.Errors();
}

class EscPosPrinterTest : public ::testing::Test {
protected:
    EscPosPrinterTest()
    {
        job.state.currentPrinter.connectionType = 4;
        job.state.currentPrinter.serverText = u"127.0.0.1";
        job.state.currentPrinter.portText = CString(std::to_string(printer.Port()));
        job.state.currentPrinter.waitTime = 1;
    }
    int Send(const std::string& text)
    {
        job.folder.WriteFile("report.txt", text);
        CString remote;
        return PrintReport(job.context, job.folder.Device("report.txt"), CString(), CString(), CString(), CString(),
                           nullptr, &remote, CString(), ui::HWND());
    }

    LoopbackPrinter printer;
    EscPosJob job;
};

// A receipt of header, body and footer sent as three copies: each transmission is a whole
// receipt (1B 40 ... 0A); DN prints on its copy only. (A loop over a query, which runs
// again for each copy, goes to the printer in the action test.)
TEST_F(EscPosPrinterTest, CopiesReachTheNetworkPrinter)
{
    job.SetMemory(5, u"apple");
    ASSERT_EQ(Send("<NI 3><PR 8><PP 80 0 0 0 0 0><PH><CT L 0 0 40>SHOP</CT></PH>"
                   "<CA 0 5 T L 0 5 20 -1><DN 2 L 0 -2 9>copy</DN>"
                   "<PF 1><CT L 0 -2 40>Thanks</CT></PF><EF>"),
              1)
        << job.Errors();
    const std::vector<std::string> got = printer.Transmissions(3);
    ASSERT_EQ(got.size(), 3u);
    const std::string start = At(0) + "SHOP" + Step(40) + kDefaultSpacing + At(0) + "apple";
    const std::string end = "\n" + At(0) + "Thanks";
    EXPECT_EQ(got[0], Receipt(start + end));
    EXPECT_EQ(got[1], Receipt(start + "\n" + At(0) + "copy" + end));
    EXPECT_EQ(got[2], Receipt(start + end));
}

TEST_F(EscPosPrinterTest, AClosedPortFailsTheJob)
{
    job.state.currentPrinter.portText = CString(std::to_string(testing_support::FreeLoopbackPort()));
    job.context.openAttempts = 0;
    EXPECT_EQ(Send("<CT L 0 0 9>a</CT><EF>"), 0);
    EXPECT_FALSE(job.Errors().empty());
}

}  // namespace
