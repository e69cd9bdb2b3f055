// One word of the word lists the voice commands hand to the speech recognition
// library, which receives arrays of them: the layout is shared and must stay exactly
// as listed. The meaning of the numbers and texts beyond the values set here belongs
// to that library.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <memory>

struct RecognizerWordEntry {
    CString word;                         // the word or phrase to recognise
    std::int32_t firstNumber = 0;         // the voice commands set 1
    std::int32_t secondNumber = 0;        // 0
    CString firstText;                    // "0"
    CString secondText;                   // "0"
    std::int32_t furtherNumbers[3] = {};  // 0, 0, 0
};

// An entry filled as the voice commands fill every word they hand over.
inline RecognizerWordEntry MakeRecognizerWord(CString word)
{
    RecognizerWordEntry entry;
    entry.word = std::move(word);
    entry.firstNumber = 1;
    entry.firstText = u"0";
    entry.secondText = u"0";
    return entry;
}

// An array of count default entries (every text empty), as the library expects.
inline std::unique_ptr<RecognizerWordEntry[]> MakeRecognizerWordArray(int count)
{
    return std::make_unique<RecognizerWordEntry[]>(count > 0 ? static_cast<size_t>(count) : 0);
}
