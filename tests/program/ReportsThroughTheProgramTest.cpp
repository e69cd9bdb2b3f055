// Reports and barcode pictures as the program makes them on the device layout the project
// tool writes: a plain-text report (printer type -1) printed to a file by action 4, its page
// filled and CO's blank lines feeding the paper out after it; a barcode picture (309) too
// large for any picture fails with its error, and the GS1 data command (58) splits scanned
// data into variables. The error records and values are noted by the project itself into a
// data table.
#include "FoundTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using program_test::Actions;
using program_test::Quoted;
using testing_support::TempDir;

// The error code, location and TVAR(5) after the action before, into FOUND under `name`.
void Note(Actions& actions, const std::string& name)
{
    program_test::NoteError(actions, name, {{"VALUE", "TVAR(5)"}});
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The fault: CO's blank lines opened only the pages a break starts and never fed the paper
// out after the report, so the receipt was torn off at its last line.
TEST(ReportsThroughTheProgramTest, TextReportsBarcodePicturesAndGs1Data)
{
    TempDir device;
    Actions actions;
    // Action 4, general layout: the profile, the template, no picture, no report
    // variables, then "print to file" and its name.
    actions.Add(4, {"PRT(1)", Quoted("\\report.txt"), "", "", "0", "", "", "1", Quoted("\\out.txt"), ""});
    Note(actions, "text report");
    // GS1: 01 with its 14 digits, then 3103 and six digits into TVAR(5).
    actions.Add(58, {Quoted("0109501101020917" "3103001234"), program_test::Join({"TVAR(5)", "310y"}, '\x05'), "0"});
    Note(actions, "gs1");
    // Code 128 with modules of 100,000 pixels: no picture can be that wide, and
    // TVAR(5) keeps what it held.
    actions.Add(309, {Quoted("12345"), "1", "100000", "0", "0", "0", "10", "", Quoted("\\big.bmp"), "1", "0", "0",
                      "TVAR(5)"});
    Note(actions, "big barcode");
    actions.Add(16, {});
    // The printer profile of the report: plain text.
    const program_test::FoundProject project(device, "Reports", "reports-data-key",
                                             program_test::ErrorColumns({{"VALUE", 40}}),
                                             "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT) Values (1, 'Text', -1);\n");
    ASSERT_TRUE(project.Make(actions));
    const std::filesystem::path& root = project.Root();
    // A page of 6 lines, one blank line by CO: the page is filled to its end, then fed.
    {
        std::ofstream report(root / "report.txt", std::ios::binary);
        report << "<PP 0 6 0 0 0 0><CO 1><CT L 0 0 5>Hello</CT><EF>";
    }

    const testing_support::Rows found = project.RunAndRead();
    const testing_support::Rows expected = {
        {u"text report", u"0", u"", u""},
        {u"gs1", u"0", u"", u"001.234"},
        {u"big barcode", u"-1", u"1.1190", u"001.234"},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(ReadBytes(root / "out.txt"), "Hello\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(root / "big.bmp"));
}

}  // namespace
