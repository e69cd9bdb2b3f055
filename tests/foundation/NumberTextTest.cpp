// The plain-decimal scan: the numbers it takes and the texts it refuses, the same answer
// as a regular expression of the same numbers for every short text of the characters
// that matter, and digit runs of any length answered without running out of stack.
#include "foundation/NumberText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using number_text::IsPlainDecimal;
using number_text::NumberForm;

constexpr NumberForm kProfileForm{.pointWithoutDigitsBefore = false, .exponent = false};

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST(NumberText, TakesPlainNumbersAndNothingAroundThem)
{
    struct Case {
        const char* text;
        bool number;   // full form
        bool profile;  // no leading point, no exponent
    };
    const Case cases[] = {
        {"0", true, true},       {"-12", true, true},     {"+3.25", true, true}, {"7.", true, true},
        {".5", true, false},     {"-.5", true, false},    {"1e5", true, false},  {"2.5E-3", true, false},
        {".5e+7", true, false},  {"", false, false},      {".", false, false},   {"+", false, false},
        {"1e", false, false},    {"1e+", false, false},   {"e5", false, false},  {"1.2.3", false, false},
        {" 1", false, false},    {"1 ", false, false},    {"0x10", false, false}, {"1,5", false, false},
        {"1),('N',2", false, false}, {"0 Or 1=1", false, false}, {"--1", false, false}, {"1;drop", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainDecimal(Widen(c.text)), c.number) << c.text;
        EXPECT_EQ(IsPlainDecimal(Widen(c.text), kProfileForm), c.profile) << c.text;
    }
    // Digits of other scripts, and a zero unit inside, are no part of a number.
    EXPECT_FALSE(IsPlainDecimal(u"\u0661\u0662"));
    EXPECT_FALSE(IsPlainDecimal(std::u16string(u"1\0" u"2", 3)));
}

// Every text of up to five of these characters: the scan and the regular expressions of
// the two forms agree on each.
TEST(NumberText, AgreesWithTheRegularExpressionOnEveryShortText)
{
    const std::regex full(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
    const std::regex profile(R"(^[+-]?[0-9]+(\.[0-9]*)?$)");
    const std::string alphabet = "09.+-eE x";
    std::string text;
    int checked = 0;
    const auto visit = [&](auto&& self, size_t length) -> void {
        if (text.size() == length) {
            EXPECT_EQ(IsPlainDecimal(Widen(text)), std::regex_match(text, full)) << "'" << text << "'";
            EXPECT_EQ(IsPlainDecimal(Widen(text), kProfileForm), std::regex_match(text, profile))
                << "'" << text << "'";
            ++checked;
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self, length);
            text.pop_back();
        }
    };
    for (size_t length = 0; length <= 5; ++length)
        visit(visit, length);
    EXPECT_GT(checked, 60000);
}

// The digit runs a received file or a value may carry: answered in one pass, whatever
// their length (a recursive matcher ran out of stack at 40,000 digits).
TEST(NumberText, LongDigitRunsAreAnsweredWithoutRecursion)
{
    for (const size_t digits : {size_t{40000}, size_t{30000}, size_t{4'000'000}}) {
        const std::u16string run(digits, u'9');
        EXPECT_TRUE(IsPlainDecimal(run));
        EXPECT_TRUE(IsPlainDecimal(u"-" + run + u"." + run + u"e" + run));
        EXPECT_TRUE(IsPlainDecimal(run, kProfileForm));
        EXPECT_FALSE(IsPlainDecimal(run + u"x"));
        EXPECT_FALSE(IsPlainDecimal(run + u"." + run + u"."));
    }
}

}  // namespace
