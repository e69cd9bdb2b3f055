// System helpers: error texts, file checks and folder deletion, pumping one window's
// messages, connects against real sockets on 127.0.0.1, the screen's orientation, power
// options, units, byte buffers and the result-table cursor.
#include "foundation/SystemHelpers.h"

#include "HeadlessDisplay.h"
#include "platform/Device.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/ScreenDpi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/DeviceFolder.h"
#include "support/StandInTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using testing_support::TempDir;

// The code is asked for twice because the two functions print it differently: GetLastErrorText
// writes it unsigned, so 0xFFFFFFFF gives 4294967295, while GetErrorCodeText writes it signed and
// gives -1.
TEST(SystemHelpers, ErrorTextsEndInTheCode)
{
    platform::SetLastError(2);
    EXPECT_EQ(GetLastErrorText(), CString(u"The system cannot find the file specified.\r\n(2)"));
    // A code without a system text yields the bracketed number alone, with no line break before
    // it.
    platform::SetLastError(123456);
    EXPECT_EQ(GetLastErrorText(), CString(u"(123456)"));
    platform::SetLastError(0xFFFFFFFF);
    EXPECT_EQ(GetLastErrorText(), CString(u"(4294967295)"));
    EXPECT_EQ(GetErrorCodeText(0xFFFFFFFF), CString(u"(-1)"));
    EXPECT_EQ(GetErrorCodeText(5), CString(u"Access is denied.\r\n(5)"));

    // The response text is state kept apart from the error code, so both are set before the text
    // is asked for.
    platform::SetInternetResponseText(u"550 No such file");
    platform::SetLastError(12003);
    // The internet layer's errors have texts of their own; the server's last response
    // follows when asked for.
    EXPECT_EQ(GetLastErrorText(true),
              CString(u"An extended error was returned from the server.\r\n\n550 No such file(12003)"));
    EXPECT_EQ(GetLastErrorText(false), CString(u"An extended error was returned from the server.\r\n(12003)"));
    // Emptied again so that later tests do not find this response.
    platform::SetInternetResponseText(u"");

    // After a real failure the text describes it.
    TempDir temp;
    // Declared after the temp folder, so it is destroyed first and the device root never points at
    // a folder that is already removed.
    platform::ScopedDeviceRoot root(temp.Path());
    // The text is read straight after the failing open, because a call in between could set
    // another last error.
    EXPECT_EQ(platform::OpenFile(u"\\missing.txt", u"rb"), nullptr);
    EXPECT_EQ(GetLastErrorText(), CString(u"The system cannot find the file specified.\r\n(2)"));
}

TEST(SystemHelpers, FileExistsFindsFilesFoldersAndPatterns)
{
    TempDir temp;
    platform::ScopedDeviceRoot root(temp.Path());
    temp.WriteFile("Sounds/beep.wav", "x");
    // A pattern such as *.wav counts as existing when at least one file matches it. The upper-case
    // row shows that the lookup ignores case whatever the host's file system does.
    struct Case {
        const char16_t* path;
        int exists;
    } cases[] = {
        {u"\\Sounds\\beep.wav", 1}, {u"\\SOUNDS\\BEEP.WAV", 1}, {u"\\Sounds", 1},      {u"\\Sounds\\*.wav", 1},
        {u"\\Sounds\\*.mp3", 0},    {u"\\Sounds\\none.wav", 0}, {u"\\None\\beep.wav", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << CString(c.path);
}

TEST(SystemHelpers, DeleteFolderTreeRemovesDepthFirst)
{
    TempDir temp;
    platform::ScopedDeviceRoot root(temp.Path());
    temp.WriteFile("Print/a.txt", "x");
    temp.WriteFile("Print/Sub/b.txt", "x");
    temp.WriteFile("Print/Sub/Deeper/c.txt", "x");
    std::filesystem::create_directories(temp.Path() / "Print/Empty");
    // The path is written in lower case although the folder was created as "Print", so the walk
    // has to resolve names regardless of case. The tree also holds an empty folder and two nested
    // levels, which must go before their parents can.
    EXPECT_EQ(DeleteFolderTree(u"\\print", true), 1);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "Print"));
    // A folder that is not there is gone already.
    EXPECT_EQ(DeleteFolderTree(u"\\Print\\", true), 1);
}

// Regression: the folder's own removal failing was reported as success; without the
// recursive flag the subfolder stays, so the folder stays too and the result is 0.
TEST(SystemHelpers, DeleteFolderTreeReportsAFolderThatStays)
{
    TempDir temp;
    platform::ScopedDeviceRoot root(temp.Path());
    temp.WriteFile("Sync/file.txt", "x");
    temp.WriteFile("Sync/Sub/kept.txt", "x");
    // Without the flag the walk still deletes the files directly inside the folder. The result 0
    // therefore does not mean that nothing was touched: file.txt is gone, Sub and its file remain.
    EXPECT_EQ(DeleteFolderTree(u"\\Sync", false), 0);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "Sync/file.txt"));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "Sync/Sub/kept.txt"));

    // A file that cannot be deleted stops the walk.
    temp.WriteFile("Locked/a.txt", "x");
    temp.WriteFile("Locked/b.txt", "x");
    temp.WriteFile("Locked/c.txt", "x");
    // The read-only attribute makes deleting b.txt fail. The three checks below rest on the files
    // being visited in name order: a.txt is already gone, b.txt refuses, and c.txt is never
    // reached.
    ASSERT_TRUE(platform::SetFileAttributes(u"\\Locked\\b.txt", platform::kFileAttributeReadOnly));
    EXPECT_EQ(DeleteFolderTree(u"\\Locked", true), 0);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "Locked/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "Locked/b.txt"));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "Locked/c.txt"));
}

// Gives each test a socket bound to a loopback port but not yet listening. The test decides
// whether to call listen, which is what separates an accepted connect from a refused or a pending
// one.
class ConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(m_listener, 0);
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The
        // getsockname call below writes the chosen port back into m_address, which Address() then
        // hands to the connects.
        m_address.sin_port = 0;
        ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address), 0);
        socklen_t length = sizeof m_address;
        ASSERT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&m_address), &length), 0);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, so the socket may still
        // be -1 here.
        if (m_listener >= 0)
            ::close(m_listener);
    }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }

    int m_listener = -1;
    sockaddr_in m_address{};
};

// Needs an open socket: fcntl answers -1 for a bad descriptor, and the tested bit is set in that
// value too.
bool IsNonBlocking(int socket)
{
    return (::fcntl(socket, F_GETFL) & O_NONBLOCK) != 0;
}

TEST_F(ConnectTest, ConnectsToAListeningSocket)
{
    ASSERT_EQ(::listen(m_listener, 4), 0);
    // The flag decides the mode in which a connected socket is handed back: true leaves it
    // non-blocking, false returns it to blocking.
    for (bool keep : {false, true}) {
        platform::Socket socket = platform::CreateTcpSocket();
        ASSERT_NE(socket, platform::kInvalidSocket);
        // This succeeds before accept is called, because the system completes the handshake for a
        // listening socket by itself and queues the connection.
        EXPECT_EQ(ConnectWithTimeout(&socket, Address(), sizeof m_address, keep, 3), 0);
        EXPECT_EQ(IsNonBlocking(socket), keep);
        // Taking the connection off the queue proves that it arrived and leaves the queue empty
        // for the second round.
        const int accepted = ::accept(m_listener, nullptr, nullptr);
        EXPECT_GE(accepted, 0);
        ::close(accepted);
        platform::CloseSocket(socket);
    }
}

TEST_F(ConnectTest, FailsOnAClosedPort)
{
    // The port was bound but nobody listens: the connect is refused.
    platform::Socket socket = platform::CreateTcpSocket();
    ASSERT_NE(socket, platform::kInvalidSocket);
    EXPECT_EQ(ConnectWithTimeout(&socket, Address(), sizeof m_address, false, 3), -1);
    EXPECT_TRUE(IsNonBlocking(socket));  // left as it was for the caller to close
    platform::CloseSocket(socket);
    // A null socket pointer is answered with the same -1 as a refused connect.
    EXPECT_EQ(ConnectWithTimeout(nullptr, Address(), sizeof m_address, false, 3), -1);
}

TEST_F(ConnectTest, NoAttemptsForAConnectThatDoesNotCompleteAtOnce)
{
    // A listener whose queue is full drops further connection requests, so a connect
    // to it stays pending.
    ASSERT_EQ(::listen(m_listener, 0), 0);
    // Four connects are more than a queue of length 0 takes. They are non-blocking so that the
    // ones left pending do not hold up the test, and they stay open until the connect under test
    // has been judged.
    std::vector<platform::Socket> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(platform::CreateTcpSocket());
        platform::SetSocketNonBlocking(fillers.back(), true);
        platform::ConnectSocket(fillers.back(), Address(), sizeof m_address);
    }
    platform::Socket socket = platform::CreateTcpSocket();
    // With 0 as the last argument a connect that is still pending counts as failed, without
    // waiting for it to complete.
    EXPECT_EQ(ConnectWithTimeout(&socket, Address(), sizeof m_address, false, 0), -1);
    platform::CloseSocket(socket);
    for (platform::Socket filler : fillers)
        platform::CloseSocket(filler);
}

using SystemWindowHelpers = foundation_test::WindowLayerTest;

// A window that records the messages its procedure got.
class RecordingWindow : public ui::Window {
public:
    std::vector<ui::UINT> received;
    // The message is noted before the base class handles it, so messages that the handling itself
    // sends are listed after the one that caused them.
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        received.push_back(message);
        return Window::WindowProc(message, wParam, lParam);
    }
};

TEST_F(SystemWindowHelpers, PumpWindowMessagesServesOnlyThatWindow)
{
    const ui::RECT place{0, 0, 40, 40};
    RecordingWindow window;
    RecordingWindow other;
    ASSERT_TRUE(window.Create(u"Probe", u"", ui::WS_POPUP, place, ui::HWND(), 0));
    ASSERT_TRUE(other.Create(u"Probe", u"", ui::WS_POPUP, place, ui::HWND(), 0));
    // Whatever creating the windows left in the queue is served first and the lists are then
    // cleared, so they hold just what the test posts.
    ui::PumpMessages();
    window.received.clear();
    other.received.clear();

    // Values above WM_USER are free for private use, so the default handling attaches no meaning
    // to them.
    constexpr ui::UINT kMine = ui::WM_USER + 1;
    constexpr ui::UINT kTheirs = ui::WM_USER + 2;
    constexpr ui::UINT kThread = ui::WM_USER + 3;
    // The other window's message is posted first on purpose: a pump that took messages simply in
    // order of arrival would deliver it before reaching the ones for this window.
    ui::PostMessage(other, kTheirs, 0, 0);
    ui::PostMessage(window, kMine, 0, 0);
    ui::PostMessage(window, ui::WM_KEYDOWN, 'A', 0);
    ui::PostThreadMessage(ui::GetCurrentThreadId(), kThread, 0, 0);
    PumpWindowMessages(window);
    // Its messages in order, the key translated into a character as well.
    EXPECT_EQ(window.received, (std::vector<ui::UINT>{kMine, ui::WM_KEYDOWN, ui::WM_CHAR}));
    EXPECT_TRUE(other.received.empty());
    // The other window's message and the thread's still wait.
    ui::MSG message;
    // Each peek removes what it finds, so the checks do not see the same message twice.
    ASSERT_TRUE(ui::PeekMessage(&message, other, 0, 0, ui::PM_REMOVE));
    EXPECT_EQ(message.message, kTheirs);
    // This filter picks messages posted to the thread without a window, which a filter on a window
    // handle passes over.
    ASSERT_TRUE(ui::PeekMessage(&message, ui::HWND_THREAD_ONLY, 0, 0, ui::PM_REMOVE));
    EXPECT_EQ(message.message, kThread);

    // The run's end (which comes once the queue holds nothing else) stays for the loop
    // that owns the run. Before, the pump took WM_QUIT and dispatched it to nobody, and
    // the run went on.
    window.received.clear();
    // The quit is requested before kMine is posted, yet kMine must still be delivered and the quit
    // must still be there afterwards.
    ui::PostQuitMessage(7);
    ui::PostMessage(window, kMine, 0, 0);
    PumpWindowMessages(window);
    EXPECT_EQ(window.received, (std::vector<ui::UINT>{kMine}));
    // A null window handle sets no window filter, so this peek can see WM_QUIT. Its wParam carries
    // the exit code given to PostQuitMessage.
    ASSERT_TRUE(ui::PeekMessage(&message, ui::HWND(), 0, 0, ui::PM_REMOVE));
    EXPECT_EQ(message.message, ui::WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);

    // Nothing waiting, or a window that is gone: it returns at once.
    PumpWindowMessages(window);
    // The handle is saved before the window is destroyed, so the pump is given the handle of a
    // window that no longer exists.
    const ui::HWND gone = other.GetSafeHwnd();
    other.DestroyWindow();
    PumpWindowMessages(gone);
    // Empties the queue so that nothing is left over for the next test.
    ui::PumpMessages();
}

TEST_F(SystemWindowHelpers, ScreenRotatedWhenOrientationsDiffer)
{
    // The screen profile is shared by the whole process, so it is put back at the end. The checks
    // in the loop are EXPECTs, which do not leave the function, so the restore is reached even
    // when a case fails.
    const ui::ScreenProfile saved = ui::GetScreenProfile();
    struct Case {
        ui::ScreenProfile screen;
        int designWidth;
        int designHeight;
        int rotated;
    };
    const ui::ScreenProfile portrait = ui::ScreenProfile::Portrait240();
    const ui::ScreenProfile landscape = portrait.Landscape();
    // Only the orientation is compared, not the size: the 480 portrait screen suits a 240 x 320
    // design and gives 0. A design counts as landscape when it is wider than high, so 100 x 100 is
    // rotated on the landscape screen alone.
    const Case cases[] = {
        {landscape, 240, 320, 1}, {portrait, 240, 320, 0}, {landscape, 320, 240, 0}, {portrait, 320, 240, 1},
        {portrait, 100, 100, 0},  {landscape, 100, 100, 1},  // a square design is portrait
        {ui::ScreenProfile::Portrait480(), 240, 320, 0},
    };
    for (const Case& c : cases) {
        ui::SetScreenProfile(c.screen);
        EXPECT_EQ(IsScreenRotated(c.designWidth, c.designHeight), c.rotated)
            << c.screen.width << " x " << c.screen.height << " screen, design " << c.designWidth << " x "
            << c.designHeight;
    }
    ui::SetScreenProfile(saved);
}

TEST(SystemHelpers, PowerOptionsAreRefusedOnAHostThatDoesNotAllowThem)
{
    testing_support::DeviceFolder device;
    testing_support::StandInTools tools;
    // A recorder takes the place of systemctl, so the test can tell whether the helpers tried to
    // run it, and the host is not restarted if they do.
    tools.AddRecorder("systemctl");
    // The two refusals look different: RebootDevice answers 0 for failure, while PowerOffDevice
    // returns the error code itself.
    EXPECT_EQ(RebootDevice(), 0);
    EXPECT_EQ(PowerOffDevice(), static_cast<uint32_t>(platform::kErrorAccessDenied));
    // Idle needs no permission: it darkens a display DPMS can switch and never suspends.
    const uint32_t idle = SetPowerStateIdle();
    EXPECT_TRUE(idle == 0 || idle == platform::kErrorNotSupported) << idle;
    EXPECT_EQ(SetPowerStateOn(), 0u);
    EXPECT_EQ(PowerOptionNoOp(7), 7);
    // The refusal has to come before the tool is started, not from the tool's own answer.
    EXPECT_TRUE(tools.Calls().empty());
}

TEST(SystemHelpers, Units)
{
    // Points are 1/72 inch, so 10 * 96 / 72 = 13.33 becomes 13, and the minus sign asks the font
    // mapper for character height. The fraction is cut, not rounded: 8 points at 96 dpi are 10.67
    // and give -10.
    EXPECT_EQ(PointSizeToFontHeight(10, 96), -13);
    EXPECT_EQ(PointSizeToFontHeight(8, 0), -10);
    EXPECT_EQ(PointSizeToFontHeight(0, 96), 0);
    // A dpi of 0 stands for the screen's own, so the same call now gives 8 * 192 / 72 = 21.33, cut
    // to -21. The setting is shared and is therefore put back to 96 right after.
    platform::SetScreenDpi(192);
    EXPECT_EQ(PointSizeToFontHeight(8, 0), -21);
    platform::SetScreenDpi(96);
    EXPECT_DOUBLE_EQ(InchesToMillimetres(2), 50.8);
    EXPECT_NEAR(MillimetresToInches(25.4), 1.0, 1e-12);
    EXPECT_EQ(ByteToWideChar('A'), u'A');
    // Bytes are read as Windows-1252: 0x80 is the euro sign there, whereas 0xE9 has the same value
    // as its Unicode character.
    EXPECT_EQ(ByteToWideChar(0x80), u'\u20ac');
    EXPECT_EQ(ByteToWideChar(0xE9), u'\u00e9');
}

TEST(SystemHelpers, ByteBuffers)
{
    // Allocated with new[] because growing replaces the array behind the caller's pointer, and the
    // test releases whichever array it ends up with by delete[].
    char16_t* buffer = new char16_t[4]{u'a', u'b', u'c', 0};
    int capacity = 4;
    // A request that fits leaves the capacity alone. The next one, for 5 units, grows it to 10,
    // more than was asked for, and keeps the text.
    GrowWideBuffer(buffer, capacity, 3);
    EXPECT_EQ(capacity, 4);
    GrowWideBuffer(buffer, capacity, 5);
    EXPECT_EQ(capacity, 10);
    EXPECT_EQ(CString(buffer), CString(u"abc"));
    buffer[10] = 0;  // the unit beyond the capacity is there for a terminator
    delete[] buffer;

    // Positions for the cases below: x at 0, a at 1, zero at 2, abc at 3 to 5, zero at 6, ab at 7
    // and 8. The "b" case fails because the first b is at 4, just outside a length of 4; "cab"
    // fails because the zero at 6 lies between c and a.
    unsigned char data[] = {'x', 'a', 0, 'a', 'b', 'c', 0, 'a', 'b'};
    struct Case {
        // A std::string can carry a zero byte inside, which the "a\0b" case needs; its full size
        // of 3 is passed on.
        std::string pattern;
        int length;
        int at;  // -1: not found
    } cases[] = {
        {"abc", 9, 3},                  // after a zero byte
        {"ab", 9, 3},                   // the first match
        {"a", 9, 1},
        {std::string("a\0b", 3), 9, 1}, // the pattern ends at its zero byte
        {"xa", 9, 0},
        {"ab", 8, 3},
        {"b", 4, -1},                   // outside the given length
        {"cab", 9, -1},                 // a match may not span a zero byte
        {"abcd", 9, -1},
        {"a", 0, -1},
        {"", 9, -1},
    };
    for (const Case& c : cases) {
        const auto* pattern = reinterpret_cast<const unsigned char*>(c.pattern.data());
        unsigned char* found = FindInBuffer(data, c.length, pattern, static_cast<int>(c.pattern.size()));
        EXPECT_EQ(found ? static_cast<int>(found - data) : -1, c.at) << c.pattern;
    }

    const unsigned char bytes[] = {7, 255, 0, 42};
    // Three digits for each of the four bytes and one unit for the terminator.
    char16_t digits[13] = {};
    BytesToDecimalDigits(bytes, 4, digits);
    EXPECT_EQ(CString(digits), CString(u"007255000042"));
    unsigned char back[5] = {9, 9, 9, 9, 9};
    // Fourteen digits are four whole groups and a rest of two. The rest is dropped, so the fifth
    // byte keeps its 9.
    DecimalDigitsToBytes(u"00725500004212", 14, back);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 5), (std::vector<unsigned char>{7, 255, 0, 42, 9}));
    // A group above 255 keeps its low byte: 999 - 3 * 256 = 231.
    DecimalDigitsToBytes(u"999", 3, back);
    EXPECT_EQ(back[0], 999 & 0xFF);

    const CString text = u"abc";
    int position = 2;
    EXPECT_EQ(NotAtEnd(text, position), 1);
    position = 3;
    EXPECT_EQ(NotAtEnd(text, position), 0);
}

// Builds a table of three rows and two columns. The cells are one flat array that starts with the
// column names, so a value is at (row + 1) * columnCount + column: row 1, column 1 is index 5, the
// null cell, and row 2, column 1 is index 7, "three".
class ResultTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_table.rowCount = 3;
        m_table.columnCount = 2;
        m_table.cells = m_cells;
    }
    char m_names[2][5] = {"ID", "NAME"};
    char m_values[5][6] = {"1", "one", "2", "3", "three"};
    char* m_cells[8] = {m_names[0], m_names[1], m_values[0], m_values[1], m_values[2], nullptr, m_values[3], m_values[4]};
    ResultTable m_table;
};

TEST_F(ResultTableTest, MovesKeepTheRowOnFailureAndSetTheEndFlag)
{
    // The steps run on one table, each starting from the row the one before left. Moving past
    // either end returns 0, keeps the row and sets the flag; the next move that succeeds clears
    // it.
    struct Step {
        int (*move)(ResultTable*);
        int result;
        int row;
        bool atEnd;
    } steps[] = {
        {ResultMovePrevious, 0, -1, true}, {ResultMoveNext, 1, 0, false}, {ResultMoveNext, 1, 1, false},
        {ResultMoveNext, 1, 2, false},     {ResultMoveNext, 0, 2, true},  {ResultMovePrevious, 1, 1, false},
        {ResultMoveFirst, 1, 0, false},    {ResultMovePrevious, 0, 0, true}, {ResultMoveLast, 1, 2, false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.move(&m_table), step.result);
        EXPECT_EQ(m_table.currentRow, step.row);
        EXPECT_EQ(m_table.atEnd, step.atEnd);
    }
    // Rows count from 0, so 3 is one past the last of three rows.
    EXPECT_EQ(ResultMoveTo(&m_table, 3), 0);
    EXPECT_EQ(ResultGetCell(&m_table, 0, -1), CString());  // nothing readable after a failed move
    EXPECT_EQ(ResultMoveTo(&m_table, 1), 1);
    EXPECT_EQ(ResultGetCell(&m_table, 1, -1), CString());  // a null cell
    // A row of -1 means the current row, here 1. The next line names row 2 itself and reads it
    // without a move.
    EXPECT_EQ(ResultGetCell(&m_table, 0, -1), CString(u"2"));
    EXPECT_EQ(ResultGetCell(&m_table, 1, 2), CString(u"three"));
    // Column 2 is one past the last column and reads as empty text.
    EXPECT_EQ(ResultGetCell(&m_table, 2, 0), CString());
    EXPECT_EQ(ResultGetRowCount(&m_table), 3);

    for (auto move : {ResultMoveFirst, ResultMoveNext, ResultMovePrevious, ResultMoveLast})
        EXPECT_EQ(move(nullptr), 0);
    EXPECT_EQ(ResultMoveTo(nullptr, 0), 0);
    EXPECT_EQ(ResultGetRowCount(nullptr), 0);
    EXPECT_EQ(ResultGetCell(nullptr, 0, 0), CString());

    // A table without rows has nowhere to go: even moving to the first row fails, and the row
    // stays at -1, before the first.
    ResultTable empty;
    EXPECT_EQ(ResultMoveFirst(&empty), 0);
    EXPECT_EQ(ResultMoveNext(&empty), 0);
    EXPECT_EQ(empty.currentRow, -1);
}

TEST_F(ResultTableTest, CellsOfTheCurrentRowAndOfTextRows)
{
    EXPECT_EQ(ResultGetCell(&m_table, 1, -1), CString(u"one"));  // negative current row reads row 0
    // In this form a row is one text whose fields are parted by the unit 5. The literals are split
    // because "\x05b" would be read as the single hexadecimal escape 5B. There is no row of column
    // names here: rows[0] is row 0.
    CString rows[] = {u"a\x05" u"b\x05" u"c", u"d\x05\x05" u"f"};
    ResultTable text;
    text.rowCount = 2;
    text.columnCount = 3;
    text.textRows = true;
    text.rowTexts = rows;
    EXPECT_EQ(ResultMoveLast(&text), 1);
    EXPECT_EQ(ResultGetCell(&text, 0, -1), CString(u"d"));
    // Two separators in a row enclose an empty field, which still counts, so "f" is column 2.
    EXPECT_EQ(ResultGetCell(&text, 1, -1), CString());
    EXPECT_EQ(ResultGetCell(&text, 2, -1), CString(u"f"));
    EXPECT_EQ(ResultGetCell(&text, 1, 0), CString(u"b"));
}

}  // namespace
