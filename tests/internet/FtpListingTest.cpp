// The listing line parser over the layouts servers write: EPLF, Unix long listings and
// their variants, VMS-style and DOS-style lines, and lines that are no entries.
#include "internet/FtpListing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs single listing lines, without line ends, through ParseListingLine and compares the outcome
// with a table of expected results. A row first settles whether the line counts as an entry; the
// name and folder flag are compared just for rows that do. A second test checks the month lookup
// by itself, without a listing line.
struct Case {
    const char* line;
    bool recognised;
    // Left empty in rows with recognised false, where it is not compared.
    const char* name;
    bool folder;
};

TEST(FtpListingTest, LinesGiveNamesAndFolderFlags)
{
    // Several neighbouring rows differ in one detail to pin a boundary. After "11:20" in the
    // bracketed layout four spaces are separator, so a fifth gives " Reports"; after the year in a
    // Unix line one space is, so two give " two".
    const Case cases[] = {
        {"+r,s2048,m1577836800,\tnotes.txt", true, "notes.txt", false},
        {"+/,m1577836800,\tphotos", true, "photos", true},
        {"+/\tphotos", true, "photos", false},  // the "/" fact lacks its ","
        {"+r,s2048,m1577836800,", false, "", false},
        {"drwxr-x---  3 anna  staff  4096 Mar  5 11:20 Projects", true, "Projects", true},
        {"-rw-r--r--  1 anna  staff  1200 Nov 30  2019 list.csv", true, "list.csv", false},
        {"lrwxrwxrwx  1 anna  staff  9 Mar  5 11:20 current -> Projects", true, "current", true},
        {"drwxr-x---  3 anna  4096 Mar  5 11:20 Projects", true, "Projects", true},
        {"drwxr-xr-x  folder  2 Mar  5  2019 Images", true, "Images", true},
        {"d [RWCEAFMS] anna  512  Mar  5 11:20    Reports", true, "Reports", true},
        {"d [RWCEAFMS] anna  512  Mar  5 11:20     Reports", true, " Reports", true},
        {"-rw-r--r--  1 anna  staff  1200 Nov 30  2019  two", true, " two", false},
        {"crw-rw-rw-  1 root  sys  13,  2 Mar  5  2020 null", true, "null", false},
        {"-rw-r--r-- 1 anna staff 5 Mar 5 20 x", false, "", false},
        {"-rw-r--r-- 1 anna staff 5 mAR 5 2020 my file.txt", true, "my file.txt", false},
        {"REPORTS.DIR;1   2   5-MAR-2020 11:20 [ANNA] (RWE,RWE,RE,)", true, "REPORTS", true},
        {"DATA.CSV;3   14   5-MAR-2020 11:20 [ANNA] (RWED,RWED,R,)", true, "DATA.CSV", false},
        {"reports.dir;1   2   5-MAR-2020 11:20 [ANNA] (RWE,RWE,RE,)", true, "reports.dir", false},
        {"DATA.CSV;3   14   5-XYZ-2020 11:20 [ANNA]", false, "", false},
        {"03-05-20  11:20AM       <DIR>          Projects", true, "Projects", true},
        {"03-05-20  11:20AM               1200 list.csv", true, "list.csv", false},
        {"03-05-20  11:20AM", false, "", false},
        {"total 24", false, "", false},
        {"d", false, "", false},
        {"", false, "", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.line);
        internet::ListingEntry entry;
        const int result = internet::ParseListingLine(entry, item.line, static_cast<int>(std::string(item.line).size()));
        // A mismatch here ends the whole test, so later rows do not run; the checks on name and
        // flag below let the loop go on.
        ASSERT_EQ(result, item.recognised ? 1 : 0);
        if (!item.recognised)
            continue;
        // The length bounds the name: for the link row it is 7, which yields "current" without "
        // -> Projects".
        EXPECT_EQ(std::string(entry.name, static_cast<size_t>(entry.nameLength)), item.name);
        EXPECT_EQ(entry.folder, item.folder);
    }
}

TEST(FtpListingTest, MonthNamesIgnoreLetterCaseButNotLength)
{
    // Months count from zero, so March is 2 and December 11; -1 means no match.
    EXPECT_EQ(internet::ParseMonthName("Mar", 3), 2);
    EXPECT_EQ(internet::ParseMonthName("MAR", 3), 2);
    EXPECT_EQ(internet::ParseMonthName("dec", 3), 11);
    EXPECT_EQ(internet::ParseMonthName("Marc", 4), -1);
    EXPECT_EQ(internet::ParseMonthName("M4r", 3), -1);
}

}  // namespace
