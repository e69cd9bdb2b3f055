// Helpers the command families share.
#include "actions/CommandSupport.h"

#include "foundation/Tokenizer.h"


namespace command_support {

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

std::vector<CString> SplitPlain(const CString& text, char16_t separator)
{
    std::vector<CString> fields;
    Tokenizer tokens(text, separator);
    while (tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    return fields;
}

}  // namespace command_support
