// Scanner kind 12: the driver of BHTLib.dll and its commands 523 to 529. The library has
// no callback: the driver's decoding thread waits on the library's event function and
// sends message 1044 to the top-window message redirector for each barcode (posts it
// while a read waits); the page then takes the barcode from the driver and raises
// OnScanned. Symbologies are chosen by a reader configuration string built from a list
// of barcode type numbers.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/BHTLib.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kBhtScanMessage = 1044;
// The configuration and list the decoding thread's start sets.
inline constexpr const char16_t* kBhtDefaultConfiguration = u"A:S,M,I,N,K,L,R";

// The configuration string of a list of barcode type numbers.
CString BuildBhtConfiguration(const std::vector<int32_t>& numbers);
// The barcode type number of a code letter and identifier.
int32_t MapBhtSymbology(uint32_t codeLetter, const CString& identifier);
// The barcode of a bar information record and the data units the library delivered for
// it (`data` holds the record's data length of units): false when the identifier has no
// end inside its field or more units were delivered than the buffer holds.
bool DecodeBhtBar(const BhtBarInfo& info, const uint16_t* data, uint32_t delivered, CString& text, int32_t& type);

class BhtScanner : public ScanDriverBase {
public:
    BhtScanner();
    virtual ~BhtScanner();
    BhtScanner(const BhtScanner&) = delete;
    BhtScanner& operator=(const BhtScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Open(ui::HWND window, ui::UINT message);
    int32_t Close();
    int32_t Unload();
    int32_t Enable(const CString& dataReference, const CString& typeReference);
    int32_t Disable();
    int32_t Read(int32_t timeoutMs, bool cbMode, CString* data, int32_t* type);
    int32_t ReadScanData();
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    const CString& ScannedData() const { return m_scannedData; }
    int32_t ScannedType() const { return m_scannedType; }
    const CString& Configuration() const { return m_configuration; }
    bool IsLoaded() const { return m_library != nullptr; }
    bool IsReading() const { return m_state->reading.load(); }
    bool IsEnabled() const { return m_enabled; }
    bool IsDecoding() const { return m_thread.IsRunning(); }

private:
    // What the decoding thread reads, shared with it: a thread left to end on its own
    // (a library wait that ignores its limit) still has it when the driver has gone.
    struct DecodingState {
        std::atomic<bool> stop{false};
        std::atomic<bool> reading{false};
        std::atomic<uint64_t> window{0};
        std::atomic<ui::UINT> message{0};
    };

    void SetVendorError(int32_t code);
    int32_t EnableBar(const char16_t* mode, const CString& configuration);
    static void DecodingThread(const DecodingState& state, BhtWaitEventFunction waitEvent, std::stop_token stop);
    void StopDecodingThread();
    void FreeLibraryHandle();

    BhtEnableBarFunction m_enableBar = nullptr;
    BhtDisableBarFunction m_disableBar = nullptr;
    BhtReadBarFunction m_readBar = nullptr;
    BhtGetBarInfoFunction m_getBarInfo = nullptr;
    BhtWaitEventFunction m_waitEvent = nullptr;
    std::vector<int32_t> m_symbologies;
    CString m_configuration;
    CString m_scannedData;
    int32_t m_scannedType = 0;
    platform::ModuleHandle m_library = nullptr;
    bool m_enabled = false;
    std::shared_ptr<DecodingState> m_state = std::make_shared<DecodingState>();
    platform::Thread m_thread;
};

int32_t CmdScannerConnectBht(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseBht(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableBht(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableBht(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadBht(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesBht(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesBht(CMyFormDlg* page, CommandArgs args);

// The page's side: message 1044.
void HandleBhtScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
