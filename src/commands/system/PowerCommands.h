// The device's power: the main and backup battery figures copied into 17 references
// (199), and reboot, switch-off, idle and on requests (295).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// The battery state code of a battery flag, and the backup battery's.
int32_t BatteryStateCode(uint8_t flag);
int32_t BackupBatteryStateCode(uint8_t flag);

int32_t CmdBatteryStatus(CMyFormDlg* page, CommandArgs args);  // 199
int32_t CmdPowerControl(CMyFormDlg* page, CommandArgs args);   // 295
