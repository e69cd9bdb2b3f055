// The refresh of each new item's controls while a Looper fills, switched on by the
// page's own refresh command (24 with the first refresh option): every kind the page's
// refresh reloads is reloaded with the new item current (lookups, value expressions,
// Charts, automatic dates, answer lists), the second option reaches the item's controls,
// and what fails is reported with the Looper.
#include "ListControlsSupport.h"

#include "controls/CMyChart.h"
#include "controls/CMyLooper.h"
#include "platform/ui/MessageBox.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

constexpr int kChartControl = 12;
constexpr int kLooperControl = 13;
constexpr int kBoundLabelControl = 14;
constexpr int kAssignValueCode = 33;
constexpr int kRefreshControlCode = 24;
constexpr int kCloseFormCode = 23;

constexpr int kLooperId = 20;
constexpr int kCodeLabel = 21;
constexpr int kLookupInput = 22;
constexpr int kExpressionLabel = 23;
constexpr int kItemChart = 24;
constexpr int kDateInput = 25;
constexpr int kItemCombo = 26;

CString Fields(std::initializer_list<CString> fields)
{
    CString text;
    for (const CString& field : fields)
        text += (text.IsEmpty() ? CString() : CString(kSeparator)) + field;
    return text;
}

class LooperItemRefreshTest : public ListControlsTest {
protected:
    void SetUp() override
    {
        ListControlsTest::SetUp();
        project.AddPage(1, u"Items", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 2}});
        project.AddDataTable(2, u"NAMES", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"TXT"}});
        for (int i = 0; i < 3; ++i) {
            const CString code = CString::Formatted(u"A%d", i);
            project.InsertDataRow(u"ART", {{u"COD", code}, {u"QTY", IntToString(i + 1)}});
            project.InsertDataRow(u"NAMES", {{u"COD", code}, {u"TXT", u"Name of " + code}});
        }
        // A Looper over ART: each item shows its code in a Label and holds a lookup of
        // its name, an expression over its code, a Chart of the rows up to its code, an
        // automatic date and a Combo of the codes.
        project.AddControl(1, kLooperId, kLooperControl, u"Loop",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDWDT", u"200"},
                            {u"PGDHGT", u"200"}, {u"PGDCWP", u"200"}, {u"PGDCHP", u"60"}, {u"PGDNCP", u"1"},
                            {u"PGDLOP", u"1"}, {u"PGDEVN", u"X6"}});
        project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kLooperId)}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"},
                                  {u"PTDIDP", u"ART"}, {u"PTDSCI", u"COD"},
                                  {u"PTDTCT", u"CTRL(" + IntToString(kCodeLabel) + u")"}, {u"PTDTPR", u"0"}});
        AddItemControl(kCodeLabel, kLabelControl, u"Code", {});
        AddItemControl(kLookupInput, kInputControl, u"Name",
                       {{u"PGDSID", u"NAMES"}, {u"PGDSFD", u"COD"}, {u"PGDDFD", u"TXT"}, {u"PGDLEP", u"CTRL(21)"}});
        AddItemControl(kExpressionLabel, kBoundLabelControl, u"Shout",
                       {{u"PGDLEP", Concatenation({u"CTRL(21)", Text(u"!")})}});
        AddItemControl(kItemChart, kChartControl, u"Bars",
                       {{u"PGDSTP", u"2"}, {u"PGDTOS", u"3"}, {u"PGDFVR", u"3.0"},
                        {u"PGDSQA", Concatenation({Text(u"Select COD, QTY, '' From ART Where COD <= '"), u"CTRL(21)",
                                                   Text(u"' Order By COD")})}});
        AddItemControl(kDateInput, kInputControl, u"Today", {{u"PGDIPT", u"4"}, {u"PGDATF", u"1"}});
    }

    void AddItemControl(int id, int kind, const CString& name, FieldValues values)
    {
        values.emplace_back(u"PGDPID", IntToString(kLooperId));
        values.emplace_back(u"PGDXPS", u"0");
        values.emplace_back(u"PGDYPS", u"0");
        values.emplace_back(u"PGDWDT", u"40");
        values.emplace_back(u"PGDHGT", u"18");
        project.AddControl(1, id, kind, name, values);
    }
    // A Combo in each item: of the codes of ART, or of a table that is not there.
    void AddItemCombo(const CString& table)
    {
        AddItemControl(kItemCombo, kComboControl, u"Kinds",
                       {{u"PGDTOS", u"2"}, {u"PGDCTB", table}, {u"PGDCCL", u"COD"}, {u"PGDFVR", u"2.4"}});
    }

    // The page's OpenForm refreshes the Looper with command 24 and the two refresh
    // options, keeps the error message in VAR(7) and runs `check`.
    void RunPage(const CString& firstOption, const CString& secondOption,
                 const std::function<void(CMyFormDlg&, CMyLooper&)>& check, const CString& fillOption = u"0")
    {
        project.AddAction(1, -2, u"X13", 1, kRefreshControlCode,
                          Fields({u"CTRL(20)", u"1", u"0", fillOption, firstOption, secondOption}));
        project.AddAction(1, -2, u"X13", 2, kAssignValueCode, Fields({u"VAR(7)", u"1", u"ERRORMSG"}));
        project.AddAction(1, -2, u"X13", 3, kProbeCode, u"filled");
        project.AddAction(1, -2, u"X13", 4, kCloseFormCode, u"");
        OpenProject();
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &dataDatabase;
        bool ran = false;
        Probe(u"filled", [&](CMyFormDlg& page) {
            auto* looper = ControlOf<CMyLooper>(page, kLooperId);
            ASSERT_NE(looper, nullptr);
            ran = true;
            check(page, *looper);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    CString ErrorMessage() { return state.globals.MainTable().GetValue(7); }

    // Each of the three items with every kind of its controls reloaded for its row.
    void ExpectEveryKindReloaded(CMyLooper& looper)
    {
        EXPECT_EQ(ErrorMessage(), CString());
        ASSERT_EQ(looper.GetItemCount(), 3);
        EXPECT_EQ(looper.GetCurrentIndex(), -1) << "the current item is back after the fill";
        for (int i = 0; i < 3; ++i) {
            ControlContainer* item = looper.GetItem(i);
            ASSERT_NE(item, nullptr);
            const CString code = CString::Formatted(u"A%d", i);
            EXPECT_EQ(item->GetControlValueById(kCodeLabel), code);
            EXPECT_EQ(item->GetControlValueById(kLookupInput), u"Name of " + code) << i;
            EXPECT_EQ(item->GetControlValueById(kExpressionLabel), code + u"!") << i;
            auto* chart = dynamic_cast<CMyChart*>(item->FindOwnControl(kItemChart));
            ASSERT_NE(chart, nullptr);
            EXPECT_EQ(chart->m_nPointCount, i + 1) << i;
            EXPECT_FALSE(item->GetControlValueById(kDateInput).IsEmpty()) << i;
            ControlBase* combo = item->FindOwnControl(kItemCombo);
            EXPECT_EQ(combo->GetItemCount(), 3) << i;
            EXPECT_TRUE(combo->copyPreviousItemContent) << "the second option reached the item: " << i;
        }
        EXPECT_TRUE(looper.copyPreviousItemContent) << "the option stays while the items need it";
    }
};

// Regression: the Looper never took the first refresh option from the refresh command,
// and its own refresh of a new item filled only Tables, Loopers, Radio groups, Combos
// and Lists: lookups, expressions, Charts and automatic dates stayed empty.
TEST_F(LooperItemRefreshTest, EveryKindTheRefreshReloadsIsReloadedWithTheNewItemCurrent)
{
    AddItemCombo(u"ART");
    RunPage(u"1", u"1", [&](CMyFormDlg&, CMyLooper& looper) { ExpectEveryKindReloaded(looper); });
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

// Regression: a background fill ended when its last item was made, while the refreshes
// of its items still waited in the page's queue: the list that started it read every
// item's lookup and expression empty. The fill now runs until the page's thread has
// refreshed each item, and the list's reads wait for it, serving those refreshes: read
// at once, without the page's loop running in between, every item is whole.
TEST_F(LooperItemRefreshTest, ABackgroundFillsItemsAreWholeWhenTheListThatStartedItReadsThem)
{
    AddItemCombo(u"ART");
    RunPage(
        u"1", u"1", [&](CMyFormDlg&, CMyLooper& looper) { ExpectEveryKindReloaded(looper); }, u"1");
    EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
}

TEST_F(LooperItemRefreshTest, WithoutTheFirstOptionTheItemsAreNotRefreshed)
{
    AddItemCombo(u"ART");
    RunPage(u"0", u"1", [&](CMyFormDlg&, CMyLooper& looper) {
        ASSERT_EQ(looper.GetItemCount(), 3);
        ControlContainer* item = looper.GetItem(1);
        EXPECT_EQ(item->GetControlValueById(kCodeLabel), CString(u"A1"));
        EXPECT_EQ(item->GetControlValueById(kLookupInput), CString());
        EXPECT_EQ(item->FindOwnControl(kItemCombo)->GetItemCount(), 0);
    });
}

// Regression: a failing fill of an item's control was dropped.
TEST_F(LooperItemRefreshTest, AFailingItemControlIsReportedWithTheLooperOnce)
{
    AddItemCombo(u"GONE");
    RunPage(u"1", u"0", [&](CMyFormDlg&, CMyLooper& looper) {
        EXPECT_EQ(looper.GetItemCount(), 3) << "the items are there all the same";
        const CString message = ErrorMessage();
        EXPECT_EQ(message.Find(u"Error refreshing controls!\r\nError refreshing Table(Loop)!\r\n\t"
                               u"Error refreshing ComboBox(Kinds)!\r\n\t\t"),
                  0)
            << message.ToUtf8();
        EXPECT_EQ(message.Find(u"ComboBox(Kinds)", message.Find(u"ComboBox(Kinds)") + 1), -1)
            << "three alike items, one report";
        EXPECT_EQ(looper.GetItem(2)->GetControlValueById(kLookupInput), CString(u"Name of A2"))
            << "the other controls were refreshed all the same";
    });
}

// In the background the fill thread leaves the refresh of each new item to the page's
// thread, which shows the first failure in a message box (while the list waits for the
// fill's end).
TEST_F(LooperItemRefreshTest, ABackgroundFillRefreshesItsItemsOnThePageThread)
{
    AddItemCombo(u"GONE");
    ui::QueueMessageBoxAnswer(0);
    RunPage(
        u"1", u"0",
        [&](CMyFormDlg&, CMyLooper& looper) {
            ASSERT_EQ(looper.GetItemCount(), 3);
            for (int i = 0; i < 3; ++i) {
                ControlContainer* item = looper.GetItem(i);
                EXPECT_EQ(item->GetControlValueById(kLookupInput), CString::Formatted(u"Name of A%d", i)) << i;
                EXPECT_EQ(item->GetControlValueById(kExpressionLabel), CString::Formatted(u"A%d!", i)) << i;
            }
            const std::vector<ui::MessageBoxRecord> shown = ui::TakeMessageBoxLog();
            ASSERT_EQ(shown.size(), 1u) << "one report for the fill";
            EXPECT_EQ(shown[0].text.Find(u"Error refreshing controls!\r\nError refreshing ComboBox(Kinds)!\r\n\t"), 0)
                << shown[0].text.ToUtf8();
        },
        u"1");
}

// Items that hold only a lookup still need the refresh: the option stays on after the
// first item (items with nothing to reload turn it off, LooperTest).
TEST_F(LooperItemRefreshTest, ItemsWithOnlyALookupKeepTheOption)
{
    project.QueryProject(u"Delete From MFPGD Where PGDIDC In (23, 24, 25)");
    RunPage(u"1", u"0", [&](CMyFormDlg&, CMyLooper& looper) {
        ASSERT_EQ(looper.GetItemCount(), 3);
        EXPECT_EQ(looper.GetItem(2)->GetControlValueById(kLookupInput), CString(u"Name of A2"));
        EXPECT_TRUE(looper.copyPreviousItemContent);
    });
}

}  // namespace
}  // namespace controls_test
