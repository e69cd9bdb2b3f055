// Scanner kind 3: the Psion terminals' scanner through the imager library (PsionDLL.dll)
// or, without it, the scanner SDK (MdsdkCpp2005.dll or PtxSdkCpp.dll), with commands 382
// to 388 and the symbology commands of 414 and 415. The SDK's receiver and the imager's
// data callback run on a thread of the library: outside a read they hand each scan to
// the page with message 1041, which carries it; the page stores it and raises OnScanned.
#pragma once

#include "actions/CommandTable.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/vendor/PsionDLL.h"
#include "devices/scanners/vendor/PsionSdk.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CMyFormDlg;

namespace scanners {

constexpr ui::UINT kPsionScanMessageNumber = ui::WM_USER + 17;  // 1041
inline constexpr const char16_t* kPsionSoftScanTimeout = u"Scs\\Soft Scan Timeout";

// The scan message 1041 carries (its lParam points to it while it is handled).
struct PsionScan {
    CString data;
    int32_t type = 0;
};

class PsionScanner final : public PsionTeklogix::Scanner::ScannedDataReceiver, public ScanDriverBase {
public:
    PsionScanner() = default;
    // Takes the driver back from the libraries that may still call it, frees the SDK.
    ~PsionScanner() override;
    PsionScanner(const PsionScanner&) = delete;
    PsionScanner& operator=(const PsionScanner&) = delete;

    // The imager library, else (after the device check, when asked) the SDK.
    int32_t LoadLibrary(bool deviceCheck);
    int32_t Open(ui::HWND eventWindow);
    int32_t Close();
    int32_t Unload();
    int32_t Enable();
    int32_t Disable();
    // One scan within the time-out; the type is the signed decimal text.
    int32_t Read(CString* data, CString* type, int32_t timeoutMs, bool flag);
    int32_t SetSymbologies(const std::vector<int32_t>& codes);
    int32_t GetSymbologies(std::vector<int32_t>& codes);
    int32_t SetProperty(const CString& name, int32_t value, bool apply);
    int32_t GetProperty(const CString& name, int32_t& value);

    // The SDK's receiver, on the library's thread.
    void OnScannedData(const PsionTeklogix::Scanner::ScanResult* result) override;
    void OnTriggerPressed() override {}
    void OnTriggerReleased() override {}
    void OnScannerConfigured() override {}
    void OnScanFailed(const PsionTeklogix::Scanner::ScanFailure* failure) override;
    // The imager's data callback, on the library's thread.
    void OnImagerData(const CString& text, int32_t code);

    int32_t SoftScanTimeout() const { return m_softScanTimeout; }
    bool UsesImager() const { return m_imagerLibrary != nullptr; }
    bool UsesSdk() const { return m_imagerLibrary == nullptr && m_sdkLibrary != nullptr; }

private:
    int32_t LoadImager();
    void FreeSdk();
    int32_t NotLoaded();
    // A scan from the library: completes a waiting read, else goes to the page.
    void Deliver(const CString& data, int32_t type);

    using BoolFunction = bool (*)();
    using VoidFunction = void (*)();
    using ReceiverFunction = void (*)(PsionTeklogix::Scanner::ScannedDataReceiver*);
    using SetBoolFunction = void (*)(bool);
    using GetSetting16Function = int (*)(std::u16string);
    using GetSettingWideFunction = int (*)(std::wstring);
    using SetSetting16Function = void (*)(std::u16string, int);
    using SetSettingWideFunction = void (*)(std::wstring, int);

    int GetSetting(const CString& name);
    void SetSetting(const CString& name, int value);

    std::atomic<uint64_t> m_eventWindow{0};
    platform::ModuleHandle m_sdkLibrary = nullptr;
    int32_t m_softScanTimeout = -1;
    bool m_scannerEnabled = false;
    std::atomic<int32_t> m_readStatus{0};  // 0 waiting, 1 data ready, 2 timed out, 3 failed
    std::mutex m_scanLock;                 // the last scan, written on the library's thread
    CString m_data;
    int32_t m_type = 0;
    std::atomic<bool> m_deliverByMessage{true};
    bool m_registered = false;  // the receiver is registered, or the imager connected
    BoolFunction m_scannerSupported = nullptr;
    VoidFunction m_scan = nullptr;
    ReceiverFunction m_register = nullptr;
    ReceiverFunction m_deregister = nullptr;
    BoolFunction m_internalPresent = nullptr;
    BoolFunction m_externalPresent = nullptr;
    BoolFunction m_scannerEnabledQuery = nullptr;
    SetBoolFunction m_setScannerEnabled = nullptr;
    GetSetting16Function m_getSetting16 = nullptr;
    GetSettingWideFunction m_getSettingWide = nullptr;
    VoidFunction m_applySettings = nullptr;
    SetSetting16Function m_setSetting16 = nullptr;
    SetSettingWideFunction m_setSettingWide = nullptr;
    platform::ModuleHandle m_imagerLibrary = nullptr;
    ImagerInitializeFunction m_imagerInitialize = nullptr;
    ImagerUninitializeFunction m_imagerUninitialize = nullptr;
    ImagerConnectFunction m_imagerConnect = nullptr;
    ImagerDisconnectFunction m_imagerDisconnect = nullptr;
    ImagerEnableFunction m_imagerEnable = nullptr;
    ImagerDisableFunction m_imagerDisable = nullptr;
    ImagerScanBarcodeFunction m_imagerScanBarcode = nullptr;
    ImagerSetEnabledSymbologiesFunction m_imagerSetSymbologies = nullptr;
    ImagerGetEnabledSymbologiesFunction m_imagerGetSymbologies = nullptr;
};

// 382 with the device check given (the auto-connection asks for it, the action does not).
int32_t CmdScannerConnectPsion(CMyFormDlg* page, CommandArgs args, bool deviceCheck);
int32_t CmdScannerConnectPsionChecked(CMyFormDlg* page, CommandArgs args);
// The table's form of 382: the executor passes 0, no device check.
int32_t CmdScannerConnectPsionCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
int32_t CmdScannerClosePsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerEnablePsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerDisablePsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerReadPsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetPropertyPsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetPropertyPsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerSetSymbologiesPsion(CMyFormDlg* page, CommandArgs args);
int32_t CmdScannerGetSymbologiesPsion(CMyFormDlg* page, CommandArgs args);
// The page's handling of message 1041: stores the scan it carries, raises OnScanned.
void HandlePsionScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace scanners
