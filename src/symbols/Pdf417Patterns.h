// The codeword patterns of PDF417 by cluster: kPdf417Patterns[r mod 3][value] is the
// 17-module pattern of a codeword value in the cluster of row r (the standard's
// clusters 0, 3 and 6), most significant of the 17 bits first, 1 = dark.
#pragma once

#include <cstdint>

extern const uint32_t kPdf417Patterns[3][929];
