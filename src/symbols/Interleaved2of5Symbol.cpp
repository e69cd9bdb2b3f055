// Interleaved 2 of 5: the five-element digit patterns, their interleaving in pairs and
// the drawing of start, pairs and stop.
#include "symbols/Interleaved2of5Symbol.h"

namespace {

constexpr const char16_t* kDigits[10] = {u"nnwwn", u"wnnnw", u"nwnnw", u"wwnnn", u"nnwnw",
                                         u"wnwnn", u"nwwnn", u"nnnww", u"wnnwn", u"nwnwn"};

}  // namespace

CString Interleaved2of5Symbol::GetPattern(int32_t value)
{
    if (value < 0 || value > 99)
        return {};
    const char16_t* bars = kDigits[value / 10];
    const char16_t* spaces = kDigits[value % 10];
    CString pattern;
    for (int i = 0; i < 5; ++i) {
        pattern += bars[i];
        pattern += spaces[i];
    }
    return pattern;
}

void Interleaved2of5Symbol::Encode()
{
    DrawPattern(u"nnnn");
    for (int i = 0; i + 1 < m_text.GetLength(); i += 2)
        DrawPattern(GetPattern(10 * (m_text[i] - u'0') + (m_text[i + 1] - u'0')));
    DrawPattern(u"wnn");
}
