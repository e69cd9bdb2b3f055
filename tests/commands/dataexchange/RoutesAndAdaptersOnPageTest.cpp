// The received-file routes and the network adapter list as a project runs them: MFACT
// rows of a fixture project's page on the real executor. The routes are read back from
// the application state; the adapter list is compared with the device settings' simulated
// list and with the host's own interfaces as /sys/class/net and `ip` report them.
#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "support/Tools.h"
#include "platform/TextRules.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

constexpr int kSetRoute = 468;
constexpr int kListAdapters = 430;

class RoutesAndAdaptersOnPageTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        // Simulated adapters left behind would also answer the test that compares with the real
        // host. Removing a file that does not exist is no error, so tests that wrote none pass
        // through here too.
        std::filesystem::remove(platform::ResolvePath(platform::kDeviceSettingsFile));
        ActionRowsPageTest::TearDown();
    }

    void WriteDeviceSettings(const std::string& text)
    {
        const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
        // An output stream creates the file but not its folders, so these come first.
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before an action reads it. Opening truncates, so each call replaces the earlier
        // settings.
        std::ofstream(file, std::ios::binary) << text;
    }
};

Row Route(const char16_t* prefix, const char16_t* folder)
{
    // An empty folder becomes an empty field rather than an empty text literal: Route(u"X", u"")
    // gives "X"¤ with nothing after the separator.
    return {kSetRoute, Fields((CString(u"\"") + prefix + u"\"¤" + (*folder ? u"\"" + CString(folder) + u"\"" : CString()))
                                  .GetString())};
}

// The routes as "prefix>folder" texts, in order.
std::vector<std::string> RoutesOf(const AppState& state)
{
    // Prefixes and folders are parallel arrays, and only the first Count() entries are read, since
    // the capacity can be larger than the count.
    std::vector<std::string> routes;
    for (int index = 0; index < state.receivedFileRoutes.Count(); ++index)
        routes.push_back(state.receivedFileRoutes.prefixes[static_cast<size_t>(index)].ToUtf8() + ">" +
                         state.receivedFileRoutes.folders[static_cast<size_t>(index)].ToUtf8());
    return routes;
}

TEST_F(RoutesAndAdaptersOnPageTest, RoutesKeepOneEntryPerPrefixInTheOrderFirstAdded)
{
    state.receivedFileRoutes = ReceivedFileRoutes();
    // A and B are added, then a as an entry of its own because case counts. The second A replaces
    // its folder in place, X with no folder adds nothing, and B with no folder is removed. A and a
    // remain.
    RunAll({{Route(u"A", u"\\F1"), Route(u"B", u"\\G"), Route(u"a", u"\\L"), Route(u"A", u"\\F2"),
             Route(u"X", u""), Route(u"B", u"")}});
    EXPECT_EQ(RoutesOf(state), (std::vector<std::string>{"A>\\F2", "a>\\L"}));
    EXPECT_EQ(state.receivedFileRoutes.capacity, 10);
}

TEST_F(RoutesAndAdaptersOnPageTest, EleventhRouteDoublesTheRoomAndKeepsTheOrder)
{
    state.receivedFileRoutes = ReceivedFileRoutes();
    std::vector<Row> rows;
    std::vector<std::string> expected;
    std::vector<CString> names;
    // P0 to P10 are eleven routes, one more than the starting room of 10, so the last one forces
    // the growth to 20.
    for (int index = 0; index < 11; ++index)
        names.push_back(u"P" + IntToString(index));
    for (const CString& name : names) {
        rows.push_back(Route(name.GetString(), (u"\\D" + name).GetString()));
        expected.push_back(name.ToUtf8() + ">\\D" + name.ToUtf8());
    }
    // Reported after the last route, so the code shows that the addition which needed more room
    // succeeded.
    rows.push_back(Report({u"ERRORCODE"}));
    const std::vector<Reports> results = RunAll({rows});
    EXPECT_EQ(RoutesOf(state), expected);
    EXPECT_EQ(state.receivedFileRoutes.capacity, 20);
    EXPECT_EQ(Describe(results[0][0]), "[0]");
}

Row ListAdapters(const char16_t* separator)
{
    // The separator is inserted as expression text, so callers bring their own quotes, as in
    // u"\"|\"". An empty string leaves the field empty.
    return {kListAdapters, Fields((CString(u"VAR(1)¤VAR(2)¤VAR(3)¤") + separator).GetString())};
}

TEST_F(RoutesAndAdaptersOnPageTest, SimulatedAdaptersGiveTheirAddressTexts)
{
    struct AdapterCase {
        const char* name;
        std::string settings;
        const char16_t* separator;
        const char* expected;  // VAR(1), VAR(2), VAR(3), ERRORCODE, IERRORCODE
    };
    const std::vector<AdapterCase> cases = {
        {"address text", "Count=2\nAdapter1=00 1A 2B 3C 4D 5E,10.0.0.7\nAdapter2=,\n", u"",
         "[00:1A:2B:3C:4D:5E][10.0.0.7][1][0][]"},
        {"first without an IPv4 address", "Count=2\nAdapter1=0A0B0C0D0E0F,\nAdapter2=010203040506,192.168.1.2\n",
         u"\"<13><10>\"", "[0A:0B:0C:0D:0E:0F\r\n01:02:03:04:05:06][192.168.1.2][2][0][]"},
        {"second without an IPv4 address", "Count=2\nAdapter1=0A0B0C0D0E0F,1.2.3.4\nAdapter2=010203040506,\n",
         u"\"|\"", "[0A:0B:0C:0D:0E:0F|01:02:03:04:05:06][1.2.3.4|][2][0][]"},
        {"no physical addresses", "Count=1\nAdapter1=,127.0.0.1\n", u"", "[][][0][0][]"},
        {"no memory", "Count=1\nFailure=memory\n", u"", "[old][old][old][-5][1.1491]"},
        {"query refused", "Count=1\nFailure=query\n", u"", "[old][old][old][-5][1.1492]"},
    };
    std::vector<std::vector<Row>> pages;
    for (const AdapterCase& c : cases) {
        // The variables start as "old", so the two failure cases can show that a failed action
        // leaves them untouched, while the case without physical addresses overwrites them with
        // empty texts and 0.
        pages.push_back({{33, Fields(u"VAR(1)¤1¤\"old\"")},
                         {33, Fields(u"VAR(2)¤1¤\"old\"")},
                         {33, Fields(u"VAR(3)¤1¤\"old\"")},
                         ListAdapters(c.separator),
                         Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"ERRORCODE", u"IERRORCODE"})});
    }
    int pageId = 0;
    for (const std::vector<Row>& rows : pages)
        AddCasePage(++pageId, rows);
    OpenProjectAndData();
    // The numbering starts again so that each case meets the page built for it; both loops must
    // run in the same order.
    pageId = 0;
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings change between cases while the project stays open, so the expected results
        // hold only if the action reads the file when it runs.
        WriteDeviceSettings("[NetworkAdapters]\n" + c.settings);
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(Describe(reports[0]), c.expected);
    }
}

std::string ReadText(const std::filesystem::path& file)
{
    // Only the first line is returned, without its line end. A file that cannot be read gives an
    // empty text, which the caller treats as having no address.
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

std::string Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    // Output is appended by the number of bytes read, as the buffer is not null-terminated. The
    // exit status is dropped, so a failed command merely yields less text.
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    pclose(pipe);
    return output;
}

TEST_F(RoutesAndAdaptersOnPageTest, HostAdaptersAgreeWithTheSystemsInterfaces)
{
    // The system's view: interfaces by index with a link-layer address, except the
    // loopback; the first IPv4 address of each from `ip -o -4 addr`.
    if (!testing_support::HasTool("ip"))
        GTEST_SKIP() << "ip (iproute2) is not installed";
    // Directory iteration has no defined order; keying the map by interface index gives the
    // ascending order in which the action is expected to list adapters.
    std::map<int, std::string> addresses;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        const std::string type = ReadText(entry.path() / "type");
        const std::string length = ReadText(entry.path() / "addr_len");
        if (type == "772" || length.empty() || length == "0")
            continue;
        std::string address = ReadText(entry.path() / "address");
        for (char& c : address)
            c = ToUpperAscii(c);
        // Address and name share one string. An address holds only hexadecimal digits and colons,
        // so the first equals sign is the border when it is split again below.
        addresses[std::stoi(ReadText(entry.path() / "ifindex"))] = address + "=" + entry.path().filename().string();
    }
    std::map<std::string, std::string> ipByName;
    std::istringstream lines(Shell("ip -o -4 addr 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, name, family, address;
        words >> index >> name >> family >> address;
        if (!ipByName.count(name))
            ipByName[name] = address.substr(0, address.find('/'));
    }
    std::string expectedAddresses, expectedIps;
    for (const auto& [index, entry] : addresses) {
        const std::string address = entry.substr(0, entry.find('='));
        const std::string name = entry.substr(entry.find('=') + 1);
        if (!expectedAddresses.empty())
            expectedAddresses += ";";
        expectedAddresses += address;
        // This has to follow the action's own separator rule, which looks at the text so far and
        // not at the position: leading interfaces without an IPv4 address add nothing, later ones
        // add a bare separator.
        if (!expectedIps.empty())
            expectedIps += ";";
        expectedIps += ipByName.count(name) ? ipByName[name] : "";
    }
    // No settings file is written in this test, so the action reports the host's real interfaces.
    const std::vector<Reports> results =
        RunAll({{ListAdapters(u"\";\""), Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"ERRORCODE"})}});
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0][0].ToUtf8(), expectedAddresses);
    EXPECT_EQ(results[0][0][1].ToUtf8(), expectedIps);
    EXPECT_EQ(results[0][0][2].ToUtf8(), std::to_string(addresses.size()));
    EXPECT_EQ(results[0][0][3], u"0");
}

}  // namespace
}  // namespace on_page_test
