// The template pre-scan: colour, the page-count flag and the page footer, read up to the
// first /PF; wrong argument counts and a template that cannot be opened stop it.
#include "TemplateReaderSupport.h"

#include "platform/DevicePath.h"

#include <gtest/gtest.h>

using print_engine_testing::TemplateFolder;

namespace {

// Runs ScanTemplate over small template files and checks what it leaves in the print context: its
// result, the flags, the recorded footer and the error text. The table rows each get a folder and
// context of their own, so no row can pass on state left by another. The reset test does the
// opposite and scans twice with one context, whose fields it has filled beforehand. The last two
// tests cover a file that cannot be opened, where the scan returns 0 and reports error 697.
struct ScanCase {
    const char* what;
    std::string text;
    int result;
    bool color;
    bool pageCount;
    bool collecting;   // footerCollecting after the scan
    double height;     // footerHeight
    const char* footer;
    const char* errors;
};

TEST(TemplatePrescan, CasesOfColourPageCountAndFooter)
{
    // A refused tag ends the scan but undoes nothing. In the "/PF 1" row the height stays 9, the
    // footer is still collecting, and its text keeps the faulty closing tag, which only a
    // well-formed /PF has cut off.
    const ScanCase cases[] = {
        {"an empty template sets nothing", "", 1, false, false, false, 0, "", ""},
        {"a colour after a black FC", "<FC 0><FC 255000000><EF>", 1, true, false, false, 0, "", ""},
        {"PT asks for the page count", "<CT 1>x</CT><PT 1 2><EF>", 1, false, true, false, 0, "", ""},
        {"the footer is recorded without its closing tag", "<PF 250.5><CT 1>Page</CT></PF><EF>", 1, false, false,
         false, 250.5, "<CT 1>Page</CT>", ""},
        // The scan does not look past the first /PF (kept as the device does it).
        {"FC and PT after the footer are not seen", "<PF 20><BR></PF><FC 1><PT 1 2><EF>", 1, false, false, false, 20,
         "<BR>", ""},
        {"PF without /PF records the rest", "<PF 20><BR><EF><FC 0>", 1, false, false, true, 20, "<BR><EF>", ""},
        {"the scan ends at EF", "<EF><FC 1><PT 1>", 1, false, false, false, 0, "", ""},
        {"a template without EF is no error", "<FC 1>", 1, true, false, false, 0, "", ""},
        {"FC with two values", "<FC 1 2><EF>", 0, false, false, false, 0, "",
         "787:Wrong Number of arguments for the function:FC"},
        {"pf without a value", "<pf><EF>", 0, false, false, false, 0, "",
         "698:Wrong Number of arguments for the function:PF"},
        {"/PF with a value", "<PF 9><BR></PF 1><EF>", 0, false, false, true, 9, "<BR></PF 1>",
         "699:Wrong Number of arguments for the function:/PF"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        TemplateFolder folder;
        folder.WriteFile("report.txt", c.text);
        PrintContext context;
        EXPECT_EQ(context.ScanTemplate(folder.Device("report.txt")), c.result);
        EXPECT_EQ(context.pageHasColor, c.color);
        EXPECT_EQ(context.needsPageCount, c.pageCount);
        EXPECT_EQ(context.footerCollecting, c.collecting);
        EXPECT_DOUBLE_EQ(context.footerHeight, c.height);
        EXPECT_EQ(context.footerBody.ToUtf8(), c.footer);
        EXPECT_EQ(context.errorText.ToUtf8(), c.errors);
        EXPECT_EQ(context.templateReader, nullptr) << "the scan's reader is gone";
    }
}

TEST(TemplatePrescan, ResetsWhatAnEarlierScanLeft)
{
    TemplateFolder folder;
    folder.WriteFile("report.txt", "<PF 20><BR></PF><EF>");
    PrintContext context;
    // The template has no page header, so only a reset by the scan itself can clear these three
    // values.
    context.pageHeaderText = u"<CT 1>old</CT>";
    context.pageHeaderCollecting = true;
    context.appendMode = true;
    ASSERT_EQ(context.ScanTemplate(folder.Device("report.txt")), 1);
    // The second scan reads the same footer again. If it appended to the first recording, the body
    // would be "<BR><BR>".
    ASSERT_EQ(context.ScanTemplate(folder.Device("report.txt")), 1);
    EXPECT_EQ(context.footerBody.ToUtf8(), "<BR>") << "the footer is recorded once";
    EXPECT_TRUE(context.pageHeaderText.IsEmpty());
    EXPECT_FALSE(context.pageHeaderCollecting);
    EXPECT_FALSE(context.appendMode);
}

TEST(TemplatePrescan, MissingTemplateNamesItsPath)
{
    TemplateFolder folder;
    PrintContext context;
    EXPECT_EQ(context.ScanTemplate(u"\\Shop\\none.txt"), 0);
    // The path appears in the message in quotes, spelt as it was passed in.
    EXPECT_EQ(context.errorText, CString(u"697:Can't open file\"\\Shop\\none.txt\""));
}

// Keyed templates need the template key setting, which has no value of its own: without
// it the template is not read at all.
TEST(TemplatePrescan, KeyedTemplateWithoutTheKeySettingDoesNotOpen)
{
    TemplateFolder folder;
    folder.WriteFile("report.txt", "<PT 1><EF>");
    PrintContext context;
    context.templateKeyed = true;
    EXPECT_EQ(context.ScanTemplate(folder.Device("report.txt")), 0);
    // The file does hold a PT tag, so a flag still false shows that no tag was acted on.
    EXPECT_FALSE(context.needsPageCount);
    // The error number is the one a missing file gives, so callers cannot tell the two cases apart
    // by it.
    EXPECT_EQ(context.errorText.Left(4), CString(u"697:"));
}

}  // namespace
