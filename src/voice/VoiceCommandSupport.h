// What the voice commands and the recognizer configuration share: numbers as the device
// reads them, fields split at a separator, the word of a vocabulary item for a language,
// and an engine's answer reported into the run's error record. Internal to the folder.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace voice {

// The leading decimal number of a text; 0 without one.
int ToInt(const CString& text);

// Every field of the text between separators, an empty last field included; none for the
// empty text.
std::vector<CString> Split(const CString& text, char16_t separator);

// Field `number` (from 1) of a parameter text split at U+0002; past the end the empty text.
CString Field(const CString& text, int number);

// The word of an item for the language: beside the first matching number, else beside
// the last number; numbers and words are split at U+0007.
CString PickWord(const CString& numbers, const CString& words, int32_t language);

class VoiceEngine;

// Clears the run's error record for an empty engine message; else fills it with the
// engine's code and the message at `location` followed by the engine's own location.
void ReportEngine(const CommandArgs& args, VoiceEngine& engine, const CString& message, const char16_t* location);

}  // namespace voice
