// The PRN printer library back-end (printer type -28) as a project prints on it: action 4
// on a real page of a fixture project, the simulated prnlib.dll on the library path. Its
// call log shows the lines counted into pages with the top-margin lines and the page
// header (and the PD block of the loop in progress), ESC "F" font sizes, ESC "E" at the
// end of every copy, the 576-pixel pictures, the failure protocol of the library and the
// error codes.
#include "LibraryPrintOnPage.h"

#include "print/engine/LibraryReplays.h"
#include "platform/imaging/Image.h"

namespace on_page_test {
namespace {

using print_sims::SimLibrary;

class PrnDllOnPageTest : public LibraryPrintOnPageTest {};

const std::vector<std::string> kOpen = {"PRNOpen()", "PRNInitializePrinter()", "PRNGetPrinterProperty()"};
const std::string kNewLine = "PRNTextOut(2,\\x0D\\x0A)";
const std::string kEnd = "PRNTextOut(2,\\x1BE)";

std::string Out(const std::string& text)
{
    return "PRNTextOut(" + std::to_string(text.size()) + "," + text + ")";
}

std::vector<std::string> Opened(std::vector<std::string> calls)
{
    std::vector<std::string> all = kOpen;
    all.insert(all.end(), calls.begin(), calls.end());
    return all;
}

// Four lines a page and two top-margin lines: the fifth new line ends the page, feeds the
// margin and prints the header again; FS sends ESC "F" with its size, ESC "E" ends.
TEST_F(PrnDllOnPageTest, LinesAreCountedIntoPagesWithTheHeader)
{
    SimLibrary sim(u"prnlib.dll");
    const auto record = PrintOne(2, "<PP 0 4 0 2 0 0><PH><CT L 0 0 6>HEAD</CT></PH><CT L 0 -2 3>a</CT>"
                                    "<CT R 0 -2 3>b</CT><CT C 0 -2 3>c</CT><CT L 0 -2 3>d</CT><CT L 9 7 2>e</CT>"
                                    "<FS 2><FS 0><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(sim.Calls(), Opened({Out("HEAD  "), kNewLine, Out("a  "), kNewLine, Out("  b"), kNewLine, Out(" c "),
                                   kNewLine, "PRNTextOut(3, \\x0D\\x0A)", "PRNTextOut(3, \\x0D\\x0A)", Out("HEAD  "),
                                   kNewLine, Out("d  "), Out("e "), "PRNTextOut(3,\\x1BF\\x02)",
                                   "PRNTextOut(2,\\x1BF)", kEnd, "PRNClose()"}));
}

// A page that ends inside a loop prints the header and then the PD block of the loop in
// progress before the row.
TEST_F(PrnDllOnPageTest, ALoopAcrossPagesRepeatsHeaderAndBlock)
{
    SimLibrary sim(u"prnlib.dll");
    const auto record =
        PrintOne(2, "<PP 0 3 0 0 0 0><SQ 1>\"select NAME from ITEMS order by NAME\"</SQ><PH><CT L 0 0 4>H</CT></PH>"
                    "<PD 1><CT L 0 -2 4>D</CT></PD><LP 1 1><CA 1 0 T L 0 -2 6 -1></LP><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(sim.Calls(), Opened({Out("H   "), kNewLine, Out("D   "), kNewLine, Out("apple "), kNewLine,
                                   Out("H   "), kNewLine, Out("D   "), kNewLine, Out("pear  "), kNewLine,
                                   Out("plum  "), kEnd, "PRNClose()"}));
}

// A page header of more lines than a page prints whole at each new page: its own lines
// never start another page from inside it (they did, without end).
TEST_F(PrnDllOnPageTest, AHeaderLongerThanAPageEnds)
{
    SimLibrary sim(u"prnlib.dll");
    const auto record = PrintOne(2, "<PP 0 2 0 0 0 0><PH><CT L 0 0 1>h</CT><CT L 0 -2 1>i</CT><CT L 0 -2 1>j</CT>"
                                    "</PH><CT L 0 -2 1>x</CT><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    // The third line ends the first page: a line end, the header whole, the line end of
    // the new line and j; x ends the next page the same way.
    const std::vector<std::string> header = {Out("h"), kNewLine, Out("i"), kNewLine, Out("j")};
    std::vector<std::string> expected = {Out("h"), kNewLine, Out("i"), kNewLine};
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), {kNewLine, Out("j"), kNewLine});
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), {kNewLine, Out("x"), kEnd, "PRNClose()"});
    EXPECT_EQ(sim.Calls(), Opened(expected));
}

// Copies are whole runs, each bringing the library up and ending with ESC "E"; DN prints
// on the copy it names.
TEST_F(PrnDllOnPageTest, CopiesRunTheLibraryAgain)
{
    SimLibrary sim(u"prnlib.dll");
    const auto record = PrintOne(2, "<NI 2><DN 1 L 0 0 4>last</DN><CT L 0 0 5>copy</CT><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(sim.Calls(), (std::vector<std::string>{"PRNOpen()", "PRNInitializePrinter()", "PRNGetPrinterProperty()",
                                                     Out("copy "), kEnd, "PRNClose()", "PRNOpen()",
                                                     "PRNInitializePrinter()", "PRNGetPrinterProperty()",
                                                     Out("last"), Out("copy "), kEnd, "PRNClose()"}));
}

// TP feeds to the line before the page's end; on a page of 4.5 lines no line meets the
// target and the feed stops after one page and the target line.
TEST_F(PrnDllOnPageTest, TopOfPageFeedsAndEnds)
{
    SimLibrary sim(u"prnlib.dll");
    WriteTemplate("tp.txt", "<PP 0 5 0 0 0 0><CT L 0 0 1>x</CT><TP 1><CT L 0 0 1>y</CT><EF>");
    WriteTemplate("fraction.txt", "<PP 0 4.5 0 0 0 0><CT L 0 0 1>x</CT><TP><CT L 0 0 1>y</CT><EF>");
    Print(2, "tp.txt");
    Print(2, "fraction.txt");
    const auto records = RunAll({[&] { sim.Reset(); }, [&] {
                                     EXPECT_EQ(sim.Calls(), Opened({Out("x"), kNewLine, kNewLine, kNewLine, Out("y"),
                                                                    kEnd, "PRNClose()"}));
                                     sim.Reset();
                                 }});
    for (const auto& record : records)
        EXPECT_EQ(record, kPrinted) << Describe(record);
    const auto calls = sim.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], Out("y")) << "the run goes on after the bounded feed";
    EXPECT_EQ(sim.CallCount("PRNTextOut"), 2 + 9 + 1) << "x, nine line feeds, y and ESC E";
}

// CM wraps its value to the width in characters; every line after the first starts a new
// line.
TEST_F(PrnDllOnPageTest, MemoFieldsWrapToTheWidth)
{
    SimLibrary sim(u"prnlib.dll");
    const auto record = PrintOne(2, "<SQ 1>\"select 'one two three four'\"</SQ><CM 1 0 T L 0 0 8 -1 99><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(sim.Calls(), Opened({Out("one two "), kNewLine, Out("three   "), kNewLine, Out("four    "), kEnd,
                                   "PRNClose()"}));
}

// On this printer IF, IA and IO reach the condition flag in every state: inside a branch
// not taken an IO that is true opens it again, and an IF there takes effect (an IA that is
// false closes the branch that a true IF opened); a wrong count there stops the run.
TEST_F(PrnDllOnPageTest, ConditionsTakeEffectInsideASkippedBranch)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> calls;
    } cases[] = {
        {"an IO that is true", "<IF 0 9 G x><IO 0 9 H x 0 9 H x><CT L 0 0 2>no</CT></IF><CT L 0 0 3>yes</CT><EF>",
         {Out("no"), Out("yes")}},
        {"an IF that is true", "<IF 0 9 G x><IF 0 9 H x><CT L 0 0 2>in</CT></IF><EF>", {Out("in")}},
        {"an IA that is false", "<IF 0 9 H x><IA 0 9 G x 0 9 H x><CT L 0 0 2>no</CT></IF><CT L 0 0 3>yes</CT><EF>",
         {Out("yes")}},
        {"an IF with three values", "<IF 0 9 G x><IF 0 9 G><CT L 0 0 2>no</CT></IF><EF>", {}},
    };
    SimLibrary sim(u"prnlib.dll");
    std::vector<std::function<void()>> steps;
    std::vector<std::vector<std::string>> calls(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "cond" + std::to_string(i) + ".txt";
        WriteTemplate(name, cases[i].text);
        Print(2, name);
        steps.push_back([&, i] {
            if (i > 0)
                calls[i - 1] = sim.Calls();
            sim.Reset();
        });
    }
    const auto records = RunAll(steps);
    calls.back() = sim.Calls();
    for (size_t i = 0; i + 1 < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(records[i], kPrinted) << Describe(records[i]);
        std::vector<std::string> expected = cases[i].calls;
        expected.push_back(kEnd);
        expected.push_back("PRNClose()");
        EXPECT_EQ(calls[i], Opened(expected));
    }
    EXPECT_EQ(records.back(), Failed(u"19:Wrong Number of arguments for the function:IF\r\n"
                                     u"905:Error reading printer layout or end of layout not found!"))
        << Describe(records.back());
}

// Pictures reach the library as one-bit BMP files at most 576 pixels wide: a one-bit BMP
// of 576 pixels as it is, one of 577 resampled to 576 x (height x 576 / 577) in the
// working folder; a missing file in mode 2 prints nothing.
TEST_F(PrnDllOnPageTest, PicturesAreOneBitAndAtMost576PixelsWide)
{
    SimLibrary sim(u"prnlib.dll");
    platform::imaging::Image narrow(576, 20, 1);
    ASSERT_TRUE(narrow.Save(u"\\Shop\\narrow.bmp", platform::imaging::kFormatBmp));
    platform::imaging::Image wide(577, 100, 24);
    ASSERT_TRUE(wide.Save(u"\\Shop\\wide.bmp", platform::imaging::kFormatBmp));
    const auto record = PrintOne(2, "<IM 0 0 0 0 1>narrow.bmp</IM><IM 0 0 0 0 2>gone.bmp</IM>"
                                    "<IM 0 0 0 0 1>wide.bmp</IM><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(sim.PageNames(),
              (std::vector<std::string>{"\\Shop\\narrow.bmp", "\\QClient\\VUvuriri_TempFile.bmp"}));
    ASSERT_EQ(sim.PageCount(), 2);
    const auto header = [](const std::string& bytes, int offset, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes.at(static_cast<size_t>(offset + i)));
        return value;
    };
    const std::string converted = sim.PageBytes(1);
    EXPECT_EQ(header(converted, 18, 4), 576u);
    EXPECT_EQ(header(converted, 22, 4), 99u) << "100 x 576 / 577, cut";
    EXPECT_EQ(header(converted, 28, 2), 1u) << "one bit per pixel";
}

struct FailureCase {
    const char* name;
    int continuationStatus;
    std::vector<std::pair<const char*, int>> results;  // the n-th PRNTextOut from the print on
    std::vector<CString> record;
    std::vector<std::string> tail;  // the last calls
};

// A refused text: with continuation status 1 the printer is asked with ESC "E" (0: the
// output counts as done; 12 to 15: the job is cancelled and the print fails); with
// another status the job is cancelled at once.
TEST_F(PrnDllOnPageTest, RefusedOutputFollowsTheContinuationStatus)
{
    SimLibrary sim(u"prnlib.dll");
    const CString layoutEnd = u"906:Error reading printer layout or end of layout not found!";
    const std::vector<FailureCase> cases = {
        {"status 1, the printer answers 0", 1, {{"PRNTextOut", 5}}, kPrinted,
         {"PRNTextOut(2,ab)", kEnd, Out("cd"), kEnd, "PRNClose()"}},
        {"status 1, the printer answers 13", 1, {{"PRNTextOut", 5}, {"PRNTextOut", 13}}, Failed(layoutEnd),
         {"PRNTextOut(2,ab)", kEnd, "PRNGetLastError()", "PRNTextOut(1,\\x18)", "PRNClose()"}},
        {"status 1, the printer answers 15", 1, {{"PRNTextOut", 5}, {"PRNTextOut", 15}}, Failed(layoutEnd),
         {"PRNTextOut(2,ab)", kEnd, "PRNGetLastError()", "PRNTextOut(1,\\x18)", "PRNClose()"}},
        {"status 0", 0, {{"PRNTextOut", 5}}, Failed(layoutEnd),
         {"PRNTextOut(2,ab)", "PRNGetLastError()", "PRNTextOut(1,\\x18)", "PRNClose()"}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        Print(2, "refused.txt");
    WriteTemplate("refused.txt", "<DS .><CT L 0 0 2>ab</CT><CT L 0 0 2>cd</CT><EF>");
    std::vector<std::function<void()>> steps;
    for (const FailureCase& c : cases)
        steps.push_back([&sim, &c] {
            sim.Reset();
            sim.Get<void (*)(int32_t)>("Sim_SetContinuationStatus")(c.continuationStatus);
            int n = 0;
            for (const auto& [entry, result] : c.results)
                sim.SetResult(entry, ++n, result);
        });
    std::vector<std::vector<std::string>> calls(cases.size());
    for (size_t i = 1; i < cases.size(); ++i) {
        const auto arrange = steps[i];
        steps[i] = [&, i, arrange] {
            calls[i - 1] = sim.Calls();
            arrange();
        };
    }
    const auto records = RunAll(steps);
    calls.back() = sim.Calls();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(records[i], cases[i].record) << Describe(records[i]);
        ASSERT_GE(calls[i].size(), cases[i].tail.size());
        EXPECT_EQ(std::vector<std::string>(calls[i].end() - static_cast<long>(cases[i].tail.size()), calls[i].end()),
                  cases[i].tail);
    }
}

TEST_F(PrnDllOnPageTest, ErrorCodes)
{
    SimLibrary sim(u"prnlib.dll");
    const CString layoutEnd = u"Error reading printer layout or end of layout not found!";
    const std::vector<ErrorCase> cases = {
        {"no library", "<EF>", [](SimLibrary&, auto&) { platform::SetLibraryPath({}); },
         u"898:Error initializing printer!"},
        {"a library without PRNBMPOut", "<EF>", [](SimLibrary&, auto& path) { path.Use("PRNBMPOut"); },
         u"898:Error initializing printer!"},
        {"the printer not ready", "<EF>",
         [](SimLibrary& library, auto&) { library.SetResult("PRNInitializePrinter", 1, 4); },
         u"898:Error initializing printer!"},
        {"a picture refused", "<DS ,><IM 0 0 0 0 1>none.bmp</IM><EF>", nullptr, u"906:" + layoutEnd},
        {"no EF", "<DS ,><CT L 0 0 2>ab</CT>", nullptr, u"906:" + layoutEnd},
        {"no EF in a skipped branch", "<DS ,><IF 0 9 G x><CT L 0 0 2>ab</CT>", nullptr, u"905:" + layoutEnd},
        {"a CT of three values", "<DS ,><CT L 0 0>a</CT><EF>", nullptr,
         u"912:Wrong Number of arguments for the function:CT\r\n906:" + layoutEnd},
        {"an FS of no value", "<DS ,><FS><EF>", nullptr,
         u"911:Wrong Number of arguments for the function:FS\r\n906:" + layoutEnd},
        {"a failing first tag", "<CT L 0 0>a</CT><EF>", nullptr,
         u"912:Wrong Number of arguments for the function:CT\r\n900:Error reading printer layout."},
        {"NI of two values", "<NI 1 2><EF>", nullptr, u"901:Wrong Number of arguments for the function:NI"},
        {"a failing tag after PP", "<PP 0 4 0 0 0 0><TP 1 2><EF>", nullptr,
         u"924:Wrong Number of arguments for the function:TP\r\n904:Error reading printer layout."},
    };
    ExpectErrorCases(2, sim, cases);
    EXPECT_EQ(sim.CallCount("PRNClose"), 1) << "the library is closed after a failure";
}

// The character word wrap of CM.
TEST(WrapTextTest, Cases)
{
    struct Case {
        const char16_t* text;
        int maximum;
        const char16_t* wrapped;
    };
    for (const Case& c : {
             Case{u"one two three", 8, u"one two\r\nthree"},
             Case{u"one two three", 7, u"one\r\ntwo\r\nthree"},
             Case{u"one two three", 13, u"one two three"},
             Case{u" abcdefgh", 4, u"\r\nabcd\r\nefgh"},
             Case{u"abcdefghij", 4, u"abcd\r\nefgh\r\nij"},
             Case{u"one two three", 0, u"one two three"},
             Case{u"one two three", -3, u"one two three"},
         }) {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " / " + std::to_string(c.maximum));
        EXPECT_EQ(WrapText(c.text, c.maximum), CString(c.wrapped));
    }
}

}  // namespace
}  // namespace on_page_test
