// The Baracoda pairing commands over the "BaracodaDLL.dll" that the initialise command
// loaded: whether a device is paired (286), pairing with a PIN (284), removing a pairing
// (285) and whether the library's device is connected (289). Exports are looked up on
// every call; the library is never loaded or released here.
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <array>
#include <cstring>

namespace links {
namespace {

using IsDevicePairedFunction = int32_t (*)(int32_t zero, const char* address);
using PairDeviceFunction = int32_t (*)(int32_t zero, const char* address, const char* pin);
using UnpairDeviceFunction = int32_t (*)(int32_t zero, const char* address);
using IsDeviceConnectedFunction = int32_t (*)();

constexpr int kPinCharacters = 16;
// Four bytes longer than the longest PIN passed on, so 16 one-byte characters still leave zeros
// behind them in the zero-filled buffer.
constexpr size_t kPinBufferBytes = 20;

// The export of the initialised library, or null with the failure reported at the
// command's two locations.
template <typename Function>
Function FindExport(CMyFormDlg& page, const char* name, const char16_t* notInitialized, const char16_t* missing,
                    const CommandArgs& args)
{
    // The handle is read afresh on each call, so a command follows whatever library the
    // application state holds at that moment.
    const platform::ModuleHandle library = page.appState->baracodaLibrary;
    if (library == nullptr) {
        command_support::Fail(args, -909, u"Baracoda not initialized!\r\nCall BaracodaInitialize() first!",
                              notInitialized);
        return nullptr;
    }
    void* entry = platform::GetProcAddress(library, name);
    if (entry == nullptr)
        command_support::Fail(args, -804, u"Error loading BaracodaDLL.dll functions!", missing);
    // The cast is unchecked: Function must match the export's real signature. Callers need only
    // test for null and return, because both failures have already been reported through args.
    return reinterpret_cast<Function>(entry);
}

// Must pass before anything else in a command: the fields dereference the page and FindExport
// dereferences its appState. When it fails, the command returns 0 without recording a result.
bool HasState(const CMyFormDlg* page)
{
    return page != nullptr && page->appState != nullptr;
}

}  // namespace

std::int32_t CmdBaracodaIsPaired(CMyFormDlg* page, CommandArgs args)
{
    if (!HasState(page))
        return 0;
    NetCommandFields fields(*page, args);
    const CString address = fields.Text();
    const CString reference = fields.Reference();
    const auto isPaired = FindExport<IsDevicePairedFunction>(*page, "IIsDevicePaired", u"1.940", u"1.941", args);
    if (isPaired == nullptr)
        return 0;
    // The narrow copy is held in a local because the library gets only its raw pointer, which must
    // stay valid during the call.
    const auto narrow = StringToMultiByte(address, 1);
    const int32_t result = isPaired(0, narrow.get());
    // The library answers 0 for yes, so the value is inverted: 0 stores "1", while 1 or an error
    // code such as -5 stores "0". Either way the command succeeds.
    StoreValue(*page, reference, result == 0 ? CString(u"1") : CString(u"0"), args);
    command_support::Succeed(args);
    return 0;
}

std::int32_t CmdBaracodaPair(CMyFormDlg* page, CommandArgs args)
{
    if (!HasState(page))
        return 0;
    NetCommandFields fields(*page, args);
    // The address is read before the PIN; swapping these two reads would swap the values.
    const CString address = fields.Text();
    const CString pin = fields.Text();
    const auto pair = FindExport<PairDeviceFunction>(*page, "IPairDevice", u"1.942", u"1.943", args);
    if (pair == nullptr)
        return 0;
    const auto narrow = StringToMultiByte(address, 1);
    std::array<char, kPinBufferBytes> pinBuffer{};
    // A longer PIN is cut without an error: of 20 characters only the first 16 reach the library.
    CopyToNarrowBuffer(pin.Left(kPinCharacters), pinBuffer.data());
    // Any nonzero result counts as failure; the number itself is not reported.
    if (pair(0, narrow.get(), pinBuffer.data()) != 0) {
        command_support::Fail(args, -910, u"Error pairing device!", u"1.944");
        return 0;
    }
    command_support::Succeed(args);
    return 0;
}

std::int32_t CmdBaracodaUnpair(CMyFormDlg* page, CommandArgs args)
{
    if (!HasState(page))
        return 0;
    NetCommandFields fields(*page, args);
    const CString address = fields.Text();
    const auto unpair = FindExport<UnpairDeviceFunction>(*page, "IUnpairDevice", u"1.945", u"1.946", args);
    if (unpair == nullptr)
        return 0;
    const auto narrow = StringToMultiByte(address, 1);
    // Zero means the pairing was removed, the same convention as in pairing.
    if (unpair(0, narrow.get()) != 0) {
        command_support::Fail(args, -911, u"Error unpairing device!", u"1.947");
        return 0;
    }
    command_support::Succeed(args);
    return 0;
}

std::int32_t CmdBaracodaIsConnected(CMyFormDlg* page, CommandArgs args)
{
    if (!HasState(page))
        return 0;
    NetCommandFields fields(*page, args);
    const CString reference = fields.Reference();
    const auto isConnected =
        FindExport<IsDeviceConnectedFunction>(*page, "IIsDeviceConnected", u"1.948", u"1.949", args);
    if (isConnected == nullptr)
        return 0;
    // Inverted as in CmdBaracodaIsPaired: 0 from the library stores "1", anything else "0".
    StoreValue(*page, reference, isConnected() == 0 ? CString(u"1") : CString(u"0"), args);
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
