// What the page command files share: reading parameter fields, evaluating them the way
// every command does (text at depth 1, numbers at depth 1 read with StringToInt),
// keyword tests and the blink stop of the page-ending commands.
#pragma once

#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace page_commands {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

// The fields of a parameter text split at U+0002; at least `minimum` of them (missing
// ones read as the empty text).
inline std::vector<CString> SplitFields(const CString& parameters, size_t minimum, char16_t separator = kFieldSeparator)
{
    std::vector<CString> fields;
    Tokenizer tokens(parameters, separator);
    while (!parameters.IsEmpty() && tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    if (fields.size() < minimum)
        fields.resize(minimum);
    return fields;
}

// The items of a U+0004 list up to the first empty one.
inline std::vector<CString> ListItems(const CString& list)
{
    std::vector<CString> items;
    Tokenizer tokens(list, kItemSeparator);
    for (;;) {
        CString item = tokens.NextToken();
        if (item.IsEmpty())
            break;
        items.push_back(std::move(item));
    }
    return items;
}

inline CString TextField(CMyFormDlg& page, const CString& expression, ExecutionContext* context)
{
    return EvaluateExpression(page, expression, context, 1, 1);
}

inline CString NumberField(CMyFormDlg& page, const CString& expression, ExecutionContext* context)
{
    return EvaluateNumeric(page, expression, context, 1, 2);
}

inline int32_t IntField(CMyFormDlg& page, const CString& expression, ExecutionContext* context)
{
    return StringToInt(NumberField(page, expression, context));
}

// The id of a "KEYWORD(n)" field read literally (any other form gives 0).
inline int32_t ReferenceId(const CString& keyword, const CString& field)
{
    return StringToInt(ExtractBetween(keyword, field, u")", true));
}

// True when the text begins with the keyword, without regard to case.
inline bool BeginsWithNoCase(const CString& text, const CString& keyword)
{
    return text.GetLength() >= keyword.GetLength() && text.Left(keyword.GetLength()).CompareNoCase(keyword) == 0;
}

// A plane field: "PLANE(" + expression + ")" (keyword in any case) evaluates the inner
// text, anything else the whole field; the number as a signed 16-bit plane.
inline int16_t PlaneField(CMyFormDlg& page, CString field, ExecutionContext* context)
{
    if (BeginsWithNoCase(field, u"PLANE("))
        field = ExtractBetween(u"PLANE(", field, u")", true);
    return static_cast<int16_t>(IntField(page, field, context));
}

// The value list of the go-to-page and return-values commands into a return-value list.
inline void FillValueList(CMyFormDlg& page, const CString& list, ExecutionContext* context, PageReturnValues& values)
{
    values.Clear();
    for (const CString& item : ListItems(list)) {
        Tokenizer parts(item, kPartSeparator);
        const bool isText = parts.NextToken() == u"1";
        const CString expression = parts.NextToken();
        values.Add(isText ? TextField(page, expression, context) : NumberField(page, expression, context), isText);
    }
}

// The second step of the page-ending commands: a page blink that was started stops,
// with the blinking of the page's controls, and its thread is waited for.
inline void StopBlinkingForClose(CMyFormDlg& page)
{
    if (!page.IsPageBlinkStarted())
        return;
    if (ControlContainer* controls = page.Controls())
        controls->StopBlinkingControls();
    page.StopPageBlink();
}

}  // namespace page_commands
