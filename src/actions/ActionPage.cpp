// The defaults of the page's command-facing operations: an expression environment that
// reads TVAR and VAR through the context only, and SQL texts whose references stay.
#include "actions/ActionPage.h"

#include "expressions/ExpressionEnvironment.h"

ExpressionEnvironment& ActionPage::Expressions()
{
    // Stateless: every lookup of the base class answers "none".
    static ExpressionEnvironment plain;
    return plain;
}

CString ActionPage::ExpandSqlReferences(const CString& text, CString*, bool, bool, const CString&, ExecutionContext*)
{
    CString expanded = text;
    expanded.Trim();
    expanded.Replace(u'\x05', u'\'');
    return expanded;
}
