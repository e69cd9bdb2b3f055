// The guard of code that must not be unwound by the run's end (platform::RunEnding).
#pragma once

#include "platform/Threads.h"

namespace platform {

// What a destructor (or any noexcept function) holds when it may reach a wait: a throw out
// of it would end the process, so inside, the waits keep their old results (end early or
// keep their time) whatever scope encloses it. Waits that only wait for other work to end
// (joins, a worker's end, a window thread's end) hold one themselves, wherever they run.
class RunEndNoUnwinding : public RunEndUnwindScope {
public:
    RunEndNoUnwinding() : RunEndUnwindScope(false) {}
};

}  // namespace platform
