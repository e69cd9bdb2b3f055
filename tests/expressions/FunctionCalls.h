// Calls of built-in functions for the tests: a call text at depth 1 with its arguments
// as quoted literals (or as raw stored fragments), evaluated as a text expression by a
// FakePage, and a table runner that reports each failing case with its call.
#pragma once

#include "FakePage.h"

#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

// A quoted literal of the stored form.
inline CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// NAME(a¤201b¤201c) with each fragment as it stands (stored already: see Stored()).
inline CString RawCall(const char16_t* name, const std::vector<CString>& fragments)
{
    CString call(name);
    for (size_t at = 0; at < fragments.size(); ++at) {
        if (at > 0)
            call += u"\x11" u"201";
        call += fragments[at];
    }
    return call + u")";
}

// NAME("a"¤201"b") with every value as a quoted literal; a name ending in "()" takes none.
inline CString Call(const char16_t* name, const std::vector<CString>& values = {})
{
    if (CString(name).Right(2) == u"()")
        return CString(name);
    std::vector<CString> fragments;
    for (const CString& value : values)
        fragments.push_back(Literal(value));
    return RawCall(name, fragments);
}

inline CString Evaluate(FakePage& page, const CString& expression)
{
    return EvaluateExpression(page, expression, page.Context(), 1, kEvaluateText);
}

struct FunctionCase {
    const char16_t* name;
    std::vector<CString> values;
    CString expected;
};

inline void ExpectCalls(FakePage& page, std::initializer_list<FunctionCase> cases)
{
    for (const FunctionCase& c : cases) {
        const CString call = Call(c.name, c.values);
        EXPECT_EQ(Evaluate(page, call), c.expected) << call;
    }
}
