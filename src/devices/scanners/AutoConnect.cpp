// The auto-connection (409): a serial scanner for port types 1 to 3, else the connect
// commands of the kinds tried in order, each judged by the error record it leaves; the
// generic read (413) by kind.
#include "devices/scanners/AutoConnect.h"

#include "actions/ExecutionContext.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "devices/scanners/ScnApiScanner.h"
#include "devices/scanners/SerialScanner.h"
#include "foundation/Conversions.h"
#include "runtime/ErrorRecord.h"
#include "pages/CMyFormDlg.h"
#include "platform/Device.h"

namespace scanners {
namespace {

using KindCommand = int32_t (*)(CMyFormDlg*, CommandArgs);

// Two tables drive this code: one lists connect commands to try, the other pairs a kind number
// with its read command. The auto-connect closes what is open, looks for a scanner that answers
// and leaves its kind in the ScannerDrivers record of the application state. The generic read
// later picks its row by that number alone. A kind added to the tries therefore needs a read row
// as well, or its reads end with -912.
struct ConnectTry {
    KindCommand connect;
    int32_t kind;
};

// The connect commands of the kinds whose drivers are part of the program, in the order
// they are tried; the M3 connect follows them when the device is an M3 terminal.
constexpr ConnectTry kTries[] = {
    {CmdScannerConnectScnApi, kScannerScnApi},
    {CmdScannerConnectIntermec, kScannerIntermec},
    {CmdScannerConnectPsionChecked, kScannerPsion},
    {CmdReaderInitBarcode, kScannerCipherLab},
    {CmdScannerConnectUnitech, kScannerUnitech},
    {CmdScannerConnectBB, kScannerBB},
    {CmdScannerConnectDecoder, kScannerDecoder},
    {CmdScannerConnectDecodeApi, kScannerDecodeApi},
    {CmdScannerConnectBht, kScannerBht},
    {CmdScannerConnectScanApi, kScannerScanApi},
    {CmdScannerConnectPM, kScannerPM},
    {CmdScannerConnectNdsi, kScannerNdsi},
    {CmdScannerConnectNordicId, kScannerNordicId},
};

struct ReadRow {
    int32_t kind;
    KindCommand read;
};

// Rows are matched by equality and each kind stands here once, so their order is free. Serial and
// M3 appear although the tries lack them, because the auto-connect reaches those two on paths of
// their own.
constexpr ReadRow kReads[] = {
    {kScannerScnApi, CmdScannerReadScnApi},     {kScannerIntermec, CmdScannerReadIntermec}, {kScannerDecodeApi, CmdScannerReadDecodeApi},
    {kScannerCipherLab, CmdScannerReadCipherLabGeneric},
    {kScannerM3, CmdScannerReadM3},             {kScannerBht, CmdScannerReadBht},
    {kScannerScanApi, CmdScannerReadScanApi},   {kScannerSerial, CmdScannerReadSerial},
    {kScannerUnitech, CmdScannerReadUnitech},
    {kScannerNordicId, CmdScannerReadNordicId},
    {kScannerPsion, CmdScannerReadPsion},
    {kScannerBB, CmdScannerReadBB},             {kScannerPM, CmdScannerReadPM},
    {kScannerNdsi, CmdScannerReadNdsi},
    {kScannerDecoder, CmdScannerReadDecoder},
};

bool TrySucceeded(KindCommand connect, CMyFormDlg* page, const CommandArgs& tryArgs)
{
    // The return value is dropped, so a connect command has to record its outcome, success
    // included. One that returned without writing would be judged by the code the try before it
    // left.
    connect(page, tryArgs);
    const ErrorRecord* record = ErrorOf(tryArgs);
    return record != nullptr && record->code == 0;
}

}  // namespace

bool IsM3Device(const CString& oemInfo)
{
    CString text = oemInfo;
    text.MakeUpper();
    text.TrimLeft();
    // Only the start counts: "  mm3x" becomes "MM3X" and matches, "xm3" does not, and an empty
    // text matches neither prefix.
    return text.Left(2) == CString(u"M3") || text.Left(3) == CString(u"MM3");
}

int32_t CmdScannerAutoConnect(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    ScannerDrivers& drivers = GetScannerDrivers(*page->appState);
    if (drivers.kind > kScannerNone)
        CmdScannerClose(page, args);
    // Cleared whatever the close did, so that after a failed connect the generic read reports -912
    // instead of calling the old driver.
    drivers.kind = kScannerNone;

    ScannerFields fields(page, args);
    const int32_t portType = fields.Number();
    if (portType >= kSerialPortCom && portType <= kSerialPortTcp) {
        // Each call takes the next field, so these statements must keep their order. Named locals
        // fix it, since C++ leaves the evaluation order of call arguments open.
        const CString endOfScan = fields.Text();
        const bool deferred = fields.Number() == 1;
        const CString name = fields.Text();
        const int32_t portNumber = fields.Number();
        const int32_t baudChoice = fields.Number();
        const CString dataBits = fields.NumberText();
        const int32_t stopBits = fields.Number();
        const CString parity = fields.NumberText();
        if (ConnectSerialScanner(page, args, endOfScan, portType, name, portNumber, baudChoice, dataBits, stopBits,
                                 parity, deferred))
            drivers.kind = kScannerSerial;
        // A port type of 1 to 3 ends here even when the serial connect failed; the other kinds are
        // not tried.
        return 0;
    }

    // Each try is judged by the error record it leaves; a run without a context judges
    // them by a record of its own.
    CommandArgs tryArgs;
    tryArgs.actionId = args.actionId;
    tryArgs.context = args.context;
    // Declared outside the if because tryArgs points to the context, and the context to the
    // record, until the last try is over.
    ExecutionContext localContext;
    ErrorRecord localRecord;
    if (tryArgs.context == nullptr || tryArgs.context->GetErrorRecord() == nullptr) {
        localContext.AttachRecords(&localRecord, nullptr, nullptr);
        tryArgs.context = &localContext;
    }
    // The first success wins, so moving a row changes which driver is taken on a device that
    // several would accept.
    for (const ConnectTry& attempt : kTries) {
        if (TrySucceeded(attempt.connect, page, tryArgs)) {
            drivers.kind = attempt.kind;
            return 0;
        }
    }
    if (IsM3Device(platform::GetOemInfo()) && TrySucceeded(CmdScannerConnectM3, page, tryArgs)) {
        drivers.kind = kScannerM3;
        return 0;
    }
    // Reported through args, not tryArgs, so the failure never goes to the local record.
    ReportFailure(args, -910, u"No supported scanner found or error connecting to scanner!", u"1.1452");
    return 0;
}

int32_t CmdScannerRead(CMyFormDlg* page, CommandArgs args)
{
    const ScannerDrivers* drivers =
        page != nullptr && page->appState != nullptr ? FindScannerDrivers(*page->appState) : nullptr;
    const int32_t kind = drivers != nullptr ? drivers->kind : kScannerNone;
    for (const ReadRow& row : kReads) {
        if (row.kind == kind) {
            row.read(page, args);
            return 0;
        }
    }
    ReportFailure(args, -912, u"Not connected!", u"1.1461");
    return 0;
}

int32_t CmdSetSystemSwitch(CMyFormDlg* page, CommandArgs args)
{
    ScannerFields fields(page, args);
    platform::SetSystemSwitch(fields.Number() == 1);
    return 0;
}

}  // namespace scanners
