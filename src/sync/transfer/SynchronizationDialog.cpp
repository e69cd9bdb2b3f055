// The holder of a synchronisation step: construction and its error fields.
#include "sync/transfer/SynchronizationDialog.h"

SynchronizationDialog::SynchronizationDialog(void* /*parent*/) {}

void SynchronizationDialog::SetFailure(int32_t code, const CString& message, const CString& location)
{
    errorCode = code;
    errorMessage = message;
    errorLocation = location;
}
