// Data Matrix grids over libdmtx, bound at the first symbol; without it no grid is made.
#include "symbols/DataMatrixSymbol.h"

#include "platform/SystemLibrary.h"

#include <dmtx.h>

#include <memory>

namespace {

// Turns a byte text into a grid of dark and light modules by calling libdmtx through a table of
// its functions. EncodeDataMatrix runs the local Encode for a square symbol and, unless only
// squares are wanted, again for a rectangular one, then keeps the smaller. An empty grid stands
// for failure throughout, so the two results can be compared without error codes.
#define QCLIENT_DMTX_FUNCTIONS(F)                                                                                      \
    F(dmtxEncodeCreate) F(dmtxEncodeDestroy) F(dmtxEncodeSetProp) F(dmtxEncodeDataMatrix) F(dmtxGetSymbolAttribute)    \
    F(dmtxSymbolModuleStatus)
QCLIENT_SYSTEM_LIBRARY(DmtxLibrary, Dmtx, "libdmtx.so.0", QCLIENT_DMTX_FUNCTIONS)

struct EncodeFree {
    // The encoder came from this same library table, so Dmtx() is not null here; the library takes
    // the address of the pointer, here the local copy.
    void operator()(DmtxEncode* encode) const { Dmtx()->dmtxEncodeDestroy(&encode); }
};

DataMatrixGrid Encode(std::string_view bytes, int sizeRequest)
{
    DataMatrixGrid grid;
    const DmtxLibrary* dmtx = Dmtx();
    if (dmtx == nullptr)
        return grid;
    std::unique_ptr<DmtxEncode, EncodeFree> encode(dmtx->dmtxEncodeCreate());
    if (!encode || bytes.size() > 3116)  // more than the largest symbol holds
        return grid;
    dmtx->dmtxEncodeSetProp(encode.get(), DmtxPropSizeRequest, sizeRequest);
    dmtx->dmtxEncodeSetProp(encode.get(), DmtxPropModuleSize, 1);
    dmtx->dmtxEncodeSetProp(encode.get(), DmtxPropMarginSize, 0);
    // The library takes a writable buffer; it does not change it.
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    if (dmtx->dmtxEncodeDataMatrix(encode.get(), static_cast<int>(input.size()), input.data()) != DmtxPass)
        return grid;
    // The request was only for an automatic size, so the size really chosen is read back after
    // encoding has succeeded.
    const int sizeIdx = encode->region.sizeIdx;
    const int rows = dmtx->dmtxGetSymbolAttribute(DmtxSymAttribSymbolRows, sizeIdx);
    const int columns = dmtx->dmtxGetSymbolAttribute(DmtxSymAttribSymbolCols, sizeIdx);
    if (rows <= 0 || columns <= 0)
        return grid;
    grid.width = columns;
    grid.height = rows;
    grid.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
    // The library's row 0 is the lowest row too.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (dmtx->dmtxSymbolModuleStatus(encode->message, sizeIdx, row, column) & DmtxModuleOnRGB)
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
    // Areas are compared in 64 bits, and a tie keeps the square: 8 x 18 and 12 x 12 are both 144
    // modules.
    if (square.IsEmpty() || int64_t{rectangle.width} * rectangle.height < int64_t{square.width} * square.height)
        return rectangle;
    return square;
}
