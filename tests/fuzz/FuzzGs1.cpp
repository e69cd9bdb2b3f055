// Fuzz target: GS1 element data as a scanner delivers it, walked with the application
// identifier table for a list of requested AIs, and element strings built from any AI,
// value and decimals. Every store names a request; an element string that the table
// builds reads back into its own value.
#include "FuzzSupport.h"

#include "symbols/Gs1AiTable.h"
#include "symbols/Gs1DataCommand.h"

#include <cstdlib>

namespace {

// The AIs whose values the walk reads in a way of their own (decimals digit, processor
// digit), which a plain element of them does not carry.
bool ReadSpecially(const CString& ai)
{
    return (ai.Compare(u"310") >= 0 && ai.Compare(u"369") <= 0) || (ai.Compare(u"390") >= 0 && ai.Compare(u"393") <= 0) ||
           ai == u"703";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Gs1AiTable table;
    FuzzedDataProvider input(data, size);
    const CString requestList = fuzzing::TakeText(input, 80);
    const CString ai = fuzzing::TakeText(input, 8);
    const CString value = fuzzing::TakeText(input, 40);
    const int32_t decimals = input.ConsumeIntegralInRange<int32_t>(-3, 12);
    const char16_t separator = static_cast<char16_t>(input.ConsumeIntegralInRange<int>(1, 255));
    const CString gs1Data = fuzzing::RestText(input);

    std::vector<Gs1Request> requests;
    for (int start = 0; start <= requestList.GetLength();) {
        int end = requestList.Find(u',', start);
        if (end < 0)
            end = requestList.GetLength();
        requests.push_back({u"VAR(1)", requestList.Mid(start, end - start)});
        start = end + 1;
    }
    for (const auto& [request, stored] : ParseGs1Data(table, gs1Data, separator, requests)) {
        if (request >= requests.size())
            std::abort();
    }

    bool needsSeparator = false;
    bool refused = false;
    const CString element = table.BuildElement(ai, value, decimals, needsSeparator, &refused);
    if (refused && !element.IsEmpty())
        std::abort();
    if (element.IsEmpty() || element.Find(separator) >= 0)
        return 0;
    // The element's own AI: the AI text upper-cased, "Y" replaced by the decimals digit.
    CString key = ai;
    key.MakeUpper();
    const bool decimal = key.Right(1) == u"Y";
    const int aiLength = key.GetLength();
    if (decimal)
        key = key.Left(3);
    // A decimal AI is one digit longer than its entry; an entry read specially needs it.
    if (decimal ? aiLength != 4 || !ReadSpecially(key) : ReadSpecially(key))
        return 0;
    const std::vector<Gs1Request> own{{u"VAR(1)", key}};
    const auto stores = ParseGs1Data(table, element, separator, own);
    if (stores.size() != 1)
        std::abort();
    CString readBack = stores[0].second;
    if (decimal)
        readBack.Remove(u'.');
    if (readBack != element.Mid(aiLength))
        std::abort();
    return 0;
}
