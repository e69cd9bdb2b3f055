// The files the process's open databases use, as a guard for what comes from outside.
#pragma once

#include "platform/CString.h"

// Whether the device path names a file that an open `Database` of the process uses: its
// main file or a database attached to it, or the journal, write-ahead log or shared
// memory file beside one of them. What comes from outside never replaces such a file.
bool IsOpenDatabaseFile(const CString& devicePath);
