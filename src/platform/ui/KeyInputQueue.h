// The key events waiting in the input queue, for a component that injects keys of its
// own and keeps the keys typed meanwhile behind them (the page's Tab translation).
#pragma once

#include "platform/ui/Types.h"

#include <cstddef>

namespace ui {

// Key events waiting in the input queue whose scan code (bits 16-23 of lParam) is
// scanCode (packet keys, which carry a character there, are not counted); a component
// that injects keys with a scan code of its own learns with it whether they are still
// to be read.
size_t QueuedKeyEvents(BYTE scanCode);

// Puts a key message read from the input queue back at the end of the queue as it was
// (no hooks or hot keys again): it is read after every input waiting now, by the window
// that has the focus then.
void RequeueKeyInput(const MSG& msg);

}  // namespace ui
