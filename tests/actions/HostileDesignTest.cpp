// Damaged and hostile designs run on real pages: pages that open themselves or each other
// without end, an action set that calls itself, controls and pages of absurd sizes. Each
// case writes a row before and after its hostile step; the run must end, keep both rows,
// leave a clear error where a nesting limit refused a step, and stay far below the memory
// that drawing the unclipped sizes used to take.
#include "ActionRowsOnPage.h"

#include "controls/CMyCombo.h"
#include "controls/CMyImage.h"
#include "controls/CMyLooper.h"
#include "platform/FileSystem.h"
#include "platform/ui/Messages.h"
#include "runtime/ErrorRecord.h"
#include "runtime/TextLimits.h"
#include "support/HostileFiles.h"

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
    // Run on the shown page of the case (first + 1) by its check row, with what its
    // report rows read checked after the run.
    std::function<void(CMyFormDlg&)> check = {};
    std::function<void(const Reports&)> checkReports = {};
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

// A page that runs the case's check once it is up, then closes.
void AddCheckedPage(testing_support::ProjectFixture& project, int pageId, const char* caseName)
{
    project.AddPage(pageId, u"Checked " + IntToString(pageId), false, {{u"PAGEVN", u"X13"}});
    AddActions(project, pageId, u"X13", {{kCheckCode, CString::FromUtf8(caseName)}, ClosePage()});
}

template <typename Control>
Control* FirstOfType(CMyFormDlg& page, ControlType type)
{
    const auto& controls = page.Controls()->ControlsOfType(static_cast<int32_t>(type));
    return controls.empty() ? nullptr : dynamic_cast<Control*>(controls.front().get());
}

// Paints the page (and the given windows) again, `times` times.
void PaintAgain(CMyFormDlg& page, int times, std::initializer_list<ui::Window*> windows = {})
{
    for (int paint = 0; paint < times; ++paint) {
        page.Invalidate(ui::TRUE);
        page.UpdateWindow();
        for (ui::Window* window : windows) {
            if (window != nullptr) {
                window->Invalidate(ui::TRUE);
                window->UpdateWindow();
            }
        }
    }
}

// What a report row read: the error record's code, message and location, then the rest.
void ExpectRefusedText(const Reports& reports, const CString& length)
{
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front(), (std::vector<CString>{IntToString(kTextTooLongError), kTextTooLongMessage,
                                                      kTextTooLongLocation, length}));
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
        // 131,075 cells of 32,767 pixels are 2^32 + 32,771 pixels: in 32 bits the scroll
        // divisor came out 0 (SIGFPE).
        {"a Looper of 131,075 rows with a 32,767-pixel cell",
         [](testing_support::ProjectFixture& p, int first) {
             AddCheckedPage(p, first + 1, "a Looper of 131,075 rows with a 32,767-pixel cell");
             p.AddControl(first + 1, 1, static_cast<int>(ControlType::Looper), u"Rows",
                          {{u"PGDWDT", u"200"}, {u"PGDHGT", u"150"}, {u"PGDTOS", u"3"}, {u"PGDCWP", u"200"},
                           {u"PGDCHP", u"32767"}, {u"PGDNCP", u"1"},
                           {u"PGDSQA", u"\"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < "
                                       u"131075) Select i From n\""}});
         },
         {}, 0, u"", 0,
         [](CMyFormDlg& page) {
             auto* looper = FirstOfType<CMyLooper>(page, ControlType::Looper);
             ASSERT_NE(looper, nullptr);
             EXPECT_EQ(looper->FillItems(kLooperFillInlineQuiet), CString());
             ASSERT_EQ(looper->GetItemCount(), 131075);
             looper->RefreshLayout();
             ASSERT_GT(looper->Step(), 0);
             EXPECT_EQ(looper->TotalExtent(), int64_t{131075} * looper->Step());
             EXPECT_EQ(looper->ScrollDivisor(), looper->TotalExtent() / 32000 + 1);
             looper->EnsureVisible(131074);
             EXPECT_EQ(looper->ScrollPosition(), int64_t{131074} * looper->Step());
             looper->OnScroll(ui::SB_THUMBTRACK, 20000);
             looper->SelectAtPoint(5, 5);
             EXPECT_EQ(looper->GetCurrentIndex(),
                       static_cast<int32_t>((5 + 20000 * looper->ScrollDivisor()) / looper->Step()));
             page.UpdateWindow();
         }},
        // One REPLACE would have made 1,024,000,000 characters (3.97 GB).
        {"a REPLACE that would make 1,024,000,000 characters",
         [](testing_support::ProjectFixture&, int) {},
         {{33, Fields(u"TVAR(1)¤1¤COMPLETE(\"x\"°201\"x\"°2011000000)")},
          {33, Fields(u"TVAR(3)¤1¤COMPLETE(\"y\"°201\"y\"°2011024)")},
          {33, Fields(u"TVAR(2)¤1¤REPLACE(TVAR(1)°201\"x\"°201TVAR(3))")},
          Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"LENGTH(TVAR(2))"})},
         0, u"", 0, {},
         [](const Reports& reports) { ExpectRefusedText(reports, u"1000000"); }},
        // The value of 900,000,000 characters reached 7.75 GB; the database refuses it now.
        {"a data loop over a value of 900,000,000 characters",
         [](testing_support::ProjectFixture&, int) {},
         {{70, Fields(u"¤4¤¤\"Select printf('%.*c', 900000000, 'x')\"¤VAR(1)¤¤")},
          {71, u""},
          Report({u"ERRORCODE", u"ERRORMSG", u"LENGTH(VAR(1))"})},
         0, u"", 0, {},
         [](const Reports& reports) {
             ASSERT_EQ(reports.size(), 1u);
             ASSERT_EQ(reports.front().size(), 3u);
             EXPECT_NE(reports.front()[0], u"0");
             EXPECT_NE(reports.front()[1].Find(u"string or blob too big"), -1) << reports.front()[1].ToUtf8();
             EXPECT_EQ(reports.front()[2], u"0");
         }},
        // 100,000 refinement scans took 47 s to decode, again at each paint.
        {"a progressive JPEG of 100,000 scans",
         [](testing_support::ProjectFixture& p, int first) {
             const std::vector<uint8_t> file = testing_support::ProgressiveJpegWithExtraScans(100000);
             std::FILE* stream = platform::OpenFile(u"\\scans.jpg", u"wb");
             ASSERT_NE(stream, nullptr);
             ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
             std::fclose(stream);
             AddCheckedPage(p, first + 1, "a progressive JPEG of 100,000 scans");
             p.AddControl(first + 1, 1, static_cast<int>(ControlType::Image), u"Scans",
                          {{u"PGDWDT", u"100"}, {u"PGDHGT", u"80"}, {u"PGDLEP", u"\"\\scans.jpg\""}});
         },
         {}, 0, u"", 0,
         [](CMyFormDlg& page) {
             auto* image = FirstOfType<CMyImage>(page, ControlType::Image);
             ASSERT_NE(image, nullptr);
             PaintAgain(page, 3);
             EXPECT_EQ(image->PicturePath(0), u"\\scans.jpg");
             EXPECT_FALSE(image->IsPictureDecoded(0)) << "shown empty";
         }},
        // A dashed ellipse as wide as can be was drawn 32,767 times at each paint (19 s,
        // 40 s with three transparent Labels that paint it again under them).
        {"a dashed ellipse of the largest width under transparent Labels",
         [max](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1);
             p.AddControl(first + 1, 1, static_cast<int>(ControlType::Shape), u"Ellipse",
                          {{u"PGDSTP", u"3"}, {u"PGDXPS", u"5"}, {u"PGDYPS", u"5"}, {u"PGDWDT", u"220"},
                           {u"PGDHGT", u"200"}, {u"PGDLHG", max}, {u"PGDLNS", u"2"}, {u"PGDBCR", u"-1"}});
             for (int id = 2; id <= 4; ++id)
                 p.AddControl(first + 1, id, testing_support::kLabelControl, u"Over" + IntToString(id),
                              {{u"PGDXPS", IntToString(20 * id)}, {u"PGDYPS", IntToString(30 * id)}, {u"PGDWDT", u"120"},
                               {u"PGDHGT", u"30"}, {u"PGDBCR", u"-1"}, {u"PGDTXT", u"over"}});
         }},
        // A Combo item of 20,000 characters took 12.6 s a paint (100,000: 314 s), a Chart
        // title of 20,000 12.8 s: the texts were fitted one character at a time.
        {"a Combo item of 100,000 characters and a Chart title of 20,000",
         [](testing_support::ProjectFixture& p, int first) {
             AddCheckedPage(p, first + 1, "a Combo item of 100,000 characters and a Chart title of 20,000");
             p.AddControl(first + 1, 1, static_cast<int>(ControlType::Combo), u"Long",
                          {{u"PGDWDT", u"150"}, {u"PGDHGT", u"24"}});
             p.AddControl(first + 1, 2, static_cast<int>(ControlType::Chart), u"Titled",
                          {{u"PGDYPS", u"40"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"150"}});
         },
         {}, 0, u"", 0,
         [](CMyFormDlg& page) {
             auto* combo = FirstOfType<CMyCombo>(page, ControlType::Combo);
             ASSERT_NE(combo, nullptr);
             combo->Items().AddItem(-1, CString(std::u16string(100000, u'w')), u"1");
             combo->SelectItem(1);
             auto* chart = page.Controls()->ControlsOfType(static_cast<int32_t>(ControlType::Chart)).front().get();
             chart->SetValue(CString(std::u16string(20000, u'T')));
             PaintAgain(page, 2, {combo->GetWindow(), chart->GetWindow()});
             EXPECT_EQ(combo->GetCurSel(), 0);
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
        if (cases[index].check)
            CheckFunctions()[name] = cases[index].check;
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
        if (c.checkReports)
            c.checkReports(reports);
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
