// Two commands that read or change state the page reaches: the communication message
// texts of the application state (the synchronisation's status lines and button
// captions) and whether anything was drawn on a Draw control. Neither touches the
// error record.
#include "sync/control/commands/LocalCommands.h"

#include "actions/CommandReferences.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMySignature.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/MessageTables.h"
#include "sync/control/commands/SyncCommandSupport.h"

using namespace sync_commands;

int32_t CmdSetCommMessages(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    SetCommMessagesFromParameter(page->appState->messages, args.parameters,
                                 [&fields](const CString& expression) { return fields.Evaluate(expression); });
    return 0;
}

int32_t CmdGetDrawingState(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const int id = StringToInt(command_references::ReferenceName(fields.Raw(1), u"CTRL"));
    if (const CMySignature* draw = FindDrawControl(*page, id))
        AssignToReference(*page, fields.Raw(2), draw->IsDrawnOn() ? CString(u"1") : CString(u"0"), false, false,
                          args.context);
    return 0;
}
