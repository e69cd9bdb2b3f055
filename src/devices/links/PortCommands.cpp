// The COM and LPT port commands (49 to 53) on the application state's port table: open
// with the line settings and read time-out of a project, write device text, read until
// the line falls idle or the time-out passes, discard pending input and close. Entries
// 0 to 39 are COM0 to COM39, entries 40 to 48 LPT1 to LPT9; each holds a handle of the
// platform's port layer or -1.
#include "devices/links/LinkCommandSupport.h"
#include "devices/links/PortCommands.h"

#include "actions/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/LastError.h"
#include "platform/SerialPort.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <memory>

namespace links {
namespace {

using namespace link_support;

using command_support::Fail;
using command_support::RefuseTextPastCap;
using command_support::Succeed;

// Baud rates by the open command's index 1 to 15.
constexpr int kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
// How long the discard waits for the line to fall silent.
constexpr uint32_t kDiscardSilenceMs = 250;
constexpr uint32_t kErrorTimeout = 1460;

// The location texts one command reports an invalid port number and a port not open at.
struct PortSites {
    const char16_t* invalidCom;
    const char16_t* invalidLpt;
    const char16_t* notOpen;
};

// The port's entry in the table: 0 to 39 for COM0 to COM39, 40 to 48 for LPT1 to LPT9;
// -1 after reporting an invalid number.
int PortEntry(int32_t number, const PortSites& sites, const CommandArgs& args)
{
    if (number >= kComPortCount) {
        Fail(args, -601, u"Invalid COM port specified!", sites.invalidCom);
        return -1;
    }
    if (number < -kLptPortCount) {
        Fail(args, -601, u"Invalid LPT port specified!", sites.invalidLpt);
        return -1;
    }
    return number >= 0 ? number : kComPortCount - number - 1;
}

// The open port of an entry, or null after reporting "Port not open!".
platform::SerialPort* OpenPortOf(AppState& state, int entry, const PortSites& sites, const CommandArgs& args)
{
    platform::SerialPort* port = platform::SerialPortOfHandle(state.portHandles[static_cast<size_t>(entry)]);
    if (port == nullptr)
        Fail(args, -605, u"Port not open!", sites.notOpen);
    return port;
}

// The open port of a port number, or null after reporting an invalid number or a port not
// open; entry, when given, receives the port's entry in the table.
platform::SerialPort* OpenPortOfNumber(AppState& state, int32_t number, const PortSites& sites,
                                       const CommandArgs& args, int* entry = nullptr)
{
    const int found = PortEntry(number, sites, args);
    if (found < 0)
        return nullptr;
    if (entry != nullptr)
        *entry = found;
    return OpenPortOf(state, found, sites, args);
}

// The device name of a port number when the project names none.
CString DefaultDeviceName(int32_t number)
{
    if (number < 0)
        return u"LPT" + IntToString(-number) + u":";
    return platform::SerialPortDeviceName(number);
}

}  // namespace

std::int32_t CmdPortOpen(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const int32_t number = fields.Number();
    const int entry = PortEntry(number, {u"1.148", u"1.525", u""}, args);
    if (entry < 0)
        return 0;
    const bool com = number >= 0;
    const int32_t baudIndex = fields.Number();
    if (com && (baudIndex < 1 || baudIndex > 15)) {
        Fail(args, -601, u"Invalid baud rate specified!", u"1.149");
        return 0;
    }
    const CString dataBits = fields.NumberText();
    if (com && dataBits != u"1" && dataBits != u"2") {
        Fail(args, -601, u"Invalid data bits specified!", u"1.150");
        return 0;
    }
    const int32_t stopBits = fields.Number();
    const CString parity = fields.NumberText();
    if (com && parity != u"1" && parity != u"2" && parity != u"3") {
        Fail(args, -601, u"Invalid parity specified!", u"1.151");
        return 0;
    }
    // differs: port-open-negative-timeout
    // A negative time-out would be a wait of some 49 days on the device: none instead.
    const int32_t timeout = std::max(fields.Number(), 0);
    const int32_t attempts = fields.Number();
    state->portReadAttempts[static_cast<size_t>(entry)] = std::max(attempts, 1);

    const CString named = fields.Text();
    const CString deviceName = named.IsEmpty() ? DefaultDeviceName(number) : named;
    int& slot = state->portHandles[static_cast<size_t>(entry)];
    if (slot != -1) {
        platform::CloseSerialPortHandle(slot);
        slot = -1;
    }
    auto port = std::make_unique<platform::SerialPort>();
    if (!port->Open(deviceName)) {
        Fail(args, -602, u"Error opening the port!\r\n" + GetLastErrorText(), u"1.152");
        return 0;
    }
    if (com) {
        platform::SerialLineSettings settings;
        settings.baudRate = kBaudRates[baudIndex - 1];
        settings.dataBits = dataBits == u"1" ? 7 : 8;
        settings.parity = parity == u"1" ? platform::SerialParity::None
                          : parity == u"2" ? platform::SerialParity::Even
                                           : platform::SerialParity::Odd;
        settings.stopBits = stopBits == 1 || stopBits == 2 ? stopBits : 0;
        if (!port->Configure(settings) && named.IsEmpty()) {
            const CString reason = GetLastErrorText();
            Fail(args, -603, u"Error configuring the port communication parameters!\r\n" + reason, u"1.153");
            return 0;
        }
        // A one-byte read returns at once when a byte waits, else after T milliseconds; a
        // write may take T plus a millisecond per byte (set with each write).
        port->SetReadTimeout(static_cast<uint32_t>(timeout));
        port->SetWriteTimeout(static_cast<uint32_t>(timeout));
    }
    port->SetDtr(true);
    port->SetRts(true);
    slot = platform::AdoptSerialPort(std::move(port));
    Succeed(args);
    return 1;
}

std::int32_t CmdPortWrite(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const int32_t number = fields.Number();
    const bool decode = fields.NumberText() == u"1";
    CString data = fields.Text();
    if (decode)
        data = DecodeControlCodes(data);
    platform::SerialPort* port = OpenPortOfNumber(*state, number, {u"1.158", u"1.527", u"1.159"}, args);
    if (port == nullptr)
        return 0;
    if (data.IsEmpty()) {
        Succeed(args);
        return 1;
    }
    const std::string bytes = TextToDeviceBytes(data);
    if (number >= 0)
        port->SetWriteTimeout(port->ReadTimeout() + static_cast<uint32_t>(bytes.size()));
    const int written = port->Write(bytes.data(), bytes.size());
    if (written < 0) {
        Fail(args, -606, u"Error writing to COM port!\r\n" + GetLastErrorText(), u"1.160");
        return 0;
    }
    if (static_cast<size_t>(written) < bytes.size()) {
        platform::SetLastError(kErrorTimeout);
        Fail(args, -606, u"Error writing to COM port!\r\n" + GetLastErrorText(), u"1.161");
        return 0;
    }
    Succeed(args);
    return 1;
}

std::int32_t CmdPortRead(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const int32_t number = fields.Number();
    const bool coded = fields.NumberText() == u"1";
    const int32_t timeout = fields.Number();
    const CString target = fields.Reference();
    int entry = -1;
    platform::SerialPort* port = OpenPortOfNumber(*state, number, {u"1.162", u"1.528", u"1.163"}, args, &entry);
    if (port == nullptr)
        return 0;

    const int32_t limit = std::max(state->portReadAttempts[static_cast<size_t>(entry)], 1);
    // Without a time-out a line that never stops sending would hold the page for ever.
    const ReadBounds bounds = GetReadBounds();
    const int64_t startSeconds = ClockSeconds();
    const int64_t startTicks = ClockTicks();
    CString text;
    int64_t received = 0;
    int32_t idle = 0;
    while (idle < limit) {
        unsigned char byte = 0;
        const int got = port->Read(&byte, 1);
        if (got < 0) {
            if (++idle >= limit) {
                Fail(args, -607, u"Error reading from a COM port!\r\n" + GetLastErrorText(), u"1.164");
                return 0;
            }
            continue;
        }
        if (got == 0) {
            ++idle;
        } else {
            text += DeviceBytesToText(&byte, 1, coded);
            ++received;
            // A line that keeps sending is not gathered past the cap on texts.
            if (RefuseTextPastCap(args, static_cast<uint64_t>(text.GetLength())))
                return 0;
        }
        // A set whose page ends stops reading, as the time-out would.
        if (platform::StopRequestedOnThisThread())
            break;
        if (timeout > 0) {
            if ((ClockSeconds() - startSeconds) * 1000 > timeout)
                break;
        } else if (received >= bounds.bytes || ClockTicks() - startTicks >= bounds.milliseconds) {
            break;
        }
    }
    StoreRaw(page, target, text, args);
    Succeed(args);
    return 1;
}

std::int32_t CmdPortDiscardInput(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const int32_t number = fields.EvaluateNumber(args.parameters);
    platform::SerialPort* port = OpenPortOfNumber(*state, number, {u"1.165", u"1.529", u"1.166"}, args);
    if (port == nullptr)
        return 0;
    port->Drain();
    const uint32_t saved = port->ReadTimeout();
    port->SetReadTimeout(kDiscardSilenceMs);
    // Until the line has been silent for 250 ms, or the bounds end a line that never is.
    const ReadBounds bounds = GetReadBounds();
    const int64_t startTicks = ClockTicks();
    int64_t dropped = 0;
    unsigned char buffer[256];
    while (dropped < bounds.bytes && ClockTicks() - startTicks < bounds.milliseconds) {
        const int got = port->Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        dropped += got;
    }
    port->SetReadTimeout(saved);
    Succeed(args);
    return 1;
}

std::int32_t CmdPortClose(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const int32_t number = fields.EvaluateNumber(args.parameters);
    int entry = -1;
    if (OpenPortOfNumber(*state, number, {u"1.155", u"1.526", u"1.157"}, args, &entry) == nullptr)
        return 0;
    int& slot = state->portHandles[static_cast<size_t>(entry)];
    if (!platform::CloseSerialPortHandle(slot)) {
        Fail(args, -604, u"Error closing COM port!\r\n" + GetLastErrorText(), u"1.156");
        return 0;
    }
    slot = -1;
    Succeed(args);
    return 1;
}

}  // namespace links
