// Cutting stored expressions into chains: separators, line-break markers and the
// left-to-right part scan shared by every evaluator.
#include "expressions/StoredExpression.h"

#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"

// Builds the separators and cuts, tests and judges the texts that evaluators pass around. An
// evaluator makes the separator for its class and depth and hands it to SplitChain. The zero below
// depth 10 matters: unpadded, depth 1 would give "11", which also begins depth 10's "110".
CString BuildSeparator(char16_t marker, int chainClass, int depth)
{
    CString separator(marker);
    separator += IntToString(chainClass);
    if (depth < 10)
        separator += u'0';
    separator += IntToString(depth);
    return separator;
}

bool HoldsMarker(const CString& text)
{
    return text.Find(kExpressionMarker) >= 0;
}

CString RemoveLineBreakMarkers(CString text)
{
    if (text.Find(CString(kLineBreakMarker)) >= 0)
        text.Replace(CString(kLineBreakMarker), CString());
    return text;
}

std::vector<CString> SplitChain(const CString& text, const CString& separator)
{
    std::vector<CString> parts;
    int start = -1;
    int end = -1;
    // The body runs before the test, so even an empty text yields one part.
    do
        parts.push_back(NextDelimitedPart(text, separator, start, end));
    while (end != text.GetLength());
    return parts;
}

CString InvalidOperationMessage(const char16_t* prefix, const CString& operatorText)
{
    return CString(prefix) + operatorText + kInvalidOperationSuffix;
}

bool IsTrueValue(const CString& value)
{
    return StringToInt(value) != 0;
}
