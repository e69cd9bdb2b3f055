// Scanner kind 9: the driver of the bbappapi scanner library (bbappapi.dll) with commands
// 502 to 508. The library posts message 1726 to the window the enable gave it for each
// scan: outside a read the redirector hands it to the page, which fetches and stores the
// scan; a read takes it from the queue itself.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/bbappapi.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kBBScanMessage = BB_SCAN_MESSAGE;
// The scan buffer in UTF-16 units, which bounds the length the library reports.
constexpr int32_t kBBScanBufferUnits = 2048;

class BBScanner : public ScanDriverBase {
public:
    BBScanner() = default;
    virtual ~BBScanner();
    BBScanner(const BBScanner&) = delete;
    BBScanner& operator=(const BBScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Unload();
    // Closes the vendor's scanner program window named `blockingWindow` (empty: none),
    // opens the scanner and switches its virtual wedge off.
    int32_t Open(const CString& blockingWindow);
    int32_t Close();
    int32_t Enable(ui::HWND window);
    int32_t Disable();
    int32_t Read(CString* data, CString* type, int32_t timeoutMs, bool softTrigger);
    // Fetches the scan message 1726 announced.
    int32_t ReadScanData(CString* data, CString* type);
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    bool IsLoaded() const { return m_library != nullptr; }
    bool IsEnabled() const { return m_enabled; }

private:
    void FreeLibrary();
    int32_t FetchScan(CString* data, CString* type);

    platform::ModuleHandle m_library = nullptr;
    uint32_t m_client = 0;
    bool m_enabled = false;
    std::vector<uint16_t> m_scanBuffer;
    ui::HWND m_scanWindow;
    int32_t m_wedgeState = 0;
    BBBarcodeOpenFunction m_open = nullptr;
    BBBarcodeClientFunction m_close = nullptr;
    BBBarcodeSetClientHandleFunction m_setClientHandle = nullptr;
    BBBarcodeValueFunction m_scanEnable = nullptr;
    BBBarcodeClientFunction m_getVirtualWedge = nullptr;
    BBBarcodeValueFunction m_setVirtualWedge = nullptr;
    BBBarcodeGetDecodeDataNTypeFunction m_getDecodeDataNType = nullptr;
    BBBarcodeClientFunction m_releaseClientHandle = nullptr;
    BBBarcodeValueFunction m_setTrigger = nullptr;
    BBBarcodeGetParameterExFunction m_getParameterEx = nullptr;
    BBBarcodeSetParameterExFunction m_setParameterEx = nullptr;
    BBBarcodeClientFunction m_updateSetting = nullptr;
};

// The device setting that names the vendor's scanner program window the connect closes
// (section "Scanner", key "BBBlockingWindow"; "BarcodeApp" unless set, empty for none).
CString BBBlockingWindowTitle();

int32_t CmdScannerConnectBB(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseBB(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableBB(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableBB(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadBB(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesBB(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesBB(CMyFormDlg* page, CommandArgs args);
// The page's handling of message 1726.
bool HandleBBScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
