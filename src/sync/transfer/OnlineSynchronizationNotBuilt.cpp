// Stands in for the online synchronisation run until it is built: the run fails at once
// with a clear error and touches nothing.
#include "sync/transfer/OnlineSynchronization.h"

#include "sync/transfer/SynchronizationDialog.h"

namespace sync_transfer {

void RunOnlineSynchronization(SynchronizationDialog& holder, const CString& /*projectPrefix*/)
{
    holder.SetFailure(-9999, u"The online synchronisation is not available in this build", CString());
}

}  // namespace sync_transfer
