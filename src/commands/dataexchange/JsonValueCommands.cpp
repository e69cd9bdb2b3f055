// The four JSON value commands. Each parses its text afresh (an object or an array as
// the whole text), looks its answer up, stores it and releases the document; nothing
// is kept between calls and nothing is stored when the command fails.
#include "commands/dataexchange/JsonValueCommands.h"

#include "actions/ReferenceAssignment.h"
#include "commands/dataexchange/ImportRowWriter.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"

#include <jansson.h>

#include <memory>

using namespace dataexchange;

namespace {

struct JsonRelease {
    // JsonDocument owns one reference to the parsed root, and dropping it frees the whole tree.
    // Pointers to members or elements taken out of the document are borrowed, so they must not be
    // released and must not be used after the document goes.
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonDocument = std::unique_ptr<json_t, JsonRelease>;

// The parsed text, or none after reporting -2001 at the location, or -9995 for a text of
// more values than the settings allow (refused unparsed).
JsonDocument Parse(const CString& text, const CommandArgs& args, const char16_t* location)
{
    json_error_t error{};
    JsonLoad loaded = JsonLoad::Loaded;
    JsonDocument document(LoadJson(StringToUtf8(text), 0, &error, &loaded));
    // Settled before the null check below, so that a text with too many values ends with its own
    // failure and is not reported as -2001 as well.
    if (command_support::RefuseValuesPastBound(args, loaded == JsonLoad::PastValueBound))
        return nullptr;
    if (!document)
        Fail(args, -2001, u"Error loading JSON!\r\n" + FormatJsonError(error), location);
    return document;
}

// A value and its kind into the two references; the value unchanged.
void StoreValue(ActionPage& page, const CommandArgs& args, const CString& valueReference,
                const CString& kindReference, const json_t* value)
{
    JsonValueKind kind = JsonValueKind::None;
    // Fills the kind too, so it has to run before the second assignment.
    const CString text = JsonValueToText(value, &kind);
    // The last flag is true for texts and false for numbers, here and in the commands below.
    AssignToReference(page, valueReference, text, true, true, args.context);
    AssignToReference(page, kindReference, IntToString(static_cast<int>(kind)), true, false, args.context);
}

// Turns a command on ActionPage into one on a CMyFormDlg pointer. A null page gives 0 with no
// failure reported.
template <int32_t (*Work)(ActionPage&, CommandArgs)>
int32_t OnPage(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? Work(*page, std::move(args)) : 0;
}

}  // namespace

// Takes the text, the member name, the nested flag (1 turns it on) and the references for value
// and kind. The three inputs are evaluated before parsing, so their expressions run even when the
// text turns out not to be JSON.
int32_t CmdJsonGetItem(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateText(page, FieldAt(fields, 0), args);
    const CString name = EvaluateText(page, FieldAt(fields, 1), args);
    const bool nested = EvaluateInt(page, FieldAt(fields, 2), args) == 1;
    const JsonDocument document = Parse(text, args, u"1.2031");
    if (!document)
        return 0;
    const json_t* member = FindJsonMember(document.get(), name, nested);
    if (member == nullptr) {
        Fail(args, -2002, u"Item not found!", u"1.2032");
        return 0;
    }
    // Has to happen while the document is in scope, since the member lives inside it.
    StoreValue(page, args, FieldAt(fields, 3), FieldAt(fields, 4), member);
    Succeed(args);
    return 1;
}

int32_t CmdJsonGetArraySize(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateText(page, FieldAt(fields, 0), args);
    const JsonDocument document = Parse(text, args, u"1.2033");
    if (!document)
        return 0;
    // An object parses as well but is refused here; json_array_size would answer 0 for it, which
    // could not be told from an empty array.
    if (!json_is_array(document.get())) {
        Fail(args, -2003, u"JSON is not an array!", u"1.2034");
        return 0;
    }
    // An empty array is a success and stores 0.
    AssignToReference(page, FieldAt(fields, 1), IntToString(static_cast<int32_t>(json_array_size(document.get()))), true,
                      false, args.context);
    Succeed(args);
    return 1;
}

int32_t CmdJsonGetArrayItem(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateText(page, FieldAt(fields, 0), args);
    const int position = EvaluateInt(page, FieldAt(fields, 1), args);
    const JsonDocument document = Parse(text, args, u"1.2035");
    if (!document)
        return 0;
    if (!json_is_array(document.get())) {
        Fail(args, -2003, u"JSON is not an array!", u"1.2036");
        return 0;
    }
    // Positions count from 1: in [10,20,30] position 3 reads index 2 and gives 30, while position
    // 4 makes json_array_get return null. Zero and negative positions are stopped before the cast,
    // which would turn them into huge unsigned indexes. A JSON null element is a node of its own
    // in jansson, so it is found and stored, not reported as out of bounds.
    const json_t* element = position >= 1 ? json_array_get(document.get(), static_cast<size_t>(position - 1)) : nullptr;
    if (element == nullptr) {
        Fail(args, -2004, u"Index out of bounds!", u"1.2037");
        return 0;
    }
    StoreValue(page, args, FieldAt(fields, 2), FieldAt(fields, 3), element);
    Succeed(args);
    return 1;
}

int32_t CmdJsonGetObjectKeys(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString text = EvaluateText(page, FieldAt(fields, 0), args);
    // The separator is the last field, after the two references, and may be written with control
    // codes. Left empty, it becomes a carriage return.
    CString separator = DecodeControlCodes(EvaluateText(page, FieldAt(fields, 3), args));
    if (separator.IsEmpty())
        separator = u"\r";
    const JsonDocument document = Parse(text, args, u"1.2038");
    if (!document)
        return 0;
    if (!json_is_object(document.get())) {
        Fail(args, -2005, u"JSON is not an object!", u"1.2039");
        return 0;
    }
    CString names;
    int32_t count = 0;
    // Walks the top level only; names inside nested objects are not listed. An empty object gives
    // a null iterator at once, so an empty text and the count 0 are stored.
    for (void* member = json_object_iter(document.get()); member != nullptr;
         member = json_object_iter_next(document.get(), member)) {
        // The separator goes before each name but the first, so none trails: {"a":1,"b":2} with
        // ";" gives "a;b" and the count 2.
        if (count++ > 0)
            names += separator;
        const char* key = json_object_iter_key(member);
        names += Utf8ToString(key, -1);
    }
    AssignToReference(page, FieldAt(fields, 1), names, true, true, args.context);
    AssignToReference(page, FieldAt(fields, 2), IntToString(count), true, false, args.context);
    Succeed(args);
    return 1;
}

// OnPage takes a function on ActionPage&, and that type picks the other overload of the same name;
// the call therefore does not come back to this one.
int32_t CmdJsonGetItem(CMyFormDlg* page, CommandArgs args) { return OnPage<CmdJsonGetItem>(page, std::move(args)); }
int32_t CmdJsonGetArraySize(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<CmdJsonGetArraySize>(page, std::move(args));
}
int32_t CmdJsonGetArrayItem(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<CmdJsonGetArrayItem>(page, std::move(args));
}
int32_t CmdJsonGetObjectKeys(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<CmdJsonGetObjectKeys>(page, std::move(args));
}
