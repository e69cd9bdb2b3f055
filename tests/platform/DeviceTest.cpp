// Device identity from the settings file, power requests that reach a stand-in service
// manager only when the settings allow it, and the secret settings with their built-in
// values.
#include "platform/Device.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Settings.h"
#include "support/DeviceFolder.h"
#include "support/StandInTools.h"

#include <gtest/gtest.h>

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& text) { m_temp.WriteFile("Windows/qclient.ini", text); }

    DeviceFolder m_temp;
};

uint32_t Dword(const std::vector<uint8_t>& record, size_t at)
{
    return record[at] | record[at + 1] << 8 | record[at + 2] << 16 | static_cast<uint32_t>(record[at + 3]) << 24;
}

TEST_F(DeviceTest, IdentifiersComeFromTheSettingsFile)
{
    WriteSettings("; device identity\n[device]\n  PresetId = 0A0B0C \r\nPlatformId=de:ad\nDeviceUniqueId=00112233\n"
                  "OemInfo=M3 Orange\nOsMajorVersion=4\n[Other]\nOemInfo=ignored\n");
    std::vector<uint8_t> record;
    ASSERT_TRUE(platform::GetHardwareDeviceId(record));
    ASSERT_EQ(record.size(), 25u);
    EXPECT_EQ(Dword(record, 0), 25u);
    EXPECT_EQ(Dword(record, 4), 20u);
    EXPECT_EQ(Dword(record, 8), 3u);
    EXPECT_EQ(Dword(record, 12), 23u);
    EXPECT_EQ(Dword(record, 16), 2u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 20, record.end()), (std::vector<uint8_t>{10, 11, 12, 0xDE, 0xAD}));

    std::vector<uint8_t> id;
    ASSERT_TRUE(platform::GetDeviceUniqueId({1, 2, 3}, 1, id));
    EXPECT_EQ(id, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33}));
    EXPECT_FALSE(platform::GetDeviceUniqueId({1, 2, 3}, 2, id));
    EXPECT_EQ(platform::GetOemInfo(), CString(u"M3 Orange"));
    EXPECT_EQ(platform::GetPlatformType(), CString(u"PocketPC"));
    EXPECT_EQ(platform::GetOsVersion().major, 4u);
    EXPECT_EQ(platform::GetOsVersion().minor, 2u);
}

TEST_F(DeviceTest, WithoutSettingsTheUniqueIdIsNotOffered)
{
    std::vector<uint8_t> id;
    EXPECT_FALSE(platform::GetDeviceUniqueId({1}, 1, id));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNotSupported);
    EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo", u"default"), CString(u"default"));
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    if (platform::GetHardwareDeviceId(first)) {  // from the host's machine id, when it has one
        ASSERT_TRUE(platform::GetHardwareDeviceId(second));
        EXPECT_EQ(first, second);
        EXPECT_EQ(first.size(), 36u);
    }
}

TEST_F(DeviceTest, PowerRequestsReachTheServiceManagerOnlyWhenTheSettingsAllow)
{
    testing_support::StandInTools tools;
    tools.AddRecorder("systemctl");
    const struct {
        const char* settings;
        uint32_t result;
        std::vector<std::string> calls;
    } cases[] = {
        {"", platform::kErrorAccessDenied, {}},
        {"[Device]\nPowerControl=0\n", platform::kErrorAccessDenied, {}},
        {"[Device]\nPowerControl=1\n", 0, {"systemctl poweroff", "systemctl reboot"}},
    };
    size_t seen = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.settings);
        WriteSettings(test.settings);
        EXPECT_EQ(platform::SetSystemPowerState(platform::kPowerStateOff), test.result);
        // Idle never suspends: it darkens a display that DPMS can switch (50 without one).
        const uint32_t idle = platform::SetSystemPowerState(platform::kPowerStateIdle);
        EXPECT_TRUE(idle == 0 || idle == platform::kErrorNotSupported) << idle;
        EXPECT_EQ(platform::RebootDevice(), test.result == 0);
        if (test.result != 0) {
            EXPECT_EQ(platform::GetLastError(), test.result);
        }
        EXPECT_EQ(platform::SetSystemPowerState(platform::kPowerStateOn), 0u) << "the host is on";
        EXPECT_EQ(platform::SetSystemPowerState(12345), static_cast<uint32_t>(platform::kErrorInvalidParameter));
        const std::vector<std::string> calls = tools.Calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(seen), calls.end()), test.calls);
        seen = calls.size();
    }
    // A service manager that refuses is a failure.
    tools.AddRecorder("systemctl", 1);
    EXPECT_EQ(platform::SetSystemPowerState(platform::kPowerStateOff), static_cast<uint32_t>(platform::kErrorGenFailure));
    EXPECT_FALSE(platform::RebootDevice());
}

TEST_F(DeviceTest, SecretSettingsHaveStableDefaultsAndMayBeReplaced)
{
    const CString stored = platform::GetSecretSetting(platform::SecretSetting::StoredPasswordKey);
    EXPECT_EQ(stored.GetLength(), 20);
    EXPECT_FALSE(platform::GetSecretSetting(platform::SecretSetting::ProjectKey).IsEmpty());
    EXPECT_FALSE(platform::GetSecretSetting(platform::SecretSetting::RequestFieldKey).IsEmpty());
    for (char16_t unit : stored.View()) {
        EXPECT_GT(unit, u' ');
        EXPECT_LT(unit, 0x7F);
    }
    WriteSettings("[Keys]\nProjectKey=replaced-key\nStoredPasswordKey=\n");
    EXPECT_EQ(platform::GetSecretSetting(platform::SecretSetting::ProjectKey), CString(u"replaced-key"));
    EXPECT_EQ(platform::GetSecretSetting(platform::SecretSetting::StoredPasswordKey), stored);  // empty: built-in
    EXPECT_EQ(CString(platform::GetSecretSettingName(platform::SecretSetting::RequestFieldKey)),
              CString(u"RequestFieldKey"));
    EXPECT_EQ(platform::GetKeySetting(u"projectkey", u"x"), CString(u"replaced-key"));
    EXPECT_EQ(platform::GetKeySetting(u"ContainerFixedValues", u"1234"), CString(u"1234"));
}

}  // namespace
