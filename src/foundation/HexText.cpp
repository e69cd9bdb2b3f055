// Hexadecimal and binary text conversions. Numbers are read by HexToInt and BinToInt:
// the C library's signed conversion of the text narrowed by low byte, limited to the
// signed 32-bit range.
#include "foundation/HexText.h"

#include "foundation/TextEscapes.h"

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
    if (hex.GetLength() < 8)
        return IntToBin(static_cast<std::uint32_t>(HexToInt(hex)));
    CString rest = hex;
    CString result;
    while (!rest.IsEmpty()) {
        const CString pair = rest.Right(2);
        rest = rest.Left(rest.GetLength() - pair.GetLength());
        const CString digits = CString(u"00000000") + IntToBin(static_cast<std::uint32_t>(HexToInt(pair)));
        result = digits.Right(8) + result;
    }
    return result;
}

CString BinToHex(const CString& bin)
{
    if (bin.GetLength() < 32)
        return IntToHex(BinToInt(bin));
    CString rest = bin;
    CString result;
    while (!rest.IsEmpty()) {
        const CString group = rest.Right(8);
        rest = rest.Left(rest.GetLength() - group.GetLength());
        result = IntToHex(BinToInt(group)) + result;
    }
    return result;
}
