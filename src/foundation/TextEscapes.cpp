// Text notations at the edges of the runtime: control codes, JSON escapes and lookups,
// mailto encoding, field replacement, characters and byte texts, UTF-7, multi-strings and
// hexadecimal or binary numbers. JSON goes through jansson; the system code page through
// the platform layer.
#include "foundation/TextEscapes.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/Tokenizer.h"
#include "platform/CodePage.h"
#include "platform/DeviceSettings.h"
#include "platform/Threads.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// The low byte of each unit, up to the first zero byte, as the C library sees the text.
std::string Narrow(const CString& text)
{
    return std::string(StringToNarrow(text).get());
}

int ToInt32Clamped(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// One "%x" conversion: 32 bits, 0 when nothing can be read.
uint32_t ScanHex(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(start, &end, 16);
    if (end == start)
        return 0;
    return static_cast<uint32_t>(value & 0xFFFFFFFFull);
}

struct JsonReleaser {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonValue = std::unique_ptr<json_t, JsonReleaser>;

struct MallocReleaser {
    void operator()(char* text) const { std::free(text); }
};
using JsonDump = std::unique_ptr<char, MallocReleaser>;

bool KeptByMailtoEncoding(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
        return true;
    return std::string_view("-._~!$'()*,;:@/?").find(static_cast<char>(byte)) != std::string_view::npos;
}

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

// ---- Control codes ---------------------------------------------------------------

CString DecodeControlCodes(const CString& text)
{
    // differs: control-codes-decoded-in-one-pass
    // One pass from left to right: a character that a form yields is never read again
    // as part of another form, so decoding gives back exactly what encoding wrote.
    CString result;
    const int length = text.GetLength();
    for (int at = 0; at < length; ++at) {
        const char16_t unit = text[at];
        if (unit == u'<') {
            int end = at + 1;
            int code = 0;
            while (end < length && end - at <= 3 && text[end] >= u'0' && text[end] <= u'9')
                code = code * 10 + (text[end++] - u'0');
            const int digits = end - at - 1;
            // The forms encoding writes: 1 to 3 digits without a leading zero (but "<0>").
            const bool canonical = digits >= 1 && digits <= 3 && (digits == 1 || text[at + 1] != u'0');
            if (canonical && code <= 255 && end < length && text[end] == u'>') {
                result += static_cast<char16_t>(code);
                at = end;
                continue;
            }
        }
        result += unit;
    }
    return result;
}

CString EncodeControlCodes(const CString& text, bool all)
{
    CString result;
    for (char16_t unit : text.Str()) {
        const int low = unit & 0xFF;
        // differs: control-codes-above-ff
        // Without `all`, units above U+00FF are no control codes and stay as they are
        // (their low byte would decode to another character).
        const bool coded = all || (unit <= 0xFF && (low <= 31 || low == '<' || low == '"'));
        if (coded)
            result += u"<" + IntToString(low) + u">";
        else
            result += unit;
    }
    return result;
}

// ---- JSON ------------------------------------------------------------------------

uint64_t CountJsonValues(std::string_view utf8)
{
    utf8 = utf8.substr(0, utf8.find('\0'));  // the parser reads up to the first zero byte
    uint64_t values = 1;
    bool inString = false;
    for (size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        if (inString) {
            if (c == '\\')
                ++at;  // the escaped byte
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[' || c == ',') {
            ++values;
        }
    }
    return values;
}

bool JsonValuesWithinBound(std::string_view utf8, int64_t maxValues, json_error_t* error)
{
    if (maxValues >= 0 && CountJsonValues(utf8) <= static_cast<uint64_t>(maxValues))
        return true;
    if (error != nullptr) {
        *error = json_error_t{};
        error->line = -1;
        error->column = -1;
        error->position = -1;
        std::snprintf(error->text, sizeof error->text, "%s", "Too many values");
    }
    return false;
}

json_t* LoadJson(const std::string& utf8, size_t flags, json_error_t* error, JsonLoad* result)
{
    return LoadJson(utf8, flags, error, result, platform::MaxImportValues());
}

json_t* LoadJson(const std::string& utf8, size_t flags, json_error_t* error, JsonLoad* result, int64_t maxValues)
{
    JsonLoad ignored = JsonLoad::Loaded;
    JsonLoad& outcome = result != nullptr ? *result : ignored;
    if (!JsonValuesWithinBound(utf8, maxValues, error)) {
        outcome = JsonLoad::PastValueBound;
        return nullptr;
    }
    // A text of millions of values is long work: the library takes it a piece at a time,
    // and the run's end, looked at between the pieces, stops the parse where it may unwind
    // the caller (elsewhere the parse goes on). The text ends at its first zero byte, as a
    // zero-terminated text does.
    struct Pieces {
        std::string_view rest;
        bool ended = false;
    } pieces{std::string_view(utf8.c_str())};
    const auto next = [](void* buffer, size_t size, void* data) -> size_t {
        auto& read = *static_cast<Pieces*>(data);
        if (platform::RunEndUnwindsHere()) {
            read.ended = true;
            return static_cast<size_t>(-1);
        }
        const size_t count = std::min(size, read.rest.size());
        std::memcpy(buffer, read.rest.data(), count);
        read.rest.remove_prefix(count);
        return count;
    };
    json_t* value = json_load_callback(next, &pieces, flags, error);
    if (pieces.ended)
        platform::ThrowIfRunEnding();
    outcome = value != nullptr ? JsonLoad::Loaded : JsonLoad::Malformed;
    return value;
}

CString JsonEscapeText(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    // The length form keeps zero units (as "\u0000") instead of ending the text there.
    // differs: json-escape-keeps-zero
    const JsonValue value(json_stringn(utf8.data(), utf8.size()));
    if (!value)
        return text;
    const JsonDump dump(json_dumps(value.get(), JSON_ENCODE_ANY));
    if (!dump)
        return text;
    CString escaped = CString::FromUtf8(dump.get());
    if (escaped.GetLength() >= 2 && escaped[0] == u'"' && escaped[escaped.GetLength() - 1] == u'"')
        escaped = escaped.Mid(1, escaped.GetLength() - 2);
    return escaped;
}

CString JsonDecodeText(const CString& text)
{
    bool pastBound = false;
    return JsonDecodeTextWithinBound(text, pastBound);
}

CString JsonDecodeTextWithinBound(const CString& text, bool& pastBound)
{
    const std::string json = (u"[\"" + text + u"\"]").ToUtf8();
    json_error_t error;
    JsonLoad result = JsonLoad::Loaded;
    const JsonValue array(LoadJson(json, 0, &error, &result));
    pastBound = result == JsonLoad::PastValueBound;
    // More than one item means the text held unescaped quotes that split it: it is not
    // the inside of one string, so it stays as it is.
    // differs: json-decode-one-string
    if (!array || !json_is_array(array.get()) || json_array_size(array.get()) != 1)
        return text;
    const json_t* item = json_array_get(array.get(), 0);
    if (!json_is_string(item))
        return text;
    return CString::FromUtf8(std::string_view(json_string_value(item), json_string_length(item)));
}

json_t* FindJsonMember(json_t* value, const CString& name, bool recursive)
{
    if (!value)
        return nullptr;
    const std::string key = name.ToUtf8();
    json_t* found = json_object_get(value, key.c_str());
    if (found || !recursive || !json_is_object(value))
        return found;
    const char* memberName = nullptr;
    json_t* member = nullptr;
    json_object_foreach(value, memberName, member)
    {
        if (!member)
            break;
        if (json_t* hit = FindJsonMember(member, name, true))
            return hit;
    }
    return nullptr;
}

json_t* FindJsonMemberAt(json_t* value, int n, const CString& name, bool recursive)
{
    if (!value)
        return nullptr;
    if (json_is_array(value)) {
        if (n < 0)
            return nullptr;
        json_t* item = json_array_get(value, static_cast<size_t>(n));
        return item ? FindJsonMember(item, name, recursive) : nullptr;
    }
    if (n > 0)
        return nullptr;
    return FindJsonMember(value, name, recursive);
}

CString JsonValueToText(const json_t* value, JsonValueKind* kind)
{
    JsonValueKind found = JsonValueKind::None;
    CString text;
    if (value) {
        switch (json_typeof(value)) {
        case JSON_STRING:
            found = JsonValueKind::String;
            text = CString::FromUtf8(std::string_view(json_string_value(value), json_string_length(value)));
            break;
        case JSON_INTEGER:
            found = JsonValueKind::Number;
            text = Int64ToString(static_cast<int64_t>(json_integer_value(value)));
            break;
        case JSON_REAL:
            found = JsonValueKind::Number;
            text = FormatNumber(json_real_value(value), 30, 10, false);
            break;
        case JSON_OBJECT:
        case JSON_ARRAY: {
            found = json_is_object(value) ? JsonValueKind::Object : JsonValueKind::Array;
            const JsonDump dump(json_dumps(value, JSON_PRESERVE_ORDER));
            if (dump)
                text = CString::FromUtf8(dump.get());
            break;
        }
        case JSON_TRUE:
            found = JsonValueKind::Boolean;
            text = u"1";
            break;
        case JSON_FALSE:
            found = JsonValueKind::Boolean;
            text = u"0";
            break;
        case JSON_NULL:
            found = JsonValueKind::Null;
            break;
        }
    }
    if (kind)
        *kind = found;
    return text;
}

CString FormatJsonError(const json_error_t& error)
{
    return u"Line " + IntToString(error.line) + u", Col " + IntToString(error.column) + u": " +
           CString::FromUtf8(error.text);
}

// ---- Other texts -----------------------------------------------------------------

CString UrlEncodeForMailto(const CString& text)
{
    CString marked = text;
    marked.Replace(u"\r", u"_Q_CARRIAGE_RETURN_Q_");
    marked.Replace(u"\n", u"_Q_LINE_FEED_Q_");
    // Everything but letters, digits and the characters a mailto field value may hold
    // as they are is percent-encoded, "&", "=", "#", "%" and "+" included, so that the
    // text cannot end its field or the link early.
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char byte : marked.ToUtf8()) {
        if (KeptByMailtoEncoding(byte)) {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    CString result = CString::FromUtf8(encoded);
    result.Replace(u"+", u"%2B");
    result.Replace(u"_Q_CARRIAGE_RETURN_Q_", u"%0D");
    result.Replace(u"_Q_LINE_FEED_Q_", u"%0A");
    return result;
}

CString SetDelimitedField(const CString& text, int n, const CString& separator, const CString& value)
{
    const int count = CountSubstring(text, separator);
    if (count < n) {
        CString result = text;
        for (int i = count; i < n; ++i)
            result += separator;
        return result + value;
    }
    // Fields 0 to count, each as the field functions cut it, with field n replaced.
    CString result;
    int start = -1;
    int end = 0;
    for (int field = 0; field <= count; ++field) {
        const CString part = NextDelimitedPart(text, separator, start, end);
        if (field > 0)
            result += separator;
        result += field == n ? value : part;
    }
    return result;
}

CString CharToString(int code, bool codePage)
{
    if (codePage)
        return CString(platform::AnsiByteToUnit(static_cast<unsigned char>(code & 0xFF)));
    return CString(static_cast<char16_t>(code & 0xFFFF));
}

CString WCharToString(char16_t unit)
{
    return unit == 0 ? CString() : CString(unit);
}

CString HexToText(const CString& hex, bool codes)
{
    const CString digits = (hex.GetLength() % 2 == 1) ? u"0" + hex : hex;
    CString result;
    for (int at = 0; at < digits.GetLength(); at += 2) {
        const std::string pair = Narrow(digits.Mid(at, 2));
        const unsigned long value = std::strtoul(pair.c_str(), nullptr, 16);
        if (!codes)
            result += CharToString(static_cast<int>(value & 0xFFFF), false);
        else if ((value & 0xFFFF) == 0)
            result += u"<0>";
        else
            result += EncodeControlCodes(CharToString(static_cast<int>(value & 0xFFFF), false), false);
    }
    return result;
}

CString Utf7ToString(const char* bytes, int count)
{
    if (!bytes || count == 0)
        return CString();
    const size_t size = count < 0 ? std::strlen(bytes) : static_cast<size_t>(count);
    std::u16string out;
    size_t i = 0;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c != '+') {
            out += c < 0x80 ? char16_t(c) : char16_t(0xFFFD);
            ++i;
            continue;
        }
        ++i;
        if (i < size && bytes[i] == '-') {  // "+-" stands for "+"
            out += u'+';
            ++i;
            continue;
        }
        // Modified Base64 of UTF-16 units, ended by any other character; a "-" that ends
        // it is absorbed and leftover bits are dropped.
        unsigned bits = 0;
        int bitCount = 0;
        while (i < size) {
            const int value = Base64Value(static_cast<unsigned char>(bytes[i]));
            if (value < 0)
                break;
            bits = (bits << 6) | static_cast<unsigned>(value);
            bitCount += 6;
            if (bitCount >= 16) {
                bitCount -= 16;
                out += static_cast<char16_t>((bits >> bitCount) & 0xFFFF);
            }
            ++i;
        }
        if (i < size && bytes[i] == '-')
            ++i;
    }
    const size_t zero = out.find(u'\0');
    if (zero != std::u16string::npos)
        out.resize(zero);
    return CString(std::move(out));
}

std::u16string SplitToMultiString(const CString& text, const CString& separator, int* length)
{
    std::u16string buffer;
    buffer.reserve(static_cast<size_t>(text.GetLength()) + 2);
    int start = -1;
    int end = 0;
    do {
        buffer += NextDelimitedPart(text, separator, start, end).Str();
        buffer += u'\0';
    } while (end < text.GetLength());
    buffer += u'\0';
    if (length)
        *length = static_cast<int>(buffer.size());
    return buffer;
}

// ---- Numbers ---------------------------------------------------------------------

int64_t HexToInt64(const CString& text)
{
    const std::string narrow = Narrow(text);
    const size_t length = narrow.size();
    if (length >= 17)
        return 0;
    if (length <= 8)
        return ScanHex(narrow);
    const uint64_t low = ScanHex(narrow.substr(length - 8));
    const uint64_t high = ScanHex(narrow.substr(0, length - 8));
    return static_cast<int64_t>((high << 32) | low);
}

int HexToInt(const CString& text)
{
    return ToInt32Clamped(std::strtoll(Narrow(text).c_str(), nullptr, 16));
}

int BinToInt(const CString& text)
{
    return ToInt32Clamped(std::strtoll(Narrow(text).c_str(), nullptr, 2));
}
