// The barcode type numbers: each vendor table's known codes, its default for unknown
// ones (negated, 0 for AIM letters, -1 for the decoder library's indexes), and the list
// operations.
#include "devices/scanners/BarcodeTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace scanners;

// Every row calls one vendor's function through its pointer, so a single loop serves all tables. A
// code without an entry comes back negated, which keeps the vendor's value readable: ScanAPI code
// 43 gives -43. Code 255 of SCNAPI is an exception and gives 0, not -255. SCNAPI and decoder codes
// are character values, so the row for '5' passes 53.
TEST(BarcodeTypesTest, VendorCodesBecomeBarcodeTypeNumbers)
{
    struct Case {
        const char* table;
        int32_t (*map)(int32_t);
        int32_t code;
        int32_t number;
    } cases[] = {
        {"ScanAPI", MapScanApiSymbology, 1, 1},        {"ScanAPI", MapScanApiSymbology, 58, 74},
        {"ScanAPI", MapScanApiSymbology, 43, -43},     {"ScanAPI", MapScanApiSymbology, 0, 0},
        {"Unitech", MapUnitechSymbology, 274, 68},     {"Unitech", MapUnitechSymbology, 16, 4},
        {"Unitech", MapUnitechSymbology, 5, -5},       {"SCNAPI", MapScnApiSymbology, '5', 1},
        {"SCNAPI", MapScnApiSymbology, 'z', 17},       {"SCNAPI", MapScnApiSymbology, 255, 0},
        {"SCNAPI", MapScnApiSymbology, 'Y', -'Y'},     {"Psion", MapPsionSymbology, 172, 68},
        {"Psion", MapPsionSymbology, 33, 35},          {"Psion", MapPsionSymbology, 4, -4},
        {"decoder", MapDecoderSymbology, 'Z', 74},     {"decoder", MapDecoderSymbology, 'z', 74},
        {"decoder", MapDecoderSymbology, 'd', 1},      {"decoder", MapDecoderSymbology, 'k', -'k'},
        {"DecodeAPI", MapDecodeApiSymbology, 34, 61},  {"DecodeAPI", MapDecodeApiSymbology, 6, -6},
        {"bbappapi", MapBBSymbology, 71, 39},          {"bbappapi", MapBBSymbology, 1, -1},
        {"Intermec", MapIntermecSymbology, 79, 79},    {"Intermec", MapIntermecSymbology, 80, -80},
        {"Intermec", MapIntermecSymbology, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.map(c.code), c.number) << c.table << " " << c.code;
}

// A letter alone does not settle the number: u'E' gives 2 with modifier 4 but 1 with modifier 0,
// and u'O' splits into 30, 31 and 32. Case counts, as u'E' and u'e' differ. An unknown letter
// gives 0 instead of a negated value.
TEST(BarcodeTypesTest, AimIdentifiersTakeTheirModifierIntoAccount)
{
    struct Case {
        char16_t letter;
        char16_t modifier;
        int32_t number;
    } cases[] = {
        {u'E', u'4', 2}, {u'E', u'0', 1},  {u'O', u'0', 32}, {u'O', u'1', 32}, {u'O', u'4', 31},
        {u'O', u'5', 31}, {u'O', u'2', 30}, {u'd', u'0', 40}, {u'S', u'0', 16}, {u'I', u'0', 15},
        {u'e', u'0', 37}, {u'x', u'0', 0},  {u'a', u'0', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapAimSymbology(c.letter, c.modifier), c.number)
            << static_cast<char>(c.letter) << static_cast<char>(c.modifier);
}

// The default for a number without a code differs by table. Intermec and SCNAPI negate it, so 14
// gives -14 for SCNAPI, while the decoder table answers -1 because its results are indexes and 0
// is a real one, the result for 74.
TEST(BarcodeTypesTest, BarcodeTypeNumbersBecomeVendorCodes)
{
    struct Case {
        const char* table;
        int32_t (*map)(int32_t);
        int32_t number;
        int32_t code;
    } cases[] = {
        {"Intermec", MapSymbologyToIntermec, 108, 4},  {"Intermec", MapSymbologyToIntermec, 110, 12},
        {"Intermec", MapSymbologyToIntermec, 79, 79},  {"Intermec", MapSymbologyToIntermec, 101, -101},
        {"SCNAPI", MapSymbologyToScnApi, 55, 53},      {"SCNAPI", MapSymbologyToScnApi, 73, 60},
        {"SCNAPI", MapSymbologyToScnApi, 110, 49},     {"SCNAPI", MapSymbologyToScnApi, 0, 0},
        {"SCNAPI", MapSymbologyToScnApi, 14, -14},     {"decoder", MapSymbologyToDecoder, 74, 0},
        {"decoder", MapSymbologyToDecoder, 60, 3},     {"decoder", MapSymbologyToDecoder, 106, 23},
        {"decoder", MapSymbologyToDecoder, 14, -1},    {"decoder", MapSymbologyToDecoder, 999, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.map(c.number), c.code) << c.table << " " << c.number;
}

TEST(BarcodeTypesTest, RoundTripsThroughScnApiCodesKeepTheNamedNumbers)
{
    // Every SCNAPI identifier's number goes back to the same identifier.
    for (int32_t code = 1; code < 255; ++code) {
        const int32_t number = MapScnApiSymbology(code);
        // Zero and negative results mark codes without a number, so they have nothing to return
        // from. The converse is not demanded: 53 gives 1 and must come back from 1, yet the table
        // test above also turns 55 into 53, so two numbers may share an identifier.
        if (number > 0) {
            EXPECT_EQ(MapSymbologyToScnApi(number), code) << code;
        }
    }
}

TEST(BarcodeTypesTest, ListOperationsKeepTheFirstOfEachValueInOrder)
{
    std::vector<int32_t> values{3, 1, 3, 2, 1};
    int count = static_cast<int>(values.size());
    EXPECT_EQ(ListContains(values.data(), count, 2), 1);
    // Count 3 covers only 3, 1, 3; the 2 sits at index 3, just outside.
    EXPECT_EQ(ListContains(values.data(), 3, 2), 0) << "only the first count values";
    RemoveDuplicateValues(values.data(), count);
    // The array is compacted in place and count lowered through its reference, from 5 to 3. The
    // vector keeps its five elements, so the comparison below must stop at count.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + count), (std::vector<int32_t>{3, 1, 2}));

    std::vector<uint8_t> bytes{'a', 'a', 'b', 'a', 'c', 'b'};
    int byteCount = static_cast<int>(bytes.size());
    RemoveDuplicateBytes(bytes.data(), byteCount);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + byteCount), (std::vector<uint8_t>{'a', 'b', 'c'}));
    int none = 0;
    RemoveDuplicateValues(values.data(), none);
    EXPECT_EQ(none, 0);
}

}  // namespace
