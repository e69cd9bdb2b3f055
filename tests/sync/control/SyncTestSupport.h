// What the synchronisation control tests share: a fixture project whose pages run MFACT
// rows (the action-row harness), its device root prepared as a device keeps it (the
// request-field key setting, the exchange folders), MFSYN rows written as the designer
// writes them (passwords scrambled with the stored-password key), the hosted dial-up
// service emptied between tests and the second-version test server on a loopback port.
#pragma once

#include "ActionRowsOnPage.h"

#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "platform/DialUp.h"
#include "support/SyncPeer.h"
#include "support/SyncPeerRequests.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sync_control_test {

using namespace on_page_test;

// A key of the right form for the tests; the program has none of its own.
inline constexpr char kTestFieldKey[] = "Kd4Rw8Nq2Zt6Hv0Jx3Mb7Cs1Lp5Fg9Ye2Ua6Oi4Te8Wr3Qn7Bm1Xk0";
inline constexpr char16_t kMakerPassword[] = u"m4ker-Secret";
inline constexpr char16_t kDialPassword[] = u"d1al-Secret";

inline const std::initializer_list<const char16_t*> kErrorRecord = {u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"};

using testing_support::ReadBytes;

// The SYNTMO of a profile whose answers run to many megabytes or whose server stalls.
inline CString LongLinkTimeout()
{
    return CString(std::to_string(testing_support::LongLinkSeconds()));
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

class SyncPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        platform::dialup::ResetService();
        WriteBytes(Host("Windows/qclient.ini"), std::string("[Keys]\r\nSyncRequestFieldKey=") + kTestFieldKey +
                                                    "\r\n" + m_extraSettings);
        for (const char* folder : {"QClient/ToPDA", "QClient/ToPC", "Temp"})
            std::filesystem::create_directories(Host(folder));
        state.messages.SetDefaultCommMessages();
        state.terminalCode = u"42";
        state.identificationText = u"Hand held 7";
    }
    void TearDown() override
    {
        platform::dialup::ResetService();
        ActionRowsPageTest::TearDown();
    }

    std::filesystem::path Host(const std::string& relative) const { return project.DeviceRoot() / relative; }

    // An MFSYN row as the designer stores it.
    void AddProfile(const CString& number, const CString& kind, const CString& port, FieldValues extra = {})
    {
        FieldValues values = {{u"SYNNUM", number},
                              {u"SYNTIP", kind},
                              {u"SYNPRT", port},
                              {u"SYNSRV", u"127.0.0.1"},
                              {u"SYNTMO", u"2"},
                              {u"SYNTNT", u"0"},
                              {u"SYNMPW", ScrambleText(kMakerPassword, StoredPasswordKey())},
                              {u"SYNPWD", ScrambleText(kDialPassword, StoredPasswordKey())}};
        for (auto& value : extra) {
            bool replaced = false;
            for (auto& existing : values)
                if (existing.first == value.first) {
                    existing.second = value.second;
                    replaced = true;
                }
            if (!replaced)
                values.push_back(value);
        }
        ASSERT_TRUE(project.Insert(u"MFSYN", values));
    }

    // Pages 1.. run the cases' rows, each followed by a report of its reads and the error
    // record; the project is opened and the working folder set (\QClient unless given).
    // What each report read.
    std::vector<std::vector<CString>> RunPages(const std::vector<std::vector<Row>>& cases,
                                               std::initializer_list<const char16_t*> reads = {},
                                               const CString& workingFolder = u"\\QClient")
    {
        int pageId = 0;
        for (std::vector<Row> rows : cases) {
            std::vector<const char16_t*> all(reads);
            all.insert(all.end(), kErrorRecord.begin(), kErrorRecord.end());
            CString text;
            for (const char16_t* expression : all) {
                if (!text.IsEmpty())
                    text += u'\x02';
                text += Fields(expression);
            }
            rows.push_back({kReportCode, text});
            AddCasePage(++pageId, rows);
        }
        OpenProjectAndData();
        state.folders.workingFolder = workingFolder;
        std::vector<std::vector<CString>> results;
        for (int page = 1; page <= pageId; ++page)
            results.push_back(LastReport(RunCase(page)));
        return results;
    }

    std::string m_extraSettings;
};

}  // namespace sync_control_test
