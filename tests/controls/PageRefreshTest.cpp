// The refresh of a page's data-bound controls on headless pages of fixture projects with
// the real SQLite: Tables, Loopers and Charts refilled after their rows changed, the
// kinds of reset, one error for every failing fill, the one-control and plane commands,
// the send from a worker thread to the page's own thread, the values of the controls
// that show a table handle's record, lookups and value expressions, and the example
// project's Refresh button. Combos and Lists are stood in for by a recording control
// class registered for their type codes.
#include "../pages/PageTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyChart.h"
#include "controls/CMyListBox.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "pages/ControlContainer.h"
#include "pages/ControlFactory.h"
#include "pages/PageRefresh.h"
#include "platform/Settings.h"
#include "platform/Threads.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "commands/database/TableCommands.h"
#include "support/BuildPaths.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"
#include "platform/ui/Input.h"
#include "runtime/TextLimits.h"
#include "runtime/Variables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::kInputControl;
using testing_support::kLabelControl;
using testing_support::kTableControl;

constexpr int kComboType = 6;
constexpr int kListType = 8;
constexpr int kChartType = 12;
constexpr int kLooperType = 13;
constexpr int kBoundLabelType = 14;
constexpr int kCloseFormCode = 23;

// ---- The stand-in of the entry controls -------------------------------------------------

struct FillRecord {
    int32_t id;
    int32_t first;
    int32_t second;
    uint32_t thread;
};

std::mutex g_standInLock;
std::vector<FillRecord> g_fills;
std::map<int32_t, CString> g_fillFailures;

// A window-less control that records its fills and answers with the failure set for its id.
class StandInControl : public ControlBase {
public:
    CString FillItems(int32_t first, int32_t second) override
    {
        std::lock_guard lock(g_standInLock);
        g_fills.push_back({id, first, second, platform::GetCurrentThreadId()});
        auto failure = g_fillFailures.find(id);
        return failure != g_fillFailures.end() ? failure->second : CString();
    }
};

std::vector<int32_t> FilledIds()
{
    std::lock_guard lock(g_standInLock);
    std::vector<int32_t> ids;
    for (const FillRecord& fill : g_fills)
        ids.push_back(fill.id);
    return ids;
}

void ClearFills()
{
    std::lock_guard lock(g_standInLock);
    g_fills.clear();
}

class PageRefreshTest : public PageProjectTest {
protected:
    static void SetUpTestSuite()
    {
        PageProjectTest::SetUpTestSuite();
        RegisterControlClasses();
    }

    void SetUp() override
    {
        PageProjectTest::SetUp();
        for (int type : {kComboType, kListType})
            RegisterControlClass(type, [] { return std::make_unique<StandInControl>(); });
        ClearFills();
        g_fillFailures.clear();
        m_context.AttachRecords(&m_record, nullptr, nullptr);
    }

    void TearDown() override
    {
        for (int type : {kComboType, kListType})
            RegisterControlClass(type, {});
        RegisterControlClasses();  // the real classes again, where they exist
        state.dataDatabase = nullptr;
        m_data.Close();
        PageProjectTest::TearDown();
    }

    // ART with `rows` rows A0000, A0001 ... (COD the key, QTY a number).
    void AddArticles(int rows)
    {
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 2}});
        for (int i = 0; i < rows; ++i)
            AddArticle(i);
    }
    void AddArticle(int i)
    {
        project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"A%04d", i)},
                                       {u"QTY", CString::Formatted(u"%d", i % 7)}});
    }

    // A Table over ART's COD and QTY (or over `table`).
    void AddTable(int id, const CString& name, const CString& table = u"ART", const FieldValues& extra = {})
    {
        FieldValues values = {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"},
                              {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}};
        values.insert(values.end(), extra.begin(), extra.end());
        project.AddControl(1, id, kTableControl, name, values);
        int order = 0;
        for (const char16_t* column : {u"COD", u"QTY"})
            project.Insert(u"MFPTD", {{u"PTDIDC", CString::Formatted(u"%d", id)}, {u"PTDPAR", u"0"},
                                      {u"PTDORD", CString::Formatted(u"%d", ++order)}, {u"PTDIDP", table},
                                      {u"PTDSCI", column}, {u"PTDTXT", column}, {u"PTDWDT", u"80"},
                                      {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"}});
    }

    // A Looper over ART whose items hold a Label bound to COD (and the extra item rows).
    void AddLooper(int id, int labelId, const FieldValues& extra = {})
    {
        FieldValues values = {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                              {u"PGDYPS", u"110"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"},
                              {u"PGDCHP", u"20"}, {u"PGDNCP", u"1"}, {u"PGDLOP", u"1"}, {u"PGDEVN", u"X6"}};
        values.insert(values.end(), extra.begin(), extra.end());
        project.AddControl(1, id, kLooperType, u"Loop", values);
        project.AddControl(1, labelId, kLabelControl, u"Code",
                           {{u"PGDPID", CString::Formatted(u"%d", id)}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"},
                            {u"PGDWDT", u"90"}, {u"PGDHGT", u"18"}});
        project.Insert(u"MFPTD", {{u"PTDIDC", CString::Formatted(u"%d", id)}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"},
                                  {u"PTDIDP", u"ART"}, {u"PTDSCI", u"COD"},
                                  {u"PTDTCT", CString::Formatted(u"CTRL(%d)", labelId)}, {u"PTDTPR", u"0"}});
    }

    // Runs page 1; `check` runs once it is up, then the page closes.
    void RunPage(const std::function<void(CMyFormDlg&)>& check, const CString& pageEvents = u"X13")
    {
        project.AddPage(1, u"Stock", true, {{u"PAGEVN", pageEvents}});
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
        project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
        bool ran = false;
        Probe(u"up", [&](CMyFormDlg& page) {
            ran = true;
            check(page);
        });
        OpenProject();
        ASSERT_TRUE(m_data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        state.dataDatabase = &m_data;
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    CommandArgs Args(const CString& parameters, int32_t actionId = 7)
    {
        CommandArgs args;
        args.actionId = actionId;
        args.parameters = parameters;
        args.context = &m_context;
        return args;
    }

    template <typename T>
    static T* Control(CMyFormDlg& page, int id)
    {
        return dynamic_cast<T*>(page.Controls()->FindControlById(id));
    }

    Database m_data;
    ErrorRecord m_record;
    ExecutionContext m_context;
};

CString Fields(std::initializer_list<const char16_t*> fields)
{
    CString text;
    bool first = true;
    for (const char16_t* field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

TEST_F(PageRefreshTest, TablesLoopersAndChartsAreRefilledAfterTheirRowsChanged)
{
    AddArticles(3);
    AddTable(10, u"Items");
    AddLooper(20, 21);
    project.AddControl(1, 30, kChartType, u"Bars",
                       {{u"PGDSTP", u"2"}, {u"PGDTOS", u"3"}, {u"PGDFVR", u"3.0"}, {u"PGDYPS", u"220"},
                        {u"PGDSQA", u"Select COD, QTY, '' From ART Order By COD"}});
    RunPage([&](CMyFormDlg& page) {
        auto* table = Control<CMyListCtrl>(page, 10);
        auto* looper = Control<CMyLooper>(page, 20);
        auto* chart = Control<CMyChart>(page, 30);
        ASSERT_TRUE(table != nullptr && looper != nullptr && chart != nullptr);
        EXPECT_EQ(table->GetRowCount(), 0) << "the page fills nothing by itself";

        SetError(&m_record, -9, u"stale", u"9.9", 1);
        CmdRefreshPageControls(&page, Args(Fields({u"1", u"0", u"0"})));
        EXPECT_EQ(m_record.code, 0) << m_record.message.ToUtf8();
        EXPECT_EQ(table->GetRowCount(), 3);
        EXPECT_EQ(looper->GetItemCount(), 3);
        EXPECT_EQ(chart->m_nPointCount, 3);

        AddArticle(3);
        AddArticle(4);
        // Kind 0 reloads no contents: every flag is still set.
        CmdRefreshPageControls(&page, Args(Fields({u"0", u"0", u"0"})));
        EXPECT_EQ(table->GetRowCount(), 3);
        EXPECT_EQ(looper->GetItemCount(), 3);
        EXPECT_EQ(chart->m_nPointCount, 3);
        // Kind 1 with the background fill option: the Table and the Looper read on their
        // workers, the counts wait for them.
        CmdRefreshPageControls(&page, Args(Fields({u"1", u"0", u"1"})));
        EXPECT_EQ(table->GetRowCount(), 5);
        EXPECT_EQ(table->GetCellText(4, 0), CString(u"A0004"));
        EXPECT_EQ(looper->GetItemCount(), 5);
        EXPECT_EQ(looper->GetItem(4)->GetControlValueById(21), CString(u"A0004"));
        EXPECT_EQ(chart->m_nPointCount, 5);
        ui::PumpMessages();

        // Kind 3 reloads only what holds no entries.
        project.QueryData(u"Delete From ART");
        CmdRefreshPageControls(&page, Args(Fields({u"3", u"0", u"0"})));
        EXPECT_EQ(table->GetRowCount(), 5);
        EXPECT_EQ(looper->GetItemCount(), 5);
        CmdRefreshPageControls(&page, Args(Fields({u"1", u"0", u"0"})));
        EXPECT_EQ(table->GetRowCount(), 0);
        EXPECT_EQ(looper->GetItemCount(), 0);
        EXPECT_EQ(chart->m_nPointCount, 0);
        EXPECT_EQ(m_record.code, 0);
    });
}

TEST_F(PageRefreshTest, EveryFailingFillEndsInOneErrorAndTheOthersStillFill)
{
    AddArticles(2);
    project.AddControl(1, 13, kComboType, u"Towns", {{u"PGDPLN", u"0"}});
    AddTable(11, u"BadOne", u"GONE");
    AddTable(12, u"BadTwo", u"GONE", {{u"PGDYPS", u"120"}});
    project.AddControl(1, 14, kListType, u"Kinds");
    project.AddControl(1, 15, kListType, u"OnTwo", {{u"PGDPLN", u"2"}});
    project.AddControl(1, 16, kListType, u"OnThree", {{u"PGDPLN", u"3"}});
    RunPage([&](CMyFormDlg& page) {
        g_fillFailures[13] = u"first\r\nsecond";
        CmdRefreshPageControls(&page, Args(Fields({u"1"}), 77));
        EXPECT_EQ(m_record.code, -2);
        EXPECT_EQ(m_record.location, CString(u"1.1"));
        EXPECT_EQ(m_record.actionId, 77);
        const CString& message = m_record.message;
        EXPECT_EQ(message.Find(u"Error refreshing controls!\r\nError refreshing ComboBox(Towns)!\r\n\tfirst\r\n\tsecond"
                               u"\r\nError refreshing Table(BadOne)!\r\n\t"),
                  0)
            << message.ToUtf8();
        const int second = message.Find(u"\r\nError refreshing Table(BadTwo)!\r\n\t");
        EXPECT_GT(second, message.Find(u"Table(BadOne)"));
        EXPECT_EQ(message.Find(u"ListBox"), -1);
        EXPECT_EQ(FilledIds(), (std::vector<int32_t>{13, 14, 15, 16})) << "the fills went on after the failure";
        for (const FillRecord& fill : g_fills)
            EXPECT_TRUE(fill.first == 0 && fill.second == 0);

        // A control id that names no control: nothing is reset, the pass clears the record.
        ClearFills();
        CmdRefreshControl(&page, Args(Fields({u"CTRL(99)", u"1", u"0", u"0", u"0", u"0"})));
        EXPECT_EQ(m_record.code, 0);
        EXPECT_TRUE(FilledIds().empty());
        // One control: only it, with -1 and 0 for its fill.
        CmdRefreshControl(&page, Args(Fields({u"CTRL(14)", u"1", u"0", u"0", u"0", u"0"})));
        ASSERT_EQ(g_fills.size(), 1u);
        EXPECT_EQ(g_fills[0].id, 14);
        EXPECT_EQ(g_fills[0].first, -1);
        EXPECT_EQ(g_fills[0].second, 0);
        // The id field is read as written, never evaluated.
        ClearFills();
        CmdRefreshControl(&page, Args(Fields({u"14", u"1"})));
        EXPECT_TRUE(FilledIds().empty());

        // Planes: the plane's controls and those of plane 0, "PLANE(" in any case or a number.
        g_fillFailures.clear();
        ClearFills();
        CmdRefreshPlane(&page, Args(Fields({u"plane(2)", u"1"})));
        EXPECT_EQ(FilledIds(), (std::vector<int32_t>{13, 14, 15}));
        EXPECT_EQ(m_record.code, -2) << "the Tables of plane 0 failed again";
        EXPECT_EQ(m_record.message.Find(u"ComboBox"), -1);
        ClearFills();
        CmdRefreshPlane(&page, Args(Fields({u"3", u"1"})));
        EXPECT_EQ(FilledIds(), (std::vector<int32_t>{13, 14, 16}));
    });
}

// Regression: the pass over a Looper's current item page used to clear or set the
// record on its own, so the page's pass that followed dropped the item's failures.
TEST_F(PageRefreshTest, AFailureInsideTheCurrentItemIsReportedWithThePage)
{
    AddArticles(2);
    AddLooper(20, 21);
    project.AddControl(1, 23, kListType, u"ItemKind", {{u"PGDPID", u"20"}, {u"PGDXPS", u"50"}});
    RunPage([&](CMyFormDlg& page) {
        auto* looper = Control<CMyLooper>(page, 20);
        ASSERT_NE(looper, nullptr);
        CmdRefreshPageControls(&page, Args(Fields({u"1"})));
        ASSERT_EQ(looper->GetItemCount(), 2);
        EXPECT_EQ(m_record.code, 0);
        looper->SelectionChanged(0, false);
        g_fillFailures[23] = u"inner";
        CmdRefreshPageControls(&page, Args(Fields({u"1"}), 12));
        EXPECT_EQ(m_record.code, -2);
        EXPECT_EQ(m_record.message,
                  CString(u"Error refreshing controls!\r\nError refreshing ListBox(ItemKind)!\r\n\tinner"));
        EXPECT_EQ(m_record.actionId, 12);
        EXPECT_EQ(looper->GetItemCount(), 2);
        ui::PumpMessages();
    });
}

TEST_F(PageRefreshTest, ACommandOnAWorkerThreadRefreshesOnThePageThreadAndWaits)
{
    AddArticles(2);
    AddTable(10, u"Items");
    project.AddControl(1, 14, kListType, u"Kinds", {{u"PGDPLN", u"0"}});
    RunPage([&](CMyFormDlg& page) {
        auto* table = Control<CMyListCtrl>(page, 10);
        ASSERT_NE(table, nullptr);
        const uint32_t pageThread = platform::GetCurrentThreadId();
        EXPECT_EQ(page.ownerThread, pageThread);
        AddArticle(2);

        // The worker runs the three commands in turn; each sends itself to the page.
        std::atomic<bool> returned{false};
        std::atomic<uint32_t> workerThread{0};
        std::thread worker([&] {
            workerThread = platform::GetCurrentThreadId();
            CmdRefreshPageControls(&page, Args(Fields({u"1", u"0", u"0"}), 41));
            CmdRefreshControl(&page, Args(Fields({u"CTRL(14)", u"1"}), 42));
            CmdRefreshPlane(&page, Args(Fields({u"PLANE(0)", u"1"}), 43));
            returned = true;
        });
        EXPECT_TRUE(ui::WaitServingSent([&] { return returned.load(); }, 10000));
        worker.join();

        ASSERT_EQ(g_fills.size(), 3u);
        for (const FillRecord& fill : g_fills) {
            EXPECT_EQ(fill.thread, pageThread);
            EXPECT_NE(fill.thread, workerThread.load());
        }
        EXPECT_EQ(g_fills[1].first, -1) << "the one-control refresh's values went along";
        EXPECT_EQ(table->GetRowCount(), 3);
        EXPECT_EQ(m_record.code, 0);
    });
}

// Regression: outside an action's command (here the refresh that a command on a worker
// thread sends to the page's own thread) a filter whose value was refused past the cap on
// texts was expanded to nothing, and the Looper and the List showed every row of their
// table. The fills now end before their statements run, the refresh's record says why, and
// the next refresh with a good value fills as filtered.
TEST_F(PageRefreshTest, AFillWhoseFilterIsRefusedOutsideACommandShowsNoRowAndSaysWhy)
{
    RegisterControlClass(kListType, {});
    RegisterControlClasses();  // the real List
    AddArticles(3);
    AddLooper(20, 21, {{u"PGDFLT", u"COD = VAR(5)"}});
    AddTable(10, u"Items", u"ART", {{u"PGDFLT", u"COD = VAR(5)"}, {u"PGDYPS", u"290"}});
    project.AddControl(1, 14, kListType, u"Kinds",
                       {{u"PGDTOS", u"2"}, {u"PGDCTB", u"ART"}, {u"PGDCCL", u"COD"}, {u"PGDFVR", u"2.4"},
                        {u"PGDFLT", u"COD = VAR(5)"}, {u"PGDYPS", u"220"}, {u"PGDWDT", u"100"},
                        {u"PGDHGT", u"60"}});
    RunPage([&](CMyFormDlg& page) {
        auto* looper = Control<CMyLooper>(page, 20);
        auto* list = Control<CMyListBox>(page, 14);
        auto* table = Control<CMyListCtrl>(page, 10);
        ASSERT_TRUE(looper != nullptr && list != nullptr && table != nullptr);
        const auto refreshFromWorker = [&](int32_t actionId) {
            std::atomic<bool> returned{false};
            std::thread worker([&] {
                EXPECT_FALSE(InsideCommand());
                CmdRefreshPageControls(&page, Args(Fields({u"1", u"0", u"0"}), actionId));
                returned = true;
            });
            // Each refresh quotes a value of sixteen million characters into three filters,
            // which on a loaded machine takes far longer than seconds: the wait only ends a
            // hang (two minutes, grown under a sanitizer).
            EXPECT_TRUE(ui::WaitServingSent([&] { return returned.load(); }, testing_support::TimeBound(120000)));
            worker.join();
        };
        VariableTable& globals = state.globals.MainTable();

        // A value that fits the cap, whose quoted form in the filter does not.
        ASSERT_TRUE(globals.Set(5, CString(std::u16string(kMaxTextLength, u'x')), true, kVariableText));
        refreshFromWorker(51);
        EXPECT_EQ(looper->GetItemCount(), 0) << "no row of the unfiltered table";
        EXPECT_EQ(list->Items().Count(), 0);
        EXPECT_EQ(table->GetRowCount(), 0);
        EXPECT_EQ(m_record.code, kTextTooLongError);
        EXPECT_EQ(m_record.location, CString(kTextTooLongLocation));
        EXPECT_EQ(m_record.actionId, 51);
        const CString& message = m_record.message;
        EXPECT_EQ(message.Find(CString(u"Error refreshing controls!\r\nError refreshing ListBox(Kinds)!\r\n\t") +
                               kTextTooLongMessage),
                  0)
            << message.ToUtf8();
        EXPECT_GT(message.Find(CString(u"Error refreshing Table(Items)!\r\n\t") + kTextTooLongMessage), 0);
        EXPECT_GT(message.Find(CString(u"Error refreshing Table(Loop)!\r\n\t") + kTextTooLongMessage), 0);
        EXPECT_FALSE(TakeValueRefusal()) << "the refusal was the fills', and is recorded";

        // The page runs on: the next refresh with a good value fills as filtered.
        ASSERT_TRUE(globals.Set(5, u"A0001", true, kVariableText));
        refreshFromWorker(52);
        EXPECT_EQ(m_record.code, 0) << m_record.message.ToUtf8();
        ASSERT_EQ(looper->GetItemCount(), 1);
        EXPECT_EQ(looper->GetItem(0)->GetControlValueById(21), CString(u"A0001"));
        ASSERT_EQ(list->Items().Count(), 1);
        EXPECT_EQ(list->Items().ItemText(0), CString(u"A0001"));
        ASSERT_EQ(table->GetRowCount(), 1);
        EXPECT_EQ(table->GetCellText(0, 0), CString(u"A0001"));
        ui::PumpMessages();
    });
}

TEST_F(PageRefreshTest, RecordLookupAndExpressionValues)
{
    project.AddDataTable(1, u"CLI", {DataColumn{u"CODE", 1, u"10", u"0", true}, DataColumn{u"NAME"},
                                     DataColumn{u"BORN", 4}, DataColumn{u"QTY", 2}});
    project.QueryProject(u"Update MFTBC Set TBCMSK = 'YYYY-MM-DD' Where TBCCOL = 'BORN'");
    project.InsertDataRow(u"CLI", {{u"CODE", u"C1"}, {u"NAME", u"O'Brien"}, {u"BORN", u"1980-02-29"}, {u"QTY", u"3"}});
    project.InsertDataRow(u"CLI", {{u"CODE", u"C2"}, {u"NAME", u"Ana"}, {u"BORN", u"1991-12-01"}, {u"QTY", u"7"}});
    // 40 and 41 show the record of the page's handle of CLI; 42 looks its name up by
    // code; the bound label 43 holds an expression (an Input takes none: the refresh's
    // pass over the Inputs has marked it loaded); 44 names a table MFTAB does not know.
    project.AddControl(1, 40, kInputControl, u"Name", {{u"PGDSID", u"cli"}, {u"PGDDFD", u"NAME"}});
    project.AddControl(1, 41, kInputControl, u"Born", {{u"PGDSID", u"CLI"}, {u"PGDDFD", u"BORN"}, {u"PGDYPS", u"30"}});
    project.AddControl(1, 42, kInputControl, u"Looked",
                       {{u"PGDSID", u"CLI"}, {u"PGDSFD", u"CODE"}, {u"PGDDFD", u"NAME"}, {u"PGDLEP", u"\"C2\""},
                        {u"PGDYPS", u"60"}});
    project.AddControl(1, 43, kBoundLabelType, u"Known",
                       {{u"PGDLEP", u"LOOKUP(TBL(CLI)\x11" u"201COL(NAME)\x11" u"201=\x11" u"201\"O'Brien\")"},
                        {u"PGDYPS", u"90"}});
    project.AddControl(1, 44, kInputControl, u"Elsewhere", {{u"PGDSID", u"NOWHERE"}, {u"PGDDFD", u"X"},
                                                            {u"PGDYPS", u"120"}});
    RunPage([&](CMyFormDlg& page) {
        // One handle for CLI (two controls, the letter case aside); none for the lookup or
        // for a table MFTAB does not know.
        ASSERT_NE(page.TableHandles(), nullptr);
        ASSERT_EQ(page.TableHandles()->size(), 1u);
        EXPECT_EQ(page.TableHandles()->at(0).baseSelect,
                  CString(u"Select \"CLI\".\"NAME\", \"CLI\".\"BORN\" From \"CLI\""));

        ControlContainer& controls = *page.Controls();
        // Without a reset the values stay as loaded.
        CmdRefreshPageControls(&page, Args(Fields({u"1", u"0"})));
        EXPECT_EQ(controls.GetControlValueById(42), CString());
        // Before the handle is queried it has no current row: the record controls empty.
        controls.SetControlValueById(40, u"typed");
        CmdRefreshPageControls(&page, Args(Fields({u"0", u"1"})));
        EXPECT_EQ(m_record.code, 0);
        EXPECT_EQ(controls.GetControlValueById(40), CString());
        EXPECT_EQ(controls.GetControlValueById(41), CString());
        EXPECT_EQ(controls.GetControlValueById(42), CString(u"Ana"));
        EXPECT_EQ(controls.GetControlValueById(43), CString(u"1"));
        EXPECT_EQ(controls.GetControlValueById(44), CString());

        // On the first record; the date comes back in the control's layout.
        CmdTableFirst(page, Args(u"TBL(CLI)"));
        ASSERT_EQ(m_record.code, 0) << m_record.message.ToUtf8();
        CmdRefreshPageControls(&page, Args(Fields({u"0", u"1"})));
        EXPECT_EQ(controls.GetControlValueById(40), CString(u"O'Brien"));
        EXPECT_EQ(controls.GetControlValueById(41), CString(u"19800229"));
        CmdTableNext(page, Args(u"TBL(CLI)"));
        // Only one control reloads its value: the other keeps the first record's.
        CmdRefreshControl(&page, Args(Fields({u"CTRL(40)", u"0", u"1"})));
        EXPECT_EQ(controls.GetControlValueById(40), CString(u"Ana"));
        EXPECT_EQ(controls.GetControlValueById(41), CString(u"19800229"));

        // The expression is evaluated again: the name went away.
        project.QueryData(u"Update CLI Set NAME = 'Brien' Where CODE = 'C1'");
        CmdRefreshPageControls(&page, Args(Fields({u"0", u"1"})));
        EXPECT_EQ(controls.GetControlValueById(43), CString(u"0"));
        EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
    });
}

TEST_F(PageRefreshTest, TheTableHandlesOfAPageThatCannotBeReadShowTheMessage)
{
    project.AddPage(1, u"Stock", true);
    OpenProject();
    std::vector<CString> shown;
    const std::vector<TableHandle> handles =
        CreateTableHandles(&state, u"1", u"Nope.", {}, [&](const CString& text) { shown.push_back(text); });
    EXPECT_TRUE(handles.empty());
    EXPECT_EQ(shown, (std::vector<CString>{u"Error reading the controls of the page!"}));
}

// The example project as scripts/run.sh makes it: its list page fills its Table when it
// opens, and the Refresh button shows a row added behind the page's back.
#ifdef QCLIENT_MKPROJECT_PATH
TEST_F(PageRefreshTest, TheExampleRefreshButtonRefillsTheTable)
{
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    const auto made = testing_support::RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", project.DeviceRoot().string(),
                                                "--name", "Example", (examples / "Example.sql").string(),
                                                (examples / "Example-data.sql").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::filesystem::path projectFile = project.DeviceRoot() / "Example" / "Example.QPR";
    const std::filesystem::path dataFile = project.DeviceRoot() / "Example" / "Example.QDB";
    const CString projectKey = platform::GetSecretSetting(platform::SecretSetting::ProjectKey);
    testing_support::Rows ignored;
    for (const char* sql : {"Update MFPAG Set PAGEVN = 'X4' || char(2) || 'X13' Where PAGIDJ = 1",
                            "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) "
                            "Values (1, -2, 'X13', 1, 5, 'list', 901), (1, -2, 'X13', 2, 23, '', 902)"})
        ASSERT_TRUE(testing_support::ReadDatabase(projectFile, projectKey, CString(sql), ignored)) << sql;
    ASSERT_TRUE(database.Open(u"\\Example\\Example.QPR", projectKey, kDatabaseBusyTimeoutMs, false));
    ASSERT_TRUE(m_data.Open(u"\\Example\\Example.QDB", u"QClientDataKey", kDatabaseBusyTimeoutMs, false));
    state.projectDatabase = &database;
    state.dataDatabase = &m_data;
    state.mainProjectName = u"Example";
    state.ReadScreenMetrics();
    state.scaling.designWidth = 240;
    state.scaling.designHeight = 320;

    bool shown = false;
    Probe(u"list", [&](CMyFormDlg& list) {
        shown = true;
        auto* table = Control<CMyListCtrl>(list, 4);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetRowCount(), 3) << "filled by the page's OpenForm";
        ASSERT_TRUE(testing_support::ReadDatabase(
            dataFile, u"QClientDataKey",
            u"Insert Into Items (CODE, NAME, QTY, M_SYN) Values ('D500', 'O''Brien''s hook', 9, 'N')", ignored));
        ui::Window* refresh = list.Controls()->FindControlById(5)->GetWindow();
        ASSERT_NE(refresh, nullptr);
        const ui::RECT rect = refresh->GetWindowRect();
        ui::TapAt(ui::POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        ui::PumpMessages();
        EXPECT_EQ(state.sharedError.code, 0) << state.sharedError.message.ToUtf8();
        ASSERT_EQ(table->GetRowCount(), 4);
        EXPECT_EQ(table->GetCellText(3, 1), CString(u"O'Brien's hook"));
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_TRUE(shown);
}
#endif

}  // namespace
