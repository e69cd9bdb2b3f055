// The GS1 data command: reading its parameter (the data with a literal symbology
// identifier dropped, the requests, the separator), the walk over the elements and the
// storing of the requested values.
#include "symbols/Gs1DataCommand.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"

#include <algorithm>

namespace {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kGroupSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

bool InRange(const CString& ai, const char16_t* low, const char16_t* high)
{
    return ai.CompareNoCase(low) >= 0 && ai.CompareNoCase(high) <= 0;
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The data still to read: a text and the position of its first unread character, so
// that long data is not copied once per element.
class Gs1Reader {
public:
    Gs1Reader(CString data, char16_t separator) : m_data(std::move(data)), m_separator(separator) {}

    bool AtEnd() const { return m_at >= m_data.GetLength(); }
    void SkipSeparators()
    {
        while (!AtEnd() && m_data[m_at] == m_separator)
            ++m_at;
    }
    CString Peek(int count) const { return m_data.Mid(m_at, count); }
    CString Take(int count)
    {
        const CString taken = Peek(count);
        m_at += taken.GetLength();
        return taken;
    }
    // A digit's value, 0 for any other character (or none); the character is taken.
    int32_t TakeDigit()
    {
        const CString digit = Take(1);
        return !digit.IsEmpty() && IsDigit(digit[0]) ? digit[0] - u'0' : 0;
    }
    // A variable-length value: up to the separator (which is taken too), or the maximum
    // length when there is no separator within reach.
    CString TakeVariableValue(int32_t maxLength)
    {
        const int position = m_data.Find(m_separator, m_at);
        if (position < 0 || position - m_at > maxLength)
            return Take(maxLength);
        const CString value = Take(position - m_at);
        ++m_at;
        return value;
    }

private:
    CString m_data;
    char16_t m_separator;
    int m_at = 0;
};

}  // namespace

std::vector<std::pair<size_t, CString>> ParseGs1Data(const Gs1AiTable& table, CString data, char16_t separator,
                                                     const std::vector<Gs1Request>& requests)
{
    std::vector<std::pair<size_t, CString>> stores;
    Gs1Reader reader(std::move(data), separator);
    while (!reader.AtEnd()) {
        reader.SkipSeparators();
        if (reader.AtEnd())
            break;

        CString ai;
        int32_t index = -1;
        for (int length = 2; length <= 4 && index < 0; ++length) {
            ai = reader.Peek(length);
            index = table.FindAi(ai);
        }
        if (index < 0)
            break;
        reader.Take(ai.GetLength());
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
            const int32_t decimals = reader.TakeDigit();
            // Six digits follow; with more than six decimals the value reaches past them.
            const CString ahead = reader.Peek(std::max(6, decimals));
            value = ahead.Left(6 - decimals) + u"." + ahead.Mid(6 - decimals, decimals);
            reader.Take(6);
        } else if (measure) {
            const int32_t decimals = reader.TakeDigit();
            value = reader.TakeVariableValue(maxLength);
            value = value.Left(value.GetLength() - decimals) + u"." + value.Right(decimals);
        } else if (processor) {
            processorDigit = reader.Take(1);
            value = reader.TakeVariableValue(maxLength);
        } else if (isFixed) {
            value = reader.Take(minLength);
        } else {
            value = reader.TakeVariableValue(maxLength);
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
