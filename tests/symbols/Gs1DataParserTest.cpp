// The walk over GS1 element data: fixed and variable lengths, separators, the implied
// decimals of 310n to 369n and 390n to 393n, the processor digit of 703, the matching of
// requests, and data that ends the walk.
#include "symbols/Gs1DataCommand.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The walk's stores as "request index=value" in order.
std::vector<std::string> Walk(const CString& data, const std::vector<const char16_t*>& ais,
                              char16_t separator = kGs1GroupSeparator)
{
    // Takes the requested AIs by position, and each result names its request by that index. A test
    // can therefore check both which request matched and the order of the matches.
    const Gs1AiTable table;
    std::vector<Gs1Request> requests;
    // All requests share one target name, which is harmless here because the walk returns its
    // stores instead of writing to variables.
    for (const char16_t* ai : ais)
        requests.push_back({u"VAR(1)", ai});
    std::vector<std::string> stores;
    for (const auto& [request, value] : ParseGs1Data(table, data, separator, requests))
        stores.push_back(std::to_string(request) + "=" + value.ToUtf8());
    return stores;
}

using Stores = std::vector<std::string>;

TEST(Gs1DataParser, ReadsTheElementsOfTheExamples)
{
    // The numbers in stores are positions in ais, listed in the order of the data: with 21
    // requested before 10, data that begins with 10 gives index 1 first.
    struct Case {
        const char* name;
        const char16_t* data;
        std::vector<const char16_t*> ais;
        Stores stores;
    };
    // For 39221234567 the digit after 392 asks for two decimals, so 1234567 becomes 12345.67. With
    // 0 decimals the point still stands at the end. The value cut at its maximum has 20
    // characters, after which 17 is read as the next AI without a separator. Literals are split
    // after \x1D because a hex escape would also take in the digits that follow.
    const Case cases[] = {
        {"01 with 14 digits then 3103", u"01095011015300083103001234", {u"01", u"310y"},
         {"0=09501101530008", "1=001.234"}},
        {"decimals digit 0", u"3100001234", {u"310"}, {"0=001234."}},
        {"separated variable-length values", u"10ABC\x1D" u"21XYZ", {u"21", u"10"}, {"1=ABC", "0=XYZ"}},
        {"separators in a row and at the start are skipped", u"\x1D\x1D" u"10ABC\x1D\x1D\x1D" u"21XYZ\x1D",
         {u"10", u"21"}, {"0=ABC", "1=XYZ"}},
        {"a value longer than its maximum is cut there", u"10ABCDEFGHIJKLMNOPQRST17261231", {u"10", u"17"},
         {"0=ABCDEFGHIJKLMNOPQRST", "1=261231"}},
        {"392 with two decimals", u"39221234567\x1D" u"10B17", {u"392", u"10"}, {"0=12345.67", "1=B17"}},
        {"703 with its processor digit", u"7030ABC", {u"7030", u"703", u"703y", u"703Y", u"7031"},
         {"0=ABC", "1=ABC", "2=ABC", "3=ABC"}},
        {"an unknown AI stops at once", u"0512345", {u"05"}, {}},
        {"an unknown AI later keeps what was found", u"10ABC\x1D" u"05X", {u"10"}, {"0=ABC"}},
        {"a fixed-length value cut short by the end", u"010950110153", {u"01"}, {"0=0950110153"}},
        {"empty data", u"", {u"01"}, {}},
        {"a request matching several elements gets each", u"10A\x1D" u"10B", {u"10"}, {"0=A", "0=B"}},
        {"four-digit AIs", u"8200http://x\x1D" u"7003" u"2612312359", {u"8200", u"7003"},
         {"0=http://x", "1=2612312359"}},
        {"decimals beyond the value's length", u"3929AB", {u"392"}, {"0=.AB"}},
        {"a weight with 9 decimals", u"3109123456", {u"310"}, {"0=.123456"}},
        {"9 decimals read past the six digits", u"3109123456789", {u"310"}, {"0=.123456789"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walk(c.data, c.ais), c.stores);
    }
}

// The separator passed in replaces the group separator and does not add to it, which the second
// check shows by finding \x1D inside the value.
TEST(Gs1DataParser, SeparatorOfTheCallersChoice)
{
    EXPECT_EQ(Walk(u"10ABC#21XYZ", {u"10", u"21"}, u'#'), (Stores{"0=ABC", "1=XYZ"}));
    // With another separator, the group separator is data.
    EXPECT_EQ(Walk(u"10AB\x1D" u"C", {u"10"}, u'#'), (Stores{"0=AB\x1D" "C"}));
}

}  // namespace
