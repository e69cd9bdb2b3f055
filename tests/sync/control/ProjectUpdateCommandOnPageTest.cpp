// The project update command (558) on real pages of the fixture project "Shop" against
// the second-version test server on a loopback port: the version comparison, the
// offline-data guard, and a fetch that leaves the package in \ToPDA\ and ends the page
// with close code 6 or 7 before the rest of its action list runs.
#include "SyncTestSupport.h"

#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"

namespace sync_control_test {
namespace {

using testing_support::FileOperationsServer;
using testing_support::HasTool;
using testing_support::PackWithXz;

constexpr char kPackage[] = "PK\x03\x04 package bytes of Shop";

class ProjectUpdateCommandTest : public SyncPageTest {
protected:
    void SetUp() override
    {
        SyncPageTest::SetUp();
        if (!HasTool("xz"))
            GTEST_SKIP() << "xz is not installed";
        peer.SetPassword(kMakerPassword);
        ASSERT_TRUE(peer.StartTcp());
        AddProfile(u"1", u"3", CString(std::to_string(peer.Port())));
        project.SetParameter(u"PRJ_VERSION", u"1.4");
    }
    // The server publishes this version text (and lists every asked-for name).
    void PublishVersion(const std::string& version)
    {
        server.SetList("x");
        server.AddFile("\\Shop.QPV", {"R", "Shop.QPV.LZM", PackWithXz(version), 0});
    }
    void PublishPackage(const std::string& remoteName)
    {
        server.AddFile(remoteName, {"R", "Shop.QZP.LZM", PackWithXz(kPackage), 0});
    }
    // A row that sets the project's own version while the page runs.
    Row LocalVersion(const CString& version)
    {
        return Check(u"local " + version, [version](CMyFormDlg& page) {
            Query query(page.appState->projectDatabase);
            ASSERT_TRUE(SetTerminalParameter(&query, u"PRJ_VERSION", version, false));
        });
    }
    // One page per case: its rows, then a report that must not run when the page closes
    // for the update. Per case the page's close code and what the report read (empty
    // when it did not run). Each case starts by noting what the one before left.
    struct Outcome {
        int32_t closeCode = 0;
        std::vector<CString> report;
        std::vector<std::string> requests;  // what the server was asked during the case
        std::string package;                // \ToPDA\Shop.QZP after the case ("-": none)
    };
    std::vector<Outcome> RunCases(const std::vector<std::vector<Row>>& cases)
    {
        std::vector<Outcome> outcomes(cases.size());
        std::vector<size_t> requestsBefore(cases.size() + 1, 0);
        for (size_t i = 0; i < cases.size(); ++i) {
            std::vector<Row> rows = {Check(u"start " + IntToString(static_cast<int>(i)), [this, i, &requestsBefore](CMyFormDlg&) {
                requestsBefore[i] = server.Requests().size();
                std::filesystem::remove(Incoming("Shop.QZP"));
            })};
            rows.insert(rows.end(), cases[i].begin(), cases[i].end());
            rows.push_back(Report(kErrorRecord));
            AddCasePage(static_cast<int>(i) + 1, rows);
        }
        OpenProjectAndData();
        state.folders.workingFolder = u"\\QClient";
        for (size_t i = 0; i < cases.size(); ++i) {
            ReportsRead().clear();
            ClearError(&state.sharedError);
            outcomes[i].closeCode = RunRoot(static_cast<int>(i) + 1);
            outcomes[i].report = LastReport(ReportsRead());
            const auto requests = server.Requests();
            outcomes[i].requests.assign(requests.begin() + static_cast<long>(requestsBefore[i]), requests.end());
            outcomes[i].package =
                std::filesystem::exists(Incoming("Shop.QZP")) ? ReadBytes(Incoming("Shop.QZP")) : std::string("-");
        }
        return outcomes;
    }
    std::filesystem::path Incoming(const std::string& name) const { return Host("QClient/ToPDA/" + name); }
    // A user table held on the device (profile 0) with one unsent row, and a table of a
    // server-side profile (ODBNUM 2) with one.
    void AddUnsentRows(bool onDevice)
    {
        ASSERT_TRUE(project.Insert(u"MFODB", {{u"ODBIDP", u"0"}, {u"ODBNUM", u"0"}, {u"ODBTYP", u"1"}}));
        ASSERT_TRUE(project.Insert(u"MFODB", {{u"ODBIDP", u"5"}, {u"ODBNUM", u"2"}, {u"ODBTYP", u"1"}}));
        project.AddDataTable(1, u"Orders", {{u"ORDNUM", 1, u"10", u"0", true}});
        project.AddDataTable(2, u"Remote", {{u"REMNUM", 1, u"10", u"0", true}});
        project.QueryProject(u"Update MFTAB Set TABIDP = 5 Where TABTAB = 'Remote'");
        ASSERT_TRUE(project.InsertDataRow(u"Orders", {{u"ORDNUM", u"1"}, {u"M_SYN", onDevice ? u"N" : u"Y"}}));
        ASSERT_TRUE(project.InsertDataRow(u"Remote", {{u"REMNUM", u"1"}, {u"M_SYN", u"N"}}));
    }

    testing_support::SyncPeer peer;
    FileOperationsServer server{peer};
};

TEST_F(ProjectUpdateCommandTest, VersionsComparePartByPartAsNumbers)
{
    // Mode 3 is never refused by the guard, even with unsent rows on the device.
    AddUnsentRows(true);
    state.flags.protectDataOnUpdate = true;
    struct Case {
        std::string server;
        const char16_t* local;
        const char16_t* result;
    };
    const std::vector<Case> cases = {
        {"1.10", u"1.9", u"3"}, {"1.2", u"1.2.0", u"2"}, {"2.0", u"10.0", u"1"},
        {"1.2.1", u"1.2", u"3"}, {"3", u"3.0.0.0", u"2"}, {"1.2", u"1.3", u"1"},
    };
    std::vector<std::vector<Row>> pages;
    for (const Case& c : cases)
        pages.push_back({Check(CString(c.server) + u"@" + c.local, [this, c](CMyFormDlg&) { PublishVersion(c.server); }),
                         LocalVersion(c.local),
                         {558, Fields(u"3¤SYN(1)¤0¤1¤¤2¤0¤VAR(1)¤VAR(2)")}});
    const auto results = RunPages(pages, {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(results[i], (std::vector<CString>{CString(cases[i].server), cases[i].result, u"0", u"", u""}))
            << cases[i].server << " against " << CString(cases[i].local).ToUtf8();
    // Field 6 other than 2 fetches with the server flag; the version file stays in \ToPDA\.
    EXPECT_EQ(ReadBytes(Incoming("Shop.QPV")), "1.2");
    EXPECT_FALSE(std::filesystem::exists(Incoming("Shop.QZP")));
}

TEST_F(ProjectUpdateCommandTest, NoUsableVersionOnTheServerIsReported)
{
    std::string huge(70 * 1024, '9');
    huge.replace(0, 2, "2.");
    const auto results = RunPages(
        {
            // Nothing listed.
            {Check(u"none", [this](CMyFormDlg&) { server.SetList(""); }),
             {558, Fields(u"3¤SYN(1)¤0¤1¤¤1¤0¤VAR(1)¤VAR(2)")}},
            // An empty version file.
            {Check(u"empty", [this](CMyFormDlg&) { PublishVersion(""); }),
             {558, Fields(u"3¤SYN(1)¤0¤1¤¤1¤0¤VAR(1)¤VAR(2)")}},
            // A file over 64 KiB is no version file.
            {Check(u"huge", [this, huge](CMyFormDlg&) { PublishVersion(huge); }),
             {558, Fields(u"3¤SYN(1)¤0¤1¤¤1¤0¤VAR(1)¤VAR(2)")}},
            // The profile does not exist: the holder's error under the listing's location.
            {{558, Fields(u"3¤SYN(8)¤0¤1¤¤1¤0¤VAR(1)¤VAR(2)")}},
        },
        {u"VAR(1)", u"VAR(2)"});
    ASSERT_EQ(results.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(results[i], (std::vector<CString>{u"", u"", u"-1", u"No version found on server", u"1.2118"}))
            << i;
    EXPECT_EQ(results[3], (std::vector<CString>{u"", u"", u"-404", u"Error reading synchronization configuration!",
                                                u"1.2116;3.59;3.4"}));
}

TEST_F(ProjectUpdateCommandTest, AFetchedPackageClosesThePageAndSkipsTheRestOfTheList)
{
    PublishPackage("Shop.QZP");
    server.SetList("Shop.QZP");
    // Field 3 = 2: close code 7, else 6; field 6 = 1: the package by its plain name, server flag set.
    const auto outcomes = RunCases({{{558, Fields(u"1¤SYN(1)¤2¤1¤¤1¤0¤¤")}}, {{558, Fields(u"1¤SYN(1)¤0¤1¤¤1¤0¤¤")}}});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].closeCode, 7);
    EXPECT_EQ(outcomes[1].closeCode, 6);
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.report.empty()) << "the report after 558 ran: " << Describe(outcome.report);
        EXPECT_EQ(outcome.package, kPackage) << "the package waits in \\ToPDA\\ for the installation";
        EXPECT_EQ(outcome.requests, (std::vector<std::string>{"NShop.QZP", "DShop.QZP"}));
    }
    EXPECT_EQ(state.sharedError.code, 0);
}

TEST_F(ProjectUpdateCommandTest, TheVersionRuleDecidesWhetherThePackageIsFetched)
{
    struct Case {
        const char16_t* parameters;
        std::string version;
        int32_t closeCode;  // 0: the page stayed open and ran its list to the end
        std::vector<std::string> requests;
    };
    const std::vector<Case> cases = {
        // Rule 2: only a higher server version; the version file is read without the server flag.
        {u"1¤SYN(1)¤0¤1¤¤2¤2¤¤", "1.5", 6, {"N\\Shop.QPV", "N\\Shop.QPV", "N\\Shop.QZP", "N\\Shop.QZP"}},
        {u"1¤SYN(1)¤0¤1¤¤2¤2¤¤", "1.3", 0, {"N\\Shop.QPV", "N\\Shop.QPV"}},
        {u"1¤SYN(1)¤0¤1¤¤2¤2¤¤", "1.10", 6, {"N\\Shop.QPV", "N\\Shop.QPV", "N\\Shop.QZP", "N\\Shop.QZP"}},
        // Rule 1: any difference, also a lower version.
        {u"1¤SYN(1)¤2¤1¤¤2¤1¤¤", "1.3", 7, {"N\\Shop.QPV", "N\\Shop.QPV", "N\\Shop.QZP", "N\\Shop.QZP"}},
        // Equal texts fetch nothing.
        {u"1¤SYN(1)¤0¤1¤¤2¤1¤¤", "1.4", 0, {"N\\Shop.QPV", "N\\Shop.QPV"}},
        // No version on the server: nothing to fetch, no error.
        {u"1¤SYN(1)¤0¤1¤¤2¤1¤¤", "", 0, {"N\\Shop.QPV", "N\\Shop.QPV"}},
        // Rule 3: no comparison at all.
        {u"1¤SYN(1)¤0¤1¤¤2¤3¤¤", "1.4", 6, {"N\\Shop.QZP", "N\\Shop.QZP"}},
    };
    server.SetList("x");
    PublishPackage("\\Shop.QZP");
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string version = cases[i].version;
        pages.push_back({Check(u"publish " + IntToString(static_cast<int>(i)),
                               [this, version](CMyFormDlg&) { PublishVersion(version); }),
                         {558, Fields(cases[i].parameters)}});
    }
    const auto outcomes = RunCases(pages);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].version + " " + CString(cases[i].parameters).ToUtf8());
        EXPECT_EQ(outcomes[i].requests, cases[i].requests);
        if (cases[i].closeCode != 0) {
            EXPECT_EQ(outcomes[i].closeCode, cases[i].closeCode);
            EXPECT_TRUE(outcomes[i].report.empty()) << Describe(outcomes[i].report);
            EXPECT_EQ(outcomes[i].package, kPackage);
        } else {
            EXPECT_EQ(outcomes[i].report, (std::vector<CString>{u"0", u"", u""}));
            EXPECT_EQ(outcomes[i].package, "-");
        }
    }
}

TEST_F(ProjectUpdateCommandTest, TheModeAndCloseFieldsAreReadAsWrittenNotEvaluated)
{
    struct Case {
        const char16_t* parameters;
        bool packageWaits;
        int32_t closeCode;
        std::vector<std::string> requests;
    };
    const std::vector<Case> cases = {
        // VAR(3) holds 2, but the close field "VAR(3)" is the number 0: close code 6, not 7.
        {u"2¤SYN(1)¤VAR(3)¤1¤¤1¤0¤¤", true, 6, {}},
        {u"2¤SYN(1)¤2¤1¤¤1¤0¤¤", true, 7, {}},
        // The mode field "VAR(3)" is the number 0: a fetch, not an install of what waits.
        {u"VAR(3)¤SYN(1)¤0¤1¤¤1¤0¤¤", false, 6, {"NShop.QZP", "DShop.QZP"}},
    };
    PublishPackage("Shop.QZP");
    server.SetList("Shop.QZP");
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < cases.size(); ++i) {
        const bool waits = cases[i].packageWaits;
        pages.push_back({Check(u"prepare " + IntToString(static_cast<int>(i)),
                               [this, waits](CMyFormDlg&) {
                                   if (waits)
                                       WriteBytes(Incoming("Shop.QZP"), kPackage);
                               }),
                         {33, Fields(u"VAR(3)¤1¤2")},
                         {558, Fields(cases[i].parameters)}});
    }
    const auto outcomes = RunCases(pages);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(CString(cases[i].parameters).ToUtf8());
        EXPECT_EQ(outcomes[i].closeCode, cases[i].closeCode);
        EXPECT_TRUE(outcomes[i].report.empty()) << Describe(outcomes[i].report);
        EXPECT_EQ(outcomes[i].requests, cases[i].requests);
    }
}

TEST_F(ProjectUpdateCommandTest, InstallOnlyClosesForWaitingPackagesWithoutTheServer)
{
    struct Case {
        const char* file;
        const char16_t* linked;
        int32_t closeCode;
    };
    const std::vector<Case> cases = {
        {"Shop.QZP", u"", 6},        // the project's own package
        {"Stock.QZP", u"Stock", 6},  // a linked project's package
        {"Stock.QZP", u"", 0},       // no linked projects: another package is not for this run
        {nullptr, u"Stock", 0},      // nothing waiting
    };
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case c = cases[i];
        pages.push_back({Check(u"prepare " + IntToString(static_cast<int>(i)),
                               [this, c](CMyFormDlg& page) {
                                   std::filesystem::remove(Incoming("Stock.QZP"));
                                   if (c.file != nullptr)
                                       WriteBytes(Incoming(c.file), kPackage);
                                   Query query(page.appState->projectDatabase);
                                   ASSERT_TRUE(SetTerminalParameter(&query, u"LINKED_PROJECTS", c.linked, false));
                               }),
                         {558, Fields(u"2¤SYN(1)¤0¤1¤¤1¤0¤¤")}});
    }
    const auto outcomes = RunCases(pages);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].closeCode != 0) {
            EXPECT_EQ(outcomes[i].closeCode, cases[i].closeCode);
            EXPECT_TRUE(outcomes[i].report.empty()) << Describe(outcomes[i].report);
        } else {
            EXPECT_EQ(outcomes[i].report, (std::vector<CString>{u"0", u"", u""}));
        }
    }
    EXPECT_EQ(outcomes[0].package, kPackage) << "the command installs nothing itself";
    EXPECT_TRUE(server.Requests().empty()) << "mode 2 never contacts the server";
}

TEST_F(ProjectUpdateCommandTest, TheGuardRefusesOnlyWithItsFlagAndUnsentDeviceRows)
{
    AddUnsentRows(true);
    struct Case {
        bool flag;
        const char16_t* orders;  // M_SYN of the device table's row
        std::vector<CString> report;  // empty: the page closed for the update
    };
    const std::vector<Case> cases = {
        {true, u"N",
         {u"-111",
          u"Error updating project!\r\nThis is a safety feature from Quorvel to prevent a project update when there "
          u"is unsynchronized offline data!\r\nPlease contact your software vendor.",
          u"1.2113"}},
        // Unsent rows only in the table of a server-side profile: not looked at.
        {true, u"Y", {}},
        // Without the flag unsent rows do not stop an update.
        {false, u"N", {}},
    };
    std::vector<std::vector<Row>> pages;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case c = cases[i];
        pages.push_back({Check(u"guard " + IntToString(static_cast<int>(i)),
                               [this, c](CMyFormDlg& page) {
                                   WriteBytes(Incoming("Shop.QZP"), kPackage);
                                   page.appState->flags.protectDataOnUpdate = c.flag;
                                   Query query(page.appState->dataDatabase);
                                   ASSERT_TRUE(query.ExecuteWithValues(u"Update \"Orders\" Set M_SYN = ?", {c.orders}));
                               }),
                         {558, Fields(u"2¤SYN(1)¤0¤1¤¤1¤0¤¤")}});
    }
    const auto outcomes = RunCases(pages);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].report, cases[i].report);
        if (cases[i].report.empty()) {
            EXPECT_EQ(outcomes[i].closeCode, 6);
        }
        EXPECT_EQ(outcomes[i].package, kPackage) << "a refused update keeps the package";
    }
}

TEST_F(ProjectUpdateCommandTest, TheGuardReportsATableItCannotRead)
{
    // A device table listed in the design but missing from the data database; its name,
    // quote and all, stays one name in the statement.
    ASSERT_TRUE(project.Insert(u"MFODB", {{u"ODBIDP", u"0"}, {u"ODBNUM", u"0"}, {u"ODBTYP", u"1"}}));
    ASSERT_TRUE(project.Insert(u"MFTAB", {{u"TABIDO", u"7"}, {u"TABTAB", u"Odd\"Name"}, {u"TABIDP", u"0"}}));
    state.flags.protectDataOnUpdate = true;
    const auto outcomes = RunCases({{{558, Fields(u"1¤SYN(1)¤0¤1¤¤1¤0¤¤")}}});
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_EQ(outcomes[0].report.size(), 3u);
    EXPECT_EQ(outcomes[0].report[0], CString(u"-103"));
    EXPECT_EQ(outcomes[0].report[1].Find(u"Error reading table \"Odd\"Name\" data!\r\n"), 0);
    EXPECT_GE(outcomes[0].report[1].Find(u"no such table: Odd\"Name"), 0) << outcomes[0].report[1].ToUtf8();
    EXPECT_EQ(outcomes[0].report[2], CString(u"1.2112"));
    EXPECT_TRUE(outcomes[0].requests.empty()) << "a refused update never reaches the server";
}

TEST_F(ProjectUpdateCommandTest, AProjectNameThatIsNoPlainNameReachesNoFile)
{
    server.SetList("x");
    PublishPackage("..\\Evil.QZP");
    std::vector<std::vector<Row>> pages;
    for (const char16_t* name : {u"..\\Evil", u"a/b", u"C:x", u""})
        pages.push_back({Check(u"name " + CString(name), [this, name](CMyFormDlg&) { state.mainProjectName = name; }),
                         {558, Fields(u"1¤SYN(1)¤0¤1¤¤1¤0¤¤")}});
    const auto outcomes = RunCases(pages);
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.report, (std::vector<CString>{u"-418", u"Invalid project name!", u"1.2119"}));
        EXPECT_TRUE(outcome.requests.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(Host("QClient/Evil.QZP")));
}

}  // namespace
}  // namespace sync_control_test
