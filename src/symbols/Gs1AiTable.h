// The runtime's table of the GS1 application identifiers (AIs) it understands, with the
// length rule of each: finding an AI, reading its rule, and building one element string
// (AI and value) for encoding. The AIs with implied decimals (310n to 369n, 390n to 393n)
// and 703 with its processor digit are held by their first three digits. The table is
// fixed once built; the GS1 commands each build one for their run.
#pragma once

#include "platform/CString.h"

#include <array>
#include <cstdint>

class Gs1AiTable {
public:
    static constexpr int32_t kEntries = 162;

    Gs1AiTable();
    virtual ~Gs1AiTable() = default;

    // The index of the entry whose AI text equals `aiText` exactly (case-sensitive),
    // or -1.
    int32_t FindAi(const CString& aiText) const;
    // The length rule of an entry; outside 0 to count - 1 the outputs are left alone.
    void GetEntry(int32_t index, bool& isFixed, int32_t& minLength, int32_t& maxLength) const;
    // One element string, AI then value, or "" when the AI is not in the table. The AI
    // is upper-cased; one ending in "Y" ("310Y") is looked up by its first three
    // characters and takes the value as a number written with `decimals` decimals and no
    // point, every "Y" replaced by the number of decimals. A value shorter than the AI's
    // minimum is filled with leading zeros, a longer one than its maximum keeps its last
    // characters. `needsSeparator` (set only for a known AI) tells that a variable-length
    // value is shorter than its maximum, so a separator must follow before another
    // element. Decimals outside 0 to 9 would make another AI: such an element is refused
    // with "" and `decimalsRefused` set (when given).
    CString BuildElement(CString aiText, CString value, int32_t decimals, bool& needsSeparator,
                         bool* decimalsRefused = nullptr) const;

    int32_t GetCount() const { return m_count; }
    const CString& GetAiText(int32_t index) const { return m_aiText[static_cast<size_t>(index)]; }

private:
    int32_t m_count = 0;
    std::array<int32_t, kEntries> m_minLength{};
    std::array<int32_t, kEntries> m_maxLength{};
    std::array<bool, kEntries> m_isFixed{};
    std::array<CString, kEntries> m_aiText;
};
