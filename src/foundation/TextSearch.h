// Searching texts: the argument of a reference such as "CTRL(12)", prefix tests,
// counting a character, the last occurrence of a part and the n-th occurrence of a
// character. Positions count UTF-16 units; results for "not found" are -1 or empty.
#pragma once

#include "platform/CString.h"

// Exact: the text must begin with prefix and end with suffix (compared without regard
// to case) and the result is what lies between. Not exact: the first prefix-length
// units are skipped unread and the result runs up to the first exact suffix after them.
// The empty text when the form does not fit.
CString ExtractBetween(CString prefix, CString text, CString suffix, bool exact);
// 1 when the text begins with the prefix (exact units); an empty prefix always matches.
int StartsWith(const CString& text, const char16_t* prefix);
int StartsWith(const CString& text, const CString& prefix);
int CountChar(const CString& text, char16_t character);
// Index of the last occurrence (occurrences may overlap); the text's length for an
// empty part; -1 when there is none.
int FindLastText(const CString& text, const CString& part);
// Index of occurrence n (0 is the first) of the character; -1 when there are fewer.
int FindNthChar(const CString& text, char16_t character, int n);
