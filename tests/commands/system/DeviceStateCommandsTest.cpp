// Battery figures (199) from the device settings' figures, the power requests (295) that
// reach a stand-in service manager only when the device settings allow it, the
// display orientation (335), the thread priority (372), the recognizer's flag (266) and
// the clipboard text (124), each run as MFACT rows on a real page.
#include "SystemCommandTestSupport.h"

#include "commands/system/PowerCommands.h"
#include "platform/Device.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Screen.h"
#include "support/StandInTools.h"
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

TEST_F(DeviceStateTest, BatteryFiguresComeFromTheDeviceSettings)
{
    WriteDeviceSettings("[Battery]\nACLineStatus=0\nBatteryFlag=9\nBatteryLifePercent=255\nBatteryLifeTime=3600\n"
                        "BatteryFullLifeTime=0xFFFFFFFF\nBatteryVoltage=3900\nBatteryCurrent=-120\n"
                        "BatteryAverageCurrent=-100\nBatteryAverageInterval=5000\nBatterymAHourConsumed=42\n"
                        "BatteryTemperature=253\nBatteryChemistry=6\nBackupBatteryFlag=10\n"
                        "BackupBatteryLifePercent=80\nBackupBatteryLifeTime=0xFFFFFFFF\nBackupBatteryFullLifeTime=7200\n"
                        "BackupBatteryVoltage=3000\n");
    const Row coldBattery = Check(u"cold", [](CMyFormDlg&) {
        WriteDeviceSettings("[Battery]\nBatteryTemperature=-15\nBatteryChemistry=3\nACLineStatus=255\n");
    });
    const Reports reports = RunRows({Preset(), Battery(), Error(), ReadBattery(), coldBattery,
                                     {199, Fields(u"LVAR(1)¤¤¤¤¤¤¤¤¤¤LVAR(11)¤LVAR(12)")}, ReadBattery()});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"5", u"-1", u"3600", u"-1", u"3900", u"-120", u"-100", u"5000",
                                                 u"42", u"25", u"-1", u"2", u"80", u"-1", u"7200", u"3000"}));
    EXPECT_EQ(reports[1][0], u"-1");
    EXPECT_EQ(reports[1][10], u"-1");
    EXPECT_EQ(reports[1][11], u"3");
    EXPECT_EQ(reports[1][1], u"5") << "an empty field receives nothing";
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
}

TEST_F(DeviceStateTest, BatteryFailuresWriteNoReference)
{
    const Row unavailable = Check(u"unavailable", [](CMyFormDlg&) { WriteDeviceSettings("[Battery]\nUnavailable=1\n"); });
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
                          {u"4", "systemctl suspend"},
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

TEST_F(DeviceStateTest, ThreadPriorityIsTheHostThreadsNiceValueAndARefusalIsReported)
{
    std::vector<int> nice;
    const Row read = Check(u"read", [&](CMyFormDlg&) { nice.push_back(NiceOfThisThread()); });
    // Raising a thread needs the host's permission: without it (as an ordinary user, or
    // here without the capability) the host refuses.
    const Row forbid = Check(u"forbid", [](CMyFormDlg&) { SetNiceCapability(false); });
    const Row restore = Check(u"restore", [](CMyFormDlg&) {
        SetNiceCapability(true);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(platform::GetCurrentThreadId()), 0);
    });
    RunRows({{372, u"6"}, Error(), read, {372, Fields(u"2°101+°1016")}, Error(), read, forbid, {372, u"1"}, Error(), read,
             {372, u"5"}, Error(), read, restore});
    EXPECT_EQ(nice, (std::vector<int>{10, 19, 19, 19})) << "a refusal changes nothing";
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], Success());
    EXPECT_EQ(errors[1], Success()) << "lowering a thread needs no permission";
    for (const ErrorCopy& error : {errors[2], errors[3]}) {
        EXPECT_EQ(error[0], u"-1");
        EXPECT_EQ(error[2], u"1.1379");
        EXPECT_EQ(error[1].Find(u"Error setting thread priority!\r\n"), 0) << error[1].ToUtf8();
        EXPECT_GT(error[1].GetLength(), 32) << "the host's reason follows";
    }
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
