// The qclient program run as a person runs it, as a child process under timeout(1): a run
// that hangs ends after RunLimitSeconds() and fails with kTimedOut, so that a test can tell
// a hang from a failure. Used by the test executables that define QCLIENT_EXECUTABLE_PATH
// (qclient_test_paths) and, for MakeDevice, QCLIENT_MKPROJECT_PATH.
#pragma once

#include "support/BuildPaths.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A minute, grown under a sanitizer by the build's factor.
inline std::string RunLimitSeconds()
{
    return std::to_string(TimeBound(60));
}
inline constexpr int kTimedOut = 124;

// Runs the built program headless on the device `root`, opening `project`; its standard
// error kept apart from its output. A run whose own work is long (pictures of tens of
// millions of pixels, walked pixel by pixel at a sanitizer's pace) gives a longer hang
// bound of its own, in plain-build seconds.
inline ToolResult RunHeadless(const std::filesystem::path& root, const std::string& project, int plainLimitSeconds = 60)
{
    return RunTool({"timeout", std::to_string(TimeBound(plainLimitSeconds)), QCLIENT_EXECUTABLE_PATH, "--device-root",
                    root.string(), "--display", "headless", project},
                   {}, ToolErrors::kSeparate);
}

}  // namespace testing_support
