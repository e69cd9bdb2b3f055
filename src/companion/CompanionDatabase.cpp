// Opening a companion database plain or with the companion key.
#include "companion/CompanionDatabase.h"

#include "platform/FileSystem.h"
#include "runtime/Database.h"
#include "runtime/DatabaseAttach.h"

CompanionOpenResult OpenCompanionDatabase(Database& database, const CString& file)
{
    // The companion makes its file; a wrong path must not leave an empty database behind.
    // differs: companion-file-not-made
    if (!IsExistingFile(file))
        return CompanionOpenResult::PlainOpenFailed;
    if (!database.Open(file, CString(), kDatabaseBusyTimeoutMs, false))
        return CompanionOpenResult::PlainOpenFailed;
    if (database.TestKey())
        return CompanionOpenResult::Opened;
    database.Close();
    // A keyed file: the key stays inside the connection and never enters a message.
    if (!database.Open(file, CompanionDatabaseKey(), kDatabaseBusyTimeoutMs, false)) {
        database.Close();
        return CompanionOpenResult::KeyedOpenFailed;
    }
    return CompanionOpenResult::Opened;
}
