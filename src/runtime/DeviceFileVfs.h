// The files of the runtime's SQLite connections named as device paths. Every connection
// opens its files through one VFS that resolves each database name SQLite is given (the
// main file, a project's ATTACH, a VACUUM INTO, a backup's other file) as the device
// resolves a path: under the device root, letter case ignored, a relative name from the
// root (a host path already below the root stays as it is). A database's folder is held
// open from the open of its file to its close, and the file, its journal, write-ahead log
// and shared memory are opened, made and removed in that folder, whatever takes a folder's
// name on the way meanwhile. A name whose folder lies outside the root (a link leading
// out), and a protected file that is no database (the settings, a CA file, a library),
// open nothing: no database, journal or write-ahead log is opened for writing onto one,
// and none is deleted. A database registered as its owner's alone is created so (0600),
// and its journals and write-ahead log with it.
#pragma once

#include "platform/CString.h"

struct sqlite3;

// The name of that VFS, made and registered at the first call; null when SQLite has no
// default VFS to build it on.
const char* DeviceFileVfsName();

// Registers a database only its owner may read (the terminal database's profiles and
// passwords), by its device path, before it is first opened: when SQLite creates it, it is
// created 0600, and SQLite makes its journals and write-ahead log with its mode.
void KeepDatabaseOwnerOnly(const CString& devicePath);

// Has the database file of the connection's schema removed, from the folder it was opened
// in, when SQLite closes it, if its open made it (a copy that failed): nothing else that
// stands at its name, whenever that was made.
void RemoveDatabaseFileWhenClosed(sqlite3* connection, const char* schema);
