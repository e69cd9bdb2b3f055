// Tables of text cases for the functions that map one text to another: each case is a
// text and what the function makes of it, checked in one loop that names the failing
// text.
#pragma once

#include "platform/CString.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace testing_support {

struct TextCase {
    CString text;
    CString expected;
};

template <typename Function>
void ExpectTextCases(Function function, std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases)
        EXPECT_EQ(function(c.text), c.expected) << c.text;
}

}  // namespace testing_support
