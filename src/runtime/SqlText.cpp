// Quoting of names in the runtime's own SQL texts.
#include "runtime/SqlText.h"

CString QuoteIdentifier(const CString& name)
{
    CString quoted = name;
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    quoted.Replace(CString(u"\""), CString(u"\"\""));
    return u"\"" + quoted + u"\"";
}

CString QuoteSchemaPrefix(const CString& prefix)
{
    CString name = prefix;
    // One closing point is taken off, so "Proj." and "Proj" both end as "Proj". with quotes; a
    // lone "." leaves nothing and gives the empty prefix.
    if (name.GetLength() > 0 && name[name.GetLength() - 1] == u'.')
        name = name.Left(name.GetLength() - 1);
    if (name.IsEmpty())
        return CString();
    return QuoteIdentifier(name) + u".";
}

CString IntegerLiteral(const CString& text)
{
    CString trimmed = text;
    trimmed.Trim();
    int start = 0;
    if (trimmed.GetLength() > 0 && (trimmed[0] == u'-' || trimmed[0] == u'+'))
        start = 1;
    // Refuses an empty text or a sign alone. The sign counts towards the 19 characters: "-" with
    // 18 digits passes, with 19 it does not.
    if (trimmed.GetLength() == start || trimmed.GetLength() > 19)
        return CString();
    for (int i = start; i < trimmed.GetLength(); ++i)
        if (trimmed[i] < u'0' || trimmed[i] > u'9')
            return CString();
    return trimmed;
}

CString NumberLiteral(const CString& text)
{
    CString trimmed = text;
    trimmed.Trim();
    int start = 0;
    if (trimmed.GetLength() > 0 && (trimmed[0] == u'-' || trimmed[0] == u'+'))
        start = 1;
    if (trimmed.GetLength() > kLongestNumberLiteral)
        return CString();
    bool digit = false;
    bool point = false;
    for (int i = start; i < trimmed.GetLength(); ++i) {
        // A second point falls through to the last branch and refuses the text.
        if (trimmed[i] == u'.' && !point)
            point = true;
        else if (trimmed[i] >= u'0' && trimmed[i] <= u'9')
            digit = true;
        else
            return CString();
    }
    // "5." and ".5" pass; "-", "." and an empty text hold no digit.
    return digit ? trimmed : CString();
}
