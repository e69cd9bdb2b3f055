// Commands 137, 96 and 308 on a page of the fixture project while the display runs in a
// window on a real X server: they reach another program's window (HostWindowPeer, a
// child process with a window of its own), which says what reached it; the keyboard
// focus is read back from the server. The companion channel finds the companion's
// window the same way, by the process id the companion gives.
#include "SystemCommandTestSupport.h"

#include "platform/DevicePath.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/CompanionFixture.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace system_test {
namespace {

// The process id of the window that has the keyboard focus, as the X server says.
uint32_t FocusedProcess()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    uint32_t pid = 0;
    if (!xcb_connection_has_error(connection)) {
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        if (focus != nullptr && atom != nullptr) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, focus->focus, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (property != nullptr && xcb_get_property_value_length(property) == 4)
                std::memcpy(&pid, xcb_get_property_value(property), 4);
            std::free(property);
        }
        std::free(atom);
        std::free(focus);
    }
    xcb_disconnect(connection);
    return pid;
}

class HostWindowsTest : public SystemCommandsTest {};

TEST_F(HostWindowsTest, TheForegroundKeysAndTapsReachAnotherProgramsWindow)
{
    testing_support::ChildProcess peer({QCLIENT_HOST_WINDOW_PEER_PATH, "Notes - Memo"});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.ReadLine(), "ready");
    // What reached the other window, focus changes left out.
    auto heard = [&peer] {
        std::string line;
        do
            line = peer.ReadLine();
        while (line == "focus");
        return line;
    };
    std::vector<std::vector<std::string>> inputs;
    auto listen = [&](const CString& name, size_t lines) {
        return Check(name, [&, lines](CMyFormDlg&) {
            std::vector<std::string> got;
            for (size_t index = 0; index < lines; ++index)
                got.push_back(heard());
            inputs.push_back(got);
        });
    };
    std::vector<bool> focused;
    const Row focus = Check(u"focus", [&](CMyFormDlg&) { focused.push_back(FocusedProcess() == static_cast<uint32_t>(peer.Pid())); });

    RunRows({
        focus,
        // A part of the title, without regard to case, then the whole title.
        {137, Fields(u"\"notes\"¤0")}, Error(), focus,
        {137, Fields(u"\"Notes - Memo\"¤1")}, Error(), focus,
        {137, Fields(u"\"Nothing like it\"¤1")}, Error(),
        {137, Fields(u"\"nothing like it\"¤0")}, Error(),
        // Keys as virtual keys (letters are keys), with Shift held, and posted characters.
        {96, Fields(u"0¤\"HI\"¤¤0")}, listen(u"keys", 2),
        {96, Fields(u"1¤\"B\"¤\"<16>\"¤0")}, listen(u"held", 2),
        {96, Fields(u"0¤\"Ab1\"¤¤2")}, listen(u"posted", 4),
        // A tap where the other window covers the screen.
        {308, Fields(u"1¤10¤20")}, listen(u"tap", 2),
        {308, Fields(u"2¤100¤200")}, listen(u"right", 2),
    });

    EXPECT_EQ(focused, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Success(), Expect(-1, u"Window not found!", u"1.461"),
                                              Expect(-1, u"Unable to send window to foreground or window not found!",
                                                     u"1.516")}));
    EXPECT_EQ(inputs, (std::vector<std::vector<std::string>>{
                          {"key h", "key i"},
                          {"key 0xffe1", "key B"},
                          {"key 0xffe1", "key A", "key b", "key 1"},
                          {"press 1", "release 1"},
                          {"press 3", "release 3"},
                      }));
}

TEST_F(HostWindowsTest, TheCompanionsWindowComesToTheFrontByItsProcessId)
{
    testing_support::ChildProcess companion({QCLIENT_HOST_WINDOW_PEER_PATH, "BRQ"});
    ASSERT_TRUE(companion.Started());
    ASSERT_EQ(companion.ReadLine(), "ready");
    testing_support::CompanionFixture file(platform::ResolvePath(u"\\Brq.db"));
    file.SetParameter(u"BRQ_PID", IntToString(static_cast<int>(companion.Pid())));
    file.Close();
    std::vector<bool> focused;
    const Row focus = Check(u"focus", [&](CMyFormDlg&) {
        focused.push_back(FocusedProcess() == static_cast<uint32_t>(companion.Pid()));
    });
    // The wait brings the companion forward before it waits; nobody asks, so it times out.
    RunRows({focus, {317, Fields(u"\"\\Brq.db\"¤1¤VAR(1)¤VAR(2)")}, Error(), focus});
    EXPECT_EQ(focused, (std::vector<bool>{false, true}));
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-1, u"TimeOut waiting for BRQ request", u"1.1122;6.7")}));
}

}  // namespace
}  // namespace system_test
