// Code 93: the module patterns of the 49 symbol values, the full ASCII maps, the check
// characters and the drawing of the symbol.
#include "symbols/Code93Symbol.h"

namespace {

// Bar and space widths in modules of the values 0 to 47, a bar first.
constexpr const char* kWidths[48] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211", "111141",
};

// The value of a character that Code 93 encodes directly, or -1.
int32_t DirectValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // These values continue after "Z", which is 35, and end just below the first shift value, 43.
    switch (c) {
    case '-': return 36;
    case '.': return 37;
    case ' ': return 38;
    case '$': return 39;
    case '/': return 40;
    case '+': return 41;
    case '%': return 42;
    default: return -1;
    }
}

// Takes capital letters only: "A" gives 10 and "Z" gives 35, the same values as DirectValue.
int32_t LetterValue(int32_t letter) { return letter - 'A' + 10; }

}  // namespace

uint32_t MapCode93FullAsciiValues(uint32_t character, int32_t& first, int32_t& second)
{
    if (character > 127)
        return character;
    const int32_t c = static_cast<int32_t>(character);
    second = -1;
    // Direct characters are settled first, and the ranges below depend on it: the test for up to
    // 63, for instance, sees only 59 to 63 because the digits have already returned. "$", "%", "/"
    // and "+" are direct too, which is unambiguous because the shifts have values of their own.
    first = DirectValue(c);
    if (first >= 0)
        return character;
    if (c == 0) {
        first = kCode93ShiftPercent;
        second = LetterValue('U');
    } else if (c <= 26) {
        first = kCode93ShiftDollar;
        second = LetterValue('A' + c - 1);
    } else if (c <= 31) {
        first = kCode93ShiftPercent;
        second = LetterValue('A' + c - 27);
    } else if (c <= 44) {
        first = kCode93ShiftSlash;
        // "!" (33) gives the slash shift and 10, the value of "A"; "," (44) gives the same shift
        // and 21, the value of "L".
        second = LetterValue('A' + c - 33);
    } else if (c == 58) {
        first = kCode93ShiftSlash;
        second = LetterValue('Z');
    } else if (c <= 63) {
        first = kCode93ShiftPercent;
        second = LetterValue('F' + c - 59);
    } else if (c == 64) {
        first = kCode93ShiftPercent;
        second = LetterValue('V');
    } else if (c <= 95) {
        first = kCode93ShiftPercent;
        second = LetterValue('K' + c - 91);
    } else if (c == 96) {
        first = kCode93ShiftPercent;
        second = LetterValue('W');
    } else if (c <= 122) {
        first = kCode93ShiftPlus;
        second = LetterValue('A' + c - 97);
    } else {
        first = kCode93ShiftPercent;
        // Only 123 to 127 arrive here and take the letters P to T, so 127 gives the values 44 and
        // 29.
        second = LetterValue('P' + c - 123);
    }
    return character;
}

// Translates the result of the values map, so both maps choose the same shifts. "a" has the values
// 46 and 10 and becomes ")" and "A".
uint32_t MapCode93FullAscii(uint32_t character, int32_t& first, int32_t& second)
{
    if (character > 127)
        return character;
    int32_t value = -1;
    int32_t letter = -1;
    MapCode93FullAsciiValues(character, value, letter);
    // Without a letter the output is the character itself, not its symbol value.
    if (letter == -1) {
        first = static_cast<int32_t>(character);
        second = -1;
        return character;
    }
    switch (value) {
    case kCode93ShiftDollar: first = '&'; break;
    case kCode93ShiftPercent: first = '\''; break;
    case kCode93ShiftSlash: first = '('; break;
    // With a letter present the value is one of the four shifts, so only the plus shift is left
    // here.
    default: first = ')'; break;
    }
    second = 'A' + letter - 10;
    return character;
}

int32_t CountCode93Characters(const CString& text)
{
    // Starts at 4 for start, C, K and stop, so "a1" gives 4 + 2 + 1 = 7.
    int32_t count = 4;
    for (int i = 0; i < text.GetLength(); ++i) {
        int32_t first = -1;
        int32_t second = -1;
        MapCode93FullAsciiValues(text[i], first, second);
        if (first != -1)
            count += second != -1 ? 2 : 1;
    }
    return count;
}

CString Code93Symbol::GetPattern(int32_t value)
{
    // The stop value has no entry in kWidths, so it must be handled before the range test. Its
    // pattern is that of kCode93Start with one more bar module at the end.
    if (value == kCode93Stop)
        return CString(u"bsbsbbbbsb");
    if (value < 0 || value > kCode93Start)
        return {};
    return ModulePatternOfWidths(kWidths[value]);
}

// Both sums run from the last value back to the first. For "AB", the values 10 and 11, C is 11 * 1
// + 10 * 2 = 31, and K is 31 * 1 + 11 * 2 + 10 * 3 = 83, which gives 36 modulo 47.
void Code93Symbol::ComputeCheckValues(const std::vector<int32_t>& values, int32_t& c, int32_t& k)
{
    int64_t sum = 0;
    int64_t weight = 1;
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        sum += *value * weight;
        // The weights for C go from 1 to 20 and then start again at 1; those for K below do so
        // after 15.
        weight = weight == 20 ? 1 : weight + 1;
    }
    c = static_cast<int32_t>(sum % 47);
    // K also covers C, which stands to the right of the data and takes weight 1, so the data begin
    // at weight 2.
    sum = c;
    weight = 2;
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        sum += *value * weight;
        weight = weight == 15 ? 1 : weight + 1;
    }
    k = static_cast<int32_t>(sum % 47);
}

void Code93Symbol::DrawCheckCharacters(const std::vector<int32_t>& values)
{
    int32_t c = 0;
    int32_t k = 0;
    ComputeCheckValues(values, c, k);
    // C must be drawn before K, because K is computed with C as the value in front of it.
    DrawPattern(GetPattern(c));
    DrawPattern(GetPattern(k));
}

void Code93Symbol::Encode()
{
    DrawPattern(GetPattern(kCode93Start));
    // The values are collected before the check characters are drawn, since the weights count from
    // the end. A shift and its letter are two values here, each with its own weight.
    std::vector<int32_t> values;
    for (int i = 0; i < m_text.GetLength(); ++i) {
        int32_t first = -1;
        int32_t second = -1;
        MapCode93FullAsciiValues(m_text[i], first, second);
        if (first == -1)
            continue;
        values.push_back(first);
        if (second != -1)
            values.push_back(second);
    }
    for (const int32_t value : values)
        DrawPattern(GetPattern(value));
    DrawCheckCharacters(values);
    DrawPattern(GetPattern(kCode93Stop));
}
