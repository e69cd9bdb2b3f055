// The name/value parameters of a runtime database (table MFTER: TERPAR the name, TERVAL
// the value, TERSYN left alone): the device's settings in the terminal configuration
// database and a project's parameters in its project database. A missing row and an
// empty value read alike, as the empty text.
#pragma once

#include "platform/CString.h"

class Query;

// The value of a parameter of the connection's main database. `failed` (may be null)
// becomes true when the read failed (no MFTER table, closed database ...), false otherwise.
CString GetTerminalParameter(Query* query, CString name, bool* failed = nullptr);
// The same from the MFTER of an attached project: prefix is its name and "." (empty
// reads the main database's table).
CString GetTerminalParameterFrom(Query* query, CString name, CString prefix, bool* failed = nullptr);
// Inserts or updates the parameter in the main database. With commit, the database's
// exclusive transaction is committed and begun again, so the value reaches the file at
// once; true only when both succeed.
bool SetTerminalParameter(Query* query, CString name, CString value, bool commit);
