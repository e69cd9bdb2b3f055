// Text notations at the edges of the runtime: control codes, JSON escapes and lookups,
// mailto encoding, field replacement, characters and byte texts, UTF-7, multi-strings and
// hexadecimal or binary numbers. JSON goes through jansson; the system code page through
// the platform layer.
#include "foundation/TextEscapes.h"

#include <climits>
#include <cstdlib>

namespace {

// The low byte of each unit, up to the first zero byte, as the C library sees the text.
std::string Narrow(const CString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.Str()) {
        const char byte = static_cast<char>(unit & 0xFF);
        if (byte == '\0')
            break;
        out += byte;
    }
    return out;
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

}  // namespace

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
