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

// The index of a field number in kServiceFieldNumbers; -1 for any other number.
int ServiceFieldIndex(int number);

}  // namespace synclink
