// The store side of the cap on texts and the quoting of values in messages.
#include "runtime/StoredText.h"

#include "runtime/TextLimits.h"

bool AdmitStoredText(int64_t length)
{
    if (FitsTextCap(length))
        return true;
    NoteTextTooLong();
    ThrowIfValueRefused();
    return false;
}

bool AdmitStoredTextQuietly(int64_t length)
{
    if (FitsTextCap(length))
        return true;
    NoteTextTooLong();
    return false;
}

namespace {

// The first `length` units of a longer text and "...", no character of two units cut in half.
CString QuotedPrefix(const CString& text, int length)
{
    const char16_t last = text[length - 1];
    const int keep = last >= 0xD800 && last <= 0xDBFF ? length - 1 : length;
    return text.Left(keep) + u"...";
}

}  // namespace

CString QuotedValue(const CString& value)
{
    if (value.GetLength() <= kQuotedValueLength)
        return value;
    return QuotedPrefix(value, kQuotedValueLength);
}

CString CappedMessage(const CString& message)
{
    if (FitsTextCap(message.GetLength()))
        return message;
    return QuotedPrefix(message, kKeptMessageLength);
}
