// Splitting texts that hold lists: `Tokenizer` (one separator character or text, empty
// tokens kept, none after a trailing separator), `QuotedTokenizer` (single-quoted texts
// and bracketed groups kept together), fields by number, part-by-part scanning, a text
// used as a stack, and the joining of multi-string buffers. Comparisons are exact.
#pragma once

#include "platform/CString.h"

// Splits a text at a separator character or a separator text. The next token is always
// cut off in advance, so `HasMoreTokens` only reports; `NextToken` after the last token
// returns the empty text (callers that read a fixed number of parameters rely on it).
class Tokenizer {
public:
    Tokenizer(CString text, char16_t separator);
    // The separator text is not empty.
    Tokenizer(CString text, CString separator);
    virtual ~Tokenizer() = default;

    CString NextToken();
    bool HasMoreTokens() const { return m_moreTokens; }

private:
    void CutNextToken();

    bool m_moreTokens = false;
    char16_t m_separatorChar = 0;
    int m_separatorLength = 1;
    bool m_textMode = false;
    CString m_separatorText;
    CString m_currentToken;
    // The rest is the source from this position on; kept as a position so that a long
    // text is not copied once per token.
    int m_restStart = 0;
    CString m_source;
};

// Splits at a one-character separator (set with `SetSeparator` right after
// construction) but keeps 'quoted texts' and groups from `groupOpen` to `groupClose`
// together. Tokens come back as cut and joined, not trimmed.
class QuotedTokenizer {
public:
    explicit QuotedTokenizer(CString text);
    virtual CString NextToken();
    virtual bool HasMoreTokens() const;
    virtual ~QuotedTokenizer() = default;

    void SetSeparator(CString separator);

    // Opening and closing text of a bracketed group (for example "FIELD(" and ")");
    // no grouping while either is empty.
    CString groupOpen;
    CString groupClose;

private:
    CString m_source;
    CString m_remaining;
    CString m_separator = CString(u" ");
    bool m_lastTokenPending = false;
};

// Field n (0-based) of a text: between the n-th and (n+1)-th separator; the empty
// text for a negative n or when the text holds fewer than n separators.
CString GetDelimitedField(const CString& text, int field, char16_t separator);
CString GetDelimitedFieldByText(const CString& text, int field, const CString& separator);

// Part-by-part scanning: begin with start = -1 and call until end equals the text's
// length. A trailing separator gives an empty last part; the empty text one empty part.
CString NextDelimitedPart(const CString& text, const CString& separator, int& start, int& end);
CString NextDelimitedPartByChar(const CString& text, char16_t separator, int& start, int& end);

// A text used as a stack of items, each followed by the separator.
void PushDelimitedItem(CString& stack, CString item, char16_t separator);
// Takes the last item; false (nothing changed) when the stack does not end with the
// separator.
bool PopDelimitedItem(CString& stack, CString& item, char16_t separator);

// The text before / after the first separator; the whole text when there is none.
// TextAfter skips one unit after the separator's position (every caller passes one
// character).
CString TextBefore(CString text, CString separator);
CString TextAfter(CString text, CString separator);
// Non-overlapping occurrences of part; 0 when either is empty.
int CountSubstring(CString text, CString part);
// Joins the items of a multi-string buffer (zero-terminated items ended by an empty
// one) with the separator; an empty first item adds nothing.
CString JoinMultiString(const char16_t* items, CString separator);

inline CString AppendWithSeparator(const char16_t* items, CString separator)
{
    return JoinMultiString(items, std::move(separator));
}
