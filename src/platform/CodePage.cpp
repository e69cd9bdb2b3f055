// Windows-1252: Latin-1 except for 0x80-0x9F, which hold typographic marks.
#include "platform/CodePage.h"

#include <array>

namespace platform {
namespace {

// Indexed by byte minus 0x80, so entry order is the mapping: byte 0x85 reads entry 5, 0x2026.
// UnitToAnsiByte searches the same table backwards, so each unit may stand here only once.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t AnsiByteToUnit(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : char16_t(byte);
}

bool UnitToAnsiByte(char16_t unit, unsigned char& byte)
{
    // Units 0x80 to 0x9F must miss this shortcut and go through the table: 0x0081 is found at
    // index 1 and gives 0x81, while 0x0080 has no entry and fails.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    // The byte is left unwritten here, so callers may read it only after true.
    return false;
}

CString AnsiToString(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    for (char c : bytes)
        units += AnsiByteToUnit(static_cast<unsigned char>(c));
    return CString(std::move(units));
}

std::string StringToAnsi(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    // Units are converted one by one, so a surrogate pair becomes two default characters and the
    // byte count equals GetLength().
    for (char16_t unit : text.Str()) {
        unsigned char byte;
        bytes += UnitToAnsiByte(unit, byte) ? static_cast<char>(byte) : kDefaultAnsiChar;
    }
    return bytes;
}

}  // namespace platform
