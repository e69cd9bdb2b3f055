// The HF module commands (462 to 467, 481, 501) that the command table binds: connect and
// disconnect the terminal's HF RFID module (TagSys or WAP4), its tag configuration, tag
// list, tag information, tag memory and the WAP4 command pass-through.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

namespace rfid {

std::int32_t CmdHfReaderConnect(CMyFormDlg* page, CommandArgs args);         // 462
std::int32_t CmdHfReaderDisconnect(CMyFormDlg* page, CommandArgs args);      // 463
std::int32_t CmdHfReaderGetTagList(CMyFormDlg* page, CommandArgs args);      // 464
std::int32_t CmdHfReaderReadTag(CMyFormDlg* page, CommandArgs args);         // 465
std::int32_t CmdHfReaderWriteTag(CMyFormDlg* page, CommandArgs args);        // 466
std::int32_t CmdHfReaderSetTagConfig(CMyFormDlg* page, CommandArgs args);    // 467
std::int32_t CmdHfReaderGetTagInfo(CMyFormDlg* page, CommandArgs args);      // 481
std::int32_t CmdHfReaderExecuteCommand(CMyFormDlg* page, CommandArgs args);  // 501

}  // namespace rfid
