// Page breaks of the page interpreter: where a page is full (with and without a footer),
// the footer, header and column-head passes at each break with the body's font and
// colour carried over, the pages of the counting pass, and the lines that a wrapped
// field takes.
#include "PageTestSupport.h"

#include "print/engine/PageBreaks.h"

#include <algorithm>
#include <memory>

namespace page_testing {
namespace {

// The rows of a data slot as the report's query would leave them: a result of text rows.
void FillSlot(PrintContext& context, int slot, const std::vector<std::string>& rows)
{
    context.GetDataSlot(slot);
    ResultTable& table = context.dataSlotResult[static_cast<size_t>(slot)];
    table.rowCount = static_cast<int32_t>(rows.size());
    table.columnCount = 1;
    table.textRows = true;
    table.rowTexts = new CString[rows.size()];
    for (size_t i = 0; i < rows.size(); ++i)
        table.rowTexts[i] = CString(rows[i]);
    table.currentRow = 0;
    table.atEnd = rows.empty();
}

class BreakRun : public PageRunTest {
protected:
    void SetUp() override
    {
        PageRunTest::SetUp();
        auto recording = std::make_unique<RecordingDrawing>();
        remote = recording.get();
        // 254 dots per inch; lines of 30 dots are 3 mm high.
        remote->resolution = 254;
        remote->textHeight = 30;
        context.remoteDrawing = std::move(recording);
    }
    bool Run(const std::string& text)
    {
        const CString path = Template(text);
        context.errorText.Empty();
        remote->requests.clear();
        if (context.ScanTemplate(path) == 0)
            return false;
        return RenderToBitmap(context, path, false, true, false, 0.0, true, CString(u"Doc"));
    }
    RecordingDrawing* remote = nullptr;
};

// A header that switches to bold blue, the column heads of the running loop and the
// footer repeat at every break; the body keeps its own font and colour.
TEST_F(BreakRun, HeaderFooterAndBlocksRepeatWithFontAndColourCarried)
{
    FillSlot(context, 0, {"r1", "r2", "r3", "r4", "r5", "r6"});
    ASSERT_TRUE(Run("<PP 100 40 0 0 0 0>"
                    "<PH><BD 1><FC 000000255><CT L 0 0 50>HEAD</CT></PH><BD 0>"
                    "<FN Verdana><FC 255000000>"
                    "<PD 1><CT L 0 4 50>Name</CT></PD>"
                    "<LP 1 5><CA 1 0 T L 0 10 50 -1></LP>"
                    "<PF 35><CT L 0 36 50>FOOT</CT></PF><EF>"))
        << context.errorText.ToUtf8();
    // Before each row the check asks for the row advance (5) below the last row (3 mm
    // high): rows at 10 to 30 fit above the footer at 35.1; the sixth opens page 2.
    const std::vector<std::string> expected = {
        "SetFont 16 100 Courier New",  // the header in place: bold
        "SetFontColor 000000255",
        "HEAD",
        "SetFont 16 000 Courier New",
        "SetFont 16 000 Verdana",
        "SetFontColor 255000000",
        "Name",
        "r1", "r2", "r3", "r4", "r5",
        "FOOT",                          // the footer replayed at the break
        "NewPage",
        "SetFont 16 100 Verdana",  // the header on page 2, with its own bold and blue
        "SetFontColor 000000255",
        "HEAD",
        "Name",                          // the column heads of the running loop
        "SetFont 16 000 Verdana",  // the body's font and colour back
        "SetFontColor 255000000",
        "r6",
        "FOOT",                          // the template's own footer, in place
    };
    std::vector<std::string> flow;
    for (const std::string& request : remote->requests) {
        if (request.rfind("SetFontColor", 0) == 0)
            flow.push_back(request);
        else if (request.rfind("DrawText ", 0) == 0)
            flow.push_back(request.substr(9, request.find(' ', 9) - 9));
        else if (request == "NewPage" || request.rfind("SetFont", 0) == 0)
            flow.push_back(request);
    }
    EXPECT_EQ(flow, expected);
    EXPECT_EQ(context.pageNumber, 2);
}

// A page 297 mm high with margins of 10 takes items ending at 277.1 mm; one ending at
// 277.2 mm opens a new page. Without a fixed height nothing ever breaks.
TEST_F(BreakRun, ThePageIsFullAtItsLimit)
{
    remote->textHeight = 10;  // 1 mm lines at 10 dots per mm
    struct Case {
        const char* what;
        std::string text;
        int pages;
    };
    const std::vector<Case> cases = {
        {"a line ending at 277.1", "<PP 100 297 0 10 0 10><CT L 0 276.1 50>x</CT><EF>", 1},
        {"a line ending at 277.2", "<PP 100 297 0 10 0 10><CT L 0 276.2 50>x</CT><EF>", 2},
        {"a frame over the limit", "<PP 100 297 0 10 0 10><CX 0 270 50 280 0><EF>", 2},
        {"a circle asks for its lower half", "<PP 100 297 0 10 0 10><CF 20 272 5 0><EF>", 1},
        {"a circle whose lower half does not fit", "<PP 100 297 0 10 0 10><CF 20 273 5 0><EF>", 2},
        {"no fixed height", "<PP 100 0 0 10 0 10><CT L 0 5000 50>x</CT><EF>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run(c.text)) << context.errorText.ToUtf8();
        EXPECT_EQ(context.pageNumber, c.pages);
    }
}

// A header taller than the page opens one page, not pages without end.
TEST_F(BreakRun, HeaderTallerThanThePageDoesNotBreakAgain)
{
    ASSERT_TRUE(Run("<PP 100 20 0 0 0 0><PH><CT L 0 0 50>h1</CT><CT L 0 30 50>h2</CT></PH>"
                    "<CT L 0 5 50>body</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(context.pageNumber, 2);
}

// A page end inside the header ends the page where the header stands in the template,
// but not the page that a replay of the header opens (which would repeat without end;
// found by the page-printing fuzz target as a stack overflow).
TEST_F(BreakRun, PageEndInsideTheHeaderOpensOnePage)
{
    ASSERT_TRUE(Run("<PP 100 20 0 0 0 0><PH><CT L 0 0 50>h</CT><EP></PH><CT L 0 5 50>body</CT><EF>"))
        << context.errorText.ToUtf8();
    EXPECT_EQ(context.pageNumber, 2);
    EXPECT_EQ(std::count(remote->requests.begin(), remote->requests.end(), "NewPage"), 1);
}

// The counting pass breaks and replays like the real run, but saves and sends nothing.
TEST_F(PageRunTest, CountingPassCountsPagesAndWritesNone)
{
    context.countingPass = true;
    ASSERT_TRUE(Render(-11,
                       "<PP 50 20 0 0 0 0><PH><CT L 0 0 40>h</CT></PH>"
                       "<CT L 0 5 40>a</CT><CT L 0 15 40>b</CT><CT L 0 25 40>c</CT><EF>",
                       8.0))
        << context.errorText.ToUtf8();
    context.countingPass = false;
    EXPECT_EQ(context.pageNumber, 2);
    EXPECT_EQ(SavedPageCount(context), 0);
    EXPECT_FALSE(std::filesystem::exists(Host("page_001.bmp")));
}

// A page bitmap run with a header: every page file shows the header's line at its top.
TEST_F(PageRunTest, HeaderIsOnEveryPageFile)
{
    if (!HasNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    ASSERT_TRUE(Render(-11,
                       "<PP 50 20 0 0 0 0><PH><CT L 0 0 40>HEAD</CT></PH>"
                       "<CT L 0 8 40>a</CT><CT L 0 14 40>b</CT><CT L 0 19 40>c</CT><EF>",
                       8.0))
        << context.errorText.ToUtf8();
    ASSERT_EQ(SavedPageCount(context), 2);
    for (const char* file : {"page_001.bmp", "page_002.bmp"}) {
        SCOPED_TRACE(file);
        const GreyPage page = ReadPage(Host(file), "bmptopnm");
        ASSERT_TRUE(page.Valid());
        EXPECT_GT(page.DarkIn(0, 0, 400, 40), 20) << "the header";
    }
    // Page 2 holds only "c" below the header, at 19 mm: nothing where "a" stood on page 1.
    const GreyPage second = ReadPage(Host("page_002.bmp"), "bmptopnm");
    EXPECT_EQ(second.DarkIn(0, 64, 400, 100), 0);
}

// TakeLine: the text up to a carriage return when it fits, else as many words as fit;
// a word wider than the line alone; a text without spaces whole.
TEST_F(BreakRun, TakeLineTakesWhatFits)
{
    // The recorded server measures ten dots a character; 10 dots per mm.
    context.unitScale = 10.0;
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one two three", 7, {"one two", "three"}},
        {"one\rtwo three", 20, {"one", "two three"}},
        {"onetwothree four", 5, {"onetwothree", "four"}},
        {"nospacesatall", 3, {"nospacesatall"}},
        {"a b c d", 3, {"a b", "c d"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextRest rest(CString(c.text));
        std::vector<std::string> lines;
        for (int guard = 0; !rest.IsEmpty() && guard < 20; ++guard)
            lines.push_back(TakeLine(context, true, nullptr, rest, c.width).ToUtf8());
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace page_testing
