// The scan of plain decimal numbers.
#include "foundation/NumberText.h"

namespace number_text {

namespace {

// One index moves left to right through sign, integer digits, point, fraction and exponent, and
// the text passes only if it ends exactly at the text's length. SkipDigits returns its start
// unchanged where no digit stands, so comparing positions tells an empty run of digits.
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
bool IsSign(char16_t unit) { return unit == u'+' || unit == u'-'; }

// The position after the digits that start at `at`.
size_t SkipDigits(std::u16string_view text, size_t at)
{
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at;
}

}  // namespace

bool IsPlainDecimal(std::u16string_view text, NumberForm form)
{
    size_t at = 0;
    if (at < text.size() && IsSign(text[at]))
        ++at;
    const size_t integerStart = at;
    at = SkipDigits(text, at);
    const bool integerDigits = at > integerStart;
    bool fractionDigits = false;
    if (at < text.size() && text[at] == u'.') {
        const size_t fractionStart = ++at;
        at = SkipDigits(text, at);
        fractionDigits = at > fractionStart;
    }
    // With the default form "5." and ".5" pass while "." and "+" fail; without
    // pointWithoutDigitsBefore ".5" fails too.
    if (!integerDigits && !(form.pointWithoutDigitsBefore && fractionDigits))
        return false;
    if (form.exponent && at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < text.size() && IsSign(text[at]))
            ++at;
        const size_t exponentStart = at;
        at = SkipDigits(text, at);
        if (at == exponentStart)
            return false;
    }
    return at == text.size();
}

}  // namespace number_text
