// The libraries are bound by name; a missing export is reported with the library's own
// words. The Baracoda library stays loaded only after a successful initialisation; the
// UHF library stays loaded only when its close or destroy call fails, so a later close
// can try again.
#include "commands/system/ReaderCommands.h"

#include "actions/CommandSupport.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/Sockets.h"
#include "runtime/AppState.h"

#include <cstdio>

using namespace command_support;

namespace {

using InitializeFunction = int32_t (*)(int32_t, void*, void*, void*);
using NoArgumentFunction = int32_t (*)();
using ZeroArgumentFunction = int32_t (*)(int32_t);

constexpr int32_t kUhfKindRfid18K6C = 2;
constexpr char16_t kBaracodaFunctions[] = u"Error loading BaracodaDLL.dll functions!";
constexpr char16_t kBaracodaNotInitialized[] = u"Baracoda not initialized!\r\nCall BaracodaInitialize() first!";

// A null page and a page without state both give null. Each command in this file tests for that
// first and returns 0 without calling Succeed or Fail. The 0 returned on the other paths carries
// no outcome either; that is reported through args.
AppState* StateOf(CMyFormDlg* page)
{
    return page != nullptr ? page->appState : nullptr;
}

// The handle is cleared together with the free because the commands read null as "not loaded". A
// handle left behind would be looked up in, or freed, a second time.
void FreeBaracoda(AppState& state)
{
    platform::FreeLibrary(state.baracodaLibrary);
    state.baracodaLibrary = nullptr;
}

// A function of the Baracoda library that a successful initialisation left loaded; null,
// with the command failed at the given locations, when the library is not loaded or lacks
// the function.
NoArgumentFunction BaracodaFunction(const AppState& state, const CommandArgs& args, const char* name,
                                    const char16_t* notLoadedLocation, const char16_t* missingLocation)
{
    // The handle doubles as the initialised flag: CmdBaracodaInitialize keeps it only after the
    // library returned 0, so no separate state has to be checked here.
    if (state.baracodaLibrary == nullptr) {
        Fail(args, -909, kBaracodaNotInitialized, notLoadedLocation);
        return nullptr;
    }
    // Unlike UhfFunction, a missing export leaves the library loaded, so the other Baracoda
    // commands can still use it.
    const auto function = reinterpret_cast<NoArgumentFunction>(platform::GetProcAddress(state.baracodaLibrary, name));
    if (function == nullptr)
        Fail(args, -804, kBaracodaFunctions, missingLocation);
    return function;
}

void FreeUhf(AppState& state)
{
    platform::FreeLibrary(state.uhfReaderLibrary);
    state.uhfReaderLibrary = nullptr;
}

// A function of the loaded UHF reader library (named `library` in the message); null,
// with the command failed at `location` and the library freed, when it lacks the function.
template <class Function>
Function UhfFunction(AppState& state, const CommandArgs& args, const char* name, const char16_t* library,
                     const char16_t* location)
{
    const auto function = reinterpret_cast<Function>(platform::GetProcAddress(state.uhfReaderLibrary, name));
    if (function == nullptr) {
        // The message is built before FreeUhf runs, so the last-error text is taken before another
        // library call can change it.
        Fail(args, -804,
             u"Error loading " + CString::FromUtf8(name) + u" function from " + library + u"!\r\n" +
                 GetLastErrorText(false),
             location);
        // The handle is null once this returns, so a caller that gets null must stop at once and
        // must not look up a second function.
        FreeUhf(state);
    }
    return function;
}

}  // namespace

int32_t CmdBaracodaInitialize(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    // The parameter text is kept as it came, and it is stored before loading, so it is replaced
    // even when the initialisation then fails.
    state->baracodaDataTarget = args.parameters;
    if (state->baracodaLibrary != nullptr)
        FreeBaracoda(*state);
    state->baracodaLibrary = platform::LoadLibrary(u"BaracodaDLL.dll");
    if (state->baracodaLibrary == nullptr) {
        Fail(args, -801, u"Error initializing BaracodaDLL.dll!", u"1.931");
        return 0;
    }
    const auto initialize = reinterpret_cast<InitializeFunction>(platform::GetProcAddress(state->baracodaLibrary, "IInitialize"));
    if (initialize == nullptr) {
        FreeBaracoda(*state);
        Fail(args, -804, kBaracodaFunctions, u"1.932");
        return 0;
    }
    // The library receives raw pointers into both buffers. They must have their full size before
    // the call and must not be reallocated while the library can still write to them.
    state->baracodaData.assign(kBaracodaDataBytes, 0);
    state->baracodaArea.assign(kBaracodaAreaBytes, 0);
    const int32_t result =
        initialize(0, &state->currentPageWindow, state->baracodaData.data(), state->baracodaArea.data());
    // Returning here without freeing is what marks the library as initialised for the uninitialise
    // and unpair commands.
    if (result == 0) {
        Succeed(args);
        return 0;
    }
    FreeBaracoda(*state);
    // The library is already freed on both failure paths. A result of -1 is reported as -908, and
    // any other non-zero result, such as 1 or -2, as -910.
    if (result == -1)
        Fail(args, -908, u"Error initializing Baracoda DLL!", u"1.933");
    else
        Fail(args, -910, u"Bluetooth interface not ready!", u"1.934");
    return 0;
}

int32_t CmdBaracodaUninitialize(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    const auto uninitialize = BaracodaFunction(*state, args, "IUninitialize", u"1.935", u"1.936");
    if (uninitialize == nullptr)
        return 0;
    // The function lives inside the library, so it has to run before the free. Its result is not
    // looked at, and the command succeeds once the call returns.
    uninitialize();
    FreeBaracoda(*state);
    Succeed(args);
    return 0;
}

int32_t CmdBaracodaUnpair(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    const auto disconnect = BaracodaFunction(*state, args, "IDisconnectDevice", u"1.954", u"1.955");
    if (disconnect == nullptr)
        return 0;
    // The library stays loaded whether or not the disconnect worked, so the unpair can be repeated
    // and CmdBaracodaUninitialize still finds its function.
    if (disconnect() != 0)
        Fail(args, -911, u"Error unpairing device!", u"1.956");
    else
        Succeed(args);
    return 0;
}

int32_t CmdUhfReaderClose(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    if (state->uhfReaderLibrary == nullptr) {
        Fail(args, -912, u"Reader not initialized!", u"1.1128");
        return 0;
    }
    // The reader kind tells which library the handle belongs to. Any value other than 2 takes the
    // SkyeDll.dll branch.
    if (state->uhfReaderKind == kUhfKindRfid18K6C) {
        constexpr char16_t kLibrary[] = u"RFID18K6CReader.dll";
        // Both functions are looked up before either is called, so a missing export is found while
        // the reader is still untouched rather than halfway through the shutdown.
        const auto destroy = UhfFunction<ZeroArgumentFunction>(*state, args, "RFIDDestroy", kLibrary, u"1.1773");
        if (destroy == nullptr)
            return 0;
        const auto close = UhfFunction<ZeroArgumentFunction>(*state, args, "RFIDClose", kLibrary, u"1.1774");
        if (close == nullptr)
            return 0;
        // The reader is closed before it is destroyed, and a failed close returns without trying
        // the destroy call.
        if (close(0) != 0) {
            Fail(args, -910, u"Error closing the reader!", u"1.1775");
            return 0;
        }
        if (destroy(0) != 0) {
            Fail(args, -910, u"Error shutting down the reader!", u"1.1776");
            return 0;
        }
    } else {
        const auto closePort = UhfFunction<NoArgumentFunction>(*state, args, "ClosePort", u"SkyeDll.dll", u"1.1129");
        if (closePort == nullptr)
            return 0;
        // No result is checked on this branch, so once ClosePort was found the library is freed
        // below.
        closePort();
    }
    FreeUhf(*state);
    Succeed(args);
    return 0;
}

int32_t CmdSatNavDisconnect(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    const int socket = state->navigatorSocket;
    // The two calls differ only in their flag and shut down the two directions one after the other
    // before the socket is closed.
    platform::ShutdownSocket(socket, true);
    platform::ShutdownSocket(socket, false);
    const bool closed = platform::CloseSocket(socket);
    // The field is reset before the outcome is reported, so a failed close does not leave the old
    // socket number in the state.
    state->navigatorSocket = -1;
    if (!closed)
        Fail(args, -705, u"Error closing the socket connection!", u"1.1256");
    else
        Succeed(args);
    return 0;
}

int32_t CmdRemoteControllerEnd(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    // Mode "w" creates the file or empties an existing one, and nothing is written: its presence
    // is the signal. A null result skips fclose, and the command still reports success.
    if (std::FILE* marker = platform::OpenFile(state->folders.workingFolder + u"\\QRV_Remote_Controller.end", u"w"))
        std::fclose(marker);
    Succeed(args);
    return 0;
}
