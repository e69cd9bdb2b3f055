// Cost of splitting a large action parameter text the way commands do: a loop of
// NextToken over one mebi-unit text (2 MB of UTF-16) split at U+0002, and the same
// text read field by field with GetDelimitedField for comparison at small counts.
#include "foundation/Tokenizer.h"

#include <benchmark/benchmark.h>

namespace {

// About 1,048,576 units: fields of 1 to 16 characters separated by U+0002.
CString MakeParameterText(int units)
{
    CString text;
    int i = 0;
    while (text.GetLength() < units) {
        text += CString(u'a' + i % 26, 1 + i % 16);
        text += u'\u0002';
        ++i;
    }
    return text;
}

void BM_TokenizerSplit(benchmark::State& state)
{
    const CString text = MakeParameterText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Tokenizer tokenizer(text, u'\u0002');
        int tokens = 0;
        while (tokenizer.HasMoreTokens()) {
            CString token = tokenizer.NextToken();
            benchmark::DoNotOptimize(token);
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * text.GetLength() * 2);
}
BENCHMARK(BM_TokenizerSplit)->Arg(1 << 20)->Arg(1 << 10);

void BM_TokenizerSplitByText(benchmark::State& state)
{
    const CString text = MakeParameterText(1 << 20);
    for (auto _ : state) {
        Tokenizer tokenizer(text, CString(u"\u0002"));
        while (tokenizer.HasMoreTokens())
            benchmark::DoNotOptimize(tokenizer.NextToken());
    }
    state.SetBytesProcessed(state.iterations() * text.GetLength() * 2);
}
BENCHMARK(BM_TokenizerSplitByText);

// Typical command: ten parameters read one after another.
void BM_TokenizerTenParameters(benchmark::State& state)
{
    const CString text(u"TBL(1)\u0002SELECT * FROM T\u00021\u00020\u0002\u0002x\u0002y\u0002z\u0002100\u0002END");
    for (auto _ : state) {
        Tokenizer tokenizer(text, u'\u0002');
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(tokenizer.NextToken());
    }
}
BENCHMARK(BM_TokenizerTenParameters);

}  // namespace
