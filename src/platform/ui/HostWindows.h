// Other programs' windows on the host's window system, for the commands that look up,
// activate, type into and tap windows which may belong to another program. They are
// reachable only while the display runs in a window on X11; headless (or on another
// window system) there are none and every call here says so. This program's own windows
// stay with the window layer (Window.h); only windows of other processes are listed.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <vector>

namespace ui::host {

struct HostWindow {
    uint32_t id = 0;         // the window system's number of the window
    uint32_t processId = 0;  // its program's process id (0 when it does not say)
    CString title;
};

// True when other programs' windows can be reached.
bool Available();
// The top-level windows of other programs that are shown, top first.
std::vector<HostWindow> ListWindows();
// Brings the window to the front and gives it the keyboard; false when the window
// system refused or the window is gone.
bool Activate(uint32_t id);
// Activates the first window (top first) of the process; false when it has none.
bool ActivateProcessWindow(uint32_t processId);
// Brings every top-level window of the process to the front, its top one last, so that
// they keep their order above all others; false when none came.
bool ActivateAllProcessWindows(uint32_t processId);

// True when the keyboard focus is on a window of another program.
bool KeyboardIsElsewhere();
// Presses (or releases) the key of the virtual-key code there; false for a code the
// host keyboard has no key for.
bool SendKey(BYTE virtualKey, bool up);
// Types the characters (each pressed and released, with Shift where the host keyboard
// needs it); false when a character has no key.
bool TypeText(const CString& text);

// True when the point of this program's screen lies on a window of another program that
// covers it.
bool PointIsElsewhere(POINT screen);
// One mouse event of the device's kind (MOUSEEVENTF_ flags without ABSOLUTE) at the point
// of this program's screen.
bool SendMouse(DWORD flags, POINT screen);

}  // namespace ui::host
