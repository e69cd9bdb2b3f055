// Text conversions: narrowing by low byte, the system code page, UTF-8 and UTF-7, raw
// buffers, the C library's number parsing rules (written out here so that they do not
// depend on the host's locale) and colour texts.
#include "foundation/Conversions.h"

#include "platform/CodePage.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// The text narrowed by low byte, as the C library sees it.
std::string NarrowByLowByte(const CString& text)
{
    const std::u16string_view units = text.View();
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i)
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    return bytes;
}

// isspace of the C locale.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Steps over the blanks and the optional sign that begin a number; true for a minus.
template <typename Bytes>
bool ReadBlanksAndSign(const Bytes& bytes, size_t& i)
{
    while (i < bytes.size() && IsCSpace(bytes[i]))
        ++i;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        return bytes[i++] == '-';
    return false;
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

std::unique_ptr<char[]> ZeroTerminatedCopy(const std::string& bytes)
{
    auto buffer = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return buffer;
}

// Modified Base64 alphabet of UTF-7.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters the device's UTF-7 writer leaves as they are: set D of RFC 2152 (letters,
// digits and ' ( ) , - . / : ?), blank, tab, CR, LF and the zero unit.
bool IsUtf7Direct(char16_t unit)
{
    if (unit >= 0x80)
        return false;
    if ((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || IsAsciiDigit(unit))
        return true;
    switch (unit) {
    case u'\'': case u'(': case u')': case u',': case u'-': case u'.': case u'/': case u':': case u'?':
    case u' ': case u'\t': case u'\r': case u'\n': case u'\0':
        return true;
    default:
        return false;
    }
}

CString BytesAsUnits(const char* bytes, int count, bool signedBytes)
{
    if (count < 0)
        throw std::invalid_argument("MultiByteToString: negative byte count");
    std::u16string units;
    units.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        units += signedBytes ? static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(byte)))
                             : static_cast<char16_t>(byte);
    }
    return CString(std::move(units));
}

CString FromSystemCodePage(const char* bytes, int count)
{
    if (bytes == nullptr || count < -1)
        return CString();
    const size_t size = count == -1 ? std::strlen(bytes) : static_cast<size_t>(count);
    CString text = platform::AnsiToString(std::string_view(bytes, size));
    const int zero = text.Find(u'\0');
    return zero >= 0 ? text.Left(zero) : text;
}

CString MultiByteToStringImpl(const char* bytes, int count, int flag, bool signedBytes)
{
    if (flag != 0)
        return FromSystemCodePage(bytes, count);
    if (count < 0)
        throw std::invalid_argument("MultiByteToString: negative byte count");
    if (bytes == nullptr)
        return CString();
    return BytesAsUnits(bytes, count, signedBytes);
}

// atof of a narrowed text: blanks, a sign, digits with an optional fraction and an
// optional exponent, read up to the first character that does not fit; no digits give 0.
double ParseCDouble(std::string_view bytes)
{
    auto isDigit = [&](size_t at) { return at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; };
    size_t i = 0;
    const bool negative = ReadBlanksAndSign(bytes, i);
    const size_t start = i;
    size_t digits = 0;
    while (isDigit(i))
        ++i, ++digits;
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        while (isDigit(i))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0.0;
    // A whole number of up to 15 digits is exact as it is read: no conversion needed.
    const bool exponent = i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E');
    if (digits <= 15 && i == start + digits && !exponent) {
        long long whole = 0;
        for (size_t at = start; at < i; ++at)
            whole = whole * 10 + (bytes[at] - '0');
        const double value = static_cast<double>(whole);
        return negative ? -value : value;
    }
    size_t end = i;
    bool negativeExponent = false;
    if (i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E')) {
        size_t j = i + 1;
        if (j < bytes.size() && (bytes[j] == '+' || bytes[j] == '-'))
            negativeExponent = bytes[j++] == '-';
        if (isDigit(j)) {
            while (isDigit(j))
                ++j;
            end = j;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(bytes.data() + start, bytes.data() + end, value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : HUGE_VAL;  // as the C library answers
    return negative ? -value : value;
}

}  // namespace

// ---- Text to 8-bit or wide buffers -------------------------------------------------

std::unique_ptr<char[]> StringToNarrow(const CString& text)
{
    return ZeroTerminatedCopy(NarrowByLowByte(text));
}

std::unique_ptr<char[]> StringToMultiByte(const CString& text, int flag)
{
    if (flag == 0)
        return StringToNarrow(text);
    return ZeroTerminatedCopy(platform::StringToAnsi(text));
}

void CopyToNarrowBuffer(const CString& text, char* buffer)
{
    int i = 0;
    for (char16_t unit : text.Str())
        buffer[i++] = static_cast<char>(unit & 0xFF);
    buffer[i] = '\0';
}

std::unique_ptr<char16_t[]> StringToWideBuffer(const CString& text)
{
    auto buffer = std::make_unique<char16_t[]>(static_cast<size_t>(text.GetLength()) + 1);
    CopyToWideBuffer(text, buffer.get());
    return buffer;
}

int CopyToWideBuffer(const CString& text, char16_t* buffer)
{
    const int length = text.GetLength();
    std::memcpy(buffer, text.Str().data(), static_cast<size_t>(length) * sizeof(char16_t));
    buffer[length] = u'\0';
    return length;
}

int Utf8Length(const CString& text)
{
    return static_cast<int>(text.ToUtf8().size());
}

std::string StringToUtf8(const CString& text)
{
    return text.ToUtf8();
}

std::string StringToUtf7(const CString& text)
{
    const std::u16string& units = text.Str();
    std::string out;
    out.reserve(units.size() * 2);
    size_t i = 0;
    while (i < units.size()) {
        const char16_t unit = units[i];
        if (unit == u'+') {
            out += "+-";
            ++i;
        } else if (IsUtf7Direct(unit)) {
            out += static_cast<char>(unit);
            ++i;
        } else {
            // A run of units that need encoding: 16 bits each into 6-bit digits, the
            // last digit padded with zero bits, and always closed with "-".
            out += '+';
            std::uint32_t bits = 0;
            int bitCount = 0;
            while (i < units.size() && !IsUtf7Direct(units[i])) {
                bits = (bits << 16) | units[i];
                bitCount += 16;
                while (bitCount >= 6) {
                    bitCount -= 6;
                    out += kBase64[(bits >> bitCount) & 0x3F];
                }
                bits &= (1u << bitCount) - 1;
                ++i;
            }
            if (bitCount > 0)
                out += kBase64[(bits << (6 - bitCount)) & 0x3F];
            out += '-';
        }
    }
    return out;
}

// ---- 8-bit or wide buffers to text -------------------------------------------------

CString NarrowZToString(const char* text)
{
    if (text == nullptr)
        return CString();
    return BytesAsUnits(text, static_cast<int>(std::strlen(text)), true);
}

CString WideBufferToString(const char16_t* units, int count)
{
    if (units == nullptr || count <= 0)
        return CString();
    return CString(units, count);
}

CString MultiByteToString(const char* bytes, int count, int flag)
{
    return MultiByteToStringImpl(bytes, count, flag, false);
}

CString MultiByteToStringSigned(const char* bytes, int count, int flag)
{
    return MultiByteToStringImpl(bytes, count, flag, true);
}

CString Utf8ToString(const char* bytes, int count)
{
    if (bytes == nullptr || count == 0 || count < -1)
        return CString();
    const size_t size = count == -1 ? std::strlen(bytes) : static_cast<size_t>(count);
    return CString::FromUtf8(std::string_view(bytes, size));
}

void BytesIntoStringBuffer(CString& target, const void* bytes, int count)
{
    std::u16string units;
    if (bytes != nullptr && count > 0) {
        const auto* data = static_cast<const unsigned char*>(bytes);
        units.reserve(static_cast<size_t>(count + 1) / 2);
        for (int i = 0; i < count; i += 2) {
            const char16_t low = data[i];
            const char16_t high = i + 1 < count ? data[i + 1] : 0;
            const auto unit = static_cast<char16_t>(low | (high << 8));
            if (unit == u'\0')
                break;
            units += unit;
        }
    }
    target = CString(std::move(units));
}

// ---- Numbers and colours -----------------------------------------------------------

int StringToInt(const CString& text)
{
    // The low byte of each unit, as the C library sees the narrowed text.
    struct LowBytes {
        std::u16string_view units;
        size_t size() const { return units.size(); }
        char operator[](size_t at) const { return static_cast<char>(units[at] & 0xFF); }
    } const bytes{text.View()};
    size_t i = 0;
    const bool negative = ReadBlanksAndSign(bytes, i);
    long long value = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        value = value * 10 + (bytes[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;  // saturated; keep reading digits
        }
    }
    if (negative)
        return static_cast<int>(-value);  // -(INT_MAX + 1) is INT_MIN
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

double StringToDouble(const CString& text)
{
    // A text of a number's length is narrowed on the stack.
    const std::u16string_view units = text.View();
    char bytes[64];
    if (units.size() > sizeof bytes)
        return ParseCDouble(NarrowByLowByte(text));
    for (size_t i = 0; i < units.size(); ++i)
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    return ParseCDouble(std::string_view(bytes, units.size()));
}

int StringToIntViaDouble(const CString& text)
{
    const double value = StringToDouble(text);
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);  // truncates toward zero
}

std::uint32_t StringToUInt(const CString& text)
{
    const std::u16string& units = text.Str();
    size_t i = 0;
    while (i < units.size() && IsSpaceUnit(units[i]))
        ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == u'+' || units[i] == u'-'))
        negative = units[i++] == u'-';
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < units.size() && IsAsciiDigit(units[i]); ++i) {
        value = value * 10 + (units[i] - u'0');
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX;
        }
    }
    if (overflow)
        return UINT32_MAX;
    const auto result = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

CString IntToString(std::int32_t value)
{
    return Int64ToString(value);
}

CString UIntToString(std::uint32_t value)
{
    return Int64ToString(static_cast<std::int64_t>(value));
}

CString Int64ToString(std::int64_t value)
{
    // The digits from the last one, of the magnitude as an unsigned number so that the
    // lowest value has one too; nineteen digits and the sign at most.
    // Two digits a step from a table of the hundred pairs.
    static constexpr auto kPairs = [] {
        std::array<char16_t, 200> pairs{};
        for (int n = 0; n < 100; ++n) {
            pairs[static_cast<size_t>(2 * n)] = static_cast<char16_t>(u'0' + n / 10);
            pairs[static_cast<size_t>(2 * n + 1)] = static_cast<char16_t>(u'0' + n % 10);
        }
        return pairs;
    }();
    constexpr int kRoom = 20;
    char16_t units[kRoom];
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int start = kRoom;
    while (magnitude > UINT32_MAX) {
        const size_t pair = static_cast<size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        units[--start] = kPairs[pair + 1];
        units[--start] = kPairs[pair];
    }
    // The usual values fit 32 bits, whose steps are cheaper.
    auto small = static_cast<std::uint32_t>(magnitude);
    while (small >= 100) {
        const size_t pair = static_cast<size_t>(small % 100) * 2;
        small /= 100;
        units[--start] = kPairs[pair + 1];
        units[--start] = kPairs[pair];
    }
    magnitude = small;
    if (magnitude >= 10) {
        units[--start] = kPairs[static_cast<size_t>(magnitude) * 2 + 1];
        units[--start] = kPairs[static_cast<size_t>(magnitude) * 2];
    } else {
        units[--start] = static_cast<char16_t>(u'0' + magnitude);
    }
    if (value < 0)
        units[--start] = u'-';
    return CString(std::u16string_view(units + start, static_cast<size_t>(kRoom - start)));
}

int IsAllDigits(const CString& text, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i >= text.GetLength() || !IsAsciiDigit(text[i]))
            return 0;
    }
    return 1;
}

int IsAllNumberChars(const CString& text, int count)
{
    const std::u16string_view units = text.View();
    if (count > 0 && static_cast<size_t>(count) > units.size())
        return 0;
    // "+", "-", "." and the digits all lie below 64: one bit each in a mask.
    constexpr std::uint64_t kNumberUnits = (std::uint64_t{1} << u'+') | (std::uint64_t{1} << u'-') |
                                           (std::uint64_t{1} << u'.') | (std::uint64_t{0x3FF} << u'0');
    const char16_t* unit = units.data();
    for (const char16_t* end = unit + (count > 0 ? count : 0); unit != end; ++unit) {
        if (*unit >= 64 || ((kNumberUnits >> *unit) & 1) == 0)
            return 0;
    }
    return 1;
}

namespace {

COLORREF ColorFromStringOr(const CString& text, COLORREF fallback)
{
    if (text.GetLength() != 9 || StringToInt(text) < 0)
        return fallback;
    const COLORREF red = static_cast<COLORREF>(StringToInt(text.Mid(0, 3))) & 0xFF;
    const COLORREF green = static_cast<COLORREF>(StringToInt(text.Mid(3, 3))) & 0xFF;
    const COLORREF blue = static_cast<COLORREF>(StringToInt(text.Mid(6, 3))) & 0xFF;
    return red | (green << 8) | (blue << 16);
}

}  // namespace

COLORREF ColorFromString(const CString& text)
{
    return ColorFromStringOr(text, kBlack);
}

COLORREF ColorFromStringOrWhite(const CString& text)
{
    return ColorFromStringOr(text, kWhite);
}
