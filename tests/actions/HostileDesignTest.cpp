// Damaged and hostile designs run on real pages: pages that open themselves or each other
// without end, action sets and events that call or raise themselves (also through plane
// changes, focus moves and asynchronous sets), sets that poll or write while their page
// or project ends, controls and pages of absurd sizes. Each case writes a row before and
// after its hostile step; the run must end, keep both rows, leave a clear error where a
// nesting limit refused a step, and stay far below the memory that drawing the unclipped
// sizes used to take.
#include "ActionRowsOnPage.h"

#include "controls/CMyCombo.h"
#include "controls/CMyImage.h"
#include "controls/CMyLooper.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "platform/ui/Messages.h"
#include "runtime/ErrorRecord.h"
#include "runtime/TextLimits.h"
#include "support/HostileFiles.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QCLIENT_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QCLIENT_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifdef QCLIENT_SANITIZER_ALLOCATOR
// The sanitizers' runtime gives the bytes its allocator holds; GCC ships no header for
// it, so it is declared here as the runtime exports it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace on_page_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

constexpr int kOpenPageCode = 1;
constexpr int kElseCode = 25;
constexpr int kNextPlaneCode = 28;
constexpr int kPreviousPlaneCode = 29;
constexpr int kIfCode = 31;
constexpr int kEndIfCode = 32;
constexpr int kAssignCode = 33;
constexpr int kMoveFocusCode = 36;
constexpr int kCallActionSetCode = 47;
constexpr int kWaitCode = 54;
constexpr int kExecuteSqlCode = 59;
constexpr int kWhileCode = 75;
constexpr int kEndWhileCode = 76;
constexpr int kElseIfCode = 235;
constexpr int kLoopCode = 70;
constexpr int kEndLoopCode = 71;
constexpr int kRaiseEventCode = 77;
constexpr int kIniValueCode = 56;
constexpr int kFileOpenCode = 99;
constexpr int kFileReadCode = 100;
constexpr int kFileCloseCode = 104;
constexpr int kSocketAcceptCode = 108;
constexpr int kDrawImageFileCode = 179;
constexpr int kImportTextCode = 245;
constexpr int kEnterCriticalSectionCode = 248;
constexpr int kLeaveCriticalSectionCode = 249;
constexpr int kImageResizeCode = 329;
constexpr int kReadWholeFileCode = 444;
// The page that the critical-section case opens while its list holds the lock.
constexpr int kLockedPage = 9001;

// The most the program may hold at once beyond what it held before the table (the
// unclipped focus frame of one control took 4 GB, the pages of an unbounded chain of
// asynchronous sets 3 GB).
constexpr size_t kMemoryBoundBytes = size_t{1} << 30;

// What the program's allocator holds now. Under a sanitizer its allocator's own figure:
// the resident size would count the shadow memory that the sanitizer keeps beside it.
size_t HeldBytes()
{
#ifdef QCLIENT_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Watches HeldBytes on a thread of its own from its start and keeps the largest growth
// over the figure it started with.
class HeldMemoryWatch {
public:
    HeldMemoryWatch()
        : m_baseline(HeldBytes()),
          m_peak(m_baseline),
          m_sampler([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  Sample();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    size_t PeakGrowth()
    {
        Sample();
        return m_peak.load() - m_baseline;
    }

private:
    void Sample()
    {
        const size_t held = HeldBytes();
        size_t peak = m_peak.load();
        while (held > peak && !m_peak.compare_exchange_weak(peak, held)) {
        }
    }

    const size_t m_baseline;
    std::atomic<size_t> m_peak;
    std::jthread m_sampler;
};

Row InsertLog(const CString& step)
{
    const CString text = u"\x02\"Insert Into LOG(STEP, M_SYN) Values('" + step + u"', 'N')\"\x02\x02" u"0";
    return {kExecuteSqlCode, text};
}

// A log row whose STEP is the text before, followed by the value of an expression.
Row InsertLogOf(const CString& text, const CString& expression)
{
    return {kExecuteSqlCode, u"\x02\"Insert Into LOG(STEP, M_SYN) Values('" + text + u"\"\x11" u"101+\x11" u"101" +
                                 expression + u"\x11" u"101+\x11" u"101\"', 'N')\"\x02\x02" u"0"};
}

Row Flow(int code, const char16_t* parameter = u"")
{
    return {code, Fields(parameter)};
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
    // The refusal happens on the thread of an asynchronous set: its report is among the
    // others in no fixed order, and stopped sets report nothing.
    bool refusedBesideThePage = false;
};

void AddActions(testing_support::ProjectFixture& project, int pageId, const CString& event, const std::vector<Row>& rows,
                int controlId = -2)
{
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(pageId, controlId, event, ++order, row.code, row.parameter);
}

CString EventList(std::initializer_list<const char16_t*> events)
{
    CString list;
    for (const char16_t* event : events)
        list += (list.IsEmpty() ? CString() : CString(kSeparator)) + event;
    return list;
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

// A file of one character more than a text may hold, without a line end: each reader
// that gathers it into one text must refuse it. Written once, by the first case that
// needs it.
const CString kLongFile = u"\\long.txt";
void WriteLongFile()
{
    if (std::FILE* present = platform::OpenFile(kLongFile, u"rb")) {
        std::fclose(present);
        return;
    }
    std::FILE* stream = platform::OpenFile(kLongFile, u"wb");
    ASSERT_NE(stream, nullptr);
    const std::string bytes(static_cast<size_t>(kMaxTextLength) + 1, 'x');
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    ASSERT_EQ(std::fclose(stream), 0);
}

// A progressive JPEG of 100,000 refinement scans (47 s to decode).
void WriteScansFile()
{
    const std::vector<uint8_t> file = testing_support::ProgressiveJpegWithExtraScans(100000);
    std::FILE* stream = platform::OpenFile(u"\\scans.jpg", u"wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
    ASSERT_EQ(std::fclose(stream), 0);
}

// A page that starts the case's asynchronous set as it opens and closes once the set has
// begun (VAR(20) says so): the set's wait must end when the page's end asks it to stop.
void AddPageWithWaitingSet(testing_support::ProjectFixture& project, int pageId, std::vector<Row> set)
{
    project.AddPage(pageId, u"Waiting " + IntToString(pageId), false, {{u"PAGEVN", EventList({u"X4", u"X13"})}});
    AddActions(project, pageId, u"X4", {Flow(kAssignCode, u"VAR(20)¤2¤0"), Flow(kCallActionSetCode, u"ASET(1)¤1")});
    AddActions(project, pageId, u"X13",
               {Flow(kWhileCode, u"VAR(20)°301<>°3011"), Flow(kWaitCode, u"10¤1"), Flow(kEndWhileCode), ClosePage()});
    set.insert(set.begin(), Flow(kAssignCode, u"VAR(20)¤2¤1"));
    AddActions(project, pageId, u"P_1", set);
}

// A stopped set reports nothing: its wait did not end on its own.
void ExpectStoppedInsideTheWait(const Reports& reports)
{
    EXPECT_TRUE(reports.empty()) << Describe(reports.front());
}

// What a report row read: the error record's code, message and location, then the rest.
void ExpectRefusedText(const Reports& reports, const CString& length)
{
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front(), (std::vector<CString>{IntToString(kTextTooLongError), kTextTooLongMessage,
                                                      kTextTooLongLocation, length}));
}

// The error record's code, message and location, then the value read.
Row ReportRefusal(const char16_t* value)
{
    return Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", value});
}

// Each report row read the refusal of a text past the cap, then the value given.
void ExpectRefusedEach(const Reports& reports, const std::vector<CString>& values)
{
    ASSERT_EQ(reports.size(), values.size());
    for (size_t index = 0; index < values.size(); ++index)
        EXPECT_EQ(reports[index], (std::vector<CString>{IntToString(kTextTooLongError), kTextTooLongMessage,
                                                         kTextTooLongLocation, values[index]}))
            << "report " << index;
}

// A condition whose left side would be one character longer than a text may hold.
constexpr const char16_t* kRefusedCondition = u"COMPLETE(\"\"°201\"x\"°20116777217)°301=°301\"x\"";

// A case whose rows read the long file into one text and report with ReportRefusal:
// the read is refused and leaves nothing.
HostileCase ReadOfTheLongFile(const char* name, std::vector<Row> rows)
{
    return {name, [](testing_support::ProjectFixture&, int) { WriteLongFile(); }, std::move(rows), 0, u"", 0, {},
            [](const Reports& reports) { ExpectRefusedText(reports, u"0"); }};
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
         kMaxNestedRuns - 1},
        {"an event whose action raises it again",
         [](testing_support::ProjectFixture& p, int first) {
             AddActions(p, first, u"X1", {{kRaiseEventCode, Fields(u"CTRL(1)¤X1")}, ReportError()}, 1);
         },
         {{kRaiseEventCode, Fields(u"CTRL(1)¤X1")}}, kNestingLimitError, kNestedRunsLocation, kMaxNestedRuns - 1},
        {"a plane event that turns to the other plane",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddPage(first + 1, u"Planes", false, {{u"PAGEVN", EventList({u"X4", u"S_(14)"})}});
             p.AddControl(first + 1, 1, kLabelControl, u"On plane one", {{u"PGDPLN", u"1"}});
             AddActions(p, first + 1, u"X4", {Flow(kAssignCode, u"VAR(1)¤2¤1"), Flow(kNextPlaneCode), ClosePage()});
             // Planes 1, 0, 1, 0 ...: VAR(1) says which way the next step goes.
             AddActions(p, first + 1, u"S_(14)",
                        {Flow(kAssignCode, u"VAR(1)¤2¤1°101-°101VAR(1)"), Flow(kIfCode, u"VAR(1)°301=°3011"),
                         Flow(kNextPlaneCode), Flow(kElseCode), Flow(kPreviousPlaneCode), Flow(kEndIfCode),
                         ReportError()});
         },
         {}, kNestingLimitError, kNestedRunsLocation, kMaxNestedRuns - 2},
        {"two Inputs whose focus events move the focus to each other",
         [](testing_support::ProjectFixture& p, int first) {
             AddShownPage(p, first + 1);
             for (int id : {1, 2}) {
                 p.AddControl(first + 1, id, kInputControl, u"i" + IntToString(id),
                              {{u"PGDEVN", u"X2"}, {u"PGDYPS", IntToString(40 * id)}});
                 AddActions(p, first + 1, u"X2", {{kMoveFocusCode, u"CTRL(" + IntToString(3 - id) + u")"}, ReportError()},
                            id);
             }
         },
         {}, kNestingLimitError, kNestedRunsLocation, kMaxNestedRuns - 1},
        {"an OpenForm whose asynchronous set opens the page again",
         [](testing_support::ProjectFixture& p, int first) {
             // The case page's set opens the chain page, whose OpenForm calls its own set alike.
             p.AddPage(first + 1, u"Chain", false, {{u"PAGEVN", u"X4"}});
             AddActions(p, first + 1, u"X4", {Flow(kCallActionSetCode, u"ASET(1)¤1")});
             for (int page : {first, first + 1})
                 AddActions(p, page, u"P_1", {OpenPage(first + 1), ReportError()});
         },
         // The sets run beside the list, which waits (serving the pages' sends) until a page
         // was refused; the pages of the chain stay open until the case page ends.
         {Flow(kCallActionSetCode, u"ASET(1)¤1"), Flow(kWhileCode, u"IERRORCODE°301<>°301\"1.9997\""),
          Flow(kWaitCode, u"20¤1"), Flow(kEndWhileCode)},
         kNestingLimitError, kNestedPagesLocation, 0, {}, {}, true},
        {"a page whose asynchronous set polls a clock into a Label",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddPage(first + 1, u"Clock", false, {{u"PAGEVN", EventList({u"X4", u"X13"})}});
             p.AddControl(first + 1, 1, kLabelControl, u"Clock");
             AddActions(p, first + 1, u"X4", {Flow(kCallActionSetCode, u"ASET(1)¤1")});
             AddActions(p, first + 1, u"X13", {ClosePage()});
             // For ever: the page's end must stop it inside its WAIT.
             AddActions(p, first + 1, u"P_1",
                        {Flow(kWhileCode, u"1°301=°3011"), Flow(kAssignCode, u"VAR(2)¤2¤VAR(2)°101+°1011"),
                         Flow(kAssignCode, u"CTRL(1)¤1¤VAR(2)"), Flow(kWaitCode, u"1000¤1"), Flow(kEndWhileCode)});
         }},
        {"a page whose asynchronous set runs a statement that never ends",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddPage(first + 1, u"Counting", false, {{u"PAGEVN", EventList({u"X4", u"X13"})}});
             AddActions(p, first + 1, u"X4", {Flow(kCallActionSetCode, u"ASET(1)¤1")});
             // The set is inside its statement when the page ends.
             AddActions(p, first + 1, u"X13", {Flow(kWaitCode, u"300¤1"), ClosePage()});
             AddActions(p, first + 1, u"P_1",
                        {{kExecuteSqlCode, u"\x02\"With Recursive C(X) As (Select 1 Union All Select X + 1 From C) "
                                           u"Select Count(*) From C\"\x02\x02" u"0"}});
         }},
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
                           {u"PGDSQA", u"\"Select i From (With Recursive n(i) As (Select 1 Union All Select i + 1 From "
                                       u"n Where i < 131075) Select i From n)\""}});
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
         // Refused before the assignment: TVAR(2) keeps no cut text.
         [](const Reports& reports) { ExpectRefusedText(reports, u"0"); }},
        // The concatenation kept its left part and the DELETE ran without its WHERE (W
        // emptied); a value under the cap but of 16.8 MB in UTF-8 came back as "string or
        // blob too big": the database's limit counts bytes, and now holds every value the
        // cap lets through.
        {"an SQL text past the cap and an SQL value of more bytes than characters",
         [](testing_support::ProjectFixture& p, int) {
             p.AddDataTable(2, u"W", {{u"N", 2, u"10", u"0", true}, {u"T", 1, u"50"}});
             p.InsertDataRow(u"W", {{u"N", u"1"}, {u"T", u"one"}});
             p.InsertDataRow(u"W", {{u"N", u"2"}, {u"T", u"two"}});
         },
         {{kAssignCode, Fields(u"TVAR(1)¤1¤COMPLETE(\"\"°201\" \"°20116777200)")},
          {kExecuteSqlCode, Fields(u"¤\"Delete From W\"°101+°101TVAR(1)°101+°101\" Where N = 1\"¤¤0")},
          ReportRefusal(u"LENGTH(TVAR(1))"),
          {kAssignCode, Fields(u"TVAR(3)¤1¤COMPLETE(\"\"°201\"\u00e9\"°2018400000)")},
          {kExecuteSqlCode, Fields(u"¤\"Insert Into W(N, T, M_SYN) Values(3, '\"°101+°101TVAR(3)°101+°101\"', "
                                   u"'N')\"¤¤0")},
          ReportRefusal(u"LENGTH(TVAR(3))"),
          {kExecuteSqlCode, Fields(u"¤\"Select Count(*) From W\"¤TVAR(2)¤0")},
          Report({u"TVAR(2)"})},
         0, u"", 0, {},
         [](const Reports& reports) {
             const CString code = IntToString(kTextTooLongError);
             EXPECT_EQ(reports, (Reports{{code, kTextTooLongMessage, kTextTooLongLocation, u"16777200"},
                                         {u"0", u"", u"", u"8400000"},
                                         {u"3"}}));
         }},
        // Seven steps from 16,000,000 characters reached 1,024,000,000 (3.94 GB).
        {"STRINGTOHEX seven times over 16,000,000 characters",
         [](testing_support::ProjectFixture&, int) {},
         {{kAssignCode, Fields(u"TVAR(1)¤1¤COMPLETE(\"x\"°201\"x\"°20116000000)")},
          {kAssignCode,
           Fields(u"TVAR(2)¤1¤STRINGTOHEX(STRINGTOHEX(STRINGTOHEX(STRINGTOHEX(STRINGTOHEX(STRINGTOHEX(STRINGTOHEX("
                  u"TVAR(1))))))))")},
          ReportRefusal(u"LENGTH(TVAR(2))")},
         0, u"", 0, {},
         [](const Reports& reports) { ExpectRefusedText(reports, u"0"); }},
        // Nesting past the bound gave the empty text and no error.
        {"an expression nested 200 levels deep",
         [](testing_support::ProjectFixture&, int) {},
         {{kAssignCode, Fields(u"TVAR(4)¤1¤") + CString(std::u16string(200, u'(')) + u"\"deep\"" +
                            CString(std::u16string(200, u')'))},
          ReportRefusal(u"LENGTH(TVAR(4))")},
         0, u"", 0, {},
         [](const Reports& reports) {
             EXPECT_EQ(reports, (Reports{{IntToString(kExpressionTooDeepError), kExpressionTooDeepMessage,
                                          kExpressionTooDeepLocation, u"0"}}));
         }},
        // A refused condition counted as false: the IF ran its ELSE branch on a cut value.
        // Now neither branch runs, nor a block nested in them; the list goes on after END IF.
        {"an IF and an ELSE IF whose conditions are refused",
         [](testing_support::ProjectFixture&, int) {},
         {Flow(kAssignCode, u"VAR(6)¤2¤0"), Flow(kIfCode, kRefusedCondition), Flow(kIfCode, u"1°301=°3011"),
          Flow(kAssignCode, u"VAR(6)¤2¤1"), Flow(kEndIfCode), Flow(kElseCode), Flow(kAssignCode, u"VAR(6)¤2¤2"),
          Flow(kEndIfCode), ReportRefusal(u"VAR(6)"),
          Flow(kIfCode, u"1°301=°3012"), Flow(kAssignCode, u"VAR(6)¤2¤3"), Flow(kElseIfCode, kRefusedCondition),
          Flow(kAssignCode, u"VAR(6)¤2¤4"), Flow(kElseCode), Flow(kAssignCode, u"VAR(6)¤2¤5"), Flow(kEndIfCode),
          ReportRefusal(u"VAR(6)")},
         0, u"", 0, {},
         [](const Reports& reports) { ExpectRefusedEach(reports, {u"0", u"0"}); }},
        // A WHILE whose condition is refused as it is entered runs no round; one refused when
        // it is read again at END WHILE ends the loop after the rounds that ran.
        {"a WHILE whose condition is refused",
         [](testing_support::ProjectFixture&, int) {},
         {Flow(kAssignCode, u"VAR(6)¤2¤0"), Flow(kWhileCode, kRefusedCondition), Flow(kAssignCode, u"VAR(6)¤2¤1"),
          Flow(kEndWhileCode), ReportRefusal(u"VAR(6)"),
          // Five characters, then (from the second reading on) more than a text holds.
          Flow(kAssignCode, u"VAR(7)¤2¤5"),
          Flow(kWhileCode, u"COMPLETE(\"\"°201\"x\"°201VAR(7))°301<>°301\"stop\""),
          Flow(kAssignCode, u"VAR(6)¤2¤VAR(6)°101+°1011"), Flow(kAssignCode, u"VAR(7)¤2¤16777217"), Flow(kEndWhileCode),
          ReportRefusal(u"VAR(6)")},
         0, u"", 0, {},
         [](const Reports& reports) { ExpectRefusedEach(reports, {u"0", u"1"}); }},
        // A counting data loop whose condition is refused as it opens runs no round and is
        // not stepped at its END LOOP (it was stepped, and read again, as for a false one);
        // refused at a later round, it ends after the rounds that ran.
        {"a counting data loop whose condition is refused",
         [](testing_support::ProjectFixture&, int) {},
         {Flow(kAssignCode, u"VAR(8)¤2¤0"), Flow(kLoopCode, (u"¤7¤0¤VAR(6)¤1¤" + CString(kRefusedCondition) + u"¤VAR(6)°101+°1011").GetString()),
          Flow(kAssignCode, u"VAR(8)¤2¤1"), Flow(kEndLoopCode), ReportRefusal(u"VAR(6)"),
          Flow(kAssignCode, u"VAR(7)¤2¤5"),
          Flow(kLoopCode, u"¤7¤0¤VAR(6)¤1¤COMPLETE(\"\"°201\"x\"°201VAR(7))°301<>°301\"stop\"¤VAR(6)°101+°1011"),
          Flow(kAssignCode, u"VAR(8)¤2¤VAR(8)°101+°1011"), Flow(kAssignCode, u"VAR(7)¤2¤16777217"), Flow(kEndLoopCode),
          ReportRefusal(u"VAR(8)")},
         0, u"", 0, {},
         // The first loop left its start (1) and ran nothing; the second ran one round (VAR(8)
         // counts the rounds of both).
         [](const Reports& reports) { ExpectRefusedEach(reports, {u"1", u"1"}); }},
        // The set ran with the input cut to nothing, and -9996 came after it.
        {"an action set called with an input past the cap",
         [](testing_support::ProjectFixture& p, int first) {
             AddActions(p, first, u"P_1", {Flow(kAssignCode, u"VAR(6)¤2¤1")});
         },
         {Flow(kAssignCode, u"VAR(6)¤2¤0"),
          Flow(kCallActionSetCode, u"ASET(1)¤0¤TVAR(1)§1§COMPLETE(\"\"°201\"x\"°20116777217)"),
          ReportRefusal(u"VAR(6)")},
         0, u"", 0, {},
         [](const Reports& reports) { ExpectRefusedEach(reports, {u"0"}); }},
        // The Looper's refresh from its own ItemAdded waited for the fill that raised it:
        // the page never showed.
        {"a Looper whose ItemAdded refreshes the same Looper",
         [](testing_support::ProjectFixture& p, int first) {
             // Shown, it fills the Looper, reads how many items were added, then closes.
             p.AddPage(first + 1, u"Own rows", false, {{u"PAGEVN", u"X13"}});
             AddActions(p, first + 1, u"X13",
                        {{24, Fields(u"CTRL(1)¤1¤0¤0¤0¤0")}, Report({u"VAR(5)"}), ClosePage()});
             p.AddControl(first + 1, 1, static_cast<int>(ControlType::Looper), u"Own",
                          {{u"PGDWDT", u"200"}, {u"PGDHGT", u"150"}, {u"PGDTOS", u"3"}, {u"PGDCWP", u"200"},
                           {u"PGDCHP", u"20"}, {u"PGDNCP", u"1"}, {u"PGDEVN", u"X20"},
                           {u"PGDSQA", u"\"Select 1 Union All Select 2 Union All Select 3\""}});
             AddActions(p, first + 1, u"X20",
                        {Flow(kAssignCode, u"VAR(5)¤2¤VAR(5)°101+°1011"), {24, Fields(u"CTRL(1)¤1¤0¤0¤0¤0")}}, 1);
         },
         {}, 0, u"", 0, {},
         // Three items, and the three again for the refresh the first fill was asked for.
         [](const Reports& reports) { EXPECT_EQ(reports, (Reports{{u"6"}})); }},
        // The correction to the maximum length and the change handling each raised X6
        // again at every level: 2^255 runs.
        {"an Input of three characters whose change event appends one",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddControl(first, 1, kInputControl, u"Short", {{u"PGDEVN", u"X6"}, {u"PGDMXL", u"3"}});
             AddActions(p, first, u"X6", {Flow(kAssignCode, u"CTRL(1)¤1¤CTRL(1)°101+°101\"x\""), ReportError()}, 1);
         },
         {Flow(kAssignCode, u"CTRL(1)¤1¤\"ab\"")}, kNestingLimitError, kNestedRunsLocation, kMaxNestedRuns - 1},
        {"an Input of two decimals whose change event appends a digit",
         [](testing_support::ProjectFixture& p, int first) {
             p.AddControl(first, 1, kInputControl, u"Amount", {{u"PGDEVN", u"X6"}, {u"PGDIPT", u"2"}, {u"PGDDEC", u"2"}});
             AddActions(p, first, u"X6", {Flow(kAssignCode, u"CTRL(1)¤1¤CTRL(1)°101+°101\"1\""), ReportError()}, 1);
         },
         {Flow(kAssignCode, u"CTRL(1)¤1¤\"1.2\"")}, kNestingLimitError, kNestedRunsLocation, kMaxNestedRuns - 1},
        // The value of 900,000,000 characters reached 7.75 GB; the database refuses it now,
        // as a text past the cap.
        {"a data loop over a value of 900,000,000 characters",
         [](testing_support::ProjectFixture&, int) {},
         {{70, Fields(u"¤4¤¤\"Select printf('%.*c', 900000000, 'x')\"¤VAR(19)¤¤")},
          {71, u""},
          ReportRefusal(u"LENGTH(VAR(19))")},
         0, u"", 0, {},
         [](const Reports& reports) { ExpectRefusedText(reports, u"0"); }},
        // 100,000 refinement scans took 47 s to decode, again at each paint.
        {"a progressive JPEG of 100,000 scans",
         [](testing_support::ProjectFixture& p, int first) {
             WriteScansFile();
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
        // The refused picture reaches commands that draw or resize it: their own failures
        // (the host's codecs, which resize what the kit refuses, decoded it for 47 s).
        {"a progressive JPEG of 100,000 scans drawn into a Draw area and resized",
         [](testing_support::ProjectFixture& p, int first) {
             WriteScansFile();
             p.AddPage(first + 1, u"Drawn", false, {{u"PAGEVN", u"X13"}});
             p.AddControl(first + 1, 1, static_cast<int>(ControlType::Draw), u"Canvas",
                          {{u"PGDWDT", u"100"}, {u"PGDHGT", u"80"}});
             AddActions(p, first + 1, u"X13",
                        {{kDrawImageFileCode, Fields(u"CTRL(1)¤0¤0¤0¤0¤1¤0¤\"\\scans.jpg\"¤1¤")}, ReportError(),
                         {kImageResizeCode, Fields(u"\"\\scans.jpg\"¤0¤\"\\half.jpg\"¤2¤50¤0¤0¤80")}, ReportError(),
                         ClosePage()});
         },
         {}, 0, u"", 0, {},
         [](const Reports& reports) {
             EXPECT_EQ(reports, (Reports{{u"-14", u"Unable to load file!", u"1.601"},
                                         {u"-14", u"Unable to load source file image!", u"1.607"}}));
         }},
        // Each of these gathered the whole file into one text, however long.
        ReadOfTheLongFile("a numbered-file read of a file without its delimiter",
                          {{kFileOpenCode, Fields(u"FILE(4)¤\"\\long.txt\"¤1¤2")},
                           {kFileReadCode, Fields(u"FILE(4)¤TVAR(6)¤¤\"<13><10>\"¤0")}, ReportRefusal(u"LENGTH(TVAR(6))"),
                           {kFileCloseCode, u"FILE(4)"}}),
        ReadOfTheLongFile("a numbered-file read of more characters than a text holds",
                          {{kFileOpenCode, Fields(u"FILE(4)¤\"\\long.txt\"¤1¤2")},
                           {kFileReadCode, Fields(u"FILE(4)¤TVAR(6)¤2000000000¤¤0")}, ReportRefusal(u"LENGTH(TVAR(6))"),
                           {kFileCloseCode, u"FILE(4)"}}),
        ReadOfTheLongFile("a whole-file read of a file longer than a text",
                          {{kReadWholeFileCode, Fields(u"\"\\long.txt\"¤TVAR(6)¤2¤0")}, ReportRefusal(u"LENGTH(TVAR(6))")}),
        ReadOfTheLongFile("an INI value from a file of one line longer than a text",
                          {{kIniValueCode, Fields(u"\"\\long.txt\"¤\"Main\"¤\"Key\"¤TVAR(6)¤\"none\"")},
                           ReportRefusal(u"LENGTH(TVAR(6))")}),
        ReadOfTheLongFile("a text import of a file without its end marker",
                          {{kImportTextCode, Fields(u"\"\\long.txt\"¤TBL(LOG)¤¤\"<13><10>\"¤\";\"¤\",\"¤0¤1¤"
                                                    u"COL(STEP)§1§-1§0§0§1§¤¤0¤0")},
                           ReportRefusal(u"RECORDCOUNT")}),
        // The page's end waited for ever for a set that waited for ever.
        {"a page whose asynchronous set waits for a connection that never comes",
         [](testing_support::ProjectFixture& p, int first) {
             AddPageWithWaitingSet(p, first + 1,
                                   {{kSocketAcceptCode, Fields(u"SOCK(5)¤0¤1¤0¤LVAR(1)")}, ReportError()});
         },
         {}, 0, u"", 0, {}, ExpectStoppedInsideTheWait},
        {"a page whose asynchronous set waits for a critical section its opener holds",
         [](testing_support::ProjectFixture& p, int) {
             AddPageWithWaitingSet(p, kLockedPage,
                                   {{kEnterCriticalSectionCode, Fields(u"CRIT_SEC(1)¤0")}, ReportError()});
         },
         {{kEnterCriticalSectionCode, Fields(u"CRIT_SEC(1)¤0")}, OpenPage(kLockedPage),
          {kLeaveCriticalSectionCode, u"CRIT_SEC(1)"}},
         0, u"", 0, {}, ExpectStoppedInsideTheWait},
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
    HeldMemoryWatch memory;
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
        const std::vector<CString> refusal{IntToString(c.expectedError), boxes.front().text,
                                           CString(c.expectedLocation)};
        ASSERT_FALSE(reports.empty());
        if (c.refusedBesideThePage) {
            EXPECT_NE(std::find(reports.begin(), reports.end(), refusal), reports.end()) << Describe(reports.front());
            continue;
        }
        // The deepest run reads the refusal first, then the runs around it end one by one.
        EXPECT_EQ(reports.front(), refusal) << Describe(reports.front());
        EXPECT_EQ(reports.size(), static_cast<size_t>(c.expectedDepth)) << "one report for each nested run";
    }
    // The lines go out through the program's writer of standard error: all of them first.
    platform::FlushDiagnostics(std::chrono::seconds(10), std::chrono::seconds(10));
    const std::string told = testing::internal::GetCapturedStderr();

    // Each surface that could not be made whole is told once, not on every repaint.
    size_t surfaces = 0;
    for (size_t at = told.find("window surface of"); at != std::string::npos; at = told.find("window surface of", at + 1))
        ++surfaces;
    EXPECT_EQ(surfaces, 2u) << told.substr(0, 4000);

    EXPECT_LT(memory.PeakGrowth(), kMemoryBoundBytes);
}

// The fault: X6 ran for every text the Input was given, also the one it showed already,
// so the usual normaliser that sets its own Input to UPPERCASE(CTRL(1)) raised itself
// until the stack ran out on the first change.
TEST_F(HostileDesignTest, AChangeEventThatNormalisesItsOwnInputRunsTwiceAndEnds)
{
    AddCasePage(1,
                {Flow(kAssignCode, u"VAR(3)¤2¤0"), Flow(kAssignCode, u"CTRL(1)¤1¤\"abc\""),
                 Report({u"CTRL(1)", u"VAR(3)"})},
                u"X4");
    project.AddControl(1, 1, kInputControl, u"Code", {{u"PGDEVN", u"X6"}});
    AddActions(project, 1, u"X6",
               {Flow(kAssignCode, u"VAR(3)¤2¤VAR(3)°101+°1011"), Flow(kAssignCode, u"CTRL(1)¤1¤UPPERCASE(CTRL(1))"),
                Report({u"CTRL(1)"})},
               1);
    OpenProjectAndData();
    ui::TakeMessageBoxLog();

    const Reports reports = RunCase(1);

    // The second X6 (for "ABC") sets "ABC" again, which changes nothing: no third run.
    EXPECT_EQ(reports, (Reports{{u"ABC"}, {u"ABC"}, {u"ABC", u"2"}}));
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

// The faults: the project's end closed both databases before its first page, and so the
// page's asynchronous sets, ended: a set writing 3,000 rows wrote 162 and its other writes
// failed. Now the set is stopped and awaited first: every row it wrote is there, in order,
// and none of its writes failed.
TEST_F(HostileDesignTest, TheProjectsEndStopsAWritingSetBeforeItClosesTheDatabases)
{
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    AddFirstPageRows(project, {InsertLog(u"before"), Flow(kCallActionSetCode, u"ASET(1)¤1"), InsertLog(u"after"),
                               ClosePage()});
    AddActions(project, 1, u"P_1",
               {Flow(kAssignCode, u"VAR(1)¤2¤0"), Flow(kWhileCode, u"VAR(1)°301<°3013000"),
                InsertLogOf(u"row ", u"VAR(1)"),
                // A write that fails reports its message.
                Flow(368), Report({u"ERRORMSG"}), Flow(369),
                Flow(kAssignCode, u"VAR(1)¤2¤VAR(1)°101+°1011"), Flow(kEndWhileCode)});
    ui::TakeMessageBoxLog();

    const Reports failures = RunLauncher(project.Name());

    EXPECT_TRUE(failures.empty()) << Describe(failures.front());
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty()) << "no read of the set's actions failed";
    const Rows kept = project.QueryData(u"Select STEP From LOG Where STEP In ('before', 'after') Order By STEP", {});
    EXPECT_EQ(kept, (Rows{{u"after"}, {u"before"}}));
    const Rows written = project.QueryData(u"Select STEP From LOG Where STEP Like 'row %' Order By rowid", {});
    for (size_t index = 0; index < written.size(); ++index)
        ASSERT_EQ(written[index], (std::vector<CString>{u"row " + IntToString(static_cast<int>(index))}));
}

// The fault: a set that calls itself twice ran about 2^255 lists, since the bound counted
// only the lists inside each other. Now the chain counts the runs of a set inside itself:
// past kMaxRecursiveRuns its call is refused with the nesting error, the list goes on,
// and the chain's refusals show one box between them.
TEST_F(HostileDesignTest, ASetThatCallsItselfTwiceEndsWithinTheWorkOfItsChain)
{
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    AddCasePage(1,
                {InsertLog(u"before"), Flow(kAssignCode, u"VAR(8)¤2¤0"), Flow(kAssignCode, u"VAR(9)¤2¤0"),
                 Flow(kCallActionSetCode, u"ASET(1)¤0"), InsertLog(u"after"), Report({u"VAR(8)", u"VAR(9)"})},
                u"X4");
    // Each run counts itself; a run whose call was refused for the work keeps the error.
    AddActions(project, 1, u"P_1",
               {Flow(kAssignCode, u"VAR(8)¤2¤VAR(8)°101+°1011"), Flow(kCallActionSetCode, u"ASET(1)¤0"),
                Flow(kCallActionSetCode, u"ASET(1)¤0"),
                Flow(kIfCode, u"FIND(ERRORMSG°201\"by itself\"°2011)°301>°3010"),
                Flow(kAssignCode, u"VAR(9)¤2¤ERRORCODE"), Flow(kEndIfCode)});
    OpenProjectAndData();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(ui::IDOK);

    const Reports reports = RunCase(1);

    EXPECT_EQ(reports, (Reports{{IntToString(static_cast<int>(kMaxRecursiveRuns) + 1),
                                 IntToString(kNestingLimitError)}}));
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().text.Find(u"Too many"), -1) << boxes.front().text.ToUtf8();
    EXPECT_EQ(project.QueryData(u"Select STEP From LOG Order By STEP", {}), (Rows{{u"after"}, {u"before"}}));
}

// The fault: an Input whose change actions set its own text twice raised X6 twice at each
// level, 2^255 lists under the depth bound. Now the chain counts the events raised inside
// themselves as it counts sets: past kMaxRecursiveRuns the event is refused with the
// nesting error, the list that raised it goes on, and the chain shows one box.
TEST_F(HostileDesignTest, AnInputWhoseChangeEventSetsItsOwnTextTwiceEndsWithinTheWorkOfItsChain)
{
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    AddCasePage(1,
                {InsertLog(u"before"), Flow(kAssignCode, u"VAR(8)¤2¤0"), Flow(kAssignCode, u"VAR(9)¤2¤0"),
                 Flow(kAssignCode, u"CTRL(1)¤1¤\"ab\""), InsertLog(u"after"), Report({u"VAR(8)", u"VAR(9)"})},
                u"X4");
    project.AddControl(1, 1, kInputControl, u"Grows", {{u"PGDEVN", u"X6"}});
    // Each run counts itself; a run whose raise was refused keeps the error.
    AddActions(project, 1, u"X6",
               {Flow(kAssignCode, u"VAR(8)¤2¤VAR(8)°101+°1011"), Flow(kAssignCode, u"CTRL(1)¤1¤CTRL(1)°101+°101\"x\""),
                Flow(kAssignCode, u"CTRL(1)¤1¤CTRL(1)°101+°101\"y\""),
                Flow(kIfCode, u"FIND(ERRORMSG°201\"inside each other\"°2011)°301>°3010"),
                Flow(kAssignCode, u"VAR(9)¤2¤ERRORCODE"), Flow(kEndIfCode)},
               1);
    OpenProjectAndData();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(ui::IDOK);

    const Reports reports = RunCase(1);

    // The first X6, and the runs inside it up to the chain's work.
    EXPECT_EQ(reports, (Reports{{IntToString(static_cast<int>(kMaxRecursiveRuns) + 1),
                                 IntToString(kNestingLimitError)}}));
    const auto boxes = ui::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, u"Too many events raised inside each other: the actions of X6 were not run!");
    EXPECT_EQ(project.QueryData(u"Select STEP From LOG Order By STEP", {}), (Rows{{u"after"}, {u"before"}}));
}

// What a project does on purpose: an event that raises itself again, twice in a run, until
// a count is reached (a retry, a walk over a few items) runs every time, without a box or
// an error, by command 77 and by a plane change alike.
TEST_F(HostileDesignTest, AnEventRaisedInsideItselfAFewTimesRunsFully)
{
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    AddCasePage(1,
                {InsertLog(u"before"), Flow(kAssignCode, u"VAR(10)¤2¤0"), {kRaiseEventCode, Fields(u"CTRL(1)¤X1")},
                 ReportError(), Report({u"VAR(10)"}), OpenPage(2), InsertLog(u"after")},
                u"X4");
    AddActions(project, 1, u"X1",
               {Flow(kAssignCode, u"VAR(10)¤2¤VAR(10)°101+°1011"), Flow(kIfCode, u"VAR(10)°301<°3018"),
                {kRaiseEventCode, Fields(u"CTRL(1)¤X1")}, Flow(kEndIfCode), Flow(kIfCode, u"VAR(10)°301<°3018"),
                {kRaiseEventCode, Fields(u"CTRL(1)¤X1")}, Flow(kEndIfCode), ReportError()},
               1);
    // Planes 1, 0, 1, 0 ...: six plane events, each turning the plane inside the last.
    project.AddPage(2, u"Planes", false, {{u"PAGEVN", EventList({u"X4", u"S_(14)"})}});
    project.AddControl(2, 1, kLabelControl, u"On plane one", {{u"PGDPLN", u"1"}});
    AddActions(project, 2, u"X4",
               {Flow(kAssignCode, u"VAR(11)¤2¤0"), Flow(kAssignCode, u"VAR(12)¤2¤1"), Flow(kNextPlaneCode),
                ReportError(), Report({u"VAR(11)"}), ClosePage()});
    AddActions(project, 2, u"S_(14)",
               {Flow(kAssignCode, u"VAR(11)¤2¤VAR(11)°101+°1011"), Flow(kAssignCode, u"VAR(12)¤2¤1°101-°101VAR(12)"),
                Flow(kIfCode, u"VAR(11)°301<°3016"), Flow(kIfCode, u"VAR(12)°301=°3011"), Flow(kNextPlaneCode),
                Flow(kElseCode), Flow(kPreviousPlaneCode), Flow(kEndIfCode), Flow(kEndIfCode), ReportError()});
    OpenProjectAndData();
    ui::TakeMessageBoxLog();

    const Reports reports = RunCase(1);

    const std::vector<CString> clean{u"0", u"", u""};
    Reports expected(8, clean);  // the eight X1 runs, innermost first
    expected.push_back(clean);   // the raise in the page's list
    expected.push_back({u"8"});
    expected.insert(expected.end(), 6, clean);  // the six plane events
    expected.push_back(clean);
    expected.push_back({u"6"});
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
    EXPECT_EQ(project.QueryData(u"Select STEP From LOG Order By STEP", {}), (Rows{{u"after"}, {u"before"}}));
}

// The same fan-out in asynchronous sets: every thread carries the chain's count, so the
// chain ends within the same work, and the page's end (which stops the sets) finds a
// bounded number of them.
TEST_F(HostileDesignTest, AnAsynchronousSetThatCallsItselfTwiceEndsWithinTheWorkOfItsChain)
{
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    AddCasePage(1,
                {InsertLog(u"before"), Flow(kAssignCode, u"VAR(9)¤2¤0"), Flow(kCallActionSetCode, u"ASET(1)¤1"),
                 // Until a run was refused for the work of the chain.
                 Flow(kWhileCode, u"VAR(9)°301=°3010"), Flow(kWaitCode, u"20¤1"), Flow(kEndWhileCode),
                 InsertLog(u"after"), Report({u"VAR(9)"})},
                u"X4");
    // The runs on their threads write VAR(9) beside each other: only the refusal writes it.
    AddActions(project, 1, u"P_1",
               {Flow(kCallActionSetCode, u"ASET(1)¤1"), Flow(kCallActionSetCode, u"ASET(1)¤1"),
                Flow(kIfCode, u"FIND(ERRORMSG°201\"by itself\"°2011)°301>°3010"), Flow(kAssignCode, u"VAR(9)¤2¤1"),
                Flow(kEndIfCode)});
    OpenProjectAndData();
    ui::TakeMessageBoxLog();
    ui::QueueMessageBoxAnswer(ui::IDOK);

    const Reports reports = RunCase(1);

    EXPECT_EQ(reports, (Reports{{u"1"}}));
    EXPECT_LE(ui::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(project.QueryData(u"Select STEP From LOG Order By STEP", {}), (Rows{{u"after"}, {u"before"}}));
}

// The fault: the project's end stopped a set between its BEGIN and its COMMIT, and the
// data database was closed with the transaction open: SQLite rolled back the set's rows
// and the rows the first page wrote meanwhile (reported written). Now the open
// transaction is committed as the project database's own is.
TEST_F(HostileDesignTest, TheProjectsEndKeepsTheRowsOfATransactionAStoppedSetLeftOpen)
{
    constexpr int kBeginTransactionCode = 211;
    constexpr int kCommitTransactionCode = 212;
    project.AddDataTable(1, u"LOG", {{u"STEP", 1, u"40", u"0", true}});
    // The page waits until the set is inside its transaction, writes, and ends the project.
    AddFirstPageRows(project, {InsertLog(u"before"), Flow(kAssignCode, u"VAR(20)¤2¤0"),
                               Flow(kCallActionSetCode, u"ASET(1)¤1"), Flow(kWhileCode, u"VAR(20)°301<>°3011"),
                               Flow(kWaitCode, u"10¤1"), Flow(kEndWhileCode), InsertLog(u"after"), ReportError(),
                               ClosePage()});
    AddActions(project, 1, u"P_1",
               {InsertLog(u"set before its begin"), {kBeginTransactionCode, u""}, ReportError(),
                Flow(kAssignCode, u"VAR(1)¤2¤0"), InsertLogOf(u"row ", u"VAR(1)"), Flow(kAssignCode, u"VAR(20)¤2¤1"),
                Flow(kWhileCode, u"1°301=°3011"), Flow(kAssignCode, u"VAR(1)¤2¤VAR(1)°101+°1011"),
                InsertLogOf(u"row ", u"VAR(1)"), Flow(kWaitCode, u"1¤1"), Flow(kEndWhileCode),
                {kCommitTransactionCode, u""}});
    ui::TakeMessageBoxLog();

    const Reports reports = RunLauncher(project.Name());

    // The set began its transaction, the page wrote inside it; the set was stopped in its loop.
    EXPECT_EQ(reports, (Reports{{u"0", u"", u""}, {u"0", u"", u""}}));
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
    const Rows kept = project.QueryData(
        u"Select STEP From LOG Where STEP In ('before', 'after', 'set before its begin') Order By STEP", {});
    EXPECT_EQ(kept, (Rows{{u"after"}, {u"before"}, {u"set before its begin"}}));
    const Rows written = project.QueryData(u"Select STEP From LOG Where STEP Like 'row %' Order By rowid", {});
    ASSERT_FALSE(written.empty());
    for (size_t index = 0; index < written.size(); ++index)
        ASSERT_EQ(written[index], (std::vector<CString>{u"row " + IntToString(static_cast<int>(index))}));
}

}  // namespace
}  // namespace on_page_test
