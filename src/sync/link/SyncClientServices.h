// The service requests of the sync client: small services of the PC server reached
// through request "60" with a sub-code ("2" a list, "3" a record read, "4" a record
// written, "5" a posted value) and a password scrambled with the request-field key,
// answered by "61". Here: the seventeen numbered fields of a record.
#pragma once

#include "platform/CString.h"
#include "sync/link/LinkChannel.h"

#include <array>
#include <string>

namespace synclink {

// The numbered fields of a record, in the order the requests use them.
inline constexpr std::array<int, 17> kServiceFieldNumbers = {1,  2,  11, 12, 13, 14, 15, 21, 22,
                                                             23, 24, 25, 31, 32, 33, 34, 35};
using ServiceFieldTexts = std::array<CString, 17>;
using ServiceFieldFlags = std::array<unsigned char, 17>;

// The result of a request whose answer held a text past the cap on texts: the answer
// was refused at the byte that passed it, and the link closed.
inline constexpr int kAnswerPastCap = 40;

// Watches an answer as it arrives: no run of it between the separator bytes (none: the
// whole payload) may make a text longer than the cap on texts, counted in UTF-16 units
// (one for each byte that starts a character, two for one that starts a four-byte
// character). The first byte past the cap ends the receive, so that such an answer is
// not waited for to its end.
LinkChannel::PayloadWatch TextRunWatch(std::string separators);
// How an answer's payload is read, which decides how its bytes are counted as it arrives.
enum class AnswerReading {
    Utf8,      // one text up to its first zero byte, in UTF-8
    CodePage,  // one text up to its first zero byte, one character per byte
    Data,      // bytes that are no text (file and answer data)
};

// The watch every answer of the server links is received with. A text answer may make a
// text of at most maxUnits UTF-16 units (UTF-8: one for each byte that starts a character,
// two for one that starts a four-byte character; code page: one a byte), and its whole
// payload, what follows the zero byte included, at most the bytes such a text can take
// (three a unit, and the zero). A data answer may hold at most maxUnits bytes. The first
// byte past its bound ends the receive, so that no answer is received, deciphered or
// quoted whole when it passes the bound.
LinkChannel::PayloadWatch AnswerWatch(uint64_t maxUnits, AnswerReading reading);

// The index of a field number in kServiceFieldNumbers; -1 for any other number.
int ServiceFieldIndex(int number);

}  // namespace synclink
