// Comparing a template tag's name with a known name. Tag names are compared without
// regard to letter case, as CString::CompareNoCase folds it, but without making a
// CString of the known name: the reader and the interpreters ask this for every tag.
#pragma once

#include "platform/CString.h"

#include <string_view>

inline bool IsTagNamed(const CString& name, std::u16string_view tag)
{
    const std::u16string_view text = name.View();
    if (text.size() != tag.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t a = text[i];
        const char16_t b = tag[i];
        if (a == b)
            continue;
        // ASCII letters fold here; anything else as CompareNoCase folds it.
        if (a < 0x80 && b < 0x80) {
            if ((a | 0x20) != (b | 0x20) || (a | 0x20) < u'a' || (a | 0x20) > u'z')
                return false;
        } else if (ToLowerUnit(a) != ToLowerUnit(b)) {
            return false;
        }
    }
    return true;
}
