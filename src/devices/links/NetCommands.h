// What other folders use of the network, radio and device-information commands: ping,
// the network packet log, Bluetooth discovery and authentication, Baracoda pairing, the
// phone radio's cell information, system, screen and Wi-Fi information, the clipboard
// text and the dial-up connection test.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

namespace links {

std::int32_t CmdPing(CMyFormDlg* page, CommandArgs args);    // 236
std::int32_t CmdNetlog(CMyFormDlg* page, CommandArgs args);  // 97

std::int32_t CmdBluetoothDiscover(CMyFormDlg* page, CommandArgs args);         // 577
std::int32_t CmdBluetoothAuthenticate(CMyFormDlg* page, CommandArgs args);     // 579
std::int32_t CmdBluetoothIsAuthenticated(CMyFormDlg* page, CommandArgs args);  // 580

std::int32_t CmdBaracodaPair(CMyFormDlg* page, CommandArgs args);         // 284
std::int32_t CmdBaracodaUnpair(CMyFormDlg* page, CommandArgs args);       // 285
std::int32_t CmdBaracodaIsPaired(CMyFormDlg* page, CommandArgs args);     // 286
std::int32_t CmdBaracodaIsConnected(CMyFormDlg* page, CommandArgs args);  // 289

std::int32_t CmdCellTowerInfo(CMyFormDlg* page, CommandArgs args);  // 294

std::int32_t CmdSystemInfo(CMyFormDlg* page, CommandArgs args);     // 310
std::int32_t CmdScreenMetrics(CMyFormDlg* page, CommandArgs args);  // 233
std::int32_t CmdWifiSignal(CMyFormDlg* page, CommandArgs args);     // 416

std::int32_t CmdClipboardGetText(CMyFormDlg* page, CommandArgs args);  // 125

// Whether the named dial-up connection is connected: fields connection name (text) and
// target reference. Stores "1" or "0" into the target and returns 1 or 0; an empty name
// is refused with -6 and returns 0. The connection commands (184, 185) call it.
std::int32_t CmdConnectionIsActive(CMyFormDlg* page, CommandArgs args);

}  // namespace links
