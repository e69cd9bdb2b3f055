// The scanner kind and the generic scanner commands: the dispatch tables that send 410,
// 411, 412, 414 and 415 to the connected kind's own command, the answers of the kinds
// without such a command, the serial scanner's stubs, and the making of the drivers
// object with the pages' handling of the scan messages.
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"

#include "pages/CMyFormDlg.h"
#include "pages/SystemNotifications.h"
#include "platform/Threads.h"

#include <array>

namespace scanners {
namespace {

using KindCommand = int32_t (*)(CMyFormDlg*, CommandArgs);

// One kind's row: its command per generic operation, or a fixed refusal.
struct Refusal {
    // A code of 0 marks a row without a fixed refusal, as the empty braces in the table leave it.
    // Dispatch then passes over the refusal and answers -912.
    int32_t code;
    const char16_t* message;
    const char16_t* location;
};

// A null command means the kind has no such operation. Close, enable and disable are filled in
// every row, so only the two symbology commands can be null, and the rows that leave them null
// carry a refusal for each.
struct KindRow {
    int32_t kind;
    KindCommand close;
    KindCommand enable;
    KindCommand disable;
    KindCommand setSymbologies;
    KindCommand getSymbologies;
    Refusal setRefusal;
    Refusal getRefusal;
};

constexpr const char16_t* kNotSupported = u"Function not supported!";
constexpr const char16_t* kNotSupportedSerial = u"This function is not supported in Serial Barcode!";

// The kinds whose drivers have joined; the others answer as no scanner until theirs do.
constexpr KindRow kKindRows[] = {
    {kScannerScnApi, CmdScannerCloseScnApi, CmdScannerEnableScnApi, CmdScannerDisableScnApi,
     CmdScannerSetSymbologiesScnApi, CmdScannerGetSymbologiesScnApi, {}, {}},
    {kScannerCipherLab, CmdReaderCloseBarcode, CmdScannerEnableCipherLab, CmdScannerDisableCipherLab, nullptr,
     nullptr, {-917, kNotSupported, u"1.1459"},
     {-917, kNotSupported, u"1.1464"}},
    {kScannerUnitech, CmdScannerCloseUnitech, CmdScannerEnableUnitech, CmdScannerDisableUnitech, nullptr, nullptr,
     {-917, kNotSupported, u"1.1466"},
     {-917, kNotSupported, u"1.1467"}},
    {kScannerIntermec, CmdScannerCloseIntermec, CmdScannerEnableIntermec, CmdScannerDisableIntermec,
     CmdScannerSetSymbologiesIntermec, CmdScannerGetSymbologiesIntermec, {}, {}},
    {kScannerDecoder, CmdScannerCloseDecoder, CmdScannerEnableDecoder, CmdScannerDisableDecoder,
     CmdScannerSetSymbologiesDecoder, CmdScannerGetSymbologiesDecoder, {}, {}},
    {kScannerDecodeApi, CmdScannerCloseDecodeApi, CmdScannerEnableDecodeApi, CmdScannerDisableDecodeApi,
     CmdScannerSetSymbologiesDecodeApi, CmdScannerGetSymbologiesDecodeApi, {}, {}},
    {kScannerM3, CmdScannerCloseM3, CmdScannerEnableM3, CmdScannerDisableM3, CmdScannerSetSymbologiesM3,
     CmdScannerGetSymbologiesM3, {}, {}},
    {kScannerBht, CmdScannerCloseBht, CmdScannerEnableBht, CmdScannerDisableBht, CmdScannerSetSymbologiesBht,
     CmdScannerGetSymbologiesBht, {}, {}},
    {kScannerScanApi, CmdScannerCloseScanApi, CmdScannerEnableScanApi, CmdScannerDisableScanApi,
     CmdScannerSetSymbologiesScanApi, CmdScannerGetSymbologiesScanApi, {}, {}},
    {kScannerPsion, CmdScannerClosePsion, CmdScannerEnablePsion, CmdScannerDisablePsion, CmdScannerSetSymbologiesPsion,
     CmdScannerGetSymbologiesPsion, {}, {}},
    {kScannerNordicId, CmdScannerCloseNordicId, CmdScannerEnableNordicId, CmdScannerDisableNordicId,
     CmdScannerSetSymbologiesNordicId, CmdScannerGetSymbologiesNordicId, {}, {}},
    {kScannerBB, CmdScannerCloseBB, CmdScannerEnableBB, CmdScannerDisableBB, CmdScannerSetSymbologiesBB,
     CmdScannerGetSymbologiesBB, {}, {}},
    {kScannerPM, CmdScannerClosePM, CmdScannerEnablePM, CmdScannerDisablePM, CmdScannerSetSymbologiesPM,
     CmdScannerGetSymbologiesPM, {}, {}},
    {kScannerNdsi, CmdScannerCloseNdsi, CmdScannerEnableNdsi, CmdScannerDisableNdsi, CmdScannerSetSymbologiesNdsi,
     CmdScannerGetSymbologiesNdsi, {}, {}},
    {kScannerSerial, CmdScannerCloseSerial, CmdScannerEnableSerial, CmdScannerDisableSerial, CmdScannerSetSymbologiesSerial, CmdScannerGetSymbologiesSerial, {},
     {}},
};

// Gives null for kScannerNone and for any number without a row, which the callers treat as no
// scanner connected.
const KindRow* RowOf(int32_t kind)
{
    for (const KindRow& row : kKindRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// Looks the drivers up without making them, so asking for the kind has no side effect. A missing
// page, state or drivers object reads as kScannerNone.
int32_t CurrentKind(CMyFormDlg* page)
{
    if (page == nullptr || page->appState == nullptr)
        return kScannerNone;
    const ScannerDrivers* drivers = FindScannerDrivers(*page->appState);
    return drivers != nullptr ? drivers->kind : kScannerNone;
}

// Unlike CurrentKind, this makes the drivers object when there is none yet, and so also installs
// the message handlers.
void SetKind(CMyFormDlg* page, int32_t kind)
{
    if (page != nullptr && page->appState != nullptr)
        GetScannerDrivers(*page->appState).kind = kind;
}

// Calls the kind's command for the operation, else reports the row's refusal, else
// "Not connected!" at `notConnected`.
void Dispatch(CMyFormDlg* page, const CommandArgs& args, KindCommand KindRow::*operation,
              const Refusal* refusal, const char16_t* notConnected)
{
    const KindRow* row = RowOf(CurrentKind(page));
    // A command in the row wins over a refusal. For example, setting symbologies on kind 4 finds a
    // null command and answers -917 at 1.1459, while with kind 0 there is no row and the answer is
    // -912 at 1.1462.
    if (row != nullptr && row->*operation != nullptr) {
        (row->*operation)(page, args);
        return;
    }
    if (row != nullptr && refusal != nullptr) {
        const Refusal& fixed = *refusal;
        if (fixed.code != 0) {
            ReportFailure(args, fixed.code, fixed.message, fixed.location);
            return;
        }
    }
    ReportFailure(args, -912, u"Not connected!", notConnected);
}

// A driver's handling of its scan message, as a page handler that takes the message.
template <void (*Handle)(CMyFormDlg&, ui::WPARAM, ui::LPARAM)>
bool TakeScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // The wrapped handlers return nothing, so the message counts as taken even when the driver
    // ignored it. Handlers that are registered without this wrapper give their own answer.
    Handle(page, wParam, lParam);
    return true;
}

// The ScanAPI trigger sees the message first and its outcome does not matter here. Only the
// CipherLab filter decides the returned value.
bool ScannerFilter(CMyFormDlg& page, const ui::MSG& msg)
{
    FilterScanApiTrigger(page, msg);
    return FilterCipherLabDecodeMessage(page, msg);
}

}  // namespace

ScannerDrivers::~ScannerDrivers()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // This body runs before any member is destroyed. Left to the members alone, the drivers would
    // go in reverse order of declaration, and decodeApi would come after those declared below it.
    decodeApi.Close();
    decodeApi.Unload();
}

// The first call for a state installs the handlers and stores the new object, and later calls
// return at the lookup. The state owns the object from then on, so callers keep only references.
ScannerDrivers& GetScannerDrivers(AppState& state)
{
    if (ScannerDrivers* drivers = FindScannerDrivers(state))
        return *drivers;
    InstallScannerMessageHandlers();
    auto drivers = std::make_unique<ScannerDrivers>();
    // The M3 driver receives the address of a member of the state, not a copy, so it depends on
    // that state staying in place.
    drivers->m3.AttachHotKeys(&state.hotKeyScanner);
    // The reference is taken before the move. Moving the unique_ptr hands over ownership without
    // relocating the object, so the reference stays valid.
    ScannerDrivers& made = *drivers;
    state.scannerDevices = std::move(drivers);
    return made;
}

// The page and its appState must both be non-null, because neither is tested here. Commands check
// HasApplicationState first.
ScannerDrivers& GetScannerDrivers(CMyFormDlg* page)
{
    return GetScannerDrivers(*page->appState);
}

ScannerDrivers* FindScannerDrivers(AppState& state)
{
    // The unchecked cast relies on scannerDevices holding nothing but a ScannerDrivers, which is
    // what GetScannerDrivers stores. A null pointer stays null through the cast.
    return static_cast<ScannerDrivers*>(state.scannerDevices.get());
}

void InstallScannerMessageHandlers()
{
    SetScannerMessageHandler(kScnApiScanMessage, TakeScanMessage<HandleScnApiScanMessage>);
    SetScannerMessageHandler(kIntermecScanMessage, TakeScanMessage<HandleIntermecScanMessage>);
    SetScannerMessageHandler(kDecodeApiScanMessage, TakeScanMessage<HandleDecodeApiScanMessage>);
    SetScannerMessageHandler(kBhtScanMessage, TakeScanMessage<HandleBhtScanMessage>);
    SetScannerMessageHandler(kDecoderScanMessage, TakeScanMessage<HandleDecoderScanMessage>);
    SetScannerMessageHandler(M3_SCAN_MESSAGE, HandleM3ScanMessage);
    SetScannerMessageHandler(kScanApiScanMessage, TakeScanMessage<HandleScanApiScanMessage>);
    SetScannerMessageHandler(kUnitechScanMessage, TakeScanMessage<HandleUnitechScanMessage>);
    SetScannerMessageHandler(kDeviceLinkDataMessage, HandleDeviceLinkScanMessage);
    SetScannerMessageHandler(kNordicScanMessage, TakeScanMessage<HandleNordicScanMessage>);
    SetScannerMessageHandler(kPsionScanMessageNumber, TakeScanMessage<HandlePsionScanMessage>);
    SetScannerMessageHandler(kNdsiScanMessage, HandleNdsiScanMessage);
    SetScannerMessageHandler(kBBScanMessage, HandleBBScanMessage);
    // The PM handler goes into the slot for other messages instead of under a message number of
    // its own.
    SetScannerOtherMessageHandler(HandlePMResultMessage);
    SetScannerMessageFilter(ScannerFilter);
}

// This does not go through Dispatch, because the kind must also be reset once the driver's close
// has run.
int32_t CmdScannerClose(CMyFormDlg* page, CommandArgs args)
{
    const KindRow* row = RowOf(CurrentKind(page));
    if (row != nullptr && row->close != nullptr)
        row->close(page, args);
    else
        ReportFailure(args, -912, u"Not connected!", u"1.1453");
    // The kind is cleared whatever the driver's close reported, so a failed close also leaves the
    // generic commands answering "Not connected!" until a kind is set again. The row must be
    // looked up before this point.
    SetKind(page, kScannerNone);
    return 0;
}

int32_t CmdScannerEnable(CMyFormDlg* page, CommandArgs args)
{
    // No refusal is passed because every row has an enable command; only a kind without a row gets
    // the -912 answer.
    Dispatch(page, args, &KindRow::enable, nullptr, u"1.1454");
    return 0;
}

int32_t CmdScannerDisable(CMyFormDlg* page, CommandArgs args)
{
    Dispatch(page, args, &KindRow::disable, nullptr, u"1.1460");
    return 0;
}

int32_t CmdScannerSetSymbologies(CMyFormDlg* page, CommandArgs args)
{
    // The row is looked up here only to reach its refusal. The table is constant and lives for the
    // whole run, so the pointer into it stays valid during the call.
    const KindRow* row = RowOf(CurrentKind(page));
    Dispatch(page, args, &KindRow::setSymbologies, row != nullptr ? &row->setRefusal : nullptr, u"1.1462");
    return 0;
}

int32_t CmdScannerGetSymbologies(CMyFormDlg* page, CommandArgs args)
{
    const KindRow* row = RowOf(CurrentKind(page));
    Dispatch(page, args, &KindRow::getSymbologies, row != nullptr ? &row->getRefusal : nullptr, u"1.1465");
    return 0;
}

// No row of the table refers to this one, since the rows have no read operation.
int32_t CmdScannerReadSerial(CMyFormDlg*, CommandArgs args)
{
    ReportFailure(args, -917, kNotSupportedSerial, u"1.2178");
    return 0;
}

// The serial row lists this stub as its command, so Dispatch calls it and the serial wording is
// reported instead of a refusal from the row.
int32_t CmdScannerSetSymbologiesSerial(CMyFormDlg*, CommandArgs args)
{
    ReportFailure(args, -917, kNotSupportedSerial, u"1.2179");
    return 0;
}

int32_t CmdScannerGetSymbologiesSerial(CMyFormDlg*, CommandArgs args)
{
    ReportFailure(args, -917, kNotSupportedSerial, u"1.2180");
    return 0;
}

}  // namespace scanners
