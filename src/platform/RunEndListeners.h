// Work that must hear the run's end the moment it is asked for, not at its own next look:
// a long SQLite statement, which only an interrupt from another thread stops at once.
// Listeners run on the thread that asks for the end (the thread that takes the signals,
// the window layer's loop), once for each request; they only tell (an interrupt, a flag),
// they never wait and never take a lock that long work holds.
#pragma once

namespace platform {

using RunEndListener = void (*)();
// Registers a listener for every later request of the run's end; registering one twice
// keeps it once.
void AddRunEndListener(RunEndListener listener);
// Runs every listener; RequestRunEnd calls it once the request is set.
void NotifyRunEndListeners();

}  // namespace platform
