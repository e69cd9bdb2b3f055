// Attaching SQLite files to the data database's connection and backing databases up:
// commands 300 (attach), 301 (detach), 82 (backup) and 490 (restore). The attach and
// detach service they share with data sources and table handles, with the list of
// attached databases and the companion product's databases, is the runtime's
// (runtime/DatabaseAttach.h).
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

int32_t CmdAttachDatabase(ActionPage& page, CommandArgs args);
int32_t CmdDetachDatabase(ActionPage& page, CommandArgs args);
int32_t CmdDatabaseBackup(ActionPage& page, CommandArgs args);
int32_t CmdDatabaseRestore(ActionPage& page, CommandArgs args);
