// The separated-text SQL functions. A separator argument that is an integer value gives
// its low 8 bits (59 and ';' are the same separator); any other value gives the first
// byte of its text, byte 0 when null or empty. Byte 0 never matches inside a text.
// A null text reads as the empty text; no result is ever null.
#include "runtime/SqlFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

unsigned char SeparatorOf(sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_INTEGER)
        return static_cast<unsigned char>(sqlite3_value_int64(value) & 0xFF);
    const unsigned char* text = sqlite3_value_text(value);
    return text ? text[0] : 0;
}

std::string_view TextOf(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    if (!text)
        return {};
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

// Field n of the text; false when it does not exist (a negative n never does).
bool FindField(std::string_view text, int field, unsigned char separator, std::string_view& out)
{
    if (field < 0)
        return false;
    size_t start = 0;
    for (int k = 0; k < field; ++k) {
        if (separator == 0)
            return false;
        const size_t next = text.find(static_cast<char>(separator), start);
        if (next == std::string_view::npos)
            return false;
        start = next + 1;
    }
    size_t end = separator == 0 ? std::string_view::npos : text.find(static_cast<char>(separator), start);
    if (end == std::string_view::npos)
        end = text.size();
    out = text.substr(start, end - start);
    return true;
}

// The number at the start of a field as the C library's atof reads it (white space,
// sign, digits, "." decimal point, exponent), independent of the process locale.
double LeadingNumber(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const char* begin = field.data() + i;
    const char* end = field.data() + field.size();
    if (begin == end || !(*begin == '.' || (*begin >= '0' && *begin <= '9')))
        return 0.0;
    double value = 0.0;
    if (std::from_chars(begin, end, value, std::chars_format::general).ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

void ExtractString(sqlite3_context* context, int, sqlite3_value** arguments)
{
    std::string_view field;
    if (!FindField(TextOf(arguments[0]), sqlite3_value_int(arguments[1]), SeparatorOf(arguments[2]), field))
        field = {};
    sqlite3_result_text(context, field.data() ? field.data() : "", static_cast<int>(field.size()),
                        SQLITE_TRANSIENT);
}

void ExtractStringD(sqlite3_context* context, int, sqlite3_value** arguments)
{
    std::string_view field;
    double value = 0.0;
    if (FindField(TextOf(arguments[0]), sqlite3_value_int(arguments[1]), SeparatorOf(arguments[2]), field))
        value = LeadingNumber(field);
    sqlite3_result_double(context, value);
}

void SetString(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const std::string_view text = TextOf(arguments[0]);
    const int field = sqlite3_value_int(arguments[1]);
    const std::string_view value = TextOf(arguments[2]);
    const unsigned char separator = SeparatorOf(arguments[3]);
    const char sep = static_cast<char>(separator);

    std::string result;
    if (field < 0) {
        result.assign(text);
    } else if (separator == 0) {
        // No separator can stand in a text: field 0 is the whole text, others cannot be made.
        result.assign(field == 0 ? value : text);
    } else {
        int count = 0;
        for (char c : text)
            count += c == sep;
        if (count < field) {
            // A field far past the text's last one would pad it beyond any value the
            // database keeps: refused as too big before anything is made.
            const uint64_t needed =
                uint64_t{text.size()} + static_cast<uint64_t>(field - count) + uint64_t{value.size()};
            const int longest = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
            if (needed > static_cast<uint64_t>(longest)) {
                sqlite3_result_error_toobig(context);
                return;
            }
            result.reserve(text.size() + static_cast<size_t>(field - count) + value.size());
            result.assign(text);
            result.append(static_cast<size_t>(field - count), sep);
            result.append(value);
        } else {
            // Up to and including separator n, the value, then from separator n + 1 on.
            size_t start = 0;
            for (int k = 0; k < field; ++k)
                start = text.find(sep, start) + 1;
            const size_t next = text.find(sep, start);
            result.assign(text.substr(0, start));
            result.append(value);
            if (next != std::string_view::npos)
                result.append(text.substr(next));
        }
    }
    sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

void Charact(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const char byte = static_cast<char>(sqlite3_value_int64(arguments[0]) & 0xFF);
    sqlite3_result_text(context, &byte, 1, SQLITE_TRANSIENT);
}

struct FunctionRow {
    const char* name;
    int argumentCount;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
};

constexpr FunctionRow kFunctions[] = {
    {"extractstring", 3, ExtractString},
    {"extractstringD", 3, ExtractStringD},
    {"setstring", 4, SetString},
    {"charact", 1, Charact},
};

}  // namespace

int RegisterSeparatedTextFunctions(sqlite3* connection)
{
    for (const FunctionRow& row : kFunctions) {
        const int result = sqlite3_create_function(connection, row.name, row.argumentCount, SQLITE_UTF8, nullptr,
                                                   row.function, nullptr, nullptr);
        if (result != SQLITE_OK)
            return result;
    }
    return SQLITE_OK;
}
