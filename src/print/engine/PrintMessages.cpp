// The printing messages of a print context: its application state's table, else a table
// of the English defaults.
#include "print/engine/PrintMessages.h"

#include "print/engine/PrintContext.h"
#include "runtime/AppState.h"

namespace {

const MessageTables& TablesOf(const PrintContext& context)
{
    if (context.appState != nullptr)
        return context.appState->messages;
    struct Defaults {
        Defaults() { tables.SetDefaultPrintMessages(); }
        MessageTables tables;
    };
    static const Defaults defaults;
    return defaults.tables;
}

}  // namespace

CString PrintMessage(const PrintContext& context, int index)
{
    return GetPrintMessage(TablesOf(context), index);
}

CString ComposePrintMessage(const PrintContext& context, int firstIndex, const CString& firstText, int secondIndex,
                            const CString& secondText)
{
    return ComposePrintMessage(TablesOf(context), firstIndex, firstText, secondIndex, secondText);
}
