// The references that command parameters share (SYN( PRJ( and numbers in SQL).
#include "actions/CommandReferences.h"

#include "actions/ExecutionContext.h"
#include "foundation/TextSearch.h"

#include <regex>

namespace command_references {

CString ReferenceName(const CString& field, const char16_t* keyword)
{
    return ExtractBetween(CString(keyword) + u"(", field, CString(u")"), true);
}

CString ProjectPrefixOf(ActionPage& page, const CommandArgs& args, const CString& projectField)
{
    const CString name = ReferenceName(projectField, u"PRJ");
    if (name.IsEmpty())
        return args.context != nullptr ? args.context->GetProjectPrefix() : page.GetProjectPrefix();
    if (name == page.Environment().mainProjectName)
        return CString();
    return name + u".";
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

bool ProfileNumberLiteral(const CString& value, CString& literal)
{
    CString text = value;
    text.Trim();
    static const std::regex number(R"(^[+-]?[0-9]+(\.[0-9]*)?$)");
    if (!std::regex_match(text.ToUtf8(), number))
        return false;
    literal = text;
    return true;
}

}  // namespace command_references
