// Plain decimal numbers in text: the one scan that says whether a text is a number SQL
// can take as it stands (database commands, lookups, SQL references, imports and transfer
// files all ask it). One pass over the text, no recursion, no allocation: any length of
// digits costs its length and nothing more.
#pragma once

#include <string_view>

namespace number_text {

// What a number may hold besides a sign and its digits.
struct NumberForm {
    bool pointWithoutDigitsBefore = true;  // ".5" (a point needs digits after it then)
    bool exponent = true;                  // "e" or "E", an optional sign and digits
};

// Whether the whole text is an optional "+" or "-", digits with at most one "." among or
// after them (at least one digit in all, and before the point unless the form allows
// none there), and, when the form allows it, an exponent. Nothing else, blanks included.
bool IsPlainDecimal(std::u16string_view text, NumberForm form = {});

}  // namespace number_text
