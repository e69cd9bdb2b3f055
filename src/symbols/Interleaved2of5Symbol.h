// Interleaved 2 of 5 without a check character: digits in pairs, the tens digit in the
// bars and the units digit in the spaces, between the start "nnnn" and the stop "wnn".
// Prepare puts a "0" in front of a text of odd length.
#pragma once

#include "symbols/BarcodeSymbol.h"

class Interleaved2of5Symbol : public BarcodeSymbol {
public:
    Interleaved2of5Symbol() : BarcodeSymbol(kSymbolInterleaved2of5) {}

    // A text with anything but digits is refused by Prepare (DataRefused); a pair with
    // such a character draws the pattern its formula gives when that is 0 to 99.
    void Encode() override;
    bool CopyToClipboard() override { return CopySymbolToClipboard(); }
    void DrawPattern(const CString& pattern) override { DrawElementPattern(pattern, m_barHeight); }

    // Ten elements of a digit pair 0 to 99; empty for any other value.
    static CString GetPattern(int32_t value);
};
