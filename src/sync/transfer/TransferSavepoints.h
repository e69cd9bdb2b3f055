// The savepoints of the data transfer ("_ZQ_" + name + "_QZ_" on the data database):
// a release that fails is tried once more, then the savepoint is rolled back and
// released, so that no path of an export or import leaves one open.
#pragma once

#include "platform/CString.h"
#include "runtime/Query.h"

namespace transfer_file {

// Rolls the savepoint back and releases it; when the rollback fails it is released all
// the same (what it held then stays applied, which only a broken connection gives).
inline void AbandonSavepoint(Query& query, const CString& name)
{
    const CString reason = query.errorText;
    if (!query.RollbackTransaction(name))
        query.CommitTransaction(name);
    query.errorText = reason;
}

// Releases the savepoint, tried twice; when both fail it is abandoned and false returned
// with the error text of the failed release.
inline bool ReleaseSavepoint(Query& query, const CString& name)
{
    if (query.CommitTransaction(name) || query.CommitTransaction(name))
        return true;
    AbandonSavepoint(query, name);
    return false;
}

}  // namespace transfer_file
