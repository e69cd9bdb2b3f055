// Cost of the grouped conversions of the expression functions HEXTOBIN and BINTOHEX on
// long texts: 200,000 hexadecimal digits to 800,000 binary digits and back.
#include "foundation/HexText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

CString Digits(int pairs)
{
    std::u16string text;
    text.reserve(static_cast<size_t>(pairs) * 2);
    for (int pair = 0; pair < pairs; ++pair)
        text += pair % 2 == 0 ? u"A5" : u"0F";
    return CString(std::move(text));
}

void BM_HexToBin200000Digits(benchmark::State& state)
{
    const CString hex = Digits(100000);
    for (auto _ : state) {
        CString bits = HexToBin(hex);
        benchmark::DoNotOptimize(bits);
    }
    state.SetItemsProcessed(state.iterations() * hex.GetLength());
}
BENCHMARK(BM_HexToBin200000Digits)->Unit(benchmark::kMillisecond);

void BM_BinToHex800000Digits(benchmark::State& state)
{
    const CString bits = HexToBin(Digits(100000));
    for (auto _ : state) {
        CString hex = BinToHex(bits);
        benchmark::DoNotOptimize(hex);
    }
    state.SetItemsProcessed(state.iterations() * bits.GetLength());
}
BENCHMARK(BM_BinToHex800000Digits)->Unit(benchmark::kMillisecond);

}  // namespace
