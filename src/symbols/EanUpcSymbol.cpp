// EAN-13: the number sets A, B and C, the parity table of the first digit, the check
// digit and the drawing of guards and digits.
#include "symbols/EanUpcSymbol.h"

namespace {

// Draws an EAN-13 symbol from pattern strings in which "b" is a bar module and "s" a space module.
// EncodeEan13 looks up the pattern of each digit and passes it to DrawPattern between the guards.
// DrawPattern adds m_guardExtension to the bar height, so EncodeEan13 switches that member between
// zero and its prepared value as it goes. Prepare has to run first, since it sets the extension.
constexpr const char16_t* kOdd[10] = {u"sssbbsb", u"ssbbssb", u"ssbssbb", u"sbbbbsb", u"sbsssbb",
                                      u"sbbsssb", u"sbsbbbb", u"sbbbsbb", u"sbbsbbb", u"sssbsbb"};
constexpr const char16_t* kEven[10] = {u"sbssbbb", u"sbbssbb", u"ssbbsbb", u"sbssssb", u"ssbbbsb",
                                       u"sbbbssb", u"ssssbsb", u"ssbsssb", u"sssbssb", u"ssbsbbb"};
constexpr const char16_t* kParity[10] = {u"OOOOO", u"OEOEE", u"OEEOE", u"OEEEO", u"EOOEE",
                                         u"EEOOE", u"EEEOO", u"EOEOE", u"EOEEO", u"EEOEO"};

CString Lookup(const char16_t* const table[10], int32_t value)
{
    return value >= 0 && value <= 9 ? CString(table[value]) : CString();
}

}  // namespace

CString EanUpcSymbol::GetOddPattern(int32_t value) { return Lookup(kOdd, value); }
CString EanUpcSymbol::GetEvenPattern(int32_t value) { return Lookup(kEven, value); }
CString EanUpcSymbol::GetParityPattern(int32_t value) { return Lookup(kParity, value); }

CString EanUpcSymbol::GetRightPattern(int32_t value)
{
    // Set C is set A with black and white exchanged.
    CString pattern = GetOddPattern(value);
    // Digit 0, "sssbbsb" in set A, becomes "bbbssbs"; an empty pattern stays empty.
    for (int i = 0; i < pattern.GetLength(); ++i)
        pattern.SetAt(i, pattern[i] == u'b' ? u's' : u'b');
    return pattern;
}

SymbolStatus EanUpcSymbol::Prepare(const CString& text, double narrowWidth, double barHeight, int32_t guardExtension,
                                   ui::HDC hdc, std::unique_ptr<Image>* imageOut, uint32_t imageType, int32_t x,
                                   int32_t y, int32_t minWidth, int32_t minHeight, int32_t characterCount,
                                   double wideRatio)
{
    m_guardExtension = guardExtension;
    return BarcodeSymbol::Prepare(text, narrowWidth, barHeight, hdc, imageOut, imageType, x, y, minWidth, minHeight,
                                  characterCount, wideRatio);
}

int32_t EanUpcSymbol::ComputeCheckDigit() const
{
    // For 400638133393 the sum is 20 + 3 x 23 = 89, so the check digit is 1. The outer modulo
    // turns a 10 into 0.
    int64_t sum = 0;
    for (int i = 0; i < m_text.GetLength(); ++i)
        sum += (static_cast<int64_t>(m_text[i]) - u'0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<int32_t>((10 - sum % 10) % 10);
}

void EanUpcSymbol::EncodeEan13()
{
    // Past the end this gives -1, for which the lookups return an empty pattern.
    auto digit = [this](int index) { return index < m_text.GetLength() ? m_text[index] - u'0' : -1; };
    const int32_t guardExtension = m_guardExtension;

    DrawPattern(u"bsb");
    // The first digit has no bars of its own: a 4 gives "EOOEE", the sets for indexes 2 to 6.
    // Index 1 is drawn from the odd set whatever the parity.
    const CString parity = GetParityPattern(digit(0));
    m_guardExtension = 0;
    DrawPattern(GetOddPattern(digit(1)));
    for (int j = 0; j < parity.GetLength(); ++j)
        DrawPattern(parity[j] == u'O' ? GetOddPattern(digit(j + 2)) : GetEvenPattern(digit(j + 2)));
    m_guardExtension = guardExtension;
    DrawPattern(u"sbsbs");
    m_guardExtension = 0;
    for (int index = 7; index <= 11; ++index)
        DrawPattern(GetRightPattern(digit(index)));
    DrawPattern(GetRightPattern(ComputeCheckDigit()));
    m_guardExtension = guardExtension;
    // The modules add up to 3 + 42 + 5 + 42 + 3 = 95.
    DrawPattern(u"bsb");
}
