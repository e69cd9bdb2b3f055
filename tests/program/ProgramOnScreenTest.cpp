// The qclient executable in a window on a virtual X server of its own (RunOnXvfb.sh), read
// back through the window system on a connection of the test's own: a second start of
// the program brings the running instance's window above a window that covered it and
// ends with a line that says so - with instances on two device roots, the one of its own
// root; the window manager's close request then ends an instance with status 0, as
// closing its root page does; the example used as a newcomer would, through XTest, to its
// Exit button; a waiting run whose own X server ends ends as on the window's close.
#include "ProgramOnScreen.h"
#include "RunEndProject.h"

#include "platform/Processes.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TimeBounds.h"
#include "support/Tools.h"
#include "support/XKeyboard.h"
#include "platform/TextRules.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolErrors;
using testing_support::ToolResult;

using run_end::Ended;
using namespace program_screen;

// A device root holding the example project, made by the project tool; false with the
// tool's output when it fails.
testing::AssertionResult MakeExampleDevice(const TempDir& device, std::vector<std::string> options = {})
{
    const std::filesystem::path examples = QCLIENT_EXAMPLE_PROJECT_DIR;
    std::vector<std::string> line = {QCLIENT_MKPROJECT_PATH, "--device-root", device.Path().string(), "--name",
                                      "Example"};
    line.insert(line.end(), options.begin(), options.end());
    line.push_back((examples / "Example.sql").string());
    line.push_back((examples / "Example-data.sql").string());
    const ToolResult made = RunTool(line, {}, ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    return testing::AssertionSuccess();
}

std::vector<std::string> StartLine(const TempDir& device)
{
    return {QCLIENT_EXECUTABLE_PATH, "--device-root", device.Path().string(), "--display", "window", "Example"};
}

// Whether the instance holds its device's terminal database, as the running instance does
// from the moment it is the one: its window shows before that, so a second start made
// only once the window is there may still find the database free and become the running
// instance itself.
bool HoldsTerminalDatabase(const TempDir& device, pid_t instance)
{
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(device.Path(), error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ToLowerAscii);
        if (name != "quorvel.qdb")
            continue;
        const std::vector<uint32_t> holders = platform::FindHostFileLockHolders(entry->path().string());
        return std::find(holders.begin(), holders.end(), static_cast<uint32_t>(instance)) != holders.end();
    }
    return false;
}

// A start that ends by itself (a second start), with a fail-safe limit.
ToolResult RunStart(const TempDir& device)
{
    std::vector<std::string> line = {"timeout", testing_support::RunLimitSeconds()};
    const std::vector<std::string> start = StartLine(device);
    line.insert(line.end(), start.begin(), start.end());
    return RunTool(line, {}, ToolErrors::kSeparate);
}

// Another program's window over the whole screen, with the keyboard.
xcb_window_t Cover(const XConnection& x)
{
    const xcb_window_t cover = xcb_generate_id(x.Get());
    xcb_create_window(x.Get(), XCB_COPY_FROM_PARENT, cover, x.Root(), 0, 0, 1280, 1024, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(x.Get(), cover);
    std::free(xcb_request_check(x.Get(), xcb_set_input_focus_checked(x.Get(), XCB_INPUT_FOCUS_PARENT, cover,
                                                                    XCB_CURRENT_TIME)));
    return cover;
}

bool Above(const XConnection& x, xcb_window_t upper, xcb_window_t lower)
{
    const std::vector<xcb_window_t> stack = x.Stack();
    const auto u = std::find(stack.begin(), stack.end(), upper);
    const auto l = std::find(stack.begin(), stack.end(), lower);
    return u != stack.end() && l != stack.end() && u > l;
}

// Closes the instance's window as a window manager would; its exit status, or -1 when it
// ran on (it is then killed).
int CloseInstance(const XConnection& x, ChildProcess& instance, xcb_window_t window)
{
    RequestClose(x, window);
    if (Await([&] { return Ended(instance.Pid()); }))
        return instance.Wait();
    instance.Kill();
    return -1;
}

TEST(ProgramOnScreenTest, ASecondStartBringsTheFirstForwardAndTheCloseRequestEndsIt)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    TempDir device;
    ASSERT_TRUE(MakeExampleDevice(device));

    ChildProcess first(StartLine(device));
    ASSERT_TRUE(first.Started());
    xcb_window_t shown = 0;
    ASSERT_TRUE(Await([&] { return (shown = x.WindowOf(static_cast<uint32_t>(first.Pid()))) != 0; }))
        << "the first instance's window never came up";
    ASSERT_TRUE(Await([&] { return HoldsTerminalDatabase(device, first.Pid()); }))
        << "the first instance never took its terminal database";

    const xcb_window_t cover = Cover(x);
    ASSERT_TRUE(Above(x, cover, shown));

    // The second start: its reason on standard error, status 0, the first window on top.
    const ToolResult second = RunStart(device);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_NE(second.errors.find("qclient: another instance (process " + std::to_string(first.Pid()) +
                                 ") is running and was brought forward\n"),
              std::string::npos)
        << second.errors;
    EXPECT_EQ(second.errors.find("terminal database"), std::string::npos) << second.errors;
    EXPECT_TRUE(Above(x, shown, cover)) << "the first instance's window stayed under the other one";
    EXPECT_EQ(x.Focus(), shown) << "the first instance's window has the keyboard";
    EXPECT_FALSE(Ended(first.Pid()));

    EXPECT_EQ(CloseInstance(x, first, shown), 0) << "the program ran on after its window was closed";
    xcb_destroy_window(x.Get(), cover);
    xcb_flush(x.Get());
}

// Two instances on two device roots: a start on the second root brings the instance of
// that root forward, the one whose transaction holds its terminal database, and names its
// process; the instance on the first root stays where it was. The fault: the start took
// the first process of the program's name it found, whatever its root, and raised it.
TEST(ProgramOnScreenTest, AStartBringsForwardTheInstanceOfItsOwnDeviceRoot)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    TempDir rootOne;
    TempDir rootTwo;
    ASSERT_TRUE(MakeExampleDevice(rootOne));
    ASSERT_TRUE(MakeExampleDevice(rootTwo));

    ChildProcess one(StartLine(rootOne));
    ASSERT_TRUE(one.Started());
    xcb_window_t windowOne = 0;
    ASSERT_TRUE(Await([&] { return (windowOne = x.WindowOf(static_cast<uint32_t>(one.Pid()))) != 0; }))
        << "the first root's instance never showed its window";
    ChildProcess two(StartLine(rootTwo));
    ASSERT_TRUE(two.Started());
    xcb_window_t windowTwo = 0;
    ASSERT_TRUE(Await([&] { return (windowTwo = x.WindowOf(static_cast<uint32_t>(two.Pid()))) != 0; }))
        << "the second root's instance never showed its window";
    ASSERT_TRUE(Await([&] { return HoldsTerminalDatabase(rootTwo, two.Pid()); }))
        << "the second root's instance never took its terminal database";

    const xcb_window_t cover = Cover(x);
    ASSERT_TRUE(Above(x, cover, windowOne));
    ASSERT_TRUE(Above(x, cover, windowTwo));

    const ToolResult third = RunStart(rootTwo);
    EXPECT_EQ(third.exitCode, 0) << third.errors;
    EXPECT_NE(third.errors.find("qclient: another instance (process " + std::to_string(two.Pid()) +
                                ") is running and was brought forward\n"),
              std::string::npos)
        << third.errors;
    EXPECT_TRUE(Above(x, windowTwo, cover)) << "the second root's instance stayed under the other window";
    EXPECT_EQ(x.Focus(), windowTwo) << "the second root's instance has the keyboard";
    EXPECT_TRUE(Above(x, cover, windowOne)) << "the first root's instance was raised too";
    EXPECT_FALSE(Ended(one.Pid()));
    EXPECT_FALSE(Ended(two.Pid()));

    EXPECT_EQ(CloseInstance(x, two, windowTwo), 0);
    EXPECT_EQ(CloseInstance(x, one, windowOne), 0);
    xcb_destroy_window(x.Get(), cover);
    xcb_flush(x.Get());
}

// ---- The example used as a person uses it -------------------------------------------------

// The NAME of an item of the example's data database (made without a key); "<none>".
std::string ItemName(const TempDir& device, const std::string& code)
{
    sqlite3* database = nullptr;
    std::string name = "<none>";
    const std::string file = (device.Path() / "Example" / "Example.QDB").string();
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "Select NAME From Items Where CODE = ?", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                name = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return name;
}

// The example without a window manager, as a newcomer uses it. The window has the keyboard
// as it shows, with the pointer elsewhere (the server's focus is the window, not the
// pointer's root). "New item" tapped at once, inside the list page's first moments: the
// form shows and stays in front, and keys typed into it reach its first Input; Save adds
// the item and closes the form. A code that is already there: Save shows why in a
// message box over the form, and once it is answered the form is still there with what
// was typed, so a letter added to the code saves it. Cancel closes the form with nothing
// saved, and Exit ends the program with status 0. The fault: the list page, bringing
// itself forward a moment after it opened, went over the form it had opened, which then
// showed nowhere and took no tap or key: Save showed nothing, Cancel and Exit did
// nothing and the program stood.
TEST(ProgramOnScreenTest, TheExampleTakesTheKeyboardWithoutAWindowManager)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    TempDir device;
    ASSERT_TRUE(MakeExampleDevice(device, {"--data-key", ""}));
    ChildProcess program(StartLine(device));
    ASSERT_TRUE(program.Started());
    xcb_window_t window = 0;
    ASSERT_TRUE(Await([&] { return (window = x.WindowOf(static_cast<uint32_t>(program.Pid()))) != 0; }))
        << "the window never came up";
    EXPECT_TRUE(Await([&] { return x.Focus() == window; })) << "the window never took the keyboard";
    XPerson person(x, window);
    // The 240 x 320 panel: the pages' title bar is 26 pixels high; the buttons' row lies at
    // 252 to 282 of the page: "New item", "Refresh", "Exit" on the list page, "Save" and
    // "Cancel" on the form, whose Inputs are at 72 from the left, 10 and 42 from the top.
    constexpr int kCaption = 26;
    const int kButtonRow = kCaption + 267;
    // The code Input's inside right of where its caret stands while it is empty, and the
    // dark pixels of the whole of "C400" there: 44 (of "C40" 32, of the caret 9).
    constexpr int kTypedCodeDark = 44;
    auto codeDark = [&] { return person.DarkPixelsIn(77, kCaption + 12, 232, kCaption + 32); };
    // The columns right of "C400" in the code Input with anything dark: one for the caret,
    // more for a letter.
    auto afterCodeColumns = [&] {
        int columns = 0;
        for (int column = 97; column < 112; ++column)
            columns += person.DarkPixelsIn(column, kCaption + 12, column + 1, kCaption + 32) > 0 ? 1 : 0;
        return columns;
    };
    // Where the list page shows its white Table the form shows its light grey.
    auto formShown = [&] { return person.PixelAt(120, kCaption + 180) == 0xF0F0F0u; };
    auto listShown = [&] { return person.PixelAt(120, kCaption + 180) == 0xFFFFFFu; };
    ASSERT_TRUE(Await(listShown)) << "the list page did not show";

    // A new item, typed in: the code Input has the keyboard as the form opens.
    person.Tap(44, kButtonRow);  // New item
    ASSERT_TRUE(Await(formShown)) << "the form did not open";
    person.Type("C400");
    // The code shows in its Input: waited for as text drawn there, not as a picture that
    // holds still for a while (the caret blinks, and a slow machine looks seldom).
    ASSERT_TRUE(Await([&] { return codeDark() >= kTypedCodeDark; }))
        << "the typed code did not show: " << codeDark() << " dark pixels";
    person.Tap(150, kCaption + 53);  // the name Input
    person.Type("Gear");
    person.Tap(62, kButtonRow);  // Save
    ASSERT_TRUE(Await(listShown)) << "Save did not close the form";

    // The same code again: the form stays, behind the box that says why.
    person.Tap(44, kButtonRow);  // New item
    ASSERT_TRUE(Await(formShown)) << "the form did not open a second time";
    person.Type("C400");
    person.Tap(150, kCaption + 53);
    person.Type("Again");
    person.Tap(62, kButtonRow);  // Save
    // The box's dark caption across the form's grey between its first two Inputs.
    ASSERT_TRUE(Await([&] { return person.PixelAt(200, kCaption + 39) == 0x000080u; }))
        << "Save of a code that is there showed no message";
    EXPECT_FALSE(formShown()) << "the message is not over the form";
    person.Key(0xff0d);  // Enter answers the box
    ASSERT_TRUE(Await(formShown)) << "the form did not stay";
    // What was typed is still there: a letter added at the end of the code makes it new.
    person.Tap(228, kCaption + 21);  // the code Input, right of its text
    // The caret stands after "C400" once the code Input has the keyboard again (it blinks:
    // the look is repeated until it shows); the letter typed then shows there.
    ASSERT_TRUE(Await([&] { return afterCodeColumns() >= 1; })) << "the code Input did not take the keyboard";
    person.Type("X");
    ASSERT_TRUE(Await([&] { return afterCodeColumns() >= 3; })) << "the added letter did not show";
    person.Tap(62, kButtonRow);  // Save
    ASSERT_TRUE(Await(listShown)) << "Save did not close the form";

    // Cancel saves nothing.
    person.Tap(44, kButtonRow);  // New item
    ASSERT_TRUE(Await(formShown)) << "the form did not open a third time";
    person.Type("D500");
    person.Tap(178, kButtonRow);  // Cancel
    ASSERT_TRUE(Await(listShown)) << "Cancel did not close the form";

    person.Tap(196, kButtonRow);  // Exit
    ASSERT_TRUE(Await([&] { return Ended(program.Pid()); })) << "Exit did not end the program";
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(ItemName(device, "C400"), "Gear");
    EXPECT_EQ(ItemName(device, "C400X"), "Again");
    EXPECT_EQ(ItemName(device, "D500"), "<none>");
    EXPECT_EQ(ItemName(device, "A100"), "Bolt M6");
}

// The window's _NET_WM_ICON: width, height, then the pixels as 0xAARRGGBB; empty without one.
std::vector<uint32_t> IconOf(const XConnection& x, xcb_window_t window)
{
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        x.Get(), xcb_get_property(x.Get(), 0, window, x.Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr);
    std::vector<uint32_t> numbers;
    if (property != nullptr && property->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(property));
        numbers.assign(values, values + xcb_get_property_value_length(property) / 4);
    }
    std::free(property);
    return numbers;
}

// Without a project to open, the launcher's window carries the program's own icon 128 in
// both its sizes, 32 and 16 pixels: a picture of its own (transparent corners, a blue
// ground, a white mark), read back from the server. The faults: the program carried no
// resources, so the window had no icon at all (and a tray icon without a project icon
// was a white square); then the window kept only the size it was given last (16 pixels).
TEST(ProgramOnScreenTest, TheLaunchersWindowShowsTheProgramsIcon)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    TempDir device;
    ASSERT_TRUE(MakeExampleDevice(device));

    ChildProcess launcher(
        {QCLIENT_EXECUTABLE_PATH, "--device-root", device.Path().string(), "--display", "window"});
    ASSERT_TRUE(launcher.Started());
    xcb_window_t shown = 0;
    ASSERT_TRUE(Await([&] { return (shown = x.WindowOf(static_cast<uint32_t>(launcher.Pid()))) != 0; }))
        << "the launcher's window never came up";
    // Both sizes: the property holds one width, height and pixels after another.
    auto sizesOf = [](const std::vector<uint32_t>& icon) {
        std::vector<uint32_t> sizes;
        for (size_t at = 0; at + 2 <= icon.size() && icon[at] > 0;) {
            sizes.push_back(icon[at]);
            at += 2 + size_t{icon[at]} * icon[at + 1];
        }
        return sizes;
    };
    std::vector<uint32_t> icon;
    ASSERT_TRUE(Await([&] { return sizesOf(icon = IconOf(x, shown)).size() >= 2; }))
        << "the window has not both icons: " << testing::PrintToString(sizesOf(icon));
    std::vector<uint32_t> sizes = sizesOf(icon);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 32}));

    for (size_t start = 0; start + 2 <= icon.size() && icon[start] > 0;) {
        const uint32_t width = icon[start];
        const uint32_t height = icon[start + 1];
        SCOPED_TRACE(std::to_string(width) + " pixels");
        EXPECT_EQ(height, width);
        const size_t end = start + 2 + size_t{width} * height;
        ASSERT_LE(end, icon.size());
        size_t transparent = 0;
        size_t white = 0;
        size_t blue = 0;
        for (size_t at = start + 2; at < end; ++at) {
            const uint32_t pixel = icon[at];
            const uint32_t alpha = pixel >> 24;
            const uint32_t red = pixel >> 16 & 0xFF;
            const uint32_t green = pixel >> 8 & 0xFF;
            const uint32_t blueness = pixel & 0xFF;
            if (alpha == 0)
                ++transparent;
            else if (alpha == 255 && red > 240 && green > 240 && blueness > 240)
                ++white;
            else if (alpha == 255 && blueness > red + 60)
                ++blue;
        }
        EXPECT_EQ(icon[start + 2] >> 24, 0u) << "the top left corner is rounded off";
        EXPECT_GT(transparent, 0u);
        EXPECT_GT(white, size_t{width}) << "the mark";
        EXPECT_GT(blue, size_t{width} * height / 4) << "the ground";
        start = end;
    }

    EXPECT_NE(CloseInstance(x, launcher, shown), -1) << "the launcher ran on after its window was closed";
}

// The run's end in a window while its project waits (a long WAIT with or without the
// page's messages, a WHILE that waits a little each round or never, an HTTP request or an
// FTP connect to a server that never answers): the window manager's
// close request, SIGTERM and SIGINT each end it at once, with status 0, the signal's
// line, its databases closed whole and the list stopped where it waited. Before, the close
// and the signals went unheard until the wait ended by itself, and a busy WHILE never
// heard them.
enum class RunEnd { CloseRequest, Terminate, Interrupt };

void EndsWhileItWaits(RunEnd end)
{
    const XConnection& x = SharedX();
    ASSERT_TRUE(x.Ready()) << "no X server";
    for (const run_end::WaitingCase& waiting : run_end::WaitingCases()) {
        SCOPED_TRACE(waiting.name);
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        ChildProcess program(run_end::ProgramLine(root, "window"));
        ASSERT_TRUE(program.Started());
        xcb_window_t window = 0;
        ASSERT_TRUE(Await([&] { return (window = x.WindowOf(static_cast<uint32_t>(program.Pid()))) != 0; }))
            << "the window never came up";
        ASSERT_TRUE(Await([&] { return run_end::Waiting(root, waiting) || Ended(program.Pid()); }))
            << "the run never reached its wait";
        ASSERT_TRUE(run_end::Waiting(root, waiting)) << "the project ended before it waited";
        std::string line;
        switch (end) {
        case RunEnd::CloseRequest: RequestClose(x, window); break;
        case RunEnd::Terminate:
            ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
            line = "qclient: the run ended on SIGTERM";
            break;
        case RunEnd::Interrupt:
            ASSERT_EQ(::kill(program.Pid(), SIGINT), 0);
            line = "qclient: the run ended on SIGINT";
            break;
        }
        // Far shorter than any of the waits.
        std::vector<std::string> lines;
        ASSERT_TRUE(run_end::ReadToEnd(program, testing_support::TimeBound(20000), lines))
            << "the run went on: " << testing::PrintToString(lines);
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        if (!line.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << testing::PrintToString(lines);
        }
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
    }
}

TEST(ProgramOnScreenTest, TheCloseRequestEndsAWaitingOrBusyRun)
{
    EndsWhileItWaits(RunEnd::CloseRequest);
}

TEST(ProgramOnScreenTest, SigtermEndsAWaitingOrBusyRunInAWindow)
{
    EndsWhileItWaits(RunEnd::Terminate);
}

TEST(ProgramOnScreenTest, SigintEndsAWaitingOrBusyRunInAWindow)
{
    EndsWhileItWaits(RunEnd::Interrupt);
}

// The window's display going away while the project waits (its X server ended): the run
// ends as on the window's close, with status 0, its line, its databases closed whole and
// the list stopped where it waited. Before, Qt's platform ended the process at once with
// status 1 ("The X11 connection broke"), without any of the run's end.
TEST(ProgramOnScreenTest, TheDisplayGoingAwayEndsAWaitingOrBusyRun)
{
    for (const run_end::WaitingCase& waiting : run_end::WaitingCases()) {
        SCOPED_TRACE(waiting.name);
        // A server of the run's own, which the test ends; it writes its display's number
        // once it takes connections.
        ChildProcess server({"sh", "-c", "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 640x480x24 2>/dev/null"});
        ASSERT_TRUE(server.Started());
        const std::string number = server.ReadLine(testing_support::TimeBound(30000));
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        TempDir work;
        const std::filesystem::path root = work.Path() / "device";
        ASSERT_TRUE(run_end::MakeDevice(work, root, waiting));
        ChildProcess program({"env", "DISPLAY=:" + number, "QT_QPA_PLATFORM=xcb", "sh", "-c",
                              "exec \"$0\" \"$@\" 2>&1", QCLIENT_EXECUTABLE_PATH, "--device-root", root.string(),
                              "--display", "window", run_end::kProjectName});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(run_end::AwaitFor(testing_support::TimeBound(60000), [&] {
            return std::filesystem::exists(run_end::WaitingSign(root)) || Ended(program.Pid());
        }));
        ASSERT_TRUE(std::filesystem::exists(run_end::WaitingSign(root))) << "the project ended before it waited";
        ASSERT_EQ(::kill(server.Pid(), SIGTERM), 0);
        server.Wait();
        // Far shorter than any of the waits.
        std::vector<std::string> lines;
        ASSERT_TRUE(run_end::ReadToEnd(program, testing_support::TimeBound(20000), lines))
            << "the run went on: " << testing::PrintToString(lines);
        EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on the loss of its display"),
                  lines.end())
            << testing::PrintToString(lines);
        EXPECT_TRUE(run_end::MarksAre(root, {{u"before"}}));
    }
}

}  // namespace
