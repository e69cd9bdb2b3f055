// The UHF reader commands of the libraries "RFID18K6CReader.dll" and "SkyeDll.dll": open
// (321), the tag commands (323 to 326) and the settings commands (327, 328). The close
// command (322) is with the system commands. Their whole state is the application
// state's UHF members; every command binds the exports it needs each time it runs.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

namespace rfid {

std::int32_t CmdUhfReaderOpen(CMyFormDlg* page, CommandArgs args);          // 321
std::int32_t CmdUhfReaderInventory(CMyFormDlg* page, CommandArgs args);     // 323
std::int32_t CmdUhfReaderReadTag(CMyFormDlg* page, CommandArgs args);       // 324
std::int32_t CmdUhfReaderWriteTag(CMyFormDlg* page, CommandArgs args);      // 325
std::int32_t CmdUhfReaderSendPassword(CMyFormDlg* page, CommandArgs args);  // 326
std::int32_t CmdUhfReaderGetSettings(CMyFormDlg* page, CommandArgs args);   // 327
std::int32_t CmdUhfReaderSetSettings(CMyFormDlg* page, CommandArgs args);   // 328

}  // namespace rfid
