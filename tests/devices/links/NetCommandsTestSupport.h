// What the tests of the network, radio and device-information commands share: a page
// test whose rows record the error record after each command, the device settings file
// written by the test, and a page with event actions of its own.
#pragma once

#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "runtime/ErrorRecord.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace net_test {

using namespace on_page_test;
using ErrorRow = std::vector<CString>;

inline ErrorRow Expect(int code, const CString& message, const CString& location)
{
    return {IntToString(code), message, location};
}

inline ErrorRow Success()
{
    return {u"0", u"", u""};
}

inline void WriteDeviceSettings(const std::string& text)
{
    const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class NetCommandsTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ActionRowsPageTest::TearDown();
    }

    // A row that records the error record as the last command left it.
    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }

    // Page 1 as the root page with the rows in AfterOpenForm, and actions of its own
    // for the page events given (code, rows).
    void AddEventPage(const std::vector<Row>& rows, const std::vector<std::pair<CString, std::vector<Row>>>& events)
    {
        CString eventList = u"X13";
        for (const auto& event : events)
            eventList += CString(u'\x02') + event.first;
        project.AddPage(1, u"Case 1", true, {{u"PAGEVN", eventList}});
        int order = 0;
        for (const Row& row : rows)
            project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
        project.AddAction(1, -2, u"X13", ++order, kCloseFormCode, u"");
        for (const auto& event : events) {
            int eventOrder = 0;
            for (const Row& row : event.second)
                project.AddAction(1, -2, event.first, ++eventOrder, row.code, row.parameter);
        }
    }

    std::vector<ErrorRow> errors;
    int checks = 0;
};

}  // namespace net_test
