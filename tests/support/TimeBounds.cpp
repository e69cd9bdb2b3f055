// The build's factor of the time-outs that only end a hang, given to this one file by the
// build (tests/CMakeLists.txt), so that every other test file compiles alike in a plain
// build and in a sanitizer's.
#include "support/TimeBounds.h"

namespace testing_support {

int TimeBoundFactor()
{
    return QCLIENT_TEST_TIMEOUT_FACTOR;
}

}  // namespace testing_support
