// The transaction commands: begin, commit and roll back a plain transaction or a named
// savepoint on the data database of the running project. The transaction lives in the
// connection, so it spans actions, events and pages until a later command ends it.
#include "sync/control/commands/LocalCommands.h"

#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "sync/control/commands/SyncCommandSupport.h"

using namespace sync_commands;

namespace {

struct TransactionCommand {
    bool (Query::*operation)(CString name);
    int32_t code;
    const char16_t* message;
    const char16_t* location;
};

// A savepoint name reaches SQL only between double quotes, so a name that holds one is
// refused before any statement is built from it.
// differs: savepoint-names-checked
constexpr const char16_t* kQuoteInName = u"Invalid savepoint name! A savepoint name can't hold a double quote.";

int32_t RunTransactionCommand(CMyFormDlg* page, const CommandArgs& args, const TransactionCommand& command)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString name = fields.Evaluate(args.parameters);
    if (name.Find(u'"') >= 0) {
        // differs: savepoint-names-checked
        fields.Fail(command.code, CString(command.message) + kQuoteInName, command.location);
        return 0;
    }
    Query query(page->appState != nullptr ? page->appState->dataDatabase : nullptr);
    if ((query.*command.operation)(name))
        fields.Succeed();
    else
        fields.Fail(command.code, command.message + query.errorText, command.location);
    return 0;
}

}  // namespace

int32_t CmdBeginTransaction(CMyFormDlg* page, CommandArgs args)
{
    return RunTransactionCommand(page, args,
                                 {&Query::BeginTransaction, -105, u"Error in begin transaction!\n", u"1.775"});
}

int32_t CmdCommitTransaction(CMyFormDlg* page, CommandArgs args)
{
    return RunTransactionCommand(page, args,
                                 {&Query::CommitTransaction, -106, u"Error in commit transaction!\n", u"1.776"});
}

int32_t CmdRollbackTransaction(CMyFormDlg* page, CommandArgs args)
{
    return RunTransactionCommand(page, args,
                                 {&Query::RollbackTransaction, -107, u"Error in rollback transaction!\n", u"1.777"});
}
