// What the database commands share beyond the helpers of every command family: the
// table handle of a name. Internal to this folder.
#pragma once

#include "actions/ActionPage.h"
#include "actions/CommandSupport.h"
#include "platform/CString.h"

namespace database_commands {

using namespace command_support;

// The page's handles (null when it keeps none) and the index of the first handle of
// that name (-1 when none).
int FindHandle(ActionPage& page, const CString& tableName);

// A statement whose value the database refused as too long fails as a refused text does,
// one whose rows passed the bound on a result (or ran out of memory) as memory does
// (true, the record written); any other failure is the caller's to report (false).
bool RefusedAsTooLong(const CommandArgs& args, int32_t sourceError);

}  // namespace database_commands
