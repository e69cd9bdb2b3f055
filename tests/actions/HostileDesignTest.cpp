// Damaged and hostile designs run on real pages: pages that open themselves or each other
// without end, an action set that calls itself, controls and pages of absurd sizes. Each
// case writes a row before and after its hostile step; the run must end, keep both rows,
// leave a clear error where a nesting limit refused a step, and stay far below the memory
// that drawing the unclipped sizes used to take.
#include "ActionRowsOnPage.h"

#include "runtime/ErrorRecord.h"

#include <sys/resource.h>

#include <algorithm>

namespace on_page_test {
namespace {

constexpr int kOpenPageCode = 1;
constexpr int kCallActionSetCode = 47;
constexpr int kExecuteSqlCode = 59;

// The largest resident size the whole table may reach (the unclipped focus frame of one
// control took 4 GB).
constexpr long kMemoryBoundKilobytes = 1024L * 1024L;

Row InsertLog(const CString& step)
{
    const CString text = u"\x02\"Insert Into LOG(STEP, M_SYN) Values('" + step + u"', 'N')\"\x02\x02" u"0";
    return {kExecuteSqlCode, text};
}

Row OpenPage(int pageId)
{
    return {kOpenPageCode, u"FORM(" + IntToString(pageId) + u")"};
}

Row ReportError()
{
    return Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"});
}

Row ClosePage()
{
    return {kCloseFormCode, u""};
}

// One hostile case: the rows of its first page's OpenForm list between the two log rows,
// and the pages and action sets it needs besides.
struct HostileCase {
    const char* name;
    std::function<void(testing_support::ProjectFixture&, int firstPage)> design;
    std::vector<Row> step = {};                   // between the two log rows
    int32_t expectedError = 0;                    // kNestingLimitError where a limit refuses
    const char16_t* expectedLocation = u"";
    int expectedDepth = 0;                        // the nested runs that report
};

void AddActions(testing_support::ProjectFixture& project, int pageId, const CString& event, const std::vector<Row>& rows)
{
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(pageId, -2, event, ++order, row.code, row.parameter);
}

// A page that shows its controls and closes once it is up.
void AddShownPage(testing_support::ProjectFixture& project, int pageId, const FieldValues& extra = {})
{
    FieldValues values = extra;
    values.emplace_back(u"PAGEVN", u"X13");
    project.AddPage(pageId, u"Shown " + IntToString(pageId), false, values);
    AddActions(project, pageId, u"X13", {ClosePage()});
}

// Controls of every kind at the given position and size.
void AddControlsOfEveryKind(testing_support::ProjectFixture& project, int pageId, const CString& position,
                            const CString& size)
{
    // The Button first, so that it has the focus and draws its focus frame.
    std::vector<int> kinds{5};
    for (int kind = 1; kind <= kLastControlType; ++kind)
        if (kind != 5)
            kinds.push_back(kind);
    int id = 0;
    for (int kind : kinds) {
        ++id;
        project.AddControl(pageId, id, kind, u"c" + IntToString(id),
                           {{u"PGDXPS", position}, {u"PGDYPS", position}, {u"PGDWDT", size}, {u"PGDHGT", size},
                            {u"PGDTXT", u"hostile"}});
    }
}

std::vector<HostileCase> Cases()
{
    const CString max = u"2147483647";
    const CString min = u"-2147483648";
    return {
        {"a page that opens itself from OpenForm",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddPage(first + 1, u"Self", false, {{u"PAGEVN", u"X4"}});
             AddActions(p, first + 1, u"X4", {OpenPage(first + 1), ReportError(), ClosePage()});
         },
         {}, kNestingLimitError, kNestedPagesLocation, kMaxNestedPages},
        {"two pages that open each other",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddPage(first + 1, u"Ping", false, {{u"PAGEVN", u"X4"}});
             p.AddPage(first + 2, u"Pong", false, {{u"PAGEVN", u"X4"}});
             AddActions(p, first + 1, u"X4", {OpenPage(first + 2), ReportError(), ClosePage()});
             AddActions(p, first + 2, u"X4", {OpenPage(first + 1), ReportError(), ClosePage()});
         },
         {}, kNestingLimitError, kNestedPagesLocation, kMaxNestedPages},
        {"a page that opens itself from AfterOpenForm",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddPage(first + 1, u"Later", false, {{u"PAGEVN", u"X13"}});
             AddActions(p, first + 1, u"X13", {OpenPage(first + 1), ReportError(), ClosePage()});
         },
         {}, kNestingLimitError, kNestedPagesLocation, kMaxNestedPages},
        {"an action set that calls itself",
         [](testing_support::ProjectFixture& p, int first) {
             AddActions(p, first, u"P_1", {{kCallActionSetCode, Fields(u"ASET(1)¤0")}, ReportError()});
         },
         {{kCallActionSetCode, Fields(u"ASET(1)¤0")}}, kNestingLimitError, kNestedActionSetsLocation,
         kMaxNestedActionSets},
        {"controls of every kind at the largest size",
         [max](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1);
             AddControlsOfEveryKind(p, first + 1, u"0", max);
         }},
        {"controls of every kind at the largest position and size",
         [max](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1);
             AddControlsOfEveryKind(p, first + 1, max, max);
         }},
        {"controls of every kind at the smallest position and size",
         [min](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1);
             AddControlsOfEveryKind(p, first + 1, min, min);
         }},
        {"a page of 100,000 pixels",
         [](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1, {{u"PAGFSC", u"0"}, {u"PAGWDT", u"100000"}, {u"PAGHGT", u"100000"}});
             AddControlsOfEveryKind(p, first + 1, u"50000", u"40");
         }},
        {"a page of the largest size",
         [max, min](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1,
                          {{u"PAGFSC", u"0"}, {u"PAGWDT", max}, {u"PAGHGT", max}, {u"PAGXPS", min}, {u"PAGYPS", min}});
         }},
    };
}

class HostileDesignTest : public ActionRowsPageTest {};

// The faults: the nesting cases ended with SIGSEGV once the stack was exhausted; the
// control sizes overflowed and drew a focus frame of one point per pixel until the
// memory ran out; the large pages were repainted for ever because their surface could
// not be made.
TEST_F(HostileDesignTest, EachCaseEndsKeepsItsRowsAndTellsTheRefusedStep)
{
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    const std::vector<HostileCase> cases = Cases();
    std::vector<int> firstPages;
    for (size_t index = 0; index < cases.size(); ++index) {
        const int first = 10 * static_cast<int>(index + 1);
        firstPages.push_back(first);
        const CString name = CString::FromUtf8(cases[index].name);
        std::vector<Row> rows{InsertLog(u"before " + name)};
        if (cases[index].step.empty())
            rows.push_back(OpenPage(first + 1));
        rows.insert(rows.end(), cases[index].step.begin(), cases[index].step.end());
        rows.push_back(InsertLog(u"after " + name));
        AddCasePage(first, rows, u"X4");
        cases[index].design(project, first);
    }
    OpenProjectAndData();

    testing::internal::CaptureStderr();
    for (size_t index = 0; index < cases.size(); ++index) {
        const HostileCase& c = cases[index];
        SCOPED_TRACE(c.name);
        ui::TakeMessageBoxLog();
        if (c.expectedError != 0)
            ui::QueueMessageBoxAnswer(ui::IDOK);
        const Reports reports = RunCase(firstPages[index]);
        const auto boxes = ui::TakeMessageBoxLog();
        const CString name = CString::FromUtf8(c.name);
        const Rows logged = project.QueryData(u"Select STEP From LOG Where STEP In (?, ?) Order By STEP Desc",
                                              {u"before " + name, u"after " + name});
        EXPECT_EQ(logged, (Rows{{u"before " + name}, {u"after " + name}}));
        if (c.expectedError == 0) {
            EXPECT_TRUE(boxes.empty()) << boxes.size() << " message boxes";
            continue;
        }
        // One box tells the refusal.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes.front().text.Find(u"Too many"), -1) << boxes.front().text.ToUtf8();
        // The deepest run reads the refusal first, then the runs around it end one by one.
        ASSERT_FALSE(reports.empty());
        const std::vector<CString>& refused = reports.front();
        ASSERT_EQ(refused.size(), 3u);
        EXPECT_EQ(refused[0], IntToString(c.expectedError));
        EXPECT_EQ(refused[1], boxes.front().text);
        EXPECT_EQ(refused[2], CString(c.expectedLocation));
        EXPECT_EQ(reports.size(), static_cast<size_t>(c.expectedDepth)) << "one report for each nested run";
    }
    const std::string told = testing::internal::GetCapturedStderr();

    // Each surface that could not be made whole is told once, not on every repaint.
    size_t surfaces = 0;
    for (size_t at = told.find("window surface of"); at != std::string::npos; at = told.find("window surface of", at + 1))
        ++surfaces;
    EXPECT_EQ(surfaces, 2u) << told.substr(0, 4000);

    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kMemoryBoundKilobytes);
}

}  // namespace
}  // namespace on_page_test
