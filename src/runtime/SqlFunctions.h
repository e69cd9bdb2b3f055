// The SQL functions every runtime database carries for project SQL that works on
// separated texts: extractstring, extractstringD, setstring and charact. Texts are
// handled as bytes with a one-byte separator; fields are numbered from 0.
#pragma once

struct sqlite3;

// Registers the four functions in this order; the SQLite result of the first failure,
// else SQLITE_OK.
int RegisterSeparatedTextFunctions(sqlite3* connection);
