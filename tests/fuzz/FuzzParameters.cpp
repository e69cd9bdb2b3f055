// Fuzz target: the tokenizers and field splitting of action parameters (fields separated
// by U+0002, quoted and bracketed tokens, fields by number, part scanning, the text used
// as a stack) and the cutting of stored expression chains. Every split ends, and the
// pieces never hold more than the text.
#include "FuzzSupport.h"

#include "expressions/StoredExpression.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int field = input.ConsumeIntegralInRange<int>(-2, 40);
    const char16_t separatorChar = input.ConsumeBool() ? u'\x02' : static_cast<char16_t>(input.ConsumeIntegral<uint8_t>());
    const CString separator = fuzzing::TakeText(input, 6);
    const CString groupOpen = fuzzing::TakeText(input, 8);
    const CString groupClose = fuzzing::TakeText(input, 4);
    const CString text = fuzzing::RestText(input);
    const int limit = text.GetLength() + 2;

    {
        Tokenizer tokens(text, separatorChar);
        int length = 0;
        for (int guard = 0; tokens.HasMoreTokens(); ++guard) {
            length += tokens.NextToken().GetLength();
            if (guard > limit || length > text.GetLength())
                std::abort();
        }
        tokens.NextToken();
    }
    if (!separator.IsEmpty()) {
        Tokenizer tokens(text, separator);
        for (int guard = 0; tokens.HasMoreTokens(); ++guard)
            if (guard > limit || tokens.NextToken().GetLength() > text.GetLength())
                std::abort();
        GetDelimitedFieldByText(text, field, separator);
        int start = -1;
        int end = -1;
        for (int guard = 0; end != text.GetLength(); ++guard) {
            NextDelimitedPart(text, separator, start, end);
            if (guard > limit)
                std::abort();
        }
        SetDelimitedField(text, field, separator, groupClose);
        CountSubstring(text, separator);
        TextBefore(text, separator);
        TextAfter(text, separator);
    }
    {
        QuotedTokenizer tokens(text);
        tokens.SetSeparator(CString(separatorChar));
        tokens.groupOpen = groupOpen;
        tokens.groupClose = groupClose;
        for (int guard = 0; tokens.HasMoreTokens(); ++guard) {
            tokens.NextToken();
            if (guard > limit)
                std::abort();
        }
    }
    GetDelimitedField(text, field, separatorChar);
    {
        int start = -1;
        int end = -1;
        for (int guard = 0; end != text.GetLength(); ++guard) {
            NextDelimitedPartByChar(text, separatorChar, start, end);
            if (guard > limit)
                std::abort();
        }
    }
    {
        CString stack = text;
        PushDelimitedItem(stack, groupOpen, separatorChar);
        CString item;
        const int pushed = stack.GetLength();
        for (int guard = 0; PopDelimitedItem(stack, item, separatorChar); ++guard)
            if (guard > pushed)
                std::abort();  // every pop takes at least the separator
        // A pop that fails leaves the stack and the item as they were.
        const CString before = stack;
        const CString itemBefore = item;
        if (PopDelimitedItem(stack, item, separatorChar) || stack != before || item != itemBefore)
            std::abort();
    }
    {
        std::u16string items(text.View());
        items.push_back(u'\0');
        items.push_back(u'\0');
        JoinMultiString(items.c_str(), separator);
    }
    const CString chain = RemoveLineBreakMarkers(text);
    for (int chainClass = kChainArithmetic; chainClass <= kChainLogical; ++chainClass)
        SplitChain(chain, BuildSeparator(kExpressionMarker, chainClass, field < 0 ? 1 : field));
    DecodeControlCodes(text);
    return 0;
}
