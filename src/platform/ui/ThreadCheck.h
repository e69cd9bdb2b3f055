// Whether the objects a window's thread owns are touched on that thread: a page's controls,
// their windows' drawing surfaces, a Draw control's canvas and the windows' timers. The
// accessors ask here; nothing is checked until a hook is set (the tests set one), and the
// hook then hears of every touch from another thread, so a command that reaches a page
// from an asynchronous set without going through the page's thread shows up rather than
// racing. Without a hook a check costs one atomic load.
#pragma once

#include "platform/ui/Types.h"

#include <functional>

namespace ui {

// What the hook hears: the kind of object (a short fixed text: "controls", "canvas",
// "window drawing", "timer", "window") touched off its thread.
using WrongThreadHook = std::function<void(const char* what)>;

// Sets the hook (an empty one turns the checks off again). Not for use while another
// thread runs checks.
void SetWrongThreadHook(WrongThreadHook hook);

// Whether a hook is set.
bool WrongThreadChecksOn();

// Tells the hook that `what` was touched off its thread (nothing without a hook).
void ReportWrongThread(const char* what);

// Tells the hook when the calling thread is not the one of `window` (a window that is
// gone, or none, is not checked).
void CheckWindowThread(HWND window, const char* what);

// Tells the hook when the calling thread is not `owner` (0: no owner yet, not checked).
void CheckOwnerThread(uint32_t owner, const char* what);

}  // namespace ui
