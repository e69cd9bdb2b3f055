// The one cap on the texts the language builds or reads, and how a refusal reaches the
// action that caused it: the place that refuses a text notes it for its thread, the
// executor turns the note into the action's error after the action.
#pragma once

#include <cstdint>

// The longest text (UTF-16 units): texts that would grow past it are refused, values
// longer than it are not read (the databases refuse them as "string or blob too big"),
// so that one text never exhausts memory.
constexpr int kMaxTextLength = 16 * 1024 * 1024;

// The longest value the databases store, in bytes: a text within the cap takes at most
// three bytes a unit in UTF-8 (two in UTF-16), and a row of several such values has room
// beside it. Well under SQLite's own greatest length.
constexpr int kMaxValueBytes = 4 * kMaxTextLength + 1024 * 1024;

// What a run records for an action whose text was refused, or whose command ran out of
// memory; the list goes on with the next action.
constexpr int32_t kTextTooLongError = -9996;
inline constexpr const char16_t* kTextTooLongMessage = u"Text too long! A text holds at most 16777216 characters.";
inline constexpr const char16_t* kTextTooLongLocation = u"1.9996";
constexpr int32_t kOutOfMemoryError = -9995;
inline constexpr const char16_t* kOutOfMemoryMessage = u"Can not allocate memory";
inline constexpr const char16_t* kOutOfMemoryLocation = u"1.9995";

// Whether a text of `length` units stays within the cap.
constexpr bool FitsTextCap(int64_t length)
{
    return length <= kMaxTextLength;
}

// Notes a refused text for the action running on this thread.
void NoteTextTooLong();
// Whether a text was refused since the last call; clears the note.
bool TakeTextTooLong();
