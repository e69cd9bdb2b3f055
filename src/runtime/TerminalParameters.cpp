// Reading and writing MFTER parameters. Names and values go into the statements as
// parameters and a project prefix as a quoted name, so a name or value holding quotes
// or ";" is stored and found as it is.
#include "runtime/TerminalParameters.h"

#include "runtime/Query.h"
#include "runtime/SqlText.h"

namespace {

CString ReadParameter(Query* query, const CString& table, const CString& name, bool* failed)
{
    const bool ok = query->ExecuteWithValues(u"Select TERVAL From " + table + u" Where TERPAR=?", {name});
    if (failed)
        *failed = !ok;
    if (!ok || !query->MoveFirst())
        return CString();
    return query->GetField(0);
}

}  // namespace

CString GetTerminalParameter(Query* query, CString name, bool* failed)
{
    return ReadParameter(query, CString(u"Main.MFTER"), name, failed);
}

CString GetTerminalParameterFrom(Query* query, CString name, CString prefix, bool* failed)
{
    return ReadParameter(query, QuoteSchemaPrefix(prefix) + u"MFTER", name, failed);
}

bool SetTerminalParameter(Query* query, CString name, CString value, bool commit)
{
    if (!query->ExecuteWithValues(u"Select TERVAL From Main.MFTER Where TERPAR=?", {name}))
        return false;
    const bool exists = query->MoveFirst();
    const bool written =
        exists ? query->ExecuteWithValues(u"Update Main.MFTER Set TERVAL=? Where TERPAR=?", {value, name})
               : query->ExecuteWithValues(u"Insert Into Main.MFTER(TERPAR, TERVAL) Values(?, ?)", {name, value});
    if (!written)
        return false;
    if (!commit)
        return true;
    return query->Commit() && query->BeginExclusiveTransaction();
}
