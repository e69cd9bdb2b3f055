// Data loops over 10,000 rows or elements: an SQL text on the data database, the
// elements of an XML text (at 5,000 and 50,000) and of a JSON array, each opened once and stepped through
// with every value stored into a variable (what a loop body reads); and the pieces of a
// text at 100,000 and 1,000,000 pieces, whose cost per piece stays flat (each turn
// copied the rest of the text before: 1,000,000 pieces took over 85 s).
#include "actions/ExecutionContext.h"
#include "actions/Executor.h"
#include "commands/database/DataLoops.h"
#include "runtime/Query.h"
#include "support/BenchPage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRows = 10000;

// The data database with its rows, reached through the host's data sources.
class LoopHost : public BenchDataHost {
public:
    LoopHost() : BenchDataHost("loops")
    {
        Query query(&Data());
        query.Execute(u"Create Table ITEMS(ID Integer, NAME Text, M_SYN Text)");
        query.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                      CString(std::to_string(kRows)) + u") Insert Into ITEMS Select i, 'Item ' || i, 'N' From n");
    }
};

using LoopPage = BenchPage;

// Opens the loop and steps it to its end; the number of turns.
int RunLoop(LoopPage& page, const CString& parameters)
{
    ExecutionContext context;
    CommandArgs args;
    args.parameters = parameters;
    args.context = &context;
    FlowBlock block;
    block.kind = FlowBlockKind::Loop;
    if (!CmdLoopOpen(page, args, block))
        return -1;
    int turns = 0;
    while (LoopFetchNext(page, block, &context, 70))
        ++turns;
    return turns;
}

void RunBenchmark(benchmark::State& state, const CString& parameters)
{
    LoopHost host;
    LoopPage page(&host);
    for (auto _ : state) {
        const int turns = RunLoop(page, parameters);
        if (turns != kRows)
            state.SkipWithError("the loop did not visit every row");
        benchmark::DoNotOptimize(turns);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_DataLoopSqlText(benchmark::State& state)
{
    RunBenchmark(state, u"\x02" u"4\x02\x02\"Select ID, NAME From ITEMS\"\x02VAR(1)\x04VAR(2)\x02\x02");
}

// The elements of "<r><item id='0'>Item</item>...</r>"; state.range(0) elements. Each turn
// goes on from where the last one ended, so 50,000 elements cost about ten times 5,000
// (a search from the root each turn took 29 s for 50,000).
void BM_DataLoopXml(benchmark::State& state)
{
    const int elements = static_cast<int>(state.range(0));
    std::u16string xml = u"<r>";
    for (int index = 0; index < elements; ++index)
        xml += u"<item id='" + CString(std::to_string(index)).Str() + u"'>Item</item>";
    xml += u"</r>";
    LoopHost host;
    LoopPage page(&host);
    const CString parameters =
        u"\x02" u"6\x02\"" + CString(xml) + u"\"\x02\"item\"\x02" u"0\x02VAR(1)\x02\"id\"\x05VAR(2)";
    for (auto _ : state) {
        const int turns = RunLoop(page, parameters);
        if (turns != elements)
            state.SkipWithError("the loop did not visit every element");
        benchmark::DoNotOptimize(turns);
    }
    state.SetItemsProcessed(state.iterations() * elements);
}

void BM_DataLoopJson(benchmark::State& state)
{
    std::u16string json = u"[";
    for (int index = 0; index < kRows; ++index)
        json += (index > 0 ? u"," : u"") + CString(std::to_string(index)).Str();
    json += u"]";
    RunBenchmark(state, u"\x02" u"8\x02\"" + CString(json) + u"\"\x02VAR(1)\x02VAR(2)");
}

// The pieces of "x,x,...,x" in a variable; state.range(0) pieces.
void BM_DataLoopTextPieces(benchmark::State& state)
{
    const int pieces = static_cast<int>(state.range(0));
    std::u16string text;
    text.reserve(static_cast<size_t>(pieces) * 2);
    for (int index = 0; index < pieces; ++index)
        text += index > 0 ? u",x" : u"x";
    LoopHost host;
    LoopPage page(&host);
    const CString parameters = u"\x02" u"5\x02\"" + CString(text) + u"\"\x02\",\"\x02VAR(1)";
    for (auto _ : state) {
        const int turns = RunLoop(page, parameters);
        if (turns != pieces)
            state.SkipWithError("the loop did not hand out every piece");
        benchmark::DoNotOptimize(turns);
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}

}  // namespace

BENCHMARK(BM_DataLoopTextPieces)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_DataLoopSqlText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataLoopXml)->Unit(benchmark::kMillisecond)->Arg(5000)->Arg(50000);
BENCHMARK(BM_DataLoopJson)->Unit(benchmark::kMillisecond);
