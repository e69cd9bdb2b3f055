// The profile tables of the project database (MFSYN synchronisation, MFODB database
// connection and MFPRT printer profiles) and the project parameters (MFTER): reading one
// field into a target (330, 331, 332, 479) and changing one (118, 159, 480), with the
// commit that makes a change durable at once and its effect on the application state.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

int32_t CmdReadSyncProfile(ActionPage& page, CommandArgs args);
int32_t CmdReadDbProfile(ActionPage& page, CommandArgs args);
int32_t CmdReadPrinterProfile(ActionPage& page, CommandArgs args);
int32_t CmdUpdateSyncProfile(ActionPage& page, CommandArgs args);
int32_t CmdUpdatePrinterProfile(ActionPage& page, CommandArgs args);

int32_t CmdGetProjectParameter(ActionPage& page, CommandArgs args);
int32_t CmdSetProjectParameter(ActionPage& page, CommandArgs args);
