// The script command's cost per run against its anchor: 10,000 runs of a small arithmetic
// script through the command (splice, fresh engine, evaluation, store into VAR(1)) beside
// 10,000 bare Duktape create-evaluate-destroy runs of the same script. And the splicing of
// a script of 5,000 and 50,000 spliced values, whose time grows as the script does (each
// value copied the whole script and searched it again from its start before).
#include "commands/system/ScriptCommand.h"
#include "support/FakeCommandPage.h"

#include <benchmark/benchmark.h>
#include <duktape.h>

namespace {

constexpr int kRuns = 10'000;
constexpr char kScript[] = "var a = 17, b = 25; (a * b + 3) / 4 - Math.floor(a / 3)";

void BM_ScriptCommand(benchmark::State& state)
{
    testing_support::FakeCommandPage page;
    CommandArgs args;
    args.parameters = u"\x02\x02VAR(1)\x02" + CString(kScript) + u"\x02";
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            if (RunScriptCommand(page, args) != 1) {
                state.SkipWithError("the script failed");
                return;
            }
        }
    }
    if (page.globals.MainTable().GetValue(1) != CString(u"102"))
        state.SkipWithError("the script stored another value");
    state.SetItemsProcessed(state.iterations() * kRuns);
}

void BM_BareDuktapeHeaps(benchmark::State& state)
{
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            duk_context* context = duk_create_heap_default();
            duk_peval_string(context, kScript);
            benchmark::DoNotOptimize(duk_get_number(context, -1));
            duk_destroy_heap(context);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRuns);
}

void BM_SpliceManyValues(benchmark::State& state)
{
    testing_support::FakeCommandPage page;
    const int values = static_cast<int>(state.range(0));
    CString script;
    for (int value = 0; value < values; ++value)
        script += u"\x06" u"7\x06, \x05\"a\"\x05, ";
    size_t length = 0;
    for (auto _ : state)
        length = SpliceScriptText(page, script, nullptr).GetLength();
    if (length != static_cast<size_t>(values) * 8)
        state.SkipWithError("the values were not spliced");
    state.SetItemsProcessed(state.iterations() * values);
}

}  // namespace

BENCHMARK(BM_SpliceManyValues)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDuktapeHeaps)->Unit(benchmark::kMillisecond);
