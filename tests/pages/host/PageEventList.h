// The page event list of a design row (PAGEVN) for the host tests' pages: the codes
// joined by the list separator.
#pragma once

#include "PageTestSupport.h"

#include <initializer_list>

namespace pages_test {

inline CString PageEventList(std::initializer_list<const char16_t*> codes)
{
    CString list;
    for (const char16_t* code : codes) {
        if (!list.IsEmpty())
            list += kSeparator;
        list += code;
    }
    return list;
}

}  // namespace pages_test
