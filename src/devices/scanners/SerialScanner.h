// The serial barcode scanner (kind 14): a scanner that sends plain text over a COM or
// LPT port, a Bluetooth serial-port connection or TCP, read through the device link that
// the scanner drivers hold while it is connected; its close, enable and disable behind
// the generic commands, and the page's handling of the link's scan message 1047.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <cstdint>

class CMyFormDlg;

namespace scanners {

// The port types of the auto-connection's serial fields.
enum SerialPortType : int32_t { kSerialPortCom = 1, kSerialPortBluetooth = 2, kSerialPortTcp = 3 };

// Connects a serial scanner through a new device link (the old one closed and destroyed
// first). True when connected; failures are reported on the run's error record.
bool ConnectSerialScanner(CMyFormDlg* page, const CommandArgs& args, const CString& endOfScan, int32_t portType,
                          const CString& name, int32_t portNumber, int32_t baudChoice, const CString& dataBitsChoice,
                          int32_t stopBits, const CString& parityChoice, bool deferred);

// The name of the COM or LPT port a serial scanner opens when no name is given.
CString SerialScannerPortName(int32_t portNumber);

int32_t CmdScannerCloseSerial(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableSerial(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableSerial(CMyFormDlg* page, CommandArgs args);

// Message 1047: the text (lParam) stored into the link's data reference, then OnScanned.
// A text that arrives when the application holds no link any more is dropped.
bool HandleDeviceLinkScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
