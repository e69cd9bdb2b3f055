// Starting and ending outside device libraries and links: the Baracoda reader library
// (281 initialise, 282 uninitialise, 288 unpair), the UHF RFID reader's library (322),
// the navigator socket (353) and the remote-controller program's end marker (303).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// The bytes the Baracoda library may leave in the data buffer for one scan.
constexpr size_t kBaracodaDataBytes = 2048;
constexpr size_t kBaracodaAreaBytes = 256;

int32_t CmdBaracodaInitialize(CMyFormDlg* page, CommandArgs args);    // 281
int32_t CmdBaracodaUninitialize(CMyFormDlg* page, CommandArgs args);  // 282
int32_t CmdBaracodaUnpair(CMyFormDlg* page, CommandArgs args);        // 288
int32_t CmdUhfReaderClose(CMyFormDlg* page, CommandArgs args);        // 322
int32_t CmdSatNavDisconnect(CMyFormDlg* page, CommandArgs args);      // 353
int32_t CmdRemoteControllerEnd(CMyFormDlg* page, CommandArgs args);   // 303
