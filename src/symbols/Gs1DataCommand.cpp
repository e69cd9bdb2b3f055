// The GS1 data command: reading its parameter (the data with a literal symbology
// identifier dropped, the requests, the separator), the walk over the elements and the
// storing of the requested values.
#include "symbols/Gs1DataCommand.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"

namespace {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kGroupSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

bool InRange(const CString& ai, const char16_t* low, const char16_t* high)
{
    return ai.CompareNoCase(low) >= 0 && ai.CompareNoCase(high) <= 0;
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// A digit's value, 0 for any other character (or none).
int32_t DigitAt(const CString& text, int index)
{
    return index < text.GetLength() && IsDigit(text[index]) ? text[index] - u'0' : 0;
}

// A variable-length value from the front of the data: up to the separator, or its
// maximum length when there is no separator within reach.
CString TakeVariableValue(CString& data, char16_t separator, int32_t maxLength)
{
    const int position = data.Find(separator);
    if (position < 0 || position > maxLength) {
        const CString value = data.Left(maxLength);
        data = data.Mid(value.GetLength());
        return value;
    }
    const CString value = data.Left(position);
    data = data.Mid(position + 1);
    return value;
}

}  // namespace

std::vector<std::pair<size_t, CString>> ParseGs1Data(const Gs1AiTable& table, CString data, char16_t separator,
                                                     const std::vector<Gs1Request>& requests)
{
    std::vector<std::pair<size_t, CString>> stores;
    while (!data.IsEmpty()) {
        int skipped = 0;
        while (skipped < data.GetLength() && data[skipped] == separator)
            ++skipped;
        data = data.Mid(skipped);
        if (data.IsEmpty())
            break;

        CString ai;
        int32_t index = -1;
        for (int length = 2; length <= 4 && index < 0; ++length) {
            ai = data.Left(length);
            index = table.FindAi(ai);
        }
        if (index < 0)
            break;
        data = data.Mid(ai.GetLength());
        bool isFixed = false;
        int32_t minLength = 0;
        int32_t maxLength = 0;
        table.GetEntry(index, isFixed, minLength, maxLength);

        CString value;
        const bool weight = InRange(ai, u"310", u"369");
        const bool measure = InRange(ai, u"390", u"393");
        const bool processor = ai.CompareNoCase(u"703") == 0;
        CString processorDigit;
        if (weight) {
            const int32_t decimals = DigitAt(data, 0);
            data = data.Mid(1);
            value = data.Left(6 - decimals) + u"." + data.Mid(6 - decimals, decimals);
            data = data.Mid(6);
        } else if (measure) {
            const int32_t decimals = DigitAt(data, 0);
            data = data.Mid(1);
            value = TakeVariableValue(data, separator, maxLength);
            value = value.Left(value.GetLength() - decimals) + u"." + value.Right(decimals);
        } else if (processor) {
            processorDigit = data.Left(1);
            data = data.Mid(1);
            value = TakeVariableValue(data, separator, maxLength);
        } else if (isFixed) {
            value = data.Left(minLength);
            data = data.Mid(minLength);
        } else {
            value = TakeVariableValue(data, separator, maxLength);
        }

        for (size_t request = 0; request < requests.size(); ++request) {
            const CString& wanted = requests[request].ai;
            bool matches = false;
            if (weight || measure)
                matches = wanted.Left(3).CompareNoCase(ai) == 0;
            else if (processor)
                matches = wanted.CompareNoCase(ai + processorDigit) == 0 || wanted.CompareNoCase(u"703") == 0 ||
                          wanted.CompareNoCase(u"703Y") == 0;
            else
                matches = wanted.CompareNoCase(ai) == 0;
            if (matches)
                stores.emplace_back(request, value);
        }
    }
    return stores;
}

int32_t CmdParseGs1(ActionPage& page, CommandArgs args)
{
    const CString dataField = GetDelimitedField(args.parameters, 0, kFieldSeparator);
    const CString requestField = GetDelimitedField(args.parameters, 1, kFieldSeparator);
    const CString separatorField = GetDelimitedField(args.parameters, 2, kFieldSeparator);

    const int32_t code = StringToInt(EvaluateNumericField(page, separatorField, args.context));
    const char16_t separator = code >= 1 && code <= 255 ? static_cast<char16_t>(code) : kGs1GroupSeparator;
    const Gs1AiTable table;

    std::vector<Gs1Request> requests;
    Tokenizer groups(requestField, kGroupSeparator);
    while (groups.HasMoreTokens()) {
        const CString group = groups.NextToken();
        const int part = group.Find(kPartSeparator);
        Gs1Request request;
        request.reference = part < 0 ? CString() : group.Left(part);
        request.ai = part < 0 ? group : group.Mid(part + 1);
        if (request.ai.IsEmpty() || !IsDigit(request.ai[0]))
            request.ai = EvaluateTextField(page, request.ai, args.context);
        requests.push_back(std::move(request));
    }

    // A symbology identifier written literally in front of the expression is dropped;
    // one inside a variable's value stays.
    CString expression = dataField;
    if (expression.Left(5) == u"C9]C1")
        expression = expression.Mid(5);
    else if (expression.Left(3) == u"]C1")
        expression = expression.Mid(3);
    const CString data = EvaluateTextField(page, expression, args.context);

    for (const auto& [request, value] : ParseGs1Data(table, data, separator, requests))
        AssignToReference(page, requests[request].reference, value, true, true, args.context);
    return 0;
}

int32_t CmdParseGs1(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? CmdParseGs1(*page, std::move(args)) : 0;
}
