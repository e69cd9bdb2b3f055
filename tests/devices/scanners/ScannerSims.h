// What the scanner tests share: the folder of the simulated vendor libraries put first on
// the library path, the simulated library reached through the platform loader (the same
// instance the driver loaded, never a copy) with its `Sim_` controls, and the base of
// the tests that run scanner commands as MFACT rows on fixture pages, with their error
// record row and their table of driver failures.
#pragma once

#include "ActionRowsOnPage.h"

#include "devices/scanners/Scanners.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "support/BuildPaths.h"
#include "support/SimLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace scanner_test {

using namespace on_page_test;

using testing_support::HostPost;
using testing_support::HostSetEvent;
using testing_support::kEventHost;
using testing_support::kPostAndEventHost;
using testing_support::kPostHost;
using testing_support::SimLibrary;
using testing_support::Units;

using Reports = std::vector<std::vector<CString>>;

// The input control of the scan pages that have one (CTRL(10)).
constexpr int kInputId = 10;

// The report row of the error record after a command.
inline Row ErrorReport()
{
    return Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"});
}

// A failure of a driver's commands: what the case arranges (on new drivers, a reset
// simulated library and no export hidden), its rows, the error record they end with and
// whether the driver's library is loaded afterwards.
template <typename Test>
struct FailureCase {
    const char* name;
    std::function<void(Test&)> arrange;
    std::vector<Row> rows;
    std::vector<CString> error;
    bool loaded;
};

// The scanner libraries' folder first on the library path; no export hidden.
class SimulatedLibraryPath : public testing_support::SimulatedLibraryFolder {
public:
    SimulatedLibraryPath() : SimulatedLibraryFolder(testing_support::build_paths::qclient_scanner_sim_dir) {}
};

// Scanner commands on fixture pages, with the simulated libraries on the path. The pages
// run on the system clock (their start-up waits for it); reads that the library answers
// end at once, and a read that times out waits its time-out.
class ScannerPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.StartRedirector();
    }
    void TearDown() override
    {
        // The drivers go before the redirector and the libraries' path.
        state.scannerDevices.reset();
        ActionRowsPageTest::TearDown();
    }

    scanners::ScannerDrivers& Drivers() { return scanners::GetScannerDrivers(state); }

    // Page `pageId` (the first one is the root) with an OnScanned event (S_(6)): the rows
    // of AfterOpenForm, then those of OnScanned; with the input control kInputId when asked.
    void AddScanPage(int pageId, const std::vector<Row>& rows, const std::vector<Row>& onScanned,
                     bool inputControl = false)
    {
        project.AddPage(pageId, CString(u"Scan ") + IntToString(pageId), pageId == 1,
                        {{u"PAGEVN", Fields(u"X13¤S_(6)")}});
        if (inputControl)
            project.AddControl(pageId, kInputId, testing_support::kInputControl, u"Code");
        int order = 0;
        for (const Row& row : rows)
            project.AddAction(pageId, -2, u"X13", ++order, row.code, row.parameter);
        order = 0;
        for (const Row& row : onScanned)
            project.AddAction(pageId, -2, u"S_(6)", ++order, row.code, row.parameter);
    }

    // Each case's rows and then the error record's report on a page of its own (pages 1,
    // 2 ...); the project and its data opened.
    template <typename Cases>
    void AddErrorCasePages(const Cases& cases)
    {
        int pageId = 0;
        for (const auto& c : cases) {
            std::vector<Row> rows = c.rows;
            rows.push_back(ErrorReport());
            AddCasePage(++pageId, rows);
        }
        OpenProjectAndData();
    }

    // Runs each case on a page of its own and checks its error record and whether the
    // library stays loaded; `loaded` reads that on the page after the rows (and may note
    // more of the driver's state for `after`, which checks a case further).
    template <typename Test>
    void RunFailureCases(SimLibrary& sim, const std::vector<FailureCase<Test>>& cases, std::function<bool()> loaded,
                         std::function<void(const FailureCase<Test>&)> after = {})
    {
        const FailureCase<Test>* current = nullptr;
        bool wasLoaded = false;
        int pageId = 0;
        for (const FailureCase<Test>& c : cases) {
            std::vector<Row> rows = {Check(u"arrange " + IntToString(++pageId), [&](CMyFormDlg&) {
                state.scannerDevices.reset();
                sim.Reset();
                platform::SetHiddenExports({});
                if (current->arrange)
                    current->arrange(static_cast<Test&>(*this));
            })};
            rows.insert(rows.end(), c.rows.begin(), c.rows.end());
            rows.push_back(ErrorReport());
            rows.push_back(Check(u"state " + IntToString(pageId), [&](CMyFormDlg&) {
                wasLoaded = loaded();
                platform::SetHiddenExports({});
            }));
            AddCasePage(pageId, rows);
        }
        OpenProjectAndData();
        pageId = 0;
        for (const FailureCase<Test>& c : cases) {
            SCOPED_TRACE(c.name);
            current = &c;
            const Reports reports = RunCase(++pageId);
            EXPECT_EQ(LastReport(reports), c.error) << Describe(LastReport(reports));
            EXPECT_EQ(wasLoaded, c.loaded);
            if (after)
                after(c);
        }
    }

    SimulatedLibraryPath m_path;
};

}  // namespace scanner_test
