// The popup message (254) drawn over a real page and saved as a picture; the reader
// libraries' start and end (281, 282, 288 over the simulated Baracoda library, 322 over
// the simulated UHF libraries), the navigator socket's close (353) on a loopback
// connection, and the remote controller's end marker (303).
#include "SystemCommandTestSupport.h"

#include "platform/Library.h"
#include "platform/Sockets.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "support/BuildPaths.h"

#include <map>
#include <netinet/in.h>

namespace system_test {
namespace {

using PopupOnPageTest = SystemCommandsTest;

// Both 254 rows run on an open page with look between them, so the pixels are read while the popup
// is up. The first row opens the popup, and the second, whose two texts are empty, closes it.
TEST_F(PopupOnPageTest, ThePopupShowsBothTextsInTheirColoursAndClosesOnEmptyTexts)
{
    int redPixels = 0, bluePixels = 0;
    ui::COLORREF corner = 0;
    bool running = false;
    // The lambda runs as one row of the action list, so its findings go out through the captured
    // locals. A failed ASSERT leaves only this lambda: the rows go on, the counts stay 0, and the
    // expectations after RunRows fail as well.
    const Row look = Check(u"look", [&](CMyFormDlg&) {
        PopupMessageWindow& popup = state.popup;
        // All three conditions are needed: the pixels are counted inside the text rectangles, and
        // an empty second rectangle would give a count of 0 whatever was drawn.
        ASSERT_TRUE(ui::WaitServingSent(
            [&] { return popup.IsRunning() && ui::IsWindowVisible(popup) && !popup.SecondTextRect().IsEmpty(); }, 5000));
        ui::PumpMessages();
        ui::SaveScreenshot(TestOutputPath("popup-message-254.png"));
        const ui::RECT placed = popup.GetWindowRect();
        corner = ui::GetScreenPixel(placed.left + 1, placed.top + 1);
        // The text rectangles are relative to the popup, so its screen position is added: with the
        // popup at x 100, a text column 5 is read at 105. Only exact colour matches add 1, so
        // blended pixels at glyph edges do not count, and the expectations ask for more than 10
        // rather than a fixed number.
        auto count = [&](const ui::RECT& text, ui::COLORREF colour) {
            int found = 0;
            for (int y = text.top; y < text.bottom; ++y)
                for (int x = text.left; x < text.right; ++x)
                    found += ui::GetScreenPixel(placed.left + x, placed.top + y) == colour;
            return found;
        };
        redPixels = count(popup.FirstTextRect(), ui::RGB(255, 0, 0));
        bluePixels = count(popup.SecondTextRect(), ui::RGB(0, 0, 255));
    });
    const Row closed = Check(u"closed", [&](CMyFormDlg&) { running = state.popup.IsRunning(); });
    // A colour is nine digits, three for each channel: "255255000" is red 255, green 255, blue 0,
    // the yellow expected at the corner. Preset comes first so that the one Error copy at the end
    // can show what two 254 actions did to an earlier error.
    RunRows({Preset(),
             {254, Fields(u"10¤40¤200¤-1¤\"255255000\"¤\"Please wait\"¤\"Tahoma\"¤14¤1¤2¤\"255000000\"¤"
                          u"\"Second line\"¤\"Tahoma\"¤14¤1¤1¤\"000000255\"")},
             look,
             {254, Fields(u"-1¤-1¤-1¤-1¤\"\"¤\"\"¤\"Tahoma\"¤9¤0¤1¤\"\"¤\"\"¤\"Tahoma\"¤9¤0¤1¤\"\"")},
             closed, Error()});
    EXPECT_EQ(corner, ui::RGB(255, 255, 0));
    EXPECT_GT(redPixels, 10);
    EXPECT_GT(bluePixels, 10);
    EXPECT_FALSE(running);
    // Neither showing nor closing the popup touches the error: the preset one is still there.
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-77, u"earlier", u"9.9")}));
}

// Points the library loader at the simulated libraries for one test and puts back the loader's
// settings afterwards, since they live outside the fixture and would reach the next test.
class ReaderCommandsTest : public SystemCommandsTest {
protected:
    void SetUp() override
    {
        SystemCommandsTest::SetUp();
        previousPath = platform::GetLibraryPath();
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_baracoda_sim_dir),
                                  std::filesystem::path(testing_support::build_paths::qclient_uhf_sim_dir)});
        platform::SetHiddenExports({});
    }
    void TearDown() override
    {
        for (const auto& [name, module] : held)
            platform::FreeLibrary(module);
        // These are the references the actions or a test row left in the state, separate from
        // those in held. The fields are nulled so that nothing later meets a freed handle.
        platform::FreeLibrary(state.baracodaLibrary);
        state.baracodaLibrary = nullptr;
        platform::FreeLibrary(state.uhfReaderLibrary);
        state.uhfReaderLibrary = nullptr;
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        SystemCommandsTest::TearDown();
    }
    // An export of a simulated library; the test holds each library for its whole run, so
    // what the Sim_ controls set stays.
    template <typename Function, typename... Args>
    auto Sim(const CString& library, const char* name, Args... args)
    {
        // The first use of a name inserts a null handle, and the reference lets the load below
        // store into the map, so each library is loaded once per test. Later calls need no library
        // path.
        platform::ModuleHandle& module = held[library.ToUtf8()];
        if (module == nullptr)
            module = platform::LoadLibrary(library);
        // Nothing checks the cast: the Function a caller names must match the export's real
        // signature, and the arguments must suit it.
        return reinterpret_cast<Function>(platform::GetProcAddress(module, name))(args...);
    }
    std::map<std::string, platform::ModuleHandle> held;
    std::vector<std::filesystem::path> previousPath;
};

// Eight error copies, one after each action: 282 and 288 fail before any 281, a second 281 on a
// loaded library succeeds, and 282 succeeds once and then finds nothing to end.
TEST_F(ReaderCommandsTest, BaracodaLibraryIsInitialisedUnpairedAndUninitialised)
{
    using SetResult = void (*)(int32_t);
    using Count = int32_t (*)();
    Sim<SetResult>(u"BaracodaDLL.dll", "Sim_SetInitialize", 0);
    Sim<SetResult>(u"BaracodaDLL.dll", "Sim_SetDisconnect", 0);
    platform::ModuleHandle first = nullptr;
    // The handle is copied midway because the later 282 sets the field back to null.
    const Row loaded = Check(u"loaded", [&](CMyFormDlg&) { first = state.baracodaLibrary; });
    // The failing result stays set to the end, so the next 282 also shows that a refused unpairing
    // does not keep the library from being uninitialised.
    const Row failDisconnect = Check(u"fail disconnect", [this](CMyFormDlg&) {
        Sim<SetResult>(u"BaracodaDLL.dll", "Sim_SetDisconnect", 3);
    });
    RunRows({{282, u""}, Error(), {288, u""}, Error(), {281, u"LVAR(9)"}, Error(), loaded, {281, u"LVAR(9)"}, Error(),
             {288, u""}, Error(), failDisconnect, {288, u""}, Error(), {282, u""}, Error(), {282, u""}, Error()});
    const CString notInitialized = u"Baracoda not initialized!\r\nCall BaracodaInitialize() first!";
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Expect(-909, notInitialized, u"1.935"),
                                              Expect(-909, notInitialized, u"1.954"), Success(), Success(), Success(),
                                              Expect(-911, u"Error unpairing device!", u"1.956"), Success(),
                                              Expect(-909, notInitialized, u"1.935")}));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(state.baracodaLibrary, nullptr);
    // The target given to 281 outlives the library: 282 does not clear it.
    EXPECT_EQ(state.baracodaDataTarget, u"LVAR(9)");
    EXPECT_EQ(Sim<Count>(u"BaracodaDLL.dll", "Sim_UninitializeCalls"), 1);
    // Two of the three 288 actions reach the library, the successful one and the refused one; the
    // first stops at the check for a loaded library.
    EXPECT_EQ(Sim<Count>(u"BaracodaDLL.dll", "Sim_DisconnectCalls"), 2);
}

TEST_F(ReaderCommandsTest, BaracodaInitialisationFailuresLeaveTheLibraryUnloaded)
{
    using SetResult = void (*)(int32_t);
    struct Case {
        int32_t result;
        std::vector<std::string> hidden;
        ErrorCopy error;
    };
    // Each case has a single cause of failure: the third lets initialisation return 0, so only the
    // hidden export can fail it.
    const Case cases[] = {{-1, {}, Expect(-908, u"Error initializing Baracoda DLL!", u"1.933")},
                          {5, {}, Expect(-910, u"Bluetooth interface not ready!", u"1.934")},
                          {0, {"IInitialize"}, Expect(-804, u"Error loading BaracodaDLL.dll functions!", u"1.932")}};
    std::vector<Row> rows;
    for (size_t index = 0; index < std::size(cases); ++index) {
        // The row runs later, inside RunRows, so the index is captured by value; cases may be
        // captured by reference because it outlives that call.
        rows.push_back(Check(u"setup" + IntToString(static_cast<int32_t>(index)), [this, &cases, index](CMyFormDlg&) {
            Sim<SetResult>(u"BaracodaDLL.dll", "Sim_SetInitialize", cases[index].result);
            platform::SetHiddenExports(cases[index].hidden);
        }));
        rows.push_back({281, u"LVAR(1)"});
        rows.push_back(Error());
        rows.push_back(Check(u"unloaded" + IntToString(static_cast<int32_t>(index)),
                             [this](CMyFormDlg&) { EXPECT_EQ(state.baracodaLibrary, nullptr); }));
    }
    // The hidden export of the last case is cleared first, leaving the empty path as the only
    // cause. The load is expected to fail even though the test itself still holds this library.
    rows.push_back(Check(u"missing", [](CMyFormDlg&) {
        platform::SetHiddenExports({});
        platform::SetLibraryPath({});
    }));
    rows.push_back({281, u"LVAR(1)"});
    rows.push_back(Error());
    RunRows(rows);
    // Three cases and the missing library give four errors; the size is asserted before the list
    // is indexed.
    ASSERT_EQ(errors.size(), std::size(cases) + 1);
    for (size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(errors[index], cases[index].error) << index;
    EXPECT_EQ(errors.back(), Expect(-801, u"Error initializing BaracodaDLL.dll!", u"1.931"));
    // The library path is still empty here, so this call works only through the handle kept in
    // held.
    Sim<SetResult>(u"BaracodaDLL.dll", "Sim_SetInitialize", 0);
}

TEST_F(ReaderCommandsTest, UhfReaderCloseKeepsTheLibraryOnlyWhenTheReaderRefuses)
{
    using SetResults = void (*)(int32_t, int32_t);
    using Count = int32_t (*)();
    // The totals at the end count from zero, so both libraries must start without earlier calls.
    ASSERT_EQ(Sim<Count>(u"SkyeDll.dll", "Sim_Calls"), 0);
    ASSERT_EQ(Sim<Count>(u"RFID18K6CReader.dll", "Sim_Calls"), 0);
    // Stands in for the action that opens a reader: the state gets its own library reference,
    // which 322 can free while the test's own stays.
    auto open = [this](const CString& library, int32_t kind) {
        return Check(u"open " + library + IntToString(kind), [this, library, kind](CMyFormDlg&) {
            platform::FreeLibrary(state.uhfReaderLibrary);
            state.uhfReaderLibrary = platform::LoadLibrary(library);
            state.uhfReaderKind = kind;
        });
    };
    // A result other than 0 makes that step fail: (1, 0) stops at the close, (0, 1) at the
    // shutdown after it.
    auto results = [this](int32_t close, int32_t destroy) {
        return Check(u"results" + IntToString(close) + IntToString(destroy), [this, close, destroy](CMyFormDlg&) {
            Sim<SetResults>(u"RFID18K6CReader.dll", "Sim_SetResults", close, destroy);
        });
    };
    std::vector<bool> loaded;
    const Row record = Check(u"record", [&](CMyFormDlg&) { loaded.push_back(state.uhfReaderLibrary != nullptr); });
    const Row hideDestroy = Check(u"hide", [](CMyFormDlg&) { platform::SetHiddenExports({"RFIDDestroy"}); });
    RunRows({{322, u""}, Error(), open(u"RFID18K6CReader.dll", 2), results(1, 0), {322, u""}, Error(), record,
             results(0, 1), {322, u""}, Error(), record, results(0, 0), {322, u""}, Error(), record,
             open(u"SkyeDll.dll", 1), {322, u""}, Error(), record, open(u"RFID18K6CReader.dll", 2), hideDestroy,
             {322, u""}, Error(), record});
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0], Expect(-912, u"Reader not initialized!", u"1.1128"));
    EXPECT_EQ(errors[1], Expect(-910, u"Error closing the reader!", u"1.1775"));
    EXPECT_EQ(errors[2], Expect(-910, u"Error shutting down the reader!", u"1.1776"));
    EXPECT_EQ(errors[3], Success());
    EXPECT_EQ(errors[4], Success());
    EXPECT_EQ(errors[5][0], u"-804");
    EXPECT_EQ(errors[5][2], u"1.1773");
    EXPECT_EQ(errors[5][1].Find(u"Error loading RFIDDestroy function from RFID18K6CReader.dll!\r\n"), 0);
    // One entry for each 322 after the first: both refusals keep the library for another try,
    // while the two successes and the missing export free it.
    EXPECT_EQ(loaded, (std::vector<bool>{true, true, false, false, false}));
    platform::SetHiddenExports({});
    EXPECT_EQ(Sim<Count>(u"SkyeDll.dll", "Sim_Calls"), 1);
    // One call for the refused close, two for the refused shutdown and two for the success make 5.
    // The run with RFIDDestroy hidden adds none, so the exports are looked up before the reader is
    // called.
    EXPECT_EQ(Sim<Count>(u"RFID18K6CReader.dll", "Sim_Calls"), 5);
}

TEST_F(ReaderCommandsTest, NavigatorSocketClosesOnLoopbackAndAClosedOneIsReported)
{
    const platform::Socket listener = platform::CreateTcpSocket();
    ASSERT_NE(listener, platform::kInvalidSocket);
    // The port stays 0, so the system picks a free one; getsockname then writes it into this
    // address for the client to connect to.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const platform::Socket client = platform::CreateTcpSocket();
    // One thread can do both ends: the connection completes in the listener's queue before accept
    // is called.
    ASSERT_EQ(platform::ConnectSocket(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    state.navigatorSocket = client;
    char byte = 0;
    int received = -1;
    // recv returns 0 only at the end of the stream, which the starting -1 cannot be mistaken for.
    // The row must follow the first 353, as recv would otherwise block.
    const Row peerSees = Check(u"peer", [&](CMyFormDlg&) { received = static_cast<int>(::recv(peer, &byte, 1, 0)); });
    RunRows({{353, u""}, Error(), peerSees, {353, u""}, Error()});
    EXPECT_EQ(received, 0) << "the peer sees the end of the stream";
    EXPECT_EQ(state.navigatorSocket, -1);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success(), Expect(-705, u"Error closing the socket connection!",
                                                                 u"1.1256")}));
    // Only these two are closed here; the client socket was handed to the state and closed by 353.
    platform::CloseSocket(peer);
    platform::CloseSocket(listener);
}

TEST_F(ReaderCommandsTest, RemoteControllerEndMarkerIsLeftEmpty)
{
    const std::filesystem::path work = project.DeviceRoot() / "work";
    std::filesystem::create_directories(work);
    // The old content makes the check mean something: a size of 0 shows that 303 empties an
    // existing file rather than leaving it or appending to it.
    std::ofstream(work / "QRV_Remote_Controller.end") << "old";
    const Row folder = Check(u"folder", [this](CMyFormDlg&) { state.folders.workingFolder = u"\\work"; });
    // Preset puts an error in place first, so the Success copy shows that 303 clears it.
    RunRows({folder, Preset(), {303, u""}, Error()});
    EXPECT_EQ(std::filesystem::file_size(work / "QRV_Remote_Controller.end"), 0u);
    EXPECT_EQ(errors, (std::vector<ErrorCopy>{Success()}));
}

}  // namespace
}  // namespace system_test
