// The print-engine library back-end (printer type -8) as a project prints on it: action
// 4 on a real page of a fixture project, the simulated GT10DLL.DLL on the library path.
// Its call log shows the measuring pass on a page of 20000 dots that ends in IAbortDoc,
// the printed page as high as the report, the copies, loops and pictures, and the error
// codes of each failure.
#include "LibraryPrintOnPage.h"

#include "platform/imaging/Image.h"

#include <algorithm>

namespace on_page_test {
namespace {

using print_sims::SimLibrary;

class PrintEngineDllOnPageTest : public LibraryPrintOnPageTest {};

std::vector<std::string> Starting(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> kept;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return kept;
}

// The measuring pass draws the report on a page of 20000 dots and aborts it; the printed
// page is as high as the last position plus one line.
TEST_F(PrintEngineDllOnPageTest, MeasuresThenPrintsOnePageOfTheMeasuredHeight)
{
    SimLibrary sim(u"GT10DLL.DLL");
    const auto record = PrintOne(1, "<PP 80 0 2 3 4 5><FN Arial><CT L 1 2 40>Hello</CT><CT C 1 -2 40>World</CT>"
                                    "<BR><CX 1 -1 20 10 0><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    const std::vector<std::string> drawing = {
        "IStartPage(0,26384)",
        "ISetFont(0,26384,Arial,16,0,0,0,0)",
        "ISetFont(0,26384,Arial,16,0,0,0,0)",
        "IPrintText(0,26384,Hello,8,16,328,116,0)",
        "IPrintText(0,26384,World,8,40,328,140,1)",
        "IPrintRectangle(0,26384,8,64,168,144)",
    };
    std::vector<std::string> expected = {"IInitialize(0,640,20000,16,24,32,40)"};
    expected.insert(expected.end(), drawing.begin(), drawing.end());
    expected.insert(expected.end(), {"IAbortDoc(0,26384)", "IUninitialize(0,26384)",
                                     "IInitialize(0,640,168,16,24,32,40)"});
    expected.insert(expected.end(), drawing.begin(), drawing.end());
    expected.insert(expected.end(), {"IEndPage(0,26384)", "IEndDoc(0,26384)", "IUninitialize(0,26384)"});
    EXPECT_EQ(sim.Calls(), expected) << "the frame ends at 144 dots, plus the last text's 24";
}

// Loop rows move down by the row advance, in dots as written; the copies are whole
// documents, the measuring pass made once, and DN prints on the copy it names.
TEST_F(PrintEngineDllOnPageTest, LoopsAndCopies)
{
    SimLibrary sim(u"GT10DLL.DLL");
    WriteTemplate("loop.txt", "<PP 80 0 0 0 0 0><SQ 1>\"select NAME from ITEMS order by NAME\"</SQ>"
                              "<LP 1 5><CA 1 0 T L 0 2 20 -1></LP><CT L 0 -2 20>end</CT><EF>");
    WriteTemplate("copies.txt", "<NI 3><PP 80 0 0 0 0 0><DN 1 L 0 2 20>last</DN><CT L 0 -2 20>every</CT><EF>");
    Print(1, "loop.txt");
    Print(1, "copies.txt");
    const auto records = RunAll({[&] { sim.Reset(); }, [&] {
                                     // What the first print left.
                                     const auto calls = sim.Calls();
                                     const std::vector<std::string> rows = {
                                         "IPrintText(0,26384,apple,0,16,160,116,0)",
                                         "IPrintText(0,26384,pear,0,21,160,121,0)",
                                         "IPrintText(0,26384,plum,0,26,160,126,0)",
                                         "IPrintText(0,26384,end,0,50,160,150,0)",
                                     };
                                     std::vector<std::string> twice = rows;
                                     twice.insert(twice.end(), rows.begin(), rows.end());
                                     EXPECT_EQ(Starting(calls, "IPrintText"), twice);
                                     EXPECT_EQ(Starting(calls, "IInitialize"),
                                               (std::vector<std::string>{"IInitialize(0,640,20000,0,0,0,0)",
                                                                         "IInitialize(0,640,74,0,0,0,0)"}));
                                     sim.Reset();
                                 }});
    for (const auto& record : records)
        EXPECT_EQ(record, kPrinted) << Describe(record);
    const auto calls = sim.Calls();
    EXPECT_EQ(sim.CallCount("IAbortDoc"), 1);
    EXPECT_EQ(sim.CallCount("IEndDoc"), 3);
    EXPECT_EQ(sim.CallCount("IInitialize"), 4);
    EXPECT_EQ(Starting(calls, "IPrintText(0,26384,last"),
              std::vector<std::string>{"IPrintText(0,26384,last,0,16,160,116,0)"});
    EXPECT_EQ(Starting(calls, "IPrintText(0,26384,every").size(), 4u);
}

// CM wraps to its ninth value's characters; each later line moves the loop offset down by
// the printed height, and every later tag with it.
TEST_F(PrintEngineDllOnPageTest, MemoFieldsMoveLaterTagsDown)
{
    SimLibrary sim(u"GT10DLL.DLL");
    const auto record = PrintOne(1, "<PP 80 0 0 0 0 0><SQ 1>\"select 'one two three'\"</SQ>"
                                    "<CM 1 0 T L 0 2 20 -1 8><CT L 0 4 10>after</CT><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    const std::vector<std::string> once = {"IPrintText(0,26384,one two,0,16,160,116,0)",
                                           "IPrintText(0,26384,three,0,40,160,140,0)",
                                           "IPrintText(0,26384,after,0,56,80,156,0)"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Starting(sim.Calls(), "IPrintText"), twice);
}

// A JPEG picture is printed from a BMP in the working folder; the next line starts below
// the height the library printed.
TEST_F(PrintEngineDllOnPageTest, PicturesPrintAsBmpAndMoveTheCursorBelow)
{
    SimLibrary sim(u"GT10DLL.DLL");
    platform::imaging::Image picture(40, 30, 24);
    ASSERT_TRUE(picture.Save(u"\\Shop\\pic.jpeg", platform::imaging::kFormatJpeg));
    const auto record = PrintOne(1, "<PP 80 0 0 0 0 0><IM 5 1 0 0 0>pic.jpeg</IM><CT L 0 -2 20>below</CT><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    const auto calls = sim.Calls();
    EXPECT_EQ(Starting(calls, "IPrintImage"),
              std::vector<std::string>(2, "IPrintImage(0,26384,\\QClient\\VUvuriri_TempFile.bmp,5,8)"));
    EXPECT_EQ(Starting(calls, "IPrintText"),
              std::vector<std::string>(2, "IPrintText(0,26384,below,0,54,160,154,0)"))
        << "8 + the 30 rows printed + the first line height of 16";
    ASSERT_EQ(sim.PageCount(), 2);
    EXPECT_EQ(sim.PageBytes(0).substr(0, 2), "BM");
}

// A PP of fewer than six values passes the missing ones as 0, never a value left over
// from an earlier tag.
TEST_F(PrintEngineDllOnPageTest, MissingPageValuesAreEmpty)
{
    SimLibrary sim(u"GT10DLL.DLL");
    const auto record = PrintOne(1, "<NI 1><PP 80 0 2><EF>");
    EXPECT_EQ(record, kPrinted) << Describe(record);
    EXPECT_EQ(Starting(sim.Calls(), "IInitialize").at(0), "IInitialize(0,640,20000,16,0,0,0)");
}

// Each failure on the page by its code.
TEST_F(PrintEngineDllOnPageTest, ErrorCodes)
{
    SimLibrary sim(u"GT10DLL.DLL");
    const CString layoutEnd = u"Error reading printer layout or end of layout not found!";
    const std::vector<ErrorCase> cases = {
        {"no library", "<PP 80 0 0 0 0 0><EF>", [](SimLibrary&, auto&) { platform::SetLibraryPath({}); },
         u"381:Error initializing printer!"},
        {"no library, default page", "<DS ,><EF>",
         [](SimLibrary&, auto&) { platform::SetLibraryPath({}); }, u"384:Error initializing printer!"},
        {"a library without IPrintText", "<PP 80 0 0 0 0 0><EF>",
         [](SimLibrary&, auto& path) { path.Use("IPrintText"); },
         u"381:Error initializing printer!"},
        {"the document refused", "<PP 80 0 0 0 0 0><EF>",
         [](SimLibrary& library, auto&) { library.SetResult("IInitialize", 1, 3); },
         u"381:Error initializing printer!"},
        {"the page refused", "<PP 80 0 0 0 0 0><EF>",
         [](SimLibrary& library, auto&) { library.SetResult("IStartPage", 1, 3); }, u"382:Error initializing printer!"},
        {"the font refused", "<PP 80 0 0 0 0 0><EF>",
         [](SimLibrary& library, auto&) { library.SetResult("ISetFont", 1, 3); }, u"386:Error initializing printer!"},
        {"a text refused", "<PP 80 0 0 0 0 0><DS ,><CT L 0 0 5>a</CT><EF>",
         [](SimLibrary& library, auto&) { library.SetResult("IPrintText", 1, 3); }, u"393:" + layoutEnd},
        {"no EF", "<PP 80 0 0 0 0 0><DS ,><CT L 0 0 5>a</CT>", nullptr, u"393:" + layoutEnd},
        {"a tag right after PP fails", "<PP 80 0 0 0 0 0><CT L 0 0>a</CT><EF>", nullptr,
         u"413:Wrong Number of arguments for the function:CT\r\n383:Error reading printer layout."},
        {"no EF in a skipped branch", "<PP 80 0 0 0 0 0><IF 0 9 G x><CT L 0 0 5>a</CT>", nullptr,
         u"391:" + layoutEnd},
        {"a CT of three values", "<PP 80 0 0 0 0 0><DS ,><CT L 0 0>a</CT><EF>", nullptr,
         u"413:Wrong Number of arguments for the function:CT\r\n393:" + layoutEnd},
        {"a first tag needing the library", "<CT L 0 0 5>a</CT><EF>", nullptr,
         u"376:Error reading printer layout."},
        {"NI of two values", "<NI 1 2><EF>", nullptr, u"377:Wrong Number of arguments for the function:NI"},
    };
    ExpectErrorCases(1, sim, cases);
    EXPECT_EQ(sim.CallCount("IInitialize"), 0) << "the last case stopped before the library";
}

}  // namespace
}  // namespace on_page_test
