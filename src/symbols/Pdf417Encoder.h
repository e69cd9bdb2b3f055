// The PDF417 encoder: a byte text is cut into text, numeric and byte segments, compacted
// into codewords, given an error-correction level, a size in rows and columns, filler
// and Reed-Solomon codewords, and painted as a matrix of module bits (start pattern, row
// indicators, data, stop pattern). It draws nothing: the callers turn the matrix into
// pixels.
#pragma once

#include <cstdint>
#include <vector>

// Option bits of Pdf417Encoder::options.
constexpr int32_t kPdf417FixedSize = 1;       // use columns x rows when they hold enough codewords
constexpr int32_t kPdf417FixedColumns = 2;    // keep columns, compute the rows
constexpr int32_t kPdf417FixedRows = 4;       // keep rows, compute the columns (wins over 2)
constexpr int32_t kPdf417UseErrorLevel = 16;  // take errorLevel instead of choosing one
constexpr int32_t kPdf417RawCodewords = 64;   // codewords and codewordCount are filled already
constexpr int32_t kPdf417Invert = 128;        // every byte of the matrix inverted

// Values of Pdf417Encoder::error.
constexpr int32_t kPdf417Done = 0;
constexpr int32_t kPdf417TextTooBig = 1;
constexpr int32_t kPdf417InvalidParameters = 2;  // also an empty text: there is nothing to encode

// Longest text the encoder compacts, in bytes.
constexpr int32_t kPdf417MaxText = 5420;

class Pdf417Encoder {
public:
    Pdf417Encoder() = default;
    // Fills error; when it is 0 also errorLevel, columns, rows, codewords, codewordCount,
    // modulesPerRow, moduleBits and moduleBitsLength.
    void Encode();

    // Module matrix: rows of moduleBitsLength / rows bytes each; the first modulesPerRow
    // bits of a row are its modules from the left, most significant bit first, 1 = dark.
    std::vector<uint8_t> moduleBits;
    int32_t moduleBitsLength = 0;
    int32_t modulesPerRow = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    // codewords[0] is the number of data codewords including itself and the filler;
    // then data, filler and error correction.
    int32_t codewords[928] = {};
    int32_t codewordCount = 0;
    int32_t errorLevel = 0;
    // The input bytes (not owned) and their number; -1 means zero-terminated.
    const char* text = "";
    int32_t textLength = -1;
    int32_t options = 0;
    float aspectRatio = 0.5f;
    float rowHeight = 3.0f;
    int32_t error = kPdf417Done;

private:
    struct Segment {
        char kind;  // 'T' text, 'N' numeric, 'B' byte
        int32_t start;
        int32_t end;
        int32_t Length() const { return end - start; }
    };

    std::vector<Segment> BreakString() const;
    void TextCompaction(int32_t start, int32_t length);
    void NumericCompaction(int32_t start, int32_t length);
    void ByteCompaction(int32_t start, int32_t length);
    void ComputeErrorCorrection(int32_t dataCount);
    void PaintMatrix();

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(text); }

    int32_t m_next = 1;  // position of the next codeword to write
};

// The Reed-Solomon coefficients of a level 0 to 8 (2 x 2^level of them): the generator
// polynomial over GF(929) with the roots 3^1 ... 3^k, coefficient of x^j at index j.
const std::vector<int32_t>& Pdf417Coefficients(int32_t level);
