// Fuzz target: stored expressions and conditions, evaluated as text, as numbers, as a
// comparison and as a condition on a page with a project and a data database (labels,
// record look-ups and table sums read real SQLite files). Every text ends in a value or a
// message, at any nesting.
#include "FuzzPage.h"

#include "expressions/Conditions.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::DataPage page;
    if (size < 1)
        return 0;
    const int mode = data[0] % 4;
    const CString expression = CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    page.messages.clear();
    page.tablesAdded.clear();
    switch (mode) {
    case 0: EvaluateExpression(page, expression, page.Context(), 1, kEvaluateText); break;
    case 1: EvaluateNumeric(page, expression, page.Context(), 1, kEvaluateNumeric); break;
    case 2: EvaluateComparison(page, expression, page.Context(), 1); break;
    default: EvaluateCondition(page, expression, page.Context(), 1); break;
    }
    return 0;
}
