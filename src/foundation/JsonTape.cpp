// The compact JSON document: a parser that follows jansson's lexer and grammar (the same
// tokens, escapes, UTF-8 checks, number ranges and nesting limit) and records one entry
// per value and member name; the readers that answer as the library's values would; and
// the error of a refused text, taken from jansson itself on a copy with the finished
// values blanked out.
#include "foundation/JsonTape.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "platform/DeviceSettings.h"
#include "platform/Threads.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

using platform::AppendUtf8;
using platform::HexDigit;

// jansson's limit on nested values (JSON_PARSER_MAX_DEPTH): every value counts, the
// innermost scalar included.
constexpr size_t kMaxDepth = 2048;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }


// The four hexadecimal digits at `at`, or -1.
int32_t HexUnit(std::string_view text, size_t at)
{
    if (at + 4 > text.size())
        return -1;
    int32_t value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The length of the UTF-8 sequence at `at` as jansson's stream accepts it (no overlong
// form, no surrogate, nothing past U+10FFFF), 0 for a byte it cannot decode.
size_t Utf8Length(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned first = byte(at);
    size_t count = 0;
    uint32_t value = 0;
    if (first < 0x80)
        return 1;
    if (first >= 0xC2 && first <= 0xDF)
        count = 2, value = first & 0x1F;
    else if (first >= 0xE0 && first <= 0xEF)
        count = 3, value = first & 0x0F;
    else if (first >= 0xF0 && first <= 0xF4)
        count = 4, value = first & 0x07;
    else
        return 0;
    for (size_t i = 1; i < count; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if ((count == 3 && value < 0x800) || (count == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return count;
}


// Numbers are read in the C locale whatever the process's locale, as jansson reads them.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

double ReadReal(const char* text, bool* overflow)
{
    errno = 0;
    const double value = strtod_l(text, nullptr, CLocale());
    if (overflow != nullptr)
        *overflow = (value == HUGE_VAL || value == -HUGE_VAL) && errno == ERANGE;
    return value;
}

long long ReadInteger(const char* text, bool* overflow)
{
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (overflow != nullptr)
        *overflow = errno == ERANGE;
    return value;
}

// A string's decoded bytes as json_dumps writes them: quoted, with the backslash, the
// double quote and control characters escaped.
void DumpString(std::string_view bytes, std::string& out)
{
    out += '"';
    for (const char c : bytes) {
        const auto unit = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (unit < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", unit);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool IsNumberByte(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

// ---- Loading ---------------------------------------------------------------------

JsonLoad JsonTape::Load(std::string utf8, size_t flags, json_error_t* error)
{
    return Load(std::move(utf8), flags, error, platform::MaxImportValues());
}

JsonLoad JsonTape::Load(std::string utf8, size_t flags, json_error_t* error, int64_t maxValues)
{
    m_blocks.clear();
    m_count = 0;
    m_nameIndexes.clear();
    m_text = std::move(utf8);
    if (const size_t zero = m_text.find('\0'); zero != std::string::npos)
        m_text.resize(zero);  // the parser reads up to the first zero byte
    // The entries' offsets are 32 bits wide; the texts the imports read stay far below.
    if (!JsonValuesWithinBound(m_text, m_text.size() < UINT32_MAX ? maxValues : -1, error)) {
        m_text = std::string();
        return JsonLoad::PastValueBound;
    }
    std::vector<Node> open;
    if (Parse(flags, open))
        return JsonLoad::Loaded;
    ReportError(flags, open, error);
    m_blocks.clear();
    m_count = 0;
    m_text = std::string();
    return JsonLoad::Malformed;
}

JsonTape::Node JsonTape::Append(uint32_t offset)
{
    if ((m_count & (kBlockSize - 1)) == 0)
        m_blocks.push_back(std::make_unique<Entry[]>(kBlockSize));
    const Node node = m_count++;
    At(node) = Entry{offset, 0};
    return node;
}

JsonTape::Node JsonTape::End(Node node) const
{
    const char c = ByteAt(node);
    return c == '[' || c == '{' ? At(node).end : node + 1;
}

bool JsonTape::Parse(size_t flags, std::vector<Node>& open)
{
    const std::string_view text = m_text;
    const size_t n = text.size();
    size_t pos = 0;
    const auto skipBlanks = [&]() {
        while (pos < n && IsBlank(text[pos]))
            ++pos;
    };
    // One string token at pos, its escapes and UTF-8 checked as the library's lexer and
    // decoder check them.
    const auto scanString = [&]() {
        ++pos;
        for (;;) {
            if (pos >= n)
                return false;
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const size_t length = Utf8Length(text, pos);
                if (length == 0)
                    return false;
                pos += length;
                continue;
            }
            if (c != '\\') {
                ++pos;
                continue;
            }
            const char escape = pos + 1 < n ? text[pos + 1] : '\0';
            if (escape != 'u') {
                if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos || escape == '\0')
                    return false;
                pos += 2;
                continue;
            }
            const int32_t unit = HexUnit(text, pos + 2);
            if (unit <= 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                return false;  // no four digits, "\u0000" or a lone low surrogate
            pos += 6;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (pos + 1 >= n || text[pos] != '\\' || text[pos + 1] != 'u')
                    return false;
                const int32_t low = HexUnit(text, pos + 2);
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                pos += 6;
            }
        }
    };
    const auto scanNumber = [&]() {
        const size_t start = pos;
        if (text[pos] == '-')
            ++pos;
        if (pos < n && text[pos] == '0') {
            ++pos;
            if (pos < n && IsDigit(text[pos]))
                return false;
        } else if (pos < n && IsDigit(text[pos])) {
            while (pos < n && IsDigit(text[pos]))
                ++pos;
        } else {
            return false;
        }
        bool real = false;
        if (pos < n && text[pos] == '.') {
            ++pos;
            if (pos >= n || !IsDigit(text[pos]))
                return false;
            while (pos < n && IsDigit(text[pos]))
                ++pos;
            real = true;
        }
        if (pos < n && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < n && (text[pos] == '+' || text[pos] == '-'))
                ++pos;
            if (pos >= n || !IsDigit(text[pos]))
                return false;
            while (pos < n && IsDigit(text[pos]))
                ++pos;
            real = true;
        }
        // The text goes on with a byte that is no part of a number (or its final zero),
        // so the conversions stop where the token ends.
        bool overflow = false;
        if (real)
            ReadReal(text.data() + start, &overflow);
        else
            ReadInteger(text.data() + start, &overflow);
        return !overflow;
    };
    const auto scanScalar = [&]() {
        const char c = text[pos];
        if (c == '"')
            return scanString();
        if (c == '-' || IsDigit(c))
            return scanNumber();
        if (!IsLetter(c))
            return false;
        const size_t start = pos;
        while (pos < n && IsLetter(text[pos]))
            ++pos;
        const std::string_view word = text.substr(start, pos - start);
        return word == "true" || word == "false" || word == "null";
    };
    // A member name and its colon; the value follows.
    const auto scanName = [&]() {
        const size_t start = pos;
        if (pos >= n || text[pos] != '"' || !scanString())
            return false;
        Append(static_cast<uint32_t>(start));
        skipBlanks();
        if (pos >= n || text[pos] != ':')
            return false;
        ++pos;
        skipBlanks();
        return true;
    };

    skipBlanks();
    if ((flags & JSON_DECODE_ANY) == 0 && (pos >= n || (text[pos] != '[' && text[pos] != '{')))
        return false;
    size_t values = 0;
    for (;;) {
        // A text of millions of values is long work: the run's end is looked at every so
        // many of them (where it may unwind the caller; elsewhere the parse goes on).
        if ((++values & 0xFFF) == 0)
            platform::ThrowIfRunEnding();
        // A value at pos.
        if (open.size() + 1 > kMaxDepth || pos >= n)
            return false;
        const char c = text[pos];
        bool closed = false;
        if (c == '[' || c == '{') {
            const Node node = Append(static_cast<uint32_t>(pos));
            open.push_back(node);
            ++pos;
            skipBlanks();
            if (pos < n && text[pos] == (c == '[' ? ']' : '}')) {
                ++pos;
                At(node).end = m_count;
                open.pop_back();
                closed = true;
            } else if (c == '{') {
                if (!scanName())
                    return false;
                continue;
            } else {
                continue;
            }
        }
        if (!closed) {
            const size_t start = pos;
            if (!scanScalar())
                return false;
            Append(static_cast<uint32_t>(start));
        }
        // After a value: closing brackets, then a comma and the next value (or name).
        for (;;) {
            skipBlanks();
            if (open.empty())
                return pos == n;
            const Node container = open.back();
            const bool object = ByteAt(container) == '{';
            if (pos >= n)
                return false;
            if (text[pos] == (object ? '}' : ']')) {
                ++pos;
                At(container).end = m_count;
                open.pop_back();
                continue;
            }
            if (text[pos] != ',')
                return false;
            ++pos;
            skipBlanks();
            if (object && !scanName())
                return false;
            break;
        }
    }
}

// ---- The error of a refused text -------------------------------------------------------

size_t JsonTape::ValueEnd(Node node) const
{
    const std::string_view text = m_text;
    size_t at = At(node).offset;
    const char c = text[at];
    if (c == '"') {
        for (++at; text[at] != '"'; ++at)
            if (text[at] == '\\')
                ++at;
        return at + 1;
    }
    if (c != '[' && c != '{') {
        const bool number = c == '-' || IsDigit(c);
        while (at < text.size() && (number ? IsNumberByte(text[at]) : IsLetter(text[at])))
            ++at;
        return at;
    }
    Node last = kNone;
    for (Node child = FirstChild(node); child != kNone; child = NextSibling(node, child))
        last = child;
    at = last == kNone ? at + 1 : ValueEnd(last);
    while (IsBlank(text[at]))
        ++at;
    return at + 1;  // the closing bracket
}

void JsonTape::ReportError(size_t flags, const std::vector<Node>& open, json_error_t* error) const
{
    // The copy keeps every line break and one blank per character of what it blanks, so
    // the library's line and column are those of the text itself. Of each container left
    // open only its last finished item stays, emptied but of the same kind, so the
    // library meets the fault in the same state.
    std::string copy;
    copy.reserve(m_text.size());
    size_t copied = 0;
    const auto blank = [&](size_t from, size_t to) {
        copy.append(m_text, copied, from - copied);
        for (size_t at = from; at < to; ++at) {
            const auto byte = static_cast<unsigned char>(m_text[at]);
            if (byte == '\n')
                copy += '\n';
            else if (byte < 0x80 || byte >= 0xC0)
                copy += ' ';
        }
        copied = to;
    };
    const auto empty = [&](Node value) {
        const size_t start = At(value).offset;
        const char c = m_text[start];
        if (c == '"' || c == '[' || c == '{')
            blank(start + 1, ValueEnd(value) - 1);
    };
    for (size_t level = 0; level < open.size(); ++level) {
        const Node container = open[level];
        const Node inner = level + 1 < open.size() ? open[level + 1] : kNone;
        std::vector<Node> done;
        for (Node child = container + 1; child < m_count && child != inner; child = End(child))
            done.push_back(child);
        if (done.empty())
            continue;
        if (ByteAt(container) == '[') {
            blank(At(container).offset + 1, At(done.back()).offset);
            empty(done.back());
            continue;
        }
        // Names and values alternate: keep the last name and its value when it has one.
        const size_t name = (done.size() - 1) & ~size_t{1};
        blank(At(container).offset + 1, At(done[name]).offset);
        empty(done[name]);
        if (name + 1 < done.size())
            empty(done[name + 1]);
    }
    if (open.empty() && m_count > 0)
        empty(0);
    copy.append(m_text, copied, std::string::npos);

    json_error_t ignored;
    json_error_t& result = error != nullptr ? *error : ignored;
    if (json_t* value = json_loads(copy.c_str(), flags, &result)) {
        // The copy read whole: this parser refused what the library takes. The text
        // itself then gives the library's answer.
        json_decref(value);
        if (json_t* again = json_loads(m_text.c_str(), flags, &result)) {
            json_decref(again);
            result = json_error_t{};
            result.line = result.column = -1;
            std::snprintf(result.text, sizeof result.text, "%s", "invalid JSON");
        }
    }
}

// ---- Reading ---------------------------------------------------------------------

JsonValueKind JsonTape::Kind(Node node) const
{
    if (node == kNone)
        return JsonValueKind::None;
    switch (ByteAt(node)) {
    case '"': return JsonValueKind::String;
    case '{': return JsonValueKind::Object;
    case '[': return JsonValueKind::Array;
    case 't':
    case 'f': return JsonValueKind::Boolean;
    case 'n': return JsonValueKind::Null;
    default: return JsonValueKind::Number;
    }
}

JsonTape::Node JsonTape::FirstChild(Node container) const
{
    if (container == kNone || (ByteAt(container) != '[' && ByteAt(container) != '{'))
        return kNone;
    return container + 1 < At(container).end ? container + 1 : kNone;
}

JsonTape::Node JsonTape::NextSibling(Node container, Node child) const
{
    const Node next = End(child);
    return next < At(container).end ? next : kNone;
}

JsonTape::Node JsonTape::Element(Node array, size_t n) const
{
    if (!IsArray(array))
        return kNone;
    Node child = FirstChild(array);
    for (size_t i = 0; i < n && child != kNone; ++i)
        child = NextSibling(array, child);
    return child;
}

std::string_view JsonTape::TokenText(Node node) const
{
    const size_t start = At(node).offset;
    return std::string_view(m_text).substr(start, ValueEnd(node) - start);
}

std::string_view JsonTape::StringBytes(Node node, std::string& scratch) const
{
    const std::string_view token = TokenText(node);
    const std::string_view inside = token.substr(1, token.size() - 2);
    if (inside.find('\\') == std::string_view::npos)
        return inside;
    scratch.clear();
    for (size_t at = 0; at < inside.size(); ++at) {
        if (inside[at] != '\\') {
            scratch += inside[at];
            continue;
        }
        const char escape = inside[++at];
        switch (escape) {
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
            uint32_t code = static_cast<uint32_t>(HexUnit(inside, at + 1));
            at += 4;
            if (code >= 0xD800 && code <= 0xDBFF) {
                code = ((code - 0xD800) << 10) + (static_cast<uint32_t>(HexUnit(inside, at + 3)) - 0xDC00) + 0x10000;
                at += 6;
            }
            AppendUtf8(scratch, code);
            break;
        }
        default: scratch += escape; break;  // '"', '\\', '/'
        }
    }
    return scratch;
}

const std::vector<JsonTape::Node>& JsonTape::NameIndex(Node object) const
{
    const auto found = m_nameIndexes.find(object);
    if (found != m_nameIndexes.end())
        return found->second;
    std::vector<Node> names;
    for (Node name = FirstChild(object); name != kNone; name = NextSibling(object, End(name)))
        names.push_back(name);
    std::string left;
    std::string right;
    std::stable_sort(names.begin(), names.end(),
                     [&](Node a, Node b) { return StringBytes(a, left) < StringBytes(b, right); });
    return m_nameIndexes.emplace(object, std::move(names)).first->second;
}

JsonTape::Node JsonTape::Member(Node object, std::string_view name) const
{
    if (!IsObject(object))
        return kNone;
    name = name.substr(0, name.find('\0'));
    std::string scratch;
    constexpr size_t kScanned = 16;  // members looked through one by one; more get an index
    size_t members = 0;
    Node found = kNone;
    for (Node key = FirstChild(object); key != kNone && members <= kScanned;
         key = NextSibling(object, End(key)), ++members)
        if (StringBytes(key, scratch) == name)
            found = key + 1;
    if (members <= kScanned)
        return found;
    const std::vector<Node>& names = NameIndex(object);
    const auto last = std::upper_bound(names.begin(), names.end(), name, [&](std::string_view wanted, Node key) {
        return wanted < StringBytes(key, scratch);
    });
    if (last == names.begin() || StringBytes(*(last - 1), scratch) != name)
        return kNone;
    return *(last - 1) + 1;
}

// ---- Text ------------------------------------------------------------------------

CString JsonTape::Text(Node node, JsonValueKind* kind) const
{
    const JsonValueKind found = Kind(node);
    if (kind != nullptr)
        *kind = found;
    switch (found) {
    case JsonValueKind::String: {
        std::string scratch;
        return CString::FromUtf8(StringBytes(node, scratch));
    }
    case JsonValueKind::Number: {
        const std::string token(TokenText(node));
        if (token.find_first_of(".eE") == std::string::npos)
            return Int64ToString(ReadInteger(token.c_str(), nullptr));
        return FormatNumber(ReadReal(token.c_str(), nullptr), 30, 10, false);
    }
    case JsonValueKind::Object:
    case JsonValueKind::Array: {
        std::string out;
        Dump(node, out);
        return CString::FromUtf8(out);
    }
    case JsonValueKind::Boolean: return ByteAt(node) == 't' ? CString(u"1") : CString(u"0");
    default: return CString();
    }
}

void JsonTape::Dump(Node node, std::string& out) const
{
    switch (Kind(node)) {
    case JsonValueKind::String: {
        std::string scratch;
        DumpString(StringBytes(node, scratch), out);
        break;
    }
    case JsonValueKind::Number: {
        const std::string token(TokenText(node));
        if (token.find_first_of(".eE") == std::string::npos) {
            out += std::to_string(ReadInteger(token.c_str(), nullptr));
            break;
        }
        // Reals are written by the library itself, in its precision and form.
        json_t* real = json_real(ReadReal(token.c_str(), nullptr));
        if (char* text = json_dumps(real, JSON_ENCODE_ANY)) {
            out += text;
            std::free(text);
        }
        json_decref(real);
        break;
    }
    case JsonValueKind::Array: {
        out += '[';
        for (Node child = FirstChild(node); child != kNone; child = NextSibling(node, child)) {
            if (child != node + 1)
                out += ", ";
            Dump(child, out);
        }
        out += ']';
        break;
    }
    case JsonValueKind::Object: DumpObject(node, out); break;
    case JsonValueKind::Boolean: out += ByteAt(node) == 't' ? "true" : "false"; break;
    default: out += "null"; break;
    }
}

void JsonTape::DumpObject(Node object, std::string& out) const
{
    // A name given twice keeps its first place and takes its last value, as the library's
    // object does.
    out += '{';
    std::string scratch;
    std::string other;
    bool first = true;
    for (Node key = FirstChild(object); key != kNone; key = NextSibling(object, End(key))) {
        const std::string name(StringBytes(key, scratch));
        const Node value = Member(object, name);
        bool earlier = false;
        if (m_nameIndexes.count(object) != 0) {
            const std::vector<Node>& names = NameIndex(object);
            const auto group = std::lower_bound(names.begin(), names.end(), std::string_view(name),
                                                [&](Node at, std::string_view wanted) {
                                                    return StringBytes(at, other) < wanted;
                                                });
            earlier = *group != key;
        } else {
            for (Node before = FirstChild(object); before != key && !earlier; before = NextSibling(object, End(before)))
                earlier = StringBytes(before, other) == name;
        }
        if (earlier)
            continue;
        if (!first)
            out += ", ";
        first = false;
        DumpString(name, out);
        out += ": ";
        Dump(value, out);
    }
    out += '}';
}
