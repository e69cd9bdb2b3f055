// Code 128: the character table of sets A and B, the bar and space widths of the 107
// symbol characters, the code-set choice of Prepare and the drawing of the symbol.
#include "symbols/Code128Symbol.h"

namespace {

// Bar and space widths in modules of the symbol values 0 to 106, starting with a bar.
constexpr const char* kWidths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

// The value 99 changes to set C only while set A or B is in force; inside set C the same number is
// the digit pair "99".
constexpr int32_t kValueCodeC = 99;
constexpr int32_t kValueCodeB = 100;
constexpr int32_t kValueCodeA = 101;
constexpr int32_t kValueFnc1 = 102;
// The set number is added to this value to get the start character, so start B is 104 and start C
// is 105. This relies on kSetA, kSetB and kSetC being 0, 1 and 2.
constexpr int32_t kValueStartA = 103;
constexpr int32_t kValueStop = 106;

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The value of a character the caller may put in the data: the table's, but none for
// the characters that stand for the special symbol characters.
int32_t DataValue(int32_t set, char16_t unit)
{
    // Without this limit a caller's own character 199 would pass as data, and DataValues would
    // later read it as a change to set C.
    return unit >= 195 ? -1 : Code128CharacterValue(set, unit);
}

}  // namespace

int32_t Code128CharacterValue(int32_t set, uint32_t character)
{
    // In set A the control characters follow the 64 characters shared with set B, so 0 gives 64
    // and 31 gives 95.
    if (character <= 31)
        return set == Code128Symbol::kSetA ? static_cast<int32_t>(character) + 64 : -1;
    // The set is not looked at here, so a caller working in set C must test for that itself first,
    // as Prepare and DataValues do. "A" (65) gives 33 in both sets.
    if (character <= 95)
        return static_cast<int32_t>(character) - 32;
    if (character <= 126)
        return set == Code128Symbol::kSetB ? static_cast<int32_t>(character) - 32 : -1;
    if (character >= 195 && character <= 206)
        return static_cast<int32_t>(character) - 100;
    return -1;
}

CString Code128Symbol::GetPattern(int32_t value)
{
    // kValueStop is also the last index of kWidths, so this test keeps the lookup inside the
    // table.
    if (value < 0 || value > kValueStop)
        return {};
    return ModulePatternOfWidths(kWidths[value]);
}

SymbolStatus Code128Symbol::Prepare(const CString& text, double narrowWidth, double barHeight, ui::HDC hdc,
                                    std::unique_ptr<Image>* imageOut, uint32_t imageType, int32_t x, int32_t y,
                                    int32_t minWidth, int32_t minHeight, bool fnc1, char16_t fnc1Character)
{
    m_fnc1 = fnc1;
    const int length = text.GetLength();
    auto isFnc1 = [&](char16_t unit) { return fnc1 && unit == fnc1Character; };

    // One rule for every character the symbol cannot carry, whatever its code.
    bool refused = false;
    for (int i = 0; i < length && !refused; ++i)
        refused = !isFnc1(text[i]) && DataValue(kSetA, text[i]) < 0 && DataValue(kSetB, text[i]) < 0;

    // Two leading digits start in set C, otherwise set B is tried before set A. Empty text, or a
    // first character that set B lacks, such as a control character, stays with set A.
    int32_t startSet = kSetA;
    if (length >= 2 && IsDigit(text[0]) && IsDigit(text[1]))
        startSet = kSetC;
    else if (length >= 1 && DataValue(kSetB, text[0]) >= 0)
        startSet = kSetB;

    CString annotated;
    int32_t count = 0;
    int32_t set = startSet;
    // For "AB123" the start set is B, and the annotated text becomes A, B, code C, 1, 2, code A,
    // 3. That is seven characters but a count of 6, because the pair "12" is one symbol character.
    for (int i = 0; i < length;) {
        const char16_t unit = text[i];
        if (i + 1 < length && IsDigit(unit) && IsDigit(text[i + 1])) {
            // A single pair is enough for the change, so "A12B" goes to set C for "12" and leaves
            // it again for "B".
            if (set != kSetC) {
                annotated += kCode128CodeC;
                set = kSetC;
                ++count;
            }
            annotated += unit;
            annotated += text[i + 1];
            ++count;
            i += 2;
            continue;
        }
        if (isFnc1(unit)) {
            // FNC1 has the same value in all three sets, so no change of set is needed before it.
            annotated += kCode128Fnc1;
            ++count;
        } else if (set != kSetC && DataValue(set, unit) >= 0) {
            annotated += unit;
            ++count;
        } else {
            // A change of set; from C, set A is preferred.
            const int32_t first = set == kSetB ? kSetA : (set == kSetA ? kSetB : kSetA);
            // From A or B only the other set is left to try. From C a lone digit goes to set A,
            // while "a", which A lacks, goes to B.
            const int32_t second = set == kSetC ? kSetB : -1;
            int32_t target = -1;
            if (DataValue(first, unit) >= 0)
                target = first;
            else if (second >= 0 && DataValue(second, unit) >= 0)
                target = second;
            // With no target the character is one of the refused ones. Nothing is written or
            // counted and the set stays, so the count still matches what Encode draws.
            if (target >= 0) {
                annotated += target == kSetA ? kCode128CodeA : kCode128CodeB;
                annotated += unit;
                set = target;
                count += 2;
            }
        }
        ++i;
    }
    // This is the FNC1 after the start character, which is not in the annotated text. Start, check
    // and stop are not in the count.
    if (fnc1)
        ++count;

    const SymbolStatus status = BarcodeSymbol::Prepare(annotated, narrowWidth, barHeight, hdc, imageOut, imageType,
                                                       x, y, minWidth, minHeight, count, 3.0);
    m_codeSet = startSet;
    return refused ? SymbolStatus::DataRefused : status;
}

// `set` is both input and output, so callers pass a local copy of m_codeSet. From set B, the
// annotated text A, code C, 1, 2, code A, 3 gives the values 33, 99, 12, 101, 19.
std::vector<int32_t> Code128Symbol::DataValues(int32_t& set) const
{
    std::vector<int32_t> values;
    const int length = m_text.GetLength();
    for (int i = 0; i < length;) {
        const char16_t unit = m_text[i];
        if (set == kSetC) {
            const int32_t special = Code128CharacterValue(kSetA, unit);
            if (special == kValueCodeA || special == kValueCodeB || special == kValueFnc1) {
                values.push_back(special);
                if (special == kValueCodeA)
                    set = kSetA;
                else if (special == kValueCodeB)
                    set = kSetB;
                ++i;
                continue;
            }
            // A digit pair (the annotated text holds only whole pairs in set C).
            const int tens = unit - u'0';
            // The length test keeps the read of the second digit inside the text.
            const int units = i + 1 < length ? m_text[i + 1] - u'0' : 0;
            values.push_back(tens * 10 + units);
            i += 2;
            continue;
        }
        const int32_t value = Code128CharacterValue(set, unit);
        values.push_back(value);
        if (value == kValueCodeC)
            set = kSetC;
        else if (value == kValueCodeB && set == kSetA)
            set = kSetB;
        else if (value == kValueCodeA && set == kSetB)
            set = kSetA;
        ++i;
    }
    return values;
}

// The start value and the first symbol character after it both have weight 1, then the weight
// rises by one each time. For "12" in set C the sum is 105 + 12 = 117, which gives 14; with FNC1
// it is 105 + 102 + 2 * 12 = 231, which gives 25.
int32_t Code128Symbol::ComputeCheckValue() const
{
    int64_t sum = kValueStartA + m_codeSet;
    int64_t weight = 1;
    if (m_fnc1) {
        sum += kValueFnc1;
        weight = 2;
    }
    int32_t set = m_codeSet;
    for (const int32_t value : DataValues(set)) {
        sum += value * weight;
        ++weight;
    }
    // The remainder of a negative sum is negative in C++, so the second step brings the result
    // into 0 to 102, where GetPattern has an entry.
    return static_cast<int32_t>(((sum % 103) + 103) % 103);
}

void Code128Symbol::Encode()
{
    // The check value is computed from the start set, so it must be taken before m_codeSet moves
    // on to the last set below.
    const int32_t check = ComputeCheckValue();
    DrawPattern(GetPattern(kValueStartA + m_codeSet));
    if (m_fnc1)
        DrawPattern(GetPattern(kValueFnc1));
    int32_t set = m_codeSet;
    for (const int32_t value : DataValues(set))
        DrawPattern(GetPattern(value));
    m_codeSet = set;
    DrawPattern(GetPattern(check));
    DrawPattern(GetPattern(kValueStop));
}
