// Text search: reference arguments (exact and not), prefix tests, counting and the last
// and n-th occurrences.
#include "foundation/TextSearch.h"

#include <gtest/gtest.h>

namespace {

// In exact mode the prefix matches without regard to case, so "ctrl(5)" gives "5", and the suffix
// must end the text, so "TBL(1)x" gives nothing. In the other mode just the length of the prefix
// counts: "XXXX(5) rest" gives "5" for the prefix "CTRL(". The result there stops at the first
// suffix, so "FILE(a)b)" gives "a". A miss and an empty argument both read as empty text.
TEST(TextSearch, ExtractBetween)
{
    struct Case {
        CString prefix;
        CString text;
        CString suffix;
        bool exact;
        CString want;
    } cases[] = {
        {u"CTRL(", u"CTRL(5)", u")", true, u"5"},
        {u"CTRL(", u"ctrl(5)", u")", true, u"5"},
        {u"CTRL(", u"CTRL(5", u")", true, u""},
        {u"CTRL(", u"PRJ(a)", u")", true, u""},
        {u"CTRL(", u"CTRL()", u")", true, u""},
        {u"CTRL(", u"CTRL(", u")", true, u""},
        {u"TBL(", u"TBL(1)x", u")", true, u""},
        {u"CTRL(", u"XXXX(5) rest", u")", false, u"5"},
        {u"CTRL(", u"CTRL(5", u")", false, u""},
        {u"CTRL(", u"CTR", u")", false, u""},
        {u"FILE(", u"FILE(a)b)", u")", false, u"a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractBetween(c.prefix, c.text, c.suffix, c.exact), c.want) << c.text;
}

TEST(TextSearch, StartsWithCountAndFind)
{
    EXPECT_EQ(StartsWith(u"'abc", u"'"), 1);
    EXPECT_EQ(StartsWith(u"", u"'"), 0);
    EXPECT_EQ(StartsWith(u"abc", u""), 1);
    EXPECT_EQ(StartsWith(u"", u""), 1);
    EXPECT_EQ(StartsWith(u"ab", u"abc"), 0);
    EXPECT_EQ(StartsWith(u"Abc", u"a"), 0);   // exact units
    EXPECT_EQ(StartsWith(u"abc", CString(u"ab")), 1);

    EXPECT_EQ(CountChar(u"a,b,,c", u','), 3);
    EXPECT_EQ(CountChar(u"", u','), 0);

    // Matches may overlap, so the last "aa" in "aaa" is at 1, and an empty search text is found at
    // the length of the text.
    EXPECT_EQ(FindLastText(u"abab", u"ab"), 2);
    EXPECT_EQ(FindLastText(u"aaa", u"aa"), 1);
    EXPECT_EQ(FindLastText(u"abc", u"x"), -1);
    EXPECT_EQ(FindLastText(u"abc", u""), 3);

    // Occurrences are numbered from 0; a negative number or one past the last gives -1.
    EXPECT_EQ(FindNthChar(u"a,b,c", u',', 0), 1);
    EXPECT_EQ(FindNthChar(u"a,b,c", u',', 1), 3);
    EXPECT_EQ(FindNthChar(u"a,b,c", u',', 2), -1);
    EXPECT_EQ(FindNthChar(u"a,b,c", u',', -1), -1);
}

}  // namespace
