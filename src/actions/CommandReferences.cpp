// The references that command parameters share (SYN( PRJ( and numbers in SQL).
#include "actions/CommandReferences.h"

#include "actions/ExecutionContext.h"
#include "foundation/NumberText.h"
#include "foundation/TextSearch.h"

namespace command_references {

CString ReferenceName(const CString& field, const char16_t* keyword)
{
    return ExtractBetween(CString(keyword) + u"(", field, CString(u")"), true);
}

CString ProjectPrefixOf(ActionPage& page, const CommandArgs& args, const CString& projectField)
{
    const CString name = ReferenceName(projectField, u"PRJ");
    // Without a name the running prefix applies, the context's before the page's; PRJ(Sales) gives
    // "Sales." unless Sales is the main project.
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
    // The empty text becomes "0" and ".5" becomes "0.5", while "-.5" starts with its sign and
    // reaches the check unchanged.
    if (text.IsEmpty())
        text = u"0";
    else if (text.Left(1) == u".")
        text = u"0" + text;
    if (!number_text::IsPlainDecimal(text.View()))
        return false;
    // Stored only after the check, so a refused value leaves the caller's literal untouched.
    literal = text;
    return true;
}

bool ProfileNumberLiteral(const CString& value, CString& literal)
{
    CString text = value;
    text.Trim();
    // Stricter than NumberLiteral: the empty text gets no "0", and both ".5" and "1e3" are
    // refused.
    if (!number_text::IsPlainDecimal(text.View(), {.pointWithoutDigitsBefore = false, .exponent = false}))
        return false;
    literal = text;
    return true;
}

}  // namespace command_references
