// Data loops (action 70 to 71): a stretch of an action list repeated for every row of a
// Table control, piece of a text, element of an XML text, turn of a counter, element of
// a JSON array, or row of a stored procedure, a table select or an SQL text. The source
// is read whole when the loop opens and kept in the executor's block; each fetch stores
// the next row or element into the loop's targets.
#pragma once

#include "actions/ActionPage.h"
#include "actions/Executor.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

// Opens the source of a loop start into the block; true also for an unknown kind (which
// runs no turn); false after reporting an error. Clears the error record on success.
bool CmdLoopOpen(ActionPage& page, CommandArgs args, FlowBlock& block);
// Stores the next row or element into the targets; false when the loop is over.
bool LoopFetchNext(ActionPage& page, FlowBlock& block, ExecutionContext* context, int32_t actionId);
