// The system, screen and Wi-Fi information commands (310, 233, 416) as a project runs
// them: platform and processor kinds of this host (checked against the kernel's release
// file and uname) and from the device settings where they set them, the screen metrics that
// leave the error record alone, and the signal strength of the first wireless adapter
// that answers, through stream-driver fakes standing in for "NDS0:" and "UIO1:".
#include "NetCommandsTestSupport.h"

#include "devices/links/vendor/NetworkDrivers.h"
#include "platform/DriverHost.h"
#include "platform/HostNetworkDrivers.h"
#include "platform/LastError.h"
#include "platform/ui/Screen.h"
#include "support/TempDir.h"
#include "support/Tools.h"
#include "platform/TextRules.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>

namespace {

using namespace net_test;

// The adapter names the network driver interface lists.
std::vector<std::u16string> g_adapters;
// The strength each adapter answers; an adapter not listed here fails the query.
std::map<std::u16string, int32_t> g_strengths;

// Stands in for the driver that lists adapters. It reads g_adapters at the time of the call, so a
// Check step can change the list between two commands without registering the device again.
class AdapterNamesDriver : public platform::StreamDriver {
public:
    bool IoControl(uint32_t code, std::span<const std::byte>, std::span<std::byte> output, uint32_t& returned) override
    {
        if (code != IOCTL_NDIS_GET_ADAPTER_NAMES) {
            platform::SetLastError(platform::kErrorInvalidParameter);
            return false;
        }
        // Builds a list in which a zero ends each name and one more zero ends the list: {"WLAN1"}
        // gives 5 + 1 + 1 = 7 units, 14 bytes. With no adapters only the last zero is left, 2
        // bytes.
        std::u16string names;
        for (const auto& name : g_adapters)
            names += name + u'\0';
        names += u'\0';
        // A short output buffer gets a cut list and the call still succeeds; returned tells how
        // many bytes were copied.
        const size_t bytes = std::min(output.size(), names.size() * sizeof(char16_t));
        std::memcpy(output.data(), names.data(), bytes);
        returned = static_cast<uint32_t>(bytes);
        return true;
    }
};

// Stands in for the driver that answers one query about one adapter. The same record goes in and
// comes back, with Data filled in from g_strengths.
class SignalDriver : public platform::StreamDriver {
public:
    bool IoControl(uint32_t code, std::span<const std::byte> input, std::span<std::byte> output, uint32_t& returned) override
    {
        // Both sizes are checked first because the copies below move a whole NDISUIO_QUERY_OID in
        // and out of the spans.
        if (code != IOCTL_NDISUIO_QUERY_OID_VALUE || input.size() < sizeof(NDISUIO_QUERY_OID) ||
            output.size() < sizeof(NDISUIO_QUERY_OID)) {
            platform::SetLastError(platform::kErrorInvalidParameter);
            return false;
        }
        NDISUIO_QUERY_OID query;
        // Copied into a local record, since a span of bytes promises no alignment for reading the
        // struct in place.
        std::memcpy(&query, input.data(), sizeof query);
        const auto found = g_strengths.find(query.ptcDeviceName);
        // An adapter missing from g_strengths fails here, which is how a case plays an adapter
        // that does not answer.
        if (query.Oid != OID_802_11_RSSI || found == g_strengths.end()) {
            platform::SetLastError(platform::kErrorGenFailure);
            return false;
        }
        query.Data = found->second;
        std::memcpy(output.data(), &query, sizeof query);
        returned = sizeof query;
        return true;
    }
};

class DeviceInfoTest : public NetCommandsTest {
protected:
    // The libraries go in before the devices, because RegisterDevice refers to them by name. Index
    // 0 with "NDS" and index 1 with "UIO" give the device names "NDS0:" and "UIO1:".
    void InstallNetworkDrivers()
    {
        platform::InstallDriverLibrary(u"ndis.dll", [] { return std::make_unique<AdapterNamesDriver>(); });
        platform::InstallDriverLibrary(u"ndisuio.dll", [] { return std::make_unique<SignalDriver>(); });
        ndis = platform::RegisterDevice(u"NDS", 0, u"ndis.dll", 0);
        uio = platform::RegisterDevice(u"UIO", 1, u"ndisuio.dll", 0);
        ASSERT_NE(ndis, 0u);
        ASSERT_NE(uio, 0u);
    }
    // Undoes the set-up in reverse: devices first, then the libraries they were registered with. A
    // registration of 0 means none was made, so tests that install no drivers pass through as
    // well. The global tables are emptied because they would otherwise carry over into the next
    // test.
    void TearDown() override
    {
        if (ndis != 0)
            platform::DeregisterDevice(ndis);
        if (uio != 0)
            platform::DeregisterDevice(uio);
        platform::RemoveDriverLibrary(u"ndis.dll");
        platform::RemoveDriverLibrary(u"ndisuio.dll");
        g_adapters.clear();
        g_strengths.clear();
        NetCommandsTest::TearDown();
    }

    platform::DeviceRegistration ndis = 0;
    platform::DeviceRegistration uio = 0;
};

// The processor kind a machine name of uname stands for, written down apart from the
// program's own table: the kinds name x86 (Intel), MIPS, SHx 3 and 4 and ARM; x86-64,
// ARM64 and the rest are kind 0.
CString ProcessorKindOfMachine(const std::string& machine)
{
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return u"4";
    // rfind with position 0 can match only at the start, so this is a prefix test that takes
    // variants too: "mips64" is kind 5 and, further down, "armv7l" is kind 8.
    if (machine.rfind("mips", 0) == 0)
        return u"5";
    if (machine.rfind("sh3", 0) == 0)
        return u"6";
    if (machine.rfind("sh4", 0) == 0)
        return u"7";
    // "arm64" has to be excluded by name as it shares the prefix; "aarch64" does not start with
    // "arm" and falls through to 0 by itself.
    if (machine.rfind("arm", 0) == 0 && machine != "arm64")
        return u"8";
    return u"0";
}

// The host's kernel release and machine as the kernel's own files and uname give them.
std::vector<CString> HostSystemInfo()
{
    std::ifstream release("/proc/sys/kernel/osrelease");
    std::string text;
    std::getline(release, text);
    std::vector<CString> numbers;
    size_t at = 0;
    // Reads up to three numbers separated by dots. "5.15.0-91-generic" gives 5, 15 and 0, and
    // stops at the dash.
    for (int part = 0; part < 3; ++part) {
        size_t end = at;
        while (end < text.size() && IsAsciiDigit(text[end]))
            ++end;
        // A part without digits counts as 0, so a release file that could not be read ends up as
        // 0, 0, 0.
        numbers.push_back(end > at ? CString::FromUtf8(text.substr(at, end - at)) : CString(u"0"));
        // Without a dot no further part follows, and the missing ones are filled with 0: "6.1-rc2"
        // gives 6, 1, 0. There are thus three entries whichever way the loop ends, as the indexing
        // below needs.
        if (end >= text.size() || text[end] != '.') {
            while (numbers.size() < 3)
                numbers.push_back(u"0");
            break;
        }
        at = end + 1;
    }
    const testing_support::ToolResult machine = testing_support::RunTool({"uname", "-m"});
    std::string name = machine.output;
    // uname ends its output with a newline, and the exact comparisons, such as with "i686", would
    // fail on it.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return {u"0", numbers[0], numbers[1], numbers[2], ProcessorKindOfMachine(name)};
}

TEST_F(DeviceInfoTest, PlatformAndProcessorKindsFollowTheHostAndTheSettings)
{
    struct Case {
        const char* settings;
        std::vector<CString> expected;  // platform kind, major, minor, build, processor kind
    };
    // The settings of each case come before these, so a case's own value wins.
    const std::string handheld = "OsPlatformId=3\nPlatformType=PocketPC\nOsMajorVersion=5\nOsMinorVersion=2\n"
                                 "OsBuild=0\nProcessorArchitecture=5\n";
    // Read with the defaults above, PocketPC 5.2 is kind 6, 5.1 is 5 and 4.20 is 4, while version
    // 6.2 is 0. SmartPhone is 3, whatever the letter case of PocketPC, and platform ids 1 and 2
    // give 1 and 2. Architecture 4 also needs the level: 3 gives processor kind 6, 4 gives 7, and
    // 5 gives 0.
    const Case cases[] = {
        {nullptr, HostSystemInfo()},  // no settings: this host, Linux is platform kind 0
        {"", {u"6", u"5", u"2", u"0", u"8"}},  // a PocketPC 5.2 on ARM
        {"PlatformType=pocketpc\nOsMajorVersion=5\nOsMinorVersion=1\nOsBuild=1700\n", {u"5", u"5", u"1", u"1700", u"8"}},
        {"OsMajorVersion=4\nOsMinorVersion=20\nProcessorArchitecture=0\n", {u"4", u"4", u"20", u"0", u"4"}},
        {"PlatformType=SmartPhone\nProcessorArchitecture=1\n", {u"3", u"5", u"2", u"0", u"5"}},
        {"OsMajorVersion=6\nProcessorArchitecture=4\nProcessorLevel=3\n", {u"0", u"6", u"2", u"0", u"6"}},
        {"OsPlatformId=2\nProcessorArchitecture=4\nProcessorLevel=4\n", {u"2", u"5", u"2", u"0", u"7"}},
        {"OsPlatformId=1\nProcessorArchitecture=4\nProcessorLevel=5\n", {u"1", u"5", u"2", u"0", u"0"}},
        {"OsPlatformId=7\nProcessorArchitecture=9\n", {u"0", u"5", u"2", u"0", u"0"}},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        // A null pointer and an empty string differ: null writes empty settings, so the host
        // itself answers, while "" still gets the section header and the handheld defaults.
        const std::string settings = c.settings == nullptr ? std::string() : "[Device]\n" + std::string(c.settings) + handheld;
        // settings is captured by value because it is a local of this loop pass and is gone by the
        // time RunCase runs the step.
        rows.push_back(Check(u"settings" + IntToString(index++), [settings](CMyFormDlg&) { WriteDeviceSettings(settings); }));
        // References 6 to 8 hold a value before: the command empties them.
        for (const char16_t* reference : {u"LVAR(6)", u"LVAR(7)", u"LVAR(8)"})
            rows.push_back({33, CString(reference) + Fields(u"¤1¤\"old\"")});
        rows.push_back({310, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)¤LVAR(6)¤LVAR(7)¤LVAR(8)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)",
                               u"LVAR(8)"}));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<CString> expected = cases[i].expected;
        // The last three references must come back empty in place of "old".
        expected.insert(expected.end(), {u"", u"", u""});
        EXPECT_EQ(reports[i], expected) << i;
        EXPECT_EQ(errors[i], Success()) << i;
    }
}

TEST_F(DeviceInfoTest, ScreenMetricsLeaveTheErrorRecordAlone)
{
    // The project's opening reads the metrics; the test's values come after it.
    const Row metrics = Check(u"metrics", [this](CMyFormDlg&) {
        state.screen.captionHeight = 26;
        state.screen.taskBarHeight = 31;
    });
    // Command 416 runs first only to leave a failure in the error record, as no network drivers
    // are registered in this test. The second Error() must read that same failure after 233; a 233
    // that recorded its own success would show up there.
    AddCasePage(1, {metrics, {416, u""}, Error(), {233, Fields(u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    const ErrorRow failure = Expect(-1, u"Error retrieving wireless devices!", u"1.1391");
    EXPECT_EQ(errors, (std::vector<ErrorRow>{failure, failure}));
    ASSERT_EQ(reports.size(), 1u);
    // 26 and 31 are planted and differ, so swapped caption and task bar heights would be noticed;
    // the other three values are whatever the screen reports.
    EXPECT_EQ(reports[0], (std::vector<CString>{IntToString(ui::GetSystemMetrics(ui::SM_CXSCREEN)),
                                                IntToString(ui::GetSystemMetrics(ui::SM_CYSCREEN)), u"26", u"31",
                                                IntToString(ui::GetSystemMetrics(ui::SM_CXVSCROLL))}));
}

TEST_F(DeviceInfoTest, SignalStrengthOfTheFirstAnsweringAdapterAndItsLevel)
{
    // Registered once for all cases; later only the two global tables change.
    InstallNetworkDrivers();
    struct Case {
        std::vector<std::u16string> adapters;
        std::map<std::u16string, int32_t> strengths;
        std::vector<CString> expected;
    };
    // The second value is a level from 0 to 5. The strengths pin its edges: -91 is level 0 and -90
    // is 1, -85 is still 1 and -81 is already 2. A positive 3 is stored as it is, but with level
    // 0. No answering adapter gives 0 and 0 with success, not an error.
    const Case cases[] = {
        {{u"WLAN1"}, {{u"WLAN1", -85}}, {u"-85", u"1"}},
        {{u"WLAN1"}, {{u"WLAN1", -70}}, {u"-70", u"3"}},
        {{u"WLAN1"}, {{u"WLAN1", -57}}, {u"-57", u"5"}},
        {{u"WLAN1"}, {{u"WLAN1", -91}}, {u"-91", u"0"}},
        {{u"WLAN1"}, {{u"WLAN1", -90}}, {u"-90", u"1"}},
        {{u"WLAN1"}, {{u"WLAN1", -81}}, {u"-81", u"2"}},
        {{u"WLAN1"}, {{u"WLAN1", -67}}, {u"-67", u"4"}},
        {{u"WLAN1"}, {{u"WLAN1", -1}}, {u"-1", u"5"}},
        {{u"WLAN1"}, {{u"WLAN1", 3}}, {u"3", u"0"}},
        // Excluded adapters are never asked, even when they would answer.
        {{u"WWAN1", u"PPTP1"}, {{u"WWAN1", -60}, {u"PPTP1", -60}}, {u"0", u"0"}},
        // An adapter that does not answer is skipped.
        {{u"ASYNCMAC1", u"ETH1", u"WLAN2"}, {{u"WLAN2", -75}}, {u"-75", u"2"}},
        {{}, {}, {u"0", u"0"}},
    };
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        // Swaps in the tables of the case right before its command. c is held by reference, so
        // cases must stay alive until RunCase returns.
        rows.push_back(Check(u"adapters" + IntToString(index++), [&c](CMyFormDlg&) {
            g_adapters = c.adapters;
            g_strengths = c.strengths;
        }));
        rows.push_back({416, Fields(u"LVAR(1)¤LVAR(2)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reports[i], cases[i].expected) << i;
        EXPECT_EQ(errors[i], Success()) << i;
    }
}

// The host's own adapters: "NDS0:" and "UIO1:" of the program read a root folder's
// sys/class/net and proc/net/wireless, as the device settings name it.
TEST_F(DeviceInfoTest, HostAdaptersAndTheirSignalComeFromTheRootFolder)
{
    const platform::HostNetworkDevices host = platform::RegisterHostNetworkDrivers();
    ASSERT_NE(host.adapterNames, 0u);
    ASSERT_NE(host.protocol, 0u);
    // Handing both registrations to the fixture lets its TearDown deregister them, as it does for
    // the fakes.
    ndis = host.adapterNames;
    uio = host.protocol;
    const std::string header = "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                               " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
    struct Adapter {
        const char* name;
        int type;
        int index;
    };
    struct Case {
        const char* name;
        std::vector<Adapter> adapters;  // none: the root has no sys/class/net
        const char* wireless;           // nullptr: no statistics file
        std::vector<CString> expected;
        bool fails;
    };
    // wlan0 has the same type 1 as the wired eth0, so the type alone cannot tell them apart; the
    // statistics file decides which one answers.
    const std::vector<Adapter> usual = {{"lo", 772, 1}, {"eth0", 1, 2}, {"wlan0", 1, 3}, {"WWAN1", 1, 4}};
    // The unsigned level 200 is read as 200 - 256 = -56, level 5. In the order case both adapters
    // have statistics: wlb, with index 2, comes before wla, with index 7, so -80 is expected,
    // where name order would give -60. Missing statistics store 0 and 0 with success, while a
    // missing adapters folder fails and leaves both references at 7.
    const Case cases[] = {
        {"the wireless adapter answers, the wired one and the loopback do not", usual,
         " wlan0: 0000   43.  -67.  -256        0      0      0      0      0        0\n"
         "    lo: 0000   70.  -10.  -256        0      0      0      0      0        0\n",
         {u"-67", u"4"}, false},
        {"an excluded name is never asked", usual,
         " WWAN1: 0000   43.  -60.  -256        0      0      0      0      0        0\n", {u"0", u"0"}, false},
        {"an old driver's unsigned level", usual,
         " wlan0: 0000   43.  200.  0        0      0      0      0      0        0\n", {u"-56", u"5"}, false},
        {"the host's interface order, not the names' order", {{"wlb", 1, 2}, {"wla", 1, 7}},
         "   wla: 0000   43.  -60.  -256    0 0 0 0 0 0\n   wlb: 0000   43.  -80.  -256    0 0 0 0 0 0\n",
         {u"-80", u"2"}, false},
        {"no wireless statistics", usual, nullptr, {u"0", u"0"}, false},
        {"no adapters folder", {}, nullptr, {u"7", u"7"}, true},
    };
    testing_support::TempDir roots;
    std::vector<Row> rows;
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets a numbered root of its own, so files of one cannot reach another. index
        // moves on only at the Check step below, which keeps folder, files and step name on the
        // same number.
        const std::filesystem::path root = roots.Path() / std::to_string(index);
        // Created even when the case has no adapters, so the failing case lacks only sys/class/net
        // and not the root itself.
        std::filesystem::create_directories(root);
        for (const Adapter& adapter : c.adapters) {
            const std::string folder = std::to_string(index) + "/sys/class/net/" + adapter.name + "/";
            roots.WriteFile(folder + "type", std::to_string(adapter.type) + "\n");
            roots.WriteFile(folder + "ifindex", std::to_string(adapter.index) + "\n");
        }
        // The two heading lines come before the adapter lines, as in the kernel's own file.
        if (c.wireless != nullptr)
            roots.WriteFile(std::to_string(index) + "/proc/net/wireless", header + c.wireless);
        // All the roots are on disk before the page runs; this setting alone switches the drivers
        // from one to the next.
        const std::string settings = "[Network]\nHostRoot=" + root.string() + "\n";
        rows.push_back(Check(u"root" + IntToString(index++), [settings](CMyFormDlg&) { WriteDeviceSettings(settings); }));
        // 7 is expected from no successful case, so it shows whether the command stored anything.
        rows.push_back({33, Fields(u"LVAR(1)¤1¤\"7\"")});
        rows.push_back({33, Fields(u"LVAR(2)¤1¤\"7\"")});
        rows.push_back({416, Fields(u"LVAR(1)¤LVAR(2)")});
        rows.push_back(Error());
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(reports[i], cases[i].expected);
        EXPECT_EQ(errors[i], cases[i].fails ? Expect(-1, u"Error retrieving wireless devices!", u"1.1391") : Success());
    }
}

}  // namespace
