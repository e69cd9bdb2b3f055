// The PDF417 encoder value by value: segmentation and compaction codewords, the level
// and size choice, the error-correction coefficients, the module matrix and the pattern
// tables. Whole symbols are read back by an independent decoder in the command's tests.
#include "symbols/Pdf417Encoder.h"
#include "symbols/Pdf417Patterns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The data codewords (after the count, before the filler) of a text.
std::vector<int32_t> DataCodewords(const std::string& text)
{
    // Codeword 0 counts itself, the data and the filler but not the correction codewords, so it is
    // the upper bound for reading the data back.
    Pdf417Encoder encoder;
    encoder.text = text.data();
    encoder.textLength = static_cast<int32_t>(text.size());
    encoder.Encode();
    // Not an ASSERT, because that macro returns without a value and this helper returns a vector.
    EXPECT_EQ(encoder.error, kPdf417Done) << text;
    std::vector<int32_t> data;
    for (int32_t k = 1; k < encoder.codewords[0] && encoder.codewords[k] != 900; ++k)
        data.push_back(encoder.codewords[k]);
    // Filler 900s stop the list; a 900 latch inside the data is kept by reading on.
    for (int32_t k = static_cast<int32_t>(data.size()) + 1; k < encoder.codewords[0]; ++k) {
        // Whether a 900 is filler depends on what follows it. For "AB1234567890123CD" the first
        // loop stops at the 900 after 223; 63 still follows, so both are kept, and the next 900
        // with nothing but 900s behind it ends the list. Data that itself ended in 900 would lose
        // that codeword here.
        bool fillerOnly = true;
        for (int32_t j = k; j < encoder.codewords[0]; ++j)
            fillerOnly = fillerOnly && encoder.codewords[j] == 900;
        if (fillerOnly)
            break;
        data.push_back(encoder.codewords[k]);
    }
    return data;
}

TEST(Pdf417Encoder, CompactionOfTheTextsOfTheEdgeList)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> codewords;
    };
    // Text codewords hold two values as first * 30 + second, with 29 as padding: C alone is 2 * 30
    // + 29 = 89. Numeric segments put a 1 before the digits and convert to base 900: 112345678 =
    // 138 * 900 * 900 + 628 * 900 + 478. The literals with a byte 0x80 are split in two because a
    // hexadecimal escape would otherwise swallow the letters after it.
    const std::vector<Case> cases = {
        {"three capitals in pairs", "ABC", {1, 89}},
        {"eight digits alone are numeric", "12345678", {902, 138, 628, 478}},
        {"a letter keeps digits in text", "A1234567", {28 * 0 + 0 * 30 + 28, 1 * 30 + 2, 3 * 30 + 4, 5 * 30 + 6, 7 * 30 + 29}},
        {"thirteen digits inside text", "AB1234567890123CD", {1, 902, 17, 110, 836, 811, 223, 900, 63}},
        {"one byte between text of four", std::string("AB\x80" "CD"), {1, 913, 128, 63}},
        {"one byte between text of two", std::string("A\x80" "B"), {901, 65, 128, 66}},
        {"lower case latch and shift back", "abC", {27 * 30 + 0, 1 * 30 + 27, 2 * 30 + 29}},
        {"punctuation shift", "A;B", {0 * 30 + 29, 0 * 30 + 1}},
        {"punctuation latch for three", "A;<>B", {0 * 30 + 28, 25 * 30 + 0, 1 * 30 + 2, 29 * 30 + 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataCodewords(c.text), c.codewords) << c.name;
}

TEST(Pdf417Encoder, ByteSegmentsOfSixAndMore)
{
    // Six bytes become five codewords, so twelve bytes give the latch and 2 * 5 codewords. Latch
    // 924 stands for a byte count divisible by six; thirteen bytes take 901, the same ten and one
    // more.
    const std::string twelve(12, '\x81');
    const std::vector<int32_t> a = DataCodewords(twelve);
    // The size must hold before the iterators up to begin() + 6 are formed below.
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[0], 924);
    const std::string thirteen(13, '\x81');
    const std::vector<int32_t> b = DataCodewords(thirteen);
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(b[0], 901);
    EXPECT_EQ(b[11], 0x81) << "the last byte as its own codeword";
    // Six bytes 0x81 as one 48-bit number in base 900.
    uint64_t value = 0;
    for (int k = 0; k < 6; ++k)
        value = value << 8 | 0x81;
    // Five digits are enough, since 900^5 is larger than 2^48. They are filled from the back
    // because the remainder yields the lowest digit first.
    std::vector<int32_t> digits(5);
    for (int k = 4; k >= 0; --k, value /= 900)
        digits[static_cast<size_t>(k)] = static_cast<int32_t>(value % 900);
    EXPECT_EQ(std::vector<int32_t>(a.begin() + 1, a.begin() + 6), digits);
}

// An encoder of `count` raw data codewords (the count itself included).
Pdf417Encoder RawEncoder(int32_t count, int32_t options)
{
    // Raw input skips compaction. Codeword 0 and codewordCount must both be the count, or Encode
    // refuses the input; the remainder keeps the values within the data range 0 to 899.
    Pdf417Encoder encoder;
    encoder.options = kPdf417RawCodewords | options;
    encoder.codewords[0] = count;
    for (int32_t k = 1; k < count; ++k)
        encoder.codewords[k] = k % 900;
    encoder.codewordCount = count;
    return encoder;
}

TEST(Pdf417Encoder, LevelAndSizeChoice)
{
    struct Case {
        const char* name;
        int32_t count;
        int32_t options;
        int32_t columns;
        int32_t rows;
        int32_t errorLevel;  // with option 16
        int32_t wantColumns;
        int32_t wantRows;
        int32_t wantLevel;
    };
    // Level n adds 2 << n correction codewords: 40 + 8 fill 48 rows of one column, 41 + 16 fill
    // 57. Once the size is set, the level rises while the correction still fits: 44 codewords in
    // 10 x 8 go from level 3 (60) to level 4 (76 of 80). The last case would need 301 columns for
    // 902 codewords in 3 rows, so it becomes 29 x 32 = 928, where level 3 (916) fits and level 4
    // (932) does not.
    const std::vector<Case> cases = {
        {"40 choose level 2", 40, kPdf417FixedColumns, 1, 0, 0, 1, 48, 2},
        {"41 choose level 3", 41, kPdf417FixedColumns, 1, 0, 0, 1, 57, 3},
        {"a fixed size too small grows its rows", 44, kPdf417FixedSize, 10, 5, 0, 10, 6, 3},
        {"a fixed size that holds stays", 44, kPdf417FixedSize, 10, 8, 0, 10, 8, 4},
        {"aspect 0.5 for 100 needed", 92, kPdf417UseErrorLevel, 0, 0, 2, 4, 25, 2},
        {"aspect 0.5 for 18 needed", 10, kPdf417UseErrorLevel, 0, 0, 2, 1, 18, 2},
        {"fixed rows", 100, kPdf417FixedRows | kPdf417UseErrorLevel, 0, 10, 1, 11, 10, 2},
        {"beyond 928 the largest symbol", 900, kPdf417FixedRows | kPdf417UseErrorLevel, 0, 3, 0, 29, 32, 3},
    };
    for (const Case& c : cases) {
        Pdf417Encoder encoder = RawEncoder(c.count, c.options);
        // These three fields are both request and result: Encode overwrites them with the values
        // it settled on.
        encoder.columns = c.columns;
        encoder.rows = c.rows;
        encoder.errorLevel = c.errorLevel;
        encoder.Encode();
        ASSERT_EQ(encoder.error, kPdf417Done) << c.name;
        EXPECT_EQ(encoder.columns, c.wantColumns) << c.name;
        EXPECT_EQ(encoder.rows, c.wantRows) << c.name;
        EXPECT_EQ(encoder.errorLevel, c.wantLevel) << c.name;
        EXPECT_EQ(encoder.codewordCount, std::min(encoder.columns * encoder.rows, 928)) << c.name;
        // Filler raises codeword 0 above the given count: 44 codewords in 10 x 8 at level 4 end
        // with 80 - 32 = 48, four of them filler.
        EXPECT_EQ(encoder.codewords[0] + (2 << encoder.errorLevel), encoder.codewordCount) << c.name;
    }
}

TEST(Pdf417Encoder, RefusedInput)
{
    Pdf417Encoder empty;
    empty.text = "";
    empty.Encode();
    EXPECT_EQ(empty.error, kPdf417InvalidParameters);
    EXPECT_TRUE(empty.moduleBits.empty());

    const std::string tooLong(5421, 'A');
    Pdf417Encoder longer;
    longer.text = tooLong.c_str();
    longer.Encode();
    EXPECT_EQ(longer.error, kPdf417TextTooBig);

    // 1,900 capitals need 950 codewords: refused, and no matrix is made.
    const std::string capitals(1900, 'A');
    Pdf417Encoder full;
    full.text = capitals.c_str();
    full.Encode();
    EXPECT_EQ(full.error, kPdf417TextTooBig);
    EXPECT_TRUE(full.moduleBits.empty());

    // The most that fits: 926 codewords with the count.
    const std::string fits(2 * 925, 'A');
    // 1,850 capitals make 925 codewords, 926 with the count. That leaves room for just the two
    // correction codewords of level 0, which gives 928.
    Pdf417Encoder most;
    most.text = fits.c_str();
    most.Encode();
    EXPECT_EQ(most.error, kPdf417Done);
    EXPECT_EQ(most.codewordCount, 928);

    // codewordCount stays 5 while codeword 0 now says 4.
    Pdf417Encoder raw = RawEncoder(5, 0);
    raw.codewords[0] = 4;
    raw.Encode();
    EXPECT_EQ(raw.error, kPdf417InvalidParameters) << "a count that differs from codeword 0";
    Pdf417Encoder zero = RawEncoder(1, 0);
    zero.codewordCount = 0;
    zero.Encode();
    EXPECT_EQ(zero.error, kPdf417InvalidParameters);
}

TEST(Pdf417Encoder, ErrorCorrectionCoefficients)
{
    // The constant term comes first and the leading 1 is left out. Level 0 is (x - 3)(x - 9) = x^2
    // - 12x + 27, and -12 modulo 929 is 917.
    EXPECT_EQ(Pdf417Coefficients(0), (std::vector<int32_t>{27, 917}));
    EXPECT_EQ(Pdf417Coefficients(1), (std::vector<int32_t>{522, 568, 723, 809}));
    EXPECT_EQ(Pdf417Coefficients(2), (std::vector<int32_t>{237, 308, 436, 284, 646, 653, 428, 379}));
    for (int32_t level = 0; level <= 8; ++level)
        EXPECT_EQ(Pdf417Coefficients(level).size(), static_cast<size_t>(2 << level));
}

// The codewords with their correction make a polynomial with the roots 3^1 .. 3^k.
TEST(Pdf417Encoder, CorrectionCodewordsVanishAtTheRoots)
{
    Pdf417Encoder encoder;
    encoder.text = "Error correction check, 2026!";
    encoder.options = kPdf417UseErrorLevel;
    encoder.errorLevel = 3;
    encoder.Encode();
    ASSERT_EQ(encoder.error, kPdf417Done);
    // Taken after Encode, which may have raised the level above the requested 3.
    const int32_t k = 2 << encoder.errorLevel;
    int64_t root = 1;
    for (int32_t i = 1; i <= k; ++i) {
        root = root * 3 % 929;
        int64_t value = 0;
        // Horner's scheme with codeword 0 as the highest power; the loop runs through the
        // correction codewords, without which the sum would not vanish.
        for (int32_t j = 0; j < encoder.codewordCount; ++j)
            value = (value * root + encoder.codewords[j]) % 929;
        EXPECT_EQ(value, 0) << "root 3^" << i;
    }
}

TEST(Pdf417Encoder, ModuleMatrix)
{
    Pdf417Encoder encoder;
    encoder.text = "ABC";
    encoder.Encode();
    ASSERT_EQ(encoder.error, kPdf417Done);
    ASSERT_EQ(encoder.columns, 1);
    // Start 17, left row indicator 17, one data column 17, right row indicator 17 and stop 18
    // modules make 86. Packed into 11 bytes, they leave bits 86 and 87 of each row unused.
    EXPECT_EQ(encoder.modulesPerRow, 86);
    EXPECT_EQ(encoder.moduleBitsLength, 11 * encoder.rows);
    auto bit = [&](const Pdf417Encoder& e, int32_t row, int32_t module) {
        // Rows start on a byte boundary, so the stride comes from the byte length and not from
        // modulesPerRow. The highest bit of a byte is its leftmost module.
        const int32_t position = row * (e.moduleBitsLength / e.rows) * 8 + module;
        return (e.moduleBits[static_cast<size_t>(position / 8)] >> (7 - position % 8)) & 1;
    };
    // Every row: the start pattern 11111111010101000 and the stop 111111101000101001.
    const std::string start = "11111111010101000";
    const std::string stop = "111111101000101001";
    for (int32_t row = 0; row < encoder.rows; ++row) {
        std::string first;
        std::string last;
        for (int m = 0; m < 17; ++m)
            first += static_cast<char>('0' + bit(encoder, row, m));
        for (int m = 68; m < 86; ++m)
            last += static_cast<char>('0' + bit(encoder, row, m));
        EXPECT_EQ(first, start) << row;
        EXPECT_EQ(last, stop) << row;
        EXPECT_EQ(bit(encoder, row, 86), 0);
        EXPECT_EQ(bit(encoder, row, 87), 0);
    }
    // Row 0's data codeword is the count in cluster 0.
    uint32_t pattern = 0;
    // Modules 34 to 50 follow the start pattern and the left row indicator. Shifting them in from
    // the left matches the table, whose bit 16 is the first module.
    for (int m = 34; m < 51; ++m)
        pattern = pattern << 1 | static_cast<uint32_t>(bit(encoder, 0, m));
    EXPECT_EQ(pattern, kPdf417Patterns[0][encoder.codewords[0]]);

    Pdf417Encoder inverted;
    inverted.text = "ABC";
    inverted.options = kPdf417Invert;
    inverted.Encode();
    ASSERT_EQ(inverted.moduleBitsLength, encoder.moduleBitsLength);
    // Inversion covers whole bytes, so the unused bits turn to 1 as well, while module 0, a bar of
    // the start pattern, turns to 0.
    for (int32_t row = 0; row < inverted.rows; ++row) {
        EXPECT_EQ(bit(inverted, row, 86), 1) << "the bits after the last module are set";
        EXPECT_EQ(bit(inverted, row, 87), 1);
        EXPECT_EQ(bit(inverted, row, 0), 0);
    }
}

TEST(Pdf417Patterns, EveryPatternHasFourBarsInItsCluster)
{
    for (int cluster = 0; cluster < 3; ++cluster) {
        // A fresh set for each cluster: two values sharing a pattern within one cluster could not
        // be told apart when read.
        std::set<uint32_t> seen;
        for (int value = 0; value < 929; ++value) {
            const uint32_t pattern = kPdf417Patterns[cluster][value];
            ASSERT_TRUE(seen.insert(pattern).second) << cluster << " " << value;
            std::vector<int> widths;
            int run = 0;
            int previous = 1;
            // Splits the 17 modules into run lengths from the left, so even indexes in widths are
            // bars and odd ones spaces.
            for (int m = 16; m >= 0; --m) {
                const int b = (pattern >> m) & 1;
                if (m != 16 && b != previous) {
                    widths.push_back(run);
                    run = 0;
                }
                previous = b;
                ++run;
            }
            // No colour change follows the last module, so the final run is stored here.
            widths.push_back(run);
            ASSERT_EQ((pattern >> 16) & 1, 1u) << "starts with a bar";
            ASSERT_EQ(pattern & 1, 0u) << "ends with a space";
            ASSERT_EQ(widths.size(), 8u) << cluster << " " << value;
            for (int w : widths)
                ASSERT_LE(w, 6);
            // The cluster rule uses the four bar widths: bars of 3, 1, 1 and 3 give (3 - 1 + 1 - 3
            // + 9) % 9 = 0, cluster 0. The four spaces leave at most 13 modules for bars, so the
            // difference is never below -9 and adding 9 keeps the remainder from going negative.
            EXPECT_EQ((widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9, cluster * 3) << value;
        }
    }
}

}  // namespace
