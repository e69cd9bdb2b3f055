// The online synchronisation run (run mode 2 of a table synchronisation): each listed
// table's unsent rows written into its remote database and remote tables read into the
// local ones, statement by statement through the server connection pool. The status
// window and the synchronisation command call it; the outcome is in the holder's error
// fields.
#pragma once

#include "platform/CString.h"

class SynchronizationDialog;

namespace sync_transfer {

void RunOnlineSynchronization(SynchronizationDialog& holder, const CString& projectPrefix);

}  // namespace sync_transfer
