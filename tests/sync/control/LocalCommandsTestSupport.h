// What the tests of the commands that need no server share: the synchronisation page
// fixture, pages whose rows run with report rows between them (every report kept, not
// only the last), and the error record read as code, message and location.
#pragma once

#include "SyncTestSupport.h"

#include "platform/Clock.h"
#include "platform/Settings.h"

#include <optional>

#include <string>
#include <vector>

namespace sync_control_test {

// What the reports of one page read, in order.
using PageReports = std::vector<std::vector<CString>>;

inline Row ReportError() { return Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}); }

inline std::vector<CString> ErrorRecord(const char16_t* code, const CString& message, const char16_t* location)
{
    return {code, message, location};
}
inline const std::vector<CString> kNoError = {u"0", u"", u""};

class LocalCommandsTest : public SyncPageTest {
protected:
    // Each case's rows run on a page of its own (pages 1, 2 ...), the project and its data
    // opened once before the first; every report of each page.
    // With exclusiveProject the project database is held in an exclusive transaction,
    // as a project run holds it.
    std::vector<PageReports> RunEach(const std::vector<std::vector<Row>>& cases, bool exclusiveProject = false)
    {
        int pageId = 0;
        for (const std::vector<Row>& rows : cases)
            AddCasePage(++pageId, rows);
        OpenProjectAndData();
        if (exclusiveProject) {
            database.Close();
            EXPECT_TRUE(database.Open(project.ProjectDevicePath(),
                                      platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                      kDatabaseBusyTimeoutMs, true));
        }
        state.folders.workingFolder = u"\\QClient";
        std::vector<PageReports> results;
        for (int page = 1; page <= pageId; ++page)
            results.push_back(RunCase(page));
        return results;
    }
    // Check rows that install a clock standing still at utcMs and take it away again. The
    // page itself runs on the real clock (its waits would never end on a still one); only
    // the rows between the two see the still clock.
    Row FreezeClock(int64_t utcMs)
    {
        return Check(u"freeze clock", [this, utcMs](CMyFormDlg&) {
            m_stillClock.SetUtcMs(utcMs);
            m_clockInUse.emplace(m_stillClock);
        });
    }
    Row ThawClock()
    {
        return Check(u"thaw clock", [this](CMyFormDlg&) { m_clockInUse.reset(); });
    }

    PageReports RunOne(const std::vector<Row>& rows, bool exclusiveProject = false)
    {
        return RunEach({rows}, exclusiveProject).front();
    }

    platform::VirtualClock m_stillClock;
    std::optional<platform::ScopedClock> m_clockInUse;
};

}  // namespace sync_control_test
