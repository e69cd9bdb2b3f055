// Cost of evaluating one stored expression that joins the results of ten built-in
// function calls (text, date, mathematics and conversion families), a million times, as
// the executor evaluates an action parameter: the whole chain through EvaluateExpression
// on an environment with the default lookups.
#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"
#include "expressions/StoredExpression.h"

#include <benchmark/benchmark.h>

namespace {

// Ten calls joined by "+" at depth 1; "¤" stands for the marker.
constexpr char16_t kExpression[] =
    u"LEFT(\"abcdef\"¤2013)¤101+¤101MID(\"abcdef\"¤2012¤2013)¤101+¤101UPPERCASE(\"xyz\")¤101+¤101"
    u"LENGTH(\"hello\")¤101+¤101COMPLETE(\"7\"¤201\"0\"¤2013¤2011¤2010)¤101+¤101"
    u"EXTRACTSTRING(\"a;b;c\"¤2012¤201\";\")¤101+¤101ROUND(3.14159¤2012)¤101+¤101"
    u"ADDDAYS(\"20240228\"¤2012)¤101+¤101STRINGTOHEX(\"AB\")¤101+¤101REPLACE(\"a-b\"¤201\"-\"¤201\"+\")";

CString StoredText()
{
    CString text(kExpression);
    text.Replace(CString(u"¤"), CString(u'\x11'));
    return text;
}

void BM_TenFunctionCalls(benchmark::State& state)
{
    ExpressionEnvironment page;
    ExecutionContext context;
    const CString expression = StoredText();
    if (EvaluateExpression(page, expression, &context, 1, kEvaluateText) != u"abcbcdXYZ5007b3.14202403014142a+b")
        state.SkipWithError("the expression gave another value");
    for (auto _ : state) {
        CString value = EvaluateExpression(page, expression, &context, 1, kEvaluateText);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TenFunctionCalls)->Iterations(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
