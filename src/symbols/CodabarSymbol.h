// Codabar with two element widths and no check character. Prepare adds the start "A"
// and the stop "B" when the text lacks a start or stop letter (upper case only).
#pragma once

#include "symbols/BarcodeSymbol.h"

// The width in pixels of one Codabar character with its inter-character space, or -1
// for a character without a pattern.
int32_t CodabarCharacterWidth(char16_t character, int32_t narrowWidth, int32_t wideWidth);

// Whether the character is one of the other forms of the start and stop letters (lower
// case a to d, and the alternatives T, N, *, E in either case). They belong to Codabar
// data but have no pattern here: they draw nothing and are not refused, so "a123" is
// drawn as "Aa123B".
bool IsCodabarOtherStartStop(char16_t character);

class CodabarSymbol : public BarcodeSymbol {
public:
    CodabarSymbol() : BarcodeSymbol(kSymbolCodabar) {}

    // A character without a pattern draws nothing; Prepare refuses it (DataRefused)
    // unless it is another form of a start or stop letter.
    void Encode() override;
    bool CopyToClipboard() override { return CopySymbolToClipboard(); }
    void DrawPattern(const CString& pattern) override { DrawElementPattern(pattern, m_barHeight); }

    // Four bars, three spaces and the narrow inter-character space; empty for any
    // character outside the 20 of Codabar.
    static CString GetPattern(int32_t character);
};
