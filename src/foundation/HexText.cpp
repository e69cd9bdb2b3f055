// Hexadecimal and binary text conversions. Numbers are read by HexToInt and BinToInt:
// the C library's signed conversion of the text narrowed by low byte, limited to the
// signed 32-bit range.
#include "foundation/HexText.h"

#include "foundation/TextEscapes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

CString ToDigits(std::uint32_t value, unsigned base, const char* digits, int minimum)
{
    char buffer[40];
    int n = 0;
    do {
        buffer[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    while (n < minimum)
        buffer[n++] = '0';
    std::u16string units;
    while (n > 0)
        units += static_cast<char16_t>(buffer[--n]);
    return CString(std::move(units));
}

}  // namespace

CString StringToHex(const CString& text)
{
    std::u16string units;
    units.reserve(static_cast<size_t>(text.GetLength()) * 2);
    for (char16_t unit : text.Str()) {
        units += static_cast<char16_t>(kUpperDigits[(unit >> 4) & 0xF]);
        units += static_cast<char16_t>(kUpperDigits[unit & 0xF]);
    }
    return CString(std::move(units));
}

CString BytesToHex(const void* bytes, int count)
{
    std::u16string units;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (int i = 0; data != nullptr && i < count; ++i) {
        units += static_cast<char16_t>(kUpperDigits[data[i] >> 4]);
        units += static_cast<char16_t>(kUpperDigits[data[i] & 0xF]);
    }
    return CString(std::move(units));
}

std::unique_ptr<unsigned char[]> HexTextToBytes(const CString& hex, int* count)
{
    const int length = hex.GetLength();
    auto bytes = std::make_unique<unsigned char[]>(static_cast<size_t>(length) + 1);
    int n = 0;
    for (int i = 0; i < length; i += 2)
        bytes[n++] = static_cast<unsigned char>(HexToInt(hex.Mid(i, 2)) & 0xFF);
    if (count != nullptr)
        *count = n;
    return bytes;
}

CString IntToHex(std::int32_t value)
{
    return ToDigits(static_cast<std::uint32_t>(value), 16, kUpperDigits, 2);
}

CString UIntToHex(std::uint32_t value)
{
    return ToDigits(value, 16, kUpperDigits, 2);
}

CString AddToHexNumber(const CString& hex, std::int32_t addend)
{
    const std::uint32_t sum =
        static_cast<std::uint32_t>(HexToInt(hex)) + static_cast<std::uint32_t>(addend);
    return ToDigits(sum, 16, kLowerDigits, 2);
}

CString IntToBin(std::uint32_t value)
{
    return ToDigits(value, 2, kUpperDigits, 1);
}

CString HexToBin(const CString& hex)
{
    const int length = hex.GetLength();
    if (length < 8)
        return IntToBin(static_cast<std::uint32_t>(HexToInt(hex)));
    // Pairs from the right (the leftmost digit alone when the length is odd), each read
    // on its own and written as its last 8 binary digits, "0" in front: the result's
    // length is known before the first pair, and each pair is written in its place.
    const int pairs = (length + 1) / 2;
    std::u16string result(static_cast<size_t>(pairs) * 8, u'0');
    size_t place = result.size();
    for (int end = length; end > 0; end -= 2) {
        const int start = end >= 2 ? end - 2 : 0;
        const CString bits = IntToBin(static_cast<std::uint32_t>(HexToInt(hex.Mid(start, end - start))));
        const std::u16string_view last = bits.View().substr(bits.GetLength() > 8 ? bits.GetLength() - 8 : 0);
        place -= 8;
        std::copy(last.begin(), last.end(), result.begin() + static_cast<std::ptrdiff_t>(place + 8 - last.size()));
    }
    return CString(std::move(result));
}

CString BinToHex(const CString& bin)
{
    const int length = bin.GetLength();
    if (length < 32)
        return IntToHex(BinToInt(bin));
    // Groups of 8 from the right (the leftmost one may be shorter), each read on its own:
    // a group's digits vary in number ("-1111111" gives eight), so the groups' digits are
    // gathered from the right and joined once.
    std::vector<CString> groups;
    groups.reserve(static_cast<size_t>(length / 8 + 1));
    size_t digits = 0;
    for (int end = length; end > 0; end -= 8) {
        const int start = end >= 8 ? end - 8 : 0;
        groups.push_back(IntToHex(BinToInt(bin.Mid(start, end - start))));
        digits += static_cast<size_t>(groups.back().GetLength());
    }
    std::u16string result;
    result.reserve(digits);
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        result += group->Str();
    return CString(std::move(result));
}
