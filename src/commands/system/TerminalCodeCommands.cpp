// The terminal code commands. The new code reaches the database's file at once (the
// exclusive transaction is committed and begun again); the run keeps the old code when
// the database refuses it.
#include "commands/system/TerminalCodeCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"

using namespace command_support;

int32_t CmdSetTerminalCode(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    const CString code = EvaluateNumericField(*page, args.parameters, args.context);
    Query query(state.terminalDatabase);
    if (state.terminalDatabase == nullptr || !SetTerminalParameter(&query, u"COD", code, true)) {
        Fail(args, -103, query.errorText, u"1.797");
        return 0;
    }
    state.terminalCode = code;
    Succeed(args);
    return 0;
}

int32_t CmdGetTerminalCode(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr || args.parameters.IsEmpty())
        return 0;
    AssignToReference(*page, args.parameters, page->appState->terminalCode, true, true, args.context);
    return 0;
}
