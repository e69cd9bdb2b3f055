// Reads the screen saver's state and idle time of the display DISPLAY names.
#include "ScreenSaverProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace system_test {

// A failed step leaves the defaults in place, so on and idleMs mean something only when read is
// true.
SaverState ReadScreenSaver()
{
    SaverState state;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return state;
    int eventBase = 0;
    int errorBase = 0;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info != nullptr && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
            state.read = true;
            // ScreenSaverOff and ScreenSaverDisabled both give false here.
            state.on = info->state == ScreenSaverOn;
            state.idleMs = info->idle;
        }
        XFree(info);
    }
    // Reached with or without the extension, so a connection that opened is closed before
    // returning.
    XCloseDisplay(display);
    return state;
}

}  // namespace system_test
