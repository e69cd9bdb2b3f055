// The web requests of the sync client: an HTTP request that the PC server performs for
// the device ("51") and a request relayed as raw bytes ("53", "54"), both answered by
// "52" (a refusal, or the size of the data), "14" data frames and "17". Here: the UTF-8
// reader that keeps a character split between two data frames whole, and the bound on
// a relayed answer's announced size.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace synclink {

// The largest relayed answer the device takes, from the setting "MaxRelayAnswer" of the
// section "SyncLink" of the device settings (bytes; a missing or malformed value gives
// the default).
inline constexpr int64_t kDefaultMaxRelayAnswer = 256LL * 1024 * 1024;
int64_t ConfiguredMaxRelayAnswer();

// The result of a refusal ("NOTOK") that names no error code of its own: a refusal is
// never reported as success.
inline constexpr int kRefusedWithoutCode = 29;

// Reads UTF-8 text that arrives in pieces: the bytes of a character that a piece cuts
// are kept for the next one, so every character is decoded once and whole.
class Utf8PieceReader {
public:
    // The text of the piece's complete characters (with those begun in the last piece).
    CString Add(const unsigned char* bytes, size_t count);
    // The text of bytes still held (a cut character at the very end: decoded as it is).
    CString Finish();

private:
    std::string m_held;
};

}  // namespace synclink
