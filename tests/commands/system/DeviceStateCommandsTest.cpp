// Battery figures (199) from trees of the host's power supply folders, the power requests (295) that
// reach a stand-in service manager only when the device settings allow it, the
// display orientation (335), the thread priority (372), the recognizer's flag (266) and
// the clipboard text (124), each run as MFACT rows on a real page; the display turned on
// a portrait and on a landscape panel.
#include "SystemCommandTestSupport.h"

#include "commands/system/PowerCommands.h"
#include "platform/Device.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "support/StandInTools.h"
#include "support/TempDir.h"
#include "voice/VoiceEngine.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace system_test {
namespace {

class DeviceStateTest : public SystemCommandsTest {
protected:
    void TearDown() override
    {
        platform::SetHiddenExports({});
        WriteDeviceSettings("");
        SystemCommandsTest::TearDown();
    }
    static Row Battery()
    {
        CString fields;
        for (int index = 1; index <= 17; ++index)
            fields += (index > 1 ? u"\x02" : u"") + CString(u"LVAR(") + IntToString(index) + u")";
        return {199, fields};
    }
    static Row ReadBattery()
    {
        return Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)", u"LVAR(6)", u"LVAR(7)", u"LVAR(8)",
                       u"LVAR(9)", u"LVAR(10)", u"LVAR(11)", u"LVAR(12)", u"LVAR(13)", u"LVAR(14)", u"LVAR(15)",
                       u"LVAR(16)", u"LVAR(17)"});
    }
};

TEST_F(DeviceStateTest, BatteryStateCodesFollowTheFlagBitsInOrder)
{
    struct Case {
        uint8_t flag;
        int32_t main;
        int32_t backup;
    };
    const Case cases[] = {{9, 5, 1},   {8, 4, 4},    {0, -1, -1},  {128, 128, 128}, {10, 6, 2},
                          {12, 7, 3},  {1, 1, 1},    {2, 2, 2},    {4, 3, 3},       {136, 128, 4}};
    for (const Case& item : cases) {
        SCOPED_TRACE(static_cast<int>(item.flag));
        EXPECT_EQ(BatteryStateCode(item.flag), item.main);
        EXPECT_EQ(BackupBatteryStateCode(item.flag), item.backup);
    }
}

// A power supply folder as the host's kernel lays it out: one folder per supply, one small
// file per attribute.
using Supply = std::vector<std::pair<std::string, std::string>>;
using SupplyTree = std::vector<std::pair<std::string, Supply>>;

std::filesystem::path WriteSupplyTree(const std::string& name, const SupplyTree& tree)
{
    const std::filesystem::path folder = platform::ResolvePath(u"\\supplies") / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [entry, files] : tree) {
        std::filesystem::create_directories(folder / entry);
        for (const auto& [file, value] : files)
            std::ofstream(folder / entry / file) << value << "\n";
    }
    return folder;
}

TEST_F(DeviceStateTest, BatteryFiguresComeFromTheHostsPowerSupplies)
{
    const Supply mainsOn = {{"type", "Mains"}, {"online", "1"}};
    const Supply mainsOff = {{"type", "Mains"}, {"online", "0"}};
    struct Case {
        const char* name;
        SupplyTree tree;
        std::vector<CString> figures;  // the 17 references in order
    };
    const Case cases[] = {
        {"charging",
         {{"AC", mainsOn},
          {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "72"}, {"voltage_now", "4100000"},
                    {"current_now", "1500000"}, {"temp", "301"}, {"technology", "Li-ion"}}}},
         {u"1", u"5", u"72", u"-1", u"-1", u"4100", u"1500", u"0", u"0", u"0", u"30", u"4", u"128", u"-1", u"-1",
          u"-1", u"0"}},
        {"discharging",
         {{"ADP1", mainsOff},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "50"}, {"capacity_level", "Normal"},
                    {"energy_now", "20000000"}, {"energy_full", "40000000"}, {"power_now", "10000000"},
                    {"voltage_now", "11100000"}, {"temp", "253"}, {"technology", "Li-poly"}}}},
         {u"0", u"-1", u"50", u"7200", u"14400", u"11100", u"-900", u"0", u"0", u"0", u"25", u"5", u"128", u"-1",
          u"-1", u"-1", u"0"}},
        // No adapter reports itself: the discharging battery says the line is off. The
        // driver's own sign of the current does not matter.
        {"low",
         {{"BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "20"}, {"time_to_empty_now", "1800"},
                    {"current_now", "120000"}, {"current_avg", "-100000"}}}},
         {u"0", u"2", u"20", u"1800", u"-1", u"0", u"-120", u"-100", u"0", u"0", u"0", u"-1", u"128", u"-1", u"-1",
          u"-1", u"0"}},
        {"critical",
         {{"AC", mainsOff},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "3"}, {"capacity_level", "Critical"},
                    {"temp", "-15"}, {"technology", "NiMH"}}}},
         {u"0", u"3", u"3", u"-1", u"-1", u"0", u"0", u"0", u"0", u"0", u"-1", u"3", u"128", u"-1", u"-1", u"-1",
          u"0"}},
        // A desktop on mains: the record's "no battery" form, no figures made up.
        {"no battery",
         {{"AC", mainsOn}},
         {u"1", u"128", u"-1", u"-1", u"-1", u"0", u"0", u"0", u"0", u"0", u"0", u"-1", u"128", u"-1", u"-1", u"-1",
          u"0"}},
        // A wireless mouse's battery is not the system's, nor is a battery slot left empty;
        // a host without a battery runs on mains (a regression: the line read -1).
        {"peripheral only",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "40"}}},
          {"BAT0", {{"type", "Battery"}, {"present", "0"}}}},
         {u"1", u"128", u"-1", u"-1", u"-1", u"0", u"0", u"0", u"0", u"0", u"0", u"-1", u"128", u"-1", u"-1", u"-1",
          u"0"}},
        {"no power supply entries",
         {},
         {u"1", u"128", u"-1", u"-1", u"-1", u"0", u"0", u"0", u"0", u"0", u"0", u"-1", u"128", u"-1", u"-1", u"-1",
          u"0"}},
    };
    std::vector<Row> rows;
    for (const Case& item : cases) {
        const std::filesystem::path folder = WriteSupplyTree(item.name, item.tree);
        rows.push_back(Check(CString::FromUtf8(item.name), [folder](CMyFormDlg&) {
            WriteDeviceSettings("[Device]\nPowerSupplies=" + folder.string() + "\n");
        }));
        rows.push_back(Battery());
        rows.push_back(ReadBattery());
    }
    rows.push_back(Error());
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(reports[index], cases[index].figures) << cases[index].name;
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
}

TEST_F(DeviceStateTest, BatteryOfThisHostIsReportedOnlyWhenItHasOne)
{
    // The real power supply class: a host without a system battery (a desktop, a
    // container, CI) gets "no battery", never invented figures.
    bool hasBattery = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", error)) {
        std::ifstream type(entry.path() / "type");
        std::ifstream scope(entry.path() / "scope");
        std::string typeText;
        std::string scopeText = "System";
        std::getline(type, typeText);
        std::getline(scope, scopeText);
        hasBattery = hasBattery || (typeText == "Battery" && scopeText != "Device");
    }
    if (error)
        GTEST_SKIP() << "this host has no power supply class";
    const Reports reports = RunRows({Battery(), Report({u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"}), Error()});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
    if (hasBattery) {
        EXPECT_NE(reports[0][0], u"128");
    } else {
        EXPECT_EQ(reports[0], (std::vector<CString>{u"128", u"-1", u"-1"}));
    }
}

TEST_F(DeviceStateTest, BatteryFailuresWriteNoReference)
{
    const Row unavailable = Check(u"unavailable", [](CMyFormDlg&) {
        WriteDeviceSettings("[Device]\nPowerSupplies=" + (platform::ResolvePath(u"\\no such folder")).string() + "\n");
    });
    const Row hidden = Check(u"hidden", [](CMyFormDlg&) {
        WriteDeviceSettings("");
        platform::SetHiddenExports({"GetSystemPowerStatusEx2"});
    });
    const Reports reports = RunRows({{33, Fields(u"LVAR(1)¤1¤\"kept\"")}, unavailable, Battery(), Error(), hidden,
                                     Battery(), Error(), Report({u"LVAR(1)"})});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Expect(-1, u"Error retrieving battery status information!", u"1.587"));
    EXPECT_EQ(errors[1][0], u"-804");
    EXPECT_EQ(errors[1][2], u"1.1241");
    EXPECT_EQ(errors[1][1].Find(u"Unable to load function 'GetSystemPowerStatusEx2' from coredll.dll!\r\n"), 0);
    EXPECT_EQ(reports, (std::vector<std::vector<CString>>{{u"kept"}}));
}

TEST_F(DeviceStateTest, PowerOptionsReachTheServiceManagerOnlyWhenAllowedAndLeaveTheErrorRecord)
{
    testing_support::StandInTools tools;
    tools.AddRecorder("systemctl");
    struct Case {
        const char16_t* option;
        const char* call;  // with power control allowed; none when refused
    };
    const Case cases[] = {{u"3", nullptr},
                          {u"6", nullptr},
                          {u"2", "systemctl poweroff"},
                          // Idle darkens the display and never suspends the host.
                          {u"4", nullptr},
                          {u"2°101+°1013", nullptr},
                          {u"1", "systemctl reboot"}};
    // Refused first (no setting), then allowed.
    std::vector<std::vector<std::string>> seen;
    std::vector<std::vector<std::string>> expected;
    std::vector<std::string> calls;
    std::vector<Row> rows{Preset()};
    for (const bool allowed : {false, true}) {
        if (allowed)
            rows.push_back(Check(u"allow", [](CMyFormDlg&) { WriteDeviceSettings("[Device]\nPowerControl=1\n"); }));
        for (const Case& item : cases) {
            rows.push_back({295, Fields(item.option)});
            rows.push_back(Check(CString(allowed ? u"allowed" : u"refused") + item.option,
                                 [&](CMyFormDlg&) { seen.push_back(tools.Calls()); }));
            if (allowed && item.call != nullptr)
                calls.push_back(item.call);
            expected.push_back(calls);
        }
    }
    rows.push_back(Error());
    RunRows(rows);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-77, u"earlier", u"9.9")}));
}

TEST_F(DeviceStateTest, DisplayThreadPriorityAndRecognizerFlag)
{
    const ui::ScreenProfile before = ui::GetScreenProfile();
    std::vector<std::pair<int, int>> screens;
    std::vector<int> priorities;
    std::vector<bool> flags;
    const Row record = Check(u"record", [&](CMyFormDlg& page) {
        const ui::ScreenProfile profile = ui::GetScreenProfile();
        screens.emplace_back(profile.width, profile.height);
        priorities.push_back(platform::GetThreadPriority());
        flags.push_back(voice::EngineOf(*page.appState).acceptBelowThreshold);
    });
    const Row noTurn = Check(u"no turn", [](CMyFormDlg&) { WriteDeviceSettings("[Device]\nRotations=0,90\n"); });
    RunRows({{335, u"2"}, Error(), {372, u"4"}, {266, u"0"}, record, {335, u"7"}, Error(), {372, u"8"}, {266, u"1"},
             record, {372, u"0"}, Error(), {372, u"9"}, Error(), {266, u"2"}, record, noTurn, {335, u"3"}, Error(),
             record, {335, u"1"}, {372, u"4"}});
    ui::SetScreenProfile(before);
    EXPECT_EQ(screens, (std::vector<std::pair<int, int>>{{320, 240}, {240, 320}, {240, 320}, {240, 320}}));
    EXPECT_EQ(priorities, (std::vector<int>{3, 7, 7, 7}));
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false, false}));
    const CString invalid = u"Error setting thread priority!\r\nInvalid Priority Level Specifyed!";
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success(), Expect(-1, invalid, u"1.1378"),
                                              Expect(-1, invalid, u"1.1378"), Expect(-1, u"Not suported", u"1.1184")}));
}

// The size a PNG file gives in its header ("W x H"), read from the file's bytes.
std::string PictureSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return "no picture";
    auto number = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    return std::to_string(number(16)) + " x " + std::to_string(number(20));
}

// 335 turns the display from the panel's own orientation, whatever its shape: on a
// portrait and on a landscape panel, 90 and 270 degrees swap the screen's width and
// height and raise X14 on a page laid out again for the other orientation (rotation mode
// 2), 180 keeps them and raises nothing, and 0 after a turn gives the panel's own size
// again. The picture (--screenshot) always has the panel's size, and the page's Button
// moves with the page's layout. The fault: a landscape panel took 90 degrees for its own
// shape (no swap, no X14) and 0 after a turn as portrait.
class DisplayTurnTest : public DeviceStateTest, public testing::WithParamInterface<bool> {};

TEST_P(DisplayTurnTest, TheTurnIsCountedFromThePanelsOwnOrientation)
{
    const bool landscapePanel = GetParam();
    const ui::ScreenProfile before = ui::GetScreenProfile();
    ui::SetScreenProfile(landscapePanel ? ui::ScreenProfile::Portrait240().Landscape()
                                        : ui::ScreenProfile::Portrait240());
    state.scaling.rotationMode = 2;  // the project parameter ROT_MOD
    project.AddControl(1, 7, kButtonControl, u"Tap",
                       {{u"PGDXPS", u"20"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"90"}, {u"PGDHGT", u"50"},
                        {u"PGDTXT", u"Tap"}});
    int raised = 0;
    std::vector<std::string> seen;
    const testing_support::TempDir folder;
    const std::string picture = (folder.Path() / "turned.png").string();
    auto look = [&](int degrees) {
        return Check(u"look " + IntToString(degrees), [&, degrees](CMyFormDlg& page) {
            ui::PumpMessages();  // the page's answer to the turn
            ui::RECT button{};
            for (ui::HWND child : ui::GetChildWindows(page.GetSafeHwnd()))
                if (ui::GetWindowText(child) == u"Tap")
                    ui::GetWindowRect(child, &button);
            const ui::ScreenProfile profile = ui::GetScreenProfile();
            EXPECT_TRUE(ui::SaveScreenshot(picture));
            seen.push_back(std::to_string(degrees) + ": screen " + std::to_string(profile.width) + " x " +
                           std::to_string(profile.height) + ", picture " + PictureSize(picture) + ", Button at " +
                           std::to_string(button.left) + "," + std::to_string(button.top) + " " +
                           std::to_string(button.Width()) + " x " + std::to_string(button.Height()) + ", X14 " +
                           std::to_string(raised));
            raised = 0;
        });
    };
    const Row upright = Check(u"upright", [&](CMyFormDlg&) {
        ui::PumpMessages();
        raised = 0;
    });
    const Row x14 = Check(u"x14", [&](CMyFormDlg&) { ++raised; });
    const std::vector<Row> rows = {look(0),   {335, u"2"}, look(90),    {335, u"1"}, upright,   {335, u"3"},
                                   look(180), {335, u"1"}, upright,     {335, u"4"}, look(270), {335, u"1"},
                                   look(0),   Error()};
    project.AddPage(1, u"Case 1", true, {{u"PAGEVN", CString(u"X13") + kSeparator + u"X14"}});
    int order = 0;
    for (const Row& row : rows)
        project.AddAction(1, -2, u"X13", ++order, row.code, row.parameter);
    project.AddAction(1, -2, u"X13", ++order, kCloseFormCode, u"");
    project.AddAction(1, -2, u"X14", 1, x14.code, x14.parameter);
    OpenProjectAndData();
    RunCase(1);
    ui::SetScreenProfile(before);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
    const std::vector<std::string> portrait = {
        "0: screen 240 x 320, picture 240 x 320, Button at 20,40 90 x 50, X14 0",
        "90: screen 320 x 240, picture 240 x 320, Button at 26,30 120 x 37, X14 1",
        "180: screen 240 x 320, picture 240 x 320, Button at 20,40 90 x 50, X14 0",
        "270: screen 320 x 240, picture 240 x 320, Button at 26,30 120 x 37, X14 1",
        "0: screen 240 x 320, picture 240 x 320, Button at 20,40 90 x 50, X14 1"};
    const std::vector<std::string> landscape = {
        "0: screen 320 x 240, picture 320 x 240, Button at 26,30 120 x 37, X14 0",
        "90: screen 240 x 320, picture 320 x 240, Button at 20,40 90 x 50, X14 1",
        "180: screen 320 x 240, picture 320 x 240, Button at 26,30 120 x 37, X14 0",
        "270: screen 240 x 320, picture 320 x 240, Button at 20,40 90 x 50, X14 1",
        "0: screen 320 x 240, picture 320 x 240, Button at 26,30 120 x 37, X14 1"};
    EXPECT_EQ(seen, landscapePanel ? landscape : portrait);
}

INSTANTIATE_TEST_SUITE_P(Panels, DisplayTurnTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Landscape320x240") : std::string("Portrait240x320");
                         });

// The host's nice value of the calling thread, from its line in /proc (field 19; the
// second field, the name in brackets, may hold blanks).
int NiceOfThisThread()
{
    std::ifstream stat("/proc/self/task/" + std::to_string(platform::GetCurrentThreadId()) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 19 && fields >> field; ++number) {
    }
    return std::stoi(field);
}

// Whether the calling thread may raise priorities (CAP_SYS_NICE in its effective set),
// switched for this thread alone; the permitted set stays, so it can be switched back.
void SetNiceCapability(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    if (on)
        data[0].effective |= data[0].permitted & (1u << CAP_SYS_NICE);
    else
        data[0].effective &= ~(1u << CAP_SYS_NICE);
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

// Every level is the device's to give: where the host refuses to raise the thread (an
// ordinary user, or here the capability dropped) the level succeeds, the thread stays as
// urgent as the host lets it and the level reads back as given. The fault: levels 1 to 3,
// and 4 after a lower one, failed with -1 for every user but root.
TEST_F(DeviceStateTest, ThreadPriorityIsTheHostThreadsNiceValueAsFarAsTheHostAllows)
{
    std::vector<int> nice;
    std::vector<int> levels;
    const Row read = Check(u"read", [&](CMyFormDlg&) {
        nice.push_back(NiceOfThisThread());
        levels.push_back(platform::GetThreadPriority());
    });
    const Row forbid = Check(u"forbid", [](CMyFormDlg&) { SetNiceCapability(false); });
    const Row restore = Check(u"restore", [](CMyFormDlg&) {
        SetNiceCapability(true);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(platform::GetCurrentThreadId()), 0);
    });
    RunRows({{372, u"6"}, Error(), read, {372, Fields(u"2°101+°1016")}, Error(), read, forbid, {372, u"1"}, Error(), read,
             {372, u"5"}, Error(), read, {372, u"4"}, Error(), read, restore});
    EXPECT_EQ(nice, (std::vector<int>{10, 19, 19, 19, 19})) << "the host lets the thread no higher";
    EXPECT_EQ(levels, (std::vector<int>{5, 7, 0, 4, 3}));
    ASSERT_EQ(errors.size(), 5u);
    for (const ErrorCopy& error : errors)
        EXPECT_EQ(error, Success());
}

TEST_F(DeviceStateTest, ClipboardTextAsUnicodeOrEightBit)
{
    std::vector<std::vector<uint8_t>> blocks;
    const Row read = Check(u"read", [&](CMyFormDlg&) {
        ASSERT_TRUE(ui::OpenClipboard(ui::HWND()));
        for (ui::UINT format : {ui::CF_UNICODETEXT, ui::CF_TEXT}) {
            const ui::ClipboardBlock block = ui::GetClipboardData(format);
            blocks.push_back(block ? *block : std::vector<uint8_t>{});
        }
        ui::CloseClipboard();
    });
    RunRows({{124, Fields(u"\"é€\"¤1")}, Error(), read, {124, Fields(u"\"é€\"¤0")}, Error(), read,
             {124, Fields(u"\"\"¤1")}, read});
    const std::vector<std::vector<uint8_t>> expected = {
        {0xE9, 0x00, 0xAC, 0x20, 0x00, 0x00}, {}, {}, {0xE9, 0xAC, 0x00}, {0x00, 0x00}, {}};
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success()}));
}

TEST_F(DeviceStateTest, ClipboardHeldByAnotherThreadIsReported)
{
    platform::Event held{true, false};
    platform::Event release{true, false};
    std::thread holder([&] {
        ui::OpenClipboard(ui::HWND());
        held.Set();
        platform::WaitForSingleObject(release, 10000);
        ui::CloseClipboard();
    });
    platform::WaitForSingleObject(held, 10000);
    RunRows({{124, Fields(u"\"x\"¤1")}, Error()});
    release.Set();
    holder.join();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], u"-1");
    EXPECT_EQ(errors[0][2], u"1.1101");
    EXPECT_EQ(errors[0][1].Find(u"Error opening clipboard!\r\n"), 0);
}

}  // namespace
}  // namespace system_test
