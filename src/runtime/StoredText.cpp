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

CString QuotedValue(const CString& value)
{
    if (value.GetLength() <= kQuotedValueLength)
        return value;
    // A character of two units is not cut in half.
    const char16_t last = value[kQuotedValueLength - 1];
    const int keep = last >= 0xD800 && last <= 0xDBFF ? kQuotedValueLength - 1 : kQuotedValueLength;
    return value.Left(keep) + u"...";
}
