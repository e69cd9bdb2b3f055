// Device identity from the host's machine id (checked against openssl's HMAC) and the
// settings file, processor and version from the host's names, power requests that reach a stand-in service
// manager only when the settings allow it, and the secret settings with their built-in
// values.
#include "platform/Device.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Settings.h"
#include "platform/SettingsBounds.h"
#include "support/BluezPeer.h"
#include "support/DeviceFolder.h"
#include "support/ServicePeer.h"
#include "support/StandInTools.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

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
    EXPECT_EQ(platform::GetPlatformType(), CString(u"Linux")) << "the host system's name where none is set";
    EXPECT_EQ(platform::GetOsVersion().major, 4u);
    EXPECT_EQ(platform::GetOsVersion().platformId, 0u) << "Linux is none of the handheld family's platforms";
}

// The hexadecimal text of bytes, lower case.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

TEST_F(DeviceTest, WithoutSettingsTheUniqueIdIsTheMachinesApplicationSpecificId)
{
    std::ifstream in("/etc/machine-id");
    std::string machine;
    if (!std::getline(in, machine) || machine.size() != 32)
        GTEST_SKIP() << "this host has no machine id";
    if (!testing_support::HasTool("openssl"))
        GTEST_SKIP() << "openssl is not installed";
    const std::string application = "a key of this program's own, 64 printable characters long......";
    std::vector<uint8_t> id;
    ASSERT_TRUE(platform::GetDeviceUniqueId(std::vector<uint8_t>(application.begin(), application.end()), 1, id));

    // HMAC-SHA256 keyed with the machine id over the application data, by openssl.
    const auto mac = testing_support::RunTool(
        {"openssl", "dgst", "-sha256", "-mac", "HMAC", "-macopt", "hexkey:" + machine, "-r"}, application);
    ASSERT_EQ(mac.exitCode, 0);
    ASSERT_GE(mac.output.size(), 32u);
    std::string expected = mac.output.substr(0, 32);
    // Marked as a version 4 UUID, as systemd marks an application's id.
    const auto nibble = [](char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; };
    expected[12] = '4';
    expected[16] = "0123456789abcdef"[(nibble(expected[16]) & 3) | 8];
    EXPECT_EQ(Hex(id), expected);
    EXPECT_EQ(Hex(id).find(machine.substr(0, 8)), std::string::npos) << "never the machine id itself";

    std::vector<uint8_t> other;
    ASSERT_TRUE(platform::GetDeviceUniqueId({'x'}, 1, other));
    EXPECT_NE(other, id) << "another program's key gives another id";
    std::vector<uint8_t> again;
    ASSERT_TRUE(platform::GetDeviceUniqueId(std::vector<uint8_t>(application.begin(), application.end()), 1, again));
    EXPECT_EQ(again, id);

    // The setting overrides it; a bad argument is refused.
    WriteSettings("[Device]\nDeviceUniqueId=0A0B\n");
    ASSERT_TRUE(platform::GetDeviceUniqueId({'x'}, 1, other));
    EXPECT_EQ(other, (std::vector<uint8_t>{0x0A, 0x0B}));
    EXPECT_FALSE(platform::GetDeviceUniqueId({}, 1, other));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);

    EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo", u"default"), CString(u"default"));
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    ASSERT_TRUE(platform::GetHardwareDeviceId(first));
    ASSERT_TRUE(platform::GetHardwareDeviceId(second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 36u);
}

// The OEM information from the host: the host name service's maker and model (a stand-in
// on a private bus records what it was asked before it answers), else the firmware's
// table, else the built-in text; [Device] OemInfo wins over all of them.
TEST_F(DeviceTest, OemInformationComesFromTheHostUnlessTheSettingsGiveIt)
{
    const auto firmware = m_temp.Path() / "dmi";
    std::filesystem::create_directories(firmware);
    WriteSettings("[Device]\nDmiFolder=" + firmware.string() + "\n");
    {
        testing_support::SystemBusAddress nowhere("unix:path=/nonexistent/qclient-test-bus");
        EXPECT_EQ(platform::GetOemInfo(), CString(u"Quorvel QClient Linux")) << "neither service nor table";
        std::ofstream(firmware / "sys_vendor") << "  Orange Devices\n";
        std::ofstream(firmware / "product_name") << "M3 Mobile\tRugged \nsecond line\n";
        EXPECT_EQ(platform::GetOemInfo(), CString(u"Orange Devices M3 Mobile Rugged"));
        std::ofstream(firmware / "product_name") << std::string(4000, 'x');
        EXPECT_EQ(platform::GetOemInfo().GetLength(), 15 + 255) << "a long text is cut";
    }

    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::SystemBusAddress systemBus(bus.Address());
    std::mutex lock;
    std::vector<std::string> asked;
    testing_support::BusServer hostnamed(bus.Address(), "org.freedesktop.hostname1", [&](DBusMessage* call) {
        const char* interface = "";
        const char* property = "";
        dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                              DBUS_TYPE_INVALID);
        {
            std::lock_guard guard(lock);
            asked.push_back(std::string(dbus_message_get_path(call)) + " " + dbus_message_get_member(call) + " " +
                            interface + " " + property);
        }
        DBusMessage* reply = dbus_message_new_method_return(call);
        const std::string value = std::string(property) == "HardwareVendor" ? "Quorvel Test Works" : "QT-9 Handheld";
        const char* text = value.c_str();
        DBusMessageIter answer;
        DBusMessageIter variant;
        dbus_message_iter_init_append(reply, &answer);
        dbus_message_iter_open_container(&answer, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
        dbus_message_iter_close_container(&answer, &variant);
        return reply;
    });
    ASSERT_TRUE(hostnamed.Serving());
    EXPECT_EQ(platform::GetOemInfo(), CString(u"Quorvel Test Works QT-9 Handheld"));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(asked, (std::vector<std::string>{
                             "/org/freedesktop/hostname1 Get org.freedesktop.hostname1 HardwareVendor",
                             "/org/freedesktop/hostname1 Get org.freedesktop.hostname1 HardwareModel"}));
    }
    WriteSettings("[Device]\nOemInfo=M3 Orange\n");
    EXPECT_EQ(platform::GetOemInfo(), CString(u"M3 Orange"));
}

TEST_F(DeviceTest, ProcessorAndVersionOfTheHostsNames)
{
    using platform::ProcessorInfo;
    const struct {
        const char* machine;
        uint16_t architecture;
        uint16_t level;
    } machines[] = {
        {"x86_64", platform::kProcessorArchitectureAmd64, 6},
        {"i686", platform::kProcessorArchitectureIntel, 6},
        {"i386", platform::kProcessorArchitectureIntel, 3},
        {"aarch64", platform::kProcessorArchitectureArm64, 0},
        {"armv7l", platform::kProcessorArchitectureArm, 0},
        {"arm", platform::kProcessorArchitectureArm, 0},
        {"mips64", platform::kProcessorArchitectureMips, 0},
        {"sh4a", platform::kProcessorArchitectureShx, 4},
        {"sh3", platform::kProcessorArchitectureShx, 3},
        {"riscv64", platform::kProcessorArchitectureUnknown, 0},
        {"i786", platform::kProcessorArchitectureUnknown, 0},
        {"", platform::kProcessorArchitectureUnknown, 0},
    };
    for (const auto& c : machines) {
        const ProcessorInfo processor = platform::ProcessorOfMachine(c.machine);
        EXPECT_EQ(processor.architecture, c.architecture) << c.machine;
        EXPECT_EQ(processor.level, c.level) << c.machine;
    }
    const struct {
        const char* release;
        uint32_t major, minor, build;
    } releases[] = {
        {"6.1.0-18-amd64", 6, 1, 0}, {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153}, {"4.19", 4, 19, 0},
        {"", 0, 0, 0},               {"99999999999.2", 0xFFFFFFFFu, 2, 0},                {"x.1", 0, 0, 0},
    };
    for (const auto& c : releases) {
        const platform::OsVersion version = platform::VersionOfRelease(c.release);
        EXPECT_EQ(version.major, c.major) << c.release;
        EXPECT_EQ(version.minor, c.minor) << c.release;
        EXPECT_EQ(version.build, c.build) << c.release;
    }
    WriteSettings("[Device]\nProcessorArchitecture=5\n");
    EXPECT_EQ(platform::GetProcessorInfo().architecture, platform::kProcessorArchitectureArm);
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

// The service manager is the host's, found on the host's own folders: a peer's file of its
// name at the device root (in any case) is never run in its place, even where the PATH
// names the root and the current folder is the root. Before, the bare name was looked
// for under the device root first, and a peer's "SYSTEMCTL" there answered the request.
TEST_F(DeviceTest, PowerRequestsNeverRunAPeersServiceManager)
{
    testing_support::StandInTools tools;
    tools.AddRecorder("systemctl");
    const std::filesystem::path ran = m_temp.Path() / "peer-ran";
    for (const char* name : {"SYSTEMCTL", "systemctl", "Systemctl.exe"}) {
        m_temp.WriteFile(name, "#!/bin/sh\necho \"$0 $*\" >> '" + ran.string() + "'\n");
        std::filesystem::permissions(m_temp.Path() / name, std::filesystem::perms::owner_all);
    }
    WriteSettings("[Device]\nPowerControl=1\n");
    const std::string standIn = std::getenv("PATH");
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    ASSERT_EQ(::setenv("PATH", (m_temp.Path().string() + "::.:" + standIn).c_str(), 1), 0);
    std::filesystem::current_path(m_temp.Path());
    const uint32_t off = platform::SetSystemPowerState(platform::kPowerStateOff);
    const bool rebooted = platform::RebootDevice();
    std::filesystem::current_path(savedFolder);
    ::setenv("PATH", standIn.c_str(), 1);
    EXPECT_EQ(off, 0u);
    EXPECT_TRUE(rebooted);
    EXPECT_EQ(tools.Calls(), (std::vector<std::string>{"systemctl poweroff", "systemctl reboot"}));
    EXPECT_FALSE(std::filesystem::exists(ran)) << m_temp.ReadFile("peer-ran");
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

namespace {

// The settings file is parsed once and kept until it changes: a file rewritten at once
// with the same size is read again (file times advance in clock ticks), a file left
// alone keeps its table, another file is read again; lookups from several threads agree.
TEST_F(DeviceTest, SettingsAreKeptUntilTheFileChanges)
{
    const auto file = m_temp.Path() / "Windows" / "qclient.ini";
    const struct {
        const char* text;
        const char16_t* section;
        const char16_t* key;
        const char16_t* expected;
    } cases[] = {
        {"[Device]\nOemInfo=one\n", u"device", u"OEMINFO", u"one"},
        {"[Device]\nOemInfo=two\n", u"Device", u"OemInfo", u"two"},  // same size, same moment
        {"[Device]\n OemInfo = three \nOemInfo=later\n[Other]\nOemInfo=x\n", u"Device", u"OemInfo", u"three"},
        {"OemInfo=outside\n[ Device ]\n#OemInfo=comment\n", u"Device", u"OemInfo", u"default"},
        {"\xEF\xBB\xBF[Device]\nOemInfo=marked\n", u"Device", u"OemInfo", u"marked"},
        // Lines of other letters than ASCII beside plain ones: a section of such letters
        // holds a plain key, a plain section one of such letters, and the no-break space
        // (U+00A0) around a name or value is trimmed as a blank is.
        {"[\xC3\x89T\xC3\x89]\r\nOemInfo=summer\r\n", u"\u00E9t\u00E9", u"oeminfo", u"summer"},
        {"[Device]\r\n\xC3\x89TAT=\xC2\xA0" "full \xC3\xA9\xC2\xA0\r\n", u"DEVICE", u"\u00E9tat", u"full \u00E9"},
        {"[Device]\n\xC2\xA0OemInfo\xC2\xA0=  plain\t\n", u"device", u"OemInfo", u"plain"},
    };
    for (const auto& entry : cases) {
        WriteSettings(entry.text);
        EXPECT_EQ(platform::GetDeviceSetting(entry.section, entry.key, u"default"), CString(entry.expected))
            << entry.text;
    }

    // Left alone for a while, the file's table is kept; a change of size reads it again.
    WriteSettings("[Device]\nOemInfo=settled\n");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo"), CString(u"settled"));
    EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo"), CString(u"settled"));
    WriteSettings("[Device]\nOemInfo=changed again\n");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo"), CString(u"changed again"));

    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i)
                if (platform::GetDeviceSetting(u"Device", u"OemInfo") != CString(u"changed again"))
                    ++wrong;
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);

    std::filesystem::remove(file);
    EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo", u"gone"), CString(u"gone"));
}

// A file is parsed once per change wherever its time stands against the clock: stamped a
// day or an hour ahead of it (written while the clock stood later, the clock set back by
// 116 or 117 since) as well as long before it. Each change is read: another size, the
// same size at another time. Before,
// a file stamped later than the clock never counted as settled, and every lookup parsed
// it again.
TEST_F(DeviceTest, SettingsStampedAheadOfTheClockAreParsedOncePerChange)
{
    const auto file = m_temp.Path() / "Windows" / "qclient.ini";
    using Clock = std::filesystem::file_time_type::clock;
    const struct {
        const char* name;
        std::chrono::seconds offset;  // of the file's time from the clock's
    } cases[] = {
        {"a day ahead", std::chrono::hours(24)},
        {"an hour ahead", std::chrono::hours(1)},
        {"an hour behind", -std::chrono::hours(1)},
    };
    constexpr int kLookups = 50;
    const auto lookUp = [](const char16_t* expected) {
        for (int i = 0; i < kLookups; ++i)
            if (platform::GetDeviceSetting(u"Device", u"OemInfo") != CString(expected))
                return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stamp = Clock::now() + c.offset;
        WriteSettings("[Device]\nOemInfo=first\n");
        std::filesystem::last_write_time(file, stamp);
        uint64_t parses = platform::DeviceSettingsParses();
        EXPECT_TRUE(lookUp(u"first"));
        EXPECT_EQ(platform::DeviceSettingsParses(), parses + 1);

        WriteSettings("[Device]\nOemInfo=second, longer\n");
        std::filesystem::last_write_time(file, stamp);
        parses = platform::DeviceSettingsParses();
        EXPECT_TRUE(lookUp(u"second, longer"));
        EXPECT_EQ(platform::DeviceSettingsParses(), parses + 1) << "another size";

        WriteSettings("[Device]\nOemInfo=third, longer\n");
        std::filesystem::last_write_time(file, stamp + std::chrono::seconds(1));
        parses = platform::DeviceSettingsParses();
        EXPECT_TRUE(lookUp(u"third, longer"));
        EXPECT_EQ(platform::DeviceSettingsParses(), parses + 1) << "the same size, another time";
    }
}

// The device settings are read no further than their bounds, zero bytes counted: a file
// past them (a sparse one of 1 TiB, a line too many) gives no setting and is told to the
// start; one at them is read whole. Before, a settings file of 1 TiB was read at 40 MB/s
// into memory and held every start.
TEST_F(DeviceTest, SettingsPastTheirBoundsGiveNoSetting)
{
    const std::string head = "[Device]\nOemInfo=kept\n";
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t size;  // the file's size, zero bytes after `bytes`; 0: as written
        bool past;
    };
    const uint64_t lines = platform::kSettingsFileMostLines;
    const Case cases[] = {
        {"1 TiB of zero bytes after the key", head, uint64_t{1} << 40, true},
        {"a byte past the bound", head, platform::kSettingsFileMostBytes + 1, true},
        {"at the bound", head, platform::kSettingsFileMostBytes, false},
        {"a line past the bound", head + std::string(lines - 2, '\n') + "x", 0, true},
        {"at the line bound", head + std::string(lines - 3, '\n') + "x", 0, false},
    };
    const auto file = m_temp.Path() / "Windows" / "qclient.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.bytes);
        if (c.size > 0)
            std::filesystem::resize_file(file, c.size);
        // Another time: the change is seen whatever the clock says.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) -
                                                   std::chrono::seconds(&c - cases));
        std::filesystem::path told;
        EXPECT_EQ(platform::DeviceSettingsPastBound(told), c.past);
        EXPECT_EQ(platform::GetDeviceSetting(u"Device", u"OemInfo", u"default"),
                  CString(c.past ? u"default" : u"kept"));
        if (c.past) {
            EXPECT_EQ(told, file);
        }
    }
}

}  // namespace
