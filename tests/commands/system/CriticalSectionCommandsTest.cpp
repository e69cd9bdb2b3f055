// The CRIT_SEC(n) commands on a fixture project's page: lock numbers by expression and in
// any letter case, recursion of the owner, a lock held by another thread (a 500 ms enter
// that times out, a test that reads "1", a leave refused to a non-owner), and a lock
// abandoned by its ended owner taken by the page.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "platform/Threads.h"

#include <thread>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

constexpr int kEnter = 248;
constexpr int kLeave = 249;
constexpr int kTest = 250;

Row Enter(const CString& lock, const CString& timeout)
{
    return {kEnter, lock + u"\x02" + timeout};
}

Row Leave(const CString& lock)
{
    return {kLeave, lock};
}

Row TestLock(const CString& lock, const CString& target)
{
    return {kTest, lock + u"\x02" + target};
}

Row ErrorReport()
{
    return Report({u"ERRORCODE", u"IERRORCODE", u"ERRORMSG"});
}

class CriticalSectionCommandsTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        if (holder.joinable()) {
            release.Set();
            holder.join();
        }
        ActionRowsPageTest::TearDown();
    }
    // A thread that takes lock n and keeps it until `release`, then ends holding it
    // when `abandon` is set.
    Row HoldOnAnotherThread(int number, bool abandon)
    {
        return Check(u"hold", [this, number, abandon](CMyFormDlg& page) {
            platform::Mutex& lock = *page.appState->criticalSections[static_cast<size_t>(number - 1)];
            holder = std::thread([this, &lock, abandon] {
                platform::WaitForSingleObject(lock, platform::kInfinite);
                held.Set();
                platform::WaitForSingleObject(release, platform::kInfinite);
                if (!abandon)
                    lock.Release();
            });
            ASSERT_EQ(platform::WaitForSingleObject(held, 5000), platform::kWaitObject0);
        });
    }
    Row EndTheHolder()
    {
        return Check(u"end", [this](CMyFormDlg&) {
            release.Set();
            holder.join();
        });
    }

    std::thread holder;
    platform::Event held{true, false};
    platform::Event release{true, false};
};

TEST_F(CriticalSectionCommandsTest, TheOwnerTakesALockAgainAndOthersWaitOrFail)
{
    AddCasePage(1, {
        // VAR(1) holds 3: an expression between the brackets names the lock.
        Check(u"var", [](CMyFormDlg& page) { AssignToReference(page, u"VAR(1)", u"3", true, false, nullptr); }),
        Enter(u"CRIT_SEC(VAR(1))", u"0"), ErrorReport(),
        Enter(u"crit_sec(3)", u"100"), ErrorReport(),
        TestLock(u"CRIT_SEC(3)", u"VAR(2)"), Report({u"ERRORCODE", u"VAR(2)"}),
        Leave(u"CRIT_SEC(3)"), ErrorReport(),
        Leave(u"Crit_Sec(3)"), ErrorReport(),
        // Released as often as taken: a third leave is refused.
        Leave(u"CRIT_SEC(3)"), ErrorReport(),
        // Numbers outside 1 to 10 and texts of another form.
        Enter(u"CRIT_SEC(11)", u"0"), ErrorReport(), Leave(u"CRIT_SEC(0)"), ErrorReport(),
        TestLock(u" CRIT_SEC(3)", u"VAR(3)"), ErrorReport(),
        TestLock(u"CRIT_SEC(-1)", u"VAR(3)"), Report({u"ERRORCODE", u"IERRORCODE", u"VAR(3)"}),
    });
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    EXPECT_EQ(reports[1][0], u"0") << Describe(reports[1]);
    EXPECT_EQ(reports[2][0], u"0");
    EXPECT_EQ(reports[2][1], u"0");  // the owner's own test finds it takeable
    EXPECT_EQ(reports[3][0], u"0");
    EXPECT_EQ(reports[4][0], u"0");
    EXPECT_EQ(reports[5][0], u"-1");
    EXPECT_EQ(reports[5][1], u"1.885");
    EXPECT_EQ(reports[5][2], u"Error leaving critical section!");
    EXPECT_EQ(reports[6][0], u"-6");
    EXPECT_EQ(reports[6][1], u"1.882");
    EXPECT_EQ(reports[6][2], u"Invalid critical section ID!");
    EXPECT_EQ(reports[7][1], u"1.884");
    EXPECT_EQ(reports[8][1], u"1.886");
    EXPECT_EQ(reports[9][1], u"1.886");
    EXPECT_EQ(reports[9][2], u"");  // the reference is not written
}

TEST_F(CriticalSectionCommandsTest, ALockHeldElsewhereTimesOutAndIsTakenWhenItsOwnerEnds)
{
    AddCasePage(1, {
        HoldOnAnotherThread(5, true),
        Enter(u"CRIT_SEC(5)", u"500"), ErrorReport(),
        TestLock(u"CRIT_SEC(5)", u"VAR(1)"), Report({u"ERRORCODE", u"VAR(1)"}),
        Leave(u"CRIT_SEC(5)"), ErrorReport(),
        // The holder ends without giving the lock back: the page takes it over.
        EndTheHolder(),
        Enter(u"CRIT_SEC(5)", u"5000"), ErrorReport(),
        Check(u"other", [](CMyFormDlg& page) {
            // Another thread now finds it taken by the page.
            platform::Mutex& lock = *page.appState->criticalSections[4];
            uint32_t result = 0;
            std::thread probe([&] { result = platform::WaitForSingleObject(lock, 0); });
            probe.join();
            EXPECT_EQ(result, platform::kWaitTimeout);
        }),
        Leave(u"CRIT_SEC(5)"), ErrorReport(),
        TestLock(u"CRIT_SEC(5)", u"VAR(2)"), Report({u"VAR(2)"}),
    });
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[0][0], u"-1");
    EXPECT_EQ(reports[0][1], u"1.883");
    EXPECT_EQ(reports[0][2], u"Error entering critical section or timeout expired!");
    EXPECT_EQ(reports[1][0], u"0");
    EXPECT_EQ(reports[1][1], u"1");
    EXPECT_EQ(reports[2][1], u"1.885");
    EXPECT_EQ(reports[3][0], u"0") << Describe(reports[3]);
    EXPECT_EQ(reports[4][0], u"0");
    EXPECT_EQ(reports[5][0], u"0");
}

}  // namespace
}  // namespace on_page_test
