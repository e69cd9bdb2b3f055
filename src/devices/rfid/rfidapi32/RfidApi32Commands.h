// The action commands of the RFIDAPI32 network readers: connect and close, the
// synchronous inventory, start and stop of the asynchronous one, tag memory, passwords,
// lock and kill, the antenna settings and the GPI/GPO ports. Each drives the application
// state's one reader driver and leaves its outcome in the run's error record.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

namespace rfid {

std::int32_t CmdRfidApi32Connect(CMyFormDlg* page, CommandArgs args);           // 482
std::int32_t CmdCloseRfidApi32Reader(CMyFormDlg* page, CommandArgs args);       // 483
std::int32_t CmdRfidApi32ReadTags(CMyFormDlg* page, CommandArgs args);          // 484
std::int32_t CmdRfidApi32ReadData(CMyFormDlg* page, CommandArgs args);          // 485
std::int32_t CmdRfidApi32WriteData(CMyFormDlg* page, CommandArgs args);         // 486
std::int32_t CmdRfidApi32SetPasswords(CMyFormDlg* page, CommandArgs args);      // 487
std::int32_t CmdRfidApi32LockTag(CMyFormDlg* page, CommandArgs args);           // 488
std::int32_t CmdRfidApi32KillTag(CMyFormDlg* page, CommandArgs args);           // 489
std::int32_t CmdRfidApi32GetAntennaConfig(CMyFormDlg* page, CommandArgs args);  // 492
std::int32_t CmdRfidApi32SetAntennaConfig(CMyFormDlg* page, CommandArgs args);  // 493
std::int32_t CmdRfidApi32Gpio(CMyFormDlg* page, CommandArgs args);              // 509
std::int32_t CmdRfidApi32Inventory(CMyFormDlg* page, CommandArgs args);         // 510

}  // namespace rfid
