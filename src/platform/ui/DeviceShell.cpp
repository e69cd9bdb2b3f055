// The input panel, cursor, absolute mouse events and display orientation of the device
// shell, over the screen profile and the injection road of the input layer. A turn of the
// display turns the panel's picture (Display.cpp), or the host's own display through
// XRandR when the device settings allow it (HostDisplay.cpp).
#include "platform/ui/DeviceShell.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/ui/HostCursor.h"
#include "platform/ui/HostDisplay.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <atomic>

namespace ui {
namespace {

std::atomic<bool> g_inputPanelShown{false};
std::atomic<int> g_cursorId{IDC_ARROW};
std::atomic<DWORD> g_orientation{DMDO_0};
constexpr uint32_t kErrorNotSupported = 50;

int Degrees(DWORD orientation)
{
    switch (orientation) {
    case DMDO_90: return 90;
    case DMDO_180: return 180;
    case DMDO_270: return 270;
    default: return 0;
    }
}

// Whether the orientation turns the panel by a quarter: width and height swap.
bool Sideways(DWORD orientation)
{
    return orientation == DMDO_90 || orientation == DMDO_270;
}

bool RotationAllowed(int degrees)
{
    CString list = platform::GetDeviceSetting(u"Device", u"Rotations", u"0,90,180,270");
    list = u"," + list + u",";
    list.Remove(u' ');
    return list.Find(u"," + CString(std::to_string(degrees)) + u",") >= 0;
}

}  // namespace

BOOL SipShowIM(DWORD flags)
{
    if (platform::GetDeviceSetting(u"Device", u"InputPanel", u"1") == u"0") {
        platform::SetLastError(kErrorNotSupported);
        return FALSE;
    }
    g_inputPanelShown.store((flags & SIPF_ON) != 0);
    detail::ShowHostInputPanel((flags & SIPF_ON) != 0);
    return TRUE;
}

bool IsInputPanelShown()
{
    return g_inputPanelShown.load();
}

HCURSOR LoadCursor(void*, int cursorId)
{
    return cursorId == IDC_ARROW || cursorId == IDC_WAIT ? HCURSOR(static_cast<uintptr_t>(cursorId)) : HCURSOR{};
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const int previous = g_cursorId.exchange(static_cast<int>(cursor));
    detail::ShowHostCursor(static_cast<int>(cursor) == IDC_WAIT);
    return HCURSOR(static_cast<uintptr_t>(previous));
}

HCURSOR ShowWaitCursor(bool wait)
{
    return SetCursor(LoadCursor(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

HCURSOR GetCursor()
{
    return HCURSOR(static_cast<uintptr_t>(g_cursorId.load()));
}

int CursorId(HCURSOR cursor)
{
    return static_cast<int>(cursor);
}

void mouse_event(DWORD flags, DWORD x, DWORD y, DWORD, uintptr_t)
{
    POINT point = GetCursorPosition();
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        const ScreenProfile screen = GetScreenProfile();
        point.x = static_cast<int>((static_cast<int64_t>(x) * (screen.width - 1) + 32767) / 65535);
        point.y = static_cast<int>((static_cast<int64_t>(y) * (screen.height - 1) + 32767) / 65535);
    } else if (flags & MOUSEEVENTF_MOVE) {
        point.x += static_cast<int32_t>(x);
        point.y += static_cast<int32_t>(y);
    }
    if (flags & MOUSEEVENTF_MOVE)
        InjectMouse(WM_MOUSEMOVE, point, 0);
    if (flags & MOUSEEVENTF_LEFTDOWN)
        InjectMouse(WM_LBUTTONDOWN, point, MK_LBUTTON);
    if (flags & MOUSEEVENTF_LEFTUP)
        InjectMouse(WM_LBUTTONUP, point, 0);
    if (flags & MOUSEEVENTF_RIGHTDOWN)
        InjectMouse(WM_RBUTTONDOWN, point, MK_RBUTTON);
    if (flags & MOUSEEVENTF_RIGHTUP)
        InjectMouse(WM_RBUTTONUP, point, 0);
}

long ChangeDisplaySettingsEx(const CString*, const DEVMODE* mode, HWND, DWORD flags, void*)
{
    if (mode == nullptr || (mode->dmFields & DM_DISPLAYORIENTATION) == 0)
        return DISP_CHANGE_BADPARAM;
    if (flags != 0)
        return DISP_CHANGE_BADFLAGS;
    const DWORD orientation = mode->dmDisplayOrientation;
    if (orientation != DMDO_0 && orientation != DMDO_90 && orientation != DMDO_180 && orientation != DMDO_270)
        return DISP_CHANGE_BADPARAM;
    if (!RotationAllowed(Degrees(orientation)))
        return DISP_CHANGE_BADMODE;
    // The host's own display turns only when the device settings say so; what it
    // refuses is refused here too.
    const bool hostTurns = platform::GetDeviceSetting(u"Device", u"HostRotation", u"0") == u"1";
    if (hostTurns) {
        const long result = host::TurnHostDisplay(orientation);
        if (result != DISP_CHANGE_SUCCESSFUL)
            return result;
    }
    const DWORD previous = g_orientation.exchange(orientation);
    // The panel shows the turn unless the host's display carries it.
    detail::SetPanelTurn(hostTurns ? 0 : Degrees(orientation));
    if (orientation == previous)
        return DISP_CHANGE_SUCCESSFUL;
    // The turn is counted from the panel's own orientation, whatever its shape: a
    // quarter turn more or less swaps the screen's width and height.
    ScreenProfile profile = GetScreenProfile();
    if (Sideways(orientation) != Sideways(previous)) {
        std::swap(profile.width, profile.height);
        SetScreenProfile(profile);  // tells every top-level window
    } else {
        // Turned upside down: the size stays, the windows are told all the same.
        for (HWND top : GetTopLevelWindows())
            PostMessage(top, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    }
    return DISP_CHANGE_SUCCESSFUL;
}

DWORD GetDisplayOrientation()
{
    return g_orientation.load();
}

}  // namespace ui
