// The Bluetooth commands on the platform's stack: discovery of the devices in range with
// an event per device and one at the end (577), authentication by an authenticated
// RFCOMM connect to the serial-port service that is closed at once (579), and the test
// whether the stack knows a device as authenticated (580).
#include "actions/RaiseEvent.h"
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/BluetoothSockets.h"
#include "platform/LastError.h"
#include "runtime/AppState.h"

namespace links {
namespace {

CString WithoutSeparators(CString address)
{
    address.Remove(u':');
    address.Remove(u'-');
    return address;
}

// The address as discovery stores it: the digits, most significant byte first.
CString AddressText(uint64_t address)
{
    CString text(platform::BluetoothAddressText(address, true));
    text.Remove(u'(');
    text.Remove(u')');
    return text;
}

// The lookup's failure, as the device words it; why the stack cannot list devices (no
// bus, no service, no adapter) stays with the thread's last error, after its number.
CString DiscoveryFailure(int started)
{
    return u"Error starting device discovery(" + IntToString(started) + u")!";
}

void RaiseDiscoveryEvent(CMyFormDlg& page, PageEvent event, const char16_t* code, const char16_t* word)
{
    if (!page.HasPageEvent(event))
        return;
    const CString name = CString(word) + page.pageTitle;
    RaiseEvent(page, page.pageId, kPageControlId, code, name + u") <<", name + u") >>", nullptr, true);
}

}  // namespace

// differs: bluetooth-reason-in-last-error
std::int32_t CmdBluetoothDiscover(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    NetCommandFields fields(*page, args);
    const CString addressReference = fields.Reference();
    const CString nameReference = fields.Reference();
    const CString flagReference = fields.Reference();
    state.deviceDiscoveryStop = 0;

    platform::BluetoothDeviceLookup lookup;
    const int started = lookup.Begin(true);
    if (started != 0) {
        command_support::Fail(args, -1, DiscoveryFailure(started), u"1.2181");
        return 0;
    }
    // The device's actions may close the page; the loop ends with it.
    const std::weak_ptr<const void> lifetime = page->LifetimeToken();
    platform::BluetoothDevice device;
    while (state.deviceDiscoveryStop == 0 && lookup.Next(device)) {
        StoreRaw(*page, addressReference, AddressText(device.address), args);
        StoreRaw(*page, nameReference, device.name, args);
        StoreValue(*page, flagReference, device.authenticated ? CString(u"1") : CString(u"0"), args);
        RaiseDiscoveryEvent(*page, PageEvent::BTDeviceFound, u"S_(15)", u"Form::BTDeviceFound (");
        if (lifetime.expired())
            break;
    }
    lookup.End();
    if (!lifetime.expired() && state.deviceDiscoveryStop == 0)
        RaiseDiscoveryEvent(*page, PageEvent::BTDiscoveryFinished, u"S_(16)", u"Form::BTDiscoveryFinished (");
    command_support::Succeed(args);
    return 0;
}

std::int32_t CmdBluetoothAuthenticate(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    const auto address = static_cast<uint64_t>(HexToInt64(WithoutSeparators(fields.Text())));
    const platform::Socket socket = platform::CreateBluetoothSocket();
    if (socket == platform::kInvalidSocket) {
        command_support::Fail(args, -702,
                              u"Error creating the socket: " + IntToString(static_cast<int32_t>(platform::GetLastError())) + u"!",
                              u"1.2184");
        return 0;
    }
    if (!platform::SetBluetoothAuthentication(socket)) {
        platform::CloseSocket(socket);
        command_support::Fail(args, -704, u"Error configuring the socket for authentication!", u"1.2185");
        return 0;
    }
    if (platform::ConnectBluetoothSocket(socket, address) != 0) {
        const auto error = static_cast<int32_t>(platform::GetLastError());
        platform::CloseSocket(socket);
        command_support::Fail(args, -703, u"Error connecting the socket: " + IntToString(error) + u"!", u"1.2186");
        return 0;
    }
    platform::ShutdownSocket(socket, true);
    platform::ShutdownSocket(socket, false);
    platform::CloseSocket(socket);
    command_support::Succeed(args);
    return 0;
}

std::int32_t CmdBluetoothIsAuthenticated(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    const CString wanted = WithoutSeparators(fields.Text());
    const CString reference = fields.Reference();
    page->appState->deviceDiscoveryStop = 0;

    platform::BluetoothDeviceLookup lookup;
    const int started = lookup.Begin(false);
    if (started != 0) {
        command_support::Fail(args, -1, DiscoveryFailure(started), u"1.2187");
        return 0;
    }
    CString answer = u"0";
    platform::BluetoothDevice device;
    while (lookup.Next(device)) {
        if (WithoutSeparators(AddressText(device.address)).CompareNoCase(wanted) == 0) {
            answer = device.authenticated ? u"1" : u"0";
            break;
        }
    }
    lookup.End();
    StoreValue(*page, reference, answer, args);
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
