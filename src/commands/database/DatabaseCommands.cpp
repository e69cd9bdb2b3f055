// The bindings of the database commands: the page window as the page of the work.
#include "commands/database/DatabaseCommands.h"

#include "actions/Executor.h"
#include "actions/ReferenceAssignment.h"
#include "commands/database/AttachedDatabases.h"
#include "commands/database/DataLoops.h"
#include "commands/database/LookupCommands.h"
#include "commands/database/ProfileCommands.h"
#include "commands/database/SqlCommands.h"
#include "commands/database/TableCommands.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageOpen.h"

namespace {

// A command called without a page has nothing to work on.
template <int32_t (*Work)(ActionPage&, CommandArgs)>
int32_t OnPage(CMyFormDlg* page, CommandArgs args)
{
    // The null test comes first because the work takes the page by reference. The 0 returned here
    // is also what the commands return after a failure, but no error is recorded for it. `args`
    // arrives by value and is used once, so it is moved on to the work.
    return page != nullptr ? Work(*page, std::move(args)) : 0;
}

}  // namespace

int32_t CmdTableInsertOrUpdate(CMyFormDlg* page, CommandArgs args)
{
    // Two functions share this name, one taking the page window and one taking an `ActionPage&`.
    // The cast picks the second, so the call reaches the work and does not come back into this
    // binding. Every binding below follows the same pattern, and a new command needs both
    // overloads declared.
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableInsertOrUpdate)>(page, std::move(args));
}

int32_t CmdTableInsert(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableInsert)>(page, std::move(args));
}

int32_t CmdTableUpdate(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableUpdate)>(page, std::move(args));
}

int32_t CmdTableDelete(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableDelete)>(page, std::move(args));
}

int32_t CmdTableNext(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableNext)>(page, std::move(args));
}

int32_t CmdTablePrevious(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTablePrevious)>(page, std::move(args));
}

int32_t CmdTableFirst(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableFirst)>(page, std::move(args));
}

int32_t CmdTableLast(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableLast)>(page, std::move(args));
}

int32_t CmdTableDeleteSynchronized(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableDeleteSynchronized)>(page, std::move(args));
}

int32_t CmdTableRequery(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableRequery)>(page, std::move(args));
}

int32_t CmdTableMarkSynchronised(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableMarkSynchronised)>(page, std::move(args));
}

int32_t CmdTableSetFilter(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableSetFilter)>(page, std::move(args));
}

// A result of 1 does not always mean that a row was found: the work also returns 1 when no table
// handle has the given name.
int32_t CmdTableLookup(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdTableLookup)>(page, std::move(args));
}

int32_t CmdSqlStatement(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdSqlStatement)>(page, std::move(args));
}

int32_t CmdCallProcedure(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdCallProcedure)>(page, std::move(args));
}

int32_t CmdExecuteSql(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdExecuteSql)>(page, std::move(args));
}

// Beyond the database row, a successful update also renews the environment's profile stamp, when
// there is one.
int32_t CmdUpdateSyncProfile(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdUpdateSyncProfile)>(page, std::move(args));
}

int32_t CmdUpdatePrinterProfile(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdUpdatePrinterProfile)>(page, std::move(args));
}

int32_t CmdReadSyncProfile(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdReadSyncProfile)>(page, std::move(args));
}

int32_t CmdReadDbProfile(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdReadDbProfile)>(page, std::move(args));
}

int32_t CmdReadPrinterProfile(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdReadPrinterProfile)>(page, std::move(args));
}

int32_t CmdGetProjectParameter(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdGetProjectParameter)>(page, std::move(args));
}

// Besides storing the parameter, the work copies some of them into the page environment's project
// flags and number formats, so a successful call can change state in memory too.
int32_t CmdSetProjectParameter(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdSetProjectParameter)>(page, std::move(args));
}

int32_t CmdDatabaseBackup(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdDatabaseBackup)>(page, std::move(args));
}

int32_t CmdAttachDatabase(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdAttachDatabase)>(page, std::move(args));
}

int32_t CmdDetachDatabase(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdDetachDatabase)>(page, std::move(args));
}

int32_t CmdDatabaseRestore(CMyFormDlg* page, CommandArgs args)
{
    return OnPage<static_cast<int32_t (*)(ActionPage&, CommandArgs)>(CmdDatabaseRestore)>(page, std::move(args));
}

// The executor and the pages reach the database work only through the functions set here. The
// lambdas capture nothing, so they hold no page: each call brings its own, and each tests it for
// null before binding it to a reference.
void InstallDatabaseCommandHooks()
{
    LoopFunctions loops;
    loops.open = [](CMyFormDlg* page, CommandArgs args, FlowBlock& block) {
        // A null page gives false, the same answer as a source that could not be opened, but
        // without a reported error.
        return page != nullptr && CmdLoopOpen(*page, std::move(args), block);
    };
    // False means that the loop is over, so a null page ends the loop instead of fetching. The
    // text parameter is part of the hook's signature but is left unnamed, since `LoopFetchNext`
    // has no use for it.
    loops.fetchNext = [](CMyFormDlg* page, FlowBlock& block, ExecutionContext* context, const CString&,
                         int32_t actionId) { return page != nullptr && LoopFetchNext(*page, block, context, actionId); };
    // Both members are filled before the structure is handed over.
    SetLoopFunctions(loops);
    // `setType` and `isText` pass through unchanged; the profile reads, for example, call the same
    // `AssignToReference` with true and the field's own text flag.
    SetReferenceAssigner([](CMyFormDlg* page, const CString& reference, const CString& value, bool setType,
                            bool isText, ExecutionContext* context) {
        return page != nullptr ? AssignToReference(*page, reference, value, setType, isText, context) : 0;
    });
}
