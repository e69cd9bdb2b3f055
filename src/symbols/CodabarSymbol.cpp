// Codabar: the element patterns of its 20 characters and the drawing of the text,
// start and stop letters included.
#include "symbols/CodabarSymbol.h"

#include <cstring>

namespace {

constexpr char kCharacters[] = "0123456789-$:/.+ABCD";
constexpr const char* kPatterns[] = {
    "nnnnnwwn", "nnnnwwnn", "nnnwnnwn", "wwnnnnnn", "nnwnnwnn", "wnnnnwnn", "nwnnnnwn",
    "nwnnwnnn", "nwwnnnnn", "wnnwnnnn", "nnnwwnnn", "nnwwnnnn", "wnnnwnwn", "wnwnnnwn",
    "wnwnwnnn", "nnwnwnwn", "nnwwnwnn", "nwnwnnwn", "nnnwnwwn", "nnnwwwnn",
};
static_assert(sizeof kPatterns / sizeof kPatterns[0] == sizeof kCharacters - 1);

int FindCharacter(int32_t character)
{
    if (character <= 0 || character > 127)
        return -1;
    const char* found = std::strchr(kCharacters, static_cast<char>(character));
    return found == nullptr ? -1 : static_cast<int>(found - kCharacters);
}

}  // namespace

int32_t CodabarCharacterWidth(char16_t character, int32_t narrowWidth, int32_t wideWidth)
{
    const int index = FindCharacter(character);
    if (index < 0)
        return -1;
    // The digits, "-" and "$" have two wide elements, the others three.
    return index < 12 ? 6 * narrowWidth + 2 * wideWidth : 5 * narrowWidth + 3 * wideWidth;
}

bool IsCodabarOtherStartStop(char16_t character)
{
    static const CString kOtherForms(u"abcdTNEtne*");
    return kOtherForms.Find(character) >= 0;
}

CString CodabarSymbol::GetPattern(int32_t character)
{
    const int index = FindCharacter(character);
    return index < 0 ? CString() : CString(kPatterns[index]);
}

void CodabarSymbol::Encode()
{
    for (int i = 0; i < m_text.GetLength(); ++i) {
        // Characters beyond 8 bits have no pattern (their low byte could look like one).
        if (m_text[i] <= 0xFF)
            DrawPattern(GetPattern(static_cast<signed char>(m_text[i] & 0xFF)));
    }
}
