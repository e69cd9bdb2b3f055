// The in-process device manager: registering a device from an installed driver library,
// opening it by name, control calls with and without buffers, the driver's own errors,
// closing and deregistering, and the refusals for missing libraries, taken names and
// stale handles.
#include "platform/DriverHost.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform;

// What a simulated driver saw, shared by the test and every instance it made.
struct DriverLog {
    // Holds one entry for each driver call in order, with its argument: "io 102 3" is control code
    // 102 with three bytes of input. One comparison then checks both the sequence and the values.
    std::vector<std::string> calls;
    std::vector<std::byte> lastInput;
    // The default 0 also matches in IoControl, so a call meant to succeed needs a nonzero code.
    uint32_t failCode = 0;        // control code that fails
    uint32_t failError = 0;       // last error of that failure
    bool failOpen = false;
    bool failInit = false;
};

// Writes each call down before it decides whether to fail, so refused calls appear in the log too.
// The failure switches are read at call time, so a test can flip them while a device is
// registered.
class RecordingDriver : public StreamDriver {
public:
    explicit RecordingDriver(DriverLog& log) : m_log(log) {}
    bool Init(uint32_t context) override
    {
        m_log.calls.push_back("init " + std::to_string(context));
        if (m_log.failInit)
            SetLastError(kErrorGenFailure);
        return !m_log.failInit;
    }
    void Deinit() override { m_log.calls.push_back("deinit"); }
    bool Open(uint32_t access, uint32_t) override
    {
        m_log.calls.push_back("open " + std::to_string(access));
        if (m_log.failOpen)
            SetLastError(kErrorAccessDenied);
        return !m_log.failOpen;
    }
    void Close() override { m_log.calls.push_back("close"); }
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte> output,
                   uint32_t& returned) override
    {
        m_log.calls.push_back("io " + std::to_string(code) + " " + std::to_string(input.size()));
        m_log.lastInput.assign(input.begin(), input.end());
        // A failing call returns before it touches the output buffer or the returned count.
        if (code == m_log.failCode) {
            SetLastError(m_log.failError);
            return false;
        }
        // Answers with the input reversed.
        returned = 0;
        // Bounded by the shorter buffer: "abc" into eight bytes gives "cba" and a count of 3,
        // while into two bytes it would give "cb" and 2.
        for (size_t i = 0; i < input.size() && i < output.size(); ++i)
            output[i] = input[input.size() - 1 - i];
        returned = static_cast<uint32_t>(std::min(input.size(), output.size()));
        return true;
    }

private:
    // Not owned: the log must outlive every driver made on it.
    DriverLog& m_log;
};

class DriverHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory keeps a pointer to this fixture, so TearDown has to remove the library
        // before the fixture is destroyed.
        InstallDriverLibrary(u"probe.dll", [this] { return std::make_unique<RecordingDriver>(log); });
    }
    void TearDown() override { RemoveDriverLibrary(u"probe.dll"); }

    DriverLog log;
};

TEST_F(DriverHostTest, RegisterOpenCallCloseDeregister)
{
    // The prefix and the index form the device name, here PRB0:, and the last argument reaches the
    // driver's Init as its context, logged as "init 7".
    const DeviceRegistration registration = RegisterDevice(u"PRB", 0, u"PROBE.DLL", 7);
    ASSERT_NE(registration, 0u) << "library names are compared without case";
    EXPECT_TRUE(IsDeviceRegistered(u"prb0:"));

    const DeviceFileHandle handle = OpenDevice(u"PRB0:", kGenericRead, kFileShareRead);
    ASSERT_NE(handle, 0u);
    const char input[] = {'a', 'b', 'c'};
    char output[8] = {};
    // Starts at a value the call cannot produce here, so the 3 checked below must have been
    // written by it.
    uint32_t returned = 99;
    EXPECT_TRUE(DeviceIoControl(handle, 102, input, 3, output, sizeof output, &returned));
    EXPECT_EQ(returned, 3u);
    EXPECT_EQ(std::string(output, 3), "cba");
    // No buffers at all; a null input with a length is no input.
    EXPECT_TRUE(DeviceIoControl(handle, 1, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(DeviceIoControl(handle, 101, nullptr, 4, nullptr, 0, nullptr));

    EXPECT_TRUE(CloseDevice(handle));
    EXPECT_FALSE(CloseDevice(handle));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_TRUE(DeregisterDevice(registration));
    EXPECT_FALSE(IsDeviceRegistered(u"PRB0:"));
    // 2147483648 is kGenericRead in decimal. "io 101 0" shows the null input arriving with length
    // 0 despite the 4 passed, and the single "close" shows that the second CloseDevice never
    // reached the driver.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init 7", "open 2147483648", "io 102 3", "io 1 0", "io 101 0",
                                                   "close", "deinit"}));
}

TEST_F(DriverHostTest, RefusalsCarryTheSystemsErrorCodes)
{
    EXPECT_EQ(RegisterDevice(u"XYZ", 0, u"absent.dll", 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorModNotFound);
    EXPECT_FALSE(IsDeviceRegistered(u"XYZ0:"));
    // The library is installed, so this refusal and the next come from the arguments: a prefix of
    // four letters, then an index of 10.
    EXPECT_EQ(RegisterDevice(u"PRBX", 0, u"probe.dll", 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    EXPECT_EQ(RegisterDevice(u"PRB", 10, u"probe.dll", 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);

    EXPECT_EQ(OpenDevice(u"PRB0:", kGenericRead, 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);

    const DeviceRegistration registration = RegisterDevice(u"PRB", 0, u"probe.dll", 0);
    ASSERT_NE(registration, 0u);
    EXPECT_EQ(RegisterDevice(u"prb", 0, u"probe.dll", 0), 0u) << "the name is taken";
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);

    // The driver's own failures and their error codes, 0 included.
    const DeviceFileHandle handle = OpenDevice(u"PRB0:", kGenericRead, 0);
    ASSERT_NE(handle, 0u);
    log.failCode = 104;
    log.failError = kErrorNotSupported;
    EXPECT_FALSE(DeviceIoControl(handle, 104, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), kErrorNotSupported);
    log.failError = 0;
    SetLastError(kErrorGenFailure);
    EXPECT_FALSE(DeviceIoControl(handle, 104, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), 0u) << "the host clears the error before the call";

    // A deregistered device takes its handles with it.
    EXPECT_TRUE(DeregisterDevice(registration));
    // The handle was never closed and code 1 is not the failing code, so only the deregistration
    // can explain this refusal.
    EXPECT_FALSE(DeviceIoControl(handle, 1, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_FALSE(DeregisterDevice(registration));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);

    log.failOpen = true;
    const DeviceRegistration again = RegisterDevice(u"PRB", 0, u"probe.dll", 0);
    ASSERT_NE(again, 0u) << "the name is free again";
    EXPECT_EQ(OpenDevice(u"PRB0:", kGenericRead, 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // A refused open leaves the device registered. It has to go here, or the next registration
    // would fail because the name is taken and not because of Init.
    EXPECT_TRUE(DeregisterDevice(again));

    log.failInit = true;
    EXPECT_EQ(RegisterDevice(u"PRB", 0, u"probe.dll", 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorGenFailure);
    // A driver whose Init fails leaves no device name behind.
    EXPECT_FALSE(IsDeviceRegistered(u"PRB0:"));
}

TEST_F(DriverHostTest, EachRegistrationGetsAFreshDriver)
{
    int made = 0;
    // The factory captures locals by reference and TearDown removes only probe.dll, so this test
    // must remove count.dll itself before it returns.
    InstallDriverLibrary(u"count.dll", [&] {
        ++made;
        return std::make_unique<RecordingDriver>(log);
    });
    for (int round = 0; round < 2; ++round) {
        const DeviceRegistration registration = RegisterDevice(u"CNT", 1, u"count.dll", 0);
        ASSERT_NE(registration, 0u);
        EXPECT_TRUE(IsDeviceRegistered(u"CNT1:"));
        EXPECT_TRUE(DeregisterDevice(registration));
    }
    // Two rounds give exactly two drivers: the factory runs once for each registration, and
    // neither installing the library nor asking for the name runs it.
    EXPECT_EQ(made, 2);
    RemoveDriverLibrary(u"count.dll");
    EXPECT_EQ(RegisterDevice(u"CNT", 1, u"count.dll", 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorModNotFound);
}

}  // namespace
