// Data Matrix grids over libdmtx.
#include "symbols/DataMatrixSymbol.h"

#include <dmtx.h>

#include <memory>

namespace {

struct EncodeFree {
    void operator()(DmtxEncode* encode) const { dmtxEncodeDestroy(&encode); }
};

DataMatrixGrid Encode(std::string_view bytes, int sizeRequest)
{
    DataMatrixGrid grid;
    std::unique_ptr<DmtxEncode, EncodeFree> encode(dmtxEncodeCreate());
    if (!encode || bytes.size() > 3116)  // more than the largest symbol holds
        return grid;
    dmtxEncodeSetProp(encode.get(), DmtxPropSizeRequest, sizeRequest);
    dmtxEncodeSetProp(encode.get(), DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(encode.get(), DmtxPropMarginSize, 0);
    // The library takes a writable buffer; it does not change it.
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    if (dmtxEncodeDataMatrix(encode.get(), static_cast<int>(input.size()), input.data()) != DmtxPass)
        return grid;
    const int sizeIdx = encode->region.sizeIdx;
    const int rows = dmtxGetSymbolAttribute(DmtxSymAttribSymbolRows, sizeIdx);
    const int columns = dmtxGetSymbolAttribute(DmtxSymAttribSymbolCols, sizeIdx);
    if (rows <= 0 || columns <= 0)
        return grid;
    grid.width = columns;
    grid.height = rows;
    grid.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
    // The library's row 0 is the lowest row too.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (dmtxSymbolModuleStatus(encode->message, sizeIdx, row, column) & DmtxModuleOnRGB)
                grid.cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)] = 1;
    return grid;
}

}  // namespace

DataMatrixGrid EncodeDataMatrix(std::string_view bytes, int32_t shape)
{
    DataMatrixGrid square = Encode(bytes, DmtxSymbolSquareAuto);
    if (shape == kDataMatrixSquare)
        return square;
    DataMatrixGrid rectangle = Encode(bytes, DmtxSymbolRectAuto);
    if (rectangle.IsEmpty())
        return square;
    if (square.IsEmpty() || int64_t{rectangle.width} * rectangle.height < int64_t{square.width} * square.height)
        return rectangle;
    return square;
}
