// The headless display of the window tests of every folder: started on the test thread
// by the first test that asks, stopped by a global test environment before the program
// leaves main. Tests that never ask do not start it.
#pragma once

namespace testing_support {

// Starts the headless display when it is not running yet; false when it cannot start.
bool EnsureHeadlessDisplay();

}  // namespace testing_support
