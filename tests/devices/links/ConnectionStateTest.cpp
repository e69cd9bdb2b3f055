// The dial-up connection test that the connection commands call, run as the project
// runs command 185 on it, over the hosted dial-up service: only a connected entry of
// exactly the name answers 1; an empty name is refused without storing.
#include "NetCommandsTestSupport.h"

#include "devices/links/NetCommands.h"
#include "platform/DialUp.h"

namespace {

using namespace net_test;

// Checks command 185 against a dial-up service whose entries the tests set themselves. This caller
// sends code 185 to links::CmdConnectionIsActive and other codes to ReportingCaller. The fixture
// installs it after the base set-up and resets the service on both sides of a test, because the
// entries live outside the fixture.
int32_t ConnectionCaller(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (entry.code == 185)
        return links::CmdConnectionIsActive(page, std::move(args));
    return ReportingCaller(entry, page, std::move(args), call);
}

class ConnectionStateTest : public NetCommandsTest {
protected:
    void SetUp() override
    {
        NetCommandsTest::SetUp();
        SetCommandCaller(ConnectionCaller);
        platform::dialup::ResetService();
    }
    void TearDown() override
    {
        platform::dialup::ResetService();
        NetCommandsTest::TearDown();
    }
};

TEST_F(ConnectionStateTest, OnlyAConnectedEntryOfExactlyTheNameIsActive)
{
    platform::dialup::SetConnection(u"Office", true);
    platform::dialup::SetConnection(u"Idle", false);
    platform::dialup::SetConnection(u"Backup", true);
    // "office" differs from a connected entry only in case, "Idle" is known but not connected, and
    // "Nowhere" was never set; these three answer 0, and still with success.
    const char16_t* names[] = {u"Office", u"office", u"Idle", u"Backup", u"Nowhere"};
    const std::vector<CString> expected = {u"1", u"0", u"0", u"1", u"0"};
    std::vector<Row> rows;
    for (const char16_t* name : names) {
        // The preset "x" is neither 1 nor 0, so a command that stored nothing would show.
        rows.push_back({33, Fields(u"LVAR(1)¤1¤\"x\"")});
        rows.push_back({185, u"\"" + CString(name) + u"\"" + Fields(u"¤LVAR(1)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)"}));
    }
    // An empty name stores nothing.
    rows.push_back({33, Fields(u"LVAR(1)¤1¤\"x\"")});
    rows.push_back({185, Fields(u"\"\"¤LVAR(1)")});
    rows.push_back(Error());
    rows.push_back(Report({u"LVAR(1)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    // One report per name plus the one for the empty name, which is why that one is read with
    // back().
    ASSERT_EQ(reports.size(), std::size(names) + 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(reports[i], std::vector<CString>{expected[i]}) << i;
        EXPECT_EQ(errors[i], Success()) << i;
    }
    EXPECT_EQ(reports.back(), std::vector<CString>{u"x"});
    EXPECT_EQ(errors.back(),
              Expect(-6, u"No connection name specified and connection manager is not supported in this device!", u"1.578"));
}

TEST_F(ConnectionStateTest, NoConnectionAtAllIsNotActive)
{
    // SetUp has just reset the service, so "Office" is unknown here; the answer is a stored 0, not
    // an error.
    AddCasePage(1, {{185, Fields(u"\"Office\"¤LVAR(1)")}, Error(), Report({u"LVAR(1)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, std::vector<ErrorRow>{Success()});
    EXPECT_EQ(LastReport(reports), std::vector<CString>{u"0"});
}

}  // namespace
