// Planes of a page, the monitor event and the network-logging test of the root page.
// Controls on plane 0 always show; the others only while their plane is the page's
// current plane. The plane commands hide the old plane's controls and show the new
// one's; the page then takes the plane's title from MFPLN (CMyFormDlg::PlaneChanged).
#pragma once

#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

// Hides every control of the page's own container (not of Looper items) whose plane is
// not 0 and equals the given one.
void HidePlaneControls(CMyFormDlg& page, int32_t plane);
// Shows those of them whose visible flag is set, then asks for the page's repaint.
void ShowPlaneControls(CMyFormDlg& page, int32_t plane);

// Monitored text: stored into the application state's monitor target; unless the
// store-only flag is set, S_(1) runs for the focused Input or Table of the page, and for
// the page itself when that control ran nothing (or no such control has the focus).
void RaiseFormMonitorEvent(CMyFormDlg& page, const CString& text);

// 1 when any action of the page's project has command code 97 (network packet logging),
// else 0; a failing read shows "Error reading the actions of the page!" and gives 0.
int32_t ProjectUsesNetlog(CMyFormDlg& page);
