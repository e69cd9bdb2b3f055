// Fuzz target: the JSON texts of data loops. The loop reads its source with jansson and
// hands out each element of the array as text; members are found by name and string
// escapes resolved. A text that is no JSON array gives the error text the loop reports.
// The parser's door refuses a text of more values than its bound and parses any other as
// the library does.
#include "FuzzSupport.h"

#include "foundation/TextEscapes.h"

#include <jansson.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const CString member = fuzzing::TakeText(input, 16);
    const int n = input.ConsumeIntegralInRange<int>(-1, 8);
    const std::string text = input.ConsumeRemainingBytesAsString();

    json_error_t error;
    JsonLoad result = JsonLoad::Loaded;
    const auto bound = static_cast<int64_t>(text.size() % 31);
    if (json_t* bounded = LoadJson(text, JSON_DECODE_ANY, &error, &result, bound)) {
        json_decref(bounded);
        if (result != JsonLoad::Loaded || CountJsonValues(text) > static_cast<uint64_t>(bound))
            std::abort();
    } else if ((result == JsonLoad::PastValueBound) != (CountJsonValues(text) > static_cast<uint64_t>(bound))) {
        std::abort();
    }
    json_t* root = LoadJson(text, JSON_DECODE_ANY, &error, &result);
    if (root == nullptr) {
        FormatJsonError(error);
    } else {
        JsonValueKind kind = JsonValueKind::None;
        JsonValueToText(root, &kind);
        if (json_is_array(root)) {
            for (size_t index = 0; index < json_array_size(root); ++index) {
                json_t* element = json_array_get(root, index);
                JsonValueToText(element, &kind);
                JsonValueToText(FindJsonMember(element, member, true), &kind);
            }
        }
        FindJsonMemberAt(root, n, member, n % 2 == 0);
        json_decref(root);
    }
    const CString unicode = CString::FromUtf8(text);
    const CString decoded = JsonDecodeText(unicode);
    // Escaping reads back; a zero unit stays escaped ("\u0000" is not decoded).
    const CString escaped = JsonEscapeText(unicode);
    if (JsonDecodeText(escaped) != (unicode.Find(u'\0') >= 0 ? escaped : unicode))
        std::abort();
    return 0;
}
