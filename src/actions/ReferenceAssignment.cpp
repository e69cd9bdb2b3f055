// Reference assignment and the command-side entry of the expression front end.
#include "actions/ReferenceAssignment.h"

#include "actions/NameLookups.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/ParsedTextCache.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "runtime/TextLimits.h"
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

// The global table of the project prefix.
bool StoreInProjectTable(GlobalVariables& globals, const CString& prefix, int index, const CString& value,
                         bool setType, bool isText)
{
    // The main project's table (no prefix) lives as long as the globals: it is stored into
    // without taking a shared hold on it.
    if (prefix.IsEmpty())
        return globals.MainTable().Set(index, value, setType, TypeFlag(isText));
    const std::shared_ptr<VariableTable> table = ResolveVariableTable(globals, prefix);
    return table && table->Set(index, value, setType, TypeFlag(isText));
}

// The context's own table when it has one (held by the context for the whole call),
// else the table of the project prefix (the context's, else the page's).
bool StoreGlobal(ActionPage& page, int index, const CString& value, bool setType, bool isText,
                 ExecutionContext* context)
{
    if (context != nullptr && context->GetGlobalVariables() != nullptr)
        return context->GetGlobalVariables()->Set(index, value, setType, TypeFlag(isText));
    if (page.Environment().globals == nullptr)
        return false;
    if (context != nullptr)
        return StoreInProjectTable(*page.Environment().globals, context->GetProjectPrefix(), index, value, setType,
                                   isText);
    return StoreInProjectTable(*page.Environment().globals, page.GetProjectPrefix(), index, value, setType, isText);
}

bool StoreLocal(ActionPage& page, int index, const CString& value, bool setType, bool isText)
{
    VariableTable* table = page.LocalVariableTable();
    return table != nullptr && table->Set(index, value, setType, TypeFlag(isText));
}

// A stored number accepts the words true, yes, false and no (whole value, any case);
// null when the value is none of them.
const char16_t* NumberForWord(const CString& value)
{
    const int length = value.GetLength();
    if (length < 2 || length > 5)
        return nullptr;
    // Numbers, the usual values, are told apart by their first unit without a comparison.
    const char16_t first = ToLowerUnit(value[0]);
    if (first != u't' && first != u'y' && first != u'f' && first != u'n')
        return nullptr;
    if (value.CompareNoCase(u"true") == 0 || value.CompareNoCase(u"yes") == 0)
        return u"1";
    if (value.CompareNoCase(u"false") == 0 || value.CompareNoCase(u"no") == 0)
        return u"0";
    return nullptr;
}

CString ProjectPrefixOf(ActionPage& page, ExecutionContext* context)
{
    return context != nullptr ? context->GetProjectPrefix() : page.GetProjectPrefix();
}

int32_t StoreParsed(ActionPage& page, const ParsedReference& reference, const CString& value, bool setType,
                    bool isText, ExecutionContext* context)
{
    using Kind = ParsedReference::Kind;
    switch (reference.kind) {
    case Kind::None: return 0;
    case Kind::RunVariable:
        if (context == nullptr || !InBounds(reference.index, kTemporaryVariableCount - 1))
            return 0;
        return context->SetTemporary(reference.index, value, setType, TypeFlag(isText)) ? 1 : 0;
    case Kind::Control: return page.SetControlValue(reference.index, value) ? 1 : 0;
    case Kind::GlobalVariable:
        if (!InBounds(reference.index, kGlobalVariableCount - 1))
            return 0;
        return StoreGlobal(page, reference.index, value, setType, isText, context) ? 1 : 0;
    case Kind::LocalVariable:
        if (!InBounds(reference.index, kLocalVariableCount - 1))
            return 0;
        return StoreLocal(page, reference.index, value, setType, isText) ? 1 : 0;
    case Kind::DynamicControl: {
        const CString name = EvaluateName(page, reference.nameExpression, context);
        const int id = page.Expressions().FindControlIdByName(name);
        if (id < 0)
            return 0;
        return page.SetControlValue(id, value) ? 1 : 0;
    }
    case Kind::DynamicGlobal: {
        const CString name = EvaluateName(page, reference.nameExpression, context);
        const int index = FindVariableIndexByName(page.Environment().projectDatabase, page.GetPageIdText(), name,
                                                  false, ProjectPrefixOf(page, context));
        if (!InBounds(index, kGlobalVariableCount - 1))
            return 0;
        return StoreGlobal(page, index, value, setType, isText, context) ? 1 : 0;
    }
    case Kind::DynamicLocal: {
        const CString name = EvaluateName(page, reference.nameExpression, context);
        const int index = FindVariableIndexByName(page.Environment().projectDatabase, page.GetPageIdText(), name,
                                                  true, ProjectPrefixOf(page, context));
        if (!InBounds(index, kLocalVariableCount - 1))
            return 0;
        return StoreLocal(page, index, value, setType, isText) ? 1 : 0;
    }
    }
    return 0;
}

}  // namespace

ParsedReference ParseReference(const CString& reference)
{
    using Kind = ParsedReference::Kind;
    ParsedReference parsed;
    if (reference.IsEmpty())
        return parsed;
    // The keywords in the order they are told apart: "VAR" before "LVAR" and the dynamic
    // names, which it does not begin.
    struct Keyword {
        const char16_t* word;
        int length;
        Kind kind;
    };
    static constexpr Keyword kKeywords[] = {
        {u"TVAR", 4, Kind::RunVariable},        {u"CTRL", 4, Kind::Control},
        {u"VAR", 3, Kind::GlobalVariable},      {u"LVAR", 4, Kind::LocalVariable},
        {u"DYN_CTRL", 8, Kind::DynamicControl}, {u"DYN_VAR", 7, Kind::DynamicGlobal},
        {u"DYN_LVAR", 8, Kind::DynamicLocal},
    };
    for (const Keyword& keyword : kKeywords) {
        if (!HasKeyword(reference, keyword.word))
            continue;
        parsed.kind = keyword.kind;
        if (keyword.kind == Kind::DynamicControl || keyword.kind == Kind::DynamicGlobal ||
            keyword.kind == Kind::DynamicLocal)
            parsed.nameExpression = InnerText(reference, keyword.length);
        else
            parsed.index = InnerIndex(reference, keyword.length);
        return parsed;
    }
    return parsed;
}

int32_t AssignToReference(ActionPage& page, const ParsedReference& reference, const CString& value, bool setType,
                          bool isText, ExecutionContext* context)
{
    if (reference.kind == ParsedReference::Kind::None)
        return 0;
    if (!isText) {
        if (const char16_t* number = NumberForWord(value))
            return StoreParsed(page, reference, CString(number), setType, isText, context);
    }
    return StoreParsed(page, reference, value, setType, isText, context);
}

int32_t AssignToReference(ActionPage& page, CString reference, CString value, bool setType, bool isText,
                          ExecutionContext* context)
{
    // Commands name the same few targets over and over: their cut forms are kept.
    thread_local ParsedTextCache<ParsedReference> references;
    const auto parsed = references.Find(reference, ParseReference);
    return AssignToReference(page, *parsed, value, setType, isText, context);
}

// A command's values: one that is refused unwinds from the evaluation to the executor.
// The default options are made once (they are only read).
CString EvaluateTextField(ActionPage& page, const CString& expression, ExecutionContext* context)
{
    static const ExpressionOptions defaults;
    return EvaluateExpression(page.Expressions(), expression, context, 1, kEvaluateText, defaults);
}

CString EvaluateNumericField(ActionPage& page, const CString& expression, ExecutionContext* context)
{
    static const ExpressionOptions defaults;
    return EvaluateNumeric(page.Expressions(), expression, context, 1, kEvaluateNumeric, defaults);
}

CString EvaluateNumericField(ActionPage& page, const CString& expression, const CompiledChain& chain,
                             ExecutionContext* context)
{
    static const ExpressionOptions defaults;
    return EvaluateNumeric(page.Expressions(), expression, chain, context, 1, kEvaluateNumeric, defaults);
}
