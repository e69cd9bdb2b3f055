// The device shell's pieces that programs switch: the software input panel, the cursor
// shape, mouse events in the absolute range 0 to 65535 (mouse_event) and the display's
// orientation (ChangeDisplaySettingsEx). The panel and the cursor are kept as states and
// handed to the host's windows (HostCursor.cpp: Qt's cursor of the screen window and its
// input method panel); absolute mouse events enter the layer as InjectMouse does.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

namespace ui {

// ---- Software input panel ----------------------------------------------------------------
constexpr DWORD SIPF_OFF = 0;
constexpr DWORD SIPF_ON = 1;
// Shows or hides the panel. FALSE (last error 50) on a device without a panel: the
// device settings' [Device] InputPanel=0.
BOOL SipShowIM(DWORD flags);
bool IsInputPanelShown();

// ---- Cursor --------------------------------------------------------------------------------
enum class HCURSOR : uintptr_t {};
constexpr int IDC_ARROW = 32512;
constexpr int IDC_WAIT = 32514;
// The system cursor of an id (no module); null for an unknown id.
HCURSOR LoadCursor(void* module, int cursorId);
// Makes the cursor current and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Shows the wait cursor (true) or the normal arrow (false); the cursor shown before.
HCURSOR ShowWaitCursor(bool wait);
// The system id of a cursor handle (IDC_ARROW ...), 0 for none.
int CursorId(HCURSOR cursor);

// ---- Mouse events ------------------------------------------------------------------------------
constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;
// One mouse event: with MOUSEEVENTF_ABSOLUTE, x and y in 0 to 65535 across the screen,
// else a move relative to the cursor. The move comes first, then the buttons' changes
// in the order of the flags above, each at the new position.
void mouse_event(DWORD flags, DWORD x, DWORD y, DWORD data, uintptr_t extraInfo);

// ---- Display orientation ------------------------------------------------------------------------
constexpr DWORD DMDO_0 = 0;
constexpr DWORD DMDO_90 = 1;
constexpr DWORD DMDO_180 = 2;
constexpr DWORD DMDO_270 = 4;
constexpr DWORD DM_DISPLAYORIENTATION = 0x00800000;
constexpr long DISP_CHANGE_SUCCESSFUL = 0;
constexpr long DISP_CHANGE_RESTART = 1;
constexpr long DISP_CHANGE_FAILED = -1;
constexpr long DISP_CHANGE_BADMODE = -2;
constexpr long DISP_CHANGE_NOTUPDATED = -3;
constexpr long DISP_CHANGE_BADFLAGS = -4;
constexpr long DISP_CHANGE_BADPARAM = -5;
// The part of the display settings record that programs fill to turn the screen.
struct DEVMODE {
    DWORD dmSize = 192;
    DWORD dmFields = 0;
    DWORD dmDisplayOrientation = DMDO_0;
};
// Turns the screen: 0 and 180 degrees portrait, 90 and 270 landscape (the screen profile
// turned, windows told as after a rotation), the panel's picture turned with it
// (Display.h). With the device settings' [Device] HostRotation=1 the host's own display
// takes the turn through XRandR instead, and what it refuses is the result
// (HostDisplay.h). A record without DM_DISPLAYORIENTATION gives DISP_CHANGE_BADPARAM,
// other flags DISP_CHANGE_BADFLAGS, an orientation the device cannot take
// DISP_CHANGE_BADMODE (the device settings' [Device] Rotations lists the ones it can,
// "0,90,180,270" when missing).
long ChangeDisplaySettingsEx(const CString* deviceName, const DEVMODE* mode, HWND hwnd, DWORD flags, void* parameter);
DWORD GetDisplayOrientation();

}  // namespace ui
