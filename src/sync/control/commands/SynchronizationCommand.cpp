// The table synchronisation command (code 3): a holder with the run mode, the profile,
// the table lists and the silent flag runs one synchronisation, in its status window or
// silently, and its outcome goes into the error record under the command's location.
#include "sync/control/commands/SyncCommands.h"

#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "sync/control/commands/SyncCommandSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

using namespace sync_commands;

int32_t CmdRunSynchronization(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const int runMode = StringToInt(fields.Raw(1));
    const CString number = fields.Profile(2);
    const bool silent = fields.Flag(3);
    const CString exportTables = fields.Raw(4);
    const CString importTables = fields.Raw(5);
    const CString prefix = fields.Prefix(6);
    const CString exchange = fields.Text(7);

    SynchronizationDialog holder;
    PrepareHolder(holder, fields, number, silent);
    holder.runMode = runMode;
    holder.exportTables = exportTables;
    holder.importTables = importTables;
    holder.RunWithoutDialog(prefix, exchange);
    Finish(fields, holder, holder.errorCode == 0, u"1.117;", silent);
    return 0;
}
