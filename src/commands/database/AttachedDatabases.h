// Attaching SQLite files to the data database's connection and backing databases up:
// the shared attach and detach services that keep the list of databases attached
// through profiles (also used by data sources), the companion product's password check,
// and commands 300 (attach), 301 (detach), 82 (backup) and 490 (restore).
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class Database;

// The name of the setting that holds the 64-character key of the companion product's
// databases (see platform::GetKeySetting); its built-in value is used without one.
inline constexpr const char16_t* kCompanionDatabaseKeySetting = u"CompanionDatabaseKey";
CString CompanionDatabaseKey();

// The list of databases attached through profiles: entries U+0002 + name + U+0003.
bool IsListedAsAttached(const CString& list, const CString& name);

// Empty when the administrator password of the companion database in the file matches
// (its BRTER parameter PWA); otherwise why not. The file is closed again.
CString CheckCompanionAdminPassword(const CString& file, const CString& password);

// Attaches the file under the name (a key beginning "BRQ:" marks a companion database:
// the rest must be its administrator password, and the companion key is used) and adds
// the name to the list. The empty text on success, else why; file and key go into the
// statement as parameters and the name as a quoted identifier; no text ever holds the key.
CString AttachDatabase(Database* dataDatabase, CString& attachedList, const CString& name, const CString& file,
                       const CString& key);
// Detaches a name of the list and removes it; the empty text on success, else why.
CString DetachDatabase(Database* dataDatabase, CString& attachedList, const CString& name);

int32_t CmdAttachDatabase(ActionPage& page, CommandArgs args);
int32_t CmdDetachDatabase(ActionPage& page, CommandArgs args);
int32_t CmdDatabaseBackup(ActionPage& page, CommandArgs args);
int32_t CmdDatabaseRestore(ActionPage& page, CommandArgs args);
