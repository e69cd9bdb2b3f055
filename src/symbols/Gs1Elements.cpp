// The GS1 application identifiers with their value lengths, and the building of one
// element string.
#include "symbols/Gs1Elements.h"

#include "foundation/Conversions.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Builds one GS1 element string, the AI followed by its value, from a constant table of length
// rules. BuildGs1Element upper-cases the AI, picks its rule with FindRule, has DecimalDigits write
// a decimal value without its point, and then pads or cuts the value to the rule's lengths. The
// result also tells whether a variable-length value stopped short of its maximum. No state is kept
// between calls, and an AI without a rule gives a default Gs1Element.
struct AiRule {
    const char16_t* ai;  // a decimal AI by its first three digits
    // Both lengths count the characters of the value alone, without the AI.
    int minimum;
    int maximum;
    // In the rows marked fixed, minimum and maximum are equal, so padding and cutting bring the
    // value to exactly that length.
    bool fixed;
    // Such a rule is reached only through an AI written with "Y" in fourth place: "310Y" finds it,
    // while "310" and "3102" find nothing.
    bool decimal;
};

// Each AI stands here once, so the order of the rows does not affect the lookup. The decimal AIs
// are listed singly because their numbers have gaps, such as 317 to 319 and 338 to 339; "317Y"
// therefore has no rule.
constexpr AiRule kRules[] = {
    {u"00", 18, 18, true, false},   {u"01", 14, 14, true, false},   {u"02", 14, 14, true, false},
    {u"10", 1, 20, false, false},   {u"11", 6, 6, true, false},     {u"12", 6, 6, true, false},
    {u"13", 6, 6, true, false},     {u"15", 6, 6, true, false},     {u"16", 6, 6, true, false},
    {u"17", 6, 6, true, false},     {u"20", 2, 2, true, false},     {u"21", 1, 20, false, false},
    {u"22", 1, 20, false, false},   {u"235", 1, 28, false, false},  {u"240", 1, 30, false, false},
    {u"241", 1, 30, false, false},  {u"242", 1, 6, false, false},   {u"243", 1, 20, false, false},
    {u"250", 1, 30, false, false},  {u"251", 1, 30, false, false},  {u"253", 13, 30, false, false},
    {u"254", 1, 20, false, false},  {u"255", 13, 25, false, false}, {u"30", 1, 8, false, false},
    {u"37", 1, 8, false, false},
    {u"310", 6, 6, true, true},     {u"311", 6, 6, true, true},     {u"312", 6, 6, true, true},
    {u"313", 6, 6, true, true},     {u"314", 6, 6, true, true},     {u"315", 6, 6, true, true},
    {u"316", 6, 6, true, true},     {u"320", 6, 6, true, true},     {u"321", 6, 6, true, true},
    {u"322", 6, 6, true, true},     {u"323", 6, 6, true, true},     {u"324", 6, 6, true, true},
    {u"325", 6, 6, true, true},     {u"326", 6, 6, true, true},     {u"327", 6, 6, true, true},
    {u"328", 6, 6, true, true},     {u"329", 6, 6, true, true},     {u"330", 6, 6, true, true},
    {u"331", 6, 6, true, true},     {u"332", 6, 6, true, true},     {u"333", 6, 6, true, true},
    {u"334", 6, 6, true, true},     {u"335", 6, 6, true, true},     {u"336", 6, 6, true, true},
    {u"337", 6, 6, true, true},     {u"340", 6, 6, true, true},     {u"341", 6, 6, true, true},
    {u"342", 6, 6, true, true},     {u"343", 6, 6, true, true},     {u"344", 6, 6, true, true},
    {u"345", 6, 6, true, true},     {u"346", 6, 6, true, true},     {u"347", 6, 6, true, true},
    {u"348", 6, 6, true, true},     {u"349", 6, 6, true, true},     {u"350", 6, 6, true, true},
    {u"351", 6, 6, true, true},     {u"352", 6, 6, true, true},     {u"353", 6, 6, true, true},
    {u"354", 6, 6, true, true},     {u"355", 6, 6, true, true},     {u"356", 6, 6, true, true},
    {u"357", 6, 6, true, true},     {u"360", 6, 6, true, true},     {u"361", 6, 6, true, true},
    {u"362", 6, 6, true, true},     {u"363", 6, 6, true, true},     {u"364", 6, 6, true, true},
    {u"365", 6, 6, true, true},     {u"366", 6, 6, true, true},     {u"367", 6, 6, true, true},
    {u"368", 6, 6, true, true},     {u"369", 6, 6, true, true},     {u"390", 1, 15, false, true},
    {u"391", 4, 18, false, true},   {u"392", 1, 15, false, true},   {u"393", 4, 18, false, true},
    {u"394", 4, 4, true, true},
    {u"400", 1, 30, false, false},  {u"401", 1, 30, false, false},  {u"402", 17, 17, true, false},
    {u"403", 1, 30, false, false},  {u"410", 13, 13, true, false},  {u"411", 13, 13, true, false},
    {u"412", 13, 13, true, false},  {u"413", 13, 13, true, false},  {u"414", 13, 13, true, false},
    {u"415", 13, 13, true, false},  {u"416", 13, 13, true, false},  {u"417", 13, 13, true, false},
    {u"420", 1, 20, false, false},  {u"421", 4, 12, false, false},  {u"422", 3, 3, true, false},
    {u"423", 4, 15, false, false},  {u"424", 3, 3, true, false},    {u"425", 3, 15, false, false},
    {u"426", 3, 3, true, false},    {u"427", 1, 3, false, false},
    {u"7001", 13, 13, true, false}, {u"7002", 1, 30, false, false}, {u"7003", 10, 10, true, false},
    {u"7004", 1, 4, false, false},  {u"7005", 1, 12, false, false}, {u"7006", 6, 6, true, false},
    {u"7007", 6, 12, false, false}, {u"7008", 1, 3, false, false},  {u"7009", 1, 10, false, false},
    {u"7010", 1, 2, false, false},  {u"7020", 1, 20, false, false}, {u"7021", 1, 20, false, false},
    {u"7022", 1, 20, false, false}, {u"7023", 1, 30, false, false},
    {u"8001", 14, 14, true, false}, {u"8002", 1, 20, false, false}, {u"8003", 14, 30, false, false},
    {u"8004", 1, 30, false, false}, {u"8005", 6, 6, true, false},   {u"8006", 18, 18, true, false},
    {u"8007", 1, 34, false, false}, {u"8008", 8, 12, false, false}, {u"8010", 1, 30, false, false},
    {u"8011", 1, 12, false, false}, {u"8012", 1, 20, false, false}, {u"8013", 1, 25, false, false},
    {u"8017", 18, 18, true, false}, {u"8018", 18, 18, true, false}, {u"8019", 1, 10, false, false},
    {u"8020", 1, 25, false, false}, {u"8026", 18, 18, true, false}, {u"8110", 1, 70, false, false},
    {u"8111", 4, 4, true, false},   {u"8112", 1, 70, false, false}, {u"8200", 1, 70, false, false},
    {u"90", 1, 30, false, false},   {u"91", 1, 90, false, false},   {u"92", 1, 90, false, false},
    {u"93", 1, 90, false, false},   {u"94", 1, 90, false, false},   {u"95", 1, 90, false, false},
    {u"96", 1, 90, false, false},   {u"97", 1, 90, false, false},   {u"98", 1, 90, false, false},
    {u"99", 1, 90, false, false},
};

const AiRule* FindRule(const CString& key, bool decimal)
{
    // The kind must match as well as the text, which keeps a three-digit decimal key from being
    // taken for a complete AI.
    for (const AiRule& rule : kRules) {
        if (rule.decimal == decimal && key == rule.ai)
            return &rule;
    }
    return nullptr;
}

// The number with `decimals` decimals and no decimal point ("1.5", 3 gives "1500").
CString DecimalDigits(const CString& value, int32_t decimals)
{
    // The sign is dropped, as the element has room for digits only: -2.5 with one decimal gives
    // 25. Rounding happens here, halves going up, because the print format may round a half to the
    // even digit: 0.125 with two decimals is 12.5 and gives 13.
    const double scaled = std::round(std::fabs(StringToDouble(value)) * std::pow(10.0, decimals));
    char buffer[64];
    // "%.0f" writes neither a point nor an exponent. At most 63 digits fit in the buffer, well
    // above the 18 that the longest decimal rule keeps.
    std::snprintf(buffer, sizeof buffer, "%.0f", scaled);
    return CString::FromUtf8(buffer);
}

}  // namespace

Gs1Element Gs1ElementTable::BuildGs1Element(const CString& aiText, const CString& valueText, int32_t decimals) const
{
    CString ai = aiText;
    ai.MakeUpper();
    // Tested after the upper-casing, so "310y" works like "310Y". The length must be exactly four,
    // since the first three characters are the key and the last is the place of the decimals
    // digit.
    const bool decimal = ai.GetLength() == 4 && ai.Right(1) == u"Y";
    const AiRule* rule = FindRule(decimal ? ai.Left(3) : ai, decimal);
    if (rule == nullptr)
        return {};
    CString value = valueText;
    if (decimal) {
        // The number of decimals has to fit one digit of the AI, so -1 becomes 0 and 12 becomes 9.
        // The same limited number goes into the AI and the scaling, which keeps the two in
        // agreement.
        decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
        ai = ai.Left(3) + IntToString(decimals);
        // "310Y" with "12.5" and 2 decimals gives the AI "3102" and the digits "1250"; the padding
        // below makes them "001250", and the element text is "3102001250".
        value = DecimalDigits(valueText, decimals);
    }
    // Zeros go in front of text values too: "123" for AI "01" gets eleven of them to reach 14. An
    // empty value for AI "10", whose minimum is 1, becomes "0".
    if (value.GetLength() < rule->minimum)
        value = CString(std::u16string(static_cast<size_t>(rule->minimum - value.GetLength()), u'0').c_str()) + value;
    // The cut keeps the first characters, so "ABC" for AI "20" becomes "AB".
    if (value.GetLength() > rule->maximum)
        value = value.Left(rule->maximum);
    Gs1Element element;
    element.text = ai + value;
    // Uses the length after padding and cutting. "ABC123" for AI "10" has 6 of 20 characters and
    // sets the flag; a value that fills all 20 does not.
    element.variableLength = !rule->fixed && value.GetLength() < rule->maximum;
    return element;
}
