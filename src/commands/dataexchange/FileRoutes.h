// The received-file route command (action 468): adds, changes or removes the route of a
// file-name prefix in the application state's table. It reports nothing.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "runtime/ReceivedFileRoutes.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdSetReceivedFileRoute(CMyFormDlg* page, CommandArgs args);  // 468

namespace dataexchange {

int32_t SetReceivedFileRoute(ActionPage& page, CommandArgs args, ReceivedFileRoutes& routes);

}  // namespace dataexchange
