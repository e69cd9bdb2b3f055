// Code 39 in full ASCII mode, without a check character: every character from 0 to 127
// is one Code 39 character or a shift character and a letter. The full ASCII map is
// also used by the printer-command builder for printers that draw Code 39 themselves.
#pragma once

#include "symbols/BarcodeSymbol.h"

// The full ASCII map of Code 39: a character code gives a first and a second output
// character; the second is -1 when the character stands for itself (the first then
// holds the character). For codes above 127 neither output is written. Returns the
// character unchanged.
uint32_t MapCode39FullAscii(uint32_t character, int32_t& first, int32_t& second);
// Start and stop plus one or two Code 39 characters per character of the text; a
// character above 127 counts none, as it draws none.
int32_t CountCode39Characters(const CString& text);
// True when every character of the text is one that the full ASCII maps of Code 39 and
// Code 93 take (0 to 127).
bool IsFullAsciiText(const CString& text);

class Code39Symbol : public BarcodeSymbol {
public:
    Code39Symbol() : BarcodeSymbol(kSymbolCode39) {}

    // Characters above 127 draw nothing and are refused by Prepare (DataRefused).
    void Encode() override;
    bool CopyToClipboard() override { return CopySymbolToClipboard(); }
    void DrawPattern(const CString& pattern) override { DrawElementPattern(pattern, m_barHeight); }

    // The nine bars and spaces of a Code 39 character and its narrow inter-character
    // space; empty for a character outside the 43 data characters and "*".
    static CString GetPattern(int32_t character);
};
