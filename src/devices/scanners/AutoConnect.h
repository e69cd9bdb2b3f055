// The auto-connection that tries every scanner kind's connect in a fixed order (or, with
// a port type, connects a serial scanner), the generic read that calls the connected
// kind's read, and the system switch command.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

namespace scanners {

// Whether the device's OEM text names an M3 terminal: upper-cased, leading white space
// removed, it begins with "M3" or "MM3".
bool IsM3Device(const CString& oemInfo);

int32_t CmdScannerAutoConnect(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerRead(CMyFormDlg* page, CommandArgs args);
// 399: the system switch, on when field 1 is exactly 1; the error record is left as is.
int32_t CmdSetSystemSwitch(CMyFormDlg* page, CommandArgs args);

}  // namespace scanners
