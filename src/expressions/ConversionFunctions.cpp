// The conversion functions.
#include "expressions/ConversionFunctions.h"

#include "expressions/MathFunctions.h"
#include "expressions/TextFunctions.h"
#include "foundation/Base64.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/NumberFormat.h"
#include "foundation/TextEscapes.h"
#include "platform/TextRules.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The low byte of every character.
std::string LowBytes(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    // Only the low eight bits survive, so U+0141 becomes byte 0x41. The text is expected to carry
    // one byte per character already; characters above U+00FF lose information without an error.
    for (char16_t unit : text.Str())
        bytes += static_cast<char>(unit & 0xFF);
    return bytes;
}

// One character U+0000 to U+00FF per byte.
CString ByteText(const std::string& bytes)
{
    // The inverse of LowBytes for texts whose characters all lie below U+0100. The byte encoders
    // below return their results through it.
    return MultiByteToString(bytes.data(), static_cast<int>(bytes.size()), 0);
}

// The bytes up to the first zero byte.
std::string UpToZero(std::string bytes)
{
    // Gives a counted byte string the extent that C string functions would see. The parameter is a
    // copy, so the caller's bytes stay whole.
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

}  // namespace

// ---- Plain operations --------------------------------------------------------------

uint32_t ParseUnsigned32(const CString& text, int base)
{
    // The cut at the first zero byte keeps the checks below and strtoull, which reads a C string,
    // agreed on where the text ends.
    const std::string bytes = UpToZero(LowBytes(text));
    size_t at = bytes.find_first_not_of(" \t\r\n\v\f");
    if (at == std::string::npos)
        return 0;
    // The sign is taken off by hand and applied at the end, so strtoull only ever sees the
    // magnitude.
    const bool negative = bytes[at] == '-';
    if (bytes[at] == '-' || bytes[at] == '+')
        ++at;
    // Only a digit (or "0x") may follow the sign: strtoull would read a second sign.
    if (at >= bytes.size() || !IsAsciiLetterOrDigit(bytes[at]))
        return 0;
    // strtoull sets errno on overflow but does not clear it on success. A stale ERANGE from an
    // earlier call would otherwise turn a good number into 0xFFFFFFFF.
    errno = 0;
    // Reading stops at the first character that is no digit of the base: "102" in base 2 gives 2,
    // and "12Z" in base 16 gives 18. A letter outside the base right at the start gives 0.
    const unsigned long long magnitude = std::strtoull(bytes.c_str() + at, nullptr, base);
    // The device's unsigned long has 32 bits: a larger magnitude saturates, a negated
    // one wraps.
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // Unsigned subtraction wraps by definition, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - value : value;
}

// The steps build on each other: round, write as text, settle the sign, pad the decimals, then
// group and put in the separators. Until the last step the decimal point is ".", which the
// searches rely on. If 1234.5 is written as "1234.5", then "Allways", two fixed decimals, grouping
// with "," and "." as decimal separator give "+1234.5", "+1234.50" and "+1,234.50".
CString MaskNumber(double number, CString signMode, int grouping, const CString& groupSeparator, int rounding,
                   int decimals, const CString& decimalSeparator, int fixedDecimals)
{
    signMode.Trim();
    if (rounding != 0)
        number = RoundToDecimals(number, decimals);
    CString text = FormatMathResult(number);
    // Matched in this spelling, without regard to case. Zero gets no plus, and since the number is
    // already rounded here, neither does one that was rounded to zero. A mode other than the two
    // tested leaves the text as it is.
    if (signMode.CompareNoCase(CString(u"Allways")) == 0) {
        if (number > 0)
            text = u'+' + text;
    } else if (signMode.CompareNoCase(CString(u"Never")) == 0) {
        if (text.Left(1) == u"-")
            text = text.Mid(1);
    }
    // Decimals that no text can hold are refused as the padding functions refuse such a
    // length: the digits stay as they are.
    if (fixedDecimals != 0 && decimals >= 1 && decimals <= kMaxFunctionTextLength) {
        // Only pads, never cuts: with two decimals "5" becomes "5.00", while "1.234" keeps its
        // three digits unless rounding was asked for.
        const int point = text.Find(u'.');
        CString digits = point < 0 ? CString() : text.Mid(point + 1);
        const CString integer = point < 0 ? text : text.Left(point);
        if (digits.GetLength() < decimals)
            digits += CString(u'0', decimals - digits.GetLength());
        text = integer + u"." + digits;
    }
    if (grouping != 0) {
        // The sign is set aside so that it does not count as a digit. Otherwise "-123456" would
        // get a separator right after the minus.
        CString sign;
        if (text.Left(1) == u"-" || text.Left(1) == u"+") {
            sign = text.Left(1);
            text = text.Mid(1);
        }
        const int point = text.Find(u'.');
        const CString integer = point < 0 ? text : text.Left(point);
        const CString fraction = point < 0 ? CString() : text.Mid(point + 1);
        CString grouped;
        const int length = integer.GetLength();
        for (int at = 0; at < length; ++at) {
            // A separator goes in where the digits still to come are a multiple of three. For
            // "1234567" that is at index 1 (six left) and index 4 (three left), giving 1, 234 and
            // 567.
            if (at > 0 && (length - at) % 3 == 0)
                grouped += groupSeparator;
            grouped += integer[at];
        }
        // Put together from parts instead of replacing "." afterwards, because the group separator
        // may itself be "." and would then be replaced too.
        text = sign + grouped;
        if (!fraction.IsEmpty())
            text += decimalSeparator + fraction;
    } else {
        text.Replace(CString(u"."), decimalSeparator);
    }
    return text;
}

// ---- Numbers in bases 2, 10 and 16 -------------------------------------------------

CString FunctionHexToString(FunctionArguments& arguments)
{
    return HexToText(arguments.WholeText(), false);
}

CString FunctionStringToHex(FunctionArguments& arguments)
{
    const CString text = arguments.WholeText();
    // Two digits a unit: a result past the cap is refused before it is made.
    if (!FitsTextCap(int64_t{text.GetLength()} * 2))
        RefuseTextTooLong();
    return StringToHex(text);
}

CString FunctionHexToDecimal(FunctionArguments& arguments)
{
    // The 32 bits are read as a signed number: "FFFFFFFF" gives -1 and "7FFFFFFF" gives
    // 2147483647. Longer values saturate in ParseUnsigned32 and so give -1 as well.
    return IntToString(static_cast<int32_t>(ParseUnsigned32(arguments.WholeText(), 16)));
}

CString FunctionDecimalToHex(FunctionArguments& arguments)
{
    return IntToHex(arguments.WholeInt());
}

CString FunctionBinToDecimal(FunctionArguments& arguments)
{
    // Signed like the hexadecimal form: 32 ones give -1.
    return IntToString(static_cast<int32_t>(ParseUnsigned32(arguments.WholeText(), 2)));
}

CString FunctionDecimalToBin(FunctionArguments& arguments)
{
    // The cast keeps the bit pattern, so -1 reaches IntToBin as 0xFFFFFFFF.
    return IntToBin(static_cast<uint32_t>(arguments.WholeInt()));
}

CString FunctionBinToHex(FunctionArguments& arguments)
{
    return BinToHex(arguments.WholeText());
}

CString FunctionHexToBin(FunctionArguments& arguments)
{
    return HexToBin(arguments.WholeText());
}

// ---- Byte encodings ----------------------------------------------------------------

CString FunctionUtf8ToString(FunctionArguments& arguments)
{
    // Each character stands for one byte: the two characters U+00C3 U+00A9 become the bytes C3 A9,
    // which decode to the single character U+00E9.
    const std::string bytes = UpToZero(LowBytes(arguments.WholeText()));
    return Utf8ToString(bytes.data(), static_cast<int>(bytes.size()));
}

CString FunctionStringToUtf8(FunctionArguments& arguments)
{
    // The way back: U+00E9 becomes the two characters U+00C3 U+00A9, not one character.
    return ByteText(UpToZero(StringToUtf8(arguments.WholeText())));
}

CString FunctionUtf7ToString(FunctionArguments& arguments)
{
    const std::string bytes = UpToZero(LowBytes(arguments.WholeText()));
    return Utf7ToString(bytes.data(), static_cast<int>(bytes.size()));
}

CString FunctionStringToUtf7(FunctionArguments& arguments)
{
    return ByteText(UpToZero(StringToUtf7(arguments.WholeText())));
}

CString FunctionAnsiToString(FunctionArguments& arguments)
{
    // Unlike the UTF-8 and UTF-7 readers, this passes on the full length without cutting at a zero
    // byte.
    const std::string bytes = LowBytes(arguments.WholeText());
    return MultiByteToString(bytes.data(), static_cast<int>(bytes.size()), 1);
}

CString FunctionStringToAnsi(FunctionArguments& arguments)
{
    const std::unique_ptr<char[]> bytes = StringToMultiByte(arguments.WholeText(), 1);
    // The string constructor finds the end by the terminating zero, and it copies the bytes before
    // the buffer is released.
    return ByteText(std::string(bytes.get()));
}

CString FunctionEncode(FunctionArguments& arguments)
{
    return EncodeControlCodes(arguments.WholeText(), false);
}

CString FunctionFullEncode(FunctionArguments& arguments)
{
    return EncodeControlCodes(arguments.WholeText(), true);
}

CString FunctionDecode(FunctionArguments& arguments)
{
    return DecodeControlCodes(arguments.WholeText());
}

CString FunctionBase64Encode(FunctionArguments& arguments)
{
    // Encodes the low byte of each character, so text beyond U+00FF has to be turned into bytes
    // first, for example by FunctionStringToUtf8. The size check rounds up to whole groups: 4
    // bytes give (4 + 2) / 3 * 4 = 8 characters.
    const std::string bytes = LowBytes(arguments.WholeText());
    if (bytes.empty())
        return CString();
    // Four characters for three bytes: a result past the cap is refused before it is made.
    if (!FitsTextCap(static_cast<int64_t>(bytes.size() + 2) / 3 * 4))
        RefuseTextTooLong();
    Base64 encoder;
    encoder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return CString::FromUtf8(encoder.GetEncodedText());
}

CString FunctionBase64Decode(FunctionArguments& arguments)
{
    CString text = arguments.WholeText();
    // Line breaks are taken out first, so Base64 text that was wrapped into lines decodes as one
    // run.
    text.Remove(u'\r');
    text.Remove(u'\n');
    const std::string bytes = UpToZero(LowBytes(text));
    Base64 decoder;
    decoder.DecodeString(bytes.c_str(), true);
    // The length is passed along because decoded data may contain zero bytes. The conversion
    // happens while the decoder still exists.
    return MultiByteToString(reinterpret_cast<const char*>(decoder.GetDecodedData()), decoder.GetDecodedLength(), 0);
}

// ---- Numbers as text ---------------------------------------------------------------

CString FunctionNumToString(FunctionArguments& arguments)
{
    const CString text = arguments.WholeNumeric();
    // An empty numeric argument reads as zero instead of giving an empty text.
    return text.IsEmpty() ? CString(u"0") : text;
}

CString FunctionMaskNumber(FunctionArguments& arguments)
{
    // Each read takes the next argument, so the order of these statements is the order of the
    // parameters. Reading them inside the call to MaskNumber would leave that order to the
    // compiler.
    const double number = StringToDouble(arguments.Numeric());
    const CString signMode = arguments.Text();
    const int grouping = arguments.Int();
    const CString groupSeparator = arguments.Text();
    const int rounding = arguments.Int();
    const int decimals = arguments.Int();
    const CString decimalSeparator = arguments.Text();
    const int fixedDecimals = arguments.Int();
    return MaskNumber(number, signMode, grouping, groupSeparator, rounding, decimals, decimalSeparator,
                      fixedDecimals);
}

CString FunctionVal(FunctionArguments& arguments)
{
    return NormalizeNumberText(arguments.WholeText());
}
