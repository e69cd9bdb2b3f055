// What other folders use of the scanner drivers: the object that holds the scanner kind
// and one driver per kind for the application state, the generic scanner commands that
// act on whichever kind is connected, and every per-kind command the command table
// binds.
#pragma once

#include "devices/links/DeviceLink.h"
#include "devices/scanners/AutoConnect.h"
#include "devices/scanners/BBScanner.h"
#include "devices/scanners/BhtScanner.h"
#include "devices/scanners/CipherLabReader.h"
#include "devices/scanners/DecodeApiScanner.h"
#include "devices/scanners/DecoderScanner.h"
#include "devices/scanners/IntermecScanner.h"
#include "devices/scanners/M3Scanner.h"
#include "devices/scanners/NordicScanner.h"
#include "devices/scanners/PsionScanner.h"
#include "devices/scanners/NdsiScanner.h"
#include "devices/scanners/PMScanner.h"
#include "devices/scanners/ScanApiScanner.h"
#include "devices/scanners/SerialScanner.h"
#include "devices/scanners/ScnApiScanner.h"
#include "devices/scanners/UnitechScanner.h"
#include "foundation/CommandArgs.h"
#include "runtime/AppState.h"

#include <cstdint>
#include <memory>

class CMyFormDlg;

namespace scanners {

// The scanner kinds (the number the application state keeps; 0 none).
enum ScannerKind : int32_t {
    kScannerNone = 0,
    kScannerScnApi = 1,
    kScannerIntermec = 2,
    kScannerPsion = 3,
    kScannerCipherLab = 4,
    kScannerUnitech = 5,
    kScannerDecoder = 6,
    kScannerDecodeApi = 7,
    kScannerBB = 9,
    kScannerM3 = 10,
    kScannerBht = 12,
    kScannerScanApi = 13,
    kScannerSerial = 14,
    kScannerPM = 15,
    kScannerNdsi = 16,
    kScannerNordicId = 17,
};

// Symbology lists that a command reads hold at most this many numbers.
constexpr size_t kMaximumSymbologies = 128;

// The scanner kind and the drivers, one per kind, for the life of the application state.
class ScannerDrivers final : public ScannerDevices {
public:
    ScannerDrivers() = default;
    // The DecodeAPI driver is closed and unloaded first; the others close and free what
    // they hold in their own destructors.
    ~ScannerDrivers() override;

    // Written only by the auto-connection and the generic close.
    int32_t kind = kScannerNone;
    IntermecScanner intermec;
    // The references of the Intermec enable command, which message 1036 stores into.
    CString intermecDataReference;
    CString intermecTypeReference;
    BhtScanner bht;
    DecodeApiScanner decodeApi;
    DecoderScanner decoder;
    M3Scanner m3;
    ScanApiScanner scanApi;
    // The CipherLab reader library and what is known of it.
    CipherLabReaderState cipherLab;
    UnitechScanner unitech;
    // The serial scanner's device link while one is connected (closed when destroyed).
    std::unique_ptr<links::DeviceLink> serialLink;
    // Kind 1 and the trigger registration it shares with the RFID reader commands.
    ScnApiScanner scnApi;
    RcmTrigger rcmTrigger;
    // Kind 3: the imager library or the scanner SDK.
    PsionScanner psion;
    // Kind 17, with its keyboard hook and read thread.
    NordicScanner nordicId;
    // Kinds 9, 15 and 16.
    BBScanner bb;
    PMScanner pm;
    NdsiScanner ndsi;
};

// The drivers of the application state, made (and the pages' scan message handling
// installed) on first use.
ScannerDrivers& GetScannerDrivers(AppState& state);
// The drivers of a page's application state (the page has one), made on first use.
ScannerDrivers& GetScannerDrivers(CMyFormDlg* page);
// The drivers when they have been made; null before.
ScannerDrivers* FindScannerDrivers(AppState& state);
// Fills the pages' scanner message table and filter step with the drivers' handling.
void InstallScannerMessageHandlers();

// The generic commands 410, 411, 412, 414 and 415.
int32_t CmdScannerClose(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnable(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisable(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologies(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologies(CMyFormDlg* page, CommandArgs args);

// The serial scanner's stubs of the generic read and symbology commands (kind 14).
int32_t CmdScannerReadSerial(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesSerial(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesSerial(CMyFormDlg* page, CommandArgs args);

}  // namespace scanners
