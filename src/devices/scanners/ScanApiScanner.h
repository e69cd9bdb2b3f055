// Scanner kind 13: the driver of ScanAPI.dll and its commands 560 to 566. The library
// reports scans through a callback on a thread of its own; the driver completes a
// waiting read with them or sends them to the top-window message redirector (1045),
// from where the page stores them and raises OnScanned. The device's trigger arrives as
// the registered message "Dev_ScannerMsg", which the page's filter hands to the driver.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/ScanAPI.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CMyFormDlg;
struct CommandArgs;

namespace scanners {

// The scan message the driver sends outside a read: wParam the barcode type number,
// lParam the address of the scanned text, valid while the message is handled.
constexpr ui::UINT kScanApiScanMessage = 1045;

class ScanApiScanner : public ScanDriverBase {
public:
    ScanApiScanner();
    virtual ~ScanApiScanner();
    ScanApiScanner(const ScanApiScanner&) = delete;
    ScanApiScanner& operator=(const ScanApiScanner&) = delete;

    int32_t LoadLibrary();
    int32_t Open(ui::HWND window, ui::UINT message);
    int32_t Close();
    int32_t Unload();
    int32_t Enable(const CString& dataReference, const CString& typeReference);
    int32_t Disable();
    // Waits for one scan; data and type are written only when one arrived.
    int32_t Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type, ui::HWND window);
    int32_t SetSymbologies(const std::vector<int32_t>& numbers);
    int32_t GetSymbologies(std::vector<int32_t>& numbers);
    // A trigger report of the device (wParam 1 pressed, 0 released).
    void OnTriggerMessage(ui::WPARAM wParam);

    // The scan text that a 1045 with this lParam carries; false for an lParam that is
    // not the driver's scan in delivery (a stray message).
    bool TakeScanText(ui::LPARAM lParam, CString& text) const;

    ui::UINT TriggerMessage() const { return m_triggerMessage.load(); }
    bool IsLoaded() const { return m_library != nullptr; }
    bool IsEnabled() const { return m_enabled.load(); }

    // The library's callback: reaches the driver through the process-wide pointer set
    // by Open and cleared by Close.
    static int32_t EventCallback(int32_t eventType, int32_t parameter, const void* data);

private:
    void FetchLibraryError();
    CString LibraryErrorText() const;
    int32_t Send(int32_t command, int32_t value);
    void OnEvent(int32_t eventType, int32_t parameter, const void* data);
    // Lets go of the process-wide pointer and waits for callbacks already running.
    void Detach();
    void FreeLibraryHandle();

    std::atomic<ui::UINT> m_triggerMessage{0};
    std::atomic<bool> m_readPending{false};
    ScanApiInitializeFunction m_initialize = nullptr;
    ScanApiUnInitializeFunction m_unInitialize = nullptr;
    ScanApiSendCommandFunction m_sendCommand = nullptr;
    ScanApiGetLastErrorCodeFunction m_getLastErrorCode = nullptr;
    ScanApiGetLastErrorTextFunction m_getLastErrorText = nullptr;
    platform::ModuleHandle m_library = nullptr;
    std::atomic<bool> m_enabled{false};
    // The read's result, written by the callback (status last) and polled by the read.
    std::atomic<int32_t> m_readStatus{0};
    mutable std::mutex m_readLock;
    CString m_readData;
    int32_t m_readType = 0;
    CString m_readError;
    ui::HWND m_eventWindow;
    ui::UINT m_eventMessage = 0;
    std::vector<int32_t> m_symbologies;
    // The text of the scan being sent to the event window (null while none is).
    std::atomic<const CString*> m_delivering{nullptr};
    // The pointer the library was given at Open.
    void* m_driverSlot = nullptr;
};

// The commands 560 to 566.
int32_t CmdScannerConnectScanApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseScanApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableScanApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableScanApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadScanApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesScanApi(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesScanApi(CMyFormDlg* page, CommandArgs args);

// The page's side: message 1045 and the trigger message.
void HandleScanApiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);
void FilterScanApiTrigger(CMyFormDlg& page, const ui::MSG& msg);

}  // namespace scanners
