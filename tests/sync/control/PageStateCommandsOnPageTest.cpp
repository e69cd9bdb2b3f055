// Command 88 (communication message texts) and command 180 (was anything drawn on a Draw
// control) on real pages, each as a table of cases: slots in and out of range, repeated
// and emptied; a Draw control of the page and one on the current item of a Looper,
// before and after a stroke of the stylus and a clear.
#include "LocalCommandsTestSupport.h"

#include "controls/CMyLooper.h"
#include "controls/CMySignature.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/MessageTables.h"

#include <map>

namespace sync_control_test {
namespace {

std::vector<CString> CommMessages(const AppState& state)
{
    std::vector<CString> texts;
    for (int index = 0; index < kCommMessageCount; ++index)
        texts.push_back(state.messages.GetCommMessage(index));
    return texts;
}

class CommMessagesCommandTest : public LocalCommandsTest {};

TEST_F(CommMessagesCommandTest, EntriesReplaceTheirSlotsOnly)
{
    struct Case {
        const char16_t* parameter;
        std::map<int, CString> changed;  // slot number (from 1) -> text
    };
    const Case cases[] = {
        {u"", {}},
        {u"1§\"Connecting...\"", {{1, u"Connecting..."}}},
        {u"0§\"zero\"¦61§\"sixty-one\"¦x§\"not a number\"¦-3§\"minus\"", {}},
        {u"5§\"first\"¦5§\"second\"", {{5, u"second"}}},
        {u"49§\"\"¦60§\"Last\"", {{49, u""}, {60, u"Last"}}},
        // Slot 56 (entry 55) has no default of its own and is set like any other; slot 55
        // (entry 54) loses its default "Yes" to a text that differs from it.
        {u"56§\"Yes\"¦55§\"Sim\"¦54§\"Retry\"°101+°101\"!\"", {{56, u"Yes"}, {55, u"Sim"}, {54, u"Retry!"}}},
    };
    std::vector<std::vector<Row>> pages;
    std::vector<std::vector<CString>> before(std::size(cases));
    std::vector<std::vector<CString>> after(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CString name = IntToString(static_cast<int>(i));
        pages.push_back({
            {212, u""},  // a commit without a transaction leaves an error that 88 keeps
            Check(u"before " + name, [&, i](CMyFormDlg&) {
                state.messages.SetDefaultCommMessages();
                before[i] = CommMessages(state);
            }),
            {88, Fields(cases[i].parameter)},
            Check(u"after " + name, [&, i](CMyFormDlg&) { after[i] = CommMessages(state); }),
            Report({u"ERRORCODE"}),
        });
    }
    const std::vector<PageReports> reports = RunEach(pages);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(CString(cases[i].parameter).ToUtf8());
        std::vector<CString> expected = before[i];
        for (const auto& [slot, text] : cases[i].changed)
            expected[slot - 1] = text;
        EXPECT_EQ(after[i], expected);
        EXPECT_EQ(LastReport(reports[i]), std::vector<CString>{u"-106"}) << "the error record is left alone";
    }
    EXPECT_EQ(before[0][0], CString(u"Establishing local connection..."));
    EXPECT_EQ(before[0][54], CString(u"Yes")) << "the defaults fill entries 0 to 54";
    EXPECT_EQ(before[0][55], CString(u"")) << "no default for entry 55";
    EXPECT_EQ(after[4][59], CString(u"Last"));
    EXPECT_EQ(before[5][59], CString(u"")) << "the defaults empty what an earlier run set beyond them";
}

// ---- The Draw control query -----------------------------------------------------------

constexpr int kDrawId = 10;
constexpr int kLabelId = 11;
constexpr int kLooperId = 20;
constexpr int kItemLabelId = 21;
constexpr int kItemDrawId = 22;
constexpr int kDrawType = 7;
constexpr int kLooperType = 13;

class DrawingStateCommandTest : public LocalCommandsTest {
protected:
    void SetUp() override
    {
        LocalCommandsTest::SetUp();
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}});
        for (const char16_t* code : {u"A1", u"A2", u"A3"})
            ASSERT_TRUE(project.InsertDataRow(u"ART", {{u"COD", code}}));
    }
    void AddControls()
    {
        project.AddControl(1, kDrawId, kDrawType, u"Sign",
                           {{u"PGDYPS", u"10"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
        project.AddControl(1, kLabelId, testing_support::kLabelControl, u"Note", {{u"PGDYPS", u"80"}});
        project.AddControl(1, kLooperId, kLooperType, u"Loop",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                            {u"PGDYPS", u"120"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"150"}, {u"PGDCWP", u"200"},
                            {u"PGDCHP", u"50"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                            {u"PGDSRB", u"-2"}});
        project.AddControl(1, kItemLabelId, testing_support::kLabelControl, u"Code",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"60"},
                            {u"PGDHGT", u"18"}});
        project.AddControl(1, kItemDrawId, kDrawType, u"ItemSign",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"70"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"100"},
                            {u"PGDHGT", u"40"}});
        project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                  {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
    }

    static CMyLooper& LooperOf(CMyFormDlg& page)
    {
        auto* looper = dynamic_cast<CMyLooper*>(page.Controls()->FindControlByIdAndType(kLooperId, kLooperType));
        EXPECT_NE(looper, nullptr);
        return *looper;
    }
    // A short stroke of the stylus across the Draw control's window.
    static void Stroke(CMySignature& draw)
    {
        const auto at = [&draw](int x, int y) {
            ui::POINT point{x, y};
            ui::ClientToScreen(draw.GetSafeHwnd(), &point);
            return point;
        };
        ui::InjectMouse(ui::WM_LBUTTONDOWN, at(5, 5), ui::MK_LBUTTON);
        ui::InjectMouse(ui::WM_MOUSEMOVE, at(30, 20), ui::MK_LBUTTON);
        ui::InjectMouse(ui::WM_LBUTTONUP, at(30, 20), 0);
        ui::PumpMessages();
    }
    static CMySignature* ItemDraw(CMyFormDlg& page, int item)
    {
        ControlContainer* container = LooperOf(page).GetItem(item);
        return container != nullptr ? dynamic_cast<CMySignature*>(container->FindOwnControl(kItemDrawId)) : nullptr;
    }
};

TEST_F(DrawingStateCommandTest, ReportsTheDrawnFlagOfTheControlItFinds)
{
    AddControls();
    const auto query = [](const char16_t* control) {
        return Row{180, Fields((CString(control) + u"¤VAR(1)").GetString())};
    };
    const Row reset{33, Fields(u"VAR(1)¤1¤\"kept\"")};
    struct Step {
        Row action;
        const char16_t* expected;  // VAR(1) afterwards
    };
    const Step steps[] = {
        {query(u"CTRL(10)"), u"0"},  // never touched
        {Check(u"stroke", [](CMyFormDlg& page) { Stroke(*FindDrawControl(page, kDrawId)); }), u"0"},
        {query(u"CTRL(10)"), u"1"},
        {Row{14, Fields(u"CTRL(10)¤0¤0¤0¤0")}, u"1"},  // clear the whole drawing
        {query(u"CTRL(10)"), u"0"},
        {Check(u"stroke again", [](CMyFormDlg& page) { Stroke(*FindDrawControl(page, kDrawId)); }), u"0"},
        {Row{14, Fields(u"CTRL(10)¤0¤0¤20¤20")}, u"0"},  // part of it: still drawn on
        {query(u"CTRL(10)"), u"1"},
        {reset, u"kept"},
        {query(u"CTRL(11)"), u"kept"},  // a Label
        {query(u"CTRL(99)"), u"kept"},  // no such control
        {query(u"CTRL(10"), u"kept"},   // not of the form CTRL(n)
        // The Looper's items: item 1 is drawn on, then item 0 is made current.
        {Check(u"fill", [](CMyFormDlg& page) {
             CMyLooper& looper = LooperOf(page);
             EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
             ui::PumpMessages();
             CMySignature* second = ItemDraw(page, 1);
             ASSERT_NE(second, nullptr);
             Stroke(*second);  // the tap makes item 1 current too
             EXPECT_TRUE(second->IsDrawnOn());
             looper.SelectionChanged(0, false);
         }),
         u"kept"},
        {query(u"CTRL(22)"), u"0"},
        {Check(u"select", [](CMyFormDlg& page) { LooperOf(page).SelectionChanged(1, false); }), u"0"},
        {query(u"CTRL(22)"), u"1"},
    };
    std::vector<Row> rows;
    for (const Step& step : steps) {
        rows.push_back(step.action);
        rows.push_back(Report({u"VAR(1)", u"ERRORCODE"}));
    }
    const PageReports reports = RunOne(rows);
    ASSERT_EQ(reports.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i], (std::vector<CString>{steps[i].expected, u"0"}));
    }
}

}  // namespace
}  // namespace sync_control_test
