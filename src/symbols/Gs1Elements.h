// The GS1 application identifier table: builds one element of a GS1-128 data text from
// an application identifier (AI) and a value, with the AI's length rules. A decimal AI
// is written with a trailing "Y" ("310Y") that the number of decimals replaces.
#pragma once

#include "platform/CString.h"

#include <cstdint>

struct Gs1Element {
    CString text;                 // AI followed by the value; empty for an unknown AI
    bool variableLength = false;  // the AI has no fixed length and the value is shorter than its maximum
};

class Gs1ElementTable {
public:
    // The separator that a variable-length element needs before the next one (FNC1 is
    // character 29).
    explicit Gs1ElementTable(char16_t separator = u'\x1D') : m_separator(separator) {}

    char16_t Separator() const { return m_separator; }

    // The AI is upper-cased. "nnnY" is looked up by its first three characters and is a
    // decimal AI: the value is read as a number and written with `decimals` decimals
    // and no decimal point, the "Y" replaced by the number of decimals. A value shorter
    // than the AI's minimum is padded on the left with zeros, a longer one than its
    // maximum is cut.
    Gs1Element BuildGs1Element(const CString& ai, const CString& value, int32_t decimals) const;

private:
    char16_t m_separator;
};
