// The 44 stubs as a project runs them: each reports its own code, message and location
// (pairs that share a location, the lower-case wording of 613 and 614), replaces an
// earlier error, and the action list goes on after it.
#include "SystemCommandTestSupport.h"

#include "commands/system/CommandStubs.h"

namespace system_test {
namespace {

using CommandStubsOnPageTest = SystemCommandsTest;

TEST_F(CommandStubsOnPageTest, EveryStubReportsItsOwnFailureAndTheListGoesOn)
{
    // The wordings differ in small ways: "for this" with a capital Client, against "in this" with
    // a small one. The comparison is exact, so they cannot be merged.
    const CString mobile = u"This function is only supported in Windows Mobile!";
    const CString notFor = u"Action not available for this Quorvel Client!";
    const CString notIn = u"Action not available in this Quorvel client!";
    struct Case {
        int code;
        ErrorCopy error;
    };
    // The Windows Mobile text goes with code -9, the two others with -10. Locations do not
    // identify a stub: 311 to 315 repeat in 436 to 440, and 572, 574, 575 and 576 all give 1.2173.
    // Nor do they rise with the code, as 573 gives 1.2171.
    const Case cases[] = {
        {170, Expect(-9, mobile, u"1.546")},   {202, Expect(-9, mobile, u"1.614")},
        {203, Expect(-9, mobile, u"1.635")},   {204, Expect(-9, mobile, u"1.644")},
        {205, Expect(-9, mobile, u"1.680")},   {206, Expect(-9, mobile, u"1.691")},
        {207, Expect(-9, mobile, u"1.634")},   {297, Expect(-9, mobile, u"1.1062")},
        {298, Expect(-9, mobile, u"1.1069")},  {311, Expect(-9, mobile, u"1.986")},
        {312, Expect(-9, mobile, u"1.993")},   {313, Expect(-9, mobile, u"1.999")},
        {314, Expect(-9, mobile, u"1.1006")},  {315, Expect(-9, mobile, u"1.1012")},
        {436, Expect(-9, mobile, u"1.986")},   {437, Expect(-9, mobile, u"1.993")},
        {438, Expect(-9, mobile, u"1.999")},   {439, Expect(-9, mobile, u"1.1006")},
        {440, Expect(-9, mobile, u"1.1012")},  {540, Expect(-10, notFor, u"1.2050")},
        {541, Expect(-10, notFor, u"1.2052")}, {542, Expect(-10, notFor, u"1.2053")},
        {543, Expect(-10, notFor, u"1.2054")}, {544, Expect(-10, notFor, u"1.2055")},
        {548, Expect(-10, notFor, u"1.2057")}, {549, Expect(-10, notFor, u"1.2069")},
        {550, Expect(-10, notFor, u"1.2081")}, {551, Expect(-10, notFor, u"1.2082")},
        {552, Expect(-10, notFor, u"1.2083")}, {553, Expect(-10, notFor, u"1.2086")},
        {554, Expect(-10, notFor, u"1.2093")}, {555, Expect(-10, notFor, u"1.2101")},
        {556, Expect(-10, notFor, u"1.2103")}, {557, Expect(-10, notFor, u"1.2106")},
        {569, Expect(-10, notFor, u"1.2169")}, {570, Expect(-10, notFor, u"1.2170")},
        {571, Expect(-10, notFor, u"1.2172")}, {572, Expect(-10, notFor, u"1.2173")},
        {573, Expect(-10, notFor, u"1.2171")}, {574, Expect(-10, notFor, u"1.2173")},
        {575, Expect(-10, notFor, u"1.2173")}, {576, Expect(-10, notFor, u"1.2173")},
        {613, Expect(-10, notIn, u"1.2338")},  {614, Expect(-10, notIn, u"1.2340")},
    };
    // A stub added to the table without a case here, or a case without its stub, stops the test at
    // once.
    ASSERT_EQ(std::size(cases), CommandStubs().size());
    std::vector<Row> rows;
    for (const Case& item : cases) {
        // Each stub gets three rows: an earlier error is set, the stub runs, and the error it
        // leaves is copied into errors. Without the first row, a stub that failed to replace an
        // old error could go unnoticed.
        rows.push_back(Preset());
        // The stubs are given ordinary parameters, which must not change the reported error.
        rows.push_back({item.code, Fields(u"\"ignored\"¤VAR(1)")});
        rows.push_back(Error());
    }
    rows.push_back(Report({u"\"after\""}));
    const Reports reports = RunRows(rows);
    // Copies and cases are paired by position, so the counts must agree before indexing.
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].code);
        EXPECT_EQ(errors[index], cases[index].error);
        // A stub must count as a handled action, not as one the executor passes over.
        EXPECT_FALSE(IsSkippedCode(cases[index].code));
    }
    // This one report comes after the 132 rows of the 44 cases, so it arrives only if no failure
    // ended the list.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"after");
}

}  // namespace
}  // namespace system_test
