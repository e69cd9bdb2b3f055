// The savepoints of the data transfer ("_ZQ_" + name + "_QZ_" on the data database):
// a release that fails is tried once more, then the savepoint is rolled back and
// released, so that no path of an export or import leaves one open.
#pragma once

#include "platform/CString.h"
#include "runtime/Query.h"

namespace transfer_file {

// Rolls the savepoint back and releases it. When that fails (the outermost savepoint
// cannot be released while another connection reads the database), the transaction it
// began is rolled back: nothing of it is applied and none stays open.
inline void AbandonSavepoint(Query& query, const CString& name)
{
    const CString reason = query.errorText;
    if (!query.RollbackTransaction(name))
        query.RollbackTransaction(CString());
    query.errorText = reason;
}

// Releases the savepoint, tried twice; when both fail it is abandoned and false returned
// with the error text of the failed release.
// differs: transfer-savepoints-never-left-open
inline bool ReleaseSavepoint(Query& query, const CString& name)
{
    if (query.CommitTransaction(name) || query.CommitTransaction(name))
        return true;
    AbandonSavepoint(query, name);
    return false;
}

}  // namespace transfer_file
