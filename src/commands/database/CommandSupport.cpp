// Shared helpers of the database commands.
#include "commands/database/CommandSupport.h"

#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "runtime/TableHandle.h"

#include <regex>

namespace database_commands {

CString ReferenceName(const CString& field, const char16_t* keyword)
{
    return ExtractBetween(CString(keyword) + u"(", field, CString(u")"), true);
}

CString ProjectPrefixOf(ActionPage& page, const CommandArgs& args, const CString& projectField)
{
    const CString name = ReferenceName(projectField, u"PRJ");
    if (name.IsEmpty())
        return RunningPrefix(page, args);
    if (name == page.Environment().mainProjectName)
        return CString();
    return name + u".";
}

CString QuoteText(const CString& value)
{
    CString escaped = value;
    escaped.Replace(CString(u"'"), CString(u"''"));
    return u"'" + escaped + u"'";
}

bool NumberLiteral(const CString& value, CString& literal)
{
    CString text = value;
    text.Trim();
    if (text.IsEmpty())
        text = u"0";
    else if (text.Left(1) == u".")
        text = u"0" + text;
    static const std::regex number(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
    if (!std::regex_match(text.ToUtf8(), number))
        return false;
    literal = text;
    return true;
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
