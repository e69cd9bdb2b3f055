// Speed of the executor over one long list of value assignments, VAR(1) = VAR(1) + 1,
// on a page without windows. The command row is called through a stand-in caller that
// hands the benchmark's page to the assignment command (the page has no window).
#include "actions/ActionPage.h"
#include "actions/ControlReferenceCommands.h"
#include "actions/ExecutionContext.h"
#include "actions/Executor.h"
#include "expressions/ExpressionEnvironment.h"
#include "runtime/Variables.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class AssignPage : public ActionPage, public ExpressionEnvironment {
public:
    AssignPage() { environment.globals = &globals; }
    CMyFormDlg* CommandPage() override { return nullptr; }
    ActionEnvironment& Environment() override { return environment; }
    CString GetPageIdText() const override { return u"1"; }
    CString GetProjectPrefix() const override { return CString(); }
    bool AreEventsEnabled() const override { return true; }
    void SuspendIdleTimer() override {}
    void ResumeIdleTimer() override {}
    bool IsGoToTarget() const override { return false; }
    void EndDialog(int32_t) override {}
    bool TakeRepaintRequest() override { return false; }
    CString TakeChangedControls() override { return CString(); }
    void InvalidatePage() override {}
    void RelayoutLoopers(int32_t) override {}
    void InvalidateControl(int32_t) override {}
    void SetActionSetTimerRunning(int32_t) override {}
    void ActionSetTimerFinished(int32_t, const CString&) override {}
    ExpressionEnvironment& Expressions() override { return *this; }
    const VariableTable* GetApplicationVariables() const override { return &globals.MainTable(); }

    GlobalVariables globals;
    ActionEnvironment environment;
};

AssignPage* g_page = nullptr;

int32_t CallOnBenchPage(const CommandEntry&, CMyFormDlg*, CommandArgs args, const CommandCall& call)
{
    return RunAssignValue(*g_page, std::move(args), call.controlId);
}

void BM_ExecuteAssignments(benchmark::State& state)
{
    constexpr int kActions = 1'000'000;
    AssignPage page;
    g_page = &page;
    SetCommandCaller(CallOnBenchPage);
    const CString parameters(u"VAR(1)\x02" u"0\x02" u"VAR(1)\x11" u"101+\x11" u"1011");
    std::vector<int32_t> codes(kActions, 33);
    for (auto _ : state) {
        state.PauseTiming();
        page.globals.MainTable().Reset();
        std::vector<CommandArgs> records(kActions);
        for (CommandArgs& record : records)
            record.parameters = parameters;
        state.ResumeTiming();
        ExecuteActions(page, records, codes, -2, CString(), CString(), 0, {}, nullptr,
                       std::make_unique<ExecutionContext>(), nullptr, false);
        if (page.globals.MainTable().GetValue(1) != CString(u"1000000"))
            state.SkipWithError("the list did not count to one million");
    }
    SetCommandCaller(nullptr);
    g_page = nullptr;
    state.SetItemsProcessed(state.iterations() * kActions);
}

}  // namespace

BENCHMARK(BM_ExecuteAssignments)->Unit(benchmark::kMillisecond)->Iterations(2);
