// A test program for the CI guard of skips (SkipGuardTest.sh): its one test skips with
// the reason QCLIENT_PROBE_SKIP gives, in the test itself or, with QCLIENT_PROBE_IN_SUITE
// set, in its suite's set-up.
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

}  // namespace
