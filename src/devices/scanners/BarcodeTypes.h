// The barcode type numbers: the program's own numbering of symbologies that every
// scanner driver reports and the symbology commands take and give, the translations of
// each vendor library's codes into it (and, for three libraries, back), and the small
// list operations the drivers share. Pure functions without state.
#pragma once

#include <cstdint>

namespace scanners {

// Vendor code to barcode type number; an unknown code c gives -c unless said otherwise.
int32_t MapScanApiSymbology(int32_t code);
int32_t MapUnitechSymbology(int32_t code);
int32_t MapScnApiSymbology(int32_t code);   // code identifier character; 0 and 255 give 0
int32_t MapPsionSymbology(int32_t code);
int32_t MapDecoderSymbology(int32_t code);  // code identifier character
int32_t MapDecodeApiSymbology(int32_t code);
int32_t MapBBSymbology(int32_t code);
int32_t MapIntermecSymbology(int32_t code);
// AIM identifier letter and modifier; an unknown letter gives 0.
int32_t MapAimSymbology(char16_t letter, char16_t modifier);

// Barcode type number to vendor code.
int32_t MapSymbologyToIntermec(int32_t number);
int32_t MapSymbologyToScnApi(int32_t number);
// The decoder library's symbology index; -1 for a number it does not know.
int32_t MapSymbologyToDecoder(int32_t number);

// 1 when one of the first `count` values equals `key`, else 0.
int ListContains(const int32_t* values, int count, int32_t key);
// Removes repeated values in place, keeping the first of each and the order; `count`
// becomes the number kept.
void RemoveDuplicateValues(int32_t* values, int& count);
void RemoveDuplicateBytes(uint8_t* bytes, int& count);

}  // namespace scanners
