// The GS1 application identifier table: its 162 entries in their fixed order with the
// length rule of each, the lookup and the building of one element string.
#include "symbols/Gs1AiTable.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

#include <cassert>
#include <string_view>

namespace {

// Builds the application identifier table and uses it to form element strings. The lengths come
// from kRules, grouped by rule, while the index order comes from kOrderBefore, the generated run
// 310 to 369 and kOrderAfter; the constructor walks that order and asks RuleOf for each AI. The
// text, kind and lengths of an entry share one index in four parallel arrays, which no method
// changes after construction. BuildElement finds the index with FindAi, reads the rule with
// GetEntry and then fits the value to it.
struct LengthRule {
    bool fixed;
    int32_t minimum;
    int32_t maximum;
    std::u16string_view ais;  // AIs separated by blanks; "a-b" a range of equal length
};

// The table's own length rules (where they differ from the published GS1 lists, these
// are what the runtime uses).
constexpr LengthRule kRules[] = {
    {true, 2, 2, u"20 8102"},
    {true, 3, 3, u"422 424 425 426"},
    {true, 4, 4, u"8111"},
    {true, 6, 6, u"11 12 13 15 16 17 310-369 7006 8005 8100"},
    {true, 10, 10, u"7003 8101"},
    {true, 13, 13, u"410-416 7001"},
    {true, 14, 14, u"01 02 8001"},
    {true, 17, 17, u"402"},
    {true, 18, 18, u"00 8006 8017 8018"},
    {true, 27, 27, u"252"},
    {false, 1, 2, u"7010"},
    {false, 1, 3, u"427 7008"},
    {false, 1, 4, u"7004"},
    {false, 1, 6, u"242"},
    {false, 1, 8, u"30 37"},
    {false, 1, 10, u"7009 8019"},
    {false, 1, 12, u"7005 8011"},
    {false, 1, 15, u"390 392"},
    {false, 1, 20, u"10 21 243 254 420 7020 7021 7022 710-714 8002 8012"},
    {false, 1, 25, u"8020"},
    {false, 1, 28, u"235"},
    {false, 1, 29, u"22"},
    {false, 1, 30, u"240 241 250 251 400 401 403 7002 7023 8004 8007 8010 8013 90-99"},
    {false, 1, 70, u"8110 8112 8200"},
    {false, 4, 12, u"421 423"},
    {false, 4, 18, u"391 393"},
    {false, 4, 30, u"703"},
    {false, 6, 12, u"7007"},
    {false, 9, 12, u"8008"},
    {false, 13, 25, u"255"},
    {false, 13, 30, u"253"},
    {false, 15, 30, u"8003"},
};

// The AIs in index order; 310 to 369 stand between 30 and 37.
constexpr std::u16string_view kOrderBefore =
    u"00 01 02 10 11 12 13 15 16 17 20 21 22 235 240 241 242 243 250 251 252 253 254 255 30";
// An AI added to an order list also needs a word or range in kRules and a higher kEntries; the
// constructor asserts both.
constexpr std::u16string_view kOrderAfter =
    u"37 390 391 392 393 400 401 402 403 410 411 412 413 414 415 416 420 421 422 423 424 425 426 427 "
    u"7001 7002 7003 7004 7005 7006 7007 7008 7009 7010 7020 7021 7022 7023 703 710 711 712 713 714 "
    u"8001 8002 8003 8004 8005 8006 8007 8008 8010 8011 8012 8013 8017 8018 8019 8020 8100 8101 8102 "
    u"8110 8111 8112 8200 90 91 92 93 94 95 96 97 98 99";

// Calls `visit` for every word of a blank-separated list.
template <typename Visit>
void ForEachWord(std::u16string_view list, Visit visit)
{
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(u' ', start);
        if (end == std::u16string_view::npos)
            end = list.size();
        // Doubled blanks give an empty word, which is skipped.
        if (end > start)
            visit(list.substr(start, end - start));
        // After the last word this steps beyond the size, which ends the loop.
        start = end + 1;
    }
}

int32_t NumberOf(std::u16string_view digits)
{
    // The characters are not checked, so callers pass digits only. Leading zeros are lost, "01"
    // giving 1, which is why RuleOf compares the lengths as well.
    int32_t value = 0;
    for (const char16_t digit : digits)
        value = value * 10 + (digit - u'0');
    return value;
}

// The rule of an AI: its word in a rule's list, or a range ("310-369") of AIs of the
// same length that holds it.
const LengthRule* RuleOf(std::u16string_view ai)
{
    // The first rule that holds the AI wins, so an AI should stand in one rule only. The visitor
    // cannot stop the word loop, so the result is tested after the whole list.
    for (const LengthRule& rule : kRules) {
        const LengthRule* found = nullptr;
        ForEachWord(rule.ais, [&](std::u16string_view word) {
            const size_t dash = word.find(u'-');
            if (dash == std::u16string_view::npos) {
                if (word == ai)
                    found = &rule;
                return;
            }
            const std::u16string_view low = word.substr(0, dash);
            const std::u16string_view high = word.substr(dash + 1);
            // "412" has three characters like "410" and lies between 410 and 416, so it gets the
            // fixed length 13.
            if (ai.size() == low.size() && NumberOf(ai) >= NumberOf(low) && NumberOf(ai) <= NumberOf(high))
                found = &rule;
        });
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

}  // namespace

Gs1AiTable::Gs1AiTable()
{
    auto add = [this](const CString& ai) {
        const LengthRule* rule = RuleOf(ai.View());
        assert(rule != nullptr && m_count < kEntries);
        const auto index = static_cast<size_t>(m_count++);
        m_aiText[index] = ai;
        m_isFixed[index] = rule->fixed;
        m_minLength[index] = rule->minimum;
        m_maxLength[index] = rule->maximum;
    };
    ForEachWord(kOrderBefore, [&](std::u16string_view ai) { add(CString(ai)); });
    // Two-digit numbers after the "3" give "310" to "369", 60 entries.
    for (int32_t n = 10; n <= 69; ++n)
        add(u"3" + IntToString(n));
    ForEachWord(kOrderAfter, [&](std::u16string_view ai) { add(CString(ai)); });
    // The three parts add up to 25 + 60 + 77 = 162 entries.
    assert(m_count == kEntries);
}

int32_t Gs1AiTable::FindAi(const CString& aiText) const
{
    // A plain scan for the whole text: "310" is found but "3102" is not, so a caller must cut a
    // decimal AI to three characters first.
    for (int32_t index = 0; index < m_count; ++index) {
        if (m_aiText[static_cast<size_t>(index)] == aiText)
            return index;
    }
    return -1;
}

void Gs1AiTable::GetEntry(int32_t index, bool& isFixed, int32_t& minLength, int32_t& maxLength) const
{
    // The -1 of a failed FindAi ends here too, so callers give the outputs starting values.
    if (index < 0 || index >= m_count)
        return;
    const auto entry = static_cast<size_t>(index);
    isFixed = m_isFixed[entry];
    minLength = m_minLength[entry];
    maxLength = m_maxLength[entry];
}

CString Gs1AiTable::BuildElement(CString aiText, CString value, int32_t decimals, bool& needsSeparator,
                                 bool* decimalsRefused) const
{
    // Cleared before the first return, so an unknown AI is not mistaken for refused decimals.
    if (decimalsRefused != nullptr)
        *decimalsRefused = false;
    aiText.MakeUpper();
    const bool decimal = !aiText.IsEmpty() && aiText[aiText.GetLength() - 1] == u'Y';
    const int32_t index = FindAi(decimal ? aiText.Left(3) : aiText);
    if (index < 0)
        return {};
    bool isFixed = false;
    int32_t minLength = 0;
    int32_t maxLength = 0;
    GetEntry(index, isFixed, minLength, maxLength);

    // Both early returns, for an unknown AI and for refused decimals, leave needsSeparator as the
    // caller had it.
    if (decimal) {
        // More than one digit in place of "Y" would name another AI.
        if (decimals < 0 || decimals > 9) {
            if (decimalsRefused != nullptr)
                *decimalsRefused = true;
            return {};
        }
        // With "310Y", 12.5 and 2 decimals the digits are 1250 and the AI becomes "3102"; the fill
        // to six below then gives "3102001250".
        value = FormatNumber(StringToDouble(value), 18, decimals, true);
        value.Remove(u'.');
        if (value.GetLength() > maxLength)
            value = value.Right(maxLength);
        aiText.Replace(u'Y', static_cast<char16_t>(u'0' + decimals));
    }
    if (value.GetLength() < minLength)
        value = PadNumberText(value, minLength);
    else if (value.GetLength() > maxLength)
        value = value.Right(maxLength);
    // Judged on the fitted value: for AI "10", with a maximum of 20, five characters need a
    // separator and twenty do not. A fixed length never does.
    needsSeparator = !isFixed && value.GetLength() != maxLength;
    return aiText + value;
}
