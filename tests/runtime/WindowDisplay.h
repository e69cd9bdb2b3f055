// The window layer for the runtime's tests that make windows: the headless display
// started on the test thread (the main UI thread) by the first suite that asks, and
// stopped once all tests have run. Tests that never ask do not start it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace runtime_test {

// Starts the headless display when it is not running yet; false when it cannot start.
bool EnsureHeadlessDisplay();
// A path for a test's picture under the build's test output folder (made when missing).
std::string TestOutputPath(const std::string& name);

// A suite whose tests use the window layer.
class WindowLayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureHeadlessDisplay()); }
};

}  // namespace runtime_test
