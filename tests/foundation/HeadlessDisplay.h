// The window layer for the foundation's tests that make windows or fonts: the headless
// display started on the test thread by the first test that asks, and stopped once all
// tests have run. Tests that never ask do not start it.
#pragma once

#include "support/SharedDisplay.h"

#include <gtest/gtest.h>

namespace foundation_test {

using testing_support::EnsureHeadlessDisplay;

// A suite whose tests use the window layer.
class WindowLayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureHeadlessDisplay()); }
};

}  // namespace foundation_test
