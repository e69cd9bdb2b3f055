// The substring search against the plain definition (compare at every position): tricky
// parts by name, then every text and part over small alphabets from a fixed seed, both
// directions and every start, on both sides of the length where the search changes method.
#include "platform/TextFind.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr size_t kNpos = std::u16string_view::npos;

size_t NaiveFind(std::u16string_view text, std::u16string_view part, size_t from)
{
    for (size_t at = from; at <= text.size() && text.size() - at >= part.size(); ++at)
        if (text.substr(at, part.size()) == part)
            return at;
    return kNpos;
}

size_t NaiveFindLast(std::u16string_view text, std::u16string_view part, size_t before)
{
    if (part.size() > text.size())
        return kNpos;
    for (size_t at = std::min(before, text.size() - part.size()) + 1; at-- > 0;)
        if (text.substr(at, part.size()) == part)
            return at;
    return kNpos;
}

std::u16string Repeat(std::u16string_view unit, size_t count)
{
    std::u16string out;
    for (size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// Every start (and a few past the end) against the plain definition, both directions.
void ExpectAsNaive(std::u16string_view text, std::u16string_view part, const std::string& label)
{
    for (size_t from = 0; from <= text.size() + 2; ++from) {
        ASSERT_EQ(platform::FindPart(text, part, from), NaiveFind(text, part, from)) << label << " from " << from;
        ASSERT_EQ(platform::FindLastPart(text, part, from), NaiveFindLast(text, part, from)) << label << " before " << from;
    }
    ASSERT_EQ(platform::FindLastPart(text, part), NaiveFindLast(text, part, kNpos)) << label;
}

TEST(TextFind, TrickyPartsAsThePlainSearchFindsThem)
{
    const std::u16string a20 = Repeat(u"a", 20);
    const std::u16string surrogate = u"\U0001F600";  // two units: D83D DE00
    struct Case {
        const char* label;
        std::u16string text;
        std::u16string part;
    } cases[] = {
        {"empty part", u"abcabcabcabc", u""},
        {"empty text", u"", u"abcdefghij"},
        {"both empty", u"", u""},
        {"part longer than text", u"abcdefghi", u"abcdefghij"},
        {"part is the text", u"abcdefghij", u"abcdefghij"},
        {"short overlapping", u"aaaaa", u"aaa"},
        {"long overlapping", a20, Repeat(u"a", 9)},
        {"run then a stop", a20 + u"b" + a20, Repeat(u"a", 10) + u"b"},
        {"stop at the end only", a20 + u"b", Repeat(u"a", 10) + u"b"},
        {"stop never found", a20, Repeat(u"a", 10) + u"b"},
        {"periodic part", Repeat(u"abaab", 6), u"abaababaab"},
        {"border of a border", u"aabaabaaabaabaab" u"aabaabaab", u"aabaabaab"},
        {"near misses", u"abcdefghiXabcdefghiYabcdefghij", u"abcdefghij"},
        {"at the very start", u"abcdefghijklmnop", u"abcdefghij"},
        {"at the very end", u"klmnopabcdefghij", u"abcdefghij"},
        {"surrogate pairs", Repeat(surrogate, 12), Repeat(surrogate, 5)},
        {"half of a pair", u"x" + Repeat(surrogate, 12), u"\xDE00" + Repeat(surrogate, 4) + u"\xD83D"},
        {"zero units", std::u16string(30, u'\0') + u"z", std::u16string(9, u'\0') + u"z"},
        {"units that differ in case only", u"ABCDEFGHIJabcdefghij", u"abcdefghij"},
    };
    for (const Case& c : cases)
        ExpectAsNaive(c.text, c.part, c.label);
}

// Every method's every branch: texts up to 40 units and parts of 1 to 16 over two and
// three letters, where borders, overlaps and near misses are everywhere.
TEST(TextFind, RandomTextsOverSmallAlphabetsAsThePlainSearch)
{
    std::mt19937 random(171);
    for (const std::u16string_view letters : {std::u16string_view(u"ab"), std::u16string_view(u"abc")}) {
        std::uniform_int_distribution<size_t> letter(0, letters.size() - 1);
        for (int round = 0; round < 3000; ++round) {
            const size_t partLength = 1 + static_cast<size_t>(round) % 16;
            const size_t textLength = static_cast<size_t>(round * 7) % 41;
            std::u16string text;
            std::u16string part;
            for (size_t i = 0; i < textLength; ++i)
                text += letters[letter(random)];
            for (size_t i = 0; i < partLength; ++i)
                part += letters[letter(random)];
            // Half the rounds look for a piece of the text itself, so that it is found.
            if (round % 2 == 0 && textLength >= partLength)
                part = text.substr(static_cast<size_t>(round) % (textLength - partLength + 1), partLength);
            ExpectAsNaive(text, part, "round " + std::to_string(round));
        }
    }
}

}  // namespace
