// Cost of building texts the way commands do: appending pieces, formatting numbers and
// converting to UTF-8 for SQLite.
#include "platform/CString.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CStringAppend(benchmark::State& state)
{
    // Six characters: the word and a U+0002 separator, so 4096 pieces make a text of 24,576
    // characters.
    const CString piece(u"field\u0002");
    for (auto _ : state) {
        // A new text each round, so the growth from empty is part of what is timed.
        CString text;
        for (int i = 0; i < state.range(0); ++i)
            text += piece;
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CStringAppend)->Arg(16)->Arg(4096);

void BM_CStringFormat(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        CString text;
        // The rising number changes the text each round; the first is row00001|3.25.
        text.Format(u"%s%05d|%.2f", u"row", ++i, 3.25);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CStringFormat);

void BM_CStringToUtf8(benchmark::State& state)
{
    CString text;
    for (int i = 0; i < 1000; ++i)
        text += u"Sm\u00f8rrebr\u00f8d ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text.ToUtf8());
    // Counts the UTF-16 input, not the UTF-8 output: 11,000 characters are 22,000 bytes a round.
    state.SetBytesProcessed(state.iterations() * text.GetLength() * 2);
}
BENCHMARK(BM_CStringToUtf8);

}  // namespace
