// The serial barcode scanner: the choices of the auto-connection checked and mapped to
// the port's settings, the device link opened over the chosen transport, and delivery
// of the link's scans to the top-window message redirector, which hands them to the
// root page as message 1047.
#include "devices/scanners/SerialScanner.h"

#include "devices/links/DeviceLink.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/MessageRedirector.h"

#include <array>
#include <memory>

namespace scanners {
namespace {

// The connection's baud choice is a 1-based position in this table, so the order of the entries is
// part of the contract: choice 7 gives 9600 and choice 13 gives 115200. New rates belong at the
// end, or existing choices change their meaning.
constexpr std::array<int32_t, 15> kBaudRates = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                                19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Returns the address of the owning pointer rather than the link, so that callers can replace or
// reset it. Null means there is no page or application state; a non-null result may still point to
// an empty slot, so callers test both.
std::unique_ptr<links::DeviceLink>* LinkSlot(CMyFormDlg* page)
{
    if (page == nullptr || page->appState == nullptr)
        return nullptr;
    return &GetScannerDrivers(*page->appState).serialLink;
}

}  // namespace

// The sign of the number selects the port family: -1 gives LPT1: and 3 gives COM3:. Numbers above
// 9 take a prefixed device name without the closing colon.
CString SerialScannerPortName(int32_t portNumber)
{
    if (portNumber < 0)
        return CString(u"LPT") + IntToString(-portNumber) + CString(u":");
    if (portNumber > 9)
        return CString(u"\\$device\\COM") + IntToString(portNumber);
    return CString(u"COM") + IntToString(portNumber) + CString(u":");
}

// The slot receives the new link only after a successful open. As the old link goes before the
// choices are checked, a rejected choice or failed open leaves the slot empty, and the enable and
// disable commands then answer -912.
bool ConnectSerialScanner(CMyFormDlg* page, const CommandArgs& args, const CString& endOfScan, int32_t portType,
                          const CString& name, int32_t portNumber, int32_t baudChoice, const CString& dataBitsChoice,
                          int32_t stopBits, const CString& parityChoice, bool deferred)
{
    std::unique_ptr<links::DeviceLink>* slot = LinkSlot(page);
    if (slot == nullptr)
        return false;
    // Windows opens a COM port exclusively, so the old link has to release it before a new link
    // can open the same port.
    if (*slot) {
        (*slot)->Close();
        slot->reset();
    }
    auto link = std::make_unique<links::DeviceLink>();
    int32_t result;
    if (portType == kSerialPortBluetooth) {
        result = link->OpenBluetooth(name, endOfScan, deferred, 3);
    } else if (portType == kSerialPortTcp) {
        result = link->OpenTcp(name, portNumber, endOfScan, deferred);
    } else {
        // The sign alone decides this, even when a port name is given. A parallel port skips the
        // three checks below and passes zero baud, zero data bits and an empty parity.
        const bool parallel = portNumber < 0;
        int32_t baud = 0;
        int32_t dataBits = 0;
        CString parity;
        if (!parallel) {
            // The range is checked before the subtraction, so 0 and 16 are refused and the index
            // stays within 0 to 14.
            if (baudChoice < 1 || baudChoice > static_cast<int32_t>(kBaudRates.size())) {
                ReportFailure(args, -601, u"Invalid baud rate specified!", u"1.2169");
                return false;
            }
            baud = kBaudRates[static_cast<size_t>(baudChoice - 1)];
            // Data bits and parity arrive as list choices in text form, not as values: "1" means 7
            // bits and "2" means 8. Anything else, an empty text included, is refused.
            if (dataBitsChoice == CString(u"1"))
                dataBits = 7;
            else if (dataBitsChoice == CString(u"2"))
                dataBits = 8;
            else {
                ReportFailure(args, -601, u"Invalid data bits specified!", u"1.2170");
                return false;
            }
            if (parityChoice == CString(u"1"))
                parity = u"NONE";
            else if (parityChoice == CString(u"2"))
                parity = u"EVEN";
            else if (parityChoice == CString(u"3"))
                parity = u"ODD";
            else {
                ReportFailure(args, -601, u"Invalid parity specified!", u"1.2171");
                return false;
            }
        }
        const CString portName = name.IsEmpty() ? SerialScannerPortName(portNumber) : name;
        result = link->OpenComPort(portName, baud, dataBits, stopBits, parity, parallel, endOfScan, deferred, 3);
    }
    if (result != 0) {
        // The error text comes from the local link, which is destroyed on return, so it must be
        // reported here.
        ReportFailure(args, result, CString(u"Error connecting to scanner!\r\n") + link->LastError(), u"1.2172");
        return false;
    }
    *slot = std::move(link);
    ReportSuccess(args);
    return true;
}

// Closing without a link counts as success, so the command can be repeated. After a failed close
// the link stays in the slot, and a later close can try again.
int32_t CmdScannerCloseSerial(CMyFormDlg* page, CommandArgs args)
{
    std::unique_ptr<links::DeviceLink>* slot = LinkSlot(page);
    if (slot != nullptr && *slot) {
        const int32_t result = (*slot)->Close();
        if (result < 0) {
            ReportFailure(args, result, (*slot)->LastError(), u"1.2173");
            return 0;
        }
        slot->reset();
    }
    ReportSuccess(args);
    return 0;
}

// The reference handed to the link here is the one HandleDeviceLinkScanMessage asks it for when a
// text arrives.
int32_t CmdScannerEnableSerial(CMyFormDlg* page, CommandArgs args)
{
    std::unique_ptr<links::DeviceLink>* slot = LinkSlot(page);
    if (slot == nullptr || !*slot) {
        ReportFailure(args, -912, u"Not connected!", u"1.2174");
        return 0;
    }
    ScannerFields fields(page, args);
    const CString reference = fields.Reference();
    const ui::HWND window = RedirectorWindow(page);
    return FinishScanCommand(args, (*slot)->StartDelivery(window, reference), (*slot)->LastError(), u"1.2175");
}

int32_t CmdScannerDisableSerial(CMyFormDlg* page, CommandArgs args)
{
    std::unique_ptr<links::DeviceLink>* slot = LinkSlot(page);
    if (slot == nullptr || !*slot) {
        ReportFailure(args, -912, u"Not connected!", u"1.2176");
        return 0;
    }
    return FinishScanCommand(args, (*slot)->StopDelivery(), (*slot)->LastError(), u"1.2177");
}

// Each path returns true, also when the text is dropped. The text is only read here and not freed.
bool HandleDeviceLinkScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM lParam)
{
    const auto* text = reinterpret_cast<const CString*>(lParam);
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (text == nullptr || drivers == nullptr || !drivers->serialLink)
        return true;
    StoreScannedText(page, drivers->serialLink->TargetReference(), *text);
    page.RaiseOnScanned();
    return true;
}

}  // namespace scanners
