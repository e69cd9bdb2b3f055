// Shared helpers of the database commands.
#include "commands/database/CommandSupport.h"

#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "runtime/TableHandle.h"

#include <regex>

namespace database_commands {

CString QuoteText(const CString& value)
{
    CString escaped = value;
    escaped.Replace(CString(u"'"), CString(u"''"));
    return u"'" + escaped + u"'";
}

int FindHandle(ActionPage& page, const CString& tableName)
{
    std::vector<TableHandle>* handles = page.TableHandles();
    return handles != nullptr ? FindTableHandle(*handles, tableName) : -1;
}

}  // namespace database_commands

namespace database_commands {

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

}  // namespace database_commands
