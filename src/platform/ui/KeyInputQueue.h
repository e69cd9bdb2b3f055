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

// Puts a key message just read from the input queue back where it was, then moves the
// keys waiting ahead of the last key whose scan code is scanCode (the message put back
// among them) behind it, in the order they came; no hooks or hot keys again. The keys
// of the component that injects with scanCode are thus read first, and the user's keys
// after them in the user's own order, by the window that has the focus then. The key
// state GetAsyncKeyState reports follows the new order: a moved key gives its state
// when it is now the last of its key in the queue.
void RequeueKeyInputBehind(const MSG& msg, BYTE scanCode);

}  // namespace ui
