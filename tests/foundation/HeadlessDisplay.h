// The window layer for the foundation's tests that make windows or fonts: the headless
// display started on the test thread by the first test that asks, and stopped once all
// tests have run. Tests that never ask do not start it.
#pragma once

#include <gtest/gtest.h>

namespace foundation_test {

// Starts the headless display when it is not running yet; false when it cannot start.
bool EnsureHeadlessDisplay();

// A suite whose tests use the window layer.
class WindowLayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureHeadlessDisplay()); }
};

}  // namespace foundation_test
