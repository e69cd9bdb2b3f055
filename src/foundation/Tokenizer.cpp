// The splitters of list texts: action parameters at U+0002, item lists at U+0004,
// U+0005, U+0007, U+0001 or CR, protocol fields at U+0008, SQL value lists with quotes
// and groups, and the small field and stack helpers built on the same searches.
#include "foundation/Tokenizer.h"

#include "foundation/TextSearch.h"
#include "platform/TextFind.h"

#include <string_view>

// ---- Tokenizer ---------------------------------------------------------------------

Tokenizer::Tokenizer(CString text, char16_t separator)
    : m_separatorChar(separator), m_source(std::move(text))
{
    if (m_source.IsEmpty())
        return;
    m_moreTokens = true;
    CutNextToken();
}

Tokenizer::Tokenizer(CString text, CString separator)
    : m_separatorLength(separator.GetLength()),
      m_textMode(true),
      m_separatorText(std::move(separator)),
      m_source(std::move(text))
{
    if (m_source.IsEmpty())
        return;
    m_moreTokens = true;
    CutNextToken();
}

// Cuts the token at the start of the rest off and moves the rest past its separator.
void Tokenizer::CutNextToken()
{
    const std::u16string_view source = m_source.View();
    const size_t start = static_cast<size_t>(m_restStart);
    size_t found;
    if (m_textMode)
        found = m_separatorText.IsEmpty() ? std::u16string_view::npos : platform::FindPart(source, m_separatorText.View(), start);
    else
        found = source.find(m_separatorChar, start);
    if (found == std::u16string_view::npos) {
        m_currentToken = CString(source.substr(start));
        m_restStart = m_source.GetLength();
    } else {
        m_currentToken = CString(source.substr(start, found - start));
        m_restStart = static_cast<int>(found) + (m_textMode ? m_separatorLength : 1);
    }
}

CString Tokenizer::NextToken()
{
    CString result = std::move(m_currentToken);
    if (m_restStart >= m_source.GetLength()) {
        m_moreTokens = false;
        m_currentToken = CString();
        return result;
    }
    m_moreTokens = true;
    CutNextToken();
    return result;
}

// ---- QuotedTokenizer ---------------------------------------------------------------

QuotedTokenizer::QuotedTokenizer(CString text) : m_source(text), m_remaining(std::move(text)) {}

void QuotedTokenizer::SetSeparator(CString separator)
{
    m_separator = std::move(separator);
    if (!m_remaining.IsEmpty() && m_remaining.Find(m_separator) < 0)
        m_lastTokenPending = true;
}

bool QuotedTokenizer::HasMoreTokens() const
{
    return m_remaining.Find(m_separator) >= 0 || m_lastTokenPending;
}

CString QuotedTokenizer::NextToken()
{
    if (m_lastTokenPending) {
        m_lastTokenPending = false;
        return m_remaining;
    }

    // Cut at the next separator, skipping exactly one unit after it.
    const int cut = m_remaining.Find(m_separator);
    CString token;
    if (cut < 0) {
        m_remaining.Empty();
    } else {
        token = m_remaining.Left(cut);
        m_remaining = m_remaining.Mid(cut + 1);
    }
    if (m_remaining.Find(m_separator) < 0)
        m_lastTokenPending = true;

    CString trimmed = token;
    trimmed.Trim();

    // A token that opens a quote takes in the text up to the closing quote: the first
    // quote not directly followed by another one (a doubled quote is part of the text).
    const bool quoteOpen = StartsWith(trimmed, u"'") &&
                           (trimmed.Right(1) != CString(u"'") || trimmed.GetLength() == 1);
    if (quoteOpen) {
        int close = m_remaining.Find(u'\'');
        if (close >= 0) {
            while (close + 1 < m_remaining.GetLength() && m_remaining[close + 1] == u'\'')
                ++close;
            token += m_separator + m_remaining.Left(close + 1);
            m_remaining = m_remaining.Mid(close + 1);
            // Text right after the closing quote with no separator left is still the
            // last token; without this it would be dropped.
            // differs: quoted-tail-kept
            if (!m_remaining.IsEmpty() && m_remaining.Find(m_separator) < 0)
                m_lastTokenPending = true;
        }
    }

    // A token that opens a group takes in whole tokens until the group closes (or no
    // token is left, for a group the text never closes).
    if (!groupOpen.IsEmpty() && !groupClose.IsEmpty()) {
        const bool groupIsOpen = StartsWith(trimmed, groupOpen) &&
                                 (!trimmed.View().ends_with(groupClose.View()) ||
                                  trimmed.GetLength() == groupOpen.GetLength());
        if (groupIsOpen) {
            auto closed = [&] {
                CString gathered = token;
                gathered.Trim();
                return gathered.View().ends_with(groupClose.View());
            };
            while (!closed() && HasMoreTokens())
                token += m_separator + NextToken();
        }
    }
    return token;
}

// ---- Fields ------------------------------------------------------------------------

namespace {

// Field n of a text whose separators are found by `find(from)` (returning the index of
// the next separator at or after from, or -1) and are `length` units long.
template <typename Find>
CString FieldByNumber(const CString& text, int field, int length, Find find)
{
    if (field < 0)
        return CString();
    int start = 0;
    for (int i = 0; i < field; ++i) {
        const int at = find(start);
        if (at < 0)
            return CString();
        start = at + length;
    }
    const int end = find(start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

}  // namespace

CString GetDelimitedField(const CString& text, int field, char16_t separator)
{
    return FieldByNumber(text, field, 1, [&](int from) { return text.Find(separator, from); });
}

CString GetDelimitedFieldByText(const CString& text, int field, const CString& separator)
{
    if (separator.IsEmpty())
        return field == 0 ? text : CString();
    return FieldByNumber(text, field, separator.GetLength(), [&](int from) { return text.Find(separator, from); });
}

CString NextDelimitedPart(const CString& text, const CString& separator, int& start, int& end)
{
    // An empty separator is never found: the whole text is one part (and a caller's
    // loop until end reaches the length always ends).
    auto find = [&](int from) { return separator.IsEmpty() ? -1 : text.Find(separator, from); };
    if (start < 0) {
        start = 0;
    } else {
        start = end + separator.GetLength();
    }
    end = find(start);
    if (end < 0)
        end = text.GetLength();
    return text.Mid(start, end - start);
}

CString NextDelimitedPartByChar(const CString& text, char16_t separator, int& start, int& end)
{
    start = start < 0 ? 0 : end + 1;
    end = text.Find(separator, start);
    if (end < 0)
        end = text.GetLength();
    return text.Mid(start, end - start);
}

// ---- Stack of items ----------------------------------------------------------------

void PushDelimitedItem(CString& stack, CString item, char16_t separator)
{
    stack += item;
    stack += separator;
}

bool PopDelimitedItem(CString& stack, CString& item, char16_t separator)
{
    const int length = stack.GetLength();
    if (length == 0 || stack[length - 1] != separator)
        return false;
    const CString rest = stack.Left(length - 1);
    const int last = rest.ReverseFind(separator);
    if (last < 0) {
        item = rest;
        stack.Empty();
    } else {
        item = rest.Mid(last + 1);
        stack = rest.Left(last + 1);
    }
    return true;
}

// ---- Splitting once, counting and joining ------------------------------------------

CString TextBefore(CString text, CString separator)
{
    if (separator.IsEmpty())
        return CString();
    const int at = text.Find(separator);
    return at < 0 ? text : text.Left(at);
}

CString TextAfter(CString text, CString separator)
{
    const int at = text.Find(separator);
    return at < 0 ? text : text.Mid(at + 1);
}

int CountSubstring(CString text, CString part)
{
    if (text.IsEmpty() || part.IsEmpty())
        return 0;
    int count = 0;
    for (int at = text.Find(part); at >= 0; at = text.Find(part, at + part.GetLength()))
        ++count;
    return count;
}

CString JoinMultiString(const char16_t* items, CString separator)
{
    CString result;
    if (items == nullptr)
        return result;
    for (const char16_t* unit = items;; ++unit) {
        if (*unit != u'\0')
            continue;
        const CString item(std::u16string_view(items, static_cast<size_t>(unit - items)));
        if (result.IsEmpty())
            result = item;
        else
            result += separator + item;
        if (unit[1] == u'\0')
            break;
        items = unit + 1;
    }
    return result;
}
