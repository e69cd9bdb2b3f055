// A test program for the CI guard of skips (SkipGuardTest.sh): its first test skips with
// the reason QCLIENT_PROBE_SKIP gives, in the test itself or, with QCLIENT_PROBE_IN_SUITE
// set, in its suite's set-up. Its second asks for the tool QCLIENT_PROBE_TOOL names and,
// when that is missing, leaves its cross-check out, or skips for the reason given.
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* Reason()
{
    const char* reason = std::getenv("QCLIENT_PROBE_SKIP");
    return reason != nullptr ? reason : "";
}

class SkipGuardProbe : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("QCLIENT_PROBE_IN_SUITE") != nullptr)
            GTEST_SKIP() << Reason();
    }
};

TEST_F(SkipGuardProbe, SkipsForTheGivenReason)
{
    GTEST_SKIP() << Reason();
}

TEST(SkipGuardToolProbe, LeavesOutTheCrossCheckOfAMissingTool)
{
    const char* tool = std::getenv("QCLIENT_PROBE_TOOL");
    if (tool != nullptr && !testing_support::HasTool(tool)) {
        if (std::getenv("QCLIENT_PROBE_SKIP") != nullptr)
            GTEST_SKIP() << Reason();
        return;
    }
}

}  // namespace
