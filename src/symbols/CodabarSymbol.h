// Codabar with two element widths and no check character. Prepare adds the start "A"
// and the stop "B" when the text lacks a start or stop letter (upper case only).
#pragma once

#include "symbols/BarcodeSymbol.h"

// The width in pixels of one Codabar character with its inter-character space, or -1
// for a character without a pattern.
int32_t CodabarCharacterWidth(char16_t character, int32_t narrowWidth, int32_t wideWidth);

class CodabarSymbol : public BarcodeSymbol {
public:
    CodabarSymbol() : BarcodeSymbol(kSymbolCodabar) {}

    // A character without a pattern (lower-case letters among them) draws nothing and is
    // refused by Prepare (DataRefused).
    void Encode() override;
    bool CopyToClipboard() override { return CopySymbolToClipboard(); }
    void DrawPattern(const CString& pattern) override { DrawElementPattern(pattern, m_barHeight); }

    // Four bars, three spaces and the narrow inter-character space; empty for any
    // character outside the 20 of Codabar.
    static CString GetPattern(int32_t character);
};
