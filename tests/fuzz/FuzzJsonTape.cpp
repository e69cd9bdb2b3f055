// Fuzz target: the compact JSON document of the imports, against jansson itself. Both read
// the same text with the same flags: the document accepts exactly what the library
// accepts, refuses the rest with the library's own error (line, column and message), and
// gives every value, member and element as text as the library's values do.
#include "FuzzSupport.h"

#include "foundation/JsonTape.h"
#include "foundation/TextEscapes.h"

#include <jansson.h>

#include <cstdlib>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// The value and everything inside it, compared item by item.
void Compare(const JsonTape& tape, JsonTape::Node node, json_t* value, const std::string& name)
{
    JsonValueKind ours = JsonValueKind::None;
    JsonValueKind theirs = JsonValueKind::None;
    Expect(tape.Text(node, &ours) == JsonValueToText(value, &theirs));
    Expect(ours == theirs);
    Expect(tape.Member(node, name) == JsonTape::kNone || FindJsonMember(value, CString::FromUtf8(name), false));
    Expect(tape.Text(tape.Member(node, name), nullptr) ==
           JsonValueToText(FindJsonMember(value, CString::FromUtf8(name), false), nullptr));
    if (json_is_array(value)) {
        size_t index = 0;
        for (JsonTape::Node child = tape.FirstChild(node); child != JsonTape::kNone;
             child = tape.NextSibling(node, child))
            Compare(tape, child, json_array_get(value, index++), name);
        Expect(index == json_array_size(value));
        Expect(tape.Element(node, index) == JsonTape::kNone);
    } else if (json_is_object(value)) {
        for (JsonTape::Node key = tape.FirstChild(node); key != JsonTape::kNone;
             key = tape.NextSibling(node, tape.NextSibling(node, key))) {
            const std::string member = tape.Text(key, nullptr).ToUtf8();
            json_t* found = json_object_get(value, member.c_str());
            Expect(found != nullptr);
            Compare(tape, tape.Member(node, member), found, name);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const size_t flags = input.ConsumeBool() ? JSON_DECODE_ANY : 0;
    const std::string name = input.ConsumeRandomLengthString(8);
    const std::string text = input.ConsumeRemainingBytesAsString();

    JsonTape tape;
    json_error_t ours{};
    const JsonLoad loaded = tape.Load(text, flags, &ours, INT64_MAX);
    json_error_t theirs{};
    json_t* value = json_loads(text.c_str(), flags, &theirs);
    Expect((loaded == JsonLoad::Loaded) == (value != nullptr));
    if (value == nullptr) {
        Expect(FormatJsonError(ours) == FormatJsonError(theirs));
        return 0;
    }
    Compare(tape, tape.Root(), value, name);
    json_decref(value);
    return 0;
}
