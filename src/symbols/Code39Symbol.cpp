// Code 39: the element patterns of the 44 characters, the full ASCII map and the drawing
// of start, data and stop.
#include "symbols/Code39Symbol.h"

#include <cstring>

namespace {

// The position of a character here is its index in kPatterns, so both lists must be changed
// together and in the same order.
constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Bars and spaces of each character of kCharacters, a bar first.
constexpr const char* kPatterns[] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
    "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn",
};
// The size of kCharacters includes its terminating zero, hence the minus 1. Only the counts are
// compared, not the order.
static_assert(sizeof kPatterns / sizeof kPatterns[0] == sizeof kCharacters - 1);

}  // namespace

uint32_t MapCode39FullAscii(uint32_t character, int32_t& first, int32_t& second)
{
    const int32_t c = static_cast<int32_t>(character);
    if (character > 127)
        return character;
    // The character is first taken to stand for itself. Space, "-", ".", the digits and the
    // capital letters match no branch below and keep this result.
    second = -1;
    first = c;
    if (c == 0) {
        first = '%';
        second = 'U';
    } else if (c <= 26) {
        first = '$';
        second = 'A' + c - 1;
    } else if (c <= 31) {
        first = '%';
        second = 'A' + c - 27;
    } else if (c >= 33 && c <= 44) {
        first = '/';
        // This range takes in "$", "%", "+" and "*", so a shift or start/stop character in the
        // data is not drawn as itself: "$" becomes "/D" and "*" becomes "/J".
        second = 'A' + c - 33;
    } else if (c == 47) {
        first = '/';
        second = 'O';
    } else if (c == 58) {
        first = '/';
        second = 'Z';
    } else if (c >= 59 && c <= 63) {
        first = '%';
        // The letters for "%" continue over separate ranges: 27 to 31 give A to E, 59 to 63 give F
        // to J, 91 to 95 give K to O and 123 to 127 give P to T.
        second = 'F' + c - 59;
    } else if (c == 64) {
        first = '%';
        second = 'V';
    } else if (c >= 91 && c <= 95) {
        first = '%';
        second = 'K' + c - 91;
    } else if (c == 96) {
        first = '%';
        second = 'W';
    } else if (c >= 97 && c <= 122) {
        first = '+';
        second = 'A' + c - 97;
    } else if (c >= 123) {
        first = '%';
        second = 'P' + c - 123;
    }
    return character;
}

bool IsFullAsciiText(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] > 127)
            return false;
    }
    return true;
}

int32_t CountCode39Characters(const CString& text)
{
    // Starts at 2 for the start and stop characters, so empty text gives 2 and "a1" gives 2 + 2 +
    // 1 = 5.
    int32_t count = 2;
    for (int i = 0; i < text.GetLength(); ++i) {
        int32_t first = -1;
        int32_t second = -1;
        MapCode39FullAscii(text[i], first, second);
        if (first != -1)
            count += second != -1 ? 2 : 1;
    }
    return count;
}

CString Code39Symbol::GetPattern(int32_t character)
{
    // Zero must be kept out because strchr would find the terminating zero of kCharacters, whose
    // index lies past the end of kPatterns.
    if (character <= 0 || character > 127)
        return {};
    const char* found = std::strchr(kCharacters, static_cast<char>(character));
    if (found == nullptr)
        return {};
    return CString(kPatterns[found - kCharacters]) + u'n';
}

void Code39Symbol::Encode()
{
    DrawPattern(GetPattern('*'));
    for (int i = 0; i < m_text.GetLength(); ++i) {
        // Both are reset for each character, since the map leaves them unwritten above 127 and -1
        // in `first` is then the sign to skip.
        int32_t first = -1;
        int32_t second = -1;
        MapCode39FullAscii(m_text[i], first, second);
        if (first == -1)
            continue;
        // The shift character goes before its letter, so "a" is drawn as "+" and then "A".
        DrawPattern(GetPattern(first));
        if (second != -1)
            DrawPattern(GetPattern(second));
    }
    DrawPattern(GetPattern('*'));
}
