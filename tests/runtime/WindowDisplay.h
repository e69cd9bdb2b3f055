// The window layer for the runtime's tests that make windows: the headless display
// started on the test thread (the main UI thread) by the first suite that asks, and
// stopped once all tests have run. Tests that never ask do not start it.
#pragma once

#include "support/SharedDisplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace runtime_test {

using testing_support::EnsureHeadlessDisplay;
// A path for a test's picture under the build's test output folder (made when missing).
std::string TestOutputPath(const std::string& name);

// A 24-bit BMP file of width x height pixels; colour(x, y) gives 0x00RRGGBB, top row first.
std::string MakeBmpFile(int width, int height, const std::function<uint32_t(int x, int y)>& colour);

// A suite whose tests use the window layer.
class WindowLayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureHeadlessDisplay()); }
};

}  // namespace runtime_test
