// In CI (the environment variable CI is "true") a skipped test fails unless its reason is
// one a host may lawfully lack (tests/support/host-skips.txt): a missing tool, package,
// display or server is then an error of the machine's set-up, not a test passed by. Every
// test program that links the test support gets the guard (the linker is told to keep this
// file); outside CI it does nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
// Named on the link line so that this file is linked into every test program.
extern const int qclient_skip_guard_anchor;
const int qclient_skip_guard_anchor = 1;
}

namespace testing_support {
namespace {

bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The reasons of the list, its comments and blank lines left out; empty when the list
// cannot be read (then every skip fails in CI).
std::vector<std::string> AllowedReasons()
{
    std::vector<std::string> reasons;
    std::ifstream in(QCLIENT_HOST_SKIPS_FILE);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line.front() != '#')
            reasons.push_back(line);
    }
    return reasons;
}

class SkipGuard : public testing::EmptyTestEventListener {
public:
    explicit SkipGuard(std::vector<std::string> allowed) : m_allowed(std::move(allowed)) {}

    void OnTestStart(const testing::TestInfo&) override { m_skips.clear(); }

    // Collected only: a listener of part results raises no failure of its own.
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (result.skipped())
            m_skips.emplace_back(result.message());
    }

    // Runs before the result printer's end of the test, so that the test is reported as
    // failed, not skipped.
    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (!info.result()->Skipped())
            return;
        // A skip in the suite's set-up reaches each test without its message.
        std::vector<std::string> reasons = m_skips;
        if (const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite()) {
            const testing::TestResult& suiteResult = suite->ad_hoc_test_result();
            for (int i = 0; i < suiteResult.total_part_count(); ++i)
                if (suiteResult.GetTestPartResult(i).skipped())
                    reasons.emplace_back(suiteResult.GetTestPartResult(i).message());
        }
        for (const std::string& reason : reasons) {
            if (reason.empty() || Allowed(reason))
                continue;
            ADD_FAILURE() << "skipped in CI for a reason the host may not lack (tests/support/host-skips.txt): "
                          << reason;
            return;
        }
        bool anyReason = false;
        for (const std::string& reason : reasons)
            anyReason = anyReason || !reason.empty();
        if (!anyReason)
            ADD_FAILURE() << "skipped in CI without a reason";
    }

private:
    bool Allowed(const std::string& reason) const
    {
        for (const std::string& allowed : m_allowed)
            if (reason.compare(0, allowed.size(), allowed) == 0)
                return true;
        return false;
    }

    std::vector<std::string> m_allowed;
    std::vector<std::string> m_skips;
};

// Appended after the result printer: the end of a test reaches the listeners in reverse
// order, so the printer then sees the failure the guard adds.
const bool g_installed = [] {
    if (!InCi())
        return false;
    testing::UnitTest::GetInstance()->listeners().Append(new SkipGuard(AllowedReasons()));
    return true;
}();

}  // namespace
}  // namespace testing_support
