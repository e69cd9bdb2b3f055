// Helpers of the tag operation tests: tag arguments from a list, and a data slot filled
// with text rows (fields separated by U+0005), as a remote query leaves it.
#pragma once

#include "print/engine/PrintContext.h"
#include "runtime/AppState.h"

#include <initializer_list>
#include <vector>

namespace print_engine_testing {

inline TagArguments Arguments(std::initializer_list<const char16_t*> values)
{
    TagArguments arguments;
    size_t i = 0;
    for (const char16_t* value : values)
        arguments[i++] = value;
    return arguments;
}

// Fills data slot `slot` (counted from 0) with the rows, each a list of cells; the
// current row is the first.
inline void FillSlot(PrintContext& context, int slot, const std::vector<std::vector<CString>>& rows)
{
    slot = context.GetDataSlot(slot);
    ResultTable& table = context.dataSlotResult[static_cast<size_t>(slot)];
    table.textRows = true;
    table.rowCount = static_cast<int32_t>(rows.size());
    table.columnCount = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    table.rowTexts = new CString[rows.size()];
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            table.rowTexts[r] += (c == 0 ? CString() : CString(u'\x05')) + rows[r][c];
    table.currentRow = rows.empty() ? -1 : 0;
}

// True when a data slot (counted from 0) holds no table.
inline bool SlotIsEmpty(const PrintContext& context, int slot)
{
    const ResultTable& table = context.dataSlotResult[static_cast<size_t>(slot)];
    return table.rowCount == 0 && table.cells == nullptr && table.rowTexts == nullptr;
}

// An application state whose current printer profile has the printer type.
struct PrinterOfType {
    explicit PrinterOfType(PrintContext& context, int type)
    {
        state.currentPrinter.printerType = type;
        context.appState = &state;
    }
    AppState state;
};

}  // namespace print_engine_testing
