// The host's services that need a display, on a real X server of their own: the
// clipboard commands (124, 125) exchange text with another program (xclip) through the
// server's clipboard selection, in the Unicode and 8-bit forms, and the idle power state
// (295 option 4) darkens the display through DPMS without a call of the service manager;
// keeping the device active (138) ends the server's screen saver, starts its idle time
// again (read back through the MIT-SCREEN-SAVER extension) and switches DPMS back on.
#include "ScreenSaverProbe.h"
#include "SystemCommandTestSupport.h"

#include "platform/ui/Edit.h"
#include "support/StandInTools.h"

#include <QCoreApplication>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace system_test {
namespace {

bool HaveXclip()
{
    return std::system("command -v xclip >/dev/null 2>&1") == 0;
}

// Runs a shell command while Qt's events keep running (this program may own the
// selection the command reads, and on X11 the owner hands it over itself); its exit
// status, or none when it did not end within 10 s.
std::optional<int> RunServing(const std::string& command)
{
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return std::nullopt;
}

// The window that owns the server's clipboard selection now.
xcb_window_t ClipboardOwner()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t owner = XCB_NONE;
    if (!xcb_connection_has_error(connection)) {
        const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom != nullptr) {
            xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            if (reply != nullptr)
                owner = reply->owner;
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owner;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostServicesTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        m_file = (std::filesystem::temp_directory_path() / ("qclient-clip-" + std::to_string(getpid()))).string();
    }
    void TearDown() override
    {
        std::filesystem::remove(m_file);
        WriteDeviceSettings("");
        SystemCommandsTest::TearDown();
    }
    // Another program copies the bytes of the file as the given target and keeps
    // serving them (xclip stays in the background until the selection is taken).
    Row OtherProgramCopies(const std::string& bytes, const std::string& target)
    {
        return Check(CString::FromUtf8("copy " + target + bytes), [this, bytes, target](CMyFormDlg&) {
            std::ofstream(m_file, std::ios::binary) << bytes;
            const xcb_window_t before = ClipboardOwner();
            EXPECT_EQ(RunServing("xclip -selection clipboard -t " + target + " -i " + m_file), 0);
            // xclip's copy in the background takes the selection a moment after it starts.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (ClipboardOwner() == before && std::chrono::steady_clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_NE(ClipboardOwner(), before);
        });
    }
    // Another program pastes the clipboard as the given target.
    Row OtherProgramPastes(const std::string& target)
    {
        return Check(CString::FromUtf8("paste " + target + std::to_string(++m_pastes)), [this, target](CMyFormDlg&) {
            const std::optional<int> status =
                RunServing("xclip -selection clipboard -t " + target + " -o > " + m_file);
            pasted.push_back(status == 0 ? ReadFile(m_file) : std::string("failed"));
        });
    }

    std::vector<std::string> pasted;

private:
    std::string m_file;
    int m_pastes = 0;
};

TEST_F(HostServicesTest, TextAnotherProgramCopiedIsReadBy125)
{
    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    const Reports reports = RunRows({
        // Unicode text (UTF-8 on the wire) arrives unchanged.
        OtherProgramCopies("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 1", "UTF8_STRING"), {125, u"LVAR(1)"}, Error(),
        // 8-bit text: each byte is the character of that code.
        OtherProgramCopies("Caf\xE9", "STRING"), {125, u"LVAR(2)"}, Error(),
        // A copied Yes stays text.
        OtherProgramCopies("Yes", "UTF8_STRING"), {125, u"LVAR(3)"}, Error(),
        // A picture alone is no text: nothing is stored.
        {33, Fields(u"LVAR(4)¤1¤\"kept\"")}, OtherProgramCopies("\x89PNG\r\n", "image/png"), {125, u"LVAR(4)"},
        Error(),
        Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"Gr\u00FC\u00DFe \u20AC 1", u"Caf\u00E9", u"Yes", u"kept"}));
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], Success());
    EXPECT_EQ(errors[1], Success());
    EXPECT_EQ(errors[2], Success());
    EXPECT_EQ(errors[3][2], u"1.1109");
    EXPECT_EQ(errors[3][1].Find(u"Unable to retrieve clipboard data or no data found!\r\n"), 0);
}

TEST_F(HostServicesTest, TextOf124IsPastedByAnotherProgram)
{
    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    const Reports reports = RunRows({
        {124, Fields(u"\"Gr\u00FC\u00DFe \u20AC\"¤1")}, Error(), OtherProgramPastes("UTF8_STRING"),
        // The 8-bit form keeps the low byte of each unit: "€" becomes 0xAC.
        {124, Fields(u"\"\u00E9\u20AC\"¤0")}, Error(), OtherProgramPastes("STRING"), OtherProgramPastes("UTF8_STRING"),
        // This program reads back its own 8-bit text.
        {125, u"LVAR(1)"}, Report({u"LVAR(1)"}),
        // An empty text, then a second text that replaces it.
        {124, Fields(u"\"\"¤1")}, OtherProgramPastes("UTF8_STRING"), {124, Fields(u"\"second\"¤1")},
        OtherProgramPastes("UTF8_STRING"),
    });
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success()}));
    EXPECT_EQ(pasted, (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "\xE9\xAC", "\xC3\xA9\xC2\xAC",
                                                "", "second"}));
    EXPECT_EQ(reports, (Reports{{u"\u00E9\u00AC"}}));
}

TEST_F(HostServicesTest, AnEditPastesWhatAnotherProgramCopiedAndCopiesForIt)
{
    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    CString pastedText;
    RunRows({
        OtherProgramCopies("d\xC3\xA9j\xC3\xA0 vu", "UTF8_STRING"),
        Check(u"edit", [&pastedText](CMyFormDlg& page) {
            ui::EditControl edit;
            ASSERT_TRUE(edit.Create(ui::WS_VISIBLE | ui::ES_AUTOHSCROLL, ui::RECT{0, 0, 100, 20}, page.GetSafeHwnd(), 900));
            edit.Paste();
            pastedText = edit.GetWindowText();
            edit.SetWindowText(u"copied \u00F1");
            edit.SetSel(0, -1);
            edit.Copy();
            edit.DestroyWindow();
        }),
        OtherProgramPastes("UTF8_STRING"),
    });
    EXPECT_EQ(pastedText, CString(u"d\u00E9j\u00E0 vu"));
    EXPECT_EQ(pasted, std::vector<std::string>{"copied \xC3\xB1"});
}

// The display's DPMS state: enabled and its power level, when the server can switch it.
struct DpmsState {
    bool capable = false;
    bool enabled = false;
    uint16_t level = 0;
};

DpmsState ReadDpms()
{
    DpmsState state;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        xcb_dpms_capable_reply_t* capable = xcb_dpms_capable_reply(connection, xcb_dpms_capable(connection), nullptr);
        state.capable = capable != nullptr && capable->capable;
        std::free(capable);
        xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
        if (info != nullptr) {
            state.enabled = info->state;
            state.level = info->power_level;
        }
        std::free(info);
    }
    xcb_disconnect(connection);
    return state;
}

// Enables or disables DPMS on the display, as another program of the desktop would.
void SetDpmsEnabled(bool enabled)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection))
        std::free(xcb_request_check(connection, enabled ? xcb_dpms_enable_checked(connection)
                                                        : xcb_dpms_disable_checked(connection)));
    xcb_disconnect(connection);
}

// Idle darkens the display, on lights it again and puts back the DPMS state idle found:
// disabled stays disabled afterwards (a regression: idle left DPMS enabled for good),
// enabled stays enabled.
TEST_F(HostServicesTest, IdleDarkensTheDisplayAndNeverSuspendsTheHost)
{
    testing_support::StandInTools tools;
    tools.AddRecorder("systemctl");
    std::vector<DpmsState> states;
    const Row read = Check(u"dpms", [&states](CMyFormDlg&) { states.push_back(ReadDpms()); });
    const Row disable = Check(u"disable", [](CMyFormDlg&) { SetDpmsEnabled(false); });
    const Row enable = Check(u"enable", [](CMyFormDlg&) { SetDpmsEnabled(true); });
    RunRows({Check(u"allow", [](CMyFormDlg&) { WriteDeviceSettings("[Device]\nPowerControl=1\n"); }), disable, read,
             {295, u"4"}, read, {295, u"5"}, read, enable, {295, u"4"}, read, {295, u"5"}, read});
    EXPECT_EQ(tools.Calls(), std::vector<std::string>{}) << "idle never reaches the service manager";
    ASSERT_EQ(states.size(), 5u);
    if (!states[0].capable) {
        // Xvfb has no monitor to switch: the request is refused and nothing changes.
        RecordProperty("dpms", "not capable");
        EXPECT_EQ(states[1].level, states[0].level);
        EXPECT_EQ(states[1].enabled, states[0].enabled);
        return;
    }
    EXPECT_FALSE(states[0].enabled);
    EXPECT_TRUE(states[1].enabled);
    EXPECT_EQ(states[1].level, XCB_DPMS_DPMS_MODE_OFF);
    EXPECT_EQ(states[2].level, XCB_DPMS_DPMS_MODE_ON);
    EXPECT_FALSE(states[2].enabled) << "disabled as idle found it";
    EXPECT_TRUE(states[3].enabled);
    EXPECT_EQ(states[3].level, XCB_DPMS_DPMS_MODE_OFF);
    EXPECT_EQ(states[4].level, XCB_DPMS_DPMS_MODE_ON);
    EXPECT_TRUE(states[4].enabled) << "enabled as idle found it";
}

TEST_F(HostServicesTest, KeepingTheDeviceActiveEndsTheScreenSaverAndWakesTheMonitor)
{
    // The server's saver starts after a second without input, as `xset s 1` sets it.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_set_screen_saver(connection, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::vector<SaverState> savers;
    std::vector<DpmsState> monitors;
    const Row saved = Check(u"saved", [&](CMyFormDlg&) {
        // Waits until the saver runs and the monitor is off (as another program of the
        // host, or the host itself, switches it off); 30 s is a fail-safe only.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ReadScreenSaver().on && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (ReadDpms().capable) {
            std::free(xcb_request_check(connection, xcb_dpms_enable_checked(connection)));
            std::free(xcb_request_check(connection, xcb_dpms_force_level_checked(connection, XCB_DPMS_DPMS_MODE_OFF)));
        }
        savers.push_back(ReadScreenSaver());
        monitors.push_back(ReadDpms());
    });
    const Row active = Check(u"active", [&](CMyFormDlg&) {
        savers.push_back(ReadScreenSaver());
        monitors.push_back(ReadDpms());
    });
    RunRows({saved, {138, u""}, active});
    xcb_set_screen_saver(connection, 0, 0, XCB_BLANKING_DEFAULT, XCB_EXPOSURES_DEFAULT);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);

    ASSERT_EQ(savers.size(), 2u);
    ASSERT_TRUE(savers[0].read) << "the server has no MIT-SCREEN-SAVER extension";
    EXPECT_TRUE(savers[0].on) << "the saver came on after its second";
    EXPECT_GE(savers[0].idleMs, 1000u);
    EXPECT_FALSE(savers[1].on) << "138 ends the saver";
    EXPECT_LT(savers[1].idleMs, savers[0].idleMs) << "and starts the idle time again";
    if (monitors[0].capable) {
        EXPECT_EQ(monitors[0].level, XCB_DPMS_DPMS_MODE_OFF);
        EXPECT_EQ(monitors[1].level, XCB_DPMS_DPMS_MODE_ON) << "138 switches the monitor back on";
    } else {
        RecordProperty("dpms", "not capable");
    }
}

}  // namespace
}  // namespace system_test
