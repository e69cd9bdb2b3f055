// Device identification texts from the device settings file (both forms and the
// hardware form), the empty text without identifiers, the cut of the hardware record,
// the build identification text, and the host's derived forms, which never show the
// machine id. The CRC-32 checks below were computed apart from this code (Python's
// zlib.crc32 over the ASCII text before the last dash).
#include "runtime/DeviceIdentity.h"

#include "platform/DevicePath.h"
#include "support/DeviceFolder.h"
#include "platform/TextRules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& text) { m_temp.WriteFile("Windows/qclient.ini", text); }

    DeviceFolder m_temp;
};

TEST_F(DeviceIdentityTest, IdentificationTextsFromTheSettingsFile)
{
    struct Case {
        const char* settings;
        const char16_t* version;
        const char16_t* expected;
    };
    const Case cases[] = {
        // Application form: the application-specific identifier, upper-cased.
        {"[Device]\nDeviceUniqueId=00112233a4\nPresetId=0A0B0C\nPlatformId=DEAD\n", u"3.0.0",
         u"01-00112233A4-550E67CE"},
        {"[Device]\nDeviceUniqueId=00112233a4\nPresetId=0A0B0C\nPlatformId=DEAD\n", u"", u"01-00112233A4-550E67CE"},
        // The check has no leading zeros.
        {"[Device]\nDeviceUniqueId=0002\n", u"3.0.0", u"01-0002-A93FD3"},
        // Hardware form: three characters compared, so "2.41" counts as "2.4".
        {"[Device]\nDeviceUniqueId=00112233a4\nPresetId=0A0B0C\nPlatformId=dead\n", u"2.4", u"0A0B0C-DEAD-9516DE85"},
        {"[Device]\nDeviceUniqueId=00112233a4\nPresetId=0A0B0C\nPlatformId=dead\n", u"2.41", u"0A0B0C-DEAD-9516DE85"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        EXPECT_EQ(GetDeviceIdText(c.version), CString(c.expected)) << c.settings << CString(c.version);
        EXPECT_EQ(GetDeviceIdText(c.version), GetDeviceIdText(c.version));  // computed the same each time
    }
    WriteSettings("[Device]\nDeviceUniqueId=00112233a4\n");
    EXPECT_EQ(GetDeviceUniqueIdText(), CString(u"00112233A4"));

    // Fallback form: a system that gives no application-specific identifier (this host
    // derives one from its machine id), the preset part instead.
    DeviceIdSources hardwareOnly = PlatformDeviceIdSources();
    hardwareOnly.uniqueId = [](const std::vector<uint8_t>&, uint32_t, std::vector<uint8_t>&) { return false; };
    const Case fallbacks[] = {
        {"[Device]\nPresetId=0a0b0c\nPlatformId=de:ad\n", u"3.0.0", u"02-0A0B0C-73F529A2"},
        {"[Device]\nPresetId=0102030405060708\nPlatformId=AA\n", u"9", u"02-0102030405060708-201CA71D"},
    };
    for (const Case& c : fallbacks) {
        WriteSettings(c.settings);
        EXPECT_EQ(GetDeviceIdText(c.version, hardwareOnly), CString(c.expected)) << c.settings;
    }
}

// Every form a project can ask for on a host without identifiers of its own: none holds
// a piece (eight hexadecimal digits in a row) of the host's machine id, in either case,
// and the hardware form's halves differ from the application form's identifier. The
// fault: the hardware form and the fallback form printed /etc/machine-id's halves.
TEST_F(DeviceIdentityTest, NoFormGivesOutThePiecesOfTheMachineId)
{
    std::ifstream in("/etc/machine-id");
    std::string machine;
    if (!std::getline(in, machine) || machine.size() != 32)
        GTEST_SKIP() << "this host has no machine id";
    for (char& digit : machine)
        digit = ToUpperAscii(digit);
    DeviceIdSources hardwareOnly = PlatformDeviceIdSources();
    hardwareOnly.uniqueId = [](const std::vector<uint8_t>&, uint32_t, std::vector<uint8_t>&) { return false; };
    const struct {
        const char16_t* version;
        DeviceIdSources sources;
        const char* prefix;
    } forms[] = {
        {u"2.4", PlatformDeviceIdSources(), ""},
        {u"2.41", PlatformDeviceIdSources(), ""},
        {u"3.0.0", PlatformDeviceIdSources(), "01-"},
        {u"3.0.0", hardwareOnly, "02-"},
    };
    std::vector<std::string> texts;
    for (const auto& form : forms) {
        const std::string text = GetDeviceIdText(form.version, form.sources).ToUtf8();
        ASSERT_FALSE(text.empty()) << CString(form.version);
        EXPECT_EQ(text.rfind(form.prefix, 0), 0u) << text;
        for (size_t at = 0; at + 8 <= machine.size(); ++at)
            EXPECT_EQ(text.find(machine.substr(at, 8)), std::string::npos)
                << text << " holds " << machine.substr(at, 8);
        texts.push_back(text);
    }
    EXPECT_EQ(texts[0], texts[1]);
    // The fallback form is the hardware form's preset half.
    EXPECT_EQ(texts[3].substr(3, 16), texts[0].substr(0, 16));
    EXPECT_EQ(texts[2].find(texts[0].substr(0, 16)), std::string::npos) << "the two derivations have their own keys";
    EXPECT_EQ(texts[2].find(texts[0].substr(17, 16)), std::string::npos);

    // A device's own identifiers still win.
    WriteSettings("[Device]\nPresetId=0A0B0C\nPlatformId=dead\n");
    EXPECT_EQ(GetDeviceIdText(u"2.4"), CString(u"0A0B0C-DEAD-9516DE85"));
}

TEST_F(DeviceIdentityTest, WithoutIdentifiersTheTextIsEmpty)
{
    DeviceIdSources none;
    none.hardwareId = [](std::vector<uint8_t>&) { return false; };
    none.uniqueId = [](const std::vector<uint8_t>&, uint32_t, std::vector<uint8_t>&) { return false; };
    for (const char16_t* version : {u"3.0.0", u"2.4", u""})
        EXPECT_EQ(GetDeviceIdText(version, none), CString()) << CString(version);
    EXPECT_EQ(GetDeviceUniqueIdText(none), CString());
    EXPECT_EQ(GetDeviceIdText(u"3.0.0", DeviceIdSources{}), CString());  // no export at all
    EXPECT_EQ(BuildIdentificationText(GetDeviceIdText(u"3.0.0", none)), CString(u"\u0006" "000V4.0.0 2020-01-27"));
}

TEST_F(DeviceIdentityTest, HardwareRecordIsCutByItsOwnOffsets)
{
    // Header: size, preset offset 20 length 2, platform offset 22 length 3; then data.
    const std::vector<uint8_t> good = {25, 0, 0, 0, 20, 0, 0, 0, 2, 0, 0, 0, 22, 0, 0, 0, 3, 0, 0, 0,
                                       0xAB, 0x01, 0xC0, 0xFF, 0xEE};
    struct Case {
        std::vector<uint8_t> record;
        bool readable;
        const char16_t* preset;
        const char16_t* platform;
    };
    std::vector<uint8_t> beyond = good;
    beyond[16] = 0xFF;  // platform length far past the record: cut at its end
    beyond[17] = 0xFF;
    beyond[18] = 0xFF;
    beyond[19] = 0xFF;
    std::vector<uint8_t> outside = good;
    outside[4] = 0x00;  // preset offset 0x80000000 lies outside: empty part
    outside[7] = 0x80;
    const Case cases[] = {
        {good, true, u"AB01", u"C0FFEE"},
        {beyond, true, u"AB01", u"C0FFEE"},
        {outside, true, u"", u"C0FFEE"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 19), false, u"", u""},  // shorter than its header
        {{}, false, u"", u""},
    };
    for (const Case& c : cases) {
        DeviceIdSources sources;
        sources.hardwareId = [&c](std::vector<uint8_t>& record) {
            record = c.record;
            return true;
        };
        CString preset;
        CString platformPart;
        EXPECT_EQ(ReadHardwareIdParts(sources, preset, platformPart), c.readable);
        EXPECT_EQ(preset, CString(c.preset));
        EXPECT_EQ(platformPart, CString(c.platform));
    }
}

TEST_F(DeviceIdentityTest, ApplicationDataIsTheBuildsTextUnlessConfigured)
{
    std::vector<uint8_t> seen;
    uint32_t seenVersion = 0;
    DeviceIdSources sources;
    sources.uniqueId = [&](const std::vector<uint8_t>& data, uint32_t version, std::vector<uint8_t>& id) {
        seen = data;
        seenVersion = version;
        id = {0xFF};
        return true;
    };
    EXPECT_EQ(GetDeviceIdText(u"3.0.0", sources), CString(u"01-FF-269D09CA"));
    EXPECT_EQ(seenVersion, 1u);
    ASSERT_EQ(seen.size(), 64u);
    for (uint8_t byte : seen)
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F);
    const std::vector<uint8_t> builtIn = seen;

    WriteSettings("[Keys]\nDeviceIdApplicationData=another application\n");
    GetDeviceUniqueIdText(sources);
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "another application");
    WriteSettings("[Keys]\nDeviceIdApplicationData=\n");
    GetDeviceUniqueIdText(sources);
    EXPECT_EQ(seen, builtIn);
}

TEST(IdentificationTextTest, LengthFieldHasThreeDigits)
{
    EXPECT_EQ(BuildIdentificationText(u"ABCDEFG"), CString(u"\u0006" "007ABCDEFGV4.0.0 2020-01-27"));
    const CString sixteen(u'9', 16);
    EXPECT_EQ(BuildIdentificationText(sixteen), u"\u0006" "016" + sixteen + u"V4.0.0 2020-01-27");
}

}  // namespace
