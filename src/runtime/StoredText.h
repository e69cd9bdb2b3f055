// The cap on texts where a value is stored: the variable tables, the page's control values
// and the values a statement binds into a table row ask here before they keep a text, so
// that no command, however its value arrived, stores one past the cap. Also the short
// form in which a message quotes a value that came from outside, and the form in which an
// error record keeps a message.
#pragma once

#include "platform/CString.h"

#include <cstdint>

// Whether a text of `length` UTF-16 units may be stored. A text past the cap is refused:
// the refusal is noted for the action running on this thread (it then records the cap's
// error, -9996), and inside an action's command ValueRefused is thrown so that the command
// stops before it stores anything further. Outside a command the caller stores nothing and
// goes on. Callers ask before they take any lock.
bool AdmitStoredText(int64_t length);
inline bool AdmitStoredText(const CString& text)
{
    return AdmitStoredText(static_cast<int64_t>(text.GetLength()));
}

// The same for a store that holds what a throw would leave behind (a statement, a
// transaction, the database's lock): a text past the cap is noted as refused and false
// is given; nothing is thrown, and the caller fails without storing.
bool AdmitStoredTextQuietly(int64_t length);

// How many characters of a value a message quotes at most.
constexpr int kQuotedValueLength = 64;

// The value as a message quotes it: whole when it is short, else its first
// kQuotedValueLength characters and "...".
CString QuotedValue(const CString& value);

// How many characters of a message past the cap an error record keeps.
constexpr int kKeptMessageLength = 1024;

// A message as an error record (ERRORMSG, a link's last error text) keeps it: whole
// within the cap on texts; past it, its first kKeptMessageLength characters and "...",
// so that no text that came from outside reaches the record past the cap, whatever the
// message built around it.
CString CappedMessage(const CString& message);
