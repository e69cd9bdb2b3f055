// Reference assignment and the command-side entry of the expression front end.
#include "actions/ReferenceAssignment.h"

#include "actions/NameLookups.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "runtime/Variables.h"

#include <memory>

namespace {

bool HasKeyword(const CString& reference, const char16_t* keyword)
{
    const CString word(keyword);
    return reference.Left(word.GetLength()).CompareNoCase(word) == 0;
}

// The text after the keyword and its "(" up to, not including, the last character.
CString InnerText(const CString& reference, int keywordLength)
{
    const int skip = keywordLength + 1;
    const int count = reference.GetLength() - skip - 1;
    return count > 0 ? reference.Mid(skip, count) : CString();
}

int InnerIndex(const CString& reference, int keywordLength)
{
    return StringToInt(InnerText(reference, keywordLength));
}

// Bounds tested as unsigned numbers: a negative index is out of bounds.
bool InBounds(int index, int last)
{
    return static_cast<unsigned>(index) <= static_cast<unsigned>(last);
}

CString EvaluateName(ActionPage& page, const CString& expression, ExecutionContext* context)
{
    return EvaluateExpression(page.Expressions(), expression, context, 1, kEvaluateText, ExpressionOptions());
}

uint8_t TypeFlag(bool isText)
{
    return isText ? kVariableText : kVariableNumber;
}

bool StoreGlobal(ActionPage& page, int index, const CString& value, bool setType, bool isText,
                 ExecutionContext* context, const CString& prefix)
{
    std::shared_ptr<VariableTable> table;
    if (context != nullptr && context->GetGlobalVariables() != nullptr)
        table = context->GlobalVariablesHandle();
    else if (page.Environment().globals != nullptr)
        table = ResolveVariableTable(*page.Environment().globals, prefix);
    return table && table->Set(index, value, setType, TypeFlag(isText));
}

bool StoreLocal(ActionPage& page, int index, const CString& value, bool setType, bool isText)
{
    VariableTable* table = page.LocalVariableTable();
    return table != nullptr && table->Set(index, value, setType, TypeFlag(isText));
}

}  // namespace

int32_t AssignToReference(ActionPage& page, CString reference, CString value, bool setType, bool isText,
                          ExecutionContext* context)
{
    if (reference.IsEmpty())
        return 0;
    if (!isText) {
        if (value.CompareNoCase(u"true") == 0 || value.CompareNoCase(u"yes") == 0)
            value = u"1";
        else if (value.CompareNoCase(u"false") == 0 || value.CompareNoCase(u"no") == 0)
            value = u"0";
    }
    const CString prefix = context != nullptr ? context->GetProjectPrefix() : page.GetProjectPrefix();

    if (HasKeyword(reference, u"TVAR")) {
        const int index = InnerIndex(reference, 4);
        if (context == nullptr || !InBounds(index, kTemporaryVariableCount - 1))
            return 0;
        return context->SetTemporary(index, value, setType, TypeFlag(isText)) ? 1 : 0;
    }
    if (HasKeyword(reference, u"CTRL"))
        return page.SetControlValue(InnerIndex(reference, 4), value) ? 1 : 0;
    if (HasKeyword(reference, u"VAR")) {
        const int index = InnerIndex(reference, 3);
        if (!InBounds(index, kGlobalVariableCount - 1))
            return 0;
        return StoreGlobal(page, index, value, setType, isText, context, prefix) ? 1 : 0;
    }
    if (HasKeyword(reference, u"LVAR")) {
        const int index = InnerIndex(reference, 4);
        if (!InBounds(index, kLocalVariableCount - 1))
            return 0;
        return StoreLocal(page, index, value, setType, isText) ? 1 : 0;
    }
    if (HasKeyword(reference, u"DYN_CTRL")) {
        const CString name = EvaluateName(page, InnerText(reference, 8), context);
        const int id = page.Expressions().FindControlIdByName(name);
        if (id < 0)
            return 0;
        return page.SetControlValue(id, value) ? 1 : 0;
    }
    if (HasKeyword(reference, u"DYN_VAR")) {
        const CString name = EvaluateName(page, InnerText(reference, 7), context);
        const int index =
            FindVariableIndexByName(page.Environment().projectDatabase, page.GetPageIdText(), name, false, prefix);
        if (!InBounds(index, kGlobalVariableCount - 1))
            return 0;
        return StoreGlobal(page, index, value, setType, isText, context, prefix) ? 1 : 0;
    }
    if (HasKeyword(reference, u"DYN_LVAR")) {
        const CString name = EvaluateName(page, InnerText(reference, 8), context);
        const int index =
            FindVariableIndexByName(page.Environment().projectDatabase, page.GetPageIdText(), name, true, prefix);
        if (!InBounds(index, kLocalVariableCount - 1))
            return 0;
        return StoreLocal(page, index, value, setType, isText) ? 1 : 0;
    }
    return 0;
}

CString EvaluateTextField(ActionPage& page, const CString& expression, ExecutionContext* context)
{
    return EvaluateExpression(page.Expressions(), expression, context, 1, kEvaluateText, ExpressionOptions());
}

CString EvaluateNumericField(ActionPage& page, const CString& expression, ExecutionContext* context)
{
    return EvaluateNumeric(page.Expressions(), expression, context, 1, kEvaluateNumeric, ExpressionOptions());
}
