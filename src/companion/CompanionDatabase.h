// The runtime's own connection to a companion database, as the request channel opens
// it: the file is tried without a key first and, when SQLite does not read it as a
// database that way, again with the companion key (the setting behind
// CompanionDatabaseKey). Attaching companion databases to the data database and the
// administrator check belong to the runtime's attach service (runtime/DatabaseAttach.h).
#pragma once

#include "platform/CString.h"

class Database;

// Which step of opening a companion database failed.
enum class CompanionOpenResult {
    Opened,
    PlainOpenFailed,  // the file is missing or could not be opened without a key
    KeyedOpenFailed,  // it is not a plain database and did not open with the companion key
};

// Opens the closed `database` on the file (busy time-out 1000 ms, no exclusive
// transaction): plain when the file reads as a plain database, else with the companion
// key. A missing file is not created. On failure the database is closed again.
CompanionOpenResult OpenCompanionDatabase(Database& database, const CString& file);
