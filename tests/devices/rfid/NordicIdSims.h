// The base of the Nordic ID reader tests: commands as MFACT rows on one fixture page over
// the simulated "NordicIDDLL.dll", with a check row that records the shared error after
// each command and the error texts the tests expect.
#pragma once

#include "ScannerSims.h"

#include "devices/rfid/Rfid.h"
#include "runtime/ErrorRecord.h"

namespace scanner_test {

class NordicIdPageTest : public ActionRowsPageTest {
protected:
    using Reports = std::vector<std::vector<CString>>;

    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        sim.Reset();
    }
    void TearDown() override
    {
        state.nordicIdApi.reset();
        ActionRowsPageTest::TearDown();
    }

    // A check row that keeps the shared error (code, message, location) as it stands.
    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            const ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }

    SimulatedLibraryPath m_path;
    SimLibrary sim{u"NordicIDDLL.dll"};
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

// An error as Error() keeps it, and the record of no error.
inline std::vector<CString> Expect(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

inline std::vector<CString> Success()
{
    return {u"0", u"", u""};
}

}  // namespace scanner_test
