// The vendor symbology tables as lists of pairs, looked up linearly (they are short and
// looked up once per scan or per list item).
#include "devices/scanners/BarcodeTypes.h"

#include <span>

namespace scanners {
namespace {

// Translates between the symbology codes of the scanner libraries and the program's own barcode
// type numbers, in both directions. The table-based functions share one first-match search and
// differ in what they answer for an unlisted value: the negated value, 0 or -1. The tables for the
// two directions are separate because several numbers can share one vendor code, so mapping there
// and back may not return the number it started from. The list helpers at the end test for a value
// and remove duplicates in place.
struct Pair {
    int32_t from;
    int32_t to;
};

// The `to` of the first pair whose `from` is the key; `missing` when none is.
int32_t Lookup(std::span<const Pair> table, int32_t key, int32_t missing)
{
    for (const Pair& pair : table)
        if (pair.from == key)
            return pair.to;
    return missing;
}

// There is no row for 0, yet 0 still maps to 0, because the fallback negates it.
constexpr Pair kScanApi[] = {
    {1, 1},   {2, 13},  {3, 19},  {4, 23},  {5, 25},  {6, 15},  {7, 16},  {8, 26},  {10, 21}, {11, 34},
    {12, 60}, {13, 71}, {14, 102}, {18, 37}, {19, 17}, {20, 70}, {21, 68}, {24, 33}, {32, 40}, {33, 41},
    {34, 42}, {35, 61}, {36, 62}, {37, 66}, {38, 106}, {40, 67}, {41, 65}, {42, 79}, {58, 74},
};

// Several codes may lead to one number: 9 and 16 both give 4, and 73 and 80 both give 8. The table
// therefore cannot simply be read backwards.
constexpr Pair kUnitech[] = {
    {0, 0},    {1, 13},   {2, 19},   {3, 23},   {6, 15},   {7, 25},   {8, 3},    {9, 4},    {11, 1},
    {15, 34},  {16, 4},   {21, 71},  {22, 60},  {23, 102}, {32, 103}, {72, 6},   {73, 8},   {75, 5},
    {80, 8},   {136, 11}, {137, 12}, {139, 9},  {144, 12}, {266, 16}, {267, 22}, {274, 68},
};

// The keys are character codes, so '5' stands for 53, and case matters: 'A' gives 35 and 'a' gives
// 61. The rows for 0 and 255 make both come out as 0; without its row 255 would become -255.
constexpr Pair kScnApi[] = {
    {'0', 4},   {'1', 108}, {'2', 3},   {'3', 21},  {'4', 2},   {'5', 1},   {'6', 19},  {'7', 13},
    {'8', 16},  {'9', 15},  {':', 26},  {';', 25},  {'<', 23},  {'>', 101}, {'?', 34},  {'@', 33},
    {'A', 35},  {'B', 71},  {'C', 102}, {'D', 60},  {'E', 36},  {'F', 103}, {'G', 104}, {'H', 42},
    {'I', 40},  {'J', 41},  {'K', 105}, {'L', 37},  {'M', 38},  {'N', 39},  {'X', 70},  {'a', 61},
    {'b', 62},  {'c', 106}, {'d', 66},  {'e', 65},  {'f', 67},  {'g', 64},  {'p', 68},  {'t', 74},
    {'u', 107}, {'v', 69},  {'z', 17},  {0, 0},     {255, 0},
};

// The codes have gaps: 4 has no row and comes out as -4. Codes 25 and 33 share number 35.
constexpr Pair kPsion[] = {
    {0, 0},     {1, 13},    {2, 19},    {3, 23},    {5, 101},   {6, 15},    {7, 25},    {8, 3},
    {9, 4},     {10, 2},    {11, 1},    {12, 26},   {14, 21},   {15, 34},   {16, 108},  {17, 33},
    {19, 29},   {22, 60},   {23, 102},  {25, 35},   {26, 36},   {27, 40},   {28, 41},   {30, 61},
    {31, 62},   {32, 103},  {33, 35},   {34, 66},   {35, 65},   {36, 67},   {37, 42},   {39, 106},
    {40, 104},  {48, 37},   {49, 38},   {50, 39},   {72, 7},    {73, 8},    {74, 6},    {75, 5},
    {80, 109},  {81, 46},   {82, 47},   {83, 48},   {84, 45},   {85, 44},   {86, 43},   {87, 49},
    {88, 50},   {89, 59},   {90, 70},   {97, 54},   {98, 55},   {99, 56},   {100, 53},  {101, 52},
    {102, 51},  {103, 57},  {104, 58},  {136, 11},  {137, 12},  {138, 10},  {139, 9},   {144, 110},
    {154, 105}, {161, 69},  {162, 74},  {163, 17},  {164, 27},  {165, 30},  {166, 31},  {168, 24},
    {169, 28},  {171, 64},  {172, 68},
};

// Case tells most letters apart, as with 'D' for 2 and 'd' for 1, but 'Z' and 'z' both give 74.
constexpr Pair kDecoder[] = {
    {0, 0},    {'<', 103}, {'=', 71}, {'?', 69}, {'A', 65}, {'B', 106}, {'C', 64}, {'D', 2},  {'E', 4},
    {'I', 34}, {'J', 66},  {'K', 67}, {'L', 62}, {'P', 61}, {'Q', 68},  {'R', 36}, {'T', 70}, {'Z', 74},
    {'z', 74}, {'a', 19},  {'b', 13}, {'c', 3},  {'d', 1},  {'e', 15},  {'f', 101}, {'g', 21}, {'h', 26},
    {'i', 25}, {'j', 23},  {'l', 28}, {'m', 17}, {'n', 22}, {'o', 24},  {'r', 33}, {'s', 41}, {'t', 27},
    {'w', 40}, {'x', 42},  {'y', 37},
};

constexpr Pair kDecodeApi[] = {
    {0, 0},   {1, 13},  {2, 16},  {3, 17},  {4, 15},  {5, 19},  {7, 25},  {8, 23},  {9, 3},
    {10, 4},  {11, 1},  {12, 2},  {14, 21}, {17, 37}, {18, 38}, {19, 39}, {22, 33}, {23, 40},
    {24, 42}, {25, 71}, {26, 103}, {29, 36}, {31, 41}, {32, 74}, {34, 61},
};

// Many keys equal the parameter numbers in BBScanner's symbology table, such as 21 for number 1
// and 24 for number 13. Codes 47 and 65 both give 22, though only 47 has a row there.
constexpr Pair kBB[] = {
    {0, 0},   {17, 3},  {18, 4},  {19, 108}, {20, 2},  {21, 1},  {23, 102}, {24, 13}, {25, 25}, {26, 23},
    {27, 15}, {29, 19}, {30, 69}, {31, 26},  {32, 21}, {33, 68}, {34, 37},  {35, 33}, {36, 35}, {37, 101},
    {38, 27}, {39, 17}, {41, 40}, {42, 42},  {43, 74}, {44, 36}, {45, 41},  {46, 71}, {47, 22}, {48, 103},
    {50, 66}, {51, 65}, {52, 106}, {53, 64}, {54, 67}, {55, 61}, {58, 28},  {59, 30}, {60, 62}, {61, 70},
    {63, 24}, {64, 16}, {65, 22}, {69, 37},  {70, 38}, {71, 39},
};

// Number to SCNAPI code identifier character.
constexpr Pair kToScnApi[] = {
    {0, 0},    {1, 53},   {5, 53},   {9, 53},   {47, 53},  {55, 53},  {2, 52},   {6, 52},   {10, 52},
    {48, 52},  {56, 52},  {3, 50},   {7, 50},   {11, 50},  {49, 50},  {57, 50},  {4, 48},   {8, 48},
    {12, 48},  {50, 48},  {58, 48},  {13, 55},  {29, 55},  {15, 57},  {16, 56},  {17, 122}, {19, 54},
    {21, 51},  {23, 60},  {46, 60},  {54, 60},  {59, 60},  {72, 60},  {73, 60},  {25, 59},  {26, 58},
    {33, 64},  {34, 63},  {35, 65},  {36, 69},  {37, 76},  {38, 77},  {39, 78},  {40, 73},  {41, 74},
    {42, 72},  {60, 68},  {61, 97},  {62, 98},  {64, 103}, {65, 101}, {66, 100}, {67, 102}, {68, 112},
    {69, 118}, {70, 88},  {71, 66},  {74, 116}, {101, 62}, {102, 67}, {103, 70}, {104, 71}, {105, 75},
    {106, 99}, {107, 117}, {108, 49}, {109, 49}, {110, 49},
};

// Number to the decoder library's symbology index.
constexpr Pair kToDecoder[] = {
    {0, 0},   {74, 0},  {1, 10},  {5, 10},  {9, 10},  {47, 10}, {55, 10},  {2, 9},   {6, 9},   {10, 9},
    {48, 9},  {56, 9},  {3, 19},  {7, 19},  {11, 19}, {49, 19}, {57, 19},  {4, 20},  {8, 20},  {12, 20},
    {50, 20}, {58, 20}, {13, 4},  {29, 4},  {15, 11}, {17, 36}, {19, 1},   {21, 31}, {22, 37}, {23, 3},
    {34, 3},  {46, 3},  {54, 3},  {59, 3},  {60, 3},  {72, 3},  {73, 3},   {24, 41}, {25, 6},  {26, 2},
    {27, 40}, {28, 5},  {30, 27}, {31, 27}, {32, 27}, {33, 15}, {35, 22},  {36, 13}, {37, 18}, {38, 18},
    {39, 18}, {40, 8},  {41, 17}, {42, 12}, {61, 16}, {62, 29}, {63, 23},  {106, 23}, {64, 24}, {65, 25},
    {66, 28}, {67, 30}, {68, 38}, {69, 39}, {70, 32}, {71, 33}, {101, 26}, {102, 43}, {103, 34}, {108, 21},
    {109, 21}, {110, 21},
};

// The rows for 'E' and 'O' are the fallbacks for modifiers that MapAimSymbology does not single
// out beforehand.
constexpr Pair kAim[] = {
    {'A', 13}, {'B', 27}, {'C', 23}, {'E', 1},  {'F', 19}, {'G', 25}, {'H', 26}, {'K', 24}, {'L', 33},
    {'M', 21}, {'O', 30}, {'P', 22}, {'Q', 41}, {'R', 16}, {'S', 16}, {'T', 28}, {'U', 42}, {'d', 40},
    // Not in the table of the identifiers: the AIM standard's Interleaved 2 of 5 and
    // GS1 DataBar (the identifier does not tell the DataBar kinds apart: RSS-14).
    {'I', 15}, {'e', 37},
};

}  // namespace

// Here and in the six functions below, an unlisted code comes back negated, so the caller can tell
// it from a known number and still see which code it was: 9 becomes -9.
int32_t MapScanApiSymbology(int32_t code) { return Lookup(kScanApi, code, -code); }
int32_t MapUnitechSymbology(int32_t code) { return Lookup(kUnitech, code, -code); }
int32_t MapScnApiSymbology(int32_t code) { return Lookup(kScnApi, code, -code); }
int32_t MapPsionSymbology(int32_t code) { return Lookup(kPsion, code, -code); }
int32_t MapDecoderSymbology(int32_t code) { return Lookup(kDecoder, code, -code); }
int32_t MapDecodeApiSymbology(int32_t code) { return Lookup(kDecodeApi, code, -code); }
int32_t MapBBSymbology(int32_t code) { return Lookup(kBB, code, -code); }

int32_t MapIntermecSymbology(int32_t code)
{
    // Codes 0 to 79 already equal the program's numbers and need no table; 80 becomes -80.
    return code >= 0 && code <= 79 ? code : -code;
}

int32_t MapAimSymbology(char16_t letter, char16_t modifier)
{
    // Must come before the table, which knows only the letter and would give 1.
    if (letter == u'E' && modifier == u'4')
        return 2;
    // Modifiers 0 and 1 give 32, and 4 and 5 give 31. Others, such as 2, fall through to the
    // table's 30.
    if (letter == u'O') {
        if (modifier == u'0' || modifier == u'1')
            return 32;
        if (modifier == u'4' || modifier == u'5')
            return 31;
    }
    // An unlisted letter gives 0 here, not a negated code.
    return Lookup(kAim, static_cast<int32_t>(letter), 0);
}

int32_t MapSymbologyToIntermec(int32_t number)
{
    // These three lie above 79 and would otherwise be negated. The way back does not restore them:
    // 108 becomes 4, which MapIntermecSymbology leaves as 4.
    switch (number) {
    case 108: return 4;
    case 109: return 8;
    case 110: return 12;
    default: return number >= 0 && number <= 79 ? number : -number;
    }
}

// Variants fall together: 5 becomes 53, the character '5', which MapScnApiSymbology turns into 1.
int32_t MapSymbologyToScnApi(int32_t number) { return Lookup(kToScnApi, number, -number); }
// The fallback is -1 because 0 is a real index here, the one for number 74.
int32_t MapSymbologyToDecoder(int32_t number) { return Lookup(kToDecoder, number, -1); }

// With a count of 0 or less the array is not read and the answer is 0.
int ListContains(const int32_t* values, int count, int32_t key)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == key)
            return 1;
    return 0;
}

namespace {

// Keeps the first of equal values and their order, with no extra memory. The write position never
// passes the read position, so no value is overwritten before it was looked at. For {5, 3, 5, 1}
// the second 5 is skipped and 1 moves to index 2, giving {5, 3, 1} and a count of 3.
template <typename T>
void RemoveDuplicates(T* values, int& count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        bool seen = false;
        for (int j = 0; j < kept && !seen; ++j)
            seen = values[j] == values[i];
        if (!seen)
            values[kept++] = values[i];
    }
    // Entries past the new count keep their old contents, so callers must go by the count.
    count = kept;
}

}  // namespace

void RemoveDuplicateValues(int32_t* values, int& count) { RemoveDuplicates(values, count); }
void RemoveDuplicateBytes(uint8_t* bytes, int& count) { RemoveDuplicates(bytes, count); }

}  // namespace scanners
