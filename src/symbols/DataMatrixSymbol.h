// Data Matrix (ECC 200) symbols through libdmtx: the module grid of a byte text, for the
// barcode image command and the print engine's barcode pictures. The library chooses
// the size: among the square sizes only, or among all sizes (square and rectangular).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Shapes a caller asks for.
constexpr int32_t kDataMatrixSquare = 0;   // barcode type 7
constexpr int32_t kDataMatrixAnyShape = 1;  // barcode type 10: the smaller of square and rectangle

struct DataMatrixGrid {
    int32_t width = 0;   // modules per row
    int32_t height = 0;  // rows
    // width x height cells, one byte each, non-zero for a dark module; row 0 is the
    // lowest row of the symbol (as the kit counts image rows).
    std::vector<uint8_t> cells;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // The cell of a row and column; outside the grid reads light.
    bool Dark(int64_t row, int64_t column) const
    {
        return row >= 0 && column >= 0 && row < height && column < width &&
               cells[static_cast<size_t>(row * width + column)] != 0;
    }
};

// The grid of the bytes in the shape asked for; an empty grid when the library makes no
// symbol (too much data for the largest size).
DataMatrixGrid EncodeDataMatrix(std::string_view bytes, int32_t shape);
