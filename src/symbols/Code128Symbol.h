// Code 128 with automatic choice of code sets A, B and C, the modulo 103 check character
// and, on request, FNC1 after the start character (GS1-128). Prepare writes the code
// changes into the text as characters of their own (the annotated text) and counts the
// symbol characters for the width; Encode draws start, FNC1, data, check and stop.
#pragma once

#include "symbols/BarcodeSymbol.h"

#include <vector>

// The characters of the annotated text that stand for a code change or FNC1 inside the
// data; the caller's own characters U+00C3 to U+00CE are refused as data.
constexpr char16_t kCode128CodeC = 199;
constexpr char16_t kCode128CodeB = 200;
constexpr char16_t kCode128CodeA = 201;
constexpr char16_t kCode128Fnc1 = 202;

// The Code 128 symbol value of a character code in set A (set 0) or set B (set 1), or -1
// when the set has no such character. Codes 195 to 206 stand for the values 95 to 106.
int32_t Code128CharacterValue(int32_t set, uint32_t character);

class Code128Symbol : public BarcodeSymbol {
public:
    static constexpr int32_t kSetA = 0;
    static constexpr int32_t kSetB = 1;
    static constexpr int32_t kSetC = 2;

    Code128Symbol() : BarcodeSymbol(kSymbolCode128) {}

    // Builds the annotated text and the count of symbol characters and prepares the base
    // with them (ratio 3.0); `fnc1` makes a GS1-128 symbol, in which `fnc1Character`
    // inside the data stands for FNC1. A character that neither set A nor set B carries
    // (DEL, U+0080 up, the stand-ins U+00C3 to U+00CE among them) is left out of the
    // symbol, and the data is refused (DataRefused).
    SymbolStatus Prepare(const CString& text, double narrowWidth, double barHeight, ui::HDC hdc,
                         std::unique_ptr<Image>* imageOut, uint32_t imageType, int32_t x, int32_t y,
                         int32_t minWidth, int32_t minHeight, bool fnc1, char16_t fnc1Character);

    void Encode() override;
    bool CopyToClipboard() override { return CopySymbolToClipboard(); }
    void DrawPattern(const CString& pattern) override { DrawModulePattern(pattern, m_barHeight); }

    // The check value over the annotated text, from the start set in `codeSet`.
    int32_t ComputeCheckValue() const;
    // The module pattern of a symbol value: 11 letters for 0 to 105, 13 for the stop
    // character 106, empty for any other value.
    static CString GetPattern(int32_t value);

    int32_t GetCodeSet() const { return m_codeSet; }
    bool GetFnc1() const { return m_fnc1; }

private:
    // The symbol values of the annotated text between the start (and FNC1) and the check
    // character, following the code changes from `set`, which ends at the last set.
    std::vector<int32_t> DataValues(int32_t& set) const;

    int32_t m_codeSet = kSetA;
    bool m_fnc1 = false;
};
