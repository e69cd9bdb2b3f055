// The notification area of the task bar: the icons that programs add with
// `Shell_NotifyIcon`, each named by its window and id, with a tip and the message the
// window receives when the user taps it. The area is kept in this process; with the
// display in a window (an X11 host) each icon is shown in the host's system tray as
// well, where a press and release of the left button post the icon's message as a tap
// does. Headless, a tap comes from `TapNotifyIcon` (a test), which posts the icon's
// message to its window as the device does.
#pragma once

#include "platform/CString.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <vector>

namespace ui {

// Shell_NotifyIcon operations.
constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;

// Which fields of the record count.
constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;

// Longest tip, in characters (the record's buffer holds one more for the zero).
constexpr int kNotifyIconTipLength = 63;

// The notification-icon record: `cbSize` must be the record's size. The icon is not
// copied: its owner keeps it until the icon has been deleted from the area.
struct NOTIFYICONDATA {
    DWORD cbSize = sizeof(NOTIFYICONDATA);
    HWND hWnd;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    char16_t szTip[kNotifyIconTipLength + 1] = {};
};

// Adds, changes or deletes the icon of (hWnd, uID). Adding needs a window that exists
// and an icon that is not there yet; changing and deleting need the icon there. FALSE
// for a wrong size or operation, too.
BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);

// An icon of the area as it stands.
struct NotifyIconInfo {
    HWND window;
    UINT id = 0;
    UINT callbackMessage = 0;  // 0: the icon sends nothing
    HICON icon = nullptr;
    CString tip;
    uint32_t hostWindow = 0;  // its window in the host's system tray; 0: not shown there
};
// The icons, oldest first. Icons whose window has gone are dropped first (the area
// forgets them as the device does once the pointer passes over them).
std::vector<NotifyIconInfo> GetNotifyIcons();

// A tap on the icon: its message is posted to its window twice, wParam the icon's id
// and lParam WM_LBUTTONDOWN, then WM_LBUTTONUP. FALSE when there is no such icon, it
// sends no message, or its window has gone (the icon is then dropped).
BOOL TapNotifyIcon(HWND window, UINT id);

}  // namespace ui
