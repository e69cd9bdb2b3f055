// EAN-13 (and UPC-A, its symbols with a first digit 0) from 12 data digits, the check
// digit computed here. No human-readable digits are drawn; the guard bars may reach
// further down than the data bars by `guardExtension`. The symbol is drawn by
// EncodeEan13: the class's Encode and CopyToClipboard do nothing.
#pragma once

#include "symbols/BarcodeSymbol.h"

class EanUpcSymbol : public BarcodeSymbol {
public:
    EanUpcSymbol() : BarcodeSymbol(kSymbolEan13) {}

    // Sets `guardExtension` and prepares the base; the width is 95 modules and the image
    // height leaves the extension out. Anything but 12 digits is refused (DataRefused).
    SymbolStatus Prepare(const CString& text, double narrowWidth, double barHeight, int32_t guardExtension,
                         ui::HDC hdc, std::unique_ptr<Image>* imageOut, uint32_t imageType, int32_t x, int32_t y,
                         int32_t minWidth, int32_t minHeight, int32_t characterCount, double wideRatio);

    void Encode() override {}
    bool CopyToClipboard() override { return false; }
    void DrawPattern(const CString& pattern) override { DrawModulePattern(pattern, m_barHeight + m_guardExtension); }

    // Draws guards, the six left digits in the parity of the first, the six right digits
    // with the check digit. A digit missing from a short text, or a character that is no
    // digit, draws nothing; the text is never read past its end.
    void EncodeEan13();
    // (10 - sum of digit x weight 1, 3, 1, 3 ... from the left, modulo 10) modulo 10.
    int32_t ComputeCheckDigit() const;

    // Seven modules of a digit in number set A, B or C; empty outside 0 to 9.
    static CString GetOddPattern(int32_t value);
    static CString GetEvenPattern(int32_t value);
    static CString GetRightPattern(int32_t value);
    // The parity ("O" odd, "E" even) of the digits 3 to 7 for a first digit; empty
    // outside 0 to 9.
    static CString GetParityPattern(int32_t value);

private:
    int32_t m_guardExtension = 0;
};
