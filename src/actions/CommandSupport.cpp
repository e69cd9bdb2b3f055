// Helpers the command families share.
#include "actions/CommandSupport.h"

#include "foundation/Tokenizer.h"
#include "runtime/TextLimits.h"

#include <string_view>

namespace command_support {

bool RefuseTextPastCap(const CommandArgs& args, uint64_t units)
{
    if (units <= static_cast<uint64_t>(kMaxTextLength))
        return false;
    Fail(args, kTextTooLongError, kTextTooLongMessage, kTextTooLongLocation);
    return true;
}

bool RefuseValuesPastBound(const CommandArgs& args, bool pastBound)
{
    if (pastBound)
        Fail(args, kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation);
    return pastBound;
}

CString QuoteText(const CString& value)
{
    CString escaped = value;
    escaped.Replace(CString(u"'"), CString(u"''"));
    return u"'" + escaped + u"'";
}

}  // namespace command_support

namespace command_support {

std::vector<CString> SplitQuoted(const CString& text, char16_t separator)
{
    std::vector<CString> fields;
    QuotedTokenizer tokens(text);
    tokens.SetSeparator(CString(separator));
    while (tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    return fields;
}

// As Tokenizer cuts: no field for the empty text, none after a trailing separator. The
// fields are cut from the text in place, without a copy of the whole text per call.
std::vector<CString> SplitPlain(const CString& text, char16_t separator)
{
    std::vector<CString> fields;
    const std::u16string_view rest = text.View();
    fields.reserve(8);
    for (size_t start = 0; start < rest.size();) {
        const size_t found = rest.find(separator, start);
        if (found == std::u16string_view::npos) {
            fields.emplace_back(rest.substr(start));
            break;
        }
        fields.emplace_back(rest.substr(start, found - start));
        start = found + 1;
    }
    return fields;
}

}  // namespace command_support
