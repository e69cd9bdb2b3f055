// Coded byte text and GUID text. Identifiers come from libcrypto's random generator;
// the fallback follows the tick count and the local clock of the replaceable clock.
#include "foundation/Guid.h"

#include "foundation/HexText.h"
#include "platform/Clock.h"
#include "platform/Time.h"
#include "platform/CodePage.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Joins the fields of an identifier into its 36-character text.
CString GuidText(uint32_t first, uint16_t second, uint16_t third, const unsigned char last[8])
{
    // The eight bytes give sixteen digits: the first four become the fourth group and the other
    // twelve the last, so the groups of 8, 4, 4, 4 and 12 digits with four hyphens make 36
    // characters.
    const CString lastDigits = BytesToHex(last, 8);
    return CString::Formatted(u"%08X-%04X-%04X-", first, second, third) + lastDigits.Left(4) + u"-" +
           lastDigits.Mid(4);
}

// Shifting rather than copying memory fixes the byte order whatever the processor's own: a time of
// 13:45:09 is the number 134509, hexadecimal 00020D6D, and is stored as 6D 0D 02 00.
void PutLittleEndian(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

CString BytesToCodedText(const unsigned char* bytes, int count)
{
    CString text;
    if (bytes == nullptr)
        return text;
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        // Coding "<" itself (as "<60>") keeps a received "<13>" distinct from a coded carriage
        // return, and a zero byte becomes "<0>" instead of a zero unit inside the text.
        if (b < 32 || b == '"' || b == '<')
            text.AppendFormat(u"<%d>", static_cast<int>(b));
        else
            text += platform::AnsiByteToUnit(b);
    }
    return text;
}

CString CreateGuidText()
{
    unsigned char random[16];
    // Only a result of 1 means the buffer was filled; on any other result its contents are not
    // used.
    if (RAND_bytes(random, sizeof random) != 1)
        return CreateFallbackGuidText();
    random[6] = static_cast<unsigned char>((random[6] & 0x0F) | 0x40);  // version 4
    random[8] = static_cast<unsigned char>((random[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // The bytes are joined highest first, so the printed digits follow the order of the array.
    // Widening before the shift keeps a first byte of 0x80 or more out of an int's sign bit.
    const uint32_t first = (uint32_t{random[0]} << 24) | (uint32_t{random[1]} << 16) | (uint32_t{random[2]} << 8) |
                           random[3];
    const auto second = static_cast<uint16_t>((random[4] << 8) | random[5]);
    const auto third = static_cast<uint16_t>((random[6] << 8) | random[7]);
    return GuidText(first, second, third, random + 8);
}

CString CreateFallbackGuidText()
{
    platform::Clock& clock = platform::GetClock();
    const auto first = static_cast<uint32_t>(clock.MonotonicMs());
    // A negative result wraps into 16 bits, so -5 is printed as FFFB and the group keeps its four
    // digits.
    const auto second = static_cast<uint16_t>(platform::Rand() % 65 - 32);
    const auto third = static_cast<uint16_t>(platform::Rand() % 65 - 32);

    const platform::SystemTime local = platform::GetLocalTime();
    const auto date = static_cast<uint32_t>(local.year * 10000 + local.month * 100 + local.day);
    const auto time = static_cast<uint32_t>(local.hour * 10000 + local.minute * 100 + local.second);
    unsigned char last[8];
    PutLittleEndian(last, date);
    PutLittleEndian(last + 4, time);
    clock.SleepMs(25);
    return GuidText(first, second, third, last);
}
