// Scanner kind 4: the CipherLab reader. There is no driver object: the reader library's
// handle and what the runtime knows of it live in one record, and every command works on
// that record, looking the library's entry points up by name as it needs them. Decoded
// barcodes arrive as the registered message "WM_DECODEDATA".
#pragma once

#include "actions/CommandTable.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <cstdint>

class CMyFormDlg;

namespace scanners {

struct CipherLabReaderState {
    CipherLabReaderState() = default;
    // Frees a loaded library (the library's de-initialisation is not called).
    ~CipherLabReaderState();
    CipherLabReaderState(const CipherLabReaderState&) = delete;
    CipherLabReaderState& operator=(const CipherLabReaderState&) = delete;

    platform::ModuleHandle library = nullptr;
    int32_t readerType = 0;
    // 1: device-selection interface, 2: reader-selection interface.
    int32_t apiGeneration = 0;
    bool dataOutputSwitchedOff = false;
    bool barcodeReaderOpen = false;
    bool rfidReaderOpen = false;
    CString barcodeTypeRef;
    CString barcodeDataRef;
    CString rfidTypeRef;
    CString rfidDataRef;
    int32_t rfidDataLength = 0;
    CString rfidUidRef;
    uint32_t decodeMessage = 0;
    bool skipNextDecodeMessage = false;
};

// 358 and 446 (mode 1 barcode reader, 2 RFID reader); the auto-connection calls it with mode 1.
int32_t CmdReaderInit(CMyFormDlg* page, CommandArgs args, int32_t mode);
int32_t CmdReaderInitBarcode(CMyFormDlg* page, CommandArgs args);
int32_t CmdReaderInitCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
// 359 and 447; 410 on kind 4 (mode 1).
int32_t CmdReaderClose(CMyFormDlg* page, CommandArgs args, int32_t mode);
int32_t CmdReaderCloseCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
int32_t CmdReaderCloseBarcode(CMyFormDlg* page, CommandArgs args);
// 470 and 471; 411 and 412 on kind 4.
int32_t CmdScannerEnableCipherLab(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableCipherLab(CMyFormDlg* page, CommandArgs args);
// 360.
int32_t CmdCipherLabGetReaderType(CMyFormDlg* page, CommandArgs args);
// 361 and 448.
int32_t CmdCipherLabResetReader(CMyFormDlg* page, CommandArgs args, int32_t mode);
int32_t CmdCipherLabResetReaderCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
// 362 (type reference first); the generic read 413 on kind 4 (data reference first).
int32_t CmdScannerReadCipherLabCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
int32_t CmdScannerReadCipherLabGeneric(CMyFormDlg* page, CommandArgs args);

// 363: the scan engine's user preferences.
int32_t CmdCipherLabUserPreferences(CMyFormDlg* page, CommandArgs args);
// 365: one symbology group's settings.
int32_t CmdCipherLabSetSymbologies(CMyFormDlg* page, CommandArgs args);
// 449, 450 and 451: the RFID tag in the field read, a tag read and a tag written.
int32_t CmdCipherLabReadRfidData(CMyFormDlg* page, CommandArgs args);
int32_t CmdCipherLabReadRfidTag(CMyFormDlg* page, CommandArgs args);
int32_t CmdCipherLabWriteRfidData(CMyFormDlg* page, CommandArgs args);

// The page's side: "WM_DECODEDATA" on the current page, with the reader's library loaded,
// is the reader's alone: true, and the page takes it no further.
bool FilterCipherLabDecodeMessage(CMyFormDlg& page, const ui::MSG& msg);

}  // namespace scanners
