// The route command: the prefix and the folder are expressions; an empty folder removes
// the prefix's route.
#include "commands/dataexchange/FileRoutes.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

using namespace database_commands;

namespace dataexchange {

int32_t SetReceivedFileRoute(ActionPage& page, CommandArgs args, ReceivedFileRoutes& routes)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString prefix = EvaluateTextField(page, FieldAt(fields, 0), args.context);
    const CString folder = EvaluateTextField(page, FieldAt(fields, 1), args.context);
    routes.Set(prefix, folder);
    return 0;
}

}  // namespace dataexchange

int32_t CmdSetReceivedFileRoute(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    return dataexchange::SetReceivedFileRoute(*page, std::move(args), page->appState->receivedFileRoutes);
}
