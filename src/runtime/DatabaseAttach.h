// Attaching SQLite files to the running project's data database: the one attach and
// detach service behind data sources, table handles and the attach commands, which keeps
// the list of attached aliases, and the companion product's databases (a key "BRQ:" +
// administrator password, checked against the file's PWA parameter, selects the
// companion key). Messages are returned as texts; callers report them.
#pragma once

#include "platform/CString.h"

class Database;

// The name of the setting that holds the 64-character key of the companion product's
// databases (see platform::GetKeySetting); its built-in value is used without one.
inline constexpr const char16_t* kCompanionDatabaseKeySetting = u"CompanionDatabaseKey";
CString CompanionDatabaseKey();

// Whether the path names an existing file (not a folder).
bool IsExistingFile(const CString& path);

// Whether the key carries the companion marker "BRQ:" (exact, case-sensitive).
bool IsCompanionKey(const CString& key);

// Empty when the administrator password of the companion database in the file matches
// its BRTER parameter PWA (a missing row reads as empty); otherwise why not. The file is
// opened on its own connection and closed again; a missing file is refused, not created.
CString CheckCompanionAdministrator(const CString& file, const CString& password);

// The key a file is attached with: a companion key once its password passed the check;
// false with the check's text in error otherwise.
bool ResolveAttachKey(const CString& file, const CString& key, CString& resolved, CString& error);

// Runs the attach statement alone (file and key bound as values, the alias a quoted
// name): false with the database's message in error. The list is not touched.
bool AttachFile(Database* data, const CString& alias, const CString& file, const CString& key, CString& error);
// Runs "Detach Database" alone; false with the database's message in error.
bool DetachFile(Database* data, const CString& alias, CString& error);

// The list of attached aliases: entries U+0002 + alias + U+0003. A non-empty alias in
// the list, compared exactly.
bool IsListedAsAttached(const CString& list, const CString& alias);

// Attaches the file under the alias with the key (the companion marker applied) and
// appends the alias to the list; the empty text on success, else why. Refuses an empty
// alias or file and an alias already listed before any statement runs.
CString AttachListedDatabase(Database* data, CString& list, const CString& alias, const CString& file,
                             const CString& key);
// Detaches a listed alias and removes it; the empty text on success, else why.
CString DetachListedDatabase(Database* data, CString& list, const CString& alias);
// Detaches every listed alias in order; stops at the first failure with its text and
// keeps that entry and the ones after it.
CString DetachAllListedDatabases(Database* data, CString& list);
