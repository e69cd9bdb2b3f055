// Scanner kind 5: the driver of the Unitech scanner service (USI.DLL) and the terminal's
// scanner-specific library named in the registry, with commands 417 to 421. The library
// announces each scan with message 1037 to the top-window message redirector; a waiting
// read takes it through the redirector's blocking request, else the page stores it.
#pragma once

#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/USI.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <memory>

class CMyFormDlg;
class CTopWindowMessageRedirector;
struct CommandArgs;

namespace scanners {

constexpr ui::UINT kUnitechScanMessage = 1037;
// The event that completes a blocking read, shared by name with the device's programs.
constexpr const char16_t* kUnitechScanEventName = u"Quorvel_Unitech_BlockingScanRequest";

class UnitechScanner : public ScanDriverBase {
public:
    UnitechScanner() = default;
    virtual ~UnitechScanner();
    UnitechScanner(const UnitechScanner&) = delete;
    UnitechScanner& operator=(const UnitechScanner&) = delete;

    int32_t LoadLibrary();
    static CString GetScannerLibraryName();
    int32_t Connect(CTopWindowMessageRedirector* redirector, ui::UINT message);
    int32_t Close();
    int32_t Unload();
    int32_t EnableScan(bool enable);
    // Waits for one scan; data and type are written only when one arrived.
    int32_t ReadBarcode(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type);
    // Takes the pending scan into the scan data and type; nothing changes without one.
    int32_t ReadScanData();

    const CString& ScanData() const { return m_scanData; }
    int32_t ScanType() const { return m_scanType; }
    bool IsLoaded() const { return m_usiLibrary != nullptr; }
    bool IsEnabled() const { return m_enabled; }

private:
    void FreeLibraries();
    void EndRead(bool softTrigger);

    UsiRegisterFunction m_register = nullptr;
    UsiUnregisterFunction m_unregister = nullptr;
    UsiEnableScanFunction m_enableScan = nullptr;
    UsiGetDataFunction m_getData = nullptr;
    UsiGetDataLengthFunction m_getDataLength = nullptr;
    UsiReadOkFunction m_readOk = nullptr;
    SetScannerOnFunction m_setScannerOn = nullptr;
    platform::ModuleHandle m_usiLibrary = nullptr;
    platform::ModuleHandle m_scannerLibrary = nullptr;
    CString m_scanData;
    int32_t m_scanType = 0;
    // Named kUnitechScanEventName: the redirector completes a read through it, and so
    // may another program of the device that opens the same name.
    std::shared_ptr<platform::Event> m_scanEvent;
    CTopWindowMessageRedirector* m_redirector = nullptr;
    ui::UINT m_scanMessage = kUnitechScanMessage;
    bool m_enabled = false;
};

int32_t CmdScannerConnectUnitech(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerCloseUnitech(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnableUnitech(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisableUnitech(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadUnitech(CMyFormDlg* page, CommandArgs args);
// The page's handling of message 1037 outside a read.
void HandleUnitechScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
