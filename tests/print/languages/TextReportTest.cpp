// The plain-text interpreter run in a loop over a template, as the text back-end runs it:
// golden texts for paging (with and without a footer, CO, top and bottom lines), PD
// blocks under the header inside a loop, nested loops, AP with BR, CM with and without
// a line limit, and texts fitted to a width of 10.5 (cut ones unpadded); the argument-count errors, TP bounds and control characters of data.
#include "LabelTestSupport.h"

#include "../engine/TagOperationsSupport.h"

namespace {

using namespace label_testing;
using print_engine_testing::FillSlot;

class TextReport {
public:
    TextReport()
    {
        state.messages.SetDefaultPrintMessages();
        state.currentPrinter.printerType = -1;
        context.appState = &state;
        context.SetDataSlotCount(20);
    }
    // Pre-scan, then the interpreter until it returns 0 or reads EF; outputText in UTF-8
    // with "\r\n" shown as "|\n".
    std::string Run(const std::string& text)
    {
        folder.WriteFile("report.txt", text);
        const CString path = folder.Device("report.txt");
        EXPECT_EQ(context.ScanTemplate(path), 1);
        EXPECT_EQ(context.OpenTemplate(path), 1);
        context.textLine = 1.0f;
        context.pageNumber = 1;
        context.outputText.Empty();
        CString name;
        TagArguments arguments;
        int count = 0;
        result = 0;
        while (InterpretTextTag(context, name, arguments, count) == 1) {
            if (name.CompareNoCase(CString(u"EF")) == 0) {
                result = 1;
                break;
            }
        }
        std::string output = context.outputText.ToUtf8();
        std::string shown;
        for (size_t i = 0; i < output.size(); ++i) {
            if (output.compare(i, 2, "\r\n") == 0) {
                shown += "|\n";
                ++i;
            } else {
                shown += output[i];
            }
        }
        return shown;
    }

    DeviceFolder folder;
    AppState state;
    PrintContext context;
    int result = 0;
};

std::vector<std::vector<CString>> Rows(int count, const char* prefix)
{
    std::vector<std::vector<CString>> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({CString(prefix + std::to_string(i))});
    return rows;
}

struct TextCase {
    const char* golden;
    const char* text;
    int rows;
};

TEST(TextReportTest, TextsEqualTheirGoldenFiles)
{
    const TextCase cases[] = {
        // Page length 10, no footer: every tenth line end breaks the page.
        {"paging.txt", "<PP 0 10 0 0 0 0><PH><CT L 0 0 8>Head</CT><PN R 0 0 3></PH>"
                       "<LP 1 1><CA 1 0 T L 0 -2 6 -1></LP><EF>",
         12},
        // The same with a footer from line 8 on, placed by the template at its end.
        {"paging-footer.txt", "<PP 0 10 0 0 0 0><PH><CT L 0 0 8>Head</CT></PH>"
                              "<LP 1 1><CA 1 0 T L 0 -2 6 -1></LP><PF 8><CT L 0 -2 8>Foot</CT><PN L 0 0 2></PF><EF>",
         12},
        // CO blank lines, two top lines, one bottom line and a left indent of 2.
        {"paging-margins.txt", "<PP 0 10 2 2 0 1><CO 1><PH><CT L 0 0 8>Head</CT></PH>"
                               "<LP 1 1><CA 1 0 T L 0 -2 6 -1></LP><EP><EF>",
         9},
        // A PD block under the header, replayed on each page the loop breaks.
        {"blocks.txt", "<PP 0 6 0 0 0 0><PH><CT L 0 0 6>Head</CT></PH><PD 1><CT L 0 -2 8>Items:</CT></PD>"
                       "<LP 1 1><CA 1 0 T L 0 -2 6 -1></LP><EF>",
         8},
        // The inner loop runs once per row of the outer loop, from the slot's current row.
        {"nested.txt", "<LP 1 1><CA 1 0 T L 0 -2 4 -1><LP 2 1><CA 2 0 T R 0 0 5 -1></LP></LP><EF>", 3},
        // AP with BR, then a right-aligned collection.
        {"append.txt", "<AP><CT L 0 0 1>a</CT><BR 2><CT L 0 0 1>b</CT></AP L 0 0 9><BR><AP><CT L 0 0 0>x</CT>"
                       "<CT L 0 0 0>y</CT></AP R 0 -2 10><EF>",
         0},
        // CM: no limit (each line fitted), a limit of one line, a word longer than the width.
        {"multiline.txt", "<CM 0 5 T L 0 -2 10 -1 -1><CM 0 5 T L 0 -2 10 -1 1><CM 0 6 T L 0 -2 5 -1 -1><EF>",
         0},
        // Fields 10.5 characters wide: a text cut to 10 gains no blank, a short one is
        // padded to 11 (left, right), or to 11 and back to 10 (centred).
        {"fitted.txt", "<CT L 0 -2 10.5>abcdefghijklm</CT><CT R 0 -2 10.5>abcdefghijklm</CT>"
                       "<CT C 0 -2 10.5>abcdefghijklm</CT><CT L 0 -2 10.5>short</CT><CT R 0 -2 10.5>short</CT>"
                       "<CT C 0 -2 10.5>short</CT><CA 0 6 T L 0 -2 10.5 -1><CA 0 6 T R 0 -2 10.5 -1>"
                       "<CA 0 6 T C 0 -2 10.5 -1><EF>",
         0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.golden);
        TextReport report;
        if (c.rows > 0)
            FillSlot(report.context, 0, Rows(c.rows, "row"));
        FillSlot(report.context, 1, Rows(2, "in"));
        report.context.memorySlots[5] = u"one two three four";
        report.context.memorySlots[6] = u"abcdefghijkl";
        const std::string text = report.Run(c.text);
        EXPECT_EQ(report.result, 1) << report.context.errorText.ToUtf8();
        EXPECT_TRUE(report.context.errorText.IsEmpty()) << report.context.errorText.ToUtf8();
        ExpectGolden(c.golden, text);
    }
}

TEST(TextReportTest, ControlCharactersOfDataBecomeBlanksBeforeTheMap)
{
    TextReport report;
    report.context.memorySlots[5] = CString(u"a\x1b" u"b\tc\x0c" u"d");
    // CR maps the tab to "!" (the designer's mapping still works).
    const std::string text = report.Run("<CR 9 33><CA 0 5 T L 0 0 10 -1><EF>");
    EXPECT_EQ(text, "a b!c d   ");
}

// Single tags on one line: the alignment letter in any case, DN only in its own copy (the
// counter runs down from the copy count), a tag of another printer language ignored.
TEST(TextReportTest, SingleTagsOnOneLine)
{
    struct Case {
        const char* text;
        int copiesLeft;
        const char* output;
    };
    const Case cases[] = {
        {"<CT r 0 0 5>ab</CT><CT c 0 0 4>x</CT><EF>", 1, "   ab  x "},
        {"<DN 2 L 0 0 4>two</DN><DN 3 L 0 0 6>three</DN><DN 1 L 0 0 4>one</DN><EF>", 2, "two "},
        {"<DN 2 L 0 0 4>two</DN><DN 3 L 0 0 6>three</DN><EF>", 3, "three "},
        {"<BC 1 2 3 4 5 6 7 8><CT L 0 0 2>x</CT><EF>", 1, "x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextReport report;
        report.context.copiesLeft = c.copiesLeft;
        EXPECT_EQ(report.Run(c.text), c.output);
        EXPECT_EQ(report.result, 1) << report.context.errorText.ToUtf8();
    }
}

// The page break writes the top lines truncated, the page header while its count is below
// them: 2.5 top lines give 2 and then 3 blank top lines.
TEST(TextReportTest, FractionalTopLinesAtAPageBreak)
{
    TextReport report;
    FillSlot(report.context, 0, Rows(4, "r"));
    const std::string text =
        report.Run("<PP 0 6 0 2.5 0 0><PH><CT L 0 0 1>H</CT></PH><LP 1 1><CA 1 0 T L 0 -2 2 -1></LP><EF>");
    EXPECT_EQ(report.result, 1) << report.context.errorText.ToUtf8();
    // r2 ends the body of the page (3.5 lines): the break's line end, 2 + 3 top lines, the header.
    EXPECT_EQ(text, "H|\nr1|\nr2|\n |\n |\n |\n |\n |\nH|\nr3|\nr4");
}

TEST(TextReportTest, PageTagsAndTheirBounds)
{
    struct Case {
        const char* text;
        int pageNumber;
        const char* error;
    };
    const Case cases[] = {
        {"<PP 0 5 0 0 0 0><CT L 0 0 1>a</CT><TP 9><CT L 0 0 1>b</CT><EF>", 2, ""},   // never reached: next break
        {"<PP 0 5 0 0 0 0><CT L 0 0 1>a</CT><TP 2><CT L 0 0 1>b</CT><EF>", 1, ""},
        {"<PP 0 5.5 0 0 0 0><TP 1><EF>", 2, ""},                                      // fractional length
        {"<PP 0 5><CT L 0 -2 1>a</CT><EF>", 1, ""},                                   // missing PP values read 0
        {"<TP 1 2><EF>", 1, "251:Wrong Number of arguments for the function:TP"},
        {"<CT L 0 0>a</CT><EF>", 1, "226:Wrong Number of arguments for the function:CT"},
        {"<PT 1 2 3><EF>", 1, "881:Wrong Number of arguments for the function:PT"},
        {"<LP 1><EF>", 1, "252:Wrong Number of arguments for the function:LP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextReport report;
        report.Run(c.text);
        EXPECT_EQ(report.context.pageNumber, c.pageNumber);
        EXPECT_EQ(report.context.errorText.ToUtf8(), c.error);
    }
    // A page header longer than the page is written whole, without breaking the page again.
    TextReport tall;
    FillSlot(tall.context, 0, Rows(4, "r"));
    tall.Run("<PP 0 3 0 0 0 0><PH><CT L 0 0 1>1</CT><CT L 0 -2 1>2</CT><CT L 0 -2 1>3</CT><CT L 0 -2 1>4</CT></PH>"
             "<LP 1 1><CA 1 0 T L 0 -2 2 -1></LP><EF>");
    EXPECT_TRUE(tall.context.errorText.IsEmpty()) << tall.context.errorText.ToUtf8();
    EXPECT_GE(tall.context.pageNumber, 2);
    // So is a loop's PD block replayed under the header.
    TextReport block;
    FillSlot(block.context, 0, Rows(3, "r"));
    const std::string text = block.Run("<PP 0 3 0 0 0 0><PD 1><CT L 0 0 1>a</CT><CT L 0 -2 1>b</CT><CT L 0 -2 1>c</CT>"
                                       "<CT L 0 -2 1>d</CT></PD><LP 1 1><CA 1 0 T L 0 -2 2 -1></LP><EF>");
    EXPECT_TRUE(block.context.errorText.IsEmpty()) << block.context.errorText.ToUtf8();
    EXPECT_EQ(block.context.pageNumber, 4);
    EXPECT_EQ(text, "a|\nb|\nc|\n|\nd|\nr1|\na|\nb|\nc|\nd|\nr2|\na|\nb|\nc|\nd|\nr3");
}

}  // namespace
