// What the system command tests share: cases run as MFACT rows on real pages of a fixture
// project (the action-row harness), and a check row that copies the run's error record.
#pragma once

#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "runtime/ErrorRecord.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace system_test {

using namespace on_page_test;
using namespace testing_support;
using Reports = std::vector<std::vector<CString>>;
// Code, message and location of an error record.
using ErrorCopy = std::vector<CString>;

inline ErrorCopy Expect(int code, const CString& message, const CString& location)
{
    return {IntToString(code), message, location};
}

inline ErrorCopy Success()
{
    return {u"0", u"", u""};
}

inline CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// The device's settings file with the given text.
inline void WriteDeviceSettings(const std::string& text)
{
    const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class SystemCommandsTest : public ActionRowsPageTest {
protected:
    // A check row that copies the run's error record into `errors`.
    Row Error()
    {
        return Check(u"error" + IntToString(++m_checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }
    // Sets the error record as a failing action before would have.
    Row Preset()
    {
        return Check(u"preset" + IntToString(++m_checks), [this](CMyFormDlg&) {
            SetError(&state.sharedError, -77, u"earlier", u"9.9", 1);
        });
    }
    // Runs one page of rows; what its reports read.
    Reports RunRows(const std::vector<Row>& rows, const FieldValues& pageValues = {})
    {
        AddCasePage(1, rows, u"X13", pageValues);
        OpenProjectAndData();
        return RunCase(1);
    }

    std::vector<ErrorCopy> errors;

private:
    int m_checks = 0;
};

}  // namespace system_test
