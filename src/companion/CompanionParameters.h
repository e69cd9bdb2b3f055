// The named parameters of a companion database: one row of BRTER per key (TERPAR) with
// its value (TERVAL), read and written through whatever connection the caller's query is
// bound to. Keys and values reach SQL only as bound values. No transaction is begun or
// ended here; callers that write several parameters as one unit wrap them.
#pragma once

#include "platform/CString.h"

class Query;

// Reads the value of the key into `value` (the empty text when no row has the key; the
// first row when several have it). Without a value target nothing runs. The empty text on
// success, otherwise "Error reading parameter from BRQ Database!" and the query's error
// text; the target is then left as it was.
CString ReadCompanionParameter(Query& query, const CString& key, CString* value);

// Writes the value of the key: updates TERVAL of every row of the key (TERST3 unchanged),
// or inserts a row with TERST3 "S" when there is none. The empty text on success,
// otherwise why (a failed look-up writes nothing).
CString WriteCompanionParameter(Query& query, const CString& key, const CString& value);
