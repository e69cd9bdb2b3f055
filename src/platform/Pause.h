// A short pause in real time that serves nothing: the few milliseconds between looks at
// the window system while the thread already takes its events itself. Made in the
// serving layer (Threads.cpp), where every wait of the program is.
#pragma once

#include <cstdint>

namespace platform {

void PauseWithoutServing(uint32_t milliseconds);

}  // namespace platform
