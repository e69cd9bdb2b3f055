// Scanner kind 16: the driver of the NDSI scanner library (ndsice.dll) with commands 588
// to 594. The library calls the driver back with every scan on a thread of its own: a
// waiting read takes the scan, otherwise it is sent as message 1048 to the top-window
// message redirector and the page stores it.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/ndsice.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kNdsiScanMessage = 1048;

class NdsiScanner : public ScanDriverBase {
public:
    NdsiScanner() = default;
    virtual ~NdsiScanner();
    NdsiScanner(const NdsiScanner&) = delete;
    NdsiScanner& operator=(const NdsiScanner&) = delete;

    int32_t LoadLibrary();
    // Opens the client (reading starts disabled); scans outside a read go to `window`.
    int32_t Init(ui::HWND window);
    // Closes the client; the library stays loaded.
    int32_t Disconnect();
    // Closes a client still open and frees the library.
    int32_t Unload();
    int32_t Enable();
    int32_t Disable();
    // Waits up to the time-out (in steps of 100 ms) for one scan.
    int32_t Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* symbology);
    // The library offers no symbology settings.
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);

    bool IsLoaded() const { return m_library != nullptr; }
    bool IsEnabled() const { return m_enabled; }
    uint32_t Client() const { return m_client; }

private:
    static void DataCallback(int32_t reserved, int32_t symbology, const uint8_t* data, int32_t length, void* user);
    void OnScan(int32_t symbology, const uint8_t* data, int32_t length);
    void FreeLibrary();

    NdsiInitClientFunction m_initClient = nullptr;
    NdsiClientFunction m_closeClient = nullptr;
    NdsiClientFunction m_enableRead = nullptr;
    NdsiClientFunction m_disableRead = nullptr;
    NdsiClientFunction m_startRead = nullptr;
    NdsiClientFunction m_stopRead = nullptr;
    bool m_enabled = false;
    platform::ModuleHandle m_library = nullptr;
    uint32_t m_client = 0;
    // Read by the library's thread: the window's handle value.
    std::atomic<uint64_t> m_eventWindow{0};
    // The scan that completed a read: written by the library's thread before the done
    // mark, read by the waiting thread after it.
    std::mutex m_readLock;
    CString m_readData;
    int32_t m_readType = 0;
    std::atomic<bool> m_readDone{false};
    std::atomic<bool> m_readPending{false};
};

int32_t CmdScannerConnectNdsi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseNdsi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableNdsi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableNdsi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadNdsi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesNdsi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesNdsi(CMyFormDlg* page, CommandArgs args);
// The page's handling of message 1048: wParam the scan's text (valid during the call),
// lParam the library's symbology code.
bool HandleNdsiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
