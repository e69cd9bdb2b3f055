// The host's own display, turned through XRandR for a turn of the device's display when
// the device settings allow it ([Device] HostRotation=1; DeviceShell.cpp asks).
#pragma once

#include "platform/ui/Types.h"

namespace ui::host {

// Turns the CRTC of the host display's primary output (else its first connected one)
// to the orientation (DMDO_0, DMDO_90, DMDO_180, DMDO_270; the same turn as XRandR's
// rotations of 0, 90, 180 and 270 degrees), resizing the host's screen to fit. Gives a
// DISP_CHANGE_ result: DISP_CHANGE_BADMODE when the output cannot take that rotation,
// DISP_CHANGE_FAILED when there is no X server with XRandR 1.2 or the server refuses.
long TurnHostDisplay(DWORD orientation);

}  // namespace ui::host
