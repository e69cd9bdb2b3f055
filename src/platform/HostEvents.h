// The host's events for work that waits for nothing: a busy action list on the thread that
// runs the host's event loop (platform/Threads.h, HostEventLoop) takes them now and then,
// so it still hears the window's close and the window keeps answering.
#pragma once

namespace platform {

// Takes the host's pending events without waiting when the calling thread runs the host's
// loop (nothing elsewhere), at most every 50 ms. What the events bring is queued as in the
// waits, never handed to a window procedure.
void TakeHostEventsNowAndThen();
// How the host's loop takes its pending events; set once by the window layer with its loop.
void SetHostEventTaker(void (*take)());

}  // namespace platform
