// The GS1 commands as a project runs them: MFACT rows on a real page of a fixture project.
// 58 splits GS1 data into variables and controls, 408 builds GS1 data that 58 reads back,
// and 408 refuses decimals that would name another AI.
#include "ActionRowsOnPage.h"

namespace on_page_test {
namespace {

// The rows reach this input as CTRL(10), so the number here and the one in the row texts must
// change together.
constexpr int kInputId = 10;

// One page's worth of work: the rows run top to bottom, and only what the last report row read is
// compared, so a case has to end with its Report row.
struct Gs1Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<CString> report;  // what the last report row read
};

// Groups many cases into one project, with one page for each case, so that the project is opened
// only once in a test.
class Gs1CommandsOnPageTest : public ActionRowsPageTest {
protected:
    // Works in two passes. The first builds every page, the second runs them after the project has
    // been opened. Both walk the cases in the same order.
    void RunCases(const std::vector<Gs1Case>& cases)
    {
        int pageId = 0;
        for (const Gs1Case& c : cases) {
            AddCasePage(++pageId, c.rows);
            project.AddControl(pageId, kInputId, testing_support::kInputControl, u"Lot",
                               {{u"PGDYPS", u"10"}, {u"PGDWDT", u"140"}});
        }
        OpenProjectAndData();
        // The counter starts again so that the ids 1, 2, 3 meet the same cases they were given to
        // in the first loop.
        pageId = 0;
        for (const Gs1Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto reports = RunCase(++pageId);
            EXPECT_EQ(LastReport(reports), c.report) << Describe(LastReport(reports));
        }
    }
};

TEST_F(Gs1CommandsOnPageTest, ParseGs1StoresTheRequestedValues)
{
    // In the first case 3103001234 is AI 310 with decimals digit 3, so 001234 is stored as
    // 001.234. Where "old" is expected, the variable was filled beforehand to show that a request
    // without a match leaves its target alone.
    RunCases({
        {"58 stores each requested AI, a control among the targets",
         {{58, Fields(u"\"0109501101530008\x1D" u"10LOT7\x1D" u"3103001234\"¤VAR(1)§01¦CTRL(10)§10¦VAR(2)§310y¤0")},
          Report({u"VAR(1)", u"CTRL(10)", u"VAR(2)", u"ERRORCODE"})},
         {u"09501101530008", u"LOT7", u"001.234", u"0"}},
        {"a literal ]C1 in front of the expression is dropped",
         {{58, Fields(u"]C1\"0109501101530008\"¤VAR(1)§01¤29")}, Report({u"VAR(1)"})},
         {u"09501101530008"}},
        {"a literal C9]C1 in front of the expression is dropped",
         {{58, Fields(u"C9]C1\"17261231\"¤VAR(1)§17¤29")}, Report({u"VAR(1)"})},
         {u"261231"}},
        {"]C1 inside a variable's value stays, so the data starts with no AI",
         {{33, Fields(u"VAR(3)¤1¤\"]C10109501101530008\"")}, {33, Fields(u"VAR(1)¤1¤\"old\"")},
          {58, Fields(u"VAR(3)¤VAR(1)§01¤29")}, Report({u"VAR(1)"})},
         {u"old"}},
        {"an AI that does not begin with a digit is an expression; the separator is a code",
         {{33, Fields(u"VAR(4)¤1¤\"21\"")}, {58, Fields(u"\"10ABC#21XYZ\"¤VAR(1)§VAR(4)¦VAR(2)§10¤35")},
          Report({u"VAR(1)", u"VAR(2)"})},
         {u"XYZ", u"ABC"}},
        {"a separator code out of range means the group separator",
         {{58, Fields(u"\"10ABC\x1D" u"21XYZ\"¤VAR(1)§21¤300")}, Report({u"VAR(1)"})},
         {u"XYZ"}},
        {"703 with its processor digit reaches 7030, 703 and 703Y but not 7031",
         {{33, Fields(u"VAR(4)¤1¤\"old\"")},
          {58, Fields(u"\"7030ABC\"¤VAR(1)§7030¦VAR(2)§703¦VAR(3)§703Y¦VAR(4)§7031¤29")},
          Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)"})},
         {u"ABC", u"ABC", u"ABC", u"old"}},
    });
}

// 408 builds GS1 data from values; 58 splits it back into the same values.
TEST_F(Gs1CommandsOnPageTest, BuiltDataParsesBackIntoItsValues)
{
    // The 13 digits for 01 gain a leading zero to make 14, and 1.5 with 3 decimals becomes 3103
    // followed by 001500. The separator stands only after LOT7: the elements of 01 and 310 have a
    // fixed length, and 21 is last.
    RunCases({
        {"the round trip through the default separator",
         {{408, Fields(u"01§\"9501101530008\"§0¦10§\"LOT7\"§0¦310Y§\"1.5\"§3¦21§\"S-1\"§0¤VAR(1)¤0")},
          {58, Fields(u"VAR(1)¤VAR(2)§01¦VAR(3)§10¦VAR(4)§3103¦VAR(5)§21¤0")},
          Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)"})},
         {u"0109501101530008" u"10LOT7\x1D" u"3103001500" u"21S-1", u"09501101530008", u"LOT7", u"001.500",
          u"S-1"}},
    });
}

// Regression: 12 decimals made 310Y into the element "31012..." of another AI.
TEST_F(Gs1CommandsOnPageTest, BuildRefusesDecimalsThatNameAnotherAi)
{
    // The valid element for 10 comes before the refused one, so "old" in VAR(1) proves that not
    // even the first part of the data is stored.
    RunCases({
        {"408 reports the AI and stores nothing",
         {{33, Fields(u"VAR(1)¤1¤\"old\"")}, {408, Fields(u"10§\"A\"§0¦310Y§\"1.5\"§12¤VAR(1)¤0")},
          Report({u"VAR(1)", u"ERRORCODE", u"ERRORMSG"})},
         {u"old", u"-4081", u"Invalid number of decimals (12) for the GS1 AI 310Y!"}},
    });
}

}  // namespace
}  // namespace on_page_test
