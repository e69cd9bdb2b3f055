// The URL, XML and JSON functions.
#include "expressions/WebEscapeFunctions.h"

#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/XmlDocument.h"
#include "runtime/TextLimits.h"

#include <cstring>
#include <string>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A text the JSON parser would not take for its count of values fails as memory does,
// as the commands that parse JSON fail.
constexpr ValueRefusal kValuesPastBound{kOutOfMemoryError, kOutOfMemoryMessage, kOutOfMemoryLocation};

// Bytes that stand in a URL as they are: letters, digits and the reserved and safe
// characters that RFC 1738 allows unencoded.
bool KeptInUrl(unsigned char byte)
{
    if (byte <= 0x20 || byte >= 0x7F)
        return false;
    return std::strchr("<>\"#%{}|\\^~[]`+", byte) == nullptr;
}

int HexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

}  // namespace

// ---- Plain operations --------------------------------------------------------------

CString UrlEncodeText(const CString& text)
{
    std::string encoded;
    for (unsigned char byte : StringToUtf8(text)) {
        if (KeptInUrl(byte)) {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0xF];
        }
    }
    return CString::FromUtf8(encoded);
}

CString UrlDecodeText(const CString& text)
{
    // The text's UTF-8 form with the escapes resolved; a "%" without two hexadecimal
    // digits stays.
    const std::string utf8 = StringToUtf8(text);
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && at + 2 < utf8.size() && HexValue(static_cast<unsigned char>(utf8[at + 1])) >= 0 &&
                   HexValue(static_cast<unsigned char>(utf8[at + 2])) >= 0) {
            bytes += static_cast<char>(HexValue(static_cast<unsigned char>(utf8[at + 1])) * 16 +
                                       HexValue(static_cast<unsigned char>(utf8[at + 2])));
            at += 2;
        } else {
            bytes += c;
        }
    }
    return Utf8ToString(bytes.data(), static_cast<int>(bytes.size()));
}

CString XmlEncodeText(const CString& text)
{
    return CString::FromUtf8(XmlEscapeUtf8(StringToUtf8(text)));
}

CString XmlDecodeText(const CString& text)
{
    const std::string decoded = XmlUnescapeUtf8(StringToUtf8(text));
    return Utf8ToString(decoded.data(), static_cast<int>(decoded.size()));
}

// ---- Functions ---------------------------------------------------------------------

CString FunctionUrlEncode(FunctionArguments& arguments)
{
    return UrlEncodeText(arguments.WholeText());
}

CString FunctionUrlDecode(FunctionArguments& arguments)
{
    return UrlDecodeText(arguments.WholeText());
}

CString FunctionXmlEncode(FunctionArguments& arguments)
{
    return XmlEncodeText(arguments.WholeText());
}

CString FunctionXmlDecode(FunctionArguments& arguments)
{
    return XmlDecodeText(arguments.WholeText());
}

CString FunctionJsonEncode(FunctionArguments& arguments)
{
    return JsonEscapeText(arguments.WholeText());
}

CString FunctionJsonDecode(FunctionArguments& arguments)
{
    bool pastBound = false;
    CString decoded = JsonDecodeTextWithinBound(arguments.WholeText(), pastBound);
    if (pastBound)
        RefuseValue(kValuesPastBound);
    return decoded;
}
