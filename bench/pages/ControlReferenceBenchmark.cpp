// Controls found by their number on pages of many controls: 1,000 pairs of a write and a
// read through CTRL(n) (the assignment of a value and its evaluation, as a project's
// rows do them) on a page of n Labels, for n of 5,000 and 50,000. The page finds a
// control by its number through an index, so the time per pair stays flat as the page
// grows (each reference walked the page's control list before: 1,000 pairs on 50,000
// controls took over a second). And 1,000 moves of the focus to the next Input (36 with
// "1") on pages of 2,000 and 20,000 Inputs: the move finds the focused control, its place
// in the focus order and the next one without walking the page.
#include "../support/BenchProjectPage.h"

#include "actions/ReferenceAssignment.h"
#include "controls/Controls.h"
#include "expressions/EvaluateExpression.h"
#include "foundation/Conversions.h"
#include "pages/PageCommands.h"
#include "platform/ui/Input.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPairs = 1000;
constexpr int kFirstId = 1000;

// Sets the page up and opens its project, whose page 1 holds `labels` controls of the
// type (1 Labels, 2 Inputs) numbered from 1000, in rows of six.
void OpenPageOfControls(BenchProjectPage& page, int labels, int type)
{
    BenchProjectPage::SetUpTestSuite();
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Many", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"opened");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.project.QueryProject(
        u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i + 1 < " + IntToString(labels) +
        u") Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDNOM, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFOR, "
        u"PGDFNT, PGDFNS, PGDFNC, PGDBCR, PGDTXT) Select 1, " + IntToString(kFirstId) +
        u" + i, " + IntToString(type) + u", 'C' || i, (i % 6) * 40, 10 + (i / 6) * 12, 38, 10, 1, 1, 1000 + i, 'Tahoma', 7, "
        u"'000000000', '255255255', 'L' || i From n");
    page.OpenProject();
}

void ControlReferencesOnPageOfManyControls(benchmark::State& state)
{
    const int labels = static_cast<int>(state.range(0));
    BenchProjectPage page;
    OpenPageOfControls(page, labels, 1);
    // The references spread over the whole page: every control is as far as any other.
    std::vector<CString> references;
    for (int pair = 0; pair < kPairs; ++pair)
        references.push_back(u"CTRL(" + IntToString(kFirstId + static_cast<int>((int64_t{pair} * 7919) % labels)) +
                             u")");
    bool readBack = true;
    page.Probe(u"opened", [&](CMyFormDlg& form) {
        int round = 0;
        for (auto _ : state) {
            const CString value = IntToString(++round);
            for (const CString& reference : references) {
                AssignToReference(form, reference, value, true, true, nullptr);
                readBack = readBack && EvaluateExpression(form.Expressions(), reference, nullptr, 1, 1) == value;
            }
        }
    });
    if (page.RunRoot(1) != 0 || !readBack)
        state.SkipWithError("the page did not open, or a control did not read back what was written");
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.SetLabel(std::to_string(kPairs) + " writes and reads on " + std::to_string(labels) + " controls");
    page.TearDown();
}
BENCHMARK(ControlReferencesOnPageOfManyControls)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void FocusMovesOnPageOfManyInputs(benchmark::State& state)
{
    const int inputs = static_cast<int>(state.range(0));
    BenchProjectPage page;
    OpenPageOfControls(page, inputs, 2);
    bool moved = true;
    page.Probe(u"opened", [&](CMyFormDlg& form) {
        CommandArgs first;
        first.parameters = u"CTRL(" + IntToString(kFirstId) + u")";
        CmdMoveFocus(&form, first);
        for (auto _ : state) {
            for (int move = 0; move < kPairs; ++move) {
                CommandArgs next;
                next.parameters = u"1";
                CmdMoveFocus(&form, next);
            }
        }
        moved = ui::GetFocus() != ui::HWND();
    });
    if (page.RunRoot(1) != 0 || !moved)
        state.SkipWithError("the page did not open, or no Input had the focus");
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.SetLabel(std::to_string(kPairs) + " moves on " + std::to_string(inputs) + " Inputs");
    page.TearDown();
}
BENCHMARK(FocusMovesOnPageOfManyInputs)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
