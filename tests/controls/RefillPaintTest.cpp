// A search Input whose change event refreshes a list of 150 visits out of 450 on a
// headless page: a Looper (two Labels an item), a Table (two columns), a List or a Combo.
// Each key typed into the Input refills the list in the page's thread, and the list is
// painted once per refill, not once per row; the rows are those of the whole text typed.
#include "ControlTestSupport.h"

#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "controls/ItemListControl.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/PaintCount.h"
#include "runtime/Query.h"

#include <gtest/gtest.h>

namespace {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::FieldValues;

// These ids are also spelled out as text, CTRL(2) in the list's filter and CTRL(20) in the refresh
// action, so a change here must be made there too.
constexpr int kInputId = 2;
constexpr int kListId = 20;
// FillVisits numbers its rows 1 to 450 and gives the AB names to multiples of 3: 450 / 3 = 150.
// Both "A" and "AB" match exactly these rows, since the others begin with "Z".
constexpr int kMatching = 150;

constexpr int kCombo = 6;
constexpr int kList = 8;
constexpr int kTable = 9;
constexpr int kLooper = 13;

// The test parameter is the control kind, which decides the fields and child records AddPage
// writes and how RowsOf counts.
class RefillPaintTest : public controls_test::DataControlPageTest, public testing::WithParamInterface<int> {
protected:
    // Page 1: the Input, the list of `kind` under it over VIS, filtered by the names that
    // begin with the Input's text; the Input's X6 refreshes the list (command 24).
    void AddPage(int kind)
    {
        project.AddPage(1, u"Visits", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"VIS", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"NAME", 1, u"50"}});
        project.AddControl(1, kInputId, testing_support::kInputControl, u"Search",
                           {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"22"},
                            {u"PGDEVN", u"X6"}});
        // The filter takes the Input's text when the list is filled: "AB" makes the pattern AB%,
        // which finds "AB visit 3" but not "Z visit 4".
        FieldValues fields{{u"PGDTOS", u"2"},   {u"PGDFVR", u"2.4"}, {u"PGDFLT", u"NAME Like CTRL(2) || '%'"},
                           {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},   {u"PGDYPS", u"24"},
                           {u"PGDWDT", u"240"}, {u"PGDHGT", kind == kCombo ? u"24" : u"250"}};
        // The List and the Combo name their one column in their own fields; the Looper and the
        // Table get theirs from the MFPTD records written below.
        if (kind == kLooper) {
            fields.insert(fields.end(), {{u"PGDCWP", u"240"}, {u"PGDCHP", u"40"}, {u"PGDNCP", u"1"}});
        } else if (kind != kTable) {
            fields.insert(fields.end(), {{u"PGDCTB", u"VIS"}, {u"PGDCCL", u"NAME"}});
        }
        project.AddControl(1, kListId, kind, u"Visits", fields);
        int order = 0;
        for (const char16_t* column : {u"COD", u"NAME"}) {
            ++order;
            if (kind == kLooper) {
                // Orders 1 and 2 give Labels 21 and 22, placed at x = 0 and x = 100 so that they
                // stand side by side in an item.
                const int label = kListId + order;
                project.AddControl(1, label, testing_support::kLabelControl, CString(u"L") + IntToString(label),
                                   {{u"PGDPID", IntToString(kListId)}, {u"PGDXPS", IntToString(order * 100 - 100)},
                                    {u"PGDYPS", u"2"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"20"}});
                // For a Looper the record ties the column to its Label by id, COD to CTRL(21) and
                // NAME to CTRL(22), so the ids must agree with those just added.
                project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kListId)}, {u"PTDPAR", u"0"},
                                          {u"PTDORD", IntToString(order)}, {u"PTDIDP", u"VIS"}, {u"PTDSCI", column},
                                          {u"PTDTCT", u"CTRL(" + IntToString(label) + u")"}, {u"PTDTPR", u"0"}});
            } else if (kind == kTable) {
                project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kListId)}, {u"PTDPAR", u"0"},
                                          {u"PTDORD", IntToString(order)}, {u"PTDIDP", u"VIS"}, {u"PTDSCI", column},
                                          {u"PTDTXT", column}, {u"PTDWDT", u"100"}, {u"PTDVSB", u"1"},
                                          {u"PTDIPT", u"1"}});
            }
        }
        const CString separator = kSeparator;
        project.AddAction(1, kInputId, u"X6", 1, 24,
                          u"CTRL(20)" + separator + u"1" + separator + u"0" + separator + u"0" + separator + u"0" +
                              separator + u"0");
        // The name "up" must match the one the test gives to Probe, or its checks are not run.
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
    }

    // VIS: 450 visits, every third one's name beginning with "AB".
    void FillVisits()
    {
        OpenDataDatabase();
        Query fill(&dataDatabase);
        // The recursion adds a row while i is below 450, so the last step goes from 449 to 450 and
        // the table ends with exactly 450 rows.
        ASSERT_TRUE(fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 450) "
                                 u"Insert Into VIS(COD, NAME, M_SYN) Select printf('V%05d', i), Case When i % 3 = 0 "
                                 u"Then 'AB visit ' || i Else 'Z visit ' || i End, 'Y' From n"));
    }

    // Controls built on ItemListControl are counted by their item collection; for the rest the
    // control's own item count is asked.
    static int32_t RowsOf(ControlBase& control)
    {
        if (auto* list = dynamic_cast<ItemListControl*>(&control))
            return list->Items().Count();
        return control.GetItemCount();
    }
};

TEST_P(RefillPaintTest, EachKeyRefillsTheListAndPaintsItOnce)
{
    const int kind = GetParam();
    AddPage(kind);
    OpenProject();
    // The rows go in once the project is open and before RunRoot shows the page, so the list has
    // data from its first fill.
    FillVisits();
    // Set on entry to the probe and checked at the end: without it, a page whose event never
    // reached the probe would pass with nothing tested.
    bool ran = false;
    Probe(u"up", [&](CMyFormDlg& page) {
        ran = true;
        ControlBase* list = page.Controls()->FindControlById(kListId);
        ControlBase* input = page.Controls()->FindControlById(kInputId);
        ASSERT_TRUE(list != nullptr && input != nullptr && list->GetWindow() != nullptr &&
                    input->GetWindow() != nullptr);
        const ui::HWND window = list->GetWindow()->GetSafeHwnd();
        // TypeText and PressKey name no window, so the Input needs the focus for the keys to reach
        // it.
        ui::SetFocus(input->GetWindow()->GetSafeHwnd());
        // The first key is left out of the paint count: it replaces the rows of the empty filter,
        // while the steps after it start from a list already narrowed to the 150.
        ui::TypeText(u"A");
        ui::PumpMessages();
        EXPECT_EQ(RowsOf(*list), kMatching);
        // "AB", "A", "AB", "A": each a refill of the same rows over those there; "ABZ" none.
        for (const CString key : {u"B", u"\b", u"B", u"\b", u"BZ"}) {
            SCOPED_TRACE(key == u"\b" ? std::string("Backspace") : key.ToUtf8());
            // The count is cumulative, so each step compares it with the value read just before
            // its key.
            const uint64_t before = ui::PaintsOf(window);
            if (key == u"\b")
                ui::PressKey(ui::VK_BACK);
            else
                ui::TypeText(key);
            // The refill and its paint are handled through the message queue, so the queue must be
            // emptied before the rows and the paints are read.
            ui::PumpMessages();
            EXPECT_EQ(RowsOf(*list), key == u"BZ" ? 0 : kMatching);
            // "BZ" is two keys in one step, hence two refills, first for "AB" and then for "ABZ";
            // the figure of one paint applies only to the single-key steps.
            if (key != u"BZ") {
                EXPECT_EQ(ui::PaintsOf(window) - before, 1u) << "painted once for the refill";
            }
        }
        EXPECT_EQ(input->GetText(), CString(u"ABZ"));
    });
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefillPaintTest, testing::Values(kLooper, kTable, kList, kCombo),
                         [](const testing::TestParamInfo<int>& info) {
                             // GoogleTest needs a different name for each parameter. A further
                             // kind needs its own case, or it would share "Combo" with the
                             // default.
                             switch (info.param) {
                             case kLooper: return std::string("Looper");
                             case kTable: return std::string("Table");
                             case kList: return std::string("List");
                             default: return std::string("Combo");
                             }
                         });

}  // namespace
