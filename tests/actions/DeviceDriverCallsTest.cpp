// The driver calls against simulated drivers in the platform's driver host: each call
// registers, opens, calls and removes its device again; the error texts of a missing
// driver and of failing control calls; the input buffer reaching the logging driver;
// and the RFIDJet library loaded once and kept.
#include "actions/DeviceDriverCalls.h"

#include "platform/DevicePath.h"
#include "platform/DriverHost.h"
#include "platform/LastError.h"
#include "runtime/AppState.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// One control call as the driver saw it. The input is copied because the span handed to IoControl
// only views memory of the caller, while the tests look at the bytes after the call has returned.
struct Call {
    uint32_t code;
    std::vector<std::byte> input;
    bool deviceRegistered;  // the device was registered while the call ran
};

// What a test reads back and sets for its driver. It lives outside the driver because each call
// creates a driver object of its own; the installed factory and the drivers hold it by reference,
// so it must outlive every call made through them. A control call fails when its code equals
// failingCode.
struct DriverRecord {
    std::vector<Call> calls;
    int instances = 0;
    uint32_t failingCode = 0;
    uint32_t failingError = 0;
};

class SimulatedDriver : public platform::StreamDriver {
public:
    SimulatedDriver(DriverRecord& record, CString device) : m_record(record), m_device(std::move(device)) {}
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte>, uint32_t&) override
    {
        // Recorded before the failure check, so failing calls are kept too. The registration has
        // to be asked here, since the device is gone again once the tested function returns.
        m_record.calls.push_back({code, {input.begin(), input.end()}, platform::IsDeviceRegistered(m_device)});
        if (code == m_record.failingCode) {
            // Set even when failingError is 0, so that a failure without an error code does not
            // show an error left by an earlier call.
            platform::SetLastError(m_record.failingError);
            return false;
        }
        return true;
    }

private:
    DriverRecord& m_record;
    CString m_device;
};

class DeviceDriverCallsTest : public testing::Test {
protected:
    void Install(const CString& library, const CString& device, DriverRecord& record)
    {
        // The factory runs later than Install: the device name is captured by copy, as the
        // argument may be a temporary, and the record by reference, so that instances counts every
        // driver created.
        platform::InstallDriverLibrary(library, [&record, device] {
            ++record.instances;
            return std::make_unique<SimulatedDriver>(record, device);
        });
    }
    // The installed factories refer to records local to a test body, so they must not stay behind
    // for the next test.
    void TearDown() override
    {
        platform::RemoveDriverLibrary(u"cxport.dll");
        platform::RemoveDriverLibrary(u"netlog.dll");
    }
};

TEST_F(DeviceDriverCallsTest, AMissingDriverFailsWithTheSystemsTextAndLeavesNothingRegistered)
{
    // The host's own drivers taken away: a device without them.
    platform::RemoveDriverLibrary(u"cxport.dll");
    platform::RemoveDriverLibrary(u"netlog.dll");
    CString error;
    EXPECT_FALSE(CallCxPortDriver(kCxPortStart, error));
    EXPECT_EQ(error, platform::GetSystemMessage(platform::kErrorModNotFound) + u"(126)");
    EXPECT_FALSE(platform::IsDeviceRegistered(u"CTE0:"));
    // Emptied so that the text checked below can only come from the second call.
    error.Empty();
    EXPECT_FALSE(CallNetLogDriver(kNetLogStart, nullptr, 0, error));
    EXPECT_NE(error.Find(u"(126)"), -1);
    EXPECT_FALSE(platform::IsDeviceRegistered(u"NLG0:"));
}

TEST_F(DeviceDriverCallsTest, EachCallRegistersCallsAndRemovesTheDevice)
{
    DriverRecord capture;
    Install(u"cxport.dll", u"CTE0:", capture);
    CString error;
    EXPECT_TRUE(CallCxPortDriver(kCxPortStart, error));
    EXPECT_FALSE(platform::IsDeviceRegistered(u"CTE0:"));
    EXPECT_TRUE(CallCxPortDriver(kCxPortStop, error)) << "a second call works like the first";
    EXPECT_FALSE(platform::IsDeviceRegistered(u"CTE0:"));
    EXPECT_TRUE(error.IsEmpty());
    // Two calls create two drivers: no instance is kept from the first call for the second.
    EXPECT_EQ(capture.instances, 2);
    ASSERT_EQ(capture.calls.size(), 2u);
    EXPECT_EQ(capture.calls[0].code, kCxPortStart);
    EXPECT_EQ(capture.calls[1].code, kCxPortStop);
    EXPECT_TRUE(capture.calls[0].deviceRegistered);
    EXPECT_TRUE(capture.calls[0].input.empty());

    // The logging driver receives the caller's buffer: a UTF-16 text with its zero.
    DriverRecord logging;
    Install(u"netlog.dll", u"NLG0:", logging);
    const char16_t tag[] = u"<b>";
    // The size is in bytes, not characters: three characters and the zero make 4 * 2 = 8.
    EXPECT_TRUE(CallNetLogDriver(kNetLogStartTag, tag, sizeof tag, error));
    ASSERT_EQ(logging.calls.size(), 1u);
    EXPECT_EQ(logging.calls[0].code, kNetLogStartTag);
    ASSERT_EQ(logging.calls[0].input.size(), 8u);
    EXPECT_EQ(std::memcmp(logging.calls[0].input.data(), tag, 8), 0);
    EXPECT_FALSE(platform::IsDeviceRegistered(u"NLG0:"));
}

TEST_F(DeviceDriverCallsTest, FailedControlCallsDescribeTheirError)
{
    DriverRecord capture;
    DriverRecord logging;
    Install(u"cxport.dll", u"CTE0:", capture);
    Install(u"netlog.dll", u"NLG0:", logging);
    const CString notSupported = platform::GetSystemMessage(platform::kErrorNotSupported) + u"(50)";

    // The two functions report differently: for error 50 the port driver gives "50:", the system
    // text and "(50)", the logging driver the same without the prefix. With error 0 the first
    // returns true and no text, the second false and a text ending in "(0)".
    struct Case {
        bool capturePort;
        uint32_t error;
        bool result;
        CString text;
    } cases[] = {
        {true, platform::kErrorNotSupported, false, u"50:" + notSupported},
        {true, 0, true, CString()},  // a failure without an error code counts as done
        {false, platform::kErrorNotSupported, false, notSupported},
        {false, 0, false, platform::GetSystemMessage(0) + u"(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capturePort ? "cxport" : "netlog");
        DriverRecord& record = c.capturePort ? capture : logging;
        // Equal to the code passed below, so the control call fails in each case. The records are
        // shared by the cases, so both fields are set anew each time.
        record.failingCode = 2;
        record.failingError = c.error;
        CString error;
        const bool result = c.capturePort ? CallCxPortDriver(2, error) : CallNetLogDriver(2, nullptr, 0, error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.text);
        EXPECT_FALSE(platform::IsDeviceRegistered(c.capturePort ? u"CTE0:" : u"NLG0:")) << "removed after a failure";
    }
}

TEST_F(DeviceDriverCallsTest, TheRfidJetLibraryIsLoadedOnceAndKept)
{
    // The library path is set through the platform and not through the state, so it is put back at
    // the end for later tests.
    const std::vector<std::filesystem::path> previous = platform::GetLibraryPath();
    testing_support::TempDir folder;
    platform::SetLibraryPath({folder.Path()});
    AppState state;
    const CString missing = LoadRfidJetLibrary(state);
    // The folder is still empty, so the load fails with error 126. The handle stays null, which
    // lets the later call with the same state try again.
    EXPECT_NE(missing.Find(u"(126)"), -1);
    EXPECT_EQ(state.rfidJetLibrary, nullptr);

    // The test library is copied under the file name that the load finds in the folder.
    std::filesystem::copy_file(QCLIENT_FAKEVENDOR_PATH, folder.Path() / "RFIDJetDLL.so");
    EXPECT_EQ(LoadRfidJetLibrary(state), CString());
    platform::ModuleHandle loaded = state.rfidJetLibrary;
    ASSERT_NE(loaded, nullptr);
    // Not looked for again: the library is gone from the path, the handle stays.
    platform::SetLibraryPath({});
    // An empty text means success. A new search would fail here as the first one did, so this
    // shows that the handle in the state is used.
    EXPECT_EQ(LoadRfidJetLibrary(state), CString());
    EXPECT_EQ(state.rfidJetLibrary, loaded);
    platform::SetLibraryPath(previous);
}

}  // namespace
