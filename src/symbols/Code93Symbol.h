// Code 93 in full ASCII mode with its two check characters C and K: every character from
// 0 to 127 is one symbol value or a shift value and a letter. The full ASCII maps (as
// symbol values, and as printable characters for printers that draw Code 93 themselves)
// live here too.
#pragma once

#include "symbols/BarcodeSymbol.h"

#include <vector>

// Symbol values of the four shift characters, start/stop and stop with its bar.
constexpr int32_t kCode93ShiftDollar = 43;
constexpr int32_t kCode93ShiftPercent = 44;
constexpr int32_t kCode93ShiftSlash = 45;
constexpr int32_t kCode93ShiftPlus = 46;
constexpr int32_t kCode93Start = 47;
constexpr int32_t kCode93Stop = 48;

// The full ASCII map of Code 93 as symbol values (a letter is its value 10 to 35): the
// second output is -1 when the character stands for itself alone. For codes above 127
// neither output is written. Returns the character unchanged.
uint32_t MapCode93FullAsciiValues(uint32_t character, int32_t& first, int32_t& second);
// The same map as printable characters, the shifts written as "&" ($), "'" (%), "(" (/)
// and ")" (+); "+" stands for itself alone, as in the values map.
uint32_t MapCode93FullAscii(uint32_t character, int32_t& first, int32_t& second);
// Start, C, K and stop plus one or two symbol characters per character of the text; a
// character above 127 counts none, as it draws none.
int32_t CountCode93Characters(const CString& text);

class Code93Symbol : public BarcodeSymbol {
public:
    Code93Symbol() : BarcodeSymbol(kSymbolCode93) {}

    // Characters above 127 draw nothing and are refused by Prepare (DataRefused).
    void Encode() override;
    bool CopyToClipboard() override { return CopySymbolToClipboard(); }
    void DrawPattern(const CString& pattern) override { DrawModulePattern(pattern, m_barHeight); }

    // Computes C and K over the data values drawn and draws them.
    void DrawCheckCharacters(const std::vector<int32_t>& values);
    // The check values C and K of a sequence of data values.
    static void ComputeCheckValues(const std::vector<int32_t>& values, int32_t& c, int32_t& k);
    // Nine modules for the values 0 to 47, ten for 48; empty for any other value.
    static CString GetPattern(int32_t value);
};
