// Text search helpers shared by the expression evaluator, the tokenizers and the
// commands that take references such as "TBL(3)" or "FILE(1)".
#include "foundation/TextSearch.h"

#include "platform/TextFind.h"

CString ExtractBetween(CString prefix, CString text, CString suffix, bool exact)
{
    const int prefixLength = prefix.GetLength();
    const int suffixLength = suffix.GetLength();
    if (exact) {
        if (text.GetLength() < prefixLength || text.GetLength() < suffixLength)
            return CString();
        if (text.Left(prefixLength).CompareNoCase(prefix) != 0 ||
            text.Right(suffixLength).CompareNoCase(suffix) != 0)
            return CString();
        return text.Mid(prefixLength, text.GetLength() - prefixLength - suffixLength);
    }
    // The first prefixLength units are skipped uncompared, so a suffix inside them cannot end the
    // result. For "TBL(3)" with "TBL(" and ")" the search starts at 4, finds 5 and returns "3".
    const int end = text.Find(suffix, prefixLength);
    if (end < 0)
        return CString();
    return text.Mid(prefixLength, end - prefixLength);
}

int StartsWith(const CString& text, const CString& prefix)
{
    return text.View().starts_with(prefix.View()) ? 1 : 0;
}

int StartsWith(const CString& text, const char16_t* prefix)
{
    // Tested first because a string view cannot be built from a null pointer; null counts as an
    // empty prefix.
    if (prefix == nullptr)
        return 1;
    return text.View().starts_with(std::u16string_view(prefix)) ? 1 : 0;
}

int CountChar(const CString& text, char16_t character)
{
    int count = 0;
    for (char16_t unit : text.Str())
        count += unit == character;
    return count;
}

int FindLastText(const CString& text, const CString& part)
{
    // Answered before the search, so the result does not rest on how FindLastPart treats an empty
    // part.
    if (part.IsEmpty())
        return text.GetLength();
    const auto index = platform::FindLastPart(text.View(), part.View());
    return index == std::u16string_view::npos ? -1 : static_cast<int>(index);
}

int FindNthChar(const CString& text, char16_t character, int n)
{
    int count = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == character) {
            // count holds the matches before i, so testing it ahead of the increment makes n
            // 0-based: in "a,b,c" the comma with n = 1 gives 3. A negative n never matches.
            if (count == n)
                return i;
            ++count;
        }
    }
    return -1;
}
