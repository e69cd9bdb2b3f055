// Fuzz target: the number check that stands between values and SQL (statements, lookups,
// SQL references, imports and transfer files). Any text of any length is answered in one
// pass; a text it takes becomes a literal of digits, signs, one point and an exponent
// only, so no value adds SQL of its own; on short texts the answer is the regular
// expression's of the same numbers.
#include "FuzzSupport.h"

#include "actions/CommandReferences.h"
#include "foundation/NumberText.h"

#include <cstdlib>
#include <regex>

namespace {

bool OnlyNumberCharacters(const CString& literal)
{
    for (const char16_t unit : literal.Str())
        if (!((unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'-' || unit == u'.' || unit == u'e' ||
              unit == u'E'))
            return false;
    return !literal.IsEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const CString value = fuzzing::RestText(input);

    CString literal;
    const bool number = command_references::NumberLiteral(value, literal);
    if (number && (!OnlyNumberCharacters(literal) || !number_text::IsPlainDecimal(literal.View())))
        std::abort();
    CString profile;
    const bool profileNumber = command_references::ProfileNumberLiteral(value, profile);
    if (profileNumber && (!OnlyNumberCharacters(profile) || !number)) {
        std::abort();  // a profile number is a number too
    }

    // The regular expressions of the two forms, on texts short enough for them.
    if (value.GetLength() <= 64) {
        static const std::regex full(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
        static const std::regex plain(R"(^[+-]?[0-9]+(\.[0-9]*)?$)");
        CString text = value;
        text.Trim();
        if (profileNumber != std::regex_match(text.ToUtf8(), plain))
            std::abort();
        if (text.IsEmpty())
            text = u"0";
        else if (text.Left(1) == u".")
            text = u"0" + text;
        if (number != std::regex_match(text.ToUtf8(), full))
            std::abort();
    }
    return 0;
}
